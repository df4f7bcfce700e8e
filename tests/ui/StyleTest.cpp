// Styles: the fallback of a state to its group's base, the order of background and face,
// the entries and their references, and the placement of text for every alignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/StyleTestSupport.h"
#include "ui/Style.h"
#include "ui/View.h"

namespace QOR {
namespace {

// Runs the styles on a renderer that records its draws, so the tests count and inspect rectangles
// instead of comparing pixels.
class StyleTest : public testing::Test {
protected:
    // The image gets no bytes, because the tests look only at which draws are made and with which
    // texture.
    StyleTest() { scope.AddImage("pic", Image::IT_RGBA8888, 8, 8, {}); }

    // A face that draws one rectangle per draw (one centre bitmap).
    ObjectPointer<StyleFace> Face(const std::string& name) {
        ObjectPointer<StyleFace> face = new StyleFace(name);
        face->SetBitmapElement(StyleFace::FC_CENTER, "pic");
        return face;
    }
    // A colour background that draws one untextured rectangle.
    ObjectPointer<StyleBackground> Background(float red) {
        ObjectPointer<StyleBackground> background = new StyleBackground("bg");
        // Alpha must not be 0: a colour background with alpha 0 paints nothing unless it inverts,
        // and the draw counts would come out one short.
        background->SetColor(ColorRGBA(red, 0, 0, 1), false);
        return background;
    }
    // Empties the record first, so afterwards renderer.Draws holds just this call's draws and
    // callers can inspect their order. Draw is expected to answer true even when the count is 0.
    size_t DrawCount(Style& style, int32_t state, const Rectangle& clip = Rectangle(0, 0, 99, 99)) {
        renderer.Reset();
        EXPECT_TRUE(style.Draw(Rectangle(0, 0, 20, 20), clip, renderer, state));
        return renderer.Draws.size();
    }

    QOR::Test::StyleScope scope;
    QOR::Test::StyleRenderer renderer;
};

TEST_F(StyleTest, StatesFallBackToTheBaseOfTheirGroup) {
    // Indexed by state: 29 gives 28, so that state falls back to 28, while from 36 on each state
    // is its own base. If VS_QUANTITY grew, the entries left out here would be 0.
    const int32_t bases[Style::VS_QUANTITY] = {0,  0,  0,  0,  0,  0,  6,  6,  8,  8,  10, 10,
                                               10, 13, 13, 13, 16, 16, 16, 19, 19, 19, 22, 22,
                                               22, 25, 25, 25, 28, 28, 28, 28, 32, 32, 32, 32,
                                               36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    for (int32_t state = 0; state < Style::VS_QUANTITY; ++state)
        EXPECT_EQ(Style::BaseState(state), bases[state]) << state;
    EXPECT_EQ(Style::BaseState(-1), 0);
    EXPECT_EQ(Style::BaseState(48), 0);

    Style style("s");
    ObjectPointer<StyleFace> face = Face("f");
    style.SetFace(face.Get(), Style::VS_DEFAULT);
    for (int32_t state = 0; state <= 5; ++state) EXPECT_EQ(DrawCount(style, state), 1u) << state;
    EXPECT_EQ(DrawCount(style, 6), 0u) << "the base of another group";
    EXPECT_EQ(DrawCount(style, 36), 0u);

    Style slider("slider");
    // Fills a state that isn't the base of its group. The state itself draws, but its sibling
    // looks only at base 28, neither at this entry nor at state 0.
    slider.SetFace(face.Get(), Style::VS_SLIDER_PLACE_HOVER);
    EXPECT_EQ(DrawCount(slider, Style::VS_SLIDER_PLACE_HOVER), 1u);
    EXPECT_EQ(DrawCount(slider, Style::VS_SLIDER_PLACE_DOWN), 0u) << "28 is empty: once only";
}

TEST_F(StyleTest, DrawsTheBackgroundBeforeOrAfterTheFace) {
    Style style("s");
    ObjectPointer<StyleFace> face = Face("f");
    ObjectPointer<StyleBackground> background = Background(1.0f);
    style.SetFace(face.Get(), 0);
    style.SetBackground(background.Get(), 0);
    ASSERT_EQ(DrawCount(style, 0), 2u);
    EXPECT_FALSE(renderer.Draws[0].textured) << "background first";
    // The style refers to this same object, so changing it here is enough. It becomes an image
    // background drawn after the face.
    background->Setup("pic", View::AM_FIT, false, true, StyleBackground::KEEP_FILTER);
    background->SetPreviewOptions(nullptr);
    ASSERT_EQ(DrawCount(style, 0), 2u);
    // Both draws are textured now, so the order shows in the texture: the face draws from the
    // atlas, the background from its own image.
    EXPECT_EQ(renderer.Draws[1].texture, background->GetTexture()) << "after the face";
    EXPECT_EQ(DrawCount(style, 0, Rectangle(0, 0, 0, 50)), 0u) << "an empty clip draws nothing";
}

TEST_F(StyleTest, HoldsReferencesAndCopiesEveryEntry) {
    ObjectPointer<StyleFace> face = Face("f");
    ObjectPointer<StyleBackground> background = Background(0.5f);
    Style style("original");
    EXPECT_EQ(style.GetFontColor(7), ColorRGBA(0, 0, 0, 1));
    EXPECT_EQ(style.GetSelectionColor(7), ColorRGBA(0.2f, 0.2f, 0.2f, 0.5f));
    EXPECT_EQ(style.GetTextAlign(7), View::AM_CENTER);
    style.Setup(face.Get(), background.Get(), nullptr, ColorRGBA(1, 1, 0, 1), ColorRGBA(0, 1, 1, 1),
                View::AM_E, 12);
    // One reference is the local pointer's, the other that of the style's entry for state 12.
    EXPECT_EQ(face->GetReferences(), 2);
    style.SetFace(face.Get(), 12);
    EXPECT_EQ(face->GetReferences(), 2) << "setting the same face changes nothing";
    {
        Style copy(style);
        EXPECT_EQ(copy.GetName(), "original");
        EXPECT_EQ(copy.GetFace(12), face.Get());
        EXPECT_EQ(copy.GetBackground(12), background.Get());
        EXPECT_EQ(copy.GetTextAlign(12), View::AM_E);
        EXPECT_EQ(copy.GetSelectionColor(12), ColorRGBA(0, 1, 1, 1));
        // The copy shares the face instead of cloning it, and gives its reference back at the end
        // of the block.
        EXPECT_EQ(face->GetReferences(), 3);
    }
    EXPECT_EQ(face->GetReferences(), 2);
    EXPECT_EQ(style.GetFace(0), nullptr);
    EXPECT_EQ(style.GetFace(60), nullptr) << "out of range reads state 0";
}

TEST_F(StyleTest, PlacesTextForEveryAlignment) {
    const Rectangle rect(10, 5, 100, 20);
    // In the order left, top, right, bottom: 10 + 2 = 12, 5 + 3 = 8, 100 - 2 - 4 = 94 and 20 - 3 -
    // 1 = 16.
    const int32_t borders[4] = {2, 3, 4, 1};  // content box (12, 8, 94, 16)
    // The width is in x and the height in z.
    const Vector3f extent(40.0f, 0.0f, 10.0f);
    struct Row {
        int32_t align, x, y;
    };
    // Centred: x = 12 + (94 - 40) / 2 = 39 and y = 8 + (16 + 10) / 2 = 21. The last three
    // alignments place nothing and keep the caller's x and y.
    const Row rows[] = {
        {View::AM_NW, 12, 8},    {View::AM_N, 39, 8},       {View::AM_NE, 66, 8},
        {View::AM_W, 12, 21},    {View::AM_CENTER, 39, 21}, {View::AM_E, 66, 21},
        {View::AM_SW, 12, 34},   {View::AM_S, 39, 34},      {View::AM_SE, 66, 34},
        {View::AM_NONE, -7, -9}, {View::AM_FIT, -7, -9},    {99, -7, -9},
    };
    for (const Row& row : rows) {
        // Set anew for each row to values no placement gives, so an untouched position can be told
        // from a computed one.
        int32_t x = -7, y = -9;
        const Rectangle text =
            Style::PlaceText(extent, rect, row.align, x, y, borders, false, nullptr, nullptr);
        EXPECT_EQ(x, row.x) << row.align;
        EXPECT_EQ(y, row.y) << row.align;
        // y is the lower edge of the text, so the returned rectangle starts one text height above
        // it.
        EXPECT_EQ(text, Rectangle(row.x, row.y - 10, 40, 10)) << row.align;
    }
    // Relative placement ignores the rectangle's corner.
    int32_t x = 0, y = 0;
    Style::PlaceText(extent, rect, View::AM_NW, x, y, borders, true, nullptr, nullptr);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    // Without borders the centre is x = (100 - 40) / 2 = 30 and y = (20 + 10) / 2 = 15.
    const int32_t none[4] = {0, 0, 0, 0};
    Style::PlaceText(extent, Rectangle(0, 0, 100, 20), View::AM_CENTER, x, y, none, false, nullptr,
                     nullptr);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 15);
}

TEST_F(StyleTest, CutsTextThatDoesNotFit) {
    const int32_t borders[4] = {0, 0, 0, 0};
    // Six characters of 10 make up the extent's width of 60. A width of 50 holds five of them, so
    // the cut is 5 and the returned width shrinks to 50.
    const std::vector<float> advances(6, 10.0f);
    int32_t x = 0, y = 0, cut = 99;
    Rectangle text = Style::PlaceText(Vector3f(60, 0, 8), Rectangle(0, 0, 50, 20), View::AM_NW, x,
                                      y, borders, false, &cut, &advances);
    EXPECT_EQ(cut, 5);
    EXPECT_EQ(text.width, 50);
    text = Style::PlaceText(Vector3f(60, 0, 8), Rectangle(0, 0, 80, 20), View::AM_NW, x, y, borders,
                            false, &cut, &advances);
    // cut still holds 5 from the call before, so this also shows that -1 is written when nothing
    // is cut.
    EXPECT_EQ(cut, -1) << "it fits";
    EXPECT_EQ(text.width, 60);
}

}  // namespace
}  // namespace QOR
