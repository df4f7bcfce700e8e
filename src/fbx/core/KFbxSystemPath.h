// The boundary between the toolkit's paths and the operating system's. Toolkit paths are
// UTF-8 texts in which '\' and '/' both separate parts; the system reads '/' only. Scenes
// name their files in any letter case, so a lookup that finds nothing tries once more
// ignoring ASCII case in each part.
#pragma once

#include <string>

namespace QOR::Fbx::SystemPath {

// The path with every '\' turned into '/'.
std::string ToSystem(const char* path);
// The system path of an existing file or folder: the path as spelled when it exists (a
// backslash is then part of a name), else its system form when that exists, else the entries
// that match each part ignoring case; the system form when no such entries exist.
std::string Existing(const char* path);
// The same, with whether that path names a folder.
std::string Existing(const char* path, bool& folder);
// The system path of a file about to be created: the path as spelled when that file exists,
// else its folder part found as by Existing.
std::string ForCreation(const char* path);

}  // namespace QOR::Fbx::SystemPath
