/*
 * Leaves the search to LocateFirstComponent and registers the folder it finds as a search
 * directory only when add is set.
 */
#include "media/FolderSearch.h"

#include "system/PathComponents.h"
#include "system/System.h"

namespace QOR {

std::string FindEnclosingFolder(const std::string& path, std::initializer_list<const char*> names,
                                bool add) {
    if (path.empty()) return std::string();
    const std::string folder = LocateFirstComponent(path, names);
    if (add && !folder.empty()) System::InsertDirectory(folder.c_str());
    return folder;
}

}  // namespace QOR
