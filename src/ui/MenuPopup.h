// MenuPopup: a menu drawn by the toolkit in a borderless window of its own, and the
// presenter that shows one for Menu::PopUp. The presenter runs a nested loop until an item
// is chosen or the menu closes; meanwhile timer ticks, posted commands and painting of the
// program's other windows go on as in the main loop. The mouse picks items (a release on an
// enabled item chooses it); Up and Down move through the enabled items, Return or Enter
// chooses, Escape closes; a press in another window, the program losing the focus or a
// quit request closes the menu with nothing chosen.
//
// Sizes: rows of ROW_HEIGHT pixels, separators of SEPARATOR_HEIGHT, a margin of
// TEXT_LEFT pixels left of the labels for the check marks.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/MenuPresenter.h"
#include "ui/RenderWindow.h"

namespace QOR {

class Menu;

class MenuPopup : public RenderWindow {
public:
    static constexpr int32_t ROW_HEIGHT = 20;
    static constexpr int32_t SEPARATOR_HEIGHT = 9;
    static constexpr int32_t TEXT_LEFT = 22;
    static constexpr int32_t TEXT_RIGHT = 14;
    static constexpr int32_t SHORTCUT_GAP = 24;
    static constexpr int32_t MIN_WIDTH = 120;

    // The menu's items as they are now, at the screen point; measure the texts with the
    // renderer when there is one.
    MenuPopup(const Menu& menu, int32_t screenX, int32_t screenY, Renderer* measure);

    void OnDisplay() override;

    // The item under a client point, or -1.
    int32_t ItemAt(int32_t x, int32_t y) const;
    // Moves the highlight to the next enabled item in the direction (1 down, -1 up).
    void MoveHighlight(int32_t direction);
    void SetHighlight(int32_t item);
    int32_t GetHighlight() const { return m_highlight; }
    // The command of an enabled command item, else 0.
    int32_t CommandOf(int32_t item) const;

    // The rows and the size they need.
    static int32_t MeasureHeight(const Menu& menu);
    static int32_t MeasureWidth(const Menu& menu, Renderer* measure);

private:
    struct Row {
        int32_t top = 0;
        int32_t height = 0;
        int32_t command = 0;
        bool enabled = false;
        bool separator = false;
        bool marked = false;
        bool submenu = false;
        std::string label;
        std::string shortcut;
    };
    std::vector<Row> m_rows;
    int32_t m_highlight = -1;
};

}  // namespace QOR
