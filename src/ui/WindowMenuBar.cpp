// The window's menu bar: rows of the frame above the client area (the window system grows the
// native window by them), drawn into the renderer's frame strip, and the tracking of the bar's
// menus from clicks and keys.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>

#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "ui/Window.h"

namespace QOR {

namespace {

Platform::WindowSystem& Native() { return Platform::GetWindowSystem(); }

// The key of a title's pixels kept by the renderer, plain or highlighted.
int KeptTitleKey(int32_t title, int32_t open) { return 2 * title + (title == open ? 1 : 0); }

// Keeps the pixels of the titles drawn alone and just shown, as they look now (the titles of
// the bar as laid out, the open one highlighted), where the renderer read them back. The
// renderer forgets them when it draws the bar whole.
void KeepTitles(Renderer* renderer, const std::vector<MenuBar::Title>& laid,
                const std::vector<int32_t>& titles, int32_t open) {
    auto* strip = dynamic_cast<OpenGLRenderer*>(renderer);
    if (!strip) return;
    std::vector<uint32_t> pixels;
    for (int32_t title : titles) {
        if (size_t(title) >= laid.size()) continue;
        const MenuBar::Title& drawn = laid[size_t(title)];
        if (!strip->GetFrameTopPixels(drawn.x, drawn.width, pixels)) continue;
        // A title draws over the rows above the bar's line only: one whose text reached the
        // line would leave it otherwise than its pixels kept say, so it is always drawn.
        const auto line = pixels.end() - std::ptrdiff_t(drawn.width);
        if (std::adjacent_find(line, pixels.end(), std::not_equal_to<>()) != pixels.end()) continue;
        strip->KeepFrameTopPixels(KeptTitleKey(title, open), drawn.x, drawn.width, pixels);
    }
}

// Puts the kept pixels of the titles, as they look now, to the window; false where some are
// not kept or cannot be put (the titles are then drawn).
bool PutKeptTitles(Renderer* renderer, const std::vector<MenuBar::Title>& laid,
                   const std::vector<int32_t>& titles, int32_t open) {
    auto* strip = dynamic_cast<OpenGLRenderer*>(renderer);
    if (!strip) return false;
    for (int32_t title : titles) {
        if (size_t(title) >= laid.size()) return false;
        const MenuBar::Title& shown = laid[size_t(title)];
        if (!strip->IsFrameTopPixelsKept(KeptTitleKey(title, open), shown.x, shown.width))
            return false;
    }
    for (int32_t title : titles) {
        const MenuBar::Title& shown = laid[size_t(title)];
        // A title put before one that could not be is drawn again with it.
        if (!strip->PutKeptFrameTopPixels(KeptTitleKey(title, open), shown.x, shown.width))
            return false;
    }
    return true;
}

}  // namespace

void Window::InvalidateMenuBar() {
    m_menuBarChanged = true;
    if (!m_native || !m_native->handle) return;
    Native().SetFrameTop(m_native->handle, m_barOrder.empty() ? 0 : MenuBar::HEIGHT);
    const int32_t top = Native().GetFrameTop(m_native->handle);
    m_native->frameExtraHeight = top;
    m_native->clientOriginY = -top;
    Native().Invalidate(m_native->handle);
}

void Window::SetOpenBarMenu(int32_t index) {
    if (index == m_openBarMenu) return;
    m_openBarMenu = index;
    m_menuBarChanged = true;
    if (m_native && m_native->handle) Native().Invalidate(m_native->handle);
}

int32_t Window::GetMenuBarItemAt(int32_t x, int32_t y) {
    if (m_barOrder.empty()) return -1;
    m_menuBar.Layout(m_barOrder, GetRenderer());
    return m_menuBar.ItemAt(x, y + MenuBar::HEIGHT);
}

bool Window::PaintMenuBar(bool present) {
    Renderer* renderer = GetRenderer();
    if (!renderer || !m_native || !m_native->handle) return false;
    const int32_t top = Native().GetFrameTop(m_native->handle);
    renderer->SetFrameTop(top);
    // The strip is made anew (empty) when the renderer's width changed.
    if (top <= 0 || (!m_menuBarChanged && m_menuBarWidth == renderer->GetWidth())) return false;
    m_menuBar.Layout(m_barOrder, renderer);
    // The strip still holds the bar as it was drawn (the same titles in the same font): only
    // titles that look otherwise now are drawn again (the open one and the one open before).
    const bool kept = renderer == m_menuBarRenderer && m_menuBarWidth == renderer->GetWidth() &&
                      renderer->IsFrameTopKept() && renderer->GetTextureFont() == m_drawnBarFont &&
                      m_menuBar.GetTitles() == m_drawnBarTitles;
    std::vector<int32_t> titles;
    if (kept && m_drawnOpenBarMenu != m_openBarMenu) {
        for (int32_t title : {m_drawnOpenBarMenu, m_openBarMenu})
            if (title >= 0) titles.push_back(title);
    }
    // Titles shown before as they look now are put to the window as they were read then,
    // without drawing (nor making the renderer's context current).
    if (kept && present && !titles.empty() &&
        PutKeptTitles(renderer, m_menuBar.GetTitles(), titles, m_openBarMenu)) {
        m_menuBarChanged = false;
        m_drawnOpenBarMenu = m_openBarMenu;
        return true;
    }
    if (kept && titles.empty()) {
        m_menuBarChanged = false;
        // Shown already, or by the next frame presented (as if drawn now).
        const bool shown = renderer->IsFrameTopShown();
        if (present && !shown) {
            renderer->MakeCurrent(true);
            renderer->DisplayFrameTop();
            return false;
        }
        return !present && !shown;
    }
    // Titles drawn again keep to their own columns.
    int32_t left = 0, right = INT32_MAX;
    if (kept) {
        left = renderer->GetWidth();
        right = 0;
        for (int32_t title : titles) {
            if (size_t(title) >= m_menuBar.GetTitles().size()) continue;
            const MenuBar::Title& drawn = m_menuBar.GetTitles()[size_t(title)];
            left = std::min(left, drawn.x);
            right = std::max(right, drawn.x + drawn.width);
        }
    }
    renderer->MakeCurrent(true);
    if (!renderer->BeginFrameTop(left, right)) return false;
    m_menuBar.Draw(*renderer, renderer->GetWidth(), m_openBarMenu, kept ? &titles : nullptr);
    renderer->EndFrameTop();
    m_menuBarChanged = false;
    m_menuBarWidth = renderer->GetWidth();
    m_drawnBarTitles = m_menuBar.GetTitles();
    m_drawnOpenBarMenu = m_openBarMenu;
    m_menuBarRenderer = renderer;
    m_drawnBarFont = renderer->GetTextureFont();
    if (present) {
        renderer->DisplayFrameTop();
        KeepTitles(renderer, m_menuBar.GetTitles(), titles, m_openBarMenu);
    }
    return true;
}

void Window::PresentMenuBar() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    renderer->MakeCurrent(true);
    // The client's picture on screen as it is needs only the strip shown with it.
    renderer->DisplayFrameTop();
}

int32_t Window::TrackMenus(int32_t first) {
    if (m_barOrder.empty()) return 0;
    int32_t index = first;
    int32_t direction = 1;  // the way a greyed menu is passed over
    int32_t command = 0;
    for (int32_t opened = 0; opened < 64 && !m_barOrder.empty(); ++opened) {
        const int32_t count = static_cast<int32_t>(m_barOrder.size());
        index = ((index % count) + count) % count;
        Menu* menu = m_barOrder[size_t(index)];
        int32_t step = 0;
        if (menu->IsEnabled()) {
            m_menuBar.Layout(m_barOrder, GetRenderer());
            SetOpenBarMenu(index);
            // The menu opens under its title, at the client area's top.
            command = menu->PopUpInBar(m_menuBar.GetTitles()[size_t(index)].x, 0, this, step);
            if (command || step == 0) break;
        }
        // Left and Right step to the neighbours, the pointer to another title.
        if (step != 0) direction = step < 0 ? -1 : 1;
        index += step != 0 ? step : direction;
    }
    SetOpenBarMenu(-1);
    if (command) PostCommand(command);
    return command;
}

}  // namespace QOR
