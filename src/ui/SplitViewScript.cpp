// QOR.SplitView: scripts make split views by calling the class:
// QOR.SplitView(window, title, rect [, color [, vertical [, ratio [, keepA [, keepB]]]]]);
// the four after the colour are read only when the colour is given. The divider is 1 pixel
// thick and grabbed 4 pixels on either side. The methods keep the two children (A and B)
// and the container's child list consistent.
#include "math/script/ColorScript.h"
#include "math/script/RectangleScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/ContainerScript.h"
#include "ui/RenderWindow.h"
#include "ui/SplitView.h"
#include "ui/ViewScriptSupport.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Reading the common arguments comes first; a nonzero result is returned before any view is
// created.
int Construct(lua_State* L) {
    ViewArguments arguments;
    if (const int failed = ReadViewArguments(
            L, "QOR.SplitView(window,title,rect,color,vertical,ratio,absA,absB)", arguments,
            "QOR.SplitView(window,title,rect,color,command,vertical,ratio,absA,absB)")) {
        return failed;
    }
    ColorRGBA color(0, 0, 0, 0);
    bool vertical = false, keepA = false, keepB = false;
    float ratio = 0.5f;
    // Lua passes the called class at index 1 of a __call function, so window, title and rect are
    // at 2 to 4 and the colour at 5. Without a valid colour the later arguments are ignored: a
    // true for vertical after a nil colour still gives a side by side split at 0.5.
    if (const ColorRGBA* given = ScriptValue<ColorRGBA>::FromLua(L, 5)) {
        color = *given;
        vertical = ScriptBooleanOr(L, 6, false);
        // A ratio that is not a number leaves 0.5. Range is not checked here because the SplitView
        // constructor clamps it.
        if (IsScriptNumber(L, 7)) ratio = float(lua_tonumber(L, 7));
        keepA = ScriptBooleanOr(L, 8, false);
        keepB = ScriptBooleanOr(L, 9, false);
    }
    auto* view = new SplitView(arguments.window, arguments.title, arguments.rect, color, vertical,
                               ratio, keepA, keepB, 1, 4);
    return PushObject(L, view, true);
}

// An argument that is no view arrives as null, which leaves that side empty instead of raising an
// error. The script learns of a refused view only from the boolean.
int AddChildren(SplitView& split, lua_State* L) {
    lua_pushboolean(L, split.AddChildren(View::FromLua(L, 1), View::FromLua(L, 2)));
    return 1;
}

// An empty side is pushed as nil, so B is the second result even when there is no A.
int GetChildren(SplitView& split, lua_State* L) {
    ScriptPushViewOrNil(L, split.GetViewA());
    ScriptPushViewOrNil(L, split.GetViewB());
    return 2;
}

int SetChildrenVisibility(SplitView& split, lua_State* L) {
    const int count = lua_gettop(L);
    if (count != 2) {
        return ScriptErrorf(L,
                            "Invalid call to SplitView:SetChildrenVisibility(Avisible,Bvisible): "
                            "wrong number of arguments (%d)",
                            count);
    }
    // Both must be real booleans: lua_toboolean would read nil as false and hide the child, and
    // would read 0 as true.
    if (lua_type(L, 1) != LUA_TBOOLEAN || lua_type(L, 2) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to SplitView:SetChildrenVisibility(Avisible,Bvisible): "
                            "aVisible and bVisible are not boolean (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // The array follows the argument order, so child i takes its flag from index i + 1. An empty
    // side is skipped without an error.
    View* children[] = {split.GetViewA(), split.GetViewB()};
    for (int i = 0; i < 2; ++i) {
        View* child = children[i];
        if (!child) continue;
        const bool visible = lua_toboolean(L, i + 1) != 0;
        // Show and Hide are called only on a change, so repeating a call has no effect. A hidden
        // child is not drawn but keeps its cell, so the other child does not grow into the space.
        if (visible && child->IsHidden()) child->Show();
        if (!visible && !child->IsHidden()) child->Hide();
    }
    return 0;
}

// For an empty side no value is returned, unlike the nil that GetChildren pushes; in an assignment
// the script sees nil either way.
int GetViewA(SplitView& split, lua_State* L) {
    return split.GetViewA() ? PushObject(L, split.GetViewA()) : 0;
}

int GetViewB(SplitView& split, lua_State* L) {
    return split.GetViewB() ? PushObject(L, split.GetViewB()) : 0;
}

int SwapChildren(SplitView& split, lua_State*) {
    split.SwapChildren();
    return 0;
}

// Only the pixel size is required. SetFixed(120) pins A and SetFixed(120, false) pins B, while 0
// removes the pin. The divider moves at the next layout, for instance when the script calls Fit.
int SetFixed(SplitView& split, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            "Invalid call to SplitView:SetFixed(fixed,viewA): fixed is not an "
                            "integer or viewA is not a boolean (%s)",
                            ScriptTypeName(L, 1));
    }
    const int32_t fixed = ScriptToInt(L, 1);
    split.SetFixed(static_cast<uint32_t>(fixed), ScriptBooleanOr(L, 2, true));
    return 0;
}

// The view need not be a child: for one that is not A, the result is B's cell.
int GetLocalRect(SplitView& split, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(L,
                            "Invalid call to SplitView:GetLocalRect(view) view is not a valid "
                            "QOR.View (%s)",
                            ScriptTypeName(L, 1));
    }
    ScriptValue<Rectangle>::PushToLua(L, split.GetLocalRect(view));
    return 1;
}

// Goes through the same path as any other placement, so the keep-size rule applies to sizes set by
// scripts as well.
int Fit(SplitView& split, lua_State* L) {
    const Rectangle* rect = ScriptValue<Rectangle>::FromLua(L, 1);
    if (!rect) {
        return ScriptErrorf(
            L, "Invalid call to SplitView:Fit(rect): rect is not a valid QOR.Rectangle (%s)",
            ScriptTypeName(L, 1));
    }
    split.Fit(*rect);
    return 0;
}

// A title without a match returns no value and is not an error; only an argument that cannot be
// read as text is.
int GetChild(SplitView& split, lua_State* L) {
    std::string title;
    if (!ScriptToText(L, 1, title)) {
        return ScriptErrorf(
            L, "Invalid call to SplitView:GetChild(title): title is not a valid string (%s)",
            ScriptTypeName(L, 1));
    }
    View* child = split.GetChild(title);
    return child ? PushObject(L, child) : 0;
}

// For a valid view the answer is false, because the split view takes children only as a pair
// through AddChildren.
int AddChild(SplitView& split, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(
            L, "Invalid call to SplitView:AddChild(view): view is not a valid QOR.View (%s)",
            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, split.AddChild(view));
    return 1;
}

int RemoveChild(SplitView& split, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(L,
                            "Invalid call to SplitView:RemoveChild(view,delete): view is not a "
                            "valid QOR.View (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    // The delete flag has no default: leaving it out is an error, so a script must state whether
    // the removal also terminates the view.
    if (lua_type(L, 2) != LUA_TBOOLEAN) {
        return ScriptErrorf(L,
                            "Invalid call to SplitView:RemoveChild(view,delete): delete is not a "
                            "boolean (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    lua_pushboolean(L, split.RemoveChild(view, lua_toboolean(L, 2) != 0));
    return 1;
}

// The argument is not checked because nil is the way to begin. A loop that starts with nil and
// passes each result back gets A, then B, then nothing.
int GetNextChild(SplitView& split, lua_State* L) {
    View* next = split.GetNextChild(View::FromLua(L, 1));
    return next ? PushObject(L, next) : 0;
}

int HasChild(SplitView& split, lua_State* L) {
    View* view = View::FromLua(L, 1);
    if (!view) {
        return ScriptErrorf(
            L, "Invalid call to SplitView:HasChild(view): view is not a valid QOR.View (%s)",
            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, split.HasChild(view));
    return 1;
}

// The names in quotes are what scripts call after the colon, so renaming one breaks scripts even
// though the C++ still builds. The null pair marks the end and must stay last.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SplitView),
    ObjectMethodOf<&AddChildren>("AddChildren"),
    ObjectMethodOf<&GetChildren>("GetChildren"),
    ObjectMethodOf<&SetChildrenVisibility>("SetChildrenVisibility"),
    ObjectMethodOf<&GetViewA>("GetViewA"),
    ObjectMethodOf<&GetViewB>("GetViewB"),
    ObjectMethodOf<&SwapChildren>("SwapChildren"),
    ObjectMethodOf<&SetFixed>("SetFixed"),
    ObjectMethodOf<&GetLocalRect>("GetLocalRect"),
    ObjectMethodOf<&Fit>("Fit"),
    ObjectMethodOf<&GetChild>("GetChild"),
    ObjectMethodOf<&AddChild>("AddChild"),
    ObjectMethodOf<&RemoveChild>("RemoveChild"),
    ObjectMethodOf<&GetNextChild>("GetNextChild"),
    ObjectMethodOf<&HasChild>("HasChild"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

// Naming View's script class as the base ties split views to the methods scripts use on views.
QOR_IMPLEMENT_SCRIPT_CLASS(SplitView, View::SCRIPT_CLASS, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
