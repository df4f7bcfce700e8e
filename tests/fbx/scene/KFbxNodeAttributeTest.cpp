// Node attributes (the base, null, camera, light, skeleton, marker, optical reference, LOD
// group, stereo camera and camera switcher), videos and thumbnails: their properties and
// defaults, clones and copies, and the operations that keep related values consistent.
#include "fbx/scene/KFbxNodeAttribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/PropertyPage.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxLodGroup.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxOpticalReference.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// Checks node attributes, videos and thumbnails made by the fixture's manager. Most tests read a
// new object's defaults, change values through setters or property handles, and then look at what
// a clone, a copy or a reset leaves. Values may be held by the object or seen through its class,
// so several tests compare whole objects property by property. Three helpers serve that: StateOf
// and ExpectSameState compare cameras around a reset, and Reading turns any object into text.
// Order matters where a setter depends on earlier ones, as with thumbnail formats and sizes.
class KFbxNodeAttributeTest : public FbxTest {};

// Copies the list into a vector, so that a whole set of flags, order included, can be compared in
// one expectation.
std::vector<std::string> Flags(const KStringList& list) {
    std::vector<std::string> flags;
    for (int i = 0; i < list.GetCount(); ++i) flags.push_back(list.GetStringAt(i));
    return flags;
}

TEST_F(KFbxNodeAttributeTest, TypesNamesAndFlagsOfEveryClass) {
    struct Case {
        KFbxNodeAttribute* attribute;
        int type;
        const char* name;
        std::vector<std::string> flags;
    };
    // The rows fix the less obvious answers: a new skeleton is a root with three flags, an optical
    // reference carries the marker's flag, and a switcher has a name but no flags.
    const Case cases[] = {
        {KFbxNodeAttribute::Create(manager, "a"), 0, "NodeAttribute", {}},
        {KFbxNull::Create(manager, "n"), 1, "Null", {"Null"}},
        {KFbxMarker::Create(manager, "m"), 2, "Marker", {"Marker"}},
        {KFbxSkeleton::Create(manager, "s"), 3, "Root", {"Null", "Skeleton", "Root"}},
        {KFbxCamera::Create(manager, "c"), 7, "Camera", {"Camera"}},
        {KFbxCameraStereo::Create(manager, "cs"), 8, "CameraStereo", {"CameraStereo"}},
        {KFbxCameraSwitcher::Create(manager, "sw"), 9, "CameraSwitcher", {}},
        {KFbxLight::Create(manager, "l"), 10, "Light", {"Light"}},
        {KFbxOpticalReference::Create(manager, "o"), 11, "Optical", {"Marker"}},
        {KFbxLodGroup::Create(manager, "g"), 18, "LodGroup", {"LodGroup"}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.attribute, nullptr) << c.name;
        EXPECT_EQ(c.attribute->GetAttributeType(), c.type) << c.name;
        EXPECT_EQ(c.attribute->GetTypeName(), c.name);
        EXPECT_EQ(Flags(c.attribute->GetTypeFlags()), c.flags) << c.name;
        EXPECT_EQ(c.attribute->GetNodeCount(), 0);
        // With no node attached even index 0 is out of range and gives null.
        EXPECT_EQ(c.attribute->GetNode(0), nullptr);
        EXPECT_EQ(KFbxNodeAttribute::SafeCast(c.attribute), c.attribute);
    }
    // A plain object is no node attribute, so the cast gives null instead of a wrong pointer.
    EXPECT_EQ(KFbxNodeAttribute::SafeCast(KFbxObject::Create(manager, "x")), nullptr);
    const KFbxDouble3 color = cases[0].attribute->Color.GetDouble3();
    EXPECT_EQ(color.mData[1], 0.8);
    EXPECT_EQ(cases[0].attribute->Color.GetFlags(), 0u);
}

TEST_F(KFbxNodeAttributeTest, NullsAndClones) {
    KFbxNull* null = KFbxNull::Create(manager, "null");
    EXPECT_EQ(null->Size.GetDoubleValue(), 100.0);
    EXPECT_EQ(null->Look.GetIntValue(), KFbxNull::eCROSS);
    EXPECT_STREQ(null->Look.GetEnumValue(0), "None");
    const double size = 5.0;
    // 5.0 differs from the default 100.0, so a copy that wrongly reset or overwrote the null would
    // show.
    null->Size.Set(&size, eFbxNumber);
    null->Copy(*null);
    EXPECT_EQ(null->Size.GetDoubleValue(), 5.0) << "no copy into itself";
    null->Copy(*KFbxCamera::Create(manager, "camera"));
    EXPECT_EQ(null->Size.GetDoubleValue(), 5.0) << "nor from another class";

    KFbxNode* container = KFbxNode::Create(manager, "container");
    // Given a container, the clone is also connected to it as a source, which the connection check
    // below relies on.
    KFbxNull* reference = null->CloneNull(container, KFbxObject::eReferenceClone);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->Size.GetDoubleValue(), 5.0) << "seen through the original's page";
    EXPECT_TRUE(container->RootProperty.IsConnectedSrcObject(reference));
    KFbxNull* deep = null->CloneNull(nullptr, KFbxObject::eDeepClone);
    EXPECT_EQ(deep->Size.GetDoubleValue(), 5.0);
    EXPECT_EQ(null->Clone(nullptr, 3), nullptr);

    // A switcher's clone stays out of the container.
    KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(manager, "switch");
    // The clone is made, yet the container's count of switchers stays 0, unlike the null cloned
    // above.
    EXPECT_NE(switcher->CloneCameraSwitcher(container, KFbxObject::eDeepClone), nullptr);
    EXPECT_EQ(container->RootProperty.GetSrcObjectCount(KFbxCameraSwitcher::ClassId), 0);

    // A property the class holds keeps the class's value unless forced.
    KFbxNull* another = KFbxNull::Create(manager, "another");
    KFbxProperty found;
    // The last argument forces the value. Size already exists with 100.0, so 7.0 is ignored here
    // and taken only by the second call.
    KFbxProperty::InitDouble(found, another, "Size", DTNumber, 7.0, false);
    EXPECT_EQ(another->Size.GetDoubleValue(), 100.0);
    KFbxProperty::InitDouble(found, another, "Size", DTNumber, 7.0, true);
    EXPECT_EQ(another->Size.GetDoubleValue(), 7.0);
}

// Everything a reset leaves on a camera: per property its value, whether the camera holds it,
// its flags; what the reset added to the camera's change count and its page's edits.
struct CameraState {
    // This list and the next three run in step: one index names the same property in each.
    std::vector<std::string> mNames;
    std::vector<bool> mOwnValues;
    std::vector<uint32_t> mFlags;
    // These are handles, not copied values: a comparison reads what the property holds at that
    // time, so the camera must still exist and be unchanged since the state was taken.
    std::vector<KFbxProperty> mProperties;
    int mChangeCount = 0;
    uint64_t mEdits = 0;
};

// Walks the properties in the object's own order, then takes the counters, so that two cameras can
// be compared position by position.
CameraState StateOf(KFbxCamera* camera) {
    CameraState state;
    for (KFbxProperty property = camera->GetFirstProperty(); property.IsValid();
         property = camera->GetNextProperty(property)) {
        state.mNames.push_back(property.GetNameRaw());
        state.mOwnValues.push_back(property.IsValueOverridden());
        state.mFlags.push_back(property.GetFlags());
        state.mProperties.push_back(property);
    }
    state.mChangeCount = camera->GetChangeCount();
    // The edit count belongs to the page behind the root property, and is kept apart from the
    // object's change count.
    state.mEdits = camera->RootProperty.GetPage()->GetEditCount();
    return state;
}

void ExpectSameState(const CameraState& expected, const CameraState& actual) {
    // Fatal on purpose: the loop below uses one index for both lists, which is valid only when
    // they have the same length and order.
    ASSERT_EQ(expected.mNames, actual.mNames);
    EXPECT_EQ(expected.mOwnValues, actual.mOwnValues);
    EXPECT_EQ(expected.mFlags, actual.mFlags);
    // Reference properties are left out of the value comparison; their names, ownership and flags
    // are still compared above.
    for (size_t i = 0; i < expected.mProperties.size(); ++i)
        if (expected.mProperties[i].GetTypeCode() != eFbxReference)
            EXPECT_TRUE(expected.mProperties[i].CompareValue(actual.mProperties[i]))
                << expected.mNames[i];
    EXPECT_EQ(expected.mChangeCount, actual.mChangeCount);
    EXPECT_EQ(expected.mEdits, actual.mEdits);
}

TEST_F(KFbxNodeAttributeTest, CamerasResetAlikeWhetherListenedToOrNot) {
    // A listened camera writes each property and tells its handler every time; the others,
    // reset after it (some attached to a node), end the same.
    KFbxCamera* listened = KFbxCamera::Create(manager, "listened");
    int heard = 0;
    // The handler only counts. Having a listener is what makes this camera's reset take the path
    // that reports each write.
    listened->AddListener<KFbxObjectPropertyChanged>(
        [&heard](const KFbxObjectPropertyChanged&) { ++heard; });
    std::vector<KFbxCamera*> cameras;
    for (int i = 0; i < 4; ++i) {
        cameras.push_back(KFbxCamera::Create(manager, "camera"));
        // Odd cameras get a node and even ones do not, so both situations are compared with the
        // listened camera.
        if (i % 2) KFbxNode::Create(manager, "node")->SetNodeAttribute(cameras.back());
    }
    // Taken after the listener is added and before the reset, as the baseline for both counters.
    const CameraState listenedBefore = StateOf(listened);
    listened->Reset();
    // Proves that the listened path really ran; without it the comparison might set two silent
    // resets side by side.
    EXPECT_GT(heard, 100);
    const CameraState expected = StateOf(listened);
    for (KFbxCamera* camera : cameras) {
        const CameraState before = StateOf(camera);
        camera->Reset();
        CameraState after = StateOf(camera);
        // Removes the difference the cameras started with, so only what the reset added is
        // compared. If the listened camera went from 5 to 105 and this one from 7 to 107, then 107
        // - (7 - 5) = 105 matches.
        after.mChangeCount -= before.mChangeCount - listenedBefore.mChangeCount;
        // The counts are unsigned, so a negative difference wraps, and subtracting it wraps back
        // to the right result.
        after.mEdits -= before.mEdits - listenedBefore.mEdits;
        ExpectSameState(expected, after);
    }
}

// What an object shows, as text: per property its id, name, type, flags, whether the object
// holds its value, and the value; then the change count.
std::string Reading(const KFbxObject* object) {
    std::ostringstream text;
    // 17 significant digits tell any two different doubles apart, so equal text means equal
    // numbers.
    text.precision(17);
    for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        text << p.GetId() << ' ' << p.GetNameRaw() << ' ' << p.GetTypeCode() << ' ' << p.GetFlags()
             << (p.IsValueOverridden() ? " own " : " class ");
        switch (p.GetTypeCode()) {
            case eFbxVector: {
                // A vector has no single number to print, so its three components are written out.
                const KFbxDouble3 v = p.GetDouble3();
                text << v.mData[0] << ',' << v.mData[1] << ',' << v.mData[2];
                break;
            }
            case eFbxKString:
                text << p.GetStringValue().GetBuffer();
                break;
            case eFbxTime:
                // Times are written as their raw count, which avoids any rounding from a
                // conversion to seconds.
                text << p.GetTimeValue().Get();
                break;
            // No value is written for these, but the id, name and flags before it still count in
            // the comparison.
            case eFbxReference:
            case eFbxUndefined:
                break;
            default:
                // The remaining types, such as integers and enumerations, are read as a double,
                // which gives one text form for them.
                text << p.GetDoubleValue();
        }
        text << '\n';
    }
    text << "changes " << object->GetChangeCount();
    return text.str();
}

// A class's defaults are kept after its last object went: the next first object, which writes
// its defaults over the kept ones, and the objects after it read as those made before.
TEST_F(KFbxNodeAttributeTest, ObjectsMadeAgainReadAsTheFirstOnes) {
    // The lambdas capture nothing and so convert to plain function pointers. The stated return
    // type makes the three signatures equal.
    const struct {
        const char* what;
        KFbxObject* (*make)(KFbxSdkManager*);
    } classes[] = {
        {"camera", [](KFbxSdkManager* m) -> KFbxObject* { return KFbxCamera::Create(m, "c"); }},
        {"node", [](KFbxSdkManager* m) -> KFbxObject* { return KFbxNode::Create(m, "n"); }},
        {"light", [](KFbxSdkManager* m) -> KFbxObject* { return KFbxLight::Create(m, "l"); }},
    };
    for (const auto& kind : classes) {
        SCOPED_TRACE(kind.what);
        std::vector<std::string> readings;
        // Round 0 gives the reference text; the two later rounds repeat the whole life of the pair
        // and must match it.
        for (int round = 0; round < 3; ++round) {
            // The second object of a round takes the ids the first found on the class.
            KFbxObject* first = kind.make(manager);
            KFbxObject* second = kind.make(manager);
            // Both objects are read while alive, and in one text, so a difference in either one
            // fails the round.
            const std::string reading = Reading(first) + "\n--\n" + Reading(second);
            if (round == 0)
                readings.push_back(reading);
            else
                EXPECT_EQ(reading, readings.front()) << "round " << round;
            // Both go before the next round, which then starts again with a first object rather
            // than a third.
            second->Destroy();
            first->Destroy();
        }
    }
}

// The objects after the second of a class take the property ids it found: their handles name
// the same properties as a look-up by name, and they read as the second, down to the values
// computed from other properties (a camera's film aspect ratio and focal length) and the
// attribute's colour.
TEST_F(KFbxNodeAttributeTest, LaterObjectsHoldTheHandlesALookUpFinds) {
    std::vector<KFbxCamera*> cameras;
    std::vector<KFbxLight*> lights;
    // Cameras and lights are made in turn, so one class's objects are not simply made one after
    // another.
    for (int i = 0; i < 4; ++i) {
        cameras.push_back(KFbxCamera::Create(manager, "camera"));
        lights.push_back(KFbxLight::Create(manager, "light"));
    }
    for (size_t i = 0; i < cameras.size(); ++i) {
        SCOPED_TRACE(i);
        KFbxCamera* camera = cameras[i];
        // Compares handles, not values: the member must name the very property that a look-up
        // finds.
        EXPECT_EQ(camera->FilmAspectRatio, camera->FindProperty("FilmAspectRatio"));
        EXPECT_EQ(camera->FocalLength, camera->FindProperty("FocalLength"));
        EXPECT_EQ(camera->Color, camera->FindProperty("Color"));
        EXPECT_EQ(lights[i]->Color, lights[i]->FindProperty("Color"));
        EXPECT_DOUBLE_EQ(camera->FilmAspectRatio.GetDoubleValue(), 0.816 / 0.612);
        // The vertical film size gives this: 0.612 x 25.4 / 2 = 7.7724 mm, divided by tan(25.115 /
        // 2 degrees), about 0.22275, is about 34.8933.
        EXPECT_NEAR(camera->FocalLength.GetDoubleValue(), 34.8933, 1e-4);
        EXPECT_TRUE(camera->FocalLength.GetFlag(PropertyFlag::Animatable));
        EXPECT_EQ(camera->Color.GetDouble3().mData[1], 0.8);
        // Object 1 is the reference because object 0, the first of its class, is made differently.
        if (i > 1) {
            EXPECT_EQ(Reading(camera), Reading(cameras[1]));
            EXPECT_EQ(Reading(lights[i]), Reading(lights[1]));
        }
    }
    // A camera's own film changes nothing for the next one; its reset computes both values
    // again from the film defaults.
    cameras[2]->SetApertureFormat(7);
    // Changes the way the focal length is computed as well as the film, so that the reset below
    // has both to undo.
    cameras[2]->SetApertureMode(KFbxCamera::eHORIZONTAL);
    KFbxCamera* next = KFbxCamera::Create(manager, "next");
    EXPECT_EQ(Reading(next), Reading(cameras[1]));
    cameras[2]->Reset();
    EXPECT_DOUBLE_EQ(cameras[2]->FilmAspectRatio.GetDoubleValue(), 0.816 / 0.612);
    // Exact equality is meant: the reset must go through the same calculation, starting from
    // 25.115 degrees.
    EXPECT_EQ(cameras[2]->FocalLength.GetDoubleValue(), cameras[2]->ComputeFocalLength(25.115));
}

TEST_F(KFbxNodeAttributeTest, ACameraResetAfterItsClassChangedSeesTheChange) {
    KFbxCamera* first = KFbxCamera::Create(manager, "first");
    KFbxCamera* second = KFbxCamera::Create(manager, "second");
    // Both resets happen before the class changes, so a later reset that relied on what these
    // found would miss the change.
    first->Reset();
    second->Reset();
    // The class's Position is no longer animatable: a reset sets the flag on the camera.
    KFbxProperty classPosition = first->GetClassRootProperty().Find("Position");
    ASSERT_TRUE(classPosition.IsValid());
    // Edits the class itself, so a camera that holds no flag of its own sees the change at once.
    classPosition.ModifyFlag(PropertyFlag::Animatable, false);
    KFbxCamera* later = KFbxCamera::Create(manager, "later");
    EXPECT_FALSE(later->Position.GetFlag(PropertyFlag::Animatable));
    later->Reset();
    EXPECT_TRUE(later->Position.GetFlag(PropertyFlag::Animatable));
    // The flag must sit on the camera; finding it set is not enough, since it could otherwise have
    // come from the class.
    EXPECT_TRUE(later->Position.IsFlagOverridden(PropertyFlag::Animatable));
    // Put back because the class is shared: other cameras read the flag through it.
    classPosition.ModifyFlag(PropertyFlag::Animatable, true);
}

TEST_F(KFbxNodeAttributeTest, CameraDefaultsAndConversions) {
    KFbxCamera* camera = KFbxCamera::Create(manager, "camera");
    // The expected number is 25.115 rounded to single precision and widened again, hence the long
    // decimals.
    EXPECT_DOUBLE_EQ(camera->FieldOfView.GetDoubleValue(), 25.114999771118164);
    EXPECT_EQ(camera->FieldOfViewX.GetDoubleValue(), 40.0);
    EXPECT_NEAR(camera->FocalLength.GetDoubleValue(), 34.8933, 1e-4);
    EXPECT_EQ(camera->GetApertureMode(), KFbxCamera::eVERTICAL);
    EXPECT_EQ(camera->Position.GetDouble3().mData[2], -50.0);
    EXPECT_DOUBLE_EQ(camera->FilmAspectRatio.GetDoubleValue(), 0.816 / 0.612);
    EXPECT_EQ(camera->SafeAreaAspectRatio.GetDoubleValue(), 1.33333333333333);
    // With no name set this getter gives null and not an empty string, so callers must check
    // before they use it.
    EXPECT_EQ(camera->GetBackgroundMediaName(), nullptr);
    KFbxProperty last;
    // Runs to the end to find the last property: the camera's own come before those of the node
    // attribute base.
    for (KFbxProperty p = camera->GetFirstProperty(); p.IsValid(); p = camera->GetNextProperty(p))
        last = p;
    EXPECT_STREQ(last.GetNameRaw(), "Color") << "the node attribute's, last";
    // An angle or focal length of zero has no useful counterpart. Both functions answer 0 instead
    // of dividing by it.
    EXPECT_EQ(camera->ComputeFieldOfView(0), 0.0);
    EXPECT_EQ(camera->ComputeFocalLength(0), 0.0);
    // The two computations must undo each other in each of the four aperture modes, as both depend
    // on the mode in force.
    for (int mode = 0; mode < 4; ++mode) {
        camera->SetApertureMode(mode);
        EXPECT_NEAR(camera->ComputeFieldOfView(camera->ComputeFocalLength(33.0)), 33.0, 1e-9);
    }
    camera->SetApertureMode(KFbxCamera::eHORIZONTAL);
    camera->SetSqueezeRatio(2.0);
    // Half of 90 degrees has a tangent of 1, so the result is half the film width in millimetres:
    // 0.816 x 25.4 x 2 / 2 = 20.7264.
    EXPECT_NEAR(camera->ComputeFocalLength(90.0), 0.816 * 25.4 * 2.0 * 0.5, 1e-9)
        << "the width times the squeeze";

    // The default far plane of 4000 would now lie in front of the near one, so it is pushed out to
    // 5000 too.
    camera->SetNearPlane(5000);
    EXPECT_EQ(camera->GetNearPlane(), 5000.0);
    EXPECT_EQ(camera->GetFarPlane(), 5000.0);
    // The same rule the other way round: the near plane is pulled in to 1 so that it does not lie
    // behind the far one.
    camera->SetFarPlane(1);
    EXPECT_EQ(camera->GetFarPlane(), 1.0);
    EXPECT_EQ(camera->GetNearPlane(), 1.0);
    // The lower limit of 0.001 keeps the near plane off zero.
    camera->SetNearPlane(0);
    EXPECT_EQ(camera->GetNearPlane(), 0.001);
    // The upper limit for the far plane is 600000.
    camera->SetFarPlane(1e7);
    EXPECT_EQ(camera->GetFarPlane(), 600000.0);

    camera->SetApertureFormat(7);
    EXPECT_EQ(camera->GetApertureWidth(), 0.864);
    EXPECT_EQ(camera->GetApertureHeight(), 0.732);
    EXPECT_EQ(camera->GetSqueezeRatio(), 2.0);
    // The ratio follows the new film size, about 1.18; the squeeze of 2.0 is not part of it.
    EXPECT_DOUBLE_EQ(camera->FilmAspectRatio.GetDoubleValue(), 0.864 / 0.732);
    // Zero is raised to 0.0001, which keeps the width usable as a divisor. A width set by hand no
    // longer fits the chosen format, so that falls back to 0.
    camera->SetApertureWidth(0);
    EXPECT_EQ(camera->GetApertureWidth(), 0.0001);
    EXPECT_EQ(camera->GetApertureFormat(), 0);

    // This format is not taken: the camera reports 0 and its width stays at 320.
    camera->SetFormat(KFbxCamera::e128x128);
    EXPECT_EQ(camera->GetFormat(), 0);
    EXPECT_EQ(camera->AspectWidth.GetDoubleValue(), 320.0) << "nothing else";
    // From here the format sets the resolution, the aspect mode and the pixel ratio together.
    camera->SetFormat(KFbxCamera::eHD);
    EXPECT_EQ(camera->GetFormat(), KFbxCamera::eHD);
    EXPECT_EQ(camera->AspectRatioMode.GetIntValue(), KFbxCamera::eFIXED_RESOLUTION);
    EXPECT_EQ(camera->AspectWidth.GetDoubleValue(), 1920.0);
    EXPECT_EQ(camera->GetPixelAspectRatio(), 0.99999999995625);
    // Switches to a fixed ratio first, because the next SetFormat acts differently in that mode.
    camera->SetAspect(KFbxCamera::eFIXED_RATIO, 2, 1);
    camera->SetFormat(KFbxCamera::eHD);
    EXPECT_EQ(camera->AspectRatioMode.GetIntValue(), KFbxCamera::eFIXED_RATIO);
    EXPECT_EQ(camera->AspectHeight.GetDoubleValue(), 1.0);
    // In fixed-ratio mode the height is held at 1 and the width carries the proportion: 1920 /
    // 1080 x 0.99999999995625, about 1.7778.
    EXPECT_DOUBLE_EQ(camera->AspectWidth.GetDoubleValue(), 1920.0 / 1080.0 * 0.99999999995625);
    // The unknown mode 7 is stored as given, but the sizes passed with it are not: the height
    // stays 1 and does not become 12.
    camera->SetAspect(7, 11, 12);
    EXPECT_EQ(camera->AspectRatioMode.GetIntValue(), 7);
    EXPECT_DOUBLE_EQ(camera->AspectHeight.GetDoubleValue(), 1.0) << "kept";
    // Pixel ratios are capped at 20, so 100 is cut down.
    camera->SetPixelRatio(100.0);
    EXPECT_EQ(camera->GetPixelAspectRatio(), 20.0);

    camera->SetBackgroundMediaName("plate");
    camera->SetForegroundFileName("/front.png");
    KFbxCamera* copy = camera->CloneCamera(nullptr, KFbxObject::eDeepClone);
    EXPECT_STREQ(copy->GetBackgroundMediaName(), "plate");
    // 600000 was set above and differs from the default 4000, which shows that the value was
    // copied.
    EXPECT_EQ(copy->GetFarPlane(), 600000.0);
    camera->Reset();
    // The near plane was last pulled in to 1 and then raised to 0.001, so 10 can only come from
    // the reset.
    EXPECT_EQ(camera->GetNearPlane(), 10.0);
    EXPECT_EQ(camera->GetFarPlane(), 4000.0);
}

TEST_F(KFbxNodeAttributeTest, LightsKeepTheirTable) {
    KFbxLight* light = KFbxLight::Create(manager, "light");
    EXPECT_EQ(light->LightType.GetIntValue(), KFbxLight::ePOINT);
    // A light starts out white, in place of the 0.8 that a plain node attribute has.
    EXPECT_EQ(light->Color.GetDouble3().mData[0], 1.0);
    EXPECT_EQ(light->Color.GetFlags(), 9u);
    // The qualified name reaches the base class member that the light's own Color hides. Both must
    // name one property, or a change through one handle would be missed through the other.
    EXPECT_EQ(light->KFbxNodeAttribute::Color, light->Color) << "one property, two handles";
    EXPECT_EQ(light->Intensity.GetDoubleValue(), 100.0);
    EXPECT_EQ(light->ConeAngle.GetDoubleValue(), 45.0);
    EXPECT_EQ(light->Fog.GetDoubleValue(), 50.0);
    EXPECT_EQ(light->ShadowColor.GetDouble3().mData[2], 0.0);
    // Wrapped in a string so that the text is compared and not two pointers.
    EXPECT_EQ(light->DecayType.GetEnumValue(3), std::string("Cubic"));
    const double dim = 5.0;
    const int32_t spot = KFbxLight::eSPOT;
    light->Intensity.Set(&dim, eFbxNumber);
    // The enumeration value is passed by address as a 32-bit integer, and the type code tells Set
    // how to read it.
    light->LightType.Set(&spot, eFbxEnum);
    KFbxLight* clone = light->CloneLight(nullptr, KFbxObject::eDeepClone);
    EXPECT_EQ(clone->Intensity.GetDoubleValue(), 5.0);
    EXPECT_EQ(light->Clone(nullptr, 3), nullptr);
    light->ResetProperties();
    EXPECT_EQ(light->Intensity.GetDoubleValue(), 100.0);
    EXPECT_EQ(light->LightType.GetIntValue(), KFbxLight::ePOINT);
    // The reset restores property values and leaves the object's name alone.
    EXPECT_STREQ(light->GetName(), "light");
}

TEST_F(KFbxNodeAttributeTest, SkeletonTypesAndTheLimbNodeColor) {
    KFbxSkeleton* bone = KFbxSkeleton::Create(manager, "bone");
    EXPECT_EQ(bone->GetSkeletonType(), KFbxSkeleton::eROOT);
    // A root does not use its colour, so the property is marked as not to be saved. The flag
    // follows the type, as checked below.
    EXPECT_TRUE(bone->Color.GetFlag(PropertyFlag::NotSaved));
    EXPECT_TRUE(bone->LimbLength.GetFlag(PropertyFlag::Hidden));
    // Refused for a root: the call returns false and the colour keeps its default of 0.8.
    EXPECT_FALSE(bone->SetLimbNodeColor(KFbxColor(1, 0, 0)));
    EXPECT_EQ(bone->GetLimbNodeColor().mRed, 0.8);
    bone->SetSkeletonType(KFbxSkeleton::eLIMB_NODE);
    EXPECT_EQ(bone->GetTypeName(), "LimbNode");
    EXPECT_EQ(Flags(bone->GetTypeFlags()), std::vector<std::string>{"Skeleton"});
    EXPECT_FALSE(bone->Color.GetFlag(PropertyFlag::NotSaved));
    EXPECT_TRUE(bone->SetLimbNodeColor(KFbxColor(0, 1, 0, 0.5)));
    EXPECT_EQ(bone->GetLimbNodeColor().mGreen, 1.0);
    // The alpha of 0.5 is not kept: the colour property holds three components, and the getter
    // reports an opaque colour.
    EXPECT_EQ(bone->GetLimbNodeColor().mAlpha, 1.0);
    bone->SetSkeletonType(KFbxSkeleton::eEFFECTOR);
    // An effector shares the root's type name, so the name alone does not tell the two apart.
    EXPECT_EQ(bone->GetTypeName(), "Root");
    // A type outside the known ones is stored without complaint, but then has an empty name and no
    // flags.
    bone->SetSkeletonType(7);
    EXPECT_EQ(bone->GetTypeName(), "");
    EXPECT_TRUE(bone->GetTypeFlags().GetCount() == 0);

    KFbxSkeleton* limb = KFbxSkeleton::Create(manager, "limb");
    limb->SetSkeletonType(KFbxSkeleton::eLIMB);
    const double length = 3.0;
    limb->LimbLength.Set(&length, eFbxNumber);
    // A plain limb accepts a colour too; the copy below has to bring it along.
    limb->SetLimbNodeColor(KFbxColor(0, 0, 1));
    KFbxSkeleton* copy = KFbxSkeleton::Create(manager, "copy");
    copy->Copy(*limb);
    EXPECT_EQ(copy->GetSkeletonType(), KFbxSkeleton::eLIMB);
    EXPECT_EQ(copy->LimbLength.GetDoubleValue(), 3.0);
    EXPECT_EQ(copy->GetLimbNodeColor().mBlue, 1.0);
    // The type was copied, so the flag must follow it: a copy still marked as not saved would lose
    // its colour on writing.
    EXPECT_FALSE(copy->Color.GetFlag(PropertyFlag::NotSaved));
    KFbxSkeleton* clone = limb->CloneSkeleton(nullptr, KFbxObject::eReferenceClone);
    EXPECT_EQ(clone->GetSkeletonType(), KFbxSkeleton::eLIMB);
    // The reference clone takes over the type but not the name.
    EXPECT_STREQ(clone->GetName(), "");
}

TEST_F(KFbxNodeAttributeTest, MarkersAddAndRemoveTheirTypesProperties) {
    KFbxMarker* marker = KFbxMarker::Create(manager, "marker");
    EXPECT_EQ(marker->Color.GetDouble3().mData[0], 1.0) << "red";
    EXPECT_EQ(marker->Color.GetDouble3().mData[1], 0.0);
    marker->SetType(KFbxMarker::eIK_EFFECTOR);
    // The property is looked up by name because it exists only while the marker has a type that
    // needs it.
    EXPECT_TRUE(marker->FindProperty("IK Reach Translation").IsValid());
    marker->SetIKReachRotation(0.5);
    EXPECT_EQ(marker->GetIKReachRotation(), 0.5);
    EXPECT_EQ(marker->GetTypeName(), "IKEffector");
    // Setting the current type again must not rebuild its properties, or the 0.5 set above would
    // be lost.
    marker->SetType(KFbxMarker::eIK_EFFECTOR);
    EXPECT_EQ(marker->GetIKReachRotation(), 0.5) << "the same type keeps its values";
    // Changing the type takes out both IK properties, and Occlusion is there in their place.
    marker->SetType(KFbxMarker::eOPTICAL);
    EXPECT_FALSE(marker->FindProperty("IK Reach Translation").IsValid());
    EXPECT_FALSE(marker->FindProperty("IK Reach Rotation").IsValid());
    KFbxProperty occlusion = marker->FindProperty("Occlusion");
    ASSERT_TRUE(occlusion.IsValid());
    EXPECT_TRUE(occlusion.GetFlag(PropertyFlag::Animatable));
    EXPECT_EQ(occlusion.GetPropertyDataType().GetName(), std::string("Occlusion"));
    // With the property gone the getter answers 0.0 and not the earlier 0.5.
    EXPECT_EQ(marker->GetIKReachRotation(), 0.0);
    // Called on a marker that lacks the property: it must pass quietly and leave the type as it
    // was.
    marker->SetIKReachRotation(9.0);
    EXPECT_EQ(marker->GetTypeName(), "OpticalMarker");
    KFbxMarker* copy = marker->CloneMarker(nullptr, KFbxObject::eReferenceClone);
    EXPECT_EQ(copy->GetType(), KFbxMarker::eOPTICAL);
}

TEST_F(KFbxNodeAttributeTest, LodGroupsStereoCamerasAndSwitchers) {
    KFbxLodGroup* lod = KFbxLodGroup::Create(manager, "lod");
    EXPECT_EQ(lod->MinDistance.GetDoubleValue(), -100.0);
    EXPECT_EQ(lod->MaxDistance.GetDoubleValue(), 100.0);
    EXPECT_TRUE(lod->Thresholds.IsValid());
    // The group starts without display levels: the parent property exists but has no child.
    EXPECT_FALSE(lod->DisplayLevels.GetChild().IsValid());

    KFbxCameraStereo* stereo = KFbxCameraStereo::Create(manager, "stereo");
    EXPECT_EQ(stereo->Stereo.GetIntValue(), KFbxCameraStereo::eNONE);
    // A derived class's properties are walked before those of its base, matching the camera's
    // Color coming last.
    EXPECT_STREQ(stereo->GetFirstProperty().GetNameRaw(), "Stereo") << "its own first";
    EXPECT_EQ(stereo->GetLeftCamera(), nullptr);
    KFbxCamera* left = KFbxCamera::Create(manager, "left");
    // The left camera is held as a connection on the property, not as a plain pointer, so
    // connecting it is enough for the getter to find it.
    stereo->LeftCamera.ConnectSrcObject(left);
    EXPECT_EQ(stereo->GetLeftCamera(), left);
    EXPECT_DOUBLE_EQ(stereo->FieldOfView.GetDoubleValue(), 25.114999771118164);

    KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(manager, "switch");
    // The index starts at 1 even while there are no names.
    EXPECT_EQ(switcher->GetCameraIndex(), 1);
    EXPECT_EQ(switcher->GetCameraNameCount(), 0);
    switcher->AddCameraName("A");
    switcher->AddCameraName("B");
    KFbxCameraSwitcher* other = KFbxCameraSwitcher::Create(manager, "other");
    other->AddCameraName("C");
    // The same name twice gives two entries; duplicates are not merged.
    other->AddCameraName("C");
    EXPECT_EQ(other->GetCameraNameCount(), 2);
    // Copying replaces the list: appending would leave four names. The count was two before as
    // well, so only the names prove the copy.
    other->Copy(*switcher);
    ASSERT_EQ(other->GetCameraNameCount(), 2);
    EXPECT_STREQ(other->GetCameraName(0), "A");
    EXPECT_STREQ(other->GetCameraName(1), "B");
    // One past the end gives null.
    EXPECT_EQ(other->GetCameraName(2), nullptr);
}

TEST_F(KFbxNodeAttributeTest, VideosGiveTheirNamesToTheirUsers) {
    KFbxVideo* video = KFbxVideo::Create(manager, "clip");
    EXPECT_EQ(video->GetFileName(), "");
    EXPECT_STREQ(video->GetRelativeFileName(), "");
    EXPECT_FALSE(video->GetUseMipMap());
    EXPECT_TRUE(video->GetOriginalFormat());
    EXPECT_EQ(video->GetTypeName(), "Clip");
    // An empty or null name is refused with false, whereas setting the name it already has, as
    // below, still succeeds.
    EXPECT_FALSE(video->SetFileName(""));
    EXPECT_FALSE(video->SetFileName(nullptr));
    EXPECT_TRUE(video->SetFileName("/maps/gobo.png"));
    EXPECT_TRUE(video->SetFileName("/maps/gobo.png"));
    EXPECT_TRUE(video->SetRelativeFileName("maps/gobo.png"));

    KFbxLight* light = KFbxLight::Create(manager, "light");
    // Nothing sets the light's file name directly; connecting the video is what makes its name
    // appear there.
    light->RootProperty.ConnectSrcObject(video);
    EXPECT_EQ(light->FileName.GetStringValue(), "/maps/gobo.png");

    // Set before both clones, so that they show the difference: a reference clone takes the plain
    // members along, while a deep clone copies properties only.
    video->SetUseMipMap(true);
    KFbxVideo* reference = video->CloneVideo(nullptr, KFbxObject::eReferenceClone);
    EXPECT_TRUE(reference->GetUseMipMap());
    EXPECT_STREQ(reference->GetRelativeFileName(), "maps/gobo.png");
    KFbxVideo* deep = video->CloneVideo(nullptr, KFbxObject::eDeepClone);
    EXPECT_FALSE(deep->GetUseMipMap()) << "the members of a new video";
    EXPECT_EQ(deep->GetFileName(), "/maps/gobo.png") << "the properties copied";
}

TEST_F(KFbxNodeAttributeTest, ThumbnailsSizeTheirPixels) {
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "thumb");
    EXPECT_EQ(thumbnail->GetSize(), KFbxThumbnail::eNOT_SET);
    // Only the first byte is 7 and the rest are 0. 4 x 128 x 128 = 65536 bytes cover the largest
    // thumbnail used here.
    const uint8_t pixels[4 * 128 * 128] = {7};
    EXPECT_FALSE(thumbnail->SetThumbnailImage(pixels)) << "no size";
    // The format comes before the size, because SetSize works out the buffer from the format in
    // force at that moment.
    thumbnail->SetDataFormat(KFbxThumbnail::eRGBA_32);
    thumbnail->SetSize(KFbxThumbnail::e128x128);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 0x10000);
    EXPECT_TRUE(thumbnail->SetThumbnailImage(pixels));
    EXPECT_EQ(thumbnail->GetThumbnailImage()[0], 7);
    // Changing the format alone does not resize the buffer: it still has 0x10000 bytes where 128 x
    // 128 x 3 = 0xC000 are now needed, so the image is refused.
    thumbnail->SetDataFormat(KFbxThumbnail::eRGB_24);
    EXPECT_FALSE(thumbnail->SetThumbnailImage(pixels)) << "the buffer has the old format";
    // Setting the size again makes a fitting buffer: 64 x 64 x 3 = 12288, or 0x3000.
    thumbnail->SetSize(KFbxThumbnail::e64x64);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 0x3000);
    EXPECT_NE(thumbnail->GetThumbnailImage(), nullptr);

    const int32_t width = 10, height = 20;
    thumbnail->CustomWidth.Set(&width, eFbxInteger);
    thumbnail->CustomHeight.Set(&height, eFbxInteger);
    // Reads the custom width and height at the time of the call, so they must be set first: 10 x
    // 20 x 3 = 600.
    thumbnail->SetSize(KFbxThumbnail::eCUSTOM_SIZE);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 600);
    EXPECT_TRUE(thumbnail->SetThumbnailImage(pixels));
    const int32_t negative = -5;
    thumbnail->CustomWidth.Set(&negative, eFbxInteger);
    // The size is the same as before but must be set again for the new width to count. A negative
    // width gives zero bytes and no buffer.
    thumbnail->SetSize(KFbxThumbnail::eCUSTOM_SIZE);
    EXPECT_EQ(thumbnail->GetSizeInBytes(), 0);
    EXPECT_EQ(thumbnail->GetThumbnailImage(), nullptr);

    // Restores a usable width, as the clone below needs pixels to copy.
    thumbnail->CustomWidth.Set(&width, eFbxInteger);
    thumbnail->SetSize(KFbxThumbnail::eCUSTOM_SIZE);
    thumbnail->SetThumbnailImage(pixels);
    KFbxThumbnail* copy = thumbnail->CloneThumbnail(nullptr, KFbxObject::eDeepClone);
    EXPECT_EQ(copy->GetSizeInBytes(), 600);
    EXPECT_EQ(copy->GetThumbnailImage()[0], 7);
    // The bytes are equal but the buffers are separate, so a change to one thumbnail does not
    // reach the other.
    EXPECT_NE(copy->GetThumbnailImage(), thumbnail->GetThumbnailImage());
}

}  // namespace
}  // namespace QOR::Fbx
