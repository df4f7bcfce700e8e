// QOR.SceneIO: scene import and export for scripts. Script imports are never interactive and
// hand back no further objects; the scene and its camera are pushed as owned by the script.
#include <cstddef>

#include "math/script/ScriptBinding.h"
#include "media/MediaScript.h"
#include "media/SceneIO.h"
#include "scene/Spatial.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

namespace {

// Import(filename) or Import(name, block, size): the scene, and the camera when the stream
// held one; no value on failure.
int ScriptImport(lua_State* L) {
    if (!IsNonEmptyString(L, 1))
        return ScriptErrorf(L, "SceneIO.Import does not receive a valid filename (%s)",
                            ScriptTypeName(L, 1));
    const std::string name = lua_tostring(L, 1);
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene;
    if (lua_isstring(L, 2)) {
        ScriptBlock block;
        int refused = 0;
        if (!ReadScriptBlock(L, 2, "SceneIO", block, refused)) return refused;
        scene = SceneIO::ImportFromMemory(name, block.data, block.size, camera, nullptr, false);
    } else {
        scene = SceneIO::ImportFromFile(name, camera, nullptr, false);
    }
    if (!scene) return 0;
    PushObject(L, scene, true);
    if (!camera) return 1;
    PushObject(L, camera, true);
    return 2;
}

int ScriptExport(lua_State* L) {
    Spatial* scene = Spatial::FromLua(L, 1);
    if (!scene)
        return ScriptErrorf(L, "SceneIO.Export does not receive a valid Spatial object (%s)",
                            ScriptTypeName(L, 1));
    if (!IsNonEmptyString(L, 2))
        return ScriptErrorf(L, "SceneIO.Export does not receive a valid filename (%s)",
                            ScriptTypeName(L, 2));
    lua_pushboolean(L, SceneIO::ExportToFile(scene, lua_tostring(L, 2)));
    return 1;
}

int ScriptGetSupportedFileTypes(lua_State* L) {
    SceneIO::ExtensionList extensions;
    SceneIO::ListSupportedFileTypes(extensions);
    return PushTextSequence(L, extensions);
}

constexpr ClassFunction FUNCTIONS[] = {
    {"Import", &ScriptImport},
    {"Export", &ScriptExport},
    {"GetSupportedFileTypes", &ScriptGetSupportedFileTypes},
    {nullptr, nullptr},
};

}  // namespace

int SceneIO::RegisterClass(lua_State* state) {
    return RegisterStaticClass(state, "SceneIO", FUNCTIONS) ? 1 : 0;
}

}  // namespace QOR
