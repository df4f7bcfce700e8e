// QOR.ImageIO: image import and export for scripts. Import(path [, invert [, name]]) reads a
// file, Import(name, block, size [, invert]) a memory block; the image is pushed as owned by
// the script. Export(image, filename [, invertY]) answers whether the file was written.
#include <cstddef>

#include "graphics/Image.h"
#include "math/script/ScriptBinding.h"
#include "media/ImageIO.h"
#include "media/MediaScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// The catalog image is the script's; any other image is not kept.
int PushImported(lua_State* L, Image* image) {
    if (!image) return 0;
    if (!image->IsCatalogImage()) {
        delete image;
        return 0;
    }
    PushObject(L, image, true);
    return 1;
}

int ScriptImport(lua_State* L) {
    if (!IsNonEmptyString(L, 1))
        return ScriptErrorf(L, "ImageIO.Import does not receive a valid path (%s)",
                            ScriptTypeName(L, 1));
    const std::string path = lua_tostring(L, 1);
    // The type of the second argument picks the form of the call. lua_isstring accepts numbers
    // too, so Import("a.png", false) reads a file, while a string or number in second place leads
    // to the block form.
    if (lua_isstring(L, 2)) {
        ScriptBlock block;
        int refused = 0;
        // When the block cannot be read, refused holds what this function has to return to Lua.
        if (!ReadScriptBlock(L, 2, "ImageIO", block, refused)) return refused;
        if (!lua_isnoneornil(L, 4) && !lua_isboolean(L, 4))
            return ScriptErrorf(L, "ImageIO.Import does not receive a valid invert boolean (%s)",
                                ScriptTypeName(L, 4));
        // Only nil, nothing or a boolean gets this far, so the rows stay as they are only for an
        // explicit false.
        const bool invert = lua_isnoneornil(L, 4) || lua_toboolean(L, 4) != 0;
        return PushImported(
            L, ImageIO::ImportFromMemory(block.data, uint32_t(block.size), path, invert));
    }
    // The file form is looser than the block form: a second argument that is no boolean, say a
    // table, is not refused but counts as true.
    const bool invert = lua_isboolean(L, 2) ? lua_toboolean(L, 2) != 0 : true;
    std::string name;
    if (lua_isstring(L, 3)) {
        // An empty name is refused here because further down an empty string stands for "no name
        // given" and is passed on as null.
        if (lua_objlen(L, 3) == 0)
            return ScriptErrorf(L, "ImageIO.Import does not receive a valid filename (%s)",
                                ScriptTypeName(L, 3));
        name = lua_tostring(L, 3);
    }
    return PushImported(
        L, ImageIO::ImportFromFile(path, invert, name.empty() ? nullptr : name.c_str()));
}

int ScriptExport(lua_State* L) {
    Image* image = Image::FromLua(L, 1);
    if (!image)
        return ScriptErrorf(L, "ImageIO.Export does not receive a valid Image object (%s)\n",
                            ScriptTypeName(L, 1));
    if (!IsNonEmptyString(L, 2))
        return ScriptErrorf(
            L,
            "ImageIO.Export does not receive a valid string second parameter for the filename (%s)",
            ScriptTypeName(L, 2));
    if (!lua_isnoneornil(L, 3) && !lua_isboolean(L, 3))
        return ScriptErrorf(L,
                            "ImageIO.Export does not receive a valid boolean third parameter for "
                            "the Y invert flag (%s)",
                            ScriptTypeName(L, 3));
    // A missing flag means true, as in Import, so an image read and written with the defaults is
    // inverted both ways.
    const bool invert = lua_isnoneornil(L, 3) || lua_toboolean(L, 3) != 0;
    lua_pushboolean(L, ImageIO::ExportToFile(image, lua_tostring(L, 2), invert));
    return 1;
}

int ScriptGetSupportedFileTypes(lua_State* L) {
    System::TokenList extensions;
    ImageIO::ListSupportedFileTypes(extensions);
    return PushTextSequence(L, extensions);
}

// RegisterStaticClass gets no row count; the null row marks the end and has to stay last.
constexpr ClassFunction FUNCTIONS[] = {
    {"Import", &ScriptImport},
    {"Export", &ScriptExport},
    {"GetSupportedFileTypes", &ScriptGetSupportedFileTypes},
    {nullptr, nullptr},
};

}  // namespace

int ImageIO::RegisterClass(lua_State* state) {
    return RegisterStaticClass(state, "ImageIO", FUNCTIONS) ? 1 : 0;
}

}  // namespace QOR
