// The triangle script classes QOR.Triangle3f and QOR.Triangle3d, and their vertex proxies
// (t.V in a script, a QOR.Triangle3f.Vertices) through which t.V[2] = v writes a vertex of t
// itself. A triangle has no assignable fields: its vertices are written through the proxy.
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

// The block of a Vertices proxy: the address of its triangle's block, which the proxy keeps
// alive.
template <class Real> struct Triangle3Vertices { Triangle3<Real>* triangle; };

}  // namespace

// Declared ahead of their definitions at the end, because the specialisations below need the
// names. The extern also gives these constants external linkage, which a const at namespace scope
// would otherwise lack.
extern const ScriptClassDefinition Triangle3fVerticesScriptClass;
extern const ScriptClassDefinition Triangle3dVerticesScriptClass;
// Ties the proxy type to its definition. The specialisation must be seen before ScriptClassOf is
// first used for this type, so it stands ahead of Triangle3Script.
template <> inline const ScriptClassDefinition& ScriptClassOf<Triangle3Vertices<float>>() {
    return Triangle3fVerticesScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Triangle3Vertices<double>>() {
    return Triangle3dVerticesScriptClass;
}

namespace {

// Supplies the parts that are special to a triangle: its text, its property, its constructor form
// and its vertex proxy. Index, ToString, Concat, DistanceTo and Construct, which the tables below
// name, are inherited from PrimitiveClass.
template <class Real>
struct Triangle3Script : PrimitiveClass<Triangle3Script<Real>, Triangle3<Real>> {
    using T3 = Triangle3<Real>;
    using Proxy = Triangle3Vertices<Real>;

    static std::string Text(lua_State* L, const T3& t) {
        return ScriptFormat("QOR.%s(%s,%s,%s)", ScriptClassOf<T3>().name,
                            VectorText(L, t.V[0]).c_str(), VectorText(L, t.V[1]).c_str(),
                            VectorText(L, t.V[2]).c_str());
    }

    static int Vertices(lua_State* L, T3& self) {
        // The proxy stores the address of the triangle's own block, and the 1 is the stack index
        // of that triangle. PushScriptProxy ties the proxy to the value at that index, so another
        // index would keep the wrong object alive.
        ScriptValue<Proxy>::PushProxy(L, Proxy{&self}, 1);
        return 1;
    }
    static constexpr Property<T3> PROPERTIES[] = {{"V", &Vertices}};

    static constexpr const char* FORMS[] = {"p1,p2,p3"};
    static void Build(lua_State* L, int n, std::optional<T3>& triangle) {
        Vector3<Real> v[3];
        // The count is tested first, so ToVectors reads only arguments that are there. In any
        // other case the optional stays empty, which marks the call as matching no form.
        if (n == 3 && ToVectors(L, 1, 3, v)) triangle.emplace(v[0], v[1], v[2]);
    }

    // ---- The Vertices proxy --------------------------------------------------------------

    static int VertexIndex(lua_State* L, Proxy& self) {
        int i = 0, result = 0;
        // On success i is used directly as an index into V, so it must lie in 0 to 2. On refusal,
        // result is what the function has to return.
        if (!ReadElementIndex(
                L, 3, [] { return "Invalid call to Triangle3.Vertices[index]: "; }, "out of range",
                i, result))
            return result;
        return PushVector(L, self.triangle->V[i]);
    }

    static int VertexNewIndex(lua_State* L, Proxy& self) {
        int i = 0, result = 0;
        if (!ReadElementIndex(
                L, 3, [] { return "Invalid call to Triangle3.Vertices[newindex]: "; },
                "out of range", i, result))
            return result;
        const Vector3<Real>* v = ToVector<Real>(L, 3);
        if (!v)
            return ScriptErrorf(L,
                                "Invalid call to Triangle3.Vertices[newindex]: value is not a "
                                "Vector3 (%s)",
                                ScriptTypeName(L, 3));
        // Reached only after both the index and the value have been accepted, so a refused
        // assignment leaves the triangle unchanged.
        self.triangle->V[i] = *v;
        return 0;
    }
};

template <class Real> using Script = Triangle3Script<Real>;

template <class Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),
    Method<&Script<Real>::ToString>("__tostring"),
    Method<&Script<Real>::Concat>("__concat"),
    Method<&Script<Real>::DistanceTo>("DistanceTo"),
    END_OF_METHODS,
};

// Without a __tostring here, registration adds the default one. It adds no __concat, because the
// class has an owner.
template <class Real>
constexpr ScriptMethod VERTEX_METHODS[] = {
    Method<&Script<Real>::VertexIndex>("__index"),
    Method<&Script<Real>::VertexNewIndex>("__newindex"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Triangle3fScriptClass{
    "Triangle3f", sizeof(Triangle3f), METHODS<float>, &Script<float>::Construct};
constinit const ScriptClassDefinition Triangle3dScriptClass{
    "Triangle3d", sizeof(Triangle3d), METHODS<double>, &Script<double>::Construct};
// The name must be the owner's name, one dot and the member name, since MemberName cuts it by
// length. The first null means that scripts cannot construct a proxy themselves.
constinit const ScriptClassDefinition Triangle3fVerticesScriptClass{
    "Triangle3f.Vertices",
    sizeof(Triangle3Vertices<float>),
    VERTEX_METHODS<float>,
    nullptr,
    nullptr,
    &Triangle3fScriptClass};
constinit const ScriptClassDefinition Triangle3dVerticesScriptClass{
    "Triangle3d.Vertices",
    sizeof(Triangle3Vertices<double>),
    VERTEX_METHODS<double>,
    nullptr,
    nullptr,
    &Triangle3dScriptClass};

namespace {
// Runs when the program's static objects are initialised. AddValueType returns true in each case,
// so the && chain reaches all four definitions.
[[maybe_unused]] const bool registered =
    AddValueType(Triangle3fScriptClass) && AddValueType(Triangle3fVerticesScriptClass) &&
    AddValueType(Triangle3dScriptClass) && AddValueType(Triangle3dVerticesScriptClass);
}  // namespace

}  // namespace QOR
