// The script class QOR.AlphaState: its properties and the SBF_, DBF_ and TF_ constants.
#include "graphics/AlphaState.h"
#include "graphics/GlobalStateScript.h"

namespace QOR {

namespace {

int BlendEnabled(AlphaState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "BlendEnabled", s.BlendEnabled);
}
// The field is a plain int32_t, so only the SRC_BLEND argument ties it to the SBF_ names; passing
// another Enumeration would still compile.
int SrcBlend(AlphaState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "SrcBlend", s.SrcBlend, AlphaState::SRC_BLEND);
}
// The two blend lists part at 8, which is SBF_SRC_ALPHA_SATURATE for a source but
// DBF_CONSTANT_COLOR here, so their tables are not interchangeable.
int DstBlend(AlphaState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "DstBlend", s.DstBlend, AlphaState::DST_BLEND);
}
int TestEnabled(AlphaState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "TestEnabled", s.TestEnabled);
}
int Test(AlphaState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "Test", s.Test, AlphaState::TEST);
}
int Reference(AlphaState& s, lua_State* L) {
    return ScriptProperty::Float(L, s, "Reference", s.Reference);
}
int ConstantColor(AlphaState& s, lua_State* L) {
    return ScriptProperty::Color(L, s, "ConstantColor", s.ConstantColor);
}

// Each property is registered under its field's name with a leading underscore. The null entry
// marks the end and must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(AlphaState),
    ObjectMethod{"__eq", &StateScript::Equal},
    ObjectMethodOf<&BlendEnabled>("_BlendEnabled"),
    ObjectMethodOf<&SrcBlend>("_SrcBlend"),
    ObjectMethodOf<&DstBlend>("_DstBlend"),
    ObjectMethodOf<&TestEnabled>("_TestEnabled"),
    ObjectMethodOf<&Test>("_Test"),
    ObjectMethodOf<&Reference>("_Reference"),
    ObjectMethodOf<&ConstantColor>("_ConstantColor"),
    ObjectMethod{nullptr, nullptr},
};

// The lists hold 13, 12 and 8 names, each at the index equal to its enumerator, so a new
// enumerator needs its name at the same position.
constexpr auto CONSTANTS = StateScript::MakeConstants(
    AlphaState::SRC_BLEND_NAMES, AlphaState::DST_BLEND_NAMES, AlphaState::TEST_NAMES);

constexpr ClassFunction FUNCTIONS[] = {
    ClassFunction{"__call", &StateScript::Construct<AlphaState>},
    ClassFunction{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(AlphaState, GlobalState::SCRIPT_CLASS, METHODS, CONSTANTS.entries,
                           FUNCTIONS)

}  // namespace QOR
