// The script class QOR.Image: read-only access to an image's format and size, saving it as
// a native image file, and the class functions Load (a new image owned by the script) and
// Get (a catalog image, not owned). Messages begin with the receiver's qualified name; a
// final "(%s)" is the script type of the offending argument.
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scripting/ConstantTable.h"
#include "scripting/ObjectScript.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {

namespace {

std::string Who(const Object& object) { return object.GetQualifiedName(QN_LOG); }

// A file name argument: a non-empty string (numbers are not names).
bool FileNameArgument(lua_State* L, int index, std::string& name) {
    if (lua_type(L, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (length == 0) return false;
    name.assign(text, length);
    return true;
}

int PushInteger(lua_State* L, int value) {
    lua_pushinteger(L, value);
    return 1;
}

int PushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

int GetFormat(Image& image, lua_State* L) { return PushInteger(L, image.GetFormat()); }
int GetFormatName(Image& image, lua_State* L) {
    lua_pushstring(L, image.GetFormatName());
    return 1;
}
int IsDepthImage(Image& image, lua_State* L) { return PushBoolean(L, image.IsDepthImage()); }
int IsCubeImage(Image& image, lua_State* L) { return PushBoolean(L, image.IsCubeImage()); }
int GetBytesPerPixel(Image& image, lua_State* L) {
    return PushInteger(L, image.GetBytesPerPixel());
}
int GetComponentsPerPixel(Image& image, lua_State* L) {
    return PushInteger(L, image.GetComponentsPerPixel());
}
int GetDimension(Image& image, lua_State* L) { return PushInteger(L, image.GetDimension()); }
int GetQuantity(Image& image, lua_State* L) { return PushInteger(L, image.GetQuantity()); }
int GetWidth(Image& image, lua_State* L) { return PushInteger(L, image.GetWidth()); }
int GetHeight(Image& image, lua_State* L) { return PushInteger(L, image.GetHeight()); }

int GetBound(Image& image, lua_State* L) {
    if (!IsScriptNumber(L, 1)) {
        return ScriptErrorf(L, "%s:GetBound does not receive a valid number (%s)",
                            Who(image).c_str(), ScriptTypeName(L, 1));
    }
    const int index = ScriptToInt(L, 1);
    if (index < 0 || index > 2) {
        return ScriptErrorf(L, "%s:GetBound receives the index %d, not 0, 1 or 2",
                            Who(image).c_str(), index);
    }
    return PushInteger(L, image.GetBound(index));
}

int Save(Image& image, lua_State* L) {
    std::string name;
    if (!FileNameArgument(L, 1, name)) {
        return ScriptErrorf(L, "%s:Save does not receive a valid filename (%s)", Who(image).c_str(),
                            ScriptTypeName(L, 1));
    }
    return PushBoolean(L, image.Save(name.c_str()));
}

int Load(lua_State* L) {
    std::string name;
    if (!FileNameArgument(L, 1, name)) {
        return ScriptErrorf(L, "Image.Load does not receive a valid filename (%s)",
                            ScriptTypeName(L, 1));
    }
    // The handle deletes the image when no box could be made for it.
    const ObjectPointer<Image> image = Image::Load(name);
    if (!image) return 0;
    return PushObject(L, image.Get(), true);
}

int Get(lua_State* L) {
    std::string name;
    if (!FileNameArgument(L, 1, name)) {
        return ScriptErrorf(L, "Image.Get does not receive a valid filename (%s)",
                            ScriptTypeName(L, 1));
    }
    ImageCatalog* catalog = ImageCatalog::GetActive();
    Image* image = catalog ? catalog->Find(name, false) : nullptr;
    // The fall-back images of the catalog are not catalog images: nothing was found.
    if (!image || !image->IsCatalogImage()) return 0;
    return PushObject(L, image, false);
}

constexpr ObjectMethod METHODS[] = {
    QOR_SCRIPT_INDEX_METHODS(Image),
    ObjectMethodOf<&GetFormat>("GetFormat"),
    ObjectMethodOf<&GetFormatName>("GetFormatName"),
    ObjectMethodOf<&IsDepthImage>("IsDepthImage"),
    ObjectMethodOf<&IsCubeImage>("IsCubeImage"),
    ObjectMethodOf<&GetBytesPerPixel>("GetBytesPerPixel"),
    ObjectMethodOf<&GetComponentsPerPixel>("GetComponentsPerPixel"),
    ObjectMethodOf<&GetDimension>("GetDimension"),
    ObjectMethodOf<&GetBound>("GetBound"),
    ObjectMethodOf<&GetQuantity>("GetQuantity"),
    ObjectMethodOf<&Save>("Save"),
    ObjectMethodOf<&GetWidth>("GetWidth"),
    ObjectMethodOf<&GetHeight>("GetHeight"),
    ObjectMethod{nullptr, nullptr},
};

// The formats by the image's names, but IT_BGR888 and IT_BGRA8888, which have no constant.
const ConstantTable CONSTANTS = [] {
    ConstantTable table;
    table.AddNames(Image::FORMAT_NAMES, Image::IT_BGR888)
        .AddNames(Image::FORMAT_NAMES + Image::IT_ALPHA8, Image::IT_QUANTITY - Image::IT_ALPHA8,
                  Image::IT_ALPHA8);
    return table;
}();

constexpr ClassFunction FUNCTIONS[] = {
    {"Load", &Load},
    {"Get", &Get},
    {nullptr, nullptr},
};

}  // namespace

QOR_IMPLEMENT_SCRIPT_CLASS(Image, ObjectScript::OBJECT, METHODS, CONSTANTS.Entries(), FUNCTIONS)

}  // namespace QOR
