// Logging, the run-time clock, file streams, the progress hook and the identification of
// the operating system.
#include "system/System.h"

#include "platform/FileSystem.h"
#include "platform/OperatingSystem.h"

#include <chrono>
#include <cstdarg>
#include <mutex>

namespace QOR {

int (*System::LogFunction)(const char* format, ...) = &System::Log;
char System::LogPrefix[System::PATH_BUFFER_SIZE] = {0};

namespace {

std::mutex g_logMutex;  // keeps the parts of one message together
FILE* g_logFile = nullptr;

ProgressCallback g_progressCallback = nullptr;
void* g_progressUser = nullptr;

int g_osVersion = System::VER_UNKNOWN;
int g_osVendor = System::OSV_UNKNOWN;

const char* const OS_VERSION_NAMES[] = {"Mac OS X Panther or below",
                                        "Mac OS X Tiger",
                                        "Mac OS X Leopard",
                                        "Mac OS X Snow Leopard",
                                        "Windows 95",
                                        "Windows 98",
                                        "Windows Millennium Edition",
                                        "Windows NT",
                                        "Windows 2000",
                                        "Windows XP",
                                        "Windows 2003",
                                        "Windows Vista",
                                        "Windows 7",
                                        "VER_UNKNOWN"};

}  // namespace

int System::Log(const char* format, ...) {
    if (!format) return 0;
    std::lock_guard<std::mutex> guard(g_logMutex);
    if (!g_logFile && LogPrefix[0] != '\0') {
        const std::string name = std::string(LogPrefix) + "Log.txt";
        g_logFile = Fopen(name.c_str(), "w");  // retried with the next message on failure
    }
    // The time is printed from a single-precision value.
    const float time = static_cast<float>(GetTime());
    int written = std::fprintf(stderr, "Time = %.3f", static_cast<double>(time));
    if (g_logFile) std::fprintf(g_logFile, "Time = %.3f", static_cast<double>(time));
    if (format[0] != ']') {
        written += std::fprintf(stderr, " ");
        if (g_logFile) std::fprintf(g_logFile, " ");
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int body = std::vfprintf(stderr, format, args);
    if (body > 0) written += body;
    if (g_logFile) std::vfprintf(g_logFile, format, copy);
    va_end(copy);
    va_end(args);
    std::fflush(stderr);
    if (g_logFile) std::fflush(g_logFile);
    return written;
}

double System::GetTime() {
    // A monotonic clock: elapsed times stay right when the wall clock is set. Milliseconds
    // are counted in 64 bits, so the count does not wrap during a long session.
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point origin = Clock::now();
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
    return static_cast<double>(ms) * 0.001;
}

FILE* System::Fopen(const char* path, const char* mode) {
    if (!path || !mode || !*path) return nullptr;
    return Platform::OpenFile(path, mode);
}

int System::Fprintf(FILE* file, const char* format, ...) {
    if (!file || !format) return -1;
    va_list args;
    va_start(args, format);
    const int result = std::vfprintf(file, format, args);
    va_end(args);
    return result;
}

int System::Fclose(FILE* file) { return file ? std::fclose(file) : EOF; }

void System::SetProgressCallback(ProgressCallback callback, void* userObject) {
    g_progressCallback = callback;
    g_progressUser = userObject;
}

ProgressCallback System::GetProgressCallback(void** userObject) {
    if (userObject) *userObject = g_progressUser;
    return g_progressCallback;
}

bool System::ReportProgress(double current, double total, int phase) {
    if (!g_progressCallback) return false;
    g_progressCallback(g_progressUser, current, total, phase);
    return true;
}

bool System::DetectOSVersion() {
    // This build runs on Linux, which is no Windows version: the vendor and the version
    // stay "unknown" (OSV_UNKNOWN, VER_UNKNOWN). Only the query itself can fail.
    g_osVendor = OSV_UNKNOWN;
    g_osVersion = VER_UNKNOWN;
    const Platform::OperatingSystemInfo info = Platform::QueryOperatingSystem();
    return info.queried;
}

uint32_t System::GetVersion() {
    // No Windows version exists on this platform. Reporting the kernel's version here
    // would make scripts mistake it for one.
    return 0;
}

int System::GetOSVersion() {
    if (g_osVersion < 14 && g_osVersion != VER_UNKNOWN) return g_osVersion;
    if (!DetectOSVersion()) return VER_UNKNOWN;
    return g_osVersion;
}

const char* System::GetOSVersionName() {
    if (g_osVersion < 0 || g_osVersion > VER_UNKNOWN) return OS_VERSION_NAMES[VER_UNKNOWN];
    return OS_VERSION_NAMES[g_osVersion];
}

int System::GetOSVendor() { return g_osVendor; }

}  // namespace QOR
