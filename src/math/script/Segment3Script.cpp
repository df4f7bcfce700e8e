// The segment script classes QOR.Segment3f and QOR.Segment3d, with the properties Origin and
// Direction (vectors) and Extent (a number). Scripts build segments in centre-direction-
// extent form only, so their end points are never set; assigning a property leaves the end
// points and their flag as they were.
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

template <class Real> using S3 = Segment3<Real>;

template <class Real> std::string Text(const S3<Real>& s)
{
    return ScriptFormat("QOR.%s(%s,%s,%f)", ScriptClassOf<S3<Real>>().name,
                        VectorText(s.Origin).c_str(), VectorText(s.Direction).c_str(),
                        static_cast<double>(s.Extent));
}

template <class Real> int Origin(lua_State* L, S3<Real>& self)
{
    return VectorMember(L, self.Origin,
                        "Invalid call to Segment3.Origin = point: point is not a Vector3 (%s)");
}

template <class Real> int Direction(lua_State* L, S3<Real>& self)
{
    return VectorMember(L, self.Direction,
                        "Invalid call to Segment3.Direction = vector: vector is not a Vector3 (%s)");
}

template <class Real> int Extent(lua_State* L, S3<Real>& self)
{
    return NumberMember(L, self.Extent,
                        "Invalid call to Segment3.Extent = value: value is not a number (%s)");
}

template <class Real> int Index(lua_State* L, S3<Real>& self)
{
    return IndexProperties<S3<Real>>(
        L, self, "Segment3",
        {{"Origin", &Origin<Real>}, {"Direction", &Direction<Real>}, {"Extent", &Extent<Real>}});
}

template <class Real> int NewIndex(lua_State* L, S3<Real>& self)
{
    return NewIndexProperties<S3<Real>>(
        L, self, "Segment3",
        {{"Origin", &Origin<Real>}, {"Direction", &Direction<Real>}, {"Extent", &Extent<Real>}});
}

template <class Real> int ToString(lua_State* L, S3<Real>& self)
{
    return PushText(L, Text(self));
}

template <class Real> int Concat(lua_State* L, S3<Real>& self, InstanceSide side)
{
    return ConcatInstanceText(L, Text(self), side,
                              "Invalid call to Segment3 concatenation: neighbour is not a string (%s)");
}

template <class Real> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    std::optional<S3<Real>> segment;
    if (n == 0) {
        segment.emplace();
    } else if (n == 1) {
        if (const S3<Real>* s = ScriptValue<S3<Real>>::FromLua(L, 1))
            segment = *s;
    } else if (n == 3) {
        Vector3<Real> v[2];
        if (ToVectors(L, 1, 2, v) && IsScriptNumber(L, 3))
            segment.emplace(v[0], v[1], ToReal<Real>(L, 3));
    }
    if (!segment)
        return ScriptErrorf(L,
                            "Invalid call to Segment3(%d parameters): either Segment3() or "
                            "Segment3(segment) or Segment3(origin,direction,extent)",
                            n);
    ScriptValue<S3<Real>>::PushToLua(L, *segment);
    return 1;
}

template <class Real> constexpr ScriptMethod METHODS[] = {
    Method<&Index<Real>>("__index"),
    Method<&NewIndex<Real>>("__newindex"),
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&Origin<Real>>("_Origin"),
    Method<&Direction<Real>>("_Direction"),
    Method<&Extent<Real>>("_Extent"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Segment3fScriptClass{"Segment3f", sizeof(Segment3f),
                                                           METHODS<float>, &Construct<float>};
constinit const ScriptClassDefinition Segment3dScriptClass{"Segment3d", sizeof(Segment3d),
                                                           METHODS<double>, &Construct<double>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Segment3fScriptClass) && AddValueType(Segment3dScriptClass);
}  // namespace

}  // namespace QOR
