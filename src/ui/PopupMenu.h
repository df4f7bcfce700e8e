// PopupMenu: a control that shows one choice among the items of its own menu. It displays
// the text of the selected item ("(none)" without one); a left press opens the menu below
// the control, and the chosen item becomes the selection, gets a check mark and is sent as
// the command with part PART_POPUPMENU. In multiple mode each choice toggles its item's mark
// and the caption stays. The caption is drawn as a button's, cut with "...".
//
// Stream factory "PopupMenu" creates nothing. Script class QOR.PopupMenu: PopupMenuScript.cpp.
#pragma once

#include <memory>
#include <string>

#include "ui/Control.h"
#include "ui/MeasuredCaption.h"
#include "ui/Menu.h"

namespace QOR {

class PopupMenu : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(PopupMenu)

public:
    static constexpr const char* NO_SELECTION = "(none)";

    PopupMenu(RenderWindow* window, const std::string& title, const Rectangle& rect,
              const ColorRGBA& color, int32_t command);
    ~PopupMenu() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void OnDeactivate() override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    // Replaces the caption; the control's own title stays.
    void SetTitle(const std::string& text) override;
    void Draw(const Rectangle& clip) override;

    // Selects the item of the command (0: the window's last unhandled command, sent
    // nowhere; -1 or an id the menu lacks: the first item; -2 or less: none) and sends it.
    // True.
    virtual bool Select(int32_t command);

    Menu* GetMenu() const { return m_menu.get(); }
    void SetItemMark(bool mark) { m_itemMark = mark; }
    void SetMultiple(bool multiple) { m_multiple = multiple; }
    int32_t GetSelection() const { return m_selected; }
    const std::string& GetCaption() const { return m_caption; }

private:
    std::unique_ptr<Menu> m_menu;
    int32_t m_selected = -1;
    bool m_itemMark = true;
    bool m_multiple = false;
    std::string m_caption = NO_SELECTION;
    MeasuredCaption m_measured;
};

}  // namespace QOR
