// QOR.Font: the script class of fonts. Scripts cannot construct fonts (renderers make them;
// calling the class table answers nothing); a font is pushed as a box by address, printed as
// "QOR.Font(<address>)", and the class table carries FT_TEXTURE and FT_VECTOR.
#include <cstdio>

#include "math/script/ScriptBinding.h"
#include "math/script/Vector3Script.h"
#include "renderer/text/Font.h"
#include "renderer/text/OutlineText.h"
#include "renderer/text/SolidText.h"
#include "scripting/VirtualMachine.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

constexpr const char* CLASS_NAME = "Font";

// The buffer lives on this stack frame, which is enough because lua_pushstring makes its own copy;
// snprintf keeps the text within the 64 bytes.
int ToString(Font& font, lua_State* L) {
    char text[64];
    std::snprintf(text, sizeof text, "QOR.Font(%p)", static_cast<void*>(&font));
    lua_pushstring(L, text);
    return 1;
}

int GetFaceName(Font& font, lua_State* L) {
    lua_pushstring(L, font.GetFaceName().c_str());
    return 1;
}

int GetBold(Font& font, lua_State* L) {
    lua_pushboolean(L, font.GetBold());
    return 1;
}

int GetItalic(Font& font, lua_State* L) {
    lua_pushboolean(L, font.GetItalic());
    return 1;
}

// The font comes in as a reference, so index 1 is already the first script argument. The script
// chooses the size alone: the other two arguments of Font::SetSize are fixed here at true and 72.
// Its result goes back as a boolean.
int SetSize(Font& font, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to Font.SetSize(size): size is not a number (%s)",
                            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, font.SetSize(ScriptToInt(L, 1), true, 72));
    return 1;
}

int GetSize(Font& font, lua_State* L) {
    lua_pushnumber(L, font.GetSize());
    return 1;
}

// Follows the pattern of SetSize: the type is checked before the conversion. The range of the
// index is not checked here, and the script gets the result of Font::SetMap as a boolean.
int SetMap(Font& font, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "Invalid call to Font.SetMap(index): index is not a number (%s)",
                            ScriptTypeName(L, 1));
    }
    lua_pushboolean(L, font.SetMap(ScriptToInt(L, 1)));
    return 1;
}

int GetMap(Font& font, lua_State* L) {
    lua_pushnumber(L, font.GetEncoding());
    return 1;
}

int GetMapQuantity(Font& font, lua_State* L) {
    lua_pushnumber(L, font.GetMapQuantity());
    return 1;
}

int GetMapList(Font&, lua_State*) { return 0; }

// Pushes the whole extent as a vector, not a single number; x is the width and y the height. The
// text is passed on as a C string, so measuring stops at its first zero byte.
int GetAdvance(Font& font, lua_State* L) {
    std::string text;
    if (!ScriptToText(L, 1, text)) {
        return ScriptErrorf(
            L, "Invalid call to Font.GetAdvance(string): string is not a valid string (%s)",
            ScriptTypeName(L, 1));
    }
    ScriptValue<Vector3f>::PushToLua(L, font.GetTextExtent(text.c_str()));
    return 1;
}

int GetType(Font& font, lua_State* L) {
    lua_pushnumber(L, font.GetFontType());
    return 1;
}

// Works from its arguments alone and ignores the font it is called on. The arguments are checked
// from left to right, and the first one that does not fit decides the message.
int GetID(Font&, lua_State* L) {
    const int arguments = lua_gettop(L);
    // Only too few arguments are refused; a fifth and later ones are ignored.
    if (arguments < 4) {
        return ScriptErrorf(
            L, "Invalid call to GetID(%d parameters): expected GetID(name,size,bold,italic)",
            arguments);
    }
    constexpr const char* CALL = "Invalid call to Font.GetID(name,size,bold,italic):";
    std::string name;
    if (!ScriptToText(L, 1, name))
        return ScriptErrorf(L, "%s string is not a valid string (%s)", CALL, ScriptTypeName(L, 1));
    if (!IsScriptNumber(L, 2))
        return ScriptErrorf(L, "%s size is not a number! (%s)", CALL, ScriptTypeName(L, 2));
    // The type is tested strictly because lua_toboolean takes everything but nil and false as
    // true: without the test, a bold argument of 0 would ask for a bold face.
    if (lua_type(L, 3) != LUA_TBOOLEAN)
        return ScriptErrorf(L, "%s bold is not a boolean! (%s)", CALL, ScriptTypeName(L, 3));
    if (lua_type(L, 4) != LUA_TBOOLEAN)
        return ScriptErrorf(L, "%s italic is not a boolean! (%s)", CALL, ScriptTypeName(L, 4));
    const std::string id = Font::GetID(name, TruncateToInt(lua_tonumber(L, 2)),
                                       lua_toboolean(L, 3) != 0, lua_toboolean(L, 4) != 0);
    lua_pushstring(L, id.c_str());
    return 1;
}

// Scripts cannot make fonts.
int Construct(lua_State*) { return 0; }

// Ties each script name to the function behind it. The pair of nulls closes the list, so new
// methods go above it. Lua itself looks up "__tostring" when a font is printed or passed to
// tostring.
constexpr AddressScriptClass::Method METHODS[] = {
    AddressMethodOf<&ToString>("__tostring"),
    AddressMethodOf<&GetFaceName>("GetFaceName"),
    AddressMethodOf<&GetBold>("GetBold"),
    AddressMethodOf<&GetItalic>("GetItalic"),
    AddressMethodOf<&SetSize>("SetSize"),
    AddressMethodOf<&GetSize>("GetSize"),
    AddressMethodOf<&SetMap>("SetMap"),
    AddressMethodOf<&GetMap>("GetMap"),
    AddressMethodOf<&GetMapQuantity>("GetMapQuantity"),
    AddressMethodOf<&GetMapList>("GetMapList"),
    AddressMethodOf<&GetAdvance>("GetAdvance"),
    AddressMethodOf<&GetType>("GetType"),
    AddressMethodOf<&GetID>("GetID"),
    {nullptr, nullptr},
};

// The script class handles objects as void*. Casting back is valid only because PushToLua hands
// over a Font*; a pointer to another type put in there would break this function and Destroy
// alike.
ScriptAddressBox& BoxOf(void* object) { return static_cast<Font*>(object)->ScriptBox(); }

// A collected box that owned its font deletes it, unless renderers or texts still hold it.
void Destroy(void* object) {
    auto* font = static_cast<Font*>(object);
    if (font->GetReferences() == 0) delete font;
}

// Registration, lookup, pushing and release below all go through this one object, so they agree on
// the name, the method table and the callbacks.
const AddressScriptClass SCRIPT_CLASS(CLASS_NAME, METHODS, &Construct, &BoxOf, &Destroy);

}  // namespace

// Registers the class first, since the constants are stored in the table that registration leaves
// in the namespace. Only a failed registration gives false; if no table is found under the class
// name, the constants are left out and the result is still true.
bool Font::RegisterClass(VirtualMachine* machine) {
    if (!SCRIPT_CLASS.Register(machine)) return false;
    lua_State* L = machine->GetState();
    const int ns = GetNamespaceTable(L);
    lua_getfield(L, ns, CLASS_NAME);
    // Each number is pushed above the class table, which is then at -2; lua_setfield pops the
    // number, so the table is on top again for the next one.
    if (lua_istable(L, -1)) {
        lua_pushnumber(L, FT_TEXTURE);
        lua_setfield(L, -2, "FT_TEXTURE");
        lua_pushnumber(L, FT_VECTOR);
        lua_setfield(L, -2, "FT_VECTOR");
    }
    // Removes the class table and the namespace table, or whatever value stood in place of the
    // class, so that the stack is as high as before.
    lua_pop(L, 2);
    return true;
}

Font* Font::FromLua(lua_State* L, int index) {
    return static_cast<Font*>(SCRIPT_CLASS.FromLua(L, index));
}

// With owned set, collecting the box may delete the font through Destroy, provided that no
// references to it remain.
int Font::PushToLua(VirtualMachine* machine, bool owned) {
    return SCRIPT_CLASS.Push(this, machine, owned);
}

void Font::ReleaseScript() { SCRIPT_CLASS.Release(this); }

bool Font::RegisterTextClasses(VirtualMachine* machine) {
    struct Entry {
        const char* name;
        bool (*registration)(VirtualMachine*);
    };
    const Entry classes[] = {{"Font", &Font::RegisterClass},
                             {"OutlineText", &OutlineText::RegisterClass},
                             {"SolidText", &SolidText::RegisterClass}};
    // Stops at the first class that fails and names it in the message; the classes registered
    // before it are not taken back.
    for (const Entry& entry : classes) {
        if (!entry.registration(machine)) {
            VirtualMachine::Print("VirtualMachine cannot instantiate QOR.%s class!", entry.name);
            return false;
        }
    }
    return true;
}

}  // namespace QOR
