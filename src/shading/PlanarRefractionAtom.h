// PlanarRefractionAtom: the planar kind of RefractionAtom, which renders its own image.
// EnvironmentAtom.h says what it adds to its base, EnvironmentTargets.h what it points to.
#pragma once

#include "shading/EnvironmentAtom.h"
#include "shading/RefractionAtom.h"

namespace QOR {

class PlanarRefractionAtom
    : public EnvironmentAtom<RefractionAtom, PlanarTargets, PlanarRefractionAtom> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(PlanarRefractionAtom)

public:
    // The prefix of the image the atom makes, before its object identifier.
    static constexpr const char* IMAGE_PREFIX = "PRFR_";

    using EnvironmentAtom::EnvironmentAtom;
    PlanarRefractionAtom() = default;
    ~PlanarRefractionAtom() override;

    // Renders the scene as seen through the plane into the atom's image while the image is not
    // up to date (the renderer calls it while it prepares an effect that samples the atom).
    void RenderRefraction(Renderer* renderer) { RenderPlanar(this, renderer, false, HDR); }
};

}  // namespace QOR
