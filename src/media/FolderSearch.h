// FolderSearch: the project-folder lookup that scene and image import share. A project keeps
// its files in folders of known names ("scenes", "images", ...); the project folder of a path
// is the one that holds the nearest enclosing folder of the first of those names that the
// path has.
#pragma once

#include <initializer_list>
#include <string>

namespace QOR {

// The part of the path in front of the nearest enclosing component named like the first
// name that has one (compared without case), added to the search directories when add is
// set; empty when the path is empty or has none.
std::string FindEnclosingFolder(const std::string& path, std::initializer_list<const char*> names,
                                bool add);

}  // namespace QOR
