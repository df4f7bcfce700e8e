// QOR.Camera: the constructor QOR.Camera([perspective]), the frame, frustum and viewport
// methods and the pick ray. Every setter notifies the camera's renderer. A frustum or a
// viewport of no extent is refused with a message and changes nothing.
#include <cctype>
#include <string>

#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "object/QualifiedName.h"
#include "scene/Camera.h"
#include "system/LowerCase.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Returned by value, so a pointer from c_str() lives only to the end of the calling expression;
// the callers therefore use it directly inside the ScriptErrorf call.
std::string Who(const Camera& c) { return c.GetQualifiedName(QN_LOG); }

// The camera arrives as c, so Lua index 1 is already the first script argument; the other methods
// here count the same way.
int SetFrame(Camera& c, lua_State* L) {
    const Vector3f* v[4];
    bool valid = true;
    // The &= does not short-circuit, so all four pointers are filled even after a mismatch, and
    // valid stays true only if none is null.
    for (int i = 0; i < 4; ++i)
        valid &= (v[i] = ScriptValue<Vector3f>::FromLua(L, i + 1)) != nullptr;
    if (!valid) {
        return ScriptErrorf(L,
                            "%s:SetFrame(loc,dir,up,right) requires four Vector3f parameters "
                            "(receives %s,%s,%s,%s)",
                            Who(c).c_str(), ScriptTypeName(L, 1), ScriptTypeName(L, 2),
                            ScriptTypeName(L, 3), ScriptTypeName(L, 4));
    }
    // Axes far from unit volume are repaired here: with D (0,0,1), U (0,1,0) and R (2,0,0) the
    // product D . (U x R) has size 2, which is off by 1 and above the 0.01 limit.
    c.SetFrame(*v[0], *v[1], *v[2], *v[3], true);
    return 0;
}

int SetLocation(Camera& c, lua_State* L) {
    const Vector3f* location = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!location) {
        return ScriptErrorf(L, "%s:SetLocation(loc) requires one Vector3f parameter (receives %s)",
                            Who(c).c_str(), ScriptTypeName(L, 1));
    }
    c.SetLocation(*location, true);
    return 0;
}

int SetAxes(Camera& c, lua_State* L) {
    const Vector3f* v[3];
    bool valid = true;
    for (int i = 0; i < 3; ++i)
        valid &= (v[i] = ScriptValue<Vector3f>::FromLua(L, i + 1)) != nullptr;
    if (!valid) {
        return ScriptErrorf(
            L, "%s:SetAxes(dir,up,right) requires three Vector3f parameters (receives %s,%s,%s)",
            Who(c).c_str(), ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    }
    // Unlike SetFrame, this keeps the script's axes as given, so a right vector of length 2 stays
    // at length 2.
    c.SetAxes(*v[0], *v[1], *v[2], true);
    return 0;
}

// Returns the number of Lua results, which lets the five getters below return it directly.
int PushVector(lua_State* L, const Vector3f& v) {
    ScriptValue<Vector3f>::PushToLua(L, v);
    return 1;
}
int GetLocation(Camera& c, lua_State* L) { return PushVector(L, c.GetLocation()); }
int GetDVector(Camera& c, lua_State* L) { return PushVector(L, c.GetDVector()); }
int GetUVector(Camera& c, lua_State* L) { return PushVector(L, c.GetUVector()); }
int GetRVector(Camera& c, lua_State* L) { return PushVector(L, c.GetRVector()); }
int GetVVector(Camera& c, lua_State* L) { return PushVector(L, c.GetVVector()); }

// The first of `count` arguments that is not a number (1-based), or 0.
int FirstNonNumber(lua_State* L, int count) {
    for (int i = 1; i <= count; ++i) {
        // Positions count from 1, which leaves 0 free to mean that no argument is bad; callers can
        // test the result directly in an if.
        if (!IsScriptNumber(L, i)) return i;
    }
    return 0;
}

int SetFrustum(Camera& c, lua_State* L) {
    const int count = lua_gettop(L);
    // The argument count alone selects the form, so it must match exactly; five arguments, or a
    // trailing extra one, are an error.
    if (count != 4 && count != 6) {
        return ScriptErrorf(L,
                            "%s:SetFrustum accepts either (dmin,dmax,umin,umax,rmin,rmax) or "
                            "(yfov,aspect,dmin,dmax)",
                            Who(c).c_str());
    }
    if (const int bad = FirstNonNumber(L, count)) {
        return ScriptErrorf(
            L, "%s:SetFrustum(%d params) does not receive a valid number for parameter %d (%s)",
            Who(c).c_str(), count, bad, ScriptTypeName(L, bad));
    }
    float v[6];
    // Narrowing to float comes before the extent test: depths of 1 and 1.00000001 both become 1.0f
    // and are refused as a frustum of no depth.
    for (int i = 0; i < count; ++i) v[i] = static_cast<float>(lua_tonumber(L, i + 1));
    // Scripts give D, U, R but SetFrustumExtents takes R, U, D. The script arguments (1, 100,
    // -0.5, 0.5, -1, 1) are therefore passed on as (-1, 1, -0.5, 0.5, 1, 100).
    const bool set = count == 4 ? c.SetFrustum(v[0], v[1], v[2], v[3], true)
                                : c.SetFrustumExtents(v[4], v[5], v[2], v[3], v[0], v[1], true);
    if (!set) {
        return ScriptErrorf(
            L, "%s:SetFrustum(%d params) does not receive a frustum of non-zero extent",
            Who(c).c_str(), count);
    }
    return 0;
}

int GetFrustum(Camera& c, lua_State* L) {
    // Field of view is the default form, used when the argument is missing or is neither a number
    // nor a string. A number, or a string other than "fov" in any letter case, selects the six
    // extents.
    bool fov = true;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        fov = false;
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        fov = LowerCase(lua_tostring(L, 1)) == "fov";
    }
    if (fov) {
        float fovDegrees = 0, aspect = 0, dMin = 0, dMax = 0;
        // An asymmetric frustum has no such form; the script then receives no values at all, so
        // its first variable is nil.
        if (!c.GetFrustum(fovDegrees, aspect, dMin, dMax)) return 0;
        for (float value : {fovDegrees, aspect, dMin, dMax}) lua_pushnumber(L, value);
        return 4;
    }
    float rMin, rMax, uMin, uMax, dMin, dMax;
    c.GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    // Same order as the six-argument SetFrustum, so the results can be passed straight back to it.
    for (float value : {dMin, dMax, uMin, uMax, rMin, rMax}) lua_pushnumber(L, value);
    return 6;
}

int GetPickRay(Camera& c, lua_State* L) {
    if (const int bad = FirstNonNumber(L, 4)) {
        return ScriptErrorf(L, "%s:GetPickRay parameter %d is not a number (%s)", Who(c).c_str(),
                            bad, ScriptTypeName(L, bad));
    }
    // Only a real boolean true starts the ray on the near plane; a missing argument or the number
    // 1 starts it at the default origin.
    const bool fromNear = lua_type(L, 5) == LUA_TBOOLEAN && lua_toboolean(L, 5) != 0;
    // GetPickRay leaves its outputs untouched on failure, so these zeros are what a script sees
    // next to a false result.
    Vector3f origin(0, 0, 0), direction(0, 0, 0);
    const bool hit = c.GetPickRay(ScriptToInt(L, 1), ScriptToInt(L, 2), ScriptToInt(L, 3),
                                  ScriptToInt(L, 4), origin, direction, fromNear, nullptr);
    // Three values are returned whether or not the pixel was hit, so a script must test the first
    // before using the vectors.
    lua_pushboolean(L, hit);
    ScriptValue<Vector3f>::PushToLua(L, origin);
    ScriptValue<Vector3f>::PushToLua(L, direction);
    return 3;
}

int IsActive(Camera& c, lua_State* L) {
    // True while a renderer is linked to the camera, whether or not it is drawing at the moment.
    lua_pushboolean(L, c.GetRenderer() != nullptr);
    return 1;
}

int SetViewport(Camera& c, lua_State* L) {
    if (const int bad = FirstNonNumber(L, 4)) {
        return ScriptErrorf(L, "%s:SetViewport parameter %d is not a number (%s)", Who(c).c_str(),
                            bad, ScriptTypeName(L, bad));
    }
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(lua_tonumber(L, i + 1));
    // The order is left, right, top, bottom, as in GetViewport. A full window is (0, 1, 1, 0),
    // because 0 is the bottom; a refusal keeps the previous viewport.
    if (!c.SetViewport(v[0], v[1], v[2], v[3], true)) {
        return ScriptErrorf(L, "%s:SetViewport does not receive a viewport of non-zero size",
                            Who(c).c_str());
    }
    return 0;
}

int GetViewport(Camera& c, lua_State* L) {
    float left, right, top, bottom;
    c.GetViewport(left, right, top, bottom);
    for (float value : {left, right, top, bottom}) lua_pushnumber(L, value);
    return 4;
}

// QOR.Camera([perspective]): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted: QOR.Camera(false) has a stack top of 2 and so one argument.
    // An explicit nil counts as an argument too and is rejected below, whereas QOR.Camera() gives
    // a perspective camera.
    const int arguments = lua_gettop(L) - 1;
    bool perspective = true;
    if (arguments >= 1) {
        if (lua_type(L, 2) != LUA_TBOOLEAN) {
            return ScriptErrorf(
                L, "Invalid call to Camera(%d parameters): parameter (%s) is not a boolean.",
                arguments, ScriptTypeName(L, 2));
        }
        perspective = lua_toboolean(L, 2) != 0;
    }
    return PushObject(L, new Camera(perspective), true);
}

// The null entry ends the table, so new methods must go above it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Camera),
    ObjectMethodOf<&SetFrame>("SetFrame"),
    ObjectMethodOf<&SetLocation>("SetLocation"),
    ObjectMethodOf<&SetAxes>("SetAxes"),
    ObjectMethodOf<&GetLocation>("GetLocation"),
    ObjectMethodOf<&GetDVector>("GetDVector"),
    ObjectMethodOf<&GetUVector>("GetUVector"),
    ObjectMethodOf<&GetRVector>("GetRVector"),
    ObjectMethodOf<&GetVVector>("GetVVector"),
    ObjectMethodOf<&SetFrustum>("SetFrustum"),
    ObjectMethodOf<&GetFrustum>("GetFrustum"),
    ObjectMethodOf<&GetPickRay>("GetPickRay"),
    ObjectMethodOf<&IsActive>("IsActive"),
    ObjectMethodOf<&SetViewport>("SetViewport"),
    ObjectMethodOf<&GetViewport>("GetViewport"),
    ObjectMethod{nullptr, nullptr},
};

// Lua calls __call with the called object in front of the arguments, which is why Construct starts
// reading at index 2.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Camera, ObjectScript::OBJECT, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
