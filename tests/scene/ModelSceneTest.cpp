// Scene queries on a real model: "Wuson.stl" of the assimp-testmodels package (3,732
// triangles), placed several times in a scene. Picking is checked against a brute-force
// intersection of every triangle in double precision; culling against a table of camera
// placements, each instance in its bucket; the transparency order along a row of instances.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "scene/BoundingVolume.h"
#include "scene/BucketManager.h"
#include "scene/Culler.h"
#include "scene/Node.h"
#include "scene/Picker.h"
#include "scene/TransparencySorter.h"
#include "support/GeometryTestSupport.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StlModel.h"

namespace QOR {
namespace {

using Test::Cross;
using Test::Dot;
using Test::ToD;
using Test::Vec3d;

// Reads one triangle model for each test and puts instances of it through three scene queries. The
// picking test casts random rays and compares Picker with NearestHit, which tries every triangle
// in turn. The culling test places five instances with Ring, runs a Culler for each camera and
// reads the names back out of the buckets. The sorting test gives the Culler's buckets a
// TransparencySorter and checks the order from both ends of a row. In each of them UpdateGS has to
// run before the query, once the placements are set.
class ModelSceneTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureSceneInitialized();
        ASSERT_TRUE(QOR::Test::ReadBinaryStl(QOR::Test::MODEL_FOLDER + "STL/Wuson.stl", m_model))
            << "the assimp-testmodels package is not installed";
        ASSERT_EQ(m_model.indices.size(), 3u * 3732u);
    }

    ObjectPointer<TriMesh> Mesh(const std::string& name) const { return ModelMesh(m_model, name); }

    QOR::Test::StlModel m_model;

public:
    // Public and static so that Ring, which is not a ModelSceneTest, can build its instances the
    // same way.
    static ObjectPointer<TriMesh> ModelMesh(const QOR::Test::StlModel& model,
                                            const std::string& name) {
        ObjectPointer<TriMesh> mesh = QOR::Test::MakeTriMesh(model.positions, model.indices);
        mesh->SetName(name);
        return mesh;
    }
};

// The nearest hit with t >= 0 of a ray with the model (placed by `world`), in double.
struct Reference {
    // -1 stands for no hit; t has a meaning only once a triangle is set.
    int triangle = -1;
    double t = 0.0;
};

Reference NearestHit(const QOR::Test::StlModel& model, const Transformation& world,
                     const Vector3f& origin, const Vector3f& direction) {
    Reference best;
    const Vec3d o = ToD(origin), d = ToD(direction);
    for (size_t i = 0; i < model.indices.size(); i += 3) {
        const Vec3d p0 = ToD(world.ApplyForward(model.positions[size_t(model.indices[i])]));
        const Vec3d e1 =
            ToD(world.ApplyForward(model.positions[size_t(model.indices[i + 1])])) - p0;
        const Vec3d e2 =
            ToD(world.ApplyForward(model.positions[size_t(model.indices[i + 2])])) - p0;
        // Solves o + t d = p0 + u e1 + v e2 by Cramer's rule: u and v are the weights of the
        // second and third corners, and t counts in lengths of d.
        const Vec3d p = Cross(d, e2);
        const double det = Dot(e1, p);
        // A determinant near 0 means a ray parallel to the triangle's plane or a triangle without
        // area, and the divisions below would be useless. Its sign is not tested, so hits from
        // both sides count.
        if (std::fabs(det) < 1e-12) continue;
        const Vec3d s = o - p0;
        const double u = Dot(s, p) / det;
        const Vec3d q = Cross(s, e1);
        const double v = Dot(d, q) / det;
        const double t = Dot(e2, q) / det;
        if (u < 0 || v < 0 || u + v > 1 || t < 0) continue;
        // The strict comparison keeps the first of several triangles at the same distance. There
        // are three indices to a triangle, so i = 6 is triangle 2.
        if (best.triangle < 0 || t < best.t) best = {int(i / 3), t};
    }
    return best;
}

TEST_F(ModelSceneTest, PicksAgreeWithEveryTriangleTestedInDouble) {
    ObjectPointer<TriMesh> mesh = Mesh("wuson");
    mesh->Local.SetRotate(Matrix3f(Vector3f(0, 1, 0), 0.7f));
    mesh->Local.SetTranslate(Vector3f(3, -1, 2));
    mesh->Local.SetUniformScale(1.5f);
    // World and WorldBound, which place the reference triangles and aim the rays below, follow
    // from Local only when UpdateGS runs, so it comes after the three setters.
    mesh->UpdateGS();
    std::mt19937 random(14);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const Vector3f center = mesh->WorldBound->GetCenter();
    const float reach = mesh->WorldBound->GetRadius(true);
    // One draw a statement, x then y then z: the arguments of a call are evaluated in no
    // fixed order, and every compiler must cast the same rays.
    const auto draw = [&] {
        const float x = unit(random);
        const float y = unit(random);
        const float z = unit(random);
        return Vector3f(x, y, z);
    };
    Picker picker;
    int hits = 0;
    for (int ray = 0; ray < 200; ++ray) {
        Vector3f toward = draw();
        toward.Normalize();
        // Each axis moves the target by at most half the radius, so it stays within 0.87 radii of
        // the centre. The origin lies 3 radii further back, at least 2.13 from the centre: each
        // ray starts outside the bound, and no surface lies behind it.
        const Vector3f target = center + 0.5f * reach * draw();
        const Vector3f origin = target - 3.0f * reach * toward;
        const Reference reference = NearestHit(m_model, mesh->World, origin, toward);
        picker.Execute(mesh, origin, toward, 0, FLT_MAX, Picker::PICK_ALL_HITS);
        const PickRecord& closest = picker.GetClosestNonnegative();
        if (reference.triangle < 0) {
            // A ray grazing an edge may be a hit for one and a miss for the other.
            EXPECT_TRUE(picker.Records.empty() || closest.T > 0.0f) << ray;
            continue;
        }
        ++hits;
        ASSERT_FALSE(picker.Records.empty()) << "ray " << ray;
        EXPECT_NEAR(closest.T, reference.t, 1e-3 * reference.t) << "ray " << ray;
        // The weights give back the hit point on the recorded triangle.
        Triangle3f triangle;
        ASSERT_TRUE(mesh->GetWorldTriangle(closest.Triangle, triangle));
        const Vector3f onTriangle =
            closest.B0 * triangle.V[0] + closest.B1 * triangle.V[1] + closest.B2 * triangle.V[2];
        const Vector3f onRay = origin + closest.T * toward;
        EXPECT_LT((onTriangle - onRay).Length(), 1e-3f * reach) << "ray " << ray;
        EXPECT_NEAR(closest.B0 + closest.B1 + closest.B2, 1.0f, 1e-5f);
        // Equal distances aside, the same triangle.
        if (closest.Triangle != reference.triangle) {
            // Where two triangles share an edge either one is a right answer, so a different
            // number is accepted as long as the distances agree to one part in 10,000.
            const Reference other = {closest.Triangle, closest.T};
            EXPECT_NEAR(other.t, reference.t, 1e-4 * reference.t) << "ray " << ray;
        }
    }
    // More than half of the rays must hit, otherwise the comparisons above could pass with little
    // tested.
    EXPECT_GT(hits, 100);
}

// Five instances on the axes around the origin, 20 away: opaque at +x, transparent at -x,
// alpha-tested at +z, occluder at -z, and a second opaque one at +y.
struct Ring {
    ObjectPointer<Node> root = new Node;

    explicit Ring(const QOR::Test::StlModel& model) {
        struct Place {
            const char* name;
            Vector3f at;
            bool blend, test, occluder;
        };
        const Place places[] = {{"+x", {20, 0, 0}, false, false, false},
                                {"-x", {-20, 0, 0}, true, false, false},
                                {"+z", {0, 0, 20}, false, true, false},
                                {"-z", {0, 0, -20}, false, false, true},
                                {"+y", {0, 20, 0}, false, false, false}};
        for (const Place& place : places) {
            ObjectPointer<TriMesh> instance = ModelSceneTest::ModelMesh(model, place.name);
            instance->Local.SetTranslate(place.at);
            if (place.blend || place.test) {
                instance->AttachGlobalState(QOR::Test::MakeAlpha(place.blend, place.test));
            }
            instance->Occluder = place.occluder;
            root->AttachChild(instance);
        }
        // Both updates come after the last attach, so that they take in all five instances along
        // with their placements and alpha states.
        root->UpdateGS();
        root->UpdateRS();
    }
};

TEST_F(ModelSceneTest, CullingFilesEachVisibleInstanceIntoItsBucket) {
    const Ring ring(m_model);
    using B = BucketManager;
    using Contents = std::map<int, std::vector<std::string>>;
    struct Case {
        Vector3f eye, target;
        Contents buckets;
        Vector3f up = Vector3f(0, 1, 0);
    };
    const Vector3f o(0, 0, 0);
    // From the origin each instance lies on its own axis, so a camera looking along one axis has
    // the others beside or behind it. From z = 60 all five are ahead. The +y row brings its own up
    // vector, because (0, 1, 0) would be parallel to the view. The last camera looks away from the
    // ring, so no bucket fills.
    const Case cases[] = {
        {o, {1, 0, 0}, {{B::OPAQUE, {"+x"}}}},
        {o, {-1, 0, 0}, {{B::TRANSPARENT, {"-x"}}}},
        {o, {0, 0, 1}, {{B::FENCE, {"+z"}}}},
        {o, {0, 0, -1}, {{B::OCCLUDER, {"-z"}}}},
        {{0, 0, 60},
         o,
         {{B::OCCLUDER, {"-z"}},
          {B::OPAQUE, {"+x", "+y"}},
          {B::FENCE, {"+z"}},
          {B::TRANSPARENT, {"-x"}}}},
        {{0, 5, 0}, {0, 6, 0}, {{B::OPAQUE, {"+y"}}}, {0, 0, 1}},
        {{100, 0, 0}, {200, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        const ObjectPointer<Camera> camera =
            QOR::Test::MakeCamera(c.eye, c.target, true, 1, 100, c.up);
        Culler culler(0, 0, camera, true);
        culler.ComputeVisibleSet(ring.root);
        Contents contents;
        // Each bucket is visited, so an instance filed in the wrong one shows up. The map is
        // touched only inside the inner loop, so an empty bucket leaves no key and the rows above
        // list just the filled ones.
        for (int b = 0; b < B::BUCKET_QUANTITY; ++b) {
            ASSERT_TRUE(culler.Buckets->BeginIteration(b, false));
            const int n = culler.Buckets->GetQuantity(B::BUCKET_SELECTED);
            for (int i = 0; i < n; ++i) contents[b].push_back(culler.Buckets->Next()->GetName());
        }
        // Order counts within a bucket too: "+x" is attached before "+y" and has to come out
        // first.
        EXPECT_EQ(contents, c.buckets) << "from " << c.eye.x << "," << c.eye.y << "," << c.eye.z;
    }
}

TEST_F(ModelSceneTest, TransparentInstancesComeFarthestFirst) {
    ObjectPointer<Node> row = new Node;
    const ObjectPointer<AlphaState> blend = QOR::Test::MakeAlpha(true, false);
    for (int i = 0; i < 6; ++i) {
        ObjectPointer<TriMesh> instance = Mesh(std::to_string(i));
        instance->Local.SetTranslate(Vector3f(0, 0, -5.0f * float(i)));
        instance->AttachGlobalState(blend);
        row->AttachChild(instance);
    }
    row->UpdateGS();
    row->UpdateRS();
    TransparencySorter sorter;
    ASSERT_TRUE(sorter.SetScene(row, true, true));
    for (bool fromFront : {true, false}) {
        // From z = 10, "5" at z = -25 is 35 away and "0" only 10; from z = -40, "0" is 40 away and
        // "5" only 15. The second order is also the attach order, so it is the first that shows
        // real sorting.
        const ObjectPointer<Camera> camera =
            fromFront ? QOR::Test::MakeCamera({0, 0.5f, 10}, {0, 0.5f, 0}, true, 1, 200)
                      : QOR::Test::MakeCamera({0, 0.5f, -40}, {0, 0.5f, -30}, true, 1, 200);
        Culler culler(0, 0, camera, true);
        // The sorter has to be in place before ComputeVisibleSet fills the buckets.
        culler.Buckets->Reset(&sorter);
        culler.ComputeVisibleSet(row);
        BucketManager& buckets = *culler.Buckets;
        ASSERT_TRUE(buckets.BeginIteration(BucketManager::TRANSPARENT, true));
        const int n = buckets.GetQuantity(BucketManager::BUCKET_SELECTED);
        ASSERT_EQ(n, 6);
        std::vector<std::string> order;
        for (int i = 0; i < n; ++i) order.push_back(buckets.Next()->GetName());
        const std::vector<std::string> expected =
            fromFront ? std::vector<std::string>{"5", "4", "3", "2", "1", "0"}
                      : std::vector<std::string>{"0", "1", "2", "3", "4", "5"};
        EXPECT_EQ(order, expected) << fromFront;
    }
}

}  // namespace
}  // namespace QOR
