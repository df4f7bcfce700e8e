// VersionText: program versions as the update check reads them, "1.5.2.700": numbers
// separated by dots, compared number by number (1.10.0.0 is newer than 1.9.0.0), a missing
// trailing number counting as 0 (1.5 equals 1.5.0.0). White space around the text (the line
// end a web server leaves after it) is not part of the version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QOR {

class VersionText {
public:
    // At most this many numbers, each of at most MAX_DIGITS digits.
    static constexpr size_t MAX_COMPONENTS = 16;
    static constexpr size_t MAX_DIGITS = 9;

    // The text without the white space around it.
    static std::string_view Trim(std::string_view text);
    // The numbers of a version text; false (components empty) for anything that is not one.
    static bool Parse(std::string_view text, std::vector<uint32_t>& components);
    // -1, 0 or 1 as a is older than, equal to or newer than b; both must parse.
    static int Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
    // Whether the remote text is a version newer than the own one. A remote text that is no
    // version (empty, a web page, garbage) is never newer; an own text that is no version
    // counts as 0.
    static bool IsNewer(std::string_view own, std::string_view remote);
};

}  // namespace QOR
