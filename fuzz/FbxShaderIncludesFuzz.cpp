// Feeds arbitrary bytes to the shader dependency processor as shader files: the input up to
// its first NUL byte is "main.fx", the rest "common.h", both in a source folder of the run's
// working folder that may include each other and any file they name. The processor copies
// them into its own folder, which must hold nothing but its copies and must be gone once the
// processor is destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "FuzzFiles.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxProcessorShaderDependency.h"

using namespace QOR::Fbx;
using QOR::Fuzz::WriteFile;

namespace {

KFbxSdkManager* Manager() {
    static KFbxSdkManager* manager = KFbxSdkManager::Create();
    return manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories("shader_sources", error);
    fs::remove_all("shader_copies", error);
    const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t mainSize = split ? size_t(split - data) : size;
    if (!WriteFile("shader_sources/main.fx", data, mainSize)) std::abort();
    const uint8_t* rest = split ? split + 1 : data + size;
    if (!WriteFile("shader_sources/common.h", rest, size_t(data + size - rest))) std::abort();

    KFbxSdkManager* manager = Manager();
    KFbxBindingTable* table = KFbxBindingTable::Create(manager, "table");
    KFbxProcessorShaderDependency* processor =
        KFbxProcessorShaderDependency::Create(manager, "shaders");
    if (!table || !processor) std::abort();
    const KString main("shader_sources/main.fx"), folder("shader_copies");
    table->DescAbsoluteURL.Set(&main, eFbxKString);
    processor->RootProcessPath.Set(&folder, eFbxKString);
    processor->OnObject(table);
    for (const auto& entry : fs::directory_iterator("shader_copies", error))
        if (!entry.is_regular_file()) std::abort();
    processor->Destroy();
    table->Destroy();
    if (fs::exists("shader_copies")) std::abort();
    return 0;
}
