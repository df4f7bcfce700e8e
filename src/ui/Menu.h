// Menu: a menu of a window's menu bar, or a popup menu: a name, an enabled state and items
// that carry command ids and keyboard shortcuts. What the window framework needs of a menu
// is here: attaching it to a window's menu bar and detaching it, graying and enabling it as
// a whole and item by item, and its shortcuts, from which the window builds its accelerator
// table. Drawing the menu bar and popping menus up come with the menu classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {

class Window;

class Menu {
public:
    // A keyboard shortcut: the modifier bits (KEY_SHIFT, KEY_CONTROL, KEY_ALT), the key (an
    // upper-case letter or digit, or a special key's code) and the command it sends.
    struct Accelerator {
        int32_t modifiers = 0;
        int32_t key = 0;
        int32_t command = 0;
    };
    struct Item {
        std::string text;
        int32_t command = 0;
        bool enabled = true;
        Accelerator accelerator;  // key 0: none
    };

    explicit Menu(const std::string& name);
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& GetName() const { return m_name; }
    // Appends an item; a shortcut with key 0 is none.
    void AddItem(const std::string& text, int32_t command, int32_t modifiers = 0, int32_t key = 0);
    const std::vector<Item>& GetItems() const { return m_items; }
    // The shortcuts in item order.
    std::vector<Accelerator> GetAccelerators() const;
    bool ContainsCommand(int32_t command) const;
    // Enables or grays the item of the command; false when there is none.
    bool SetItemEnabled(int32_t command, bool enabled);
    bool IsItemEnabled(int32_t command) const;

    void Enable() { m_enabled = true; }
    void Disable() { m_enabled = false; }
    bool IsEnabled() const { return m_enabled; }

    // Joins and leaves a window's menu bar; false when attached elsewhere, or not to it.
    virtual bool AttachToWindow(Window* window);
    virtual bool DetachFromWindow(Window* window);
    Window* GetWindow() const { return m_window; }

private:
    std::string m_name;
    std::vector<Item> m_items;
    bool m_enabled = true;
    Window* m_window = nullptr;
};

}  // namespace QOR
