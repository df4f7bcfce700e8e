// The arguments that the script constructors of the controls share: window, title and
// rectangle (as for every view), then an optional colour and command id.
#pragma once

#include <cstdint>

#include "math/ColorRGBA.h"
#include "ui/ViewScriptSupport.h"

namespace QOR {

struct ControlArguments : ViewArguments {
    ColorRGBA color{0, 0, 0, 0};
    int32_t command = 0;
};

// How the command id at argument 6 is read: only when argument 5 is a colour (labels, check
// boxes), or whatever argument 5 holds (buttons).
enum class CommandAfter {
    COLOR,
    ANYTHING
};

// 0 when window, title and rectangle are valid (errors as ReadViewArguments, with the
// signature "QOR.<className>(<parameters>)"); a missing colour is (0, 0, 0, 0) and a command
// that is not a number is 0.
int ReadControlArguments(lua_State* L, const char* className, CommandAfter after,
                         ControlArguments& arguments,
                         const char* parameters = "window,title,rect,color,command");

}  // namespace QOR
