/*
 * Collects the culler's entries in an array that grows in steps, and can put a set of plain
 * geometry into drawing order. Insert appends at m_quantity, which separates live entries from
 * spare room. Sort reads every entry before it changes one, orders a separate list of keys, and
 * then writes the objects back.
 */
#include "scene/VisibleSet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Spatial.h"

namespace QOR {

VisibleSet::VisibleSet(int capacity, int growth) { Resize(capacity, growth); }

VisibleSet::~VisibleSet() = default;

void VisibleSet::Resize(int capacity, int growth) {
    m_capacity = capacity > 0 ? capacity : 32;
    m_growth = growth > 0 ? growth : 32;
    m_entries = std::make_unique<VisibleObject[]>(size_t(m_capacity));
    m_quantity = 0;
}

void VisibleSet::Insert(Spatial* object, Effect* effect) {
    // Only a full array grows: with both defaults the 33rd insert moves 32 entries into an array
    // of 64. Pointers taken from GetEntries before that no longer hold.
    if (m_quantity == m_capacity) {
        const int capacity = m_capacity + m_growth;
        auto entries = std::make_unique<VisibleObject[]>(size_t(capacity));
        std::copy(m_entries.get(), m_entries.get() + m_quantity, entries.get());
        m_entries = std::move(entries);
        m_capacity = capacity;
    }
    m_entries[size_t(m_quantity++)] = VisibleObject{object, effect};
}

bool VisibleSet::Sort(const Camera* camera, bool squared) {
    Sorted = false;
    if (!camera) return false;
    // The whole set is checked first because the write-back below stores a null effect in each
    // entry, which would destroy brackets.
    for (int i = 0; i < m_quantity; ++i) {
        if (!m_entries[size_t(i)].Object || m_entries[size_t(i)].GlobalEffect) return false;
    }
    const Vector3f& eye = camera->GetLocation();
    const Vector3f& view = camera->GetVVector();
    std::vector<std::pair<float, Spatial*>> keyed(static_cast<size_t>(m_quantity));
    for (int i = 0; i < m_quantity; ++i) {
        Spatial* object = m_entries[size_t(i)].Object;
        const Vector3f d = object->WorldBound->GetCenter() - eye;
        // For an offset of (3, 0, 4) and a view direction of (0, 0, 1) the keys are 25 squared and
        // 4 as depth. Depth is signed, so centres behind the camera come first.
        keyed[size_t(i)] = {squared ? d.SquaredLength() : view.Dot(d), object};
    }
    // An undefined key sorts last, so that the order stays strict.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::isnan(b.first) ? !std::isnan(a.first) : a.first < b.first;
    });
    for (int i = 0; i < m_quantity; ++i) m_entries[size_t(i)] = {keyed[size_t(i)].second, nullptr};
    Sorted = true;
    return true;
}

}  // namespace QOR
