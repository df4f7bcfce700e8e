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

    // A light that is not ambient, a scene and a shadow camera.
    bool HasShadow() const;
    bool IsCubic() const { return Cubic; }
    // The texture atom through which a core effect samples the shadow map (null until the
    // atom has a shadow image).
    TextureAtom* GetShadow() const { return m_shadowTexAtom; }

    // Renders the depth of the scene as the shadow camera sees it into the shadow map
    // while the map is not up to date (the renderer calls it while it prepares an effect
    // that samples the map).
    void RenderShadowMap(Renderer* renderer);

    // The shadow map is drawn only while this is false; drawing sets it.
    bool UpToDate = true;
    // Six faces into one atlas instead of one map.
    bool Cubic = false;

protected:
    ObjectPointer<TextureAtom> m_shadowTexAtom;

private:
    ObjectPointer<Object> m_shadowCamera;
    SpatialLink m_scene;
};

}  // namespace QOR
