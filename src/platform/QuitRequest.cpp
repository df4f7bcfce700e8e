/*
 * Keeps one process-wide quit request, a flag and an exit code, together with the handler that
 * serves it, all under one mutex. Signals reach it through a pipe: OnQuitSignal writes a byte, and
 * the thread in ServeQuitSignals reads it and calls RequestQuit, which may lock. The handler
 * therefore runs on whichever thread made the request, the signal thread included.
 */
#include "platform/QuitRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace QOR::Platform {

namespace {

std::mutex g_mutex;
QuitHandler g_handler;
bool g_requested = false;
int g_exitCode = 0;

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int number) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// Each signal that arrives asks the program to quit as File > Quit does; the process ends
// through the quit, so the thread is never joined.
void ServeQuitSignals() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = read(g_signalPipe[0], &byte, 1);
        if (got == 1) {
            RequestQuit(0);
        } else if (got == 0 || errno != EINTR) {
            return;
        }
    }
}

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
        // Copied so that the call below runs without the mutex; a handler that calls back into
        // these functions would otherwise deadlock.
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

bool InstallQuitSignals() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        // The pipe and its reader exist before any signal is routed here, so OnQuitSignal never
        // writes to descriptor -1.
        if (pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
        std::thread(&ServeQuitSignals).detach();
        struct sigaction action {};
        action.sa_handler = &OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : QUIT_SIGNALS) sigaction(number, &action, nullptr);
        installed = true;
    });
    return installed;
}

void IgnoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace QOR::Platform
