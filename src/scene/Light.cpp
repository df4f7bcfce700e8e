/*
 * Implements the light's cone and axis setters, its colour products, and its streaming, text dump
 * and cloning. The cone is held redundantly as an angle, its degrees, its cosine and sine and an
 * inner angle; the constructor and SetAngle compute these, while Load and CloneData carry them
 * over as stored. Load, Save and GetDiskUsed describe one record and must agree on fields and
 * order, so a new field has to be added to all three and to CloneData, with a version test for
 * older records.
 */
#include "scene/Light.h"

#include <cmath>

#include "math/Math.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Light, "QOR.Light", Object)
QOR_IMPLEMENT_FACTORY(Light)
QOR_REGISTER_FACTORY(Light)

namespace {

// The stream versions that added fields to the record.
constexpr StreamVersion VERSION_TYPE(4, 10);
constexpr StreamVersion VERSION_INTENSITIES(4, 28);

}  // namespace

Light::Light(int32_t type) : Type(type) {
    // The default cone of 30 degrees, with its derived fields.
    const float angle = Math<float>::HALF_PI / 3.0f;
    Angle = angle;
    AngleDegrees = angle * Math<float>::RAD_TO_DEG;
    CosAngle = std::cos(angle);
    SinAngle = std::sin(angle);
}

Light::~Light() = default;

// With a SoftRange of 0.2, an angle of 0.5 gives an InnerAngle of 0.3 and a CosInnerAngle of about
// 0.955. An angle of 0.1 would give -0.1, which is raised to 0 with a cosine of 1. With no soft
// range the inner fields keep their previous values. The range of the angle is not checked here;
// the script functions do that.
void Light::SetAngle(float angle) {
    Angle = angle;
    AngleDegrees = angle * Math<float>::RAD_TO_DEG;
    CosAngle = std::cos(angle);
    SinAngle = std::sin(angle);
    if (SoftRange > 0.0f) {
        InnerAngle = angle - SoftRange;
        if (InnerAngle < 0.0f) InnerAngle = 0.0f;
        CosInnerAngle = std::cos(InnerAngle);
    }
}

void Light::SetSoftRange(float softRange) {
    SoftRange = softRange;
    // Setting the same angle again brings the inner cone up to date with the new range.
    SetAngle(Angle);
}

void Light::SetDirection(const Vector3f& direction) {
    DVector = direction;
    // Normalised first, so that the other two axes are built around a unit vector.
    DVector.Normalize();
    Vector3f::MakeOrthonormalBasis(UVector, RVector, DVector);
}

// On and Type play no part, so a light that is switched off can still answer true. A white Diffuse
// with a DiffuseIntensity of 0 does not count.
bool Light::IsContributing() const {
    // Written as a negated comparison so that a NaN intensity is rejected as well.
    if (!(Intensity > 0.0f)) return false;
    const ColorRGB& black = ColorRGB::BLACK;
    return (Ambient != black && AmbientIntensity > 0.0f) ||
           (Diffuse != black && DiffuseIntensity > 0.0f) ||
           (Specular != black && SpecularIntensity > 0.0f);
}

ColorRGB Light::GetEffectiveAmbient() const { return (Ambient * AmbientIntensity) * Intensity; }
ColorRGB Light::GetEffectiveDiffuse() const { return (Diffuse * DiffuseIntensity) * Intensity; }
ColorRGB Light::GetEffectiveSpecular() const { return (Specular * SpecularIntensity) * Intensity; }

// Reads in exactly the order Save writes. A failed read ends the method at once, and the fields
// read before it keep their new values. ReadInt serves the float fields as well as the type.
void Light::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    const StreamVersion& version = stream.GetVersion();
    if (!stream.ReadVector3(Position) || !stream.ReadVector3(DVector) ||
        !stream.ReadVector3(UVector) || !stream.ReadVector3(RVector) ||
        !stream.ReadVector3(Ambient) || !stream.ReadVector3(Diffuse) ||
        !stream.ReadVector3(Specular) || !stream.ReadInt(Intensity)) {
        return;
    }
    // These later additions sit in the middle of the record, ahead of the older type block, so the
    // two version tests are independent. A 4.10 record has the type block without these three.
    if (version.IsAtLeast(VERSION_INTENSITIES)) {
        if (!stream.ReadInt(AmbientIntensity) || !stream.ReadInt(DiffuseIntensity) ||
            !stream.ReadInt(SpecularIntensity)) {
            return;
        }
    }
    if (!stream.ReadInt(Constant) || !stream.ReadInt(Linear) || !stream.ReadInt(Quadratic) ||
        !stream.ReadInt(Angle) || !stream.ReadInt(CosAngle) || !stream.ReadInt(SinAngle) ||
        !stream.ReadInt(Exponent)) {
        return;
    }
    if (version.IsAtLeast(VERSION_TYPE)) {
        // Read into a local first, so that an invalid number does not reach Type.
        int32_t type = 0;
        if (!stream.ReadInt(type)) return;
        // A type outside the four kinds would make the light none of them for every reader.
        if (IsValidType(type)) {
            Type = type;
        } else {
            // Type is a public field and may itself be out of range, so it is tested before it
            // indexes TYPE_NAMES.
            System::LogFunction("Stream::Load: %s has the invalid light type %d; it stays %s\n",
                                GetQualifiedName(QN_LOG).c_str(), type,
                                IsValidType(Type) ? TYPE_NAMES[Type] : "unchanged");
        }
        // These are read even after a refused type, because they follow it in the record and
        // whatever comes next must start at the right place.
        if (!stream.ReadInt(AngleDegrees) || !stream.ReadInt(SoftRange) ||
            !stream.ReadInt(InnerAngle) || !stream.ReadInt(CosInnerAngle) ||
            !stream.ReadBool(DoubleSpot)) {
            return;
        }
        stream.ReadBool(On);
    }
}

// Writes the complete current layout without any version test; the tests in Load and GetDiskUsed
// concern older records.
void Light::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteVector3(Position);
    stream.WriteVector3(DVector);
    stream.WriteVector3(UVector);
    stream.WriteVector3(RVector);
    stream.WriteVector3(Ambient);
    stream.WriteVector3(Diffuse);
    stream.WriteVector3(Specular);
    stream.WriteValue(Intensity);
    stream.WriteValue(AmbientIntensity);
    stream.WriteValue(DiffuseIntensity);
    stream.WriteValue(SpecularIntensity);
    stream.WriteValue(Constant);
    stream.WriteValue(Linear);
    stream.WriteValue(Quadratic);
    stream.WriteValue(Angle);
    stream.WriteValue(CosAngle);
    stream.WriteValue(SinAngle);
    stream.WriteValue(Exponent);
    stream.WriteValue(Type);
    stream.WriteValue(AngleDegrees);
    stream.WriteValue(SoftRange);
    stream.WriteValue(InnerAngle);
    stream.WriteValue(CosInnerAngle);
    stream.WriteBool(DoubleSpot);
    stream.WriteBool(On);
}

// On top of Object's share, the base fields take 116 bytes: seven triples of floats and eight
// single floats. The intensities add 12 and the type block 22, which gives 150 from 4.28 on, 138
// from 4.10 on and 116 before that.
uint64_t Light::GetDiskUsed(const StreamVersion& version) const {
    // Save writes every field; older files lack the intensities and the type block.
    uint64_t size =
        Object::GetDiskUsed(version) +
        Stream::SizeOf(Position, DVector, UVector, RVector, Ambient, Diffuse, Specular, Intensity,
                       Constant, Linear, Quadratic, Angle, CosAngle, SinAngle, Exponent);
    if (version.IsAtLeast(VERSION_INTENSITIES))
        size += Stream::SizeOf(AmbientIntensity, DiffuseIntensity, SpecularIntensity);
    if (version.IsAtLeast(VERSION_TYPE)) {
        size += Stream::SizeOf(Type, AngleDegrees, SoftRange, InnerAngle, CosInnerAngle, DoubleSpot,
                               On);
    }
    return size;
}

// The title argument is ignored. The cosines, the sine and the inner angle are left out of the
// dump, and Object's own strings follow as a child.
std::unique_ptr<StringTree> Light::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatVector3("position =", Position));
    tree->Append(StringTree::FormatVector3("d vector =", DVector));
    tree->Append(StringTree::FormatVector3("u vector =", UVector));
    tree->Append(StringTree::FormatVector3("r vector =", RVector));
    tree->Append(StringTree::FormatColorRGB("ambient =", Ambient));
    tree->Append(StringTree::FormatColorRGB("diffuse =", Diffuse));
    tree->Append(StringTree::FormatColorRGB("specular =", Specular));
    tree->Append(StringTree::FormatFloat("intensity =", Intensity));
    tree->Append(StringTree::FormatFloat("ambientIntensity =", AmbientIntensity));
    tree->Append(StringTree::FormatFloat("diffuseIntensity =", DiffuseIntensity));
    tree->Append(StringTree::FormatFloat("specularIntensity =", SpecularIntensity));
    tree->Append(StringTree::FormatFloat("attn constant =", Constant));
    tree->Append(StringTree::FormatFloat("attn linear =", Linear));
    tree->Append(StringTree::FormatFloat("attn quadratic =", Quadratic));
    tree->Append(StringTree::FormatFloat("angle =", Angle));
    tree->Append(StringTree::FormatFloat("exponent =", Exponent));
    // TYPE_NAMES has just four entries, so a type outside them is printed as a number.
    if (IsValidType(Type)) {
        tree->Append(StringTree::FormatString("type =", TYPE_NAMES[Type]));
    } else {
        tree->Append(StringTree::FormatInt("type =", Type));
    }
    tree->Append(StringTree::FormatFloat("angle deg =", AngleDegrees));
    tree->Append(StringTree::FormatFloat("soft range =", SoftRange));
    tree->Append(StringTree::FormatBool("doubleSpot =", DoubleSpot));
    tree->Append(StringTree::FormatBool("on =", On));
    tree->AppendChild(Object::SaveStrings(nullptr));
    return tree;
}

void Light::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The local pointer holds the new light while it is filled and until clone takes it over.
    ObjectPointer<Light> copy = new Light(Type);
    CloneData(copy, map);
    clone = copy.Get();
}

void Light::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    auto* copy = DynamicCast<Light>(clone);
    // A target that is not a Light receives Object's data and nothing more.
    if (!copy) return;
    copy->Type = Type;
    copy->Ambient = Ambient;
    copy->AmbientIntensity = AmbientIntensity;
    copy->Diffuse = Diffuse;
    copy->DiffuseIntensity = DiffuseIntensity;
    copy->Specular = Specular;
    copy->SpecularIntensity = SpecularIntensity;
    copy->Constant = Constant;
    copy->Linear = Linear;
    copy->Quadratic = Quadratic;
    copy->Intensity = Intensity;
    // The cone fields are copied one by one, not recomputed through SetAngle, so the copy matches
    // even where they were stored separately.
    copy->Angle = Angle;
    copy->CosAngle = CosAngle;
    copy->SinAngle = SinAngle;
    copy->Exponent = Exponent;
    copy->AngleDegrees = AngleDegrees;
    copy->SoftRange = SoftRange;
    copy->InnerAngle = InnerAngle;
    copy->CosInnerAngle = CosInnerAngle;
    copy->DoubleSpot = DoubleSpot;
    copy->On = On;
    copy->Position = Position;
    copy->DVector = DVector;
    copy->UVector = UVector;
    copy->RVector = RVector;
}

}  // namespace QOR
