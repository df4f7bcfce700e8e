// QOR.BoxBV: the constructor, the shared bound methods and "Box" / "GetBox".
#include "math/script/PrimitiveScript.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scene/BoundingVolumeScript.h"
#include "scene/BoxBV.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// With a Box3 the box is replaced as given: the original extents and the flag stay.
int Box(BoxBV& bound, lua_State* L) {
    if (lua_gettop(L) == 0) {
        // The writable overload is chosen here, so even this read marks the corner cache stale and
        // the next GetTriangle rebuilds the corners.
        ScriptValue<Box3f>::PushToLua(L, bound.GetBox());
        return 1;
    }
    const Box3f* box = ScriptValue<Box3f>::FromLua(L, 1);
    if (!box) {
        return ScriptErrorf(L, "%s:Box does not receive a valid Box3 (%s)",
                            bound.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    // A later TransformBy on an aligned bound still scales the old original extents: with those at
    // 1, setting extents of 5 and scaling by 2 gives 2, not 10.
    bound.SetBox(*box);
    return 0;
}

int GetBox(BoxBV& bound, lua_State* L) {
    // The const reference selects the read-only overload, which leaves the corner cache valid.
    const BoxBV& constant = bound;
    ScriptValue<Box3f>::PushToLua(L, constant.GetBox());
    return 1;
}

// QOR.BoxBV(), (align), (box3f) or (box3f, align); argument 1 is the class table.
int Construct(lua_State* L) {
    // The class table is not counted: BoxBV(box, true) has a stack top of 3 and so 2 arguments.
    const int arguments = lua_gettop(L) - 1;
    const Box3f* box = arguments >= 1 ? ScriptValue<Box3f>::FromLua(L, 2) : nullptr;
    if (arguments == 0) return PushObject(L, new BoxBV(true), true);
    if (arguments == 1 && lua_type(L, 2) == LUA_TBOOLEAN) {
        return PushObject(L, new BoxBV(lua_toboolean(L, 2) != 0), true);
    }
    // This constructor records the given extents as the original ones, so extents of 5 scaled by 2
    // give 10, unlike a box set through Box.
    if (arguments == 1 && box) return PushObject(L, new BoxBV(*box, true), true);
    if (arguments == 2 && box && lua_type(L, 3) == LUA_TBOOLEAN) {
        return PushObject(L, new BoxBV(*box, lua_toboolean(L, 3) != 0), true);
    }
    return ScriptErrorf(L,
                        "Invalid call to BoxBV(%d parameters): either BoxBV() or BoxBV(align) or "
                        "BoxBV(box3f) or BoxBV(box3f,align)",
                        arguments);
}

constexpr ObjectMethod METHODS[] = {
    QOR_BOUND_METHODS_HEAD(BoxBV),     ObjectMethodOf<&Box>("Box"),
    ObjectMethodOf<&GetBox>("GetBox"), QOR_BOUND_METHODS_TAIL,
    ObjectMethod{nullptr, nullptr},
};

// Lua hands a __call handler the called value first, which is why Construct reads its own
// arguments from index 2.
constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(BoxBV, BoundingVolume::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
