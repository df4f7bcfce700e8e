// Feeds arbitrary bytes to the zip reader and reads every member it lists. The reader opens
// zip files by path, so each input is written to one scratch file of this process first
// and removed afterwards.
#include <unistd.h>
#include <unzip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QuietLog.h"
#include "object/Archive.h"
#include "system/System.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("qor_zip_fuzz_" + std::to_string(getpid()) + ".zip"))
                                        .string();
    return path;
}

// Member names as minizip lists them (at most 256).
std::vector<std::string> MemberNames(const std::string& path) {
    std::vector<std::string> names;
    unzFile zip = unzOpen(path.c_str());
    if (!zip) return names;
    for (int result = unzGoToFirstFile(zip); result == UNZ_OK && names.size() < 256;
         result = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            break;
        }
        name[sizeof name - 1] = '\0';
        names.emplace_back(name);
    }
    unzClose(zip);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QOR::System::LogFunction = &QOR::Fuzz::QuietLog;
    const std::string& path = ScratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) return 0;

    auto* archive = new QOR::Archive(path);
    if (archive->IsOpen()) {
        for (const std::string& name : MemberNames(path)) {
            uint32_t length = 0;
            archive->GetFileSize(name, &length);
            char* buffer = nullptr;
            if (archive->ReadFile(name, buffer, length)) delete[] buffer;
        }
    }
    QOR::Archive::ReleaseAll();
    std::remove(path.c_str());
    return 0;
}
