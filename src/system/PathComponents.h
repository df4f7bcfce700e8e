// Searches of a path's components by name, for the project folders that scene and image
// import look for ("scenes", "images", ...). System::LocateComponent answers for one name.
#pragma once

#include <initializer_list>
#include <string>

namespace QOR {

// System::LocateComponent's answer for the first of the names whose answer is not empty, found
// by one walk of the path; empty when none has one.
std::string LocateFirstComponent(const std::string& path, std::initializer_list<const char*> names);

}  // namespace QOR
