// Feeds arbitrary answers of the update server to the version comparison: it never reads
// past the text, a parsed version is never newer than itself, and the order is antisymmetric.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "viewer/VersionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using QOR::VersionText;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t half = all.find('|');
    const std::string_view a = all.substr(0, half);
    const std::string_view b = half == std::string_view::npos ? "1.0.0.0" : all.substr(half + 1);
    std::vector<uint32_t> numbers;
    const bool parsed = VersionText::Parse(a, numbers);
    if (parsed != !numbers.empty()) std::abort();
    if (numbers.size() > VersionText::MAX_COMPONENTS) std::abort();
    if (VersionText::IsNewer(a, a)) std::abort();
    if (VersionText::IsNewer(a, b) && VersionText::IsNewer(b, a)) std::abort();
    if (!parsed && VersionText::IsNewer("0", a)) std::abort();
    return 0;
}
