// QOR.Label: QOR.Label(window, title, rect [, color [, command]]); the command is read only
// after a colour. GetText and SetText reach the label's text; a number is taken as its text.
#include "math/script/ScriptBinding.h"
#include "ui/ControlScriptSupport.h"
#include "ui/Label.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ControlArguments arguments;
    if (const int failed = ReadControlArguments(L, "Label", CommandAfter::COLOR, arguments)) {
        return failed;
    }
    auto* label = new Label(arguments.window, arguments.title, arguments.rect, arguments.color,
                            arguments.command);
    return PushObject(L, label, true);
}

int GetText(Label& label, lua_State* L) {
    lua_pushlstring(L, label.GetText().data(), label.GetText().size());
    return 1;
}

int SetText(Label& label, lua_State* L) {
    std::string text;
    if (!ScriptToText(L, 1, text)) {
        return ScriptErrorf(L, "Invalid call to Label:SetText(text): no valid text (%s)",
                            ScriptTypeName(L, 1));
    }
    label.SetText(text);
    return 0;
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Label),
    ObjectMethodOf<&GetText>("GetText"),
    ObjectMethodOf<&SetText>("SetText"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Label, Control::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
