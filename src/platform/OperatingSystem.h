// Identification of the running operating system.
#pragma once

#include <string>

namespace QOR::Platform {

struct OperatingSystemInfo {
    bool queried = false;  // false when the query itself failed
    // This build runs on Linux, which is no Windows version: there is no Windows version
    // to report, and callers classify the system as unknown.
    bool isWindows = false;
    std::string name;     // kernel name, e.g. "Linux"
    std::string release;  // kernel release
};

OperatingSystemInfo QueryOperatingSystem();

}  // namespace QOR::Platform
