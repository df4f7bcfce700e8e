// Matrix2Script: the script classes QOR.Matrix2f and QOR.Matrix2d and their row proxies
// QOR.Matrix2f.Vector and QOR.Matrix2d.Vector (m[row] in a script, through which m[2][1] = 5
// writes one entry). Other script classes move matrices across with ScriptValue<Matrix2f>
// and ScriptValue<Matrix2d>; every crossing copies the entries.
#pragma once

#include "math/Matrix2.h"
#include "math/script/MatrixRow.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition Matrix2fScriptClass;
extern const ScriptClassDefinition Matrix2dScriptClass;
extern const ScriptClassDefinition Matrix2fRowScriptClass;
extern const ScriptClassDefinition Matrix2dRowScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Matrix2f>() {
    return Matrix2fScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Matrix2d>() {
    return Matrix2dScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<MatrixRow<Matrix2f>>() {
    return Matrix2fRowScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<MatrixRow<Matrix2d>>() {
    return Matrix2dRowScriptClass;
}

}  // namespace QOR
