// The script classes QOR.Vector4f and QOR.Vector4d.
#include "math/script/Vector4Script.h"

#include "math/script/Matrix4Script.h"
#include "math/script/VectorScript.h"

namespace QOR {

// Four components add the readers Z and W and the constants UNIT_Z and UNIT_W, but no Cross or ^.
constinit const ScriptClassDefinition Vector4fScriptClass =
    VectorClassDefinition<Vector4f, Matrix4f>("Vector4f");
constinit const ScriptClassDefinition Vector4dScriptClass =
    VectorClassDefinition<Vector4d, Matrix4d>("Vector4d");

namespace {
// Vector4d is added only after the first call returns true, which AddValueType does.
[[maybe_unused]] const bool registered =
    AddValueType(Vector4fScriptClass) && AddValueType(Vector4dScriptClass);
}  // namespace

}  // namespace QOR
