// Feeds arbitrary text to the OBJ reader with a material library beside it: the input is the
// OBJ file up to a line "%%mtl%%" and the library "fuzz.mtl" after it (which the OBJ part
// names with "mtllib fuzz.mtl"). Whatever the input, the reader stays inside it, reads
// nothing but these files and leaves a scene that can be destroyed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzFiles.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/obj/KFbxReaderObj.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view MARK = "\n%%mtl%%\n";
    const size_t mark = input.find(MARK);
    const size_t objSize = mark == std::string_view::npos ? size : mark;
    const size_t mtlStart = mark == std::string_view::npos ? size : mark + MARK.size();
    if (!QOR::Fuzz::WriteFile("fuzz.obj", data, objSize) ||
        !QOR::Fuzz::WriteFile("fuzz.mtl", data + mtlStart, size - mtlStart))
        return 0;
    KFbxReaderObj reader(manager, 0);
    reader.SetIOSettings(settings);
    if (!reader.FileOpen("fuzz.obj")) return 0;
    KFbxScene* scene = KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
    scene->Destroy(true);
    return 0;
}
