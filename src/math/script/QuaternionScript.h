// QuaternionScript: the script classes QOR.Quaternionf and QOR.Quaterniond. Other script
// classes move quaternions across with ScriptValue<Quaternionf> and ScriptValue<Quaterniond>.
#pragma once

#include "math/Quaternion.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition QuaternionfScriptClass;
extern const ScriptClassDefinition QuaterniondScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Quaternionf>() {
    return QuaternionfScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Quaterniond>() {
    return QuaterniondScriptClass;
}

}  // namespace QOR
