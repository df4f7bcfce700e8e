// Vector4Script: the script classes QOR.Vector4f and QOR.Vector4d. Other script classes move
// four-component vectors across with ScriptValue<Vector4f> and ScriptValue<Vector4d>;
// every crossing copies the components.
#pragma once

#include "math/Vector4.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition Vector4fScriptClass;
extern const ScriptClassDefinition Vector4dScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Vector4f>() {
    return Vector4fScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Vector4d>() {
    return Vector4dScriptClass;
}

}  // namespace QOR
