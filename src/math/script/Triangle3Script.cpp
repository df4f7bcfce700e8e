// The triangle script classes QOR.Triangle3f and QOR.Triangle3d, and their vertex proxies
// (t.V in a script, a QOR.Triangle3f.Vertices) through which t.V[2] = v writes a vertex of t
// itself. A triangle has no assignable fields: its vertices are written through the proxy.
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

// The block of a Vertices proxy: the address of its triangle's block, which the proxy keeps
// alive.
template <class Real> struct Triangle3Vertices {
    Triangle3<Real>* triangle;
};

}  // namespace

extern const ScriptClassDefinition Triangle3fVerticesScriptClass;
extern const ScriptClassDefinition Triangle3dVerticesScriptClass;
template <> inline const ScriptClassDefinition& ScriptClassOf<Triangle3Vertices<float>>()
{
    return Triangle3fVerticesScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Triangle3Vertices<double>>()
{
    return Triangle3dVerticesScriptClass;
}

namespace {

template <class Real> using T3 = Triangle3<Real>;

template <class Real> std::string Text(const T3<Real>& t)
{
    return ScriptFormat("QOR.%s(%s,%s,%s)", ScriptClassOf<T3<Real>>().name,
                        VectorText(t.V[0]).c_str(), VectorText(t.V[1]).c_str(),
                        VectorText(t.V[2]).c_str());
}

template <class Real> int Vertices(lua_State* L, T3<Real>& self)
{
    ScriptValue<Triangle3Vertices<Real>>::PushProxy(L, Triangle3Vertices<Real>{&self}, 1);
    return 1;
}

template <class Real> int Index(lua_State* L, T3<Real>& self)
{
    return IndexProperties<T3<Real>>(L, self, "Triangle3", {{"V", &Vertices<Real>}});
}

template <class Real> int ToString(lua_State* L, T3<Real>& self)
{
    return PushText(L, Text(self));
}

template <class Real> int Concat(lua_State* L, T3<Real>& self, InstanceSide side)
{
    return ConcatInstanceText(L, Text(self), side,
                              "Invalid call to Triangle3 concatenation: neighbour is not a string (%s)");
}

template <class Real> int DistanceTo(lua_State* L, T3<Real>& self)
{
    const Vector3<Real>* p = ToVector<Real>(L, 2);
    if (!p)
        return ScriptErrorf(L,
                            "Invalid call to Triangle3.DistanceTo(point): point is not a Vector3 "
                            "(%s)",
                            ScriptTypeName(L, 2));
    lua_pushnumber(L, static_cast<double>(self.DistanceTo(*p)));
    return 1;
}

template <class Real> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n == 0) {
        ScriptValue<T3<Real>>::PushToLua(L, T3<Real>());
        return 1;
    }
    if (n == 1) {
        if (const T3<Real>* t = ScriptValue<T3<Real>>::FromLua(L, 1)) {
            ScriptValue<T3<Real>>::PushToLua(L, *t);
            return 1;
        }
    } else if (n == 3) {
        Vector3<Real> v[3];
        if (ToVectors(L, 1, 3, v)) {
            ScriptValue<T3<Real>>::PushToLua(L, T3<Real>(v[0], v[1], v[2]));
            return 1;
        }
    }
    return ScriptErrorf(L,
                        "Invalid call to Triangle3(%d parameters): either Triangle3() or "
                        "Triangle3(triangle) or Triangle3(p1,p2,p3)",
                        n);
}

template <class Real> constexpr ScriptMethod METHODS[] = {
    Method<&Index<Real>>("__index"),
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&DistanceTo<Real>>("DistanceTo"),
    END_OF_METHODS,
};

// ---- The Vertices proxy ------------------------------------------------------------------

template <class Real> int VertexIndex(lua_State* L, Triangle3Vertices<Real>& self)
{
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L,
                            "Invalid call to Triangle3.Vertices[index]: index is not a number (%s)",
                            ScriptTypeName(L, 2));
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 3)
        return ScriptErrorf(L,
                            "Invalid call to Triangle3.Vertices[index]: index %d out of range 1-3 "
                            "(or not an integer)",
                            i);
    return PushVector(L, self.triangle->V[i - 1]);
}

template <class Real> int VertexNewIndex(lua_State* L, Triangle3Vertices<Real>& self)
{
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L,
                            "Invalid call to Triangle3.Vertices[newindex]: index is not a number "
                            "(%s)",
                            ScriptTypeName(L, 2));
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 3)
        return ScriptErrorf(L,
                            "Invalid call to Triangle3.Vertices[newindex]: index %d out of range "
                            "1-3 (or not an integer)",
                            i);
    const Vector3<Real>* v = ToVector<Real>(L, 3);
    if (!v)
        return ScriptErrorf(L,
                            "Invalid call to Triangle3.Vertices[newindex]: value is not a Vector3 "
                            "(%s)",
                            ScriptTypeName(L, 3));
    self.triangle->V[i - 1] = *v;
    return 0;
}

template <class Real> constexpr ScriptMethod VERTEX_METHODS[] = {
    Method<&VertexIndex<Real>>("__index"),
    Method<&VertexNewIndex<Real>>("__newindex"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Triangle3fScriptClass{"Triangle3f", sizeof(Triangle3f),
                                                  METHODS<float>, &Construct<float>};
constinit const ScriptClassDefinition Triangle3dScriptClass{"Triangle3d", sizeof(Triangle3d),
                                                  METHODS<double>, &Construct<double>};
constinit const ScriptClassDefinition Triangle3fVerticesScriptClass{
    "Triangle3f.Vertices", sizeof(Triangle3Vertices<float>), VERTEX_METHODS<float>, nullptr,
    nullptr, &Triangle3fScriptClass};
constinit const ScriptClassDefinition Triangle3dVerticesScriptClass{
    "Triangle3d.Vertices", sizeof(Triangle3Vertices<double>), VERTEX_METHODS<double>, nullptr,
    nullptr, &Triangle3dScriptClass};

namespace {
[[maybe_unused]] const bool registered = AddValueType(Triangle3fScriptClass) &&
                                         AddValueType(Triangle3fVerticesScriptClass) &&
                                         AddValueType(Triangle3dScriptClass) &&
                                         AddValueType(Triangle3dVerticesScriptClass);
}  // namespace

}  // namespace QOR
