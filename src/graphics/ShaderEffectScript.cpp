// The script class QOR.ShaderEffect: the pass quantity and each pass's blending state.
#include "graphics/ShaderEffect.h"

#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The quantity is the same bound that GetBlending checks its index against, so a script can loop
// from 0 to one less than it.
int GetPassQuantity(ShaderEffect& effect, lua_State* L) {
    lua_pushinteger(L, effect.GetPassQuantity());
    return 1;
}

int GetBlending(ShaderEffect& effect, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:GetBlending does not receive a valid number (%s)",
                            effect.GetQualifiedName(QN_LOG).c_str(), ScriptTypeName(L, 1));
    }
    const int pass = ScriptToInt(L, 1);
    // With a quantity of 2, passes 0 and 1 go on, while 2 and -1 end in a script error instead of
    // a silent nil.
    if (pass < 0 || pass >= effect.GetPassQuantity()) {
        return ScriptErrorf(L, "%s:GetBlending(%d) cannot access out-of-0-%d range pass",
                            effect.GetQualifiedName(QN_LOG).c_str(), pass,
                            effect.GetPassQuantity());
    }
    AlphaState* state = effect.GetBlending(pass);
    // A valid pass can still have no state, since its slot may be empty or the blending list
    // shorter than the pass quantity. Returning no values gives the script nil in an assignment.
    if (!state) return 0;
    return PushObject(L, state, false);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ShaderEffect),
    ObjectMethodOf<&GetPassQuantity>("GetPassQuantity"),
    ObjectMethodOf<&GetBlending>("GetBlending"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ShaderEffect, Effect::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
