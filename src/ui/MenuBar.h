// MenuBar: the strip at the top of a window's frame that shows the titles of the window's
// menus in the order they were added. The window lays it out, draws it into its renderer's
// frame strip, and asks it which title lies under the pointer; a menu opens under its title.
// Sizes: HEIGHT rows, TITLE_PADDING pixels left and right of each title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QOR {

class Menu;
class Renderer;

class MenuBar {
public:
    static constexpr int32_t HEIGHT = 20;
    static constexpr int32_t TITLE_PADDING = 8;

    struct Title {
        int32_t x = 0;
        int32_t width = 0;
        bool enabled = false;
        std::string text;
        bool operator==(const Title&) const = default;
    };

    // The titles of the menus, measured with the renderer's default font when there is one.
    void Layout(const std::vector<Menu*>& menus, Renderer* measure);
    const std::vector<Title>& GetTitles() const { return m_titles; }
    // The enabled title at a point of the bar (x from its left, y from its top), or -1.
    int32_t ItemAt(int32_t x, int32_t y) const;
    // Draws the bar, width pixels wide, into the renderer's 2D target with the open title
    // highlighted (-1 for none): the whole bar, or only the titles listed (the rest of the
    // target keeps what it shows).
    void Draw(Renderer& renderer, int32_t width, int32_t open,
              const std::vector<int32_t>* only = nullptr) const;

private:
    std::vector<Title> m_titles;
};

}  // namespace QOR
