// OpenRecentMap: the Open Recent entries of one viewer window, by the command id of their menu
// item. A new entry takes the lowest free id above CMD_CLEAR_OPEN_RECENT, so ids stay unique
// after removals and never leave the Open Recent range; walking the map visits the entries in
// ascending id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "viewer/RecentEntry.h"

namespace QOR {

class OpenRecentMap {
public:
    using Map = std::map<int32_t, RecentEntry>;

    // The lowest id from CMD_OPEN_RECENT_FIRST up that no entry holds; 0 when every id of the
    // range is taken.
    int32_t NextId() const;
    // Stores the entry under NextId(); the id, or 0 when the range is full.
    int32_t Insert(const RecentEntry& entry);
    // The entry of the id, or null.
    RecentEntry* Get(int32_t id);
    const RecentEntry* Get(int32_t id) const;
    // The id of the first entry, in id order, whose path equals the path exactly; 0 for none.
    int32_t FindId(const std::string& path) const;
    bool Erase(int32_t id);
    // The two entries trade ids; false unless both exist.
    bool SwapIds(int32_t a, int32_t b);
    void Clear() { m_entries.clear(); }

    size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    Map::iterator begin() { return m_entries.begin(); }
    Map::iterator end() { return m_entries.end(); }
    Map::const_iterator begin() const { return m_entries.begin(); }
    Map::const_iterator end() const { return m_entries.end(); }

private:
    Map m_entries;
};

}  // namespace QOR
