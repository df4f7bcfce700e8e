// QOR.Controller: the repeat constants, GetObject, Update and the time properties. Number
// properties are stored at single precision, widened back into their double fields.
#include "animation/ControllerScript.h"

#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scripting/ConstantTable.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace ControllerScript {

// Expects the offending value at stack index 1. The qualified name is kept in a local string
// because the message reads it through c_str() while it is formatted.
int RefuseArgument(lua_State* L, const Object& object, const char* what) {
    const std::string who = object.GetQualifiedName(QN_LOG);
    return ScriptErrorf(L, "%s:%s! (%s)", who.c_str(), what, ScriptTypeName(L, 1));
}

// Getter and setter in one: an empty argument list reads the field and hands back one result,
// while an explicit nil counts as an argument and is refused.
int Time(lua_State* L, Object& object, const char* refusal, double& field) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, field);
        return 1;
    }
    // lua_isnumber also accepts a string that converts to a number, so "2.5" stores 2.5.
    if (!lua_isnumber(L, 1)) return RefuseArgument(L, object, refusal);
    // The trip through float rounds the value: 0.1 is stored as about 0.100000001490116 and reads
    // back that way.
    field = double(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

int Flag(lua_State* L, Object& object, const char* refusal, bool& field) {
    if (lua_gettop(L) == 0) {
        lua_pushboolean(L, field);
        return 1;
    }
    // Numbers are turned away here because lua_toboolean counts 0 as true, so passing 0 would
    // otherwise set the flag.
    if (!lua_isboolean(L, 1)) return RefuseArgument(L, object, refusal);
    field = lua_toboolean(L, 1) != 0;
    return 0;
}

}  // namespace ControllerScript

namespace {

using ControllerScript::RefuseArgument;

int GetObject(Controller& controller, lua_State* L) {
    Object* object = controller.GetObject();
    // Without an attached object the script gets no result, which an assignment sees as nil.
    if (!object) return 0;
    return PushObject(L, object);
}

int Update(Controller& controller, lua_State* L) {
    // The time stays a double here, unlike the properties. A missing argument fails this test too.
    if (!lua_isnumber(L, 1))
        return RefuseArgument(L, controller, "Update does not receive a valid time");
    lua_pushboolean(L, controller.Update(double(lua_tonumber(L, 1))));
    return 1;
}

int Repeat(Controller& controller, lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushnumber(L, controller.Repeat);
        return 1;
    }
    if (!lua_isnumber(L, 1))
        return RefuseArgument(L, controller, "Repeat does not receive a valid type");
    const int value = ScriptToInt(L, 1);
    // Both ends are valid types. A value outside them is refused before the field is touched, so
    // the old repeat type stays.
    if (value < Controller::RT_CLAMP || value > Controller::RT_CYCLE) {
        const std::string who = controller.GetQualifiedName(QN_LOG);
        return ScriptErrorf(L, "%s:Repeat(%d) does not recognize the specified type!", who.c_str(),
                            value);
    }
    controller.Repeat = value;
    return 0;
}

int MinTime(Controller& c, lua_State* L) {
    return ControllerScript::Time(L, c, "MinTime does not receive a valid time", c.MinTime);
}
int MaxTime(Controller& c, lua_State* L) {
    return ControllerScript::Time(L, c, "MaxTime does not receive a valid time", c.MaxTime);
}
int Phase(Controller& c, lua_State* L) {
    return ControllerScript::Time(L, c, "Phase does not receive a valid phase", c.Phase);
}
int Frequency(Controller& c, lua_State* L) {
    return ControllerScript::Time(L, c, "Frequency does not receive a valid frequency",
                                  c.Frequency);
}
int Active(Controller& c, lua_State* L) {
    return ControllerScript::Flag(L, c, "Active does not receive a valid boolean", c.Active);
}
int Offset(Controller& c, lua_State* L) {
    return ControllerScript::Time(L, c, "Offset does not receive a valid offset", c.Offset);
}

// Names with a leading underscore are the read-or-write properties. The pair of null pointers ends
// the list and has to stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Controller), ObjectMethodOf<&GetObject>("GetObject"),
    ObjectMethodOf<&Update>("Update"),    ObjectMethodOf<&Repeat>("_Repeat"),
    ObjectMethodOf<&MinTime>("_MinTime"), ObjectMethodOf<&MaxTime>("_MaxTime"),
    ObjectMethodOf<&Phase>("_Phase"),     ObjectMethodOf<&Frequency>("_Frequency"),
    ObjectMethodOf<&Active>("_Active"),   ObjectMethodOf<&Offset>("_Offset"),
    ObjectMethod{nullptr, nullptr},
};

const ConstantTable CONSTANTS = ConstantTable().AddNames(Controller::REPEAT_NAMES);

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Controller, ObjectScript::OBJECT, METHODS, CONSTANTS.Entries(), nullptr)

}  // namespace QOR
