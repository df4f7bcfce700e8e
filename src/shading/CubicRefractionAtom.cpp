#include "shading/CubicRefractionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicRefractionAtom, "QOR.CubicRefractionAtom", RefractionAtom)
QOR_IMPLEMENT_FACTORY(CubicRefractionAtom)
QOR_REGISTER_FACTORY(CubicRefractionAtom)

CubicRefractionAtom::CubicRefractionAtom(const std::string& name, int32_t side)
    : RefractionAtom(name, "") {
    CubeSide = side;
    CreateCubeImage(*this, "CRFR_", HDR);
}

CubicRefractionAtom::~CubicRefractionAtom() = default;

void CubicRefractionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

Object* CubicRefractionAtom::GetObjectByName(const std::string& name) {
    if (Object* found = RefractionAtom::GetObjectByName(name)) return found;
    return TargetTexture ? TargetTexture->GetObjectByName(name) : nullptr;
}

void CubicRefractionAtom::GetAllObjectsByName(const std::string& name,
                                              std::vector<Object*>& objects) {
    RefractionAtom::GetAllObjectsByName(name, objects);
    if (TargetTexture) TargetTexture->GetAllObjectsByName(name, objects);
}

Object* CubicRefractionAtom::GetObjectByID(uint32_t id) {
    if (Object* found = RefractionAtom::GetObjectByID(id)) return found;
    return TargetTexture ? TargetTexture->GetObjectByID(id) : nullptr;
}

void CubicRefractionAtom::Load(Stream& stream, StreamLink* link) {
    RefractionAtom::Load(stream, link);
    LoadTargets(*this, stream, link, "CRFR_", HDR);
}

void CubicRefractionAtom::Link(Stream& stream, StreamLink* link) {
    RefractionAtom::Link(stream, link);
    LinkTargets(stream, link);
}

bool CubicRefractionAtom::Register(Stream& stream) const {
    if (!RefractionAtom::Register(stream)) return false;
    RegisterTargets(stream);
    return true;
}

void CubicRefractionAtom::Save(Stream& stream) const {
    SaveRecord(stream, SavedImageName(*this));
    SaveTargets(stream);
}

uint64_t CubicRefractionAtom::GetDiskUsed(const StreamVersion& version) const {
    return RecordSize(version, SavedImageName(*this)) + TargetsSize(version);
}

std::unique_ptr<StringTree> CubicRefractionAtom::SaveStrings(const char*) const {
    return EnvironmentStrings(*this, static_cast<const RefractionAtom&>(*this));
}

void CubicRefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<CubicRefractionAtom> copy = Dynamic
                                                  ? new CubicRefractionAtom(GetName(), CubeSide)
                                                  : new CubicRefractionAtom(GetName(), ImageName);
    CloneEnvironmentAtom(*this, copy.Get(), map);
    clone = copy.Get();
}

void CubicRefractionAtom::CloneData(Object* clone, CloneMap* map) const {
    RefractionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<CubicRefractionAtom>(clone)) CopyTargets(*copy);
}

void CubicRefractionAtom::RelinkClone(CloneMap* map) {
    RefractionAtom::RelinkClone(map);
    RelinkTargets(map);
}

void CubicRefractionAtom::RenderCubeMap(Renderer* renderer) { RenderCube(this, renderer, HDR); }

}  // namespace QOR
