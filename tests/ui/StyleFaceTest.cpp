// Faces on the recording renderer: band sizes, the nine cells at several sizes, the centre
// drawn as a background, cells hidden by the clip, the texture area of each element, and the
// lock of the first draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/StyleTestSupport.h"
#include "ui/FaceCatalog.h"
#include "ui/StyleFace.h"

namespace QOR {
namespace {

// Builds faces of up to nine cells, each a bitmap or a colour patch, and checks the rectangles and
// texture areas that drawing them records. Cells are filled and sized first; the first Draw, or a
// call to Prepare, then measures the four bands, places the elements in the shared atlas and locks
// the face. A face whose bands can't be measured stays out of the catalog. The fixture's images
// are small enough to work the sizes out by hand, and FramedFace gives the usual frame with
// 4-pixel bands.
const ColorRGBA RED(1, 0, 0, 1), BLUE(0, 0, 1, 1);

class StyleFaceTest : public testing::Test {
protected:
    StyleFaceTest() {
        scope.AddImage("corner", Image::IT_RGBA8888, 4, 4, {});
        scope.AddImage("tall", Image::IT_RGBA8888, 4, 5, {});
        scope.AddImage("big", Image::IT_RGBA8888, 16, 16, {});
    }

    // Corners as 4 x 4 bitmaps, edges and centre as colour cells.
    ObjectPointer<StyleFace> FramedFace(const std::string& name) {
        // Cells are numbered row by row from the north-west, so 0, 2, 6 and 8 are the corners and
        // 4 is the centre. The colour cells get no display size and take theirs from the corners.
        ObjectPointer<StyleFace> face = new StyleFace(name);
        for (int32_t cell = 0; cell < StyleFace::FC_QUANTITY; ++cell) {
            if (cell == 0 || cell == 2 || cell == 6 || cell == 8)
                EXPECT_TRUE(face->SetBitmapElement(cell, "corner"));
            else
                EXPECT_TRUE(face->SetColorElement(cell, RED));
        }
        return face;
    }

    // The rectangles in drawing order. They are copied, so the result outlives a reset of the
    // renderer.
    std::vector<Rectangle> Drawn() const {
        std::vector<Rectangle> rects;
        for (const auto& draw : renderer.Draws) rects.push_back(draw.rect);
        return rects;
    }

    QOR::Test::StyleScope scope;
    QOR::Test::StyleRenderer renderer;
};

TEST_F(StyleFaceTest, CornerBitmapsSizeTheBandsOfColourCells) {
    ObjectPointer<StyleFace> face = FramedFace("frame");
    const Rectangle clip(-1000, -1000, 3000, 3000);
    // The second rectangle is just two bands wide and high, 4 + 4 = 8, so only its corners have
    // any area. The third is 12 high, which leaves 12 - 8 = 4 for the middle row.
    for (const Rectangle& rect :
         {Rectangle(0, 0, 100, 30), Rectangle(7, 9, 8, 8), Rectangle(50, 60, 300, 12)}) {
        renderer.Reset();
        // The first round prepares the face; the later ones reuse its bands at other sizes and
        // positions.
        ASSERT_TRUE(face->Draw(rect, clip, renderer));
        for (int band = 0; band < 4; ++band) EXPECT_EQ(face->GetBandSize(band), 4);
        const int32_t w = rect.width, h = rect.height, x = rect.x, y = rect.y;
        const std::vector<Rectangle> cells = {
            {x, y, 4, 4},         {x + 4, y, w - 8, 4},         {x + w - 4, y, 4, 4},
            {x, y + 4, 4, h - 8}, {x + 4, y + 4, w - 8, h - 8}, {x + w - 4, y + 4, 4, h - 8},
            {x, y + h - 4, 4, 4}, {x + 4, y + h - 4, w - 8, 4}, {x + w - 4, y + h - 4, 4, 4}};
        std::vector<Rectangle> expected;  // cells without area draw nothing
        for (const Rectangle& cell : cells) {
            if (cell.width > 0 && cell.height > 0) expected.push_back(cell);
        }
        // Comparing whole lists also checks the order, row by row from the north-west.
        EXPECT_EQ(Drawn(), expected);
        for (const auto& draw : renderer.Draws) EXPECT_TRUE(draw.textured && draw.rectangleTexture);
        EXPECT_EQ(renderer.Draws.back().texture, scope.Faces.GetTexture());
    }
    EXPECT_EQ(scope.Faces.Find("frame"), face.Get());
    EXPECT_GT(renderer.IdentityLoads, 0) << "texture matrices are reset after the face";
}

TEST_F(StyleFaceTest, ACentreBitmapAloneStretchesOverTheRectangle) {
    ObjectPointer<StyleFace> face = new StyleFace("centre");
    ASSERT_TRUE(face->SetBitmapElement(StyleFace::FC_CENTER, "big"));
    ASSERT_TRUE(face->Draw(Rectangle(10, 20, 100, 50), Rectangle(0, 0, 640, 480), renderer));
    // Bands without any cell measure 0, so the centre reaches the edges of the rectangle. This
    // differs from -1, which marks a band that can't be measured.
    for (int band = 0; band < 4; ++band) EXPECT_EQ(face->GetBandSize(band), 0);
    ASSERT_EQ(renderer.Draws.size(), 1u);
    const auto& draw = renderer.Draws[0];
    EXPECT_EQ(draw.rect, Rectangle(10, 20, 100, 50));
    // Rectangle textures address texels: the element starts one texel inside its place.
    const Rectangle& place = face->GetElement(StyleFace::FC_CENTER)->GetPlacement();
    EXPECT_FLOAT_EQ(draw.u, float(place.x + 1));
    EXPECT_FLOAT_EQ(draw.v, float(place.y + 1));
    // The scale is the size of the bitmap in texels, however far the 16 x 16 image is stretched.
    EXPECT_FLOAT_EQ(draw.su, 16.0f);
    EXPECT_FLOAT_EQ(draw.sv, 16.0f);
}

TEST_F(StyleFaceTest, ClippedCellsTakeTheirPartOfTheElement) {
    ObjectPointer<StyleFace> face = new StyleFace("clipped");
    ASSERT_TRUE(face->SetBitmapElement(StyleFace::FC_CENTER, "big"));
    ASSERT_TRUE(face->Draw(Rectangle(0, 0, 100, 50), Rectangle(25, 10, 50, 100), renderer));
    ASSERT_EQ(renderer.Draws.size(), 1u);
    const auto& draw = renderer.Draws[0];
    // The clip reaches down to 110 but the face ends at 50, which leaves 50 - 10 = 40 in height.
    EXPECT_EQ(draw.rect, Rectangle(25, 10, 50, 40));
    const Rectangle& place = face->GetElement(StyleFace::FC_CENTER)->GetPlacement();
    // The clipped part is scaled back to the bitmap: 25 of 100 pixels skip 4 of 16 texels, and
    // with the border texel u starts 5 past the placement. The 50 visible pixels cover 8 texels.
    EXPECT_FLOAT_EQ(draw.u, place.x + 16.0f * 25 / 100 + 1);
    EXPECT_FLOAT_EQ(draw.v, place.y + 16.0f * 10 / 50 + 1);
    EXPECT_FLOAT_EQ(draw.su, 16.0f * 50 / 100);
    EXPECT_FLOAT_EQ(draw.sv, 16.0f * 40 / 50);
}

// Without rectangle textures the atlas is addressed from 0 to 1. OpenGL samples at pixel
// centres and Direct3D at pixel corners, so only Direct3D starts half a texel further in; a
// colour patch runs from the centre of its first texel to the centre of its last.
TEST_F(StyleFaceTest, ANormalisedAtlasIsSampledWhereEachApiPutsItsPixels) {
    QOR::Test::Capabilities noRectangles(true, false);
    struct Row {
        int api;
        bool bitmap;
        float start;  // the first texture coordinate, in texels from the placement
        float span;   // texels covered by the 2-texel-wide element
    };
    // Every start includes the one-texel border around an element, and Direct3D adds its half
    // texel to bitmaps. A colour patch starts at 1.5 under both and spans 1, from the centre of
    // its first texel to that of its second.
    const Row rows[] = {{RA_OPENGL, true, 1.0f, 2.0f},
                        {RA_D3D, true, 1.5f, 2.0f},
                        {RA_OPENGL, false, 1.5f, 1.0f},
                        {RA_D3D, false, 1.5f, 1.0f}};
    scope.AddImage("pair", Image::IT_RGBA8888, 2, 1, {});
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.api == RA_D3D ? "Direct3D" : "OpenGL") +
                     (row.bitmap ? " bitmap" : " colour"));
        renderer.SetApiKind(row.api);
        // The catalog finds faces by name, so each row gets a name of its own.
        ObjectPointer<StyleFace> face = new StyleFace("normalised" + std::to_string(n++));
        ASSERT_TRUE(row.bitmap ? face->SetBitmapElement(StyleFace::FC_CENTER, "pair")
                               : face->SetColorElement(StyleFace::FC_CENTER, RED, BLUE, false));
        renderer.Reset();
        ASSERT_TRUE(face->Draw(Rectangle(0, 0, 30, 30), Rectangle(0, 0, 30, 30), renderer));
        ASSERT_EQ(renderer.Draws.size(), 1u);
        const auto& draw = renderer.Draws[0];
        // Atlas size and placement are read after the draw, because the first draw is what
        // prepares the face.
        const float aw = float(scope.Faces.GetWidth()), ah = float(scope.Faces.GetHeight());
        const Rectangle& place = face->GetElement(StyleFace::FC_CENTER)->GetPlacement();
        EXPECT_FALSE(draw.rectangleTexture);
        EXPECT_FLOAT_EQ(draw.u, (float(place.x) + row.start) / aw);
        EXPECT_FLOAT_EQ(draw.v, (float(place.y) + row.start) / ah);
        EXPECT_FLOAT_EQ(draw.su, row.span / aw);
        // Half the horizontal span: 1 texel for the bitmap, 0.5 for the colour patch.
        EXPECT_FLOAT_EQ(draw.sv, row.span / 2 / ah);  // one row high
    }
}

TEST_F(StyleFaceTest, MeasuresBandsOfColourCellsByTheirDisplaySizes) {
    struct Row {
        std::vector<int32_t> heights;  // display heights of the top row's cells
        int32_t band;
    };
    // A height of 0 leaves the choice to the other cells, so {0, 6, 6} gives 6 and {0, 5} gives 5.
    // Two different heights, 6 and 7, can't share a band, and a row where no cell names a height
    // has nothing to go by; both give -1.
    const Row rows[] = {{{0, 6, 6}, 6}, {{6, 7}, -1}, {{0, 0, 0}, -1}, {{0, 5}, 5}};
    int n = 0;
    for (const Row& row : rows) {
        ObjectPointer<StyleFace> face = new StyleFace("band" + std::to_string(n++));
        for (size_t cell = 0; cell < row.heights.size(); ++cell) {
            ASSERT_TRUE(face->SetColorElement(int32_t(cell), RED));
            ASSERT_TRUE(face->SetElementHeight(int32_t(cell), row.heights[cell]));
            // Equal widths keep the left and right bands measurable, so only the heights decide
            // whether Prepare succeeds.
            ASSERT_TRUE(face->SetElementWidth(int32_t(cell), 2));  // the columns agree
        }
        EXPECT_EQ(face->Prepare(), row.band >= 0);
        EXPECT_EQ(face->GetBandSize(StyleFace::BAND_TOP), row.band);
        if (row.band < 0) {
            // Measuring stops at the first band that fails, so the right one is -1 although its
            // widths agree.
            EXPECT_EQ(face->GetBandSize(StyleFace::BAND_RIGHT), -1) << "the bands after stay unset";
            EXPECT_EQ(scope.Faces.Find(face->GetName()), nullptr);
        }
    }
}

TEST_F(StyleFaceTest, BitmapsOfDifferentHeightsLeaveTheFaceOutOfTheCatalog) {
    ObjectPointer<StyleFace> face = new StyleFace("uneven");
    ASSERT_TRUE(face->SetBitmapElement(StyleFace::FC_NW, "corner"));
    ASSERT_TRUE(face->SetBitmapElement(StyleFace::FC_NE, "tall"));
    // Drawing still succeeds; the failure shows in the band size and in the catalog. The corner is
    // 4 high and the tall image 5, so the top band has no common height.
    ASSERT_TRUE(face->Draw(Rectangle(0, 0, 20, 20), Rectangle(0, 0, 20, 20), renderer));
    EXPECT_EQ(face->GetBandSize(StyleFace::BAND_TOP), -1);
    EXPECT_EQ(scope.Faces.Find("uneven"), nullptr);
    EXPECT_EQ(face->GetElement(StyleFace::FC_NW)->GetPlacement().x, 0);
}

TEST_F(StyleFaceTest, CellsAreFilledOnceAndFixedByTheFirstDraw) {
    ObjectPointer<StyleFace> face = new StyleFace("locked");
    EXPECT_FALSE(face->SetElementWidth(StyleFace::FC_N, 3)) << "an empty cell has no size";
    EXPECT_TRUE(face->SetColorElement(StyleFace::FC_N, RED));
    EXPECT_FALSE(face->SetColorElement(StyleFace::FC_N, BLUE));
    EXPECT_FALSE(face->SetBitmapElement(StyleFace::FC_N, "corner"));
    // Cells run from 0 to 8, so 9 is refused.
    EXPECT_FALSE(face->SetBitmapElement(9, "corner"));
    // The first byte is red: 255 from RED, where BLUE would have left 0.
    EXPECT_EQ(face->GetElement(StyleFace::FC_N)->GetPixels()[0], 255) << "the first stays";
    // A filled cell can still be resized until the first draw. The top band needs this height, as
    // its only cell is a colour without a size of its own.
    EXPECT_TRUE(face->SetElementHeight(StyleFace::FC_N, 3));
    face->Draw(Rectangle(0, 0, 10, 10), Rectangle(0, 0, 10, 10), renderer);
    EXPECT_TRUE(face->IsPrepared());
    // The south cell is still empty, so this refusal comes from the lock and not from the rule
    // that a cell is filled once.
    EXPECT_FALSE(face->SetColorElement(StyleFace::FC_S, RED));
    EXPECT_FALSE(face->SetElementHeight(StyleFace::FC_N, 4));
    EXPECT_EQ(face->GetElementQuantity(), 1);
}

TEST_F(StyleFaceTest, DrawsTheCentreBeforeOrAfterTheFrame) {
    const Rectangle rect(0, 0, 40, 40), clip(0, 0, 40, 40);
    for (const bool after : {false, true}) {
        ObjectPointer<StyleFace> face = FramedFace(after ? "after" : "before");
        // As a background the centre covers the full 40 x 40 rectangle instead of the 32 x 32 left
        // between the bands. The second argument puts it after the frame, where it ends up last in
        // the list.
        face->SetCenterAsBackground(true, after);
        renderer.Reset();
        face->Draw(rect, clip, renderer);
        const std::vector<Rectangle> drawn = Drawn();
        ASSERT_EQ(drawn.size(), 9u) << "eight frame cells and the centre over everything";
        EXPECT_EQ(after ? drawn.back() : drawn.front(), rect);
    }
}

TEST_F(StyleFaceTest, SkipsRowsAndColumnsOutsideTheClip) {
    ObjectPointer<StyleFace> face = FramedFace("hidden");
    // The top row ends at y = 4, above the clip; the left column at x = 4, left of it.
    face->Draw(Rectangle(0, 0, 100, 100), Rectangle(10, 10, 50, 50), renderer);
    const std::vector<Rectangle> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u) << "only the centre: right column and bottom row lie beyond";
    // The centre runs from 4 to 96 and is cut to the clip, 10 to 60. The right column and the
    // bottom row only start at 96.
    EXPECT_EQ(drawn[0], Rectangle(10, 10, 50, 50));
}

TEST_F(StyleFaceTest, PatchesWithoutOpacityDrawNothingWhileTheRestOfTheFaceDraws) {
    const ColorRGBA clear(1, 1, 1, 0), faint(0, 0, 0, 0.002f), half(0, 0, 0, 0.5f);
    struct Case {
        const char* name;
        ColorRGBA a, b;  // a horizontal two-colour patch in the centre
        bool drawn;
    };
    // One step of a byte is 1 / 255, about 0.0039, so an alpha of 0.002 counts as none. The
    // gradient has one clear end and is still drawn, so a patch is left out only when both ends
    // lack opacity.
    const Case cases[] = {{"clear", clear, clear, false},
                          {"faint", faint, clear, false},  // below one step of a byte
                          {"gradient", clear, half, true},
                          {"opaque", RED, BLUE, true}};
    const Rectangle rect(0, 0, 40, 40);
    for (const Case& c : cases) {
        ObjectPointer<StyleFace> face = new StyleFace(c.name);
        // The corner gives the face something to draw in each case and sets the top and left bands
        // to 4.
        ASSERT_TRUE(face->SetBitmapElement(StyleFace::FC_NW, "corner"));
        ASSERT_TRUE(face->SetColorElement(StyleFace::FC_CENTER, c.a, c.b, false));
        renderer.Reset();
        ASSERT_TRUE(face->Draw(rect, rect, renderer)) << c.name;
        std::vector<Rectangle> expected = {Rectangle(0, 0, 4, 4)};
        // The right and bottom bands are empty and measure 0, so the centre runs from 4 to the far
        // edge: 40 - 4 = 36.
        if (c.drawn) expected.push_back(Rectangle(4, 4, 36, 36));
        EXPECT_EQ(Drawn(), expected) << c.name;
    }
}

}  // namespace
}  // namespace QOR
