/*
 * Parses dotted version numbers and decides whether a remote version is newer than the program's
 * own. Parsing trims the text, reads digits and dots strictly, and leaves the vector empty on
 * failure. The comparison takes numbers past the end of a vector as 0, so an unreadable own
 * version needs no special case.
 */
#include "viewer/VersionText.h"

#include <algorithm>

namespace QOR {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
}

}  // namespace

std::string_view VersionText::Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool VersionText::Parse(std::string_view text, std::vector<uint32_t>& components) {
    components.clear();
    text = Trim(text);
    if (text.empty()) return false;
    size_t position = 0;
    while (true) {
        uint32_t value = 0;
        size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Counting before the multiplication keeps value at or below 999999999, so it cannot
            // overflow 32 bits.
            if (++digits > MAX_DIGITS) {
                components.clear();
                return false;
            }
            value = value * 10 + static_cast<uint32_t>(text[position] - '0');
            ++position;
        }
        if (digits == 0 || components.size() == MAX_COMPONENTS) {
            components.clear();
            return false;
        }
        components.push_back(value);
        if (position == text.size()) return true;
        if (text[position] != '.') {
            components.clear();
            return false;
        }
        // The next pass demands a digit after the dot, so "1." and "1..2" fail with digits at 0.
        ++position;
    }
}

int VersionText::Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    const size_t count = std::max(a.size(), b.size());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t left = i < a.size() ? a[i] : 0;
        const uint32_t right = i < b.size() ? b[i] : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

bool VersionText::IsNewer(std::string_view own, std::string_view remote) {
    std::vector<uint32_t> theirs;
    if (!Parse(remote, theirs)) return false;
    std::vector<uint32_t> ours;
    // A failed parse leaves ours empty, so a remote "0.0" is not newer but "0.1" is.
    Parse(own, ours);
    return Compare(ours, theirs) < 0;
}

}  // namespace QOR
