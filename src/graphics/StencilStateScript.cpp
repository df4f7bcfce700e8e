// The script class QOR.StencilState: its properties and the CF_ and OT_ constants. It has
// no "==" of its own: two instances compare by identity in scripts.
#include "graphics/GlobalStateScript.h"
#include "graphics/StencilState.h"

namespace QOR {

namespace {

// Each of these functions handles one property by passing its script name and the field itself to
// a shared helper. The helper depends on the kind of value: Bool, Enumerated with the matching
// name table, or Unsigned.
int Enabled(StencilState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "Enabled", s.Enabled);
}
int Compare(StencilState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "Compare", s.Compare, StencilState::COMPARE);
}
int Reference(StencilState& s, lua_State* L) {
    return StateScript::Unsigned(L, s, "Reference", s.Reference);
}
int Mask(StencilState& s, lua_State* L) { return StateScript::Unsigned(L, s, "Mask", s.Mask); }
int WriteMask(StencilState& s, lua_State* L) {
    return StateScript::Unsigned(L, s, "WriteMask", s.WriteMask);
}
// The three update properties share the OPERATION table, whereas Compare uses COMPARE; swapping
// the tables would give the property the wrong family of constants.
int OnFail(StencilState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "OnFail", s.OnFail, StencilState::OPERATION);
}
int OnZFail(StencilState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "OnZFail", s.OnZFail, StencilState::OPERATION);
}
int OnZPass(StencilState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "OnZPass", s.OnZPass, StencilState::OPERATION);
}

// The property functions are listed under their names with a leading underscore, unlike ordinary
// methods. The null entry ends the table and has to stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(StencilState), ObjectMethodOf<&Enabled>("_Enabled"),
    ObjectMethodOf<&Compare>("_Compare"),   ObjectMethodOf<&Reference>("_Reference"),
    ObjectMethodOf<&Mask>("_Mask"),         ObjectMethodOf<&WriteMask>("_WriteMask"),
    ObjectMethodOf<&OnFail>("_OnFail"),     ObjectMethodOf<&OnZFail>("_OnZFail"),
    ObjectMethodOf<&OnZPass>("_OnZPass"),   ObjectMethod{nullptr, nullptr},
};

// The constants come from the same name lists that the C++ enumerations use, so a name added there
// reaches scripts without a change here.
constexpr auto CONSTANTS =
    StateScript::MakeConstants(StencilState::COMPARE_NAMES, StencilState::OPERATION_NAMES);

// Lua runs "__call" when a value is called like a function, so calling the class constructs a new
// state.
constexpr ClassFunction FUNCTIONS[] = {
    ClassFunction{"__call", &StateScript::Construct<StencilState>},
    ClassFunction{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(StencilState, GlobalState::SCRIPT_CLASS, METHODS, CONSTANTS.entries,
                           FUNCTIONS)

}  // namespace QOR
