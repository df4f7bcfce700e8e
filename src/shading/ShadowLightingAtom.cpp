#include "shading/ShadowLightingAtom.h"

#include "scene/Camera.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ShadowLightingAtom, "QOR.ShadowLightingAtom", LightingAtom)

ShadowLightingAtom::~ShadowLightingAtom() = default;

Camera* ShadowLightingAtom::GetShadowCamera() const {
    return static_cast<Camera*>(m_shadowCamera.Get());
}

void ShadowLightingAtom::SetShadowCamera(Camera* camera) { m_shadowCamera = camera; }

bool ShadowLightingAtom::HasShadow() const {
    const Light* light = GetLight();
    return light && light->Type != Light::LT_AMBIENT && m_scene.Get() && GetShadowCamera();
}

void ShadowLightingAtom::RenderShadowMap(Renderer*) {
    if (UpToDate) return;
    UpToDate = true;
    // The depth pass needs the atom's shadow map and frame buffer, which are not built yet.
}

void ShadowLightingAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<ShadowLightingAtom> copy = new ShadowLightingAtom(GetName(), GetLight());
    CloneData(copy, map);
    copy->m_shadowCamera = m_shadowCamera;
    copy->m_scene = m_scene;
    copy->Cubic = Cubic;
    clone = copy.Get();
}

}  // namespace QOR
