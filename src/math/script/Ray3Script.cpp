// The ray script classes QOR.Ray3f and QOR.Ray3d, with the properties Origin and
// Direction (vectors).
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

template <class Real> using R3 = Ray3<Real>;

template <class Real> std::string Text(const R3<Real>& x)
{
    return ScriptFormat("QOR.%s(%s,%s)", ScriptClassOf<R3<Real>>().name,
                        VectorText(x.Origin).c_str(), VectorText(x.Direction).c_str());
}

template <class Real> int Origin(lua_State* L, R3<Real>& self)
{
    return VectorMember(L, self.Origin,
                        "Invalid call to Ray3.Origin = point: point is not a Vector3 (%s)");
}

template <class Real> int Direction(lua_State* L, R3<Real>& self)
{
    return VectorMember(L, self.Direction,
                        "Invalid call to Ray3.Direction = vector: vector is not a Vector3 (%s)");
}

template <class Real> int Index(lua_State* L, R3<Real>& self)
{
    return IndexProperties<R3<Real>>(
        L, self, "Ray3", {{"Origin", &Origin<Real>}, {"Direction", &Direction<Real>}});
}

template <class Real> int NewIndex(lua_State* L, R3<Real>& self)
{
    return NewIndexProperties<R3<Real>>(
        L, self, "Ray3", {{"Origin", &Origin<Real>}, {"Direction", &Direction<Real>}});
}

template <class Real> int ToString(lua_State* L, R3<Real>& self)
{
    return PushText(L, Text(self));
}

template <class Real> int Concat(lua_State* L, R3<Real>& self, InstanceSide side)
{
    return ConcatInstanceText(L, Text(self), side,
                              "Invalid call to Ray3 concatenation: neighbour is not a string (%s)");
}

template <class Real> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    std::optional<R3<Real>> value;
    if (n == 0) {
        value.emplace();
    } else if (n == 1) {
        if (const R3<Real>* x = ScriptValue<R3<Real>>::FromLua(L, 1))
            value = *x;
    } else if (n == 2) {
        Vector3<Real> v[2];
        if (ToVectors(L, 1, 2, v))
            value.emplace(v[0], v[1]);
    }
    if (!value)
        return ScriptErrorf(L,
                            "Invalid call to Ray3(%d parameters): either Ray3() or Ray3(ray) or "
                            "Ray3(origin,direction)",
                            n);
    ScriptValue<R3<Real>>::PushToLua(L, *value);
    return 1;
}

template <class Real> constexpr ScriptMethod METHODS[] = {
    Method<&Index<Real>>("__index"),
    Method<&NewIndex<Real>>("__newindex"),
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&Origin<Real>>("_Origin"),
    Method<&Direction<Real>>("_Direction"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Ray3fScriptClass{"Ray3f", sizeof(Ray3f), METHODS<float>,
                                                       &Construct<float>};
constinit const ScriptClassDefinition Ray3dScriptClass{"Ray3d", sizeof(Ray3d), METHODS<double>,
                                                       &Construct<double>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Ray3fScriptClass) && AddValueType(Ray3dScriptClass);
}  // namespace

}  // namespace QOR
