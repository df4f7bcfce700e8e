// The script events of scene objects and the script class QOR.Spatial.
//
// A handler is a function that a script assigns to an event name on the object's box
// (obj.Update = function(self, t) ... end); it lives in the box's environment table and
// its event number in the object's set of handled events. Reading an event name that has
// no handler gives nil even when a class has a method of that name. Names are compared
// whole: a name whose hash equals an event's is no event name.
#include "graphics/Effect.h"
#include "graphics/GlobalState.h"
#include "math/script/Matrix3Script.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "object/QualifiedName.h"
#include "scene/BoundingVolume.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SkyBackground.h"
#include "scene/Spatial.h"
#include "scripting/ConstantTable.h"
#include "scripting/Script.h"
#include "scripting/TransformationScript.h"
#include "scripting/VirtualMachine.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

// ---- Script events ---------------------------------------------------------------------

int Spatial::ms_handlerOwners = 0;

// ms_handlerOwners counts the objects that have at least one handled event, so it moves only when
// the set turns from empty to filled or back. A first handler gives 1 - 0 = +1, a second event on
// the same object 1 - 1 = 0, and erasing the last one 0 - 1 = -1. Setting an event twice or
// erasing an absent one changes nothing.
void Spatial::SetHandled(int event, bool handled) {
    const bool had = !m_handledEvents.empty();
    if (handled) {
        m_handledEvents.insert(event);
    } else {
        m_handledEvents.erase(event);
    }
    ms_handlerOwners += int(!m_handledEvents.empty()) - int(had);
}

// The counter has to be adjusted while the set still shows whether this object was counted. After
// the clear, that could no longer be told.
void Spatial::ClearHandled() {
    if (!m_handledEvents.empty()) --ms_handlerOwners;
    m_handledEvents.clear();
}

// Answers 0 both for a name that is no event and for an event with a handler, so the ordinary
// lookup goes on and finds the function in the environment table. Only an event without a handler
// gives -1, which makes the name read as nil.
int Spatial::FindScriptEvent(lua_State*, const char* name) {
    const int event = FindEventNumber(name);
    if (event < 0) return 0;
    // Without a handler the name reads as nothing, whatever the class tables hold.
    return m_handledEvents.count(event) ? 0 : -1;
}

// Keeps the set of handled events in step with an assignment obj.Name = value, where the value
// sits at stack index 3. Only the event number is recorded here, not the function. Nil removes the
// event, a function adds it, and a value of another type removes it and reports an error. A name
// that is no event returns 0 with the set untouched.
int Spatial::SetScriptEvent(lua_State* L, const char* name) {
    const int event = FindEventNumber(name);
    if (event < 0) return 0;
    const int type = lua_type(L, 3);
    if (type == LUA_TNIL) {
        SetHandled(event, false);
        return 0;
    }
    if (type == LUA_TFUNCTION) {
        SetHandled(event, true);
        return 0;
    }
    // The value replaced any earlier handler in the environment table: none is left.
    SetHandled(event, false);
    return ScriptErrorf(L,
                        "Spatial new indexing receives an invalid value (%s) for scripting event "
                        "'%s'\n",
                        ScriptTypeName(L, 3), name);
}

// If the numbers stayed after the old box was gone, HasScriptEvent would report handlers that the
// new box's environment table does not hold. A push into another machine leaves the set as it is.
bool Spatial::OnPushToLua(VirtualMachine*, bool otherMachine) {
    // A new box in the same machine: the old box and its handlers were collected.
    if (!otherMachine) ClearHandled();
    return true;
}

// An event number in the set is not enough, because the set can outlast the box's machine. The
// object must also be pushed and its machine still valid.
bool Spatial::HasScriptEvent(int event) const {
    const ScriptBinding& binding = Binding();
    return binding.Pushed && VirtualMachine::IsValid(binding.Machine) &&
           m_handledEvents.count(event) != 0;
}

// On success this leaves two values on the stack, the function and above it the box it was found
// on, and returns the index of the function. The caller can push further arguments and call it
// with the box as self. On failure it returns 0 with the stack as it was.
int Spatial::FindScriptHandler(const char* name, bool searchParents) {
    VirtualMachine* machine = Binding().Machine;
    if (ScriptsEnabled && Binding().Pushed && VirtualMachine::IsValid(machine) &&
        machine->GetState()) {
        lua_State* L = machine->GetState();
        const int top = lua_gettop(L);
        if (PushToLua(machine, false) != 0) {
            const int box = lua_gettop(L);
            lua_getfield(L, box, name);
            if (lua_isfunction(L, -1)) {
                // Moves the function below the box. With 3 values on the stack at entry, the box
                // is at 4 and the function at 5; afterwards the function is at 4, the box at 5,
                // and 4 is returned.
                lua_insert(L, box);
                return box;
            }
        }
        // Drops the box and whatever non-function value the lookup gave, so that a failed search
        // leaves nothing behind.
        lua_settop(L, top);
    }
    // The search climbs even when this object's own scripts are disabled, but it ends at the first
    // parent whose scripts are disabled and does not skip over it. A handler found higher up comes
    // with that parent's box as self.
    if (searchParents && m_parent && m_parent->ScriptsEnabled) {
        return m_parent->FindScriptHandler(name, true);
    }
    return 0;
}

namespace {

// (box, time): looks the handler up through the box's indexing and calls it, inside the
// protected call, so that nothing the lookup or the handler raises escapes.
int CallUpdateHandler(lua_State* L) {
    lua_getfield(L, 1, "Update");
    // A handler that is missing by now is no error: the call simply does nothing.
    if (!lua_isfunction(L, -1)) return 0;
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 0);
    return 0;
}

}  // namespace

// Runs the handler in protected mode, so a script error is logged and the update goes on. Neither
// ScriptsEnabled nor the set of handled events is tested here; that is left to the caller.
void Spatial::RunUpdateEvent(double applicationTime) {
    VirtualMachine* machine = Binding().Machine;
    if (!VirtualMachine::IsValid(machine) || !machine->GetState()) return;
    lua_State* L = machine->GetState();
    const int top = lua_gettop(L);
    // lua_pcall expects the function below its arguments, so the C function goes on the stack
    // before the box and the time. At the call the stack holds function, box, time above the old
    // top.
    lua_pushcfunction(L, &CallUpdateHandler);
    if (PushToLua(machine, false) == 0) {
        lua_settop(L, top);
        return;
    }
    lua_pushnumber(L, applicationTime);
    if (lua_pcall(L, 2, 0, 0) != 0) {
        // lua_tostring gives null for an error object such as a table, hence the substitute text
        // in the log call.
        const char* error = lua_tostring(L, -1);
        System::LogFunction("%s:Update(%.3f): %s\n", GetQualifiedName(QN_LOG).c_str(),
                            applicationTime, error ? error : "(error object is not a string)");
    }
    // Removes the error object after a failure, so repeated updates do not fill the stack.
    lua_settop(L, top);
}

// ---- QOR.Spatial ---------------------------------------------------------------------------

namespace {

std::string Who(const Spatial& s) { return s.GetQualifiedName(QN_LOG); }

// The message names the object and the type of the argument at the given index. It returns the
// result of ScriptErrorf, so a binding can end with return Refuse(...). Arguments count from 1
// because the object itself is passed as s and is not on the stack.
int Refuse(lua_State* L, const Spatial& s, const char* text, int index = 1) {
    return ScriptErrorf(L, "%s:%s (%s)", Who(s).c_str(), text, ScriptTypeName(L, index));
}

// An optional boolean: its value when the argument is a boolean, else the default.
bool OptionalBool(lua_State* L, int index, bool fallback) {
    // Lua's own idea of truth is not applied: nil, 0, a string or a missing argument all yield the
    // default.
    return lua_type(L, index) == LUA_TBOOLEAN ? lua_toboolean(L, index) != 0 : fallback;
}

// For a null object the script function returns no value at all, which an assignment in the script
// reads as nil.
int PushOrNothing(lua_State* L, Object* object) {
    if (!object) return 0;
    return PushObject(L, object);
}

// One function serves reading and writing: no argument pushes the field, an argument is copied
// into it. A refused value leaves the field unchanged.
int TransformationProperty(lua_State* L, Spatial& s, Transformation& field, const char* text) {
    if (lua_gettop(L) == 0) {
        VirtualMachine* machine = VirtualMachine::FromState(L);
        if (!machine || field.PushToLua(machine, false) == 0) return 0;
        return 1;
    }
    const Transformation* value = TransformationScript::FromLua(L, 1);
    if (!value) return Refuse(L, s, text);
    field = *value;
    return 0;
}

// The number of arguments, not their value, tells a read from a write. An explicit nil is
// therefore a write, and it is refused because its type is not boolean.
int BoolProperty(lua_State* L, Spatial& s, bool& field, const char* text) {
    if (lua_gettop(L) == 0) {
        lua_pushboolean(L, field);
        return 1;
    }
    if (lua_type(L, 1) != LUA_TBOOLEAN) return Refuse(L, s, text);
    field = lua_toboolean(L, 1) != 0;
    return 0;
}

// Writing Local only stores the transformation. World and the bounds follow when an update such as
// UpdateGS runs.
int LocalProperty(Spatial& s, lua_State* L) {
    return TransformationProperty(L, s, s.Local, "Local does not receive a valid Transformation!");
}

int WorldProperty(Spatial& s, lua_State* L) {
    return TransformationProperty(L, s, s.World, "World does not receive a valid Transformation!");
}

int WorldIsCurrentProperty(Spatial& s, lua_State* L) {
    return BoolProperty(L, s, s.WorldIsCurrent, "WorldIsCurrent does not receive a valid boolean!");
}

int WorldBoundIsCurrentProperty(Spatial& s, lua_State* L) {
    return BoolProperty(L, s, s.WorldBoundIsCurrent,
                        "WorldBoundIsCurrent does not receive a valid boolean!");
}

// A write fills the existing bound from the given one and keeps the WorldBound pointer, so whoever
// holds that bound sees the new values.
int WorldBoundProperty(Spatial& s, lua_State* L) {
    if (lua_gettop(L) == 0) return PushOrNothing(L, s.WorldBound);
    const BoundingVolume* bound = BoundingVolume::FromLua(L, 1);
    if (!bound) return Refuse(L, s, "WorldBound does not receive a valid BoundingVolume!");
    s.WorldBound->CopyFrom(bound);
    return 0;
}

// By default the visibility follows the culling mode: SetCulling(CULL_ALWAYS) also hides the
// object, while SetCulling(CULL_ALWAYS, false) leaves Visibility alone. The number is stored
// without a range check, and a mode other than the three named here does not touch Visibility.
int SetCulling(Spatial& s, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, s, "SetCulling does not receive a valid number as first parameter!");
    }
    s.Culling = ScriptToInt(L, 1);
    if (OptionalBool(L, 2, true)) {
        if (s.Culling == Spatial::CULL_DYNAMIC || s.Culling == Spatial::CULL_NEVER) {
            s.Visibility = Spatial::VM_VISIBLE;
        } else if (s.Culling == Spatial::CULL_ALWAYS) {
            s.Visibility = Spatial::VM_HIDDEN;
        }
    }
    return 0;
}

int GetCulling(Spatial& s, lua_State* L) {
    lua_pushinteger(L, s.Culling);
    return 1;
}

// The mapping is not symmetric. Hiding forces CULL_ALWAYS, but showing changes the mode only when
// it was CULL_ALWAYS, so CULL_NEVER survives on a visible object. An object with CULL_NEVER that
// is hidden and then shown through here ends with CULL_DYNAMIC, because the earlier mode is not
// remembered.
void CullingFromVisibility(Spatial& s) {
    if (s.Visibility == Spatial::VM_HIDDEN) {
        s.Culling = Spatial::CULL_ALWAYS;
    } else if (s.Visibility == Spatial::VM_VISIBLE && s.Culling == Spatial::CULL_ALWAYS) {
        s.Culling = Spatial::CULL_DYNAMIC;
    }
}

int SetCullingFromVisibility(Spatial& s, lua_State*) {
    CullingFromVisibility(s);
    return 0;
}

// Here the second argument defaults to false, unlike in SetCulling: the culling mode follows only
// when the script asks for it.
int SetVisibility(Spatial& s, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, s, "SetVisibility does not receive a valid number as first parameter!");
    }
    s.Visibility = ScriptToInt(L, 1);
    if (OptionalBool(L, 2, false)) CullingFromVisibility(s);
    return 0;
}

int GetVisibility(Spatial& s, lua_State* L) {
    lua_pushinteger(L, s.Visibility);
    return 1;
}

// Uses the same mapping as SetCulling, and likewise leaves Visibility alone for other mode
// numbers.
int SetVisibilityFromCulling(Spatial& s, lua_State*) {
    if (s.Culling == Spatial::CULL_DYNAMIC || s.Culling == Spatial::CULL_NEVER) {
        s.Visibility = Spatial::VM_VISIBLE;
    } else if (s.Culling == Spatial::CULL_ALWAYS) {
        s.Visibility = Spatial::VM_HIDDEN;
    }
    return 0;
}

// The object's own "Update" handler does not run in the pass it starts; those below do.
int UpdateGS(Spatial& s, lua_State* L) {
    // A missing or nil time stands for NO_TIME, so a script can write UpdateGS(nil, false) to give
    // only the second argument.
    double time = Spatial::NO_TIME;
    if (lua_gettop(L) >= 1 && !lua_isnil(L, 1)) {
        if (!IsScriptNumber(L, 1)) return Refuse(L, s, "UpdateGS does not receive a valid number!");
        time = lua_tonumber(L, 1);
    }
    const bool initiator = OptionalBool(L, 2, true);
    // Handlers of objects below run during the pass and may drop the last other reference to this
    // object. The pointer keeps it alive until the flags are restored.
    const ObjectPointer<Spatial> hold(&s);
    // Both flags are changed for the pass only: scripts off silences this object's own handler,
    // and update on makes the pass run even for an object whose updates are disabled.
    const bool scripts = s.ScriptsEnabled, update = s.UpdateEnabled;
    s.ScriptsEnabled = false;
    s.UpdateEnabled = true;
    // World transformations come first because the bounds are computed from them, and the
    // ancestors' bounds come last because they depend on this one. With initiator false the
    // ancestors keep their old bounds.
    s.UpdateWorldData(time);
    s.UpdateWorldBound();
    if (initiator) s.PropagateBoundToRoot();
    // Puts back the values saved at the start, so a change that a handler made to these two flags
    // during the pass does not last.
    s.ScriptsEnabled = scripts;
    s.UpdateEnabled = update;
    return 0;
}

// Refreshes bounds only, without touching transformations. It works upwards from the object to its
// parent and then towards the root, since a parent's bound has to take in its child's new one. An
// object without a parent updates just itself.
int UpdateBS(Spatial& s, lua_State*) {
    s.UpdateWorldBound();
    if (Spatial* parent = s.GetParent()) {
        parent->UpdateWorldBound();
        parent->PropagateBoundToRoot();
    }
    return 0;
}

int UpdateRS(Spatial& s, lua_State*) {
    s.UpdateRS();
    return 0;
}

int GetParent(Spatial& s, lua_State* L) { return PushOrNothing(L, s.GetParent()); }

int GetGlobalStateQuantity(Spatial& s, lua_State* L) {
    lua_pushinteger(L, s.GetGlobalStateQuantity());
    return 1;
}

int GetGlobalState(Spatial& s, lua_State* L) {
    if (!IsScriptNumber(L, 1))
        return Refuse(L, s, "GetGlobalState does not receive a valid number!");
    // The number is passed on unshifted, as in GetLight and GetEffect. GetShadingAtom differs: it
    // counts from 1.
    return PushObject(L, s.GetGlobalState(ScriptToInt(L, 1)));
}

int AttachGlobalState(Spatial& s, lua_State* L) {
    GlobalState* state = GlobalState::FromLua(L, 1);
    if (!state) return Refuse(L, s, "AttachGlobalState does not receive a valid GlobalState!");
    s.AttachGlobalState(state);
    return 0;
}

// Takes a number, whereas DetachLight and DetachEffect take the attached object itself.
int DetachGlobalState(Spatial& s, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return Refuse(L, s, "DetachGlobalState does not receive a valid number!");
    }
    s.DetachGlobalState(ScriptToInt(L, 1));
    return 0;
}

int DetachAllGlobalStates(Spatial& s, lua_State*) {
    s.DetachAllGlobalStates();
    return 0;
}

int GetLightQuantity(Spatial& s, lua_State* L) {
    lua_pushinteger(L, s.GetLightQuantity());
    return 1;
}

int GetLight(Spatial& s, lua_State* L) {
    if (!IsScriptNumber(L, 1)) return Refuse(L, s, "GetLight does not receive a valid number!");
    return PushObject(L, s.GetLight(ScriptToInt(L, 1)));
}

int AttachLight(Spatial& s, lua_State* L) {
    Light* light = Light::FromLua(L, 1);
    if (!light) return Refuse(L, s, "AttachLight does not receive a valid Light!");
    s.AttachLight(light);
    return 0;
}

int DetachLight(Spatial& s, lua_State* L) {
    Light* light = Light::FromLua(L, 1);
    if (!light) return Refuse(L, s, "DetachLight does not receive a valid Light!");
    s.DetachLight(light);
    return 0;
}

int DetachAllLights(Spatial& s, lua_State*) {
    s.DetachAllLights();
    return 0;
}

int GetEffectQuantity(Spatial& s, lua_State* L) {
    lua_pushinteger(L, s.GetEffectQuantity());
    return 1;
}

int GetEffect(Spatial& s, lua_State* L) {
    if (!IsScriptNumber(L, 1)) return Refuse(L, s, "GetEffect does not receive a valid number!");
    return PushObject(L, s.GetEffect(ScriptToInt(L, 1)));
}

int AttachEffect(Spatial& s, lua_State* L) {
    Effect* effect = Effect::FromLua(L, 1);
    if (!effect) return Refuse(L, s, "AttachEffect does not receive a valid Effect!");
    s.AttachEffect(effect);
    return 0;
}

int DetachEffect(Spatial& s, lua_State* L) {
    Effect* effect = Effect::FromLua(L, 1);
    if (!effect) return Refuse(L, s, "DetachEffect does not receive a valid Effect!");
    s.DetachEffect(effect);
    return 0;
}

int DetachAllEffects(Spatial& s, lua_State*) {
    s.DetachAllEffects();
    return 0;
}

// Hands the result of the attachment back to the script as a boolean. AttachLight and AttachEffect
// return nothing.
int AttachShadingAtom(Spatial& s, lua_State* L) {
    ShadingAtom* atom = ShadingAtom::FromLua(L, 1);
    if (!atom) return Refuse(L, s, "AttachShadingAtom does not receive a valid ShadingAtom!");
    lua_pushboolean(L, s.AttachShadingAtom(atom));
    return 1;
}

int DetachShadingAtom(Spatial& s, lua_State* L) {
    ShadingAtom* atom = ShadingAtom::FromLua(L, 1);
    if (!atom) return Refuse(L, s, "DetachShadingAtom does not receive a valid ShadingAtom!");
    lua_pushboolean(L, s.DetachShadingAtom(atom));
    return 1;
}

int SetTarget(Spatial& s, lua_State* L) {
    // Only an explicit nil clears the target. A call without an argument is not nil to lua_isnil
    // and goes on to the type check.
    if (lua_isnil(L, 1)) {
        s.SetTarget(nullptr);
        return 0;
    }
    Spatial* target = Spatial::FromLua(L, 1);
    if (!target) return Refuse(L, s, "SetTarget does not receive a valid Spatial!");
    s.SetTarget(target);
    return 0;
}

// The target is held by a link without a reference, so this returns nothing once the target has
// died, just as when none was set.
int GetTarget(Spatial& s, lua_State* L) { return PushOrNothing(L, s.GetTarget()); }

// The argument for world is required and must be a real boolean, while the third may be left out
// and is then true.
int OrientYXZ(Spatial& s, lua_State* L) {
    const Vector3f* where = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!where) return Refuse(L, s, "OrientYXZ does not receive a valid Vector3f!");
    if (lua_type(L, 2) != LUA_TBOOLEAN) {
        // Passes index 2 so that the message gives the type of the second argument instead of the
        // first.
        return Refuse(L, s, "OrientYXZ(where,world) does not receive a valid boolean for world!",
                      2);
    }
    ScriptValue<Matrix3f>::PushToLua(
        L, s.OrientYXZ(*where, lua_toboolean(L, 2) != 0, OptionalBool(L, 3, true)));
    return 1;
}

int IsSibling(Spatial& s, lua_State* L) {
    Spatial* other = Spatial::FromLua(L, 1);
    if (!other) return Refuse(L, s, "IsSibling does not receive a valid Spatial!");
    // Two objects without a parent are not siblings, although their parent pointers are equal. An
    // object that has a parent counts as its own sibling.
    lua_pushboolean(L, s.GetParent() && s.GetParent() == other->GetParent());
    return 1;
}

int IsAncestor(Spatial& s, lua_State* L) {
    Spatial* other = Spatial::FromLua(L, 1);
    if (!other) return Refuse(L, s, "IsAncestor does not receive a valid Spatial!");
    // The question is whether s is an ancestor of the argument, so the test is made from the
    // argument's side. IsDescendant below asks it the other way round.
    lua_pushboolean(L, other->IsDescendantOf(&s));
    return 1;
}

int IsDescendant(Spatial& s, lua_State* L) {
    Spatial* other = Spatial::FromLua(L, 1);
    if (!other) return Refuse(L, s, "IsDescendant does not receive a valid Spatial!");
    lua_pushboolean(L, s.IsDescendantOf(other));
    return 1;
}

int ChangeParent(Spatial& s, lua_State* L) {
    Node* node = Node::FromLua(L, 1);
    if (!node) return Refuse(L, s, "ChangeParent does not receive a valid Node!");
    s.ChangeParent(node);
    return 0;
}

int GetShadingAtomQuantity(Spatial& s, lua_State* L) {
    // GetShadingAtom passes the same false, so this count and the positions accepted there refer
    // to the same list.
    lua_pushinteger(L, s.GetShadingAtomQuantity(false));
    return 1;
}

int GetShadingAtom(Spatial& s, lua_State* L) {
    if (!IsScriptNumber(L, 1))
        return Refuse(L, s, "GetShadingAtom does not receive a valid number!");
    // Scripts count atoms from 1: with 3 atoms, positions 1 to 3 become 0 to 2.
    return PushOrNothing(L, s.GetShadingAtom(ScriptToInt(L, 1) - 1, false));
}

int GetSkyBackground(Spatial& s, lua_State* L) { return PushOrNothing(L, s.GetSkyBackground()); }

int SetSkyBackground(Spatial& s, lua_State* L) {
    SkyBackground* sky = SkyBackground::FromLua(L, 1);
    // A sky may not be its own background, the same rule that Link keeps when loading. A null
    // result is refused as well, so this function cannot remove a sky.
    if (!sky || sky == &s) {
        return Refuse(L, s, "SetSkyBackground does not receive a valid SkyBackground!");
    }
    s.SetSkyBackground(sky);
    return 0;
}

// Names with a leading underscore are property accessors, called without an argument to read and
// with one to write. The pair of nulls ends the table, so new entries go before it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Spatial),
    ObjectMethodOf<&LocalProperty>("_Local"),
    ObjectMethodOf<&WorldProperty>("_World"),
    ObjectMethodOf<&WorldIsCurrentProperty>("_WorldIsCurrent"),
    ObjectMethodOf<&WorldBoundProperty>("_WorldBound"),
    ObjectMethodOf<&WorldBoundIsCurrentProperty>("_WorldBoundIsCurrent"),
    ObjectMethodOf<&SetCulling>("SetCulling"),
    ObjectMethodOf<&GetCulling>("GetCulling"),
    ObjectMethodOf<&SetCullingFromVisibility>("SetCullingFromVisibility"),
    ObjectMethodOf<&SetVisibility>("SetVisibility"),
    ObjectMethodOf<&GetVisibility>("GetVisibility"),
    ObjectMethodOf<&SetVisibilityFromCulling>("SetVisibilityFromCulling"),
    ObjectMethodOf<&UpdateGS>("UpdateGS"),
    ObjectMethodOf<&UpdateBS>("UpdateBS"),
    ObjectMethodOf<&UpdateRS>("UpdateRS"),
    ObjectMethodOf<&GetParent>("GetParent"),
    ObjectMethodOf<&GetGlobalStateQuantity>("GetGlobalStateQuantity"),
    ObjectMethodOf<&GetGlobalState>("GetGlobalState"),
    ObjectMethodOf<&AttachGlobalState>("AttachGlobalState"),
    ObjectMethodOf<&DetachGlobalState>("DetachGlobalState"),
    ObjectMethodOf<&DetachAllGlobalStates>("DetachAllGlobalStates"),
    ObjectMethodOf<&GetLightQuantity>("GetLightQuantity"),
    ObjectMethodOf<&GetLight>("GetLight"),
    ObjectMethodOf<&AttachLight>("AttachLight"),
    ObjectMethodOf<&DetachLight>("DetachLight"),
    ObjectMethodOf<&DetachAllLights>("DetachAllLights"),
    ObjectMethodOf<&GetEffectQuantity>("GetEffectQuantity"),
    ObjectMethodOf<&GetEffect>("GetEffect"),
    ObjectMethodOf<&AttachEffect>("AttachEffect"),
    ObjectMethodOf<&DetachEffect>("DetachEffect"),
    ObjectMethodOf<&DetachAllEffects>("DetachAllEffects"),
    ObjectMethodOf<&AttachShadingAtom>("AttachShadingAtom"),
    ObjectMethodOf<&DetachShadingAtom>("DetachShadingAtom"),
    ObjectMethodOf<&SetTarget>("SetTarget"),
    ObjectMethodOf<&GetTarget>("GetTarget"),
    ObjectMethodOf<&OrientYXZ>("OrientYXZ"),
    ObjectMethodOf<&IsSibling>("IsSibling"),
    ObjectMethodOf<&IsAncestor>("IsAncestor"),
    ObjectMethodOf<&IsDescendant>("IsDescendant"),
    ObjectMethodOf<&ChangeParent>("ChangeParent"),
    ObjectMethodOf<&GetShadingAtomQuantity>("GetShadingAtomQuantity"),
    ObjectMethodOf<&GetShadingAtom>("GetShadingAtom"),
    ObjectMethodOf<&GetSkyBackground>("GetSkyBackground"),
    ObjectMethodOf<&SetSkyBackground>("SetSkyBackground"),
    ObjectMethod{nullptr, nullptr},
};

// Defined above the script class because initialization within one source file runs from top to
// bottom, and the class takes its entries from here. The table stays at namespace scope so that
// those entries remain alive. CULLING_NAMES also supplies the text of the property dump, so a
// renamed entry changes both the scripts' constants and the dump.
const ConstantTable CONSTANTS = [] {
    ConstantTable table;
    table.AddNames(Spatial::CULLING_NAMES)
        .Add("VM_VISIBLE", Spatial::VM_VISIBLE)
        .Add("VM_HIDDEN", Spatial::VM_HIDDEN);
    return table;
}();

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Spatial, ObjectScript::OBJECT, METHODS, CONSTANTS.Entries(), nullptr)

}  // namespace QOR
