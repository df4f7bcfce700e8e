// DragItem: what a drag carries from the view that started it to the view it is dropped
// on: its kind, a payload for the drop target, and the drag image drawn under the cursor
// with its hot spot (the point of the image that stays under the cursor) and tint. Not an
// engine object: the window's drag owns the item and deletes it when the drag ends.
//
// The drag image's texture and the frame buffer through which the source draws it are not
// held yet; until then every item is drawn without an image.
#pragma once

#include <cstdint>
#include <string>

#include "math/ColorRGBA.h"

namespace QOR {

class DragItem {
public:
    enum Kind : int32_t {
        KIND_FILES = 0,       // dropped from the desktop; the paths are the application's
        KIND_LIST_ITEMS = 1,  // list-view items
        KIND_TREE_ITEMS = 2,  // tree-view items
        KIND_PALETTE_ITEMS = 4,
        KIND_TEXT = 5  // the payload is the item's own text
    };

    // The tint of a new item.
    static constexpr ColorRGBA DEFAULT_COLOR{1.0f, 1.0f, 1.0f, 0.66f};

    // The hot spot is the press point (a file drop passes (0, 0)).
    DragItem(int32_t kind, int32_t hotSpotX, int32_t hotSpotY);
    DragItem(const DragItem&) = delete;
    DragItem& operator=(const DragItem&) = delete;
    virtual ~DragItem();

    int32_t GetKind() const { return m_kind; }

    void GetHotSpot(int32_t& x, int32_t& y) const {
        x = m_hotSpotX;
        y = m_hotSpotY;
    }
    void SetHotSpot(int32_t x, int32_t y) {
        m_hotSpotX = x;
        m_hotSpotY = y;
    }
    // 0 by 0 without an image.
    void GetImageSize(int32_t& width, int32_t& height) const {
        width = m_imageWidth;
        height = m_imageHeight;
    }
    void SetImageSize(int32_t width, int32_t height) {
        m_imageWidth = width;
        m_imageHeight = height;
    }
    const ColorRGBA& GetColor() const { return m_color; }
    void SetColor(const ColorRGBA& color) { m_color = color; }
    // The image's rows are stored bottom-up and are drawn flipped.
    bool IsFlipped() const { return m_flipped; }
    void SetFlipped(bool flipped) { m_flipped = flipped; }

    // What the source hands the drop target (its items); not owned.
    void* GetPayload() const { return m_payload; }
    void SetPayload(void* payload) { m_payload = payload; }
    // The UTF-8 text of a text item, owned by the item.
    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

private:
    int32_t m_kind;
    void* m_payload = nullptr;
    std::string m_text;
    int32_t m_imageWidth = 0;
    int32_t m_imageHeight = 0;
    int32_t m_hotSpotX;
    int32_t m_hotSpotY;
    ColorRGBA m_color = DEFAULT_COLOR;
    bool m_flipped = false;
};

}  // namespace QOR
