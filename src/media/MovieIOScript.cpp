// QOR.MovieIO: movies into textures for scripts. Import(filename [, loop = true]) answers the
// movie's texture, owned by the script; IsPlaying, Play and Stop take that texture.
// BeginExport(renderer, filename), DoExport(renderer), GetExportFrameRate(renderer) and
// EndExport(renderer) record what the renderer draws.
#include "graphics/Texture.h"
#include "math/script/ScriptBinding.h"
#include "media/MediaScript.h"
#include "media/MovieIO.h"
#include "renderer/Renderer.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Refuses a missing or empty filename and a second argument that is neither boolean nor nil. When
// the movie cannot be opened it returns no value, which an assignment in the script reads as nil,
// so scripts can test the result.
int ScriptImport(lua_State* L) {
    if (!IsNonEmptyString(L, 1))
        return ScriptErrorf(L, "MovieIO.Import does not receive a valid filename (%s)",
                            ScriptTypeName(L, 1));
    if (!lua_isnoneornil(L, 2) && !lua_isboolean(L, 2))
        return ScriptErrorf(L,
                            "MovieIO.Import does not receive a valid boolean second parameter "
                            "for the looping state (%s)",
                            ScriptTypeName(L, 2));
    // An omitted argument and an explicit nil both mean looping; false alone turns it off, since
    // the check above has let nothing but booleans through.
    const bool loop = lua_isnoneornil(L, 2) || lua_toboolean(L, 2) != 0;
    Texture* texture = MovieIO::GetInstance()->ImportMovie(lua_tostring(L, 1), loop);
    if (!texture) return 0;
    PushObject(L, texture, true);
    return 1;
}

// The object of class T (named type) in argument 1, or null after pushing the refusal of
// the function.
template <class T>
T* ObjectArgument(lua_State* L, const char* function, const char* type, int& refused) {
    // refused is written when the object is missing and otherwise left alone. Callers therefore
    // start it at 0 and return it at once on null, before the pointer is used.
    T* object = T::FromLua(L, 1);
    if (!object)
        refused = ScriptErrorf(L, "MovieIO.%s does not receive a valid %s object (%s)\n", function,
                               type, ScriptTypeName(L, 1));
    return object;
}

Texture* TextureArgument(lua_State* L, const char* function, int& refused) {
    return ObjectArgument<Texture>(L, function, "Texture", refused);
}

// A renderer of the active back end's class (or a plain renderer box).
Renderer* RendererArgument(lua_State* L, const char* function, int& refused) {
    Renderer* renderer = Renderer::ArgumentFromLua(L, 1);
    if (!renderer)
        refused = ScriptErrorf(L, "MovieIO.%s does not receive a valid Renderer object (%s)\n",
                               function, ScriptTypeName(L, 1));
    return renderer;
}

int ScriptIsPlaying(lua_State* L) {
    int refused = 0;
    Texture* texture = TextureArgument(L, "IsPlaying", refused);
    if (!texture) return refused;
    // A texture that shows no movie passes the argument check and answers false here; it is not
    // refused.
    lua_pushboolean(L, MovieIO::GetInstance()->IsMoviePlaying(texture));
    return 1;
}

int ScriptPlay(lua_State* L) {
    int refused = 0;
    Texture* texture = TextureArgument(L, "Play", refused);
    if (!texture) return refused;
    MovieIO::GetInstance()->PlayMovie(texture);
    return 0;
}

int ScriptStop(lua_State* L) {
    int refused = 0;
    Texture* texture = TextureArgument(L, "Stop", refused);
    if (!texture) return refused;
    MovieIO::GetInstance()->StopMovie(texture);
    return 0;
}

int ScriptBeginExport(lua_State* L) {
    int refused = 0;
    Renderer* renderer = RendererArgument(L, "BeginExport", refused);
    if (!renderer) return refused;
    // The renderer is checked before the filename, so a call with both wrong reports the renderer.
    if (!IsNonEmptyString(L, 2))
        return ScriptErrorf(L, "MovieIO.BeginExport does not receive a valid string (%s)\n",
                            ScriptTypeName(L, 2));
    // A file that cannot be made is an ordinary false result, unlike a wrong argument, which goes
    // through ScriptErrorf.
    lua_pushboolean(L, MovieIO::GetInstance()->StartExport(renderer, lua_tostring(L, 2)));
    return 1;
}

int ScriptGetExportFrameRate(lua_State* L) {
    int refused = 0;
    Renderer* renderer = RendererArgument(L, "GetExportFrameRate", refused);
    if (!renderer) return refused;
    // Without an export for this renderer the script receives -1, so it should test the rate
    // before it divides by it.
    lua_pushnumber(L, MovieIO::GetInstance()->GetRendererFrameRate(renderer));
    return 1;
}

int ScriptDoExport(lua_State* L) {
    int refused = 0;
    Renderer* renderer = RendererArgument(L, "DoExport", refused);
    if (!renderer) return refused;
    // AddFrame has no result to hand on, so the script gets no value back from this call.
    MovieIO::GetInstance()->AddFrame(renderer);
    return 0;
}

int ScriptEndExport(lua_State* L) {
    int refused = 0;
    Renderer* renderer = RendererArgument(L, "EndExport", refused);
    if (!renderer) return refused;
    // After false because the file could not be completed, the export is still there and the
    // script may call EndExport again.
    lua_pushboolean(L, MovieIO::GetInstance()->FinishExport(renderer));
    return 1;
}

int ScriptGetSupportedFileTypes(lua_State* L) {
    System::TokenList extensions;
    // The returned count is not needed because the list starts empty and holds just what was
    // added.
    MovieIO::ListSupportedFileTypes(extensions);
    return PushTextSequence(L, extensions);
}

// Script names beside their functions. The null pair marks the end, so a new function goes above
// it.
constexpr ClassFunction FUNCTIONS[] = {
    {"Import", &ScriptImport},
    {"IsPlaying", &ScriptIsPlaying},
    {"Play", &ScriptPlay},
    {"Stop", &ScriptStop},
    {"BeginExport", &ScriptBeginExport},
    {"GetExportFrameRate", &ScriptGetExportFrameRate},
    {"DoExport", &ScriptDoExport},
    {"EndExport", &ScriptEndExport},
    {"GetSupportedFileTypes", &ScriptGetSupportedFileTypes},
    {nullptr, nullptr},
};

}  // namespace

int MovieIO::RegisterClass(lua_State* state) {
    return RegisterStaticClass(state, "MovieIO", FUNCTIONS) ? 1 : 0;
}

}  // namespace QOR
