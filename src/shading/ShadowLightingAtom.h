// ShadowLightingAtom: a LightingAtom whose light casts shadows: it renders the depth of a
// scene as its shadow camera sees it into a map that the generated programs compare with.
//
// Declared here with what the scene graph reads and the subtree detacher rewrites (the
// shadow camera and the scene, a link that forgets a scene that dies); the shadow map,
// its pass, the record and the script class follow with the extra-pass atoms.
#pragma once

#include "scene/SpatialLink.h"
#include "shading/LightingAtom.h"

namespace QOR {

class ShadowLightingAtom : public LightingAtom {
    QOR_DECLARE_RTTI

public:
    ShadowLightingAtom() = default;
    ShadowLightingAtom(const std::string& name, Light* light) : LightingAtom(name, light) {}
    ~ShadowLightingAtom() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    Camera* GetShadowCamera() const;
    void SetShadowCamera(Camera* camera);
    Spatial* GetScene() const { return m_scene.Get(); }
    void SetScene(Spatial* scene) { m_scene = scene; }

    // The shadow map is drawn only while this is false; drawing sets it.
    bool UpToDate = true;

private:
    ObjectPointer<Object> m_shadowCamera;
    SpatialLink m_scene;
};

}  // namespace QOR
