// Helpers of the controller script classes: refusals worded "%s:<what>! (%s)" with the
// controller's qualified name and the type of argument 1, and properties over fields.
#pragma once

#include "animation/Controller.h"
#include "scripting/ObjectScript.h"

namespace QOR::ControllerScript {

// ScriptErrorf(L, "%s:%s! (%s)", qualified name, what, type name of argument 1).
int RefuseArgument(lua_State* state, const Object& object, const char* what);
// A number stored at single precision in a double field; refusal as above.
int Time(lua_State* state, Object& object, const char* refusal, double& field);
// A boolean only; refusal as above.
int Flag(lua_State* state, Object& object, const char* refusal, bool& field);

}  // namespace QOR::ControllerScript
