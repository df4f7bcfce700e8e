// Records of the line, point and particle kinds and of billboard nodes: the reference files
// of make_scene_golden.py (primitives.qors reproduced byte for byte and loaded back, a
// polyline of 4.22 read with its defaults), exact sizes, and the stream samples of the
// check over the factory table.
#include <gtest/gtest.h>

#include <string>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/SharedArray.h"
#include "object/Stream.h"
#include "scene/BillboardNode.h"
#include "scene/BoundingVolume.h"
#include "scene/Particles.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "support/RecordBytes.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

using QOR::Test::MakeVertices;

// Ends in a slash, so the tests append a bare file name to it. The path comes from a build
// definition, so it does not depend on the directory the tests run in.
const std::string kGolden = std::string(QOR_TEST_SOURCE_DIR) + "/data/scene/";

ObjectPointer<VertexBuffer> Corners() { return MakeVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}); }

// Position is the only attribute, three floats per vertex, so the particles built on this layout
// carry no normals or colors.
Attributes Positions() {
    Attributes layout;
    layout.SetPChannels(3);
    return layout;
}

// The location (1, 2, 3) is what the load test reads back through the billboard's own camera;
// changing it also changes the bytes compared with primitives.qors.
ObjectPointer<Camera> EyeCamera() {
    ObjectPointer<Camera> camera = new Camera(true);
    camera->SetFrame(Vector3f(1, 2, 3), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    camera->SetFrustumExtents(-3, 3, -2, 2, -5, 5);
    return camera;
}

// Shared by the reference scene, the factory samples and the size test, so its values are tied to
// primitives.qors. Both arrays hold one element because positions and sizes go in pairs. They are
// named so that the load test can find the size array by name.
ObjectPointer<Particles> OneParticle() {
    auto* where = new Vector3f[1]{Vector3f(1, 2, 3)};
    auto* size = new float[1]{0.5f};
    ObjectPointer<Vector3fArray> positions = new Vector3fArray(1, where);
    ObjectPointer<FloatArray> sizes = new FloatArray(1, size);
    positions->SetName("where");
    sizes->SetName("size");
    ObjectPointer<Particles> particles = new Particles(Positions(), positions, sizes);
    particles->SetSizeAdjust(1.5f);
    return particles;
}

// Stream samples for the check over the factory table.
ObjectPointer<Polyline> DefaultPolyline() { return new Polyline; }
// Width and smoothing are set away from what a record without them yields (1.0 and false), so a
// sample that lost either field would differ from its source.
ObjectPointer<Polyline> PopulatedPolyline() {
    ObjectPointer<Polyline> line = new Polyline(Corners(), true, true);
    line->SetWidth(2.0f);
    line->SetSmooth(true);
    return line;
}
// The initializer does the registration during static initialization, before any test runs. The
// variable exists only to trigger it and is never read, hence the attribute.
[[maybe_unused]] const bool g_polylineSample =
    QOR::Test::RegisterStreamSample<Polyline>(&DefaultPolyline, &PopulatedPolyline);
ObjectPointer<Polypoint> DefaultPolypoint() { return new Polypoint; }
ObjectPointer<Polypoint> PopulatedPolypoint() { return new Polypoint(Corners()); }
[[maybe_unused]] const bool g_polypointSample =
    QOR::Test::RegisterStreamSample<Polypoint>(&DefaultPolypoint, &PopulatedPolypoint);
ObjectPointer<Particles> DefaultParticles() { return new Particles; }
[[maybe_unused]] const bool g_particlesSample =
    QOR::Test::RegisterStreamSample<Particles>(&DefaultParticles, &OneParticle);
ObjectPointer<BillboardNode> DefaultBillboard() { return new BillboardNode; }
ObjectPointer<BillboardNode> PopulatedBillboard() {
    ObjectPointer<BillboardNode> billboard = new BillboardNode(EyeCamera());
    // With a child as well as a camera, the sample holds links to two other objects, one in the
    // node part and one in the billboard part.
    billboard->AttachChild(new Node);
    return billboard;
}
[[maybe_unused]] const bool g_billboardSample =
    QOR::Test::RegisterStreamSample<BillboardNode>(&DefaultBillboard, &PopulatedBillboard);

class PrimitiveKindsStreamTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// The graph of primitives.qors: every geometry with the default model bound.
ObjectPointer<Node> PrimitivesScene() {
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    ObjectPointer<Polyline> line = new Polyline(Corners(), true, true);
    line->SetWidth(2.5f);
    line->SetSmooth(true);
    ObjectPointer<Polypoint> points = new Polypoint(Corners());
    // Two of the three corners are active, so a loader that fell back to the full vertex count
    // would be caught.
    points->SetActiveQuantity(2);
    ObjectPointer<Particles> spray = OneParticle();
    ObjectPointer<BillboardNode> sprite = new BillboardNode(EyeCamera());
    // The array order fixes the child slots 0 to 3 that the load test reads, and the order of the
    // links in the file. The raw pointers are valid because the locals above own the objects until
    // the root holds them.
    const std::pair<Spatial*, const char*> children[] = {
        {line, "line"}, {points, "points"}, {spray, "spray"}, {sprite, "sprite"}};
    for (const auto& [child, name] : children) {
        child->SetName(name);
        // The billboard is a node and not a geometry, so the cast gives null and it gets no model
        // bound here.
        if (auto* geometry = DynamicCast<Geometry>(child))
            geometry->SetModelBound(BoundingVolume::Create());
        root->AttachChild(child);
    }
    return root;
}

TEST_F(PrimitiveKindsStreamTest, TheWriterReproducesTheReferenceFile) {
    const ObjectPointer<Node> root = PrimitivesScene();
    const std::string expected = QOR::Test::ReadFileBytes(kGolden + "primitives.qors");
    // Stops here if the reference could not be read, so that a missing file is not reported as a
    // difference in bytes.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(QOR::Test::SaveFile({root.Get()}), expected);
}

TEST_F(PrimitiveKindsStreamTest, TheReferenceFileLoadsEveryKind) {
    Stream stream;
    ASSERT_TRUE(stream.LoadFile(kGolden + "primitives.qors"));
    auto* root = DynamicCast<Node>(stream.GetObjectAt(0));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetQuantity(), 4);

    auto* line = DynamicCast<Polyline>(root->GetChild(0));
    ASSERT_NE(line, nullptr);
    // The type follows from the two flags given to the constructor, closed and contiguous.
    EXPECT_EQ(line->GetGeometryType(), Geometry::GT_POLYLINE_CLOSED);
    EXPECT_EQ(line->GetActiveQuantity(), 3);
    EXPECT_EQ(line->GetWidth(), 2.5f);
    EXPECT_TRUE(line->IsSmooth());
    // A closed strip over three corners needs four indices, the last returning to the first
    // corner, and four indices in a row make three segments.
    EXPECT_EQ(line->GetIndices()->GetIndexQuantity(), 4);
    EXPECT_EQ(line->GetSegmentQuantity(), 3);

    auto* points = DynamicCast<Polypoint>(root->GetChild(1));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->GetActiveQuantity(), 2);
    EXPECT_EQ(points->GetIndices()->GetIndexQuantity(), 2);

    // Saved again before FaceCamera below recomputes the spray's vertices, so the comparison sees
    // the graph as it was loaded.
    EXPECT_EQ(QOR::Test::SaveFile({root}), QOR::Test::ReadFileBytes(kGolden + "primitives.qors"));

    auto* spray = DynamicCast<Particles>(root->GetChild(2));
    ASSERT_NE(spray, nullptr);
    EXPECT_EQ(spray->GetSizeAdjust(), 1.5f);
    EXPECT_EQ(spray->GetActiveQuantity(), 1);
    ASSERT_TRUE(spray->GetPositions() && spray->GetSizes());
    EXPECT_EQ((*spray->GetPositions())[0], Vector3f(1, 2, 3));
    // The lookup must give the very object that the particles use, which shows that both the name
    // and the link were restored.
    EXPECT_EQ(spray->GetObjectByName("size"), spray->GetSizes());
    ObjectPointer<Camera> camera = new Camera(true);
    // The size 0.5 times the adjustment 1.5 gives an offset of 0.75, so the first corner of the
    // square around (1, 2, 3) is (1 - 0.75, 2 - 0.75, 3) = (0.25, 1.25, 3).
    spray->FaceCamera(camera);
    EXPECT_EQ(spray->GetVertices()->GetPosition(0), Vector3f(0.25f, 1.25f, 3));

    auto* sprite = DynamicCast<BillboardNode>(root->GetChild(3));
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->GetOwnCamera(), nullptr);
    EXPECT_EQ(sprite->GetOwnCamera()->GetLocation(), Vector3f(1, 2, 3));
    EXPECT_EQ(sprite->FollowRenderer, nullptr);
}

TEST_F(PrimitiveKindsStreamTest, AnOlderPolylineHasTheDefaultWidthAndNoSmoothing) {
    Stream stream;
    ASSERT_TRUE(stream.LoadFile(kGolden + "primitives_v4_22.qors"));
    auto* line = DynamicCast<Polyline>(stream.GetObjectAt(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetWidth(), 1.0f);
    EXPECT_FALSE(line->IsSmooth());
    EXPECT_TRUE(line->GetClosed() && line->GetContiguous());
    EXPECT_EQ(line->GetGeometryType(), Geometry::GT_POLYLINE_CLOSED);
    const StreamVersion old(4, 22), current;
    // The qualified calls measure the Geometry part alone, so its own growth between the versions
    // cancels out. What remains is the polyline's: 4 bytes of width and 1 of smoothing, 5 in all.
    EXPECT_EQ(line->GetDiskUsed(current) - line->GetDiskUsed(old),
              line->Geometry::GetDiskUsed(current) - line->Geometry::GetDiskUsed(old) + 5);
}

TEST_F(PrimitiveKindsStreamTest, EveryKindSavesInExactlyItsComputedSize) {
    ObjectPointer<Particles> lowered = OneParticle();
    lowered->SetActiveQuantity(0);
    // Built from explicit index pairs, three separate segments around the triangle, where the
    // other polylines here are built from the closed and contiguous flags.
    ObjectPointer<Polyline> segments =
        new Polyline(Corners(), QOR::Test::MakeIndices({0, 1, 1, 2, 2, 0}));
    const ObjectPointer<Object> objects[] = {PrimitivesScene(), lowered, segments,
                                             PopulatedBillboard()};
    for (const ObjectPointer<Object>& object : objects) {
        SCOPED_TRACE(object->GetType()->GetName());
        // The saved bytes open with a version label of LABEL_LENGTH bytes. It is cut off before
        // the load from memory, while the last comparison uses the whole file, label included.
        const std::string bytes = QOR::Test::SaveFile({object.Get()});
        ASSERT_FALSE(bytes.empty());
        // And loads back into the same bytes (a lowered vertex quantity included).
        const auto loaded = QOR::Test::LoadObjects(bytes.substr(StreamVersion::LABEL_LENGTH));
        // One object was inserted, so one top-level object must come back, however many others it
        // links to; the index below relies on it.
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(QOR::Test::SaveFile({loaded[0].Get()}), bytes);
    }
}

}  // namespace
}  // namespace QOR
