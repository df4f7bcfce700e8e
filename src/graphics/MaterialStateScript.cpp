// The script class QOR.MaterialState: the four colours, Alpha and Shininess as properties,
// and a constructor that also copies another material state.
#include <cstdio>

#include "graphics/GlobalStateScript.h"
#include "graphics/MaterialState.h"
#include "math/script/ScriptBinding.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The property handlers are free functions named like the fields; inside them the field is reached
// through s. The quoted name has to match the function's entry in METHODS, without the underscore.
int Emissive(MaterialState& s, lua_State* L) {
    return ScriptProperty::Color(L, s, "Emissive", s.Emissive);
}
int Ambient(MaterialState& s, lua_State* L) {
    return ScriptProperty::Color(L, s, "Ambient", s.Ambient);
}
int Diffuse(MaterialState& s, lua_State* L) {
    return ScriptProperty::Color(L, s, "Diffuse", s.Diffuse);
}
int Specular(MaterialState& s, lua_State* L) {
    return ScriptProperty::Color(L, s, "Specular", s.Specular);
}
int Alpha(MaterialState& s, lua_State* L) { return ScriptProperty::Float(L, s, "Alpha", s.Alpha); }
int Shininess(MaterialState& s, lua_State* L) {
    return ScriptProperty::Float(L, s, "Shininess", s.Shininess);
}

// QOR.MaterialState() makes a state with the defaults; QOR.MaterialState(other) an unnamed
// state with other's sixteen fields.
int Construct(lua_State* L) {
    // Calling QOR.MaterialState(a, b) leaves three values on the Lua stack, so this gives 2 and
    // the call ends in the error below.
    const int parameters = lua_gettop(L) - 1;  // the class table comes first
    if (parameters == 0) return StateScript::PushNew(L, new MaterialState);
    if (parameters == 1) {
        // Index 2 is the first real argument. One that is not a material state gives null here and
        // falls through to the same error as a wrong count.
        if (const MaterialState* source = MaterialState::FromLua(L, 2)) {
            auto* copy = new MaterialState;
            // Also carries over the ten fields that have no script property.
            copy->CopyFields(*source);
            return StateScript::PushNew(L, copy);
        }
    }
    char message[256];
    std::snprintf(message, sizeof message,
                  "Invalid call to MaterialState(%d parameters): either no parameters or a single "
                  "MaterialState is required",
                  parameters);
    return ScriptError(L, message);
}

// The entry with two null pointers ends the list and has to stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(MaterialState), ObjectMethod{"__eq", &StateScript::Equal},
    ObjectMethodOf<&Emissive>("_Emissive"),  ObjectMethodOf<&Ambient>("_Ambient"),
    ObjectMethodOf<&Diffuse>("_Diffuse"),    ObjectMethodOf<&Specular>("_Specular"),
    ObjectMethodOf<&Alpha>("_Alpha"),        ObjectMethodOf<&Shininess>("_Shininess"),
    ObjectMethod{nullptr, nullptr},
};

// Lua consults __call when the class table itself is called like a function, which is why
// Construct finds that table below its arguments.
constexpr ClassFunction FUNCTIONS[] = {
    ClassFunction{"__call", &Construct},
    ClassFunction{nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(MaterialState, GlobalState::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
