// FileTypes: the extension tests that the media services share. A service lists the
// extensions it imports (".qors", ...); a path is of a listed type when its extension,
// lower-cased, is one of them.
#pragma once

#include <string>

#include "system/System.h"

namespace QOR {

// The extension of the path with its dot, lower-cased; empty when it has none.
std::string LowerExtension(const std::string& path);

// Whether the path has an extension that the list function appends.
bool IsListedFileType(const std::string& path, int (*list)(System::TokenList& extensions));

}  // namespace QOR
