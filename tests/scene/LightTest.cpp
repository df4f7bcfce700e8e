// Lights: defaults and the derived angle fields, the frame from a direction, contribution
// and effective colours, the stream record in its three versions, and clones.
#include "scene/Light.h"

#include <gtest/gtest.h>

#include <cmath>

#include "object/StringTree.h"
#include "support/EffectTestSupport.h"
#include "support/ImageTestSupport.h"
#include "support/LogCapture.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// Exercises Light as a set of public fields plus setters that derive further ones: SetAngle and
// SetSoftRange keep the cone values in step, and SetDirection builds the axes. MakeSpot supplies
// the light for the round trip, clone and dump tests, and ExpectSameFields compares two lights
// field by field. OldRecord writes earlier record layouts by hand, so reading them is tested
// without relying on Save.
QOR_STREAM_SAMPLE(Light) {
    object.SetName("spot");
    object.Type = Light::LT_SPOT;
    object.Ambient = ColorRGB(0.1f, 0.2f, 0.3f);
    object.AmbientIntensity = 0.5f;
    object.Diffuse = ColorRGB(0.4f, 0.5f, 0.6f);
    object.DiffuseIntensity = 0.75f;
    object.Specular = ColorRGB(0.7f, 0.8f, 0.9f);
    object.SpecularIntensity = 2.0f;
    object.Constant = 0.5f;
    object.Linear = 0.25f;
    object.Quadratic = 0.125f;
    object.Intensity = 3.0f;
    object.SetSoftRange(0.1f);
    object.SetAngle(0.5f);
    object.Exponent = 4.0f;
    object.DoubleSpot = true;
    object.On = false;
    object.Position = Vector3f(1.0f, 2.0f, 3.0f);
    object.SetDirection(Vector3f(0.0f, -1.0f, 0.0f));
}

TEST(Light, DefaultsAndAngles) {
    ObjectPointer<Light> light = new Light;
    EXPECT_EQ(light->Type, Light::LT_AMBIENT);
    // The default angle is pi / 6, so degrees, cosine and sine must read 30, 0.866 and 0.5.
    EXPECT_FLOAT_EQ(light->Angle, 0.5235988f);
    EXPECT_FLOAT_EQ(light->AngleDegrees, 30.0f);
    EXPECT_FLOAT_EQ(light->CosAngle, 0.8660254f);
    EXPECT_FLOAT_EQ(light->SinAngle, 0.5f);
    EXPECT_TRUE(light->On);
    EXPECT_FALSE(light->DoubleSpot);

    // Without a soft range the inner cone is left alone.
    light->InnerAngle = 0.25f;
    // 0.75 is not the cosine of 0.25 (about 0.969), so a SetAngle that recomputed the inner cone
    // would be noticed.
    light->CosInnerAngle = 0.75f;
    light->SetAngle(0.5f);
    EXPECT_EQ(light->InnerAngle, 0.25f);
    EXPECT_EQ(light->CosInnerAngle, 0.75f);

    // With a soft range the inner angle is the outer one less the range: 0.5 - 0.1 = 0.4.
    light->SetSoftRange(0.1f);
    light->SetAngle(0.5f);
    EXPECT_FLOAT_EQ(light->InnerAngle, 0.4f);
    EXPECT_FLOAT_EQ(light->CosInnerAngle, std::cos(0.4f));
    // A range wider than the angle would give 0.5 - 0.7 = -0.2; the inner angle stops at 0
    // instead, and SetSoftRange updates it without a further SetAngle.
    light->SetSoftRange(0.7f);
    EXPECT_EQ(light->InnerAngle, 0.0f);
    EXPECT_EQ(light->CosInnerAngle, 1.0f);
}

TEST(Light, DirectionBuildsARightHandedFrame) {
    ObjectPointer<Light> light = new Light(Light::LT_SPOT);
    light->SetDirection(Vector3f(0.0f, 0.0f, -2.0f));
    EXPECT_EQ(light->DVector, Vector3f(0.0f, 0.0f, -1.0f));
    // U is only required to have unit length and to stand at right angles to D, since many axes
    // qualify; R then has to be D x U.
    EXPECT_NEAR(light->UVector.Dot(light->DVector), 0.0f, 1e-6f);
    EXPECT_NEAR(light->UVector.Length(), 1.0f, 1e-6f);
    const Vector3f cross = light->DVector.Cross(light->UVector);
    EXPECT_NEAR((cross - light->RVector).Length(), 0.0f, 1e-6f);
}

TEST(Light, ContributionAndEffectiveColours) {
    struct Case {
        float intensity;
        ColorRGB diffuse;
        float diffuseIntensity;
        ColorRGB ambient;
        bool contributing;
    };
    // A light intensity of 0 switches off even white colours, and a diffuse intensity of 0 cancels
    // white diffuse. The fourth row contributes through ambient alone, with 0.1 in a single
    // channel.
    const Case cases[] = {
        {1.0f, ColorRGB::WHITE, 1.0f, ColorRGB::BLACK, true},
        {0.0f, ColorRGB::WHITE, 1.0f, ColorRGB::WHITE, false},
        {1.0f, ColorRGB::WHITE, 0.0f, ColorRGB::BLACK, false},
        {1.0f, ColorRGB::BLACK, 1.0f, ColorRGB(0.0f, 0.0f, 0.1f), true},
        {1.0f, ColorRGB::BLACK, 1.0f, ColorRGB::BLACK, false},
    };
    for (const Case& c : cases) {
        Light light;
        light.Intensity = c.intensity;
        light.Diffuse = c.diffuse;
        light.DiffuseIntensity = c.diffuseIntensity;
        light.Ambient = c.ambient;
        EXPECT_EQ(light.IsContributing(), c.contributing);
    }
    Light light;
    // The colour, its own intensity and the light's intensity multiply: 2.0 x 0.5 = 1, so the
    // colour must come back unchanged.
    light.Diffuse = ColorRGB(1.0f, 0.5f, 0.0f);
    light.DiffuseIntensity = 2.0f;
    light.Intensity = 0.5f;
    EXPECT_EQ(light.GetEffectiveDiffuse(), ColorRGB(1.0f, 0.5f, 0.0f));
}

// A light whose every field differs from the defaults.
ObjectPointer<Light> MakeSpot() {
    ObjectPointer<Light> light = new Light(Light::LT_SPOT);
    light->SetName("spot");
    light->Position = Vector3f(1, 2, 3);
    light->SetDirection(Vector3f(0, -1, 0));
    light->Ambient = ColorRGB(0.1f, 0.2f, 0.3f);
    light->Diffuse = ColorRGB(0.4f, 0.5f, 0.6f);
    light->Specular = ColorRGB(0.7f, 0.8f, 0.9f);
    light->Intensity = 1.5f;
    light->AmbientIntensity = 0.25f;
    light->DiffuseIntensity = 0.5f;
    light->SpecularIntensity = 0.75f;
    light->Constant = 2.0f;
    light->Linear = 0.125f;
    light->Quadratic = 0.0625f;
    light->Exponent = 4.0f;
    // The inner angle ends at 0.6 - 0.2 = 0.4: SetAngle, called last, works it out again from the
    // range already set.
    light->SetSoftRange(0.2f);
    light->SetAngle(0.6f);
    light->DoubleSpot = true;
    light->On = false;
    return light;
}

// Floats are compared exactly, because a record or a clone has to carry the same 32-bit values
// through. Derived fields such as CosAngle are included, since the record stores them on their
// own. EXPECT rather than ASSERT lets one call report each field that differs.
void ExpectSameFields(const Light& a, const Light& b) {
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.Position, b.Position);
    EXPECT_EQ(a.DVector, b.DVector);
    EXPECT_EQ(a.UVector, b.UVector);
    EXPECT_EQ(a.RVector, b.RVector);
    EXPECT_EQ(a.Ambient, b.Ambient);
    EXPECT_EQ(a.Diffuse, b.Diffuse);
    EXPECT_EQ(a.Specular, b.Specular);
    EXPECT_EQ(a.Intensity, b.Intensity);
    EXPECT_EQ(a.AmbientIntensity, b.AmbientIntensity);
    EXPECT_EQ(a.DiffuseIntensity, b.DiffuseIntensity);
    EXPECT_EQ(a.SpecularIntensity, b.SpecularIntensity);
    EXPECT_EQ(a.Constant, b.Constant);
    EXPECT_EQ(a.Linear, b.Linear);
    EXPECT_EQ(a.Quadratic, b.Quadratic);
    EXPECT_EQ(a.Angle, b.Angle);
    EXPECT_EQ(a.CosAngle, b.CosAngle);
    EXPECT_EQ(a.SinAngle, b.SinAngle);
    EXPECT_EQ(a.Exponent, b.Exponent);
    EXPECT_EQ(a.AngleDegrees, b.AngleDegrees);
    EXPECT_EQ(a.SoftRange, b.SoftRange);
    EXPECT_EQ(a.InnerAngle, b.InnerAngle);
    EXPECT_EQ(a.CosInnerAngle, b.CosInnerAngle);
    EXPECT_EQ(a.DoubleSpot, b.DoubleSpot);
    EXPECT_EQ(a.On, b.On);
    EXPECT_EQ(a.GetName(), b.GetName());
}

TEST(Light, StreamRoundTripAndCloneKeepEveryField) {
    QOR::Test::EnsureEffectsStarted();
    ObjectPointer<Light> spot = MakeSpot();
    const std::string bytes = QOR::Test::SaveRecords({spot});
    // Object record + 116 + 12 + 22, plus the top-level marker and the compress byte.
    EXPECT_EQ(spot->GetDiskUsed(StreamVersion()), 16 + 9 + 4 + 150u);
    // Version 4.27 lacks the three per-colour intensities, 3 x 4 = 12 bytes: 150 - 12 = 138.
    // Version 4.9 also lacks the type (4), four floats (16) and two flags (2): 138 - 22 = 116.
    EXPECT_EQ(spot->GetDiskUsed(StreamVersion(4, 27)), 16 + 9 + 4 + 138u);
    EXPECT_EQ(spot->GetDiskUsed(StreamVersion(4, 9)), 16 + 9 + 4 + 116u);
    EXPECT_EQ(bytes.size(), 1 + 13 + spot->GetDiskUsed(StreamVersion()));
    QOR::Test::RecordLoader loader;
    auto* loaded = DynamicCast<Light>(loader.Load(bytes));
    ASSERT_NE(loaded, nullptr);
    ExpectSameFields(*loaded, *spot);

    ObjectPointer<Object> clone;
    Object::Clone(spot, clone);
    auto* copy = DynamicCast<Light>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, spot.Get());
    ExpectSameFields(*copy, *spot);
    copy->Intensity = 9.0f;
    EXPECT_EQ(spot->Intensity, 1.5f);
}

// Hand-made records of the older versions: fields a version lacks keep the defaults.
std::string OldRecord(int minor, int32_t type) {
    QOR::Test::RecordBytes r;
    r.TopLevelHeader("QOR.Light", 1, "old");
    // A position, then three unit axes; the last, (1, 0, 0), is the cross product of the two
    // before it, as in a frame built by SetDirection.
    for (float v : {1.f, 2.f, 3.f, 0.f, 0.f, -1.f, 0.f, 1.f, 0.f, 1.f, 0.f, 0.f}) r.F32(v);
    for (float v : {0.1f, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.9f, 0.9f, 0.9f}) r.F32(v);
    r.F32(0.8f);  // intensity
    if (minor >= 28) r.F32(0.2f).F32(0.3f).F32(0.4f);
    r.F32(1.0f).F32(0.5f).F32(0.25f);  // attenuation
    r.F32(0.7f).F32(0.76484f).F32(0.64422f).F32(2.0f);
    if (minor >= 10) {
        // After the type and the degrees come the soft range 0.1, the inner angle 0.7 - 0.1 = 0.6
        // and its cosine, then DoubleSpot true and On false. Both flags are the opposite of their
        // defaults, so a flag that was read can be told from one that was not.
        r.I32(type).F32(40.0f).F32(0.1f).F32(0.6f).F32(0.825f).Bool(true).Bool(false);
    }
    return r.data;
}

TEST(Light, OlderRecordsAndInvalidTypes) {
    QOR::Test::EnsureEffectsStarted();
    struct Case {
        int minor;
        int32_t type;
        int32_t expectedType;
        float diffuseIntensity;
        bool on;
        bool doubleSpot;
    };
    // The first row passes type 3, but OldRecord leaves the type out below 4.10, so the default is
    // expected and no refusal is logged.
    const Case cases[] = {
        {9, 3, Light::LT_AMBIENT, 1.0f, true, false},
        {27, Light::LT_POINT, Light::LT_POINT, 1.0f, false, true},
        {28, Light::LT_SPOT, Light::LT_SPOT, 0.3f, false, true},
        {31, 7, Light::LT_AMBIENT, 0.3f, false, true},  // out of range: refused
        {31, -1, Light::LT_AMBIENT, 0.3f, false, true},
    };
    for (const Case& c : cases) {
        QOR::Test::LogCapture log;
        QOR::Test::RecordLoader loader(StreamVersion(4, c.minor));
        // 4.31 records start with the compress byte.
        const std::string bytes =
            (c.minor >= 31 ? std::string(1, '\1') : std::string()) + OldRecord(c.minor, c.type);
        auto* light = DynamicCast<Light>(loader.Load(bytes));
        ASSERT_NE(light, nullptr) << c.minor;
        EXPECT_EQ(light->Type, c.expectedType) << c.minor;
        EXPECT_EQ(light->DiffuseIntensity, c.diffuseIntensity) << c.minor;
        EXPECT_EQ(light->On, c.on) << c.minor;
        EXPECT_EQ(light->DoubleSpot, c.doubleSpot) << c.minor;
        EXPECT_EQ(light->Position, Vector3f(1, 2, 3));
        // The exponent follows the optional intensities, so reading it as 2.0 shows that the right
        // number of floats was consumed.
        EXPECT_EQ(light->Exponent, 2.0f);
        const bool refused = c.minor >= 10 && !Light::IsValidType(c.type);
        EXPECT_EQ(QOR::Test::LogCapture::Last().find("invalid light type") != std::string::npos,
                  refused)
            << c.minor;
    }
    // A record cut inside its fields fails the load.
    QOR::Test::RecordLoader loader(StreamVersion(4, 28));
    // The fields alone take 150 bytes in version 4.28, so a record of 80 bytes is certain to be
    // incomplete.
    EXPECT_EQ(loader.Load(OldRecord(28, 1).substr(0, 80)), nullptr);
}

TEST(Light, PropertyDump) {
    ObjectPointer<Light> spot = MakeSpot();
    const std::unique_ptr<StringTree> tree = spot->SaveStrings();
    EXPECT_EQ(tree->GetLine(0), "QOR.Light <spot>");
    ASSERT_EQ(tree->GetLineQuantity(), 22);
    EXPECT_EQ(tree->GetLine(17).rfind("type =", 0), 0u);
    EXPECT_NE(tree->GetLine(17).find("SPOT"), std::string::npos);
    EXPECT_EQ(tree->GetLine(21).rfind("on =", 0), 0u);
    EXPECT_EQ(tree->GetChildQuantity(), 1);
}

}  // namespace
}  // namespace QOR
