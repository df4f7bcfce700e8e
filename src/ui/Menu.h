// Menu: a menu of a window's menu bar, one of its submenus, or a popup menu shown at a
// point. Its items carry command ids; choosing one sends the command to the window. Items
// may carry a keyboard shortcut: the menu writes the shortcut's text after the item's label
// and keeps one accelerator entry per command, from which the window builds its
// accelerator table. Positions are 0-based. Not an engine object: a menu is owned by whoever
// made it (a window's menu bar, its parent menu, a control, or a script box).
//
// PopUp hands the menu to the menu presenter (ui/MenuPresenter.h), after the window has
// updated the state of each item (UpdateCommand).
//
// Script class QOR.Menu: MenuScript.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/ScriptAddressBox.h"

struct lua_State;

namespace QOR {

class VirtualMachine;
class Window;

class Menu {
public:
    // Flags of an accelerator entry.
    enum AcceleratorFlags : int32_t {
        AF_VIRTUAL_KEY = 1,
        AF_SHIFT = 4,
        AF_CONTROL = 8,
        AF_ALT = 16
    };
    // A keyboard shortcut: the flags, the key (a special key's virtual key, which is its
    // code without bit 0x80, or an upper-case letter or digit) and the command it sends.
    struct Accelerator {
        int32_t flags = 0;
        int32_t key = 0;
        int32_t command = 0;
    };
    enum ItemKind : int32_t {
        IK_COMMAND,
        IK_SEPARATOR,
        IK_SUBMENU
    };
    struct Item {
        ItemKind kind = IK_COMMAND;
        std::string text;  // label, a tab and the shortcut text
        int32_t command = 0;
        bool enabled = true;
        bool marked = false;
        Menu* submenu = nullptr;  // IK_SUBMENU: owned by this menu
    };

    explicit Menu(const std::string& title, bool popup = false, Window* window = nullptr);
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Pushes the menu's box (made on first use); owned: the box deletes the menu when it is
    // collected. Returns 1, or 0 with nothing pushed.
    virtual int PushToLua(VirtualMachine* machine, bool owned);

    // ---- Items ---------------------------------------------------------------------------
    // modifiers -1: the key alone; otherwise Control, with Shift and Alt from KEY_SHIFT and
    // KEY_ALT. key 0: no shortcut. A position outside 0..quantity appends.
    void AddItem(const std::string& title, int32_t command, int32_t key = 0, int32_t modifiers = 0,
                 int32_t position = -1);
    // Relabels the item of the command (shortcut text with the relabelling names); the
    // accelerator entries stay.
    bool SetItemText(int32_t command, const std::string& title, int32_t key, int32_t modifiers);
    void AddSeparator(int32_t position = -1);
    void RemoveSeparators();
    bool RemoveItem(int32_t command);
    // text (when given) receives the item's whole text.
    bool HasItem(int32_t command, std::string* text = nullptr) const;
    bool GetItemAt(int32_t position, int32_t& command, std::string& text) const;
    bool EnableItem(int32_t command);
    bool DisableItem(int32_t command);
    bool IsItemEnabled(int32_t command) const;
    // Commands of 0 or less are ignored.
    void MarkItem(int32_t command, bool marked);
    bool IsItemMarked(int32_t command) const;
    // An item that opens a submenu applies the change to every position of the submenu.
    void EnableItemAt(int32_t position);
    void DisableItemAt(int32_t position);
    Menu* GetSubMenuAt(int32_t position) const;

    // ---- Submenus --------------------------------------------------------------------------
    // Takes the submenu (false, nothing taken, for null, itself or a menu with a parent).
    bool AddSubMenu(Menu* submenu);
    // Gives the submenu up; deletes it unless keepAlive.
    void RemoveSubMenu(Menu* submenu, bool keepAlive);
    const std::vector<Menu*>& GetSubMenus() const { return m_submenus; }
    Menu* GetParent() const { return m_parent; }

    void Enable();
    void Disable();
    bool IsEnabled() const { return m_enabled; }
    bool IsPopup() const { return m_popup; }

    // Shows the menu at a client point of the window (without one, of the window whose bar
    // shows it) and answers the chosen command, 0 when none was chosen or the menu cannot
    // be shown.
    int32_t PopUp(int32_t x, int32_t y, Window* window);
    // PopUp for a menu of the window's bar opened from the keyboard: step receives -1 or 1
    // when Left or Right closed it to go to the neighbouring menu, else 0.
    int32_t PopUpInBar(int32_t x, int32_t y, Window* window, int32_t& step);

    // Joins and leaves a window's menu bar; attaching fails while attached elsewhere.
    virtual bool AttachToWindow(Window* window);
    virtual bool DetachFromWindow(Window* window);
    Window* GetWindow() const { return m_window; }

    int32_t GetItemQuantity() const { return m_itemCount; }
    const std::string& GetName() const { return m_title; }
    const std::vector<Item>& GetItems() const { return m_items; }
    // The accelerator entries by command id, and in the order the window's table takes them.
    const std::map<int32_t, Accelerator>& GetAcceleratorEntries() const { return m_accelerators; }
    std::vector<Accelerator> GetAccelerators() const;
    // Whether an item (here or in a submenu) sends the command.
    bool ContainsCommand(int32_t command) const;

    // The text after a label: "\t" and the key for modifiers -1, else "\tCtrl+" with "Shift+"
    // and "Alt+" as asked, then the key's name ("Esc"); relabelling names the escape key
    // "ESC" and the arrows and function keys by their code.
    static std::string ShortcutText(int32_t key, int32_t modifiers, bool relabelling);
    // The accelerator entry of a shortcut.
    static Accelerator MakeAccelerator(int32_t key, int32_t modifiers, int32_t command);

    // ---- Script box --------------------------------------------------------------------------
    ScriptAddressBox& ScriptBinding() { return m_scriptBox; }
    bool ScriptOwned() const { return m_scriptBox.Owned; }
    // The box no longer owns the menu (a window or a parent took it).
    void DisownScriptBox() { m_scriptBox.Owned = false; }

private:
    int32_t Show(int32_t x, int32_t y, Window* window, int32_t* step);
    Item* FindItem(int32_t command);
    const Item* FindItem(int32_t command) const;
    int32_t InsertionPoint(int32_t position) const;
    void SetItemEnabledAt(int32_t position, bool enabled);
    void SetOwnEntryEnabled(bool enabled);

    std::string m_title;
    int32_t m_itemCount = 0;
    std::vector<Item> m_items;
    std::vector<Menu*> m_submenus;
    std::map<int32_t, Accelerator> m_accelerators;
    bool m_enabled = true;
    bool m_popup = false;
    bool m_destroying = false;
    Window* m_window = nullptr;
    Menu* m_parent = nullptr;
    ScriptAddressBox m_scriptBox;
};

// The menu boxed at the stack index, or null.
Menu* MenuFromLua(lua_State* state, int index);
// Empties the menu's script box and forgets it (MenuScript.cpp); the menu is going.
void ReleaseMenuBox(Menu& menu);

}  // namespace QOR
