// The plane script classes QOR.Plane3f and QOR.Plane3d, with the properties Normal (a
// vector) and Constant (a number).
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

// Passes itself to PrimitiveClass, whose inherited functions call back into Text, PROPERTIES,
// FORMS and Build below; these names must stay as they are.
template <class Real> struct Plane3Script : PrimitiveClass<Plane3Script<Real>, Plane3<Real>> {
    using P3 = Plane3<Real>;

    // A Plane3f with normal (0,0,1) and constant 2 reads
    // "QOR.Plane3f(QOR.Vector3f(0.000000,0.000000,1.000000),2.000000)", as long as the script has
    // not replaced tostring.
    static std::string Text(lua_State* L, const P3& p) {
        return ScriptFormat("QOR.%s(%s,%.6f)", ScriptClassOf<P3>().name,
                            VectorText(L, p.Normal).c_str(), static_cast<double>(p.Constant));
    }

    static int Normal(lua_State* L, P3& self) {
        return VectorMember<P3>(L, self.Normal, "Normal", "point");
    }
    static int Constant(lua_State* L, P3& self) {
        return NumberMember<P3>(L, self.Constant, "Constant", "val");
    }
    // Names are matched exactly, case included. A name not listed here falls through to the class
    // table on a read and raises an error on a write.
    static constexpr Property<P3> PROPERTIES[] = {{"Normal", &Normal}, {"Constant", &Constant}};

    static int WhichSide(lua_State* L, P3& self) {
        const Vector3<Real>* p = ToVector<Real>(L, 2);
        if (!p)
            return ScriptErrorf(
                L, "Invalid call to Plane3.WhichSide(point): point is not a Vector3 (%s)",
                ScriptTypeName(L, 2));
        lua_pushinteger(L, self.WhichSide(*p));
        return 1;
    }

    // Used only for the error text, so it must be kept in step with Build. Four arguments give
    // "Invalid call to Plane3(4 parameters): either Plane3() or Plane3(plane) or
    // Plane3(normal,constant) or ...".
    static constexpr const char* FORMS[] = {"normal,constant", "normal,point", "p1,p2,p3"};
    // Construct deals with zero and one argument itself, so n is at least 2 here. Leaving plane
    // empty is how a refusal is reported: Construct then raises the usage error.
    static void Build(lua_State* L, int n, std::optional<P3>& plane) {
        if (n == 2) {
            // The second argument picks the form: a point or a constant.
            if (const Vector3<Real>* normal = ToVector<Real>(L, 1)) {
                if (const Vector3<Real>* point = ToVector<Real>(L, 2))
                    plane.emplace(*normal, *point);
                else if (IsScriptNumber(L, 2))
                    plane.emplace(*normal, ToReal<Real>(L, 2));
            }
        } else if (n == 3) {
            Vector3<Real> v[3];
            if (ToVectors(L, 1, 3, v)) plane.emplace(v[0], v[1], v[2]);
        }
    }
};

template <class Real> using Script = Plane3Script<Real>;

template <class Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),
    Method<&Script<Real>::NewIndex>("__newindex"),
    Method<&Script<Real>::ToString>("__tostring"),
    Method<&Script<Real>::Concat>("__concat"),
    Method<&Script<Real>::WhichSide>("WhichSide"),
    Method<&Script<Real>::DistanceTo>("DistanceTo"),
    Method<&Script<Real>::Normal>("_Normal"),
    Method<&Script<Real>::Constant>("_Constant"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Plane3fScriptClass{"Plane3f", sizeof(Plane3f), METHODS<float>,
                                                         &Script<float>::Construct};
constinit const ScriptClassDefinition Plane3dScriptClass{
    "Plane3d", sizeof(Plane3d), METHODS<double>, &Script<double>::Construct};

namespace {
// Runs during static initialization. The definitions are constinit, so they are complete by then.
// Because of the &&, the double class is added only if adding the float class returned true.
[[maybe_unused]] const bool registered =
    AddValueType(Plane3fScriptClass) && AddValueType(Plane3dScriptClass);
}  // namespace

}  // namespace QOR
