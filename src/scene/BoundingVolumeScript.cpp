// QOR.BoundingVolume (its constants and the class functions Create, CreateBox and
// CreateSphere) and the instance methods shared by QOR.BoxBV and QOR.SphereBV.
#include "scene/BoundingVolumeScript.h"
#include "object/QualifiedName.h"

#include <cfloat>

#include "math/script/PrimitiveScript.h"
#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "scene/BoxBV.h"
#include "scene/SphereBV.h"
#include "scripting/TransformationScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Lets scripts create bounds and operate on them, checking the Lua arguments and then forwarding
// to the bound's virtual methods, so that one set of functions serves boxes and spheres. The bound
// reaches an instance method apart from the other arguments, which therefore start at index 1.
// Arguments are tested before the bound is changed, and a refusal goes through ScriptErrorf with
// the name that Who supplies. Methods that take a second bound fetch it with SameKind and, when
// that yields null, let Expected word the message.
std::string Who(const BoundingVolume& bound) { return bound.GetQualifiedName(QN_LOG); }

// The bound at the index, or null; `kind` receives what the refusal names in place of a
// type name when the value is a bound of the other kind.
BoundingVolume* SameKind(lua_State* L, int index, const BoundingVolume& self, std::string& kind) {
    BoundingVolume* other = BoundingVolume::FromLua(L, index);
    // Filled in before the kind test, so a value that is no bound at all is reported by its script
    // type name; only a bound of the other kind replaces it with its class name.
    kind = ScriptTypeName(L, index);
    if (other && other->GetBVType() != self.GetBVType()) {
        kind = other->GetType()->GetShortName();
        return nullptr;
    }
    return other;
}

// "BoundingVolume" in a message, or the expected kind when a bound of the other kind came.
const char* Expected(const BoundingVolume& self, lua_State* L, int index) {
    // Looked up again because a null from SameKind does not tell a bound of the other kind from a
    // value that is no bound.
    BoundingVolume* other = BoundingVolume::FromLua(L, index);
    return other && other->GetBVType() != self.GetBVType() ? self.GetType()->GetShortName()
                                                           : "BoundingVolume";
}

int Create(lua_State* L) { return PushObject(L, BoundingVolume::Create(), true); }

int CreateBox(lua_State* L) {
    bool aligned = true;
    // Counts arguments instead of testing for nil: CreateBox() gives an aligned box, while
    // CreateBox(nil) has one argument and is refused.
    if (lua_gettop(L) >= 1) {
        if (lua_type(L, 1) != LUA_TBOOLEAN) {
            return ScriptErrorf(L,
                                "Invalid call to BoundingVolume.CreateBox(cont): cont is not a "
                                "boolean (%s)",
                                ScriptTypeName(L, 1));
        }
        aligned = lua_toboolean(L, 1) != 0;
    }
    return PushObject(L, new BoxBV(aligned), true);
}

int CreateSphere(lua_State* L) { return PushObject(L, new SphereBV, true); }

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(BoundingVolume),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CONSTANTS[] = {
    {"BV_SPHERE", BoundingVolume::BV_SPHERE},
    {"BV_BOX", BoundingVolume::BV_BOX},
    {"", -2},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"Create", &Create},
    {"CreateBox", &CreateBox},
    {"CreateSphere", &CreateSphere},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(BoundingVolume, ObjectScript::OBJECT, METHODS, CONSTANTS, FUNCTIONS)

namespace BoundingVolumeScript {

int GetBVType(BoundingVolume& bound, lua_State* L) {
    lua_pushinteger(L, bound.GetBVType());
    return 1;
}

int SetCenter(BoundingVolume& bound, lua_State* L) {
    const Vector3f* center = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!center) {
        return ScriptErrorf(L, "%s:SetCenter does not receive a valid Vector3 (%s)",
                            Who(bound).c_str(), ScriptTypeName(L, 1));
    }
    bound.SetCenter(*center);
    return 0;
}

int GetCenter(BoundingVolume& bound, lua_State* L) {
    // The centre comes back by value, so a script that alters the vector it receives does not move
    // the bound; SetCenter does.
    ScriptValue<Vector3f>::PushToLua(L, bound.GetCenter());
    return 1;
}

int SetRadius(BoundingVolume& bound, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:SetRadius does not receive a valid number (%s)",
                            Who(bound).c_str(), ScriptTypeName(L, 1));
    }
    // A box takes the number as all three half-extents and as its original extents: radius 2 turns
    // it into a cube with edges of length 4, on its present axes.
    bound.SetRadius(static_cast<float>(lua_tonumber(L, 1)));
    return 0;
}

int GetRadius(BoundingVolume& bound, lua_State* L) {
    // With false, a box answers its largest half-extent and not the distance to a corner: extents
    // 1, 2, 3 give 3, not about 3.74.
    lua_pushnumber(L, bound.GetRadius(false));
    return 1;
}

int TransformBy(BoundingVolume& bound, lua_State* L) {
    const Transformation* transform = TransformationScript::FromLua(L, 1);
    std::string kind;
    BoundingVolume* result = SameKind(L, 2, bound, kind);
    if (!transform || !result) {
        return ScriptErrorf(
            L, "%s:TransformBy does not receive a valid Transformation plus %s (%s,%s)",
            Who(bound).c_str(), Expected(bound, L, 2), ScriptTypeName(L, 1), kind.c_str());
    }
    // The second argument is the destination and is overwritten; nothing is returned. An aligned
    // box scales from its original extents, and the destination keeps its own. With original
    // extents of 1 in both, a scale of 2 gives extents of 2, and carrying that result by 2 again
    // gives 2, not 4.
    bound.TransformBy(*transform, result);
    return 0;
}

int WhichSide(BoundingVolume& bound, lua_State* L) {
    const Plane3f* plane = ScriptValue<Plane3f>::FromLua(L, 1);
    if (!plane) {
        return ScriptErrorf(L, "%s:WhichSide does not receive a valid Plane3 (%s)",
                            Who(bound).c_str(), ScriptTypeName(L, 1));
    }
    // For a box, 1 is the side the normal points to, -1 the other, and 0 means the plane cuts it.
    // Touching counts as a side: half-extents 1 at x = 3 against the plane x = 2 give 1 - 1 = 0,
    // hence 1.
    lua_pushinteger(L, bound.WhichSide(*plane));
    return 1;
}

int TestIntersection(BoundingVolume& bound, lua_State* L) {
    const Vector3f* origin = ScriptValue<Vector3f>::FromLua(L, 1);
    const Vector3f* direction = ScriptValue<Vector3f>::FromLua(L, 2);
    // Two vectors select the linear test. A vector without a second one falls through to the bound
    // test and is refused there.
    if (origin && direction) {
        float tmin = 0.0f, tmax = FLT_MAX;
        // A limit that is absent or not a number keeps its default without an error. The pair
        // decides whether a box tests a line, a ray or a segment.
        if (IsScriptNumber(L, 3)) tmin = static_cast<float>(lua_tonumber(L, 3));
        if (IsScriptNumber(L, 4)) tmax = static_cast<float>(lua_tonumber(L, 4));
        lua_pushboolean(L, bound.TestIntersection(*origin, *direction, tmin, tmax));
        return 1;
    }
    std::string kind;
    BoundingVolume* other = SameKind(L, 1, bound, kind);
    if (!other) {
        return ScriptErrorf(L,
                            "%s:TestIntersection does not receive a valid (origin,direction) "
                            "Vector3f tuple nor a %s (%s)",
                            Who(bound).c_str(), Expected(bound, L, 1), kind.c_str());
    }
    lua_pushboolean(L, bound.TestIntersection(other));
    return 1;
}

int CopyFrom(BoundingVolume& bound, lua_State* L) {
    std::string kind;
    BoundingVolume* other = SameKind(L, 1, bound, kind);
    if (!other) {
        return ScriptErrorf(L, "%s:CopyFrom does not receive a valid %s (%s)", Who(bound).c_str(),
                            Expected(bound, L, 1), kind.c_str());
    }
    // A box also takes the copied extents as its original extents, but keeps its own alignment
    // flag.
    bound.CopyFrom(other);
    return 0;
}

int GrowToContain(BoundingVolume& bound, lua_State* L) {
    std::string kind;
    BoundingVolume* other = SameKind(L, 1, bound, kind);
    if (!other) {
        return ScriptErrorf(L, "%s:GrowToContain does not receive a valid %s (%s)",
                            Who(bound).c_str(), Expected(bound, L, 1), kind.c_str());
    }
    // Two aligned boxes merge on the axes of this one: unit half-extents at x = 0 and x = 4 become
    // centre 2 with half-extent 3 along x. The merged extents become the original extents.
    bound.GrowToContain(other);
    return 0;
}

int Contains(BoundingVolume& bound, lua_State* L) {
    const Vector3f* point = ScriptValue<Vector3f>::FromLua(L, 1);
    if (!point) {
        return ScriptErrorf(L, "%s:Contains does not receive a valid Vector3 (%s)",
                            Who(bound).c_str(), ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, bound.Contains(*point));
    return 1;
}

}  // namespace BoundingVolumeScript

}  // namespace QOR
