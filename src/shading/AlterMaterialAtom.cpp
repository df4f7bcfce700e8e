#include "shading/AlterMaterialAtom.h"

#include <string>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(AlterMaterialAtom, "QOR.AlterMaterialAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(AlterMaterialAtom)
QOR_REGISTER_FACTORY(AlterMaterialAtom)

AlterMaterialAtom::~AlterMaterialAtom() = default;

bool AlterMaterialAtom::SetAlterSource(int32_t source, int32_t target) {
    if (!IsValidSource(source) || target < AT_SPECULAR || target > AT_BOTH) return false;
    if (target != AT_SHININESS) AlterSource[AT_SPECULAR] = source;
    if (target != AT_SPECULAR && source != AS_RGB) AlterSource[AT_SHININESS] = source;
    return true;
}

int32_t AlterMaterialAtom::GetAlterSource(int32_t target) const {
    return target == AT_SPECULAR || target == AT_SHININESS ? AlterSource[target] : AS_NONE;
}

void AlterMaterialAtom::Load(Stream& stream, StreamLink* link) {
    TextureAtom::Load(stream, link);
    if (!stream.HasFailed()) stream.ReadInts(2, AlterSource);
}

void AlterMaterialAtom::Save(Stream& stream) const {
    TextureAtom::Save(stream);
    stream.WriteInts(2, AlterSource);
}

uint64_t AlterMaterialAtom::GetDiskUsed(const StreamVersion& version) const {
    return TextureAtom::GetDiskUsed(version) + Stream::SizeOf(AlterSource);
}

std::unique_ptr<StringTree> AlterMaterialAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(TextureAtom::SaveStrings(nullptr));
    const char* labels[2] = {"SPECULAR =", "SHININESS ="};
    for (int target = 0; target < 2; ++target) {
        const int32_t source = AlterSource[target];
        tree->Append(StringTree::FormatString(
            labels[target],
            IsValidSource(source) ? SOURCE_NAMES[source] : std::to_string(source).c_str()));
    }
    return tree;
}

void AlterMaterialAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<AlterMaterialAtom> copy = new AlterMaterialAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

void AlterMaterialAtom::CloneData(Object* clone, CloneMap* map) const {
    TextureAtom::CloneData(clone, map);
    auto* copy = DynamicCast<AlterMaterialAtom>(clone);
    if (!copy) return;
    copy->CoordUnit = CoordUnit;
    copy->SetAlterSource(AlterSource[AT_SPECULAR], AT_SPECULAR);
    copy->SetAlterSource(AlterSource[AT_SHININESS], AT_SHININESS);
}

}  // namespace QOR
