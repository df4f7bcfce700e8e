// Continuous level-of-detail terrain: blocks and queues per page size, tessellation of
// visible blocks (none after loading; split triangles where vertices are enabled; texture
// coordinates with a bias), borders joined across a wrapping page grid, and the records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "scene/Camera.h"
#include "scene/ClodTerrain.h"
#include "scene/Culler.h"
#include "support/RecordBytes.h"
#include "support/SceneQueryTestSupport.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

ObjectPointer<ClodTerrainPage> Page(int size, bool buffers = true) {
    ObjectPointer<ClodTerrainPage> page = new ClodTerrainPage;
    std::vector<uint16_t> heights(size_t(size) * size_t(size));
    // With MaxElevation 65.535 one height unit is worth 0.001, so sample i stands at i * 0.1. The
    // cast wraps once i exceeds 655, which happens in the page of size 129; tests that check
    // elevations need smaller pages.
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = uint16_t(i * 100);
    // Elevation and spacing are set ahead of Create, because the block boxes it prepares are
    // measured with them.
    page->MaxElevation = 65.535f;
    page->Spacing = 1.0f;
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(page->Create(size, heights));
    if (buffers) {
        Attributes attributes;
        attributes.SetPChannels(3);
        attributes.SetTChannels(0, 2);
        page->SetVertices(new VertexBuffer(attributes, size * size));
        // Room for the finest tessellation: two triangles, so six indices, for each grid cell. A
        // page of size 3 has 4 cells and gets 24 indices beside its 9 vertices.
        page->SetIndices(new IndexBuffer(6 * (size - 1) * (size - 1)));
    }
    return page;
}

ObjectPointer<ClodTerrainPage> DefaultPage() { return new ClodTerrainPage; }
ObjectPointer<ClodTerrainPage> PopulatedPage() { return Page(5); }
[[maybe_unused]] const bool g_pageSample =
    Test::RegisterStreamSample<ClodTerrainPage>(&DefaultPage, &PopulatedPage);
QOR_STREAM_SAMPLE(ClodTerrain) {
    object.SetGrid(1, 2);
    object.SetPage(0, 0, Page(3));
    object.SetPage(0, 1, Page(3));
    object.PixelTolerance = 2.0f;
    object.CloseAssumption = true;
    object.BorderColor = ColorRGBA(0, 1, 0, 1);
}

class ClodTerrainTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Stops at the active quantity, because a tessellation may fill only the front of the buffer and
// what lies behind it has no meaning here.
std::vector<int> Indices(ClodTerrainPage& page) {
    const IndexBuffer& indices = *page.GetIndices();
    return std::vector<int>(indices.GetIndices(),
                            indices.GetIndices() + indices.GetIndexQuantity());
}

TEST_F(ClodTerrainTest, PagesPrepareTheirBlocksAndQueues) {
    struct Case {
        int size, blocks, queue;
    };
    // The blocks form a quadtree whose finest level has ((size - 1) / 2) squared blocks, and the
    // queue has room for that level. Size 129 gives 64 * 64 = 4096 there, and 1 + 4 + 16 + ... +
    // 4096 = 5461 blocks in total.
    for (const Case& c : {Case{3, 1, 1}, Case{5, 5, 4}, Case{129, 5461, 4096}}) {
        SCOPED_TRACE(c.size);
        const ObjectPointer<ClodTerrainPage> page = Page(c.size, false);
        ASSERT_EQ(int(page->GetBlocks().size()), c.blocks);
        EXPECT_EQ(int(page->GetQueue().size()), c.queue);
        EXPECT_EQ(page->GetQueueRear(), 1);
        EXPECT_EQ(page->GetBlocks()[0].Flags, ClodTerrainPage::PageBlock::EVEN);
        EXPECT_EQ(page->GetBlocks()[0].Stride, (c.size - 1) / 2);
    }
    const ObjectPointer<ClodTerrainPage> five = Page(5, false);
    // Block 2 starts at column 2, halfway across the page. Its flags are 0, so unlike the root it
    // is not EVEN.
    EXPECT_EQ(five->GetBlocks()[2].X, 2);
    EXPECT_EQ(five->GetBlocks()[2].Flags, 0);
    // Heights rise by 0.1 per sample: the root's box spans the corner samples' elevations.
    EXPECT_FLOAT_EQ(five->GetBlocks()[0].BoxMax.z, 2.4f);
    EXPECT_EQ(five->GetBlocks()[0].BoxMax.x, 4.0f);
    // The 16 heights match the size, so it is the size that is refused: 4 is not a power of two
    // plus one, as 3, 5 and 129 are.
    EXPECT_FALSE(ClodTerrainPage().Create(4, std::vector<uint16_t>(16)));
}

TEST_F(ClodTerrainTest, OnlyVisibleBlocksAreEmittedAndEnabledVerticesSplitThem) {
    const ObjectPointer<Camera> camera =
        QOR::Test::MakeCamera(Vector3f(1, 1, 20), Vector3f(1, 1, 0));
    {
        // As loaded: nothing visible, nothing emitted, nothing collected.
        const ObjectPointer<ClodTerrainPage> page = Page(3);
        page->UpdateGS(0.0);
        // Lets the page pass culling whatever its bound, so the empty set must come from the page
        // having no visible block.
        page->Culling = Spatial::CULL_NEVER;
        Culler culler(0, 0, camera);
        culler.ComputeVisibleSet(page);
        EXPECT_EQ(culler.MainSet.GetQuantity(), 0);
        EXPECT_EQ(page->GetVertices()->GetVertexQuantity(), 0);
    }
    {
        const ObjectPointer<ClodTerrainPage> page = Page(3);
        // Setting the flag by hand allows Tessellate to be called without a culler.
        page->GetBlocks()[0].Flags |= ClodTerrainPage::PageBlock::VISIBLE;
        page->Tessellate();
        // Indices count emitted vertices and not grid samples. Only the four corners are emitted,
        // and the two triangles share the diagonal 1-2. Vertex 1 is the sample at column 0, row 2,
        // which is sample 6 and so has elevation 0.6.
        EXPECT_EQ(Indices(*page), (std::vector<int>{0, 1, 2, 3, 2, 1}));
        EXPECT_EQ(page->GetVertices()->GetVertexQuantity(), 4);
        const Vector3f corner = page->GetVertices()->GetPosition(1);
        EXPECT_EQ(corner.x, 0.0f);
        EXPECT_EQ(corner.y, 2.0f);
        EXPECT_NEAR(corner.z, 0.6f, 1e-6f);
        const float* t = page->GetVertices()->TCoord(0, 3);
        EXPECT_EQ(t[0], 1.0f);
        EXPECT_EQ(t[1], 1.0f);
        page->UVBias = 0.25f;
        // Texture coordinates are written during tessellation, so a new bias shows only after
        // another pass. The bias 0.25 draws both ends inward: 0 becomes 0.25 and 1 becomes 0.75.
        page->Tessellate();
        EXPECT_EQ(page->GetVertices()->TCoord(0, 0)[0], 0.25f);
        EXPECT_EQ(page->GetVertices()->TCoord(0, 3)[0], 0.75f);
    }
    {
        const ObjectPointer<ClodTerrainPage> page = Page(5);
        page->GetBlocks()[0].Flags |= ClodTerrainPage::PageBlock::VISIBLE;
        // The page's center lies on the diagonal shared by the root's two triangles. Enabling it
        // splits both, giving 4 triangles and 12 indices where there would be 6.
        page->GetVertex(2, 2).Enabled = true;
        page->Tessellate();
        EXPECT_EQ(page->GetIndices()->GetIndexQuantity(), 12);
    }
}

TEST_F(ClodTerrainTest, BordersJoinAcrossAWrappingGrid) {
    ClodTerrain grid;
    grid.SetGrid(2, 2);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) grid.SetPage(r, c, Page(5, false));
    }
    // Called once every page is in the grid, as a border can be joined only to a page that is
    // there.
    grid.LinkAllPages();
    for (int r = 0; r < 2; ++r) {
        // Left page's right border to the right page's left border, and around.
        EXPECT_EQ(grid.GetPage(r, 1)->GetVertex(0, 2).Dependent[0],
                  &grid.GetPage(r, 0)->GetVertex(4, 2));
        EXPECT_EQ(grid.GetPage(r, 0)->GetVertex(0, 2).Dependent[0],
                  &grid.GetPage(r, 1)->GetVertex(4, 2));
    }
    // Rows wrap like columns: the bottom border of one page meets the top border, y = 4, of the
    // other. Here the partner is in slot 1, whereas left borders use slot 0.
    EXPECT_EQ(grid.GetPage(1, 0)->GetVertex(1, 0).Dependent[1],
              &grid.GetPage(0, 0)->GetVertex(1, 4));
    EXPECT_EQ(grid.GetPage(0, 0)->GetVertex(1, 0).Dependent[1],
              &grid.GetPage(1, 0)->GetVertex(1, 4));

    ClodTerrain single;
    single.SetGrid(1, 1);
    single.SetPage(0, 0, Page(3, false));
    single.LinkAllPages();
    ClodTerrainPage& page = *single.GetPage(0, 0);
    // In a grid of one page the neighbor on each side is the page itself, so its left border joins
    // its own right one and its top border its own bottom one.
    EXPECT_EQ(page.GetVertex(0, 1).Dependent[0], &page.GetVertex(2, 1));
    EXPECT_EQ(page.GetVertex(1, 2).Dependent[0], &page.GetVertex(1, 0));
}

TEST_F(ClodTerrainTest, TheRecordsRoundTripAndASavedPageHoldsNoIndices) {
    ObjectPointer<ClodTerrain> terrain = new ClodTerrain;
    terrain->SetGrid(1, 2);
    terrain->SetPage(0, 0, Page(3));
    terrain->SetPage(0, 1, Page(3));
    terrain->GetPage(0, 0)->GetBlocks()[0].Flags |= ClodTerrainPage::PageBlock::VISIBLE;
    // Tessellating leaves page (0, 0) with 6 indices and 4 vertices. The 0 indices and 9 vertices
    // expected after loading therefore cannot be these live counts.
    terrain->GetPage(0, 0)->Tessellate();
    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({terrain.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<ClodTerrain>(loaded[0].Get());
    ASSERT_TRUE(copy && copy->GetPage(0, 1));
    EXPECT_EQ(copy->GetPage(0, 0)->GetIndices()->GetIndexQuantity(), 0);
    EXPECT_EQ(copy->GetPage(0, 0)->GetVertices()->GetVertexQuantity(), 9);
    // The test never links the copy's pages, so loading has to do it. The partner must be a vertex
    // of the copy's own page and not of the source's.
    EXPECT_EQ(copy->GetPage(0, 1)->GetVertex(0, 1).Dependent[0],
              &copy->GetPage(0, 0)->GetVertex(2, 1));
}

}  // namespace
}  // namespace QOR
