/*
 * Holds the process-wide window system and moves windows to and from covering the display. An
 * installed system takes precedence over the program's, which the maker creates on first need and
 * which is then kept, even if the maker changes. GetWindowSystem needs one of these to exist, so
 * the placement functions check first.
 */
#include "platform/WindowSystem.h"

namespace QOR::Platform {

namespace {

WindowSystem* g_installed = nullptr;
WindowSystem* g_program = nullptr;
constinit WindowSystemMaker g_maker = nullptr;

}  // namespace

WindowSystem& GetWindowSystem() {
    if (g_installed) return *g_installed;
    if (!g_program && g_maker) g_program = g_maker();
    return *g_program;
}

void SetWindowSystem(WindowSystem* system) { g_installed = system; }

void SetWindowSystemMaker(WindowSystemMaker maker) { g_maker = maker; }

bool CoverDisplay(WindowHandle window, WindowPlacement& placement) {
    if (!window || (!g_installed && !g_program && !g_maker)) return false;
    WindowSystem& system = GetWindowSystem();
    WindowPlacement now;
    int32_t width = 0, height = 0;
    if (!system.GetClientRect(window, now.x, now.y, now.width, now.height) ||
        !system.GetDisplaySize(width, height) || width <= 0 || height <= 0) {
        return false;
    }
    now.kept = true;
    // Written only after both reads succeeded, so a failure leaves the caller's placement
    // untouched.
    placement = now;
    system.Move(window, 0, 0);
    system.Resize(window, width, height);
    return true;
}

bool RestorePlacement(WindowHandle window, WindowPlacement& placement) {
    if (!window || !placement.kept || (!g_installed && !g_program && !g_maker)) return false;
    WindowSystem& system = GetWindowSystem();
    system.Resize(window, placement.width, placement.height);
    system.Move(window, placement.x, placement.y);
    // A second restore then returns false instead of moving the window again.
    placement.kept = false;
    return true;
}

}  // namespace QOR::Platform
