// QOR.Transformation: boxes by address, the constructor, the methods and the release of a
// dying transformation's boxes.
#include "scripting/TransformationScript.h"

#include <cstdio>
#include <string>

#include "math/Transformation.h"
#include "math/script/Matrix3Script.h"
#include "math/script/Matrix4Script.h"
#include "math/script/PrimitiveScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "scripting/ScriptBox.h"
#include "scripting/ScriptBoxList.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "Transformation";

using Method = int (*)(lua_State* L, Transformation* object);
struct TransformationMethod {
    const char* name;
    Method function;
};

// Every box that still exists (an owned box deletes its object when collected); never
// destroyed, so that transformations with static storage (IDENTITY) can still be released
// at exit.
ScriptBoxList<Transformation>& Boxes() {
    static auto* boxes = new ScriptBoxList<Transformation>;
    return *boxes;
}

Transformation** BoxSlot(lua_State* L, int index) {
    return static_cast<Transformation**>(AddressBox(L, index, CLASS_NAME));
}

// Pushes QOR.Transformation.__objects (a table) and answers its index, or 0.
int ObjectsTable(lua_State* L) {
    // The field replaces the class table at its own index, so success leaves one value on the
    // stack. On failure, as when the class is not registered yet, nothing stays and 0 is returned.
    const int classTable = TransformationScript::GetClassTable(L);
    if (!classTable) return 0;
    lua_getfield(L, classTable, "__objects");
    lua_replace(L, classTable);
    if (!lua_istable(L, classTable)) {
        lua_pop(L, 1);
        return 0;
    }
    return classTable;
}

// Answers the stack index of the object's box, reusing the listed box or making one, or 0 with
// nothing pushed. The box ends up in the slot of the objects table, so one value stays.
int Push(Transformation& object, VirtualMachine* machine, bool owned) {
    if (!VirtualMachine::IsValid(machine) || !machine->GetState()) return 0;
    lua_State* L = machine->GetState();
    Transformation::ScriptBinding& binding = object.Binding();
    const int objects = ObjectsTable(L);
    if (!objects) return 0;
    // The key is the object's address. The box found must still hold that address: an emptied one
    // fails the comparison and a new box is made.
    lua_pushlightuserdata(L, &object);
    lua_rawget(L, objects);
    if (Transformation** slot = BoxSlot(L, -1); slot && *slot == &object) {
        lua_replace(L, objects);
        binding.Pushed = true;
        return objects;
    }
    lua_pop(L, 1);
    if (binding.Pushed) {
        // Collected, or the box lives in another machine: the ownership fixed at the first
        // push stays.
        owned = binding.Owned;
    }
    // One box at a time may own the object, or it would be deleted twice.
    const bool ownerAlive = Boxes().HasOwner(&object);

    // The slot is filled before the metatable is set, since from then on "__gc" may read it.
    auto* slot = static_cast<Transformation**>(lua_newuserdata(L, sizeof(Transformation*)));
    *slot = &object;
    luaL_getmetatable(L, CLASS_NAME);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &object);
    lua_pushvalue(L, -2);
    lua_rawset(L, objects);
    lua_replace(L, objects);
    // The list records which box deletes the object, while binding.Owned keeps the setting for
    // later pushes. An owned object boxed in machine A and then pushed into B gets owned true from
    // the binding, but HasOwner is true, so B's box is recorded as not owning and its collection
    // leaves the object alone.
    Boxes().Add(&object, slot, machine, owned && !ownerAlive && !binding.Permanent);
    binding.Box = slot;
    binding.Machine = machine;
    binding.Pushed = true;
    binding.Owned = owned;
    return objects;
}

void Release(Transformation& object) {
    // Runs for each box of the dying transformation, in whatever machine it lives. The list has
    // already emptied the slot, so a script still holding the box gets null from FromLua.
    Boxes().Release(&object, [&object](Transformation** slot, VirtualMachine* machine) {
        if (!VirtualMachine::IsValid(machine)) return;
        lua_State* L = machine->GetState();
        if (!L) return;
        const int top = lua_gettop(L);
        if (const int objects = ObjectsTable(L)) {
            lua_pushlightuserdata(L, &object);
            lua_rawget(L, objects);
            // The table may list a newer box of the same object, made after this one left the weak
            // table; the entry is removed only when it is this box.
            if (lua_touserdata(L, -1) == slot) {
                lua_pushlightuserdata(L, &object);
                lua_pushnil(L);
                lua_rawset(L, objects);
            }
        }
        lua_settop(L, top);
    });
}

[[maybe_unused]] const bool g_hooksInstalled = [] {
    Transformation::SetScriptHooks(Transformation::ScriptHooks{&Push, &Release});
    return true;
}();

// The "__gc" of the boxes. The list empties the slot and drops its record before the delete, so a
// Release during that delete no longer meets this box. A box already emptied by Release answers
// null and deletes nothing. IDENTITY has static storage and must not reach delete.
int Collect(lua_State* L) {
    bool owned = false;
    Transformation* object = Boxes().Collect(BoxSlot(L, 1), owned);
    if (object && owned && !object->Binding().Permanent) delete object;
    return 0;
}

// Pushes a new heap transformation, owned by its box, into the machine of the state.
int PushNew(lua_State* L, Transformation* object) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    const int top = lua_gettop(L);
    // A failed push has made no box that could own the object, so it is deleted here and the
    // script receives nil.
    if (!machine || object->PushToLua(machine, true) == 0) {
        delete object;
        lua_settop(L, top);
        lua_pushnil(L);
        return 1;
    }
    return 1;
}

// ---- The class table's metamethods ----------------------------------------------------------

int Concat(lua_State* L) {
    // Serves the boxes and the class table alike, trying the left operand first. With no live
    // instance the position is 0, and QOR.Transformation .. "x" gives "class QOR.Transformationx".
    Transformation* first = TransformationScript::FromLua(L, 1);
    Transformation* second = first ? nullptr : TransformationScript::FromLua(L, 2);
    return ConcatBoxes(L, CLASS_NAME,
                       first    ? 1
                       : second ? 2
                                : 0,
                       first ? first : second, ClassConcatenation::Texts);
}

int Construct(lua_State* L) {
    // Lua passes the called class table first. Without it the arguments count from 1:
    // Transformation(m,t,s) arrives as four values and leaves n at 3.
    lua_remove(L, 1);
    const int n = lua_gettop(L);
    auto* object = new Transformation;
    bool valid = n == 0;
    if (n == 1) {
        if (const Transformation* source = TransformationScript::FromLua(L, 1)) {
            *object = *source;
            valid = true;
        }
    } else if (n == 3) {
        const Matrix3f* matrix = ScriptValue<Matrix3f>::FromLua(L, 1);
        const Vector3f* translate = ScriptValue<Vector3f>::FromLua(L, 2);
        if (matrix && translate) {
            // The type of the third argument picks the form: a number goes with SetRotate and a
            // uniform scale, a Vector3 with SetMatrix and a scale vector. Anything else leaves
            // valid false.
            if (IsScriptNumber(L, 3)) {
                const float scale = static_cast<float>(lua_tonumber(L, 3));
                object->SetRotate(*matrix);
                object->SetTranslate(*translate);
                object->SetUniformScale(scale);
                valid = true;
            } else if (const Vector3f* scale = ScriptValue<Vector3f>::FromLua(L, 3)) {
                object->SetMatrix(*matrix);
                object->SetTranslate(*translate);
                object->SetScale(*scale);
                valid = true;
            }
        }
    }
    if (!valid) {
        // Deleted before the error is reported, because no box owns the object yet and nothing
        // after that call would free it.
        delete object;
        return ScriptErrorf(
            L,
            "Invalid call to Transformation(%d parameters): either Transformation() or "
            "Transformation(xform) or Transformation(matrix,translate,scaleVector) or "
            "Transformation(rotate,translate,scale)",
            n);
    }
    lua_settop(L, 0);
    return PushNew(L, object);
}

// ---- Methods ------------------------------------------------------------------------------

// The refusal of a setter called on the permanent IDENTITY, which native code copies.
bool RefusedPermanent(lua_State* L, const Transformation* object, const char* call, int& result) {
    // result is written only on refusal, and the caller must then return it without changing the
    // object. RegisterClass sets Permanent on IDENTITY. A new method that changes its receiver has
    // to ask here first.
    if (!object->Binding().Permanent) return false;
    result = ScriptErrorf(
        L, "Invalid call to Transformation.%s: QOR.Transformation.IDENTITY cannot be changed",
        call);
    return true;
}

int ToString(lua_State* L, Transformation* object) {
    // The position argument of the metamethod thunk is at the top; a dead box has no object.
    if (!object) {
        lua_pushfstring(L, "class QOR.%s", CLASS_NAME);
        return 1;
    }
    const std::string matrix =
        ScriptToString(L, ScriptValue<Matrix3f>::PushToLua(L, object->GetMatrix()));
    const std::string translate =
        ScriptToString(L, ScriptValue<Vector3f>::PushToLua(L, object->GetTranslate()));
    std::string text = "QOR.Transformation(" + matrix + "," + translate + ",";
    // When IsRSMatrix holds, the scale prints as one number: 2 ends the text with ",2.000000)".
    // The largest float takes a sign, 39 digits, a point and 6 decimals, 47 characters, so the
    // buffer of 64 is enough.
    if (object->IsRSMatrix()) {
        char scale[64];
        std::snprintf(scale, sizeof scale, "%.6f", static_cast<double>(object->GetUniformScale()));
        text += scale;
    } else {
        text += ScriptToString(L, ScriptValue<Vector3f>::PushToLua(L, object->GetScale()));
    }
    text += ")";
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int MakeIdentity(lua_State* L, Transformation* object) {
    int refused = 0;
    if (RefusedPermanent(L, object, "MakeIdentity()", refused)) return refused;
    object->MakeIdentity();
    return 0;
}

int MakeUnitScale(lua_State* L, Transformation* object) {
    int refused = 0;
    if (RefusedPermanent(L, object, "MakeUnitScale()", refused)) return refused;
    object->MakeUnitScale();
    return 0;
}

int IsIdentity(lua_State* L, Transformation* object) {
    lua_pushboolean(L, object->IsIdentity());
    return 1;
}

int IsRSMatrix(lua_State* L, Transformation* object) {
    lua_pushboolean(L, object->IsRSMatrix());
    return 1;
}

int IsUniformScale(lua_State* L, Transformation* object) {
    lua_pushboolean(L, object->IsUniformScale());
    return 1;
}

// A setter of one value of type T, named typeName in its message: refused when the argument
// is no T ("Invalid call to Transformation.<method>(<arg>): <arg> is not a <typeName>") or
// when the transformation is the permanent IDENTITY.
template <class T, void (Transformation::*Set)(const T&)>
int SetValue(lua_State* L, Transformation* object, const char* method, const char* argument,
             const char* typeName) {
    // The thunk has taken the receiver off the stack, so the value is at 1. Its type is checked
    // before permanence: IDENTITY:SetScale("x") reports that s is not a Vector3.
    const T* value = ScriptValue<T>::FromLua(L, 1);
    if (!value) {
        return ScriptErrorf(L, "Invalid call to Transformation.%s(%s): %s is not a %s (%s)", method,
                            argument, argument, typeName, ScriptTypeName(L, 1));
    }
    int refused = 0;
    const std::string call = std::string(method) + "(" + argument + ")";
    if (RefusedPermanent(L, object, call.c_str(), refused)) return refused;
    (object->*Set)(*value);
    return 0;
}

int SetRotate(lua_State* L, Transformation* object) {
    return SetValue<Matrix3f, &Transformation::SetRotate>(L, object, "SetRotate", "r", "Matrix3");
}

int GetMatrix(lua_State* L, Transformation* object) {
    ScriptValue<Matrix3f>::PushToLua(L, object->GetMatrix());
    return 1;
}

int SetMatrix(lua_State* L, Transformation* object) {
    return SetValue<Matrix3f, &Transformation::SetMatrix>(L, object, "SetMatrix", "m", "Matrix3");
}

int SetTranslate(lua_State* L, Transformation* object) {
    return SetValue<Vector3f, &Transformation::SetTranslate>(L, object, "SetTranslate", "t",
                                                             "Vector3");
}

int GetTranslate(lua_State* L, Transformation* object) {
    ScriptValue<Vector3f>::PushToLua(L, object->GetTranslate());
    return 1;
}

int SetScale(lua_State* L, Transformation* object) {
    return SetValue<Vector3f, &Transformation::SetScale>(L, object, "SetScale", "s", "Vector3");
}

int GetScale(lua_State* L, Transformation* object) {
    ScriptValue<Vector3f>::PushToLua(L, object->GetScale());
    return 1;
}

int SetUniformScale(lua_State* L, Transformation* object) {
    // Checked first because lua_tonumber returns 0 for a value that is not a number, which would
    // set a scale of zero.
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(
            L, "Invalid call to Transformation.SetUniformScale(s): s is not a number (%s)",
            ScriptTypeName(L, 1));
    }
    int refused = 0;
    if (RefusedPermanent(L, object, "SetUniformScale(s)", refused)) return refused;
    object->SetUniformScale(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

int GetUniformScale(lua_State* L, Transformation* object) {
    lua_pushnumber(L, object->GetUniformScale());
    return 1;
}

int GetNorm(lua_State* L, Transformation* object) {
    lua_pushnumber(L, object->GetNorm());
    return 1;
}

int ApplyForward(lua_State* L, Transformation* object) {
    // FromLua answers null for another type, so the two lookups serve as the type test: a Vector3
    // gives a Vector3, a Plane3 gives a Plane3, and anything else gives the error.
    if (const Vector3f* point = ScriptValue<Vector3f>::FromLua(L, 1)) {
        ScriptValue<Vector3f>::PushToLua(L, object->ApplyForward(*point));
        return 1;
    }
    if (const Plane3f* plane = ScriptValue<Plane3f>::FromLua(L, 1)) {
        ScriptValue<Plane3f>::PushToLua(L, object->ApplyForward(*plane));
        return 1;
    }
    return ScriptErrorf(
        L, "Invalid call to Transformation.ApplyForward(op): op is not a Vector3 nor a Plane3 (%s)",
        ScriptTypeName(L, 1));
}

int ApplyInverse(lua_State* L, Transformation* object) {
    const Vector3f* point = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!point) {
        return ScriptErrorf(
            L, "Invalid call to Transformation.ApplyInverse(op): op is not a Vector3 (%s)",
            ScriptTypeName(L, 1));
    }
    ScriptValue<Vector3f>::PushToLua(L, object->ApplyInverse(*point));
    return 1;
}

int InvertVector(lua_State* L, Transformation* object) {
    const Vector3f* vector = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!vector) {
        return ScriptErrorf(
            L, "Invalid call to Transformation.InvertVector(op): op is not a Vector3 (%s)",
            ScriptTypeName(L, 1));
    }
    ScriptValue<Vector3f>::PushToLua(L, object->InvertVector(*vector));
    return 1;
}

int Product(lua_State* L, Transformation* object) {
    // For c:Product(a,b) the thunk has removed c, so a is at 1 and b at 2. The product is written
    // into c and nothing is returned. IDENTITY may be an operand, since only a permanent receiver
    // is refused.
    const Transformation* a = TransformationScript::FromLua(L, 1);
    const Transformation* b = TransformationScript::FromLua(L, 2);
    if (!a || !b) {
        return ScriptErrorf(L,
                            "Invalid call to Transformation.Product(a,b): either a or b is not a "
                            "Transformation (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    int refused = 0;
    if (RefusedPermanent(L, object, "Product(a,b)", refused)) return refused;
    object->Product(*a, *b);
    return 0;
}

int Inverse(lua_State* L, Transformation* object) {
    // The result goes into a new heap object, so no permanence check is needed and
    // IDENTITY:Inverse() is allowed. PushNew takes over the new object: its box owns it, or it is
    // deleted.
    auto* inverse = new Transformation;
    object->Inverse(*inverse);
    lua_settop(L, 0);
    return PushNew(L, inverse);
}

int GetHomogeneous(lua_State* L, Transformation* object) {
    Matrix4f homogeneous;
    object->GetHomogeneous(homogeneous);
    ScriptValue<Matrix4f>::PushToLua(L, homogeneous);
    return 1;
}

// RegisterClass walks this table up to the empty name, so that entry must stay last. Closures keep
// the address of their entry, so the table needs static storage. A function whose name begins with
// "__" must accept a null object; the others get a live one from MethodThunk.
constexpr TransformationMethod METHODS[] = {
    {"__tostring", &ToString},
    {"MakeIdentity", &MakeIdentity},
    {"MakeUnitScale", &MakeUnitScale},
    {"IsIdentity", &IsIdentity},
    {"IsRSMatrix", &IsRSMatrix},
    {"IsUniformScale", &IsUniformScale},
    {"SetRotate", &SetRotate},
    {"GetRotate", &GetMatrix},
    {"SetMatrix", &SetMatrix},
    {"GetMatrix", &GetMatrix},
    {"SetTranslate", &SetTranslate},
    {"GetTranslate", &GetTranslate},
    {"SetScale", &SetScale},
    {"GetScale", &GetScale},
    {"SetUniformScale", &SetUniformScale},
    {"GetUniformScale", &GetUniformScale},
    {"GetNorm", &GetNorm},
    {"ApplyForward", &ApplyForward},
    {"ApplyInverse", &ApplyInverse},
    {"InvertVector", &InvertVector},
    {"Product", &Product},
    {"Inverse", &Inverse},
    {"GetHomogeneous", &GetHomogeneous},
    {"", nullptr},
};

const TransformationMethod* EntryOf(lua_State* L) {
    return static_cast<const TransformationMethod*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int MethodThunk(lua_State* L) {
    // Null stands for a foreign value as well as an emptied box, so a method call on a dead
    // transformation raises a type error. Removing the receiver shifts the arguments down:
    // t:SetScale(s) arrives as (t,s) and the method finds s at 1.
    Transformation* object = TransformationScript::FromLua(L, 1);
    if (!object) return luaL_typerror(L, 1, CLASS_NAME);
    lua_remove(L, 1);
    return EntryOf(L)->function(L, object);
}

// The instance may be either operand, so both are tried, the left first. It is removed and its
// position (0 for none) is pushed last: tostring(t) arrives as (t) and the function sees (1).
int MetamethodThunk(lua_State* L) {
    int position = 0;
    Transformation* object = TransformationScript::FromLua(L, 1);
    if (object) {
        position = 1;
    } else if ((object = TransformationScript::FromLua(L, 2)) != nullptr) {
        position = 2;
    }
    if (position) lua_remove(L, position);
    lua_pushinteger(L, position);
    return EntryOf(L)->function(L, object);
}

bool RegisterInMachine(VirtualMachine* machine) {
    return machine && machine->GetState() &&
           TransformationScript::RegisterClass(machine->GetState()) != 0;
}

[[maybe_unused]] const bool g_slotFilled =
    VirtualMachine::SetClassRegistration(CLASS_NAME, &RegisterInMachine);

}  // namespace

namespace TransformationScript {

// Leaves the class table in the slot of the namespace table and answers its index. Before
// RegisterClass has run the field is no table, so the slot is popped and the answer is 0.
int GetClassTable(lua_State* L) {
    const int index = GetNamespaceTable(L);
    lua_getfield(L, index, CLASS_NAME);
    lua_replace(L, index);
    if (!lua_istable(L, index)) {
        lua_pop(L, 1);
        return 0;
    }
    return index;
}

// Null means either that the value is no box of this class or that its transformation has died;
// BoxSlot tells the two apart.
Transformation* FromLua(lua_State* L, int index) {
    Transformation** slot = BoxSlot(L, index);
    return slot ? *slot : nullptr;
}

int RegisterClass(lua_State* L) {
    const int top = lua_gettop(L);
    const int namespaceTable = GetNamespaceTable(L);
    lua_getfield(L, namespaceTable, CLASS_NAME);
    if (lua_istable(L, -1)) {
        lua_settop(L, top);
        return 1;
    }
    lua_pop(L, 1);

    lua_newtable(L);
    const int classTable = lua_gettop(L);
    // Weak, so that being listed does not keep a box alive; with strong entries no owned
    // transformation would be collected while the machine runs.
    lua_newtable(L);
    MakeWeakTable(L, lua_gettop(L));
    lua_setfield(L, classTable, "__objects");
    // lua_setfield pops the value, so a copy is stored and the class table stays at its index. It
    // must be in the namespace before IDENTITY is pushed, as Push finds "__objects" through it.
    lua_pushvalue(L, classTable);
    lua_setfield(L, namespaceTable, CLASS_NAME);

    SetClassTableMetatable(L, classTable, CLASS_NAME, &Concat, &Construct);

    luaL_newmetatable(L, CLASS_NAME);
    const int metatable = lua_gettop(L);
    for (const TransformationMethod* entry = METHODS; entry->name[0]; ++entry) {
        SetMethodClosure(L, entry->name, entry, classTable, metatable, &MethodThunk,
                         &MetamethodThunk);
    }
    SetBoxMetatableDefaults(L, metatable, classTable, &Concat, &Collect);

    // Set before the push, because Push reads Permanent when it records whether the box owns the
    // object. With no machine for this state, or after a failed push, the class is still
    // registered but has no IDENTITY field.
    Transformation::IDENTITY.Binding().Permanent = true;
    if (VirtualMachine* machine = VirtualMachine::FromState(L)) {
        const int before = lua_gettop(L);
        if (Transformation::IDENTITY.PushToLua(machine, false)) {
            lua_setfield(L, classTable, "IDENTITY");
        }
        lua_settop(L, before);
    }
    lua_settop(L, top);
    return 1;
}

}  // namespace TransformationScript

}  // namespace QOR
