/*
 * Turns the rows being dragged into an image for the drag item. Span picks the rows, Begin opens
 * the image as the drawing target and hands back the renderer, the caller then draws its rows, and
 * End fades the cut edges and releases the image. End belongs only after a Begin that returned a
 * renderer, and both need the same row height, since each derives the image height from it.
 */
#include "ui/RowDragImage.h"

#include <algorithm>

#include "math/Rectangle.h"
#include "renderer/Renderer.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/ScrollView.h"
#include "ui/Style.h"

namespace QOR {

RowDragImage RowDragImage::Span(const std::vector<bool>& dragged, int32_t first, int32_t last) {
    const int32_t count = int32_t(dragged.size());
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    int32_t lo = count, hi = -1, visibleLo = count + 1, visibleHi = -1;
    for (int32_t row = 0; row < count; ++row) {
        if (!dragged[size_t(row)]) continue;
        lo = std::min(lo, row);
        hi = row;
        if (row >= first && row <= last) {
            visibleLo = std::min(visibleLo, row);
            visibleHi = row;
        }
    }
    RowDragImage image;
    if (hi < 0 || last < first) return image;
    // With rows 1, 3 and 4 dragged and 2 to 5 visible, row 1 lies above, so the top is cut and
    // starts at row 2, not at 3; the bottom is whole and ends at 4.
    image.cutTop = lo < visibleLo;
    image.top = image.cutTop ? first : visibleLo;
    image.cutBottom = hi > visibleHi;
    image.bottom = image.cutBottom ? last : visibleHi;
    return image;
}

Renderer* RowDragImage::Begin(ScrollView& view, DragItem& item, int32_t rowHeight,
                              const ColorRGBA& background) const {
    int32_t borderLeft = 0, borderTop = 0, borderRight = 0, borderBottom = 0;
    view.GetBorders(borderLeft, borderTop, borderRight, borderBottom);
    int32_t pressX = view.GetDragPressX(), pressY = view.GetDragPressY();
    view.WindowToLocal(pressX, pressY, true);
    // The press point becomes a content position, then loses the rows above the image: offset 100,
    // press 30, top row 5 of 20 pixels and border 2 give 100 + 30 - 100 - 2 = 28.
    item.SetHotSpot(pressX - borderLeft,
                    view.GetVerticalOffset() + pressY - top * rowHeight - borderTop);
    Renderer* renderer = view.GetRenderer();
    const int32_t height = RowCount() * rowHeight;
    if (!renderer || height <= 0 ||
        !item.CreateImage(view.GetRect().width, height, renderer, false)) {
        return nullptr;
    }
    const ColorRGBA saved = renderer->GetBackgroundColor();
    renderer->SetBackgroundColor(background);
    renderer->ClearBackBuffer();
    renderer->SetBackgroundColor(saved);
    renderer->Begin2D();
    return renderer;
}

void RowDragImage::End(ScrollView& view, DragItem& item, Renderer& renderer,
                       int32_t rowHeight) const {
    FadeEdges(renderer, view.GetRect().width, RowCount() * rowHeight, view.HasHorizontalBar());
    renderer.End2D();
    item.ReleaseImage();
}

void RowDragImage::FadeEdges(Renderer& renderer, int32_t width, int32_t height,
                             bool cutRight) const {
    if (!cutTop && !cutBottom && !cutRight) return;
    Application* application = Application::Get();
    int32_t edge = 0;
    Style* fade = application ? application->GetBuiltinStyle("RndWinFadeStyle", edge) : nullptr;
    if (!fade) return;
    // The face fades out over its border: it extends beyond the image on the sides that are
    // whole, so that its fading edge falls inside the image on the cut ones.
    const int32_t extraHeight = (cutTop ? 0 : edge) + (cutBottom ? 0 : edge);
    // With an edge of 8, a 200 x 60 image cut only at the top gets a face from (-8, 0) of 216 x
    // 68, which ends 8 pixels past the left, right and bottom sides.
    const Rectangle face(-edge, cutTop ? 0 : -edge, width + (cutRight ? edge : 2 * edge),
                         height + extraHeight);
    renderer.SetColorMask(false, false, false, true);
    fade->Draw(face, Rectangle(0, 0, width, height), renderer, 0);
    renderer.SetColorMask(true, true, true, true);
}

}  // namespace QOR
