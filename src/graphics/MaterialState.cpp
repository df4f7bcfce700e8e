/*
 * Holds a surface material as sixteen plain public values and carries them through defaults,
 * copying, comparison, streaming and text output. Each of these operations spells out the fields
 * by hand, so a new field has to be added to all of them. Load and Save must agree on the order,
 * and GetDiskUsed on the sizes. Construction sets the defaults first, and loading a record without
 * the reflection part depends on that.
 */
#include "graphics/MaterialState.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(MaterialState, "QOR.MaterialState", GlobalState)
QOR_IMPLEMENT_FACTORY(MaterialState)
QOR_IMPLEMENT_STATE_DEFAULT(MaterialState, MATERIAL)

namespace {

// Exact comparison without a tolerance: 0.2f and a value one rounding step away count as different
// colours.
bool SameColor(const ColorRGB& a, const ColorRGB& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace

// The fields have no initializers of their own, so this call is what gives them defined values.
// Inside a constructor the virtual call runs this class's SetDefaults, even when a derived object
// is being built.
MaterialState::MaterialState() { SetDefaults(); }

MaterialState::~MaterialState() = default;

// Can also be called later to reset a state; it overwrites the sixteen material fields and touches
// nothing else.
void MaterialState::SetDefaults() {
    Emissive = ColorRGB(0.0f, 0.0f, 0.0f);
    Ambient = ColorRGB(0.2f, 0.2f, 0.2f);
    Diffuse = ColorRGB(0.8f, 0.8f, 0.8f);
    Specular = ColorRGB(0.0f, 0.0f, 0.0f);
    Alpha = 1.0f;
    Shininess = 1.0f;
    Refraction = 1.0f;
    Dispersion = 0.0f;
    Reflectance = 0.0f;
    Fresnel = 0.0f;
    RefractWobble = 0.1f;
    RefractFalloff = 0.0f;
    RefractColor = ColorRGB(1.0f, 1.0f, 1.0f);
    ReflectWobble = 0.1f;
    ReflectFalloff = 0.0f;
    ReflectColor = ColorRGB(1.0f, 1.0f, 1.0f);
}

// Plain assignments throughout, so copying a state onto itself changes nothing.
void MaterialState::CopyFields(const MaterialState& other) {
    Emissive = other.Emissive;
    Ambient = other.Ambient;
    Diffuse = other.Diffuse;
    Specular = other.Specular;
    Alpha = other.Alpha;
    Shininess = other.Shininess;
    Refraction = other.Refraction;
    Dispersion = other.Dispersion;
    Reflectance = other.Reflectance;
    Fresnel = other.Fresnel;
    RefractWobble = other.RefractWobble;
    RefractFalloff = other.RefractFalloff;
    RefractColor = other.RefractColor;
    ReflectWobble = other.ReflectWobble;
    ReflectFalloff = other.ReflectFalloff;
    ReflectColor = other.ReflectColor;
}

// Compares identity first, then the base part, then the fields, stopping at the first difference.
// A NaN in a float field makes two separate states unequal even if their bits match, while a state
// still equals itself through the identity test.
bool MaterialState::IsEqual(const GlobalState* other) const {
    if (other == this) return true;
    if (!GlobalState::IsEqual(other)) return false;
    // The static cast checks nothing itself; it relies on the base comparison above having turned
    // away null and states of another type.
    const auto& s = static_cast<const MaterialState&>(*other);
    return SameColor(Emissive, s.Emissive) && SameColor(Ambient, s.Ambient) &&
           SameColor(Diffuse, s.Diffuse) && SameColor(Specular, s.Specular) && Alpha == s.Alpha &&
           Shininess == s.Shininess && Refraction == s.Refraction && Dispersion == s.Dispersion &&
           Reflectance == s.Reflectance && Fresnel == s.Fresnel &&
           RefractWobble == s.RefractWobble && RefractFalloff == s.RefractFalloff &&
           SameColor(RefractColor, s.RefractColor) && ReflectWobble == s.ReflectWobble &&
           ReflectFalloff == s.ReflectFalloff && SameColor(ReflectColor, s.ReflectColor);
}

// Fields are told apart by their position alone, so the reads must follow the order of the writes
// in Save exactly.
void MaterialState::Load(Stream& stream, StreamLink* link) {
    GlobalState::Load(stream, link);
    stream.ReadVector3(Emissive);
    stream.ReadVector3(Ambient);
    stream.ReadVector3(Diffuse);
    stream.ReadVector3(Specular);
    stream.ReadInt(Alpha);
    stream.ReadInt(Shininess);
    // Returning here leaves the ten remaining fields untouched. In a newly made state they hold
    // the defaults, for example Refraction 1.0 and RefractWobble 0.1; loading into a state already
    // in use would keep its earlier values.
    if (!stream.GetVersion().IsAtLeast(REFLECTION_VERSION)) return;
    stream.ReadInt(Refraction);
    stream.ReadInt(Dispersion);
    stream.ReadInt(Reflectance);
    stream.ReadInt(Fresnel);
    stream.ReadInt(RefractWobble);
    stream.ReadInt(RefractFalloff);
    stream.ReadVector3(RefractColor);
    stream.ReadInt(ReflectWobble);
    stream.ReadInt(ReflectFalloff);
    stream.ReadVector3(ReflectColor);
}

// Writes the reflection part without asking for the stream's version, so the output always has the
// long layout.
void MaterialState::Save(Stream& stream) const {
    GlobalState::Save(stream);
    stream.WriteVector3(Emissive);
    stream.WriteVector3(Ambient);
    stream.WriteVector3(Diffuse);
    stream.WriteVector3(Specular);
    stream.WriteValue(Alpha);
    stream.WriteValue(Shininess);
    stream.WriteValue(Refraction);
    stream.WriteValue(Dispersion);
    stream.WriteValue(Reflectance);
    stream.WriteValue(Fresnel);
    stream.WriteValue(RefractWobble);
    stream.WriteValue(RefractFalloff);
    stream.WriteVector3(RefractColor);
    stream.WriteValue(ReflectWobble);
    stream.WriteValue(ReflectFalloff);
    stream.WriteVector3(ReflectColor);
}

uint64_t MaterialState::GetDiskUsed(const StreamVersion& version) const {
    // Save writes every field; files older than REFLECTION_VERSION hold the first six.
    const uint64_t reflection =
        Stream::SizeOf(Refraction, Dispersion, Reflectance, Fresnel, RefractWobble, RefractFalloff,
                       RefractColor, ReflectWobble, ReflectFalloff, ReflectColor);
    // Four colours of 12 bytes and two floats of 4 make 56 bytes. The reflection part has eight
    // floats and two colours, 32 + 24 = 56, so a record from REFLECTION_VERSION on takes 112 bytes
    // beyond the base part.
    return GlobalState::GetDiskUsed(version) +
           Stream::SizeOf(Emissive, Ambient, Diffuse, Specular, Alpha, Shininess) +
           (version.IsAtLeast(REFLECTION_VERSION) ? reflection : 0);
}

// The title argument is ignored. The labels are the field names with a small first letter, and the
// base part is appended after the material's own lines.
std::unique_ptr<StringTree> MaterialState::SaveStrings(const char*) const {
    auto tree = MakeTree(TYPE);
    tree->Append(StringTree::FormatColorRGB("emissive =", Emissive));
    tree->Append(StringTree::FormatColorRGB("ambient =", Ambient));
    tree->Append(StringTree::FormatColorRGB("diffuse =", Diffuse));
    tree->Append(StringTree::FormatColorRGB("specular =", Specular));
    tree->Append(StringTree::FormatFloat("alpha =", Alpha));
    tree->Append(StringTree::FormatFloat("shininess =", Shininess));
    tree->Append(StringTree::FormatFloat("refraction =", Refraction));
    tree->Append(StringTree::FormatFloat("dispersion =", Dispersion));
    tree->Append(StringTree::FormatFloat("reflectance =", Reflectance));
    tree->Append(StringTree::FormatFloat("fresnel =", Fresnel));
    tree->Append(StringTree::FormatFloat("refractWobble =", RefractWobble));
    tree->Append(StringTree::FormatFloat("refractFalloff =", RefractFalloff));
    tree->Append(StringTree::FormatColorRGB("refractColor =", RefractColor));
    tree->Append(StringTree::FormatFloat("reflectWobble =", ReflectWobble));
    tree->Append(StringTree::FormatFloat("reflectFalloff =", ReflectFalloff));
    tree->Append(StringTree::FormatColorRGB("reflectColor =", ReflectColor));
    AppendBaseTree(*tree);
    return tree;
}

}  // namespace QOR
