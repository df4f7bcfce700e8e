// CubicReflectionAtom: the cubic kind of ReflectionAtom, which renders its own image: see
// EnvironmentTargets.h for what it points to.
//
// Declared here with what the scene graph reads and the subtree detacher rewrites; its
// pass, record and script class follow with the extra-pass atoms.
#pragma once

#include "shading/EnvironmentTargets.h"
#include "shading/ReflectionAtom.h"

namespace QOR {

class CubicReflectionAtom : public ReflectionAtom, public CubicTargets {
    QOR_DECLARE_RTTI

public:
    CubicReflectionAtom() = default;
    CubicReflectionAtom(const std::string& name, const std::string& imageName)
        : ReflectionAtom(name, imageName) {}
    ~CubicReflectionAtom() override;

    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    // Renders the cube as seen from the origin's centre, face by face into the atom's image while the image is not up to
    // date (the renderer calls it while it prepares an effect that samples the atom).
    void RenderCubeMap(Renderer* renderer);
};

}  // namespace QOR
