// QOR.StyleFace: scripts fill the nine cells of a face with bitmaps and colour patches and
// give colour cells their display sizes. Calling the class makes a face of the given name.
#include "math/script/ColorScript.h"
#include "math/script/ScriptBinding.h"
#include "ui/StyleFace.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The returned 1 is the number of results Lua takes from the stack, here the boolean just pushed.
int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// lua_tonumber gives 0 for a value that is no number, and 0 is the valid cell FC_NW. Callers
// therefore test argument 1 with IsScriptNumber before they call this, or a wrong argument would
// silently address the top left corner.
int32_t CellArgument(lua_State* L) { return TruncateToInt(lua_tonumber(L, 1)); }

// Lua passes the called class itself as argument 1 of __call, so the name is argument 2. Without a
// readable name the face gets an empty one.
int Construct(lua_State* L) {
    std::string name;
    return PushObject(L, new StyleFace(ScriptToText(L, 2, name) ? name : std::string()), true);
}

int SetBitmapElement(StyleFace& face, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptError(L,
                           "Invalid call to StyleFace:SetBitmapElement(cell,imagename): no valid "
                           "cell or imagename.");
    }
    const int32_t cell = CellArgument(L);
    // The exact type test matters because lua_tostring also accepts numbers, so a number is
    // refused as an image name. It also ensures that the pointer read below is not null when it
    // becomes a std::string.
    if (!StyleFace::IsValidCell(cell) || lua_type(L, 2) != LUA_TSTRING) {
        return ScriptErrorf(L,
                            "Invalid call to StyleFace:SetBitmapElement(cell,imagename): no valid "
                            "FaceCell (%s).",
                            ScriptTypeName(L, 1));
    }
    // A filled cell or a prepared face is no script error: the script gets false and the face
    // stays as it was.
    return PushBoolean(L, face.SetBitmapElement(cell, lua_tostring(L, 2)));
}

// The number of arguments picks the form: 2 for one colour, 3 or 4 for two colours with an
// optional direction, 5 for four colours.
int SetColorElement(StyleFace& face, lua_State* L) {
    const int count = lua_gettop(L);
    // lua_gettop also counts a nil that was passed explicitly, so (cell, color, nil) has 3
    // arguments and is read as the two-colour form.
    if (count < 2 || count > 5) {
        return ScriptErrorf(L,
                            "Invalid call to SetColorElement(parameters): wrong number of "
                            "parameters (%d) either SetColorElement(cell,color) or "
                            "SetColorElement(cell,colorA,colorB,vertical) or "
                            "SetColorElement(cell,colorA,colorB,colorC,colorD) ",
                            count);
    }
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(
            L,
            "Invalid call to SetColorElement(parameters): no valid number as first parameter (%s)",
            ScriptTypeName(L, 1));
    }
    const int32_t cell = CellArgument(L);
    if (!StyleFace::IsValidCell(cell)) {
        return ScriptErrorf(L,
                            "Invalid call to SetColorElement(parameters): no valid FaceCell (%s)",
                            ScriptTypeName(L, 1));
    }
    // Slot i belongs to argument i + 2, and slots past the last argument stay null. With 3
    // arguments the loop reads 2 and 3 and stops at i = 2, since 4 > 3. With 4 arguments slot 2 is
    // read from the direction argument, but the two-colour branch does not use it.
    const ColorRGBA* colors[4] = {};
    for (int i = 0; i < 4 && i + 2 <= count; ++i)
        colors[i] = ScriptValue<ColorRGBA>::FromLua(L, i + 2);
    if (count == 2) {
        if (!colors[0]) {
            return ScriptErrorf(
                L, "Invalid call to SetColorElement(cell,color): no valid ColorRGBA (%s,%s)",
                ScriptTypeName(L, 1), ScriptTypeName(L, 2));
        }
        return PushBoolean(L, face.SetColorElement(cell, *colors[0]));
    }
    if (count <= 4) {
        if (!colors[0] || !colors[1]) {
            return ScriptErrorf(L,
                                "Invalid call to SetColorElement(cell,colorA,colorB,vertical): no "
                                "valid ColorRGBA (%s,%s,%s,%s)",
                                ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                                ScriptTypeName(L, 4));
        }
        // Only a boolean can choose the direction. With 3 arguments, or with a fourth of another
        // type, the patch is vertical: the first colour above the second.
        const bool vertical = lua_type(L, 4) == LUA_TBOOLEAN ? lua_toboolean(L, 4) != 0 : true;
        return PushBoolean(L, face.SetColorElement(cell, *colors[0], *colors[1], vertical));
    }
    // The face accepts null for its last three colours, but the script form with 5 arguments
    // demands all four, so it makes a patch of 2 columns and 2 rows.
    if (!colors[0] || !colors[1] || !colors[2] || !colors[3]) {
        return ScriptErrorf(L,
                            "Invalid call to SetColorElement(cell,colorA,colorB,colorC,colorD): no "
                            "valid ColorRGBA (%s,%s,%s,%s,%s)",
                            ScriptTypeName(L, 1), ScriptTypeName(L, 2), ScriptTypeName(L, 3),
                            ScriptTypeName(L, 4), ScriptTypeName(L, 5));
    }
    return PushBoolean(L, face.SetColorElement(cell, *colors[0], colors[1], colors[2], colors[3]));
}

// SetElementWidth and SetElementHeight; the messages differ by more than the name.
template <bool WIDTH> int SetElementSize(StyleFace& face, lua_State* L) {
    // The number test comes before the cell is read, for the reason given at CellArgument. Both
    // instances share this order of checks and differ in their texts and in the setter called.
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L,
                            WIDTH ? "Invalid call to SetElementWidth(parameters): no valid number "
                                    "as first parameter (%s)"
                                  : "Invalid call to SetElementHeight(parameters):no valid number "
                                    "as first parameter (%s)",
                            ScriptTypeName(L, 1));
    }
    const int32_t cell = CellArgument(L);
    if (!StyleFace::IsValidCell(cell)) {
        return ScriptErrorf(
            L,
            WIDTH ? "Invalid call to SetElementWidth(parameters): no valid FaceCell (%s)"
                  : "Invalid call to SetElementHeight(parameters): no valid FaceCell (%s)",
            ScriptTypeName(L, 1));
    }
    // The size is not checked for its range here; it goes to the face as ScriptToInt delivers it.
    const int32_t size = ScriptToInt(L, 2);
    // The result is false for an empty cell or a prepared face, so scripts have to fill the cell
    // first and set its size before the face is first drawn.
    return PushBoolean(
        L, WIDTH ? face.SetElementWidth(cell, size) : face.SetElementHeight(cell, size));
}

int SetCenterAsBackground(StyleFace& face, lua_State* L) {
    // The second argument counts only when the first is a boolean. A call without arguments means
    // (true, false), and so does (nil, true), whose second value is ignored.
    if (lua_type(L, 1) == LUA_TBOOLEAN) {
        face.SetCenterAsBackground(lua_toboolean(L, 1) != 0,
                                   lua_type(L, 2) == LUA_TBOOLEAN && lua_toboolean(L, 2) != 0);
    } else {
        face.SetCenterAsBackground(true, false);
    }
    return 0;
}

int GetElementQuantity(StyleFace& face, lua_State* L) {
    lua_pushinteger(L, face.GetElementQuantity());
    return 1;
}

int GetElement(StyleFace&, lua_State*) { return 0; }

// New methods go above the closing null pair. SetElementSize appears twice, once for each value of
// its template parameter.
constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(StyleFace),
    ObjectMethodOf<&SetBitmapElement>("SetBitmapElement"),
    ObjectMethodOf<&SetColorElement>("SetColorElement"),
    ObjectMethodOf<&SetElementSize<true>>("SetElementWidth"),
    ObjectMethodOf<&SetElementSize<false>>("SetElementHeight"),
    ObjectMethodOf<&SetCenterAsBackground>("SetCenterAsBackground"),
    ObjectMethodOf<&GetElementQuantity>("GetElementQuantity"),
    ObjectMethodOf<&GetElement>("GetElement"),
    ObjectMethod{nullptr, nullptr},
};

// The values come from the enum itself, so the numbers scripts see stay those that IsValidCell
// accepts, 0 to 8, if the order of cells changes.
constexpr ObjectConstant CONSTANTS[] = {
    {"FC_NW", StyleFace::FC_NW},         {"FC_N", StyleFace::FC_N},
    {"FC_NE", StyleFace::FC_NE},         {"FC_W", StyleFace::FC_W},
    {"FC_CENTER", StyleFace::FC_CENTER}, {"FC_E", StyleFace::FC_E},
    {"FC_SW", StyleFace::FC_SW},         {"FC_S", StyleFace::FC_S},
    {"FC_SE", StyleFace::FC_SE},         {"", -2},
};

constexpr ClassFunction FUNCTIONS[] = {
    {"__call", &Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(StyleFace, ObjectScript::OBJECT, METHODS, CONSTANTS, FUNCTIONS)

}  // namespace QOR
