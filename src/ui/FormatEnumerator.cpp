/*
 * Hands out a list of format descriptions in batches, with a position that Next and Skip advance
 * and Reset returns to the start. Clone copies both list and position, so the two enumerators then
 * advance independently.
 */
#include "ui/FormatEnumerator.h"

#include <algorithm>
#include <new>

namespace QOR {

FormatEnumerator::FormatEnumerator(std::vector<FormatDescription> items, uint16_t position)
    : m_items(std::move(items)), m_position(position) {}

// With three items and the position at 1, a request for four copies two, sets fetched to 2 and
// answers DR_FALSE.
int32_t FormatEnumerator::Next(uint32_t count, FormatDescription* items, uint32_t* fetched) {
    if (!items) return DR_INVALID_ARGUMENT;
    uint32_t copied = 0;
    while (copied < count && m_position < m_items.size()) {
        FormatDescription item = m_items[m_position++];
        if (item.targetDevice) {
            item.targetDevice = std::make_shared<const std::vector<uint8_t>>(*item.targetDevice);
        }
        items[copied++] = std::move(item);
    }
    if (fetched) *fetched = copied;
    return copied == count ? DR_OK : DR_FALSE;
}

int32_t FormatEnumerator::Skip(uint32_t count) {
    const size_t left = m_items.size() - m_position;
    const size_t skipped = std::min<size_t>(count, left);
    // The step is capped at what is left, so the position stops at the end.
    m_position = static_cast<uint16_t>(m_position + skipped);
    return skipped == count ? DR_OK : DR_FALSE;
}

int32_t FormatEnumerator::Reset() {
    m_position = 0;
    return DR_OK;
}

int32_t FormatEnumerator::Clone(FormatEnumerator** clone) const {
    if (!clone) return DR_INVALID_ARGUMENT;
    *clone = new (std::nothrow) FormatEnumerator(m_items, m_position);
    return *clone ? DR_OK : DR_OUT_OF_MEMORY;
}

}  // namespace QOR
