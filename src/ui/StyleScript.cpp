// QOR.Style: scripts build styles from faces, backgrounds, fonts and colours. Calling the
// class makes a style (named, or a copy of a given style); states default to VS_DEFAULT.
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "renderer/text/Font.h"
#include "scripting/VirtualMachine.h"
#include "ui/Style.h"
#include "ui/View.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The state argument as an integer (truncated); state 0 when it is absent or not a number.
int32_t StateArgument(lua_State* L, int index) {
    // A number outside the valid states is returned as it is, so callers that must refuse it have
    // to test it themselves. A missing state gives VS_DEFAULT, and 2.7 gives 2.
    return IsScriptNumber(L, index) ? TruncateToInt(lua_tonumber(L, index)) : Style::VS_DEFAULT;
}

int PushColor(lua_State* L, const ColorRGBA& color) {
    ScriptValue<ColorRGBA>::PushToLua(L, color);
    return 1;
}

// Argument 1 is the called class, so the style to copy or the name is argument 2. It is tried as a
// style first and read as text only when it is none; with neither, the new style has an empty
// name.
int Construct(lua_State* L) {
    Style* style;
    std::string name;
    if (const Style* original = Style::FromLua(L, 2))
        style = new Style(*original);
    else
        style = new Style(ScriptToText(L, 2, name) ? name : std::string());
    return PushObject(L, style, true);
}

// Only a missing face or an invalid state refuses the call. When another argument is missing or
// unfit, it and those after it keep the defaults set here, so Setup(face, background) applies a
// null font, black text, a white selection colour, centred text and the default state.
int Setup(Style& style, lua_State* L) {
    StyleFace* face = StyleFace::FromLua(L, 1);
    StyleBackground* background = nullptr;
    Font* font = nullptr;
    ColorRGBA color(0.0f, 0.0f, 0.0f, 1.0f), selection(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t align = View::AM_CENTER, state = Style::VS_DEFAULT;
    // From here on only the state check at the innermost level can change this flag, so it is
    // false for a missing face or a bad state.
    bool valid = face != nullptr;
    // Read in order; the first missing or unfit argument ends the reading.
    if (valid && (background = StyleBackground::FromLua(L, 2)) != nullptr &&
        (font = Font::FromLua(L, 3)) != nullptr) {
        // The nesting makes each argument depend on the one before it. With a nil colour, a
        // selection colour, alignment and state given after it are not read, and the call still
        // sets up the default state.
        if (const ColorRGBA* c = ScriptValue<ColorRGBA>::FromLua(L, 4)) {
            color = *c;
            if (const ColorRGBA* s = ScriptValue<ColorRGBA>::FromLua(L, 5)) {
                selection = *s;
                if (IsScriptNumber(L, 6)) {
                    align = TruncateToInt(lua_tonumber(L, 6));
                    if (IsScriptNumber(L, 7)) {
                        state = TruncateToInt(lua_tonumber(L, 7));
                        // The alignment read just before is passed on without a range check; the
                        // state is the one number tested here.
                        valid = Style::IsValidState(state);
                    }
                }
            }
        }
    }
    if (!background) font = nullptr;
    if (!valid) {
        return ScriptError(L,
                           "Invalid call to "
                           "Style:Setup(face,background,font,color,selcolor,textalign,state): face "
                           "is not a StyleFace or background is not a StyleBackground or font is "
                           "not a TextureFont or color is not a ColorRGBA or selcolor is not a "
                           "ColorRGBA or textalign is not a AnchorMode or state is not a "
                           "ViewState");
    }
    // Background and font may be null at this point.
    style.Setup(face, background, font, color, selection, align, state);
    return 0;
}

int SetFace(Style& style, lua_State* L) {
    StyleFace* face = StyleFace::FromLua(L, 1);
    if (!face) {
        return ScriptErrorf(L,
                            "Invalid call to Style:SetFace(face,viewstate): no valid StyleFace or "
                            "ViewState (%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2));
    }
    const int32_t state = StateArgument(L, 2);
    // The state is tested after the face, so a call with both wrong reports the face. Without a
    // second argument the state is the default one and passes.
    if (!Style::IsValidState(state)) {
        return ScriptErrorf(
            L, "Invalid call to Style:SetFace(face,viewstate): no valid ViewState (%d)", state);
    }
    style.SetFace(face, state);
    return 0;
}

int GetFace(Style& style, lua_State* L) {
    const int32_t state = StateArgument(L, 1);
    // An invalid state gives no result here, just like a state without a face, whereas
    // GetBackground and GetFontColor raise a script error for it.
    StyleFace* face = Style::IsValidState(state) ? style.GetFace(state) : nullptr;
    return face ? PushObject(L, face) : 0;
}

// The setters of one entry: argument 1 the value (present when read), argument 2 the optional
// state; a refusal is the usage followed by the type names of both arguments.
template <class Apply>
int SetStateEntry(lua_State* L, bool present, const char* missing, const char* badState,
                  Apply&& apply) {
    // Takes a flag instead of the value, so one body serves values of different types. The callers
    // read argument 1 themselves and hand in the code that stores it.
    const int32_t state = StateArgument(L, 2);
    // When both arguments are wrong, the message for the missing value wins, because the flag is
    // looked at first.
    if (!present || !Style::IsValidState(state)) {
        return ScriptErrorf(L, "%s (%s,%s)", present ? badState : missing, ScriptTypeName(L, 1),
                            ScriptTypeName(L, 2));
    }
    // Runs only after both checks, so the callables may use their value without testing it for
    // null again. It runs before this function returns, which lets them capture the caller's
    // locals by reference.
    apply(state);
    return 0;
}

int SetBackground(Style& style, lua_State* L) {
    StyleBackground* background = StyleBackground::FromLua(L, 1);
    return SetStateEntry(
        L, background != nullptr,
        "Invalid call to Style:SetBackground(bkg,state): no valid StyleBackground or ViewState",
        "Invalid call to Style:SetBackground(bkg,state): no valid ViewState",
        [&](int32_t state) { style.SetBackground(background, state); });
}

int GetBackground(Style& style, lua_State* L) {
    const int32_t state = StateArgument(L, 1);
    if (!Style::IsValidState(state)) {
        return ScriptErrorf(L,
                            "Invalid call to Style:GetBackground(state): no valid ViewState (%s)",
                            ScriptTypeName(L, 1));
    }
    StyleBackground* background = style.GetBackground(state);
    // A valid state without a background returns no values, which a script reads as nil.
    return background ? PushObject(L, background) : 0;
}

int SetFont(Style& style, lua_State* L) {
    Font* font = Font::FromLua(L, 1);
    // The font is the one argument that can refuse this call; the state is handed on untested.
    if (!font) {
        return ScriptErrorf(
            L, "Invalid call to Style:SetFont(font,state): font is not a valid QOR.Font (%s)",
            ScriptTypeName(L, 1));
    }
    style.SetFont(font, StateArgument(L, 2));  // outside 0..47: state 0
    return 0;
}

int GetFont(Style& style, lua_State* L) {
    Font* font = style.GetFont(StateArgument(L, 1));  // outside 0..47: state 0
    VirtualMachine* machine = VirtualMachine::FromState(L);
    // The font pushes itself, which needs the virtual machine that belongs to this Lua state. One
    // result is announced only if font and machine exist and the push reports success; otherwise
    // the script gets none.
    return font && machine && font->PushToLua(machine, false) != 0 ? 1 : 0;
}

int SetFontColor(Style& style, lua_State* L) {
    const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, 1);
    // The colour pointer may be null here. It is followed only inside the callable, which
    // SetStateEntry skips when the flag is false.
    return SetStateEntry(
        L, color != nullptr,
        "Invalid call to Style:SetFontColor(color,state): no valid ColorRGBA or ViewState",
        "Invalid call to Style:SetFontColor(color,state): no valid ViewState",
        [&](int32_t state) { style.SetFontColor(*color, state); });
}

int GetFontColor(Style& style, lua_State* L) {
    const int32_t state = StateArgument(L, 1);
    if (!Style::IsValidState(state)) {
        return ScriptErrorf(L, "Invalid call to Style:GetFontColor(state): no valid ViewState (%s)",
                            ScriptTypeName(L, 1));
    }
    // A valid state yields a colour in each case, so unlike the face and background getters this
    // one has no empty result.
    return PushColor(L, style.GetFontColor(state));
}

// New methods go above the closing null pair.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Style),
    ObjectMethodOf<&Setup>("Setup"),
    ObjectMethodOf<&SetFace>("SetFace"),
    ObjectMethodOf<&GetFace>("GetFace"),
    ObjectMethodOf<&SetBackground>("SetBackground"),
    ObjectMethodOf<&GetBackground>("GetBackground"),
    ObjectMethodOf<&SetFont>("SetFont"),
    ObjectMethodOf<&GetFont>("GetFont"),
    ObjectMethodOf<&SetFontColor>("SetFontColor"),
    ObjectMethodOf<&GetFontColor>("GetFontColor"),
    ObjectMethod{nullptr, nullptr},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

// No constant table is given, so this class adds no names for the view states; its methods take
// them as numbers.
QOR_IMPLEMENT_SCRIPT_CLASS(Style, ObjectScript::OBJECT, METHODS, nullptr, FUNCTIONS)

}  // namespace QOR
