// LightingAtom: the shading atom that brings one Light into the generated shading of the
// geometries that carry it, and can turn it into a projector: given a projection camera
// and an image name it owns a projected TextureAtom (named after the atom with "_Proj")
// through which the core effect maps that image onto the scene as the camera sees it.
//
// Declared here with what the scene graph reads (the light, the projection camera and the
// projected atom); the program settings, the record and the script class follow with the
// shading atoms.
#pragma once

#include "object/ObjectPointer.h"
#include "scene/Light.h"
#include "shading/TextureAtom.h"

namespace QOR {

class Camera;

class LightingAtom : public ShadingAtom {
    QOR_DECLARE_RTTI

public:
    LightingAtom() = default;
    LightingAtom(const std::string& name, Light* light);
    ~LightingAtom() override;

    // Renames the projected atom too (name + "_Proj").
    void SetName(const std::string& name) override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;

    Light* GetLight() const { return m_light; }
    Camera* GetProjectionCamera() const;
    TextureAtom* GetProjection() const { return m_projection; }

    // Creates the projected atom on first use (unit -1), else renames its image.
    void SetProjectionImage(const std::string& imageName);
    // Holds the camera and sets the projected image; true.
    bool SetProjection(Camera* camera, const std::string& imageName);

private:
    ObjectPointer<Light> m_light;
    ObjectPointer<Object> m_projectionCamera;
    ObjectPointer<TextureAtom> m_projection;
};

}  // namespace QOR
