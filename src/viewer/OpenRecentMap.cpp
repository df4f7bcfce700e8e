/*
 * Keeps recent entries in a map ordered by command id, hands out the lowest free id of a fixed
 * range and answers 0 where there is no id to give.
 */
#include "viewer/OpenRecentMap.h"

#include "viewer/ViewerCommands.h"

namespace QOR {

int32_t OpenRecentMap::NextId() const {
    int32_t id = CMD_OPEN_RECENT_FIRST;
    // The ids in the map ascend: the first gap is the lowest free id.
    for (const auto& [taken, entry] : m_entries) {
        if (taken != id) break;
        ++id;
    }
    // With the first two ids taken and the third free, the loop stops at the third; with all
    // taken, id is one past the last.
    return id <= CMD_OPEN_RECENT_LAST ? id : 0;
}

int32_t OpenRecentMap::Insert(const RecentEntry& entry) {
    const int32_t id = NextId();
    if (id != 0) m_entries.emplace(id, entry);
    return id;
}

RecentEntry* OpenRecentMap::Get(int32_t id) {
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second;
}

const RecentEntry* OpenRecentMap::Get(int32_t id) const {
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : &found->second;
}

int32_t OpenRecentMap::FindId(const std::string& path) const {
    for (const auto& [id, entry] : m_entries)
        if (entry.path == path) return id;
    return 0;
}

bool OpenRecentMap::Erase(int32_t id) { return m_entries.erase(id) > 0; }

bool OpenRecentMap::SwapIds(int32_t a, int32_t b) {
    RecentEntry* first = Get(a);
    RecentEntry* second = Get(b);
    if (!first || !second) return false;
    // Only the contents move; the keys, and so the ids, stay in place.
    std::swap(*first, *second);
    return true;
}

}  // namespace QOR
