// The script class QOR.WireframeState.
#include "graphics/GlobalStateScript.h"
#include "graphics/WireframeState.h"

namespace QOR {

namespace {

int Enabled(WireframeState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "Enabled", s.Enabled);
}

// The null entry ends the table, so a new method goes before it. The script name is "_Enabled",
// while the property name passed on is "Enabled".
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(WireframeState),
    ObjectMethod{"__eq", &StateScript::Equal},
    ObjectMethodOf<&Enabled>("_Enabled"),
    ObjectMethod{nullptr, nullptr},
};

// Through __call a script makes a state by calling the class itself.
constexpr ClassFunction FUNCTIONS[] = {
    ClassFunction{"__call", &StateScript::Construct<WireframeState>},
    ClassFunction{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(WireframeState, GlobalState::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
