// Vector2Script: the script classes QOR.Vector2f and QOR.Vector2d. Other bindings move
// two-component vectors across with ScriptValue<Vector2f>::FromLua / PushToLua.
#pragma once

#include "math/Vector2.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition Vector2fScriptClass;
extern const ScriptClassDefinition Vector2dScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Vector2f>() {
    return Vector2fScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<Vector2d>() {
    return Vector2dScriptClass;
}

}  // namespace QOR
