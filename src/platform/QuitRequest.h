// The request to end the application's message loop. The loop installs a handler that
// posts its quit message; until one is installed a request is only recorded.
#pragma once

#include <functional>

namespace QOR::Platform {

using QuitHandler = std::function<void(int exitCode)>;

// Installs the handler that serves later requests (an empty one removes it).
void SetQuitHandler(QuitHandler handler);
// Records the request and passes it to the handler; returns at once.
void RequestQuit(int exitCode);
bool IsQuitRequested();
// Exit code of the last request; meaningful while IsQuitRequested() is true.
int GetQuitExitCode();
void ClearQuitRequest();

// Turns SIGTERM, SIGINT and SIGHUP into quit requests with exit code 0, served by a thread of
// its own (a signal handler may take no lock, so it only writes the signal to a pipe). Later
// calls do nothing; false when the pipe or the thread cannot be made.
bool InstallQuitSignals();

// A write to a pipe or a socket whose reader has gone fails with EPIPE instead of ending the
// program with SIGPIPE (the default, meant for command-line filters). Called once at start,
// before any thread or library writes to a pipe.
void IgnoreBrokenPipes();

}  // namespace QOR::Platform
