#include "shading/PlanarRefractionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarRefractionAtom, "QOR.PlanarRefractionAtom", RefractionAtom)

PlanarRefractionAtom::PlanarRefractionAtom(const std::string& name, int32_t width, int32_t height)
    : RefractionAtom(name, "") {
    Width = width;
    Height = height;
    CreateTargetImage(*this, "PRFR_");
}

PlanarRefractionAtom::~PlanarRefractionAtom() = default;

void PlanarRefractionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

void PlanarRefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void PlanarRefractionAtom::CloneData(Object* clone, CloneMap* map) const {
    RefractionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<PlanarRefractionAtom>(clone)) {
        static_cast<PlanarTargets&>(*copy) = *this;
    }
}

void PlanarRefractionAtom::RenderRefraction(Renderer* renderer) {
    RenderPlanar(this, renderer, false);
}

}  // namespace QOR
