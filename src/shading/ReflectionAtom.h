// ReflectionAtom: the texture atom that the core effect treats as an environment: it gets the
// effect's one reflection slot and is sampled with reflection vectors (cubic kinds) or in screen
// space (planar kinds). A plain ReflectionAtom samples the image it names like any texture atom.
#pragma once

#include "shading/EnvironmentAtomBase.h"

namespace QOR {

class ReflectionAtom : public EnvironmentAtomBase<ReflectionAtom> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ReflectionAtom)

public:
    using EnvironmentAtomBase::EnvironmentAtomBase;
    ReflectionAtom() = default;
    ~ReflectionAtom() override;
};

}  // namespace QOR
