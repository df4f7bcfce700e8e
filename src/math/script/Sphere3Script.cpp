// The sphere script classes QOR.Sphere3f and QOR.Sphere3d, with the properties Center (a
// vector) and Radius (a number).
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

// Supplies the sphere-specific parts (text, property table, constructor forms and Build) to the
// PrimitiveClass base, which receives this struct as a template argument. The method table and
// class definitions below then take Index, NewIndex, ToString, Concat and Construct through this
// struct, once for float and once for double.
template <class Real> struct Sphere3Script : PrimitiveClass<Sphere3Script<Real>, Sphere3<Real>> {
    using S3 = Sphere3<Real>;

    static std::string Text(lua_State* L, const S3& s) {
        return ScriptFormat("QOR.%s(%s,%.6f)", ScriptClassOf<S3>().name,
                            VectorText(L, s.Center).c_str(), static_cast<double>(s.Radius));
    }

    static int Radius(lua_State* L, S3& self) {
        return NumberMember<S3>(L, self.Radius, "Radius", "val");
    }
    static constexpr Property<S3> PROPERTIES[] = {{"Center", &Center<S3>}, {"Radius", &Radius}};

    static constexpr const char* FORMS[] = {"center,radius"};
    // Leaves the optional empty when the arguments do not fit. The count is tested before the
    // vector is read.
    static void Build(lua_State* L, int n, std::optional<S3>& sphere) {
        const Vector3<Real>* center = n == 2 ? ToVector<Real>(L, 1) : nullptr;
        // The radius may be a numeric string, and its sign is not checked here.
        if (center && IsScriptNumber(L, 2)) sphere.emplace(*center, ToReal<Real>(L, 2));
    }
};

template <class Real> using Script = Sphere3Script<Real>;

template <class Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),
    Method<&Script<Real>::NewIndex>("__newindex"),
    Method<&Script<Real>::ToString>("__tostring"),
    Method<&Script<Real>::Concat>("__concat"),
    Method<&Center<Sphere3<Real>>>("_Center"),
    Method<&Script<Real>::Radius>("_Radius"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Sphere3fScriptClass{
    "Sphere3f", sizeof(Sphere3f), METHODS<float>, &Script<float>::Construct};
constinit const ScriptClassDefinition Sphere3dScriptClass{
    "Sphere3d", sizeof(Sphere3d), METHODS<double>, &Script<double>::Construct};

namespace {
// The double class is registered only if the float registration returned true.
[[maybe_unused]] const bool registered =
    AddValueType(Sphere3fScriptClass) && AddValueType(Sphere3dScriptClass);
}  // namespace

}  // namespace QOR
