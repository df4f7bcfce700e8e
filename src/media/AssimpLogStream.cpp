/*
 * Hands library messages to the system log as a "%s" argument, so percent signs stay literal.
 */
#include "media/AssimpLogStream.h"

#include "system/System.h"

namespace QOR {

AssimpLogStream::~AssimpLogStream() = default;

void AssimpLogStream::write(const char* message) {
    if (message) System::LogFunction("%s", message);
}

}  // namespace QOR
