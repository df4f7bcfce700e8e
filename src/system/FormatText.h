// FormatText: printf into a std::string of whatever length the text needs (no fixed buffer
// to cut it short); an empty string for a format that produces nothing or fails.
#pragma once

#include <cstdarg>
#include <string>

namespace QOR {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);

}  // namespace QOR
