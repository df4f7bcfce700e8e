// QOR.Window: the script face of every window, with the window types and attributes as
// constants. A window answers the methods of QOR.EventHandler and QOR.ViewContainer too.
// Numeric arguments are numbers or numeric strings, rounded to integers.
#include <string>

#include <vector>

#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "scripting/VirtualMachine.h"
#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/View.h"
#include "ui/Window.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

// Lets scripts work a window through methods that take their arguments from the Lua stack, call
// the window, and return the number of results they pushed. A script call is looked up by name in
// METHODS, whose entries wrap these functions, and reaches one of them with the window as a
// reference and the script's own arguments starting at index 1. Where arguments are checked, the
// check comes before the window is touched, and a bad one ends in ScriptErrorf with the type that
// was found. Nothing is kept here between calls; all state lives in the window, the application
// and the Lua stack.
int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int PushNumber(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

// Shared by the getters that answer a view or text handler. With no handler set, or no virtual
// machine behind this state, it returns 0 results, which a script reads as nil, so a getter needs
// no null check of its own.
int PushHandler(lua_State* L, EventHandler* handler) {
    VirtualMachine* machine = VirtualMachine::FromState(L);
    if (!handler || !machine) return 0;
    return handler->PushToLua(machine, false) ? 1 : 0;
}

int GetAttribute(Window& window, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Window:GetAttribute(attribute): no valid integer for "
                            "attribute (%s)",
                            ScriptTypeName(L, 1));
    }
    // The number goes to the window as it is, with no check here that it is one of the ATTR_
    // constants.
    return PushBoolean(L, window.GetAttribute(ScriptToInt(L, 1)));
}

int SetAttribute(Window& window, lua_State* L) {
    // The second argument must be a real boolean. Lua counts every value but nil and false as
    // true, so without this test an active of 0 would switch the attribute on.
    if (!IsScriptNumber(L, 1) || !lua_isboolean(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetAttribute(attribute,active): no valid "
                            "integer or boolean  (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    window.SetAttribute(ScriptToInt(L, 1), lua_toboolean(L, 2) != 0);
    return 0;
}

// WindowToScreen and ScreenToWindow.
int ConvertPoint(Window& window, lua_State* L, bool toScreen) {
    const char* name = toScreen ? "WindowToScreen" : "ScreenToWindow";
    // Only too few arguments are refused; extra ones are ignored, unlike in Place, which wants
    // exactly two.
    if (lua_gettop(L) < 2) {
        return ScriptErrorf(L, "Invalid call to Window:%s(x,y): wrong number of parameters (%d)",
                            name, lua_gettop(L));
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L, "Invalid call to Window:%s(x,y): x or y are not %s (%s,%s)", name,
                            toScreen ? "numbers" : "integers", ScriptTypeName(L, 1),
                            ScriptTypeName(L, 2));
    }
    // The point is rounded before it is converted, so an x of 10.6 goes in as 11. The window then
    // overwrites x and y in place, which is why the same two variables are pushed as the results.
    int32_t x = ScriptToInt(L, 1), y = ScriptToInt(L, 2);
    if (toScreen) {
        window.WindowToScreen(x, y);
    } else {
        window.ScreenToWindow(x, y);
    }
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

int WindowToScreen(Window& window, lua_State* L) { return ConvertPoint(window, L, true); }
int ScreenToWindow(Window& window, lua_State* L) { return ConvertPoint(window, L, false); }

int GetBackgroundColor(Window& window, lua_State* L) {
    return ScriptValue<ColorRGBA>::PushToLua(L, window.GetBackgroundColor());
}

// Answers the four edges, not a position and size: a script gets the width as right minus left.
// The order of the list is the order of the results.
int GetFrame(Window& window, lua_State* L) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    window.GetFrame(left, top, right, bottom);
    for (int32_t value : {left, top, right, bottom}) lua_pushnumber(L, value);
    return 4;
}

// Move and Resize: two numbers.
int Place(Window& window, lua_State* L, bool move) {
    const char* call = move ? "Move(x,y)" : "Resize(width,height)";
    // The exact count is tested first, so a call with a third argument fails here even if the
    // first two are good numbers.
    if (lua_gettop(L) != 2) {
        return ScriptErrorf(L, "Invalid call to Window:%s: wrong number of parameters (%d)", call,
                            lua_gettop(L));
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L, "Invalid call to Window:%s: %s are not integers or not present(%s)",
                            call, move ? "x or y" : "width or height", ScriptTypeName(L, 1));
    }
    if (move) {
        window.Move(ScriptToInt(L, 1), ScriptToInt(L, 2));
    } else {
        window.Resize(ScriptToInt(L, 1), ScriptToInt(L, 2));
    }
    return 0;
}

int Move(Window& window, lua_State* L) { return Place(window, L, true); }
int Resize(Window& window, lua_State* L) { return Place(window, L, false); }

// Takes a real boolean only; a number or nil is an error rather than being read by Lua's rule that
// 0 is true.
int Zoom(Window& window, lua_State* L) {
    if (!lua_isboolean(L, 1)) {
        return ScriptErrorf(L, "Invalid call to Window:Zoom(expand): no valid boolean(%s)",
                            ScriptTypeName(L, 1));
    }
    window.Zoom(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetMouse(Window& window, lua_State* L) {
    int32_t x = 0, y = 0;
    // When the window can't give the position, both values are set back to 0, so a half-written
    // pair never reaches the script. The script therefore can't tell this case from a mouse really
    // at 0,0.
    if (!window.GetMouse(x, y)) x = y = 0;
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

int AddMenu(Window& window, lua_State* L) {
    Menu* menu = MenuFromLua(L, 1);
    // Only a menu its script box still owns may be added. One that already belongs elsewhere must
    // not be wrapped in a second owner below, or it would be deleted twice.
    if (!menu || !menu->ScriptOwned()) {
        return ScriptErrorf(L, "Invalid call to Window.:AddMenu(menu): no valid menu (%s)",
                            ScriptTypeName(L, 1));
    }
    // The window takes the menu from its box; a box-owned menu has no window or parent, so
    // only a name in use refuses it.
    if (window.GetMenu(menu->GetName())) return PushBoolean(L, false);
    // From here the unique_ptr owns the menu and would delete it if the window turned it down,
    // while the script could still hold it. The name test above has to run first for that reason:
    // a refused menu stays with its box, and the script can rename it or try another window.
    return PushBoolean(L, window.AddMenu(std::unique_ptr<Menu>(menu)));
}

int RemoveMenu(Window& window, lua_State* L) {
    // The argument is tried as a menu first and as a name second. Both forms answer whether the
    // window removed something.
    if (Menu* menu = MenuFromLua(L, 1)) return PushBoolean(L, window.RemoveMenu(menu));
    // The type is compared strictly, because lua_tostring would also turn a number into a string
    // and 12 would then pass as the name "12".
    if (lua_type(L, 1) == LUA_TSTRING) return PushBoolean(L, window.RemoveMenu(lua_tostring(L, 1)));
    return ScriptErrorf(L,
                        "Invalid call to Window:RemoveMenu(parameter) : either RemoveMenu(menu) "
                        "or RemoveMenu(name) (%s)",
                        ScriptTypeName(L, 1));
}

int EnableMenuItem(Window& window, lua_State* L) {
    // An id that comes out as 0 is no command and is passed over silently, whereas PostCommand
    // reports it as an error.
    if (const int32_t command = ScriptToInt(L, 1)) window.EnableMenuItem(command);
    return 0;
}

int DisableMenuItem(Window& window, lua_State* L) {
    if (const int32_t command = ScriptToInt(L, 1)) window.DisableMenuItem(command);
    return 0;
}

// The size comes from a static function and doesn't depend on the window, which is left unnamed
// and is there only to fit the signature the method table needs.
int GetMaximumSize(Window&, lua_State* L) {
    return ScriptValue<Rectangle>::PushToLua(L, Window::GetMaximumSize());
}

int RequestDisplay(Window& window, lua_State* L) {
    // The argument isn't tested here; whatever rectangle FromLua makes of it is what gets
    // invalidated.
    window.Invalidate(ScriptValue<Rectangle>::FromLua(L, 1), true);
    return 0;
}

// An argument that yields no view is an error, so a script can change the active view with this
// method but can't clear it.
int SetActiveView(Window& window, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(L, "Invalid call to Window:SetActiveView(view): no valid view (%s)",
                            ScriptTypeName(L, 1));
    }
    window.SetActiveView(view);
    return 0;
}

int GetActiveView(Window& window, lua_State* L) { return PushHandler(L, window.GetActiveView()); }

int SetTrackView(Window& window, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetTrackView(view, hide): no valid view or "
                            "boolean (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // The view tracks the mouse: the window captures it, with the cursor hidden on request.
    window.SetTrackView(view);
    // The track view is set before the capture starts, so captured mouse events already have their
    // view. Without an application the view stays set, but the mouse isn't captured and the cursor
    // isn't touched.
    Application* application = Application::Get();
    if (!application) return 0;
    application->CaptureMouse(&window, nullptr);
    // Only a true boolean hides the cursor. Left out, false or of another type, such as the number
    // 1, the second argument shows it, which also undoes the hiding asked for by an earlier call.
    if (lua_isboolean(L, 2) && lua_toboolean(L, 2)) {
        application->HideCursor(&window);
    } else {
        application->ShowCursor(&window);
    }
    return 0;
}

int GetTrackView(Window& window, lua_State* L) { return PushHandler(L, window.GetTrackView()); }

int SetCursorPosition(Window& window, lua_State* L) {
    if (lua_gettop(L) != 2) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetCursorPosition(x, y): wrong number of "
                            "parameters(%d)",
                            lua_gettop(L));
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetCursorPosition(x,y): x or y are not "
                            "integers (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    window.SetCursorPosition(ScriptToInt(L, 1), ScriptToInt(L, 2));
    return 0;
}

// The wheel has a view of its own, set apart from the active view and the track view; changing one
// through these methods makes no call to change the others.
int SetActiveWheelView(Window& window, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetActiveWheelView(view): no valid view (%s)",
                            ScriptTypeName(L, 1));
    }
    window.SetWheelView(view);
    return 0;
}

int GetActiveWheelView(Window& window, lua_State* L) {
    return PushHandler(L, window.GetWheelView());
}

int SetActiveTextHandler(Window& window, lua_State* L) {
    // Any event handler will do here, not just a view, so the lookup goes through EventHandler and
    // not View.
    EventHandler* handler = EventHandler::FromLua(L, 1);
    if (!handler) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetActiveTextbox(handler): handler is not a "
                            "valid QOR.EventHandler (%s)",
                            ScriptTypeName(L, 1));
    }
    window.SetActiveTextHandler(handler);
    return 0;
}

int GetActiveTextHandler(Window& window, lua_State* L) {
    return PushHandler(L, window.GetTextHandler());
}

int GetClipboardItemQuantity(Window& window, lua_State* L) {
    return PushNumber(L, window.GetClipboardItemQuantity());
}

int GetClipboardItemTypes(Window& window, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Window:GetClipboardItemTypes(itemIndex): itemIndex is "
                            "not a number (%s)",
                            ScriptTypeName(L, 1));
    }
    std::vector<std::string> names;
    // A failed query returns no results at all, so the script sees nil for both the table and the
    // flag.
    if (!window.GetClipboardItemTypes(ScriptToInt(L, 1), names)) return 0;
    lua_newtable(L);
    // The table must be on top again after this call, since the index -2 below counts on finding
    // it just under the pushed name.
    MakeWeakTable(L, lua_gettop(L));
    // Only the first type name is handed over, at index 1, even if the item has several. front()
    // needs a list that isn't empty, so a true answer from the window must come with at least one
    // name.
    lua_pushstring(L, names.front().c_str());
    lua_rawseti(L, -2, 1);
    lua_pushboolean(L, 1);
    return 2;
}

int GetClipboardItemData(Window& window, lua_State* L) {
    // The type must be a string proper; a number is refused although lua_tostring could convert
    // it.
    if (!IsScriptNumber(L, 1) || lua_type(L, 2) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to Window:GetClipboardItemData(itemIndex,type): "
                            "itemIndex is not a number o (%s)",
                            ScriptTypeName(L, 1));
    }
    std::vector<char> data;
    const bool found = window.GetClipboardItemData(ScriptToInt(L, 1), lua_tostring(L, 2), data);
    lua_pushboolean(L, found);
    // The text stops at the first zero byte, and the size test ends the search for data without
    // one. The third result still counts all bytes: for a, b, zero, c the script gets "ab" and 4.
    size_t length = 0;
    while (length < data.size() && data[length] != '\0') ++length;
    lua_pushlstring(L, data.data(), length);
    // Three results come back in either case, so on failure the script gets false first and a
    // count of 0 last.
    lua_pushnumber(L, found ? static_cast<double>(data.size()) : 0.0);
    return 3;
}

int AcquireClipboard(Window& window, lua_State* L) {
    return PushBoolean(L, window.AcquireClipboard());
}

int ReleaseClipboard(Window& window, lua_State*) {
    window.ReleaseClipboard();
    return 0;
}

int PutClipboardItemData(Window&, lua_State*) { return 0; }

int IsQuitting(Window& window, lua_State* L) { return PushBoolean(L, window.IsQuitting()); }
int GetWindowType(Window& window, lua_State* L) { return PushNumber(L, window.GetWindowType()); }
int Select(Window& window, lua_State*) {
    window.Select(true);
    return 0;
}
int Show(Window& window, lua_State*) {
    window.Show();
    return 0;
}
int Hide(Window& window, lua_State*) {
    window.Hide();
    return 0;
}
int IsHidden(Window& window, lua_State* L) { return PushBoolean(L, window.IsHidden()); }
int PerformDisplay(Window& window, lua_State*) {
    window.PerformDisplay();
    return 0;
}

int SetModified(Window& window, lua_State* L) {
    if (!lua_isboolean(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetModified(modified): no valid boolean (%s)",
                            ScriptTypeName(L, 1));
    }
    window.SetModified(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetModified(Window& window, lua_State* L) { return PushBoolean(L, window.GetModified()); }

int SetTitle(Window& window, lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to Window:SetTitle(tile): title is not a string or no "
                            "title (%s)",
                            ScriptTypeName(L, 1));
    }
    // The title is passed as a C string, so it ends at the first zero byte if the Lua string
    // contains one.
    window.SetTitle(lua_tostring(L, 1));
    return 0;
}

int GetMenuQuantity(Window& window, lua_State* L) {
    return PushNumber(L, window.GetMenuQuantity());
}
int DisableMenus(Window& window, lua_State*) {
    window.DisableMenus();
    return 0;
}
int EnableMenus(Window& window, lua_State*) {
    window.EnableMenus();
    return 0;
}

int PostCommand(Window& window, lua_State* L) {
    // 0 stands for no command, so it is caught here and never posted. The boolean result tells
    // whether the window accepted the post.
    const int32_t id = ScriptToInt(L, 1);
    if (id == 0) {
        return ScriptErrorf(L, "Invalid call to Window:PostCommand(command): no valid command (%s)",
                            ScriptTypeName(L, 1));
    }
    return PushBoolean(L, window.PostCommand(id));
}

// GetX, GetY, GetWidth and GetHeight each ask the window for its rectangle anew, so values read
// one after another can disagree if the window moves or is resized in between.
int GetX(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().x); }
int GetY(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().y); }
int GetWidth(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().width); }
int GetHeight(Window& window, lua_State* L) { return PushNumber(L, window.GetRect().height); }

// The strings are the names scripts call, so changing one breaks the scripts that use it. A new
// method needs a function taking a Window& and a lua_State* above and an entry here, placed before
// the null pair that ends the table.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Window),
    ObjectMethodOf<&GetAttribute>("GetAttribute"),
    ObjectMethodOf<&SetAttribute>("SetAttribute"),
    ObjectMethodOf<&WindowToScreen>("WindowToScreen"),
    ObjectMethodOf<&ScreenToWindow>("ScreenToWindow"),
    ObjectMethodOf<&IsQuitting>("IsQuitting"),
    ObjectMethodOf<&GetWindowType>("GetWindowType"),
    ObjectMethodOf<&GetBackgroundColor>("GetBackgroundColor"),
    ObjectMethodOf<&GetFrame>("GetFrame"),
    ObjectMethodOf<&Select>("Select"),
    ObjectMethodOf<&Show>("Show"),
    ObjectMethodOf<&Hide>("Hide"),
    ObjectMethodOf<&IsHidden>("IsHidden"),
    ObjectMethodOf<&PerformDisplay>("PerformDisplay"),
    ObjectMethodOf<&SetModified>("SetModified"),
    ObjectMethodOf<&GetModified>("GetModified"),
    ObjectMethodOf<&SetTitle>("SetTitle"),
    ObjectMethodOf<&Move>("Move"),
    ObjectMethodOf<&Resize>("Resize"),
    ObjectMethodOf<&Zoom>("Zoom"),
    ObjectMethodOf<&GetMouse>("GetMouse"),
    ObjectMethodOf<&GetMenuQuantity>("GetMenuQuantity"),
    ObjectMethodOf<&DisableMenus>("DisableMenus"),
    ObjectMethodOf<&EnableMenus>("EnableMenus"),
    ObjectMethodOf<&AddMenu>("AddMenu"),
    ObjectMethodOf<&RemoveMenu>("RemoveMenu"),
    ObjectMethodOf<&EnableMenuItem>("EnableMenuItem"),
    ObjectMethodOf<&DisableMenuItem>("DisableMenuItem"),
    ObjectMethodOf<&PostCommand>("PostCommand"),
    ObjectMethodOf<&GetMaximumSize>("GetMaximumSize"),
    ObjectMethodOf<&RequestDisplay>("RequestDisplay"),
    ObjectMethodOf<&SetActiveView>("SetActiveView"),
    ObjectMethodOf<&GetActiveView>("GetActiveView"),
    ObjectMethodOf<&SetTrackView>("SetTrackView"),
    ObjectMethodOf<&GetTrackView>("GetTrackView"),
    ObjectMethodOf<&SetCursorPosition>("SetCursorPosition"),
    ObjectMethodOf<&SetActiveWheelView>("SetActiveWheelView"),
    ObjectMethodOf<&GetActiveWheelView>("GetActiveWheelView"),
    ObjectMethodOf<&SetActiveTextHandler>("SetActiveTextHandler"),
    ObjectMethodOf<&GetActiveTextHandler>("GetActiveTextHandler"),
    ObjectMethodOf<&GetX>("GetX"),
    ObjectMethodOf<&GetY>("GetY"),
    ObjectMethodOf<&GetWidth>("GetWidth"),
    ObjectMethodOf<&GetHeight>("GetHeight"),
    ObjectMethodOf<&GetClipboardItemQuantity>("GetClipboardItemQuantity"),
    ObjectMethodOf<&GetClipboardItemTypes>("GetClipboardItemTypes"),
    ObjectMethodOf<&GetClipboardItemData>("GetClipboardItemData"),
    ObjectMethodOf<&AcquireClipboard>("AcquireClipboard"),
    ObjectMethodOf<&ReleaseClipboard>("ReleaseClipboard"),
    ObjectMethodOf<&PutClipboardItemData>("PutClipboardItemData"),
    ObjectMethod{nullptr, nullptr},
};

// Scripts compare the TYPE_ values with the answer of GetWindowType and pass the ATTR_ values to
// GetAttribute and SetAttribute. The values are taken from Window itself, so they can't drift from
// it; the entry with the null name must stay last.
constexpr ObjectConstant CONSTANTS[] = {
    {"TYPE_DOCUMENT", Window::TYPE_DOCUMENT},
    {"TYPE_DIALOG", Window::TYPE_DIALOG},
    {"TYPE_FLOATING", Window::TYPE_FLOATING},
    {"TYPE_TOOL", Window::TYPE_TOOL},
    {"TYPE_DRAWER", Window::TYPE_DRAWER},
    {"TYPE_BORDERLESS", Window::TYPE_BORDERLESS},
    {"ATTR_CLOSE_BOX", Window::ATTR_CLOSE_BOX},
    {"ATTR_MINIMIZE_BOX", Window::ATTR_MINIMIZE_BOX},
    {"ATTR_ZOOM_BOX", Window::ATTR_ZOOM_BOX},
    {"ATTR_RESIZABLE", Window::ATTR_RESIZABLE},
    {nullptr, 0},
};

}  // namespace

// Ties both tables to the class, with EventHandler's script class as its base. The tables are in
// the unnamed namespace, so this line has to stay in the same source file and below them.
QOR_IMPLEMENT_SCRIPT_CLASS(Window, EventHandler::SCRIPT_CLASS, METHODS, CONSTANTS, nullptr)

}  // namespace QOR
