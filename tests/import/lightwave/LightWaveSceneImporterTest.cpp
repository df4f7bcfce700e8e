// The LightWave scene importer: sources and their failures, the keyword loop, items and
// their numbering, identifiers and hierarchy, lights and cameras, object files found and
// shared, and the assembly's atoms and active controllers.
#include <gtest/gtest.h>

#include <cmath>

#include "LightWaveSceneTestSupport.h"
#include "animation/KeyframeController.h"
#include "import/lightwave/LightWaveSceneKeywords.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using namespace Test;

using LightWaveScene = LightWaveSceneTest;

// Feeds LightWaveSceneImporter scene texts built in the tests and checks the node tree it returns,
// or the null result, error record and log lines when a scene fails. Object files are put below
// the fixture's folder before the import, because the LoadObjectLayer lines are resolved while it
// runs. Results are then reached by child index, so the expectations depend on the order in which
// items are read and on which of them have a parent. Tests that read the log declare a LogCapture
// before importing, and log lines are compared whole, with their final newline.
bool Logged(const std::string& line) {
    const auto& entries = LogCapture::Entries();
    return std::find(entries.begin(), entries.end(), line) != entries.end();
}

// Counts the entries equal to the whole line. It serves where a second occurrence would be an
// error, which a plain yes or no could not show.
int CountLogged(const std::string& line) {
    const auto& entries = LogCapture::Entries();
    return int(std::count(entries.begin(), entries.end(), line));
}

// Skips empty atom slots and gives the first match, or null if no atom has the name. The suffix
// tells the kinds apart: a light Lamp gives Lamp_LA, while a light Sun with a shadow map gives
// Sun_SLA.
ShadingAtom* AtomNamed(const Spatial* spatial, const std::string& name) {
    for (int i = 0; i < spatial->GetShadingAtomQuantity(); ++i)
        if (spatial->GetShadingAtom(i) && spatial->GetShadingAtom(i)->GetName() == name)
            return spatial->GetShadingAtom(i);
    return nullptr;
}

// The answer 0 is reserved for words that are no keywords, so the list starts at 1. A match needs
// the whole word in the same case: "lwsc" gives 0, and so does "LoadObject" although
// LoadObjectLayer begins with it. A keyword inserted into the list would shift the numbers after
// it, which the check of 72 notices.
TEST_F(LightWaveScene, KeywordsAreExactAndNumberedInListOrder) {
    EXPECT_EQ(LightWaveSceneImporter::KeywordOf("no token"), 0);
    EXPECT_EQ(LightWaveSceneImporter::KeywordOf("LWSC"), 1);
    EXPECT_EQ(LightWaveSceneImporter::KeywordOf("//"), LightWaveSceneKeyword::COMMENT);
    EXPECT_EQ(LightWaveSceneImporter::KeywordOf("ChannelHandler"), 72);
    EXPECT_EQ(LightWaveSceneImporter::KeywordOf("lwsc"), 0);
    EXPECT_EQ(LightWaveSceneImporter::KeywordOf("LoadObject"), 0);
}

TEST_F(LightWaveScene, UnreadableOrEmptyScenesGiveNull) {
    LogCapture log;
    const std::string missing = folder / "none.lws";
    EXPECT_FALSE(LightWaveSceneImporter(missing, false).Load());
    EXPECT_TRUE(Logged("Cannot load LightWave Scene " + missing + "\n"));
    // Blank lines, white space and unknown words only: no item, no scene.
    EXPECT_FALSE(ImportScene("LWSC\n3\n\n   \t\nSomething else\nFramesPerSecond 30\n"));
    // The importer also reads from memory, given a name, the data and its length in bytes. A text
    // of header and version alone holds no item and gives null, as a file would.
    const std::string block = "LWSC\n3\n";
    EXPECT_FALSE(
        LightWaveSceneImporter("block.lws", block.data(), int32_t(block.size()), false).Load());
}

// A scene whose object file is cut short fails at the line that loads it, and its record
// carries the object's own failure with the byte where that file breaks off.
TEST_F(LightWaveScene, AnObjectCutShortFailsTheSceneAtItsLine) {
    // FORM, its length and the type LWO2 take 4 + 4 + 4 = 12 bytes, so the cut leaves half of the
    // next chunk's ID. Byte 12 in the expected text is the place where that chunk header begins.
    Put("Objects/box.lwo", TriangleObject("box").substr(0, 14));  // 2 bytes of a chunk ID
    const std::string text =
        "LWSC\n3\n\nLoadObjectLayer 1 Objects/box.lwo\nObjectMotion\n" + MotionBlock();
    LogCapture log;
    ImportError error;
    EXPECT_FALSE(LightWaveSceneImporter(Put("scenes/scene.lws", text), false).Load(&error));
    EXPECT_EQ(error.code, ImportError::BAD_DATA);
    // The count is 5 bytes for "LWSC" and its newline, 2 for "3" and its newline, and 1 for the
    // empty line. The offset belongs to the scene text; the position inside the object file
    // appears only in the error's text.
    EXPECT_EQ(error.offset, 8);  // after "LWSC", "3" and the empty line
    EXPECT_EQ(error.text,
              "the object of the line 'LoadObjectLayer 1 Objects/box.lwo' cannot be loaded: the "
              "file ends inside a chunk header (at byte 12)");
    // The error still holds the failure above, so this also checks that a later Load replaces the
    // old record.
    EXPECT_FALSE(LightWaveSceneImporter(Put("scenes/empty.lws", "LWSC\n3\n"), false).Load(&error));
    EXPECT_EQ(error.Describe(), "the scene holds no object, light or camera");
}

TEST_F(LightWaveScene, ContentFolderIsAboveTheScenesFolder) {
    const std::string text =
        "LWSC\n3\nAddNullObject N\nObjectMotion\n" + MotionBlock() + "ShadowOptions 0\n";
    struct Case {
        std::string name;
        std::string content;
        bool added;
    };
    // The scene text comes from memory, so only the path in the name matters.
    // Work/Scenes/Shots/a.lws has a Scenes folder, and the folder around it, Work/, becomes the
    // content folder. Without a Scenes folder the scene's own folder is used, and it is not
    // entered in the directory list.
    const Case cases[] = {
        {folder / "Work/Scenes/Shots/a.lws", folder / "Work/", true},
        {folder / "Work/Shots/a.lws", folder / "Work/Shots/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CurrentFolder is static and outlives an import. Clearing it keeps the result of one case
        // from passing for that of the next.
        SceneIO::CurrentFolder.clear();
        EXPECT_TRUE(
            LightWaveSceneImporter(c.name, text.data(), int32_t(text.size()), false).Load());
        EXPECT_EQ(SceneIO::CurrentFolder, System::NormalizePath(c.content, true));
        // A negative index means that the folder is not in the list. The entry is looked up after
        // Load has returned, so an added folder has to stay registered.
        EXPECT_EQ(System::GetDirectoryIndex(SceneIO::CurrentFolder.c_str()) >= 0, c.added);
    }
}

// Version 3 lines carry no identifiers, so references count the items of each kind in reading
// order: 10000000 and 10000001 are the two boxes, 10000002 is Pivot, since null objects count
// among the objects, and 20000000 is the first light.
TEST_F(LightWaveScene, VersionThreeNumbersItemsInOrder) {
    Put("Objects/box.lwo", TriangleObject("box"));
    const std::string text =
        "LWSC\n3\n\n"
        "LoadObjectLayer 1 Objects/box.lwo\nObjectMotion\n" +
        MotionBlock() + "LoadObjectLayer 1 Objects/box.lwo\nObjectMotion\n" + MotionBlock() +
        "ParentItem 10000000\n"
        "AddNullObject Pivot\nObjectMotion\n" +
        MotionBlock() + "ParentItem 10000001\nShadowOptions 0\n" +
        LightSection("Lamp", 1, "ParentItem 10000002\n") +
        CameraSection("Cam", "TargetItem 20000000\n");
    ObjectPointer<Node> root = ImportScene(text);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), "scene.lws");
    // Items 0 and 3 (the camera) are top level; 1 under 0, 2 (Pivot) under 1, the light
    // under Pivot.
    ASSERT_EQ(root->GetFilledQuantity(), 2);
    Node* first = DynamicCast<Node>(root->GetChild(0));
    ASSERT_TRUE(first);
    // The layer's own geometry comes before any attached item, so the nested item is the last
    // child.
    Node* second = DynamicCast<Node>(first->GetChild(first->GetQuantity() - 1));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Both items load the same layer of the same file. They share its name but have to be two
    // nodes, or the parent link would tie a node to itself.
    EXPECT_EQ(second->GetName(), first->GetName());
    Node* pivot = DynamicCast<Node>(second->GetChild(second->GetQuantity() - 1));
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->GetName(), "Pivot");
    // A null object has no geometry of its own, which leaves index 0 to the light.
    LightNode* lamp = DynamicCast<LightNode>(pivot->GetChild(0));
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->GetLight()->Type, Light::LT_POINT);
    // The light's atom goes to the light's parent; the camera aims at the light.
    EXPECT_TRUE(AtomNamed(pivot, "Lamp_LA"));
    CameraNode* cam = DynamicCast<CameraNode>(root->GetChild(1));
    ASSERT_TRUE(cam);
    EXPECT_EQ(cam->GetTarget(), lamp);
}

// Version 5 writes the identifier into the item's line, here 10000000 after the layer number. The
// object names camera 30000000 as its parent before that camera has been read, so parents can be
// linked only once the later items are known.
TEST_F(LightWaveScene, VersionFiveReadsIdentifiers) {
    Put("Objects/box.lwo", TriangleObject("box"));
    const std::string text =
        "LWSC\n5\n\nLoadObjectLayer 1 10000000 Objects/box.lwo\n"
        "ObjectMotion\n" +
        MotionBlock() + "ParentItem 30000000\n" + LightSection("Sun", 0, "", "20000000") +
        CameraSection("Cam", "", "30000000");
    ObjectPointer<Node> root = ImportScene(text);
    ASSERT_TRUE(root);
    // The light is top level with its atom on the root; the object hangs below the camera.
    ASSERT_EQ(root->GetFilledQuantity(), 2);
    // The object was read first but hangs below the camera, so the top level starts with the light
    // at index 0.
    LightNode* sun = DynamicCast<LightNode>(root->GetChild(0));
    ASSERT_TRUE(sun);
    EXPECT_EQ(sun->GetLight()->Type, Light::LT_DIRECTIONAL);
    EXPECT_TRUE(AtomNamed(root, "Sun_LA"));
    CameraNode* cam = DynamicCast<CameraNode>(root->GetChild(1));
    ASSERT_TRUE(cam);
    ASSERT_EQ(cam->GetFilledQuantity(), 1);
    EXPECT_TRUE(DynamicCast<Node>(cam->GetChild(0)));
}

TEST_F(LightWaveScene, LightsTakeTheirSectionValues) {
    struct Case {
        const char* what;
        std::string lines;
        int32_t type;
        float exponent;
        // A negative angle means that the cone is not checked; the spot light is the one case that
        // sets it.
        float angle, softRange, linear, quadratic;
    };
    // Scene angles are in degrees and Light holds radians: 30 becomes about 0.5236 and 5 about
    // 0.0873.
    const float rad = 3.14159265f / 180.0f;
    // Both falloff types use the plain reciprocal of the range: linear with range 4 gives 1 / 4 =
    // 0.25, and quadratic with range 8 gives 1 / 8 = 0.125, not 1 / 64.
    const Case cases[] = {
        {"type 3 without an earlier type is ambient", "", 3, 1.0f, -1, -1, 0, 0},
        {"spot with cone and edge", "LightConeAngle 30\nLightEdgeAngle 5\n", 2, 2.0f, 30 * rad,
         5 * rad, 0, 0},
        {"linear falloff", "LightFalloffType 1\nLightRange 4\n", 1, 1.0f, -1, -1, 0.25f, 0},
        {"quadratic falloff", "LightFalloffType 2\nLightRange 8\n", 1, 1.0f, -1, -1, 0, 0.125f},
    };
    // Runs parallel to the cases by index, so a new case needs its entry at the same position
    // here.
    const int32_t expectedType[] = {Light::LT_AMBIENT, Light::LT_SPOT, Light::LT_POINT,
                                    Light::LT_POINT};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Falloff and range lines follow the type line, as in written scenes.
        const std::string section = "AddLight\nLightName L\nLightMotion\n" + MotionBlock() +
                                    "LightColor 1 0.5 0.25\nLightIntensity 0.8\nLightType " +
                                    std::to_string(c.type) + "\n" + c.lines + "ShadowType 0\n";
        ObjectPointer<Node> root = ImportScene("LWSC\n3\n" + section);
        ASSERT_TRUE(root);
        LightNode* node = DynamicCast<LightNode>(root->GetChild(0));
        ASSERT_TRUE(node && node->GetLight());
        const Light& light = *node->GetLight();
        EXPECT_EQ(light.Type, expectedType[i]);
        EXPECT_FLOAT_EQ(light.Intensity, 0.8f);
        // The color 1 0.5 0.25 has three different parts, so swapped channels would show. Diffuse
        // and specular take it unscaled, since the factor 0.8 goes to Intensity alone, and the
        // ambient color stays 0 even for the ambient light.
        EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
        EXPECT_FLOAT_EQ(light.Specular.b, 0.25f);
        EXPECT_FLOAT_EQ(light.Ambient.r, 0.0f);
        EXPECT_FLOAT_EQ(light.Exponent, c.exponent);
        if (c.angle >= 0) {
            EXPECT_NEAR(light.Angle, c.angle, 1e-5f);
            EXPECT_NEAR(light.SoftRange, c.softRange, 1e-5f);
        }
        EXPECT_FLOAT_EQ(light.Linear, c.linear);
        EXPECT_FLOAT_EQ(light.Quadratic, c.quadratic);
    }
}

// Each item lacks one thing: light A its LightType, light B a channel with keys, camera C its
// FrameSize and null object N its ObjectMotion. All four share one scene, so a single survivor
// would give a root and fail the test.
TEST_F(LightWaveScene, ItemsWithoutTypeFrameOrChannelsAreDropped) {
    const std::string noType =
        "AddLight\nLightName A\nLightMotion\n" + MotionBlock() + "ShadowType 0\n";
    const std::string noChannels =
        "AddLight\nLightName B\nLightMotion\nNumChannels 9\n"
        "Channel 0\n{ Envelope\n  0\n}\nLightType 1\nShadowType 0\n";
    const std::string noFrame =
        "AddCamera\nCameraName C\nCameraMotion\n" + MotionBlock() + "ZoomFactor 2\nPixelAspect 1\n";
    const std::string nullWithout = "AddNullObject N\nShadowOptions 0\n";
    EXPECT_FALSE(ImportScene("LWSC\n3\n" + noType + noChannels + noFrame + nullWithout));
}

TEST_F(LightWaveScene, CamerasTakeZoomAndFrame) {
    ObjectPointer<Node> root = ImportScene("LWSC\n3\n" + CameraSection("Cam"));
    ASSERT_TRUE(root);
    CameraNode* node = DynamicCast<CameraNode>(root->GetChild(0));
    ASSERT_TRUE(node && node->GetCamera());
    float fov = 0, aspect = 0, dMin = 0, dMax = 0;
    ASSERT_TRUE(node->GetCamera()->GetFrustum(fov, aspect, dMin, dMax));
    // The formula is that of a zoom factor of 3.2: atan(1 / 3.2) is about 0.3029 rad, which
    // doubled and turned into degrees gives about 34.71. The literal 34.7 in the next check guards
    // against a mistake in the formula itself.
    EXPECT_NEAR(fov, 2.0 * std::atan(1.0 / 3.2) * 180.0 / M_PI, 1e-3);
    EXPECT_NEAR(fov, 34.7f, 0.05f);
    EXPECT_NEAR(aspect, 4.0f / 3.0f, 1e-5f);
    float left = 0, right = 0, top = 0, bottom = 0;
    node->GetCamera()->GetViewport(left, right, top, bottom);
    EXPECT_EQ(right, 1.0f);
    EXPECT_EQ(bottom, 1.0f);
}

TEST_F(LightWaveScene, ShadowLightWithChildCameraGetsItsMap) {
    // A ShadowType line followed by ShadowColor marks the light; any other line is consumed.
    const std::string shadow = "AddLight\nLightName Sun\nLightMotion\n" + MotionBlock() +
                               "LightType 2\nLightConeAngle 40\nShadowType 1\n"
                               "ShadowColor 1 1 1\n";
    // "LightName Ignored" stands where ShadowColor would have to be. It is swallowed by that look
    // at the next line, so the light keeps the name Dim and gets the plain atom Dim_LA.
    const std::string plain = "AddLight\nLightName Dim\nLightMotion\n" + MotionBlock() +
                              "LightType 1\nShadowType 1\nLightName Ignored\n";
    // 20000000 is Sun, the first light read. FrameSize supplies the width and height of the shadow
    // map, and the camera is kept although it has no ZoomFactor line.
    const std::string camera = "AddCamera\nCameraName ShadowCam\nCameraMotion\n" +
                               MotionBlock({}, 6) + "ParentItem 20000000\n" +
                               "FrameSize 512 512\nPixelAspect 1\n";
    ObjectPointer<Node> root = ImportScene("LWSC\n3\n" + shadow + plain + camera);
    ASSERT_TRUE(root);
    EXPECT_TRUE(AtomNamed(root, "Dim_LA"));
    // The atom sits on the root because Sun has no parent item, while the camera that gives the
    // map its size hangs below Sun.
    auto* atom = DynamicCast<ShadowLightingAtom>(AtomNamed(root, "Sun_SLA"));
    ASSERT_TRUE(atom);
    EXPECT_EQ(atom->Width, 512);
    EXPECT_EQ(atom->Height, 512);
    EXPECT_TRUE(atom->Reverse);
    EXPECT_TRUE(atom->PCFilter);
    EXPECT_FALSE(atom->RemoveBackShadow);
    LightNode* sun = DynamicCast<LightNode>(root->GetChild(0));
    ASSERT_TRUE(sun);
    CameraNode* cam = DynamicCast<CameraNode>(sun->GetChild(0));
    ASSERT_TRUE(cam);
    float left = 0, right = 0, top = 0, bottom = 0;
    cam->GetCamera()->GetViewport(left, right, top, bottom);
    EXPECT_EQ(right, 1.0f);
}

// The path contains a space, so a name cut at white space would end at "Objects/My" and no file
// would be found. The item has no ObjectMotion either: an object loaded from a file is kept
// without one, unlike a null object.
TEST_F(LightWaveScene, ObjectNamesWithSpacesAreRecovered) {
    Put("Objects/My Box.lwo", TriangleObject("box"));
    ObjectPointer<Node> root =
        ImportScene("LWSC\n3\nLoadObjectLayer 1 Objects/My Box.lwo\nShowObject 3\n");
    ASSERT_TRUE(root);
    Node* layer = DynamicCast<Node>(root->GetChild(0));
    ASSERT_TRUE(layer);
    EXPECT_EQ(GeometriesOf(layer).size(), 1u);
    EXPECT_TRUE(layer->GetGlobalStateQuantity() > 0);
}

TEST_F(LightWaveScene, MissingObjectFileEndsTheImportWithOneLine) {
    LogCapture log;
    EXPECT_FALSE(
        ImportScene("LWSC\n3\nLoadObjectLayer 1 Objects/none.lwo\n"
                    "LoadObjectLayer 1 Objects/none.lwo\n"));
    // Two lines name the missing file, so a count of 1 shows that the import stopped at the first.
    EXPECT_EQ(CountLogged("Cannot locate object file Objects/none.lwo!\n"), 1);
    // A name that climbs out of a folder is not followed: only its file name is looked
    // for, in the content folder.
    Put("scenes/outside.lwo", TriangleObject("box"));
    // Seen from scenes/deep, "../outside.lwo" is exactly the file just put, so the null result
    // shows that the step upwards was not taken.
    EXPECT_FALSE(
        ImportScene("LWSC\n3\nLoadObjectLayer 1 ../outside.lwo\n", "scenes/deep/scene.lws"));
    EXPECT_TRUE(Logged("Cannot locate object file ../outside.lwo!\n"));
}

// Object files named by paths of another machine are found below the content folder, in any
// case, where the file's name alone in the content folder would miss them.
TEST_F(LightWaveScene, ObjectFilesFromAnotherMachineAreFoundBelowTheContentFolder) {
    Put("Objects/Cars/box.lwo", TriangleObject("box"));
    // A drive path, a rooted path with the file name in another case, and a network share; the
    // doubled backslashes are C++ escapes. The leading parts, such as C: and Work, have no
    // counterpart in the test folder, so the match has to begin at Objects.
    for (const std::string name : {"C:\\Work\\Objects\\Cars\\box.lwo", "\\Objects\\Cars\\BOX.lwo",
                                   "\\\\host\\share\\Objects\\Cars\\box.lwo"}) {
        SCOPED_TRACE(name);
        ObjectPointer<Node> root = ImportScene("LWSC\n3\nLoadObjectLayer 1 " + name + "\n");
        ASSERT_TRUE(root);
        EXPECT_EQ(root->GetFilledQuantity(), 1);
    }
}

TEST_F(LightWaveScene, ObjectFilesAreSharedOnlyWhenTheirContentIsEqual) {
    // Two copies of one file load once: the second item is a clone of the first layer.
    Put("Objects/A.lwo", TriangleObject("box"));
    Put("Objects/B.lwo", TriangleObject("box"));
    // Same length, same first tenth, different last point: two objects.
    Put("Objects/C.lwo", TriangleObject("box", 2.0f));
    Put("Objects/D.lwo", TriangleObject("box", 4.0f));
    ObjectPointer<Node> root = ImportScene(
        "LWSC\n3\nLoadObjectLayer 1 Objects/A.lwo\nLoadObjectLayer 1 Objects/B.lwo\n"
        "LoadObjectLayer 1 Objects/C.lwo\nLoadObjectLayer 1 Objects/D.lwo\n");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetFilledQuantity(), 4);
    std::vector<float> firstX;
    for (int i = 0; i < 4; ++i) {
        Node* layer = DynamicCast<Node>(root->GetChild(i));
        ASSERT_TRUE(layer);
        const std::vector<Geometry*> geometries = GeometriesOf(layer);
        ASSERT_EQ(geometries.size(), 1u);
        // The center of the bound stands in for the vertex positions, so the bound is computed
        // from them before it is read.
        geometries[0]->UpdateModelBound();
        firstX.push_back(geometries[0]->GetModelBound()->GetCenter().x);
    }
    // Shared content still needs a node for each item, because every item has its own place in the
    // tree and its own transformation.
    EXPECT_NE(root->GetChild(0), root->GetChild(1));
    EXPECT_FLOAT_EQ(firstX[0], firstX[1]);
    EXPECT_NE(firstX[2], firstX[3]);
}

TEST_F(LightWaveScene, MirrorsAndCubesReflectTheWholeScene) {
    const std::string reflective = SubChunk("REFL", Fields().F4(0.5f).VX(0));
    // Layer a is a square in the plane y = 0 with tag 0, "mirror"; layer b is a triangle with tag
    // 1, "ball". The surfaces reflect equally and differ in RFOP, 3 against 0. The numbers 1 and 2
    // in the LoadObjectLayer lines select the layers stored as 0 and 1.
    Put("Objects/mirror.lwo",
        Form("LWO2", Tags({"mirror", "ball"}) + Layer(0, "a") +
                         Points({0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0}) +
                         Polygons("FACE", {{0, 1, 2, 3}}) + PolygonTags("SURF", {{0, 0}}) +
                         Layer(1, "b") + Points({0, 0, 0, 0, 1, 0, 1, 1, 0}) +
                         Polygons("FACE", {{0, 1, 2}}) + PolygonTags("SURF", {{0, 1}}) +
                         Surface("mirror", reflective + SubChunk("RFOP", Fields().U2(3))) +
                         Surface("ball", reflective + SubChunk("RFOP", Fields().U2(0)))));
    ObjectPointer<Node> root = ImportScene(
        "LWSC\n3\nLoadObjectLayer 1 Objects/mirror.lwo\n"
        "LoadObjectLayer 2 Objects/mirror.lwo\n");
    ASSERT_TRUE(root);
    int mirrors = 0, cubes = 0;
    for (Geometry* geometry : GeometriesOf(root))
        for (int k = 0; k < geometry->GetShadingAtomQuantity(); ++k) {
            ShadingAtom* atom = geometry->GetShadingAtom(k);
            if (auto* mirror = DynamicCast<PlanarReflectionAtom>(atom)) {
                // The atom has to refer to the root of the whole scene and not to its own layer,
                // or items from other lines would be missing in the reflection.
                EXPECT_EQ(mirror->Scene.Get(), root.Get());
                ++mirrors;
            } else if (auto* cube = DynamicCast<CubicReflectionAtom>(atom)) {
                EXPECT_EQ(cube->Scene.Get(), root.Get());
                EXPECT_FALSE(cube->UpToDate);
                ++cubes;
            }
        }
    EXPECT_EQ(mirrors, 1);
    EXPECT_EQ(cubes, 1);
}

// The controller's end is the last frame over the rate, 30 / 30 = 1.0 s. The rate line comes after
// the last frame, so the division has to wait for both; with the rate of 60 that holds by default
// the result would be 0.5.
TEST_F(LightWaveScene, ControllersAreActiveInTheResult) {
    Put("Objects/box.lwo", TriangleObject("box"));
    ObjectPointer<Node> root = ImportScene(
        "LWSC\n3\nPreviewLastFrame 30\nFramesPerSecond 30\n"
        "LoadObjectLayer 1 Objects/box.lwo\nObjectMotion\n" +
        MotionBlock({{{0.0f, 0.0f}, {2.0f, 1.0f}}}));
    ASSERT_TRUE(root);
    Spatial* layer = root->GetChild(0);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->GetControllerQuantity(), 1);
    auto* controller = DynamicCast<KeyframeController>(layer->GetController(0));
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->Active);
    EXPECT_EQ(controller->Repeat, Controller::RT_WRAP);
    EXPECT_DOUBLE_EQ(controller->MaxTime, 1.0);
}

// A rate of 0 would divide by zero and a negative one would give negative times. Such a line is
// logged and ignored, so the default of 60 stays and the last frame 120 ends at 120 / 60 = 2.0 s.
TEST_F(LightWaveScene, FramesPerSecondOfZeroOrLessKeepsTheRate) {
    Put("Objects/box.lwo", TriangleObject("box"));
    for (const char* rate : {"0", "-5"}) {
        SCOPED_TRACE(rate);
        LogCapture log;
        ObjectPointer<Node> root =
            ImportScene(std::string("LWSC\n3\nPreviewLastFrame 120\nFramesPerSecond ") + rate +
                        "\nLoadObjectLayer 1 Objects/box.lwo\nObjectMotion\n" +
                        MotionBlock({{{0.0f, 0.0f}, {2.0f, 1.0f}}}));
        ASSERT_TRUE(root);
        EXPECT_TRUE(Logged(std::string("Ignoring FramesPerSecond ") + rate +
                           " in scene.lws: the scene keeps 60\n"));
        auto* controller = DynamicCast<KeyframeController>(root->GetChild(0)->GetController(0));
        ASSERT_TRUE(controller);
        EXPECT_DOUBLE_EQ(controller->MaxTime, 2.0);
    }
}

}  // namespace
}  // namespace QOR
