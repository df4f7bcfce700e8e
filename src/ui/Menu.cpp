/*
 * Keeps a menu's rows in one ordered list of commands, separators and submenu entries, beside a
 * list of the submenus to delete and a map with one accelerator per command id. Adding or removing
 * a submenu changes the rows, the submenu list and the child's parent pointer together, and
 * m_itemCount follows each insertion and erasure. A menu has a window or a parent, not both:
 * attaching and adding each refuse a menu that has the other. To be shown, a menu turns its point
 * into screen coordinates, has the window refresh its commands, and returns what the presenter
 * answers.
 */
#include "ui/Menu.h"

#include <algorithm>

#include "platform/KeyCodes.h"
#include "ui/Application.h"
#include "ui/MenuPresenter.h"
#include "ui/Window.h"

namespace QOR {

using namespace Platform;

namespace {

struct KeyName {
    int32_t code;
    const char* name;
};

// Names of AddItem; SetItemText names Escape "ESC" and leaves the codes not listed in its
// own table to the one-character rule, so it shares only the first four of these.
constexpr KeyName ITEM_KEY_NAMES[] = {
    {KEY_DELETE, "Delete"},     {KEY_BACKSPACE, "BkSp"}, {KEY_INSERT, "Insert"},
    {KEY_TAB, "TAB"},           {KEY_ESCAPE, "Esc"},     {KEY_LEFT_ARROW, "Left"},
    {KEY_RIGHT_ARROW, "Right"}, {KEY_UP_ARROW, "Up"},    {KEY_DOWN_ARROW, "Down"},
    {KEY_HOME, "Home"},         {KEY_END, "End"},        {KEY_PAGE_UP, "PgUp"},
    {KEY_PAGE_DOWN, "PgDn"},    {KEY_ENTER, "Enter"},    {KEY_RETURN, "Return"},
    {KEY_SPACE, "Space"},
};
constexpr KeyName RELABEL_KEY_NAMES[] = {
    {KEY_DELETE, "Delete"},
    {KEY_INSERT, "Insert"},
    {KEY_TAB, "TAB"},
    {KEY_ESCAPE, "ESC"},
};

// A code as the one UTF-8 character it stands for.
std::string CodeAsText(int32_t code) {
    std::string text;
    // The code is packed into one, two or three bytes by its size: 0xE9 gives 0xC3 0xA9. As
    // unsigned, a negative code is far above 0xFFFF, and like any code from 0x10000 up it gives
    // empty text.
    const uint32_t c = static_cast<uint32_t>(code);
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

std::string KeyNameOf(int32_t key, bool relabelling) {
    if (relabelling) {
        for (const KeyName& entry : RELABEL_KEY_NAMES) {
            if (entry.code == key) return entry.name;
        }
        return CodeAsText(key);
    }
    for (const KeyName& entry : ITEM_KEY_NAMES) {
        if (entry.code == key) return entry.name;
    }
    // Function keys are numbered by their distance from KEY_F1, so KEY_F1 + 4 becomes "F5". This
    // comes before the one-character fallback, which would otherwise turn the code into a
    // character.
    if (key >= KEY_F1 && key <= KEY_F12) {
        std::string name(1, 'F');
        name += std::to_string(key - KEY_F1 + 1);
        return name;
    }
    return CodeAsText(key);
}

}  // namespace

Menu::Menu(const std::string& title, bool popup, Window* window)
    : m_title(title), m_popup(popup), m_window(window) {}

Menu::~Menu() {
    ReleaseMenuBox(*this);
    // Tells submenus that this menu is going, so that none of them asks it to remove them. The
    // parent is asked with keepAlive true, since false would delete this menu a second time.
    m_destroying = true;
    if (m_parent && !m_parent->m_destroying) m_parent->RemoveSubMenu(this, true);
    for (Menu* submenu : m_submenus) {
        // Without a parent the submenu's destructor does not call RemoveSubMenu, which would
        // change m_submenus while this loop walks it.
        submenu->m_parent = nullptr;
        delete submenu;
    }
    m_submenus.clear();
}

std::string Menu::ShortcutText(int32_t key, int32_t modifiers, bool relabelling) {
    std::string text(1, '\t');
    // Modifiers of 0 still mean Control; only -1 leaves it out. MB_SHIFT with the F5 key gives a
    // tab and "Ctrl+Shift+F5".
    if (modifiers != -1) {
        text += "Ctrl+";
        if (modifiers & MB_SHIFT) text += "Shift+";
        if (modifiers & MB_ALT) text += "Alt+";
    }
    text += KeyNameOf(key, relabelling);
    return text;
}

// Follows the same modifier rule as ShortcutText, so label and accelerator agree. Control with
// Shift gives the flags 1 + 8 + 4 = 13.
Menu::Accelerator Menu::MakeAccelerator(int32_t key, int32_t modifiers, int32_t command) {
    Accelerator accelerator;
    accelerator.flags = AF_VIRTUAL_KEY;
    if (modifiers != -1) {
        accelerator.flags |= AF_CONTROL;
        if (modifiers & MB_ALT) accelerator.flags |= AF_ALT;
        if (modifiers & MB_SHIFT) accelerator.flags |= AF_SHIFT;
    }
    // Clearing bit 0x80 turns a code such as 0xAE into 0x2E. Key and command keep their low 16
    // bits, so a command id must fit in them to come back unchanged.
    accelerator.key = (key & ~0x80) & 0xFFFF;
    accelerator.command = command & 0xFFFF;
    return accelerator;
}

// The quantity itself is a valid place, the end: with 3 items, 1 goes before the second item,
// while 3, 7 and -1 all append. The result can be added to begin() without leaving the list.
int32_t Menu::InsertionPoint(int32_t position) const {
    const int32_t quantity = static_cast<int32_t>(m_items.size());
    return position >= 0 && position <= quantity ? position : quantity;
}

void Menu::AddItem(const std::string& title, int32_t command, int32_t key, int32_t modifiers,
                   int32_t position) {
    Item item;
    item.text = key != 0 ? title + ShortcutText(key, modifiers, false) : title;
    item.command = command;
    m_items.insert(m_items.begin() + InsertionPoint(position), item);
    ++m_itemCount;
    // Entries are kept by command, so adding a command again with another key replaces its
    // shortcut, while both items stay in the list.
    if (key != 0) m_accelerators[command] = MakeAccelerator(key, modifiers, command);
}

bool Menu::SetItemText(int32_t command, const std::string& title, int32_t key, int32_t modifiers) {
    Item* item = FindItem(command);
    if (!item) return false;
    item->text = key != 0 ? title + ShortcutText(key, modifiers, true) : title;
    return true;
}

void Menu::AddSeparator(int32_t position) {
    Item item;
    item.kind = IK_SEPARATOR;
    m_items.insert(m_items.begin() + InsertionPoint(position), item);
    ++m_itemCount;
}

void Menu::RemoveSeparators() {
    // Goes from the back, so that an erasure shifts only items already looked at and no separator
    // is skipped.
    for (int32_t i = static_cast<int32_t>(m_items.size()) - 1; i >= 0; --i) {
        if (m_items[size_t(i)].kind != IK_SEPARATOR) continue;
        m_items.erase(m_items.begin() + i);
        --m_itemCount;
    }
}

bool Menu::RemoveItem(int32_t command) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->kind != IK_COMMAND || it->command != command) continue;
        m_items.erase(it);
        --m_itemCount;
        // The shortcut goes with the item, or the window's table would still be given a key for
        // it.
        m_accelerators.erase(command);
        return true;
    }
    return false;
}

// Finds the first item with the command in this menu alone, not in its submenus. The kind is
// tested because separators and submenu entries carry command 0. The pointer leads into m_items
// and must not be kept across an insertion or erasure.
Menu::Item* Menu::FindItem(int32_t command) {
    for (Item& item : m_items) {
        if (item.kind == IK_COMMAND && item.command == command) return &item;
    }
    return nullptr;
}

const Menu::Item* Menu::FindItem(int32_t command) const {
    return const_cast<Menu*>(this)->FindItem(command);
}

bool Menu::HasItem(int32_t command, std::string* text) const {
    const Item* item = FindItem(command);
    if (item && text) *text = item->text;
    return item != nullptr;
}

bool Menu::GetItemAt(int32_t position, int32_t& command, std::string& text) const {
    // Both results are emptied first, so a position out of range leaves nothing old in them. A
    // separator answers true with command 0 and empty text.
    command = 0;
    text.clear();
    if (position < 0 || position >= static_cast<int32_t>(m_items.size())) return false;
    const Item& item = m_items[size_t(position)];
    command = item.kind == IK_SUBMENU ? 0 : item.command;
    text = item.kind == IK_SUBMENU ? item.submenu->GetName() : item.text;
    return true;
}

bool Menu::EnableItem(int32_t command) {
    Item* item = FindItem(command);
    if (item) item->enabled = true;
    return item != nullptr;
}

bool Menu::DisableItem(int32_t command) {
    Item* item = FindItem(command);
    if (item) item->enabled = false;
    return item != nullptr;
}

bool Menu::IsItemEnabled(int32_t command) const {
    const Item* item = FindItem(command);
    return item && item->enabled;
}

void Menu::MarkItem(int32_t command, bool marked) {
    if (command <= 0) return;
    if (Item* item = FindItem(command)) item->marked = marked;
}

bool Menu::IsItemMarked(int32_t command) const {
    const Item* item = FindItem(command);
    return item && item->marked;
}

// Descends through nested submenus and changes the commands found there; separators are passed
// over, and the submenus' own enabled state stays as it was.
void Menu::SetItemEnabledAt(int32_t position, bool enabled) {
    if (position < 0 || position >= static_cast<int32_t>(m_items.size())) return;
    Item& item = m_items[size_t(position)];
    if (item.kind == IK_SUBMENU) {
        Menu& submenu = *item.submenu;
        for (int32_t i = 0; i < static_cast<int32_t>(submenu.m_items.size()); ++i) {
            submenu.SetItemEnabledAt(i, enabled);
        }
        return;
    }
    if (item.kind == IK_COMMAND) {
        if (enabled) {
            EnableItem(item.command);
        } else {
            DisableItem(item.command);
        }
    }
}

void Menu::EnableItemAt(int32_t position) { SetItemEnabledAt(position, true); }
void Menu::DisableItemAt(int32_t position) { SetItemEnabledAt(position, false); }

Menu* Menu::GetSubMenuAt(int32_t position) const {
    if (position < 0 || position >= static_cast<int32_t>(m_items.size())) return nullptr;
    const Item& item = m_items[size_t(position)];
    return item.kind == IK_SUBMENU ? item.submenu : nullptr;
}

bool Menu::AddSubMenu(Menu* submenu) {
    // A menu that already has a parent or a window is refused, as two owners would each try to
    // delete it or show it.
    if (!submenu || submenu == this || submenu->m_parent || submenu->m_window) return false;
    Item item;
    item.kind = IK_SUBMENU;
    item.submenu = submenu;
    item.enabled = submenu->m_enabled;
    m_items.push_back(item);
    submenu->m_parent = this;
    // From here this menu deletes the submenu, so the script box must not do so as well when it is
    // collected.
    submenu->DisownScriptBox();
    m_submenus.push_back(submenu);
    ++m_itemCount;
    if (m_window) m_window->InvalidateMenuBar();
    return true;
}

void Menu::RemoveSubMenu(Menu* submenu, bool keepAlive) {
    const auto item = std::find_if(m_items.begin(), m_items.end(), [submenu](const Item& each) {
        return each.kind == IK_SUBMENU && each.submenu == submenu;
    });
    if (!submenu || item == m_items.end()) return;
    m_items.erase(item);
    if (m_window) m_window->InvalidateMenuBar();
    m_submenus.erase(std::remove(m_submenus.begin(), m_submenus.end(), submenu), m_submenus.end());
    // Cleared before the deletion, so that the submenu's destructor does not call back into this
    // method.
    submenu->m_parent = nullptr;
    --m_itemCount;
    if (!keepAlive) delete submenu;
}

// A menu in a window's bar has no item that stands for it, so the bar is only told to draw again
// and reads IsEnabled. A submenu has an entry in its parent, whose flag is changed to match.
void Menu::SetOwnEntryEnabled(bool enabled) {
    if (m_window) {
        m_window->InvalidateMenuBar();
        return;
    }
    if (!m_parent) return;
    for (Item& item : m_parent->m_items) {
        if (item.kind == IK_SUBMENU && item.submenu == this) item.enabled = enabled;
    }
}

void Menu::Enable() {
    if (m_enabled) return;
    m_enabled = true;
    SetOwnEntryEnabled(true);
}

void Menu::Disable() {
    if (!m_enabled) return;
    m_enabled = false;
    SetOwnEntryEnabled(false);
}

int32_t Menu::PopUp(int32_t x, int32_t y, Window* window) { return Show(x, y, window, nullptr); }

int32_t Menu::PopUpInBar(int32_t x, int32_t y, Window* window, int32_t& step) {
    // Set before Show, which can return early without reaching the presenter.
    step = 0;
    return Show(x, y, window, &step);
}

int32_t Menu::Show(int32_t x, int32_t y, Window* window, int32_t* step) {
    Window* owner = window ? window : m_window;
    if (!owner) return 0;
    int32_t screenX = x, screenY = y;
    if (!owner->WindowToScreen(screenX, screenY)) return 0;
    // Brings only this menu's own commands up to date, before the presenter reads their state; the
    // drawn presenter does the same for a submenu when it opens.
    for (const Item& item : m_items) {
        if (item.kind == IK_COMMAND) owner->UpdateCommand(item.command);
    }
    Application* application = Application::Get();
    if (application) application->BeginMenuTracking(this);
    const int32_t command = MenuPresenter::Get().PopUp(*this, *owner, screenX, screenY, step);
    if (application) application->EndMenuTracking(this);
    return command;
}

bool Menu::AttachToWindow(Window* window) {
    // Attaching again to the same window is allowed and just redraws its bar.
    if (!window || (m_window && m_window != window) || m_parent) return false;
    m_window = window;
    window->InvalidateMenuBar();
    return true;
}

bool Menu::DetachFromWindow(Window* window) {
    if (m_window && m_window == window) window->InvalidateMenuBar();
    m_window = nullptr;
    if (Application* application = Application::Get()) application->ForgetHelpMenu(this);
    return true;
}

std::vector<Menu::Accelerator> Menu::GetAccelerators() const {
    std::vector<Accelerator> accelerators;
    // The map is ordered by command id, so the entries come out ascending: commands added as 30
    // and then 10 are listed as 10, 30.
    for (const auto& [command, accelerator] : m_accelerators) accelerators.push_back(accelerator);
    return accelerators;
}

// Looks at this menu's items first and then down each submenu in turn, stopping at the first
// match. Disabled items count too.
bool Menu::ContainsCommand(int32_t command) const {
    if (FindItem(command)) return true;
    for (const Menu* submenu : m_submenus) {
        if (submenu->ContainsCommand(command)) return true;
    }
    return false;
}

}  // namespace QOR
