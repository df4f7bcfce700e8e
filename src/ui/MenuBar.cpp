#include "ui/MenuBar.h"

#include <algorithm>

#include "renderer/Renderer.h"
#include "ui/Menu.h"
#include "ui/MenuPopup.h"

namespace QOR {

void MenuBar::Layout(const std::vector<Menu*>& menus, Renderer* measure) {
    m_titles.clear();
    int32_t x = 0;
    for (const Menu* menu : menus) {
        Title title;
        title.text = menu->GetName();
        title.enabled = menu->IsEnabled();
        title.x = x;
        title.width = MenuLayout::TextWidth(measure, title.text) + 2 * TITLE_PADDING;
        x += title.width;
        m_titles.push_back(std::move(title));
    }
}

int32_t MenuBar::ItemAt(int32_t x, int32_t y) const {
    if (y < 0 || y >= HEIGHT) return -1;
    for (size_t i = 0; i < m_titles.size(); ++i) {
        const Title& title = m_titles[i];
        if (x >= title.x && x < title.x + title.width) {
            return title.enabled ? static_cast<int32_t>(i) : -1;
        }
    }
    return -1;
}

void MenuBar::Draw(Renderer& renderer, int32_t width, int32_t open,
                   const std::vector<int32_t>* only) const {
    // The colour clears with: the client's is given back at the end.
    const ColorRGBA background = renderer.GetBackgroundColor();
    renderer.Begin2D();
    // The clears come before the texts, which then share one setup: a clear in the frame's
    // strip waits until the driver has drawn what came before it.
    renderer.BeginTextRun();
    renderer.SetBackgroundColor(MenuColors::BACKGROUND);
    if (!only) {
        renderer.ClearBackBuffer();
        // The line that parts the bar from the client area (clearing counts from the bottom).
        renderer.SetBackgroundColor(MenuColors::LINE);
        renderer.ClearBackBufferRect(0, 0, width, 1);
    }
    const auto drawn = [only](size_t i) {
        return !only ||
               std::find(only->begin(), only->end(), static_cast<int32_t>(i)) != only->end();
    };
    for (size_t i = 0; i < m_titles.size(); ++i) {
        if (!drawn(i)) continue;
        const Title& title = m_titles[i];
        // A title drawn again goes over the bar's grey, above the line, or over the
        // highlight's blue (its text keeps inside its padding).
        const bool highlighted = static_cast<int32_t>(i) == open;
        if (!only && !highlighted) continue;
        renderer.SetBackgroundColor(highlighted ? MenuColors::HIGHLIGHT : MenuColors::BACKGROUND);
        renderer.ClearBackBufferRect(title.x, 1, title.width, HEIGHT - 1);
    }
    const int32_t baseline = MenuLayout::Baseline(renderer, 0, HEIGHT);
    for (size_t i = 0; i < m_titles.size(); ++i) {
        if (!drawn(i)) continue;
        const Title& title = m_titles[i];
        const bool highlighted = static_cast<int32_t>(i) == open;
        const ColorRGBA& color = !title.enabled ? MenuColors::TEXT_GREYED
                                 : highlighted  ? MenuColors::TEXT_HIGHLIGHTED
                                                : MenuColors::TEXT;
        renderer.DrawTextA(title.x + TITLE_PADDING, baseline, color, title.text.c_str(), nullptr,
                           false);
    }
    renderer.EndTextRun();
    renderer.SetBackgroundColor(background);
    renderer.End2D();
}

}  // namespace QOR
