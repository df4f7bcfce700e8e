/*
 * Packs offset and scale into one homogeneous matrix, leaving z alone, and loads it between the
 * begin and end calls; with su 2 and u 0.5, a coordinate of 0.25 becomes 1.
 */
#include "renderer/TextureTransform.h"

#include "math/Matrix4.h"
#include "math/Transformation.h"
#include "math/Vector3.h"
#include "renderer/Renderer.h"

namespace QOR {

void LoadTextureTransform(Renderer& renderer, float u, float v, float su, float sv) {
    Transformation transform;
    transform.SetTranslate(Vector3f(u, v, 0.0f));
    transform.SetScale(Vector3f(su, sv, 1.0f));
    Matrix4f matrix;
    transform.GetHomogeneous(matrix);
    renderer.BeginTextureMatrices();
    renderer.LoadTextureMatrix(&matrix, -1, false);
    renderer.EndTextureMatrices();
}

}  // namespace QOR
