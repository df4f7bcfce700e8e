// Sliders: presses on the place, drags of the bar, SetValue over normal and reversed
// ranges, whole-number snapping, the command only for the user's changes, and the
// degenerate sliders (equal bounds, an integer range under one unit, a bar filling the
// slider) that stay put instead of dividing by zero.
#include "ui/Slider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ControlTestFixture.h"
#include "ui/Style.h"

namespace QOR {
namespace {

class SliderTest : public Test::ControlTest {
protected:
    // 112 x 20 at (10, 10): the 12-pixel bar travels 100 pixels.
    Slider* Make(float a, float b, bool integer) {
        Slider* slider =
            Add(new Slider(window.Get(), "s", Rectangle(10, 10, 112, 20), {0, 0, 0, 1}, 3));
        slider->Setup(a, b, integer, false);
        Frame();
        return slider;
    }
    static float Value(const Slider& slider) {
        float value = 0;
        slider.GetValue(value);
        return value;
    }
    void Press(Slider& slider, int32_t x) {
        EXPECT_TRUE(slider.OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, x, 20, 0));
        EXPECT_TRUE(slider.OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, x, 20, 0));
        Frame();
    }
};

TEST_F(SliderTest, PressesOnThePlaceStepTheValue) {
    struct Case {
        float a, b;
        bool integer;
        std::vector<float> after;  // the value after each press beyond the bar
        float back;                // after a press before the bar
    };
    const Case cases[] = {
        {0, 10, true, {1, 2, 3}, 2},
        {0, 1, false, {0.1f, 0.2f, 0.3f}, 0.2f},
        {10, 0, true, {9, 8, 7}, 8},
        {0, 2, true, {1, 2, 2}, 1},  // at the end a press still sends the command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        sink.received.clear();
        Slider* slider = Make(c.a, c.b, c.integer);
        for (float expected : c.after) {
            Press(*slider, 118);
            EXPECT_NEAR(Value(*slider), expected, 1e-5f);
        }
        EXPECT_EQ(Commands(), c.after.size());
        Press(*slider, 10);
        EXPECT_NEAR(Value(*slider), c.back, 1e-5f);
        slider->Hide();
    }
    ASSERT_FALSE(sink.received.empty());
    EXPECT_EQ(sink.received[0].part, Control::PART_SLIDER);
    EXPECT_EQ(sink.received[0].command, 3);
}

TEST_F(SliderTest, SetValueMapsTheRangeAndSnapsWholeValues) {
    Slider* slider = Make(10, 0, false);
    slider->SetValue(3);
    EXPECT_NEAR(slider->GetPosition(), 0.7f, 1e-6f);
    EXPECT_EQ(slider->GetBarRect().x, 10 + 70);
    slider->SetValue(11);
    EXPECT_NEAR(Value(*slider), 3.0f, 1e-6f) << "outside the range: ignored";

    slider->Setup(-5, 5, true, false);
    slider->SetValue(-2.3f);
    EXPECT_EQ(Value(*slider), -2.0f);
    EXPECT_NEAR(slider->GetPosition(), 0.3f, 1e-6f);
    slider->SetValue(-2.5f);
    EXPECT_EQ(Value(*slider), -3.0f) << "halfway goes towards valueA";
    EXPECT_EQ(Commands(), 0u) << "SetValue and Setup send nothing";
}

TEST_F(SliderTest, DraggingTheBarSendsOnceForEachChange) {
    Slider* slider = Make(0, 10, true);
    EXPECT_TRUE(slider->OnMouseMotion(0, 15, 20, 0));
    EXPECT_EQ(slider->GetViewState(), Style::VS_HOVER);
    EXPECT_TRUE(slider->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 15, 20, 0));
    EXPECT_TRUE(slider->IsPressed());
    EXPECT_EQ(window->GetTrackView(), slider);
    // One unit is 10 pixels; the anchor runs half a unit ahead after each change.
    const struct {
        int32_t x;
        float value;
        size_t commands;
    } moves[] = {{21, 1, 1}, {24, 1, 1}, {31, 1, 1}, {32, 2, 2}, {200, 10, 3}, {115, 1, 4}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.x);
        EXPECT_TRUE(slider->OnMouseMotion(0, m.x, 20, 0));
        EXPECT_EQ(Value(*slider), m.value);
        EXPECT_EQ(Commands(), m.commands);
    }
    EXPECT_EQ(slider->GetViewState(), Style::VS_DOWN);
    EXPECT_TRUE(slider->OnMouseMotion(0, 140, 90, 0));
    EXPECT_EQ(Value(*slider), 4.0f);
    EXPECT_EQ(Commands(), 5u);
    EXPECT_EQ(slider->GetViewState(), Style::VS_DEFAULT) << "dragged outside";
    EXPECT_TRUE(slider->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 140, 90, 0));
    EXPECT_FALSE(slider->IsPressed());
}

TEST_F(SliderTest, DegenerateSlidersStayAtTheStart) {
    struct Case {
        const char* name;
        float a, b;
        bool integer;
        int32_t barLength;
    };
    const Case cases[] = {
        {"equal bounds", 3, 3, false, 12},
        {"equal whole bounds", 3, 3, true, 12},
        {"integer range under one unit", 0, 0.5f, true, 12},
        {"a bar filling the slider", 0, 10, true, 112},
        {"a bar longer than the slider", 0, 1, false, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slider* slider = Make(c.a, c.b, c.integer);
        slider->SetSize(View::VP_BAR, c.barLength);
        slider->Fit(Rectangle(0, 0, 200, 100));
        slider->SetValue(c.a);
        Frame();
        int32_t step = -1;
        EXPECT_FALSE(slider->ApplyPosition(step));
        EXPECT_EQ(step, 0);
        Press(*slider, 121);
        // Drag the bar from its start far to the end.
        slider->OnMouseMotion(0, 12, 20, 0);
        slider->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_DOWN, 12, 20, 0);
        slider->OnMouseMotion(0, 300, 20, 0);
        slider->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 300, 20, 0);
        const float value = Value(*slider);
        EXPECT_FALSE(std::isnan(value));
        EXPECT_FALSE(std::isnan(slider->GetPosition()));
        if (c.barLength < 112) {
            EXPECT_EQ(slider->GetPosition(), 0.0f);
            EXPECT_EQ(value, c.a);
        } else {
            EXPECT_EQ(slider->GetBarRect().x, 10) << "no travel, the drag moves nothing";
        }
        slider->Hide();
    }
}

}  // namespace
}  // namespace QOR
