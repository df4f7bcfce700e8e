// One Open Recent entry of a viewer window, and the orders in which the Top Scenes gallery
// sorts the entries.
#pragma once

#include <cstdint>
#include <string>

namespace QOR {

struct RecentEntry {
    std::string path;       // forward slashes
    std::string label;      // the text of its menu item
    std::string thumbnail;  // file name in the cache folder, may be empty
    int visits = 0;
    int64_t fileTime = 0;
};

// The sort mode shared by every viewer window; starts at SORT_BY_VISITS.
int32_t GetRecentSortMode();
void SetRecentSortMode(int32_t mode);

// Whether a sorts before b under the mode, ascending: fewest visits (then by name), labels A
// to Z ignoring case (then the path ignoring case), extension (then the path ignoring case),
// oldest file time (then the path ignoring case). Any other mode keeps the entries' order in
// memory. Every mode is a strict weak ordering: labels that differ only in letter case fall
// through to the path, like equal labels.
bool CompareRecentEntries(const RecentEntry& a, const RecentEntry& b, int32_t mode);
bool CompareRecentEntries(const RecentEntry& a, const RecentEntry& b);

}  // namespace QOR
