/*
 * Gives the script bindings of atoms one way to name an object in messages and to push a single
 * result; each push returns the number of values it left on the stack.
 */
#include "shading/ShadingScript.h"

#include "object/QualifiedName.h"
#include "scripting/ObjectScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

std::string ScriptAtomName(const Object& atom) { return atom.GetQualifiedName(QN_LOG); }

int PushInteger(lua_State* L, int value) {
    lua_pushinteger(L, value);
    return 1;
}

int PushNumber(lua_State* L, float value) {
    lua_pushnumber(L, value);
    return 1;
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int PushOptionalObject(lua_State* L, Object* object) {
    if (!object) return 0;
    return PushObject(L, object, false);
}

}  // namespace QOR
