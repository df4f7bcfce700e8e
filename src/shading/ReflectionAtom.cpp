#include "shading/ReflectionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ReflectionAtom, "QOR.ReflectionAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(ReflectionAtom)
QOR_REGISTER_FACTORY(ReflectionAtom)

bool ReflectionAtom::DefaultHDR = false;

ReflectionAtom::~ReflectionAtom() = default;

void ReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<ReflectionAtom> copy = new ReflectionAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

}  // namespace QOR
