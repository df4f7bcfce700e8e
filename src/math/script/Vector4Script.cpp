// The script classes QOR.Vector4f and QOR.Vector4d.
#include "math/script/Vector4Script.h"

#include "math/script/Matrix4Script.h"
#include "math/script/VectorScript.h"

namespace QOR {

namespace {

template <typename Real> using Script = VectorScript<Vector4<Real>, Matrix4<Real>>;

template <typename Real>
constexpr ScriptMethod METHODS[] = {
    Method<&Script<Real>::Index>("__index"),
    Method<&Script<Real>::NewIndex>("__newindex"),
    Method<&Script<Real>::ToString>("__tostring"),
    Method<&Script<Real>::Concat>("__concat"),
    Method<&Script<Real>::Equal>("__eq"),
    Method<&Script<Real>::Less>("__lt"),
    Method<&Script<Real>::LessEqual>("__le"),
    Method<&Script<Real>::Add>("__add"),
    Method<&Script<Real>::Subtract>("__sub"),
    Method<&Script<Real>::Multiply>("__mul"),
    Method<&Script<Real>::Divide>("__div"),
    Method<&Script<Real>::Negate>("__unm"),
    Method<&Script<Real>::Dot>("__mod"),
    Method<&Script<Real>::Length>("__len"),
    Method<&Script<Real>::Length>("Length"),
    Method<&Script<Real>::SquaredLength>("SquaredLength"),
    Method<&Script<Real>::Dot>("Dot"),
    Method<&Script<Real>::Normalize>("Normalize"),
    Method<&Script<Real>::X>("X"),
    Method<&Script<Real>::Y>("Y"),
    Method<&Script<Real>::Z>("Z"),
    Method<&Script<Real>::W>("W"),
    END_OF_METHODS,
};

}  // namespace

const ScriptClassDefinition Vector4fScriptClass{"Vector4f", sizeof(Vector4f), METHODS<float>,
                                                &Script<float>::Construct,
                                                &Script<float>::AddConstants};
const ScriptClassDefinition Vector4dScriptClass{"Vector4d", sizeof(Vector4d), METHODS<double>,
                                                &Script<double>::Construct,
                                                &Script<double>::AddConstants};

namespace {

[[maybe_unused]] const bool registeredFloat = AddValueType(Vector4fScriptClass);
[[maybe_unused]] const bool registeredDouble = AddValueType(Vector4dScriptClass);

}  // namespace

}  // namespace QOR
