#include "shading/PlanarReflectionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarReflectionAtom, "QOR.PlanarReflectionAtom", ReflectionAtom)

PlanarReflectionAtom::~PlanarReflectionAtom() = default;

void PlanarReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void PlanarReflectionAtom::CloneData(Object* clone, CloneMap* map) const {
    ReflectionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<PlanarReflectionAtom>(clone)) {
        static_cast<PlanarTargets&>(*copy) = *this;
    }
}

void PlanarReflectionAtom::RenderReflection(Renderer*) {
    if (!BeginPass()) return;
    // The pass over the scene needs the atom's render target, which is not built yet.
}

}  // namespace QOR
