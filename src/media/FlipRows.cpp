/*
 * Swaps rows from both ends towards the middle, so the middle row of an odd count stays where it
 * is.
 */
#include "media/FlipRows.h"

#include <algorithm>

namespace QOR {

void FlipRows(void* buffer, int rows, size_t rowBytes) {
    if (!buffer || rows < 2 || rowBytes == 0) return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int i = 0, j = rows - 1; i < j; ++i, --j) {
        unsigned char* top = bytes + size_t(i) * rowBytes;
        std::swap_ranges(top, top + rowBytes, bytes + size_t(j) * rowBytes);
    }
}

}  // namespace QOR
