#include "shading/CubicReflectionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicReflectionAtom, "QOR.CubicReflectionAtom", ReflectionAtom)

CubicReflectionAtom::~CubicReflectionAtom() = default;

void CubicReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void CubicReflectionAtom::CloneData(Object* clone, CloneMap* map) const {
    ReflectionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<CubicReflectionAtom>(clone)) {
        static_cast<CubicTargets&>(*copy) = *this;
    }
}

void CubicReflectionAtom::RenderCubeMap(Renderer*) {
    if (!BeginPass()) return;
    // The pass over the scene needs the atom's render target, which is not built yet.
}

}  // namespace QOR
