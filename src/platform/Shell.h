// Opening a path or an address with the desktop's default handler.
#pragma once

#include <string>

namespace QOR::Platform {

// Starts the handler program (by default "xdg-open") with the target as its only
// argument, without a shell, so nothing in the target is interpreted. True when the
// program was started; it runs on without being waited for.
bool OpenWithDefaultHandler(const std::string& target);

// Replaces the handler program (a name looked up in PATH, or a path). Empty restores the
// default. Lets tests observe the call without a desktop.
void SetDefaultHandlerProgram(const std::string& program);

}  // namespace QOR::Platform
