#include "shading/TextureAtom.h"

#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TextureAtom, "QOR.TextureAtom", ShadingAtom)

namespace {

int32_t Lookup(const TextureAtom::EffectMap& map, const CoreEffect* effect) {
    const auto found = map.find(effect);
    return found == map.end() ? -1 : found->second;
}

}  // namespace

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
        copy->Negate = Negate;
        copy->BlendMode = BlendMode;
        copy->CubemapProfile = CubemapProfile;
        copy->ApplyFilterType(Filter);
        copy->Anisotropy = Anisotropy;
        for (int axis = 0; axis < 3; ++axis) copy->Wrap[axis] = Wrap[axis];
        copy->BorderColor = BorderColor;
    }
}

void TextureAtom::ApplyFilterType(int32_t filter) {
    if (filter == Filter) return;
    Filter = filter;
    TextureCatalog* catalog = TextureCatalog::GetActive();
    Texture* texture = catalog ? catalog->Find(ImageName, true) : nullptr;
    // Only a texture that some renderer holds takes the setting now; the others are
    // given it by the program generator when it binds them.
    if (!texture || texture->GetIdentifierAt(-1, nullptr) == 0) return;
    if (texture->GetFilterType() != filter && Texture::IsValidFilter(filter))
        texture->SetFilterType(filter);
}

void TextureAtom::SetCoordUnit(int32_t value, const CoreEffect* effect, bool secondKind) {
    if (!effect) {
        CoordUnit = value;
        return;
    }
    (secondKind ? AlternateCoordinateSets : CoordinateSets)[effect] = value;
}

int32_t TextureAtom::GetCoordUnit(const CoreEffect* effect) const {
    const auto found = CoordinateSets.find(effect);
    return found == CoordinateSets.end() ? CoordUnit : found->second;
}

int32_t TextureAtom::GetSamplerIndex(const CoreEffect* effect) const {
    return Lookup(SamplerIndices, effect);
}

int32_t TextureAtom::GetMatrixSlot(const CoreEffect* effect) const {
    return Lookup(MatrixSlots, effect);
}

int32_t TextureAtom::GetSourceChannel(const CoreEffect* effect) const {
    return Lookup(SourceChannels, effect);
}

int32_t TextureAtom::GetAlternateCoordSet(const CoreEffect* effect) const {
    return Lookup(AlternateCoordinateSets, effect);
}

void TextureAtom::SetSamplerIndexFor(int32_t index, const CoreEffect* effect) {
    SamplerIndices.emplace(effect, index);
}

void TextureAtom::SetSourceChannelFor(int32_t channel, const CoreEffect* effect) {
    SourceChannels.emplace(effect, channel);
}

void TextureAtom::SetMatrixSlotFor(int32_t slot, const CoreEffect* effect) {
    MatrixSlots.emplace(effect, slot);
}

void TextureAtom::ForgetEffect(const CoreEffect* effect) {
    SamplerIndices.erase(effect);
    CoordinateSets.erase(effect);
    SourceChannels.erase(effect);
    MatrixSlots.erase(effect);
    AlternateCoordinateSets.erase(effect);
}

}  // namespace QOR
