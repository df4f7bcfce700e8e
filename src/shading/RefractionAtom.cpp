#include "shading/RefractionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(RefractionAtom, "QOR.RefractionAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(RefractionAtom)
QOR_REGISTER_FACTORY(RefractionAtom)

bool RefractionAtom::DefaultHDR = false;

RefractionAtom::~RefractionAtom() = default;

void RefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<RefractionAtom> copy = new RefractionAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

}  // namespace QOR
