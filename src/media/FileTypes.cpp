#include "media/FileTypes.h"

#include <algorithm>

namespace QOR {

std::string LowerExtension(const std::string& path) {
    std::string base, extension;
    System::ParseExtension(path, base, extension, true);
    return extension;
}

bool IsListedFileType(const std::string& path, int (*list)(System::TokenList& extensions)) {
    const std::string extension = LowerExtension(path);
    if (extension.empty()) return false;
    System::TokenList extensions;
    list(extensions);
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace QOR
