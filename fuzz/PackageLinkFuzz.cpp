// Feeds arbitrary pages to the package-link search of the open-file road. A link found is a
// run of the page before its first NUL that holds ".qorz" and no delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "viewer/QORBaseWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const std::string link = QOR::QORBaseWindow::ExtractPackageLink(text, size);
    const std::string_view page(text, strnlen(text, size));
    const bool hasPackage = page.find(".qorz") != std::string_view::npos;
    if (link.empty() != !hasPackage) std::abort();
    if (link.empty()) return 0;
    if (link.find(".qorz") == std::string::npos) std::abort();
    if (page.find(link) == std::string_view::npos) std::abort();
    constexpr char DELIMITERS[] = " \t\r\n\v\f\"'\0";
    const std::string_view delimiters(DELIMITERS, sizeof DELIMITERS - 1);
    if (link.find_first_of(delimiters) != std::string::npos) std::abort();
    return 0;
}
