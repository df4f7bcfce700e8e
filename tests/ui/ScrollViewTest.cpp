// Scroll views: which bars a content size and the borders call for, their fractions, parts and
// offsets; arrows with the repeat timer, pages, the wheel, the keys (special keys only), the
// thumb clamped at its ends, auto-scroll while an item is dragged near an edge, and the two
// ways of keeping the place when the content changes.
#include "platform/KeyCodes.h"
#include "ui/ScrollView.h"

#include <gtest/gtest.h>

#include "ViewTestFixture.h"
#include "platform/WindowSystem.h"
#include "ui/DragItem.h"

namespace QOR {

using namespace Platform;

namespace {

// Divides in double and rounds to float once, so the expected value stays within the few units in
// the last place that EXPECT_FLOAT_EQ allows.
float Ratio(int32_t a, int32_t b) { return float(double(a) / double(b)); }

// Puts a 100 x 80 scroll view with one panel into the fixture's window and drives it by calling
// its event handlers directly. Scroll must run first, because the other helpers use the view it
// stores, and Press uses the point left by the last Hover.
class ScrollViewTest : public Test::ViewWindowTest {
protected:
    // A scroll view at (10, 10, 100, 80) with one panel of the given rectangle.
    ScrollView* Scroll(const Rectangle& content, int32_t border = 0) {
        // Each call makes a new view and overwrites both pointers, so a test that calls this
        // repeatedly has to empty the window in between.
        scroll = new ScrollView(window.Get(), "scroll", Rectangle(10, 10, 100, 80),
                                ColorRGBA(0, 0, 0, 1));
        scroll->SetBorders(border, border, border, border);
        EXPECT_TRUE(window->AddChild(scroll));
        panel = Panel(2, content);
        EXPECT_TRUE(scroll->AddChild(panel));
        scroll->Fit(scroll->GetRect());
        Frame();
        return scroll;
    }
    // The middle of a part in window coordinates (the view is top-level).
    void Hover(bool vertical, int32_t part) {
        const Rectangle r = scroll->GetPartRect(vertical, part);
        hoverX = r.x + r.width / 2;
        hoverY = r.y + r.height / 2;
        // Motion without a button lets the view find the part under the pointer, which the press
        // that follows acts on.
        scroll->OnMouseMotion(0, hoverX, hoverY, 0);
    }
    void Press() {
        scroll->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, hoverX, hoverY, 0);
    }
    // One timer step of 66.6 ms. Four of them make 266.4 ms, the delay before a held arrow starts
    // to repeat.
    void Tick() { scroll->OnTimerEvent(66.6, 1); }

    ScrollView* scroll = nullptr;
    SimpleView* panel = nullptr;
    int32_t hoverX = 0, hoverY = 0;
};

TEST_F(ScrollViewTest, BarsAndFractionsFollowTheContent) {
    struct Case {
        Rectangle content;
        int32_t border;
        float horizontal, vertical;  // -1: no bar
    };
    // A bar takes 14 pixels from the other direction, so one bar can call for the second. Content
    // of exactly 100 x 80 needs none. With a border of 2, the visible area is 96 x 76 before any
    // bar. In the last case the expected length of 105 is the 5 pixels left of the origin plus the
    // 100 visible ones.
    const Case cases[] = {
        {{0, 0, 100, 80}, 0, -1, -1},
        {{0, 0, 101, 60}, 0, Ratio(100, 101), -1},
        // The horizontal bar leaves 66 pixels: 70 need the vertical bar too.
        {{0, 0, 101, 70}, 0, Ratio(86, 101), Ratio(66, 70)},
        {{0, 0, 80, 200}, 2, -1, Ratio(76, 200)},
        // The vertical bar leaves 82 pixels: 96 need the horizontal bar too.
        {{0, 0, 96, 200}, 2, Ratio(82, 96), Ratio(62, 200)},
        {{-5, 0, 50, 50}, 0, Ratio(100, 105), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.content.width << "x" << c.content.height << " border " << c.border);
        Scroll(c.content, c.border);
        EXPECT_FLOAT_EQ(scroll->GetHorizontalFraction(), c.horizontal);
        EXPECT_FLOAT_EQ(scroll->GetVerticalFraction(), c.vertical);
        // The two offsets have opposite signs: the horizontal one is added, the vertical one
        // subtracted. The expected size is the scroll view's own 100 x 80, whatever the border or
        // the panel's size.
        EXPECT_EQ(scroll->GetLocalRect(panel),
                  Rectangle(10 + c.border + scroll->GetHorizontalOffset(),
                            10 + c.border - scroll->GetVerticalOffset(), 100, 80));
        // The next case adds a new scroll view to the same window, so the old one has to go first.
        window->RemoveAllChildren(true);
    }
}

TEST_F(ScrollViewTest, PartsOfBothBars) {
    Scroll(Rectangle(0, 0, 101, 70));
    struct Case {
        bool vertical;
        int32_t part;
        Rectangle rect;
    };
    // With both bars shown, the tracks are 100 - 14 = 86 and 80 - 14 = 66 long. The second arrows
    // end flush with the track, for example at 84 + 12 = 96, while the first ones start one pixel
    // in. Thumb lengths are cut, not rounded: 39 x 66/70 is 36.77, which gives 36 + 3 = 39.
    const Case cases[] = {
        {false, ScrollView::BP_TRACK, {10, 76, 86, 14}},
        {false, ScrollView::BP_FIRST_ARROW, {11, 77, 12, 12}},
        {false, ScrollView::BP_SECOND_ARROW, {84, 77, 12, 12}},
        {false, ScrollView::BP_THUMB, {23, 77, 53, 12}},  // travel 59 x 86/101, + 3
        {true, ScrollView::BP_TRACK, {96, 10, 14, 66}},
        {true, ScrollView::BP_FIRST_ARROW, {97, 11, 12, 12}},
        {true, ScrollView::BP_SECOND_ARROW, {97, 64, 12, 12}},
        {true, ScrollView::BP_THUMB, {97, 23, 12, 39}},  // travel 39 x 66/70, + 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scroll->GetPartRect(c.vertical, c.part), c.rect) << c.vertical << c.part;
    }
    // The furthest position: the offset brings the content's bottom to the bar.
    EXPECT_TRUE(scroll->SetScrollPosition(1.0f, true, true));
    // A position is the share of the content above the visible part, so its largest value is 1
    // minus the fraction. The requested 1.0 is cut to 4/70, about 0.057, which is 4 pixels of the
    // 70.
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 1.0f - Ratio(66, 70));
    EXPECT_EQ(scroll->GetVerticalOffset(), 4);
    EXPECT_EQ(scroll->GetLocalRect(panel).y, 6);
    // The thumb moves by the travel times the position: 39 x 4/70 is 2.23, cut to 2.
    EXPECT_EQ(scroll->GetPartRect(true, ScrollView::BP_THUMB).y, 23 + 2);
}

TEST_F(ScrollViewTest, ArrowsRepeatWhileTheButtonIsHeld) {
    Scroll(Rectangle(0, 0, 101, 300));
    Hover(true, ScrollView::BP_SECOND_ARROW);
    EXPECT_EQ(scroll->GetHoveredPart(), ScrollView::SH_DARROW);
    EXPECT_EQ(scroll->GetCursorType(), View::CT_DEFAULT);
    // The press event alone does not keep the repeat going. The timer step looks at the button
    // state of the window system, so the test has to set it separately.
    windowSystem.buttons = Platform::BB_LEFT;
    Press();
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.05f) << "one step at once";
    EXPECT_TRUE(scroll->IsArrowPressed());
    EXPECT_TRUE(scroll->IsRepeatActive());
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.05f) << "about 266 ms of delay";
    // The fourth tick ends the delay and makes a step, and the fifth makes another: 0.05 + 2 x
    // 0.05 = 0.15.
    Tick();
    Tick();
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.15f);
    // No release event is sent here; the next tick notices that the button is up and stops without
    // a further step.
    windowSystem.buttons = 0;
    Tick();
    EXPECT_FALSE(scroll->IsRepeatActive());
    EXPECT_FALSE(scroll->IsArrowPressed()) << "released at the first tick after the release";
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.15f);
}

TEST_F(ScrollViewTest, TrackPressesPageAndRepeatPastThePointer) {
    Scroll(Rectangle(0, 0, 101, 300));
    const float page = Ratio(66, 300);
    Hover(true, ScrollView::BP_TRACK);
    // The thumb covers y 23 to 34 and the second arrow starts at 64, so 60 lies on the free track
    // between them.
    scroll->OnMouseMotion(0, hoverX, 60, 0);  // below the thumb
    ASSERT_EQ(scroll->GetHoveredPart(), ScrollView::SH_VPLACE);
    windowSystem.buttons = Platform::BB_LEFT;
    scroll->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, hoverX, 60, 0);
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), page);
    // A page is 66/300 = 0.22 and the end is 0.78. With the same delay as the arrows, ticks 4 to 6
    // give 0.44, 0.66 and then 0.88, which is cut to 0.78.
    for (int i = 0; i < 6; ++i) Tick();
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 1.0f - page) << "clamped at the end";
    windowSystem.buttons = 0;
    Tick();
    EXPECT_FALSE(scroll->IsRepeatActive());
}

TEST_F(ScrollViewTest, ThumbDragStaysClampedUntilThePointerComesBack) {
    Scroll(Rectangle(0, 0, 101, 300));
    Hover(true, ScrollView::BP_THUMB);
    ASSERT_EQ(scroll->GetHoveredPart(), ScrollView::SH_VBAR);
    Press();
    EXPECT_TRUE(scroll->IsThumbDragging());
    EXPECT_EQ(window->GetTrackView(), scroll);
    // The same 39 pixels of travel as in the parts test. A pointer movement divided by it is the
    // change in position, so 10 pixels give about 0.256.
    const int32_t travel = 66 - 28 + 1;
    scroll->OnMouseMotion(View::MOUSE_LEFT_BUTTON, hoverX, hoverY + 10, 0);
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 10.0f / travel);
    // The end at 0.78 is reached after about 30 pixels, so this motion goes far beyond it and must
    // be clamped.
    scroll->OnMouseMotion(View::MOUSE_LEFT_BUTTON, hoverX, hoverY + 500, 0);
    const float end = 1.0f - Ratio(66, 300);
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), end);
    // Beyond the end the anchor stays where the thumb reached it: coming back to a place
    // still past it moves nothing, coming back past it moves the thumb.
    scroll->OnMouseMotion(View::MOUSE_LEFT_BUTTON, hoverX, hoverY + 520, 0);
    scroll->OnMouseMotion(View::MOUSE_LEFT_BUTTON, hoverX, hoverY + 510, 0);
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), end);
    // The anchor is the +500 of the first clamped motion, not the place about 30 pixels down where
    // the thumb stopped. Coming back to +490 therefore moves the thumb at once, by 10 pixels.
    scroll->OnMouseMotion(View::MOUSE_LEFT_BUTTON, hoverX, hoverY + 490, 0);
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), end - 10.0f / travel);
    scroll->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, hoverX, hoverY + 490, 0);
    EXPECT_FALSE(scroll->IsThumbDragging());
}

TEST_F(ScrollViewTest, WheelAndKeys) {
    Scroll(Rectangle(0, 0, 300, 300));
    const float page = Ratio(66, 300);
    scroll->SetScrollPosition(0.5f, true, true);
    // The wheel moves by 0.1 here, twice the 0.05 of an arrow step.
    EXPECT_TRUE(scroll->OnMouseWheel(1, 2, 50, 50, 0)) << "forward";
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.4f) << "only the vertical bar, upwards";
    EXPECT_FLOAT_EQ(scroll->GetHorizontalPosition(), 0.0f);
    struct Case {
        int32_t key;
        float vertical, horizontal;
    };
    // The cases build on each other, starting from the 0.4 left by the wheel, so their order
    // matters. Page down gives 0.45 + 0.22 = 0.67, and the right arrow leaves the vertical
    // position where End put it.
    const Case cases[] = {
        {KEY_DOWN_ARROW, 0.45f, 0.0f},
        {KEY_PAGE_DOWN, 0.45f + page, 0.0f},
        {KEY_HOME, 0.0f, 0.0f},
        {KEY_END, 1.0f - page, 0.0f},
        {KEY_RIGHT_ARROW, 1.0f - page, 0.05f},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(scroll->OnKeyDown(c.key, 0, 0)) << c.key;
        EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), c.vertical) << c.key;
        EXPECT_FLOAT_EQ(scroll->GetHorizontalPosition(), c.horizontal) << c.key;
    }
    // A typed '£' carries End's code but is no key of the scroll view.
    scroll->SetScrollPosition(0.0f, true, true);
    // The code alone cannot tell the two apart, so the view depends on the kind set in the window.
    // Taken as End, the key would move the position from 0 to 0.78.
    window->SetKeyKind(Window::KK_TYPED);
    EXPECT_FALSE(scroll->OnKeyDown(KEY_END, 0, 0));
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.0f);
    window->SetKeyKind(Window::KK_NONE);
}

TEST_F(ScrollViewTest, NoBarsNoScrolling) {
    Scroll(Rectangle(0, 0, 50, 50));
    EXPECT_FALSE(scroll->SetScrollPosition(0.5f, true, false));
    EXPECT_EQ(scroll->GetVerticalOffset(), 0);
    EXPECT_FALSE(scroll->OnKeyDown(KEY_DOWN_ARROW, 0, 0)) << "falls through to the children";
    // Unlike the key, the wheel is reported as taken even though there is nothing to scroll.
    EXPECT_TRUE(scroll->OnMouseWheel(1, 1, 50, 50, 0));
    EXPECT_EQ(scroll->GetLocalRect(panel), Rectangle(10, 10, 100, 80));
    EXPECT_FALSE(scroll->ScrollToView(panel));
}

TEST_F(ScrollViewTest, DraggedItemsScrollNearAnEdge) {
    Scroll(Rectangle(0, 0, 101, 300));
    scroll->SetScrollPosition(0.5f, true, true);
    // The button must count as held, or the first tick would end the repeat.
    windowSystem.buttons = Platform::BB_LEFT;
    DragItem item(DragItem::KIND_TEXT, 0, 0);
    // The view starts at y 10, so 15 is 5 pixels below its top edge.
    EXPECT_TRUE(scroll->OnDragMove(&item, 50, 15, 0));  // within one part size of the top
    EXPECT_EQ(scroll->GetRepeatPart(), ScrollView::SH_UARROW);
    // Auto-scroll has no starting delay, unlike a pressed arrow, which waits until the fourth
    // tick.
    Tick();
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.45f) << "at the first tick";
    Tick();
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 0.40f);
    scroll->OnDragMove(&item, 50, 40, 0);
    EXPECT_FALSE(scroll->IsRepeatActive()) << "left the zone";
    scroll->OnDragMove(&item, 50, 70, 0);  // above the horizontal bar
    EXPECT_EQ(scroll->GetRepeatPart(), ScrollView::SH_DARROW);
    scroll->OnDragLeave(&item);
    EXPECT_FALSE(scroll->IsRepeatActive());
}

TEST_F(ScrollViewTest, KeepingThePlaceWhenTheContentGrows) {
    Scroll(Rectangle(0, 0, 50, 200));
    scroll->SetScrollPosition(1.0f, true, true);
    const int32_t offset = scroll->GetVerticalOffset();
    panel->SetRect(Rectangle(0, 0, 50, 400));
    // The offset is 200 - 80 = 120 before and after, so the position drops from 0.6 to 120/400 =
    // 0.3.
    scroll->UpdateScrollBars(false, false, true);
    EXPECT_EQ(scroll->GetVerticalOffset(), offset) << "the same pixel offset";
    scroll->SetScrollPosition(1.0f, true, true);
    panel->SetRect(Rectangle(0, 0, 50, 800));
    // With the second argument true, a view at its end follows the growing content: the position
    // goes from 0.8 to 1 - 80/800 = 0.9, and the offset is not kept.
    scroll->UpdateScrollBars(false, true, true);
    EXPECT_FLOAT_EQ(scroll->GetVerticalPosition(), 1.0f - scroll->GetVerticalFraction())
        << "the thumb stays at the end";
}

TEST_F(ScrollViewTest, ScrollToViewCentresAChildOutOfSight) {
    Scroll(Rectangle(0, 0, 50, 50));
    // This child alone would end the content at 320 and limit the offset to 240, too little to
    // centre it. The next child extends the content to 510, which allows offsets up to 430.
    SimpleView* far = Panel(3, Rectangle(0, 300, 20, 20));
    ASSERT_TRUE(scroll->AddChild(far));
    ASSERT_TRUE(scroll->AddChild(Panel(4, Rectangle(0, 500, 10, 10))));
    scroll->UpdateScrollBars(false, false, true);
    EXPECT_FALSE(scroll->ScrollToView(panel)) << "already visible";
    EXPECT_TRUE(scroll->ScrollToView(far));
    // The child's centre (310) to the middle of the 80 visible pixels.
    EXPECT_EQ(scroll->GetVerticalOffset(), 310 - 40);
    EXPECT_FALSE(scroll->ScrollToView(nullptr));
}

}  // namespace
}  // namespace QOR
