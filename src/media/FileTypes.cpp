/*
 * Asks the list function for its extensions afresh at each call; a path without an extension is
 * refused before that.
 */
#include "media/FileTypes.h"

#include <algorithm>

namespace QOR {

bool IsListedFileType(const std::string& path, int (*list)(System::TokenList& extensions)) {
    const std::string extension = LowerExtension(path);
    if (extension.empty()) return false;
    System::TokenList extensions;
    list(extensions);
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace QOR
