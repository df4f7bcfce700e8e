#include "shading/RefractionAtom.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(RefractionAtom, "QOR.RefractionAtom", TextureAtom)
QOR_IMPLEMENT_FACTORY(RefractionAtom)
QOR_REGISTER_FACTORY(RefractionAtom)

bool RefractionAtom::DefaultHDR = false;

RefractionAtom::~RefractionAtom() = default;

std::unique_ptr<StringTree> RefractionAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(TextureAtom::SaveStrings(nullptr));
    return tree;
}

void RefractionAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<RefractionAtom> copy = new RefractionAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

}  // namespace QOR
