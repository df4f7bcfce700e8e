// The setting of the control tests: the view-test window with one control in it, a message
// sink that writes down the commands it receives, and a script of pointer and key events
// played on the control with the view state expected after each.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ViewTestFixture.h"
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
