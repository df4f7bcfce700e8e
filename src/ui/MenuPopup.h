// MenuPopup: a menu drawn by the toolkit in a borderless window of its own, and the
// presenter that shows one for Menu::PopUp. The presenter runs a nested loop until an item
// is chosen or the menu closes; meanwhile timer ticks, posted commands and painting of the
// program's other windows go on as in the main loop. The mouse picks items (a release on an
// enabled item chooses it); Up and Down move through the enabled items, Return or Enter
// chooses, Escape closes; a press in another window, the program losing the focus or a
// quit request closes the menu with nothing chosen. A submenu opens beside its row on
// Right, Return or a click, or when the pointer rests on the row; Left and Escape close it
// again, one level at a time.
//
// Sizes: rows of ROW_HEIGHT pixels, separators of SEPARATOR_HEIGHT, a margin of
// TEXT_LEFT pixels left of the labels for the check marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/ColorRGBA.h"
#include "ui/MenuPresenter.h"
#include "ui/RenderWindow.h"

namespace QOR {

class Menu;

// The colours of the menus, in the bar and in their popups.
struct MenuColors {
    static constexpr ColorRGBA BACKGROUND{0.94f, 0.94f, 0.94f, 1.0f};
    static constexpr ColorRGBA HIGHLIGHT{0.20f, 0.42f, 0.80f, 1.0f};
    static constexpr ColorRGBA TEXT{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr ColorRGBA TEXT_HIGHLIGHTED{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr ColorRGBA TEXT_GREYED{0.55f, 0.55f, 0.55f, 1.0f};
    static constexpr ColorRGBA LINE{0.75f, 0.75f, 0.75f, 1.0f};
};

// The rows of a menu and the size they take, measured once when the menu opens.
struct MenuLayout {
    struct Row {
        int32_t top = 0;
        int32_t height = 0;
        int32_t command = 0;
        bool enabled = false;
        bool separator = false;
        bool marked = false;
        bool submenu = false;
        const Menu* opens = nullptr;  // the submenu a submenu row opens
        std::string label;
        std::string shortcut;
    };
    std::vector<Row> rows;
    int32_t width = 0;
    int32_t height = 0;

    // The menu's items as they are now; the texts measured with the renderer's default
    // font when there is one.
    static MenuLayout Measure(const Menu& menu, Renderer* measure);
    // A text's width in pixels in the renderer's default font; without one an estimate of
    // 7 pixels a character.
    static int32_t TextWidth(Renderer* measure, const std::string& text);
    // The baseline that centres the default font's text in a row of that height.
    static int32_t Baseline(Renderer& renderer, int32_t top, int32_t height);
    // Draws the menu into the renderer's target, with one row highlighted (or -1): every
    // row, or only the rows listed (the rest of the target keeps what it shows). Shows
    // nothing; false when the renderer cannot draw.
    static bool Draw(Renderer& renderer, const MenuLayout& layout, int32_t highlight,
                     const std::vector<int32_t>* rows = nullptr);
    // Whether the two draw the same pixels (with the same row highlighted).
    static bool LooksAlike(const MenuLayout& a, const MenuLayout& b);
};

class MenuPopup : public RenderWindow {
public:
    static constexpr int32_t ROW_HEIGHT = 20;
    static constexpr int32_t SEPARATOR_HEIGHT = 9;
    static constexpr int32_t TEXT_LEFT = 22;
    static constexpr int32_t TEXT_RIGHT = 14;
    static constexpr int32_t SHORTCUT_GAP = 24;
    static constexpr int32_t MIN_WIDTH = 120;

    // The menu laid out, at the screen point.
    MenuPopup(const MenuLayout& layout, int32_t screenX, int32_t screenY);

    void OnDisplay() override;
    // Shows another menu of the same size in this window, at the screen point, no row
    // highlighted (a menu that looks as the last one did is not drawn anew); false, nothing
    // changed, for a menu of another size. A level's window and
    // its renderer are kept for the next menu of that size that opens at that level.
    bool Reopen(const MenuLayout& layout, int32_t screenX, int32_t screenY);

    // The item under a client point, or -1.
    int32_t ItemAt(int32_t x, int32_t y) const;
    // Moves the highlight to the next enabled item in the direction (1 down, -1 up).
    void MoveHighlight(int32_t direction);
    void SetHighlight(int32_t item);
    int32_t GetHighlight() const { return m_highlight; }
    // The command of an enabled command item, else 0.
    int32_t CommandOf(int32_t item) const;
    // The submenu an enabled submenu item opens, else null.
    const Menu* SubmenuOf(int32_t item) const;
    // Whether the highlight may rest on the item (an enabled command or submenu).
    bool IsSelectable(int32_t item) const { return CommandOf(item) || SubmenuOf(item); }
    // The screen point where the item's submenu opens: beside the menu, level with the row.
    void SubmenuPoint(int32_t item, int32_t& screenX, int32_t& screenY) const;

private:
    MenuLayout m_layout;
    int32_t m_highlight = -1;
    // The highlight the target shows, and whether it shows the whole menu.
    int32_t m_drawnHighlight = -1;
    bool m_drawn = false;
};

}  // namespace QOR
