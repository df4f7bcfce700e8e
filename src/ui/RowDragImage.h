// RowDragImage: what the drag images of list and tree views share: which rows the image spans
// and where it is cut (dragged rows continue above or below the visible rows), and the fade of
// the cut edges through the application's built-in style "RndWinFadeStyle", drawn into the
// alpha channel only so that the image fades out exactly where rows or text continue.
#pragma once

#include <cstdint>
#include <vector>

namespace QOR {

class ColorRGBA;
class DragItem;
class Renderer;
class ScrollView;

struct RowDragImage {
    int32_t top = 0;      // first row of the image
    int32_t bottom = -1;  // last row of the image
    bool cutTop = false;
    bool cutBottom = false;

    // The span of the dragged rows (one flag per row) within first ... last, the visible
    // rows; cut where dragged rows lie outside them. Empty (bottom < top) when no dragged row
    // is visible.
    static RowDragImage Span(const std::vector<bool>& dragged, int32_t first, int32_t last);
    int32_t RowCount() const { return bottom >= top ? bottom - top + 1 : 0; }
    // Sets the item's hot spot to the press point relative to the image, makes the image (the
    // view's width by the rows' height) the renderer's target, clears it to the background and
    // enters 2D drawing; null, with only the hot spot set, when there is nothing to draw.
    Renderer* Begin(ScrollView& view, DragItem& item, int32_t rowHeight,
                    const ColorRGBA& background) const;
    // Fades the edges (FadeEdges), leaves 2D drawing and reads the image back.
    void End(ScrollView& view, DragItem& item, Renderer& renderer, int32_t rowHeight) const;
    // Fades the cut edges (and the right edge when cutRight) of a width x height image that
    // is the renderer's target in 2D drawing.
    void FadeEdges(Renderer& renderer, int32_t width, int32_t height, bool cutRight) const;
};

}  // namespace QOR
