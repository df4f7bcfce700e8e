// NavigatorTool: one tool of a navigator: what kind of camera change it makes, the navigation
// mode it belongs to, the mouse button and modifiers or the tracking flag that select it, and
// per action (A, the horizontal drag; B, the vertical drag) the axis, the transform, the
// speeds and the keys that drive it.
#pragma once

#include <cstdint>
#include <string>

#include "object/ObjectPointer.h"
#include "ui/Icon.h"

namespace QOR {

struct NavigatorTool {
    std::string Name;
    int32_t Type = 0;
    bool Pivot = false;
    ObjectPointer<Icon> ToolIcon;
    std::string Status;
    int32_t NavigationMode = 0;
    bool TrackingTool = false;
    int32_t MouseButton = -1;
    int32_t Modifiers = 0;
    int32_t Axis[2] = {0, 0};
    int32_t Transform[2] = {0, 0};
    int32_t SavedTransform[2] = {0, 0};
    float Speed[2] = {1.0f, 1.0f};
    int32_t PositiveKey[2] = {-1, -1};
    int32_t NegativeKey[2] = {-1, -1};
    bool PositiveDown[2] = {false, false};
    bool NegativeDown[2] = {false, false};
    float KeySpeed[2] = {1.0f, 1.0f};
};

}  // namespace QOR
