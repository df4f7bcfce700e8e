// Billboard nodes: the turn toward the camera (straight ahead, from above, under a turned
// parent), the followed renderer's camera before the own one, an update that is switched
// off, name searches, and clones sharing or relinking the camera.
#include <gtest/gtest.h>

#include "scene/BillboardNode.h"
#include "scene/CameraNode.h"
#include "support/RecordBytes.h"
#include "support/RecordingRenderer.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using QOR::Test::MakeCamera;

// Places billboards and cameras at chosen points, runs UpdateGS and compares the columns of the
// resulting Local and World rotations with hand-worked axes. Column 2 is the node's z axis, so a
// billboard that faces its camera has the negated direction to the camera there. The camera comes
// from GetCamera, which answers for the followed renderer when one is set and for the own camera
// otherwise; GetOwnCamera reports the own one in either case. Further tests cover saving, a
// switched-off update, searches and clones.
class BillboardNodeTest : public testing::Test {
protected:
    // Runs before each test of the fixture, so scene objects are created only after this call.
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Compares axis by axis with non-fatal checks, so one failure still reports the other two. The
// tolerance is absolute and suits unit vectors: near 1 it spans about eight float steps.
void ExpectNear(const Vector3f& actual, const Vector3f& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << "x";
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << "y";
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << "z";
}

// A camera at the point (its frame does not matter to a billboard).
ObjectPointer<Camera> CameraAt(const Vector3f& location) {
    // The second point lies one unit along -z from the first, so the two differ wherever the
    // camera is placed.
    return MakeCamera(location, location + Vector3f(0, 0, -1));
}

TEST_F(BillboardNodeTest, TurnsItsMinusZAxisTowardTheCamera) {
    struct Case {
        Vector3f camera, x, y, z;
    };
    // Each row lists the camera position, then the expected columns 0 to 2. In the first, the
    // camera lies along +z, so column 2 is (0, 0, -1); x turns to -x, which keeps the axes
    // right-handed while y stays up.
    const Case cases[] = {
        {{0, 0, 10}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        // Straight above: up becomes -x.
        {{0, 10, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        ObjectPointer<BillboardNode> billboard = new BillboardNode(CameraAt(c.camera));
        billboard->Local.SetTranslate(Vector3f(0, 0, 0));
        billboard->UpdateGS();
        const Matrix3f& r = billboard->Local.GetRotate();
        ExpectNear(r.GetColumn(0), c.x);
        ExpectNear(r.GetColumn(1), c.y);
        ExpectNear(r.GetColumn(2), c.z);
        // World follows at once.
        ExpectNear(billboard->World.GetRotate().GetColumn(2), c.z);
    }
}

// The parent's turn must be cancelled in the billboard's Local rotation, so the checks read World.
// Billboard and camera both sit at height 2, which makes the direction horizontal and leaves world
// y as the expected up axis.
TEST_F(BillboardNodeTest, FacesTheCameraUnderATurnedParent) {
    ObjectPointer<Node> parent = new Node;
    parent->Local.SetRotate(Matrix3f(Vector3f(0, 1, 0), Math<float>::HALF_PI));
    parent->Local.SetTranslate(Vector3f(1, 2, 3));
    ObjectPointer<BillboardNode> billboard = new BillboardNode(CameraAt(Vector3f(5, 2, -7)));
    billboard->Local.SetTranslate(Vector3f(0, 0, 4));
    parent->AttachChild(billboard);
    parent->UpdateGS();
    // The world -z axis points from the billboard to the camera.
    Vector3f toCamera = Vector3f(5, 2, -7) - billboard->World.GetTranslate();
    toCamera.Normalize();
    ExpectNear(-billboard->World.GetRotate().GetColumn(2), toCamera);
    ExpectNear(billboard->World.GetRotate().GetColumn(1), Vector3f(0, 1, 0));
    // Turning replaces the rotation only; the placement relative to the parent stays.
    EXPECT_EQ(billboard->Local.GetTranslate(), Vector3f(0, 0, 4));
}

TEST_F(BillboardNodeTest, AFollowedRendererDecidesTheCamera) {
    ObjectPointer<Camera> own = CameraAt(Vector3f(0, 0, 10));
    ObjectPointer<Camera> drawing = CameraAt(Vector3f(10, 0, 0));
    ObjectPointer<BillboardNode> billboard = new BillboardNode;
    billboard->AlignTo(own);
    EXPECT_EQ(billboard->GetCamera(), own);

    QOR::Test::RecordingRenderer renderer;
    billboard->FollowRenderer = &renderer;
    // The own camera is no fallback: a followed renderer without a camera gives null.
    EXPECT_EQ(billboard->GetCamera(), nullptr);
    billboard->UpdateGS();
    EXPECT_TRUE(billboard->Local.IsIdentity()) << "a renderer without a camera turns nothing";
    EXPECT_EQ(billboard->GetOwnCamera(), own);

    renderer.SetCamera(drawing, false);
    billboard->UpdateGS();
    // The drawing camera is on +x, so column 2 is -x; the own camera on +z would have given (0, 0,
    // -1).
    ExpectNear(billboard->Local.GetRotate().GetColumn(2), Vector3f(-1, 0, 0));
    // Takes the camera from the renderer while both are alive; locals end in reverse order, the
    // renderer before the camera.
    renderer.SetCamera(nullptr, false);
}

TEST_F(BillboardNodeTest, AGeneralMatrixTurnedIntoARotationSavesAsItLoads) {
    // A billboard, and a node turned toward its target, whose placement was a general
    // matrix with a uniform scale kept beside it.
    ObjectPointer<Node> target = new Node;
    target->Local.SetTranslate(Vector3f(0, 0, 10));
    // The target is not in the aimed node's tree, so its World placement needs an update of its
    // own first.
    target->UpdateGS();
    ObjectPointer<Node> aimed = new Node;
    aimed->SetTarget(target);
    for (Spatial* turned : {static_cast<Spatial*>(new BillboardNode(CameraAt(Vector3f(0, 0, 10)))),
                            static_cast<Spatial*>(aimed.Get())}) {
        // Takes hold of the new billboard, which the list carries as a bare pointer; for the aimed
        // node it is just a second reference.
        const ObjectPointer<Spatial> held(turned);
        turned->Local.SetScale(Vector3f(2, 2, 2));
        // Stretches y by 3, so this is no rotation. The update must replace it and also restore
        // the rotation-and-scale state checked below.
        turned->Local.SetMatrix(Matrix3f(1, 0, 0, 0, 3, 0, 0, 0, 1));
        turned->UpdateGS();
        EXPECT_TRUE(turned->Local.IsRSMatrix());
        EXPECT_TRUE(turned->Local.IsUniformScale());
        turned->SetTarget(nullptr);
        const std::string bytes = QOR::Test::SaveRecords({turned});
        const auto loaded = QOR::Test::LoadObjects(bytes);
        ASSERT_FALSE(loaded.empty());
        // Saving the loaded object must give the same bytes, so no leftover of the general matrix
        // may change what is written.
        EXPECT_EQ(QOR::Test::SaveRecords({loaded[0].Get()}), bytes);
    }
}

TEST_F(BillboardNodeTest, SwitchedOffItNeitherTurnsNorMovesButItsChildrenUpdate) {
    ObjectPointer<BillboardNode> billboard = new BillboardNode(CameraAt(Vector3f(0, 0, 10)));
    ObjectPointer<Node> child = new Node;
    child->Local.SetTranslate(Vector3f(1, 0, 0));
    billboard->AttachChild(child);
    billboard->Local.SetTranslate(Vector3f(0, 5, 0));
    billboard->UpdateEnabled = false;
    billboard->UpdateGS();
    EXPECT_TRUE(billboard->Local.GetRotate() == Matrix3f::IDENTITY);
    // World keeps its initial origin although Local says (0, 5, 0). The child is still updated
    // against that old World, which gives (1, 0, 0) with no 5 in y.
    EXPECT_EQ(billboard->World.GetTranslate(), Vector3f(0, 0, 0));
    EXPECT_EQ(child->World.GetTranslate(), Vector3f(1, 0, 0));
}

TEST_F(BillboardNodeTest, NameSearchesAndClones) {
    ObjectPointer<Camera> camera = CameraAt(Vector3f(0, 0, 10));
    camera->SetName("eye");
    ObjectPointer<BillboardNode> billboard = new BillboardNode(camera);
    ObjectPointer<Node> child = new Node;
    child->SetName("eye");
    billboard->AttachChild(child);
    // Child and camera share a name here, so the result shows the order: children are searched
    // before the billboard's own camera.
    EXPECT_EQ(billboard->GetObjectByName("eye"), child);
    std::vector<Object*> all;
    billboard->GetAllObjectsByName("eye", all);
    EXPECT_EQ(all, (std::vector<Object*>{child.Get(), camera.Get()}));
    child->SetName("leaf");
    EXPECT_EQ(billboard->GetObjectByName("eye"), camera);
    EXPECT_EQ(billboard->GetObjectByID(camera->GetID()), camera);

    QOR::Test::RecordingRenderer renderer;
    billboard->FollowRenderer = &renderer;
    ObjectPointer<Object> clone;
    Object::Clone(billboard, clone);
    auto* copy = DynamicCast<BillboardNode>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwnCamera(), camera) << "shared";
    EXPECT_EQ(copy->FollowRenderer, &renderer);
    copy->FollowRenderer = nullptr;
    // The clone above copied this pointer, so it is cleared before the billboard is cloned again
    // with the scene.
    billboard->FollowRenderer = nullptr;

    // Cloned together with a camera node of the same camera: the clone takes its clone.
    ObjectPointer<Node> scene = new Node;
    // The camera node goes in first, which makes it child 0 and the billboard child 1 in the clone
    // as well.
    scene->AttachChild(new CameraNode(camera));
    scene->AttachChild(billboard);
    ObjectPointer<Object> sceneClone;
    Object::Clone(scene, sceneClone);
    auto* copies = DynamicCast<Node>(sceneClone.Get());
    ASSERT_NE(copies, nullptr);
    auto* eye = DynamicCast<CameraNode>(copies->GetChild(0));
    auto* turned = DynamicCast<BillboardNode>(copies->GetChild(1));
    ASSERT_TRUE(eye && turned);
    // The camera node's clone has a new camera, and the billboard's clone must point to that one.
    // Cloned alone, the billboard kept sharing the original.
    EXPECT_NE(eye->GetCamera(), camera);
    EXPECT_EQ(turned->GetOwnCamera(), eye->GetCamera());
}

}  // namespace
}  // namespace QOR
