// PaletteItem: one filled cell of a palette: a private copy of an engine object that the user
// drags out of the palette (images are shared, freshly imported scenes kept as they are), the
// icons that stand for it and a one-line status text. Items are streamed with the palette;
// the record carries link IDs of the stream, never addresses, and every count and link read
// back is checked before use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/Object.h"

namespace QOR {

class DragItem;
class Icon;
class Image;

class PaletteItem : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    enum ItemType : int32_t {
        IT_OBJECT = 0,  // an Image, Light, Camera or Script
        IT_GLOBALSTATE = 1,
        IT_SHADINGATOM = 2,
        IT_CONTROLLER = 3,
        IT_SPATIAL = 4,
        IT_NONE = 5
    };

    PaletteItem();
    PaletteItem(int32_t iconWidth, int32_t iconHeight);
    ~PaletteItem() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES

    // Fills the item from a drop: the object the drag carries, or the first file dropped on
    // the application (scene, image, ".qoro"/".qoroz" object file, ".lua" script). False,
    // leaving the item empty, for anything it cannot hold.
    bool SetFromDragItem(DragItem* item);
    // The item type that an object gets; IT_NONE for objects a palette cannot hold.
    static int32_t ClassifyObject(const Object* object);

    void SetStatus(const std::string& status) { m_status = status; }
    const std::string& GetStatus() const { return m_status; }
    Object* GetObject() const { return m_object.Get(); }
    Icon* GetIcon() const { return m_icon.Get(); }
    Icon* GetPixelIcon() const { return m_pixelIcon.Get(); }
    Icon* GetCompanion() const { return m_companion.Get(); }
    int32_t GetItemType() const { return m_type; }
    bool IsFactory() const { return m_isFactory; }
    int32_t GetIconWidth() const { return m_iconWidth; }
    int32_t GetIconHeight() const { return m_iconHeight; }
    const std::vector<ObjectPointer<Image>>& GetImages() const { return m_images; }
    void SetIcon(Icon* icon);
    void SetPixelIcon(Icon* icon);
    void SetCompanion(Icon* icon);

private:
    // Stores the object (shared image, kept import, or a private copy); false when refused.
    bool Store(Object* object, bool imported);

    bool m_isFactory = true;
    int32_t m_type = IT_NONE;
    int32_t m_iconWidth = 32, m_iconHeight = 32;
    ObjectPointer<Icon> m_icon;
    ObjectPointer<Object> m_object;
    ObjectPointer<Icon> m_companion;
    std::string m_status;
    ObjectPointer<Icon> m_pixelIcon;
    mutable std::vector<ObjectPointer<Image>> m_images;
};

}  // namespace QOR
