// Matrix3Script: the script classes QOR.Matrix3f and QOR.Matrix3d and their row proxies
// QOR.Matrix3f.Vector and QOR.Matrix3d.Vector (m[row] in a script, through which m[2][3] = 5
// writes one entry). Other script classes move matrices across with ScriptValue<Matrix3f>
// and ScriptValue<Matrix3d>; every crossing copies the entries.
#pragma once

#include "math/Matrix3.h"
#include "math/script/MatrixRow.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition Matrix3fScriptClass;
extern const ScriptClassDefinition Matrix3dScriptClass;
extern const ScriptClassDefinition Matrix3fRowScriptClass;
extern const ScriptClassDefinition Matrix3dRowScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Matrix3f>() {
    return Matrix3fScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Matrix3d>() {
    return Matrix3dScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<MatrixRow<Matrix3f>>() {
    return Matrix3fRowScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<MatrixRow<Matrix3d>>() {
    return Matrix3dRowScriptClass;
}

}  // namespace QOR
