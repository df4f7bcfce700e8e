#include "shading/CoreEffect.h"

#include "graphics/PixelShader.h"
#include "graphics/VertexShader.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "renderer/Renderer.h"
#include "scene/Geometry.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CoreEffect, "QOR.CoreEffect", ShaderEffect)
QOR_IMPLEMENT_FACTORY(CoreEffect)
QOR_REGISTER_FACTORY(CoreEffect)

CoreEffect::ProfileTest CoreEffect::ms_profileTest = nullptr;

CoreEffect::CoreEffect() { ApplyProfile(); }

CoreEffect::CoreEffect(const std::string& name, Geometry* geometry)
    : ShaderEffect(1), HasGeometry(geometry != nullptr), m_geometry(geometry) {
    SetName(name);
    SetVShader(0, new VertexShader(PLACEHOLDER_NAME));
    SetPShader(0, new PixelShader(PLACEHOLDER_NAME));
    if (geometry) {
        PerPixel = geometry->CorePerPixel;
        PerPixelHalfPrecision = geometry->CorePerPixelHalfPrecision;
        SpecularClamp = geometry->CoreSpecularClamp;
        PlanarLODTexture = geometry->CorePlanarLODTexture;
    }
    ApplyProfile();
}

CoreEffect::~CoreEffect() = default;

void CoreEffect::ApplyProfile() {
    if (!IsProfileAtLeastPartial()) {
        PerPixel = false;
        PerPixelLocked = true;
        RetryPending = true;
    }
    IsDirect3D9 = Renderer::GetCurrentAPI() == RA_D3D;
}

void CoreEffect::RefreshCapabilityFlags() {
    if (IsProfileAtLeastPartial()) {
        PerPixelLocked = false;
        RetryPending = false;
    }
}

void CoreEffect::Revalidate() {
    Valid = true;
    if (IsProfileAtLeastPartial()) RetryPending = false;
}

}  // namespace QOR
