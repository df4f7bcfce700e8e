/*
 * Installs an Xlib I/O error handler that saves and exits on the interface thread and parks other
 * threads for good.
 */
#include "platform/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace QOR::Platform {

namespace {

std::atomic<void (*)()> g_save{nullptr};
std::thread::id g_interfaceThread;
std::atomic_flag g_ending = ATOMIC_FLAG_INIT;

int OnDisplayLost(Display*) {
    if (std::this_thread::get_id() != g_interfaceThread) {
        for (;;) pause();
    }
    // If saving touches the lost connection and re-enters this handler, the flag skips a second
    // save.
    if (!g_ending.test_and_set()) {
        std::fprintf(stderr, "The connection to the X server is lost: the program ends\n");
        if (void (*save)() = g_save.load()) save();
    }
    // _Exit does not flush stdio buffers itself.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

void InstallDisplayLossHandler(void (*save)()) {
    g_interfaceThread = std::this_thread::get_id();
    g_save = save;
    XSetIOErrorHandler(&OnDisplayLost);
}

}  // namespace QOR::Platform
