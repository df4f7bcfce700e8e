// QOR.Control: what scripts do with any control: enable and disable it, read and set its
// command id and its message sink. Controls are made by their own classes; QOR.Control has
// no constructor, and no method clears the sink or sends a command. The part codes are
// constants of the class table.
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/Control.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Enable(Control& control, lua_State*) {
    control.Enable();
    return 0;
}

int Disable(Control& control, lua_State*) {
    control.Disable();
    return 0;
}

int GetBackgroundColor(Control& control, lua_State* L) {
    ScriptValue<ColorRGBA>::PushToLua(L, control.GetBackgroundColor());
    return 1;
}

int IsEnabled(Control& control, lua_State* L) {
    lua_pushboolean(L, control.IsEnabled());
    return 1;
}

int SetCommand(Control& control, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Control:SetCommand(command): command is not an "
                            "integer or no command (%s)",
                            ScriptTypeName(L, 1));
    }
    control.SetCommand(ScriptToInt(L, 1));
    return 0;
}

int GetCommand(Control& control, lua_State* L) {
    lua_pushinteger(L, control.GetCommand());
    return 1;
}

int SetMessageSink(Control& control, lua_State* L) {
    EventHandler* sink = EventHandler::FromLua(L, 1);
    if (!sink) {
        return ScriptErrorf(L,
                            "Invalid call to Control:SetMessageSink(evt): evt is not a valid "
                            "EventHandler object or no evt (%s)",
                            ScriptTypeName(L, 1));
    }
    control.SetMessageSink(sink);
    return 0;
}

int GetMessageSink(Control& control, lua_State* L) {
    return control.GetMessageSink() ? PushObject(L, control.GetMessageSink()) : 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Control),
    ObjectMethodOf<&Enable>("Enable"),
    ObjectMethodOf<&GetBackgroundColor>("GetBackgroundColor"),
    ObjectMethodOf<&Disable>("Disable"),
    ObjectMethodOf<&IsEnabled>("IsEnabled"),
    ObjectMethodOf<&SetCommand>("SetCommand"),
    ObjectMethodOf<&GetCommand>("GetCommand"),
    ObjectMethodOf<&SetMessageSink>("SetMessageSink"),
    ObjectMethodOf<&GetMessageSink>("GetMessageSink"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ObjectConstant CONSTANTS[] = {
    {"PART_BUTTON", Control::PART_BUTTON},       {"PART_CHECKBOX", Control::PART_CHECKBOX},
    {"PART_SLIDER", Control::PART_SLIDER},       {"PART_TEXTBOX", Control::PART_TEXTBOX},
    {"PART_POPUPMENU", Control::PART_POPUPMENU}, {"PART_NAVIGATORBOX", Control::PART_NAVIGATORBOX},
    {"PART_COMPASS", Control::PART_COMPASS},     {nullptr, -2},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Control, View::SCRIPT_CLASS, METHODS, CONSTANTS, nullptr)

}  // namespace QOR
