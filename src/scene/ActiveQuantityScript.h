// ActiveQuantityScript: "SetActiveQuantity" and "GetActiveQuantity" of the kinds that draw a
// leading part of what they hold (QOR.Polypoint, QOR.Polyline, QOR.Particles). A number is
// taken as an integer; anything else is refused and changes nothing.
#pragma once

#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

template <class Kind> int SetActiveQuantity(Kind& object, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:SetActiveQuantity does not receive a valid number (%s)",
                            object.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    object.SetActiveQuantity(ScriptToInt(L, 1));
    return 0;
}

template <class Kind> int GetActiveQuantity(Kind& object, lua_State* L) {
    lua_pushinteger(L, object.GetActiveQuantity());
    return 1;
}

}  // namespace QOR
