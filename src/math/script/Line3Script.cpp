// The line script classes QOR.Line3f and QOR.Line3d, with the properties Origin and
// Direction (vectors).
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

template <class Real> using L3 = Line3<Real>;

template <class Real> std::string Text(const L3<Real>& x)
{
    return ScriptFormat("QOR.%s(%s,%s)", ScriptClassOf<L3<Real>>().name,
                        VectorText(x.Origin).c_str(), VectorText(x.Direction).c_str());
}

template <class Real> int Origin(lua_State* L, L3<Real>& self)
{
    return VectorMember(L, self.Origin,
                        "Invalid call to Line3.Origin = point: point is not a Vector3 (%s)");
}

template <class Real> int Direction(lua_State* L, L3<Real>& self)
{
    return VectorMember(L, self.Direction,
                        "Invalid call to Line3.Direction = vector: vector is not a Vector3 (%s)");
}

template <class Real> int Index(lua_State* L, L3<Real>& self)
{
    return IndexProperties<L3<Real>>(
        L, self, "Line3", {{"Origin", &Origin<Real>}, {"Direction", &Direction<Real>}});
}

template <class Real> int NewIndex(lua_State* L, L3<Real>& self)
{
    return NewIndexProperties<L3<Real>>(
        L, self, "Line3", {{"Origin", &Origin<Real>}, {"Direction", &Direction<Real>}});
}

template <class Real> int ToString(lua_State* L, L3<Real>& self)
{
    return PushText(L, Text(self));
}

template <class Real> int Concat(lua_State* L, L3<Real>& self, InstanceSide side)
{
    return ConcatInstanceText(L, Text(self), side,
                              "Invalid call to Line3 concatenation: neighbour is not a string (%s)");
}

template <class Real> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    std::optional<L3<Real>> value;
    if (n == 0) {
        value.emplace();
    } else if (n == 1) {
        if (const L3<Real>* x = ScriptValue<L3<Real>>::FromLua(L, 1))
            value = *x;
    } else if (n == 2) {
        Vector3<Real> v[2];
        if (ToVectors(L, 1, 2, v))
            value.emplace(v[0], v[1]);
    }
    if (!value)
        return ScriptErrorf(L,
                            "Invalid call to Line3(%d parameters): either Line3() or Line3(line) or "
                            "Line3(origin,direction)",
                            n);
    ScriptValue<L3<Real>>::PushToLua(L, *value);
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

constinit const ScriptClassDefinition Line3fScriptClass{"Line3f", sizeof(Line3f), METHODS<float>,
                                                       &Construct<float>};
constinit const ScriptClassDefinition Line3dScriptClass{"Line3d", sizeof(Line3d), METHODS<double>,
                                                       &Construct<double>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Line3fScriptClass) && AddValueType(Line3dScriptClass);
}  // namespace

}  // namespace QOR
