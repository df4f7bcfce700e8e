// The effect services of the graphics code, installed at start-up: a spatial's effect list,
// the renderer's drawing of a geometry, a geometry's vertex buffer, the renderer's alpha and
// material states, its light slots and its constants.
#include "graphics/AlphaState.h"
#include "graphics/EffectServices.h"
#include "graphics/MaterialState.h"
#include "graphics/ProgramConstant.h"
#include "renderer/Renderer.h"
#include "scene/Geometry.h"

namespace QOR {

namespace {

EffectServices MakeServices() {
    EffectServices services;
    services.AttachEffect = [](Spatial* spatial, Effect* effect) {
        if (spatial) spatial->AttachEffect(effect);
    };
    services.DetachEffect = [](Spatial* spatial, Effect* effect) {
        if (spatial) spatial->DetachEffect(effect);
    };
    services.DrawGeometry = [](Renderer* renderer, Spatial* geometry, int flag) {
        if (renderer) renderer->DrawGeometry(DynamicCast<Geometry>(geometry), flag != 0);
    };
    services.GetVertexBuffer = [](Geometry* geometry) -> VertexBuffer* {
        return geometry ? geometry->GetVertices() : nullptr;
    };
    services.GetAlphaState = [](Renderer* renderer) -> AlphaState* {
        return renderer ? renderer->GetAlphaState() : nullptr;
    };
    services.GetMaterialState = [](Renderer* renderer) -> MaterialState* {
        return renderer ? renderer->GetMaterialState() : nullptr;
    };
    services.SetLight = [](Renderer* renderer, int slot, Light* light) {
        if (renderer) renderer->SetLight(slot, light);
    };
    services.SetConstant = [](Renderer* renderer, ProgramConstant& constant) {
        if (renderer) renderer->SetConstant(constant.Type, constant.Data);
    };
    return services;
}

[[maybe_unused]] const bool g_installed = [] {
    EffectServices::Install(MakeServices());
    return true;
}();

}  // namespace

}  // namespace QOR
