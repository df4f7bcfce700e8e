// The script classes QOR.Vector3f and QOR.Vector3d.
#include "math/script/Vector3Script.h"

#include "math/script/Matrix3Script.h"
#include "math/script/VectorScript.h"

namespace QOR {

namespace {

template <typename Real> using Script = VectorScript<Vector3<Real>, Matrix3<Real>>;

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
    Method<&Script<Real>::Cross>("__pow"),
    Method<&Script<Real>::Length>("__len"),
    Method<&Script<Real>::Length>("Length"),
    Method<&Script<Real>::SquaredLength>("SquaredLength"),
    Method<&Script<Real>::Dot>("Dot"),
    Method<&Script<Real>::Normalize>("Normalize"),
    Method<&Script<Real>::Cross>("Cross"),
    Method<&Script<Real>::UnitCross>("UnitCross"),
    Method<&Script<Real>::X>("X"),
    Method<&Script<Real>::Y>("Y"),
    Method<&Script<Real>::Z>("Z"),
    END_OF_METHODS,
};

}  // namespace

const ScriptClassDefinition Vector3fScriptClass{"Vector3f", sizeof(Vector3f), METHODS<float>,
                                                &Script<float>::Construct,
                                                &Script<float>::AddConstants};
const ScriptClassDefinition Vector3dScriptClass{"Vector3d", sizeof(Vector3d), METHODS<double>,
                                                &Script<double>::Construct,
                                                &Script<double>::AddConstants};

namespace {

[[maybe_unused]] const bool registeredFloat = AddValueType(Vector3fScriptClass);
[[maybe_unused]] const bool registeredDouble = AddValueType(Vector3dScriptClass);

}  // namespace

}  // namespace QOR
