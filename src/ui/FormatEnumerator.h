// FormatEnumerator: walks the format descriptions that a data object offers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/DropObject.h"

namespace QOR {

// What a data entry is and how it is stored. The target device is copied with the
// description (none here: null).
struct FormatDescription {
    static constexpr int32_t ASPECT_CONTENT = 1;
    uint16_t format = 0;
    std::shared_ptr<const std::vector<uint8_t>> targetDevice;
    int32_t aspect = ASPECT_CONTENT;
    int32_t index = -1;
    int32_t storage = DS_MEMORY;  // DropStorage bits
};

class FormatEnumerator : public DropObject {
public:
    explicit FormatEnumerator(std::vector<FormatDescription> items, uint16_t position = 0);

    // Copies up to count descriptions from the position (target devices deep-copied) and
    // advances; DR_OK only when all count were copied, else DR_FALSE. DR_INVALID_ARGUMENT
    // for a null array.
    int32_t Next(uint32_t count, FormatDescription* items, uint32_t* fetched);
    // DR_OK only when all count were skipped.
    int32_t Skip(uint32_t count);
    int32_t Reset();
    // A new enumerator over the same items at the same position.
    int32_t Clone(FormatEnumerator** clone) const;

    uint16_t GetPosition() const { return m_position; }
    size_t GetQuantity() const { return m_items.size(); }

private:
    std::vector<FormatDescription> m_items;
    uint16_t m_position;
};

}  // namespace QOR
