/*
 * Spreads rectangles over hash chains by area, so that inserting, finding and removing an exact
 * rectangle search one bucket, while the containment calls scan them all. The shared count follows
 * each change and lets those scans and Clear return at once when nothing is stored.
 */
#include "ui/ViewDirtyTable.h"

#include <algorithm>

namespace QOR {

// The remainder takes the sign of the area, so a negative one is folded back into 0..31: 10 x 7
// gives 70 and bucket 6, and -70 gives -6 and bucket 6 too.
int ViewDirtyTable::Bucket(const Rectangle& rect) {
    const int32_t area = rect.Area();
    const int32_t remainder = area % BUCKETS;
    return remainder < 0 ? -remainder : remainder;
}

bool ViewDirtyTable::Insert(const Rectangle& rect, bool repaint) {
    std::vector<Entry>& chain = m_buckets[size_t(Bucket(rect))];
    for (const Entry& entry : chain) {
        if (entry.rect == rect) return false;
    }
    chain.push_back({rect, repaint});
    ++m_quantity;
    return true;
}

// The pointer leads into the chain's own storage, so use it before the next insertion or removal.
const bool* ViewDirtyTable::Find(const Rectangle& rect) const {
    for (const Entry& entry : m_buckets[size_t(Bucket(rect))]) {
        if (entry.rect == rect) return &entry.repaint;
    }
    return nullptr;
}

bool ViewDirtyTable::Remove(const Rectangle& rect) {
    std::vector<Entry>& chain = m_buckets[size_t(Bucket(rect))];
    const auto found =
        std::find_if(chain.begin(), chain.end(), [&](const Entry& e) { return e.rect == rect; });
    if (found == chain.end()) return false;
    chain.erase(found);
    --m_quantity;
    return true;
}

void ViewDirtyTable::Clear() {
    if (m_quantity == 0) return;
    for (std::vector<Entry>& chain : m_buckets) chain.clear();
    m_quantity = 0;
}

bool ViewDirtyTable::AnyContains(const Rectangle& rect) const {
    if (m_quantity == 0) return false;
    for (const std::vector<Entry>& chain : m_buckets) {
        for (const Entry& entry : chain) {
            if (entry.rect.Contains(rect)) return true;
        }
    }
    return false;
}

void ViewDirtyTable::RemoveContainedIn(const Rectangle& rect) {
    if (m_quantity == 0) return;
    for (std::vector<Entry>& chain : m_buckets) {
        const auto end = std::remove_if(chain.begin(), chain.end(),
                                        [&](const Entry& e) { return rect.Contains(e.rect); });
        // remove_if only moves the survivors forward; the tail must be counted before it is
        // erased.
        m_quantity -= int(chain.end() - end);
        chain.erase(end, chain.end());
    }
}

std::vector<ViewDirtyTable::Entry> ViewDirtyTable::GetEntries() const {
    std::vector<Entry> entries;
    entries.reserve(size_t(m_quantity));
    for (const std::vector<Entry>& chain : m_buckets) {
        // Read backwards, because a chain's head is its last element.
        entries.insert(entries.end(), chain.rbegin(), chain.rend());
    }
    return entries;
}

}  // namespace QOR
