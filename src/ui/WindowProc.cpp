/*
 * Turns the native messages of each window into calls on its Window object. WindowProc finds the
 * object through a handle map, which BindWindowHandle fills and UnbindWindowHandle empties, holds
 * it for the length of the call and passes the message to a helper for its kind. The helpers
 * translate codes, coordinates and modifiers, and settle what the views should not see, such as
 * presses on the menu bar. Some state outlasts a message: the window that last had the pointer,
 * whether Alt was pressed alone, and the wheel turn each window has not used yet.
 */
#include "ui/WindowProc.h"

#include <cstdlib>
#include <map>

#include "platform/KeyCodes.h"
#include "platform/MessageQueue.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "ui/Application.h"
#include "ui/PrivateMessage.h"
#include "ui/RenderWindow.h"
#include "ui/TimerService.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace QOR {

namespace {

using namespace Platform;

constexpr int32_t MOUSE_LEFT_BUTTON = 1;
constexpr int32_t MOUSE_RIGHT_BUTTON = 2;
constexpr int32_t MOUSE_MIDDLE_BUTTON = 16;
constexpr int32_t MOUSE_UP = 0;
constexpr int32_t MOUSE_DOWN = 1;
constexpr int32_t MOUSE_DOUBLECLICK = 2;
// The wheel movement that counts as one notch; smaller turns add up in Wheel.
constexpr int32_t WHEEL_NOTCH = 120;

// The map is allocated once and never destroyed, so handles can still be looked up or unbound
// while static objects are being destroyed at exit. It holds plain pointers and does not own the
// windows.
std::map<WindowHandle, Window*>& Handles() {
    static auto* handles = new std::map<WindowHandle, Window*>;
    return *handles;
}

// The window that last received motion without mouse capture. Motion uses it to notice that the
// pointer has changed windows, and unbinding that window's handle resets it.
Window* g_lastMotion = nullptr;

int32_t Modifiers() {
    Application* application = Application::Get();
    return application ? application->GetKeyModifiers() : GetWindowSystem().GetKeyModifiers();
}

// The cursor in the window's client coordinates (0, 0 when unknown).
void CursorInWindow(Window& window, int32_t& x, int32_t& y) {
    x = 0;
    y = 0;
    int32_t sx = 0, sy = 0;
    if (!GetWindowSystem().GetCursorPosition(sx, sy)) return;
    // The position is converted in place; if that fails, x and y keep the zeros set above.
    if (window.ScreenToWindow(sx, sy)) {
        x = sx;
        y = sy;
    }
}

// Keeps the low 32 bits with their sign, so a coordinate left of or above the client area survives
// the unsigned parameter: 0xFFFFFFFFFFFFFFFB gives -5.
int32_t Low(uint64_t first) { return static_cast<int32_t>(static_cast<int64_t>(first)); }

// Reports the new position, then repaints if less of the window lies off the screen than after the
// last move, because the part that came back needs drawing. Under OpenGL this check is left out
// without a renderer or with an RV_ATI one.
void Move(Window& window, int32_t x, int32_t y) {
    window.OnMove(x, y);
    Renderer* renderer = window.GetRenderer();
    if (Renderer::GetCurrentAPI() == RA_OPENGL && (!renderer || renderer->GetVendor() == RV_ATI)) {
        return;
    }
    NativeWindow& native = *window.GetNativeWindow();
    Rectangle area(x, y, window.GetRect().width, window.GetRect().height);
    // The union of window and screen exceeds the screen by the part outside it. On a screen 1920
    // wide, a window 800 wide at x 1500 reaches 2300, an overhang of 380; moved to 1300 it
    // overhangs by 180, which is less, so it is repainted.
    area.Union(Rectangle(native.screenX, native.screenY, native.screenWidth, native.screenHeight));
    const int32_t overhangWidth = area.width - native.screenWidth;
    const int32_t overhangHeight = area.height - native.screenHeight;
    if (overhangWidth < native.overhangWidth || overhangHeight < native.overhangHeight) {
        window.Invalidate(nullptr, true);
    }
    native.overhangWidth = overhangWidth;
    native.overhangHeight = overhangHeight;
}

void Activate(Window& window, bool active, bool minimized) {
    NativeWindow& native = *window.GetNativeWindow();
    if (!active) {
        // Button reads this flag to drop a press that arrives while the window is inactive.
        native.active = false;
        if (minimized && !window.IsMinimized()) window.OnMinimize();
        window.OnDeactivate();
        return;
    }
    native.active = true;
    window.OnActivate();
    // An activation flagged as minimized is a restore only if the window was marked minimized, and
    // a quitting window is left as it is.
    if (minimized && window.IsMinimized() && !window.IsQuitting()) window.OnRestore();
    if (window.GetWindowType() != Window::TYPE_FLOATING && !window.IsHidden()) window.EnableMenus();
}

// The program became active or another one did: a visible document window shows the open
// palettes again or hides them.
void ActivateApplication(Window& window, bool active) {
    if (window.GetWindowType() != Window::TYPE_DOCUMENT || window.IsHidden()) return;
    Application* application = Application::Get();
    if (application) {
        for (Window* other : application->GetWindowList()) {
            // Close clears the open flag of a palette, so one that was closed is not brought back
            // when the program becomes active again.
            if (other->GetWindowType() != Window::TYPE_FLOATING || !other->IsFloatingOpen()) {
                continue;
            }
            if (active && other->IsHidden()) other->Show();
            if (!active && !other->IsHidden()) other->Hide();
        }
    }
    if (active) window.EnableMenus();
}

// A new client size: the window's minimum and ConstrainSize have their say before the
// window takes it.
void Size(Window& window, int32_t width, int32_t height) {
    // A size the window already has, or one for a quitting window, skips the limits but still
    // reaches OnResize. With a minimum of 400 by 300, a new size of 350 by 500 becomes 400 by 500,
    // and both Resize and OnResize get that.
    if (!window.IsQuitting() &&
        (width != window.GetRect().width || height != window.GetRect().height)) {
        Rectangle proposed(window.GetRect().x, window.GetRect().y, width, height);
        bool changed = false;
        if (window.GetMinimumWidth() > 0 && proposed.width < window.GetMinimumWidth()) {
            proposed.width = window.GetMinimumWidth();
            changed = true;
        }
        if (window.GetMinimumHeight() > 0 && proposed.height < window.GetMinimumHeight()) {
            proposed.height = window.GetMinimumHeight();
            changed = true;
        }
        if (window.ConstrainSize(proposed)) changed = true;
        // A limited size that is empty in either direction is ignored, and the window takes the
        // size it was given.
        if (changed && proposed.width > 0 && proposed.height > 0) {
            if (proposed.x != window.GetRect().x || proposed.y != window.GetRect().y) {
                window.Move(proposed.x, proposed.y);
            }
            if (proposed.width != width || proposed.height != height) {
                window.Resize(proposed.width, proposed.height);
            }
            width = proposed.width;
            height = proposed.height;
        }
    }
    window.OnResize(width, height);
}

// Floating and tool windows are only hidden, so they can be shown again; other types are removed
// from the application. A floating window also loses its open flag and notifies its parent by a
// command.
int64_t Close(Window& window) {
    switch (window.GetWindowType()) {
        case Window::TYPE_FLOATING:
            window.SetFloatingOpen(false);
            if (!window.IsHidden()) window.Hide();
            if (Window* parent = window.GetParentWindow()) {
                parent->PostCommand(Window::CMD_CHILD_NOTIFICATION);
            }
            return 0;
        case Window::TYPE_TOOL:
            if (!window.IsHidden()) window.Hide();
            return 0;
        default:
            break;
    }
    Application* application = Application::Get();
    if (application) application->RemoveWindow(&window);
    return 0;
}

void OnSystemCommand(Window& window, uint64_t command) {
    // The low four bits are not part of the command, so a code that differs from SC_MAXIMIZE only
    // there still maximizes.
    switch (command & ~uint64_t{0xF}) {
        case SC_MINIMIZE:
            window.OnMinimize();
            break;
        case SC_MAXIMIZE:
            window.OnMaximize();
            break;
        case SC_RESTORE:
            window.ClearZoomed();
            break;
        default:
            break;
    }
}

// Frames presented so far, compared before and after drawing to tell whether the client showed
// one. A window that is not a RenderWindow gives 0 both times, so it counts as having shown
// nothing.
uint64_t PresentedFrames(Window& window) {
    const auto* render = dynamic_cast<RenderWindow*>(&window);
    return render ? render->GetPresentedFrames() : 0;
}

void Paint(Window& window) {
    // Validated before drawing, so that an invalidation made during the drawing still leads to
    // another paint.
    GetWindowSystem().ValidateWindow(window.GetWindowHandle());
    // The menu bar's strip is drawn before the client's frame, which shows both at once: a
    // window's first frame is presented once, and its client area is drawn knowing the strip.
    const uint64_t presented = PresentedFrames(window);
    const bool barDrawn = window.PaintMenuBar(false);
    window.OnDisplay();
    // The frame may have resized the renderer (the strip is then drawn anew and shown), or
    // shown nothing.
    if (!window.PaintMenuBar(true) && barDrawn && PresentedFrames(window) == presented)
        window.PresentMenuBar();
    TimerService::OnWindowPainted(&window);
}

// Alt went down and nothing else happened since: its release opens the menus.
bool g_altAlone = false;

// Handles special keys and modifiers; other keys do nothing more here, as their text arrives
// through Character. The key kind is set just for the length of the callbacks and put back to
// KK_NONE afterwards.
void KeyDown(Window& window, int32_t code, int64_t flags) {
    // Alt alone: no other modifier held with it.
    const int32_t held = (flags & KF_HAS_MODIFIERS)
                             ? static_cast<int32_t>(flags >> KEY_FLAGS_MODIFIER_SHIFT) & 0xFF
                             : Modifiers();
    // Worked out afresh for each key: Alt by itself sets it, and a second key pressed while Alt is
    // held clears it, so letting go of Alt then does not open the menus.
    g_altAlone = (flags & KF_MODIFIER) && code == VK_ALT && held == MB_ALT;
    // F10 reaches the menus of a window that has some.
    if ((flags & KF_SPECIAL) && code == KEY_F10 && !window.GetBarMenus().empty()) {
        window.TrackMenus(0);
        return;
    }
    int32_t x = 0, y = 0;
    if (flags & KF_SPECIAL) {
        CursorInWindow(window, x, y);
        window.SetKeyKind(Window::KK_SPECIAL);
        window.OnKeyDown(code, x, y);
    } else if (flags & KF_MODIFIER) {
        window.SetKeyKind(Window::KK_SPECIAL);
        window.OnModifiers(Modifiers());
    }
    window.SetKeyKind(Window::KK_NONE);
}

void KeyUp(Window& window, int32_t code, int64_t flags) {
    const bool alt = (flags & KF_MODIFIER) && code == VK_ALT;
    // Another key let go while Alt is held was typed with it.
    if (!alt) g_altAlone = false;
    if (alt && g_altAlone && !window.GetBarMenus().empty()) {
        g_altAlone = false;
        // This path returns early, so the window must hear of the modifier change before the menus
        // start tracking.
        window.SetKeyKind(Window::KK_SPECIAL);
        window.OnModifiers(Modifiers());
        window.SetKeyKind(Window::KK_NONE);
        window.TrackMenus(0);
        return;
    }
    int32_t x = 0, y = 0;
    CursorInWindow(window, x, y);
    if (flags & KF_SPECIAL) {
        window.SetKeyKind(Window::KK_SPECIAL);
        window.OnKeyUp(code, x, y);
    } else if (flags & KF_MODIFIER) {
        window.SetKeyKind(Window::KK_SPECIAL);
        window.OnModifiers(Modifiers());
        // Unlike its press, the release of a modifier also reaches OnKeyUp.
        window.OnKeyUp(code, x, y);
    } else if (code != 0) {
        // The key's own character without Shift: the 1 key gives 49 whatever the layout
        // puts above it.
        window.SetKeyKind(Window::KK_RELEASE);
        window.OnKeyUp(code, x, y);
    }
    window.SetKeyKind(Window::KK_NONE);
}

// Delivers typed text. With Ctrl held and no accelerator table, 64 is added to the control code,
// so Ctrl+A arrives as 1 and is sent as 65, the letter A. The skip of Backspace and the like
// applies only without Ctrl, because Ctrl+H also arrives as 8.
void Character(Window& window, int32_t unit, int64_t flags) {
    g_altAlone = false;
    const bool control = (flags & KF_CONTROL) != 0;
    // Backspace, Tab, Return and Escape arrive as special keys.
    if (!control && (unit == 8 || unit == 9 || unit == 13 || unit == 27)) return;
    // Ctrl+letter gives the letter when no accelerator table could have taken it.
    if (control && !window.GetNativeWindow()->acceleratorTable) unit += 64;
    int32_t x = 0, y = 0;
    CursorInWindow(window, x, y);
    window.SetKeyKind(Window::KK_TYPED);
    window.OnKeyDown(unit, x, y);
    window.SetKeyKind(Window::KK_NONE);
}

void Button(Window& window, uint32_t message, int32_t x, int32_t y) {
    g_altAlone = false;
    int32_t button = MOUSE_LEFT_BUTTON;
    int32_t state = MOUSE_DOWN;
    // Splits the message into button and state, starting from a left press. WindowProc sends nine
    // button messages here and eight have a case, so the default is the middle double-click.
    switch (message) {
        case NM_LBUTTONDOWN:
            break;
        case NM_LBUTTONUP:
            state = MOUSE_UP;
            break;
        case NM_LBUTTONDBLCLK:
            state = MOUSE_DOUBLECLICK;
            break;
        case NM_RBUTTONDOWN:
            button = MOUSE_RIGHT_BUTTON;
            break;
        case NM_RBUTTONUP:
            button = MOUSE_RIGHT_BUTTON;
            state = MOUSE_UP;
            break;
        case NM_RBUTTONDBLCLK:
            button = MOUSE_RIGHT_BUTTON;
            state = MOUSE_DOUBLECLICK;
            break;
        case NM_MBUTTONDOWN:
            button = MOUSE_MIDDLE_BUTTON;
            break;
        case NM_MBUTTONUP:
            button = MOUSE_MIDDLE_BUTTON;
            state = MOUSE_UP;
            break;
        default:
            button = MOUSE_MIDDLE_BUTTON;
            state = MOUSE_DOUBLECLICK;
            break;
    }
    // The menu bar above the client area: a press on a title opens its menu; the views
    // never see presses there.
    if (y < 0 && state != MOUSE_UP && !window.GetBarMenus().empty()) {
        // A release over the bar passes the test above, so that a view tracking the mouse still
        // gets it. Presses of other buttons, or beside the titles, end here without effect.
        const int32_t title = window.GetMenuBarItemAt(x, y);
        if (button == MOUSE_LEFT_BUTTON && title >= 0) window.TrackMenus(title);
        return;
    }
    // A press that activates the window is not delivered.
    if (state == MOUSE_DOWN && !window.GetNativeWindow()->active) return;
    // Only a plain press is held back in an inactive window; releases and double-clicks are still
    // delivered.
    window.OnMouseClick(button, state, x, y, Modifiers());
}

void Motion(Window& window, int32_t x, int32_t y) {
    const uint32_t held = GetWindowSystem().GetMouseButtons();
    // One button is reported even if several are held: left before middle before right, and 0 for
    // none.
    const int32_t button = (held & BB_LEFT)     ? MOUSE_LEFT_BUTTON
                           : (held & BB_MIDDLE) ? MOUSE_MIDDLE_BUTTON
                           : (held & BB_RIGHT)  ? MOUSE_RIGHT_BUTTON
                                                : 0;
    // With the mouse captured, motion stays with this window wherever the pointer is, so a
    // tracking view can follow it outside. The last motion window is left unchanged.
    if (GetWindowSystem().GetCapture() == window.GetWindowHandle()) {
        window.OnMouseMotion(button, x, y, Modifiers());
        return;
    }
    Application* application = Application::Get();
    int32_t cx = x, cy = y;
    Window* target = application ? application->GetWindowUnderCursor(cx, cy) : &window;
    if (!target) return;
    // The pointer has moved to another window with no button held, so the view it left there is
    // deactivated. The old window is checked to be live first, since the pointer kept to it does
    // not keep it alive.
    if (target != g_lastMotion && Window::IsLive(g_lastMotion) && held == 0) {
        if (View* active = g_lastMotion->GetActiveView()) {
            g_lastMotion->SetActiveView(nullptr);
            (void)active;
        }
    }
    g_lastMotion = target;
    // The menu bar lies above the client area: the pointer there has left the views, as
    // when it leaves the window.
    if (cy < 0 && !target->GetBarMenus().empty()) {
        if (held == 0 && target->GetActiveView()) target->SetActiveView(nullptr);
        return;
    }
    target->OnMouseMotion(button, cx, cy, Modifiers());
}

// Adds up small turns until they make whole notches, keeping the rest in the window between
// messages. Three turns of 50 give 50, 100 and 150: the third sends one notch and leaves 30. A
// following turn of -40 drops those 30 and starts at -40.
void Wheel(Window& window, int32_t delta, int32_t modifiers) {
    int32_t& remainder = window.WheelRemainder();
    // A turn the other way starts afresh.
    if ((remainder > 0 && delta < 0) || (remainder < 0 && delta > 0)) remainder = 0;
    remainder += delta;
    const int32_t notches = std::abs(remainder) / WHEEL_NOTCH;
    if (notches == 0) return;
    const int32_t direction = remainder > 0 ? 1 : -1;
    // Takes off only the notches sent: a single turn of 250 sends 2 and keeps 10.
    remainder -= direction * notches * WHEEL_NOTCH;
    int32_t x = 0, y = 0;
    CursorInWindow(window, x, y);
    window.OnMouseWheel(direction, notches, x, y, modifiers & (MB_CONTROL | MB_SHIFT));
}

void Command(Window& window, int32_t id) {
    window.UpdateCommand(id);
    window.SetLastUnhandledCommand(0);
    if (!window.OnCommand(id)) window.SetLastUnhandledCommand(0);
}

}  // namespace

// A null or unbound handle gives null, and WindowProc then ignores the message.
Window* GetWindowFromHandle(WindowHandle handle) {
    if (!handle) return nullptr;
    const auto entry = Handles().find(handle);
    return entry == Handles().end() ? nullptr : entry->second;
}

// Binding a handle again replaces its window; a null handle is not stored.
void BindWindowHandle(WindowHandle handle, Window* window) {
    if (handle) Handles()[handle] = window;
}

void UnbindWindowHandle(WindowHandle handle) {
    const auto entry = Handles().find(handle);
    if (entry == Handles().end()) return;
    // The window may be destroyed after this, so the motion pointer must not keep naming it.
    if (g_lastMotion == entry->second) g_lastMotion = nullptr;
    Handles().erase(entry);
}

Window* GetLastMotionWindow() { return g_lastMotion; }

// Each message packs its values into first and second: for the mouse position x and y, for keys
// the code and the flags. The result is 0 in every case, handled or not.
int64_t WindowProc(WindowHandle handle, uint32_t message, uint64_t first, int64_t second) {
    Window* found = GetWindowFromHandle(handle);
    if (!found || !found->GetNativeWindow()) return 0;
    // The window stays while it handles the message, even when it is removed meanwhile.
    ObjectPointer<Window> hold(found);
    Window& window = *found;
    switch (message) {
        case NM_MOVE:
            Move(window, Low(first), static_cast<int32_t>(second));
            return 0;
        case NM_SIZE:
            // Width and height are taken as unsigned 16-bit values, so they are never negative.
            Size(window, Low(first) & 0xFFFF, static_cast<int32_t>(second) & 0xFFFF);
            return 0;
        case NM_ACTIVATEAPP:
            ActivateApplication(window, first != 0);
            return 0;
        case NM_ACTIVATE:
            Activate(window, first != 0, second != 0);
            return 0;
        case NM_CLOSE:
            return Close(window);
        case NM_SYSCOMMAND:
            OnSystemCommand(window, first);
            return 0;
        case NM_PAINT:
            Paint(window);
            return 0;
        case MSG_REDISPLAY:
            window.Invalidate(nullptr, true);
            return 0;
        case NM_KEYDOWN:
            KeyDown(window, Low(first), second);
            return 0;
        case NM_KEYUP:
            KeyUp(window, Low(first), second);
            return 0;
        case NM_CHAR:
            Character(window, Low(first), second);
            return 0;
        case NM_LBUTTONDOWN:
        case NM_LBUTTONUP:
        case NM_LBUTTONDBLCLK:
        case NM_RBUTTONDOWN:
        case NM_RBUTTONUP:
        case NM_RBUTTONDBLCLK:
        case NM_MBUTTONDOWN:
        case NM_MBUTTONUP:
        case NM_MBUTTONDBLCLK:
            Button(window, message, Low(first), static_cast<int32_t>(second));
            return 0;
        case NM_MOUSEMOVE:
            Motion(window, Low(first), static_cast<int32_t>(second));
            return 0;
        case NM_MOUSEWHEEL:
            Wheel(window, Low(first), static_cast<int32_t>(second));
            return 0;
        case NM_COMMAND: {
            g_altAlone = false;  // a shortcut took the key pressed with Alt
            const int32_t id = Low(first) & 0xFFFF;
            if (id == Window::CMD_CLOSE) {
                // Closing is posted instead of done here, so the command ends first and the window
                // then closes by the same path as any other NM_CLOSE.
                MessageQueue::Main().Post({handle, NM_CLOSE, 0, 0});
                return 0;
            }
            Command(window, id);
            return 0;
        }
        case MSG_COMMAND:
            // Takes the full 32-bit id, where NM_COMMAND keeps only 16 bits, and does not turn
            // CMD_CLOSE into a close message.
            Command(window, static_cast<int32_t>(static_cast<uint32_t>(first)));
            return 0;
        case MSG_TIMER_TICK:
        case MSG_TIMER_EVENT:
            // The tick is identified by first alone. The window matters only for the lookup at the
            // top, which drops ticks sent to a handle that is no longer bound.
            TimerService::DeliverTick(message, first);
            return 0;
        default:
            return 0;
    }
}

}  // namespace QOR
