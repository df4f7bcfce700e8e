/*
 * Keeps an image name together with the sampler settings for it, and the numbers that individual
 * core effects assign to it. The settings live twice: in the atom's fields, which are saved and
 * cloned, and in the catalog texture of that name once it is loaded. Setters write the field and
 * pass valid values on to the loaded texture; most getters copy the texture's value back into the
 * field first, so the texture wins. The per-effect numbers sit in maps keyed by the effect's
 * address and are not part of the record, so ForgetEffect has to remove them when an effect goes.
 */
#include "shading/TextureAtom.h"

#include <string>

#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TextureAtom, "QOR.TextureAtom", ShadingAtom)
QOR_IMPLEMENT_FACTORY(TextureAtom)
QOR_REGISTER_FACTORY(TextureAtom)

namespace {

// The version that gave each axis its wrap mode and added Negate.
constexpr StreamVersion VERSION_AXES(4, 29);

// The position in each table is the stored value, so the order must not change.
constexpr const char* BLEND_NAMES[] = {"REPLACE", "MULTIPLY", "ADD"};
constexpr const char* PROFILE_NAMES[] = {"NONE", "POSITION", "NORMAL", "EYENORMAL"};

// The name of a value in a table, or the value itself outside it.
template <size_t N> std::string NameOf(const char* const (&names)[N], int32_t value) {
    // The sign is tested before the conversion to size_t, which would turn a negative value into a
    // huge one. BlendMode 1 prints as MULTIPLY, 7 as "7".
    return value >= 0 && size_t(value) < N ? names[value] : std::to_string(value);
}

// Uses find, not the index operator, so that asking about an unknown effect does not add an entry
// for it. -1 stands for no value.
int32_t Lookup(const TextureAtom::EffectMap& map, const CoreEffect* effect) {
    const auto found = map.find(effect);
    return found == map.end() ? -1 : found->second;
}

// The catalog texture of an image name while some renderer holds it, else null.
Texture* LoadedTexture(const std::string& imageName) {
    TextureCatalog* catalog = TextureCatalog::GetActive();
    Texture* texture = catalog ? catalog->Find(imageName, true) : nullptr;
    // A texture without an identifier is treated as absent: the setters then change the atom
    // alone, and the getters return the atom's own value.
    return texture && texture->GetIdentifierAt(-1, nullptr) != 0 ? texture : nullptr;
}

}  // namespace

TextureAtom::~TextureAtom() = default;

// ---- Record ---------------------------------------------------------------------------------

void TextureAtom::Load(Stream& stream, StreamLink* link) {
    // Each read is checked and a failure ends the load, with the fields read so far already
    // changed. The enumerated values are taken over without a range check; the code that uses them
    // copes with odd ones, as NameOf and the setters do.
    ShadingAtom::Load(stream, link);
    if (stream.HasFailed() || !stream.ReadString(ImageName)) return;
    int32_t values[4] = {};
    if (!stream.ReadInts(4, values)) return;
    BlendMode = values[0];
    CubemapProfile = values[1];
    Filter = values[2];
    Anisotropy = values[3];
    if (stream.GetVersion().IsAtLeast(VERSION_AXES)) {
        int32_t wraps[3];
        // Three wrap modes and Negate are read together before any axis is set, so a record cut
        // off here leaves the atom's wrap modes untouched.
        if (!stream.ReadInts(3, wraps) || !stream.ReadBool(Negate)) return;
        for (int axis = 0; axis < 3; ++axis) SetWrap(wraps[axis], axis);
    } else {
        int32_t wrap = 0;
        if (!stream.ReadInt(wrap)) return;
        // Older records hold one mode for all axes, which -1 spreads over U, V and W. They have no
        // Negate, so it is set to false here in case the atom held another value.
        SetWrap(wrap, -1);
        Negate = false;
    }
    if (!stream.ReadColorRGBA(BorderColor)) return;
    stream.ReadInt(CoordUnit);
}

void TextureAtom::Save(Stream& stream) const { SaveRecord(stream, ImageName); }

// The image name is a parameter so that a caller can write a name other than ImageName. The fields
// must go out in the order Load reads them, and in the newest layout: no version is consulted
// here.
void TextureAtom::SaveRecord(Stream& stream, const std::string& imageName) const {
    ShadingAtom::Save(stream);
    stream.WriteString(imageName);
    stream.WriteValue(BlendMode);
    stream.WriteValue(CubemapProfile);
    stream.WriteValue(Filter);
    stream.WriteValue(Anisotropy);
    stream.WriteInts(3, Wrap);
    stream.WriteBool(Negate);
    stream.WriteColorRGBA(BorderColor);
    stream.WriteValue(CoordUnit);
}

uint64_t TextureAtom::GetDiskUsed(const StreamVersion& version) const {
    return RecordSize(version, ImageName);
}

uint64_t TextureAtom::RecordSize(const StreamVersion& version, const std::string& imageName) const {
    uint64_t size = ShadingAtom::GetDiskUsed(version) +
                    Stream::SizeOf(imageName, BlendMode, CubemapProfile, Filter, Anisotropy,
                                   BorderColor, CoordUnit);
    // Must agree with the layouts Load knows: three wrap modes and Negate from 4.29 on, a single
    // 32-bit mode before. A field added to the record has to be added here too.
    size += version.IsAtLeast(VERSION_AXES) ? Stream::SizeOf(Wrap, Negate) : sizeof(int32_t);
    return size;
}

std::unique_ptr<StringTree> TextureAtom::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ShadingAtom::SaveStrings(nullptr));
    tree->Append(StringTree::FormatString("ImageName =", ImageName.c_str()));
    tree->Append(StringTree::FormatString("BlendMode =", NameOf(BLEND_NAMES, BlendMode).c_str()));
    tree->Append(StringTree::FormatString("CubemapProfile =",
                                          NameOf(PROFILE_NAMES, CubemapProfile).c_str()));
    tree->Append(
        StringTree::FormatString("Filter = ", NameOf(Texture::FILTER_NAMES, Filter).c_str()));
    tree->Append(StringTree::FormatString("Anisotropy = ",
                                          NameOf(Texture::ANISO_NAMES, Anisotropy).c_str()));
    const char* wrapLabels[3] = {"Wrap U = ", "Wrap V = ", "Wrap W = "};
    for (int axis = 0; axis < 3; ++axis) {
        tree->Append(StringTree::FormatString(wrapLabels[axis],
                                              NameOf(Texture::WRAP_NAMES, Wrap[axis]).c_str()));
    }
    tree->Append(StringTree::FormatBool("Negate = ", Negate));
    tree->Append(StringTree::FormatColorRGBA("Border = ", BorderColor));
    tree->Append(StringTree::FormatInt("CoordUnit = ", CoordUnit));
    return tree;
}

// ---- Cloning --------------------------------------------------------------------------------

void TextureAtom::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // For an object of a derived class the constructor below would make a plain TextureAtom and
    // lose the derived part, so the base class takes over.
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
    auto* copy = DynamicCast<TextureAtom>(clone);
    if (!copy) return;
    // The name has to be copied before the setters run, because they find the loaded texture
    // through it. The per-effect maps are left out: a clone starts without numbers from any
    // effect.
    copy->ImageName = ImageName;
    copy->CoordUnit = CoordUnit;
    copy->BlendMode = BlendMode;
    copy->CubemapProfile = CubemapProfile;
    copy->ApplyFilterType(Filter);
    copy->SetAnisotropy(Anisotropy);
    for (int axis = 0; axis < 3; ++axis) copy->SetWrap(Wrap[axis], axis);
    copy->Negate = Negate;
    copy->SetBorderColor(BorderColor);
}

// ---- Sampler settings -----------------------------------------------------------------------

void TextureAtom::ApplyFilterType(int32_t filter) {
    // The comparison is with the atom's field, not with the texture: if the texture was changed
    // elsewhere, setting the value the atom already holds does not reach it. An invalid filter is
    // kept in the field but not passed on.
    if (filter == Filter) return;
    Filter = filter;
    Texture* texture = LoadedTexture(ImageName);
    if (texture && texture->GetFilterType() != filter && Texture::IsValidFilter(filter))
        texture->SetFilterType(filter);
}

// Not const, because asking refreshes the field: an invalid filter kept by ApplyFilterType is
// replaced by the texture's real one as soon as a texture is loaded.
int32_t TextureAtom::GetFilter() {
    if (const Texture* texture = LoadedTexture(ImageName)) Filter = texture->GetFilterType();
    return Filter;
}

void TextureAtom::SetAnisotropy(int32_t level) {
    if (level == Anisotropy) return;
    Anisotropy = level;
    Texture* texture = LoadedTexture(ImageName);
    if (texture && Texture::IsValidAnisotropicLevel(level)) texture->SetAnisotropicLevel(level);
}

int32_t TextureAtom::GetAnisotropy() {
    if (const Texture* texture = LoadedTexture(ImageName))
        Anisotropy = texture->GetAnisotropicLevel();
    return Anisotropy;
}

void TextureAtom::SetWrap(int32_t mode, int axis) {
    // -1 means all three axes; other values outside 0 to 2 are ignored.
    if (axis < -1 || axis > 2) return;
    bool changed = false;
    for (int a = 0; a < 3; ++a) {
        if ((axis == -1 || axis == a) && Wrap[a] != mode) {
            Wrap[a] = mode;
            changed = true;
        }
    }
    if (!changed) return;
    // A mode outside the texture's range stays in the atom: the device never sees it.
    if (Texture* texture = LoadedTexture(ImageName)) {
        // Once one axis has changed, all three are sent. With modes 1, 1, 2, SetWrap(1, -1) alters
        // only the last but sets every axis of the texture.
        for (int a = 0; a < 3; ++a) {
            if (Texture::IsValidWrap(Wrap[a])) texture->SetWrapType(a, Wrap[a]);
        }
    }
}

int32_t TextureAtom::GetWrap(int axis) {
    // The answer for all axes comes from the fields alone, without a look at the texture: modes 1,
    // 1, 1 give 1, while 1, 1, 2 give WRAP_MIXED. A single axis is refreshed from the texture
    // first.
    if (axis == -1) return Wrap[0] == Wrap[1] && Wrap[1] == Wrap[2] ? Wrap[0] : WRAP_MIXED;
    if (axis < 0 || axis > 2) return -1;
    if (const Texture* texture = LoadedTexture(ImageName)) Wrap[axis] = texture->GetWrapType(axis);
    return Wrap[axis];
}

void TextureAtom::SetBorderColor(const ColorRGBA& color) {
    if (color == BorderColor) return;
    BorderColor = color;
    if (Texture* texture = LoadedTexture(ImageName)) texture->SetBorderColor(color);
}

const ColorRGBA& TextureAtom::GetEffectiveBorderColor() {
    if (const Texture* texture = LoadedTexture(ImageName)) BorderColor = texture->GetBorderColor();
    // The reference is to the atom's own field, so a later call or SetBorderColor can change what
    // the caller sees through it.
    return BorderColor;
}

// ---- Per-effect values ----------------------------------------------------------------------

void TextureAtom::SetCoordUnit(int32_t value, const CoreEffect* effect, bool secondKind) {
    // Without an effect the value becomes the default for all effects that have no entry, and
    // secondKind plays no part. With one, a repeated call overwrites the earlier entry, unlike the
    // three setters below.
    if (!effect) {
        CoordUnit = value;
        return;
    }
    (secondKind ? AlternateCoordinateSets : CoordinateSets)[effect] = value;
}

int32_t TextureAtom::GetCoordUnit(const CoreEffect* effect) const {
    const auto found = CoordinateSets.find(effect);
    // Falls back to the default instead of -1: with CoordUnit 2 and an entry of 0 for one effect,
    // that effect gets 0 and all others 2. The alternate set has no such fallback.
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
    // emplace keeps an existing entry: after index 3 is stored for an effect, a call with 5
    // changes nothing until ForgetEffect has removed the 3. Source channels and matrix slots work
    // the same way.
    SamplerIndices.emplace(effect, index);
}

void TextureAtom::SetSourceChannelFor(int32_t channel, const CoreEffect* effect) {
    SourceChannels.emplace(effect, channel);
}

void TextureAtom::SetMatrixSlotFor(int32_t slot, const CoreEffect* effect) {
    MatrixSlots.emplace(effect, slot);
}

// Must run before an effect's address can be reused. A new effect at the same address would
// otherwise inherit the old numbers, and emplace would refuse its own. A new per-effect map needs
// its erase here.
void TextureAtom::ForgetEffect(const CoreEffect* effect) {
    SamplerIndices.erase(effect);
    CoordinateSets.erase(effect);
    SourceChannels.erase(effect);
    MatrixSlots.erase(effect);
    AlternateCoordinateSets.erase(effect);
}

}  // namespace QOR
