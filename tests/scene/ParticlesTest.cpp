// Particles: quads facing the camera (and under a turned world), the active quantity, the
// corner coordinates of two-channel units, changes reaching the next collection and the
// renderers, size arrays shorter than the positions, and clones sharing the arrays.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/SharedArray.h"
#include "object/StringTree.h"
#include "scene/Culler.h"
#include "scene/Particles.h"
#include "support/RecordingRenderer.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

// Builds small particle sets with known positions and sizes, turns them into quads either by
// calling FaceCamera directly or by running a culler over them, and compares the resulting
// vertices with corners worked out by hand. Particle i owns vertices 4i to 4i+3 and six indices. A
// recording renderer stands in where a test has to see whether a buffer's loaded copy was
// released. World transforms must be updated before the quads are built, which is why Collect
// starts with UpdateGS.
class ParticlesTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Three texture channels instead of the default two make a layout whose units get no corner
// coordinates.
Attributes Layout(int tcoordChannels = 2) {
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    layout.SetTChannels(0, tcoordChannels);
    return layout;
}

ObjectPointer<Vector3fArray> Positions(std::initializer_list<Vector3f> points) {
    // The new array is passed on to the Vector3fArray with its length and is not deleted here.
    auto* data = new Vector3f[points.size()];
    std::copy(points.begin(), points.end(), data);
    return new Vector3fArray(int(points.size()), data);
}

ObjectPointer<FloatArray> Sizes(std::initializer_list<float> sizes) {
    auto* data = new float[sizes.size()];
    std::copy(sizes.begin(), sizes.end(), data);
    return new FloatArray(int(sizes.size()), data);
}

// Collects the particles with a culler of the camera.
void Collect(Particles& particles, Camera* camera) {
    // Must come before the culler runs, which relies on current world transforms and bounds.
    particles.UpdateGS();
    Culler culler(0, 0, camera);
    culler.ComputeVisibleSet(&particles);
}

Vector3f At(VertexBuffer& v, int i) { return v.GetPosition(i); }

TEST_F(ParticlesTest, QuadsFaceTheCamera) {
    ObjectPointer<Particles> particles =
        new Particles(Layout(), Positions({{0, 0, 0}}), Sizes({1.0f}));
    // The half width of a quad is its size times this factor, here 1 * 2 = 2, so the corners lie
    // at -2 and 2 around the particle.
    particles->SetSizeAdjust(2.0f);
    // The default frame: R = x, U = y, D = z.
    ObjectPointer<Camera> camera = new Camera(true);
    particles->FaceCamera(camera);
    VertexBuffer& v = *particles->GetVertices();
    EXPECT_EQ(At(v, 0), Vector3f(-2, -2, 0));
    EXPECT_EQ(At(v, 1), Vector3f(2, -2, 0));
    EXPECT_EQ(At(v, 2), Vector3f(2, 2, 0));
    EXPECT_EQ(At(v, 3), Vector3f(-2, 2, 0));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Vector3f(v.Normal3(i)[0], v.Normal3(i)[1], v.Normal3(i)[2]), Vector3f(0, 0, 1));
        // Corners 0 to 3 get (0,0), (1,0), (1,1) and (0,1), running around the quad in the same
        // order as the positions above.
        EXPECT_EQ(v.TCoord(0, i)[0], i == 1 || i == 2 ? 1.0f : 0.0f);
        EXPECT_EQ(v.TCoord(0, i)[1], i >= 2 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(particles->GetIndices()->GetIndexQuantity(), 6);

    // Turned a quarter about y, the quad still faces the camera in world space.
    particles->Local.SetRotate(Matrix3f(Vector3f(0, 1, 0), Math<float>::HALF_PI));
    // Brings the new rotation into the world transform; FaceCamera would otherwise build the quad
    // for the old placement.
    particles->UpdateGS();
    particles->FaceCamera(camera);
    Triangle3f world;
    ASSERT_TRUE(particles->GetWorldTriangle(0, world));
    // The edge from corner 0 to corner 1 spans the full width, 2 * 2 = 4, and must lie along the
    // world x axis in spite of the turned mesh.
    const Vector3f right = world.V[1] - world.V[0];
    EXPECT_NEAR(right.x, 4.0f, 1e-5f);
    EXPECT_NEAR(right.z, 0.0f, 1e-5f);
    const Vector3f normal = (world.V[1] - world.V[0]).Cross(world.V[2] - world.V[0]);
    EXPECT_GT(normal.z, 0.0f) << "counterclockwise seen from the camera";
    // The tolerance is wider than for the edge, since the cross product multiplies two edges and
    // their rounding errors with them.
    EXPECT_NEAR(normal.x, 0.0f, 1e-4f);
}

TEST_F(ParticlesTest, ActiveQuantityLimitsQuadsAndTheirBuffers) {
    ObjectPointer<Particles> particles = new Particles(
        Layout(3), Positions({{0, 0, 0}, {5, 0, 0}, {9, 0, 0}}), Sizes({1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(particles->GetActiveQuantity(), 3);
    // A unit of three channels gets no corner coordinates.
    EXPECT_EQ(particles->GetVertices()->TCoord(0, 2)[0], 0.0f);
    QOR::Test::RecordingRenderer renderer;
    // Gives the renderer an entry for the indices, so that its absence after the next call shows
    // that changing the quantity released it.
    renderer.LoadIndexBuffer(particles->GetIndices());
    particles->SetActiveQuantity(0);
    EXPECT_EQ(particles->GetIndices()->GetIndexQuantity(), 0);
    EXPECT_EQ(particles->GetVertices()->GetVertexQuantity(), 0);
    EXPECT_FALSE(particles->GetIndices()->HasEntryFor(&renderer));
    ObjectPointer<Camera> camera = new Camera(true);
    particles->FaceCamera(camera);
    // Brings vertex 0 back into range so it can be read. Had the call above written a quad, this
    // corner would be (-1, -1, 0) and not the origin.
    particles->SetActiveQuantity(1);
    EXPECT_EQ(particles->GetVertices()->GetPosition(0), Vector3f(0, 0, 0)) << "nothing written";
    // Both values lie outside 0 to 3 and select all three particles, which gives 3 * 6 = 18
    // indices and 3 * 4 = 12 vertices.
    for (const int quantity : {-1, 4}) {
        particles->SetActiveQuantity(quantity);
        EXPECT_EQ(particles->GetActiveQuantity(), 3);
        EXPECT_EQ(particles->GetIndices()->GetIndexQuantity(), 18);
        EXPECT_EQ(particles->GetVertices()->GetVertexQuantity(), 12);
    }
}

TEST_F(ParticlesTest, ChangesReachTheNextCollectionAndTheRenderers) {
    // The test keeps its own pointer to the positions, so it can move a particle later without
    // going through the Particles object.
    ObjectPointer<Vector3fArray> positions = Positions({{0, 0, 0}, {3, 0, 0}});
    ObjectPointer<FloatArray> sizes = Sizes({1.0f, 1.0f});
    ObjectPointer<Particles> particles = new Particles(Layout(), positions, sizes);
    ObjectPointer<Object> clone;
    Object::Clone(particles, clone);
    auto* copy = DynamicCast<Particles>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // The clone points to the very same position array, which is why the move made further down
    // reaches it too.
    EXPECT_EQ(copy->GetPositions(), positions);
    EXPECT_NE(copy->GetVertices(), particles->GetVertices()) << "quads of its own";

    // The default frame, placed to see the particles.
    ObjectPointer<Camera> camera = QOR::Test::MakeCamera(Vector3f(0, 0, 10), Vector3f(0, 0, 0));
    Collect(*particles, camera);
    // Vertex 4 is the first corner of particle 1: (3, 0, 0) less the half width 1 in x and y.
    EXPECT_EQ(particles->GetVertices()->GetPosition(4), Vector3f(2, -1, 0));

    QOR::Test::RecordingRenderer renderer;
    const Attributes& layout = particles->GetVertices()->GetAttributes();
    renderer.LoadVertexBuffer(layout, layout, particles->GetVertices());
    ASSERT_TRUE(particles->GetVertices()->HasEntryFor(&renderer));
    (*positions)[1] = Vector3f(3, 7, 0);
    // Writing to the array leaves the quads alone; they are rebuilt when the particles are next
    // collected.
    EXPECT_EQ(particles->GetVertices()->GetPosition(4), Vector3f(2, -1, 0)) << "until collected";
    Collect(*particles, camera);
    // The moved particle is at (3, 7, 0), so its first corner is now (3 - 1, 7 - 1, 0).
    EXPECT_EQ(particles->GetVertices()->GetPosition(4), Vector3f(2, 6, 0));
    EXPECT_FALSE(particles->GetVertices()->HasEntryFor(&renderer)) << "quads do not freeze";
    // The clone shares the moved particle.
    Collect(*copy, camera);
    EXPECT_EQ(copy->GetVertices()->GetPosition(4), Vector3f(2, 6, 0));
}

TEST_F(ParticlesTest, ParticlesWithoutASizeCollapseToTheirPositions) {
    ObjectPointer<Particles> particles =
        new Particles(Layout(), Positions({{0, 0, 0}, {3, 4, 5}}), Sizes({1.0f}));
    ObjectPointer<Camera> camera = new Camera(true);
    particles->FaceCamera(camera);
    // Vertices 4 to 7 belong to particle 1, which has no entry in the size array. It counts as
    // size zero, so its four corners coincide at the position.
    for (int k = 4; k < 8; ++k) {
        EXPECT_EQ(particles->GetVertices()->GetPosition(k), Vector3f(3, 4, 5)) << k;
    }
    // No arrays at all (a damaged file): nothing to face.
    ObjectPointer<Particles> empty = new Particles;
    empty->FaceCamera(camera);
    // With no position array the quantity reads as zero, and the FaceCamera call above has to
    // return without touching one.
    EXPECT_EQ(empty->GetParticleQuantity(), 0);
}

TEST_F(ParticlesTest, SearchesAndDumps) {
    ObjectPointer<Vector3fArray> positions = Positions({{0, 0, 0}});
    positions->SetName("where");
    ObjectPointer<Particles> particles = new Particles(Layout(), positions, Sizes({2.0f}));
    // Both look-ups have to go past the Particles object itself and find the position array it
    // holds.
    EXPECT_EQ(particles->GetObjectByName("where"), positions);
    EXPECT_EQ(particles->GetObjectByID(positions->GetID()), positions);
    const std::string text = particles->SaveStrings()->ToText();
    // The particles were given no name, so the angle brackets after the class are empty, while the
    // position array shows its own name.
    for (const char* expected :
         {"QOR.Particles <>", "size adjust = 1.000000", "active quantity = 1", "QOR.TriMesh",
          "QOR.Vector3fArray <where>", "QOR.FloatArray"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
}  // namespace QOR
