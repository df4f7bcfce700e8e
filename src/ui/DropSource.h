// DropSource: the program's side of a drag to other programs while the desktop drag loop
// runs (Application::BeginDrag). The loop asks it at every step whether the drag goes on:
// over the program's own windows the mouse is forwarded to them, so the windows keep moving
// the drag themselves; a release outside them writes the drag files first.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/DropObject.h"

namespace QOR {

class DataObject;
class Image;
class Window;

class DropSource : public DropObject {
public:
    explicit DropSource(Window* window);

    // escapePressed ends the drag (DR_CANCEL); else DR_OK while the left button is held
    // (keyState, DropKeyState bits), DR_DROP once it is released.
    int32_t QueryContinueDrag(bool escapePressed, int32_t keyState);
    int32_t GiveFeedback(int32_t) const { return DR_USE_DEFAULT_CURSORS; }
    // The image shown under the cursor: the image scaled to width x height, top row first,
    // as blue-green-red-alpha with fully transparent pixels in the colour key (magenta);
    // without an image one magenta pixel (nothing visible).
    void SetDragImage(Image* image, DataObject* data, int32_t width, int32_t height,
                      int32_t hotSpotX, int32_t hotSpotY);
    const std::vector<uint8_t>& GetDragBitmap() const { return m_bitmap; }
    void GetDragBitmapSize(int32_t& width, int32_t& height) const {
        width = m_bitmapWidth;
        height = m_bitmapHeight;
    }
    Window* GetWindowUnderCursor() const { return m_window; }

    // The drop source and data object of the drag loop that runs, or null.
    static DropSource* GetCurrent();
    static DataObject* GetCurrentData();
    static void SetCurrent(DropSource* source, DataObject* data);

private:
    Window* m_window;
    int32_t m_lastX = -1, m_lastY = -1;
    std::vector<uint8_t> m_bitmap;
    int32_t m_bitmapWidth = 0, m_bitmapHeight = 0;
    int32_t m_hotSpotX = 0, m_hotSpotY = 0;
};

}  // namespace QOR
