// The script class QOR.CullState: its properties and the FT_ and CT_ constants.
#include "graphics/CullState.h"
#include "graphics/GlobalStateScript.h"

namespace QOR {

namespace {

// The accessors in this group share one signature, which lets ObjectMethodOf wrap each of them for
// the method table below.
int Enabled(CullState& s, lua_State* L) { return ScriptProperty::Bool(L, s, "Enabled", s.Enabled); }
// Passing the enumeration along with the field ties the property to the same FT_ names that Load
// and SaveStrings use.
int FrontFace(CullState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "FrontFace", s.FrontFace, CullState::FRONT_FACE);
}
int CullFace(CullState& s, lua_State* L) {
    return StateScript::Enumerated(L, s, "CullFace", s.CullFace, CullState::CULL_FACE);
}

// Properties are entered with a leading underscore, while the accessors pass the plain name. The
// __eq entry makes Lua's == on two state objects go through StateScript::Equal rather than compare
// identity alone. The null pair ends the table and must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(CullState),    ObjectMethod{"__eq", &StateScript::Equal},
    ObjectMethodOf<&Enabled>("_Enabled"),   ObjectMethodOf<&FrontFace>("_FrontFace"),
    ObjectMethodOf<&CullFace>("_CullFace"), ObjectMethod{nullptr, nullptr},
};

// Built from the enumerations' own name arrays, so a name added there also reaches the script
// constants.
constexpr auto CONSTANTS =
    StateScript::MakeConstants(CullState::FRONT_FACE_NAMES, CullState::CULL_FACE_NAMES);

constexpr ClassFunction FUNCTIONS[] = {
    ClassFunction{"__call", &StateScript::Construct<CullState>},
    ClassFunction{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(CullState, GlobalState::SCRIPT_CLASS, METHODS, CONSTANTS.entries,
                           FUNCTIONS)

}  // namespace QOR
