// The input handlers of the 3D view: tool drags, tracking modes, the wheel, keys and the
// tracking timer.
#include "navigation/SpatialView.h"

#include <cmath>

#include "platform/KeyCodes.h"
#include "ui/Application.h"
#include "ui/RenderWindow.h"
#include "ui/TimerService.h"

namespace QOR {

using namespace Platform;

namespace {

constexpr int32_t KEY_EXPOSURE_UP = '1';
constexpr int32_t KEY_EXPOSURE_DOWN = '2';
// Key codes are compared exactly, so help needs the code of the capital letter, while gravity and
// the next mode need the small ones. The other case of each letter goes on to the navigator's key
// bindings.
constexpr int32_t KEY_HELP = 'H';
constexpr int32_t KEY_GRAVITY = 'f';
constexpr int32_t KEY_NEXT_MODE = 'n';
constexpr float EXPOSURE_STEP = 0.05f;
constexpr int32_t WHEEL_STEP = 50;
// Codes from here on are special keys (arrows, Escape, page keys) unless the window says the
// key was typed: a typed character of the same code is an ordinary key.
constexpr int32_t FIRST_SPECIAL_CODE = 0x80;

}  // namespace

// Without a navigator nothing moves and no render is requested. The motion handlers pass dy
// already flipped, so a positive value means the pointer went up.
void SpatialView::ApplyTool(int tool, int32_t dx, int32_t dy) {
    if (!m_navigator) return;
    m_navigator->UseTool(tool, dx, dy, false, nullptr, 1.0f);
    RequestRender(true);
}

// The last known position is filled in first and remains the answer when there is no window to
// ask.
void SpatialView::ReadCursor(int32_t& x, int32_t& y) const {
    x = m_lastCursor[0];
    y = m_lastCursor[1];
    if (RenderWindow* window = GetWindow()) window->GetMouse(x, y);
}

void SpatialView::MoveCursorTo(int32_t x, int32_t y) {
    if (RenderWindow* window = GetWindow()) window->SetCursorPosition(x, y);
}

// Puts the cursor back where tracking began and gives up the window's track view, but only if this
// view holds it, so that another view's tracking is left alone. The drag fields are not touched;
// StopDrag clears those.
void SpatialView::EndTracking() {
    MoveCursorTo(m_savedCursor[0], m_savedCursor[1]);
    if (RenderWindow* window = GetWindow())
        if (window->GetTrackView() == this) window->SetTrackView(nullptr);
    if (m_trackingTimer) TimerService::KillTimer(this, m_trackingTimer);
    m_trackingTool = -1;
}

// Unlike EndTracking this leaves the tracking timer running, because in NM_USER mode the timer
// also serves held keys, which must go on working after a drag with the mouse has ended.
void SpatialView::StopDrag() {
    m_trackingTool = -1;
    MoveCursorTo(m_savedCursor[0], m_savedCursor[1]);
    if (RenderWindow* window = GetWindow())
        if (window->GetTrackView() == this) window->SetTrackView(nullptr);
    m_dragTool = -1;
    m_dragging = false;
    m_pointerCaptured = false;
}

bool SpatialView::AcceptsUntrackedRelease() const { return m_dragging; }

bool SpatialView::ReleasesAllButtons() const { return m_dragging; }

bool SpatialView::EscapesOnRelease() const {
    return m_navigationMode == Navigator::NM_FPS || m_navigationMode == Navigator::NM_BLACKBOARD;
}

bool SpatialView::OnMouseMotion(int32_t buttons, int32_t x, int32_t y, int32_t modifiers) {
    m_lastEventHandled = false;
    // Once a drag or a tracking mode runs, motion counts even outside the view; otherwise only
    // points inside it do.
    if (!ContainsWindowPoint(x, y) && !m_dragging && m_trackingTool < 0) return false;
    if (m_dragging && m_dragTool >= 0) {
        if (x != m_lastCursor[0] || y != m_lastCursor[1]) {
            // Each movement is measured from the anchor in m_lastCursor, and the cursor is then
            // put back there, so a drag is not stopped by the edge of the screen. With the anchor
            // at (300, 200), an event at (304, 195) gives the tool 4 and 5. An event at the anchor
            // itself applies nothing.
            ApplyTool(m_dragTool, x - m_lastCursor[0], m_lastCursor[1] - y);
            MoveCursorTo(m_lastCursor[0], m_lastCursor[1]);
        }
        m_lastEventHandled = true;
        return true;
    }
    RenderWindow* window = GetWindow();
    // The view under the pointer takes the wheel.
    if (window) window->SetWheelView(this);
    if (m_trackingTool < 0) {
        if (View::OnMouseMotion(buttons, x, y, modifiers)) {
            m_lastEventHandled = true;
            return true;
        }
        if (window) window->SetActiveView(this);
        return IsPresentationMode();
    }
    if (x != m_lastCursor[0] || y != m_lastCursor[1]) {
        // In blackboard mode the cursor moves freely and is not put back. Only its local position
        // is stored here; OnTimerEvent turns that position into movement, which therefore
        // continues while the mouse rests.
        if (m_navigationMode == Navigator::NM_BLACKBOARD) {
            int32_t lx = x, ly = y;
            WindowToLocal(lx, ly, true);
            m_blackboardCursor[0] = float(lx);
            m_blackboardCursor[1] = float(ly);
        } else {
            ApplyTool(m_trackingTool, x - m_lastCursor[0], m_lastCursor[1] - y);
            MoveCursorTo(m_lastCursor[0], m_lastCursor[1]);
        }
    }
    if (window) window->SetActiveView(this);
    m_lastEventHandled = true;
    return true;
}

bool SpatialView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                               int32_t modifiers) {
    m_lastEventHandled = false;
    // While dragging, a click outside the view is still processed, so that the release which ends
    // the drag is not lost.
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y)) && !m_dragging) return false;
    if (m_navigator) {
        int tool = -1, action = 0;
        bool positive = false;
        // A mouse button can be bound like a key. Such a binding comes before shortcuts and drags,
        // and the button number travels through the key handlers as the key code.
        if (m_navigator->HasKeyBinding(button, m_navigationMode, tool, action, positive))
            return state == MOUSE_UP ? OnKeyUp(button, x, y) : OnKeyDown(button, x, y);
    }
    if (m_navigator &&
        (m_navigationMode == Navigator::NM_ICON || m_navigationMode == Navigator::NM_USER)) {
        const int tool = m_navigator->HasButtonShortcut(m_navigationMode, button, modifiers);
        // During a captured drag a press of another button is swallowed, unless it stands for the
        // tool being dragged, so a second button cannot change the tool halfway.
        if (m_pointerCaptured && m_dragging && state != MOUSE_UP &&
            (tool < 0 || tool != m_dragTool) && !m_navigator->HasButton(button, m_dragTool)) {
            m_lastEventHandled = true;
            return true;
        }
        if (!m_dragging) m_dragTool = tool;
    }
    if (m_dragTool >= 0) {
        if (state == MOUSE_UP) {
            if (m_dragging && m_pointerCaptured)
                StopDrag();
            else
                m_dragTool = -1;
            m_lastEventHandled = true;
            return true;
        }
        // Ending the tracking has to come before the assignments below, since EndTracking moves
        // the cursor to the old m_savedCursor.
        if (m_trackingTool >= 0 && !m_dragging) EndTracking();
        DisarmDrag();
        m_savedCursor[0] = m_lastCursor[0] = x;
        m_savedCursor[1] = m_lastCursor[1] = y;
        if (RenderWindow* window = GetWindow()) window->SetTrackView(this, true);
        m_dragging = true;
        m_pointerCaptured = true;
        // Any value from 0 up marks the pointer as tracked. OnMouseMotion looks at the drag first,
        // so during a drag it uses m_dragTool and not this number.
        m_trackingTool = 0;
        m_lastEventHandled = true;
        return true;
    }
    if (button == MOUSE_LEFT_BUTTON) {
        if (state == MOUSE_UP && m_dragging) {
            MoveCursorTo(m_savedCursor[0], m_savedCursor[1]);
            m_dragging = false;
            m_dragTool = -1;
            m_lastEventHandled = true;
            return true;
        }
        if (state != MOUSE_UP && !m_dragging && !m_pointerCaptured &&
            View::OnMouseClick(button, state, x, y, modifiers)) {
            m_lastEventHandled = true;
            return true;
        }
    }
    return IsPresentationMode();
}

bool SpatialView::OnMouseWheel(int32_t direction, int32_t notches, int32_t, int32_t, int32_t) {
    m_lastEventHandled = false;
    const int tool = m_navigator ? m_navigator->GetWheelTool(m_navigationMode) : -1;
    if (tool < 0) return false;
    // The wheel acts as a horizontal movement of the tool: direction 1 with 2 notches gives 1 * 2
    // * 50 = 100.
    ApplyTool(tool, direction * notches * WHEEL_STEP, 0);
    m_lastEventHandled = true;
    return true;
}

// A typed character with code 0xE9 lies above 0x80 and would otherwise be taken for a special key.
// Without a window the code counts as a special key.
bool SpatialView::IsTypedSpecialCode(int32_t key) const {
    const RenderWindow* window = GetWindow();
    return key >= FIRST_SPECIAL_CODE && window && window->IsTypedKey();
}

bool SpatialView::HandleKeyBinding(int32_t key, bool down) {
    if (IsTypedSpecialCode(key)) return false;
    int tool = -1, action = 0;
    bool positive = false;
    if (!m_navigator || !m_navigator->HasKeyBinding(key, m_navigationMode, tool, action, positive))
        return false;
    // Outside NM_ICON a key only records its pressed or released state, and OnTimerEvent moves the
    // tools for as long as it is held. In NM_ICON each press makes one step at once, for example
    // (0, -1) for a negative AT_ACTION_B binding, and the release is consumed without effect.
    if (m_navigationMode != Navigator::NM_ICON) {
        m_navigator->SetToolKeyState(tool, action, positive, down);
    } else if (down) {
        const int32_t step = positive ? 1 : -1;
        m_navigator->UseTool(tool, action == Navigator::AT_ACTION_A ? step : 0,
                             action == Navigator::AT_ACTION_B ? step : 0, true, nullptr, 1.0f);
        RequestRender(true);
    }
    return true;
}

bool SpatialView::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    m_lastEventHandled = true;
    if (IsTypedSpecialCode(key)) {
        m_lastEventHandled = false;
        return IsPresentationMode();
    }
    if (key == KEY_ESCAPE && m_navigationMode != Navigator::NM_ICON) {
        // SetNavigationMode ends tracking only when it leaves the FPS or blackboard mode, so a
        // drag in NM_USER has to be stopped here first.
        if (m_navigationMode == Navigator::NM_USER && m_dragging) {
            StopDrag();
            if (m_trackingTimer) TimerService::KillTimer(this, m_trackingTimer);
        }
        SetNavigationMode(Navigator::NM_ICON);
        return true;
    }
    switch (key) {
        case KEY_SPACE:
            if (m_navigator && m_navigator->GetGravity(nullptr, nullptr)) m_navigator->Jump();
            return true;
        case KEY_EXPOSURE_UP:
        case KEY_EXPOSURE_DOWN:
            m_hdrExposure += key == KEY_EXPOSURE_UP ? EXPOSURE_STEP : -EXPOSURE_STEP;
            RequestRender(false);
            return true;
        case KEY_HELP:
            ShowHelp(!m_helpShown);
            return true;
        case KEY_GRAVITY:
            if (m_navigator) {
                Plane3f plane;
                float acceleration = 0.0f;
                // The plane and acceleration are read and handed back unchanged, so only the on or
                // off state flips.
                const bool on = m_navigator->GetGravity(&plane, &acceleration);
                m_navigator->SetGravity(!on, plane, acceleration, -1.0f);
                RefreshHelpText();
            }
            return true;
        case KEY_NEXT_MODE:
            if (m_navigator && !m_dragging && !m_transitionActive) {
                // Tries the other modes in turn, wrapping round: from mode 2 of four the order is
                // 3, 0, 1. If none is supported, the current mode stays.
                for (int step = 1; step < Navigator::NM_QUANTITY; ++step) {
                    const int mode = (m_navigationMode + step) % Navigator::NM_QUANTITY;
                    if (m_navigator->SupportsNavigationMode(mode)) {
                        SetNavigationMode(mode);
                        break;
                    }
                }
            }
            return true;
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN:
            if (!m_navigators.empty()) {
                const int count = int(m_navigators.size());
                int index = 0;
                for (int i = 0; i < count; ++i)
                    if (m_navigators[i].serial == m_currentSerial) index = i;
                // Adding count - 1 steps back without a negative remainder: with 3 navigators,
                // page up from index 0 gives (0 + 2) % 3 = 2.
                index = (index + (key == KEY_PAGE_DOWN ? 1 : count - 1)) % count;
                SelectNavigatorAt(index);
            }
            RequestRender(true);
            return true;
        default:
            break;
    }
    (void)x, (void)y;
    // Keys taken by the switch have returned by now, so a navigator's binding on one of them is
    // not consulted when it is pressed.
    if (HandleKeyBinding(key, true)) return true;
    m_lastEventHandled = false;
    return IsPresentationMode();
}

bool SpatialView::OnKeyUp(int32_t key, int32_t, int32_t) {
    m_lastEventHandled = HandleKeyBinding(key, false);
    return m_lastEventHandled || IsPresentationMode();
}

void SpatialView::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    if (timerId == 0 || timerId != m_trackingTimer || !m_navigator) {
        View::OnTimerEvent(elapsedMilliseconds, timerId);
        return;
    }
    // The timer rests while the tools run, so a slow step does not pile up further ticks. Its id
    // is tested again before resuming, since an id cleared in the meantime must not be resumed.
    TimerService::SuspendTimer(this, m_trackingTimer);
    int32_t modifiers = 0;
    if (Application* application = Application::Get()) modifiers = application->GetKeyModifiers();
    bool moved = m_navigator->UseActiveKeyTools(
        m_navigationMode, (modifiers & Navigator::KEY_SHIFT) != 0,
        (modifiers & Navigator::KEY_CONTROL) != 0, m_scene, float(elapsedMilliseconds));
    if (m_navigationMode == Navigator::NM_BLACKBOARD && m_trackingTool >= 0) {
        // The rectangle carries two things for SampleAxisMap: its origin is the stored cursor
        // rounded to whole pixels, 12.5 becoming 13, and its size is that of the view.
        const Rectangle sample(int32_t(std::floor(m_blackboardCursor[0] + 0.5f)),
                               int32_t(std::floor(m_blackboardCursor[1] + 0.5f)), m_rect.width,
                               m_rect.height);
        const Vector2f weights = m_navigator->SampleAxisMap(sample);
        if (weights.x != 0.0f || weights.y != 0.0f) {
            m_navigator->UseTool(m_trackingTool, int32_t(weights.x), int32_t(weights.y), false,
                                 nullptr, 1.0f);
            moved = true;
        }
    }
    if (moved) RequestRender(true);
    if (m_trackingTimer) TimerService::ResumeTimer(this, m_trackingTimer);
}

}  // namespace QOR
