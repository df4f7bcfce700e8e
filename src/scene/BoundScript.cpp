// QOR.Bound: the constructor QOR.Bound(box3f), the model and world boxes and the point
// tests. A point that is not a Vector3f is refused like a wrong number of arguments' kind.
#include "math/script/PrimitiveScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "object/QualifiedName.h"
#include "scene/Bound.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The script receives a box of its own; changing it does not alter the bound.
int GetModelBox(Bound& b, lua_State* L) {
    ScriptValue<Box3f>::PushToLua(L, b.GetModelBox());
    return 1;
}

int GetWorldBox(Bound& b, lua_State* L) {
    ScriptValue<Box3f>::PushToLua(L, b.GetWorldBox());
    return 1;
}

// One body serves both point tests: the flag picks the name used in the messages and the box that
// is asked.
template <bool World> int HasPoint(Bound& b, lua_State* L) {
    const char* method = World ? "HasWorldPoint" : "HasModelPoint";
    const int arguments = lua_gettop(L);
    // The object itself is not counted here, so a lone point gives a count of 1 and sits at index
    // 1.
    if (arguments != 1) {
        return ScriptErrorf(L, "Invalid call to %s(%d parameters): must be %s(vector3f)", method,
                            arguments, method);
    }
    const Vector3f* point = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!point) {
        return ScriptErrorf(L, "%s:%s does not receive a valid Vector3f (%s)",
                            b.GetQualifiedName(QN_LOG).c_str(), method, ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, World ? b.HasWorldPoint(*point) : b.HasModelPoint(*point));
    return 1;
}

// QOR.Bound(box): argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table takes index 1, so the count drops by one and the box is looked for at index
    // 2.
    const int arguments = lua_gettop(L) - 1;
    const Box3f* box = arguments == 1 ? ScriptValue<Box3f>::FromLua(L, 2) : nullptr;
    // A wrong count and a wrong type end in the same message; a single number, for instance, is
    // reported as a call with 1 parameters.
    if (!box) {
        return ScriptErrorf(L, "Invalid call to Bound(%d parameters): must be Bound(box3f)",
                            arguments);
    }
    return PushObject(L, new Bound(*box), true);
}

// Both HasPoint instances are registered under the names they report in their errors, so the flag
// and the string must stay paired.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Bound),
    ObjectMethodOf<&GetModelBox>("GetModelBox"),
    ObjectMethodOf<&GetWorldBox>("GetWorldBox"),
    ObjectMethodOf<&HasPoint<false>>("HasModelPoint"),
    ObjectMethodOf<&HasPoint<true>>("HasWorldPoint"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Bound, TriMesh::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
