#include "shading/RefractionAtom.h"

#include "shading/EnvironmentTargets.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(RefractionAtom, "QOR.RefractionAtom", TextureAtom)

RefractionAtom::~RefractionAtom() = default;

void RefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

}  // namespace QOR
