// The FBX 6 reader on files written here record by record, binary and ASCII: the version probe
// that picks the reader generation, the document read (name, definitions with templates,
// objects, property blocks, models, connections, "Version5"), the options read, and input
// that must not be trusted (indices past the control points, embedded names that climb out
// of the media folder).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxCharacterPose.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxUserNotification.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxEventImport.h"
#include "fbx/formats/fbx6/KFbxEventReferencedDocument.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxPlugin.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxOpticalReference.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"
#include "support/FbxCurveNodes.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;

// ----- A small writer of FBX 6 records -----

KFbxDouble3 Double3(const KFbxProperty& property) {
    // The value is fetched as an eFbxVector whatever type name the record gave the property, so
    // one helper serves translations, scalings and colours. Callers below index mData directly,
    // for example mData[2] for the blue of "Tint".
    KFbxDouble3 value;
    property.Get(value.mData, eFbxVector);
    return value;
}

using Body = std::function<void(KFbx&)>;

// Builds a whole file in one call: create, header, the caller's records, close. GetLastErrorID()
// is sampled before closing, -1 meaning that no record failed. ProjectClose() stands on the left
// of the && so the file is closed even when a record failed; swapped round, the short circuit
// would skip it.
bool WriteFbx6(const std::string& path, bool binary, const Body& body, int version = 6100) {
    KFbx fbx;
    if (!fbx.ProjectCreate(path.c_str(), nullptr, version, binary, false)) return false;
    if (!fbx.WriteHeaderExtensionBlock(nullptr)) return false;
    body(fbx);
    const bool written = fbx.GetLastErrorID() == -1;
    return fbx.ProjectClose() && written;
}

// Writes the field's string values first and opens its block after them, so a name such as
// "Model::Root" belongs to the field and not to its contents. The body gets the same KFbx object
// back, which means nested lambdas may name it f, m or p merely to mark their depth. The body must
// hold a callable, since an empty std::function throws when invoked; that is why childless blocks
// pass an empty lambda.
void Block(KFbx& fbx, const char* name, const std::vector<std::string>& values, const Body& body) {
    fbx.FieldWriteBegin(name);
    for (const std::string& value : values) fbx.FieldWriteString(value.c_str());
    fbx.FieldWriteBlockBegin();
    body(fbx);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// One "Property" record: name, type, flags ("Properties60"), then the values.
void Property(KFbx& fbx, const char* name, const char* type, const char* flags,
              const Body& values) {
    // The three strings must come before the values, and the values callback decides how many
    // follow: one number for a plain double, three for a number with its limits, a number and an
    // item string for an enum. "Properties70" records carry a fourth string, so the test for them
    // writes the record by hand.
    fbx.FieldWriteBegin("Property");
    fbx.FieldWriteString(name);
    fbx.FieldWriteString(type);
    fbx.FieldWriteString(flags);
    values(fbx);
    fbx.FieldWriteEnd();
}

// The list is captured by copy because the returned callback outlives the temporary vector built
// at the call site.
Body Doubles(std::vector<double> values) {
    return [values](KFbx& fbx) {
        for (double value : values) fbx.FieldWriteDouble(value);
    };
}

// The count is whatever the caller states and is not checked against the objects written later.
// Unlike Block, this helper accepts an empty callback, which it tests before calling, so entries
// without templates can leave the argument out.
void ObjectType(KFbx& fbx, const char* type, int count, const Body& templates = {}) {
    Block(fbx, "ObjectType", {type}, [&](KFbx& f) {
        f.FieldWriteIntNamed("Count", count);
        if (templates) templates(f);
    });
}

// The first string is the kind and fixes the layout of the rest, source before destination. "OO"
// holds two object names, "OP" adds a property of the destination, and "PP" puts a property name
// after each object. {"PP", "Widget::Knob", "Turn", "Model::Root", "Plain"} thus feeds Plain from
// Turn.
void Connect(KFbx& fbx, const std::vector<std::string>& values) {
    fbx.FieldWriteBegin("Connect");
    for (const std::string& value : values) fbx.FieldWriteString(value.c_str());
    fbx.FieldWriteEnd();
}

// A scene of two models (a null with a camera below it), a global settings block, property
// templates for nodes and the legacy time line.
void StaticScene(KFbx& fbx) {
    Block(fbx, "Document", {}, [](KFbx& f) { f.FieldWriteStringNamed("Name", "Stage"); });
    Block(fbx, "Definitions", {}, [](KFbx& f) {
        f.FieldWriteIntNamed("Version", 100);
        // The count says 3 although the scene holds two models. The statistics check expects 3, so
        // it can tell a number taken from the definitions from one obtained by counting objects.
        ObjectType(f, "Model", 3, [](KFbx& t) {
            // Neither model writes "Lcl Scaling" in its own block, so a scaling of 2 on a node can
            // only have come through this template.
            Block(t, "PropertyTemplate", {KFbxNode::ClassId.GetName()}, [](KFbx& p) {
                Block(p, "Properties60", {}, [](KFbx& q) {
                    Property(q, "Lcl Scaling", "Lcl Scaling", "A", Doubles({2, 2, 2}));
                });
            });
            // No class has this name, so the block must yield no template; the definitions test
            // counts exactly one.
            Block(t, "PropertyTemplate", {"NoSuchClass"}, [](KFbx&) {});
        });
        // Two entries in a row that end up as one: the definitions test expects the single type
        // "Constraint" for both of them.
        ObjectType(f, "Character", 0);
        ObjectType(f, "Constraint", 0);
        ObjectType(f, "GlobalSettings", 1);
        // This entry is what lets the "Widget" object below be read, even though it is no scene
        // node. The connection checks need it in the object map as the source of "OP" and "PP"
        // links.
        ObjectType(f, "Widget", 1);
    });
    Block(fbx, "Objects", {}, [](KFbx& f) {
        Block(f, "Model", {"Model::Root", "Null"}, [](KFbx& m) {
            // 231 here and 232 on the camera lie on the two sides of a limit: the first model must
            // report itself as legacy and the second must not.
            m.FieldWriteIntNamed("Version", 231);
            m.FieldWriteBegin("Shading");
            m.FieldWriteChar('T');
            m.FieldWriteEnd();
            m.FieldWriteStringNamed("Culling", "CullingOnCW");
            Block(m, "Properties60", {}, [](KFbx& p) {
                // The flags string holds one character per trait, as the checks show: "A" sets
                // Animatable, "+" sets Animated, "H" sets Hidden and "U" marks a user property.
                // This record has no "U", so UserDefined must stay unset.
                Property(p, "Lcl Translation", "Lcl Translation", "A+", Doubles({1, 2, 3}));
                Property(p, "Visibility", "Visibility", "AH", Doubles({1}));
                // User properties: limits and items only where the record holds them.
                Property(p, "Weight", "double", "AU", Doubles({5, -1, 10}));
                Property(p, "Plain", "double", "AU", Doubles({7}));
                // An enum stores its current index first and then all its item names in one string
                // parted by "~". Here that gives three items with index 2, "High", selected.
                Property(p, "Level", "enum", "U", [](KFbx& v) {
                    v.FieldWriteInt(2);
                    v.FieldWriteString("Low~Medium~High");
                });
                Property(p, "Label", "KString", "U", [](KFbx& v) { v.FieldWriteString("tag"); });
                Property(p, "Flag", "bool", "U", [](KFbx& v) { v.FieldWriteInt(1); });
                Property(p, "Count", "int", "U", [](KFbx& v) { v.FieldWriteInt(-7); });
                // 1 << 40 does not fit in 32 bits, so a reader that went through an int on the way
                // would lose the value and fail the check.
                Property(p, "Big", "ULongLong", "U", [](KFbx& v) { v.FieldWriteInt64(1LL << 40); });
                Property(p, "Ratio", "float", "U", [](KFbx& v) { v.FieldWriteFloat(0.5f); });
                Property(p, "Tint", "ColorRGB", "U", Doubles({0.1, 0.2, 0.3}));
                Property(p, "Span", "KTime", "U", [](KFbx& v) { v.FieldWriteTime(KTime(1234)); });
                Property(p, "Compound|Leaf", "double", "U", Doubles({4}));
                Property(p, "Nothing", "NoSuchType", "U", Doubles({1}));
            });
            // The number shares its word with other flags; the check masks the low 20 bits before
            // comparing with 5.
            m.FieldWriteIntNamed("ObjectFlags", 5);
            m.FieldWriteIntNamed("MultiLayer", 0);
            m.FieldWriteIntNamed("MultiTake", 3);
        });
        Block(f, "Model", {"Model::Eye", "Camera"}, [](KFbx& m) {
            m.FieldWriteIntNamed("Version", 232);
            // The "N" in the flags sends the value to the node's attribute: the test looks for
            // FocalLength on the camera and not on the node "Eye".
            Block(m, "Properties60", {},
                  [](KFbx& p) { Property(p, "FocalLength", "double", "AN", Doubles({50})); });
        });
        Block(f, "GlobalSettings", {}, [](KFbx& g) {
            g.FieldWriteIntNamed("Version", 1000);
            // The axis and unit values are read twice in the test: once through GetAxisInfo before
            // the document is read, and once from the scene's own global settings afterwards.
            Block(g, "Properties60", {}, [](KFbx& p) {
                Property(p, "UpAxis", "int", "", [](KFbx& v) { v.FieldWriteInt(2); });
                Property(p, "UnitScaleFactor", "double", "", Doubles({2.54}));
            });
        });
        Block(f, "Widget", {"Widget::Knob", "Dial"}, [](KFbx& w) {
            Block(w, "Properties60", {}, [](KFbx& p) {
                Property(p, "Turn", "double", "AU", Doubles({0.25, 0, 1}));
            });
        });
        // Not listed in the definitions: never read.
        Block(f, "Stranger", {"Stranger::X", ""}, [](KFbx&) {});
    });
    Block(fbx, "Version5", {}, [](KFbx& f) {
        // Only the start is given. With no stop time the reader falls back on a span of one
        // second, and the static scene test checks the resulting stop value.
        Block(f, "Settings", {}, [](KFbx& s) { s.FieldWriteInt64Named("TimeLineStartTime", 0); });
    });
    Block(fbx, "Connections", {}, [](KFbx& f) {
        Connect(f, {"OO", "Model::Root", "Model::Scene"});
        Connect(f, {"OO", "Model::Eye", "Model::Root"});
        // Repeats the line before it on purpose: the test expects "Eye" to be a child of "Root"
        // once, not twice.
        Connect(f, {"OO", "Model::Eye", "Model::Root"});
        Connect(f, {"OP", "Widget::Knob", "Model::Root", "Weight"});
        Connect(f, {"PP", "Widget::Knob", "Turn", "Model::Root", "Plain"});
        // The empty source name stands for the document itself, so the scene becomes the source
        // object of the property "Label".
        Connect(f, {"EP", "", "Model::Root", "Label"});
        // An end that no object answers to, and below it a kind that does not exist. Both lines
        // must be passed over without failing the read.
        Connect(f, {"OO", "Model::Nobody", "Model::Root"});
        Connect(f, {"XY", "Model::Eye", "Model::Root"});
    });
}

// The bool parameter picks the file form, true for binary and false for ASCII, so each TEST_P of
// this fixture runs once per form. The fixture owns the reader that Open creates, and TearDown
// deletes it.
class KFbxReaderFbx6Test : public FbxTest, public ::testing::WithParamInterface<bool> {
protected:
    // The reader over a file of the scene above, opened.
    KFbxReaderFbx6* Open(const std::string& path, const Body& body = StaticScene) {
        // Failures here are recorded with EXPECT, so the test goes on to its own assertions. The
        // new reader overwrites the member without deleting the old one; a test that opens several
        // files in a loop therefore deletes the reader and clears the pointer at the end of every
        // round.
        EXPECT_TRUE(WriteFbx6(path, GetParam(), body));
        reader = new KFbxReaderFbx6(manager, nullptr, 0);
        reader->SetIOSettings(KFbxIOSettings::Create(manager, "io"));
        // Both flags ask for data at opening time. The static scene test calls GetAxisInfo before
        // any Read, so the axis and unit must already be there once this call returns.
        EXPECT_TRUE(reader->FileOpenWithFlags(
            path.c_str(), KFbxReader::eReadGlobalSettings | KFbxReader::eReadStatistics))
            << reader->GetLastErrorString();
        return reader;
    }
    void TearDown() override {
        // The reader was built on the manager, so it goes before the base class tears down.
        // Deleting null is harmless, which covers tests that never call Open or that cleared the
        // pointer themselves.
        delete reader;
        FbxTest::TearDown();
    }
    // Owned by the fixture. It must be either null or a live reader whenever a test ends, or
    // TearDown would delete it twice.
    KFbxReaderFbx6* reader = nullptr;
};

TEST_P(KFbxReaderFbx6Test, ReadsAStaticSceneWithItsHierarchyPropertiesAndSettings) {
    TempDir dir;
    Open(dir / "static.fbx");
    int major = 0, minor = 0, revision = 0;
    reader->GetVersion(major, minor, revision);
    // Folds the three parts into one number so a single comparison covers them: 6, 1 and 0 give
    // 600 + 10 + 0 = 610, matching the 6100 that the writer stamps by default.
    EXPECT_EQ(major * 100 + minor * 10 + revision, 610);
    // The axis and unit are asked for before Read, straight from the opened file. Both results are
    // wanted together: passing null for one of them makes the call fail, as the last check of this
    // group shows.
    KFbxAxisSystem axes(0, 0, 0);
    KFbxSystemUnit unit;
    ASSERT_TRUE(reader->GetAxisInfo(&axes, &unit));
    EXPECT_DOUBLE_EQ(unit.GetScaleFactor(), 2.54);
    EXPECT_FALSE(reader->GetAxisInfo(nullptr, &unit));

    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
    EXPECT_STREQ(scene->GetName(), "Stage");
    // The false keeps the search to direct children, so this also proves that the connection to
    // "Model::Scene" hung the node right under the scene's root.
    KFbxNode* root = scene->GetRootNode()->FindChild("Root", false);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 1);
    KFbxNode* eye = root->GetChild(0);
    EXPECT_STREQ(eye->GetName(), "Eye");
    ASSERT_NE(eye->GetCamera(), nullptr);
    // The attribute's property from the model's block ('N').
    EXPECT_DOUBLE_EQ(eye->GetCamera()->FindProperty("FocalLength").GetDoubleValue(), 50);

    // Model fields.
    EXPECT_EQ(root->GetShading(), 4);
    EXPECT_EQ(root->GetCullingType(), 2);
    EXPECT_TRUE(root->IsLegacyModel());
    EXPECT_FALSE(eye->IsLegacyModel());
    EXPECT_FALSE(root->GetMultiLayer());
    EXPECT_EQ(root->GetMultiTake(), 3);
    // Only the low 20 bits belong to the number in the file; the mask keeps unrelated flags of the
    // word out of the comparison.
    EXPECT_EQ(root->GetObjectFlagWord() & 0xFFFFFu, 5u);

    // Properties and their flags.
    const KFbxProperty translation = root->FindProperty("Lcl Translation");
    const KFbxDouble3 t = Double3(translation);
    // Packs the three components into one comparison, each weighted by its own power of ten: 1 + 2
    // * 10 + 3 * 100 = 321. Swapped components would give another sum.
    EXPECT_EQ(t.mData[0] + t.mData[1] * 10 + t.mData[2] * 100, 321);
    EXPECT_TRUE(translation.GetFlag(PropertyFlag::Animatable));
    EXPECT_TRUE(translation.GetFlag(PropertyFlag::Animated));
    EXPECT_FALSE(translation.GetFlag(PropertyFlag::UserDefined));
    EXPECT_TRUE(root->FindProperty("Visibility").GetFlag(PropertyFlag::Hidden));
    // The template of the node class gives both models their scaling.
    EXPECT_DOUBLE_EQ(Double3(eye->FindProperty("Lcl Scaling")).mData[1], 2);

    const KFbxProperty weight = root->FindProperty("Weight");
    EXPECT_DOUBLE_EQ(weight.GetDoubleValue(), 5);
    // The record held 5, -1, 10: value, lower limit, upper limit. "Plain" below holds one number
    // and must have neither limit, so limits are not made up from missing values.
    ASSERT_TRUE(weight.HasMinLimit() && weight.HasMaxLimit());
    EXPECT_DOUBLE_EQ(weight.GetMinLimit(), -1);
    EXPECT_DOUBLE_EQ(weight.GetMaxLimit(), 10);
    const KFbxProperty plain = root->FindProperty("Plain");
    EXPECT_DOUBLE_EQ(plain.GetDoubleValue(), 7);
    EXPECT_FALSE(plain.HasMinLimit() || plain.HasMaxLimit());
    const KFbxProperty level = root->FindProperty("Level");
    // "Low~Medium~High" splits into three items counted from 0, so item 1 is "Medium" and the
    // stored value 2 is the last one.
    ASSERT_EQ(level.GetEnumCount(), 3);
    EXPECT_STREQ(level.GetEnumValue(1), "Medium");
    EXPECT_EQ(level.GetIntValue(), 2);
    EXPECT_STREQ(root->FindProperty("Label").GetStringValue().GetBuffer(), "tag");
    EXPECT_TRUE(root->FindProperty("Flag").GetBoolValue());
    EXPECT_EQ(root->FindProperty("Count").GetIntValue(), -7);
    EXPECT_EQ(root->FindProperty("Big").GetULongLongValue(), 1ULL << 40);
    EXPECT_FLOAT_EQ(root->FindProperty("Ratio").GetFloatValue(), 0.5f);
    EXPECT_DOUBLE_EQ(Double3(root->FindProperty("Tint")).mData[2], 0.3);
    EXPECT_EQ(root->FindProperty("Span").GetTimeValue().Get(), 1234);
    // No parent "Compound": a root property of the whole name.
    EXPECT_TRUE(root->FindProperty("Compound|Leaf").IsValid());
    EXPECT_FALSE(root->FindProperty("Nothing").IsValid());

    // Connections: once each, to objects, properties and the document.
    EXPECT_TRUE(root->FindProperty("Weight").IsConnectedSrcObject(
        reader->GetObjectMap().at("Widget::Knob")));
    // A "PP" link is counted among the source properties of its destination, unlike the "OP" link
    // above, which is asked for through the source object.
    EXPECT_EQ(root->FindProperty("Plain").GetSrcPropertyCount(), 1);
    EXPECT_TRUE(root->FindProperty("Label").IsConnectedSrcObject(scene));
    EXPECT_EQ(reader->GetObjectMap().count("Stranger::X"), 0u);
    // "Model::Scene" is never written as an object. The reader maps that name to the scene's root
    // node, which is how connections to it can attach the top models.
    EXPECT_EQ(reader->GetObjectMap().at("Model::Scene"), scene->GetRootNode());

    // Global settings and "Version5": a time line without a stop time lasts one second.
    EXPECT_EQ(scene->GetGlobalSettings()->UpAxis.GetIntValue(), 2);
    EXPECT_EQ(scene->GetGlobalSettings()->GetTimelineDefaultTimeSpan().GetStop().Get(),
              46186158000LL);

    // Statistics come from the definitions.
    KFbxStatistics statistics;
    ASSERT_TRUE(reader->GetStatistics(&statistics));
    KString name;
    int count = 0;
    // Item 0 is the first entry of the definitions. It answers 3 where two models were written, so
    // the number was taken from the file and not counted.
    ASSERT_TRUE(statistics.GetItemPair(0, name, count));
    EXPECT_STREQ(name.GetBuffer(), "Model");
    EXPECT_EQ(count, 3);
    scene->Destroy(true);
}

TEST_P(KFbxReaderFbx6Test, DefinitionsListCharacterAsConstraintOnceAndTemplatesBelongToNoDocument) {
    TempDir dir;
    Open(dir / "definitions.fbx");
    KFbxScene* scene = KFbxScene::Create(manager, "");
    std::vector<std::string> types;
    // ReadDefinitions is called by itself here, without Read to prepare the file. The main section
    // has to be opened and the field position reset first, so that the search for "Definitions"
    // begins at the top.
    ASSERT_TRUE(reader->GetFbx()->ProjectOpenMainSection());
    reader->GetFbx()->FieldReadResetPosition();
    // The templates live while the reader reads; a direct call keeps them.
    reader->ReadDefinitions(types);
    // Five entries were written and four are expected: "Character" turns into "Constraint", and
    // the real "Constraint" that follows is not added again. The others keep the order of the
    // file.
    EXPECT_EQ(types, (std::vector<std::string>{"Model", "Constraint", "GlobalSettings", "Widget"}));
    ASSERT_EQ(reader->GetTemplates().size(), 1u);
    const KFbxObject* model = reader->GetTemplates().begin()->second;
    EXPECT_EQ(std::string(model->GetName()),
              std::string(KFbxNode::ClassId.GetName()) + "_TemplateObject");
    // The scene exists at this point, yet the template must not be attached to a document;
    // otherwise it would show up among the objects of the scene being read.
    EXPECT_EQ(model->GetDocument(), nullptr);
    reader->GetFbx()->ProjectCloseSection();
    scene->Destroy(true);
}

// Options come from the main section when there is no summary; the file is left untouched.
TEST_P(KFbxReaderFbx6Test, OptionsWithoutSummaryComeFromTheMainSectionAndNeverWriteTheFile) {
    TempDir dir;
    const std::string path = dir / "options.fbx";
    // This file has neither a summary nor definitions, just fields of the main section. The model
    // named "~fbxexport~" is what makes the "Template" option true, and it still counts as a
    // model, giving 2. "Current" names a take that does not exist, so the reader falls back on the
    // first one, "Walk".
    Open(path, [](KFbx& fbx) {
        Block(fbx, "Model", {"Model::~fbxexport~", ""}, [](KFbx&) {});
        Block(fbx, "Model", {"Model::Other", ""}, [](KFbx&) {});
        Block(fbx, "Takes", {}, [](KFbx& f) {
            f.FieldWriteStringNamed("Current", "Missing");
            Block(f, "Take", {"Walk"}, [](KFbx& t) { t.FieldWriteStringNamed("Comments", "c"); });
            Block(f, "Take", {"Run"}, [](KFbx&) {});
        });
    });
    std::ifstream before(path, std::ios::binary);
    // The bytes are kept after Open and before the options are read, so the comparison at the end
    // covers the option scan and the closing of the file.
    const std::string bytes((std::istreambuf_iterator<char>(before)), {});
    // With false the reader refuses to scan the main section and reports failure, as there is no
    // summary to answer from. With true it does the scan. The order also shows that the refusal
    // leaves the reader usable.
    EXPECT_FALSE(reader->GetReadOptions(false));
    ASSERT_TRUE(reader->GetReadOptions(true));
    KFbxIOSettings* io = reader->GetIOSettings();
    const std::string opt = "Import|AdvOptGrp|FileFormat|Fbx|";
    EXPECT_EQ(io->GetIntProp((opt + "Model_Count").c_str(), -1), 2);
    EXPECT_TRUE(io->GetBoolProp((opt + "Template").c_str(), false));
    EXPECT_STREQ(io->GetStringProp((opt + "Current_Take_Name").c_str(), "").GetBuffer(), "Walk");
    ASSERT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    EXPECT_STREQ((*reader->GetTakeInfo())[0]->mDescription.GetBuffer(), "c");
    // Closed before the second comparison, so a change made at closing time would be caught as
    // well.
    ASSERT_TRUE(reader->FileClose());
    std::ifstream after(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);
}

// Referenced documents are announced with their nesting; objects based on a reference of the
// file itself are instances of the object referred to; an external reference that no loaded
// document holds is reported as error 8 and the read goes on.
TEST_P(KFbxReaderFbx6Test, ReferencesAnnounceDocumentsAndBaseObjectsOnOthers) {
    TempDir dir;
    // Writes "Document" blocks one inside the other, so {"A", "B", "C"} gives A holding B holding
    // C. The inner function is a std::function because a lambda cannot call itself by name. It
    // captures itself and the names by reference, which holds because the whole recursion ends
    // before this lambda returns.
    const auto chain = [](KFbx& f, std::vector<std::string> names) {
        std::function<void(KFbx&, size_t)> nest = [&](KFbx& g, size_t at) {
            if (at < names.size())
                Block(g, "Document", {names[at]}, [&](KFbx& h) { nest(h, at + 1); });
        };
        nest(f, 0);
    };
    Open(dir / "references.fbx", [&](KFbx& fbx) {
        Block(fbx, "References", {}, [&](KFbx& f) {
            // One url with three nested documents produces a single announcement: the innermost
            // name is the document and the outer ones form its path, giving "A::B" and "C".
            Block(f, "FilePathUrl", {"assets.fbx"}, [&](KFbx& u) {
                u.FieldWriteStringNamed("ObjectType", "Document");
                chain(u, {"A", "B", "C"});
            });
            // The first value is the name by which objects refer to this entry, and the second
            // says where the target lives. "local" points into this very file, at
            // "Texture::Stone".
            Block(f, "Reference", {"local", "Internal"},
                  [](KFbx& r) { r.FieldWriteStringNamed("Object", "Texture::Stone"); });
            // Its target sits in a document that nobody loaded. No object uses the entry, yet the
            // read must still report it through the last error.
            Block(f, "Reference", {"far", "External"}, [&](KFbx& r) {
                r.FieldWriteStringNamed("Object", "Texture::Marble");
                chain(r, {"Library"});
            });
        });
        Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "Texture", 2); });
        Block(fbx, "Objects", {}, [](KFbx& f) {
            Block(f, "Texture", {"Texture::Stone", ""}, [](KFbx& t) {
                Block(t, "Properties60", {},
                      [](KFbx& p) { Property(p, "Rough", "double", "U", Doubles({0.75})); });
            });
            // The last two values tie this texture to the reference "local". Its own block is
            // empty, so whatever the copy knows of "Rough" must come from "Texture::Stone".
            Block(f, "Texture", {"Texture::Copy", "", "ReferenceTo", "local"}, [](KFbx&) {});
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    std::vector<std::string> announced;
    // The listener has to be in place before Read, as the announcements arrive during it. The four
    // event fields are joined with "|" so that one string comparison checks them all.
    scene->AddListener<KFbxEventReferencedDocument>([&announced](
                                                        const KFbxEventReferencedDocument& event) {
        announced.push_back(std::string(event.mFilePathUrl.GetBuffer()) + "|" +
                            event.mObjectType.GetBuffer() + "|" + event.mParentPath.GetBuffer() +
                            "|" + event.mDocumentName.GetBuffer());
    });
    // Success and an error code at the same time: Read returns true, and the unresolved outside
    // document can be seen only through GetLastErrorID.
    EXPECT_TRUE(reader->Read(scene));
    EXPECT_EQ(reader->GetLastErrorID(), KFbxReader::eDocumentNotSupported);
    EXPECT_EQ(announced, std::vector<std::string>{"assets.fbx|Document|A::B|C"});
    KFbxObject* copy = reader->GetObjectMap().at("Texture::Copy");
    ASSERT_NE(KFbxCast<KFbxTexture>(copy), nullptr);
    // An instance keeps the name from its own record while taking its property value from the
    // object it is based on: "Copy" with a Rough of 0.75.
    EXPECT_STREQ(copy->GetName(), "Copy");
    EXPECT_DOUBLE_EQ(copy->FindProperty("Rough").GetDoubleValue(), 0.75);
    scene->Destroy(true);
}

// The settings kept from older files, and the cameras that the scene holds in its settings
// rather than as nodes.
TEST_P(KFbxReaderFbx6Test, LegacySettingsAndSceneCamerasMoveIntoTheSceneSettings) {
    TempDir dir;
    Open(dir / "legacy.fbx", [](KFbx& fbx) {
        Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "Model", 4); });
        Block(fbx, "Objects", {}, [](KFbx& f) {
            // Two switchers for one place in the scene settings. The later one must win, and the
            // earlier must also vanish from the object map so that nothing can connect to it by
            // name.
            for (const char* name : {"Model::Camera Switcher", "Model::Second"})
                Block(f, "Model", {name, "CameraSwitcher"}, [](KFbx&) {});
            // The name decides the treatment: a camera called "Producer Top" is taken out of the
            // node tree and becomes the scene's own top camera. The unusual focal length of 85
            // lets the test recognise it there.
            Block(f, "Model", {"Model::Producer Top", "Camera"}, [](KFbx& m) {
                Block(m, "Properties60", {},
                      [](KFbx& p) { Property(p, "FocalLength", "double", "AN", Doubles({85})); });
            });
        });
        Block(fbx, "Version5", {}, [](KFbx& f) {
            Block(f, "ShadowPlanes", {}, [](KFbx& s) {
                // The count promises two planes and one follows. The scene must hold the number of
                // planes actually found, which is 1.
                s.FieldWriteIntNamed("Count", 2);
                s.FieldWriteBegin("Plane");
                for (double v : {0.0, 1.0, 0.0, 0.0, 0.0, 1.0}) s.FieldWriteDouble(v);
                s.FieldWriteBool(true);
                s.FieldWriteEnd();
                s.FieldWriteBoolNamed("UseShadow", true);
                // Above the accepted range on purpose: the scene is expected to hold 300
                // afterwards.
                s.FieldWriteDoubleNamed("ShadowIntensity", 500);
            });
            Block(f, "Settings", {}, [](KFbx& s) {
                s.FieldWriteStringNamed("FrameRate", "24");
                Block(s, "TimeMarker", {"Marker::Cue"}, [](KFbx& m) {
                    m.FieldWriteBegin("Time");
                    m.FieldWriteTime(KTime(77));
                    m.FieldWriteEnd();
                    m.FieldWriteIntNamed("Loop", 1);
                });
                // The same field without a block, and so without a time. It must add no marker,
                // which is why the test expects a count of 1.
                s.FieldWriteBegin("TimeMarker");
                s.FieldWriteString("Marker::NoBlock");
                s.FieldWriteEnd();
            });
            Block(f, "RendererSetting", {}, [](KFbx& r) {
                r.FieldWriteStringNamed("DefaultCamera", "Model::Producer Front");
                r.FieldWriteIntNamed("DefaultViewingMode", 2);
            });
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    // Fog is switched on beforehand and the file says nothing about it. Seeing it off after the
    // read proves that the light settings are reset and not merely overlaid with the fields
    // present.
    scene->GetGlobalLightSettings()->SetFogEnable(true);
    ASSERT_TRUE(reader->Read(scene));
    const KFbxGlobalLightSettings& lights = *scene->GetGlobalLightSettings();
    EXPECT_FALSE(lights.GetFogEnable());
    EXPECT_EQ(lights.GetShadowPlaneCount(), 1);
    EXPECT_TRUE(lights.GetShadowEnable());
    EXPECT_EQ(lights.GetShadowIntensity(), 300);
    KFbxGlobalTimeSettings& times = *scene->GetGlobalTimeSettings();
    // The expected value is computed from the same text "24" through KTime, so the check does not
    // depend on the numeric value of the mode.
    EXPECT_EQ(times.GetTimeMode(), KTime::ConvertFrameRateToTimeMode("24"));
    ASSERT_EQ(times.GetTimeMarkerCount(), 1);
    EXPECT_STREQ(times.GetTimeMarker(0)->mName.GetBuffer(), "Cue");
    EXPECT_TRUE(times.GetTimeMarker(0)->mLoop);
    EXPECT_EQ(times.GetTimelineDefaultTimeSpan().GetStop().Get(), 46186158000LL);
    KFbxGlobalCameraSettings& cameras = *scene->GetGlobalCameraSettings();
    // The file says "Model::Producer Front"; the type prefix is dropped before the name is stored.
    EXPECT_STREQ(cameras.GetDefaultCamera(), "Producer Front");
    EXPECT_EQ(cameras.GetDefaultViewingMode(), 2);
    // The second switcher is the scene's; the first left the maps.
    ASSERT_NE(cameras.GetCameraSwitcher(), nullptr);
    // The switcher is checked through its node's name, since that is what tells the two apart.
    EXPECT_STREQ(cameras.GetCameraSwitcher()->GetNode()->GetName(), "Second");
    EXPECT_EQ(reader->GetObjectMap().count("Model::Camera Switcher"), 0u);
    // The producer camera node is gone; its camera is the scene's top camera.
    EXPECT_EQ(reader->GetObjectMap().count("Model::Producer Top"), 0u);
    EXPECT_DOUBLE_EQ(cameras.GetCameraProducerTop()->FindProperty("FocalLength").GetDoubleValue(),
                     85);
    scene->Destroy(true);
}

// A producer camera whose properties moved it off its camera block takes the block's
// position, up vector and look-at point back.
TEST_P(KFbxReaderFbx6Test, ProducerCamerasKeepTheVectorsOfTheirCameraBlock) {
    TempDir dir;
    // Returns a writer for a camera of the given name. The same vectors are written twice with
    // different values: as plain fields of the camera block (1, 2, 3) and as properties (9, 9, 9),
    // so the result shows which source won. Only the pointer to the name is captured, which is
    // enough because the callers pass string literals.
    const auto camera = [](const char* name) {
        return [name](KFbx& f) {
            Block(f, "Model", {name, "Camera"}, [](KFbx& m) {
                for (const auto& [field, x, y, z] :
                     {std::tuple{"Position", 1.0, 2.0, 3.0}, std::tuple{"Up", 0.0, 0.0, 1.0},
                      std::tuple{"LookAt", 4.0, 5.0, 6.0}}) {
                    m.FieldWriteBegin(field);
                    for (double v : {x, y, z}) m.FieldWriteDouble(v);
                    m.FieldWriteEnd();
                }
                Block(m, "Properties60", {}, [](KFbx& p) {
                    Property(p, "Position", "Vector", "A", Doubles({9, 9, 9}));
                    Property(p, "UpVector", "Vector", "A", Doubles({1, 0, 0}));
                });
            });
        };
    };
    Open(dir / "producer.fbx", [&](KFbx& fbx) {
        Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "Model", 2); });
        Block(fbx, "Objects", {}, [&](KFbx& f) {
            // An ordinary camera goes first with the same contents. The producer camera must then
            // still find the vectors of its own block, although another camera was read before it.
            camera("Model::Shot")(f);
            camera("Model::Producer Top")(f);
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene));
    const KFbxCamera* top = scene->GetGlobalCameraSettings()->GetCameraProducerTop();
    ASSERT_NE(top, nullptr);
    // Compares exactly, without a tolerance, because the values are small whole numbers that a
    // double holds without rounding. The property's name is printed with the first component only.
    const auto expect = [](const KFbxProperty& property, double x, double y, double z) {
        const KFbxDouble3 value = property.GetDouble3();
        EXPECT_EQ(value.mData[0], x) << property.GetName().GetBuffer();
        EXPECT_EQ(value.mData[1], y);
        EXPECT_EQ(value.mData[2], z);
    };
    expect(top->Position, 1, 2, 3);
    expect(top->UpVector, 0, 0, 1);
    // "LookAt" in the camera block ends up in the InterestPosition property; no property record in
    // the file sets it.
    expect(top->InterestPosition, 4, 5, 6);
    scene->Destroy(true);
}

// A file with its summary in an extension section answers from it.
TEST_P(KFbxReaderFbx6Test, OptionsAndStatisticsComeFromTheSummary) {
    // Returning early counts as a pass, so the ASCII run of this test checks nothing.
    if (!GetParam()) return;  // only binary files have extension sections
    TempDir dir;
    Open(dir / "summary.fbx", [](KFbx& fbx) {
        Block(fbx, "Definitions", {}, [](KFbx& f) {
            ObjectType(f, "Model", 4);
            ObjectType(f, "Video", 2);
        });
        // The body leaves the main section that WriteFbx6 began and puts the summary into a
        // section of its own. The order is fixed: close the main section, create the extension,
        // write, close it again. An ASSERT here leaves just this lambda, so the lines after Open
        // still run.
        ASSERT_TRUE(fbx.ProjectCloseSection());
        ASSERT_TRUE(fbx.ProjectCreateExtensionSection());
        Block(fbx, "Summary", {}, [](KFbx& f) {
            f.FieldWriteIntNamed("Version", 101);
            f.FieldWriteBoolNamed("Template", true);
            // The definitions above name two of these three entries: "Model" under the same name
            // and "Media" as "Video". "Character" is known only from here, so it shows whether the
            // two lists are merged.
            Block(f, "ContentCount", {}, [](KFbx& c) {
                c.FieldWriteIntNamed("Model", 4);
                c.FieldWriteIntNamed("Media", 2);
                c.FieldWriteIntNamed("Character", 1);
            });
            Block(f, "Takes", {}, [](KFbx& t) {
                t.FieldWriteStringNamed("Current", "Run");
                Block(t, "Take", {"Walk"}, [](KFbx&) {});
                Block(t, "Take", {"Run"}, [](KFbx&) {});
            });
        });
        ASSERT_TRUE(fbx.ProjectCloseSection());
    });
    // False is enough in this test: the summary answers, and the main section need not be scanned.
    ASSERT_TRUE(reader->GetReadOptions(false));
    KFbxIOSettings* io = reader->GetIOSettings();
    const std::string opt = "Import|AdvOptGrp|FileFormat|Fbx|";
    EXPECT_EQ(io->GetIntProp((opt + "Character_Count").c_str(), -1), 1);
    EXPECT_TRUE(io->GetBoolProp((opt + "Template").c_str(), false));
    // "Run" is the second take, so this cannot be the fallback on the first take that the test
    // without a summary relies on.
    EXPECT_STREQ(io->GetStringProp((opt + "Current_Take_Name").c_str(), "").GetBuffer(), "Run");
    EXPECT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    // "Video" stands for the media; "Character" is added from the summary.
    KFbxStatistics statistics;
    ASSERT_TRUE(reader->GetStatistics(&statistics));
    std::vector<std::string> items;
    for (int i = 0; i < statistics.GetNbItems(); ++i) {
        KString name;
        int count = 0;
        statistics.GetItemPair(i, name, count);
        items.push_back(std::string(name.GetBuffer()) + "=" + std::to_string(count));
    }
    // The entries of the definitions come first in their own order, followed by what only the
    // summary knows. "Media" does not appear by that name, as it would count the two videos twice.
    EXPECT_EQ(items, (std::vector<std::string>{"Model=4", "Video=2", "Character=1"}));
}

// A protected file reads only with its password; the events frame a read that succeeds.
TEST_P(KFbxReaderFbx6Test, PasswordsGuardTheReadAndEventsFrameIt) {
    if (!GetParam()) return;  // only binary files carry a password
    TempDir dir;
    Open(dir / "password.fbx", [](KFbx& fbx) {
        // Written ahead of the definitions and objects, so the reader meets the password before it
        // reaches any content.
        ASSERT_TRUE(fbx.WriteNodeIdPassword("sesame"));
        Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "Model", 1); });
        Block(fbx, "Objects", {}, [](KFbx& f) {
            Block(f, "Model", {"Model::Lock", "Null"}, [](KFbx&) {});
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    std::vector<std::string> events;
    scene->AddListener<KFbxEventPreImport>(
        [&events](const KFbxEventPreImport&) { events.push_back("pre"); });
    scene->AddListener<KFbxEventPostImport>(
        [&events](const KFbxEventPostImport&) { events.push_back("post"); });
    // No password has been set yet, so the first read fails. The event list then shows how far it
    // came: the event before the import was sent and the one after it was not.
    EXPECT_FALSE(reader->Read(scene));
    EXPECT_EQ(reader->GetLastErrorID(), KFbxReader::eWrongPassword);
    EXPECT_EQ(events, std::vector<std::string>{"pre"});
    reader->GetIOSettings()->SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "sesame");
    // Cleared so that the second comparison sees the events of the successful read alone. The same
    // reader and scene are used again, so a refused password must not spoil a later attempt.
    events.clear();
    EXPECT_TRUE(reader->Read(scene));
    EXPECT_EQ(events, (std::vector<std::string>{"pre", "post"}));
    EXPECT_EQ(reader->GetObjectMap().count("Model::Lock"), 1u);
    scene->Destroy(true);
}

// A plug-in's parameter block goes to the plug-in of that name and version; a missing one is
// reported to the user.
class ParametersPlugin : public KFbxPlugin {
public:
    // Name and version together identify the plug-in. The file holds one block for "Sculpt" 2.0
    // and one for "Sculpt" 1.0, and only the first may arrive here.
    const char* GetName() const override { return "Sculpt"; }
    const char* GetVersion() const override { return "2.0"; }
    void ReadParameters(KFbxObject* parameters) override {
        // Records the object's name and its "Depth" as text. std::to_string prints a double with
        // six decimals, so a value of 3 appears as "3.000000" in the expected string.
        read.push_back(std::string(parameters->GetName()) + "=" +
                       std::to_string(parameters->FindProperty("Depth").GetDoubleValue()));
    }
    // One entry per call of ReadParameters, in the order of the calls, so a second delivery would
    // show as an extra element.
    std::vector<std::string> read;
};

TEST_P(KFbxReaderFbx6Test, PluginParametersReachTheirPluginOrAreReportedMissing) {
    TempDir dir;
    ParametersPlugin plugin;
    // The plug-in is a local variable and the manager receives just its address. It must therefore
    // be unregistered before the test returns, which happens right after the read.
    manager->RegisterPlugin(&plugin);
    auto* notification = KFbxNew<KFbxUserNotification>();
    manager->SetUserNotification(notification);
    Open(dir / "plugins.fbx", [](KFbx& fbx) {
        Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "PluginParameters", 2); });
        Block(fbx, "Objects", {}, [](KFbx& f) {
            // The same block twice with different versions: the first finds the plug-in, the
            // second has no match and must lead to the one notification entry.
            for (const char* version : {"2.0", "1.0"})
                Block(f, "PluginParameters", {"Sculpt", version}, [](KFbx& b) {
                    Block(b, "Properties60", {},
                          [](KFbx& p) { Property(p, "Depth", "double", "U", Doubles({3})); });
                });
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    EXPECT_TRUE(reader->Read(scene));
    manager->UnregisterPlugin(&plugin);
    EXPECT_EQ(plugin.read, std::vector<std::string>{"Sculpt Parameters=3.000000"});
    ASSERT_EQ(notification->GetEntryCount(), 1);
    // The entry carries a fixed summary, and the missing extension is named in its detail text.
    // The check looks for a part of that text containing both name and version.
    EXPECT_STREQ(notification->GetEntry(0)->mSummary.GetBuffer(), "Missing FBX Plug-in Extension");
    ASSERT_EQ(notification->GetEntry(0)->mDetailTexts.GetCount(), 1);
    EXPECT_NE(std::string(notification->GetEntry(0)->mDetailTexts[0]->GetBuffer())
                  .find("extension Sculpt version 1.0 that"),
              std::string::npos);
    scene->Destroy(true);
}

TEST_P(KFbxReaderFbx6Test, PropertiesSeventyBlocksNameTheirDataType) {
    TempDir dir;
    Open(dir / "p70.fbx", [](KFbx& fbx) {
        Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "Model", 1); });
        Block(fbx, "Objects", {}, [](KFbx& f) {
            Block(f, "Model", {"Model::Box", "Null"}, [](KFbx& m) {
                Block(m, "Properties70", {}, [](KFbx& p) {
                    // Written field by field because this form has four strings before the value:
                    // name, type, a further type label and the flags. A reader that expected the
                    // three of "Properties60" would take "Number" for the flags and "U" for the
                    // value.
                    p.FieldWriteBegin("Property");
                    for (const char* value : {"Extent", "double", "Number", "U"})
                        p.FieldWriteString(value);
                    p.FieldWriteDouble(3);
                    p.FieldWriteEnd();
                });
            });
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene));
    KFbxNode* box = KFbxCast<KFbxNode>(reader->GetObjectMap().at("Model::Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_DOUBLE_EQ(box->FindProperty("Extent").GetDoubleValue(), 3);
    // One number follows the strings, so no limits may be set. This also guards against counting
    // the extra string as a value.
    EXPECT_FALSE(box->FindProperty("Extent").HasMinLimit());
    scene->Destroy(true);
}

// A stereo camera's precomputed file lands in the media folder under its base name, never
// through "..".
TEST_P(KFbxReaderFbx6Test, StereoPrecompFilesStayInsideTheMediaFolder) {
    // The ASCII run returns here and passes without checking anything.
    if (!GetParam()) return;  // only binary files embed the precomputed file
    TempDir dir;
    // The file sits one folder below the temporary directory, so a name that climbs with ".." has
    // somewhere to land that the test can look at.
    std::filesystem::create_directories(dir.Path() + "/in");
    const std::string content = dir / "in/stereo.txt";
    std::ofstream(content) << "precomp";
    const std::string path = dir / "in/stereo.fbx";
    Open(path, [&](KFbx& fbx) {
        Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "Model", 1); });
        Block(fbx, "Objects", {}, [&](KFbx& f) {
            Block(f, "Model", {"Model::Rig", "CameraStereo"}, [&](KFbx& m) {
                Block(m, "Properties60", {}, [](KFbx& p) {
                    const auto text = [](const char* value) {
                        return [value](KFbx& v) { v.FieldWriteString(value); };
                    };
                    // Both the absolute and the relative name try to climb, so falling back from
                    // one to the other cannot hide the problem. "N" puts them on the camera and
                    // not on the node.
                    Property(p, "PrecompFileName", "KString", "N", text("../../escaped.txt"));
                    Property(p, "RelativePrecompFileName", "KString", "N",
                             text("../../escaped.txt"));
                });
                // The field with the content comes after the properties, so the file names are
                // already known when the bytes are reached.
                m.FieldWriteBegin("PrecompFileContent");
                m.FieldWriteEmbeddedFile(content.c_str(), "stereo.txt");
                m.FieldWriteEnd();
            });
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene));
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "in/../escaped.txt"));
    // The media folder is not spelled out here. The whole temporary tree is searched for the base
    // name instead, which shows that the file was extracted and not simply dropped.
    bool extracted = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
        extracted = extracted || entry.path().filename() == "escaped.txt";
    EXPECT_TRUE(extracted);
    scene->Destroy(true);
}

TEST_P(KFbxReaderFbx6Test, AFailedOpenLeavesTheReaderClosed) {
    TempDir dir;
    const std::string path = dir / "garbage.fbx";
    std::ofstream(path) << "not an fbx file at all";
    // A reader of its own on the stack, not the fixture's: Open expects success, and the member
    // stays null for TearDown.
    KFbxReaderFbx6 broken(manager, nullptr, 0);
    EXPECT_FALSE(broken.FileOpen((dir / "missing.fbx").c_str()));
    EXPECT_FALSE(broken.IsFileOpen());
    // Closing a reader that holds no file is an error and not a silent success, and it leaves
    // eFileNotOpened behind as the last error.
    EXPECT_FALSE(broken.FileClose());
    EXPECT_EQ(broken.GetLastErrorID(), KFbxReader::eFileNotOpened);
    KFbxStatistics statistics;
    EXPECT_FALSE(broken.GetStatistics(&statistics));
    KFbxScene* scene = KFbxScene::Create(manager, "");
    // Without an open file Read must fail for a real scene just as for a null one, and return
    // instead of crashing.
    EXPECT_FALSE(broken.Read(scene));
    EXPECT_FALSE(broken.Read(nullptr));
    scene->Destroy(true);
}

// Supplies the two values that GetParam() returns in the fixture. The lambda turns them into the
// suffixes "Binary" and "Ascii", so a failure names the file form and not an index.
INSTANTIATE_TEST_SUITE_P(Forms, KFbxReaderFbx6Test, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Binary" : "Ascii"; });

// ----- The version probe -----

// Versions other than those the field file writes: the header's and the footer's version
// (each a 32-bit little-endian number) are patched after writing.
void PatchVersion(const std::string& path, uint32_t from, uint32_t to) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Closed before the same path is opened for writing at the end of the function.
    in.close();
    // Lowest byte first. 6100 is 0x17D4 and becomes D4 17 00 00. The braces build a string of
    // exactly four characters, so the zero bytes count in the search and in the replacement.
    const auto le = [](uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
    };
    // Each match is replaced in place by four other bytes, so the length of the file and its
    // offsets stay the same. The search resumes at the spot just patched, which means that from
    // and to must differ or the loop would not end. Matches are not limited to header and footer,
    // so the test files are kept almost empty.
    for (size_t at = bytes.find(le(from)); at != std::string::npos; at = bytes.find(le(from), at))
        bytes.replace(at, 4, le(to));
    std::ofstream(path, std::ios::binary) << bytes;
}

using KFbxFbxVersionProbeTest = FbxTest;

TEST_F(KFbxFbxVersionProbeTest, TheFileVersionPicksTheReaderGeneration) {
    // The reader generation expected for a file. None means that the importer must refuse to
    // initialize at all.
    enum Kind {
        Fbx5,
        Fbx6,
        Fbx7,
        None
    };
    // "written" is the version handed to the writer, and "patched" is the one put in its place
    // afterwards, with 0 leaving the file as written. The preVersion6 column matters just for Fbx5
    // rows: at 5800 it depends on whether the file has definitions, while at 5500 it is true even
    // with them.
    const struct {
        const char* label;
        int written;
        uint32_t patched;
        bool definitions;
        Kind kind;
        bool preVersion6;
    } CASES[] = {
        {"5.5", 5800, 5500, true, Fbx5, true},
        {"5.8 with definitions", 5800, 0, true, Fbx5, false},
        {"5.8 without", 5800, 0, false, Fbx5, true},
        {"6.0", 6100, 6000, true, Fbx6, false},
        {"6.1", 6100, 0, true, Fbx6, false},
        {"7.1", 7100, 0, true, Fbx7, false},
        {"8.0", 7100, 8000, true, None, false},
    };
    TempDir dir;
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.label);
        // Each case gets its own file name from the sum of both versions plus a "d" for
        // definitions. The first row gives "probe11300d.fbx", and the two 5.8 rows, with equal
        // sums, differ by the "d".
        const std::string path =
            dir / (std::string("probe") + std::to_string(c.patched + c.written) +
                   (c.definitions ? "d" : "") + ".fbx");
        ASSERT_TRUE(WriteFbx6(
            path, true,
            [&](KFbx& fbx) {
                if (c.definitions)
                    Block(fbx, "Definitions", {}, [](KFbx& f) { ObjectType(f, "Model", 0); });
            },
            c.written));
        if (c.patched) PatchVersion(path, uint32_t(c.written), c.patched);
        KFbxImporter* importer = KFbxImporter::Create(manager, "");
        const bool initialized = importer->Initialize(path.c_str());
        // The reader is fetched only after a successful Initialize; the row that expects a refusal
        // works with a null pointer and never looks at it.
        KFbxReader* reader = initialized ? importer->GetReader() : nullptr;
        switch (c.kind) {
            case Fbx5: {
                // dynamic_cast checks the real class of the reader, which is what the probe chose.
                // The version question is asked through the reader's own file object, after it has
                // opened the file.
                auto* fbx5 = dynamic_cast<KFbxReaderFbx*>(reader);
                ASSERT_NE(fbx5, nullptr);
                EXPECT_EQ(fbx5->GetFbx()->IsPreVersion6Format(), c.preVersion6);
                break;
            }
            case Fbx6:
                EXPECT_NE(dynamic_cast<KFbxReaderFbx6*>(reader), nullptr);
                break;
            case Fbx7:
                EXPECT_NE(dynamic_cast<KFbxReaderFbx7*>(reader), nullptr);
                break;
            case None:
                EXPECT_FALSE(initialized);
                break;
        }
        importer->Destroy();
    }
    // A file that the FBX 7 writers of other makers wrote.
    const char* const packaged = "/usr/share/assimp/models/FBX/box.fbx";
    // The sample is optional: on a machine without that package the test ends here and counts as
    // passed.
    if (!std::filesystem::exists(packaged)) return;
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    ASSERT_TRUE(importer->Initialize(packaged));
    EXPECT_NE(dynamic_cast<KFbxReaderFbx7*>(importer->GetReader()), nullptr);
    importer->Destroy();
}

// ----- Shared block readers -----

TEST(KFbxReaderFbxShared, PolygonVertexIndicesAreCheckedAgainstTheControlPoints) {
    // These tests use plain TEST without the fixture, so each one that needs a manager creates and
    // destroys its own.
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    TempDir dir;
    // The last corner of a polygon is stored as -index - 1, which marks the end of the polygon.
    // {0, 1, -3, 2, 3, -1} is therefore the triangles 0 1 2 and 2 3 0. With four control points,
    // -5 stands for point 4 and is one too far, as is a plain 4. INT_MIN stands for 2147483647. An
    // empty list is valid and gives no polygons.
    const struct {
        std::vector<int32_t> indices;
        bool accepted;
        int polygons;
    } CASES[] = {
        {{0, 1, -3, 2, 3, -1}, true, 2}, {{0, 1, -5}, false, 0}, {{0, 4, -2}, false, 0},
        {{0, 1, INT_MIN}, false, 0},     {{}, true, 0},
    };
    for (const auto& c : CASES) {
        const std::string path = dir / "indices.fbx";
        ASSERT_TRUE(WriteFbx6(path, true, [&](KFbx& fbx) {
            fbx.FieldWriteBegin("PolygonVertexIndex");
            for (int32_t value : c.indices) fbx.FieldWriteInt(value);
            fbx.FieldWriteEnd();
        }));
        KFbx fbx;
        // Opened without a reader: the block readers under test are static functions that work on
        // the field file alone.
        ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, false, true, nullptr));
        KFbxMesh* mesh = KFbxMesh::Create(manager, "m");
        // Has to happen before the indices are read, because this count is the limit they are
        // checked against.
        mesh->InitControlPoints(4);
        EXPECT_EQ(KFbxReaderFbx::ReadMeshPolygonVertexIndex(fbx, *mesh), c.accepted);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
        // Corner 2 of the second triangle was stored as -1 and must come back as point 0.
        if (c.polygons == 2) EXPECT_EQ(mesh->GetPolygonVertex(1, 2), 0);
        // The file is closed within each round because the next round writes to the same path.
        fbx.ProjectClose();
        mesh->Destroy();
    }
    manager->Destroy();
}

TEST(KFbxReaderFbxShared, ModeNamesAndLightBlocks) {
    // One list serves two parsers, so each text has an expected result for both. A text that a
    // parser does not know falls back to 4 as NURBS type and to 0 as reference mode, as the empty
    // string shows.
    const struct {
        const char* text;
        int nurb;
        int reference;
    } NAMES[] = {{"bspline", 3, 0},       {"Linear", 4, 0}, {"Index", 4, 1},
                 {"IndexToDirect", 4, 2}, {"", 4, 0},       {"BezierQuadric", 1, 0}};
    TempDir dir;
    const std::string path = dir / "names.fbx";
    ASSERT_TRUE(WriteFbx6(path, false, [&](KFbx& fbx) {
        fbx.FieldWriteBegin("Types");
        for (const auto& name : NAMES) fbx.FieldWriteString(name.text);
        fbx.FieldWriteEnd();
        fbx.FieldWriteIntNamed("LightTypeVersion", 201);
        fbx.FieldWriteDoubleNamed("Intensity", 50);
        fbx.FieldWriteIntNamed("LightType", 2);
        fbx.FieldWriteIntNamed("CastLight", 1);
    }));
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, false, true, nullptr));
    ASSERT_TRUE(fbx.FieldReadBegin("Types"));
    // ParseNurbType takes the next value from the open "Types" field, while ParseReferenceMode is
    // handed the text. The loop must therefore follow the order in which the names were written,
    // and a skipped call would shift all later rows.
    for (const auto& name : NAMES) {
        SCOPED_TRACE(name.text);
        EXPECT_EQ(KFbxReaderFbx::ParseNurbType(fbx), name.nurb);
        EXPECT_EQ(KFbxReaderFbx::ParseReferenceMode(name.text), name.reference);
    }
    fbx.FieldReadEnd();
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxLight* light = KFbxLight::Create(manager, "lamp");
    // The light's own starting value is kept for comparison. The file offers an intensity of 50,
    // and under version 201 that must not reach the light.
    const double intensity = light->Intensity.GetDoubleValue();
    // Version 201 reads only the type and whether the light casts.
    EXPECT_TRUE(KFbxReaderFbx::ReadLight(fbx, *light));
    EXPECT_EQ(light->LightType.GetIntValue(), 2);
    EXPECT_TRUE(light->CastLight.GetBoolValue());
    EXPECT_EQ(light->Intensity.GetDoubleValue(), intensity);
    fbx.ProjectClose();
    light->Destroy();
    manager->Destroy();
}

TEST(KFbxReaderFbxShared, RotationSpaceWithoutBlockIsActiveWithNoValues) {
    TempDir dir;
    const std::string path = dir / "limits.fbx";
    ASSERT_TRUE(WriteFbx6(path, false, [](KFbx& fbx) {
        fbx.FieldWriteBegin("ROTATIONSPACE");
        fbx.FieldWriteEnd();
    }));
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, false, true, nullptr));
    KFbxRotationSpace space;
    // A marker value set in advance: with no block to read from, the reader must leave it as it is
    // while still switching the limits on.
    space.mAxisLength = 9;
    EXPECT_TRUE(KFbxReaderFbx::ReadLimits(fbx, space));
    EXPECT_TRUE(space.mActive);
    EXPECT_EQ(space.mAxisLength, 9);
    fbx.ProjectClose();

    const std::string withMin = dir / "min.fbx";
    ASSERT_TRUE(WriteFbx6(withMin, true, [](KFbx& f) {
        Block(f, "ROTATIONSPACE", {}, [](KFbx& b) {
            b.FieldWriteBegin("MIN");
            for (double v : {-10.0, -20.0, -30.0}) b.FieldWriteDouble(v);
            b.FieldWriteEnd();
        });
    }));
    KFbx second;
    ASSERT_TRUE(second.ProjectOpen(withMin.c_str(), nullptr, false, true, nullptr));
    KFbxRotationSpace limits;
    KFbxReaderFbx::ReadLimits(second, limits);
    EXPECT_EQ(limits.mMax[2], -30);
    second.ProjectClose();
}

// Each "TW" with a block gives the set a warp under its id, a repeated id replaces the earlier
// warp, a "TW" without a block adds nothing; the set lets go of its warps afterwards.
TEST(KFbxReaderFbxShared, TimeWarpsAreKeptByIdAndARepeatedIdReplacesTheWarp) {
    TempDir dir;
    const std::string path = dir / "warps.fbx";
    ASSERT_TRUE(WriteFbx6(path, false, [](KFbx& fbx) {
        Block(fbx, "TimeWarps", {}, [](KFbx& f) {
            f.FieldWriteIntNamed("Version", 100);
            // The id 7 appears twice with different values, 1 and 5. The later one must be found
            // in the set, and the set must hold two entries, not three.
            const std::pair<int, float> WARPS[] = {{7, 1.0f}, {3, 2.0f}, {7, 5.0f}};
            for (const auto& [id, value] : WARPS) {
                f.FieldWriteBegin("TW");
                f.FieldWriteInt(id);
                f.FieldWriteBlockBegin();
                // The curve node is built only to be written: once FbxStore has put it between the
                // block's braces it is destroyed here, and the reader creates nodes of its own.
                KFCurveNode* warp = QOR::Test::MakeLeaf("Warp", QOR::Test::MakeCurve({{0, value}}));
                warp->FbxStore(&f);
                KFCurveNode::Destroy(warp);
                f.FieldWriteBlockEnd();
                f.FieldWriteEnd();
            }
            // An id without a block carries no curve, so a lookup of 9 must give null afterwards.
            f.FieldWriteBegin("TW");
            f.FieldWriteInt(9);
            f.FieldWriteEnd();
        });
    }));
    KFbx fbx;
    ASSERT_TRUE(fbx.ProjectOpen(path.c_str(), nullptr, false, true, nullptr));
    KFbxTimeWarpSet set;
    EXPECT_TRUE(KFbxReaderFbx::ReadTimeWarps(fbx, set));
    fbx.ProjectClose();
    ASSERT_EQ(set.mMap.GetCount(), 2);
    // The map hands back an untyped pointer, and the cast relies on ReadTimeWarps storing curve
    // nodes in it.
    auto* seven = static_cast<KFCurveNode*>(set.mMap.Find(7));
    ASSERT_NE(seven, nullptr);
    ASSERT_NE(seven->GetCurve(), nullptr);
    EXPECT_FLOAT_EQ(seven->GetCurve()->KeyGetValue(0), 5.0f);
    EXPECT_EQ(set.mMap.Find(9), nullptr);
    // The set owns nothing by itself after reading: this call releases the warps and empties the
    // map, so a set that was filled has to be passed through it.
    KFbxReaderFbx::ReleaseTimeWarps(set);
    EXPECT_EQ(set.mMap.GetCount(), 0);
}

// ----- Every object kind -----

void Ints(KFbx& fbx, const char* name, const std::vector<int>& values) {
    // All numbers become values of one field, which is how FBX 6 stores arrays such as
    // "PolygonVertexIndex"; the field's length is the length of the array.
    fbx.FieldWriteBegin(name);
    for (int value : values) fbx.FieldWriteInt(value);
    fbx.FieldWriteEnd();
}

void Reals(KFbx& fbx, const char* name, const std::vector<double>& values) {
    // The counterpart for doubles. The number of values is up to the caller, and some fixtures
    // pass one too many or too few on purpose.
    fbx.FieldWriteBegin(name);
    for (double value : values) fbx.FieldWriteDouble(value);
    fbx.FieldWriteEnd();
}

// One layer element with its block; more fields through body.
void Element(KFbx& fbx, const char* name, int version, const char* mapping, const char* reference,
             const Body& body) {
    fbx.FieldWriteBegin(name);
    // The element's number among those of the same kind. It is 0 for each element written here, so
    // layer entries find it with a typed index of 0, and an entry asking for 1 finds nothing.
    fbx.FieldWriteInt(0);
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", version);
    // The prefix is cut off on reading: the mesh test expects the normals to be called
    // "LayerElementNormal".
    fbx.FieldWriteStringNamed("Name", (std::string("Element::") + name).c_str());
    fbx.FieldWriteStringNamed("MappingInformationType", mapping);
    fbx.FieldWriteStringNamed("ReferenceInformationType", reference);
    body(fbx);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// An entry holds no data. It points to an element by kind and number, so the same element can be
// named by several layers.
void LayerEntry(KFbx& fbx, const char* type, int typedIndex) {
    Block(fbx, "LayerElement", {}, [&](KFbx& e) {
        e.FieldWriteStringNamed("Type", type);
        e.FieldWriteIntNamed("TypedIndex", typedIndex);
    });
}

// The number is stated by the caller and written as it is, gaps included; one of the faulty
// fixtures uses 3 without the layers before it.
void Layer(KFbx& fbx, int number, const std::vector<std::pair<const char*, int>>& entries) {
    fbx.FieldWriteBegin("Layer");
    fbx.FieldWriteInt(number);
    fbx.FieldWriteBlockBegin();
    for (const auto& [type, index] : entries) LayerEntry(fbx, type, index);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Lists each type with a count of 1, however many objects follow. The rich scene writes eleven
// models under one such entry and they are all read, so the count does not limit the reading.
void Definitions(KFbx& fbx, const std::vector<const char*>& types) {
    Block(fbx, "Definitions", {}, [&](KFbx& f) {
        for (const char* type : types) ObjectType(f, type, 1);
    });
}

// A unit quad (two triangles over four points) with normals, UVs and colours, a material and
// textures on the diffuse and emissive channels, a shape and one legacy link.
void QuadMesh(KFbx& m) {
    // Thirteen numbers: four points of three coordinates and a stray 9, which is not enough for a
    // fifth point and must be ignored.
    Reals(m, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 9});
    // Two triangles that share a diagonal. -3 closes the first at point 2 and -4 closes the second
    // at point 3, giving 0 1 2 and 0 2 3.
    Ints(m, "PolygonVertexIndex", {0, 1, -3, 0, 2, -4});
    // These numbers are positions in the list of polygon corners, not control points. The list
    // above has six entries, so 0 to 5 are allowed.
    Ints(m, "Edges", {0, 1, 2, 4});
    const auto normals = [](KFbx& e) { Reals(e, "Normals", {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}); };
    Element(m, "LayerElementNormal", 101, "ByVertice", "Direct", normals);
    // Four pairs are shared by six corners through the index list. Its last entry, 3, is the one
    // that the mesh test looks up at position 5.
    Element(m, "LayerElementUV", 101, "ByPolygonVertex", "IndexToDirect", [](KFbx& e) {
        Reals(e, "UV", {0, 0, 1, 0, 1, 1, 0, 1});
        Ints(e, "UVIndex", {0, 1, 2, 0, 2, 3});
    });
    Element(m, "LayerElementEmissiveUV", 101, "ByPolygonVertex", "Direct", [](KFbx& e) {
        Reals(e, "UV", {0.5, 0.5});
    });
    // Two colours of four components each, spread over the four points in turn by the index list.
    // The test expects the direct array to keep two entries and not be expanded to four.
    Element(m, "LayerElementColor", 101, "ByVertice", "IndexToDirect", [](KFbx& e) {
        Reals(e, "Colors", {1, 0, 0, 1, 0, 1, 0, 1});
        Ints(e, "ColorIndex", {0, 1, 0, 1});
    });
    Element(m, "LayerElementMaterial", 101, "AllSame", "IndexToDirect",
            [](KFbx& e) { Ints(e, "Materials", {0}); });
    Element(m, "LayerElementTexture", 101, "AllSame", "IndexToDirect", [](KFbx& e) {
        e.FieldWriteStringNamed("BlendMode", "Modulate");
        // Outside the range 0 to 1 on purpose; the test expects the texture layer to hold 1.
        e.FieldWriteDoubleNamed("TextureAlpha", 1.5);
        Ints(e, "TextureId", {0});
    });
    Element(m, "LayerElementEmissive_Textures", 101, "AllSame", "IndexToDirect",
            [](KFbx& e) { Ints(e, "TextureId", {0}); });
    // Joins the elements above into the first layer. Both the diffuse and the emissive channel
    // have a texture entry and UVs of their own, so the test can check that the channels are kept
    // apart.
    Layer(m, 0,
          {{"LayerElementNormal", 0},
           {"LayerElementUV", 0},
           {"LayerElementColor", 0},
           {"LayerElementMaterial", 0},
           {"LayerElementTexture", 0},
           {"LayerElementEmissive_Textures", 0},
           {"LayerElementEmissiveUV", 0}});
    // A second layer naming a normal that is not there, and the shared material.
    Layer(m, 1, {{"LayerElementNormal", 1}, {"LayerElementMaterial", 0}});
    // A shape stores differences and only for the points it lists. Point 2 lies at (1, 1, 0) and
    // is moved by (0, 1, 0), so its y becomes 2. Its normal (0, 0, 1) plus (1, 0, 0) gets an x of
    // 1. Points that are not listed keep the position of the mesh.
    Block(m, "Shape", {"Shape::Smile"}, [](KFbx& s) {
        Ints(s, "Indexes", {2});
        Reals(s, "Vertices", {0, 1, 0});
        Reals(s, "Normals", {1, 0, 0});
    });
}

// A curve node "name" with channels X, Y, Z keyed at 0 s and 1 s.
void Keyed(KFbx& fbx, const char* name, double from, double to) {
    // Only X really moves, from the first value to the second; Y and Z get a single key of 0. The
    // node is a temporary that is stored into the current block and destroyed again right away.
    KFCurveNode* node = QOR::Test::MakeCompound(
        name, nullptr, 0,
        {QOR::Test::MakeCurve({{0, float(from)}, {1, float(to)}}),
         QOR::Test::MakeCurve({{0, 0.0f}}), QOR::Test::MakeCurve({{0, 0.0f}})});
    node->FbxStore(&fbx);
    KFCurveNode::Destroy(node);
}

// Writes a take of one second in which the box moves along x up to the given value. That value is
// the sole difference between the two takes of the rich scene, which lets the test tell whose
// curves landed in which stack.
void Take(KFbx& fbx, const char* name, double to) {
    Block(fbx, "Take", {name}, [&](KFbx& t) {
        t.FieldWriteBegin("LocalTime");
        t.FieldWriteTime(KTime(0));
        t.FieldWriteTime(QOR::Test::Sec(1));
        t.FieldWriteEnd();
        Block(t, "LayerNames", {}, [](KFbx& l) {
            l.FieldWriteBegin("LN");
            l.FieldWriteInt(0);
            l.FieldWriteString("Base");
            l.FieldWriteEnd();
        });
        Block(t, "TimeWarps", {}, [](KFbx& w) {
            w.FieldWriteBegin("TW");
            w.FieldWriteInt(1);
            w.FieldWriteBlockBegin();
            KFCurveNode* warp = QOR::Test::MakeLeaf("Warp", QOR::Test::MakeCurve({{0, 0.0f}}));
            warp->FbxStore(&w);
            KFCurveNode::Destroy(warp);
            w.FieldWriteBlockEnd();
            w.FieldWriteEnd();
        });
        Block(t, "Model", {"Model::Box"}, [&](KFbx& m) {
            Block(m, "Channel", {"Transform"}, [&](KFbx& c) { Keyed(c, "T", 0, to); });
        });
        // The keys hold camera numbers counted from 1 in the order of the switcher's name list:
        // first camera 1, then camera 2. The reader has to translate them, because the scene may
        // list its cameras in another order.
        Block(t, "Model", {"Model::Camera Switcher"}, [](KFbx& m) {
            KFCurveNode* index =
                QOR::Test::MakeLeaf("Camera Index", QOR::Test::MakeCurve({{0, 1.0f}, {1, 2.0f}}));
            index->FbxStore(&m, false, false);
            KFCurveNode::Destroy(index);
        });
        // Objects that were never read are passed over.
        Block(t, "Model", {"Model::Nobody"}, [](KFbx& m) { Keyed(m, "T", 0, 1); });
    });
}

// One object of each kind that the reader knows how to build, with values chosen to be recognised
// again in two tests. The first of them checks node attributes and geometry, the second materials,
// deformers, poses, constraints and takes.
void RichScene(KFbx& fbx) {
    Definitions(fbx, {"Model", "Geometry", "Material", "Texture", "Video", "Deformer", "Pose",
                      "Constraint", "SceneInfo"});
    Block(fbx, "Objects", {}, [](KFbx& f) {
        Block(f, "Model", {"Model::Nil", "Null"}, [](KFbx& m) {
            Block(m, "Properties", {}, [](KFbx& p) { p.FieldWriteDoubleNamed("Size", 7); });
        });
        // The colour sits in a "Properties" block, while the reach value is a plain field of the
        // model. The marker has to be put together from both places.
        Block(f, "Model", {"Model::Reach", "IKEffector"}, [](KFbx& m) {
            Block(m, "Properties", {}, [](KFbx& p) { Reals(p, "Color", {0, 0, 1}); });
            m.FieldWriteDoubleNamed("IKReachTranslation", 40);
        });
        // No "Properties" block here. The colour can be found only as the default of the channel
        // "Y", so green is expected to be 1.
        Block(f, "Model", {"Model::Old", "FKEffector"}, [](KFbx& m) {
            Block(m, "Channel", {"Channel::Color"}, [](KFbx& c) {
                Block(c, "Channel", {"Y"}, [](KFbx& y) { y.FieldWriteDoubleNamed("Default", 1); });
            });
        });
        // The size in this older field is a fraction: 0.5 has to arrive as 50 on the skeleton.
        Block(f, "Model", {"Model::Bone", "LimbNode"},
              [](KFbx& m) { m.FieldWriteDoubleNamed("Size", 0.5); });
        Block(f, "Model", {"Model::Arm", "Limb"}, [](KFbx& m) {
            m.FieldWriteDoubleNamed("LimbLength", 3);
            Block(m, "Properties", {}, [](KFbx& p) { Reals(p, "Color", {1, 0, 0}); });
        });
        Block(f, "Model", {"Model::Cam", "Camera"}, [](KFbx& m) {
            Reals(m, "Position", {1, 2, 3});
            m.FieldWriteIntNamed("ShowAudio", 1);
        });
        Block(f, "Model", {"Model::CamB", "CameraStereo"}, [](KFbx&) {});
        // Version 202 makes the reader take the intensity from the block, in contrast to version
        // 201 in the light test above, where the same field is passed over.
        Block(f, "Model", {"Model::Lamp", "Light"}, [](KFbx& m) {
            m.FieldWriteIntNamed("LightTypeVersion", 202);
            m.FieldWriteDoubleNamed("Intensity", 50);
            m.FieldWriteIntNamed("LightType", 1);
        });
        // The names are listed with CamB first, whereas the scene gets Cam before CamB. This
        // crossed order is what makes the translation of camera numbers visible in the animation
        // test.
        Block(f, "Model", {"Model::Camera Switcher", "CameraSwitcher"}, [](KFbx& m) {
            m.FieldWriteIntNamed("CameraId", 1);
            m.FieldWriteBegin("CameraIndexName");
            m.FieldWriteString("Model::CamB");
            m.FieldWriteString("Model::Cam");
            m.FieldWriteEnd();
        });
        Block(f, "Model", {"Model::Look", "Optical"}, [](KFbx&) {});
        Block(f, "Model", {"Model::Box", "Mesh"}, [](KFbx& m) {
            QuadMesh(m);
            // The older way to bind a mesh to a bone, written inside the mesh itself. It leads to
            // a second skin beside the one described by the "Deformer" objects.
            Block(m, "Link", {"Model::Bone"}, [](KFbx& l) {
                Ints(l, "Indexes", {0, 1});
                Reals(l, "Weights", {1, 0.5});
            });
        });
        Block(f, "Geometry", {"Geometry::Grid", "Nurb"}, [](KFbx& g) {
            Ints(g, "NurbOrder", {2, 2});
            g.FieldWriteBegin("Form");
            g.FieldWriteString("open");
            g.FieldWriteString("Open");
            g.FieldWriteEnd();
            Ints(g, "Dimensions", {2, 2});
            // Four points of four numbers each, the last being the weight, to fill the 2 by 2 grid
            // stated above them.
            Reals(g, "Points", {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1});
            Ints(g, "MultiplicityU", {1, 1});
            // Order 2 with two points needs 2 + 2 = 4 knots. The fifth number is surplus and must
            // not be stored.
            Reals(g, "KnotVectorU", {0, 0, 1, 1, 5});
        });
        Block(f, "Geometry", {"Geometry::Quad", "Patch"}, [](KFbx& g) {
            g.FieldWriteBegin("PatchType");
            g.FieldWriteString("bspline");
            g.FieldWriteString("Linear");
            g.FieldWriteEnd();
            Ints(g, "Dimensions", {2, 2});
            // A patch gives three coordinates per point and no weight. The test expects the fourth
            // component to be filled in as 1.
            Reals(g, "Points", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
        });
        // Uses names that have to be converted: "Opacity" 0.25 becomes a TransparencyFactor of 1 -
        // 0.25 = 0.75, and "Diffuse" is found again as "DiffuseColor".
        Block(f, "Material", {"Material::Red", ""}, [](KFbx& m) {
            m.FieldWriteIntNamed("Version", 101);
            m.FieldWriteStringNamed("ShadingModel", "blinn");
            Block(m, "Properties60", {}, [](KFbx& p) {
                Property(p, "Opacity", "double", "", Doubles({0.25}));
                Property(p, "Diffuse", "ColorRGB", "", Doubles({1, 0, 0}));
            });
        });
        Block(f, "Texture", {"Texture::Wood", ""}, [](KFbx& t) {
            t.FieldWriteStringNamed("FileName", "/textures/wood.png");
            Reals(t, "ModelUVTranslation", {0.5, 0.25});
            Ints(t, "Cropping", {1, 2, 3, 4});
            t.FieldWriteStringNamed("Texture_Alpha_Source", "Alpha_Black");
        });
        Block(f, "Deformer", {"Deformer::Skin", "Skin"},
              [](KFbx& d) { d.FieldWriteDoubleNamed("Link_DeformAcuracy", 25); });
        // Index 99 does not exist on a mesh of four points, and the fourth weight has no index to
        // go with. Points 0 and 3 remain, so the cluster must end up with two entries.
        Block(f, "Deformer", {"Deformer::Hips", "Cluster"}, [](KFbx& d) {
            d.FieldWriteStringNamed("Mode", "total1");
            Ints(d, "Indexes", {0, 3, 99});
            Reals(d, "Weights", {0.5, 1, 1, 7});
            Reals(d, "Transform", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        });
        Block(f, "Pose", {"Pose::Bind", "BindPose"}, [](KFbx& p) {
            // Announces three nodes, writes two, and one of those names a model that does not
            // exist. The pose must hold a single entry.
            p.FieldWriteIntNamed("NbPoseNodes", 3);
            for (const char* node : {"Model::Box", "Model::Nobody"})
                Block(p, "PoseNode", {}, [&](KFbx& n) {
                    n.FieldWriteStringNamed("Node", node);
                    n.FieldWriteIntNamed("Local", 1);
                });
        });
        Block(f, "Constraint", {"Constraint::Hold", "Parent-Child"},
              [](KFbx& c) { c.FieldWriteIntNamed("Version", 101); });
        Block(f, "Constraint", {"Constraint::Rig", "Character"}, [](KFbx& c) {
            c.FieldWriteIntNamed("CHARACTERIZE", 1);
            // Two links in one group become consecutive members of the spine. The second one, with
            // offset 2, is looked up in the test as element 1 of that group.
            Block(c, "SPINE", {}, [](KFbx& s) {
                for (double offset : {1.0, 2.0})
                    Block(s, "LINK", {""},
                          [&](KFbx& l) { l.FieldWriteDoubleNamed("TOFFSETX", offset); });
            });
        });
        Block(f, "SceneInfo", {"SceneInfo::GlobalInfo", "userdata"}, [](KFbx& s) {
            Block(s, "MetaData", {}, [](KFbx& m) { m.FieldWriteStringNamed("Title", "Rich"); });
        });
    });
    Block(fbx, "Connections", {}, [](KFbx& f) {
        for (const char* model :
             {"Model::Nil", "Model::Reach", "Model::Old", "Model::Bone", "Model::Arm", "Model::Cam",
              "Model::CamB", "Model::Lamp", "Model::Camera Switcher", "Model::Look", "Model::Box"})
            Connect(f, {"OO", model, "Model::Scene"});
        // These lines are followed in order, and the chain for the skin runs from the inside out:
        // skin to mesh, cluster to skin, bone to cluster. The material and the texture hang
        // directly on the model.
        Connect(f, {"OO", "Material::Red", "Model::Box"});
        Connect(f, {"OO", "Texture::Wood", "Model::Box"});
        Connect(f, {"OO", "Deformer::Skin", "Model::Box"});
        Connect(f, {"OO", "Deformer::Hips", "Deformer::Skin"});
        Connect(f, {"OO", "Model::Bone", "Deformer::Hips"});
    });
    Block(fbx, "Takes", {}, [](KFbx& t) {
        t.FieldWriteStringNamed("Current", "Walk");
        Take(t, "Walk", 4);
        Take(t, "Run", 8);
    });
}

// Looks for the text as part of a line and does not care about its position, so callers can pass
// just the characteristic words of a message.
bool Logged(const Test::LogListener& log, const char* text) {
    for (const std::string& line : log.lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_P(KFbxReaderFbx6Test, ReadsEveryAttributeKindAndGeometry) {
    TempDir dir;
    Open(dir / "rich.fbx", RichScene);
    // Called before Read so that the take list is filled from the file; without a summary this
    // needs the scan of the main section.
    ASSERT_TRUE(reader->GetReadOptions(true));
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
    KFbxNode* root = scene->GetRootNode();
    // Finds a direct child of the scene's root and puts the name into the failure message, so a
    // missing node can be told from a wrong attribute.
    const auto node = [&](const char* name) {
        KFbxNode* found = root->FindChild(name, false);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    EXPECT_DOUBLE_EQ(KFbxCast<KFbxNull>(node("Nil")->GetNodeAttribute())->Size.GetDoubleValue(), 7);
    auto* reach = KFbxCast<KFbxMarker>(node("Reach")->GetNodeAttribute());
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(reach->GetType(), KFbxMarker::eIK_EFFECTOR);
    EXPECT_DOUBLE_EQ(reach->GetIKReachTranslation(), 40);
    EXPECT_DOUBLE_EQ(Double3(reach->Color).mData[2], 1);
    auto* old = KFbxCast<KFbxMarker>(node("Old")->GetNodeAttribute());
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->GetType(), KFbxMarker::eFK_EFFECTOR);
    EXPECT_DOUBLE_EQ(Double3(old->Color).mData[1], 1) << "from the legacy colour channel";
    auto* bone = KFbxCast<KFbxSkeleton>(node("Bone")->GetNodeAttribute());
    ASSERT_NE(bone, nullptr);
    EXPECT_DOUBLE_EQ(bone->Size.GetDoubleValue(), 50);
    auto* arm = KFbxCast<KFbxSkeleton>(node("Arm")->GetNodeAttribute());
    ASSERT_NE(arm, nullptr);
    EXPECT_DOUBLE_EQ(arm->LimbLength.GetDoubleValue(), 3);
    EXPECT_DOUBLE_EQ(arm->GetLimbNodeColor().mRed, 1);
    EXPECT_DOUBLE_EQ(arm->GetLimbNodeColor().mGreen, 0);
    KFbxCamera* cam = node("Cam")->GetCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_DOUBLE_EQ(Double3(cam->Position).mData[1], 2);
    EXPECT_DOUBLE_EQ(Double3(cam->AudioColor).mData[1], 1) << "absent: green";
    EXPECT_TRUE(cam->ShowAudio.GetBoolValue());
    EXPECT_NE(KFbxCast<KFbxCameraStereo>(node("CamB")->GetNodeAttribute()), nullptr);
    KFbxLight* lamp = node("Lamp")->GetLight();
    ASSERT_NE(lamp, nullptr);
    EXPECT_DOUBLE_EQ(lamp->Intensity.GetDoubleValue(), 50);
    EXPECT_EQ(lamp->LightType.GetIntValue(), 1);
    EXPECT_NE(KFbxCast<KFbxOpticalReference>(node("Look")->GetNodeAttribute()), nullptr);
    // The switcher is not looked up among the nodes but in the camera settings of the scene, where
    // the reader moves it.
    KFbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings()->GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(0), "CamB");

    // The mesh with its layers.
    KFbxMesh* mesh = node("Box")->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 4) << "the trailing value is not read";
    EXPECT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetMeshEdgeCount(), 4);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    const KFbxLayer* layer = mesh->GetLayer(0);
    ASSERT_NE(layer->GetNormals(), nullptr);
    EXPECT_STREQ(layer->GetNormals()->GetName(), "LayerElementNormal");
    ASSERT_NE(layer->GetUVs(), nullptr);
    EXPECT_EQ(layer->GetUVs()->GetIndexArray().GetAt(5), 3);
    ASSERT_NE(layer->GetVertexColors(), nullptr);
    // Two colours were written for four points, and the index array does the sharing.
    EXPECT_EQ(layer->GetVertexColors()->GetDirectArray().GetCount(), 2);
    ASSERT_NE(layer->GetMaterials(), nullptr);
    // A layer owns its elements: the second layer holds a copy.
    ASSERT_NE(mesh->GetLayer(1)->GetMaterials(), nullptr);
    EXPECT_EQ(mesh->GetLayer(1)->GetMaterials()->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(mesh->GetLayer(1)->GetNormals(), nullptr) << "no second normal element";
    const KFbxLayerElementTexture* diffuse = layer->GetTextures(KFbxLayerElement::KindDiffuse);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->GetAlpha(), 1.0) << "1.5 is kept within 0 to 1";
    EXPECT_NE(layer->GetTextures(KFbxLayerElement::KindEmissive), nullptr);
    EXPECT_NE(layer->GetUVs(KFbxLayerElement::KindEmissive), nullptr);
    // The shape moves point 2 up by one and turns its normal.
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    const KFbxShape* smile = mesh->GetShape(0);
    // 1 from the mesh point plus 1 from the shape. The next line looks at point 1, which the shape
    // does not list and which must not have moved.
    EXPECT_EQ(smile->GetControlPoints()[2].mData[1], 2.0);
    EXPECT_EQ(smile->GetControlPoints()[1].mData[1], 0.0);
    ASSERT_NE(smile->GetLayer(0), nullptr);
    EXPECT_EQ(smile->GetLayer(0)->GetNormals()->GetDirectArray().GetAt(2).mData[0], 1.0);

    // NURBS and patch.
    const auto geometry = [&](const KFbxClassId& classId) {
        return scene->RootProperty.GetSrcObject(classId, 0);
    };
    auto* nurb = KFbxCast<KFbxNurb>(geometry(KFbxNurb::ClassId));
    ASSERT_NE(nurb, nullptr);
    EXPECT_EQ(nurb->GetControlPointsCount(), 4);
    EXPECT_EQ(nurb->GetUKnotVector()[3], 1.0) << "knots beyond the count are ignored";
    auto* patch = KFbxCast<KFbxPatch>(geometry(KFbxPatch::ClassId));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetPatchUType(), 3);
    // The file gave (1, 1, 0); the 1 at the end was added by the reader.
    EXPECT_EQ(patch->GetControlPoints()[3], KFbxVector4(1, 1, 0, 1));
}

TEST_P(KFbxReaderFbx6Test, ReadsMaterialsDeformersRigsAndTakes) {
    TempDir dir;
    Open(dir / "rich.fbx", RichScene);
    ASSERT_TRUE(reader->GetReadOptions(true));
    // "Run" is imported two seconds later.
    KBaseArray<KFbxTakeInfo*>& takes = *reader->GetTakeInfo();
    // The offset must be set between reading the options, which creates the take entries, and
    // Read, which applies it. "Walk" is left alone so that the two takes can be compared.
    for (int i = 0; i < takes.GetCount(); ++i)
        if (takes[i]->mName == KString("Run")) takes[i]->mImportOffset = QOR::Test::Sec(2);
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
    const auto switcher = [](KFbxScene* s) {
        return s->GetGlobalCameraSettings()->GetCameraSwitcher();
    };
    auto* red =
        KFbxCast<KFbxSurfacePhong>(scene->RootProperty.GetSrcObject(KFbxSurfacePhong::ClassId, 0));
    ASSERT_NE(red, nullptr) << "blinn is a Phong material";
    EXPECT_STREQ(red->ShadingModel.GetStringValue().GetBuffer(), "blinn");
    EXPECT_DOUBLE_EQ(red->FindProperty("TransparencyFactor").GetDoubleValue(), 0.75);
    EXPECT_DOUBLE_EQ(Double3(red->FindProperty("DiffuseColor")).mData[0], 1);
    auto* wood = KFbxCast<KFbxTexture>(scene->RootProperty.GetSrcObject(KFbxTexture::ClassId, 0));
    ASSERT_NE(wood, nullptr);
    // The two values of "ModelUVTranslation" fill the first two components.
    EXPECT_EQ(wood->GetUVTranslation()[0], 0.5);
    EXPECT_EQ(wood->GetUVTranslation()[1], 0.25);
    EXPECT_EQ(wood->GetAlphaSource(), 2);
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GetDocumentInfo()->mTitle, KString("Rich"));

    // The skin from the file holds its cluster; index 99 (no such point) and the index
    // without weight are dropped.
    KFbxMesh* mesh = scene->GetRootNode()->FindChild("Box", false)->GetMesh();
    KFbxSkin* skin = nullptr;
    // The scene holds two skins, this one and the one made from the mesh's "Link" block, and their
    // order is not relied upon. The search therefore goes by name.
    for (int i = 0; i < scene->RootProperty.GetSrcObjectCount(KFbxSkin::ClassId); ++i) {
        auto* candidate =
            static_cast<KFbxSkin*>(scene->RootProperty.GetSrcObject(KFbxSkin::ClassId, i));
        if (std::strcmp(candidate->GetName(), "Skin") == 0) skin = candidate;
    }
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetDeformAccuracy(), 25.0);
    ASSERT_GE(skin->GetClusterCount(), 1);
    const KFbxCluster* hips = skin->GetCluster(0);
    EXPECT_EQ(hips->GetLinkMode(), KFbxCluster::eTOTAL1);
    // Of the indexes 0, 3 and 99 the last is dropped, and the log has to mention the cluster that
    // it belonged to.
    EXPECT_EQ(hips->GetControlPointIndicesCount(), 2);
    EXPECT_TRUE(Logged(log, "Hips")) << "the dropped index is reported";
    // The legacy link of the mesh block made a skin of its own there, before the file's skin
    // was connected.
    ASSERT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 2);
    auto* linked = static_cast<KFbxSkin*>(mesh->GetDeformer(0, KFbxDeformer::eSKIN));
    ASSERT_EQ(linked->GetClusterCount(), 1);
    // The link name keeps its "Model::" prefix, unlike the camera names of the switcher, which
    // lose it.
    EXPECT_STREQ(linked->GetCluster(0)->GetLinkName(), "Model::Bone");
    // The bind pose holds the one node that exists, the character its spine links.
    ASSERT_EQ(scene->GetPoseCount(), 1);
    EXPECT_EQ(scene->GetPose(0)->GetCount(), 1);
    EXPECT_TRUE(scene->GetPose(0)->IsBindPose());
    ASSERT_EQ(scene->GetCharacterCount(), 1);
    auto* rig = KFbxCast<KFbxCharacter>(scene->GetCharacter(0));
    ASSERT_NE(rig, nullptr);
    // Asks KFbxCharacter for the second member of the spine group instead of writing out its
    // number, so the test holds if the element numbers change.
    const int spine1 = KFbxCharacter::GetCharacterGroupElementByIndex(2, 1);
    EXPECT_EQ(rig->GetLink(spine1)->mOffsetT[0], 2.0);
    EXPECT_NE(scene->RootProperty.GetSrcObject(KFbxConstraintParent::ClassId, 0), nullptr);

    // Two takes, each a stack with a layer whose box moves along x.
    ASSERT_EQ(scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId), 2);
    // Both stacks go through the same checks; the stack's name decides which values are expected,
    // so their order in the scene does not matter.
    for (int s = 0; s < 2; ++s) {
        auto* stack = static_cast<KFbxAnimStack*>(
            scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, s));
        auto* layer = static_cast<KFbxAnimLayer*>(
            stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 0));
        ASSERT_NE(layer, nullptr);
        KFbxNode* box = scene->GetRootNode()->FindChild("Box", false);
        KFbxAnimCurveNode* moves = box->LclTranslation.GetCurveNode(layer);
        ASSERT_NE(moves, nullptr);
        KFbxAnimCurve* x = moves->GetCurve(0);
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->KeyGetCount(), 2);
        const bool walk = std::strcmp(stack->GetName(), "Walk") == 0;
        // The second key of x ends at 4 in "Walk" and at 8 in "Run". Mixing up the takes would be
        // seen here.
        EXPECT_FLOAT_EQ(x->KeyGetValue(1), walk ? 4 : 8);
        // In "Run" the key written at 0 s has to appear at 2 s because of the import offset set
        // before the read.
        EXPECT_EQ(x->KeyGetTime(0), walk ? KTime(0) : QOR::Test::Sec(2));
        // The switcher named CamB then Cam; the scene lists Cam then CamB.
        KFbxAnimCurveNode* index = switcher(scene)->CameraIndex.GetCurveNode(layer);
        ASSERT_NE(index, nullptr);
        ASSERT_NE(index->GetCurve(0), nullptr);
        // The file's keys were 1 and 2, meaning CamB and Cam by the switcher's own list. In the
        // scene's order Cam is 1 and CamB is 2, so the keys must read 2 and 1.
        EXPECT_FLOAT_EQ(index->GetCurve(0)->KeyGetValue(0), 2);
        EXPECT_FLOAT_EQ(index->GetCurve(0)->KeyGetValue(1), 1);
    }
    ASSERT_NE(scene->GetTakeInfo(KString("Walk")), nullptr);
    EXPECT_EQ(scene->GetTakeInfo(KString("Walk"))->GetLayerInfoCount(), 1);
}

// ----- Input that must not be trusted -----

// Each fixture holds one fault; the read goes on and the check says what became of it.
TEST_P(KFbxReaderFbx6Test, FaultyBlocksAreRefusedWithAWarningAndTheReadGoesOn) {
    // Wraps one faulty piece into an otherwise valid file: a single triangle of three points,
    // connected to the scene. The piece is captured by copy, because the writer returned here is
    // stored in the table and called later.
    const auto mesh = [](const Body& extra) {
        return [extra](KFbx& fbx) {
            Definitions(fbx, {"Model"});
            Block(fbx, "Objects", {}, [&](KFbx& f) {
                Block(f, "Model", {"Model::Box", "Mesh"}, [&](KFbx& m) {
                    Reals(m, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
                    Ints(m, "PolygonVertexIndex", {0, 1, -3});
                    extra(m);
                });
            });
            Block(fbx, "Connections", {}, [](KFbx& f) {
                Connect(f, {"OO", "Model::Box", "Model::Scene"});
            });
        };
    };
    // Returns null when the node is missing, so that this helper does not itself follow a null
    // pointer.
    const auto boxMesh = [](KFbxScene* scene) {
        KFbxNode* box = scene->GetRootNode()->FindChild("Box", false);
        return box ? box->GetMesh() : nullptr;
    };
    // "logged" is a part of the warning that must appear, or null where the case demands none.
    // "check" then looks at what the read left in the scene, since the read itself has to succeed
    // in every row.
    const struct {
        const char* name;
        Body body;
        const char* logged;
        std::function<void(KFbxScene*)> check;
    } CASES[] = {
        {"edge past the polygon vertices", mesh([](KFbx& m) {
             // The triangle has three corners, at positions 0 to 2. The 3 is one too far, and the
             // whole edge list is given up, the valid 0 included.
             Ints(m, "Edges", {0, 3});
         }),
         "names no polygon vertex",
         [&](KFbxScene* scene) { EXPECT_EQ(boxMesh(scene)->GetMeshEdgeCount(), 0); }},
        {"uv index past the uvs", mesh([](KFbx& m) {
             Element(m, "LayerElementUV", 101, "ByPolygonVertex", "IndexToDirect", [](KFbx& e) {
                 // Four numbers make two UV pairs, so indexes 0 and 1 are fine and 7 is not. The
                 // layer itself must remain, without UVs.
                 Reals(e, "UV", {0, 0, 1, 1});
                 Ints(e, "UVIndex", {0, 1, 7});
             });
             Layer(m, 0, {{"LayerElementUV", 0}});
         }),
         "index outside its values",
         [&](KFbxScene* scene) {
             ASSERT_EQ(boxMesh(scene)->GetLayerCount(), 1);
             EXPECT_EQ(boxMesh(scene)->GetLayer(0)->GetUVs(), nullptr);
         }},
        {"layer number beyond the layers", mesh([](KFbx& m) {
             Element(m, "LayerElementNormal", 101, "ByVertice", "Direct", [](KFbx& e) {
                 Reals(e, "Normals", {0, 0, 1, 0, 0, 1, 0, 0, 1});
             });
             // The element itself is correct and only the layer number is off: layers 0 to 2 are
             // missing. The normals must then not turn up on some other layer.
             Layer(m, 3, {{"LayerElementNormal", 0}});
         }),
         "layer 3",
         [&](KFbxScene* scene) {
             for (int i = 0; i < boxMesh(scene)->GetLayerCount(); ++i)
                 EXPECT_EQ(boxMesh(scene)->GetLayer(i)->GetNormals(), nullptr);
         }},
        {"link weights shorter than its indexes", mesh([](KFbx& m) {
             Block(m, "Link", {"Model::Box"}, [](KFbx& l) {
                 // Three points but a single weight: the first pair is kept and the two points
                 // without a weight are left out.
                 Ints(l, "Indexes", {0, 1, 2});
                 Reals(l, "Weights", {1});
             });
         }),
         "only 1 weights",
         [&](KFbxScene* scene) {
             auto* skin =
                 static_cast<KFbxSkin*>(boxMesh(scene)->GetDeformer(0, KFbxDeformer::eSKIN));
             ASSERT_NE(skin, nullptr);
             EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 1);
         }},
        {"nurbs grid far beyond its points",
         [](KFbx& fbx) {
             Definitions(fbx, {"Geometry"});
             Block(fbx, "Objects", {}, [](KFbx& f) {
                 Block(f, "Geometry", {"Geometry::Huge", "Nurb"}, [](KFbx& g) {
                     // The product is 10,000,000,000, which overflows 32 bits, while one point of
                     // data follows. The size has to be checked against the data before memory is
                     // set aside, and no control points may remain.
                     Ints(g, "Dimensions", {100000, 100000});
                     Reals(g, "Points", {0, 0, 0, 1});
                     Ints(g, "MultiplicityU", {1});
                 });
             });
         },
         "Control point definition error",
         [](KFbxScene* scene) {
             auto* nurb = KFbxCast<KFbxNurb>(scene->RootProperty.GetSrcObject(KFbxNurb::ClassId));
             ASSERT_NE(nurb, nullptr);
             EXPECT_EQ(nurb->GetControlPointsCount(), 0);
         }},
        {"thumbnail shorter than its size",
         [](KFbx& fbx) {
             Definitions(fbx, {"Thumbnail"});
             Block(fbx, "Objects", {}, [](KFbx& f) {
                 Block(f, "Thumbnail", {"Thumbnail::Small", ""}, [](KFbx& t) {
                     // A size of 64 means 64 * 64 * 3 = 12288 bytes, and three are supplied. The
                     // image keeps its full size, and the byte after the supplied ones must read
                     // as 0.
                     t.FieldWriteIntNamed("Size", 64);
                     Ints(t, "ImageData", {1, 2, 3});
                 });
             });
         },
         nullptr,
         [](KFbxScene* scene) {
             auto* thumbnail =
                 KFbxCast<KFbxThumbnail>(scene->RootProperty.GetSrcObject(KFbxThumbnail::ClassId));
             ASSERT_NE(thumbnail, nullptr);
             ASSERT_EQ(thumbnail->GetSizeInBytes(), 64 * 64 * 3);
             EXPECT_EQ(thumbnail->GetThumbnailImage()[2], 3);
             EXPECT_EQ(thumbnail->GetThumbnailImage()[3], 0);
         }},
        {"character pose scene, read in the older form",
         [](KFbx& fbx) {
             Definitions(fbx, {"Pose"});
             Block(fbx, "Objects", {}, [](KFbx& f) {
                 Block(f, "Pose", {"Pose::Stance", "CharacterPose"}, [](KFbx& p) {
                     // The posed models are nested in the pose and have their own small hierarchy.
                     // It is described by the "Children" field of the parent, not by connections.
                     Block(p, "PoseScene", {}, [](KFbx& posed) {
                         Block(posed, "Model", {"Model::Hips"}, [](KFbx& m) {
                             m.FieldWriteStringNamed("Type", "LimbNode");
                             m.FieldWriteStringNamed("Children", "Model::Spine");
                         });
                         Block(posed, "Model", {"Model::Spine"},
                               [](KFbx& m) { m.FieldWriteStringNamed("Type", "LimbNode"); });
                     });
                 });
             });
         },
         nullptr,
         [](KFbxScene* scene) {
             ASSERT_EQ(scene->GetCharacterPoseCount(), 1);
             auto* pose = KFbxCast<KFbxCharacterPose>(scene->GetCharacterPose(0));
             ASSERT_NE(pose, nullptr);
             // The pose has a scene of its own, so the search starts at that scene's root and not
             // at the one being read.
             KFbxNode* hips = pose->GetPoseScene()->GetRootNode()->FindChild("Hips");
             ASSERT_NE(hips, nullptr);
             ASSERT_EQ(hips->GetChildCount(), 1);
             EXPECT_STREQ(hips->GetChild(0)->GetName(), "Spine");
         }},
        {"character pose without its scene",
         [](KFbx& fbx) {
             Definitions(fbx, {"Pose"});
             Block(fbx, "Objects", {}, [](KFbx& f) {
                 Block(f, "Pose", {"Pose::Stance", "CharacterPose"}, [](KFbx&) {});
             });
         },
         nullptr, [](KFbxScene* scene) { EXPECT_EQ(scene->GetCharacterPoseCount(), 0); }},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Emptied in each round, so a warning from an earlier case cannot satisfy the check of a
        // later one.
        log.lines.clear();
        Open(dir / "fault.fbx", c.body);
        KFbxScene* scene = KFbxScene::Create(manager, "");
        ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
        if (c.logged) EXPECT_TRUE(Logged(log, c.logged));
        c.check(scene);
        scene->Destroy();
        // The reader goes at the end of each round and the pointer is cleared: Open would
        // otherwise lose the old reader, and TearDown would delete the last one again.
        delete reader;
        reader = nullptr;
    }
}

// Embedded media and shader files land in the media folder under their base names, whatever
// path they name.
TEST_P(KFbxReaderFbx6Test, EmbeddedFilesStayInsideTheMediaFolder) {
    TempDir dir;
    // Captured by reference in the writer below. That works because Open runs the writer before it
    // returns.
    const std::string fileName = "../../escape.png";
    Open(dir / "media.fbx", [&](KFbx& fbx) {
        Definitions(fbx, {"Video", "BindingTable"});
        Block(fbx, "Objects", {}, [&](KFbx& f) {
            Block(f, "BindingTable", {"BindingTable::Shader", ""}, [](KFbx& b) {
                // Two ways out of the folder: an absolute path and one that climbs. Both the full
                // and the relative name carry it, so neither can serve as a harmless fallback.
                for (const char* name : {"/abs/one.glsl", "../../two.glsl"})
                    Block(b, "File", {}, [&](KFbx& file) {
                        file.FieldWriteStringNamed("Filename", name);
                        file.FieldWriteStringNamed("RelativeFilename", name);
                        file.FieldWriteBegin("Content");
                        // The length is given explicitly, so the closing zero of the literal is
                        // not written. The same goes for the three bytes of the video below.
                        file.FieldWriteRaw("code", 4);
                        file.FieldWriteEnd();
                    });
            });
            Block(f, "Video", {"Video::Clip", "Clip"}, [&](KFbx& v) {
                Block(v, "Properties60", {}, [&](KFbx& p) {
                    Property(p, "Path", "KString", "",
                             [&](KFbx& value) { value.FieldWriteString(fileName.c_str()); });
                });
                v.FieldWriteBegin("Content");
                const char bytes[] = "PNG";
                v.FieldWriteRaw(bytes, 3);
                v.FieldWriteEnd();
            });
        });
    });
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
    auto* video = KFbxCast<KFbxVideo>(scene->RootProperty.GetSrcObject(KFbxVideo::ClassId));
    ASSERT_NE(video, nullptr);
    // The file name is taken from the video after the read, so it shows where the reader says it
    // put the file, apart from what is on disk.
    const std::string extracted = video->GetFileName().GetBuffer();
    const std::filesystem::path folder = std::filesystem::path(dir / "media.fbx").parent_path();
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path().parent_path() / "escape.png"));
    EXPECT_NE(extracted.find("escape.png"), std::string::npos);
    EXPECT_EQ(extracted.find(".."), std::string::npos) << extracted;
    // The folder is named after the file with the ending "fbm", and the climbing name is reduced
    // to its last part inside it.
    EXPECT_TRUE(std::filesystem::exists(folder / "media.fbm" / "escape.png")) << extracted;
    auto* table =
        KFbxCast<KFbxBindingTable>(scene->RootProperty.GetSrcObject(KFbxBindingTable::ClassId));
    ASSERT_NE(table, nullptr);
    // The table keeps the locations of its files in one string parted by "|". Finding the
    // separator shows that both files were entered.
    const std::string urls = table->DescAbsoluteURL.GetStringValue().GetBuffer();
    EXPECT_NE(urls.find('|'), std::string::npos) << urls;
    EXPECT_EQ(urls.find(".."), std::string::npos) << urls;
    EXPECT_TRUE(std::filesystem::exists(folder / "media.fbm" / "one.glsl"));
    EXPECT_TRUE(std::filesystem::exists(folder / "media.fbm" / "two.glsl"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path().parent_path() / "two.glsl"));
}

// A geometry that already has a skin when its "Link" fields are read gives their clusters to
// that skin.
TEST_P(KFbxReaderFbx6Test, LinkClustersJoinTheSkinTheGeometryHas) {
    TempDir dir;
    Open(dir / "links.fbx", [](KFbx& fbx) {
        // The links stand directly in the main section, without a model around them, because the
        // test calls ReadGeometryLinks itself.
        for (const char* bone : {"Model::A", "Model::B"})
            Block(fbx, "Link", {bone}, [](KFbx& l) {
                Ints(l, "Indexes", {0});
                Reals(l, "Weights", {1});
            });
    });
    KFbxMesh* mesh = KFbxMesh::Create(manager, "m");
    KFbxSkin* skin = KFbxSkin::Create(manager, "given");
    // The skin is attached before the links are read, which is the condition under test: no second
    // skin may be made.
    mesh->AddDeformer(skin);
    ASSERT_TRUE(reader->GetFbx()->ProjectOpenMainSection());
    EXPECT_TRUE(reader->ReadGeometryLinks(*mesh));
    EXPECT_EQ(mesh->GetDeformerCount(KFbxDeformer::eSKIN), 1);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    // Clusters follow the order of the fields, so "Model::B" is the second one.
    EXPECT_STREQ(skin->GetCluster(1)->GetLinkName(), "Model::B");
    // Without the option, no cluster is made.
    reader->GetIOSettings()->SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Link", false);
    // Goes back to the first "Link" field. Without this there would be no fields left to read, and
    // the unchanged count would say nothing about the option.
    reader->GetFbx()->FieldReadResetPosition();
    reader->ReadGeometryLinks(*mesh);
    EXPECT_EQ(skin->GetClusterCount(), 2);
}

// One null model "Box" and a "Takes" section.
void BoxWithTakes(KFbx& fbx, const Body& takes) {
    // Common ground for the take tests: one model whose translation can be animated, connected to
    // the scene so that the tests can find it as a child of the root.
    Definitions(fbx, {"Model"});
    Block(fbx, "Objects", {}, [](KFbx& f) {
        Block(f, "Model", {"Model::Box", "Null"}, [](KFbx&) {});
    });
    Block(fbx, "Connections", {}, [](KFbx& f) {
        Connect(f, {"OO", "Model::Box", "Model::Scene"});
    });
    Block(fbx, "Takes", {}, takes);
}

// A take may live in a file of its own beside the main file; a take file elsewhere is not
// opened and the take's own block is read instead.
TEST_P(KFbxReaderFbx6Test, TakeFilesAreReadOnlyBesideTheFile) {
    TempDir dir;
    // A take file has its "Model" blocks at the top level, without "Takes" or "Take" around them.
    ASSERT_TRUE(WriteFbx6(dir / "walk_take.fbx", GetParam(), [](KFbx& fbx) {
        Block(fbx, "Model", {"Model::Box"}, [](KFbx& m) {
            Block(m, "Channel", {"Transform"}, [](KFbx& c) { Keyed(c, "T", 0, 6); });
        });
    }));
    ASSERT_TRUE(WriteFbx6(dir / "../run_take.fbx", GetParam(), [](KFbx&) {}));
    Open(dir / "takes.fbx", [](KFbx& fbx) {
        BoxWithTakes(fbx, [](KFbx& t) {
            // This take consists of a file name alone, so its keys can only come from the other
            // file. Ending at 6, they cannot be confused with those of "Run".
            Block(t, "Take", {"Walk"},
                  [](KFbx& take) { take.FieldWriteStringNamed("FileName", "walk_take.fbx"); });
            Block(t, "Take", {"Run"}, [](KFbx& take) {
                take.FieldWriteStringNamed("FileName", "../run_take.fbx");
                // The block that stands in when the named file is not used. Its last key of 3
                // shows that the reader came back to it.
                Block(take, "Model", {"Model::Box"}, [](KFbx& m) {
                    Block(m, "Channel", {"Transform"}, [](KFbx& c) { Keyed(c, "T", 0, 3); });
                });
            });
        });
    });
    std::filesystem::remove(std::filesystem::path(dir / "../run_take.fbx"));
    ASSERT_TRUE(reader->GetReadOptions(true));
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
    KFbxNode* box = scene->GetRootNode()->FindChild("Box", false);
    ASSERT_NE(box, nullptr);
    // Pairs each take with the value of its last key, which tells where the curves were read from:
    // 6 from the separate file and 3 from the take's own block.
    for (const auto& [take, last] : {std::pair{"Walk", 6.0f}, std::pair{"Run", 3.0f}}) {
        SCOPED_TRACE(take);
        const int stacks = scene->RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId);
        KFbxAnimStack* stack = nullptr;
        for (int s = 0; s < stacks; ++s) {
            auto* candidate = static_cast<KFbxAnimStack*>(
                scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId, s));
            // The stack is picked by name, so the test does not depend on the order in which the
            // stacks were connected.
            if (std::strcmp(candidate->GetName(), take) == 0) stack = candidate;
        }
        ASSERT_NE(stack, nullptr);
        auto* layer =
            static_cast<KFbxAnimLayer*>(stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId));
        KFbxAnimCurveNode* moves = box->LclTranslation.GetCurveNode(layer);
        ASSERT_NE(moves, nullptr);
        ASSERT_NE(moves->GetCurve(0), nullptr);
        EXPECT_FLOAT_EQ(moves->GetCurve(0)->KeyGetValue(1), last);
    }
    // The refusal must not be silent: the log has to mention the file that was passed over.
    EXPECT_TRUE(Logged(log, "run_take.fbx"));
}

// A channel that carries a further layer animates the stack's second layer, made for it.
TEST_P(KFbxReaderFbx6Test, LayeredChannelsFillTheStacksFurtherLayers) {
    TempDir dir;
    Open(dir / "layers.fbx", [](KFbx& fbx) {
        BoxWithTakes(fbx, [](KFbx& t) {
            Block(t, "Take", {"Walk"}, [](KFbx& take) {
                Block(take, "Model", {"Model::Box"}, [](KFbx& m) {
                    Block(m, "Channel", {"Transform"}, [](KFbx& c) {
                        using QOR::Test::MakeCompound, QOR::Test::MakeCurve;
                        // The first layer moves x from 1 to 2 and the further one from 5 to 9. Y
                        // and Z have curves without keys. The last argument of the second compound
                        // gives its layer number, 1.
                        KFCurveNode* base = MakeCompound(
                            "T", nullptr, 0,
                            {MakeCurve({{0, 1.0f}, {1, 2.0f}}), MakeCurve({}), MakeCurve({})});
                        base->SetNextLayer(MakeCompound(
                            "T", nullptr, 0,
                            {MakeCurve({{0, 5.0f}, {1, 9.0f}}), MakeCurve({}), MakeCurve({})}, 1));
                        // Only the base is stored and destroyed by name; the further layer hangs
                        // on it through SetNextLayer and is written along with it.
                        base->FbxStore(&c);
                        KFCurveNode::Destroy(base);
                    });
                });
            });
        });
    });
    ASSERT_TRUE(reader->GetReadOptions(true));
    KFbxScene* scene = KFbxScene::Create(manager, "");
    ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
    auto* stack =
        static_cast<KFbxAnimStack*>(scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId));
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId), 2);
    auto* second =
        static_cast<KFbxAnimLayer*>(stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 1));
    // The take has no "LayerNames", so the reader makes up the name from the layer's number.
    EXPECT_STREQ(second->GetName(), "Layer1");
    KFbxNode* box = scene->GetRootNode()->FindChild("Box", false);
    KFbxAnimCurveNode* layered = box->LclTranslation.GetCurveNode(second);
    ASSERT_NE(layered, nullptr);
    ASSERT_NE(layered->GetCurve(0), nullptr);
    // 9 is the last key of the further layer. The base layer ends at 2, so this shows that the
    // curves were not mixed up or added together.
    EXPECT_FLOAT_EQ(layered->GetCurve(0)->KeyGetValue(1), 9);
}

// With the merge option, a layered channel is plotted into plain keys of the first layer, its
// time warp applied; a warped channel without layers keeps its keys.
TEST_P(KFbxReaderFbx6Test, MergedTakesBakeLayersAndTimeWarpsIntoTheFirstLayer) {
    using QOR::Test::MakeCompound, QOR::Test::MakeCurve, QOR::Test::MakeLeaf, QOR::Test::Sec;
    // Straight lines between the keys make the values halfway predictable, which the expected
    // results below depend on.
    constexpr auto LINEAR = KFCurveKeyAttribute::LINEAR;
    // "layers" is the number of animation layers expected after the merge; the two doubles are
    // compared with the evaluated x curve, so they hold whether it was plotted or left alone.
    struct Case {
        const char* name;
        bool layered, warped;
        int layers;
        double atHalf, atEnd;  // X at 0.5 s and 1 s
    };
    // The base runs from 1 to 2 and the layer from 5 to 9, and merging adds them: 1.5 + 7 = 8.5 at
    // half a second and 2 + 9 = 11 at the end. At half speed the same moments show take times 0.25
    // and 0.5, giving 1.25 + 6 = 7.25 and 8.5. Without a layer nothing is merged, and the keys
    // keep 1.5 and 2.
    for (const Case& c : {Case{"layers", true, false, 1, 8.5, 11},
                          Case{"layers and warp", true, true, 1, 7.25, 8.5},
                          Case{"warp only", false, true, 1, 1.5, 2}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Open(dir / "merge.fbx", [&](KFbx& fbx) {
            BoxWithTakes(fbx, [&](KFbx& t) {
                Block(t, "Take", {"Walk"}, [&](KFbx& take) {
                    // The warp plays the take at half speed.
                    KFCurveNode* warp = MakeLeaf("Warp", MakeCurve({{0, 0.0f}, {1, 0.5f}}, LINEAR));
                    warp->Retain();  // the channel below holds it too
                    // A set for writing only. It maps the id 1, also used in the "TW" field below,
                    // to the warp, so that a stored channel can refer to its warp by that id.
                    KFbxTimeWarpSet warps;
                    warps.mMap.Add(1, warp);
                    Block(take, "TimeWarps", {}, [&](KFbx& w) {
                        w.FieldWriteBegin("TW");
                        w.FieldWriteInt(1);
                        w.FieldWriteBlockBegin();
                        warp->FbxStore(&w);
                        w.FieldWriteBlockEnd();
                        w.FieldWriteEnd();
                    });
                    Block(take, "Model", {"Model::Box"}, [&](KFbx& m) {
                        Block(m, "Channel", {"Transform"}, [&](KFbx& ch) {
                            KFCurveNode* base =
                                MakeCompound("T", nullptr, 0,
                                             {MakeCurve({{0, 1.0f}, {1, 2.0f}}, LINEAR),
                                              MakeCurve({}), MakeCurve({})});
                            if (c.layered)
                                base->SetNextLayer(
                                    MakeCompound("T", nullptr, 0,
                                                 {MakeCurve({{0, 5.0f}, {1, 9.0f}}, LINEAR),
                                                  MakeCurve({}), MakeCurve({})},
                                                 1));
                            if (c.warped) base->SetTimeWarp(warp);
                            // FbxStore takes no set as an argument, so it is made current for the
                            // duration of the call. It is reset right afterwards because the set
                            // is a local variable that is gone when this writer returns.
                            SetTimeWarpSet(&warps);
                            base->FbxStore(&ch);
                            SetTimeWarpSet(nullptr);
                            KFCurveNode::Destroy(base);
                        });
                    });
                    // Gives up the reference that this function held. It comes after both the warp
                    // table and the channel have been written.
                    KFCurveNode::Release(warp);
                });
            });
        });
        ASSERT_TRUE(reader->GetReadOptions(true));
        // Set after GetReadOptions, which fills in the options from the file, and before Read,
        // which uses them.
        reader->GetIOSettings()->SetBoolProp(
            "Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", true);
        KFbxScene* scene = KFbxScene::Create(manager, "");
        ASSERT_TRUE(reader->Read(scene)) << reader->GetLastErrorString();
        auto* stack =
            static_cast<KFbxAnimStack*>(scene->RootProperty.GetSrcObject(KFbxAnimStack::ClassId));
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId), c.layers);
        auto* layer =
            static_cast<KFbxAnimLayer*>(stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId));
        KFbxNode* box = scene->GetRootNode()->FindChild("Box", false);
        KFbxAnimCurveNode* moves = box->LclTranslation.GetCurveNode(layer);
        ASSERT_NE(moves, nullptr);
        KFbxAnimCurve* x = moves->GetCurve(0);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(x->GetKFCurve(), nullptr);
        // The curve is evaluated instead of looking at single keys, because plotting may place the
        // keys elsewhere. The small tolerance allows for rounding of the plotted values.
        EXPECT_NEAR(x->GetKFCurve()->Evaluate(Sec(0.5)), c.atHalf, 1e-4);
        EXPECT_NEAR(x->GetKFCurve()->Evaluate(Sec(1)), c.atEnd, 1e-4);
        // Plotted curves hold a key per frame; a curve left alone keeps its two keys.
        if (c.layered)
            EXPECT_GT(x->KeyGetCount(), 2);
        else
            EXPECT_EQ(x->KeyGetCount(), 2);
        scene->Destroy(true);
        // As in the other loop over several files, the reader is deleted and cleared in each round
        // so that the next Open and the final TearDown find a clean state.
        delete reader;
        reader = nullptr;
    }
}

}  // namespace
}  // namespace QOR::Fbx
