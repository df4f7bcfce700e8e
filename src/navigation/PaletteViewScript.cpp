// QOR.PaletteView: QOR.PaletteView(window, title, rect [, color]) makes a strip palette (not
// vertical, not fixed, full icons); the colour defaults to (0, 0, 0, 0) and new cells take the
// background (0, 0, 0, 0.1). No methods of its own: lookups go to QOR.ScrollView's.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "navigation/PaletteView.h"
#include "ui/RenderWindow.h"
#include "ui/ViewScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

int Construct(lua_State* L) {
    ViewArguments arguments;
    if (const int failed =
            ReadViewArguments(L, "QOR.PaletteView(window,title,rect,color)", arguments))
        return failed;
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 5);
    auto* palette = new PaletteView(arguments.window, arguments.title, arguments.rect,
                                    color ? *color : ColorRGBA(0, 0, 0, 0), false, false,
                                    PaletteView::ARRANGE_STRIP, false);
    palette->SetCellColor(ColorRGBA(0, 0, 0, 0.1f), -1);
    return PushObject(L, palette, true);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(PaletteView),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(PaletteView, ScrollView::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
