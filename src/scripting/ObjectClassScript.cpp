// The script class QOR.Object: the methods every engine object has in scripts. Messages
// begin with the receiver's qualified name; "(%s)" is the script type of argument 1.
#include <cmath>
#include <vector>

#include "math/script/ScriptBinding.h"
#include "object/Object.h"
#include "object/ObjectPointer.h"
#include "object/QualifiedName.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

std::string Who(const Object& object) { return object.GetQualifiedName(QN_LOG); }

// The "__type" record of the class table at index 1, or null; answers through ScriptError
// (result in refusal) when the argument is not a class table.
const RuntimeType* ClassTableType(lua_State* L, Object& object, const char* method, int& refusal) {
    // Callers tell the two outcomes apart by the returned pointer. When it is null, they must
    // return refusal as their own count of results.
    refusal = 0;
    // MethodThunk has already removed the receiver from the stack, so index 1 is the first
    // argument after the colon, here and in the methods below.
    if (!lua_istable(L, 1)) {
        refusal = ScriptErrorf(L, "%s:%s does not receive a table (%s)", Who(object).c_str(),
                               method, ScriptTypeName(L, 1));
        return nullptr;
    }
    lua_getfield(L, 1, "__type");
    // RegisterClass stores the type's address as light userdata. A field of another kind must not
    // be cast, since a script can build a table with any "__type" it likes.
    const auto* type = static_cast<const RuntimeType*>(
        lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr);
    // The record belongs to the engine and not to Lua, so the pointer stays good after the pop.
    lua_pop(L, 1);
    if (!type) {
        refusal = ScriptErrorf(L, "%s:%s does not receive a valid QOR class table",
                               Who(object).c_str(), method);
    }
    return type;
}

int GetType(Object& object, lua_State* L) {
    const int index = QOR::GetNamespaceTable(L);
    lua_getfield(L, index, object.GetType()->GetShortName());
    // A class that has no table in this state gives the script no result instead of an error. The
    // pop removes both the failed lookup and the namespace table.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        return 0;
    }
    // The class table takes over the namespace table's slot, which then becomes the top of the
    // stack, where Lua expects a function's single result.
    lua_replace(L, index);
    lua_settop(L, index);
    return 1;
}

int IsExactly(Object& object, lua_State* L) {
    int refusal = 0;
    const RuntimeType* type = ClassTableType(L, object, "IsExactly", refusal);
    if (!type) return refusal;
    // Compares the addresses of the type records, so an object of a derived class asked about
    // QOR.Object answers false here but true from IsDerived.
    lua_pushboolean(L, object.GetType() == type);
    return 1;
}

int IsDerived(Object& object, lua_State* L) {
    int refusal = 0;
    const RuntimeType* type = ClassTableType(L, object, "IsDerived", refusal);
    if (!type) return refusal;
    lua_pushboolean(L, object.IsDerived(*type));
    return 1;
}

int SetName(Object& object, lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 1, name)) {
        return ScriptErrorf(L, "%s:SetName does not receive a valid string (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    object.SetName(name);
    return 0;
}

int GetName(Object& object, lua_State* L) {
    // The length is passed along, so a name with an embedded zero byte reaches the script whole.
    lua_pushlstring(L, object.GetName().data(), object.GetName().size());
    return 1;
}

int GetQualifiedName(Object& object, lua_State* L) {
    const std::string name = Who(object);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int GetID(Object& object, lua_State* L) {
    // Pushed as a number because lua_Integer is signed and can be 32 bits wide, where an ID above
    // 2147483647 would turn negative.
    lua_pushnumber(L, object.GetID());
    return 1;
}

int GetReferences(Object& object, lua_State* L) {
    lua_pushinteger(L, object.GetReferences());
    return 1;
}

int IncrementReferences(Object& object, lua_State*) {
    // No box records this reference. LuaGc releases only the one that an owned box took, so a
    // script has to balance the call with DecrementReferences.
    object.IncrementReferences();
    return 0;
}

int DecrementReferences(Object& object, lua_State*) {
    // This may drop the last reference, so nothing here reads the object afterwards.
    object.DecrementReferences();
    return 0;
}

int GetObjectByName(Object& object, lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 1, name)) {
        return ScriptErrorf(L, "%s:GetObjectByName does not receive a valid string! (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    Object* found = object.GetObjectByName(name);
    if (!found) {
        return ScriptErrorf(L, "%s:GetObjectByName(\"%s\") finds nothing!", Who(object).c_str(),
                            name.c_str());
    }
    return PushObject(L, found);
}

int GetAllObjectsByName(Object& object, lua_State* L) {
    std::string name;
    if (!ScriptToText(L, 1, name)) {
        return ScriptErrorf(L, "%s:GetAllObjectsByName does not receive a valid string! (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    std::vector<Object*> found;
    object.GetAllObjectsByName(name, found);
    // An empty result is refused like a failed single lookup, so a script that gets a list can
    // count on at least one position in it.
    if (found.empty()) {
        return ScriptErrorf(L, "%s:GetAllObjectsByName(\"%s\") finds nothing!", Who(object).c_str(),
                            name.c_str());
    }
    // The list keeps its objects for as long as the script holds it.
    lua_newtable(L);
    const int list = lua_gettop(L);
    int position = 0;
    for (Object* each : found) {
        PushObject(L, each);
        // The increment comes first, so the list starts at 1 as Lua lists do. If PushObject fails
        // it pushes nil, which leaves that position empty while later objects keep their numbers.
        lua_rawseti(L, list, ++position);
    }
    lua_settop(L, list);
    return 1;
}

int GetObjectByID(Object& object, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:GetObjectByID does not receive a valid ID! (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    // IDs are unsigned 32-bit; a number outside that range names no object.
    const double value = std::nearbyint(static_cast<double>(lua_tonumber(L, 1)));
    // Tested after rounding and before the cast, which is undefined for values that do not fit. An
    // argument of -0.4 rounds to zero and passes, while NaN fails both comparisons.
    const bool inRange = value >= 0.0 && value <= 4294967295.0;
    // Out-of-range numbers are reported as 0: an argument of -5 gives the message
    // GetObjectByID(0).
    const uint32_t id = inRange ? static_cast<uint32_t>(value) : 0;
    Object* found = inRange ? object.GetObjectByID(id) : nullptr;
    if (!found) {
        return ScriptErrorf(L, "%s:GetObjectByID(%u) finds nothing!", Who(object).c_str(), id);
    }
    return PushObject(L, found);
}

int GetControllerQuantity(Object& object, lua_State* L) {
    lua_pushinteger(L, object.GetControllerQuantity());
    return 1;
}

int GetController(Object& object, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:GetController does not receive a valid index! (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    const int index = ScriptToInt(L, 1);
    // Scripts count controllers from 1 and the engine from 0. With three attached, index 3 reads
    // engine index 2, while 0 and 4 never reach the engine and end in the message below.
    Object* controller = index >= 1 && index <= object.GetControllerQuantity()
                             ? object.GetController(index - 1)
                             : nullptr;
    if (!controller) {
        return ScriptErrorf(L, "%s:GetController(%d) finds nothing!", Who(object).c_str(), index);
    }
    return PushObject(L, controller);
}

// The controller at argument 1 (any class deriving from QOR.Controller), or null.
Object* ControllerArgument(lua_State* L) {
    // Null for a value that is no box and for a box whose object has died, so the callers refuse
    // both just as they refuse an object of another class.
    Object* controller = ObjectFromLua(L, 1);
    return controller && controller->IsDerivedFromName(Object::CONTROLLER_TYPE_NAME) ? controller
                                                                                     : nullptr;
}

int AttachController(Object& object, lua_State* L) {
    Object* controller = ControllerArgument(L);
    if (!controller) {
        return ScriptErrorf(L, "%s:AttachController does not receive a valid controller! (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    object.AttachController(controller);
    return 0;
}

int DetachController(Object& object, lua_State* L) {
    Object* controller = ControllerArgument(L);
    if (!controller) {
        return ScriptErrorf(L, "%s:DetachController does not receive a valid controller! (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    object.DetachController(controller);
    return 0;
}

int DetachAllControllers(Object& object, lua_State*) {
    object.DetachAllControllers();
    return 0;
}

int UpdateControllers(Object& object, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:UpdateControllers does not receive a valid time! (%s)",
                            Who(object).c_str(), ScriptTypeName(L, 1));
    }
    object.UpdateControllers(static_cast<double>(lua_tonumber(L, 1)));
    return 0;
}

int Copy(Object& object, lua_State* L) {
    // This pointer keeps the new object alive until the box has a reference of its own.
    ObjectPointer<Object> copy;
    Object::Copy(&object, copy, false);
    // The true makes the box an owner: PushToLua takes a reference before the local pointer lets
    // go on return, and LuaGc gives it back when the script drops the box. A null copy reaches the
    // script as nil.
    return PushObject(L, copy.Get(), true);
}

int Clone(Object& object, lua_State* L) {
    ObjectPointer<Object> clone;
    Object::Clone(&object, clone);
    // Owned for the same reason as in Copy: once this function returns, the local pointer no
    // longer holds the clone.
    return PushObject(L, clone.Get(), true);
}

// The closures keep the addresses of these entries as light userdata, so the table must live as
// long as any machine. Names without a leading underscore go into the class table as methods; one
// underscore would also make an entry a property, and two a metamethod. The null entry at the end
// stops each scan.
constexpr ObjectMethod METHODS[] = {
    ObjectMethodOf<&GetType>("GetType"),
    ObjectMethodOf<&IsExactly>("IsExactly"),
    ObjectMethodOf<&IsDerived>("IsDerived"),
    ObjectMethodOf<&SetName>("SetName"),
    ObjectMethodOf<&GetName>("GetName"),
    ObjectMethodOf<&GetQualifiedName>("GetQualifiedName"),
    ObjectMethodOf<&GetID>("GetID"),
    ObjectMethodOf<&GetReferences>("GetReferences"),
    ObjectMethodOf<&IncrementReferences>("IncrementReferences"),
    ObjectMethodOf<&DecrementReferences>("DecrementReferences"),
    ObjectMethodOf<&GetObjectByName>("GetObjectByName"),
    ObjectMethodOf<&GetAllObjectsByName>("GetAllObjectsByName"),
    ObjectMethodOf<&GetObjectByID>("GetObjectByID"),
    ObjectMethodOf<&GetControllerQuantity>("GetControllerQuantity"),
    ObjectMethodOf<&GetController>("GetController"),
    ObjectMethodOf<&AttachController>("AttachController"),
    ObjectMethodOf<&DetachController>("DetachController"),
    ObjectMethodOf<&DetachAllControllers>("DetachAllControllers"),
    ObjectMethodOf<&UpdateControllers>("UpdateControllers"),
    ObjectMethodOf<&Copy>("Copy"),
    ObjectMethodOf<&Clone>("Clone"),
    ObjectMethod{nullptr, nullptr},
};

// Works on one machine per call. A repeated call finds the class table already in place and still
// answers true.
bool RegisterObjectClass(VirtualMachine* machine) {
    return ObjectScript::OBJECT.RegisterClass(machine);
}

}  // namespace

// The root of the script classes: with a null base, RegisterClass skips constants, class functions
// and the base link. ObjectFromLua reads boxes through it, so it accepts any live engine object,
// and PushHook falls back to it for a class name it cannot find. METHODS is a constant expression,
// so it is ready when this constructor scans it.
const ObjectScript ObjectScript::OBJECT(Object::TYPE, nullptr, METHODS);

// Exists for its initializer, which hands over the registration function during static
// initialization; the value itself is not read here.
[[maybe_unused]] static const bool g_objectSlotFilled =
    VirtualMachine::SetClassRegistration("Object", &RegisterObjectClass);

}  // namespace QOR
