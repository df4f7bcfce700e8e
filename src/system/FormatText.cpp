/*
 * Formats in two passes, one to measure and one to write; the variadic form forwards to the
 * va_list form.
 */
#include "system/FormatText.h"

#include <cstdio>

namespace QOR {

std::string FormatTextV(const char* format, va_list args) {
    va_list copy;
    // Measuring uses up the copy, since a va_list cannot be walked twice.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

}  // namespace QOR
