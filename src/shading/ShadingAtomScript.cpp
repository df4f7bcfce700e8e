// QOR.ShadingAtom: the property Enabled.
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "shading/ShadingAtom.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int EnabledProperty(ShadingAtom& atom, lua_State* L) {
    // The atom arrives as a parameter, so an empty stack means a read and a value on it means an
    // assignment.
    if (lua_gettop(L) == 0) {
        lua_pushboolean(L, atom.Enabled);
        return 1;
    }
    // The type is checked first because lua_toboolean accepts any value: the number 0, for
    // example, counts as true in Lua.
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(L, "%s.Enabled does not receive a valid boolean! (%s)",
                            atom.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    atom.Enabled = lua_toboolean(L, 1) != 0;
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ShadingAtom),
    ObjectMethodOf<&EnabledProperty>("_Enabled"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ShadingAtom, ObjectScript::OBJECT, METHODS, nullptr, nullptr)

}  // namespace QOR
