#include "shading/PlanarReflectionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PlanarReflectionAtom, "QOR.PlanarReflectionAtom", ReflectionAtom)
QOR_IMPLEMENT_FACTORY(PlanarReflectionAtom)
QOR_REGISTER_FACTORY(PlanarReflectionAtom)

PlanarReflectionAtom::PlanarReflectionAtom(const std::string& name, int32_t width, int32_t height)
    : ReflectionAtom(name, "") {
    Width = width;
    Height = height;
    CreateTargetImage(*this, "PRFL_", HDR);
}

PlanarReflectionAtom::~PlanarReflectionAtom() = default;

void PlanarReflectionAtom::ReleaseResources(Renderer* renderer) { Target.Forget(renderer); }

Object* PlanarReflectionAtom::GetObjectByName(const std::string& name) {
    if (Object* found = ReflectionAtom::GetObjectByName(name)) return found;
    return TargetTexture ? TargetTexture->GetObjectByName(name) : nullptr;
}

void PlanarReflectionAtom::GetAllObjectsByName(const std::string& name,
                                               std::vector<Object*>& objects) {
    ReflectionAtom::GetAllObjectsByName(name, objects);
    if (TargetTexture) TargetTexture->GetAllObjectsByName(name, objects);
}

Object* PlanarReflectionAtom::GetObjectByID(uint32_t id) {
    if (Object* found = ReflectionAtom::GetObjectByID(id)) return found;
    return TargetTexture ? TargetTexture->GetObjectByID(id) : nullptr;
}

void PlanarReflectionAtom::Load(Stream& stream, StreamLink* link) {
    ReflectionAtom::Load(stream, link);
    LoadTargets(*this, stream, link, "PRFL_", HDR);
}

void PlanarReflectionAtom::Link(Stream& stream, StreamLink* link) {
    ReflectionAtom::Link(stream, link);
    LinkTargets(stream, link);
}

bool PlanarReflectionAtom::Register(Stream& stream) const {
    if (!ReflectionAtom::Register(stream)) return false;
    RegisterTargets(stream);
    return true;
}

void PlanarReflectionAtom::Save(Stream& stream) const {
    SaveRecord(stream, "");
    SaveTargets(stream);
}

uint64_t PlanarReflectionAtom::GetDiskUsed(const StreamVersion& version) const {
    return RecordSize(version, "") + TargetsSize(version);
}

std::unique_ptr<StringTree> PlanarReflectionAtom::SaveStrings(const char*) const {
    return EnvironmentStrings(*this, static_cast<const ReflectionAtom&>(*this));
}

void PlanarReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<PlanarReflectionAtom> copy = new PlanarReflectionAtom(GetName(), Width, Height);
    CloneEnvironmentAtom(*this, copy.Get(), map);
    clone = copy.Get();
}

void PlanarReflectionAtom::CloneData(Object* clone, CloneMap* map) const {
    ReflectionAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<PlanarReflectionAtom>(clone)) CopyTargets(*copy);
}

void PlanarReflectionAtom::RelinkClone(CloneMap* map) {
    ReflectionAtom::RelinkClone(map);
    RelinkTargets(map);
}

void PlanarReflectionAtom::RenderReflection(Renderer* renderer) {
    RenderPlanar(this, renderer, true, HDR);
}

}  // namespace QOR
