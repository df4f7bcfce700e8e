// Backgrounds on the recording renderer: colour fills and inversion, the nine anchors of a
// single image, repetition and stretching as texture transforms, borders, flipping, cube
// maps and preview channels, and the settings of a texture shared with others.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/TextureCatalog.h"
#include "support/StyleTestSupport.h"
#include "ui/StyleBackground.h"
#include "ui/View.h"

namespace QOR {
namespace {

// Draws one background into a renderer that records calls instead of painting, then checks the
// recorded rectangle, texture transform and flags. Setup chooses an image by name with its anchor
// and repetition, SetColor and SetBorders change the rest, and Draw turns it all into either a
// plain draw or a preview draw. The renderer gathers records until Reset, so a test that draws
// more than once resets in between. Borders of 5 on each side turn the 100 x 60 rectangle into an
// inner one of 90 x 50 at (5, 5).
class StyleBackgroundTest : public testing::Test {
protected:
    StyleBackgroundTest() {
        scope.AddImage("pic", Image::IT_RGBA8888, 16, 16, {});
        background->SetBorders(5, 5, 5, 5);
    }

    // Draws once after a reset and hands back the single record. The reference points into the
    // renderer's list, so use it before the next reset or draw. The default clip is larger than
    // RECT and cuts nothing off.
    const QOR::Test::StyleRenderer::Drawn& DrawOnce(const Rectangle& clip = Rectangle(0, 0, 640,
                                                                                      480)) {
        renderer.Reset();
        EXPECT_TRUE(background->Draw(RECT, clip, renderer));
        EXPECT_EQ(renderer.Draws.size(), 1u);
        // An empty record stands in when nothing was drawn, so the caller's checks fail without
        // reading past an empty list. A function that returns a value can't use ASSERT to stop the
        // test.
        static const QOR::Test::StyleRenderer::Drawn none{};
        return renderer.Draws.empty() ? none : renderer.Draws[0];
    }

    static constexpr Rectangle RECT{0, 0, 100, 60};  // inner (5, 5, 90, 50)
    // Members are destroyed in reverse order, so the background goes before the scope that
    // supplies its images.
    QOR::Test::StyleScope scope;
    QOR::Test::StyleRenderer renderer;
    ObjectPointer<StyleBackground> background = new StyleBackground("bg");
};

TEST_F(StyleBackgroundTest, FillsOrInvertsTheInnerRectangle) {
    renderer.Reset();
    background->Draw(RECT, RECT, renderer);
    EXPECT_TRUE(renderer.Draws.empty()) << "a colour of alpha 0 paints nothing";
    // The alpha is still 0, yet the draw is recorded: inversion doesn't depend on the colour's
    // opacity.
    background->SetColor(ColorRGBA(0, 0, 0, 0), true);
    const auto& inverted = DrawOnce(Rectangle(0, 0, 50, 50));
    // The inner rectangle starts at 5 and the clip ends at 50, which leaves 45 each way.
    EXPECT_EQ(inverted.rect, Rectangle(5, 5, 45, 45));
    EXPECT_TRUE(inverted.invert);
    EXPECT_FALSE(inverted.textured);
    // An opaque colour without inversion would paint, so an empty list can only come from the
    // borders: 60 + 60 = 120 is more than the width of 100.
    background->SetColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1), false);
    background->SetBorders(60, 0, 60, 0);
    renderer.Reset();
    background->Draw(RECT, RECT, renderer);
    EXPECT_TRUE(renderer.Draws.empty()) << "borders wider than the rectangle leave nothing";
}

TEST_F(StyleBackgroundTest, PlacesASingleImageAtItsAnchor) {
    // Centred axes use the whole rectangle; borders count on the sides an anchor touches.
    struct Row {
        int32_t anchor, x, y;
    };
    // For the 16-pixel image the centred places are (100 - 16) / 2 = 42 and (60 - 16) / 2 = 22;
    // the far ones are 100 - 5 - 16 = 79 and 60 - 5 - 16 = 39.
    const Row rows[] = {
        {View::AM_NW, 5, 5},  {View::AM_N, 42, 5},       {View::AM_NE, 79, 5},
        {View::AM_W, 5, 22},  {View::AM_CENTER, 42, 22}, {View::AM_E, 79, 22},
        {View::AM_SW, 5, 39}, {View::AM_S, 42, 39},      {View::AM_SE, 79, 39},
    };
    for (const Row& row : rows) {
        background->Setup("pic", row.anchor, false, false, StyleBackground::KEEP_FILTER);
        const auto& drawn = DrawOnce();
        EXPECT_EQ(drawn.rect, Rectangle(row.x, row.y, 16, 16)) << row.anchor;
        EXPECT_FLOAT_EQ(drawn.u, 0.0f);
        EXPECT_FLOAT_EQ(drawn.su, 1.0f);
        EXPECT_TRUE(drawn.textured);
        EXPECT_EQ(drawn.texture, background->GetTexture());
    }
    // Clipped: the part of the image inside the clip.
    background->Setup("pic", View::AM_NW, false, false, StyleBackground::KEEP_FILTER);
    const auto& clipped = DrawOnce(Rectangle(9, 0, 100, 13));
    // The image covers 5 to 21 on both axes. The clip leaves 9 to 21 across and 5 to 13 down, so 4
    // of its 16 texels are skipped on the left and 12 x 8 remain.
    EXPECT_EQ(clipped.rect, Rectangle(9, 5, 12, 8));
    EXPECT_FLOAT_EQ(clipped.u, 4.0f / 16);
    EXPECT_FLOAT_EQ(clipped.su, 12.0f / 16);
    EXPECT_FLOAT_EQ(clipped.sv, 8.0f / 16);
    background->Setup("pic", 12, false, false, StyleBackground::KEEP_FILTER);
    EXPECT_FALSE(background->Draw(RECT, RECT, renderer)) << "no such anchor";
}

TEST_F(StyleBackgroundTest, RepeatsFromTheAnchorOrStretchesToFit) {
    struct Row {
        int32_t anchor;
        bool repeat;
        float u, v, su, sv;
    };
    const float W = 90, H = 50, I = 16;
    // Scales count copies of the image: 90 / 16 = 5.625 across and 50 / 16 = 3.125 down. Offsets
    // put one whole copy at the anchor: for the south-east u is (16 - 90) / 16 = -4.625, for the
    // centre -(74 / 2) / 16 = -2.3125. AM_FIT shows exactly one copy whether or not repetition is
    // asked for.
    const Row rows[] = {
        {View::AM_NW, true, 0, 0, W / I, H / I},
        {View::AM_SE, true, (I - W) / I, (I - H) / I, W / I,
         H / I},  // a whole copy ends at the edge
        {View::AM_CENTER, true, -(W - I) * 0.5f / I, -(H - I) * 0.5f / I, W / I, H / I},
        {View::AM_FIT, false, 0, 0, 1, 1},
        {View::AM_FIT, true, 0, 0, 1, 1},
    };
    for (const Row& row : rows) {
        background->Setup("pic", row.anchor, row.repeat, false, StyleBackground::KEEP_FILTER);
        const auto& drawn = DrawOnce();
        EXPECT_EQ(drawn.rect, Rectangle(5, 5, 90, 50)) << row.anchor;
        EXPECT_FLOAT_EQ(drawn.u, row.u) << row.anchor;
        EXPECT_FLOAT_EQ(drawn.v, row.v) << row.anchor;
        EXPECT_FLOAT_EQ(drawn.su, row.su) << row.anchor;
        EXPECT_FLOAT_EQ(drawn.sv, row.sv) << row.anchor;
        // Only the south-east row is put to the test here: -4.625 + 5.625 = 1, the right edge of a
        // copy. The other rows compare the sum with itself.
        EXPECT_FLOAT_EQ(drawn.u + drawn.su, row.anchor == View::AM_SE ? 1.0f : drawn.u + drawn.su);
    }
    EXPECT_EQ(background->GetTexture()->GetWrapType(0), Texture::REPEAT);
}

TEST_F(StyleBackgroundTest, FlipsTheVerticalAxis) {
    ObjectPointer<StyleBackground> flipped = new StyleBackground("flip", true);
    flipped->Setup("pic", View::AM_FIT, false, false, StyleBackground::KEEP_FILTER);
    flipped->Draw(Rectangle(0, 0, 32, 32), Rectangle(0, 0, 32, 32), renderer);
    ASSERT_EQ(renderer.Draws.size(), 1u);
    // Starting at 1 with a scale of -1 runs the texture from 1 down to 0, which turns the image
    // over without touching its pixels.
    EXPECT_FLOAT_EQ(renderer.Draws[0].v, 1.0f);
    EXPECT_FLOAT_EQ(renderer.Draws[0].sv, -1.0f);
}

TEST_F(StyleBackgroundTest, KeepsDrawingItsImageAfterAColour) {
    background->Setup("pic", View::AM_NONE, true, false, StyleBackground::KEEP_FILTER);
    // AM_NONE doesn't stay as given: the background stores the north-west anchor in its place.
    EXPECT_EQ(background->GetAnchor(), View::AM_NW);
    background->SetColor(ColorRGBA(1, 0, 0, 1), false);
    EXPECT_TRUE(DrawOnce().textured);
}

TEST_F(StyleBackgroundTest, ShowsCubeMapsAndPreviewChannels) {
    scope.AddImage("cube", Image::IT_CUBE_RGBA8888, 4, 4, {});
    background->Setup("cube", View::AM_FIT, false, false, StyleBackground::KEEP_FILTER);
    background->Draw(RECT, Rectangle(0, 0, 50, 50), renderer);
    // A cube map is recorded as a preview, not as a plain draw, and is clipped to the inner
    // rectangle like one.
    ASSERT_EQ(renderer.Previews.size(), 1u);
    EXPECT_TRUE(renderer.Previews[0].cube);
    EXPECT_EQ(renderer.Previews[0].rect, Rectangle(5, 5, 45, 45));
    EXPECT_FALSE(renderer.Previews[0].red) << "no options: no channels chosen";

    auto options = std::make_unique<ImagePreviewOptions>();
    options->green = false;
    options->low = 0.25f;
    // The background takes ownership of the options, so later changes go through
    // GetPreviewOptions. They also outlast the Setup that follows.
    background->SetPreviewOptions(std::move(options));
    background->Setup("pic", View::AM_FIT, false, false, StyleBackground::KEEP_FILTER);
    renderer.Reset();
    background->Draw(RECT, RECT, renderer);
    // A flat image goes through the preview path as soon as its options differ from the neutral
    // ones. Red stays on because only green was switched off.
    ASSERT_EQ(renderer.Previews.size(), 1u);
    EXPECT_TRUE(renderer.Previews[0].red);
    EXPECT_FALSE(renderer.Previews[0].green);
    EXPECT_FLOAT_EQ(renderer.Previews[0].low, 0.25f);
    EXPECT_FALSE(renderer.Previews[0].window);

    // Editing the options in place is enough; the next draw reads them without another Setup.
    background->GetPreviewOptions()->window[1] = 0.5f;
    renderer.Reset();
    background->Draw(RECT, RECT, renderer);
    ASSERT_EQ(renderer.Previews.size(), 1u);
    EXPECT_TRUE(renderer.Previews[0].window);
    EXPECT_FLOAT_EQ(renderer.Previews[0].high, 1.0f);

    background->SetPreviewOptions(std::make_unique<ImagePreviewOptions>());  // neutral
    renderer.Reset();
    background->Draw(RECT, RECT, renderer);
    EXPECT_TRUE(renderer.Previews.empty());
    ASSERT_EQ(renderer.Draws.size(), 1u);
    EXPECT_FALSE(renderer.Draws[0].depthView);
}

TEST_F(StyleBackgroundTest, PutsBackTheSettingsOfASharedTexture) {
    Texture* texture = scope.Catalogs.Textures.Find("pic");
    // A second holder besides the background, which is what makes the texture count as shared.
    ObjectPointer<Texture> keep = texture;
    texture->SetFilterType(Texture::LINEAR_LINEAR);
    texture->SetWrapType(0, Texture::CLAMP);
    texture->SetWrapType(1, Texture::CLAMP);
    // Linear filtering and repetition both differ from the values set above, so a setting left
    // behind by the draw would show in the checks below.
    background->Setup("pic", View::AM_NW, true, false, Texture::LINEAR);
    EXPECT_TRUE(background->IsShared());
    DrawOnce();
    EXPECT_EQ(texture->GetFilterType(), Texture::LINEAR_LINEAR);
    EXPECT_EQ(texture->GetWrapType(0), Texture::CLAMP);
    EXPECT_EQ(texture->GetWrapType(1), Texture::CLAMP);

    // A texture of its own keeps what the background gives it.
    scope.AddImage("own", Image::IT_RGBA8888, 16, 16, {});
    ObjectPointer<StyleBackground> own = new StyleBackground("own");
    own->Setup("own", View::AM_NW, true, false, Texture::NEAREST);
    EXPECT_FALSE(own->IsShared());
    own->Draw(RECT, RECT, renderer);
    EXPECT_EQ(own->GetTexture()->GetFilterType(), Texture::NEAREST);
    EXPECT_EQ(own->GetTexture()->GetWrapType(0), Texture::REPEAT);
}

}  // namespace
}  // namespace QOR
