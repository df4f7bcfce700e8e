#include "shading/LightingAtom.h"

#include "scene/Camera.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(LightingAtom, "QOR.LightingAtom", ShadingAtom)

LightingAtom::LightingAtom(const std::string& name, Light* light)
    : ShadingAtom(name), m_light(light) {}

LightingAtom::~LightingAtom() = default;

void LightingAtom::SetName(const std::string& name) {
    ShadingAtom::SetName(name);
    if (m_projection) m_projection->SetName(name + "_Proj");
}

Camera* LightingAtom::GetProjectionCamera() const {
    return static_cast<Camera*>(m_projectionCamera.Get());
}

void LightingAtom::SetProjectionImage(const std::string& imageName) {
    if (!m_projection) {
        m_projection = new TextureAtom("undefined", imageName, -1);
    } else {
        m_projection->SetImageName(imageName);
    }
    SetName(GetName());
}

bool LightingAtom::SetProjection(Camera* camera, const std::string& imageName) {
    m_projectionCamera = camera;
    SetProjectionImage(imageName);
    return true;
}

void LightingAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    if (!IsExactly(TYPE)) {
        ShadingAtom::CreateClone(clone, map);
        return;
    }
    ObjectPointer<LightingAtom> copy = new LightingAtom(GetName(), m_light);
    CloneData(copy, map);
    if (m_projectionCamera && m_projection) {
        copy->m_projectionCamera = m_projectionCamera;
        copy->SetProjectionImage(m_projection->GetImageName());
    }
    clone = copy.Get();
}

}  // namespace QOR
