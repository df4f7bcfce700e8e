/*
 * Runs a control that opens its own menu and keeps the answer as caption, selection and check
 * marks. OnMouseClick clears the window's last unhandled command, opens the menu and gives the
 * answer to Select, which reads that window value when the answer is 0; the clearing must
 * therefore come first. Draw shows m_caption, which SetTitle can change without touching the
 * selection.
 */
#include "ui/PopupMenu.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/Label.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(PopupMenu, "QOR.PopupMenu", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(PopupMenu)
QOR_REGISTER_FACTORY(PopupMenu)

PopupMenu::PopupMenu(RenderWindow* window, const std::string& title, const Rectangle& rect,
                     const ColorRGBA& color, int32_t command)
    : Control(window, title, rect, color, command, true),
      m_menu(std::make_unique<Menu>(title, true)) {}

PopupMenu::~PopupMenu() = default;

std::unique_ptr<StringTree> PopupMenu::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

// Ends the hover look that OnMouseMotion set; a disabled control keeps its state.
void PopupMenu::OnDeactivate() {
    if (IsEnabled()) SetViewState(Style::VS_DEFAULT);
    View::OnDeactivate();
}

void PopupMenu::SetTitle(const std::string& text) {
    m_caption = text;
    RequestDisplay();
}

bool PopupMenu::Select(int32_t command) {
    bool fromWindow = false;
    if (command == 0) {
        RenderWindow* window = GetWindow();
        command = window ? window->GetLastUnhandledCommand() : 0;
        fromWindow = true;
        // Nothing was chosen, so selection and caption stay.
        if (command == 0) return true;
    }
    // Only a real item selected again skips the lookup: -1 always asks for the first item.
    if (m_multiple || command != m_selected || command < 0) {
        std::string text;
        // For -1 on a menu whose first item is 7, GetItemAt puts 7 into command, which is then
        // selected and sent. An empty menu ends in the last branch.
        if (m_menu->HasItem(command, &text)) {
            if (!m_multiple) m_caption = text;
        } else if (command >= -1 && m_menu->GetItemAt(0, command, text)) {
            m_caption = text;
        } else {
            m_caption = NO_SELECTION;
            command = -1;
        }
        // Must run before m_selected changes, or the old item would keep its mark.
        if (m_itemMark && !m_multiple && m_selected >= 0) m_menu->MarkItem(m_selected, false);
        m_selected = command;
        RequestDisplay();
        if (command < 0) return true;
        if (m_multiple) {
            m_menu->MarkItem(command, !m_menu->IsItemMarked(command));
        } else if (m_itemMark) {
            m_menu->MarkItem(command, true);
        }
    }
    // Choosing the selected item again skips the block above but is still sent.
    if (command > 0 && !fromWindow) SendCommand(PART_POPUPMENU, m_selected);
    return true;
}

bool PopupMenu::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    RenderWindow* window = GetWindow();
    if (!IsEnabled() || button != MOUSE_LEFT_BUTTON || state != MOUSE_DOWN ||
        m_menu->GetItemQuantity() == 0 || !window) {
        return true;
    }
    const Rectangle rect = LocalRectToWindow(GetRect(), false);
    window->SetActiveTextHandler(nullptr);
    window->SetLastUnhandledCommand(0);
    // Opens at the lower edge: y 40 and height 20 give 60.
    Select(m_menu->PopUp(rect.x, rect.y + rect.height, window));
    return true;
}

bool PopupMenu::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    if (!ContainsWindowPoint(x, y)) return false;
    if (IsEnabled()) SetViewState(Style::VS_HOVER);
    if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
    return true;
}

void PopupMenu::Draw(const Rectangle& clip) {
    Label::DrawControl(*this, clip, m_caption, m_measured, AM_CENTER);
}

}  // namespace QOR
