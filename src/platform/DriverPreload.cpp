#include "platform/DriverPreload.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include <X11/Xlib.h>

namespace QOR::Platform {

namespace {

// The library the window system loads for OpenGL windows on X.
constexpr const char* GL_LIBRARY = "libGL.so.1";

struct Preload {
    std::thread thread;
    Display* display = nullptr;  // written by the thread, read once it has ended

    // At the end of the process the connection goes with it.
    ~Preload() {
        if (thread.joinable()) thread.join();
    }

    void End() {
        if (!thread.joinable()) return;
        thread.join();
        if (display) XCloseDisplay(display);
        display = nullptr;
    }
};

Preload g_preload;

void LoadDriver() {
    // Kept loaded: the windows use the same library.
    void* library = dlopen(GL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using QueryExtensions = const char* (*)(Display*, int);
    const auto query =
        reinterpret_cast<QueryExtensions>(dlsym(library, "glXQueryExtensionsString"));
    if (!query) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // The first question about a screen has the GL library set the screen up, driver and all.
    query(display, DefaultScreen(display));
    g_preload.display = display;
}

}  // namespace

void StartDriverPreload() {
    if (g_preload.thread.joinable()) return;
    const char* display = std::getenv("DISPLAY");
    const char* system = std::getenv("SDL_VIDEODRIVER");
    if (!display || !*display || (system && *system && std::strcmp(system, "x11") != 0)) return;
    g_preload.thread = std::thread(&LoadDriver);
}

void EndDriverPreload() { g_preload.End(); }

}  // namespace QOR::Platform
