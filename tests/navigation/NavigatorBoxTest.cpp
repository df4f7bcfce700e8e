// The navigator box: fitting the box to pictures of several aspects (cube maps count three
// by four), the frame's scale clamped, frame drags that stay inside the box and send a command
// only when the frame moves, and the script constructor's errors.
#include "navigation/NavigatorBox.h"

#include <gtest/gtest.h>

#include "graphics/Image.h"
#include "ui/ControlTestFixture.h"
#include "ui/Style.h"

namespace QOR {
namespace {

// Builds navigator boxes in the fixture's window and checks the rectangle they settle on, the
// frame inside it and the commands that frame drags send. Make and Picture supply the box and an
// image without pixels; the tests then set the geometry and call the mouse handlers directly. The
// frame is measured from the box's own corner, while the box's rectangle is in window coordinates.
class NavigatorBoxTest : public Test::ControlTest {
protected:
    // A new box takes a square rectangle whatever rect says, so tests that need another shape call
    // SetRect afterwards. The last argument, 9, is the command id.
    NavigatorBox* Make(const Rectangle& rect) {
        return Add(new NavigatorBox(window.Get(), "nav", rect, {0, 0, 0, 1}, 9));
    }
    // The data pointer is null because the tests depend on the format and size alone.
    static ObjectPointer<Image> Picture(int32_t format, int w, int h) {
        return ObjectPointer<Image>(new Image(format, w, h, nullptr, "navbox_picture", false));
    }
};

// The square takes its side from the width: 200 x 100 becomes 200 x 200, while the outer rectangle
// keeps the size asked for.
TEST_F(NavigatorBoxTest, NewBoxIsSquareWithFullFrameAndKeepsItsOuterRectangle) {
    NavigatorBox* box = Make(Rectangle(0, 0, 200, 100));
    EXPECT_EQ(box->GetRect(), Rectangle(0, 0, 200, 200));
    EXPECT_EQ(box->GetFrame(), Rectangle(0, 0, 200, 200));
    EXPECT_EQ(box->GetOuterRect(), Rectangle(0, 0, 200, 100));
    EXPECT_EQ(box->GetBackground(), nullptr);
    EXPECT_EQ(box->GetBoxStyle()->GetName(), "NavBoxStyle");
}

TEST_F(NavigatorBoxTest, PictureFitsIntoTheOuterRectangle) {
    struct Case {
        int32_t format;
        int w, h;
        Rectangle outer, expected;
    };
    // The picture is scaled to fit, centred across but kept at the top. 256 x 512 in 256 x 256
    // becomes 128 wide, at 10 + (256 - 128) / 2 = 74. A 64 x 64 cube map counts as 192 x 256, so a
    // height of 300 gives a width of 225 and an x of 37, the half pixel dropped.
    const Case cases[] = {
        {Image::IT_RGB888, 512, 256, {10, 20, 256, 256}, {10, 20, 256, 128}},
        {Image::IT_RGB888, 256, 512, {10, 20, 256, 256}, {74, 20, 128, 256}},
        {Image::IT_CUBE_RGB888, 64, 64, {0, 0, 300, 300}, {37, 0, 225, 300}},
        {Image::IT_ALPHA8, 0, 0, {0, 0, 50, 80}, {0, 0, 50, 50}},  // no area: square
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        NavigatorBox* box = Make(c.outer);
        box->SetRect(c.outer);
        // The frame is halved first so that the check after SetImage shows that a new picture
        // brings back the full frame.
        box->SetFrameScale(0.5f, 0.5f);
        ObjectPointer<Image> picture = Picture(c.format, c.w, c.h);
        box->SetImage(picture.Get());
        EXPECT_EQ(box->GetRect(), c.expected);
        EXPECT_EQ(box->GetFrame(), Rectangle(0, 0, c.expected.width, c.expected.height));
        ASSERT_NE(box->GetBackground(), nullptr);
        EXPECT_EQ(box->GetBackground()->GetName(), "NavBoxBG");
        // The style holds the same background object as the box, so removing the image has to
        // clear it there too.
        EXPECT_EQ(box->GetBoxStyle()->GetBackground(0), box->GetBackground());
        const ImagePreviewOptions* options = box->GetBackground()->GetPreviewOptions();
        ASSERT_NE(options, nullptr);
        EXPECT_TRUE(options->red && options->green && options->blue);
        // The colour channels are on for every format here, the alpha channel only for the alpha
        // picture.
        EXPECT_EQ(options->alpha, c.format == Image::IT_ALPHA8);
        EXPECT_EQ(options->depthFactor, 16.0f);

        box->SetImage(nullptr);
        EXPECT_EQ(box->GetBoxStyle()->GetBackground(0), nullptr);
        EXPECT_EQ(box->GetRect().height, box->GetRect().width);
        // Each case adds another box to the same window, so the finished one is hidden before the
        // next.
        box->Hide();
    }
}

// Scales are held to 0..1, so -1 gives an empty frame and 2 the full box. Sizes are rounded, not
// cut off: 0.333 of 200 is 66.6, which gives 67.
TEST_F(NavigatorBoxTest, FrameScaleIsClamped) {
    NavigatorBox* box = Make(Rectangle(0, 0, 200, 100));
    box->SetRect(Rectangle(0, 0, 200, 100));
    const struct {
        float sx, sy;
        int32_t w, h;
    } cases[] = {{-1, -1, 0, 0}, {2, 2, 200, 100}, {0.5f, 0.5f, 100, 50}, {0.333f, 1, 67, 100}};
    for (const auto& c : cases) {
        box->SetFrameScale(c.sx, c.sy);
        EXPECT_EQ(box->GetFrame().width, c.w) << c.sx;
        EXPECT_EQ(box->GetFrame().height, c.h) << c.sy;
    }
}

TEST_F(NavigatorBoxTest, FrameDragStaysInsideAndReportsOnlyMoves) {
    NavigatorBox* box = Make(Rectangle(0, 0, 200, 100));
    box->SetRect(Rectangle(0, 0, 200, 100));
    box->SetFrameScale(0.5f, 0.5f);  // 100 x 50 at (0, 0)
    Frame();
    // A motion alone is enough to mark the hover, choose the cursor and make the box the active
    // view; no press is needed.
    EXPECT_TRUE(box->OnMouseMotion(0, 10, 10, 0));
    EXPECT_TRUE(box->IsHoveringFrame());
    EXPECT_EQ(box->GetCursorType(), 1);
    EXPECT_EQ(window->GetActiveView(), box);
    EXPECT_TRUE(box->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 10, 10, 0));
    EXPECT_TRUE(box->IsDragging());
    EXPECT_EQ(window->GetTrackView(), box);

    EXPECT_TRUE(box->OnMouseMotion(0, 30, 20, 0));
    // The frame moves by the pointer's travel since the press, 20 right and 10 down, so its corner
    // does not jump to the pointer.
    EXPECT_EQ(box->GetFrame(), Rectangle(20, 10, 100, 50));
    ASSERT_EQ(Commands(), 1u);
    EXPECT_EQ(sink.received[0].part, Control::PART_NAVIGATORBOX);
    EXPECT_EQ(sink.received[0].command, 9);

    // Far right and below, outside the box: the frame stops at the edges.
    EXPECT_TRUE(box->OnMouseMotion(0, 500, 400, 0));
    // The corner can go no further than box size less frame size: 200 - 100 = 100 across and 100 -
    // 50 = 50 down.
    EXPECT_EQ(box->GetFrame(), Rectangle(100, 50, 100, 50));
    EXPECT_EQ(Commands(), 2u);
    // Further out: the corner does not move, no command.
    EXPECT_TRUE(box->OnMouseMotion(0, 600, 450, 0));
    EXPECT_EQ(Commands(), 2u);
    // Far left and above.
    EXPECT_TRUE(box->OnMouseMotion(0, -300, -300, 0));
    EXPECT_EQ(box->GetFrame(), Rectangle(0, 0, 100, 50));
    EXPECT_EQ(Commands(), 3u);

    EXPECT_TRUE(box->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 0, 0, 0));
    EXPECT_FALSE(box->IsDragging());
    // Outside and not dragging: not handled.
    EXPECT_FALSE(box->OnMouseMotion(0, 300, 300, 0));
    // Inside the box but off the frame: no hover, and a press there starts nothing.
    EXPECT_TRUE(box->OnMouseMotion(0, 150, 80, 0));
    EXPECT_FALSE(box->IsHoveringFrame());
    // The press is still reported as handled, although it starts no drag.
    EXPECT_TRUE(box->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 150, 80, 0));
    EXPECT_FALSE(box->IsDragging());
}

TEST_F(NavigatorBoxTest, DrawsTheFrameAsTwoRedOutlines) {
    NavigatorBox* box = Make(Rectangle(0, 0, 100, 60));
    box->SetRect(Rectangle(0, 0, 100, 60));
    box->SetFrameScale(0.5f, 0.5f);
    Frame();
    std::vector<Rectangle> outlines;
    for (const QOR::Test::StyleRenderer::Drawn& drawn : renderer->Draws) {
        // Pure red picks the frame's outlines out of everything else drawn in the window.
        if (drawn.color == ColorRGBA(1, 0, 0, 1)) outlines.push_back(drawn.rect);
    }
    // The second outline lies one pixel inside the first on every side, so 50 x 30 becomes 48 x
    // 28.
    EXPECT_EQ(outlines, (std::vector<Rectangle>{{0, 0, 50, 30}, {1, 1, 48, 28}}));
}

}  // namespace
}  // namespace QOR
