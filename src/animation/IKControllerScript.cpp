// QOR.IKController: the properties Iterations and OrderEndToRoot.
#include "animation/ControllerScript.h"
#include "animation/IKController.h"
#include "math/script/ScriptBinding.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// With an empty stack the value is pushed and counted as one result; otherwise the first argument
// is stored and nothing is returned.
int Iterations(IKController& c, lua_State* L) {
    if (lua_gettop(L) == 0) {
        lua_pushinteger(L, c.Iterations);
        return 1;
    }
    // lua_isnumber also accepts a string that converts to a number, so "12" passes this check.
    if (!lua_isnumber(L, 1))
        return ControllerScript::RefuseArgument(L, c, "Iterations does not receive a valid number");
    c.Iterations = ScriptToInt(L, 1);
    return 0;
}

int OrderEndToRoot(IKController& c, lua_State* L) {
    return ControllerScript::Flag(L, c, "OrderEndToRoot does not receive a valid boolean",
                                  c.OrderEndToRoot);
}

// The entry of two null pointers stands last; new methods go before it.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(IKController),
    ObjectMethodOf<&Iterations>("_Iterations"),
    ObjectMethodOf<&OrderEndToRoot>("_OrderEndToRoot"),
    ObjectMethod{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(IKController, Controller::SCRIPT_CLASS, METHODS, nullptr, nullptr)

}  // namespace QOR
