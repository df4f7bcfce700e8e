// Palette views: strip and grid layouts (a room smaller than one cell included), the cell
// operations with their hints, the drop index under the pointer, the stream record with its
// link IDs and checked counts, saving on close, and the script constructor.
#include "navigation/PaletteView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "graphics/Image.h"
#include "navigation/PaletteItem.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Light.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"
#include "ui/DragItem.h"
#include "ui/Icon.h"
#include "ui/Style.h"
#include "ui/ViewTestFixture.h"

namespace QOR {
namespace {

QOR_STREAM_SAMPLE(PaletteView) {
    object.SetName("palette");
    object.SetSize(View::VP_WIDTH, 48);
    // The count comes before the colour because index 1 exists only once there are two cells.
    object.SetCellCount(2);
    // These colour parts are exact binary fractions, so they survive being stored as floats
    // without rounding.
    object.SetCellColor(ColorRGBA(0.5f, 0.25f, 0, 1), 1);
}

class PaletteViewTest : public Test::ViewWindowTest {
protected:
    PaletteView* Make(const Rectangle& rect, bool vertical, int32_t arrange, int32_t cells) {
        auto* palette = new PaletteView(window.Get(), "palette", rect, ColorRGBA(0, 0, 0, 1),
                                        vertical, false, arrange, false);
        EXPECT_TRUE(window->AddChild(palette));
        // Each index equals the number of cells already present, so every insert appends and cell
        // i holds the light "l<i>".
        for (int32_t i = 0; i < cells; ++i) EXPECT_TRUE(palette->InsertItem(Item(i), i));
        palette->UpdateScrollBars(true, false, true);
        return palette;
    }
    // An item offering a light named "l<n>".
    static PaletteItem* Item(int32_t n) {
        // The light may go when this function returns, because the item took a private copy of it
        // in SetFromDragItem.
        ObjectPointer<Light> light(new Light(Light::LT_POINT));
        light->SetName("l" + std::to_string(n));
        DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
        drag.SetObject(light.Get());
        auto* item = new PaletteItem(32, 32);
        EXPECT_TRUE(item->SetFromDragItem(&drag));
        return item;
    }
    static std::string NameAt(const PaletteView& palette, int32_t index) {
        const PaletteItem* item = palette.GetItem(index);
        // The dash stands for three cases alike: an index outside the palette, a cell without an
        // item, and an item without an object.
        return item && item->GetObject() ? item->GetObject()->GetName() : "-";
    }
    // Marks every cell visible, as a full draw does.
    void Draw() { window->OnDisplay(); }
};

TEST_F(PaletteViewTest, StripAndGridLayouts) {
    PaletteView* strip = Make(Rectangle(0, 0, 200, 40), false, PaletteView::ARRANGE_STRIP, 3);
    // Cells are 32 pixels with one pixel before, between and after them: three cells need four
    // gaps, so 3 x 32 + 4 = 100 across and 32 + 2 = 34 down.
    EXPECT_EQ(strip->GetContentRect(), Rectangle(0, 0, 3 * 32 + 4, 34));
    EXPECT_EQ(strip->GetCell(2)->iconRect, Rectangle(1 + 2 * 33, 1, 32, 32));
    // The hit rectangle starts one pixel before the icon and is 33 wide, so neighbours touch: cell
    // 2 covers 66 to 98 and cell 1 ends at 65. A pointer on a gap still belongs to a cell.
    EXPECT_EQ(strip->GetCell(2)->hitRect, Rectangle(67 - 1, 0, 33, 33));

    PaletteView* column = Make(Rectangle(0, 0, 40, 100), true, PaletteView::ARRANGE_STRIP, 2);
    EXPECT_EQ(column->GetCell(1)->iconRect, Rectangle(1, 34, 32, 32));

    // Ten cells, a room of 4 cells across (4 x 33 + 1 = 133 <= 140 - 1): 4 columns, 3 rows.
    PaletteView* grid = Make(Rectangle(0, 0, 140, 100), false, PaletteView::ARRANGE_GRID, 10);
    EXPECT_EQ(grid->GetColumns(), 4);
    EXPECT_EQ(grid->GetRows(), 3);
    // Cell 9 is 2 x 4 + 1, so it sits in row 2, column 1 of a grid filled row by row.
    EXPECT_EQ(grid->GetCell(9)->iconRect, Rectangle(1 + 33, 1 + 2 * 33, 32, 32));
    PaletteView* down = Make(Rectangle(0, 0, 140, 100), true, PaletteView::ARRANGE_GRID, 7);
    EXPECT_EQ(down->GetRows(), 3);  // (100 - 1) / 33, filled column by column
    EXPECT_EQ(down->GetColumns(), 3);
    // With three rows filled downwards, cell 4 is 1 x 3 + 1: column 1, row 1. Seven cells then
    // need three columns, the last holding a single cell.
    EXPECT_EQ(down->GetCell(4)->iconRect, Rectangle(1 + 33, 1 + 33, 32, 32));

    // A view smaller than one cell still lays out one row or column, without dividing by 0.
    PaletteView* tiny = Make(Rectangle(0, 0, 20, 20), false, PaletteView::ARRANGE_GRID, 3);
    // (20 - 1) / 33 gives 0 columns, which has to be raised to 1 before the cell count is divided
    // by it; three cells then make three rows.
    EXPECT_EQ(tiny->GetColumns(), 1);
    EXPECT_EQ(tiny->GetRows(), 3);
    PaletteView* tinyDown = Make(Rectangle(0, 0, 20, 20), true, PaletteView::ARRANGE_GRID, 3);
    EXPECT_EQ(tinyDown->GetRows(), 1);
    EXPECT_EQ(tinyDown->GetColumns(), 3);
}

TEST_F(PaletteViewTest, FitStripResizesItsWindowAcross) {
    PaletteView* strip = Make(Rectangle(0, 0, 200, 100), false, PaletteView::ARRANGE_STRIP, 0);
    // Make's strip is taken out again so that the fitting palette alone decides the window's size.
    window->RemoveChild(strip, true);
    auto* fit =
        new PaletteView(window.Get(), "fit", Rectangle(0, 0, 400, 100), ColorRGBA(0, 0, 0, 1),
                        false, false, PaletteView::ARRANGE_FIT_STRIP, false);
    fit->SetSize(View::VP_WIDTH, 48);
    fit->SetSize(View::VP_HEIGHT, 24);
    ASSERT_TRUE(window->AddChild(fit));
    fit->InsertItem(Item(0), 0);
    // The height follows the view's own icon height and not the item's 32 pixels: 24 plus one
    // pixel above and one below is 26.
    EXPECT_EQ(window->GetRect().height, 26);
}

TEST_F(PaletteViewTest, CellOperationsMoveSwapDiscardAndRemove) {
    PaletteView* palette = Make(Rectangle(0, 0, 200, 40), false, PaletteView::ARRANGE_STRIP, 6);
    EXPECT_FALSE(palette->InsertItem(nullptr, 0));
    // Inserting accepts indices 0 to the count, the last meaning append, so 7 is refused with six
    // cells. Setting needs an existing cell, so there 6 is already too far. Reading outside the
    // range gives null.
    EXPECT_FALSE(palette->InsertItem(Item(9), 7));
    EXPECT_FALSE(palette->InsertItem(Item(9), -1));
    EXPECT_FALSE(palette->SetItem(Item(9), 6));
    EXPECT_EQ(palette->GetItem(6), nullptr);
    EXPECT_EQ(palette->GetItem(-1), nullptr);

    // Colours and a style mark cell 2 so that the moves below can show that a cell travels as a
    // whole and not just its item.
    palette->SetCellColor(ColorRGBA(0, 1, 0, 1), 2);
    palette->SetCellFrameColor(ColorRGBA(0, 0, 1, 1), 2);
    ObjectPointer<Style> style(new Style("cellstyle"));
    palette->SetCellStyle(style.Get(), 2);
    // The pressed cell is the source for both MoveCell and SwapCells, so it has to be set first.
    // Moving 2 to 5 turns l0 l1 l2 l3 l4 l5 into l0 l1 l3 l4 l2 l5.
    palette->SetPressedCell(2);
    palette->MoveCell(5);  // lands before the old cell 5: index 4
    EXPECT_EQ(NameAt(*palette, 4), "l2");
    EXPECT_EQ(NameAt(*palette, 2), "l3");
    EXPECT_EQ(palette->GetCell(4)->background, ColorRGBA(0, 1, 0, 1));
    EXPECT_EQ(palette->GetCell(4)->style.Get(), style.Get());

    palette->SetPressedCell(4);
    palette->SwapCells(0);
    EXPECT_EQ(NameAt(*palette, 0), "l2");
    EXPECT_EQ(NameAt(*palette, 4), "l0");
    EXPECT_EQ(palette->GetCell(0)->frameColor, ColorRGBA(0, 0, 1, 1));
    // Old cell 0 had no style, and the swap must carry that absence along; a style left behind on
    // cell 4 would show that only the items changed places.
    EXPECT_EQ(palette->GetCell(4)->style.Get(), nullptr);

    // Discarding empties the cell but keeps it, so the count stays 6, whereas RemoveCell below
    // takes the cell away. Hints count from one, so index 2 reads as 3.
    EXPECT_TRUE(palette->DiscardItem(2));
    EXPECT_EQ(window->GetHint(), "Palette item 3 discarded.");
    EXPECT_EQ(palette->GetCellCount(), 6);
    EXPECT_EQ(palette->GetItem(2), nullptr);
    EXPECT_FALSE(palette->DiscardItem(6));

    EXPECT_FALSE(palette->RemoveCell(6));
    EXPECT_FALSE(palette->RemoveCell(-2));
    EXPECT_TRUE(palette->RemoveCell(2));
    EXPECT_EQ(window->GetHint(), "Palette cell 3 removed.");
    EXPECT_EQ(palette->GetCellCount(), 5);
    // Index -1 means all cells, while -2 is refused as out of range. The hint still prints the
    // index plus one, which is why it reads 0 here.
    EXPECT_TRUE(palette->RemoveCell(-1));
    EXPECT_EQ(window->GetHint(), "Palette cell 0 removed.");
    EXPECT_EQ(palette->GetCellCount(), 0);
    EXPECT_TRUE(palette->IsModified());
}

TEST_F(PaletteViewTest, DropIndexFollowsThePointer) {
    PaletteView* strip = Make(Rectangle(0, 0, 200, 40), false, PaletteView::ARRANGE_STRIP, 3);
    Draw();
    ASSERT_TRUE(strip->IsLayoutValid());
    // A drop index packs a place and an action: 2i inserts before cell i and 2i + 1 replaces cell
    // i. "After cell 1" is therefore "before cell 2", or 4, and appending to three cells gives 6.
    // Within a cell, offset 3 of 32 is under a fifth, 16 is in the middle and 28 is over four
    // fifths.
    struct Case {
        int32_t x, y, expected;
    };
    // Cell 1's hit rectangle starts at x 33 and the fractions are of 32 pixels.
    const Case stripCases[] = {
        {33 + 3, 10, 2},   // left fifth: insert before cell 1
        {33 + 16, 10, 3},  // middle: replace cell 1
        {33 + 28, 10, 4},  // right fifth: insert after it
        {150, 10, 6},      // past the last cell: append
    };
    for (const Case& c : stripCases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(strip->ComputeDropIndex(c.x, c.y), c.expected);
    }
    // The grid is placed at the same corner as the strip, so the strip goes first.
    window->RemoveChild(strip, true);

    // A horizontal grid of 10 cells in 4 columns: past the partial last row inserts at 10.
    PaletteView* grid = Make(Rectangle(0, 0, 140, 100), false, PaletteView::ARRANGE_GRID, 10);
    Draw();
    // The point (120, 75) falls in row 2, column 3, which would be slot 11. Only ten cells exist,
    // so the drop is held to the end: 2 x 10 = 20.
    EXPECT_EQ(grid->ComputeDropIndex(120, 75), 20);
    // Four columns end at x 132, so 135 is beyond cell 3 in row 0 and the drop goes before cell 4,
    // giving 8.
    EXPECT_EQ(grid->ComputeDropIndex(135, 5), 8) << "past the end of the first row";
}

TEST_F(PaletteViewTest, AltClicksEmptyAndRemoveCellsUnlessFixed) {
    PaletteView* palette = Make(Rectangle(0, 0, 200, 40), false, PaletteView::ARRANGE_STRIP, 4);
    Draw();
    constexpr int32_t ALT = 32;
    const int32_t x = 2 * 33 + 10, y = 10;  // over the third cell
    palette->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, x, y, ALT);
    EXPECT_EQ(window->GetHint(), "Palette item 3 discarded.");
    EXPECT_EQ(palette->GetItem(2), nullptr);
    // The state 2 removes the cell, where MOUSE_DOWN just emptied it. It has to work on a cell
    // that no longer has an item, because the press before it has already discarded that.
    palette->OnMouseClick(View::MOUSE_LEFT_BUTTON, 2, x, y, ALT);
    EXPECT_EQ(window->GetHint(), "Palette cell 3 removed.");
    EXPECT_EQ(palette->GetCellCount(), 3);

    // A plain press on a cell with an item presses it; one on an empty cell does not.
    Draw();
    palette->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 10, y, 0);
    EXPECT_EQ(palette->GetPressedCell(), 0);
    palette->DiscardItem(1);
    Draw();
    palette->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 33 + 10, y, 0);
    // The press on the empty cell leaves the earlier pressed cell in place; it is not reset to -1.
    EXPECT_EQ(palette->GetPressedCell(), 0);

    auto* fixed = new PaletteView(window.Get(), "fixed", Rectangle(0, 50, 200, 40),
                                  ColorRGBA(0, 0, 0, 1), false, true, 0, false);
    ASSERT_TRUE(window->AddChild(fixed));
    fixed->InsertItem(Item(0), 0);
    Draw();
    // Positions are in window coordinates: y 60 is 10 pixels into a view that starts at 50. The
    // same Alt click that removed a cell above must leave a fixed palette's cell and item alone.
    fixed->OnMouseClick(View::MOUSE_LEFT_BUTTON, 2, 10, 60, ALT);
    EXPECT_EQ(fixed->GetCellCount(), 1);
    EXPECT_NE(fixed->GetItem(0), nullptr);
    DragItem drag(DragItem::KIND_PALETTE_ITEMS, 0, 0);
    EXPECT_FALSE(fixed->AcceptsDrag(&drag));
    EXPECT_TRUE(palette->AcceptsDrag(&drag));
}

TEST_F(PaletteViewTest, DropsFromElsewhereMakeOwnCopiesOrAreRefused) {
    PaletteView* palette = Make(Rectangle(0, 0, 200, 40), false, PaletteView::ARRANGE_STRIP, 2);
    Draw();
    ObjectPointer<Light> light(new Light(Light::LT_SPOT));
    light->SetName("spot");
    DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
    drag.SetObject(light.Get());
    // The move has to come before OnDragDone, since it leaves the drop index that the drop then
    // acts on. Offset 30 in cell 1 is its right fifth, so the index is 4, and half of that is the
    // new cell's place, 2.
    ASSERT_TRUE(palette->OnDragMove(&drag, 33 + 30, 10, 0));
    EXPECT_EQ(palette->GetDropIndex(), 4);
    palette->OnDragDone(&drag, nullptr);
    ASSERT_EQ(palette->GetCellCount(), 3);
    EXPECT_NE(palette->GetItem(2)->GetObject(), light.Get());
    EXPECT_EQ(palette->GetItem(2)->GetStatus(),
              "LeftClick+Drag: Create instance of Light \"spot\".");
    // The index goes back to -1 once the drop is done, so no insertion mark remains from it.
    EXPECT_EQ(palette->GetDropIndex(), -1);

    // An object a palette cannot hold: refused with the message, kept on the view's hint.
    ObjectPointer<Style> style(new Style("nope"));
    DragItem refused(DragItem::KIND_LIST_ITEMS, 0, 0);
    refused.SetObject(style.Get());
    Draw();
    // x 16 is the middle of cell 0, so the index is 1, a replacement, and that decides which
    // refusal text is expected. Cell 0 then carries the hint, and the count of 3 shows that
    // nothing was inserted.
    palette->OnDragMove(&refused, 16, 10, 0);
    EXPECT_EQ(palette->GetDropIndex(), 1);
    palette->OnDragDone(&refused, nullptr);
    EXPECT_EQ(window->GetHint(), PaletteView::REPLACE_REFUSED_HINT);
    EXPECT_EQ(palette->GetHint(), PaletteView::REPLACE_REFUSED_HINT);
    EXPECT_EQ(palette->GetHintedCell(), 0);
    EXPECT_EQ(palette->GetCellCount(), 3);
}

// ---- Stream record -------------------------------------------------------------------------

class PaletteViewStreamTest : public PaletteViewTest {
protected:
    // The tests in this fixture load objects back from bytes, which the drawing and click tests
    // above do not, so the factories are set up here and not in the base fixture.
    const bool initialized = (QOR::Test::EnsureFactories(), true);
};

TEST_F(PaletteViewStreamTest, SavedPaletteReloadsWithItsCells) {
    ObjectPointer<PaletteView> palette(new PaletteView(
        nullptr, "pal", Rectangle(0, 0, 100, 40), ColorRGBA(0, 0, 0, 1), true, false, 2, true));
    palette->SetSize(View::VP_ICON_WIDTH, 8);
    palette->InsertItem(Item(0), 0);
    // Growing to three adds two empty cells behind the first. Cell 2 is filled next, and cell 1
    // stays without an item on purpose, so that a gap between items is saved too.
    palette->SetCellCount(3);
    palette->SetItem(Item(2), 2);
    ObjectPointer<Style> style(new Style("cellstyle"));
    palette->SetCellStyle(style.Get(), 1);
    palette->SetCellCornerIcon(new Icon, 2);
    palette->SetCellFrameColor(ColorRGBA(1, 0, 0, 1), 0);
    // The qualified call asks for the base class's share without virtual dispatch; a plain call
    // would reach PaletteView's own method again and the difference would be 0. What remains is 47
    // bytes for the palette and 44 for each cell: 47 + 3 x 44 = 179. A field added to the record
    // changes one of these numbers.
    EXPECT_EQ(palette->GetDiskUsed(StreamVersion()) -
                  static_cast<ScrollView*>(palette.Get())->ScrollView::GetDiskUsed(StreamVersion()),
              47u + 3u * 44u);
    const std::string bytes = QOR::Test::SaveSample(palette.Get(), false);
    ASSERT_FALSE(bytes.empty());
    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), uint32_t(bytes.size())));
    auto* loaded = DynamicCast<PaletteView>(stream.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->SaveStrings()->ToText().size() > 0, true);
    ASSERT_EQ(loaded->GetCellCount(), 3);
    EXPECT_EQ(NameAt(*loaded, 0), "l0");
    // The empty middle cell must come back empty; if its missing item shifted the links, l2 would
    // turn up here.
    EXPECT_EQ(loaded->GetItem(1), nullptr);
    EXPECT_EQ(NameAt(*loaded, 2), "l2");
    ASSERT_NE(loaded->GetCell(1)->style.Get(), nullptr);
    EXPECT_EQ(loaded->GetCell(1)->style->GetName(), "cellstyle");
    EXPECT_NE(loaded->GetCell(2)->cornerIcon.Get(), nullptr);
    EXPECT_EQ(loaded->GetCell(0)->frameColor, ColorRGBA(1, 0, 0, 1));
    EXPECT_TRUE(loaded->IsVertical());
    EXPECT_TRUE(loaded->GetPixelItems());
    EXPECT_EQ(loaded->GetArrange(), 2);
    EXPECT_EQ(loaded->GetIconWidth(), 8);
    // The dumps agree but for the lines that name addresses and IDs.
    const auto stable = [](const Object& object) {
        // Lines are gathered one character at a time and judged when their newline arrives, so
        // text after the last newline is left out of both dumps alike.
        std::string out, line;
        for (char c : object.SaveStrings()->ToText()) {
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.find("this =") == std::string::npos &&
                line.find("ID   =") == std::string::npos &&
                line.find("Icon0x") == std::string::npos)
                out += line + "\n";
            line.clear();
        }
        return out;
    };
    EXPECT_EQ(stable(*loaded), stable(*palette));
}

TEST_F(PaletteViewStreamTest, TruncatedAndInconsistentRecordsFailCleanly) {
    ObjectPointer<PaletteView> palette(new PaletteView);
    palette->SetName("pal");
    palette->InsertItem(Item(0), 0);
    palette->InsertItem(Item(1), 1);
    const std::string bytes = QOR::Test::SaveSample(palette.Get(), false);
    ASSERT_FALSE(bytes.empty());
    // The buffer stays whole and just the size passed in is shorter, so the loader must stop at
    // that size even though the real bytes go on behind it.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 40, bytes.size() / 2}) {
        SCOPED_TRACE(cut);
        Stream stream;
        EXPECT_FALSE(stream.Load(bytes.data(), uint32_t(cut)));
    }
    // A cell count far beyond the record, and a negative one.
    const std::string countLabel = "cellDefaultBG";
    (void)countLabel;
    ObjectPointer<PaletteView> empty(new PaletteView);
    empty->SetName("e");
    std::string zero = QOR::Test::SaveSample(empty.Get(), false);
    ASSERT_FALSE(zero.empty());
    // The record ends with the count of the palette (0) unless other records follow it; find
    // the four zero bytes right after the 16-byte default colour.
    const size_t at = zero.find(std::string("\x00\x00\x80\x3e", 4));  // alpha 0.25f
    ASSERT_NE(at, std::string::npos);
    for (int32_t count : {1000000, -3, 1}) {
        SCOPED_TRACE(count);
        std::string bad = zero;
        // Each round patches a fresh copy, right behind the alpha, where the count is stored. A
        // count of 1 is the smallest false claim: it is plausible by itself, but the bytes of that
        // one cell are not there.
        std::memcpy(&bad[at + 4], &count, 4);
        Stream stream;
        EXPECT_FALSE(stream.Load(bad.data(), uint32_t(bad.size())));
    }
}

TEST_F(PaletteViewStreamTest, ClosingSavesThePaletteToItsFile) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "palette_view_test.qoro").string();
    // A file left by an earlier run could be loaded below and let the test pass without any save,
    // so it is removed first.
    std::remove(path.c_str());
    PaletteView* palette = Make(Rectangle(0, 0, 200, 40), false, PaletteView::ARRANGE_STRIP, 2);
    palette->SetFileName(path, false);
    // Closing the window is what writes the file; the test never calls a save itself. The check
    // afterwards reads the file alone and not the palette pointer, which went with the window.
    window->OnTerminate();
    window = nullptr;
    Stream stream;
    ASSERT_TRUE(stream.LoadFile(path));
    auto* loaded = DynamicCast<PaletteView>(stream.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetCellCount(), 2);
    EXPECT_EQ(NameAt(*loaded, 1), "l1");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace QOR
