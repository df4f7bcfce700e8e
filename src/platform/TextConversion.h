// Text conversion between UTF-8 (the system's text everywhere) and UTF-16 (the form that
// wide-character interfaces and stored UTF-16 texts use).
#pragma once

#include <string>
#include <string_view>

namespace QOR::Platform {

// Invalid or truncated sequences, overlong forms, surrogates and values above U+10FFFF each
// become U+FFFD; conversion never fails.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace QOR::Platform
