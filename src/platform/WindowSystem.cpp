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

}  // namespace QOR::Platform
