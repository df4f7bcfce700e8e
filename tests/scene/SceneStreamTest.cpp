// Scene records in native object files: the reference files of make_scene_golden.py (the
// current version reproduced byte for byte, older versions read with the defaults of what
// they lack), exact sizes of default and populated objects, cloning and the dumps.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "graphics/AlphaState.h"
#include "graphics/Effect.h"
#include "graphics/VertexBuffer.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoxBV.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "shading/CoreEffect.h"
#include "shading/ReflectionAtom.h"
#include "shading/ShadingAtom.h"
#include "shading/TextureAtom.h"
#include "support/ImageTestSupport.h"
#include "support/RecordBytes.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using Test::TestController;
using Test::TestMesh;

// The trailing slash matters: Load and the direct reads append a bare file name such as
// "current.qors" to this folder.
const std::string kGolden = std::string(QOR_TEST_SOURCE_DIR) + "/data/scene/";

std::string ReadFile(const std::string& path) { return Test::ReadFileBytes(path); }

// The bytes of a current-version file of the top-level objects.
std::string SaveBytes(std::initializer_list<Object*> objects) { return Test::SaveFile(objects); }

// Stream samples: a default and a populated instance of each scene class, for the check that
// walks the factory table.
ObjectPointer<TestMesh> DefaultMesh() { return new TestMesh; }
// Fills each list a geometry record can hold with one entry (light, global state, effect), so the
// sizing and linking of the lists is exercised and not only their zero counts. The three points
// match the three indices that MakeMesh reserves.
ObjectPointer<TestMesh> PopulatedMesh() {
    ObjectPointer<TestMesh> mesh = QOR::Test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "lit", 2);
    mesh->Local.SetTranslate(Vector3f(1, 2, 3));
    mesh->AttachLight(new Light(Light::LT_POINT));
    mesh->AttachGlobalState(new AlphaState);
    mesh->AttachEffect(new Effect);
    return mesh;
}
// Only the initializer counts: it registers the two sample makers while static objects are set up,
// and nothing reads the variable afterwards. TestMesh registers by hand because its samples come
// from functions, while the macro below gets a body that fills a given object.
[[maybe_unused]] const bool g_meshSample =
    QOR::Test::RegisterStreamSample<TestMesh>(&DefaultMesh, &PopulatedMesh);

QOR_STREAM_SAMPLE(Node) {
    object.SetName("node");
    object.Local.SetUniformScale(2.0f);
    object.AttachChild(QOR::Test::MakeBoxMesh(1, "child"));
    // An index past the end adds one empty slot instead of padding up to it. After one attached
    // child, slot 3 becomes slot 1, so this node saves two slots, one of them null.
    object.SetChild(3, nullptr);
    object.AttachGlobalState(new AlphaState);
    object.AttachLight(new Light(Light::LT_SPOT));
}
QOR_STREAM_SAMPLE(BoxBV) {
    // The three extents differ, so an exchange of axes between writing and reading cannot go
    // unnoticed.
    object.SetBox(Box3f(Vector3f(1, 2, 3), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                        0.5f, 1.5f, 2.5f));
}
QOR_STREAM_SAMPLE(SphereBV) {
    object.SetCenter(Vector3f(1, -2, 3));
    object.SetRadius(4.5f);
}
QOR_STREAM_SAMPLE(Camera) {
    object.SetName("eye");
    object.SetFrustum(50.0f, 1.5f, 0.25f, 400.0f);
    object.SetViewport(0.0f, 0.5f, 1.0f, 0.0f);
    object.SetLocation(Vector3f(3, 4, 5));
}
QOR_STREAM_SAMPLE(ShadingAtom) { object.SetName("atom"); }
QOR_STREAM_SAMPLE(CoreEffect) { object.SetName("core"); }
QOR_STREAM_SAMPLE(TestController) { object.SetName("controller"); }

class SceneStreamTest : public testing::Test {
protected:
    // Loading finds classes through their registered factories, so the library has to be started
    // before a test opens a file. Repeating the call for every test costs nothing after the first.
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }

    static bool Load(Stream& stream, const std::string& file) {
        return stream.LoadFile(kGolden + file);
    }
};

// The graph of current.qors.
struct GoldenScene {
    // Every value set in this structure is part of the reference bytes. Change one and the writer
    // test fails until current.qors is generated again with the same value.
    ObjectPointer<Node> root = new Node;
    ObjectPointer<TestMesh> mesh = new TestMesh;
    // The argument turns perspective off, which the loading tests read back as Perspective being
    // false.
    ObjectPointer<Camera> eye = new Camera(false);

    GoldenScene() {
        root->SetName("root");
        root->Local.SetTranslate(Vector3f(1, 2, 3));
        root->Local.SetUniformScale(2);
        root->Culling = Spatial::CULL_NEVER;
        root->Visibility = Spatial::VM_HIDDEN;
        root->WorldBoundIsCurrent = true;
        auto* bound = new BoxBV(Box3f(Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                      Vector3f(0, 0, 1), 2, 3, 4),
                                false);
        // The original extents (5, 6, 7) differ on purpose from the box's own (2, 3, 4), so the
        // file shows which of the two was written. The oldest reference file has no original
        // extents, and its test expects values taken from the box.
        bound->GetOriginalExtents() = Vector3f(5, 6, 7);
        // From here on the bound is held by the root's smart pointer; until then only the plain
        // pointer refers to it.
        root->WorldBound = bound;
        auto* atom = new ShadingAtom("atom");
        atom->Enabled = false;
        root->AttachShadingAtom(atom);
        // The mesh is both the target and child 0, so the file holds one mesh reached through two
        // links. After a load both links must lead to the same object, which the next test checks.
        root->SetTarget(mesh);
        root->AttachChild(mesh);
        // Slot 1 stays empty but still counts, so the root has a quantity of 2 with a single real
        // child.
        root->SetChild(1, nullptr);

        mesh->SetName("mesh");
        mesh->SetModelBound(new SphereBV(Sphere3f(Vector3f(0, 1, 0), 2)));
        // The five flags alternate between true and false, so two neighbours exchanged in the
        // record would change the bytes.
        mesh->CorePerPixel = true;
        mesh->CorePerPixelHalfPrecision = false;
        mesh->CoreSpecularClamp = true;
        mesh->CorePlanarLODTexture = false;
        mesh->Occluder = true;
        mesh->AddTCoordChannel(0, 1);
        TCoordChannel* channel = mesh->GetTCoordChannel(0);
        channel->ComposeMatrix = true;
        channel->Local.SetTranslate(Vector3f(0.5f, 0.25f, 0));
        // The sixteen values run row by row: the 0.5 at position 12 is row 3, column 0, which the
        // v4_19 check reads back as Matrix(3, 0).
        channel->Matrix = Matrix4f(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
        // Channels 0 and 3 leave a gap at 1 and 2, so the record has to keep which unit each
        // channel belongs to, not just how many there are.
        mesh->AddTCoordChannel(3, 0);
        // Passing root as the scene closes a cycle: root has the mesh as a child and the mesh
        // refers back to root. Saving has to write such a link as a reference to an object already
        // entered instead of following it again.
        mesh->SetAOParameters(2, 32, true, 4, 1.5f, 0.25f, false, root);
        mesh->SetCollisionMode(Geometry::CM_BOUND);

        eye->SetName("eye");
        eye->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
        eye->SetFrustumExtents(-3, 3, -2, 2, -5, 5);
    }
};

TEST_F(SceneStreamTest, TheWriterReproducesTheReferenceFile) {
    GoldenScene scene;
    const std::string expected = ReadFile(kGolden + "current.qors");
    // A refused save gives an empty string, so an empty reference would compare equal to it and
    // the test would pass without checking a byte.
    ASSERT_FALSE(expected.empty());
    // The order of the list is the order of the top-level objects in the file: root is object 0
    // and the camera object 1, as the loading tests expect.
    EXPECT_EQ(SaveBytes({scene.root.Get(), scene.eye.Get()}), expected);
}

TEST_F(SceneStreamTest, TheCurrentFileLoadsAndSavesAgainUnchanged) {
    Stream stream;
    ASSERT_TRUE(Load(stream, "current.qors"));
    ASSERT_EQ(stream.GetObjectCount(), 2);
    // Both are plain pointers that hold no reference, so the stream stays in scope until they have
    // been saved again at the end.
    auto* root = DynamicCast<Node>(stream.GetObjectAt(0));
    auto* eye = DynamicCast<Camera>(stream.GetObjectAt(1));
    ASSERT_TRUE(root && eye);
    auto* mesh = DynamicCast<TestMesh>(root->GetChild(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(root->GetQuantity(), 2);
    EXPECT_EQ(mesh->GetParent(), root);
    EXPECT_EQ(root->GetTarget(), mesh);
    EXPECT_EQ(mesh->GetAOScene(), root);
    EXPECT_EQ(mesh->GetModelBound()->GetBVType(), BoundingVolume::BV_SPHERE);
    EXPECT_FALSE(eye->Perspective);
    const std::string expected = ReadFile(kGolden + "current.qors");
    EXPECT_EQ(SaveBytes({root, eye}), expected);
}

// Whatever form and flags a placement has in memory, the node saved alone loads back into
// one that saves the same bytes and places points where the original did. A placement in
// general form that turns to RS form (SetRotate, or aiming at a target) keeps an equal scale
// without the uniform flag, which the load rebuilds.
TEST_F(SceneStreamTest, PlacementsLoadBackIntoTheBytesTheySavedAs) {
    // The rows (1, 2, 0) and (0, 1, 0) have a dot product of 2, so this matrix is no rotation and
    // puts a placement into the general form. The other matrix is a true rotation, a quarter turn
    // about z with determinant 1.
    const Matrix3f shear(1, 2, 0, 0, 1, 0, 0, 0, 1);
    const Matrix3f turn(0, -1, 0, 1, 0, 0, 0, 0, 1);
    const struct {
        const char* name;
        // std::function lets one table hold lambdas that capture the matrices by reference. The
        // matrices are therefore declared before the table and outlive it.
        std::function<void(Node&)> place;
    } cases[] = {
        {"identity", [](Node&) {}},
        {"RS, uniform scale",
         [&](Node& n) {
             n.Local.SetRotate(turn);
             n.Local.SetUniformScale(2);
         }},
        {"RS, scale per axis",
         [&](Node& n) {
             n.Local.SetRotate(turn);
             n.Local.SetScale(Vector3f(1, 2, 3));
         }},
        {"general form, equal scale",
         [&](Node& n) {
             n.Local.SetScale(Vector3f(2, 2, 2));
             n.Local.SetMatrix(shear);
         }},
        {"general form turned RS, equal scale",
         [&](Node& n) {
             n.Local.SetScale(Vector3f(2, 2, 2));
             n.Local.SetMatrix(shear);
             // This call has to come last: the placement must first be in the general form for the
             // turn to take it back to RS form with the scale of 2 left unflagged.
             n.Local.SetRotate(turn);
         }},
        {"general form aimed at a target",
         [&](Node& n) {
             n.Local.SetScale(Vector3f(2, 2, 2));
             n.Local.SetMatrix(shear);
             n.Local.SetTranslate(Vector3f(1, 2, 3));
             ObjectPointer<TestMesh> target = QOR::Test::MakeBoxMesh(1, "target");
             target->Local.SetTranslate(Vector3f(0, 5, 0));
             // As a child the target stays alive after the local pointer is gone. It is also saved
             // below the node, so the file still has one top-level object, which the loop asserts.
             n.AttachChild(target);
             n.SetTarget(target);
             // The placement that gets saved is the one left by this update pass, with the target
             // attached and set beforehand.
             n.UpdateGS(0.0);
         }},
    };
    // No coordinate is zero, so each entry of the matrix has an effect on the transformed point.
    const Vector3f point(0.5f, -1.5f, 2.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectPointer<Node> node = new Node;
        c.place(*node);
        const std::string saved = QOR::Test::SaveObjects({node.Get()});
        const auto loaded = QOR::Test::LoadObjects(saved);
        ASSERT_EQ(loaded.size(), 1u);
        auto* copy = DynamicCast<Node>(loaded[0].Get());
        ASSERT_NE(copy, nullptr);
        // Equal bytes alone would also result from a value that is lost in the same way by both
        // saves. The transformed point below catches that, with a small tolerance because the
        // loaded placement may be rebuilt with different rounding.
        EXPECT_EQ(QOR::Test::SaveObjects({copy}), saved);
        const Vector3f expected = node->Local.ApplyForward(point);
        const Vector3f actual = copy->Local.ApplyForward(point);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f);
    }
}

TEST_F(SceneStreamTest, OlderVersionsKeepTheDefaultsOfWhatTheyLack) {
    {
        Stream stream;
        ASSERT_TRUE(Load(stream, "v4_09.qors"));
        auto* root = DynamicCast<Node>(stream.GetObjectAt(0));
        auto* eye = DynamicCast<Camera>(stream.GetObjectAt(1));
        ASSERT_TRUE(root && eye);
        // GoldenScene hides its root, yet this root is visible: the old record has no such field,
        // so the constructor's value stands. The same goes for the shading atoms and the target,
        // while culling does come back as CULL_NEVER.
        EXPECT_EQ(root->Visibility, Spatial::VM_VISIBLE);
        EXPECT_EQ(root->Culling, Spatial::CULL_NEVER);
        EXPECT_EQ(root->GetShadingAtomQuantity(), 0);
        EXPECT_EQ(root->GetTarget(), nullptr);
        // The cast is unchecked, so it relies on the root of this reference file carrying a box as
        // its world bound.
        auto& box = static_cast<BoxBV&>(*root->WorldBound);
        EXPECT_TRUE(box.IsContAligned());
        // Scaled from its own extents, so that an old box still bounds its geometry.
        EXPECT_EQ(box.GetOriginalExtents(), Vector3f(2, 3, 4));
        auto* mesh = DynamicCast<TestMesh>(root->GetChild(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_TRUE(mesh->CorePerPixel);
        EXPECT_FALSE(mesh->CoreSpecularClamp);
        EXPECT_FALSE(mesh->Occluder);
        EXPECT_FALSE(mesh->HasTCoordChannels());
        EXPECT_TRUE(eye->Perspective);
        float n, f;
        eye->GetDepthRange(n, f);
        EXPECT_EQ(n, 0.25f);
        EXPECT_EQ(f, 0.75f);
        // A graph read from an old file must also be complete enough to be written in the current
        // version; an empty result would mean the save was refused.
        EXPECT_FALSE(SaveBytes({root, eye}).empty());
    }
    {
        Stream stream;
        ASSERT_TRUE(Load(stream, "v4_13.qors"));
        auto* root = DynamicCast<Node>(stream.GetObjectAt(0));
        ASSERT_NE(root, nullptr);
        // This version already stores visibility, so the hidden state comes from the file and no
        // longer from the default.
        EXPECT_EQ(root->Visibility, Spatial::VM_HIDDEN);
        ASSERT_EQ(root->GetShadingAtomQuantity(), 1);
        EXPECT_FALSE(root->GetShadingAtom(0)->Enabled);
        auto* mesh = DynamicCast<TestMesh>(root->GetChild(0));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(root->GetTarget(), mesh);
        EXPECT_TRUE(mesh->CoreSpecularClamp);
        EXPECT_FALSE(mesh->CorePlanarLODTexture);
        EXPECT_TRUE(mesh->Occluder);
        EXPECT_FALSE(mesh->HasTCoordChannels());
        // GetAOParameter returns an untyped pointer, and the caller must cast to the type that the
        // kind stores: int32_t here, bool for the crop flag, float for the ray length. The 16 is a
        // default, since GoldenScene would have given 32.
        EXPECT_EQ(*static_cast<const int32_t*>(mesh->GetAOParameter(Geometry::AO_MAP_SIDE)), 16);
        EXPECT_FALSE(DynamicCast<Camera>(stream.GetObjectAt(1))->Perspective);
    }
    {
        Stream stream;
        ASSERT_TRUE(Load(stream, "v4_19.qors"));
        auto* root = DynamicCast<Node>(stream.GetObjectAt(0));
        // The condition keeps a root that failed its cast from being dereferenced; the assertion
        // on the mesh then ends the test.
        auto* mesh = DynamicCast<TestMesh>(root ? root->GetChild(0) : nullptr);
        ASSERT_NE(mesh, nullptr);
        ASSERT_TRUE(mesh->HasTCoordChannel(0) && mesh->HasTCoordChannel(3));
        EXPECT_EQ(mesh->GetTCoordChannel(0)->SourceUnit, 1);
        EXPECT_TRUE(mesh->GetTCoordChannel(0)->ComposeMatrix);
        EXPECT_EQ(mesh->GetTCoordChannel(0)->Matrix(3, 0), 0.5f);
        EXPECT_EQ(mesh->GetTCoordChannel(0)->Local.GetTranslate(), Vector3f(0.5f, 0.25f, 0));
        auto ao = [mesh](int kind) { return mesh->GetAOParameter(kind); };
        // The values 2, 32, 4 and 1.5 are those of GoldenScene, so in this version they are read
        // from the file, unlike the default map side of 16 seen above.
        EXPECT_EQ(*static_cast<const int32_t*>(ao(Geometry::AO_UVW_SET)), 2);
        EXPECT_EQ(*static_cast<const int32_t*>(ao(Geometry::AO_MAP_SIDE)), 32);
        EXPECT_FALSE(*static_cast<const bool*>(ao(Geometry::AO_MAP_CROP)));
        EXPECT_EQ(*static_cast<const int32_t*>(ao(Geometry::AO_RAYS)), 4);
        EXPECT_EQ(*static_cast<const float*>(ao(Geometry::AO_RAY_LENGTH)), 1.5f);
        EXPECT_EQ(*static_cast<const float*>(ao(Geometry::AO_RAY_OUTSET)), 1.1920929e-7f);
        EXPECT_EQ(mesh->GetAOScene(), root);
        // GoldenScene sets CM_BOUND, so CM_GEOMETRY shows the default of a field that this version
        // does not store.
        EXPECT_EQ(mesh->GetCollisionMode(), Geometry::CM_GEOMETRY);
    }
}

TEST_F(SceneStreamTest, EveryScenePartSavesInExactlyItsComputedSize) {
    // Stream::Save refuses a record whose bytes differ from its GetDiskUsed: a save that
    // succeeds shows the two agree, for default and for populated objects.
    GoldenScene scene;
    ObjectPointer<TestMesh> lit = QOR::Test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "lit", 2);
    ObjectPointer<Light> light = new Light(Light::LT_POINT);
    lit->AttachLight(light);
    lit->AttachShadingAtom(new TextureAtom("t", "missing", 0));
    lit->AttachGlobalState(new AlphaState);
    lit->AttachEffect(new Effect);
    lit->UpdateRS();  // a core effect (not saved) and a lighting effect (saved) lead
    // The smart pointers keep the objects created in this list alive until the loop has saved each
    // of them as a file of its own.
    const std::vector<ObjectPointer<Object>> objects = {
        new Node,        new TestMesh,   new BoxBV(false), new SphereBV,    new Camera,
        new ShadingAtom, new CoreEffect, scene.root.Get(), scene.eye.Get(), lit.Get()};
    for (const ObjectPointer<Object>& object : objects) {
        SCOPED_TRACE(object->GetType()->GetName());
        if (object->IsDerived(TextureAtom::TYPE)) continue;
        EXPECT_FALSE(SaveBytes({object.Get()}).empty());
    }
    // The lit mesh's record lists two effects: the lighting effect and the attached one.
    EXPECT_EQ(lit->GetEffectQuantity(), 3);
}

// A spatial that embeds its images lists them while it registers its parts, after it was
// entered in the save: the save still sizes its record with the list, so a textured scene
// (as the viewer's scene cache saves it) is written whole and lists its image.
TEST_F(SceneStreamTest, AnEmbeddingSpatialSavesTheImagesItsAtomsName) {
    // Declared first and so destroyed last, after the image and the graph below have been
    // released.
    QOR::Test::CatalogScope catalogs;
    const ObjectPointer<Image> image =
        new Image(Image::IT_RGB888, 1, 1, new unsigned char[3]{10, 20, 30}, "skin.png", true);
    ObjectPointer<TestMesh> mesh = QOR::Test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "m", 2);
    // The atom is given only a name, no pointer to the image. The image above must therefore exist
    // under exactly this name before the save looks it up.
    mesh->AttachShadingAtom(new TextureAtom("t", "skin.png", 0));
    ObjectPointer<Node> root = new Node;
    root->AttachChild(mesh);
    // Called after the mesh is attached, because the flag reaches only what is in the subtree at
    // the time.
    root->SetFlagInSubtree(true);
    const std::string bytes = SaveBytes({root.Get()});
    ASSERT_FALSE(bytes.empty()) << "the save is refused";
    std::deque<Image*> images;
    EXPECT_TRUE(mesh->CollectImages(images));
    // Compares addresses, so the list must contain the very image made above, and contain it once.
    EXPECT_EQ(std::count(images.begin(), images.end(), image.Get()), 1);
}

TEST_F(SceneStreamTest, ClonesShareWhatThePartSaysAndRelinkWhatWasClonedWithThem) {
    // The switch is static and shared by all tests in the process, so its value is remembered here
    // and put back once the first part is done.
    const bool attributes = Object::GetCloneAttributes();
    Object::SetCloneAttributes(false);
    ObjectPointer<Node> root = new Node;
    ObjectPointer<Light> light = new Light;
    ObjectPointer<AlphaState> alpha = new AlphaState;
    ObjectPointer<TextureAtom> plain = new TextureAtom("plain", "a", 0);
    ObjectPointer<ReflectionAtom> mirror = new ReflectionAtom("mirror", "b");
    ObjectPointer<TestMesh> mesh = QOR::Test::MakeBoxMesh(1, "mesh");
    mesh->AttachGlobalState(alpha);
    mesh->AttachShadingAtom(plain);
    mesh->AttachShadingAtom(mirror);
    mesh->AttachLight(light);
    // Run before cloning so that the mesh has automatic effects; otherwise the later check that
    // the clone starts with none would prove nothing.
    mesh->UpdateRS();
    root->AttachChild(mesh);
    root->SetChild(3, nullptr);

    ObjectPointer<Object> copy;
    Object::Clone(root, copy);
    auto* clone = DynamicCast<Node>(copy.Get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetQuantity(), 2);
    auto* meshClone = DynamicCast<TestMesh>(clone->GetChild(0));
    ASSERT_NE(meshClone, nullptr);
    EXPECT_EQ(meshClone->GetParent(), clone);
    EXPECT_EQ(meshClone->GetGlobalState(GlobalState::ALPHA), alpha.Get());
    EXPECT_EQ(meshClone->GetShadingAtom(0), plain.Get());
    // With the switch off the texture atom is shared, but the reflection atom beside it is still
    // copied, as a new object of the same type.
    EXPECT_NE(meshClone->GetShadingAtom(1), mirror.Get());
    EXPECT_TRUE(meshClone->GetShadingAtom(1)->IsDerived(ReflectionAtom::TYPE));
    EXPECT_EQ(meshClone->GetVertices(), mesh->GetVertices());
    // The vertices are shared while both bounds are copied, so a clone that is moved or given
    // another bound leaves the original's bounds as they were.
    EXPECT_NE(meshClone->GetModelBound(), mesh->GetModelBound());
    EXPECT_NE(meshClone->WorldBound.Get(), mesh->WorldBound.Get());
    // The automatic effects are not copied: the clone's next pass makes its own.
    EXPECT_EQ(meshClone->GetEffectQuantity(), 0);
    meshClone->UpdateRS();
    // The two are a core effect and a lighting effect, the latter made for the light that the
    // clone still shares with the original.
    EXPECT_EQ(meshClone->GetEffectQuantity(), 2);
    Object::SetCloneAttributes(attributes);

    // A light cloned in the same operation replaces the original after relinking.
    ObjectPointer<Node> group = new Node;
    ObjectPointer<Node> holder = new Node;
    holder->AttachController(nullptr);
    group->AttachChild(holder);
    group->AttachChild(mesh);
    ObjectPointer<Object> groupCopy;
    // One map serves both CreateClone calls and records which clone belongs to which original.
    // Relinking has to wait until the light is cloned too: before that the map has no entry for it
    // and the mesh's clone would keep the original light.
    CloneMap map(1024);
    group->CreateClone(groupCopy, &map);
    ObjectPointer<Object> lightClone;
    light->CreateClone(lightClone, &map);
    groupCopy->RelinkClone(&map);
    // The holder is child 0 of the group, so child 1 is the clone of the mesh.
    auto* relinked = DynamicCast<Spatial>(DynamicCast<Node>(groupCopy.Get())->GetChild(1));
    ASSERT_NE(relinked, nullptr);
    EXPECT_EQ(relinked->GetLight(0), lightClone.Get());
}

// Deep state cloning gives a cloned subtree its own global states and shading atoms even with
// the clone-attributes switch off, one clone of each shared state or atom; effects and
// controllers still follow the clone-attributes switch.
TEST_F(SceneStreamTest, DeepStateCloningCopiesStatesAndAtomsOncePerClone) {
    const bool attributes = Object::GetCloneAttributes();
    Object::SetCloneAttributes(false);
    ObjectPointer<AlphaState> alpha = new AlphaState;
    ObjectPointer<TextureAtom> plain = new TextureAtom("plain", "a", 0);
    ObjectPointer<Effect> effect = new Effect;
    ObjectPointer<Node> root = new Node;
    // Both meshes get the same state, atom and effect, so the test can tell one clone per shared
    // object from one clone per mesh.
    for (const char* name : {"one", "two"}) {
        ObjectPointer<TestMesh> mesh = QOR::Test::MakeBoxMesh(1, name);
        mesh->AttachGlobalState(alpha);
        mesh->AttachShadingAtom(plain);
        mesh->AttachEffect(effect);
        root->AttachChild(mesh);
    }
    for (const bool deep : {true, false}) {
        SCOPED_TRACE(deep);
        Spatial::DeepCloneStates = deep;
        ObjectPointer<Object> copy;
        Object::Clone(root, copy);
        // The static switch is cleared right after the clone and before any assertion, so a
        // failing one cannot leave it on for other tests.
        Spatial::DeepCloneStates = false;
        auto* clone = DynamicCast<Node>(copy.Get());
        ASSERT_NE(clone, nullptr);
        auto* one = DynamicCast<TestMesh>(clone->GetChild(0));
        auto* two = DynamicCast<TestMesh>(clone->GetChild(1));
        ASSERT_TRUE(one && two);
        GlobalState* state = one->GetGlobalState(GlobalState::ALPHA);
        ASSERT_NE(state, nullptr);
        // One line covers both passes: with deep on the state must be a different object, with
        // deep off it must be the original.
        EXPECT_EQ(state != alpha.Get(), deep);
        EXPECT_TRUE(state->IsDerived(AlphaState::TYPE));
        // Holds in both passes. In the deep one it shows that the second mesh reuses the clone
        // made for the first.
        EXPECT_EQ(two->GetGlobalState(GlobalState::ALPHA), state);
        ASSERT_EQ(one->GetShadingAtomQuantity(), 1);
        ShadingAtom* atom = one->GetShadingAtom(0);
        EXPECT_EQ(atom != plain.Get(), deep);
        EXPECT_TRUE(atom->IsDerived(TextureAtom::TYPE));
        EXPECT_EQ(two->GetShadingAtom(0), atom);
        // The effect stays the original even in the deep pass, because it follows the
        // clone-attributes switch, which is off.
        EXPECT_EQ(one->GetEffect(0), effect.Get());
    }
    Object::SetCloneAttributes(attributes);
}

TEST_F(SceneStreamTest, DumpsNameTheirPartsAndStayInRange) {
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    ObjectPointer<TestMesh> mesh = QOR::Test::MakeBoxMesh(1, "mesh");
    root->AttachChild(mesh);
    root->SetChild(5, nullptr);
    mesh->Local.SetMatrix(Matrix3f(1, 2, 0, 0, 1, 0, 0, 0, 1));
    // This value and the two below have no named constant, so the dump must print the plain number
    // instead of looking up a name with it.
    mesh->Culling = 7;
    mesh->Visibility = -3;
    mesh->SetCollisionMode(9);
    mesh->SetAOParameters(-1, 16, false, 8, 0, 0, true, root);  // an ancestor: named only
    const std::string text = root->SaveStrings()->ToText();
    for (const char* line :
         {"QOR.Node <root>", "child quantity = 2", "unused slot",
          "local matrix =", "local scale part of matrix", "culling = 7", "visibility = -3",
          "collisionMode = 9", "target = (none)", "QOR.Spatial <mesh>"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The text opens with the root's own heading, so a search from position 1 skips it and would
    // find only a second dump of the root, reached through the mesh's scene link.
    EXPECT_EQ(text.find("QOR.Node <root>", 1), std::string::npos);
}

}  // namespace
}  // namespace QOR
