// The script class QOR.ShadowLightingAtom: the shadow map's settings as properties, its
// sizes, mode, camera and scene as methods, the cube-face constants, and the constructor
// QOR.ShadowLightingAtom(name, light). The size and mode setters take exactly their
// arguments; a value of 0 or less, or the current one, changes nothing and says nothing.
#include "math/script/ScriptBinding.h"
#include "scene/Camera.h"
#include "scene/Spatial.h"
#include "shading/CubeFaceConstants.h"
#include "shading/ShadingScript.h"
#include "shading/ShadowLightingAtom.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

using Atom = ShadowLightingAtom;

// Clearing this flag asks for a new map, but for a static atom that is not enough: RenderShadowMap
// sets it again and returns while UpdateDone holds, so a script must call ResetUpdateDone as well.
int UpToDate(Atom& a, lua_State* L) { return ScriptProperty::Bool(L, a, "UpToDate", a.UpToDate); }
// Bit k selects face k, so 5 (1 + 4) draws faces 0 and 2 of a cubic map. The pass compares the
// mask with ALL_FACES: 63 clears the whole atlas at once, another value clears just the cells of
// the selected faces.
int UpdateMask(Atom& a, lua_State* L) {
    return ScriptProperty::Integer(L, a, "UpdateMask", a.UpdateMask);
}
// The pass applies an offset when the scale or the bias is not zero; with both at 0 it leaves the
// polygon offset state alone. A static map that is already drawn keeps its old offset until
// UpdateDone is cleared.
int POScale(Atom& a, lua_State* L) { return ScriptProperty::Float(L, a, "POScale", a.POScale); }
int POBias(Atom& a, lua_State* L) { return ScriptProperty::Float(L, a, "POBias", a.POBias); }
int RemoveBackShadow(Atom& a, lua_State* L) {
    return ScriptProperty::Bool(L, a, "RemoveBackShadow", a.RemoveBackShadow);
}
int PCFilter(Atom& a, lua_State* L) { return ScriptProperty::Bool(L, a, "PCFilter", a.PCFilter); }
int Reverse(Atom& a, lua_State* L) { return ScriptProperty::Bool(L, a, "Reverse", a.Reverse); }
// The script name differs from the member: this is Sorted, which RenderShadowMap hands to the
// culler for a single map and not for cube faces.
int DrawSorted(Atom& a, lua_State* L) { return ScriptProperty::Bool(L, a, "DrawSorted", a.Sorted); }
int DrawZPass(Atom& a, lua_State* L) { return ScriptProperty::Bool(L, a, "DrawZPass", a.ZPass); }

int GetShadow(Atom& a, lua_State* L) { return PushOptionalObject(L, a.GetShadow()); }
int GetShadowCamera(Atom& a, lua_State* L) { return PushOptionalObject(L, a.GetShadowCamera()); }
int GetScene(Atom& a, lua_State* L) { return PushOptionalObject(L, a.GetScene()); }
// The three size getters report the actual sizes, not the requested ones, so a script can read
// back another number than it set when the renderer needs powers of two.
int GetWidth(Atom& a, lua_State* L) { return PushInteger(L, a.ActualWidth); }
int GetHeight(Atom& a, lua_State* L) { return PushInteger(L, a.ActualHeight); }
int GetCubeSide(Atom& a, lua_State* L) { return PushInteger(L, a.ActualCubeSide); }
int IsCubic(Atom& a, lua_State* L) { return PushBoolean(L, a.IsCubic()); }
int IsDynamic(Atom& a, lua_State* L) { return PushBoolean(L, a.IsDynamic()); }
int GetUpdateDone(Atom& a, lua_State* L) { return PushBoolean(L, a.UpdateDone); }
int HasShadow(Atom& a, lua_State* L) { return PushBoolean(L, a.HasShadow()); }

int ResetUpdateDone(Atom& a, lua_State*) {
    a.ResetUpdateDone();
    return 0;
}

// An argument that is no Spatial is refused before the atom is touched, so the scene set earlier
// stays. It also means that a script cannot take the scene away again by passing nil; the same
// holds for SetShadowCamera.
int SetScene(Atom& a, lua_State* L) {
    Spatial* scene = Spatial::FromLua(L, 1);
    if (!scene) return RefuseProperty(L, a, "SetScene", "Spatial");
    a.SetScene(scene);
    return 0;
}

int SetShadowCamera(Atom& a, lua_State* L) {
    Camera* camera = Camera::FromLua(L, 1);
    if (!camera) return RefuseProperty(L, a, "SetShadowCamera", "Camera");
    a.SetShadowCamera(camera);
    return 0;
}

// Exactly `count` numbers as the arguments.
bool Integers(lua_State* L, int count) {
    // The count has to match exactly, and argument 1 is already the first number: the object
    // itself is no longer on the stack here. SetBounds(64, 32) therefore arrives with a top of 2,
    // and a third argument makes the call fail.
    if (lua_gettop(L) != count) return false;
    for (int i = 1; i <= count; ++i) {
        if (!IsScriptNumber(L, i)) return false;
    }
    return true;
}

// The text in `what` starts with the method's name, which gives messages of the form
// "<atom>:SetWidth does not receive a valid integer". The temporary string behind c_str() lives
// until the call has returned.
int Refuse(lua_State* L, const Atom& a, const char* what) {
    return ScriptErrorf(L, "%s:%s", ScriptAtomName(a).c_str(), what);
}

// Only the number and kind of the arguments are checked here; the range is left to the atom, which
// ignores 0 and less without an error.
int SetWidth(Atom& a, lua_State* L) {
    if (!Integers(L, 1)) return Refuse(L, a, "SetWidth does not receive a valid integer");
    a.SetWidth(ScriptToInt(L, 1));
    return 0;
}

int SetHeight(Atom& a, lua_State* L) {
    if (!Integers(L, 1)) return Refuse(L, a, "SetHeight does not receive a valid integer");
    a.SetHeight(ScriptToInt(L, 1));
    return 0;
}

int SetBounds(Atom& a, lua_State* L) {
    if (!Integers(L, 2)) return Refuse(L, a, "SetBounds does not receive a valid pair of integer");
    // The force parameter keeps its default of false, so bounds equal to the present ones do
    // nothing when they come from a script.
    a.SetBounds(ScriptToInt(L, 1), ScriptToInt(L, 2));
    return 0;
}

int SetCubeSide(Atom& a, lua_State* L) {
    if (!Integers(L, 1)) return Refuse(L, a, "SetCubeSide does not receive a valid integer");
    a.SetCubeSide(ScriptToInt(L, 1));
    return 0;
}

// Exactly one boolean.
bool OneBoolean(lua_State* L) { return lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TBOOLEAN; }

int SetCubic(Atom& a, lua_State* L) {
    // The strict check matters because lua_toboolean takes a missing argument or nil as false and
    // the number 0 as true; without it, SetCubic() would quietly switch the atom to a single map.
    if (!OneBoolean(L)) return Refuse(L, a, "SetCubic does not receive a valid boolean");
    a.SetCubic(lua_toboolean(L, 1) != 0);
    return 0;
}

int SetDynamic(Atom& a, lua_State* L) {
    if (!OneBoolean(L)) return Refuse(L, a, "SetDynamic does not receive a valid boolean");
    a.SetDynamic(lua_toboolean(L, 1) != 0);
    return 0;
}

// QOR.ShadowLightingAtom(name, light): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted: a correct call has a stack top of 3 and gives 2, the number
    // that the error text reports.
    const int arguments = lua_gettop(L) - 1;
    std::string name;
    // The light is looked up only after the count and the name have passed, so one null test below
    // covers a wrong count, a bad name and a bad light.
    Light* light = arguments == 2 && ScriptToText(L, 2, name) ? Light::FromLua(L, 3) : nullptr;
    if (!light) {
        return ScriptErrorf(L,
                            "Invalid call to ShadowLightingAtom(%d parameters): expected "
                            "ShadowLightingAtom(name,light)",
                            arguments);
    }
    return PushObject(L, new ShadowLightingAtom(name, light), true);
}

// Properties are registered with a leading underscore, methods under their plain names. The null
// entry ends the table, so new entries belong before it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ShadowLightingAtom),
    ObjectMethodOf<&UpToDate>("_UpToDate"),
    ObjectMethodOf<&UpdateMask>("_UpdateMask"),
    ObjectMethodOf<&POScale>("_POScale"),
    ObjectMethodOf<&POBias>("_POBias"),
    ObjectMethodOf<&RemoveBackShadow>("_RemoveBackShadow"),
    ObjectMethodOf<&PCFilter>("_PCFilter"),
    ObjectMethodOf<&Reverse>("_Reverse"),
    ObjectMethodOf<&DrawSorted>("_DrawSorted"),
    ObjectMethodOf<&DrawZPass>("_DrawZPass"),
    ObjectMethodOf<&GetShadow>("GetShadow"),
    ObjectMethodOf<&GetShadowCamera>("GetShadowCamera"),
    ObjectMethodOf<&GetWidth>("GetWidth"),
    ObjectMethodOf<&GetHeight>("GetHeight"),
    ObjectMethodOf<&GetScene>("GetScene"),
    ObjectMethodOf<&SetScene>("SetScene"),
    ObjectMethodOf<&GetCubeSide>("GetCubeSide"),
    ObjectMethodOf<&SetShadowCamera>("SetShadowCamera"),
    ObjectMethodOf<&SetWidth>("SetWidth"),
    ObjectMethodOf<&SetHeight>("SetHeight"),
    ObjectMethodOf<&SetBounds>("SetBounds"),
    ObjectMethodOf<&SetCubeSide>("SetCubeSide"),
    ObjectMethodOf<&IsCubic>("IsCubic"),
    ObjectMethodOf<&SetCubic>("SetCubic"),
    ObjectMethodOf<&IsDynamic>("IsDynamic"),
    ObjectMethodOf<&SetDynamic>("SetDynamic"),
    ObjectMethodOf<&GetUpdateDone>("GetUpdateDone"),
    ObjectMethodOf<&ResetUpdateDone>("ResetUpdateDone"),
    ObjectMethodOf<&HasShadow>("HasShadow"),
    ObjectMethod{nullptr, nullptr},
};

// Lua calls __call with the called table as the first argument, which is why Construct finds the
// name at index 2 and the light at index 3.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ShadowLightingAtom, LightingAtom::SCRIPT_CLASS, METHODS,
                           CUBE_FACE_CONSTANTS, FUNCTIONS)

}  // namespace QOR
