// The skin controller: local-bone skinning against a direct computation through the
// placements (bind, bone world, inverse mesh world), the deformation types, the bind pose,
// classic skinning, records of every version and damaged records.
#include <gtest/gtest.h>

#include <cfloat>

#include "animation/SkinController.h"
#include "object/StringTree.h"
#include "scene/Node.h"
#include "support/AnimationTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::ExpectNear;
using QOR::Test::PositionOf;

class SkinControllerTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// The tests compare against these constants and not against the mesh, because skinning overwrites
// the mesh's vertices.
const Vector3f BIND[] = {{1, 0, 0}, {0, 2, 0}, {1, 1, 1}, {3, 0, 0}};

Transformation Placement(const Vector3f& axis, float angle, const Vector3f& translate,
                         float scale = 1.0f) {
    Transformation t;
    t.SetRotate(Matrix3f(axis, angle));
    t.SetTranslate(translate);
    if (scale != 1.0f) t.SetUniformScale(scale);
    return t;
}

// Two bones over the mesh BIND: A moves vertices 0 (1.0) and 1 (0.5), B vertices 1 (0.5)
// and 2 (0.25); vertex 3 is named by no bone.
struct Rig {
    ObjectPointer<QOR::Test::TestMesh> mesh =
        QOR::Test::MakeMesh({BIND[0], BIND[1], BIND[2], BIND[3]});
    ObjectPointer<Node> a = new Node, b = new Node;
    std::vector<SkinBone> bones;

    Rig() {
        // The world placements are assigned directly, without a parent or a scene update. The
        // scales 2 and 0.5 make a skipped or misplaced mesh inverse or bone world show up in the
        // results.
        mesh->World = Placement(Vector3f(1, 0, 0), 0.3f, Vector3f(1, 2, 3), 2.0f);
        a->World = Placement(Vector3f(0, 1, 0), 0.7f, Vector3f(-1, 0, 4));
        b->World = Placement(Vector3f(0, 0, 1), -1.1f, Vector3f(0, 5, 0), 0.5f);
        SkinBone boneA;
        boneA.NodeName = "a";
        boneA.BoneNode = a;
        boneA.BindTransformation = Placement(Vector3f(0, 0, 1), 0.2f, Vector3f(0, 0, 1));
        boneA.Weights = {{0, 1.0f}, {1, 0.5f}};
        SkinBone boneB;
        boneB.NodeName = "b";
        boneB.BoneNode = b;
        boneB.BindTransformation = Placement(Vector3f(0, 0, 1), 1.5f, Vector3f(2, 0, 0));
        boneB.Weights = {{1, 0.5f}, {2, 0.25f}};
        bones = {boneA, boneB};
    }

    // The bind position p carried by a bone into the mesh's model space.
    Vector3f Skinned(const SkinBone& bone, const Vector3f& p) const {
        // Read from the inside out: the bind placement takes p into the bone's space, the bone's
        // world placement takes it into the world, and the mesh's inverse brings it back to model
        // space. Without the last step the mesh's own world placement would be applied a second
        // time when the vertices are placed.
        return mesh->World.ApplyInverse(
            bone.BoneNode->World.ApplyForward(bone.BindTransformation.ApplyForward(p)));
    }
};

TEST_F(SkinControllerTest, LocalBonesSkinAsTheirPlacementsComposed) {
    for (const int deformation : {0, 1}) {
        // Each pass needs a fresh rig, since the update before it has replaced the vertex
        // positions.
        Rig rig;
        ObjectPointer<SkinController> skin = new SkinController(rig.bones, deformation);
        rig.mesh->AttachController(skin);
        ASSERT_TRUE(skin->Update(1.0));
        const SkinBone &a = rig.bones[0], &b = rig.bones[1];
        ExpectNear(PositionOf(*rig.mesh, 0), rig.Skinned(a, BIND[0]), 1e-4f);
        ExpectNear(PositionOf(*rig.mesh, 1),
                   0.5f * rig.Skinned(a, BIND[1]) + 0.5f * rig.Skinned(b, BIND[1]), 1e-4f);
        // Weights summing to 0.25 divide the sum with deformation type 1 only.
        const Vector3f partial = 0.25f * rig.Skinned(b, BIND[2]);
        // Vertex 2 has just the weight 0.25. Type 0 keeps the plain sum, a quarter of the skinned
        // position; type 1 divides by 0.25, so the factor 4 restores the full position.
        ExpectNear(PositionOf(*rig.mesh, 2), deformation == 0 ? partial : 4.0f * partial, 1e-4f);
        // A vertex that no bone names keeps its bind position under both types instead of
        // collapsing to the origin.
        ExpectNear(PositionOf(*rig.mesh, 3), BIND[3]);
        EXPECT_EQ(rig.mesh->GetVertices()->GetUpdateMode(), 1);
    }
}

TEST_F(SkinControllerTest, BonesWithoutNodesAndPairsOutsideTheMesh) {
    Rig rig;
    SkinBone loose;
    loose.Weights = {{3, 1.0f}, {99, 1.0f}, {-4, 1.0f}};
    rig.bones.push_back(loose);
    // Index 4 is the first one past the four vertices; together with 99 and -4 it has to be
    // skipped without disturbing the valid pairs.
    rig.bones[0].Weights.push_back({4, 1.0f});
    ObjectPointer<SkinController> skin = new SkinController(rig.bones, 1);
    rig.mesh->AttachController(skin);
    ASSERT_TRUE(skin->Update(1.0));
    // Vertex 3 is named by a bone that has no node. Such a bone adds nothing, so the sum stays
    // zero; having a pair is what separates this from the unnamed vertex that keeps its bind
    // position.
    ExpectNear(PositionOf(*rig.mesh, 3), Vector3f(0, 0, 0));
    ExpectNear(PositionOf(*rig.mesh, 0), rig.Skinned(rig.bones[0], BIND[0]), 1e-4f);
    // With local bones this quantity counts the stored pairs, not the mesh's vertices: 3 + 2 + 3 =
    // 8, the out-of-range pairs included.
    EXPECT_EQ(skin->GetVertexQuantity(), 8);
    EXPECT_EQ(skin->GetBoneQuantity(), 3);
}

TEST_F(SkinControllerTest, IdentityOffsetsTakeTheBindPlacementOthersStay) {
    Rig rig;
    Matrix4f given(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1);
    rig.bones[1].OffsetMatrix = given;
    // Bone 0 still has its default offset matrix and gets the matrix of its bind placement, while
    // bone 1's matrix is kept as given. No update is run, so the offsets must be in place once the
    // skin is attached.
    ObjectPointer<SkinController> skin = new SkinController(rig.bones, 0);
    rig.mesh->AttachController(skin);
    Matrix4f expected;
    rig.bones[0].BindTransformation.GetHomogeneous(expected);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(skin->GetSkinBones()[0].OffsetMatrix(r, c), expected(r, c));
            EXPECT_EQ(skin->GetSkinBones()[1].OffsetMatrix(r, c), given(r, c));
        }
    }
}

TEST_F(SkinControllerTest, TheBindPoseComesBackWhenSwitchedOff) {
    Rig rig;
    ObjectPointer<SkinController> skin = new SkinController(rig.bones, 0);
    rig.mesh->AttachController(skin);
    ASSERT_TRUE(skin->Update(1.0));
    skin->Active = false;
    EXPECT_FALSE(skin->Update(2.0));
    // Here -DBL_MAX acts as a signal and not as a time: an inactive skin, which refuses the
    // ordinary time 2.0, answers it by writing the bind positions back and returning true.
    ASSERT_TRUE(skin->Update(-DBL_MAX));
    for (int i = 0; i < 4; ++i) ExpectNear(PositionOf(*rig.mesh, i), BIND[i]);
    ASSERT_TRUE(skin->Update(1.0) == false);
    skin->Active = true;
    ASSERT_TRUE(skin->Update(3.0));
    // The skin is not named "none", so this call switches it off. The bind pose has to return
    // without a further Update from the test.
    rig.mesh->ActivateControllers("none", true);
    for (int i = 0; i < 4; ++i) ExpectNear(PositionOf(*rig.mesh, i), BIND[i]);
    // A mesh that grew recaptures its bind pose at the next update.
    EXPECT_EQ(skin->GetBindPositions().size(), 4u);
}

TEST_F(SkinControllerTest, AnUpdateWithoutBonesOrMeshChangesNothing) {
    Rig rig;
    ObjectPointer<SkinController> empty = new SkinController({}, 0);
    rig.mesh->AttachController(empty);
    EXPECT_FALSE(empty->Update(1.0));
    ObjectPointer<SkinController> detached = new SkinController(rig.bones, 0);
    EXPECT_FALSE(detached->Update(1.0));
    ObjectPointer<Node> node = new Node;
    node->AttachController(detached);
    // A plain Node has no vertices to skin, so being attached is not enough. The time moves on to
    // 2.0 so that the false result cannot come from a repeated time.
    EXPECT_FALSE(detached->Update(2.0));
    EXPECT_FALSE(detached->RestoreBindPose());
    for (int i = 0; i < 4; ++i) ExpectNear(PositionOf(*rig.mesh, i), BIND[i]);
}

// Two vertices and two bones: weights (0.25, 0.75) and (0, 1), offsets per cell.
void MakeClassic(SkinController& skin, Node* first, Node* second) {
    // The sizes have to be set before the cells are written. The first index of Weight and Offset
    // is the vertex, the second the bone; Weight(1, 0) is not written and is relied on to be 0.
    skin.SetClassic(2, 2);
    skin.Bone(0) = first;
    skin.Bone(1) = second;
    skin.Weight(0, 0) = 0.25f;
    skin.Weight(0, 1) = 0.75f;
    skin.Weight(1, 1) = 1.0f;
    skin.Offset(0, 0) = Vector3f(1, 0, 0);
    skin.Offset(0, 1) = Vector3f(0, 1, 0);
    // This cell's weight is 0, so the offset must not show in vertex 1's position. It still has to
    // survive saving, which the reload test checks.
    skin.Offset(1, 0) = Vector3f(5, 5, 5);
    skin.Offset(1, 1) = Vector3f(0, 0, 1);
}

TEST_F(SkinControllerTest, ClassicSkinningWritesWorldPositions) {
    Rig rig;
    ObjectPointer<SkinController> skin = new SkinController;
    MakeClassic(*skin, rig.a, rig.b);
    rig.mesh->AttachController(skin);
    ASSERT_TRUE(skin->Update(1.0));
    // Classic skinning leaves world positions in the vertices, so the mesh's world placement has
    // to become the identity and count as current; otherwise the placement would be applied on top
    // of them.
    EXPECT_TRUE(rig.mesh->World.IsIdentity());
    EXPECT_TRUE(rig.mesh->WorldIsCurrent);
    ExpectNear(PositionOf(*rig.mesh, 0), 0.25f * rig.a->World.ApplyForward(Vector3f(1, 0, 0)) +
                                             0.75f * rig.b->World.ApplyForward(Vector3f(0, 1, 0)));
    ExpectNear(PositionOf(*rig.mesh, 1), rig.b->World.ApplyForward(Vector3f(0, 0, 1)));
    // The tables cover two vertices, so the mesh's third one is left alone.
    ExpectNear(PositionOf(*rig.mesh, 2), BIND[2]);
    skin->Active = false;
    // Classic storage has no bind pose to give back, so even the -DBL_MAX signal returns false.
    EXPECT_FALSE(skin->Update(-DBL_MAX));
    EXPECT_FALSE(skin->RestoreBindPose());
    // A missing bone adds nothing.
    skin->Active = true;
    skin->Bone(1) = nullptr;
    ASSERT_TRUE(skin->Update(2.0));
    // Vertex 1 hangs on bone 1 with its whole weight. With that bone gone the sum is zero and the
    // vertex lands at the origin; the bind position does not step in.
    ExpectNear(PositionOf(*rig.mesh, 1), Vector3f(0, 0, 0));
}

TEST_F(SkinControllerTest, ACloneSkinsTheSameMeshIdentically) {
    Rig rig;
    ObjectPointer<SkinController> skin = new SkinController(rig.bones, 1);
    rig.mesh->AttachController(skin);
    ASSERT_TRUE(skin->Update(1.0));
    const std::vector<Vector3f> first = QOR::Test::PositionsOf(*rig.mesh);
    ObjectPointer<Object> clone;
    skin->CreateClone(clone, nullptr);
    auto* copy = DynamicCast<SkinController>(clone.Get());
    ASSERT_NE(copy, nullptr);
    rig.mesh->DetachAllControllers();
    // Puts the bind positions back by hand, so that the copy starts from the same mesh as the
    // original did and cannot skin positions that are already skinned.
    for (int i = 0; i < 4; ++i) {
        float* p = rig.mesh->GetVertices()->Position3(i);
        p[0] = BIND[i].x, p[1] = BIND[i].y, p[2] = BIND[i].z;
    }
    rig.mesh->AttachController(copy);
    ASSERT_TRUE(copy->Update(1.0));
    const std::vector<Vector3f> second = QOR::Test::PositionsOf(*rig.mesh);
    for (size_t i = 0; i < first.size(); ++i) ExpectNear(second[i], first[i]);
}

// ---- Records ------------------------------------------------------------------------------

// Bones without nodes: the sample saves alone.
QOR_STREAM_SAMPLE(SkinController) {
    Rig rig;
    for (SkinBone& bone : rig.bones) bone.BoneNode = nullptr;
    ObjectPointer<SkinController> populated = new SkinController(rig.bones, 1);
    // The sample object itself is not attached. A second controller is attached to the mesh and
    // its data cloned over, so the sample holds what a skin has after meeting its mesh.
    rig.mesh->AttachController(populated);
    populated->CloneData(&object, nullptr);
    rig.mesh->DetachController(populated);
    object.SetName("skin");
}

TEST_F(SkinControllerTest, BothStoragesSaveAndReloadEveryField) {
    Rig rig;
    ObjectPointer<Node> root = new Node;
    // The order of attachment fixes the child indices used after loading: mesh 0, bone a 1, bone b
    // 2.
    root->AttachChild(rig.mesh);
    root->AttachChild(rig.a);
    root->AttachChild(rig.b);
    for (const bool local : {true, false}) {
        ObjectPointer<SkinController> skin =
            local ? new SkinController(rig.bones, 1) : new SkinController;
        if (!local) MakeClassic(*skin, rig.a, rig.b);
        // The mesh is shared by both passes, so the previous skin has to go for GetController(0)
        // to be the one under test.
        rig.mesh->DetachAllControllers();
        rig.mesh->AttachController(skin);
        const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({root.Get()}));
        ASSERT_EQ(loaded.size(), 1u);
        auto* node = DynamicCast<Node>(loaded[0].Get());
        auto* mesh = DynamicCast<Geometry>(node->GetChild(0));
        auto* copy = DynamicCast<SkinController>(mesh->GetController(0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->IsLocalBoneStorage(), local);
        EXPECT_EQ(copy->GetObject(), mesh);
        if (local) {
            ASSERT_EQ(copy->GetSkinBones().size(), 2u);
            EXPECT_EQ(copy->GetSkinBones()[1].NodeName, "b");
            // Compares pointers: the loaded bone must refer to the node in the loaded tree, not to
            // a separate copy of it.
            EXPECT_EQ(copy->GetSkinBones()[1].BoneNode, node->GetChild(2));
            EXPECT_EQ(copy->GetSkinBones()[1].Weights, rig.bones[1].Weights);
            EXPECT_EQ(copy->GetBindPositions().size(), 4u);
            EXPECT_EQ(copy->DeformationType, 1);
        } else {
            EXPECT_EQ(copy->GetClassicBone(0), node->GetChild(1));
            EXPECT_EQ(copy->Weight(0, 1), 0.75f);
            ExpectNear(copy->Offset(1, 0), Vector3f(5, 5, 5));
            EXPECT_EQ(copy->GetVertexQuantity(), 2);
        }
    }
}

TEST_F(SkinControllerTest, OlderRecordsLoadAsTheirVersionsStoredThem) {
    // 4.28: classic storage without the flag.
    QOR::Test::RecordBytes classic;
    classic.TopLevelHeader("QOR.SkinController", 1);
    QOR::Test::AppendController(classic, StreamVersion(4, 28));
    // One vertex and one bone, then the weight 0.5, the offset (1, 2, 3) and a null link for the
    // bone.
    classic.I32(1).I32(1).F32(0.5f).F32(1).F32(2).F32(3).I32(0);
    auto loaded = QOR::Test::LoadRecords(classic.data, StreamVersion(4, 28));
    ASSERT_EQ(loaded.size(), 1u);
    auto* old = DynamicCast<SkinController>(loaded[0].Get());
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->IsLocalBoneStorage());
    EXPECT_EQ(old->Weight(0, 0), 0.5f);
    // The single extra byte of the current layout is the storage flag.
    EXPECT_EQ(old->GetDiskUsed(StreamVersion(4, 28)) + 1, old->GetDiskUsed(StreamVersion()));

    // 4.29: local storage without offset matrices and deformation type.
    const Transformation bind = Placement(Vector3f(0, 1, 0), 0.4f, Vector3f(1, 2, 3));
    QOR::Test::RecordBytes local;
    local.TopLevelHeader("QOR.SkinController", 1);
    QOR::Test::AppendController(local, StreamVersion(4, 29));
    local.Bool(true).I32(1).Text("hip").I32(0);
    const Matrix3f& m = bind.GetMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) local.F32(m(r, c));
    // After the nine matrix entries come the translation (1, 2, 3), the scale (1, 1, 1) and three
    // flags. The next line holds one pair, vertex 0 with weight 1, and one bind position (7, 8,
    // 9).
    local.F32(1).F32(2).F32(3).F32(1).F32(1).F32(1).Bool(false).Bool(true).Bool(true);
    local.I32(1).I32(0).F32(1.0f).I32(1).F32(7).F32(8).F32(9);
    loaded = QOR::Test::LoadRecords(local.data, StreamVersion(4, 29));
    ASSERT_EQ(loaded.size(), 1u);
    auto* skin = DynamicCast<SkinController>(loaded[0].Get());
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetSkinBones().size(), 1u);
    EXPECT_EQ(skin->GetSkinBones()[0].NodeName, "hip");
    EXPECT_EQ(skin->DeformationType, 0);
    Matrix4f expected;
    skin->GetSkinBones()[0].BindTransformation.GetHomogeneous(expected);
    // The record has no offset matrix, so it is derived from the bind placement. The translation
    // sits in row 3, which makes entry (3, 1) its y, 2.
    EXPECT_FLOAT_EQ(skin->GetSkinBones()[0].OffsetMatrix(3, 1), 2.0f);
    EXPECT_FLOAT_EQ(skin->GetSkinBones()[0].OffsetMatrix(0, 1), expected(0, 1));
    // The current layout adds 64 bytes for the one bone's offset matrix, 16 floats of 4 bytes, and
    // 4 bytes for the deformation type.
    EXPECT_EQ(skin->GetDiskUsed(StreamVersion(4, 29)) + 64 + 4, skin->GetDiskUsed(StreamVersion()));
}

TEST_F(SkinControllerTest, CountsBeyondTheDataFailTheLoad) {
    auto header = [](bool local) {
        QOR::Test::RecordBytes bytes;
        bytes.TopLevelHeader("QOR.SkinController", 1);
        QOR::Test::AppendController(bytes, StreamVersion());
        bytes.Bool(local);
        return bytes;
    };
    std::vector<std::string> damaged;
    // The table would need 100000 * 100000 = 10^10 cells, more than 32 bits can count, so a check
    // on a wrapped product could miss it.
    damaged.push_back(header(false).I32(100000).I32(100000).data);
    damaged.push_back(header(false).I32(-1).I32(2).data);
    damaged.push_back(header(true).I32(1 << 30).data);
    damaged.push_back(header(true).I32(-3).data);
    // A bone that is complete up to its pair count: name, null link, 9 + 3 + 3 floats of
    // placement, three flags and 16 floats of offset matrix. At 8 bytes a pair, 1 << 29 pairs take
    // 2^32 bytes, which wraps to 0 in 32 bits.
    QOR::Test::RecordBytes pairs = header(true);
    pairs.I32(1).Text("x").I32(0);
    for (int i = 0; i < 15; ++i) pairs.F32(0);
    pairs.Bool(true).Bool(true).Bool(true);
    for (int i = 0; i < 16; ++i) pairs.F32(0);
    pairs.I32(1 << 29);
    damaged.push_back(pairs.data);
    for (const std::string& bytes : damaged) EXPECT_TRUE(QOR::Test::LoadRecords(bytes).empty());
}

TEST_F(SkinControllerTest, ASkinWithoutBonesDescribesItselfWhateverItsVertexCount) {
    // A record may count a billion vertices with no bones: no weights exist to list.
    QOR::Test::RecordBytes bytes;
    bytes.TopLevelHeader("QOR.SkinController", 1);
    QOR::Test::AppendController(bytes, StreamVersion());
    // With zero bones the table has zero cells, so this huge vertex count needs no further data
    // and the load succeeds, unlike the damaged records above.
    bytes.Bool(false).I32(1 << 30).I32(0);
    const auto loaded = QOR::Test::LoadRecords(bytes.data);
    ASSERT_EQ(loaded.size(), 1u);
    const std::string text = loaded[0]->SaveStrings()->ToText();
    EXPECT_NE(text.find("vertex quantity = 1073741824"), std::string::npos) << text;
    // Bounds the text so that a listing with an entry for each counted vertex would fail.
    EXPECT_LT(text.size(), 4096u);
}

}  // namespace
}  // namespace QOR
