// The setting of the control tests: the view-test window with one control in it, a message
// sink that writes down the commands it receives, and a script of pointer and key events
// played on the control with the view state expected after each.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ViewTestFixture.h"
#include "system/System.h"
#include "ui/Control.h"

namespace QOR::Test {

// A message sink that writes down what it receives.
class CommandSink : public EventHandler {
public:
    void OnControlCommand(View* control, int32_t part, int32_t command) override {
        received.push_back({control, part, command});
    }
    struct Command {
        View* control;
        int32_t part, command;
        bool operator==(const Command&) const = default;
    };
    std::vector<Command> received;
};

// One event of a script: a press, release or double click of a mouse button, a motion or a
// key, at (x, y) in window coordinates; state: the control's view state afterwards.
struct ControlEvent {
    enum Kind {
        PRESS,
        RELEASE,
        DOUBLE,
        MOVE,
        KEY
    } kind;
    int32_t x, y;
    int32_t state;
    int32_t button = View::MOUSE_LEFT_BUTTON;  // the key's code for KEY
};

inline constexpr ControlEvent::Kind PRESS = ControlEvent::PRESS, RELEASE = ControlEvent::RELEASE,
                                    DOUBLE = ControlEvent::DOUBLE, MOVE = ControlEvent::MOVE,
                                    KEY = ControlEvent::KEY;

// Every UTF-16 unit is 10 pixels wide, lines are 12 high with a descent of 2; the texts drawn
// are kept.
class TextRecordingRenderer : public StyleRenderer {
public:
    struct Text {
        int x, y;
        std::u16string text;
    };
    std::vector<Text> Texts;

    Vector3f GetTextExtentW(Font*, const char16_t* text, std::vector<float>* advances) override {
        const std::u16string s(text);
        if (advances) advances->assign(s.size(), 10.0f);
        return Vector3f(10.0f * float(s.size()), 0.0f, 12.0f);
    }
    Vector3f GetTextExtentA(Font*, const char* text, std::vector<float>* advances) override {
        return GetTextExtentW(nullptr, Utf8ToWide(text).c_str(), advances);
    }
    Vector3f GetFontHeight(Font*) override { return Vector3f(12.0f, -2.0f, 10.0f); }
    void DrawTextW(int x, int y, const ColorRGBA&, const char16_t* text, Font*, bool) override {
        Texts.push_back({x, y, text});
    }
};

class ControlTest : public ViewWindowTest {
protected:
    // Adds the control to the window and makes the sink its message sink.
    template <class C> C* Add(C* control) {
        EXPECT_TRUE(window->AddChild(control));
        control->SetMessageSink(&sink);
        return control;
    }
    // Plays the events on the control; the answers, in order.
    std::vector<bool> Play(Control& control, const std::vector<ControlEvent>& events) {
        std::vector<bool> answers;
        for (size_t i = 0; i < events.size(); ++i) {
            const ControlEvent& e = events[i];
            SCOPED_TRACE(testing::Message() << "event " << i);
            bool answer = false;
            switch (e.kind) {
                case ControlEvent::PRESS:
                    answer = control.OnMouseClick(e.button, View::MOUSE_DOWN, e.x, e.y, 0);
                    break;
                case ControlEvent::RELEASE:
                    answer = control.OnMouseClick(e.button, View::MOUSE_UP, e.x, e.y, 0);
                    break;
                case ControlEvent::DOUBLE:
                    answer = control.OnMouseClick(e.button, 2, e.x, e.y, 0);
                    break;
                case ControlEvent::MOVE:
                    answer = control.OnMouseMotion(0, e.x, e.y, 0);
                    break;
                case ControlEvent::KEY:
                    answer = control.OnKeyDown(e.button, e.x, e.y);
                    break;
            }
            answers.push_back(answer);
            EXPECT_EQ(control.GetViewState(), e.state);
        }
        return answers;
    }
    size_t Commands() const { return sink.received.size(); }

    CommandSink sink;
};

}  // namespace QOR::Test
