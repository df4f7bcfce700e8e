#include "shading/CubicRefractionAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicRefractionAtom, "QOR.CubicRefractionAtom", RefractionAtom)

CubicRefractionAtom::CubicRefractionAtom(const std::string& name, int32_t side)
    : RefractionAtom(name, "") {
    CubeSide = side;
    CreateCubeImage(*this, "CRFR_");
}

CubicRefractionAtom::~CubicRefractionAtom() = default;

void CubicRefractionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

void CubicRefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneEnvironmentAtom(*this, clone, map);
}

void CubicRefractionAtom::CloneData(Object* clone, CloneMap* map) const {
    RefractionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<CubicRefractionAtom>(clone)) {
        static_cast<CubicTargets&>(*copy) = *this;
    }
}

void CubicRefractionAtom::RenderCubeMap(Renderer* renderer) { RenderCube(this, renderer); }

}  // namespace QOR
