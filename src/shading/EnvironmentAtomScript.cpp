// The script classes of the environment atoms: QOR.ReflectionAtom and QOR.RefractionAtom
// (no constructor, nothing of their own), the cube twins QOR.CubicReflectionAtom and
// QOR.CubicRefractionAtom and the planar twins QOR.PlanarReflectionAtom and
// QOR.PlanarRefractionAtom (each twin pair one set of entries). Scenes, origins and planes
// are not held by reference; the atoms forget them when they die.
#include "math/script/ScriptBinding.h"
#include "scene/Spatial.h"
#include "scene/Triangles.h"
#include "shading/CubeFaceConstants.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ShadingScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Stands in for each size the script leaves out: the face side of a cube made from a name alone,
// and the missing width or height of a planar atom.
constexpr int DEFAULT_SIDE = 64;

// ---- Both kinds -------------------------------------------------------------------------

template <class A> int UpToDate(A& a, lua_State* L) {
    // BeginPass returns false while this flag is true and sets it before a draw, so an image is
    // drawn again only after the flag has been cleared.
    return ScriptProperty::Bool(L, a, "UpToDate", a.UpToDate);
}
template <class A> int DrawSorted(A& a, lua_State* L) {
    return ScriptProperty::Bool(L, a, "DrawSorted", a.Sorted);
}
template <class A> int DrawZPass(A& a, lua_State* L) {
    return ScriptProperty::Bool(L, a, "DrawZPass", a.ZPass);
}
// The link is empty when no scene was set or when the scene has died, hence the push that takes an
// optional object.
template <class A> int GetScene(A& a, lua_State* L) { return PushOptionalObject(L, a.Scene.Get()); }

// ---- Cubes --------------------------------------------------------------------------------

template <class A> int UpdateMask(A& a, lua_State* L) {
    // Bit k stands for face k: 5 = 1 + 4 selects bits 0 and 2, POSITIVE_X and POSITIVE_Y, and 63
    // selects all six.
    return ScriptProperty::Integer(L, a, "UpdateMask", a.UpdateMask);
}
template <class A> int GetOrigin(A& a, lua_State* L) {
    return PushOptionalObject(L, a.Origin.Get());
}
template <class A> int IsDynamic(A& a, lua_State* L) { return PushBoolean(L, a.IsDynamic()); }

template <class A> int SetCubeScene(A& a, lua_State* L) {
    Spatial* scene = Spatial::FromLua(L, 1);
    if (!scene) return RefuseProperty(L, a, "SetScene", "Spatial");
    // A cube with a fixed image renders nothing, so a valid scene is dropped here without an
    // error. The argument is checked first, so a wrong type is refused for both sorts of cube.
    if (a.IsDynamic()) a.Scene = scene;
    return 0;
}

template <class A> int SetOrigin(A& a, lua_State* L) {
    Spatial* origin = Spatial::FromLua(L, 1);
    if (!origin) return RefuseProperty(L, a, "SetOrigin", "Geometry");
    if (a.IsDynamic()) a.Origin = origin;
    return 0;
}

template <class A> int SetDynamicNearFar(A& a, lua_State* L) {
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(
            L, "%s:SetDynamicNearFar(n,f): either n or f is not a valid number (%s,%s)",
            ScriptAtomName(a).c_str(), ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // Set once both arguments are numbers, whatever their values: a call with (5, 2) turns the
    // custom range on but leaves Near and Far as they were, 0.01 and 100 unless changed earlier.
    a.CustomNearFar = true;
    const float n = float(lua_tonumber(L, 1));
    const float f = float(lua_tonumber(L, 2));
    // The range is compared after narrowing to float, so 1 and 1.00000001 count as equal and are
    // not taken. A NaN in either place makes a comparison false and is left out as well.
    if (n > 0.0f && f > n) {
        a.Near = n;
        a.Far = f;
    }
    return 0;
}

// (name), (name, side) with a number or numeric string, (name, imagename): argument 1 is the
// class table.
template <class A> int ConstructCube(lua_State* L, const char* className) {
    // The class table is not counted, so the name is at index 2 and the second argument, if given,
    // at index 3.
    const int arguments = lua_gettop(L) - 1;
    std::string name;
    // lua_type looks at the real type, so a number is not accepted as a name even though Lua could
    // convert it to a string.
    if ((arguments == 1 || arguments == 2) && lua_type(L, 2) == LUA_TSTRING &&
        ScriptToText(L, 2, name)) {
        if (arguments == 1) return PushObject(L, new A(name, DEFAULT_SIDE), true);
        // Numbers are tested before strings because a numeric string passes both tests: (name,
        // "128") makes a cube of side 128, not one with an image called 128. Swapping the two
        // tests would change that.
        if (IsScriptNumber(L, 3)) return PushObject(L, new A(name, ScriptToInt(L, 3)), true);
        std::string imageName;
        if (lua_type(L, 3) == LUA_TSTRING && ScriptToText(L, 3, imageName))
            return PushObject(L, new A(name, imageName), true);
    }
    // Reached by every call that matched no form: no arguments, more than two, a name that is not
    // a string, or a second argument that is neither number nor string.
    return ScriptErrorf(L,
                        "Invalid call to %s(%d parameters): either %s(name) or "
                        "%s(name,imagename) or %s(name,side)",
                        className, arguments, className, className, className);
}

// The function table takes functions of the Lua state alone, so this wrapper fixes the atom class
// and the name shown in the error text.
int ConstructCubicReflection(lua_State* L) {
    return ConstructCube<CubicReflectionAtom>(L, "CubicReflectionAtom");
}
int ConstructCubicRefraction(lua_State* L) {
    return ConstructCube<CubicRefractionAtom>(L, "CubicRefractionAtom");
}

// A variable template: each cube class gets its own table, with the accessors instantiated for
// that class. The null entry closes the table, so new methods go above it.
template <class A>
constexpr ObjectMethod CUBE_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(A),
    ObjectMethodOf<&UpToDate<A>>("_UpToDate"),
    ObjectMethodOf<&UpdateMask<A>>("_UpdateMask"),
    ObjectMethodOf<&DrawSorted<A>>("_DrawSorted"),
    ObjectMethodOf<&DrawZPass<A>>("_DrawZPass"),
    ObjectMethodOf<&GetScene<A>>("GetScene"),
    ObjectMethodOf<&SetCubeScene<A>>("SetScene"),
    ObjectMethodOf<&GetOrigin<A>>("GetOrigin"),
    ObjectMethodOf<&SetOrigin<A>>("SetOrigin"),
    ObjectMethodOf<&SetDynamicNearFar<A>>("SetDynamicNearFar"),
    ObjectMethodOf<&IsDynamic<A>>("IsDynamic"),
    ObjectMethod{nullptr, nullptr},
};

// Lua runs __call when the class table itself is called and passes that table as the first
// argument, which is why the constructors read theirs from index 2.
constexpr ClassFunction CUBIC_REFLECTION_FUNCTIONS[] = {
    {"__call", &ConstructCubicReflection},
    {nullptr, nullptr},
};
constexpr ClassFunction CUBIC_REFRACTION_FUNCTIONS[] = {
    {"__call", &ConstructCubicRefraction},
    {nullptr, nullptr},
};

// ---- Planes -------------------------------------------------------------------------------

template <class A> int FalloffPerPixel(A& a, lua_State* L) {
    return ScriptProperty::Bool(L, a, "FalloffPerPixel", a.FalloffPixel);
}
template <class A> int FalloffIntersection(A& a, lua_State* L) {
    return ScriptProperty::Bool(L, a, "FalloffIntersection", a.FalloffIntersect);
}
template <class A> int PlaneSideCheck(A& a, lua_State* L) {
    return ScriptProperty::Bool(L, a, "PlaneSideCheck", a.PlaneSideCheck);
}
template <class A> int Carve(A& a, lua_State* L) {
    // This setting is not part of the saved record: LoadTargets turns it off, so it has to be set
    // again after a load. A clone does take it over.
    return ScriptProperty::Bool(L, a, "Carve", a.Carve);
}
// Goes through GetPlane because the link itself holds a Spatial, and only the cast gives the
// Triangles.
template <class A> int GetPlane(A& a, lua_State* L) { return PushOptionalObject(L, a.GetPlane()); }

template <class A> int SetPlanarScene(A& a, lua_State* L) {
    Spatial* scene = Spatial::FromLua(L, 1);
    if (!scene) return RefuseProperty(L, a, "SetScene", "Spatial");
    // UpToDate is not touched: an image already marked as drawn does not show the new scene until
    // the flag is cleared.
    a.Scene = scene;
    return 0;
}

template <class A> int SetPlane(A& a, lua_State* L) {
    Triangles* plane = Triangles::FromLua(L, 1);
    // A null is stopped here and never reaches the atom's SetPlane, where it would clear the link.
    // A script can therefore replace the plane through this method but not remove it.
    if (!plane) return RefuseProperty(L, a, "SetPlane", "Triangles");
    a.SetPlane(plane);  // a mesh without triangles is ignored
    return 0;
}

// (name), (name, width), (name, width, height): argument 1 is the class table.
template <class A> int ConstructPlanar(lua_State* L, const char* className) {
    const int arguments = lua_gettop(L) - 1;
    std::string name;
    bool valid = arguments >= 1 && arguments <= 3 && lua_type(L, 2) == LUA_TSTRING &&
                 ScriptToText(L, 2, name);
    // Sizes sit at indices 3 and 4, the last one being arguments + 1. With a name alone the loop
    // does not run, and the first size that is not a number ends it.
    for (int i = 3; valid && i <= arguments + 1; ++i) valid = IsScriptNumber(L, i);
    if (!valid) {
        return ScriptErrorf(L,
                            "Invalid call to %s(%d parameters): either %s(name) or "
                            "%s(name,width) or %s(name,width,height)",
                            className, arguments, className, className, className);
    }
    // Each size falls back by itself, so a missing height does not follow the width: (name, 256)
    // gives 256 x 64.
    const int width = arguments >= 2 ? TruncateToInt(lua_tonumber(L, 3)) : DEFAULT_SIDE;
    const int height = arguments >= 3 ? TruncateToInt(lua_tonumber(L, 4)) : DEFAULT_SIDE;
    return PushObject(L, new A(name, width, height), true);
}

int ConstructPlanarReflection(lua_State* L) {
    return ConstructPlanar<PlanarReflectionAtom>(L, "PlanarReflectionAtom");
}
int ConstructPlanarRefraction(lua_State* L) {
    return ConstructPlanar<PlanarRefractionAtom>(L, "PlanarRefractionAtom");
}

// The accessors of the fields in EnvironmentTargets are the same templates the cubes use; only
// SetScene differs, since a planar atom has no fixed-image form to guard against.
template <class A>
constexpr ObjectMethod PLANAR_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(A),
    ObjectMethodOf<&UpToDate<A>>("_UpToDate"),
    ObjectMethodOf<&FalloffPerPixel<A>>("_FalloffPerPixel"),
    ObjectMethodOf<&FalloffIntersection<A>>("_FalloffIntersection"),
    ObjectMethodOf<&PlaneSideCheck<A>>("_PlaneSideCheck"),
    ObjectMethodOf<&Carve<A>>("_Carve"),
    ObjectMethodOf<&DrawSorted<A>>("_DrawSorted"),
    ObjectMethodOf<&DrawZPass<A>>("_DrawZPass"),
    ObjectMethodOf<&GetScene<A>>("GetScene"),
    ObjectMethodOf<&SetPlanarScene<A>>("SetScene"),
    ObjectMethodOf<&GetPlane<A>>("GetPlane"),
    ObjectMethodOf<&SetPlane<A>>("SetPlane"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction PLANAR_REFLECTION_FUNCTIONS[] = {
    {"__call", &ConstructPlanarReflection},
    {nullptr, nullptr},
};
constexpr ClassFunction PLANAR_REFRACTION_FUNCTIONS[] = {
    {"__call", &ConstructPlanarRefraction},
    {nullptr, nullptr},
};

constexpr ObjectMethod REFLECTION_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ReflectionAtom),
    ObjectMethod{nullptr, nullptr},
};
constexpr ObjectMethod REFRACTION_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(RefractionAtom),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

// The second argument is the parent class, so the cube and planar classes reach TextureAtom
// through their reflection or refraction base. The method, constant and function tables follow,
// with null where a class has none.
QOR_IMPLEMENT_SCRIPT_CLASS(ReflectionAtom, TextureAtom::SCRIPT_CLASS, REFLECTION_METHODS, nullptr,
                           nullptr)
QOR_IMPLEMENT_SCRIPT_CLASS(RefractionAtom, TextureAtom::SCRIPT_CLASS, REFRACTION_METHODS, nullptr,
                           nullptr)
QOR_IMPLEMENT_SCRIPT_CLASS(CubicReflectionAtom, ReflectionAtom::SCRIPT_CLASS,
                           CUBE_METHODS<CubicReflectionAtom>, CUBE_FACE_CONSTANTS,
                           CUBIC_REFLECTION_FUNCTIONS)
QOR_IMPLEMENT_SCRIPT_CLASS(CubicRefractionAtom, RefractionAtom::SCRIPT_CLASS,
                           CUBE_METHODS<CubicRefractionAtom>, CUBE_FACE_CONSTANTS,
                           CUBIC_REFRACTION_FUNCTIONS)
QOR_IMPLEMENT_SCRIPT_CLASS(PlanarReflectionAtom, ReflectionAtom::SCRIPT_CLASS,
                           PLANAR_METHODS<PlanarReflectionAtom>, nullptr,
                           PLANAR_REFLECTION_FUNCTIONS)
QOR_IMPLEMENT_SCRIPT_CLASS(PlanarRefractionAtom, RefractionAtom::SCRIPT_CLASS,
                           PLANAR_METHODS<PlanarRefractionAtom>, nullptr,
                           PLANAR_REFRACTION_FUNCTIONS)

}  // namespace QOR
