/*
 * Reads the window, title and rectangle of a view constructor in that order and stops at the first
 * bad one, so a script sees one error for each call.
 */
#include "ui/ViewScriptSupport.h"

#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/RenderWindow.h"

namespace QOR {

int ReadViewArguments(lua_State* L, const char* signature, ViewArguments& arguments,
                      const char* windowSignature) {
    // Fields are filled as they are read, so after an error the earlier ones may already be set;
    // use them only when the answer is 0.
    arguments.window = RenderWindow::FromLua(L, 2);
    if (!arguments.window) {
        return ScriptErrorf(L, "Invalid call to %s: window is not a valid QOR.Window or nil (%s)",
                            windowSignature ? windowSignature : signature, ScriptTypeName(L, 2));
    }
    if (!ScriptToText(L, 3, arguments.title)) {
        return ScriptErrorf(L, "Invalid call to %s: title is not a string (%s)", signature,
                            ScriptTypeName(L, 3));
    }
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 4);
    if (!rect) {
        return ScriptErrorf(L, "Invalid call to %s: rect is not a valid QOR.Rectangle (%s)",
                            signature, ScriptTypeName(L, 4));
    }
    // Copied, so the caller's arguments do not depend on the script's rectangle.
    arguments.rect = *rect;
    return 0;
}

}  // namespace QOR
