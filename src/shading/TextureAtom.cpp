#include "shading/TextureAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TextureAtom, "QOR.TextureAtom", ShadingAtom)

TextureAtom::~TextureAtom() = default;

void TextureAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    if (!IsExactly(TYPE)) {
        ShadingAtom::CreateClone(clone, map);
        return;
    }
    ObjectPointer<TextureAtom> copy = new TextureAtom(GetName(), ImageName, CoordUnit);
    CloneData(copy, map);
    clone = copy.Get();
}

void TextureAtom::CloneData(Object* clone, CloneMap* map) const {
    ShadingAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<TextureAtom>(clone)) {
        copy->ImageName = ImageName;
        copy->CoordUnit = CoordUnit;
    }
}

}  // namespace QOR
