// ShadingScript: what the script classes of the shading atoms share: the name by which an
// atom's messages begin and small pushes of results.
#pragma once

#include <string>

#include "object/Object.h"

struct lua_State;

namespace QOR {

// The qualified name that opens an atom's messages: class, quoted name and ID.
std::string ScriptAtomName(const Object& atom);
// Pushes the value; 1.
int PushInteger(lua_State* L, int value);
int PushNumber(lua_State* L, float value);
int PushBoolean(lua_State* L, bool value);
// Pushes the object (not owned), or nothing when it is null: the number pushed.
int PushOptionalObject(lua_State* L, Object* object);

}  // namespace QOR
