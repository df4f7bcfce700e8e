// ScreenFit: where a window rectangle saved by a former run opens now. The screens may have
// changed since (one unplugged, another resolution), and a damaged file may hold anything:
// X refuses windows above its size limit, and a far-off position wraps to where nobody sees
// the window. The fitted rectangle lies on the screen it overlaps most (the first screen when
// it overlaps none), no larger than that screen and wholly on it.
#pragma once

#include <cstdint>
#include <vector>

#include "math/Rectangle.h"

namespace QOR {

struct ScreenArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The usable areas of the screens that exist now, in desktop coordinates, the primary
// screen first; empty when the window system cannot tell.
std::vector<ScreenArea> GetScreenAreas();

// The rectangle fitted to the screens; without screens it is kept.
Rectangle FitToScreens(const Rectangle& rectangle, const std::vector<ScreenArea>& screens);

}  // namespace QOR
