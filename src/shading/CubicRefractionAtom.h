// CubicRefractionAtom: the cubic kind of RefractionAtom, which renders its own image.
// EnvironmentAtom.h says what it adds to its base, EnvironmentTargets.h what it points to.
#pragma once

#include "shading/EnvironmentAtom.h"
#include "shading/RefractionAtom.h"

namespace QOR {

class CubicRefractionAtom
    : public EnvironmentAtom<RefractionAtom, CubicTargets, CubicRefractionAtom> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(CubicRefractionAtom)

public:
    // The prefix of the image the atom makes, before its object identifier.
    static constexpr const char* IMAGE_PREFIX = "CRFR_";

    using EnvironmentAtom::EnvironmentAtom;
    CubicRefractionAtom() = default;
    ~CubicRefractionAtom() override;
};

}  // namespace QOR
