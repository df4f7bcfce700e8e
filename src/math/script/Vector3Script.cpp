// The script classes QOR.Vector3f and QOR.Vector3d.
#include "math/script/Vector3Script.h"

#include "math/script/Matrix3Script.h"
#include "math/script/VectorScript.h"

namespace QOR {

// With three components the method table gains Cross, UnitCross and ^; the * operator takes a
// Matrix3f but refuses a Matrix3d.
constinit const ScriptClassDefinition Vector3fScriptClass =
    VectorClassDefinition<Vector3f, Matrix3f>("Vector3f");
constinit const ScriptClassDefinition Vector3dScriptClass =
    VectorClassDefinition<Vector3d, Matrix3d>("Vector3d");

namespace {
// AddValueType returns true, so && goes on to add the second class.
[[maybe_unused]] const bool registered =
    AddValueType(Vector3fScriptClass) && AddValueType(Vector3dScriptClass);
}  // namespace

}  // namespace QOR
