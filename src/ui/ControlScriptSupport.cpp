/*
 * Reads the arguments of a control's script constructor; what is not given keeps the value it had
 * in the structure.
 */
#include "ui/ControlScriptSupport.h"

#include <string>

#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"

namespace QOR {

int ReadControlArguments(lua_State* L, const char* className, CommandAfter after,
                         ControlArguments& arguments, const char* parameters) {
    const std::string signature = std::string("QOR.") + className + "(" + parameters + ")";
    if (const int failed = ReadViewArguments(L, signature.c_str(), arguments)) return failed;
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 5);
    if (color) arguments.color = *color;
    // With nil as argument 5 and 7 as argument 6, ANYTHING gives command 7 and COLOR leaves 0.
    if ((color || after == CommandAfter::ANYTHING) && IsScriptNumber(L, 6)) {
        arguments.command = ScriptToInt(L, 6);
    }
    return 0;
}

}  // namespace QOR
