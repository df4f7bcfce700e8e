/*
 * Lists the usable area of each connected display through SDL and moves a rectangle onto one of
 * them. FitToScreens takes the areas as an argument and asks SDL nothing itself, so the caller
 * passes in what GetScreenAreas returned. An empty list leaves the rectangle as it is.
 */
#include "ui/ScreenFit.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace QOR {

std::vector<ScreenArea> GetScreenAreas() {
    std::vector<ScreenArea> screens;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return screens;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect area;
        if (SDL_GetDisplayUsableBounds(i, &area) != 0 && SDL_GetDisplayBounds(i, &area) != 0)
            continue;
        if (area.w > 0 && area.h > 0) screens.push_back({area.x, area.y, area.w, area.h});
    }
    return screens;
}

Rectangle FitToScreens(const Rectangle& rectangle, const std::vector<ScreenArea>& screens) {
    if (screens.empty()) return rectangle;
    // In 64 bits: a saved rectangle may hold any 32-bit values.
    const auto overlap = [&](const ScreenArea& screen) {
        const int64_t left = std::max<int64_t>(rectangle.x, screen.x);
        const int64_t top = std::max<int64_t>(rectangle.y, screen.y);
        const int64_t right = std::min<int64_t>(int64_t(rectangle.x) + rectangle.width,
                                                int64_t(screen.x) + screen.width);
        const int64_t bottom = std::min<int64_t>(int64_t(rectangle.y) + rectangle.height,
                                                 int64_t(screen.y) + screen.height);
        return right > left && bottom > top ? (right - left) * (bottom - top) : int64_t(0);
    };
    // Only a strictly larger overlap replaces the choice, so ties and a rectangle off all screens
    // stay with the earlier one.
    const ScreenArea* best = &screens.front();
    int64_t bestOverlap = overlap(*best);
    for (const ScreenArea& screen : screens) {
        const int64_t area = overlap(screen);
        if (area > bestOverlap) {
            best = &screen;
            bestOverlap = area;
        }
    }
    Rectangle fitted;
    // The size is settled first because the position's upper bound depends on it: on a screen 1920
    // wide at 0, a window 400 wide at x 1800 moves to 1520.
    fitted.width = std::clamp(rectangle.width, int32_t(1), std::max(best->width, int32_t(1)));
    fitted.height = std::clamp(rectangle.height, int32_t(1), std::max(best->height, int32_t(1)));
    fitted.x = std::clamp(rectangle.x, best->x, best->x + best->width - fitted.width);
    fitted.y = std::clamp(rectangle.y, best->y, best->y + best->height - fitted.height);
    return fitted;
}

}  // namespace QOR
