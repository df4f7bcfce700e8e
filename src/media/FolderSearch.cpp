#include "media/FolderSearch.h"

#include "system/System.h"

namespace QOR {

std::string FindEnclosingFolder(const std::string& path, std::initializer_list<const char*> names,
                                bool add) {
    if (path.empty()) return std::string();
    std::string folder;
    for (const char* name : names) {
        folder = System::LocateComponent(path, name);
        if (!folder.empty()) break;
    }
    if (add && !folder.empty()) System::InsertDirectory(folder.c_str());
    return folder;
}

}  // namespace QOR
