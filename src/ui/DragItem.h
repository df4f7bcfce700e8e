// DragItem: what a drag carries from the view that started it to the view it is dropped
// on: its kind, a payload for the drop target, and the drag image drawn under the cursor
// with its hot spot (the point of the image that stays under the cursor) and tint. Not an
// engine object: the window's drag owns the item and deletes it when the drag ends.
//
// The drag image is a texture of the active texture catalog. A source draws it itself:
// CreateImage makes the texture with a frame buffer over it and enables that buffer as the
// renderer's target, the source draws, and ReleaseImage reads the pixels back into the
// texture's image and lets the frame buffer go.
#pragma once

#include <cstdint>
#include <string>

#include "math/ColorRGBA.h"
#include "object/ObjectPointer.h"

namespace QOR {

class FrameBuffer;
class Image;
class Object;
class Renderer;
class Texture;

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
    // The engine object the item carries (a counted reference), which a drag out of the
    // program offers as a file; null for none.
    void SetObject(Object* object);
    Object* GetObject() const { return m_object.Get(); }
    // The UTF-8 text of a text item, owned by the item.
    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

    // The drag image: takes a reference to the texture (the previous one released) and
    // its image's size; null leaves no image (size 0).
    void SetTexture(Texture* texture);
    Texture* GetTexture() const { return m_imageTexture.Get(); }
    // The texture of the image's name from the active texture catalog when the image is
    // a catalog image, else no image.
    void SetImageFrom(Image* image);
    // A width x height RGBA image (named "DragItem_%p" with the item's address) with a
    // frame buffer over its texture, enabled as the renderer's target (a 24-bit depth
    // buffer with withDepth). False, nothing changed, when the item has an image already,
    // for a size below 1 by 1, or when the renderer makes no frame buffer.
    bool CreateImage(int32_t width, int32_t height, Renderer* renderer, bool withDepth);
    // Reads the drawn pixels back into the texture's image and destroys the frame buffer;
    // false without both.
    bool ReleaseImage();
    FrameBuffer* GetImageTarget() const { return m_imageTarget; }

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
    FrameBuffer* m_imageTarget = nullptr;
    ObjectPointer<Texture> m_imageTexture;
    ObjectPointer<Object> m_object;
};

}  // namespace QOR
