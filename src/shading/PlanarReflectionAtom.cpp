#include "shading/PlanarReflectionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarReflectionAtom, "QOR.PlanarReflectionAtom", ReflectionAtom)

PlanarReflectionAtom::PlanarReflectionAtom(const std::string& name, int32_t width, int32_t height)
    : ReflectionAtom(name, "") {
    Width = width;
    Height = height;
    CreateTargetImage(*this, "PRFL_");
}

PlanarReflectionAtom::~PlanarReflectionAtom() = default;

void PlanarReflectionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

void PlanarReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void PlanarReflectionAtom::CloneData(Object* clone, CloneMap* map) const {
    ReflectionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<PlanarReflectionAtom>(clone)) {
        static_cast<PlanarTargets&>(*copy) = *this;
    }
}

void PlanarReflectionAtom::RenderReflection(Renderer* renderer) {
    RenderPlanar(this, renderer, true);
}

}  // namespace QOR
