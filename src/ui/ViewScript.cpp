// QOR.View: the script class through which scripts hold views; every binding that takes a
// view accepts it and its subclasses. A view answers the methods of QOR.EventHandler and
// QOR.ViewContainer too. The class table carries the anchor modes (AM_*), the named view
// states (VS_*) and the view parts (VP_*); the derived classes reach them through their
// class tables' metatables. Views have no script constructor.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "renderer/Renderer.h"
#include "renderer/text/Font.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/View.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// A null object gives no result at all, which a script reads as nil in an assignment. GetWindow,
// GetParent and GetStyle rely on this to report that nothing is set.
int PushOptional(lua_State* L, Object* object) { return object ? PushObject(L, object) : 0; }

// Pushes the colour as one value and returns the result count, so that both colour getters can end
// in this call.
int PushColor(lua_State* L, const ColorRGBA& color) {
    ScriptValue<ColorRGBA>::PushToLua(L, color);
    return 1;
}

int GetBackgroundColor(View& view, lua_State* L) { return PushColor(L, view.GetBackgroundColor()); }

// The colour is checked before the view is touched, so a bad argument leaves the old background in
// place. The error call's own result count is returned, as in the other methods here.
int SetBackgroundColor(View& view, lua_State* L) {
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 1);
    if (!color) {
        return ScriptErrorf(
            L, "Invalid call to SetBackgroundColor(colorRGBA): no colorRGBA found. (%s)",
            ScriptTypeName(L, 1));
    }
    view.SetBackgroundColor(*color);
    return 0;
}

int GetSelectionColor(View& view, lua_State* L) { return PushColor(L, view.GetSelectionColor()); }

// Follows the same pattern as SetBackgroundColor: a missing or foreign argument ends in the error
// and the selection colour stays as it was.
int SetSelectionColor(View& view, lua_State* L) {
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 1);
    if (!color) {
        return ScriptErrorf(
            L, "Invalid call to SetSelectionColor(colorRGBA): no colorRGBA found. (%s)",
            ScriptTypeName(L, 1));
    }
    view.SetSelectionColor(*color);
    return 0;
}

int GetAnchorMode(View& view, lua_State* L) {
    // No anchoring is reported as no result instead of the number AM_NONE, so a script tests for
    // nil here, although the class table also offers AM_NONE as a constant to pass to
    // SetAnchorMode.
    if (view.GetAnchorMode() == View::AM_NONE) return 0;
    lua_pushinteger(L, view.GetAnchorMode());
    return 1;
}

int SetAnchorMode(View& view, lua_State* L) {
    // The type is tested first because the conversion below returns a plain integer and could not
    // tell a wrong argument from a real mode.
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to SetAnchorMode(anchorMode): no valid AnchorMode "
                            "integer found. (%s)",
                            ScriptTypeName(L, 1));
    }
    view.SetAnchorMode(ScriptToInt(L, 1));
    return 0;
}

int GetWindow(View& view, lua_State* L) { return PushOptional(L, view.GetWindow()); }

int SetWindow(View& view, lua_State* L) {
    // Only a render window is taken. Anything else, including a missing argument, ends in the
    // error, so a script cannot clear the view's window through this method.
    RenderWindow* window = RenderWindow::FromLua(L, 1);
    if (!window) {
        return ScriptErrorf(
            L, "Invalid call to SetWindow(renderWindow): no valid renderWindow found. (%s)",
            ScriptTypeName(L, 1));
    }
    view.SetWindow(window);
    return 0;
}

int GetParent(View& view, lua_State* L) { return PushOptional(L, view.GetParent()); }

// QOR.ViewContainer has a method of the same name; this one differs only in the wording of its
// error. Both end in the receiver's virtual AddChild, and the boolean tells whether the child was
// entered, so a refusal is a false result and not a script error.
int AddChild(View& view, lua_State* L) {
    View* child = View::FromLua(L, 1);
    if (!child) {
        return ScriptErrorf(L, "Invalid call to AddChild(view): no valid view. (%s)",
                            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, view.AddChild(child));
    return 1;
}

int SetTitle(View& view, lua_State* L) {
    std::string title;
    // The title is read into a local string first, so the view is renamed only after the argument
    // has proved to be text.
    if (!ScriptToText(L, 1, title)) {
        return ScriptErrorf(L, "Invalid call to SetTitle(title): no valid title. (%s)",
                            ScriptTypeName(L, 1));
    }
    view.SetTitle(title);
    return 0;
}

int Show(View& view, lua_State*) {
    view.Show();
    return 0;
}

int Hide(View& view, lua_State*) {
    view.Hide();
    return 0;
}

int IsHidden(View& view, lua_State* L) {
    // Only a real true asks for the recursive answer. IsHidden(), IsHidden(nil) and IsHidden(1)
    // all ask about this view alone, although Lua itself would count 1 as true.
    const bool recursive = lua_type(L, 1) == LUA_TBOOLEAN && lua_toboolean(L, 1);
    lua_pushboolean(L, view.IsHidden(recursive));
    return 1;
}

// WindowToLocal and LocalToWindow: x, y [, self] -> x, y.
template <bool TO_LOCAL> int Convert(View& view, lua_State* L) {
    // The name is used in the error messages alone; the direction is fixed at compile time, so the
    // two script methods share their argument checks and cannot drift apart.
    const char* name = TO_LOCAL ? "WindowToLocal" : "LocalToWindow";
    const int count = lua_gettop(L);
    // Two arguments are the minimum and not the exact count, because the third one is optional.
    // Further arguments are ignored.
    if (count < 2) {
        return ScriptErrorf(L, "Invalid call to %s(x,y): wrong number of parameters (%d)", name,
                            count);
    }
    if (!IsScriptNumber(L, 1) || !IsScriptNumber(L, 2)) {
        return ScriptErrorf(L, "Invalid call to %s(x,y,self): x or y are not integers (%s,%s)",
                            name, ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // The view converts both numbers in place, so these locals carry the input into the call and
    // the result out of it.
    int32_t x = ScriptToInt(L, 1), y = ScriptToInt(L, 2);
    // As in IsHidden, self counts only when it is the boolean true; a missing or other third
    // argument means false.
    const bool self = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3);
    if (TO_LOCAL) {
        view.WindowToLocal(x, y, self);
    } else {
        view.LocalToWindow(x, y, self);
    }
    lua_pushinteger(L, x);
    lua_pushinteger(L, y);
    return 2;
}

int Fit(View& view, lua_State* L) {
    // The pointer is null unless argument 1 is a rectangle, so it must be tested before it is
    // dereferenced for the call.
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(L, "Invalid call to Fit(rect): no valid rect found. (%s)",
                            ScriptTypeName(L, 1));
    }
    view.Fit(*rect);
    return 0;
}

// The argument names the view whose rectangle is asked for. It is only checked to be a view here;
// how it relates to the receiver is left to the view's own GetLocalRect.
int GetLocalRect(View& view, lua_State* L) {
    View* child = View::FromLua(L, 1);
    if (!child) {
        return ScriptErrorf(L, "Invalid call to GetLocalRect(view): no valid view found. (%s)",
                            ScriptTypeName(L, 1));
    }
    ScriptValue<Rectangle>::PushToLua(L, view.GetLocalRect(child));
    return 1;
}

// Takes one rectangle and pushes the view's answer as a separate value, so the result arrives as a
// return value and not through the argument.
int GetPropagateRect(View& view, lua_State* L) {
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(L, "Invalid call to GetPropagateRect(rect): no valid rect found. (%s)",
                            ScriptTypeName(L, 1));
    }
    ScriptValue<Rectangle>::PushToLua(L, view.GetPropagateRect(*rect));
    return 1;
}

int RequestDisplay(View& view, lua_State*) {
    view.RequestDisplay();
    return 0;
}

int GetCursorType(View& view, lua_State* L) {
    lua_pushinteger(L, view.GetCursorType());
    return 1;
}

int SetBorders(View& view, lua_State* L) {
    const int count = lua_gettop(L);
    // The count must be exactly four: a fifth argument is refused just like a missing one, and no
    // border changes.
    if (count != 4) {
        return ScriptErrorf(L,
                            "Invalid call to SetBorders(left,top,right,bottom): wrong number of "
                            "parameters (%d)",
                            count);
    }
    // All four are tested before any is used, so the borders change together or not at all. The
    // first bad one ends the loop, but the message lists all four types: with a table as the third
    // argument it stops at i = 3 and still shows the numbers around it.
    for (int i = 1; i <= 4; ++i) {
        if (IsScriptNumber(L, i)) continue;
        return ScriptErrorf(L,
                            "Invalid call to SetBorders(left,top,right,bottom): left or top or "
                            "right or bottom are not integers (%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4));
    }
    view.SetBorders(ScriptToInt(L, 1), ScriptToInt(L, 2), ScriptToInt(L, 3), ScriptToInt(L, 4));
    return 0;
}

int SetStyle(View& view, lua_State* L) {
    // A style is required, so nil ends in the error and does not reset the view to having no
    // style.
    Style* style = Style::FromLua(L, 1);
    if (!style) {
        return ScriptErrorf(L, "Invalid call to SetStyle(style): no valid style. (%s)",
                            ScriptTypeName(L, 1));
    }
    view.SetStyle(style);
    return 0;
}

int GetStyle(View& view, lua_State* L) { return PushOptional(L, view.GetStyle()); }

int SetSize(View& view, lua_State* L) {
    const int count = lua_gettop(L);
    // Counted before the conversion, so that a missing size is reported as a wrong count and not
    // as a bad value.
    if (count != 2) {
        return ScriptErrorf(
            L, "Invalid call to SetSize(part,size): wrong number of parameters (%d)", count);
    }
    const int32_t part = ScriptToInt(L, 1), size = ScriptToInt(L, 2);
    // A size of 0 is turned down as well, so a script cannot set a part to zero through this
    // method.
    if (part >= View::VP_COUNT || size == 0) {
        return ScriptErrorf(L,
                            "Invalid call to SetSize(part,size): part or size are not integers "
                            "(%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    view.SetSize(part, size);
    return 0;
}

int GetFont(View& view, lua_State* L) {
    // The current state is the default, kept when the argument is missing or not a number.
    // GetFont() and GetFont({}) therefore ask the same question, and neither is an error.
    int32_t state = View::CURRENT_STATE;
    if (IsScriptNumber(L, 1)) {
        const int32_t asked = ScriptToInt(L, 1);
        // States outside the style's table stand for the current one.
        if (asked >= 0 && asked < Style::VS_QUANTITY) state = asked;
    }
    Font* font = view.GetFont(state);
    VirtualMachine* machine = VirtualMachine::FromState(L);
    // The tests run from left to right, so nothing is pushed without both a font and a virtual
    // machine. A push that fails also ends in no result, so the count returned matches what lies
    // on the stack.
    return font && machine && font->PushToLua(machine, false) ? 1 : 0;
}

// Wraps a View member that takes nothing and returns bool. The member is a template argument, so
// each use is a function of its own that ObjectMethodOf can name. The three Can queries and the
// three Edit calls in the table share it; a member with parameters or another result type needs
// its own wrapper.
template <bool (View::*QUERY)()> int Answer(View& view, lua_State* L) {
    lua_pushboolean(L, (view.*QUERY)());
    return 1;
}

// Goes through the renderer's own PushToLua, as GetFont does for fonts, with the same rule: no
// renderer, no machine or a failed push gives no result.
int GetRenderer(View& view, lua_State* L) {
    Renderer* renderer = view.GetRenderer();
    VirtualMachine* machine = VirtualMachine::FromState(L);
    return renderer && machine && renderer->PushToLua(machine, false) ? 1 : 0;
}

// Pairs each script name with its wrapper; a method is visible to scripts only when it is listed
// here. The entry of null pointers closes the table, so new methods go above it. Convert appears
// twice, once for each direction.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(View),
    ObjectMethodOf<&GetBackgroundColor>("GetBackgroundColor"),
    ObjectMethodOf<&SetBackgroundColor>("SetBackgroundColor"),
    ObjectMethodOf<&GetSelectionColor>("GetSelectionColor"),
    ObjectMethodOf<&SetSelectionColor>("SetSelectionColor"),
    ObjectMethodOf<&GetAnchorMode>("GetAnchorMode"),
    ObjectMethodOf<&SetAnchorMode>("SetAnchorMode"),
    ObjectMethodOf<&GetWindow>("GetWindow"),
    ObjectMethodOf<&SetWindow>("SetWindow"),
    ObjectMethodOf<&GetParent>("GetParent"),
    ObjectMethodOf<&AddChild>("AddChild"),
    ObjectMethodOf<&SetTitle>("SetTitle"),
    ObjectMethodOf<&Show>("Show"),
    ObjectMethodOf<&Hide>("Hide"),
    ObjectMethodOf<&IsHidden>("IsHidden"),
    ObjectMethodOf<&Convert<true>>("WindowToLocal"),
    ObjectMethodOf<&Convert<false>>("LocalToWindow"),
    ObjectMethodOf<&Fit>("Fit"),
    ObjectMethodOf<&GetLocalRect>("GetLocalRect"),
    ObjectMethodOf<&GetPropagateRect>("GetPropagateRect"),
    ObjectMethodOf<&RequestDisplay>("RequestDisplay"),
    ObjectMethodOf<&GetCursorType>("GetCursorType"),
    ObjectMethodOf<&SetBorders>("SetBorders"),
    ObjectMethodOf<&SetStyle>("SetStyle"),
    ObjectMethodOf<&GetStyle>("GetStyle"),
    ObjectMethodOf<&SetSize>("SetSize"),
    ObjectMethodOf<&GetFont>("GetFont"),
    ObjectMethodOf<&Answer<&View::CanCopy>>("CanCopy"),
    ObjectMethodOf<&Answer<&View::CanCut>>("CanCut"),
    ObjectMethodOf<&Answer<&View::CanPaste>>("CanPaste"),
    ObjectMethodOf<&Answer<&View::EditCopy>>("EditCopy"),
    ObjectMethodOf<&Answer<&View::EditCut>>("EditCut"),
    ObjectMethodOf<&Answer<&View::EditPaste>>("EditPaste"),
    ObjectMethodOf<&GetRenderer>("GetRenderer"),
    ObjectMethod{nullptr, nullptr},
};

// Takes the script name from the C++ name itself, so the two cannot differ:
// QOR_VIEW_CONSTANT(AM_N) becomes the pair "AM_N" and View::AM_N.
#define QOR_VIEW_CONSTANT(name) \
    ObjectConstant { #name, View::name }
// The same for the states, which are declared in Style and not in View, although scripts find them
// in the view's class table.
#define QOR_STATE_CONSTANT(name) \
    ObjectConstant { #name, Style::name }

// The values are read from the C++ constants at compile time, so renumbering them there needs no
// change here; a new constant needs its own line. The entry with the null name closes the table
// and must stay last.
constexpr ObjectConstant CONSTANTS[] = {
    QOR_VIEW_CONSTANT(AM_NONE),
    QOR_VIEW_CONSTANT(AM_CENTER),
    QOR_VIEW_CONSTANT(AM_N),
    QOR_VIEW_CONSTANT(AM_NE),
    QOR_VIEW_CONSTANT(AM_E),
    QOR_VIEW_CONSTANT(AM_SE),
    QOR_VIEW_CONSTANT(AM_S),
    QOR_VIEW_CONSTANT(AM_SW),
    QOR_VIEW_CONSTANT(AM_W),
    QOR_VIEW_CONSTANT(AM_NW),
    QOR_VIEW_CONSTANT(AM_FIT),
    QOR_STATE_CONSTANT(VS_DEFAULT),
    QOR_STATE_CONSTANT(VS_HOVER),
    QOR_STATE_CONSTANT(VS_DOWN),
    QOR_STATE_CONSTANT(VS_DISABLED),
    QOR_STATE_CONSTANT(VS_CHECK_HOVER),
    QOR_STATE_CONSTANT(VS_CHECK_DISABLED),
    QOR_STATE_CONSTANT(VS_SCROLL_HPLACE_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_HPLACE_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_VPLACE_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_VPLACE_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_HBAR_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_HBAR_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_HBAR_DOWN),
    QOR_STATE_CONSTANT(VS_SCROLL_VBAR_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_VBAR_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_VBAR_DOWN),
    QOR_STATE_CONSTANT(VS_SCROLL_LARROW_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_LARROW_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_LARROW_DOWN),
    QOR_STATE_CONSTANT(VS_SCROLL_RARROW_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_RARROW_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_RARROW_DOWN),
    QOR_STATE_CONSTANT(VS_SCROLL_UARROW_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_UARROW_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_UARROW_DOWN),
    QOR_STATE_CONSTANT(VS_SCROLL_DARROW_DEFAULT),
    QOR_STATE_CONSTANT(VS_SCROLL_DARROW_HOVER),
    QOR_STATE_CONSTANT(VS_SCROLL_DARROW_DOWN),
    QOR_STATE_CONSTANT(VS_SLIDER_PLACE_DEFAULT),
    QOR_STATE_CONSTANT(VS_SLIDER_PLACE_HOVER),
    QOR_STATE_CONSTANT(VS_SLIDER_PLACE_DOWN),
    QOR_STATE_CONSTANT(VS_SLIDER_BAR_DEFAULT),
    QOR_STATE_CONSTANT(VS_SLIDER_BAR_HOVER),
    QOR_STATE_CONSTANT(VS_SLIDER_BAR_DOWN),
    QOR_STATE_CONSTANT(VS_TREE_NODE_CLOSED),
    QOR_STATE_CONSTANT(VS_TREE_NODE_OPEN),
    QOR_STATE_CONSTANT(VS_TREE_NODE_EXPAND),
    QOR_STATE_CONSTANT(VS_TREE_NODE_MINIMIZE),
    QOR_STATE_CONSTANT(VS_TREE_NODE_CLOSED_DISABLED),
    QOR_STATE_CONSTANT(VS_TREE_NODE_OPEN_DISABLED),
    QOR_STATE_CONSTANT(VS_TREE_NODE_EXPAND_DISABLED),
    QOR_STATE_CONSTANT(VS_TREE_NODE_MINIMIZE_DISABLED),
    QOR_VIEW_CONSTANT(VP_BAR),
    QOR_VIEW_CONSTANT(VP_PLACE),
    QOR_VIEW_CONSTANT(VP_SPACING_HORIZONTAL),
    QOR_VIEW_CONSTANT(VP_SPACING_VERTICAL),
    QOR_VIEW_CONSTANT(VP_WIDTH),
    QOR_VIEW_CONSTANT(VP_HEIGHT),
    QOR_VIEW_CONSTANT(VP_ICON_WIDTH),
    QOR_VIEW_CONSTANT(VP_ICON_HEIGHT),
    QOR_VIEW_CONSTANT(VP_NODE_WIDTH),
    QOR_VIEW_CONSTANT(VP_NODE_HEIGHT),
    QOR_VIEW_CONSTANT(VP_SPATIAL_WIDGET),
    ObjectConstant{nullptr, -2},
};

#undef QOR_VIEW_CONSTANT
#undef QOR_STATE_CONSTANT

}  // namespace

// Names the script class of EventHandler as the base, and through that chain a view gains the
// inherited methods. Both tables above have to be complete at this point.
QOR_IMPLEMENT_SCRIPT_CLASS(View, EventHandler::SCRIPT_CLASS, METHODS, CONSTANTS, nullptr)

}  // namespace QOR
