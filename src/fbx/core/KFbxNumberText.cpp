/*
 * Turns numbers into text and back so that the process's locale cannot change the result. The
 * printing functions run std::to_chars into a caller's buffer and end in one shared helper. The
 * Read functions take a leading number and give a value even when there is none, while the Parse
 * functions also report whether a number was found. Their C library calls for floating-point text
 * go through one shared "C" locale.
 */
#include "fbx/core/KFbxNumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace QOR::Fbx::NumberText {

namespace {

// Made on the first call and kept for the life of the process, so callers must not free it.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// std::to_chars writes no terminating NUL; callers pass ROOM - 1 as the limit so that one byte is
// left for it here.
int Finish(char* buffer, std::to_chars_result result) {
    *result.ptr = '\0';
    return int(result.ptr - buffer);
}

}  // namespace

int PrintInteger(char* buffer, int64_t value) {
    return Finish(buffer, std::to_chars(buffer, buffer + ROOM - 1, value));
}

int PrintUnsigned(char* buffer, uint64_t value) {
    return Finish(buffer, std::to_chars(buffer, buffer + ROOM - 1, value));
}

int PrintFixed(char* buffer, double value, int decimals) {
    return Finish(buffer, std::to_chars(buffer, buffer + ROOM - 1, value, std::chars_format::fixed,
                                        decimals));
}

int PrintGeneral(char* buffer, double value) {
    // "%g" is the shorter of "%e" and "%f" with six significant digits and no trailing
    // zeros, which is what the general format of to_chars gives.
    return Finish(buffer,
                  std::to_chars(buffer, buffer + ROOM - 1, value, std::chars_format::general, 6));
}

int PrintShortest(char* buffer, double value) {
    return Finish(buffer, std::to_chars(buffer, buffer + ROOM - 1, value));
}

int PrintShortest(char* buffer, float value) {
    // The mask below drops the sign bit, so 0x7FC00000 and 0xFFC00000 both count as plain, while
    // 0xFFFF0000 is written as "nan(0xffff0000)".
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    // A NaN other than the plain quiet ones keeps its bits: float arrays carry packed words.
    if (std::isnan(value) && (bits & 0x7FFFFFFFu) != 0x7FC00000u)
        return std::snprintf(buffer, ROOM, "nan(0x%08x)", unsigned(bits));
    return Finish(buffer, std::to_chars(buffer, buffer + ROOM - 1, value));
}

double ReadDouble(const char* text, const char** end) {
    char* stop = nullptr;
    const double value = strtod_l(text, &stop, CLocale());
    if (end) *end = stop;
    return value;
}

// Read in 64 bits first, then clamped: "3000000000" gives 2147483647.
int32_t ReadInt(const char* text) {
    const int64_t value = ReadLongLong(text);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

uint32_t ReadUnsigned32(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + uint64_t(*p - '0');
        // Clamping at each digit keeps the next multiplication within 64 bits. The flag is needed
        // besides: "-4294967296" gives 4294967295, where negating the clamped magnitude would give
        // 1.
        if (magnitude > UINT32_MAX) overflow = true, magnitude = UINT32_MAX;
    }
    if (overflow) return UINT32_MAX;
    const uint32_t value = uint32_t(magnitude);
    return negative ? uint32_t(0u - value) : value;
}

int64_t ReadLongLong(const char* text) {
    // strtoll sets errno to ERANGE on overflow; restoring it hides that from the caller.
    const int saved = errno;
    const long long value = strtoll(text, nullptr, 10);
    errno = saved;
    return value;
}

uint64_t ReadUnsignedLongLong(const char* text) {
    const int saved = errno;
    const unsigned long long value = strtoull(text, nullptr, 10);
    errno = saved;
    return value;
}

namespace {

// Out of range, from_chars leaves the value alone; the C library's reading gives the zero or
// infinity of that sign.
float ReadOutOfRange(const char* text, float) { return strtof_l(text, nullptr, CLocale()); }
double ReadOutOfRange(const char* text, double) { return strtod_l(text, nullptr, CLocale()); }

template <typename T> bool ParseDecimal(const char* text, T& value) {
    // Set before any test, so a NULL or unreadable text leaves 0.
    value = 0;
    if (!text) return false;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    // from_chars accepts no '+'. The sign stays in "+-5", which makes the parse fail instead of
    // reading -5.
    if (*text == '+' && text[1] != '-') ++text;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    if (result.ec == std::errc()) return true;
    if (result.ec != std::errc::result_out_of_range) return false;
    // The unused T() argument picks the overload: "1e39" overflows a float to infinity but never
    // gets here as a double.
    value = ReadOutOfRange(text, T());
    return true;
}

}  // namespace

bool ParseFloat(const char* text, float& value) {
    const char* start = text;
    while (start && (*start == ' ' || (*start >= '\t' && *start <= '\r'))) ++start;
    if (start && std::strncmp(start, "nan(0x", 6) == 0) {
        char* end = nullptr;
        const unsigned long bits = std::strtoul(start + 6, &end, 16);
        // Exactly eight characters must be consumed before the ")"; other forms fall through to
        // ParseDecimal.
        if (end && *end == ')' && end - (start + 6) == 8) {
            value = std::bit_cast<float>(uint32_t(bits));
            return true;
        }
    }
    return ParseDecimal(text, value);
}

bool ParseDouble(const char* text, double& value) { return ParseDecimal(text, value); }

}  // namespace QOR::Fbx::NumberText
