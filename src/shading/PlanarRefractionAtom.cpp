#include "shading/PlanarRefractionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarRefractionAtom, "QOR.PlanarRefractionAtom", RefractionAtom)
QOR_IMPLEMENT_FACTORY(PlanarRefractionAtom)
QOR_REGISTER_FACTORY(PlanarRefractionAtom)

PlanarRefractionAtom::PlanarRefractionAtom(const std::string& name, int32_t width, int32_t height)
    : RefractionAtom(name, "") {
    Width = width;
    Height = height;
    CreateTargetImage(*this, "PRFR_", HDR);
}

PlanarRefractionAtom::~PlanarRefractionAtom() = default;

void PlanarRefractionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

Object* PlanarRefractionAtom::GetObjectByName(const std::string& name) {
    if (Object* found = RefractionAtom::GetObjectByName(name)) return found;
    return TargetTexture ? TargetTexture->GetObjectByName(name) : nullptr;
}

void PlanarRefractionAtom::GetAllObjectsByName(const std::string& name,
                                               std::vector<Object*>& objects) {
    RefractionAtom::GetAllObjectsByName(name, objects);
    if (TargetTexture) TargetTexture->GetAllObjectsByName(name, objects);
}

Object* PlanarRefractionAtom::GetObjectByID(uint32_t id) {
    if (Object* found = RefractionAtom::GetObjectByID(id)) return found;
    return TargetTexture ? TargetTexture->GetObjectByID(id) : nullptr;
}

void PlanarRefractionAtom::Load(Stream& stream, StreamLink* link) {
    RefractionAtom::Load(stream, link);
    LoadTargets(*this, stream, link, "PRFR_", HDR);
}

void PlanarRefractionAtom::Link(Stream& stream, StreamLink* link) {
    RefractionAtom::Link(stream, link);
    LinkTargets(stream, link);
}

bool PlanarRefractionAtom::Register(Stream& stream) const {
    if (!RefractionAtom::Register(stream)) return false;
    RegisterTargets(stream);
    return true;
}

void PlanarRefractionAtom::Save(Stream& stream) const {
    SaveRecord(stream, "");
    SaveTargets(stream);
}

uint64_t PlanarRefractionAtom::GetDiskUsed(const StreamVersion& version) const {
    return RecordSize(version, "") + TargetsSize(version);
}

std::unique_ptr<StringTree> PlanarRefractionAtom::SaveStrings(const char*) const {
    return EnvironmentStrings(*this, static_cast<const RefractionAtom&>(*this));
}

void PlanarRefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<PlanarRefractionAtom> copy = new PlanarRefractionAtom(GetName(), Width, Height);
    CloneEnvironmentAtom(*this, copy.Get(), map);
    clone = copy.Get();
}

void PlanarRefractionAtom::CloneData(Object* clone, CloneMap* map) const {
    RefractionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<PlanarRefractionAtom>(clone)) CopyTargets(*copy);
}

void PlanarRefractionAtom::RelinkClone(CloneMap* map) {
    RefractionAtom::RelinkClone(map);
    RelinkTargets(map);
}

void PlanarRefractionAtom::RenderRefraction(Renderer* renderer) {
    RenderPlanar(this, renderer, false, HDR);
}

}  // namespace QOR
