// The arguments that the script constructors of the view classes share: a render window
// (any derived window class), a title (a number is taken as its text) and a rectangle, at
// arguments 2 to 4 of a class-table call.
#pragma once

#include <string>

#include "math/Rectangle.h"

struct lua_State;

namespace QOR {

class RenderWindow;

struct ViewArguments {
    RenderWindow* window = nullptr;
    std::string title;
    Rectangle rect;
};

// 0 when the three are valid; else the script error "Invalid call to <signature>: window is
// not a valid QOR.Window or nil (%s)" (windowSignature in that one when given), "...: title is
// not a string (%s)" or "...: rect is not a valid QOR.Rectangle (%s)" has been pushed and its
// result count is the answer.
int ReadViewArguments(lua_State* L, const char* signature, ViewArguments& arguments,
                      const char* windowSignature = nullptr);

}  // namespace QOR
