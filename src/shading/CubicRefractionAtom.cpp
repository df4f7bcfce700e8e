#include "shading/CubicRefractionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicRefractionAtom, "QOR.CubicRefractionAtom", RefractionAtom)

CubicRefractionAtom::~CubicRefractionAtom() = default;

void CubicRefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void CubicRefractionAtom::CloneData(Object* clone, CloneMap* map) const {
    RefractionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<CubicRefractionAtom>(clone)) {
        static_cast<CubicTargets&>(*copy) = *this;
    }
}

void CubicRefractionAtom::RenderCubeMap(Renderer*) {
    if (!BeginPass()) return;
    // The pass over the scene needs the atom's render target, which is not built yet.
}

}  // namespace QOR
