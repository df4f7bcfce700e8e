// PlanarReflectionAtom: the planar kind of ReflectionAtom, which renders its own image.
// EnvironmentAtom.h says what it adds to its base, EnvironmentTargets.h what it points to.
#pragma once

#include "shading/EnvironmentAtom.h"
#include "shading/ReflectionAtom.h"

namespace QOR {

class PlanarReflectionAtom
    : public EnvironmentAtom<ReflectionAtom, PlanarTargets, PlanarReflectionAtom> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(PlanarReflectionAtom)

public:
    // The prefix of the image the atom makes, before its object identifier.
    static constexpr const char* IMAGE_PREFIX = "PRFL_";

    using EnvironmentAtom::EnvironmentAtom;
    PlanarReflectionAtom() = default;
    ~PlanarReflectionAtom() override;

    // Renders the scene mirrored in the plane into the atom's image while the image is not up
    // to date (the renderer calls it while it prepares an effect that samples the atom).
    void RenderReflection(Renderer* renderer) { RenderPlanar(this, renderer, true, HDR); }
};

}  // namespace QOR
