// The quaternion script classes. Instances are 16-byte (float) or 32-byte (double) blocks
// holding w, x, y, z. Numbers from scripts are rounded to the class's precision before use;
// quaternion operands must be of the same class, vector and matrix operands of the same
// precision.
#include "math/script/QuaternionScript.h"

#include "math/script/Matrix3Script.h"
#include "math/script/ValueScript.h"
#include "math/script/Vector3Script.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

template <class Real> using Q = Quaternion<Real>;

// Gives a pointer to the instance the script holds, or null when the value at index is not a
// quaternion of this precision. Callers test for null before reading through it, and copy the
// operands where writing self could change them.
template <class Real> Q<Real>* ToQuaternion(lua_State* L, int index) {
    return ScriptValue<Q<Real>>::FromLua(L, index);
}

// The same for vectors: a quaternion of floats takes only a vector of floats, so the arithmetic
// never mixes precisions.
template <class Real> Vector3<Real>* ToVector(lua_State* L, int index) {
    return ScriptValue<Vector3<Real>>::FromLua(L, index);
}

// Indexing by component (q[1] is w), text, concatenation and the byte-order comparisons.
template <class Real> struct Script : ComponentScript<Script<Real>, Q<Real>, Real, 4> {};

// ---- Operators --------------------------------------------------------------------------

template <class Real> int Add(lua_State* L, Q<Real>& self) {
    // The instance is at 1, so the other operand is at 2. A number is refused here, unlike in
    // Multiply: q + 1 is an error while q * 2 is not.
    const Q<Real>* other = ToQuaternion<Real>(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to Quaternion + op: op is not a quaternion (%s)",
                            ScriptTypeName(L, 2));
    // The sum goes to the script as a new instance, and Push's return value serves as the number
    // of results.
    return Script<Real>::Push(L, self + *other);
}

// Both operands are quaternions of this class, so the instance is always the left one.
template <class Real> int Subtract(lua_State* L, Q<Real>& self) {
    const Q<Real>* other = ToQuaternion<Real>(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to Quaternion - op: op is not a quaternion (%s)",
                            ScriptTypeName(L, 2));
    return Script<Real>::Push(L, self - *other);
}

// A number scales from either side; two quaternions multiply in operand order (the left
// operand is always the instance then).
template <class Real> int Multiply(lua_State* L, Q<Real>& self) {
    // Both q * 2 and 2 * q arrive with the quaternion as self and the number at 2. Scaling gives
    // the same result from either side, so one product serves both.
    if (IsScriptNumber(L, 2)) return Script<Real>::Push(L, self * Script<Real>::ToReal(L, 2));
    // Quaternion multiplication does not commute, so self must stay the left factor; swapping the
    // two would in general give a different rotation.
    if (const Q<Real>* other = ToQuaternion<Real>(L, 2))
        return Script<Real>::Push(L, self * *other);
    return ScriptErrorf(L,
                        "Invalid call to Quaternion * op: op is not a number nor quaternion (%s)",
                        ScriptTypeName(L, 2));
}

// Only a number divides a quaternion; "2 / q" has the quaternion as divisor and is refused.
template <class Real> int Divide(lua_State* L, Q<Real>& self, InstanceSide side) {
    // The side is needed because 2 / q also arrives with the quaternion as self and the number at
    // 2, and would otherwise be computed as q / 2. In that case the offending operand is the
    // quaternion itself, so the message names the userdata type instead of the type at 2.
    if (side == InstanceSide::Right || !IsScriptNumber(L, 2))
        return ScriptErrorf(
            L, "Invalid call to Quaternion / op: op is not a number (%s)",
            side == InstanceSide::Right ? lua_typename(L, LUA_TUSERDATA) : ScriptTypeName(L, 2));
    // Zero is a number too, so q / 0 passes the check above and its result is whatever the
    // quaternion's operator/ gives.
    return Script<Real>::Push(L, self / Script<Real>::ToReal(L, 2));
}

// Lua may pass a unary metamethod a second argument; only self is read, so it has no effect.
template <class Real> int Negate(lua_State* L, Q<Real>& self) {
    return Script<Real>::Push(L, -self);
}

// ---- Methods ---------------------------------------------------------------------------

template <class Real> int FromRotationMatrix(lua_State* L, Q<Real>& self) {
    // Null for a matrix of the other precision as well, so a Quaterniond cannot be set from a
    // matrix of floats.
    const Matrix3<Real>* m = ScriptValue<Matrix3<Real>>::FromLua(L, 2);
    if (!m)
        return ScriptErrorf(L,
                            "Invalid call to Quaternion.FromRotationMatrix(op): op is not a "
                            "Matrix3 (%s)",
                            ScriptTypeName(L, 2));
    // Sets the instance in place and returns nothing, so a script calls it as a statement and
    // cannot chain on it. Only the type of the argument is tested here; a matrix that is not a
    // rotation has no matching quaternion.
    self.FromRotationMatrix(*m);
    return 0;
}

template <class Real> int ToRotationMatrix(lua_State* L, Q<Real>& self) {
    // The matrix is a new value on the stack; changing it in the script leaves the quaternion as
    // it was.
    ScriptValue<Matrix3<Real>>::PushToLua(L, self.ToRotationMatrix());
    return 1;
}

template <class Real> int FromAxisAngle(lua_State* L, Q<Real>& self) {
    const Vector3<Real>* axis = ToVector<Real>(L, 2);
    // Both arguments are tested before either is used, so a refused call leaves the instance
    // unchanged. The message gives both types because it does not say which one was wrong.
    if (!axis || !IsScriptNumber(L, 3))
        return ScriptErrorf(L,
                            "Invalid call to Quaternion.FromAxisAngle(axis,angle): axis or angle "
                            "is not a Vector3 or number (%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    self.FromAxisAngle(*axis, Script<Real>::ToReal(L, 3));
    return 0;
}

template <class Real> int ToAxisAngle(lua_State* L, Q<Real>& self) {
    Vector3<Real> axis;
    Real angle = Real(0);
    // Fills both locals by reference; self keeps its value.
    self.ToAxisAngle(axis, angle);
    // The axis is pushed before the angle, the order FromAxisAngle takes them in, so a script can
    // write p:FromAxisAngle(q:ToAxisAngle()).
    ScriptValue<Vector3<Real>>::PushToLua(L, axis);
    lua_pushnumber(L, static_cast<double>(angle));
    return 2;
}

// Bound as Length and as __len, so #q is the magnitude and not the number of components: for
// (1,2,2,4) it is 5, not 4.
template <class Real> int Length(lua_State* L, Q<Real>& self) {
    lua_pushnumber(L, static_cast<double>(self.Length()));
    return 1;
}

// Gives 25 for the (1,2,2,4) above. Comparing squared lengths orders quaternions the same way as
// comparing lengths.
template <class Real> int SquaredLength(lua_State* L, Q<Real>& self) {
    lua_pushnumber(L, static_cast<double>(self.SquaredLength()));
    return 1;
}

// Bound as __mod as well, so p % q and p:Dot(q) give the same number.
template <class Real> int Dot(lua_State* L, Q<Real>& self) {
    const Q<Real>* other = ToQuaternion<Real>(L, 2);
    if (!other)
        return ScriptErrorf(L, "Invalid call to Quaternion.Dot(op): op is not a quaternion (%s)",
                            ScriptTypeName(L, 2));
    lua_pushnumber(L, static_cast<double>(self.Dot(*other)));
    return 1;
}

// Changes the instance itself, unlike Inverse and Conjugate, and returns the number that Normalize
// gives, not the quaternion. After n = q:Normalize() the result is in q, and n is a plain number.
template <class Real> int Normalize(lua_State* L, Q<Real>& self) {
    lua_pushnumber(L, static_cast<double>(self.Normalize()));
    return 1;
}

// Returns a new quaternion; to replace the old one a script writes q = q:Inverse().
template <class Real> int Inverse(lua_State* L, Q<Real>& self) {
    return Script<Real>::Push(L, self.Inverse());
}

// For a unit quaternion the conjugate equals the inverse; for other lengths the two differ by a
// factor of the squared length.
template <class Real> int Conjugate(lua_State* L, Q<Real>& self) {
    return Script<Real>::Push(L, self.Conjugate());
}

template <class Real> int Exp(lua_State* L, Q<Real>& self) {
    return Script<Real>::Push(L, self.Exp());
}

// Like Exp, pushes a new quaternion, so calls can be chained, as in q:Log():Exp().
template <class Real> int Log(lua_State* L, Q<Real>& self) {
    return Script<Real>::Push(L, self.Log());
}

template <class Real> int Rotate(lua_State* L, Q<Real>& self) {
    const Vector3<Real>* v = ToVector<Real>(L, 2);
    if (!v)
        return ScriptErrorf(L, "Invalid call to Quaternion.Rotate(op): op is not a Vector3 (%s)",
                            ScriptTypeName(L, 2));
    // The rotated vector is a new instance; the script's argument is read through a const pointer
    // and stays as it was.
    ScriptValue<Vector3<Real>>::PushToLua(L, self.Rotate(*v));
    return 1;
}

template <class Real> int Slerp(lua_State* L, Q<Real>& self) {
    // The instance is only the destination, not one of the two ends. The parameter t is at 2,
    // which puts p at 3 and q at 4.
    const Q<Real>* p = ToQuaternion<Real>(L, 3);
    const Q<Real>* q = ToQuaternion<Real>(L, 4);
    if (!IsScriptNumber(L, 2) || !p || !q)
        return ScriptErrorf(L,
                            "Invalid call to Quaternion.Slerp(t,p,q): either t is not a number, "
                            "or p or q is not a quaternion (%s,%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
    // Copies: self may be p or q.
    const Q<Real> from = *p, to = *q;
    // Reading from the copies lets a script write q:Slerp(0.5, q, r): without them, storing into
    // self could change the start value while it is still being used.
    self.Slerp(Script<Real>::ToReal(L, 2), from, to);
    return 0;
}

template <class Real> int SlerpExtraSpins(lua_State* L, Q<Real>& self) {
    const Q<Real>* p = ToQuaternion<Real>(L, 3);
    const Q<Real>* q = ToQuaternion<Real>(L, 4);
    if (!IsScriptNumber(L, 2) || !p || !q || !IsScriptNumber(L, 5))
        return ScriptErrorf(L,
                            "Invalid call to Quaternion.SlerpExtraSpins(t,p,q,s): either t or s "
                            "is not a number, or p or q is not a quaternion (%s,%s,%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4),
                            ScriptTypeName(L, 5));
    // Copied for the same reason as in Slerp: the destination may also be passed as p or q.
    const Q<Real> from = *p, to = *q;
    // The spin count s is the one argument converted to an integer; t is converted to the class's
    // precision like other numbers.
    self.SlerpExtraSpins(Script<Real>::ToReal(L, 2), from, to, ScriptToInt(L, 5));
    return 0;
}

template <class Real> int Intermediate(lua_State* L, Q<Real>& self) {
    const Q<Real>* q0 = ToQuaternion<Real>(L, 2);
    const Q<Real>* q1 = ToQuaternion<Real>(L, 3);
    const Q<Real>* q2 = ToQuaternion<Real>(L, 4);
    if (!q0 || !q1 || !q2)
        return ScriptErrorf(L,
                            "Invalid call to Quaternion.Intermediate(q0,q1,q2): at least one "
                            "parameter is not a quaternion (%s,%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4));
    // A script may store the result over one of the inputs, as in q:Intermediate(p, q, r), so all
    // three are copied before self is written.
    const Q<Real> a = *q0, b = *q1, c = *q2;
    self.Intermediate(a, b, c);
    return 0;
}

template <class Real> int Squad(lua_State* L, Q<Real>& self) {
    // The stack follows the parameter list (t,q0,a0,a1,q1): the two end quaternions are at 3 and
    // 6, with a0 and a1 between them. The call below keeps this order.
    const Q<Real>* q0 = ToQuaternion<Real>(L, 3);
    const Q<Real>* a0 = ToQuaternion<Real>(L, 4);
    const Q<Real>* a1 = ToQuaternion<Real>(L, 5);
    const Q<Real>* q1 = ToQuaternion<Real>(L, 6);
    if (!IsScriptNumber(L, 2) || !q0 || !a0 || !a1 || !q1)
        return ScriptErrorf(L,
                            "Invalid call to Quaternion.Squad(t,q0,a0,a1,q1): either t is not a "
                            "number, or q0 or a0 or a1 or q1 is not a quaternion "
                            "(%s,%s,%s,%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3), ScriptTypeName(L, 4),
                            ScriptTypeName(L, 5), ScriptTypeName(L, 6));
    self.Squad(Script<Real>::ToReal(L, 2), *q0, *a0, *a1, *q1);
    return 0;
}

template <class Real> int Align(lua_State* L, Q<Real>& self) {
    const Vector3<Real>* v1 = ToVector<Real>(L, 2);
    const Vector3<Real>* v2 = ToVector<Real>(L, 3);
    if (!v1 || !v2)
        return ScriptErrorf(L,
                            "Invalid call to Quaternion.Align(v1,v2): either v1 or v2 is not a "
                            "Vector3 (%s,%s)",
                            ScriptTypeName(L, 2), ScriptTypeName(L, 3));
    // The arguments are vectors, never the quaternion being written, so no copies are needed as
    // they are in Slerp.
    self.Align(*v1, *v2);
    return 0;
}

// Both decompositions: two results, the quaternions in the order of the method's name.
template <class Real>
int Decompose(lua_State* L, Q<Real>& self, const char* name,
              void (Q<Real>::*decompose)(const Vector3<Real>&, Q<Real>&, Q<Real>&) const) {
    const Vector3<Real>* v = ToVector<Real>(L, 2);
    if (!v)
        return ScriptErrorf(L, "Invalid call to Quaternion.%s(v): v is not a Vector3 (%s)", name,
                            ScriptTypeName(L, 2));
    // The results go into locals, and the member pointer is to a const function, so decomposing
    // leaves the instance unchanged.
    Q<Real> first, second;
    (self.*decompose)(*v, first, second);
    // The push order is the order in which the script receives the results, so first must be
    // pushed before second.
    Script<Real>::Push(L, first);
    Script<Real>::Push(L, second);
    // Each Push accounts for one value, and here their return values are dropped, so the total is
    // given explicitly. Returning 1 would hand over only the second quaternion.
    return 2;
}

// The string appears only in the error message, while the member pointer selects the
// decomposition; the two have to be changed together.
template <class Real> int DecomposeTwistTimesSwing(lua_State* L, Q<Real>& self) {
    return Decompose(L, self, "DecomposeTwistTimesSwing", &Q<Real>::DecomposeTwistTimesSwing);
}

// The swing comes first here: swing, twist = q:DecomposeSwingTimesTwist(v).
template <class Real> int DecomposeSwingTimesTwist(lua_State* L, Q<Real>& self) {
    return Decompose(L, self, "DecomposeSwingTimesTwist", &Q<Real>::DecomposeSwingTimesTwist);
}

// ---- Constructor and class data ---------------------------------------------------------

template <class Real> int Construct(lua_State* L) {
    // There is no instance yet, so arguments start at 1, not 2. An explicit nil counts as an
    // argument: Quaternionf(q, nil) has n = 2 and is not taken as a copy.
    const int n = lua_gettop(L);
    if (n == 0) return Script<Real>::Push(L, Q<Real>());
    if (n == 1) {
        // Pushes a separate instance. In a script b = a only gives the same instance a second
        // name, so this form is the way to get an independent quaternion.
        if (const Q<Real>* q = ToQuaternion<Real>(L, 1)) return Script<Real>::Push(L, *q);
        // Tried only after the quaternion form has failed. If this fails as well, control drops to
        // the error at the end.
        if (const Matrix3<Real>* m = ScriptValue<Matrix3<Real>>::FromLua(L, 1)) {
            Q<Real> q;
            q.FromRotationMatrix(*m);
            return Script<Real>::Push(L, q);
        }
    } else if (n == 2) {
        const Vector3<Real>* axis = ToVector<Real>(L, 1);
        // FromAxisAngle fills an existing quaternion, so a local one is built first and then
        // pushed.
        if (axis && IsScriptNumber(L, 2)) {
            Q<Real> q;
            q.FromAxisAngle(*axis, Script<Real>::ToReal(L, 2));
            return Script<Real>::Push(L, q);
        }
    } else if (n == 4 && IsScriptNumber(L, 1) && IsScriptNumber(L, 2) && IsScriptNumber(L, 3) &&
               IsScriptNumber(L, 4)) {
        // The scalar part w comes first, as in the stored block: Quaternionf(1,0,0,0) is the
        // identity rotation.
        return Script<Real>::Push(L,
                                  Q<Real>(Script<Real>::ToReal(L, 1), Script<Real>::ToReal(L, 2),
                                          Script<Real>::ToReal(L, 3), Script<Real>::ToReal(L, 4)));
    }
    // Reached for a wrong count and for a right count with wrong types alike, so the number shown
    // may be one that a listed form accepts: Quaternionf(nil) reports 1 parameter.
    return ScriptErrorf(L,
                        "Invalid call to Quaternion(%d parameters): either Quaternion() or "
                        "Quaternion(quaternion) or Quaternion(matrix) or Quaternion(w,x,y,z)",
                        n);
}

// Puts the constants in the class table under their names, so a script reads them from the class,
// as in QOR.Quaternionf.IDENTITY, without an instance.
template <class Real> void AddConstants(lua_State* L, int classTable) {
    ScriptValue<Q<Real>>::SetConstant(L, classTable, "ZERO", Q<Real>::ZERO);
    ScriptValue<Q<Real>>::SetConstant(L, classTable, "IDENTITY", Q<Real>::IDENTITY);
}

// Names with two leading underscores are Lua metamethods, reached through operators and indexing;
// the rest are called with a colon. Component counts from 0 while script indexing counts from 1,
// so W is Component<0> but q[1]. END_OF_METHODS closes the list, so new entries go above it.
template <class Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),
    Method<&Script<Real>::NewIndex>("__newindex"),
    Method<&Script<Real>::ToString>("__tostring"),
    Method<&Script<Real>::Concat>("__concat"),
    Method<&Script<Real>::Equal>("__eq"),
    Method<&Script<Real>::Less>("__lt"),
    Method<&Script<Real>::LessEqual>("__le"),
    Method<&Add<Real>>("__add"),
    Method<&Subtract<Real>>("__sub"),
    Method<&Multiply<Real>>("__mul"),
    Method<&Divide<Real>>("__div"),
    Method<&Negate<Real>>("__unm"),
    Method<&Dot<Real>>("__mod"),
    Method<&Length<Real>>("__len"),
    Method<&FromRotationMatrix<Real>>("FromRotationMatrix"),
    Method<&ToRotationMatrix<Real>>("ToRotationMatrix"),
    Method<&FromAxisAngle<Real>>("FromAxisAngle"),
    Method<&ToAxisAngle<Real>>("ToAxisAngle"),
    Method<&Length<Real>>("Length"),
    Method<&SquaredLength<Real>>("SquaredLength"),
    Method<&Dot<Real>>("Dot"),
    Method<&Normalize<Real>>("Normalize"),
    Method<&Inverse<Real>>("Inverse"),
    Method<&Conjugate<Real>>("Conjugate"),
    Method<&Exp<Real>>("Exp"),
    Method<&Log<Real>>("Log"),
    Method<&Rotate<Real>>("Rotate"),
    Method<&Slerp<Real>>("Slerp"),
    Method<&SlerpExtraSpins<Real>>("SlerpExtraSpins"),
    Method<&Intermediate<Real>>("Intermediate"),
    Method<&Squad<Real>>("Squad"),
    Method<&Align<Real>>("Align"),
    Method<&DecomposeTwistTimesSwing<Real>>("DecomposeTwistTimesSwing"),
    Method<&DecomposeSwingTimesTwist<Real>>("DecomposeSwingTimesTwist"),
    Method<&Script<Real>::template Component<0>>("W"),
    Method<&Script<Real>::template Component<1>>("X"),
    Method<&Script<Real>::template Component<2>>("Y"),
    Method<&Script<Real>::template Component<3>>("Z"),
    END_OF_METHODS,
};

}  // namespace

// The size is that of the C++ type, so the instance block follows the type if its layout changes.
// The float and double classes share the templates above but are separate script classes.
constinit const ScriptClassDefinition QuaternionfScriptClass{
    "Quaternionf", sizeof(Quaternionf), METHODS<float>, &Construct<float>, &AddConstants<float>};
constinit const ScriptClassDefinition QuaterniondScriptClass{
    "Quaterniond", sizeof(Quaterniond), METHODS<double>, &Construct<double>, &AddConstants<double>};

namespace {
// The variable exists so that its initializer makes the call at static initialization; nothing
// here reads it. The definition is constinit and therefore complete before this runs.
[[maybe_unused]] const bool registeredFloat = AddValueType(QuaternionfScriptClass);
// Initialized after registeredFloat, in order of definition, and, unlike an && chain, whatever
// that call returned.
[[maybe_unused]] const bool registeredDouble = AddValueType(QuaterniondScriptClass);
}  // namespace

}  // namespace QOR
