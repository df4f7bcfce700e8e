// The program's window system: SDL2 on its X11 driver (chosen before SDL starts, unless the
// user named another). Native windows are SDL windows, and a window's handle is its SDL
// window. SDL's events become the framework's messages:
//   - special keys through one table (the virtual key with bit 0x80 set, F1 to F12 as 240
//     to 251), modifier keys as their virtual keys; typed characters come only from SDL's
//     text input (dead keys and compose included), one message per UTF-16 code unit, so a
//     typed character never looks like a special key;
//   - Control with a letter (not AltGr) gives the control character (1 for A), which the
//     window turns into its accelerator or its letter;
//   - the release of an ordinary key gives its unshifted character;
//   - wheel motion in 120ths of a notch, fractions included.
// Exposed windows and Invalidate become paint requests, handed out when nothing else waits.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include "platform/Dialogs.h"
#include "platform/KeyCodes.h"
#include "platform/WindowSystem.h"
#include "system/System.h"
#include "ui/MenuPresenter.h"

namespace QOR {

namespace {

using namespace Platform;

struct SpecialKey {
    SDL_Keycode key;
    int32_t code;
};

// SDL key -> the framework's code of a special key.
constexpr SpecialKey SPECIAL_KEYS[] = {
    {SDLK_BACKSPACE, KEY_BACKSPACE},
    {SDLK_TAB, KEY_TAB},
    {SDLK_RETURN, KEY_RETURN},
    {SDLK_KP_ENTER, KEY_RETURN},
    {SDLK_ESCAPE, KEY_ESCAPE},
    {SDLK_PAGEUP, KEY_PAGE_UP},
    {SDLK_PAGEDOWN, KEY_PAGE_DOWN},
    {SDLK_END, KEY_END},
    {SDLK_HOME, KEY_HOME},
    {SDLK_LEFT, KEY_LEFT_ARROW},
    {SDLK_UP, KEY_UP_ARROW},
    {SDLK_RIGHT, KEY_RIGHT_ARROW},
    {SDLK_DOWN, KEY_DOWN_ARROW},
    {SDLK_SELECT, KEY_ENTER},
    {SDLK_INSERT, KEY_INSERT},
    {SDLK_DELETE, KEY_DELETE},
    {SDLK_F1, KEY_F1},
    {SDLK_F2, KEY_F2},
    {SDLK_F3, KEY_F3},
    {SDLK_F4, KEY_F4},
    {SDLK_F5, KEY_F5},
    {SDLK_F6, KEY_F6},
    {SDLK_F7, KEY_F7},
    {SDLK_F8, KEY_F8},
    {SDLK_F9, KEY_F9},
    {SDLK_F10, KEY_F10},
    {SDLK_F11, KEY_F11},
    {SDLK_F12, KEY_F12},
};

// SDL key -> the virtual key of a modifier key (AltGr is none of them).
constexpr SpecialKey MODIFIER_KEYS[] = {
    {SDLK_LSHIFT, VK_SHIFT},        {SDLK_RSHIFT, VK_SHIFT}, {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},       {SDLK_LALT, VK_ALT},     {SDLK_RALT, VK_ALT},
    {SDLK_APPLICATION, VK_COMMAND},
};

int32_t Lookup(const SpecialKey* table, size_t count, SDL_Keycode key) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].key == key) return table[i].code;
    }
    return 0;
}

int32_t SpecialCode(SDL_Keycode key) {
    return Lookup(SPECIAL_KEYS, sizeof SPECIAL_KEYS / sizeof SPECIAL_KEYS[0], key);
}

int32_t ModifierCode(SDL_Keycode key) {
    return Lookup(MODIFIER_KEYS, sizeof MODIFIER_KEYS / sizeof MODIFIER_KEYS[0], key);
}

// The lower-case Latin letter of a key for shortcuts, 0 when it has none: the layout's
// letter when it is Latin, else the letter printed at the key's position.
int32_t ShortcutLetter(SDL_Keycode key, SDL_Scancode scancode) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<int32_t>(key);
    if ((key & SDLK_SCANCODE_MASK) == 0 && key < 0x80) return 0;  // a Latin non-letter
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return 'a' + (scancode - SDL_SCANCODE_A);
    }
    return 0;
}

// AltGr held: on X11 SDL reports it as the mode key.
bool AltGrHeld(uint16_t mod) { return (mod & KMOD_MODE) != 0; }

int32_t ModifierBits(uint16_t mod) {
    int32_t bits = 0;
    if (mod & KMOD_SHIFT) bits |= MB_SHIFT;
    if (!AltGrHeld(mod)) {
        if (mod & KMOD_CTRL) bits |= MB_CONTROL;
        if (mod & KMOD_ALT) bits |= MB_ALT;
    }
    if (mod & KMOD_GUI) bits |= MB_COMMAND;
    return bits;
}

// Decodes UTF-8 into UTF-16 code units (invalid bytes are skipped).
void AppendUtf16(const char* text, std::deque<uint32_t>& units) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    while (*bytes) {
        uint32_t code = 0;
        int extra = 0;
        const unsigned char lead = *bytes++;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            code = lead & 0x07;
            extra = 3;
        } else {
            continue;
        }
        bool valid = true;
        for (int i = 0; i < extra; ++i) {
            if ((*bytes & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (*bytes++ & 0x3F);
        }
        if (!valid || code > 0x10FFFF) continue;
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(0xD800 + (code >> 10));
            units.push_back(0xDC00 + (code & 0x3FF));
        } else {
            units.push_back(code);
        }
    }
}

class SdlWindowSystem : public WindowSystem {
public:
    SdlWindowSystem() {
        setenv("SDL_VIDEODRIVER", "x11", 0);
        // Termination signals are the application's (they quit as File > Quit does); the
        // library would turn them into a quit event of its own.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // A double click is a second press within 4 pixels of the first, as on the desktop:
        // a quick press on a neighbouring control is a press of its own.
        SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "4");
        // A display that has just started, or one busy on a loaded machine, may refuse a
        // first connection: a few tries, a moment apart, before the start fails.
        bool started = false;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        }
        if (!started) {
            m_startFailure = SDL_GetError();
            System::LogFunction("Cannot start the window system: %s\n", m_startFailure.c_str());
            return;
        }
        m_started = true;
        m_wakeEvent = SDL_RegisterEvents(1);
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
        SDL_StartTextInput();
        Platform::SetForegroundWindowFinder([] { return ForegroundXWindow(); });
        MenuPresenter::SetSystemPresenter(&GetDrawnMenuPresenter());
    }

    std::string GetStartFailure() const override { return m_startFailure; }

    ~SdlWindowSystem() override {
        Platform::SetForegroundWindowFinder(nullptr);
        MenuPresenter::SetSystemPresenter(nullptr);
        if (m_wakeFd >= 0) close(m_wakeFd);
    }

    // The X window of the window with the keyboard focus, 0 for none.
    static unsigned long ForegroundXWindow() {
        SDL_Window* window = SDL_GetKeyboardFocus();
        if (!window) return 0;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
        return static_cast<unsigned long>(info.info.x11.window);
    }

    WindowHandle CreateWindow(const NativeWindowOptions& options) override {
        if (!m_started) return nullptr;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (options.opengl) {
            flags |= SDL_WINDOW_OPENGL;
            // The window's buffer with the depth and stencil of the renderer's frame buffer:
            // whole frames can then be drawn straight into it.
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        }
        if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (options.borderless) flags |= SDL_WINDOW_BORDERLESS;
        if (options.tool) flags |= SDL_WINDOW_UTILITY;
        if (options.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        const int width = options.width > 0 ? options.width : 1;
        const int height = options.height > 0 ? options.height : 1;
        SDL_Window* window =
            SDL_CreateWindow(options.title.c_str(), options.x, options.y, width, height, flags);
        if (!window) {
            System::LogFunction("Cannot create the window \"%s\": %s\n", options.title.c_str(),
                                SDL_GetError());
            return nullptr;
        }
        m_windows.insert(window);
        if (!m_display) {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
                m_display = info.info.x11.display;
        }
        return window;
    }

    void DestroyWindow(WindowHandle handle) override {
        SDL_Window* window = Sdl(handle);
        if (!window) return;
        m_windows.erase(window);
        m_invalid.erase(window);
        m_pictureShown.erase(window);
        m_frameTops.erase(window);
        if (m_capture == window) m_capture = nullptr;
        SDL_DestroyWindow(window);
    }

    void* GetNativeObject(WindowHandle handle) override { return Sdl(handle); }

    void Show(WindowHandle handle) override {
        if (SDL_Window* window = Sdl(handle)) {
            const ::Window mapped = MapAhead(window, true);
            SDL_ShowWindow(window);
            DropNotice(mapped, MapNotify);
            m_invalid.insert(window);
            m_pictureShown.erase(window);
        }
    }
    void Hide(WindowHandle handle) override {
        if (SDL_Window* window = Sdl(handle)) {
            const ::Window unmapped = MapAhead(window, false);
            SDL_HideWindow(window);
            DropNotice(unmapped, UnmapNotify);
            m_pictureShown.erase(window);
        }
    }
    bool IsVisible(WindowHandle handle) override {
        SDL_Window* window = Sdl(handle);
        return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
    }
    void Raise(WindowHandle handle, bool activate) override {
        SDL_Window* window = Sdl(handle);
        if (!window) return;
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window);
        SDL_RaiseWindow(window);
        if (activate) SDL_SetWindowInputFocus(window);
    }
    void Focus(WindowHandle handle) override {
        SDL_Window* window = Sdl(handle);
        if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
            SDL_SetWindowInputFocus(window);
    }
    void Maximize(WindowHandle handle) override {
        if (SDL_Window* window = Sdl(handle)) SDL_MaximizeWindow(window);
    }
    void Restore(WindowHandle handle) override {
        if (SDL_Window* window = Sdl(handle)) SDL_RestoreWindow(window);
    }
    void SetTitle(WindowHandle handle, const std::string& title) override {
        if (SDL_Window* window = Sdl(handle)) SDL_SetWindowTitle(window, title.c_str());
    }
    void SetResizable(WindowHandle handle, bool resizable) override {
        if (SDL_Window* window = Sdl(handle)) {
            SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
        }
    }
    void Move(WindowHandle handle, int32_t x, int32_t y) override {
        if (SDL_Window* window = Sdl(handle)) {
            SDL_SetWindowPosition(window, x, y - Top(window));
            m_pictureShown.erase(window);
        }
    }
    void Resize(WindowHandle handle, int32_t width, int32_t height) override {
        if (SDL_Window* window = Sdl(handle)) {
            SDL_SetWindowSize(window, width, height + Top(window));
            m_pictureShown.erase(window);
        }
    }
    bool GetClientRect(WindowHandle handle, int32_t& x, int32_t& y, int32_t& width,
                       int32_t& height) override {
        SDL_Window* window = Sdl(handle);
        if (!window) return false;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &width, &height);
        const int32_t top = Top(window);
        y += top;
        height -= top;
        return true;
    }
    void SetFrameTop(WindowHandle handle, int32_t height) override {
        SDL_Window* window = Sdl(handle);
        height = std::max(height, 0);
        if (!window || height == Top(window)) return;
        int32_t x = 0, y = 0, width = 0, clientHeight = 0;
        GetClientRect(handle, x, y, width, clientHeight);
        if (height > 0) {
            m_frameTops[window] = height;
        } else {
            m_frameTops.erase(window);
        }
        SDL_SetWindowSize(window, width, clientHeight + height);
        SDL_SetWindowPosition(window, x, y - height);
        m_invalid.insert(window);
        m_pictureShown.erase(window);
    }
    int32_t GetFrameTop(WindowHandle handle) override { return Top(Sdl(handle)); }
    bool GetDisplaySize(int32_t& width, int32_t& height) override {
        SDL_DisplayMode mode;
        if (!m_started || SDL_GetCurrentDisplayMode(0, &mode) != 0) return false;
        width = mode.w;
        height = mode.h;
        return true;
    }

    void Invalidate(WindowHandle handle) override {
        if (SDL_Window* window = Sdl(handle)) m_invalid.insert(window);
    }
    bool HasInvalidArea(WindowHandle handle) override {
        return m_invalid.count(static_cast<SDL_Window*>(handle)) != 0;
    }
    bool ValidateWindow(WindowHandle handle) override {
        return m_invalid.erase(static_cast<SDL_Window*>(handle)) != 0;
    }
    void NoteWholePictureShown(WindowHandle handle) override {
        if (SDL_Window* window = Sdl(handle)) m_pictureShown.insert(window);
    }
    bool IsPictureStillShown(WindowHandle handle) override {
        return m_pictureShown.count(static_cast<SDL_Window*>(handle)) != 0;
    }

    WindowHandle GetFocusWindow() override { return Ours(SDL_GetKeyboardFocus()); }
    bool GetCursorPosition(int32_t& x, int32_t& y) override {
        if (!m_started) return false;
        SDL_GetGlobalMouseState(&x, &y);
        return true;
    }
    uint32_t GetMouseButtons() override {
        const Uint32 state = m_started ? SDL_GetGlobalMouseState(nullptr, nullptr) : 0;
        uint32_t bits = 0;
        if (state & SDL_BUTTON_LMASK) bits |= BB_LEFT;
        if (state & SDL_BUTTON_RMASK) bits |= BB_RIGHT;
        if (state & SDL_BUTTON_MMASK) bits |= BB_MIDDLE;
        return bits;
    }
    void WarpCursor(int32_t x, int32_t y) override {
        if (m_started) SDL_WarpMouseGlobal(x, y);
    }
    void ShowCursor(bool shown) override {
        if (m_started) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }
    void SetCursorShape(int32_t type) override {
        static constexpr SDL_SystemCursor SHAPES[] = {
            SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_SIZEWE,
            SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_IBEAM,   SDL_SYSTEM_CURSOR_HAND};
        if (!m_started || type < 0 || type > 5) return;
        if (!m_cursors[type]) m_cursors[type] = SDL_CreateSystemCursor(SHAPES[type]);
        if (m_cursors[type]) SDL_SetCursor(m_cursors[type]);
    }
    WindowHandle GetWindowAt(int32_t x, int32_t y) override {
        if (WindowHandle focus = Ours(SDL_GetMouseFocus())) return focus;
        for (SDL_Window* window : m_windows) {
            if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) continue;
            int wx = 0, wy = 0, ww = 0, wh = 0;
            SDL_GetWindowPosition(window, &wx, &wy);
            SDL_GetWindowSize(window, &ww, &wh);
            if (x >= wx && y >= wy && x < wx + ww && y < wy + wh) return window;
        }
        return nullptr;
    }
    int32_t GetKeyModifiers() override { return m_started ? ModifierBits(SDL_GetModState()) : 0; }
    bool IsKeyHeld(int32_t key) override {
        if (!m_started) return false;
        const uint32_t buttons = GetMouseButtons();
        if (key == 1) return (buttons & BB_LEFT) != 0;
        if (key == 2) return (buttons & BB_RIGHT) != 0;
        if (key == 16) return (buttons & BB_MIDDLE) != 0;
        SDL_Keycode code = key >= 'A' && key <= 'Z' ? key + 32 : key;
        const SDL_Scancode scancode = SDL_GetScancodeFromKey(code);
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        return scancode > 0 && scancode < count && state[scancode] != 0;
    }
    void Capture(WindowHandle handle) override {
        m_capture = Sdl(handle);
        if (m_capture) SDL_CaptureMouse(SDL_TRUE);
    }
    void ReleaseCapture() override {
        if (m_capture) SDL_CaptureMouse(SDL_FALSE);
        m_capture = nullptr;
    }
    WindowHandle GetCapture() override { return m_capture; }
    void ClipCursor(int32_t x, int32_t y, int32_t width, int32_t height) override {
        SDL_Window* window = m_capture;
        if (!window) return;
        if (width <= 0 || height <= 0) {
            SDL_SetWindowMouseRect(window, nullptr);
            return;
        }
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window, &wx, &wy);
        const SDL_Rect rect{x - wx, y - wy, width, height};
        SDL_SetWindowMouseRect(window, &rect);
    }

    bool GetMessage(Message& message, int timeoutMilliseconds) override {
        if (!m_started) return false;
        SDL_Event event;
        while (m_pending.empty() && SDL_PollEvent(&event)) Translate(event);
        if (m_pending.empty() && !m_invalid.empty()) {
            message = {*m_invalid.begin(), NM_PAINT, 0, 0};
            return true;
        }
        if (m_pending.empty() && timeoutMilliseconds != 0) {
            if (m_wakeFd >= 0) {
                // Nothing waits in the library: the display's socket and the wake signal are
                // watched together, and the library reads the display only when it has
                // something to say.
                if (WaitForDisplayOrWake(timeoutMilliseconds)) {
                    while (m_pending.empty() && SDL_PollEvent(&event)) Translate(event);
                }
            } else {
                const int got = timeoutMilliseconds < 0
                                    ? SDL_WaitEvent(&event)
                                    : SDL_WaitEventTimeout(&event, timeoutMilliseconds);
                if (got) Translate(event);
            }
        }
        if (m_pending.empty()) return false;
        message = m_pending.front();
        m_pending.pop_front();
        return true;
    }

    // Another thread's wake-up reaches the loop's wait without a trip through the display
    // (a timer ticks many times a second, also while nothing changes on screen).
    void Wake() override {
        if (!m_started) return;
        if (m_wakeFd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
            return;
        }
        if (m_wakeEvent == static_cast<Uint32>(-1)) return;
        SDL_Event event{};
        event.type = m_wakeEvent;
        SDL_PushEvent(&event);
    }

private:
    // Waits until the display has events or a wake-up comes, up to the timeout (-1 for none);
    // false when only the wake-up or the timeout ended the wait, so the display need not be
    // read. Requests still buffered go out first, and events that the connection already took
    // off its socket (while it waited for a reply, say) end the wait at once.
    bool WaitForDisplayOrWake(int timeoutMilliseconds) {
        Display* display = m_display;
        if (display && XPending(display) > 0) return true;
        pollfd watched[2] = {{m_wakeFd, POLLIN, 0},
                             {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
        const int ready =
            poll(watched, display ? 2 : 1, timeoutMilliseconds < 0 ? -1 : timeoutMilliseconds);
        if (ready > 0 && (watched[0].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
        }
        // Without a window the display's connection is not known: the library looks itself.
        return !display || (ready > 0 && watched[1].revents != 0);
    }

    // A borderless window (a menu's, a popup's) that the library is about to show or hide is
    // mapped or unmapped here first: the library asks the display whether the window is
    // mapped, finds it done, and leaves out its own map or unmap and the wait for the
    // display's notice of it, a second trip to the display. The X window, or 0 where the
    // library does it all.
    ::Window MapAhead(SDL_Window* window, bool show) const {
        const Uint32 flags = SDL_GetWindowFlags(window);
        // A full-screen window changes the display's mode as it shows or hides: the library's
        // order of things stays.
        if (!m_display || !(flags & SDL_WINDOW_BORDERLESS) ||
            (flags & (SDL_WINDOW_FOREIGN | SDL_WINDOW_FULLSCREEN_DESKTOP)) ||
            ((flags & SDL_WINDOW_SHOWN) != 0) == show) {
            return 0;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
            info.info.x11.display != m_display) {
            return 0;
        }
        if (show) {
            XMapRaised(m_display, info.info.x11.window);
        } else {
            XWithdrawWindow(m_display, info.info.x11.window, DefaultScreen(m_display));
        }
        return info.info.x11.window;
    }
    // Takes the display's notice of a map or unmap done by MapAhead out of the queue (the
    // library's query of the window came back after it, so it has arrived): handled later, a
    // notice of a map would tell the library that the window shows again when it may be
    // hidden by then, one of an unmap that it was minimised.
    void DropNotice(::Window window, int type) const {
        // The typed look-up walks the queue in the library itself, without a call per event:
        // a program that leaves events waiting while it shows menus keeps it cheap.
        XEvent event;
        if (window) XCheckTypedWindowEvent(m_display, window, type, &event);
    }

    SDL_Window* Sdl(WindowHandle handle) const {
        auto* window = static_cast<SDL_Window*>(handle);
        return window && m_windows.count(window) ? window : nullptr;
    }
    // The rows of the frame above the client area (a menu bar), 0 for none.
    int32_t Top(SDL_Window* window) const {
        const auto entry = m_frameTops.find(window);
        return entry == m_frameTops.end() ? 0 : entry->second;
    }
    WindowHandle Ours(SDL_Window* window) const {
        return window && m_windows.count(window) ? window : nullptr;
    }
    SDL_Window* FromId(Uint32 id) const {
        return static_cast<SDL_Window*>(Ours(SDL_GetWindowFromID(id)));
    }

    void Push(SDL_Window* window, uint32_t kind, int64_t first, int64_t second) {
        if (window) m_pending.push_back({window, kind, static_cast<uint64_t>(first), second});
    }

    void Translate(const SDL_Event& event) {
        switch (event.type) {
            case SDL_WINDOWEVENT:
                TranslateWindowEvent(event.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                TranslateKey(event.key);
                break;
            case SDL_TEXTINPUT: {
                SDL_Window* window = FromId(event.text.windowID);
                std::deque<uint32_t> units;
                AppendUtf16(event.text.text, units);
                for (uint32_t unit : units) Push(window, NM_CHAR, unit, 0);
                break;
            }
            case SDL_MOUSEMOTION: {
                SDL_Window* window = FromId(event.motion.windowID);
                Push(window, NM_MOUSEMOVE, event.motion.x, event.motion.y - Top(window));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                TranslateButton(event.button);
                break;
            case SDL_MOUSEWHEEL: {
                SDL_Window* window = FromId(event.wheel.windowID);
                float notches = event.wheel.preciseY;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                const int64_t delta = std::lround(notches * 120.0f);
                if (delta != 0) Push(window, NM_MOUSEWHEEL, delta, GetKeyModifiers());
                break;
            }
            default:
                break;
        }
    }

    void TranslateWindowEvent(const SDL_WindowEvent& event) {
        SDL_Window* window = FromId(event.windowID);
        if (!window) return;
        switch (event.event) {
            case SDL_WINDOWEVENT_MOVED:
                m_pictureShown.erase(window);
                Push(window, NM_MOVE, event.data1, event.data2 + Top(window));
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                Push(window, NM_SIZE, event.data1, std::max(event.data2 - Top(window), 0));
                m_invalid.insert(window);
                m_pictureShown.erase(window);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                Push(window, NM_ACTIVATE, 1, 0);
                UpdateApplicationActivation();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                Push(window, NM_ACTIVATE, 0,
                     (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) ? 1 : 0);
                UpdateApplicationActivation();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
                m_invalid.insert(window);
                m_pictureShown.erase(window);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                Push(window, NM_CLOSE, 0, 0);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                Push(window, NM_SYSCOMMAND, SC_MINIMIZE, 0);
                break;
            case SDL_WINDOWEVENT_MAXIMIZED:
                Push(window, NM_SYSCOMMAND, SC_MAXIMIZE, 0);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                Push(window, NM_SYSCOMMAND, SC_RESTORE, 0);
                break;
            default:
                break;
        }
    }

    // The program is active while one of its windows has the keyboard focus; the focus
    // moving between two of them changes nothing.
    void UpdateApplicationActivation() {
        const bool active = Ours(SDL_GetKeyboardFocus()) != nullptr;
        if (active == m_applicationActive) return;
        m_applicationActive = active;
        for (SDL_Window* each : m_windows) Push(each, NM_ACTIVATEAPP, active ? 1 : 0, 0);
    }

    void TranslateKey(const SDL_KeyboardEvent& event) {
        SDL_Window* window = FromId(event.windowID);
        const bool down = event.type == SDL_KEYDOWN;
        const uint32_t kind = down ? NM_KEYDOWN : NM_KEYUP;
        const SDL_Keycode key = event.keysym.sym;
        const int64_t held = KF_HAS_MODIFIERS |
                             (int64_t{ModifierBits(event.keysym.mod)} << KEY_FLAGS_MODIFIER_SHIFT);
        if (const int32_t code = SpecialCode(key)) {
            Push(window, kind, code, down ? (KF_SPECIAL | held) : KF_SPECIAL);
            return;
        }
        if (const int32_t code = ModifierCode(key)) {
            // AltGr is not Alt.
            if (key == SDLK_RALT && AltGrHeld(event.keysym.mod)) return;
            Push(window, kind, code, down ? (KF_MODIFIER | held) : KF_MODIFIER);
            return;
        }
        if (key == SDLK_MODE) return;
        if (!down) {
            // The key's own character without Shift; keys without one give nothing.
            const int64_t character = (key & SDLK_SCANCODE_MASK) ? 0 : key;
            if (character > 0 && character < 0x110000) Push(window, NM_KEYUP, character, 0);
            return;
        }
        // Control with a letter types the control character (text input gives none): the
        // key's letter on the layout when it is a Latin one, else the letter at the key's
        // position, so that Ctrl+O works on Cyrillic and Greek layouts too.
        const uint16_t mod = event.keysym.mod;
        if (!(mod & KMOD_CTRL) || AltGrHeld(mod)) return;
        if (const int32_t letter = ShortcutLetter(key, event.keysym.scancode)) {
            Push(window, NM_CHAR, letter - 'a' + 1, KF_CONTROL | held);
        }
    }

    void TranslateButton(const SDL_MouseButtonEvent& event) {
        SDL_Window* window = FromId(event.windowID);
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uint32_t kind = 0;
        switch (event.button) {
            case SDL_BUTTON_LEFT:
                kind =
                    down ? (event.clicks == 2 ? NM_LBUTTONDBLCLK : NM_LBUTTONDOWN) : NM_LBUTTONUP;
                break;
            case SDL_BUTTON_RIGHT:
                kind =
                    down ? (event.clicks == 2 ? NM_RBUTTONDBLCLK : NM_RBUTTONDOWN) : NM_RBUTTONUP;
                break;
            case SDL_BUTTON_MIDDLE:
                kind =
                    down ? (event.clicks == 2 ? NM_MBUTTONDBLCLK : NM_MBUTTONDOWN) : NM_MBUTTONUP;
                break;
            default:
                return;
        }
        Push(window, kind, event.x, event.y - Top(window));
    }

    bool m_started = false;
    std::string m_startFailure;
    bool m_applicationActive = false;
    Uint32 m_wakeEvent = static_cast<Uint32>(-1);
    // Wake-ups of other threads (an event counter), and the library's display connection,
    // known once a window exists.
    int m_wakeFd = -1;
    Display* m_display = nullptr;
    std::set<SDL_Window*> m_windows;
    std::set<SDL_Window*> m_invalid;
    // The windows that show the picture the program put there whole last, undisturbed.
    std::set<SDL_Window*> m_pictureShown;
    std::map<SDL_Window*, int32_t> m_frameTops;
    std::deque<Message> m_pending;
    SDL_Window* m_capture = nullptr;
    SDL_Cursor* m_cursors[6] = {};
};

WindowSystem* MakeSdlWindowSystem() { return new SdlWindowSystem; }

[[maybe_unused]] const bool g_installed = [] {
    SetWindowSystemMaker(&MakeSdlWindowSystem);
    return true;
}();

}  // namespace

}  // namespace QOR
