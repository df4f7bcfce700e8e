// FileTypes: the extension tests that the media services share. A service lists the
// extensions it imports (".qors", ...); a path is of a listed type when its extension,
// lower-cased, is one of them.
#pragma once

#include <string>

#include "system/LowerCase.h"
#include "system/System.h"

namespace QOR {

// Whether the path has an extension that the list function appends.
bool IsListedFileType(const std::string& path, int (*list)(System::TokenList& extensions));

}  // namespace QOR
