// QOR.Vector2f and QOR.Vector2d: two-component vectors as script values, always copied.
// Components are read and written by index (v[1], v[2]); names index the class table
// (v:Length(), v.ZERO). Refused arguments follow the error convention (nil and the
// message); the float class rounds every number it stores to float.
#include "math/script/Vector2Script.h"

#include "math/Matrix2.h"

#include <type_traits>

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

template <typename Real> using Vector = Vector2<Real>;
template <typename Real> using Script = ScriptValue<Vector<Real>>;

template <typename Real> const char* ClassName()
{
    return ScriptClassOf<Vector<Real>>().name;
}

// The matrix whose rows this vector multiplies: its script class is written elsewhere, so
// it is found by registry name.
template <typename Real> const char* MatrixName()
{
    return std::is_same_v<Real, float> ? "Matrix2f" : "Matrix2d";
}

template <typename Real> Real ToReal(lua_State* L, int index)
{
    return static_cast<Real>(lua_tonumber(L, index));
}

template <typename Real> std::string Text(const Vector<Real>& v)
{
    return ScriptFormat("QOR.%s(%.6f,%.6f)", ClassName<Real>(), static_cast<double>(v.x),
                        static_cast<double>(v.y));
}

template <typename Real> int PushNumber(lua_State* L, Real value)
{
    lua_pushnumber(L, static_cast<lua_Number>(value));
    return 1;
}

template <typename Real> int Construct(lua_State* L)
{
    const int count = lua_gettop(L);
    if (count == 0) {
        Script<Real>::PushToLua(L, Vector<Real>());
        return 1;
    }
    if (count == 2 && IsScriptNumber(L, 1) && IsScriptNumber(L, 2)) {
        Script<Real>::PushToLua(L, Vector<Real>(ToReal<Real>(L, 1), ToReal<Real>(L, 2)));
        return 1;
    }
    if (count == 1) {
        if (const Vector<Real>* v = Script<Real>::FromLua(L, 1)) {
            Script<Real>::PushToLua(L, *v);
            return 1;
        }
    }
    return ScriptErrorf(L,
                        "Invalid call to Vector2(%d parameters): either Vector2() or Vector2(x,y) or Vector2(vector)",
                        count);
}

template <typename Real> int Index(lua_State* L, Vector<Real>& v)
{
    if (IsScriptNumber(L, 2)) {
        const int i = ScriptToInt(L, 2);
        if (i < 1 || i > 2)
            return ScriptErrorf(L, "Invalid call to Vector2[index %d]: index out of range 1-2 (or not an integer)", i);
        return PushNumber(L, v[i - 1]);
    }
    if (lua_type(L, 2) == LUA_TSTRING)
        return IndexClassTable(L, ScriptClassOf<Vector<Real>>(), 2);
    return ScriptErrorf(L, "Invalid call to Vector2[index]: index is not a number (%s)", ScriptTypeName(L, 2));
}

template <typename Real> int NewIndex(lua_State* L, Vector<Real>& v)
{
    const int i = ScriptToInt(L, 2);
    if (i < 1 || i > 2)
        return ScriptErrorf(L, "Invalid call to Vector2[newindex %d]: index out of range 1-2 (or not an integer)", i);
    if (!IsScriptNumber(L, 3))
        return ScriptErrorf(L, "Invalid call to Vector2[newindex %d]: value is not a number (%s)", i,
                            ScriptTypeName(L, 3));
    v[i - 1] = ToReal<Real>(L, 3);
    return 0;
}

template <typename Real> int ToString(lua_State* L, Vector<Real>& v)
{
    const std::string text = Text(v);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

template <typename Real> int Concat(lua_State* L, Vector<Real>& v, InstanceSide side)
{
    return ConcatInstanceText(L, Text(v), side,
                              "Invalid call to Vector2 concatenation: neighbour is not a string (%s)");
}

template <typename Real> int Equal(lua_State* L, Vector<Real>& v)
{
    lua_pushboolean(L, v == Script<Real>::Check(L, 2));
    return 1;
}

template <typename Real> int Less(lua_State* L, Vector<Real>& v)
{
    lua_pushboolean(L, v < Script<Real>::Check(L, 2));
    return 1;
}

template <typename Real> int LessEqual(lua_State* L, Vector<Real>& v)
{
    lua_pushboolean(L, v <= Script<Real>::Check(L, 2));
    return 1;
}

// A number on the left of + or - applies to every component: 2 - v is (2 - x, 2 - y).
// A number on the right is refused, as a vector operand is expected there.
template <typename Real> int Add(lua_State* L, Vector<Real>& v, InstanceSide side)
{
    if (const Vector<Real>* other = Script<Real>::FromLua(L, 2)) {
        Script<Real>::PushToLua(L, v + *other);
        return 1;
    }
    if (side == InstanceSide::Right && IsScriptNumber(L, 2)) {
        const Real s = ToReal<Real>(L, 2);
        Script<Real>::PushToLua(L, Vector<Real>(s + v.x, s + v.y));
        return 1;
    }
    return ScriptErrorf(L, "Invalid call to Vector2 + op: op is not a vector (%s)", ScriptTypeName(L, 2));
}

template <typename Real> int Subtract(lua_State* L, Vector<Real>& v, InstanceSide side)
{
    if (const Vector<Real>* other = Script<Real>::FromLua(L, 2)) {
        Script<Real>::PushToLua(L, v - *other);
        return 1;
    }
    if (side == InstanceSide::Right && IsScriptNumber(L, 2)) {
        const Real s = ToReal<Real>(L, 2);
        Script<Real>::PushToLua(L, Vector<Real>(s - v.x, s - v.y));
        return 1;
    }
    return ScriptErrorf(L, "Invalid call to Vector2 - op: op is not a vector (%s)", ScriptTypeName(L, 2));
}

// v * s and s * v scale; v * m is the row vector times the matrix (m * v is the matrix
// class's own operator, since Lua asks the left operand first).
template <typename Real> int Multiply(lua_State* L, Vector<Real>& v, InstanceSide side)
{
    if (IsScriptNumber(L, 2)) {
        Script<Real>::PushToLua(L, v * ToReal<Real>(L, 2));
        return 1;
    }
    if (side == InstanceSide::Left) {
        if (const auto* m = FromLuaByName<Matrix2<Real>>(L, 2, MatrixName<Real>())) {
            Script<Real>::PushToLua(L, v * *m);
            return 1;
        }
    }
    return ScriptErrorf(L, "Invalid call to Vector2 * op: op is not a number nor matrix (%s)",
                        ScriptTypeName(L, 2));
}

// s / v divides the number by every component; a zero component gives the largest finite
// value there, as a zero divisor does in v / s.
template <typename Real> int Divide(lua_State* L, Vector<Real>& v, InstanceSide side)
{
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "Invalid call to Vector2 / op: op is not a number (%s)", ScriptTypeName(L, 2));
    const Real s = ToReal<Real>(L, 2);
    if (side == InstanceSide::Left) {
        Script<Real>::PushToLua(L, v / s);
        return 1;
    }
    const auto quotient = [s](Real c) { return c == Real(0) ? Math<Real>::MAX_REAL : s / c; };
    Script<Real>::PushToLua(L, Vector<Real>(quotient(v.x), quotient(v.y)));
    return 1;
}

template <typename Real> int Negate(lua_State* L, Vector<Real>& v)
{
    Script<Real>::PushToLua(L, -v);
    return 1;
}

template <typename Real> int Length(lua_State* L, Vector<Real>& v)
{
    return PushNumber(L, v.Length());
}

template <typename Real> int SquaredLength(lua_State* L, Vector<Real>& v)
{
    return PushNumber(L, v.SquaredLength());
}

template <typename Real> int Dot(lua_State* L, Vector<Real>& v)
{
    const Vector<Real>* other = Script<Real>::FromLua(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to Vector2.Dot(op): op is not a vector (%s)", ScriptTypeName(L, 2));
    return PushNumber(L, v.Dot(*other));
}

template <typename Real> int Normalize(lua_State* L, Vector<Real>& v)
{
    return PushNumber(L, v.Normalize());
}

template <typename Real> int Perp(lua_State* L, Vector<Real>& v)
{
    Script<Real>::PushToLua(L, v.Perp());
    return 1;
}

template <typename Real> int UnitPerp(lua_State* L, Vector<Real>& v)
{
    Script<Real>::PushToLua(L, v.UnitPerp());
    return 1;
}

template <typename Real> int DotPerp(lua_State* L, Vector<Real>& v)
{
    const Vector<Real>* other = Script<Real>::FromLua(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to Vector2.DotPerp(op): op is not a vector (%s)", ScriptTypeName(L, 2));
    return PushNumber(L, v.DotPerp(*other));
}

template <typename Real> int X(lua_State* L, Vector<Real>& v)
{
    return PushNumber(L, v.x);
}

template <typename Real> int Y(lua_State* L, Vector<Real>& v)
{
    return PushNumber(L, v.y);
}

template <typename Real> void AddConstants(lua_State* L, int classTable)
{
    Script<Real>::SetConstant(L, classTable, "ZERO", Vector<Real>::ZERO);
    Script<Real>::SetConstant(L, classTable, "UNIT_X", Vector<Real>::UNIT_X);
    Script<Real>::SetConstant(L, classTable, "UNIT_Y", Vector<Real>::UNIT_Y);
}

template <typename Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Index<Real>>("__index"),
    Method<&NewIndex<Real>>("__newindex"),
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&Equal<Real>>("__eq"),
    Method<&Less<Real>>("__lt"),
    Method<&LessEqual<Real>>("__le"),
    Method<&Add<Real>>("__add"),
    Method<&Subtract<Real>>("__sub"),
    Method<&Multiply<Real>>("__mul"),
    Method<&Divide<Real>>("__div"),
    Method<&Negate<Real>>("__unm"),
    Method<&Dot<Real>>("__mod"),
    Method<&Length<Real>>("__len"),
    Method<&Length<Real>>("Length"),
    Method<&SquaredLength<Real>>("SquaredLength"),
    Method<&Dot<Real>>("Dot"),
    Method<&Normalize<Real>>("Normalize"),
    Method<&Perp<Real>>("Perp"),
    Method<&UnitPerp<Real>>("UnitPerp"),
    Method<&DotPerp<Real>>("DotPerp"),
    Method<&X<Real>>("X"),
    Method<&Y<Real>>("Y"),
    END_OF_METHODS,
};

}  // namespace

constinit const ScriptClassDefinition Vector2fScriptClass{
    "Vector2f", sizeof(Vector2f), METHODS<float>, &Construct<float>, &AddConstants<float>};
constinit const ScriptClassDefinition Vector2dScriptClass{
    "Vector2d", sizeof(Vector2d), METHODS<double>, &Construct<double>, &AddConstants<double>};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Vector2fScriptClass) && AddValueType(Vector2dScriptClass);
}

}  // namespace QOR
