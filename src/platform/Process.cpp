/*
 * Asks the kernel for the process's ids and for the path behind /proc/self/exe.
 */
#include "platform/Process.h"

#include <sys/types.h>
#include <unistd.h>

namespace QOR::Platform {

unsigned ProcessId() { return static_cast<unsigned>(getpid()); }

unsigned UserId() { return static_cast<unsigned>(getuid()); }

std::string ExecutableFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    // readlink adds no terminating zero, so the returned length bounds the text.
    const std::string text(path, size_t(length));
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return std::string();
    // "/tool" gives "/", "/opt/tool" gives "/opt".
    return slash == 0 ? std::string("/") : text.substr(0, slash);
}

}  // namespace QOR::Platform
