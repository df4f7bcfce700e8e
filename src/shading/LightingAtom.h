// LightingAtom: the shading atom that brings one Light into the generated shading of the
// geometries that carry it, and can turn it into a projector: given a projection camera
// and an image name it owns a projected TextureAtom (named after the atom with "_Proj")
// through which the core effect maps that image onto the scene as the camera sees it. Two
// settings shape the generated program: RemoveBackProjection keeps the projection from
// appearing behind the projector, and SaveDiffuse is the share d of the light that a shadow
// or projection test f never removes (the program uses d + (1 - d) x f).
//
// Record (after the ShadingAtom record): a reserved byte (written 0), RemoveBackProjection
// (1 byte), SaveDiffuse (float), then the link IDs of the light, the projected atom and the
// projection camera. Script class QOR.LightingAtom: LightingAtomScript.cpp.
#pragma once

#include "object/ObjectPointer.h"
#include "scene/Light.h"
#include "shading/TextureAtom.h"

namespace QOR {

class Camera;

class LightingAtom : public ShadingAtom {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(LightingAtom)

public:
    LightingAtom() = default;
    LightingAtom(const std::string& name, Light* light);
    ~LightingAtom() override;

    // Renames the projected atom too (name + "_Proj").
    void SetName(const std::string& name) override;
    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    // A relinked clone never shares its projection camera: a camera the map does not hold
    // is cloned on the spot.
    void RelinkClone(CloneMap* map) override;

    Light* GetLight() const { return m_light; }
    Camera* GetProjectionCamera() const;
    TextureAtom* GetProjection() const { return m_projection; }
    // A light that is not ambient, a projection camera and a projected atom.
    bool IsProjector() const;

    // Creates the projected atom on first use (unit -1), else renames its image.
    void SetProjectionImage(const std::string& imageName);
    // Holds the camera and sets the projected image; true.
    bool SetProjection(Camera* camera, const std::string& imageName);

    bool RemoveBackProjection = false;
    float SaveDiffuse = 0.0f;

private:
    ObjectPointer<Light> m_light;
    ObjectPointer<Object> m_projectionCamera;
    ObjectPointer<TextureAtom> m_projection;
};

}  // namespace QOR
