// Feeds arbitrary bytes to the 3DS chunk reader: the header tree is read with its lengths
// checked, every payload is decoded, and the tree is written back. Whatever the input, the
// toolkit stays inside the file and its chunks, and leaves nothing open.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFiles.h"
#include "fbx/formats/3ds/ChunkNode.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"

using namespace QOR::Fbx;

namespace {

void LoadAll(ChunkNode* node) {
    LoadPayload3ds(node);
    DropLoadedPayload3ds(node);
    for (const auto& child : node->children) LoadAll(child.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input = "chunk3ds_" + std::to_string(getpid()) + ".3ds";
    const std::string output = "chunk3ds_" + std::to_string(getpid()) + "_out.3ds";
    if (!QOR::Fuzz::WriteFile(input.c_str(), data, size)) return 0;
    FileRecord3ds* file = OpenFile3ds(input.c_str(), "rb");
    Database3ds* database = nullptr;
    InitDatabase3ds(&database);
    if (file) ReadDatabase3ds(file, database);
    if (file && database->top && !ErrorPending3ds()) {
        LoadAll(database->top.get());
        UpdateObjectList3ds(database);
        UpdateMaterialList3ds(database);
        UpdateNodeList3ds(database);
        ClearErrors3ds();
        if (FileRecord3ds* out = OpenFile3ds(output.c_str(), "wb"))
            WriteChunkSubtree3ds(database->top.get(), out->slot);
    }
    ReleaseDatabase3ds(&database);
    CloseAllFiles3ds();
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
