// The script class QOR.ZBufferState: its properties and the CF_ constants. It has no "=="
// of its own: two instances compare by identity in scripts.
#include "graphics/GlobalStateScript.h"
#include "graphics/ZBufferState.h"

namespace QOR {

namespace {

int Enabled(ZBufferState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "Enabled", s.Enabled);
}
int Writable(ZBufferState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "Writable", s.Writable);
}
int Compare(ZBufferState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "Compare", s.Compare, ZBufferState::COMPARE);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(ZBufferState), ObjectMethodOf<&Enabled>("_Enabled"),
    ObjectMethodOf<&Writable>("_Writable"), ObjectMethodOf<&Compare>("_Compare"),
    ObjectMethod{nullptr, nullptr},
};

constexpr auto CONSTANTS = StateScript::MakeConstants(ZBufferState::COMPARE_NAMES);

constexpr ClassFunction FUNCTIONS[] = {
    ClassFunction{"__call", &StateScript::Construct<ZBufferState>},
    ClassFunction{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(ZBufferState, GlobalState::SCRIPT_CLASS, METHODS, CONSTANTS.entries,
                           FUNCTIONS)

}  // namespace QOR
