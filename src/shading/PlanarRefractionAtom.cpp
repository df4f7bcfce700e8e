#include "shading/PlanarRefractionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarRefractionAtom, "QOR.PlanarRefractionAtom", RefractionAtom)

PlanarRefractionAtom::~PlanarRefractionAtom() = default;

void PlanarRefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void PlanarRefractionAtom::CloneData(Object* clone, CloneMap* map) const {
    RefractionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<PlanarRefractionAtom>(clone)) {
        static_cast<PlanarTargets&>(*copy) = *this;
    }
}

void PlanarRefractionAtom::RenderRefraction(Renderer*) {
    if (!BeginPass()) return;
    // The pass over the scene needs the atom's render target, which is not built yet.
}

}  // namespace QOR
