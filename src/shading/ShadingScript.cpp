#include "shading/ShadingScript.h"

#include "scripting/ObjectScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Class, quoted name and " (ID)".
constexpr int QUALIFIED_NAME_PARTS = 2 | 4 | 8;

}  // namespace

std::string ScriptAtomName(const Object& atom) {
    return atom.GetQualifiedName(QUALIFIED_NAME_PARTS);
}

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
