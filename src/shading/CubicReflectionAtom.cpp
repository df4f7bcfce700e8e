#include "shading/CubicReflectionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicReflectionAtom, "QOR.CubicReflectionAtom", ReflectionAtom)

CubicReflectionAtom::CubicReflectionAtom(const std::string& name, int32_t side)
    : ReflectionAtom(name, "") {
    CubeSide = side;
    CreateCubeImage(*this, "CRFL_");
}

CubicReflectionAtom::~CubicReflectionAtom() = default;

void CubicReflectionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

void CubicReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void CubicReflectionAtom::CloneData(Object* clone, CloneMap* map) const {
    ReflectionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<CubicReflectionAtom>(clone)) {
        static_cast<CubicTargets&>(*copy) = *this;
    }
}

void CubicReflectionAtom::RenderCubeMap(Renderer* renderer) { RenderCube(this, renderer); }

}  // namespace QOR
