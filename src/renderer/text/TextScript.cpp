// QOR.OutlineText and QOR.SolidText: the 3D text classes for scripts. Calling the class table
// constructs a text, QOR.X(text, renderer, font) or QOR.X(text, renderer, face, size, bold,
// italic), pushed as owned; the methods set and read the text, the font description and the
// options, the setters of the text and options rebuilding the geometry. OutlineText falls
// back to QOR.Polyline, SolidText to QOR.TriMesh.
#include <string>

#include "math/script/ScriptBinding.h"
#include "renderer/Renderer.h"
#include "renderer/text/OutlineText.h"
#include "renderer/text/SolidText.h"
#include "scripting/ObjectScript.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// What differs between the two classes' texts.
struct OutlineKind {
    using Text = OutlineText;
    // Fills the class name into the constructor's error messages.
    static constexpr const char* NAME = "OutlineText";
    // Used directly as a format string with one argument, the type name, so it must keep exactly
    // one %s.
    static constexpr const char* RENDERER_REFUSAL =
        "Invalid call to SetRenderer(renderer): renderer is not a valid renderer (%s)";
    // A scale of 0 is answered with nothing.
    static constexpr bool SCALE_ZERO_IS_NOTHING = true;
};
// The solid text's answers to the same four questions; TextMethods reads both structs by these
// member names, so a member added to one is needed in the other.
struct SolidKind {
    using Text = SolidText;
    static constexpr const char* NAME = "SolidText";
    static constexpr const char* RENDERER_REFUSAL =
        "Invalid call to SetRenderer(renderer): renderer is not a valid Renderer (%s)";
    // A scale of 0 is pushed as the number 0.
    static constexpr bool SCALE_ZERO_IS_NOTHING = false;
};

// The script methods common to both classes, written once and instantiated per Kind. Each returns
// the number of results it pushed, as Lua expects. The setters check their argument before
// touching the object, so a refused call changes nothing in it.
template <class Kind> struct TextMethods {
    using Text = typename Kind::Text;

    // QOR.X(text, renderer, font) or QOR.X(text, renderer, face, size, bold, italic); argument
    // 1 is the class table.
    static int Construct(lua_State* L) {
        // The class table at index 1 is not counted: QOR.X(text, renderer, font) has four values
        // on the stack and gives 3 here. The text is therefore at index 2 and the renderer at 3.
        const int arguments = lua_gettop(L) - 1;
        if (arguments < 3) {
            return ScriptErrorf(L, "Invalid call to %s(%d parameters): wrong number of parameters",
                                Kind::NAME, arguments);
        }
        // Arguments are checked from left to right, so the error names the first bad one, and the
        // text object is constructed after the last check.
        std::string text;
        if (!ScriptToText(L, 2, text)) {
            return ScriptErrorf(L,
                                "Invalid call to %s(text,renderer,...): text is not a valid "
                                "string (%s)",
                                Kind::NAME, ScriptTypeName(L, 2));
        }
        Renderer* renderer = Renderer::ArgumentFromLua(L, 3);
        if (!renderer) {
            return ScriptErrorf(L,
                                "Invalid call to %s(text,renderer,..): renderer is not a valid "
                                "Renderer (%s)",
                                Kind::NAME, ScriptTypeName(L, 3));
        }
        // Exactly three arguments select the font form. Four or more select the face form, where
        // extra arguments beyond italic are ignored.
        if (arguments == 3) {
            Font* font = Font::FromLua(L, 4);
            if (!font) {
                return ScriptErrorf(L,
                                    "Invalid call to %s(text,renderer,font): font is not a "
                                    "valid Font (%s)",
                                    Kind::NAME, ScriptTypeName(L, 4));
            }
            // The flag true hands the new object to the script, as nothing on this side keeps a
            // pointer to it. The getters below pass false for a renderer or font that the script
            // merely borrows.
            return PushObject(L, new Text(text, renderer, font), true);
        }
        std::string face;
        if (!ScriptToText(L, 4, face)) {
            return ScriptErrorf(L,
                                "Invalid call to %s(text,renderer,face,size,bold,italic): face "
                                "is not a valid string (%s)",
                                Kind::NAME, ScriptTypeName(L, 4));
        }
        if (!IsScriptNumber(L, 5)) {
            return ScriptErrorf(L,
                                "Invalid call to %s(text,renderer,face,size,bold,italic): size "
                                "is not a valid number (%s)",
                                Kind::NAME, ScriptTypeName(L, 5));
        }
        // Bold and italic are optional: a missing value or one that is not a boolean counts as
        // false instead of being refused. Even the number 1, which Lua itself treats as true,
        // gives false here.
        const bool bold = lua_type(L, 6) == LUA_TBOOLEAN && lua_toboolean(L, 6);
        const bool italic = lua_type(L, 7) == LUA_TBOOLEAN && lua_toboolean(L, 7);
        return PushObject(L, new Text(text, renderer, face, ScriptToInt(L, 5), bold, italic), true);
    }

    // The object arrives as a reference, so from here on index 1 is the first script argument,
    // unlike in Construct.
    static int SetRenderer(Text& object, lua_State* L) {
        Renderer* renderer = Renderer::ArgumentFromLua(L, 1);
        if (!renderer) return ScriptErrorf(L, Kind::RENDERER_REFUSAL, ScriptTypeName(L, 1));
        // Unlike SetText and SetScale, this makes no Update call of its own; UpdateText lets the
        // script ask for the rebuild.
        object.SetRenderer(renderer);
        return 0;
    }
    static int GetRenderer(Text& object, lua_State* L) {
        Renderer* renderer = object.GetRenderer();
        VirtualMachine* machine = VirtualMachine::FromState(L);
        // The result count has to match what was pushed. Without a renderer or a machine, or when
        // the push fails, it is 0 and the script reads nil.
        return renderer && machine && renderer->PushToLua(machine, false) ? 1 : 0;
    }
    static int SetFont(Text& object, lua_State* L) {
        Font* font = Font::FromLua(L, 1);
        if (!font) {
            return ScriptErrorf(L, "Invalid call to SetFont(font): font is not a valid Font (%s)",
                                ScriptTypeName(L, 1));
        }
        // As with SetRenderer, no Update call is made here.
        object.SetFont(font);
        return 0;
    }
    static int GetFont(Text& object, lua_State* L) {
        Font* font = object.GetFont();
        VirtualMachine* machine = VirtualMachine::FromState(L);
        return font && machine && font->PushToLua(machine, false) ? 1 : 0;
    }
    static int SetText(Text& object, lua_State* L) {
        std::string text;
        if (!ScriptToText(L, 1, text)) {
            return ScriptErrorf(L, "Invalid call to SetText(text): text is not a valid string (%s)",
                                ScriptTypeName(L, 1));
        }
        // The new text has to be stored before Update, which builds the geometry from the stored
        // state.
        object.SetText(text);
        object.Update();
        return 0;
    }
    static int GetText(Text& object, lua_State* L) {
        // The length is passed explicitly, so a text with a zero byte inside reaches the script
        // whole instead of ending there.
        lua_pushlstring(L, object.GetText().data(), object.GetText().size());
        return 1;
    }
    static int SetScale(Text& object, lua_State* L) {
        if (!IsScriptNumber(L, 1)) {
            return ScriptErrorf(L,
                                "Invalid call to SetScale(scale): scale is not a valid number (%s)",
                                ScriptTypeName(L, 1));
        }
        // Lua's double is narrowed to float, so a script that sets 0.1 reads back about
        // 0.1000000015 and should not compare for equality.
        object.SetScale(float(lua_tonumber(L, 1)));
        object.Update();
        return 0;
    }
    static int GetScale(Text& object, lua_State* L) {
        // For an outline text of scale 0 a script assigning the result gets nil, and arithmetic on
        // it raises a Lua error; a solid text goes on to push 0.
        if (Kind::SCALE_ZERO_IS_NOTHING && object.GetScale() == 0.0f) return 0;
        lua_pushnumber(L, object.GetScale());
        return 1;
    }
    static int GetFace(Text& object, lua_State* L) {
        // Lua makes its own copy of the string, so the script's value stays valid when the face
        // changes later.
        lua_pushstring(L, object.GetState().face.c_str());
        return 1;
    }
    static int GetSize(Text& object, lua_State* L) {
        lua_pushnumber(L, object.GetState().size);
        return 1;
    }
    static int GetBold(Text& object, lua_State* L) {
        lua_pushboolean(L, object.GetState().bold);
        return 1;
    }
    static int GetItalic(Text& object, lua_State* L) {
        lua_pushboolean(L, object.GetState().italic);
        return 1;
    }
    // Bound under the script name UpdateText, not Update.
    static int Update(Text& object, lua_State*) {
        object.Update();
        return 0;
    }
};

using Outline = TextMethods<OutlineKind>;
using Solid = TextMethods<SolidKind>;

int SetBackFaces(SolidText& object, lua_State* L) {
    // Stricter than the constructor's bold and italic: nil or a number is refused here, not read
    // as false.
    if (lua_type(L, 1) != LUA_TBOOLEAN) {
        return ScriptErrorf(
            L, "Invalid call to SetBackFaces(visible): visible is not a valid boolean (%s)",
            ScriptTypeName(L, 1));
    }
    object.SetBackFaces(lua_toboolean(L, 1) != 0);
    object.Update();
    return 0;
}

int GetBackFaces(SolidText& object, lua_State* L) {
    lua_pushboolean(L, object.GetBackFaces());
    return 1;
}

int SetExtrudeDepth(SolidText& object, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(
            L, "Invalid call to SetExtrudeDepth(extrude): extrude is not a valid number (%s)",
            ScriptTypeName(L, 1));
    }
    // The range is not checked here. VectorFont::BuildText treats a depth that is zero, negative
    // or not finite as 0, which builds no extruded walls.
    object.SetExtrudeDepth(float(lua_tonumber(L, 1)));
    object.Update();
    return 0;
}

int GetExtrudeDepth(SolidText& object, lua_State* L) {
    lua_pushnumber(L, object.GetExtrudeDepth());
    return 1;
}

int SetBevelRadius(SolidText& object, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(
            L, "Invalid call to SetBevelRadius(radius): radius is not a valid number (%s)",
            ScriptTypeName(L, 1));
    }
    // BuildText treats a radius that is zero, negative or not finite as no bevel. The bevel adds
    // to the thickness at both ends: depth 5 with radius 2 puts the back cap at -5 - 2 * 2 = -9,
    // before scaling.
    object.SetBevelRadius(float(lua_tonumber(L, 1)));
    object.Update();
    return 0;
}

int GetBevelRadius(SolidText& object, lua_State* L) {
    lua_pushnumber(L, object.GetBevelRadius());
    return 1;
}

// The methods both classes have, for one kind.
#define QOR_TEXT_METHODS(Methods)                             \
    ObjectMethodOf<&Methods::SetRenderer>("SetRenderer"),     \
        ObjectMethodOf<&Methods::GetRenderer>("GetRenderer"), \
        ObjectMethodOf<&Methods::SetFont>("SetFont"),         \
        ObjectMethodOf<&Methods::GetFont>("GetFont"),         \
        ObjectMethodOf<&Methods::SetText>("SetText"),         \
        ObjectMethodOf<&Methods::GetText>("GetText"),         \
        ObjectMethodOf<&Methods::SetScale>("SetScale"),       \
        ObjectMethodOf<&Methods::GetScale>("GetScale"),       \
        ObjectMethodOf<&Methods::GetFace>("GetFace"),         \
        ObjectMethodOf<&Methods::GetSize>("GetSize"),         \
        ObjectMethodOf<&Methods::GetBold>("GetBold"),         \
        ObjectMethodOf<&Methods::GetItalic>("GetItalic"),     \
        ObjectMethodOf<&Methods::Update>("UpdateText")

// The pair of null pointers marks the end of the table, so new methods go above it.
// QOR_TEXT_METHODS expands without a trailing comma, which is why its use here is followed by one.
constexpr ObjectMethod OUTLINE_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(OutlineText),
    QOR_TEXT_METHODS(Outline),
    ObjectMethod{nullptr, nullptr},
};

// The shared methods bound to SolidText, then the back face, extrusion and bevel options that
// outline texts do not have.
constexpr ObjectMethod SOLID_METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(SolidText),
    QOR_TEXT_METHODS(Solid),
    ObjectMethodOf<&SetBackFaces>("SetBackFaces"),
    ObjectMethodOf<&GetBackFaces>("GetBackFaces"),
    ObjectMethodOf<&SetExtrudeDepth>("SetExtrudeDepth"),
    ObjectMethodOf<&GetExtrudeDepth>("GetExtrudeDepth"),
    ObjectMethodOf<&SetBevelRadius>("SetBevelRadius"),
    ObjectMethodOf<&GetBevelRadius>("GetBevelRadius"),
    ObjectMethod{nullptr, nullptr},
};

#undef QOR_TEXT_METHODS

// Lua's __call passes the called value as the first argument, which is how the class table comes
// to be at index 1 in Construct.
constexpr ClassFunction OUTLINE_FUNCTIONS[] = {
    {"__call", &Outline::Construct},
    {nullptr, nullptr},
};

// The same entry for solid texts, leading to the other instantiation of Construct.
constexpr ClassFunction SOLID_FUNCTIONS[] = {
    {"__call", &Solid::Construct},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(OutlineText, Polyline::SCRIPT_CLASS, OUTLINE_METHODS, nullptr,
                           OUTLINE_FUNCTIONS)
QOR_IMPLEMENT_SCRIPT_CLASS(SolidText, TriMesh::SCRIPT_CLASS, SOLID_METHODS, nullptr,
                           SOLID_FUNCTIONS)

}  // namespace QOR
