// The script class QOR.GlobalState (the type-number constants and GetStateType, which every
// kind inherits; it cannot be called to make an instance) and the helpers of the kinds'
// classes.
#include "graphics/GlobalStateScript.h"

#include <cmath>
#include <cstdio>

#include "math/script/ScriptBinding.h"
#include "object/ObjectPointer.h"
#include "object/QualifiedName.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace StateScript {

namespace {

// The number's text as Lua prints it, for refusal messages.
std::string NumberText(lua_State* L, int index) {
    std::string text;
    ScriptToText(L, index, text);
    return text;
}

}  // namespace

int Enumerated(lua_State* L, Object& object, const char* property, int32_t& field,
               const GlobalState::Enumeration& family) {
    if (lua_gettop(L) == 0) {
        lua_pushinteger(L, field);
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, object, property, "number");
    const int value = ScriptToInt(L, 1);
    if (!family.Contains(value)) {
        return ScriptErrorf(L, "%s:%s does not receive a valid %s value (%s)",
                            object.GetQualifiedName(QN_LOG).c_str(), property, family.prefix,
                            NumberText(L, 1).c_str());
    }
    field = value;
    return 0;
}

int Unsigned(lua_State* L, Object& object, const char* property, uint32_t& field) {
    if (lua_gettop(L) == 0) {
        lua_pushinteger(L, static_cast<int32_t>(field));
        return 1;
    }
    if (!IsScriptNumber(L, 1)) return RefuseProperty(L, object, property, "number");
    // Rounded half to even like every script integer; NaN fails both bounds.
    const double value = std::nearbyint(static_cast<double>(lua_tonumber(L, 1)));
    if (!(value >= -2147483648.0 && value <= 4294967295.0)) {
        return ScriptErrorf(L, "%s:%s does not receive a valid 32-bit value (%s)",
                            object.GetQualifiedName(QN_LOG).c_str(), property,
                            NumberText(L, 1).c_str());
    }
    field = value < 0.0 ? static_cast<uint32_t>(static_cast<int32_t>(value))
                        : static_cast<uint32_t>(value);
    return 0;
}

int Equal(Object* object, lua_State* L) {
    // The metamethod closure found the receiver at 1, or else at 2.
    const int otherIndex = GlobalState::FromLua(L, 1) == object ? 2 : 1;
    GlobalState* other = GlobalState::FromLua(L, otherIndex);
    if (!other) return luaL_typerror(L, otherIndex, GlobalState::TYPE.GetShortName());
    auto* receiver = static_cast<GlobalState*>(object);
    receiver->CompareNames = false;
    const bool equal = receiver->IsEqual(other);
    receiver->CompareNames = true;
    lua_pushboolean(L, equal);
    return 1;
}

int RefuseParameters(lua_State* L, const char* className, int parameters) {
    char message[256];
    std::snprintf(message, sizeof message,
                  "Invalid call to %s(%d parameters): no parameters are required nor accepted",
                  className, parameters);
    return ScriptError(L, message);
}

int PushNew(lua_State* L, GlobalState* created) {
    // The handle keeps the state alive across the push; the owned box then holds the only
    // reference, and a failed push deletes the state here.
    const ObjectPointer<GlobalState> state(created);
    return PushObject(L, state.Get(), true);
}

}  // namespace StateScript

namespace {

int GetStateType(GlobalState& state, lua_State* L) {
    lua_pushinteger(L, state.GetStateType());
    return 1;
}

constexpr ObjectMethod METHODS[] = {
    ObjectMethod{"__eq", &StateScript::Equal},
    QOR_SCRIPT_INDEX_METHODS(GlobalState),
    ObjectMethodOf<&GetStateType>("GetStateType"),
    ObjectMethod{nullptr, nullptr},
};

constexpr auto CONSTANTS = StateScript::MakeConstants(GlobalState::STATE_TYPE_NAMES);

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(GlobalState, ObjectScript::OBJECT, METHODS, CONSTANTS.entries, nullptr)

}  // namespace QOR
