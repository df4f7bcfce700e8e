// WindowProc: the one procedure through which every message of a native window reaches its
// Window: the window system's messages (platform/WindowSystem.h) and the four private ones
// (ui/PrivateMessage.h) become the window's events and operations. Which view finally gets
// an event is the window's business.
//
// Mended behaviours: the release of an ordinary key reports the key's own unshifted
// character (the 1 key gives 49); button positions stay signed while the mouse is captured
// (-1 stays -1); wheel deltas below a notch add up until they make one.
//
// In a window with menus, F10, or Alt pressed and released alone, opens them from the
// keyboard (Window::TrackMenus) instead of reaching the views.
#pragma once

#include <cstdint>

#include "platform/WindowHandle.h"

namespace QOR {

class Window;

// The result the procedure answers for a message.
int64_t WindowProc(Platform::WindowHandle handle, uint32_t message, uint64_t first, int64_t second);

// The window behind a native handle (the window stores itself there once its native window
// exists), or null.
Window* GetWindowFromHandle(Platform::WindowHandle handle);
void BindWindowHandle(Platform::WindowHandle handle, Window* window);
void UnbindWindowHandle(Platform::WindowHandle handle);

// The window that last received mouse motion (never dereferenced unless still live).
Window* GetLastMotionWindow();

}  // namespace QOR
