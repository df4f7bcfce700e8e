// Formatting of UTF-16 texts (the toolkit's wide strings are char16_t) in the portable
// convention: %s and %c take narrow (UTF-8) arguments, %S, %ls, %C and %lc wide ones
// (const char16_t*, char16_t). Numbers follow the C library's conversions.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace QOR::Fbx {

namespace awString {
class IString;
}

// The formatted text; its length, or -1 for a format that cannot be formatted.
int FormatWideText(std::u16string& out, const char16_t* format, va_list arguments);
// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(const char* text);

// A copy of the format (from KFbxMalloc; the caller frees it) with every conversion in the
// platform's wide convention. This platform's convention is the portable one, so the copy is
// unchanged.
char16_t* FixWideFormat(const char16_t* format);
// Formats into buffer (count characters); the number of characters, or -1 when formatting
// fails or the text needs count - 1 characters or more.
int FormatWideV(char16_t* buffer, size_t count, const char16_t* format, va_list arguments);
int FormatWide(char16_t* buffer, size_t count, const char16_t* format, ...);

// The system's message for an error number, or "An unknown WIN32 error occurred: %d".
awString::IString FormatSystemErrorText(int code);
// The same for the calling thread's last error (errno).
awString::IString FormatLastErrorText();

}  // namespace QOR::Fbx
