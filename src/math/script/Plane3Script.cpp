// The plane script classes QOR.Plane3f and QOR.Plane3d, with the properties Normal (a
// vector) and Constant (a number).
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

template <class Real> using P3 = Plane3<Real>;

template <class Real> std::string Text(const P3<Real>& p)
{
    return ScriptFormat("QOR.%s(%s,%.6f)", ScriptClassOf<P3<Real>>().name,
                        VectorText(p.Normal).c_str(), static_cast<double>(p.Constant));
}

template <class Real> int Normal(lua_State* L, P3<Real>& self)
{
    return VectorMember(L, self.Normal,
                        "Invalid call to Plane3.Normal = point: point is not a Vector3 (%s)");
}

template <class Real> int Constant(lua_State* L, P3<Real>& self)
{
    return NumberMember(L, self.Constant,
                        "Invalid call to Plane3.Constant = val: val is not a number (%s)");
}

template <class Real> int Index(lua_State* L, P3<Real>& self)
{
    return IndexProperties<P3<Real>>(L, self, "Plane3",
                                     {{"Normal", &Normal<Real>}, {"Constant", &Constant<Real>}});
}

template <class Real> int NewIndex(lua_State* L, P3<Real>& self)
{
    return NewIndexProperties<P3<Real>>(
        L, self, "Plane3", {{"Normal", &Normal<Real>}, {"Constant", &Constant<Real>}});
}

template <class Real> int ToString(lua_State* L, P3<Real>& self)
{
    return PushText(L, Text(self));
}

template <class Real> int Concat(lua_State* L, P3<Real>& self, InstanceSide side)
{
    return ConcatInstanceText(L, Text(self), side,
                              "Invalid call to Plane3 concatenation: neighbour is not a string (%s)");
}

template <class Real> int WhichSide(lua_State* L, P3<Real>& self)
{
    const Vector3<Real>* p = ToVector<Real>(L, 2);
    if (!p)
        return ScriptErrorf(L,
                            "Invalid call to Plane3.WhichSide(point): point is not a Vector3 (%s)",
                            ScriptTypeName(L, 2));
    lua_pushinteger(L, self.WhichSide(*p));
    return 1;
}

template <class Real> int DistanceTo(lua_State* L, P3<Real>& self)
{
    const Vector3<Real>* p = ToVector<Real>(L, 2);
    if (!p)
        return ScriptErrorf(L,
                            "Invalid call to Plane3.DistanceTo(point): point is not a Vector3 (%s)",
                            ScriptTypeName(L, 2));
    lua_pushnumber(L, static_cast<double>(self.DistanceTo(*p)));
    return 1;
}

template <class Real> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    std::optional<P3<Real>> plane;
    if (n == 0) {
        plane.emplace();
    } else if (n == 1) {
        if (const P3<Real>* p = ScriptValue<P3<Real>>::FromLua(L, 1))
            plane = *p;
    } else if (n == 2) {
        // The second argument picks the form: a point or a constant.
        if (const Vector3<Real>* normal = ToVector<Real>(L, 1)) {
            if (const Vector3<Real>* point = ToVector<Real>(L, 2))
                plane.emplace(*normal, *point);
            else if (IsScriptNumber(L, 2))
                plane.emplace(*normal, ToReal<Real>(L, 2));
        }
    } else if (n == 3) {
        Vector3<Real> v[3];
        if (ToVectors(L, 1, 3, v))
            plane.emplace(v[0], v[1], v[2]);
    }
    if (!plane)
        return ScriptErrorf(L,
                            "Invalid call to Plane3(%d parameters): either Plane3() or "
                            "Plane3(plane) or Plane3(normal,constant) or Plane3(normal,point) or "
                            "Plane3(p1,p2,p3)",
                            n);
    ScriptValue<P3<Real>>::PushToLua(L, *plane);
    return 1;
}

template <class Real> constexpr ScriptMethod METHODS[] = {
    Method<&Index<Real>>("__index"),
    Method<&NewIndex<Real>>("__newindex"),
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&WhichSide<Real>>("WhichSide"),
    Method<&DistanceTo<Real>>("DistanceTo"),
    Method<&Normal<Real>>("_Normal"),
    Method<&Constant<Real>>("_Constant"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Plane3fScriptClass{"Plane3f", sizeof(Plane3f),
                                                         METHODS<float>, &Construct<float>};
constinit const ScriptClassDefinition Plane3dScriptClass{"Plane3d", sizeof(Plane3d),
                                                         METHODS<double>, &Construct<double>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Plane3fScriptClass) && AddValueType(Plane3dScriptClass);
}  // namespace

}  // namespace QOR
