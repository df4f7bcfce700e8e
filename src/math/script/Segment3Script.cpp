// The segment script classes QOR.Segment3f and QOR.Segment3d, with the properties Origin and
// Direction (vectors) and Extent (a number). Scripts build segments in centre-direction-
// extent form only, so their end points are never set; assigning a property leaves the end
// points and their flag as they were.
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

template <class Real> struct Segment3Script : PrimitiveClass<Segment3Script<Real>, Segment3<Real>> {
    using S3 = Segment3<Real>;

    static std::string Text(lua_State* L, const S3& s) {
        return ScriptFormat("QOR.%s(%s,%s,%f)", ScriptClassOf<S3>().name,
                            VectorText(L, s.Origin).c_str(), VectorText(L, s.Direction).c_str(),
                            static_cast<double>(s.Extent));
    }

    static int Extent(lua_State* L, S3& self) {
        return NumberMember<S3>(L, self.Extent, "Extent", "value");
    }
    static constexpr Property<S3> PROPERTIES[] = {
        {"Origin", &Origin<S3>}, {"Direction", &Direction<S3>}, {"Extent", &Extent}};

    static constexpr const char* FORMS[] = {"origin,direction,extent"};
    static void Build(lua_State* L, int n, std::optional<S3>& segment) {
        Vector3<Real> v[2];
        if (n == 3 && ToVectors(L, 1, 2, v) && IsScriptNumber(L, 3))
            segment.emplace(v[0], v[1], ToReal<Real>(L, 3));
    }
};

template <class Real> using Script = Segment3Script<Real>;

template <class Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),       Method<&Script<Real>::NewIndex>("__newindex"),
    Method<&Script<Real>::ToString>("__tostring"), Method<&Script<Real>::Concat>("__concat"),
    Method<&Origin<Segment3<Real>>>("_Origin"),    Method<&Direction<Segment3<Real>>>("_Direction"),
    Method<&Script<Real>::Extent>("_Extent"),      END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Segment3fScriptClass{
    "Segment3f", sizeof(Segment3f), METHODS<float>, &Script<float>::Construct};
constinit const ScriptClassDefinition Segment3dScriptClass{
    "Segment3d", sizeof(Segment3d), METHODS<double>, &Script<double>::Construct};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Segment3fScriptClass) && AddValueType(Segment3dScriptClass);
}  // namespace

}  // namespace QOR
