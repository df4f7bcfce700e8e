// WindowSystem: the native windows of the desktop, as the window framework uses them. The
// framework never talks to the windowing library itself: it creates, shows, places and
// destroys windows through this interface, reads the mouse and the keyboard through it, and
// pulls the native events from it as messages of its own (the values below keep the desktop
// message numbers that the framework's window procedure is written for). The program runs
// over SDL2 on X11 (ui/SdlWindowSystem.cpp); headless tests install a recording one.
//
// Messages from the window system carry their arguments in Message::first and ::second:
//   NM_MOVE        first: client x, second: client y (signed)
//   NM_SIZE        first: client width, second: client height
//   NM_ACTIVATE    first: 1 activated, 0 deactivated; second: 1 when minimized
//   NM_ACTIVATEAPP first: 1 when the program became the active one, 0 when another program
//                  did; sent to each of the program's windows
//   NM_PAINT       (none): the window has an invalid area to draw
//   NM_CLOSE       (none): the user asked the window to close
//   NM_KEYDOWN     first: the key's code (see KeyFlags), second: KeyFlags
//   NM_KEYUP       first: the key's code, second: KeyFlags
//   NM_CHAR        first: one UTF-16 code unit of a typed character, second: KeyFlags
//   NM_MOUSEMOVE   first: client x, second: client y (signed)
//   NM_*BUTTON*    first: client x, second: client y (signed, also while captured)
//   NM_MOUSEWHEEL  first: the wheel delta, 120 to a notch (signed; may be a fraction of a
//                  notch on precise wheels and touch pads), second: the modifier bits
//   NM_COMMAND     first: a command id (menus, accelerators)
//   NM_SYSCOMMAND  first: SC_MINIMIZE, SC_MAXIMIZE or SC_RESTORE
#pragma once

#include <cstdint>
#include <string>

#include "platform/KeyCodes.h"
#include "platform/MessageQueue.h"
#include "platform/WindowHandle.h"

namespace QOR::Platform {

enum NativeMessage : uint32_t {
    NM_MOVE = 0x0003,
    NM_SIZE = 0x0005,
    NM_ACTIVATE = 0x0006,
    NM_PAINT = 0x000F,
    NM_ACTIVATEAPP = 0x001C,
    NM_CLOSE = 0x0010,
    NM_KEYDOWN = 0x0100,
    NM_KEYUP = 0x0101,
    NM_CHAR = 0x0102,
    NM_COMMAND = 0x0111,
    NM_SYSCOMMAND = 0x0112,
    NM_MOUSEMOVE = 0x0200,
    NM_LBUTTONDOWN = 0x0201,
    NM_LBUTTONUP = 0x0202,
    NM_LBUTTONDBLCLK = 0x0203,
    NM_RBUTTONDOWN = 0x0204,
    NM_RBUTTONUP = 0x0205,
    NM_RBUTTONDBLCLK = 0x0206,
    NM_MBUTTONDOWN = 0x0207,
    NM_MBUTTONUP = 0x0208,
    NM_MBUTTONDBLCLK = 0x0209,
    NM_MOUSEWHEEL = 0x020A
};

enum SystemCommand : uint32_t {
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_RESTORE = 0xF120
};

// Second parameter of the key messages: what the first one is.
enum KeyFlags : int64_t {
    // NM_KEYDOWN / NM_KEYUP: the code is a special key's code (the virtual key with bit 0x80
    // set, F1 to F12 as 240 to 251).
    KF_SPECIAL = 1,
    // NM_KEYDOWN / NM_KEYUP: the code is a modifier key's virtual key (16 Shift, 17 Control,
    // 18 Alt, 93 the command key).
    KF_MODIFIER = 2,
    // NM_KEYUP without the two above: the code is the key's character on the current layout
    // without Shift (lower-case letters, the digit of a digit key), 0 when it has none.
    // NM_CHAR: a control character typed with Control and a letter (1 for Ctrl+A).
    KF_CONTROL = 4,
    // NM_KEYDOWN / NM_CHAR: bits 8 to 15 hold the modifier bits (ModifierBits) as they were
    // when the key went down, which the accelerators match (the keys may be up by the time
    // the message is handled).
    KF_HAS_MODIFIERS = 8
};
constexpr int KEY_FLAGS_MODIFIER_SHIFT = 8;

// Mouse buttons held, as bits.
enum ButtonBits : uint32_t {
    BB_LEFT = 1,
    BB_RIGHT = 2,
    BB_MIDDLE = 4
};

// What a native window is made with. Position and size are those of the client area, in
// screen coordinates.
struct NativeWindowOptions {
    std::string title;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool resizable = false;
    bool borderless = false;
    bool tool = false;     // a palette or tool window: not in the task bar
    bool topmost = false;  // kept above the program's other windows
    bool opengl = true;    // may own OpenGL contexts
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Why the window system could not start (the display cannot be reached); empty once it
    // runs.
    virtual std::string GetStartFailure() const { return {}; }

    // Null when the window cannot be made (logged).
    virtual WindowHandle CreateWindow(const NativeWindowOptions& options) = 0;
    virtual void DestroyWindow(WindowHandle window) = 0;
    // The library's own window object (an SDL_Window for the program's), for the renderers
    // that make their contexts on it; null when there is none.
    virtual void* GetNativeObject(WindowHandle window) = 0;

    virtual void Show(WindowHandle window) = 0;
    virtual void Hide(WindowHandle window) = 0;
    virtual bool IsVisible(WindowHandle window) = 0;
    // Restores a minimized or maximized window; with activate it also gets the focus, else
    // it is only raised.
    virtual void Raise(WindowHandle window, bool activate) = 0;
    // Hands the keyboard to a shown window without raising it above the others.
    virtual void Focus(WindowHandle window) { (void)window; }
    virtual void Maximize(WindowHandle window) = 0;
    virtual void Restore(WindowHandle window) = 0;
    virtual void SetTitle(WindowHandle window, const std::string& title) = 0;
    virtual void SetResizable(WindowHandle window, bool resizable) = 0;
    // Client position and size, in screen coordinates.
    virtual void Move(WindowHandle window, int32_t x, int32_t y) = 0;
    virtual void Resize(WindowHandle window, int32_t width, int32_t height) = 0;
    virtual bool GetClientRect(WindowHandle window, int32_t& x, int32_t& y, int32_t& width,
                               int32_t& height) = 0;
    // Rows of the window's frame above its client area that the program draws itself (a
    // menu bar): the native window grows by them and keeps its client rectangle. Client
    // coordinates stay those of the client area (the strip lies at negative y). Window
    // systems without such a strip keep 0.
    virtual void SetFrameTop(WindowHandle window, int32_t height) { (void)window, (void)height; }
    virtual int32_t GetFrameTop(WindowHandle window) { return (void)window, 0; }
    // The size of the current display mode; false when it cannot be read.
    virtual bool GetDisplaySize(int32_t& width, int32_t& height) = 0;

    // Marks the window for painting: an NM_PAINT comes once no other message waits.
    virtual void Invalidate(WindowHandle window) = 0;
    virtual bool HasInvalidArea(WindowHandle window) = 0;
    // Takes the window's paint request (true when there was one).
    virtual bool ValidateWindow(WindowHandle window) = 0;
    // Says that the program has just put the window's whole picture on screen.
    virtual void NoteWholePictureShown(WindowHandle window) { (void)window; }
    // Whether the window still shows the picture put there whole last: nothing showed,
    // exposed, moved or resized it since. False where the window system cannot tell.
    virtual bool IsPictureStillShown(WindowHandle window) { return (void)window, false; }

    // The window with the keyboard focus, or null.
    virtual WindowHandle GetFocusWindow() = 0;
    // The mouse in screen coordinates and the buttons held (ButtonBits).
    virtual bool GetCursorPosition(int32_t& x, int32_t& y) = 0;
    virtual uint32_t GetMouseButtons() = 0;
    virtual void WarpCursor(int32_t screenX, int32_t screenY) = 0;
    virtual void ShowCursor(bool shown) = 0;
    // CT_ cursor shapes (arrow, size, horizontal, vertical, text beam, copy).
    virtual void SetCursorShape(int32_t type) = 0;
    // The program's window under a screen point, or null.
    virtual WindowHandle GetWindowAt(int32_t screenX, int32_t screenY) = 0;
    // The modifier bits held now (ModifierBits).
    virtual int32_t GetKeyModifiers() = 0;
    // Whether the key with that character (or mouse button 1, 2, 16) is held.
    virtual bool IsKeyHeld(int32_t key) = 0;
    virtual void Capture(WindowHandle window) = 0;
    virtual void ReleaseCapture() = 0;
    virtual WindowHandle GetCapture() = 0;
    // Confines the cursor to a screen rectangle; a zero size frees it.
    virtual void ClipCursor(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // Takes the next native event as a message; waits up to timeoutMilliseconds for one (a
    // negative timeout waits without limit) and answers false when none came. Paint
    // requests come only when nothing else waits.
    virtual bool GetMessage(Message& message, int timeoutMilliseconds) = 0;
    // Makes a waiting GetMessage return (any thread).
    virtual void Wake() = 0;
};

// Where a window's client area was before it covered the display.
struct WindowPlacement {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool kept = false;
};
// Makes the window's client area cover the display (its frame, menu bar included, lies
// beyond the screen's edges), keeping where it was; false when the window or the display
// cannot be read, and then nothing changes.
bool CoverDisplay(WindowHandle window, WindowPlacement& placement);
// Gives the window back the client area the placement kept; false when none was kept.
bool RestorePlacement(WindowHandle window, WindowPlacement& placement);

// The window system in use: the one installed, else the program's (made on first use).
WindowSystem& GetWindowSystem();
// Installs a window system (tests); null goes back to the program's.
void SetWindowSystem(WindowSystem* system);
// Makes the program's window system; installed by the toolkit's SDL code.
using WindowSystemMaker = WindowSystem* (*)();
void SetWindowSystemMaker(WindowSystemMaker maker);

}  // namespace QOR::Platform
