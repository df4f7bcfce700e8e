#include "shading/CubicReflectionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CubicReflectionAtom, "QOR.CubicReflectionAtom", ReflectionAtom)
QOR_IMPLEMENT_FACTORY(CubicReflectionAtom)
QOR_REGISTER_FACTORY(CubicReflectionAtom)

CubicReflectionAtom::CubicReflectionAtom(const std::string& name, int32_t side)
    : ReflectionAtom(name, "") {
    CubeSide = side;
    CreateCubeImage(*this, "CRFL_", HDR);
}

CubicReflectionAtom::~CubicReflectionAtom() = default;

void CubicReflectionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

Object* CubicReflectionAtom::GetObjectByName(const std::string& name) {
    if (Object* found = ReflectionAtom::GetObjectByName(name)) return found;
    return TargetTexture ? TargetTexture->GetObjectByName(name) : nullptr;
}

void CubicReflectionAtom::GetAllObjectsByName(const std::string& name,
                                              std::vector<Object*>& objects) {
    ReflectionAtom::GetAllObjectsByName(name, objects);
    if (TargetTexture) TargetTexture->GetAllObjectsByName(name, objects);
}

Object* CubicReflectionAtom::GetObjectByID(uint32_t id) {
    if (Object* found = ReflectionAtom::GetObjectByID(id)) return found;
    return TargetTexture ? TargetTexture->GetObjectByID(id) : nullptr;
}

void CubicReflectionAtom::Load(Stream& stream, StreamLink* link) {
    ReflectionAtom::Load(stream, link);
    LoadTargets(*this, stream, link, "CRFL_", HDR);
}

void CubicReflectionAtom::Link(Stream& stream, StreamLink* link) {
    ReflectionAtom::Link(stream, link);
    LinkTargets(stream, link);
}

bool CubicReflectionAtom::Register(Stream& stream) const {
    if (!ReflectionAtom::Register(stream)) return false;
    RegisterTargets(stream);
    return true;
}

void CubicReflectionAtom::Save(Stream& stream) const {
    SaveRecord(stream, SavedImageName(*this));
    SaveTargets(stream);
}

uint64_t CubicReflectionAtom::GetDiskUsed(const StreamVersion& version) const {
    return RecordSize(version, SavedImageName(*this)) + TargetsSize(version);
}

std::unique_ptr<StringTree> CubicReflectionAtom::SaveStrings(const char*) const {
    return EnvironmentStrings(*this, static_cast<const ReflectionAtom&>(*this));
}

void CubicReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<CubicReflectionAtom> copy = Dynamic
                                                  ? new CubicReflectionAtom(GetName(), CubeSide)
                                                  : new CubicReflectionAtom(GetName(), ImageName);
    CloneEnvironmentAtom(*this, copy.Get(), map);
    clone = copy.Get();
}

void CubicReflectionAtom::CloneData(Object* clone, CloneMap* map) const {
    ReflectionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<CubicReflectionAtom>(clone)) CopyTargets(*copy);
}

void CubicReflectionAtom::RelinkClone(CloneMap* map) {
    ReflectionAtom::RelinkClone(map);
    RelinkTargets(map);
}

void CubicReflectionAtom::RenderCubeMap(Renderer* renderer) { RenderCube(this, renderer, HDR); }

}  // namespace QOR
