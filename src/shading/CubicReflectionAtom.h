// CubicReflectionAtom: the cubic kind of ReflectionAtom, which renders its own image.
// EnvironmentAtom.h says what it adds to its base, EnvironmentTargets.h what it points to.
#pragma once

#include "shading/EnvironmentAtom.h"
#include "shading/ReflectionAtom.h"

namespace QOR {

class CubicReflectionAtom
    : public EnvironmentAtom<ReflectionAtom, CubicTargets, CubicReflectionAtom> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(CubicReflectionAtom)

public:
    // The prefix of the image the atom makes, before its object identifier.
    static constexpr const char* IMAGE_PREFIX = "CRFL_";

    using EnvironmentAtom::EnvironmentAtom;
    CubicReflectionAtom() = default;
    ~CubicReflectionAtom() override;
};

}  // namespace QOR
