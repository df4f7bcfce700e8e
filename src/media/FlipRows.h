// FlipRows: turns a pixel buffer upside down in place (row i and row count - 1 - i trade
// places), for image import and export, the scene conversion and movie export, which meet
// image files that store the top row first while engine images store the bottom row first.
// Rows of any length are swapped directly, without a scratch row, so calls on different
// buffers may run on several threads at once.
#pragma once

#include <cstddef>

namespace QOR {

// Fewer than two rows, or an empty row, change nothing.
void FlipRows(void* buffer, int rows, size_t rowBytes);

}  // namespace QOR
