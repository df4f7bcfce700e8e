// ItemRows: the row arithmetic and measuring that tree views and list views share: the font
// metrics of a view, text widths, the row under a point, the row boundary nearest to it (the
// drop gap), the rows that meet a clip, and runs of consecutive rows.
#pragma once

#include <cstdint>
#include <string>

namespace QOR {

class ItemCore;
class View;

namespace ItemRows {

// The renderer's line height and descender (negative below the baseline) of the view's font
// for its current state, truncated; both 0 without a renderer or font.
void ReadFontMetrics(const View& view, int32_t& lineHeight, int32_t& descender);
// The text extent of the UTF-8 text in the view's font, rounded to the nearest pixel; 0 for
// an empty text.
int32_t MeasureText(const View& view, const std::string& text);
// The item's text width, measured once per text and font.
int32_t MeasureItem(const View& view, ItemCore& item);
// A value truncated toward zero into the 32-bit range.
int32_t Truncate(double value);
// The row of an offset from the top of the first row, rounded toward minus infinity (rows of
// at least one pixel).
int32_t RowAt(int64_t offset, int32_t rowHeight);
// The row boundary nearest to the offset: -1 above the rows, at most the row count.
int32_t DropGap(int64_t offset, int32_t rowHeight, int32_t rowCount);
// The first and last rows that meet a clip of the given top and height, for rows whose first
// starts at originY (all window coordinates); last < first when none does.
void VisibleRows(int32_t originY, int32_t clipTop, int32_t clipHeight, int32_t rowHeight,
                 int32_t rowCount, int32_t& first, int32_t& last);

// Calls emit(start, count) for each maximal run of rows from first to last where in(row).
template <class In, class Emit> void ForEachRun(int32_t first, int32_t last, In in, Emit emit) {
    for (int32_t row = first, start = -1; row <= last + 1; ++row) {
        const bool inside = row <= last && in(row);
        if (inside && start < 0) start = row;
        if (inside || start < 0) continue;
        emit(start, row - start);
        start = -1;
    }
}

}  // namespace ItemRows

}  // namespace QOR
