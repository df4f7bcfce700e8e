// awUtil::Error: an exception object with an error code and, when one was given, a wide
// message. Raised by ProcessMutex when its lock cannot be made.
#pragma once

#include "fbx/core/AwString.h"

namespace QOR::Fbx::awUtil {

class Error {
public:
    // A message is made only for a format that is neither NULL nor empty.
    Error(int code, const char16_t* format = nullptr, ...);
    Error(const Error& other);
    Error& operator=(const Error&) = delete;
    virtual ~Error();

    int GetCode() const { return mCode; }
    // NULL when the error carries no message.
    const awString::IString* GetMessage() const { return mMessage; }

private:
    int mCode;
    awString::IString* mMessage = nullptr;
};

}  // namespace QOR::Fbx::awUtil
