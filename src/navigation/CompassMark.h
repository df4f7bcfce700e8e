// CompassMark: a coloured value of interest on a compass tape. value equals the mark's key
// in the compass's map except while the mark is dragged; rect is where it was drawn last
// (window coordinates) and visible whether that met the compass's visible area.
#pragma once

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"

namespace QOR {

struct CompassMark {
    float value = 0.0f;
    ColorRGBA color{1, 1, 1, 1};
    Rectangle rect;
    bool visible = false;
};

}  // namespace QOR
