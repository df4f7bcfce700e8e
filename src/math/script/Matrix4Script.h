// Matrix4Script: the script classes QOR.Matrix4f and QOR.Matrix4d and their row proxies
// QOR.Matrix4f.Vector and QOR.Matrix4d.Vector (m[row] in a script, through which m[2][3] = 7
// writes one entry). Other script classes move matrices across with ScriptValue<Matrix4f>
// and ScriptValue<Matrix4d>; every crossing copies the entries.
#pragma once

#include "math/Matrix4.h"
#include "math/script/MatrixRow.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition Matrix4fScriptClass;
extern const ScriptClassDefinition Matrix4dScriptClass;
extern const ScriptClassDefinition Matrix4fRowScriptClass;
extern const ScriptClassDefinition Matrix4dRowScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Matrix4f>() {
    return Matrix4fScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Matrix4d>() {
    return Matrix4dScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<MatrixRow<Matrix4f>>() {
    return Matrix4fRowScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<MatrixRow<Matrix4d>>() {
    return Matrix4dRowScriptClass;
}

}  // namespace QOR
