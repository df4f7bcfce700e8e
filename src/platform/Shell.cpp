#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace QOR::Platform {

namespace {

std::mutex g_programMutex;
std::string g_program = "xdg-open";

}  // namespace

void SetDefaultHandlerProgram(const std::string& program) {
    std::lock_guard<std::mutex> guard(g_programMutex);
    g_program = program.empty() ? "xdg-open" : program;
}

bool OpenWithDefaultHandler(const std::string& target) {
    if (target.empty()) return false;
    std::string program;
    {
        std::lock_guard<std::mutex> guard(g_programMutex);
        program = g_program;
    }
    // A target that starts with '-' would be read as an option of the handler.
    const std::string argument = target[0] == '-' ? "./" + target : target;
    char* argv[] = {program.data(), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // The handler may run for as long as the opened document; reap it in the background.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace QOR::Platform
