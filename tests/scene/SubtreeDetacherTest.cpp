// The subtree detacher on a copied subtree: outside targets, scenes and origins become the
// root, the owner or nothing, and outside objects left without holders are deleted once.
// Also the power-of-two sizes of render targets.
#include <gtest/gtest.h>

#include "graphics/Image.h"
#include "scene/Node.h"
#include "scene/SubtreeDetacher.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "support/RecordingRenderer.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

// Builds small scene graphs with references that lead out of the subtree, constructs a
// SubtreeDetacher on the root and reads the references back. The constructor does all the work, so
// the checks follow it directly. One outside object has no holder and one is held by the test,
// which separates deletion from mere detaching. A separate table test rounds image sizes under
// renderer capabilities that are static and thus shared between tests.
class SubtreeDetacherTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

TEST_F(SubtreeDetacherTest, OutsideReferencesPointAtTheRootAndOrphansGoOnce) {
    // What a copy leaves: a subtree whose objects point at an outside object that the copy
    // brought along and that nothing holds.
    auto* orphan = new Node;
    orphan->SetName("orphan");
    // The link must not hold a reference, or the orphan would have an owner and stay alive. It
    // turns null on deletion, which lets the test observe that without touching freed memory.
    SpatialLink watch(orphan);
    ObjectPointer<Node> kept = new Node;  // outside, but held elsewhere

    ObjectPointer<Node> root = new Node;
    root->Local.SetScale(Vector3f(1, 1, 1));
    // A raw pointer is enough here, because the root holds the node once it is attached.
    Node* inner = new Node;
    root->AttachChild(inner);
    ObjectPointer<QOR::Test::TestMesh> mesh = QOR::Test::MakeBoxMesh(1, "mesh");
    inner->AttachChild(mesh);
    root->SetTarget(orphan);
    inner->SetTarget(orphan);
    mesh->SetTarget(kept);
    mesh->SetAOParameters(-1, 16, false, 8, 0, 0, true, orphan);
    auto* shadow = new ShadowLightingAtom("shadow", nullptr);
    shadow->SetScene(orphan);
    mesh->AttachShadingAtom(shadow);
    auto* cube = new CubicReflectionAtom("cube", "sky");
    cube->Dynamic = true;
    // Scene and origin deliberately lead to different outside objects, so that the root and the
    // owner can be told apart as replacements.
    cube->Scene = orphan;
    cube->Origin = kept.Get();
    mesh->AttachShadingAtom(cube);
    auto* still = new CubicReflectionAtom("still", "sky");
    still->Scene = kept.Get();
    mesh->AttachShadingAtom(still);
    // The root was turned by a parent it no longer has.
    root->World.SetRotate(Matrix3f(Vector3f(0, 0, 1), 0.5f));
    root->World.SetTranslate(Vector3f(7, 0, 0));

    SubtreeDetacher detacher(root);

    EXPECT_EQ(watch.Get(), nullptr) << "the orphan is deleted";
    EXPECT_EQ(root->GetTarget(), nullptr) << "the root points at nothing";
    EXPECT_EQ(inner->GetTarget(), root.Get());
    EXPECT_EQ(mesh->GetTarget(), root.Get());
    // The static cube's Scene still points at this node here, so a count of 1 also shows that such
    // a link is not counted as a holder.
    EXPECT_EQ(kept->GetReferences(), 1) << "a held outside object stays";
    EXPECT_EQ(mesh->GetAOScene(), root.Get());
    EXPECT_EQ(shadow->GetScene(), root.Get());
    EXPECT_EQ(cube->Scene.Get(), root.Get());
    EXPECT_EQ(cube->Origin.Get(), mesh.Get()) << "a dynamic cube's origin becomes its owner";
    EXPECT_EQ(still->Scene.Get(), kept.Get()) << "a static cube is left alone";
    const Matrix3f expected(Vector3f(0, 0, 1), 0.5f);
    // Walks the 3x3 matrix with one counter: i = 5 reads entry (1, 2).
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(root->Local.GetRotate()(i / 3, i % 3), expected(i / 3, i % 3));
    // Only the rotation moves from World to Local; the world translation of (7, 0, 0) is dropped.
    EXPECT_EQ(root->Local.GetTranslate(), Vector3f(0, 0, 0));
}

TEST_F(SubtreeDetacherTest, AnAtomAsRootLosesEveryOutsideReference) {
    ObjectPointer<Node> scene = new Node;
    ObjectPointer<CubicReflectionAtom> cube = new CubicReflectionAtom("cube", "sky");
    cube->Dynamic = true;
    cube->Scene = scene.Get();
    cube->Origin = scene.Get();
    // With an atom as root there is no node to stand in as scene and no owner to serve as origin,
    // so both links end up null.
    SubtreeDetacher detacher(cube);
    EXPECT_EQ(cube->Scene.Get(), nullptr);
    EXPECT_EQ(cube->Origin.Get(), nullptr);
    EXPECT_EQ(scene->GetReferences(), 1);
}

TEST(RenderTargetSizeTest, PowersOfTwoUnlessRectanglesOrKept) {
    struct Case {
        int width, height;
        bool rectangles, keep;
        int expectedWidth, expectedHeight;
    };
    // Sides round up separately, so 640x480 becomes 1024x512. A zero on either side leaves both as
    // they are, while a negative side keeps its value and the other still rounds: (-5, 3) gives
    // (-5, 4). The largest case must reach 1 << 30 without overflowing an int.
    const Case cases[] = {
        {300, 200, false, false, 512, 256},
        {640, 480, false, false, 1024, 512},
        {1536, 1024, false, false, 2048, 1024},
        {1, 1, false, false, 1, 1},
        {0, 300, false, false, 0, 300},
        {300, 0, false, false, 300, 0},
        {300, 200, true, false, 300, 200},
        {300, 200, false, true, 300, 200},
        {1 << 30, (1 << 29) + 1, false, false, 1 << 30, 1 << 30},
        {-5, 3, false, false, -5, 4},
    };
    for (const Case& c : cases) {
        QOR::Test::RecordingRenderer::SetCapabilities(false, c.rectangles);
        int width = c.width, height = c.height;
        Image::RoundSizeToPowerOfTwo(width, height, c.keep);
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height;
    }
    // Puts the shared capabilities back, since the loop's last case must not decide what follows.
    QOR::Test::RecordingRenderer::SetCapabilities(false, false);
    int side = 300;
    // Both reference parameters name the same variable here, so writing one side changes the
    // other. The result must still be 512.
    Image::RoundSizeToPowerOfTwo(side, side, false);
    EXPECT_EQ(side, 512);
}

}  // namespace
}  // namespace QOR
