// The sphere script classes QOR.Sphere3f and QOR.Sphere3d, with the properties Center (a
// vector) and Radius (a number).
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

template <class Real> using S3 = Sphere3<Real>;

template <class Real> std::string Text(const S3<Real>& s)
{
    return ScriptFormat("QOR.%s(%s,%.6f)", ScriptClassOf<S3<Real>>().name,
                        VectorText(s.Center).c_str(), static_cast<double>(s.Radius));
}

template <class Real> int Center(lua_State* L, S3<Real>& self)
{
    return VectorMember(L, self.Center,
                        "Invalid call to Sphere3.Center = point: point is not a Vector3 (%s)");
}

template <class Real> int Radius(lua_State* L, S3<Real>& self)
{
    return NumberMember(L, self.Radius,
                        "Invalid call to Sphere3.Radius = val: val is not a number (%s)");
}

template <class Real> int Index(lua_State* L, S3<Real>& self)
{
    return IndexProperties<S3<Real>>(L, self, "Sphere3",
                                     {{"Center", &Center<Real>}, {"Radius", &Radius<Real>}});
}

template <class Real> int NewIndex(lua_State* L, S3<Real>& self)
{
    return NewIndexProperties<S3<Real>>(L, self, "Sphere3",
                                        {{"Center", &Center<Real>}, {"Radius", &Radius<Real>}});
}

template <class Real> int ToString(lua_State* L, S3<Real>& self)
{
    return PushText(L, Text(self));
}

template <class Real> int Concat(lua_State* L, S3<Real>& self, InstanceSide side)
{
    return ConcatInstanceText(L, Text(self), side,
                              "Invalid call to Sphere3 concatenation: neighbour is not a string (%s)");
}

template <class Real> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    std::optional<S3<Real>> sphere;
    if (n == 0) {
        sphere.emplace();
    } else if (n == 1) {
        if (const S3<Real>* s = ScriptValue<S3<Real>>::FromLua(L, 1))
            sphere = *s;
    } else if (n == 2) {
        const Vector3<Real>* center = ToVector<Real>(L, 1);
        if (center && IsScriptNumber(L, 2))
            sphere.emplace(*center, ToReal<Real>(L, 2));
    }
    if (!sphere)
        return ScriptErrorf(L,
                            "Invalid call to Sphere3(%d parameters): either Sphere3() or "
                            "Sphere3(sphere) or Sphere3(center,radius)",
                            n);
    ScriptValue<S3<Real>>::PushToLua(L, *sphere);
    return 1;
}

template <class Real> constexpr ScriptMethod METHODS[] = {
    Method<&Index<Real>>("__index"),
    Method<&NewIndex<Real>>("__newindex"),
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&Center<Real>>("_Center"),
    Method<&Radius<Real>>("_Radius"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Sphere3fScriptClass{"Sphere3f", sizeof(Sphere3f),
                                                          METHODS<float>, &Construct<float>};
constinit const ScriptClassDefinition Sphere3dScriptClass{"Sphere3d", sizeof(Sphere3d),
                                                          METHODS<double>, &Construct<double>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Sphere3fScriptClass) && AddValueType(Sphere3dScriptClass);
}  // namespace

}  // namespace QOR
