// The "SetSize(part,size)" method that the scroll and tab views' script classes share: exactly
// two numbers, truncated to integers, and a part of at most VP_SPATIAL_WIDGET; the messages
// name the class ("Invalid call to <Class>:SetSize(part,size): ...").
#pragma once

struct lua_State;

namespace QOR {

class View;

int ScriptSetViewPartSize(View& view, lua_State* L, const char* className);

}  // namespace QOR
