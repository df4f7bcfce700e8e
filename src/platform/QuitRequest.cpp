#include "platform/QuitRequest.h"

#include <mutex>

namespace QOR::Platform {

namespace {

std::mutex g_mutex;
QuitHandler g_handler;
bool g_requested = false;
int g_exitCode = 0;

}  // namespace

void SetQuitHandler(QuitHandler handler) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_handler = std::move(handler);
}

void RequestQuit(int exitCode) {
    QuitHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_requested = true;
        g_exitCode = exitCode;
        handler = g_handler;
    }
    if (handler) handler(exitCode);
}

bool IsQuitRequested() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_requested;
}

int GetQuitExitCode() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_exitCode;
}

void ClearQuitRequest() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_requested = false;
    g_exitCode = 0;
}

}  // namespace QOR::Platform
