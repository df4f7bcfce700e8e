// Vector3Script: the script classes QOR.Vector3f and QOR.Vector3d. Other script classes move
// three-component vectors across with ScriptValue<Vector3f> and ScriptValue<Vector3d>;
// every crossing copies the components.
#pragma once

#include "math/Vector3.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition Vector3fScriptClass;
extern const ScriptClassDefinition Vector3dScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Vector3f>() {
    return Vector3fScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Vector3d>() {
    return Vector3dScriptClass;
}

}  // namespace QOR
