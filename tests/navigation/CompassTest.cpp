// The compass: the tape's graduations and labels as drawn, zoom normalisation, the arrow,
// typing, zero and page keys with the commands they send, tape pans and mark drags that
// merge onto another mark.
#include "navigation/Compass.h"

#include <gtest/gtest.h>

#include "platform/KeyCodes.h"
#include "ui/ControlTestFixture.h"
#include "ui/Window.h"

namespace QOR {

using namespace Platform;

namespace {

// Sends keys, clicks and motions straight to a compass's handlers and compares the value, zoom,
// marks and command count they leave. SetUp swaps in a renderer that records text, Make adds the
// compass and makes it the active view, and Draw returns the strings of one fresh frame. The
// value, zoom, snapping and marks carry over from one input to the next within a test, so most
// sequences depend on their order.
class CompassTest : public Test::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The fixture's own renderer pointer is set as well, so that it and texts both refer to
        // the renderer the window now draws with.
        texts = new QOR::Test::TextRecordingRenderer;
        window->SetRenderer(texts);
        renderer = texts;
    }
    // The needle sits in the middle: column 200 at the default width, 100 when a test asks for
    // 200. A new tape has 100 pixels per graduation of 10 units, so one unit is 10 pixels. The
    // last argument, 5, is the command id that the sink receives.
    Compass* Make(int32_t width = 400) {
        Compass* compass =
            Add(new Compass(window.Get(), "c", Rectangle(0, 0, width, 40), {0, 0, 0, 1}, 5));
        compass->SetWarp(false);
        Frame();
        window->SetActiveView(compass);
        return compass;
    }
    // Clears the strings of earlier frames first, so the result holds one frame only. The records
    // stay in texts->Texts until the next Draw, for tests that also need the positions.
    std::vector<std::u16string> Draw(Compass& compass) {
        compass.SetNeedsDisplay(true, false);
        texts->Texts.clear();
        Frame();
        std::vector<std::u16string> out;
        for (const auto& t : texts->Texts) out.push_back(t.text);
        return out;
    }
    QOR::Test::TextRecordingRenderer* texts = nullptr;
};

// With 0 at column 200, the segment labelled -30 starts at column -100 and the one labelled 20 at
// 300. The seventh string is the value box, which shows two decimals where labels show one.
TEST_F(CompassTest, NewTapeDrawsSixLabelledSegmentsAndTheValueBox) {
    Compass* compass = Make();
    const std::vector<std::u16string> drawn = Draw(*compass);
    EXPECT_EQ(drawn, (std::vector<std::u16string>{u"-30.0", u"-20.0", u"-10.0", u"0.0", u"10.0",
                                                  u"20.0", u"0.00"}));
    // Each label is centred on its segment's left edge: -100, 0, ..., 400.
    for (int i = 0; i < 6; ++i) {
        // Characters count as 10 pixels wide, so half a label is 5 per character: "-30.0" has to
        // start at -125 to be centred on -100.
        const auto& t = texts->Texts[size_t(i)];
        EXPECT_EQ(t.x + int(t.text.size()) * 5, -100 + 100 * i) << i;
    }
}

TEST_F(CompassTest, ZoomFoldsTheSpacingAndKeepsTheValue) {
    Compass* compass = Make();
    compass->SetPosition(4.0f);
    // Seven steps of 15 from 100 would reach 205. The tape reports 105 with the scale halved
    // instead, so a graduation now stands for 5 units.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(compass->OnKeyDown('+', 0, 0));
    EXPECT_EQ(compass->GetSpacing(), 105);
    EXPECT_EQ(compass->GetExponent(), 0);
    EXPECT_EQ(compass->GetScale(), 0.5f);
    EXPECT_FLOAT_EQ(compass->GetValue(), 4.0f);
    const std::vector<std::u16string> drawn = Draw(*compass);
    ASSERT_GE(drawn.size(), 2u);
    // 105 pixels for 5 units is 21 per unit. With 4 at column 200, 0 falls at 116, -5 at 11 and
    // -10 at -94, whose segment still reaches into view.
    EXPECT_EQ(drawn[0], u"-10.0");  // labels step by 5
    EXPECT_EQ(drawn[1], u"-5.0");
    EXPECT_EQ(drawn.back(), u"4.00");
    // Zooming far out and back: the value never moves.
    EXPECT_TRUE(compass->OnMouseWheel(-1, 100, 0, 0, 0));
    EXPECT_GE(compass->GetSpacing(), Compass::MIN_SPACING);
    EXPECT_LE(compass->GetSpacing(), Compass::MAX_SPACING);
    EXPECT_FLOAT_EQ(compass->GetValue(), 4.0f);
    EXPECT_EQ(Commands(), 0u) << "zooming changes no value";

    // Z resets the zoom and the value together and sends two commands. Nothing was sent before it,
    // so received[0] is the first of these.
    EXPECT_TRUE(compass->OnKeyDown('Z', 0, 0));
    EXPECT_EQ(compass->GetSpacing(), 100);
    EXPECT_EQ(compass->GetScale(), 1.0f);
    EXPECT_EQ(compass->GetValue(), 0.0f);
    EXPECT_EQ(Commands(), 2u);
    EXPECT_EQ(sink.received[0].part, Control::PART_COMPASS);
    EXPECT_EQ(sink.received[0].command, 5);
}

// With snapping on, an arrow goes to the next whole unit in its direction: 2.5 gives 2 or 3, and
// 2.0, already whole, moves on to 3. With snapping off, the step is 0.125.
TEST_F(CompassTest, ArrowsStepWithAndWithoutSnapping) {
    Compass* compass = Make();
    struct Case {
        float from;
        int32_t key;
        bool snapping;
        float to;
    } const cases[] = {
        {2.5f, KEY_LEFT_ARROW, true, 2.0f},     {2.5f, KEY_RIGHT_ARROW, true, 3.0f},
        {2.0f, KEY_RIGHT_ARROW, true, 3.0f},    {-2.5f, KEY_LEFT_ARROW, true, -3.0f},
        {0.0f, KEY_RIGHT_ARROW, false, 0.125f}, {0.0f, KEY_LEFT_ARROW, false, -0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        // The g key toggles snapping, so it is sent only when the state differs from what the case
        // wants.
        if (compass->IsSnapping() != c.snapping) compass->OnKeyDown('g', 0, 0);
        compass->SetPosition(c.from);
        // Counted after SetPosition, so that the difference covers the arrow key alone.
        const size_t before = Commands();
        EXPECT_TRUE(compass->OnKeyDown(c.key, 0, 0));
        EXPECT_FLOAT_EQ(compass->GetPosition(), c.to);
        EXPECT_EQ(Commands(), before + 1);
    }
    // A typed character that shares an arrow's number is no arrow.
    compass->SetPosition(1.0f);
    // The key kind is state of the window, not an argument of OnKeyDown, so it is set around the
    // call. Snapping is still off from the last case, so a real arrow would have moved the
    // position to 1.125.
    window->SetKeyKind(Window::KK_TYPED);
    compass->OnKeyDown(KEY_RIGHT_ARROW, 0, 0);
    window->SetKeyKind(Window::KK_NONE);
    EXPECT_EQ(compass->GetPosition(), 1.0f);
}

TEST_F(CompassTest, TypedDigitsSetTheValueAndMinusNegatesIt) {
    Compass* compass = Make();
    // The second point is handled and sends its two commands, but adds nothing to the text: five
    // keys make ten commands and the entry stays "12.5".
    for (int key : {'1', '2', '.', '5', '.'}) EXPECT_TRUE(compass->OnKeyDown(key, 0, 0));
    EXPECT_FLOAT_EQ(compass->GetValue(), 12.5f);
    EXPECT_EQ(compass->GetTypedText(), "12.5");
    EXPECT_EQ(Commands(), 10u) << "two commands for each typed character";
    EXPECT_TRUE(compass->OnKeyDown('-', 0, 0));
    EXPECT_FLOAT_EQ(compass->GetValue(), -12.5f);
    // Negating closes the entry, which is why the next character starts a new number instead of
    // extending 12.5.
    EXPECT_EQ(compass->GetTypedText(), "");
    EXPECT_EQ(Commands(), 12u);
    // A "." starts an entry as "0.".
    EXPECT_TRUE(compass->OnKeyDown('.', 0, 0));
    EXPECT_TRUE(compass->OnKeyDown('5', 0, 0));
    EXPECT_FLOAT_EQ(compass->GetValue(), 0.5f);
    // Not the active view: the key goes to the base handler and nothing changes.
    window->SetActiveView(nullptr);
    compass->OnKeyDown('7', 0, 0);
    EXPECT_FLOAT_EQ(compass->GetValue(), 0.5f);
}

TEST_F(CompassTest, PageHomeAndEndVisitTheMarks) {
    Compass* compass = Make();
    EXPECT_TRUE(compass->OnKeyDown(KEY_PAGE_DOWN, 0, 0));
    EXPECT_EQ(compass->GetValue(), 0.0f) << "no marks: key 0";
    // The map key identifies the mark and value is where it stands. Both are given the same number
    // here; a drag can make them differ.
    for (float key : {-10.0f, 5.0f, 30.0f}) compass->GetMarks()[key].value = key;
    // Each step starts from the value the one before it left, the first from 0, so the rows cannot
    // be reordered.
    struct Step {
        int32_t key;
        float to;
    } const steps[] = {
        {KEY_PAGE_DOWN, 5},    // 0 lies between -10 and 5: the upper
        {KEY_PAGE_DOWN, 30},   // on a mark: the next
        {KEY_PAGE_DOWN, -10},  // on the last: wraps to the first
        {KEY_PAGE_UP, 30},     // on the first: wraps to the last
        {KEY_PAGE_UP, 5},     {KEY_HOME, -10}, {KEY_END, 30},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(compass->OnKeyDown(s.key, 0, 0));
        EXPECT_FLOAT_EQ(compass->GetValue(), s.to) << s.key;
    }
    // Past the last mark, page up goes back to that mark, while page down wraps to the first.
    compass->SetPosition(100.0f);  // beyond the last
    compass->OnKeyDown(KEY_PAGE_UP, 0, 0);
    EXPECT_FLOAT_EQ(compass->GetValue(), 30.0f);
    compass->SetPosition(100.0f);
    compass->OnKeyDown(KEY_PAGE_DOWN, 0, 0);
    EXPECT_FLOAT_EQ(compass->GetValue(), -10.0f);
}

TEST_F(CompassTest, DraggingTheTapePansTheValue) {
    Compass* compass = Make(200);
    EXPECT_TRUE(compass->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 100, 20, 0));
    EXPECT_TRUE(compass->IsTracking());
    EXPECT_TRUE(compass->OnMouseMotion(0, 50, 20, 0));  // 50 pixels left: +5 units
    EXPECT_FLOAT_EQ(compass->GetValue(), 5.0f);
    EXPECT_TRUE(compass->OnMouseMotion(0, 50, 20, 0));
    EXPECT_EQ(Commands(), 1u) << "an unchanged value sends nothing";
    EXPECT_TRUE(compass->OnMouseMotion(0, 300, 20, 0));  // outside, still tracking
    // 300 is 200 pixels right of the press at 100, so the value is 20 units below the 0 it started
    // from.
    EXPECT_FLOAT_EQ(compass->GetValue(), -20.0f);
    EXPECT_TRUE(compass->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 300, 20, 0));
    EXPECT_FALSE(compass->IsTracking());
    // The same point was handled during the drag; once the button is up, a motion outside the
    // compass is refused.
    EXPECT_FALSE(compass->OnMouseMotion(0, 300, 20, 0));
}

TEST_F(CompassTest, MarkDroppedOnAnotherMarkReplacesIt) {
    Compass* compass = Make(200);
    compass->GetMarks()[0.0f] = CompassMark{0.0f, ColorRGBA(1, 0, 0, 1), {}, false};
    compass->GetMarks()[5.0f] = CompassMark{5.0f, ColorRGBA(0, 0, 1, 1), {}, false};
    Draw(*compass);
    // The needle (value 0) is at column 100; 5 units are 50 pixels right.
    ASSERT_EQ(compass->GetVisibleMarks().size(), 2u);
    // The visible marks are keyed by column, one less than the computed 100 and 150.
    EXPECT_TRUE(compass->GetVisibleMarks().count(99));
    EXPECT_TRUE(compass->GetVisibleMarks().count(149));
    EXPECT_TRUE(compass->OnMouseMotion(0, 150, 5, 0));
    ASSERT_TRUE(compass->HasHoveredMark());
    EXPECT_EQ(compass->GetHoveredKey(), 5.0f);
    EXPECT_EQ(compass->GetCursorType(), 2);
    EXPECT_TRUE(compass->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 150, 5, 0));
    EXPECT_TRUE(compass->OnMouseMotion(0, 120, 5, 0));
    // Column 120 is 20 pixels right of the needle, hence 2 units. During the drag only the value
    // changes; the mark is still filed under its old key, 5.
    EXPECT_EQ(compass->GetMarks().at(5.0f).value, 2.0f);
    EXPECT_FALSE(compass->IsMergePreview());
    EXPECT_TRUE(compass->OnMouseMotion(0, 100, 5, 0));
    EXPECT_TRUE(compass->IsMergePreview());
    // The preview colour joins the red of one mark with the blue of the other.
    EXPECT_EQ(compass->GetMergeColor(), ColorRGBA(1, 0, 1, 1));
    EXPECT_TRUE(compass->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 100, 5, 0));
    // The drop leaves one entry, under the key of the mark that was hit but with the blue of the
    // dragged one.
    ASSERT_EQ(compass->GetMarks().size(), 1u);
    EXPECT_EQ(compass->GetMarks().begin()->first, 0.0f);
    EXPECT_EQ(compass->GetMarks().begin()->second.color, ColorRGBA(0, 0, 1, 1));
    EXPECT_EQ(Commands(), 1u);
    EXPECT_EQ(compass->GetValue(), 0.0f) << "a mark drag leaves the needle";
}

TEST_F(CompassTest, SetSizeSetsOnlyTheFiveMetrics) {
    Compass* compass = Make();
    // Kinds 1, 8 and -1 must be ignored: 1 still reads 0 afterwards, and the other two only have
    // to do no harm to the five real metrics.
    for (int32_t kind : {0, 1, 4, 5, 6, 7, 8, -1}) compass->SetSize(kind, 33);
    for (int32_t kind : {0, 4, 5, 6, 7}) EXPECT_EQ(compass->GetMetric(kind), 33) << kind;
    EXPECT_EQ(compass->GetMetric(1), 0);
}

}  // namespace
}  // namespace QOR
