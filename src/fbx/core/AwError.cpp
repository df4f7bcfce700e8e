/*
 * Pairs an error code with an optional formatted message that each Error owns alone: a copy
 * duplicates the IString, and the destructor deletes it.
 */
#include "fbx/core/AwError.h"

namespace QOR::Fbx::awUtil {

Error::Error(int code, const char16_t* format, ...) : mCode(code) {
    if (!format || !*format) return;
    mMessage = new awString::IString;
    va_list arguments;
    va_start(arguments, format);
    mMessage->FormatV(format, arguments);
    va_end(arguments);
}

Error::Error(const Error& other)
    : mCode(other.mCode),
      mMessage(other.mMessage ? new awString::IString(*other.mMessage) : nullptr) {}

Error::~Error() { delete mMessage; }

}  // namespace QOR::Fbx::awUtil
