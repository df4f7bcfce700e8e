// Feeds arbitrary bytes to the ".qorz" reader as a memory image and reads every member it
// names. The member names are taken from the directory records as they stand (inflated and
// walked flat with the reader's own record parser), so that members the tree accepted are
// read back through ReadFile and GetFileSize.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QuietLog.h"
#include "object/Archive.h"
#include "object/ArchiveEntry.h"
#include "platform/ByteCursor.h"
#include "system/System.h"

namespace {

std::vector<std::string> RecordPaths(const char* image, uint32_t size) {
    std::vector<std::string> paths;
    QOR::Platform::ByteCursor header(image, size);
    uint32_t packed = 0, unused = 0;
    if (!header.ReadU32(packed) || !header.ReadU32(unused)) return paths;
    const char* compressed = header.View(packed);
    if (!compressed) return paths;
    char* directory = nullptr;
    uint32_t length = 0;
    if (!QOR::System::Uncompress(compressed, packed, directory, length)) return paths;
    std::unique_ptr<char[]> owner(directory);
    QOR::Platform::ByteCursor cursor(directory, length);
    std::string error;
    while (cursor.GetRemaining() > 0 && paths.size() < 256) {
        QOR::ArchiveEntry entry(false);
        if (!entry.ReadRecord(cursor, error)) break;
        if (!entry.directory) paths.push_back(entry.GetFullPath());
    }
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QOR::System::LogFunction = &QOR::Fuzz::QuietLog;
    if (size > UINT32_MAX) return 0;
    const char* image = reinterpret_cast<const char*>(data);
    auto* archive = new QOR::Archive("fuzz.qorz", image, uint32_t(size));
    for (const std::string& path : RecordPaths(image, uint32_t(size))) {
        uint32_t length = 0;
        archive->GetFileSize(path, &length);
        char* buffer = nullptr;
        if (archive->ReadFile(path, buffer, length)) delete[] buffer;
    }
    QOR::Archive::ReleaseAll();
    return 0;
}
