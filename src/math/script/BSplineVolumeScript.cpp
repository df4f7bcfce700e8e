// The B-spline volume script classes. An instance's block holds a whole BSplineVolume,
// which owns its control points and bases and is destroyed when the collector frees the
// block. Control-point indices are zero-based; dimensions are 1 (u), 2 (v) and 3 (w).
// Parameters are rounded to single precision in both classes (and widened again in the
// double class); points are Vector3f or Vector3d as the class's precision.
#include "math/script/BSplineVolumeScript.h"

#include "math/script/Vector3Script.h"

#include <cstdint>
#include <new>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

template <class Real> using Volume = BSplineVolume<Real>;

// Passing through float makes both classes evaluate at the same parameter: a script's 0.1 reaches
// the double class as about 0.1000000015, not as the nearest double to 0.1.
template <class Real> Real ToParameter(lua_State* L, int index) {
    return static_cast<Real>(static_cast<float>(lua_tonumber(L, index)));
}

// Tests the stack slots first to first + count - 1 and stops at the first one that fails;
// AreNumbers(L, 2, 3) covers slots 2, 3 and 4. Callers run it before converting, because
// lua_tonumber turns a value it cannot convert into 0 without raising an error.
bool AreNumbers(lua_State* L, int first, int count) {
    for (int i = first; i < first + count; ++i)
        if (!IsScriptNumber(L, i)) return false;
    return true;
}

template <class Real> std::string Text(const Volume<Real>& volume) {
    // Counts come before degrees, in the constructor's order: a 4 by 5 by 6 grid of degrees 3, 2
    // and 1 reads QOR.BSplineVolumef(4,5,6,3,2,1). The control points themselves are left out.
    return ScriptFormat("QOR.%s(%d,%d,%d,%d,%d,%d)", ScriptClassOf<Volume<Real>>().name,
                        volume.GetNumCtrlPoints(0), volume.GetNumCtrlPoints(1),
                        volume.GetNumCtrlPoints(2), volume.GetDegree(0), volume.GetDegree(1),
                        volume.GetDegree(2));
}

// The block copy behind ScriptValue<BSplineVolume>::PushToLua: a volume of the same shape
// with its own copy of the control points.
template <class Real> void CopyVolume(void* block, const void* value) {
    // The class definition stores this function for any value type, hence the untyped pointers;
    // value must point to a volume of the same Real as the definition it was reached through.
    const Volume<Real>& source = *static_cast<const Volume<Real>*>(value);
    const int n[3] = {source.GetNumCtrlPoints(0), source.GetNumCtrlPoints(1),
                      source.GetNumCtrlPoints(2)};
    // The block is raw memory, so the constructor has to run in it before SetControlPoint may
    // touch the copy.
    auto* copy = new (block) Volume<Real>(n[0], n[1], n[2], source.GetDegree(0),
                                          source.GetDegree(1), source.GetDegree(2));
    // Only the counts, the degrees and these points are taken from the source; the rest of the
    // copy is as its constructor leaves it.
    for (int i = 0; i < n[0]; ++i)
        for (int j = 0; j < n[1]; ++j)
            for (int k = 0; k < n[2]; ++k)
                copy->SetControlPoint(i, j, k, source.GetControlPoint(i, j, k));
}

template <class Real> int ToString(lua_State* L, Volume<Real>& self) {
    const std::string text = Text(self);
    // Lua makes its own copy of the bytes, so the local string may go away on return.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The side tells the helper whether the instance stood left or right of the .. operator, so that
// the joined text keeps the script's order.
template <class Real> int Concat(lua_State* L, Volume<Real>& self, InstanceSide side) {
    return ConcatInstanceText(
        L, Text(self), side,
        "Invalid call to BSplineVolume concatenation: neighbour is not a string (%s)");
}

// A count per dimension (1 to 3): v:GetNumCtrlPoints(dim), v:GetDegree(dim).
template <class Real>
int PerDimension(lua_State* L, const Volume<Real>& self, const char* name,
                 int (Volume<Real>::*get)(int) const) {
    // Slot 1 holds the volume, so the dimension is in slot 2. The name parameter only serves the
    // messages; get selects which count is read.
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L,
                            "Invalid call to BSplineVolume.%s(dim): dimension is not a number (%s)",
                            name, ScriptTypeName(L, 2));
    const int dim = ScriptToInt(L, 2);
    // This test keeps the index handed to get within 0 to 2.
    if (dim < 1 || dim > 3)
        return ScriptErrorf(L,
                            "Invalid call to BSplineVolume.%s(%d): dimension is out of range 1-3 "
                            "or not an integer",
                            name, dim);
    // Scripts count dimensions from 1 and the volume from 0: v:GetDegree(3) calls get(2), the
    // degree in w.
    lua_pushinteger(L, (self.*get)(dim - 1));
    return 1;
}

template <class Real> int GetNumCtrlPoints(lua_State* L, Volume<Real>& self) {
    return PerDimension(L, self, "GetNumCtrlPoints", &Volume<Real>::GetNumCtrlPoints);
}

template <class Real> int GetDegree(lua_State* L, Volume<Real>& self) {
    return PerDimension(L, self, "GetDegree", &Volume<Real>::GetDegree);
}

template <class Real> int SetControlPoint(lua_State* L, Volume<Real>& self) {
    // The volume in slot 1 is not counted, so n is the number of parameters the script wrote.
    const int n = lua_gettop(L) - 1;
    // Three indices in slots 2 to 4 put the vector in slot 5, which is looked at only when the
    // count is right. A wrong count and a wrong type both leave point null and end in the same
    // message.
    const Vector3<Real>* point = n == 4 ? ScriptValue<Vector3<Real>>::FromLua(L, 5) : nullptr;
    if (!point || !AreNumbers(L, 2, 3))
        return ScriptErrorf(L,
                            "Invalid call to BSplineVolume.SetControlPoint(%d params): three "
                            "integer indices and one Vector3 are required",
                            n);
    // Unlike dimensions, indices pass through without a shift: a script's 0,0,0 is the first
    // control point. The vector must have the volume's own precision, since FromLua was asked for
    // Vector3<Real>.
    self.SetControlPoint(ScriptToInt(L, 2), ScriptToInt(L, 3), ScriptToInt(L, 4), *point);
    return 0;
}

template <class Real> int GetControlPoint(lua_State* L, Volume<Real>& self) {
    const int n = lua_gettop(L) - 1;
    // The count is tested first, so that AreNumbers looks at slots the script has filled, and a
    // surplus argument is refused rather than ignored.
    if (n != 3 || !AreNumbers(L, 2, 3))
        return ScriptErrorf(L,
                            "Invalid call to BSplineVolume.GetControlPoint(%d params): three "
                            "integer indices are required",
                            n);
    ScriptValue<Vector3<Real>>::PushToLua(
        L, self.GetControlPoint(ScriptToInt(L, 2), ScriptToInt(L, 3), ScriptToInt(L, 4)));
    return 1;
}

// GetPosition and the three derivatives: three numbers u, v, w.
template <class Real, Vector3<Real> (Volume<Real>::*Evaluate)(Real, Real, Real)>
int EvaluateAt(lua_State* L, Volume<Real>& self, const char* message) {
    const int n = lua_gettop(L) - 1;
    // The message must hold exactly one %d and no other conversion, because n is the only value
    // passed to fill it.
    if (n != 3 || !AreNumbers(L, 2, 3)) return ScriptErrorf(L, message, n);
    // Evaluate is a template argument, so each wrapper below gets its own instance of this
    // function and the member to call is fixed at compile time.
    ScriptValue<Vector3<Real>>::PushToLua(
        L, (self.*Evaluate)(ToParameter<Real>(L, 2), ToParameter<Real>(L, 3),
                            ToParameter<Real>(L, 4)));
    return 1;
}

// The wrappers from here to GetDerivativeW differ only in the member they name and in their
// message; checks, rounding and the push are shared in EvaluateAt.
template <class Real> int GetPosition(lua_State* L, Volume<Real>& self) {
    return EvaluateAt<Real, &Volume<Real>::GetPosition>(
        L, self,
        "Invalid call to BSplineVolume.GetPosition(%d params): three numbers are required");
}

template <class Real> int GetDerivativeU(lua_State* L, Volume<Real>& self) {
    return EvaluateAt<Real, &Volume<Real>::GetDerivativeU>(
        L, self,
        "Invalid call to BSplineVolume.GetDerivativeU(%d params): three numbers are required");
}

template <class Real> int GetDerivativeV(lua_State* L, Volume<Real>& self) {
    return EvaluateAt<Real, &Volume<Real>::GetDerivativeV>(
        L, self,
        "Invalid call to BSplineVolume.GetDerivativeV(%d params): three numbers are required");
}

template <class Real> int GetDerivativeW(lua_State* L, Volume<Real>& self) {
    return EvaluateAt<Real, &Volume<Real>::GetDerivativeW>(
        L, self,
        "Invalid call to BSplineVolume.GetDerivativeW(%d params): three numbers are required");
}

// QOR.BSplineVolumef(dimU, dimV, dimW, degU, degV, degW). The volume is built inside the
// new block, which owns it from then on; the volume brings counts and degrees it cannot
// represent into range. A grid beyond the volume's limit is refused.
template <class Real> int Construct(lua_State* L) {
    // A constructor call has no instance in slot 1, so the arguments start at slot 1 and n needs
    // no correction, unlike in the methods above.
    const int n = lua_gettop(L);
    if (n != 6 || !AreNumbers(L, 1, 6))
        return ScriptErrorf(L,
                            "Invalid call to BSplineVolume(%d params): only one constructor is "
                            "available with (dimU,dimV,dimW,degU,degV,degW) parameters",
                            n);
    int arguments[6];
    for (int i = 0; i < 6; ++i) arguments[i] = ScriptToInt(L, i + 1);
    // Counts below 1 count as 1. The product is checked step by step, so that it never
    // overflows whatever the counts.
    int64_t points = 1;
    // For counts 0, 4 and 5 the product runs 1, 4, 20. Each factor is at least 1, so once the
    // product has passed the limit it cannot fall back, and the loop may stop early.
    for (int i = 0; i < 3 && points <= Volume<Real>::MAX_CTRL_POINTS; ++i)
        points *= arguments[i] < 1 ? 1 : arguments[i];
    // The refusal comes before a block is allocated, and the message shows the arguments as the
    // script gave them, not raised to 1.
    if (points > Volume<Real>::MAX_CTRL_POINTS)
        return ScriptErrorf(L,
                            "Invalid call to BSplineVolume(%d,%d,%d,%d,%d,%d): more than %lld "
                            "control points",
                            arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                            arguments[5], static_cast<long long>(Volume<Real>::MAX_CTRL_POINTS));
    const ScriptClassDefinition& definition = ScriptClassOf<Volume<Real>>();
    // The class has to be registered before its metatable is looked up by name further down; a
    // name Lua does not know would give nil there and leave the block without methods.
    RegisterScriptClass(L, definition);
    // The new block is collected by Lua and stays on the stack as the eventual result; until the
    // constructor has run it is only raw memory.
    void* block = lua_newuserdata(L, sizeof(Volume<Real>));
    // A C++ exception must not travel through Lua's C frames, so running out of memory is turned
    // into a script error here.
    try {
        new (block) Volume<Real>(arguments[0], arguments[1], arguments[2], arguments[3],
                                 arguments[4], arguments[5]);
    } catch (const std::bad_alloc&) {
        // The block has no metatable yet, so nothing will try to destroy it.
        return ScriptErrorf(L, "Invalid call to BSplineVolume(%d,%d,%d,%d,%d,%d): out of memory",
                            arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                            arguments[5]);
    }
    // The metatable is attached only after the constructor has succeeded, so the collector's
    // destroy function meets a complete volume. The metatable is then on top with the block below
    // it at -2; setting it pops it and leaves the block to be returned.
    luaL_getmetatable(L, definition.name);
    lua_setmetatable(L, -2);
    return 1;
}

// One table per precision. Method adapts functions of different shapes, such as Concat with its
// extra side, to one entry type; END_OF_METHODS must stay last because it marks where the table
// stops.
template <class Real>
constexpr ScriptMethod METHODS[] = {
    Method<&ToString<Real>>("__tostring"),
    Method<&Concat<Real>>("__concat"),
    Method<&GetNumCtrlPoints<Real>>("GetNumCtrlPoints"),
    Method<&GetDegree<Real>>("GetDegree"),
    Method<&SetControlPoint<Real>>("SetControlPoint"),
    Method<&GetControlPoint<Real>>("GetControlPoint"),
    Method<&GetPosition<Real>>("GetPosition"),
    Method<&GetDerivativeU<Real>>("GetDerivativeU"),
    Method<&GetDerivativeV<Real>>("GetDerivativeV"),
    Method<&GetDerivativeW<Real>>("GetDerivativeW"),
    END_OF_METHODS,
};

}  // namespace

// A volume owns its control points, so copying its bytes would make two volumes share them; the
// definition therefore names a copy and a destroy function. constinit fixes the definition before
// any dynamic initialisation, so code that runs at start-up can already use it.
constinit const ScriptClassDefinition BSplineVolumefScriptClass{"BSplineVolumef",
                                                                sizeof(BSplineVolumef),
                                                                METHODS<float>,
                                                                &Construct<float>,
                                                                nullptr,
                                                                nullptr,
                                                                &CopyVolume<float>,
                                                                &DestroyValue<BSplineVolumef>};
// The name is also the key of the metatable, so it must differ from that of the float class.
constinit const ScriptClassDefinition BSplineVolumedScriptClass{"BSplineVolumed",
                                                                sizeof(BSplineVolumed),
                                                                METHODS<double>,
                                                                &Construct<double>,
                                                                nullptr,
                                                                nullptr,
                                                                &CopyVolume<double>,
                                                                &DestroyValue<BSplineVolumed>};

namespace {
// Initialising this constant is what registers the classes at start-up; its value is not read. The
// double class is added only if adding the float class returned true.
[[maybe_unused]] const bool registered =
    AddValueType(BSplineVolumefScriptClass) && AddValueType(BSplineVolumedScriptClass);
}  // namespace

}  // namespace QOR
