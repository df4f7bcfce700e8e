// The script class QOR.LightingAtom: the properties RemoveBackProjection and SaveDiffuse, the
// light, the projection and its camera, and the constructor QOR.LightingAtom(name, light).
#include "math/script/ScriptBinding.h"
#include "scene/Camera.h"
#include "shading/LightingAtom.h"
#include "shading/ShadingScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int RemoveBackProjection(LightingAtom& atom, lua_State* L) {
    return ScriptProperty::Bool(L, atom, "RemoveBackProjection", atom.RemoveBackProjection);
}

int SaveDiffuse(LightingAtom& atom, lua_State* L) {
    return ScriptProperty::Float(L, atom, "SaveDiffuse", atom.SaveDiffuse);
}

int GetLight(LightingAtom& atom, lua_State* L) { return PushOptionalObject(L, atom.GetLight()); }

// The atom arrives as a parameter, so the script's own arguments start at 1: the camera first, the
// image name second.
int SetProjection(LightingAtom& atom, lua_State* L) {
    Camera* camera = Camera::FromLua(L, 1);
    // Refused before anything is stored, so a bad camera leaves the atom's projection as it was.
    if (!camera) return RefuseProperty(L, atom, "SetProjection", "Camera");
    std::string image;
    // A second argument that is neither a string nor a number names no image.
    if (!ScriptToText(L, 2, image)) image.clear();
    atom.SetProjection(camera, image);
    // The script gets no results; the flag that SetProjection returns is dropped.
    return 0;
}

int GetProjection(LightingAtom& atom, lua_State* L) {
    return PushOptionalObject(L, atom.GetProjection());
}

int GetProjectionCamera(LightingAtom& atom, lua_State* L) {
    return PushOptionalObject(L, atom.GetProjectionCamera());
}

// QOR.LightingAtom(name, light): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table takes one stack place: QOR.LightingAtom("Lamp", light) has a top of 3 and so
    // 2 arguments, with the name at 2 and the light at 3.
    const int arguments = lua_gettop(L) - 1;
    std::string name;
    // The tests short-circuit, so places 2 and 3 are read only when there are exactly two
    // arguments. A wrong count, name or light ends in the same null and the one error below.
    Light* light = arguments == 2 && ScriptToText(L, 2, name) ? Light::FromLua(L, 3) : nullptr;
    if (!light) {
        return ScriptErrorf(
            L, "Invalid call to LightingAtom(%d parameters): expected LightingAtom(name,light)",
            arguments);
    }
    return PushObject(L, new LightingAtom(name, light), true);
}

// The null entry marks the end of the table, so new methods go before it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(LightingAtom),
    ObjectMethodOf<&RemoveBackProjection>("_RemoveBackProjection"),
    ObjectMethodOf<&SaveDiffuse>("_SaveDiffuse"),
    ObjectMethodOf<&GetLight>("GetLight"),
    ObjectMethodOf<&SetProjection>("SetProjection"),
    ObjectMethodOf<&GetProjection>("GetProjection"),
    ObjectMethodOf<&GetProjectionCamera>("GetProjectionCamera"),
    ObjectMethod{nullptr, nullptr},
};

// Lua runs __call when the class table is called like a function and passes that table as the
// first argument, which is why Construct subtracts one.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(LightingAtom, ShadingAtom::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
