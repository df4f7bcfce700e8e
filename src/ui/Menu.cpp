#include "ui/Menu.h"

namespace QOR {

Menu::Menu(const std::string& name) : m_name(name) {}

Menu::~Menu() = default;

void Menu::AddItem(const std::string& text, int32_t command, int32_t modifiers, int32_t key) {
    m_items.push_back({text, command, true, {modifiers, key, command}});
}

std::vector<Menu::Accelerator> Menu::GetAccelerators() const {
    std::vector<Accelerator> accelerators;
    for (const Item& item : m_items) {
        if (item.accelerator.key != 0) accelerators.push_back(item.accelerator);
    }
    return accelerators;
}

bool Menu::ContainsCommand(int32_t command) const {
    for (const Item& item : m_items) {
        if (item.command == command) return true;
    }
    return false;
}

bool Menu::SetItemEnabled(int32_t command, bool enabled) {
    for (Item& item : m_items) {
        if (item.command != command) continue;
        item.enabled = enabled;
        return true;
    }
    return false;
}

bool Menu::IsItemEnabled(int32_t command) const {
    for (const Item& item : m_items) {
        if (item.command == command) return item.enabled;
    }
    return false;
}

bool Menu::AttachToWindow(Window* window) {
    if (!window || (m_window && m_window != window)) return false;
    m_window = window;
    return true;
}

bool Menu::DetachFromWindow(Window* window) {
    if (!window || m_window != window) return false;
    m_window = nullptr;
    return true;
}

}  // namespace QOR
