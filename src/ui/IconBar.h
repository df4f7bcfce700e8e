// IconBar: a control that shows one horizontal row of items, each an icon or a short text
// with a key and a hint. The item under the pointer is highlighted and its hint shown in the
// window's hint line; a left click selects it and sends its key (part code PART_ICONBAR) to
// the window and the message sink. With latching (the default) the selected item stays
// highlighted and a click on it is ignored, like a group of radio buttons; without it the
// bar is a row of push buttons.
//
// The cells are placed at the first drawing after anything that moves them (an addition,
// Fit, SetSize, SetPlacement, a moved or resized bar); hover tracking waits until then.
// Items are only added. Made by native code only: no script class of its own (a script sees
// a QOR.Control); stream factory "IconBar" creates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/ObjectPointer.h"
#include "ui/Control.h"
#include "ui/Icon.h"

namespace QOR {

class IconBar : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    struct Item {
        ObjectPointer<Icon> icon;
        int32_t key = 0;  // negative: the item sends nothing
        int32_t cellX = 0, cellY = 0;
        int32_t cellWidth = 0, cellHeight = 0;
        Rectangle visible;  // the cell clipped to the bar (window coordinates)
        std::string text;
        std::string hint;
    };

    IconBar(RenderWindow* window, const std::string& title, const Rectangle& rect,
            const ColorRGBA& color);
    ~IconBar() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Clears the window's hint and the hover highlight.
    void OnDeactivate() override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void Fit(const Rectangle& rect) override;
    void Draw(const Rectangle& clip) override;
    // VP_SPACING_HORIZONTAL, VP_SPACING_VERTICAL, VP_ICON_WIDTH and VP_ICON_HEIGHT.
    void SetSize(int32_t part, int32_t size) override;

    // False when an item has this icon (the same object) or this key, or for no icon.
    bool AddIconItem(Icon* icon, int32_t key, const std::string& hint);
    // False when an item has this key.
    bool AddTextItem(const std::string& text, int32_t key, const std::string& hint);
    // AM_CENTER to AM_NW; other values are ignored.
    void SetPlacement(int32_t placement);
    // The enabled set, or with disabledSet the disabled one.
    void SetColors(const ColorRGBA& normal, const ColorRGBA& hover, const ColorRGBA& selected,
                   bool disabledSet);
    void SetSelectedHoverOverlay(bool overlay) { m_selectedHoverOverlay = overlay; }
    void SetLatching(bool latching) { m_latching = latching; }
    int32_t GetItemCount() const { return int32_t(m_items.size()); }
    const Item& GetItem(int32_t index) const { return m_items[size_t(index)]; }
    // The selected index (-1 for none), or with asKey its key (-1 when none is selected).
    int32_t GetSelectedItem(bool asKey) const;
    int32_t GetHoveredItem() const { return m_hovered; }
    void GetClickPosition(int32_t& x, int32_t& y) const;
    // Selects the item with the key without sending anything; false when none has it.
    bool SelectByKey(int32_t key);
    // Forgets the hovered and/or the selected item; refresh redraws the whole bar instead
    // of the forgotten items.
    void ClearStates(bool hover, bool selection, bool refresh);
    bool IsRelayoutPending() const { return m_relayoutPending; }

private:
    // Places the cells by the placement inside the bar's window rectangle.
    void LayoutItems();
    void InvalidateItem(int32_t index);
    // Appends the item unless its key is taken; the hover and the selection reset.
    bool AddItem(Icon* icon, const std::string& text, int32_t key, const std::string& hint);
    void DrawItem(const Item& item, const Rectangle& clip, bool selected, bool hovered);

    std::vector<Item> m_items;
    bool m_relayoutPending = true;
    int32_t m_placement = AM_CENTER;
    int32_t m_spacingHorizontal = 1;
    int32_t m_spacingVertical = 1;
    int32_t m_iconWidth = 16;
    int32_t m_iconHeight = 16;
    ColorRGBA m_colors[2][3] = {
        {{1, 1, 1, 0.75f}, {1, 1, 1, 1}, {1, 0.75f, 0.5f, 1}},
        {{1, 1, 1, 0.375f}, {1, 1, 1, 0.5f}, {1, 0.75f, 0.5f, 0.5f}},
    };
    bool m_selectedHoverOverlay = true;
    bool m_latching = true;
    Rectangle m_lastBarRect;
    int32_t m_hovered = -1;
    int32_t m_selected = -1;
    int32_t m_clickX = -1, m_clickY = -1;
};

}  // namespace QOR
