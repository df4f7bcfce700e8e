// QOR.KeyframeController: path alignment, the key map (read, insert, delete), the baked key
// counts and the placement at a time.
#include "animation/ControllerScript.h"
#include "animation/KeyframeController.h"
#include "math/script/QuaternionScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "object/QualifiedName.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

using ControllerScript::RefuseArgument;

int AlignToPath(KeyframeController& c, lua_State* L) {
    return ControllerScript::Flag(L, c, "AlignToPath does not receive a valid boolean",
                                  c.AlignToPath);
}

// Without an argument this reads the field, with one it writes it. An explicit nil counts as an
// argument and is refused, while a string such as "0.5" passes lua_isnumber and is converted.
int LookAhead(KeyframeController& c, lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, c.LookAhead);
        return 1;
    }
    if (!lua_isnumber(L, 1)) return RefuseArgument(L, c, "LookAhead does not receive a valid time");
    c.LookAhead = static_cast<float>(lua_tonumber(L, 1));
    return 0;
}

int IsEditable(KeyframeController& c, lua_State* L) {
    lua_pushboolean(L, c.IsEditable());
    return 1;
}

int SetDirty(KeyframeController& c, lua_State*) {
    c.SetDirty();
    return 0;
}

// Expects the table to fill on top of the stack. The pushed value moves the table to -2, and
// lua_setfield pops the value again, so the table is back on top for the next field.
void SetField(lua_State* L, const char* name, const Vector3f& value) {
    ScriptValue<Vector3f>::PushToLua(L, value);
    lua_setfield(L, -2, name);
}

// Returns an array of tables, numbered from 1 in ascending time because the map is ordered. Every
// table lists the values of all three channels, so a script has to look at r, s and t to learn
// which of them the key sets. An empty map is reported as an error, not as an empty table.
int GetKeys(KeyframeController& c, lua_State* L) {
    if (c.GetKeys().empty()) {
        const std::string who = c.GetQualifiedName(QN_LOG);
        return ScriptErrorf(L, "%s:GetKeys() finds no keyframes!", who.c_str());
    }
    lua_newtable(L);
    int index = 1;
    for (const auto& [time, key] : c.GetKeys()) {
        lua_newtable(L);
        lua_pushnumber(L, key.Time);
        lua_setfield(L, -2, "time");
        lua_pushboolean(L, key.HasRotation);
        lua_setfield(L, -2, "r");
        lua_pushboolean(L, key.HasScale);
        lua_setfield(L, -2, "s");
        lua_pushboolean(L, key.HasTranslation);
        lua_setfield(L, -2, "t");
        ScriptValue<Quaternionf>::PushToLua(L, key.Rotation);
        lua_setfield(L, -2, "rotation");
        SetField(L, "scale", key.Scale);
        SetField(L, "translation", key.Translation);
        SetField(L, "rotationTCB", key.RotationTCB);
        SetField(L, "scaleTCB", key.ScaleTCB);
        SetField(L, "translationTCB", key.TranslationTCB);
        // Pops the finished key table into the outer one, which leaves the stack as it was before
        // this key.
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// Gives three separate results, in the order rotation, scale, translation.
int GetKeyQuantity(KeyframeController& c, lua_State* L) {
    int rotation = 0, scale = 0, translation = 0;
    c.GetKeyQuantities(&rotation, &scale, &translation);
    lua_pushinteger(L, rotation);
    lua_pushinteger(L, scale);
    lua_pushinteger(L, translation);
    return 3;
}

// An optional flag: the boolean at the index, true for anything else.
bool OptionalFlag(lua_State* L, int index) {
    // A missing argument and nil are not booleans, so InsertKey(1.5) flags all three channels.
    // Only an explicit false leaves one out; the number 0 does not.
    return lua_isboolean(L, index) ? lua_toboolean(L, index) != 0 : true;
}

// An argument that yields no vector is replaced by the fallback without an error.
Vector3f OptionalVector(lua_State* L, int index, const Vector3f& fallback) {
    const Vector3f* value = ScriptValue<Vector3f>::FromLua(L, index);
    return value ? *value : fallback;
}

// "%s<separator><call>, time is not a number (%s)."
int RefuseTime(lua_State* L, const Object& object, const char* call) {
    // The call text brings its own separator, ":" or ".", so the format puts nothing between it
    // and the name.
    const std::string who = object.GetQualifiedName(QN_LOG);
    return ScriptErrorf(L, "%s%s, time is not a number (%s).", who.c_str(), call,
                        ScriptTypeName(L, 1));
}

int InsertKey(KeyframeController& c, lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        return RefuseTime(L, c,
                          ":InsertKey(time,rotate,scale,translate,rotation,scale,translation,"
                          "rotationTCB,scaleTCB,translationTCB)");
    }
    // Arguments 5 to 10 are optional: a missing scale becomes 1, 1, 1, and a missing translation
    // or TCB vector becomes zero.
    const Quaternionf* rotation = ScriptValue<Quaternionf>::FromLua(L, 5);
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    const bool inserted = c.InsertKey(
        static_cast<float>(lua_tonumber(L, 1)), OptionalFlag(L, 2), OptionalFlag(L, 3),
        OptionalFlag(L, 4), rotation ? *rotation : Quaternionf(0.0f, 0.0f, 0.0f, 0.0f),
        OptionalVector(L, 6, Vector3f(1.0f, 1.0f, 1.0f)), OptionalVector(L, 7, zero),
        OptionalVector(L, 8, zero), OptionalVector(L, 9, zero), OptionalVector(L, 10, zero));
    // A refused key is no script error: the script gets false and has to check it.
    lua_pushboolean(L, inserted);
    return 1;
}

// The time is narrowed to float just as in InsertKey, which matters because keys match by exact
// time: 0.1 given to both calls becomes the same float. A time read from GetKeys also finds its
// key again.
int DeleteKey(KeyframeController& c, lua_State* L) {
    if (!lua_isnumber(L, 1)) return RefuseTime(L, c, ":DeleteKey(time,rotate,scale,translate)");
    lua_pushboolean(L, c.DeleteKey(static_cast<float>(lua_tonumber(L, 1)), OptionalFlag(L, 2),
                                   OptionalFlag(L, 3), OptionalFlag(L, 4)));
    return 1;
}

int GetTransformation(KeyframeController& c, lua_State* L) {
    if (!lua_isnumber(L, 1)) return RefuseTime(L, c, ".GetTransformation(time)");
    // The result needs a heap copy because Lua takes ownership of it when the push succeeds. If
    // nothing was pushed, the copy still belongs to this function, which deletes it and returns no
    // value.
    auto* placement = new Transformation(c.GetTransformation(double(lua_tonumber(L, 1))));
    if (placement->PushToLua(VirtualMachine::FromState(L), true) == 0) {
        delete placement;
        return 0;
    }
    return 1;
}

// The two names with a leading underscore belong to accessors of public fields. The null entry
// marks the end of the table and must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(KeyframeController),
    ObjectMethodOf<&AlignToPath>("_AlignToPath"),
    ObjectMethodOf<&LookAhead>("_LookAhead"),
    ObjectMethodOf<&IsEditable>("IsEditable"),
    ObjectMethodOf<&SetDirty>("SetDirty"),
    ObjectMethodOf<&GetKeys>("GetKeys"),
    ObjectMethodOf<&GetKeyQuantity>("GetKeyQuantity"),
    ObjectMethodOf<&InsertKey>("InsertKey"),
    ObjectMethodOf<&DeleteKey>("DeleteKey"),
    ObjectMethodOf<&GetTransformation>("GetTransformation"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(KeyframeController, Controller::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
