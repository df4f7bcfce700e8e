// The script class QOR.PolygonOffsetState. It has no "==" of its own: two instances compare
// by identity in scripts.
#include "graphics/GlobalStateScript.h"
#include "graphics/PolygonOffsetState.h"

namespace QOR {

namespace {

// Like the four accessors after it, this hands the shared helper the state, the property's name
// and the field; the field's type decides between Bool and Float.
int FillEnabled(PolygonOffsetState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "FillEnabled", s.FillEnabled);
}
int LineEnabled(PolygonOffsetState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "LineEnabled", s.LineEnabled);
}
int PointEnabled(PolygonOffsetState& s, lua_State* L) {
    return ScriptProperty::Bool(L, s, "PointEnabled", s.PointEnabled);
}
int Scale(PolygonOffsetState& s, lua_State* L) {
    return ScriptProperty::Float(L, s, "Scale", s.Scale);
}
int Bias(PolygonOffsetState& s, lua_State* L) {
    return ScriptProperty::Float(L, s, "Bias", s.Bias);
}

// The listed names carry a leading underscore ("_Scale") while the accessors pass the bare name
// ("Scale"), so a renamed property has to change in both places. The null pair marks the end and
// must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(PolygonOffsetState),
    ObjectMethodOf<&FillEnabled>("_FillEnabled"),
    ObjectMethodOf<&LineEnabled>("_LineEnabled"),
    ObjectMethodOf<&PointEnabled>("_PointEnabled"),
    ObjectMethodOf<&Scale>("_Scale"),
    ObjectMethodOf<&Bias>("_Bias"),
    ObjectMethod{nullptr, nullptr},
};

// "__call" is Lua's metamethod for calling a value that is not a function, so a script makes a
// state by calling the class.
constexpr ClassFunction FUNCTIONS[] = {
    ClassFunction{"__call", &StateScript::Construct<PolygonOffsetState>},
    ClassFunction{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(PolygonOffsetState, GlobalState::SCRIPT_CLASS, METHODS, nullptr,
                           FUNCTIONS)

}  // namespace QOR
