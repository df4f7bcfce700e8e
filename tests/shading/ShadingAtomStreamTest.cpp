// The records of the shading atoms: every atom kind saves, sizes and loads back, empty and
// with its settings filled in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Stream.h"
#include "object/StreamVersion.h"
#include "object/StringTree.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/DefaultAtom.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ReflectionAtom.h"
#include "shading/RefractionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// Takes the base type so that the bump, alteration, reflection and refraction samples below can
// fill their inherited part with it before setting fields of their own.
void FillTextureAtom(TextureAtom& object) {
    object.SetName("stone");
    object.ImageName = "stone.png";
    object.BlendMode = TextureAtom::BM_ADD;
    object.CubemapProfile = TextureAtom::CP_NORMAL;
    object.Filter = 3;
    object.Anisotropy = 2;
    // Two entries get different values and Wrap[1] is left alone, so a record that kept a single
    // mode for the whole array, as the old layout further down does, could not give this atom
    // back.
    object.Wrap[0] = 0;
    object.Wrap[2] = 3;
    object.Negate = true;
    // Quarters are exact in binary floating point and the four components differ, so a swapped or
    // dropped component shows up in a plain equality test.
    object.BorderColor = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    object.CoordUnit = 2;
}

QOR_STREAM_SAMPLE(TextureAtom) { FillTextureAtom(object); }

QOR_STREAM_SAMPLE(BumpAtom) {
    FillTextureAtom(object);
    object.ParallaxRatio = 0.04f;
    object.BumpStrength = 1.5f;
}

QOR_STREAM_SAMPLE(AlterMaterialAtom) {
    FillTextureAtom(object);
    // The two sources have to differ for a swap of the fields to show. RGB goes to the specular
    // channel because the shininess channel refuses it (SourcesFollowTheChannelRules checks that);
    // alpha is a source that shininess does take.
    object.SetAlterSource(AlterMaterialAtom::AS_RGB, AlterMaterialAtom::AT_SPECULAR);
    object.SetAlterSource(AlterMaterialAtom::AS_A, AlterMaterialAtom::AT_SHININESS);
}

// A plain environment atom's record is its texture record: the image it samples by name.
QOR_STREAM_SAMPLE(ReflectionAtom) { FillTextureAtom(object); }
QOR_STREAM_SAMPLE(RefractionAtom) { FillTextureAtom(object); }

QOR_STREAM_SAMPLE(DefaultAtom) {
    object.SetName("fixed");
    // The embedded line breaks are part of the value: a text cut at the first newline would come
    // back shorter. The vertex and pixel texts differ, so exchanging them is noticed too.
    object.VertexProgramText = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    object.PixelProgramText = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    // The number 3 is not this entry's position in the list, which is 0, so a load that numbered
    // the entries by position would be caught.
    object.VNCs.emplace_back(3, Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
    object.PNCs.emplace_back(0, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    object.AddVertexConstant(ProgramConstant(ProgramConstant::MatrixType(0, 0), 0, 4));
    object.AddPixelConstant(ProgramConstant(ProgramConstant::LightType(0, 0), 2, 1));
}

// The atoms that render their own images: the settings travel, the image is made again.
// (Their scene, plane and origin links hold no references, so the samples have none; the
// scene test below carries them.)
template <class Planar> void FillPlanar(Planar& object) {
    object.SetName("mirror");
    // 100 is not a power of two, and the target for it is 128 wide (see the actualWidth checks
    // below). The record has to carry the 100 that was asked for; saving the rounded side would
    // lose it.
    object.Width = 100;
    object.Height = 32;
    // The six flags from here on are the reverse of what a mirror built from a name and a size
    // starts with (true, true, true, false, false, true, as the string tree test lists them), so a
    // flag that is not read back keeps the wrong value.
    object.FalloffPixel = false;
    object.FalloffIntersect = false;
    object.PlaneSideCheck = false;
    object.Sorted = true;
    object.ZPass = true;
    object.InheritSky = false;
}
QOR_STREAM_SAMPLE(PlanarReflectionAtom) { FillPlanar(object); }
QOR_STREAM_SAMPLE(PlanarRefractionAtom) { FillPlanar(object); }

// The constructor argument picks the kind of cube: an image name gives a static one, a side length
// a dynamic one. Both are registered as samples, because the two kinds differ in what a load has
// to rebuild.
template <class Cubic> ObjectPointer<Cubic> StaticCube() { return new Cubic("sky", "sky.dds"); }
template <class Cubic> ObjectPointer<Cubic> DynamicCube() {
    ObjectPointer<Cubic> object = new Cubic("chrome", 16);
    // 5 is binary 101, a mask with a gap, which a load that simply turned on a full run of faces
    // would not reproduce.
    object->UpdateMask = 5;
    object->Sorted = true;
    object->ZPass = true;
    // Both ends of the range differ from the 0.01 and 100 that an atom keeps when its file is too
    // old to set them, so a skipped field cannot pass unnoticed.
    object->Near = 0.5f;
    object->Far = 40.0f;
    object->CustomNearFar = true;
    object->InheritSky = false;
    return object;
}
// Registration is the side effect of initialising this constant, which happens before the tests
// run; the value is not read afterwards, hence the attribute. Maker functions are passed because
// the choice between a static and a dynamic cube is made in the constructor and cannot be filled
// in later.
[[maybe_unused]] const bool g_cubicReflectionSample =
    Test::RegisterStreamSample<CubicReflectionAtom>(&StaticCube<CubicReflectionAtom>,
                                                    &DynamicCube<CubicReflectionAtom>);
[[maybe_unused]] const bool g_cubicRefractionSample =
    Test::RegisterStreamSample<CubicRefractionAtom>(&StaticCube<CubicRefractionAtom>,
                                                    &DynamicCube<CubicRefractionAtom>);

// One triangle.
ObjectPointer<TriMesh> MakeTriangle(const std::string& name, float y) {
    // Positions are the sole vertex data: three floats per vertex, no normals or texture
    // coordinates.
    Attributes layout;
    layout.SetPChannels(3);
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(layout, 3);
    // The triangle lies flat at height y. Its edges from the first corner are (0,0,1) and (1,0,0),
    // whose cross product is (0,1,0), so by its winding it faces up.
    const float corners[3][3] = {{0, y, 0}, {0, y, 1}, {1, y, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) vertices->Position3(i)[k] = corners[i][k];
    }
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(3);
    for (int i = 0; i < 3; ++i) indices->GetIndices()[i] = i;
    ObjectPointer<TriMesh> mesh = new TriMesh(vertices, indices);
    mesh->SetName(name);
    return mesh;
}

// A floor and a ball under one node: the floor mirrors the node, the ball refracts it through
// a dynamic cube and reflects a fixed sky.
struct EnvironmentScene {
    // The struct has to own the node: the atoms' Scene and Origin links hold no reference and
    // would not keep it alive while a test uses them.
    ObjectPointer<Node> root = new Node;
    ObjectPointer<TriMesh> floor = MakeTriangle("floor", 0.0f);
    ObjectPointer<TriMesh> ball = MakeTriangle("ball", 1.0f);
    // Width 100 is rounded up to a target of 128, while 64 is a power of two already and stays, so
    // one atom shows both outcomes.
    ObjectPointer<PlanarReflectionAtom> mirror = new PlanarReflectionAtom("mirror", 100, 64);
    ObjectPointer<CubicRefractionAtom> glass = new CubicRefractionAtom("glass", 8);
    ObjectPointer<CubicReflectionAtom> sky = new CubicReflectionAtom("sky", "sky.dds");

    // The links form loops, such as root to floor to mirror and back to root. They do not keep the
    // graph alive for ever because the way back holds no reference. A load has to close the same
    // loops among the loaded objects.
    EnvironmentScene() {
        root->SetName("root");
        root->AttachChild(floor);
        root->AttachChild(ball);
        mirror->Scene = root.Get();
        mirror->SetPlane(floor);
        floor->AttachShadingAtom(mirror);
        glass->Scene = root.Get();
        glass->Origin = ball.Get();
        glass->Near = 2.0f;
        glass->Far = 20.0f;
        // Attachment order decides the index: glass becomes atom 0 of the ball and sky atom 1, and
        // the test below fetches them by those numbers.
        ball->AttachShadingAtom(glass);
        ball->AttachShadingAtom(sky);
    }
};

TEST(EnvironmentAtomStream, TheSceneThePlaneAndTheOriginLoadBackAndEachAtomMakesItsOwnImage) {
    QOR::Test::EnsureFactories();
    EnvironmentScene scene;
    // Only the root is handed over. The meshes and their atoms get into the bytes because saving
    // follows the links from it.
    const std::string bytes = QOR::Test::SaveRecords({scene.root.Get()});
    ASSERT_FALSE(bytes.empty());
    // This vector owns what was loaded; the raw pointers taken below borrow from it and are good
    // as long as it lives.
    const std::vector<ObjectPointer<Object>> loaded = QOR::Test::LoadObjects(bytes);
    ASSERT_EQ(loaded.size(), 1u);
    // DynamicCast gives null for an object of another type, so the checks after such casts must be
    // asserts: they end the test before the pointer is used.
    auto* root = DynamicCast<Node>(loaded[0].Get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetQuantity(), 2);
    Spatial* floor = root->GetChild(0);
    Spatial* ball = root->GetChild(1);
    auto* mirror = DynamicCast<PlanarReflectionAtom>(floor->GetShadingAtom(0));
    auto* glass = DynamicCast<CubicRefractionAtom>(ball->GetShadingAtom(0));
    auto* sky = DynamicCast<CubicReflectionAtom>(ball->GetShadingAtom(1));
    ASSERT_TRUE(mirror && glass && sky);

    // The original scene is still alive here, so its node has another address. Comparing with the
    // loaded root therefore proves that the link was remade inside the loaded graph and does not
    // lead back to the old one.
    EXPECT_EQ(mirror->Scene.Get(), root);
    EXPECT_EQ(mirror->GetPlane(), floor);
    EXPECT_TRUE(mirror->IsReady());
    EXPECT_EQ(mirror->ImageName, "PRFL_" + std::to_string(mirror->GetID()));
    ASSERT_NE(mirror->TargetImage, nullptr);
    // The new image has the rounded width, 128, while Width on the next line still holds the 100
    // that was asked for.
    EXPECT_EQ(mirror->TargetImage->GetWidth(), mirror->ActualWidth);
    EXPECT_EQ(mirror->Width, 100);

    EXPECT_EQ(glass->Scene.Get(), root);
    EXPECT_EQ(glass->Origin.Get(), ball);
    EXPECT_TRUE(glass->IsDynamic());
    EXPECT_EQ(glass->ImageName, "images/CRFR_" + std::to_string(glass->GetID()) + ".tga");
    // 8 is a power of two, so the side used equals the side asked for.
    EXPECT_EQ(glass->ActualCubeSide, 8);
    EXPECT_EQ(glass->Far, 20.0f);

    EXPECT_FALSE(sky->IsDynamic());
    EXPECT_EQ(sky->ImageName, "sky.dds");
    // A static cube samples a named file and renders nothing, so it must not be given a target.
    EXPECT_EQ(sky->TargetImage, nullptr);

    // The records carry no session's image names: the loaded scene saves the same bytes.
    EXPECT_EQ(QOR::Test::SaveRecords({root}), bytes);
}

// The records as files of version 4.minor write them (texture record with one wrap mode).
std::string OldEnvironmentRecord(const char* type, int minor, bool cubic) {
    // The chain of calls is the record's layout. Fields are known by their position alone, so
    // leaving one out or adding one shifts whatever follows it; that is why the version tests
    // stand exactly where a later field was inserted.
    QOR::Test::RecordBytes r;
    r.TopLevelHeader(type, 1, "old").Bool(true).I32(0);  // shading atom: enabled, no images
    // The stored image name must not survive: both atom types loaded from this record render their
    // own image and replace the name with one built from their ID.
    r.Text("ignored.png").I32(1).I32(0).I32(5).I32(0).I32(1);
    r.F32(0).F32(0).F32(0).F32(1).I32(-1);
    if (cubic) {
        // Near 2 and far 20 are written for each version, but the flag that goes with them starts
        // at minor 18. Before that the loader has to read past the two numbers and still leave the
        // range at its defaults.
        r.I32(0).I32(0).I32(8).Bool(true).I32(63).Bool(false).Bool(false).F32(2).F32(20);
        if (minor >= 18) r.Bool(true);
    } else {
        r.I32(0).I32(0).I32(100).I32(64).Bool(true).Bool(true).Bool(true).Bool(false).Bool(false);
    }
    // The sky flag comes last in both layouts, after the cube's range flag. It is written false
    // because the default is true; writing true would not tell a read flag from an absent one.
    if (minor >= 16) r.Bool(false);
    return r.data;
}

TEST(EnvironmentAtomStream, OlderFilesLeaveTheLaterFieldsAtTheirDefaults) {
    QOR::Test::EnsureFactories();
    // The versions straddle both additions: 15 has neither flag, 17 has the sky flag alone, 18 has
    // both.
    for (const int minor : {15, 17, 18}) {
        SCOPED_TRACE("4." + std::to_string(minor));
        const bool sky = minor >= 16, range = minor >= 18;
        QOR::Test::RecordLoader cubes(StreamVersion(4, minor));
        auto* glass = DynamicCast<CubicRefractionAtom>(
            cubes.Load(OldEnvironmentRecord("QOR.CubicRefractionAtom", minor, true)));
        ASSERT_NE(glass, nullptr);
        // For minor 17 the record holds 2 and 20, yet 0.01 and 100 are expected, since the flag
        // that makes the stored range count is absent.
        EXPECT_EQ(glass->Near, range ? 2.0f : 0.01f);
        EXPECT_EQ(glass->Far, range ? 20.0f : 100.0f);
        EXPECT_EQ(glass->CustomNearFar, range);
        // At 15 the default true stays; from 16 on the false in the record replaces it.
        EXPECT_EQ(glass->InheritSky, !sky);
        EXPECT_EQ(glass->ActualCubeSide, 8);
        EXPECT_EQ(glass->ImageName, "images/CRFR_" + std::to_string(glass->GetID()) + ".tga");

        QOR::Test::RecordLoader planes(StreamVersion(4, minor));
        auto* mirror = DynamicCast<PlanarReflectionAtom>(
            planes.Load(OldEnvironmentRecord("QOR.PlanarReflectionAtom", minor, false)));
        ASSERT_NE(mirror, nullptr);
        EXPECT_EQ(mirror->InheritSky, !sky);
        // The record asks for 100 and the loaded mirror rounds it up to 128, just as a newly
        // constructed one does.
        EXPECT_EQ(mirror->ActualWidth, 128);
        EXPECT_EQ(mirror->ImageName, "PRFL_" + std::to_string(mirror->GetID()));
        EXPECT_EQ(mirror->Wrap[0], Texture::CLAMP_EDGE);
    }
}

TEST(EnvironmentAtomStream, StringTreesListTheTargetsAndOnlyAStaticCubeTakesAnImageName) {
    QOR::Test::EnsureFactories();
    EnvironmentScene scene;
    // Collecting the lines first lets a failed comparison print the whole list instead of one
    // differing line.
    const auto lines = [](const StringTree& tree) {
        std::vector<std::string> all;
        for (int i = 0; i < tree.GetLineQuantity(); ++i) all.push_back(tree.GetLine(i));
        return all;
    };
    const std::unique_ptr<StringTree> mirror = scene.mirror->SaveStrings();
    // The comparison is exact, so order and spelling count. The IDs are taken from the live
    // objects because they are handed out during the run and cannot be written down as constants.
    EXPECT_EQ(lines(*mirror),
              (std::vector<std::string>{
                  "QOR.PlanarReflectionAtom <mirror>", "SceneName = root",
                  "SceneID = " + std::to_string(scene.root->GetID()), "PlaneName = floor",
                  "PlaneID = " + std::to_string(scene.floor->GetID()), "width = 100", "height = 64",
                  "actualWidth = 128", "actualHeight = 64", "falloffPixel = true",
                  "falloffIntersect = true", "planeSideCheck = true", "sorted = false",
                  "zPass = false", "inheritSky = true"}));
    // The inherited settings are not mixed into the lines above; they hang below as a child tree
    // headed by the base class's own type name.
    ASSERT_EQ(mirror->GetChildQuantity(), 1);
    EXPECT_EQ(mirror->GetChild(0)->GetLine(0), "QOR.ReflectionAtom <mirror>");

    const std::unique_ptr<StringTree> glass = scene.glass->SaveStrings();
    // Cube atoms spell this label with a small s, planar atoms with a capital one. Anything that
    // searches the lines by text has to allow for both.
    EXPECT_EQ(glass->GetLine(1), "sceneName = root");
    EXPECT_EQ(glass->GetLine(3), "originName = ball");
    EXPECT_EQ(glass->GetLine(5), "cubeSide = 8");
    EXPECT_EQ(glass->GetLine(7), "dynamic = true");
    EXPECT_EQ(glass->GetLineQuantity(), 15);
    // A missing link drops its two lines, name and ID. Without scene and origin that is 15 - 4 =
    // 11.
    EXPECT_EQ(scene.sky->SaveStrings()->GetLineQuantity(), 11) << "no scene, no origin";

    // The image names: a planar atom's and a dynamic cube's are their own images'.
    const std::string own = scene.mirror->ImageName;
    scene.mirror->SetImageName("other.png");
    EXPECT_EQ(scene.mirror->ImageName, own);
    const std::string cube = scene.glass->ImageName;
    scene.glass->SetImageName("other.dds");
    EXPECT_EQ(scene.glass->ImageName, cube);
    scene.sky->SetImageName("night.dds");
    EXPECT_EQ(scene.sky->ImageName, "night.dds");
}

TEST(EnvironmentAtomStream, ARecordAskingForAHugeTargetFailsToLoad) {
    QOR::Test::EnsureFactories();
    for (const bool cubic : {false, true}) {
        SCOPED_TRACE(cubic ? "cube" : "planar");
        ObjectPointer<PlanarRefractionAtom> planar = new PlanarRefractionAtom("glass", 64, 64);
        ObjectPointer<CubicReflectionAtom> cube = new CubicReflectionAtom("chrome", 8);
        // The oversized side is assigned after construction, so the constructor only ever made a
        // small target, and saving still writes the large number. One above the limit is the
        // smallest value that must fail.
        planar->Height = MAX_LOADED_TARGET_SIDE + 1;
        cube->CubeSide = MAX_LOADED_CUBE_SIDE + 1;
        // The two branches have unrelated pointer types; casting one to the base lets the other
        // convert to it, as the conditional operator needs a common type.
        Object* object = cubic ? static_cast<Object*>(cube.Get()) : planar.Get();
        const std::string bytes = QOR::Test::SaveRecords({object});
        ASSERT_FALSE(bytes.empty());
        // Opened after saving, so that the count below covers messages from the load alone.
        QOR::Test::LogCapture log;
        // A refused record yields an empty list: no half-read atom is handed out.
        EXPECT_TRUE(QOR::Test::LoadObjects(bytes).empty());
        EXPECT_EQ(log.Count(cubic ? "a cube face is too large" : "a planar target is too high"), 1)
            << log.All();
    }
}

// A projector: the light, the projected atom and the projection camera travel as links.
ObjectPointer<LightingAtom> DefaultLightingAtom() { return new LightingAtom; }
ObjectPointer<LightingAtom> Projector() {
    // Nothing here keeps a pointer to the new light, nor to the camera below, so they live on
    // through the atom that is returned.
    ObjectPointer<LightingAtom> atom = new LightingAtom("projector", new Light(Light::LT_SPOT));
    atom->SetProjection(new Camera(true), "slide.png");
    atom->RemoveBackProjection = true;
    atom->SaveDiffuse = 0.25f;
    return atom;
}
[[maybe_unused]] const bool g_lightingAtomSample =
    Test::RegisterStreamSample<LightingAtom>(&DefaultLightingAtom, &Projector);

// The shadow atom: its settings and its camera travel; its scene link holds no reference,
// so the sample has none (the scene test below carries one).
ObjectPointer<ShadowLightingAtom> PlainShadow() { return new ShadowLightingAtom; }
ObjectPointer<ShadowLightingAtom> SunShadow() {
    ObjectPointer<ShadowLightingAtom> object =
        new ShadowLightingAtom("sun", new Light(Light::LT_DIRECTIONAL));
    // Two of the six faces, which differs from the full mask of 63 that a new atom has.
    object->UpdateMask = ShadowLightingAtom::POSITIVE_X | ShadowLightingAtom::NEGATIVE_Z;
    object->POScale = 1.5f;
    object->POBias = 4.0f;
    object->RemoveBackShadow = false;
    object->PCFilter = true;
    object->Reverse = true;
    // Neither side is a power of two: 100 leads to a map side of 128 and 48 to one of 64. The
    // fields are assigned directly, without SetBounds, so the loaded atom has to size its map from
    // these numbers by itself.
    object->Width = 100;
    object->Height = 48;
    object->CubeSide = 32;
    object->Cubic = true;
    object->Dynamic = true;
    object->Sorted = true;
    object->ZPass = true;
    object->SetShadowCamera(new Camera(true));
    return object;
}
// The shadow map and its texture atom are named after the atom's session ID, which a loaded
// atom gives them anew: each such name, with its length, is taken out before comparing.
std::string WithoutMapNames(const std::string& bytes) {
    // IDs can differ in their number of digits, so the stored text length differs along with the
    // name and has to go too. With two plain bytes, a four-byte length, SHDW_12 and one more byte,
    // the name is found at 6, the digits end at 13 and the cut starts at 2: two bytes, the marker
    // and the last byte remain.
    std::string kept;
    std::size_t at = 0;
    for (std::size_t found; (found = bytes.find("SHDW_", at)) != std::string::npos;) {
        // 5 is the length of the prefix searched for; the loop below then steps over the digits of
        // the ID.
        std::size_t end = found + 5;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
        // Both guards prevent unsigned wrap-around. A name in the first four bytes has no room for
        // a length before it, and a name right after another must not reach back into what was
        // already consumed, or from - at would become a huge count.
        const std::size_t from = std::max(at, found >= 4 ? found - 4 : found);
        kept.append(bytes, at, from - at);
        kept += "<map name>";
        at = end;
    }
    // Copies what follows the last name, or the whole input if there was none.
    kept.append(bytes, at, std::string::npos);
    return kept;
}
[[maybe_unused]] const bool g_shadowSample =
    Test::RegisterStreamSample<ShadowLightingAtom>(&PlainShadow, &SunShadow, &WithoutMapNames);

TEST(ShadowAtomStream, TheSceneAndCameraLinkBackAndTheMapIsMadeAgainAtTheReadSize) {
    QOR::Test::EnsureFactories();
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    ObjectPointer<TriMesh> floor = MakeTriangle("floor", 0.0f);
    root->AttachChild(floor);
    ObjectPointer<ShadowLightingAtom> sun = SunShadow();
    // A flat map is measured by Width and Height, which is what the size checks below are about;
    // the sample itself is cubic.
    sun->Cubic = false;
    sun->SetScene(root);
    floor->AttachShadingAtom(sun);
    const std::string bytes = QOR::Test::SaveRecords({root.Get()});
    ASSERT_FALSE(bytes.empty());

    const std::vector<ObjectPointer<Object>> loaded = QOR::Test::LoadObjects(bytes);
    ASSERT_EQ(loaded.size(), 1u);
    auto* loadedRoot = DynamicCast<Node>(loaded[0].Get());
    ASSERT_NE(loadedRoot, nullptr);
    auto* shadow = DynamicCast<ShadowLightingAtom>(loadedRoot->GetChild(0)->GetShadingAtom(0));
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetScene(), loadedRoot);
    ASSERT_NE(shadow->GetShadowCamera(), nullptr);
    EXPECT_TRUE(shadow->GetShadowCamera()->Perspective);
    EXPECT_TRUE(shadow->HasShadow());
    EXPECT_EQ(shadow->Width, 100);
    EXPECT_EQ(shadow->ActualWidth, 128);
    EXPECT_EQ(shadow->ActualHeight, 64);
    EXPECT_EQ(shadow->UpdateMask, sun->UpdateMask);
    EXPECT_TRUE(shadow->Dynamic);
    // The map is this atom's own, named after it, and its texture atom samples it.
    const std::string name = "SHDW_" + std::to_string(shadow->GetID());
    ASSERT_NE(shadow->GetShadowImage(), nullptr);
    EXPECT_EQ(shadow->GetShadowImage()->GetName(), name);
    EXPECT_EQ(shadow->GetShadowImage()->GetWidth(), 128);
    ASSERT_NE(shadow->GetShadow(), nullptr);
    EXPECT_EQ(shadow->GetShadow()->GetName(), name);
    EXPECT_EQ(shadow->GetShadow()->ImageName, name);
}

// The shadow record as version 4.minor writes it after a lighting record without links.
std::string ShadowRecord(int minor, int32_t width) {
    QOR::Test::RecordBytes r;
    r.TopLevelHeader("QOR.ShadowLightingAtom", 1, "old").Bool(true);
    // The image count joined the shading part at minor 12. Written for 11, it would be taken for
    // the first lighting field and shift the rest.
    if (minor >= 12) r.I32(0);  // shading atom: no images
    r.Bool(false).Bool(true).I32(0).I32(0).I32(0).I32(0);
    r.I32(63).F32(0.5f).F32(1).Bool(true).Bool(false).Bool(false).I32(width).I32(32).I32(16);
    // The two mode flags, cubic and dynamic, also start at 12. Both are written true, against the
    // false that an older file leaves.
    if (minor >= 12) r.Bool(true).Bool(true);
    r.Bool(true).Bool(false).I32(0).I32(0).I32(0);
    return r.data;
}

TEST(ShadowAtomStream, OlderFilesLackTheModeFlagsAndAnOversizedMapFailsTheLoad) {
    QOR::Test::EnsureFactories();
    // The last two rows cover both ends of the range: a width of 0 and one of 1048576 are refused
    // with the same message. Their Cubic value is not looked at, since a failed load ends the pass
    // early.
    const struct {
        int Minor;
        int32_t Width;
        bool Loads, Cubic;
    } cases[] = {{11, 64, true, false},
                 {12, 64, true, true},
                 {12, 0, false, false},
                 {12, 1 << 20, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Minor) + " " + std::to_string(c.Width));
        QOR::Test::LogCapture log;
        QOR::Test::RecordLoader loader(StreamVersion(4, c.Minor));
        auto* atom = DynamicCast<ShadowLightingAtom>(loader.Load(ShadowRecord(c.Minor, c.Width)));
        EXPECT_EQ(atom != nullptr, c.Loads);
        if (!atom) {
            EXPECT_EQ(log.Count("a shadow map side is out of range"), 1) << log.All();
            continue;
        }
        EXPECT_EQ(atom->Cubic, c.Cubic);
        // Compared with the cubic column on purpose: the record writes both flags true or has
        // neither.
        EXPECT_EQ(atom->Dynamic, c.Cubic);
        EXPECT_TRUE(atom->Sorted);
        EXPECT_EQ(atom->ActualCubeSide, 16);
        EXPECT_EQ(atom->POBias, 1.0f);
    }
}

}  // namespace
}  // namespace QOR
