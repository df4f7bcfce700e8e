/*
 * Prepares the renderer's shared "PolygonOffset" preset for one overlay and puts its enable flags
 * back afterwards; it also resets a unit's texture matrix. The preset is changed in place, so a
 * caller pairs OverlayOffsetPreset with ResetOverlayOffsetPreset. The reset leaves Scale and Bias
 * at the last overlay's values.
 */
#include "renderer/OverlayOffset.h"

#include "graphics/PolygonOffsetState.h"
#include "renderer/Renderer.h"

namespace QOR {

PolygonOffsetState* OverlayOffsetPreset(Renderer& renderer, bool lines, const Vector3f* offset) {
    const Vector3f amounts = offset ? *offset : Vector3f(0, 0, 0);
    float bias = amounts.x, scale = amounts.y;
    if (amounts.z > 0.0f) {
        // A positive z overrides x and y: (4, 2, 1) gives -1 for both.
        bias = scale = -1.0f;
    } else if (bias == 0.0f && scale == 0.0f) {
        return nullptr;
    }
    auto* preset = DynamicCast<PolygonOffsetState>(renderer.FindNamedState("PolygonOffset"));
    if (!preset) return nullptr;
    preset->FillEnabled = !lines;
    preset->LineEnabled = lines;
    preset->PointEnabled = false;
    preset->Scale = scale;
    preset->Bias = bias;
    return preset;
}

void ResetOverlayOffsetPreset(PolygonOffsetState* preset) {
    if (!preset) return;
    preset->FillEnabled = true;
    preset->LineEnabled = preset->PointEnabled = false;
}

void ResetTextureMatrix(Renderer& renderer, int unit) {
    renderer.BeginTextureMatrices();
    renderer.LoadIdentityTextureMatrix(unit);
    renderer.EndTextureMatrices();
}

}  // namespace QOR
