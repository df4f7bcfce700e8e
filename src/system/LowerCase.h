// Lower-case forms of names and file extensions. Only the ASCII letters change, whatever the
// process locale, so that a name compares the same in every language the desktop runs in.
#pragma once

#include <string>

namespace QOR {

std::string LowerCase(std::string text);

// The extension of the path's last component with its dot (".qors"), lower-cased; empty when
// the last component has no dot.
std::string LowerExtension(const std::string& path);

}  // namespace QOR
