#include "shading/ReflectionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ReflectionAtom, "QOR.ReflectionAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(ReflectionAtom)
QOR_REGISTER_FACTORY(ReflectionAtom)

bool ReflectionAtom::DefaultHDR = false;

ReflectionAtom::~ReflectionAtom() = default;

std::unique_ptr<StringTree> ReflectionAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(TextureAtom::SaveStrings(nullptr));
    return tree;
}

void ReflectionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<ReflectionAtom> copy = new ReflectionAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

}  // namespace QOR
