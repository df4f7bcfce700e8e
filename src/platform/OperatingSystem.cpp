/*
 * Fills the system's name and release from uname; if that fails, queried stays false and both
 * strings empty.
 */
#include "platform/OperatingSystem.h"

#include <sys/utsname.h>

namespace QOR::Platform {

OperatingSystemInfo QueryOperatingSystem() {
    OperatingSystemInfo info;
    struct utsname names {};
    if (uname(&names) != 0) return info;
    info.queried = true;
    info.name = names.sysname;
    info.release = names.release;
    return info;
}

}  // namespace QOR::Platform
