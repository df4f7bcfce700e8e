// Polylines and point sets: primitive types, index counts with the closing index, segments,
// active quantities kept within the vertices and the indices that exist, renderer copies
// released when the closing index comes and goes, buffers without room for it, and clones.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/StringTree.h"
#include "scene/Polyline.h"
#include "scene/Polypoint.h"
#include "support/RecordBytes.h"
#include "support/RecordingRenderer.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

using QOR::Test::MakeIndices;
using QOR::Test::MakeVertices;

// Builds lines and point sets over a few vertices and checks how the index buffer follows their
// flags and active quantity. The active quantity counts vertices, so a closed contiguous line uses
// one index more than that, the closing one. Setters change the flags and the quantity, and the
// tests then read back the indices in use, the geometry type and the segments. Renderer entries, a
// stream and clones show that the buffers stay consistent when they are reloaded or copied.
class PolylineTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

ObjectPointer<VertexBuffer> Square() {
    return MakeVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
}

// Copies only the first GetIndexQuantity entries. The buffer's capacity may be larger, and entries
// beyond the quantity are not drawn.
std::vector<int> IndicesInUse(const Geometry& geometry) {
    const IndexBuffer& indices = *geometry.GetIndices();
    return std::vector<int>(indices.GetIndices(),
                            indices.GetIndices() + indices.GetIndexQuantity());
}

TEST_F(PolylineTest, TheFlagsChooseTypeIndicesAndSegments) {
    struct Case {
        bool closed, contiguous;
        int type;
        std::vector<int> indices;
        int segments;
    };
    // Four vertices give four segments when closed, three when open and 4 / 2 = 2 when each pair
    // stands alone. Without contiguity the closed flag changes neither the type nor the indices.
    const Case cases[] = {
        {true, true, Geometry::GT_POLYLINE_CLOSED, {0, 1, 2, 3, 0}, 4},
        {false, true, Geometry::GT_POLYLINE_OPEN, {0, 1, 2, 3}, 3},
        {false, false, Geometry::GT_POLYLINE_SEGMENTS, {0, 1, 2, 3}, 2},
        {true, false, Geometry::GT_POLYLINE_SEGMENTS, {0, 1, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        ObjectPointer<Polyline> line = new Polyline(Square(), c.closed, c.contiguous);
        EXPECT_EQ(line->GetGeometryType(), c.type);
        EXPECT_EQ(IndicesInUse(*line), c.indices);
        // Stays 4 for the closed line as well, although that one has five indices.
        EXPECT_EQ(line->GetActiveQuantity(), 4);
        EXPECT_EQ(line->GetSegmentQuantity(), c.segments);
    }
    ObjectPointer<Polyline> closed = new Polyline(Square(), true, true);
    Vector3f a, b;
    // Segment 3 is the closing one and runs from the last vertex back to the first.
    ASSERT_TRUE(closed->GetSegment(3, a, b));
    EXPECT_EQ(a, Vector3f(0, 1, 0));
    EXPECT_EQ(b, Vector3f(0, 0, 0));
    ObjectPointer<Polyline> segments = new Polyline(Square(), false, false);
    // Separate segments take two indices each, so segment 1 starts at index 2, the vertex (1, 1,
    // 0).
    ASSERT_TRUE(segments->GetSegment(1, a, b));
    EXPECT_EQ(a, Vector3f(1, 1, 0));
    // With two segments the valid numbers are 0 and 1, so these are the nearest ones outside on
    // either side.
    for (const int k : {-1, 2}) EXPECT_FALSE(segments->GetSegment(k, a, b)) << k;
}

TEST_F(PolylineTest, ClosingAndOpeningNeverDropsAVertex) {
    ObjectPointer<Polyline> line = new Polyline(Square(), false, true);
    QOR::Test::RecordingRenderer renderer;
    // The entry must exist before the line is closed, or its absence afterwards would prove
    // nothing.
    renderer.LoadIndexBuffer(line->GetIndices());
    ASSERT_TRUE(line->GetIndices()->HasEntryFor(&renderer));
    line->SetClosed(true);
    EXPECT_EQ(line->GetIndices()->GetIndexQuantity(), 5);
    EXPECT_FALSE(line->GetIndices()->HasEntryFor(&renderer)) << "loaded again for the next draw";
    // Closing a line that is closed already must not append a second closing index.
    line->SetClosed(true);
    EXPECT_EQ(line->GetIndices()->GetIndexQuantity(), 5);
    // Fewer vertices of a closed line, then open: the vertices in use stay drawn.
    line->SetActiveQuantity(3);
    // Three vertices in use plus the closing index.
    EXPECT_EQ(line->GetIndices()->GetIndexQuantity(), 4);
    // Takes away the closing index only: three indices stay, which make 3 - 1 = 2 segments.
    line->SetClosed(false);
    EXPECT_EQ(line->GetIndices()->GetIndexQuantity(), 3);
    EXPECT_EQ(line->GetSegmentQuantity(), 2);
    line->SetClosed(true);
    // The line is still flagged closed, but separate segments have no closing index, so the count
    // drops from 4 to 3.
    line->SetContiguous(false);
    EXPECT_EQ(line->GetGeometryType(), Geometry::GT_POLYLINE_SEGMENTS);
    EXPECT_EQ(line->GetIndices()->GetIndexQuantity(), 3);
    // Quantities outside 0 to 4 select all four vertices, even though only three were active
    // before.
    for (const int quantity : {-1, 5}) {
        line->SetActiveQuantity(quantity);
        EXPECT_EQ(line->GetActiveQuantity(), 4) << quantity;
    }
}

TEST_F(PolylineTest, ABufferWithoutRoomForTheClosingIndexIsReplaced) {
    // A segment list made one closed line: the closing index returns to the first index.
    ObjectPointer<Polyline> list = new Polyline(Square(), MakeIndices({3, 2, 1, 0}));
    EXPECT_EQ(list->GetActiveQuantity(), 4);
    list->SetContiguous(true);
    list->SetClosed(true);
    // The closing index repeats the first index, 3, and not vertex 0. The buffer came with four
    // entries, so the fifth needs a larger one.
    EXPECT_EQ(IndicesInUse(*list), (std::vector<int>{3, 2, 1, 0, 3}));

    // A saved open line keeps only the indices in use; loaded and closed, it gets room.
    ObjectPointer<Polyline> open = new Polyline(Square(), false, true);
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({open.Get()}));
    ASSERT_FALSE(loaded.empty());
    auto* copy = DynamicCast<Polyline>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    // Shows that the loaded buffer has no spare entry, so closing the line next really takes the
    // path that makes room.
    EXPECT_EQ(copy->GetIndices()->GetIndexCapacity(), 4);
    copy->SetClosed(true);
    EXPECT_EQ(IndicesInUse(*copy), (std::vector<int>{0, 1, 2, 3, 0}));
}

TEST_F(PolylineTest, ClonesAndDumps) {
    ObjectPointer<Polyline> line = new Polyline(Square(), true, true);
    line->SetWidth(3.5f);
    line->SetSmooth(true);
    ObjectPointer<Object> clone;
    Object::Clone(line, clone);
    auto* copy = DynamicCast<Polyline>(clone.Get());
    ASSERT_NE(copy, nullptr);
    // Four vertices and the closing index, so the clone keeps the closed form along with the
    // flags.
    EXPECT_EQ(copy->GetIndices()->GetIndexQuantity(), 5);
    EXPECT_EQ(copy->GetGeometryType(), Geometry::GT_POLYLINE_CLOSED);
    EXPECT_EQ(copy->GetWidth(), 3.5f);
    EXPECT_TRUE(copy->IsSmooth());
    const std::string text = line->SaveStrings()->ToText();
    // The texts are matched exactly, including the two spaces after the equals sign for width and
    // smooth.
    for (const char* expected : {"QOR.Polyline <>", "active quantity = 4", "closed = true",
                                 "contiguous = true", "width =  3.500000", "smooth =  true"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST_F(PolylineTest, PointSetsKeepTheirActiveQuantityWithinVerticesAndIndices) {
    // Ten default vectors are enough, as this test looks at counts and indices and not at where
    // the points lie.
    std::vector<Vector3f> positions(10);
    ObjectPointer<Polypoint> points = new Polypoint(MakeVertices(positions));
    EXPECT_EQ(points->GetGeometryType(), Geometry::GT_POLYPOINT);
    EXPECT_EQ(points->GetActiveQuantity(), 10);
    EXPECT_EQ(IndicesInUse(*points), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Pairs of requested and resulting quantity. 4 and 0 are taken as they are; 11 and -1 fall
    // outside 0 to 10 and select all ten points, even right after the quantity was 0.
    const int cases[][2] = {{4, 4}, {0, 0}, {11, 10}, {-1, 10}};
    for (const auto& c : cases) {
        points->SetActiveQuantity(c[0]);
        EXPECT_EQ(points->GetActiveQuantity(), c[1]) << c[0];
        EXPECT_EQ(points->GetIndices()->GetIndexQuantity(), c[1]) << c[0];
    }
    // A larger vertex buffer: only the indices that exist are drawn.
    points->SetVertices(MakeVertices(std::vector<Vector3f>(12)));
    // Twelve vertices would allow this, but the index buffer still holds ten entries, so the
    // smaller number wins.
    points->SetActiveQuantity(12);
    EXPECT_EQ(points->GetActiveQuantity(), 10);

    // A quantity below the maximum tells a clone that copies the value from one that starts again
    // with all points.
    points->SetActiveQuantity(4);
    ObjectPointer<Object> clone;
    Object::Clone(points, clone);
    EXPECT_EQ(DynamicCast<Polypoint>(clone.Get())->GetActiveQuantity(), 4);
    EXPECT_NE(points->SaveStrings()->ToText().find("active quantity = 4"), std::string::npos);
}

}  // namespace
}  // namespace QOR
