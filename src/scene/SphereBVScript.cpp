// QOR.SphereBV: the constructor, the shared bound methods and "Sphere" / "GetSphere".
#include "math/script/PrimitiveScript.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/BoundingVolumeScript.h"
#include "scene/SphereBV.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// An empty stack means read and return one value; otherwise index 1 holds the new sphere. The
// bound arrives as a parameter and takes no stack slot here.
int Sphere(SphereBV& bound, lua_State* L) {
    if (lua_gettop(L) == 0) {
        ScriptValue<Sphere3f>::PushToLua(L, bound.GetSphere());
        return 1;
    }
    const Sphere3f* sphere = ScriptValue<Sphere3f>::FromLua(L, 1);
    if (!sphere) {
        return ScriptErrorf(L, "%s:Sphere does not receive a valid Sphere3 (%s)",
                            bound.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    // GetSphere returns a reference, so this assignment changes the bound itself.
    bound.GetSphere() = *sphere;
    return 0;
}

int GetSphere(SphereBV& bound, lua_State* L) {
    ScriptValue<Sphere3f>::PushToLua(L, bound.GetSphere());
    return 1;
}

// QOR.SphereBV() or (sphere3f); argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted: a call with one sphere has a stack of 2, so arguments is 1
    // and the sphere is read from index 2.
    const int arguments = lua_gettop(L) - 1;
    if (arguments == 0) return PushObject(L, new SphereBV, true);
    if (arguments == 1) {
        if (const Sphere3f* sphere = ScriptValue<Sphere3f>::FromLua(L, 2)) {
            return PushObject(L, new SphereBV(*sphere), true);
        }
    }
    // Reached with two or more arguments, and also with a single one that is not a Sphere3.
    return ScriptErrorf(L,
                        "Invalid call to SphereBV(%d parameters): either SphereBV() or "
                        "SphereBV.New(sphere3f)",
                        arguments);
}

// The entry of null pointers ends the table, so new methods go before it.
constexpr ObjectMethod METHODS[] = {
    QOR_BOUND_METHODS_HEAD(SphereBV),        ObjectMethodOf<&Sphere>("Sphere"),
    ObjectMethodOf<&GetSphere>("GetSphere"), QOR_BOUND_METHODS_TAIL,
    ObjectMethod{nullptr, nullptr},
};

// Through __call a script can use the class table like a function.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(SphereBV, BoundingVolume::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
