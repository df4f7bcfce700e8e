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

#include "FbxFieldWalk.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/io/KFbx.h"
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
    QOR::Fuzz::InputFile input(data, size);
    KFbxReaderFbx reader(manager, nullptr, 0);
    reader.SetIOSettings(settings);
    if (!reader.FileOpenStream(&input)) return 0;
    reader.GetReadOptions(true);
    if (size > 0 && reader.GetFbx() && reader.GetFbx()->ProjectOpenMainSection())
        reader.GetFbx()->SetPreVersion6Format((data[size - 1] & 1) != 0);
    KFbxScene* scene = KFbxScene::Create(manager, "");
    reader.Read(scene);
    reader.FileClose();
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
