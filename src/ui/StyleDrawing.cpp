#include "ui/StyleDrawing.h"

#include "math/Matrix4.h"
#include "math/Transformation.h"
#include "math/Vector3.h"
#include "object/Object.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"

namespace QOR::StyleDrawing {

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

void ResetTextureMatrices(Renderer& renderer) {
    renderer.BeginTextureMatrices();
    renderer.LoadIdentityTextureMatrix(-1);
    renderer.EndTextureMatrices();
}

void FillRectangle(Renderer& renderer, const Rectangle& rect, const ColorRGBA& color, bool textured,
                   bool rectangleTexture, bool invert, bool depthView, float depthExponent) {
    renderer.DrawRectangle(rect, color, invert, textured, rectangleTexture, true, 0.0f, false,
                           depthView, depthExponent, false, 1.0f);
}

std::unique_ptr<StringTree> TitledTree(const RuntimeType& type, const Object& object) {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(type, object.GetName().c_str()));
    tree->AppendChild(object.Object::SaveStrings(nullptr));
    return tree;
}

}  // namespace QOR::StyleDrawing
