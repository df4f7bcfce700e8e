// Reads arbitrary bytes with the FBX 5 reader (as the reader's own target does) and writes
// whatever scene came out with the FBX 5 writer, binary or ASCII, into a file of the temporary
// folder: scenes that only a damaged file makes (indices past their arrays, shapes of another
// size, links to nothing, takes without curves) must write without a crash and leave the
// scene destroyable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Fbx5FuzzRead.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/scene/KFbxScene.h"

using namespace QOR::Fbx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    static KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "io");
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("qor_fuzz_fbx5_rewrite_" + std::to_string(getpid())))
                                        .string() +
                                    ".fbx";
    KFbxScene* scene = QOR::Fuzz::ReadFbx5Input(manager, settings, data, size);
    if (!scene) return 0;
    KFbxWriterFbx writer(manager, nullptr, 0);
    writer.SetIOSettings(settings);
    writer.SetFileMode(size > 1 && (data[size - 2] & 1) ? KFbxWriter::eAsciiFile
                                                        : KFbxWriter::eBinaryFile);
    if (writer.FileCreate(path.c_str())) {
        writer.Write(scene);
        writer.FileClose();
    }
    std::error_code error;
    std::filesystem::remove(path, error);
    scene->Destroy(true);
    return 0;
}
