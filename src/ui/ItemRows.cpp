/*
 * Converts between pixels and rows and measures text for views. Offsets are handled in 64 bits or
 * as doubles and brought back into the 32-bit range, and a row height below 1 counts as 1, which
 * also prevents a division by zero.
 */
#include "ui/ItemRows.h"

#include <algorithm>
#include <cmath>

#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/ItemCore.h"
#include "ui/View.h"

namespace QOR::ItemRows {

int32_t Truncate(double value) {
    // NaN would pass through clamp, and casting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

void ReadFontMetrics(const View& view, int32_t& lineHeight, int32_t& descender) {
    Renderer* renderer = view.GetRenderer();
    Font* font = view.GetFont(View::CURRENT_STATE);
    if (!renderer || !font) {
        lineHeight = descender = 0;
        return;
    }
    const Vector3f metrics = renderer->GetFontHeight(font);  // height, descender, ascender
    lineHeight = Truncate(metrics.x);
    descender = Truncate(metrics.y);
}

int32_t MeasureText(const View& view, const std::string& text) {
    Renderer* renderer = view.GetRenderer();
    if (text.empty() || !renderer) return 0;
    const std::u16string wide = Utf8ToWide(text);
    const Vector3f extent =
        renderer->GetTextExtentW(view.GetFont(View::CURRENT_STATE), wide.c_str(), nullptr);
    return Truncate(double(extent.x) + 0.5);
}

int32_t MeasureItem(const View& view, ItemCore& item) {
    // Without a renderer the font is null, which GetMeasuredWidth never matches, so the 0 measured
    // then is not reused later.
    const void* font = view.GetRenderer() ? view.GetFont(View::CURRENT_STATE) : nullptr;
    int32_t width = 0;
    if (item.GetMeasuredWidth(font, width)) return width;
    width = MeasureText(view, item.GetText());
    item.SetMeasuredWidth(font, width);
    return width;
}

int32_t RowAt(int64_t offset, int32_t rowHeight) {
    rowHeight = std::max(rowHeight, 1);
    // Integer division rounds toward zero, so negative offsets with a remainder need one less:
    // with height 16, -1 gives row -1, and so does -16.
    const int64_t row = offset / rowHeight - ((offset < 0 && offset % rowHeight != 0) ? 1 : 0);
    return int32_t(std::clamp<int64_t>(row, INT32_MIN, INT32_MAX));
}

int32_t DropGap(int64_t offset, int32_t rowHeight, int32_t rowCount) {
    // Adding a half moves the switch to the middle of a row: with height 16, offset 23 gives gap 1
    // and 24 gives gap 2. Small negative offsets truncate to 0, so the next line takes one off to
    // reach -1.
    int64_t gap = int64_t(double(offset) / std::max(rowHeight, 1) + 0.5);
    if (offset < 0) --gap;
    return gap < 0 ? -1 : int32_t(std::min<int64_t>(gap, rowCount));
}

void VisibleRows(int32_t originY, int32_t clipTop, int32_t clipHeight, int32_t rowHeight,
                 int32_t rowCount, int32_t& first, int32_t& last) {
    rowHeight = std::max(rowHeight, 1);
    const int64_t top = std::max<int64_t>(int64_t(clipTop) - originY, 0);
    first = int32_t(std::min<int64_t>(top / rowHeight, INT32_MAX));
    // The half pixel keeps out a row that starts just where the clip ends: rows of 16 from origin
    // 0 with a clip at 16 of height 16 give 31.5 / 16, so row 1 and not 2.
    last = std::max(Truncate((double(top) + clipHeight - 0.5) / rowHeight), first);
    if (int64_t(last) * rowHeight + originY >= int64_t(clipTop) + clipHeight) --last;
    // With no rows last ends at -1, below first, which callers read as nothing to draw.
    if (last >= rowCount) last = rowCount - 1;
}

}  // namespace QOR::ItemRows
