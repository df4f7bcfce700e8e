// The oriented-box script classes QOR.Box3f and QOR.Box3d, and their axis and extent proxies
// (b.Axis and b.Extent in a script, each a QOR.Box3f.AxisExtent) through which b.Axis[2] = v
// writes an axis of b itself. Center is a property; the axes and extents are reached by
// index through the proxies or through b:_Axis(i[, v]) and b:_Extent(i[, x]).
#include "math/script/Matrix3Script.h"
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

namespace {

using namespace PrimitiveScript;

// The block of an AxisExtent proxy: the address of its box's block, which the proxy keeps
// alive, and whether it stands for the axes (vectors) or the extents (numbers).
template <class Real> struct Box3AxisExtent {
    Box3<Real>* box;
    bool isAxis;
};

}  // namespace

extern const ScriptClassDefinition Box3fAxisExtentScriptClass;
extern const ScriptClassDefinition Box3dAxisExtentScriptClass;
template <> inline const ScriptClassDefinition& ScriptClassOf<Box3AxisExtent<float>>()
{
    return Box3fAxisExtentScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Box3AxisExtent<double>>()
{
    return Box3dAxisExtentScriptClass;
}

namespace {

template <class Real> using B3 = Box3<Real>;

template <class Real> std::string Text(const B3<Real>& b)
{
    std::string text = ScriptFormat("QOR.%s(", ScriptClassOf<B3<Real>>().name);
    text += VectorText(b.Center) + ",";
    for (const Vector3<Real>& axis : b.Axis)
        text += VectorText(axis) + ",";
    text += ScriptFormat("%.6f,%.6f,%.6f)", static_cast<double>(b.Extent[0]),
                         static_cast<double>(b.Extent[1]), static_cast<double>(b.Extent[2]));
    return text;
}

template <class Real> int Center(lua_State* L, B3<Real>& self)
{
    return VectorMember(L, self.Center,
                        "Invalid call to Box3.Center = point: point is not a Vector3 (%s)");
}

template <class Real> int AxisProxy(lua_State* L, B3<Real>& self)
{
    ScriptValue<Box3AxisExtent<Real>>::PushProxy(L, Box3AxisExtent<Real>{&self, true}, 1);
    return 1;
}

template <class Real> int ExtentProxy(lua_State* L, B3<Real>& self)
{
    ScriptValue<Box3AxisExtent<Real>>::PushProxy(L, Box3AxisExtent<Real>{&self, false}, 1);
    return 1;
}

template <class Real> int Index(lua_State* L, B3<Real>& self)
{
    return IndexProperties<B3<Real>>(
        L, self, "Box3",
        {{"Center", &Center<Real>}, {"Axis", &AxisProxy<Real>}, {"Extent", &ExtentProxy<Real>}});
}

template <class Real> int NewIndex(lua_State* L, B3<Real>& self)
{
    return NewIndexProperties<B3<Real>>(L, self, "Box3", {{"Center", &Center<Real>}});
}

template <class Real> int ToString(lua_State* L, B3<Real>& self)
{
    return PushText(L, Text(self));
}

template <class Real> int Concat(lua_State* L, B3<Real>& self, InstanceSide side)
{
    return ConcatInstanceText(L, Text(self), side,
                              "Invalid call to Box3 concatenation: neighbour is not a string (%s)");
}

// A table of the eight corners at keys 1 to 8. It is weak: a corner that nothing else
// holds may leave it at a collection.
template <class Real> int ComputeVertices(lua_State* L, B3<Real>& self)
{
    Vector3<Real> corners[8];
    self.ComputeVertices(corners);
    lua_createtable(L, 8, 0);
    const int table = lua_gettop(L);
    for (int i = 0; i < 8; ++i) {
        PushVector(L, corners[i]);
        lua_rawseti(L, table, i + 1);
    }
    MakeWeakTable(L, table);
    lua_settop(L, table);
    return 1;
}

template <class Real> int TransformBy(lua_State* L, B3<Real>& self)
{
    const Matrix3<Real>* m = ScriptValue<Matrix3<Real>>::FromLua(L, 2);
    const Vector3<Real>* t = ToVector<Real>(L, 3);
    if (!m || !t || !IsScriptNumber(L, 4))
        return ScriptErrorf(L,
                            "Invalid call to Box3.TransformBy(matrix,vector,scale): one or more "
                            "parameters do not correspond (%s,%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
    ScriptValue<B3<Real>>::PushToLua(L, self.TransformBy(*m, *t, ToReal<Real>(L, 4)));
    return 1;
}

// b:_Axis(i) reads axis i (1 to 3); b:_Axis(i, v) writes it. With two or more arguments the
// second is the value, nil included.
template <class Real> int Axis(lua_State* L, B3<Real>& self)
{
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "Invalid call to Box3.Axis:  index is not a number (%s)",
                            ScriptTypeName(L, 2));
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 3)
        return ScriptErrorf(L,
                            "Invalid call to Box3.Axis:  index %d is out of range 1-3 (or not an "
                            "integer)",
                            i);
    if (lua_gettop(L) < 3)
        return PushVector(L, self.Axis[i - 1]);
    const Vector3<Real>* v = ToVector<Real>(L, 3);
    if (!v)
        return ScriptError(L, "Invalid call to Box3.Axis(index,vector): vector is not a Vector3");
    self.Axis[i - 1] = *v;
    return 0;
}

template <class Real> int Extent(lua_State* L, B3<Real>& self)
{
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "Invalid call to Box3.Extent:  index is not a number (%s)",
                            ScriptTypeName(L, 2));
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 3)
        return ScriptErrorf(L,
                            "Invalid call to Box3.Extent:  index %d is out of range 1-3 (or not "
                            "an integer)",
                            i);
    if (lua_gettop(L) < 3) {
        lua_pushnumber(L, static_cast<double>(self.Extent[i - 1]));
        return 1;
    }
    if (!IsScriptNumber(L, 3))
        return ScriptError(L, "Invalid call to Box3.Extent(index,value): value is not a number");
    self.Extent[i - 1] = ToReal<Real>(L, 3);
    return 0;
}

template <class Real> int Construct(lua_State* L)
{
    const int n = lua_gettop(L);
    std::optional<B3<Real>> box;
    if (n == 0) {
        box.emplace();
    } else if (n == 1) {
        if (const B3<Real>* b = ScriptValue<B3<Real>>::FromLua(L, 1))
            box = *b;
    } else if (n == 7) {
        Vector3<Real> v[4];
        if (ToVectors(L, 1, 4, v) && IsScriptNumber(L, 5) && IsScriptNumber(L, 6) &&
            IsScriptNumber(L, 7))
            box.emplace(v[0], v[1], v[2], v[3], ToReal<Real>(L, 5), ToReal<Real>(L, 6),
                        ToReal<Real>(L, 7));
    }
    if (!box)
        return ScriptErrorf(L,
                            "Invalid call to Box3(%d parameters): either Box3() or Box3(box) or "
                            "Box3(center,axis1,axis2,axis3,extent1,extent2,extent3)",
                            n);
    ScriptValue<B3<Real>>::PushToLua(L, *box);
    return 1;
}

template <class Real> constexpr ScriptMethod METHODS[] = {
    Method<&Index<Real>>("__index"),
    Method<&NewIndex<Real>>("__newindex"),
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&ComputeVertices<Real>>("ComputeVertices"),
    Method<&TransformBy<Real>>("TransformBy"),
    Method<&Center<Real>>("_Center"),
    Method<&Axis<Real>>("_Axis"),
    Method<&Extent<Real>>("_Extent"),
    END_OF_METHODS,
};

// ---- The AxisExtent proxy ----------------------------------------------------------------

template <class Real> int AxisExtentIndex(lua_State* L, Box3AxisExtent<Real>& self)
{
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "Invalid call to Box3.AxisExtent[index]: index is not a number (%s)",
                            ScriptTypeName(L, 2));
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 3)
        return ScriptErrorf(L,
                            "Invalid call to Box3.AxisExtent[index]: index %d out of range 1-3 "
                            "(or not an integer)",
                            i);
    if (self.isAxis)
        return PushVector(L, self.box->Axis[i - 1]);
    lua_pushnumber(L, static_cast<double>(self.box->Extent[i - 1]));
    return 1;
}

template <class Real> int AxisExtentNewIndex(lua_State* L, Box3AxisExtent<Real>& self)
{
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L,
                            "Invalid call to Box3.AxisExtent[newindex]: index is not a number (%s)",
                            ScriptTypeName(L, 2));
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 3)
        return ScriptErrorf(L,
                            "Invalid call to Box3.AxisExtent[newindex]: index %d out of range 1-3 "
                            "(or not an integer)",
                            i);
    if (self.isAxis) {
        const Vector3<Real>* v = ToVector<Real>(L, 3);
        if (!v)
            return ScriptErrorf(L,
                                "Invalid call to Box3.AxisExtent[newindex]: value is not a Vector3 "
                                "(%s)",
                                ScriptTypeName(L, 3));
        self.box->Axis[i - 1] = *v;
        return 0;
    }
    if (!IsScriptNumber(L, 3))
        return ScriptErrorf(L,
                            "Invalid call to Box3.AxisExtent[newindex]: value is not a number (%s)",
                            ScriptTypeName(L, 3));
    self.box->Extent[i - 1] = ToReal<Real>(L, 3);
    return 0;
}

template <class Real> constexpr ScriptMethod AXIS_EXTENT_METHODS[] = {
    Method<&AxisExtentIndex<Real>>("__index"),
    Method<&AxisExtentNewIndex<Real>>("__newindex"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Box3fScriptClass{"Box3f", sizeof(Box3f), METHODS<float>,
                                                       &Construct<float>};
constinit const ScriptClassDefinition Box3dScriptClass{"Box3d", sizeof(Box3d), METHODS<double>,
                                                       &Construct<double>};
constinit const ScriptClassDefinition Box3fAxisExtentScriptClass{
    "Box3f.AxisExtent", sizeof(Box3AxisExtent<float>), AXIS_EXTENT_METHODS<float>, nullptr,
    nullptr, &Box3fScriptClass};
constinit const ScriptClassDefinition Box3dAxisExtentScriptClass{
    "Box3d.AxisExtent", sizeof(Box3AxisExtent<double>), AXIS_EXTENT_METHODS<double>, nullptr,
    nullptr, &Box3dScriptClass};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Box3fScriptClass) && AddValueType(Box3fAxisExtentScriptClass) &&
    AddValueType(Box3dScriptClass) && AddValueType(Box3dAxisExtentScriptClass);
}  // namespace

}  // namespace QOR
