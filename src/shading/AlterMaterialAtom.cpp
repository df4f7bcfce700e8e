/*
 * Copies an atom together with its two alter sources and guards how those sources change. Cloning
 * passes them through SetAlterSource, so a copy obeys the same limits.
 */
#include "shading/AlterMaterialAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(AlterMaterialAtom, "QOR.AlterMaterialAtom", TextureAtom)

AlterMaterialAtom::~AlterMaterialAtom() = default;

void AlterMaterialAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // Only an object of exactly this class is built here; a subclass instance is left to
    // TextureAtom.
    if (!IsExactly(TYPE)) {
        TextureAtom::CreateClone(clone, map);
        return;
    }
    ObjectPointer<AlterMaterialAtom> copy = new AlterMaterialAtom(GetName(), ImageName);
    CloneData(copy, map);
    clone = copy.Get();
}

void AlterMaterialAtom::CloneData(Object* clone, CloneMap* map) const {
    TextureAtom::CloneData(clone, map);
    if (auto* copy = DynamicCast<AlterMaterialAtom>(clone)) {
        copy->CoordUnit = CoordUnit;
        copy->SetAlterSource(m_alterSource[AT_SPECULAR], AT_SPECULAR);
        copy->SetAlterSource(m_alterSource[AT_SHININESS], AT_SHININESS);
    }
}

void AlterMaterialAtom::SetAlterSource(int32_t source, int32_t channel) {
    if (source < AS_NONE || source > AS_RGB || channel < AT_SPECULAR || channel > AT_BOTH) return;
    if (channel != AT_SHININESS) m_alterSource[AT_SPECULAR] = source;
    // AS_RGB with AT_BOTH changes the specular source to 5 and keeps the shininess source as it
    // was.
    if (channel != AT_SPECULAR && source != AS_RGB) m_alterSource[AT_SHININESS] = source;
}

int32_t AlterMaterialAtom::GetAlterSource(int32_t channel) const {
    return channel == AT_SPECULAR || channel == AT_SHININESS ? m_alterSource[channel] : AS_NONE;
}

}  // namespace QOR
