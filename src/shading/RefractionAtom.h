// RefractionAtom: the texture atom that the core effect treats as an environment: it gets the
// effect's one refraction slot and is sampled with refraction vectors (cubic kinds) or in screen
// space (planar kinds). A plain RefractionAtom samples the image it names like any texture atom.
#pragma once

#include "shading/EnvironmentAtomBase.h"

namespace QOR {

class RefractionAtom : public EnvironmentAtomBase<RefractionAtom> {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(RefractionAtom)

public:
    using EnvironmentAtomBase::EnvironmentAtomBase;
    RefractionAtom() = default;
    ~RefractionAtom() override;
};

}  // namespace QOR
