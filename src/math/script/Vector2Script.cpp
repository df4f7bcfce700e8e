// The script classes QOR.Vector2f and QOR.Vector2d: two-component vectors as script values,
// always copied. Components are read and written by index (v[1], v[2]); names index the
// class table (v:Length(), v.ZERO).
#include "math/script/Vector2Script.h"

#include "math/script/Matrix2Script.h"
#include "math/script/VectorScript.h"

namespace QOR {

constinit const ScriptClassDefinition Vector2fScriptClass =
    VectorClassDefinition<Vector2f, Matrix2f>("Vector2f");
constinit const ScriptClassDefinition Vector2dScriptClass =
    VectorClassDefinition<Vector2d, Matrix2d>("Vector2d");

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Vector2fScriptClass) && AddValueType(Vector2dScriptClass);
}  // namespace

}  // namespace QOR
