#include "shading/ReflectionAtom.h"

#include "shading/EnvironmentTargets.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ReflectionAtom, "QOR.ReflectionAtom", TextureAtom)

ReflectionAtom::~ReflectionAtom() = default;

void ReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

}  // namespace QOR
