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
    // Points into the script's own block and not to a copy, so a write through the proxy changes
    // the box the script holds.
    Box3<Real>* box;
    bool isAxis;
};

}  // namespace

// Declared ahead of their definitions because the specialisations below return them, and those
// must be visible before Box3Script first uses the proxy's class. The unnamed namespace is closed
// for this, since ScriptClassOf can only be specialised in QOR itself.
extern const ScriptClassDefinition Box3fAxisExtentScriptClass;
extern const ScriptClassDefinition Box3dAxisExtentScriptClass;
template <> inline const ScriptClassDefinition& ScriptClassOf<Box3AxisExtent<float>>() {
    return Box3fAxisExtentScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Box3AxisExtent<double>>() {
    return Box3dAxisExtentScriptClass;
}

namespace {

// The base receives this class as a template argument and combines with the pieces defined here:
// the text, the property list, the accepted forms and Build. NewIndex, ToString, Concat and
// Construct, named in the method table below, are inherited from it.
template <class Real> struct Box3Script : PrimitiveClass<Box3Script<Real>, Box3<Real>> {
    using B3 = Box3<Real>;
    using Proxy = Box3AxisExtent<Real>;

    // Writes center, axes and extents in the order in which Build takes them. Each vector brings
    // its own trailing comma, so the extents can follow directly.
    static std::string Text(lua_State* L, const B3& b) {
        std::string text = ScriptFormat("QOR.%s(", ScriptClassOf<B3>().name);
        text += VectorText(L, b.Center) + ",";
        for (const Vector3<Real>& axis : b.Axis) text += VectorText(L, axis) + ",";
        text += ScriptFormat("%.6f,%.6f,%.6f)", static_cast<double>(b.Extent[0]),
                             static_cast<double>(b.Extent[1]), static_cast<double>(b.Extent[2]));
        return text;
    }

    static int AxisProxy(lua_State* L, B3& self) {
        // The proxy holds only the address of the box, so the box must outlive it; the final 1 is
        // the stack slot of the box, which the proxy has to keep alive.
        ScriptValue<Proxy>::PushProxy(L, Proxy{&self, true}, 1);
        return 1;
    }

    static int ExtentProxy(lua_State* L, B3& self) {
        // Same proxy type as for the axes; the false makes its elements numbers instead of
        // vectors.
        ScriptValue<Proxy>::PushProxy(L, Proxy{&self, false}, 1);
        return 1;
    }

    // Only Center is assignable; Axis and Extent read as proxies.
    static constexpr Property<B3> PROPERTIES[] = {{"Center", &Center<B3>}};
    // Index searches this list and not PROPERTIES. A script's b.Axis[2] = v therefore first reads
    // b.Axis, which yields a proxy, and then assigns to element 2 of that proxy.
    static constexpr Property<B3> READABLE[] = {
        {"Center", &Center<B3>}, {"Axis", &AxisProxy}, {"Extent", &ExtentProxy}};
    static int Index(lua_State* L, B3& self) { return IndexProperties<B3>(L, self, READABLE); }

    // A table of the eight corners at keys 1 to 8, kept whole for as long as the script
    // holds it.
    static int ComputeVertices(lua_State* L, B3& self) {
        Vector3<Real> corners[8];
        self.ComputeVertices(corners);
        lua_createtable(L, 8, 0);
        // The absolute position is kept because each push moves the table relative to the top of
        // the stack.
        const int table = lua_gettop(L);
        for (int i = 0; i < 8; ++i) {
            PushVector(L, corners[i]);
            // Storing pops the vector again; corners[0] goes to key 1 and corners[7] to key 8.
            lua_rawseti(L, table, i + 1);
        }
        // Drops whatever may still lie above the table, so that the table is the one result.
        lua_settop(L, table);
        return 1;
    }

    static int TransformBy(lua_State* L, B3& self) {
        const Matrix3<Real>* m = ScriptValue<Matrix3<Real>>::FromLua(L, 2);
        const Vector3<Real>* t = ToVector<Real>(L, 3);
        // Both pointers are null when their argument has the wrong type, so this test must come
        // before they are dereferenced. The matrix and vector must have the box's precision.
        if (!m || !t || !IsScriptNumber(L, 4))
            return ScriptErrorf(L,
                                "Invalid call to Box3.TransformBy(matrix,vector,scale): one or "
                                "more parameters do not correspond (%s,%s,%s)",
                                ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
        ScriptValue<B3>::PushToLua(L, self.TransformBy(*m, *t, ToReal<Real>(L, 4)));
        return 1;
    }

    // b:_Axis(i) reads axis i (1 to 3); b:_Axis(i, v) writes it. With two or more arguments
    // the second is the value, nil included.
    static int Axis(lua_State* L, B3& self) {
        int i = 0, result = 0;
        // On success i is already zero-based: b:_Axis(3) gives 2. On refusal, result holds what
        // the method has to return.
        if (!ReadElementIndex(
                L, 3, [] { return "Invalid call to Box3.Axis:  "; }, "is out of range", i, result))
            return result;
        // The box and the index fill two slots, so b:_Axis(2) reads, while b:_Axis(2, v) has three
        // and writes.
        if (lua_gettop(L) < 3) return PushVector(L, self.Axis[i]);
        const Vector3<Real>* v = ToVector<Real>(L, 3);
        if (!v)
            return ScriptError(L,
                               "Invalid call to Box3.Axis(index,vector): vector is not a Vector3");
        // The components are copied as given, without scaling to unit length; changing v
        // afterwards does not affect the box.
        self.Axis[i] = *v;
        return 0;
    }

    static int Extent(lua_State* L, B3& self) {
        int i = 0, result = 0;
        if (!ReadElementIndex(
                L, 3, [] { return "Invalid call to Box3.Extent:  "; }, "is out of range", i,
                result))
            return result;
        if (lua_gettop(L) < 3) {
            lua_pushnumber(L, static_cast<double>(self.Extent[i]));
            return 1;
        }
        if (!IsScriptNumber(L, 3))
            return ScriptError(L,
                               "Invalid call to Box3.Extent(index,value): value is not a number");
        // In the float class a value is rounded when stored: after b:_Extent(1, 0.1), b:_Extent(1)
        // returns about 0.1000000015.
        self.Extent[i] = ToReal<Real>(L, 3);
        return 0;
    }

    // Has to stay in step with Build, which reads seven arguments in this order.
    static constexpr const char* FORMS[] = {"center,axis1,axis2,axis3,extent1,extent2,extent3"};
    // Signals failure by leaving box empty. The count is tested first, so the later tests look
    // only at slots that exist; slots 1 to 4 become the center and the axes, slots 5 to 7 the
    // extents.
    static void Build(lua_State* L, int n, std::optional<B3>& box) {
        Vector3<Real> v[4];
        if (n == 7 && ToVectors(L, 1, 4, v) && IsScriptNumber(L, 5) && IsScriptNumber(L, 6) &&
            IsScriptNumber(L, 7))
            box.emplace(v[0], v[1], v[2], v[3], ToReal<Real>(L, 5), ToReal<Real>(L, 6),
                        ToReal<Real>(L, 7));
    }

    // ---- The AxisExtent proxy ------------------------------------------------------------

    static int AxisExtentIndex(lua_State* L, Proxy& self) {
        int i = 0, result = 0;
        if (!ReadElementIndex(
                L, 3, [] { return "Invalid call to Box3.AxisExtent[index]: "; }, "out of range", i,
                result))
            return result;
        // The box is read at the moment of indexing, so a proxy kept in a script variable shows
        // later changes to its box.
        if (self.isAxis) return PushVector(L, self.box->Axis[i]);
        lua_pushnumber(L, static_cast<double>(self.box->Extent[i]));
        return 1;
    }

    // For b.Axis[2] = v the proxy is in slot 1, the key 2 in slot 2 and v in slot 3, so
    // box->Axis[1] is written. Index and value are both checked before the box is touched.
    static int AxisExtentNewIndex(lua_State* L, Proxy& self) {
        int i = 0, result = 0;
        if (!ReadElementIndex(
                L, 3, [] { return "Invalid call to Box3.AxisExtent[newindex]: "; }, "out of range",
                i, result))
            return result;
        if (self.isAxis) {
            const Vector3<Real>* v = ToVector<Real>(L, 3);
            if (!v)
                return ScriptErrorf(L,
                                    "Invalid call to Box3.AxisExtent[newindex]: value is not a "
                                    "Vector3 (%s)",
                                    ScriptTypeName(L, 3));
            self.box->Axis[i] = *v;
            return 0;
        }
        // Reached only by the extents proxy, whose elements take numbers; the axes branch has
        // returned by now.
        if (!IsScriptNumber(L, 3))
            return ScriptErrorf(L,
                                "Invalid call to Box3.AxisExtent[newindex]: value is not a number "
                                "(%s)",
                                ScriptTypeName(L, 3));
        self.box->Extent[i] = ToReal<Real>(L, 3);
        return 0;
    }
};

template <class Real> using Script = Box3Script<Real>;

// Center<Box3<Real>> serves twice, as the method _Center here and as the property Center in the
// lists above.
template <class Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),
    Method<&Script<Real>::NewIndex>("__newindex"),
    Method<&Script<Real>::ToString>("__tostring"),
    Method<&Script<Real>::Concat>("__concat"),
    Method<&Script<Real>::ComputeVertices>("ComputeVertices"),
    Method<&Script<Real>::TransformBy>("TransformBy"),
    Method<&Center<Box3<Real>>>("_Center"),
    Method<&Script<Real>::Axis>("_Axis"),
    Method<&Script<Real>::Extent>("_Extent"),
    END_OF_METHODS,
};

// Proxies offer element access and nothing else; they have no named methods and no text form.
template <class Real>
constexpr ScriptMethod AXIS_EXTENT_METHODS[] = {
    Method<&Script<Real>::AxisExtentIndex>("__index"),
    Method<&Script<Real>::AxisExtentNewIndex>("__newindex"),
    END_OF_METHODS,
};

}  // namespace

// Gives no copy or destroy function, unlike a class whose values own memory.
constinit const ScriptClassDefinition Box3fScriptClass{"Box3f", sizeof(Box3f), METHODS<float>,
                                                       &Script<float>::Construct};
constinit const ScriptClassDefinition Box3dScriptClass{"Box3d", sizeof(Box3d), METHODS<double>,
                                                       &Script<double>::Construct};
// The null constructor means that scripts obtain proxies only through b.Axis and b.Extent. The
// last entry ties the proxy class to Box3f.
constinit const ScriptClassDefinition Box3fAxisExtentScriptClass{
    "Box3f.AxisExtent", sizeof(Box3AxisExtent<float>), AXIS_EXTENT_METHODS<float>, nullptr, nullptr,
    &Box3fScriptClass};
constinit const ScriptClassDefinition Box3dAxisExtentScriptClass{"Box3d.AxisExtent",
                                                                 sizeof(Box3AxisExtent<double>),
                                                                 AXIS_EXTENT_METHODS<double>,
                                                                 nullptr,
                                                                 nullptr,
                                                                 &Box3dScriptClass};

namespace {
// Each box class is added before the proxy class that refers to it, and the first addition to
// return false stops the rest.
[[maybe_unused]] const bool registered =
    AddValueType(Box3fScriptClass) && AddValueType(Box3fAxisExtentScriptClass) &&
    AddValueType(Box3dScriptClass) && AddValueType(Box3dAxisExtentScriptClass);
}  // namespace

}  // namespace QOR
