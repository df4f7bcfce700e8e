// Paged terrain: the page grid through a stream (row by row, after the camera link), page
// heights and elevations, the dump's page order, and page counts checked against the data.
#include <gtest/gtest.h>

#include <string>

#include "object/StringTree.h"
#include "scene/Camera.h"
#include "scene/Terrain.h"
#include "support/RecordBytes.h"
#include "support/SceneTestSupport.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// Registers filled sample objects for the stream tests, then saves, loads and dumps terrains built
// by Grid. Page names carry their row and column, which lets the tests recognize the order of
// pages in a loaded copy or in dumped text. The last test edits the saved bytes directly, so it
// depends on the record being written uncompressed.
QOR_STREAM_SAMPLE(TerrainPage) {
    object.SetSize(3);
    object.GetHeights()[4] = 65535;
    object.Origin = Vector2f(1, 2);
    object.MaxElevation = 10.0f;
    object.Spacing = 0.5f;
}
QOR_STREAM_SAMPLE(Terrain) {
    object.SetGrid(1, 2);
    // Only the second slot is given a page, so the sample covers a grid that is not filled
    // completely.
    object.SetPage(0, 1, new TerrainPage);
    object.Size = 3;
    object.CameraRow = 0;
    object.BorderColor = ColorRGBA(1, 0, 0, 1);
    object.CameraObject = new Camera;
}

class TerrainTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

// Builds a full grid with 2x2 pages named by position: row 1, column 2 becomes "page12". The names
// stay unambiguous only while both indices have one digit.
ObjectPointer<Terrain> Grid(int rows, int cols) {
    ObjectPointer<Terrain> terrain = new Terrain;
    terrain->SetGrid(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            ObjectPointer<TerrainPage> page = new TerrainPage;
            page->SetName("page" + std::to_string(r) + std::to_string(c));
            page->SetSize(2);
            terrain->SetPage(r, c, page);
        }
    }
    return terrain;
}

TEST_F(TerrainTest, PagesTravelRowByRowAndHeightsSpanTheElevations) {
    const ObjectPointer<Terrain> terrain = Grid(2, 3);
    // The qualified call skips Terrain's override and yields the base class share, so only the
    // terrain's own bytes are spelled out.
    EXPECT_EQ(terrain->GetDiskUsed(StreamVersion()),
              terrain->Node::GetDiskUsed(StreamVersion()) + 56 + 24);
    TerrainPage& page = *terrain->GetPage(1, 2);
    EXPECT_EQ(page.GetHeights().size(), 4u);
    page.MinElevation = -2.0f;
    page.MaxElevation = 6.0f;
    // The full 16-bit range is stretched over the elevations: 0 gives the minimum of -2 and 65535
    // the maximum of 6.
    EXPECT_EQ(page.GetElevation(0), -2.0f);
    EXPECT_EQ(page.GetElevation(65535), 6.0f);
    page.GetHeights()[3] = 65535;

    const auto loaded = QOR::Test::LoadObjects(QOR::Test::SaveRecords({terrain.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = DynamicCast<Terrain>(loaded[0].Get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetRows(), 2);
    ASSERT_EQ(copy->GetCols(), 3);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_NE(copy->GetPage(r, c), nullptr);
            EXPECT_EQ(copy->GetPage(r, c)->GetName(),
                      "page" + std::to_string(r) + std::to_string(c));
        }
    }
    EXPECT_EQ(copy->GetPage(1, 2)->GetHeights()[3], 65535);
    EXPECT_EQ(copy->GetPage(1, 2)->MaxElevation, 6.0f);
}

TEST_F(TerrainTest, TheDumpListsPagesRowByRow) {
    const std::string text = Grid(2, 2)->SaveStrings()->ToText();
    const size_t p00 = text.find("page00"), p01 = text.find("page01");
    const size_t p10 = text.find("page10"), p11 = text.find("page11");
    // npos is the largest size_t, so once p11 is found the rising chain below also fails for any
    // other name that is missing.
    ASSERT_NE(p11, std::string::npos);
    EXPECT_LT(p00, p01);
    EXPECT_LT(p01, p10);
    EXPECT_LT(p10, p11);
}

TEST_F(TerrainTest, GridsAndPagesLargerThanTheirDataFailTheLoad) {
    ObjectPointer<Terrain> terrain = new Terrain;
    terrain->SetGrid(1, 1);
    // A rare value to search for: 1234567 is 0x12D687, stored as the bytes 87 d6 12 00.
    terrain->Size = 1234567;
    StreamVersion uncompressed;
    uncompressed.Compress = false;
    const std::string bytes = QOR::Test::SaveRecords({terrain.Get()}, false);
    // rows (1), cols (1), size: the grid's counts.
    const std::string pattern = std::string("\x01\0\0\0\x01\0\0\0", 8);
    const size_t at = bytes.find(pattern + std::string("\x87\xd6\x12\0", 4));
    ASSERT_NE(at, std::string::npos);
    for (const char* rows : {"\xff\xff\x00\x00", "\xff\xff\xff\xff"}) {
        std::string bad = bytes;
        // Overwrites just the four bytes of the row count, so the record keeps its length. The
        // values claim 65535 rows and, read as signed, -1 rows, while the data holds a single page
        // slot.
        bad.replace(at, 4, rows, 4);
        EXPECT_TRUE(QOR::Test::LoadObjects(bad, uncompressed).empty());
    }
}

}  // namespace
}  // namespace QOR
