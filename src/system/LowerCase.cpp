/*
 * Lowers letters in a by-value copy, leaving the caller's text unchanged, and leaves splitting off
 * the extension to System::ParseExtension.
 */
#include "system/LowerCase.h"

#include "system/System.h"

namespace QOR {

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string LowerExtension(const std::string& path) {
    std::string base, extension;
    System::ParseExtension(path, base, extension, true);
    return extension;
}

}  // namespace QOR
