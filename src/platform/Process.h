// The running program: who runs it and where its executable lies.
#pragma once

#include <string>

namespace QOR::Platform {

unsigned ProcessId();
unsigned UserId();
// The folder of the running executable, without a trailing '/'; empty when the system does
// not say.
std::string ExecutableFolder();

}  // namespace QOR::Platform
