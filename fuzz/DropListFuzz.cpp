// Feeds arbitrary bytes to the two readers of dragged file lists: the text/uri-list of
// other programs and the file-drop block. Each must answer within its limits; a list that
// reads must build again into one that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DropFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace QOR::Platform;
    UriListResult result;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (ParseUriList(text, "fuzzhost", result)) {
        if (result.paths.size() > MAX_DROP_LIST_ENTRIES) std::abort();
        UriListResult again;
        if (!ParseUriList(BuildUriList(result.paths), "", again) || again.paths != result.paths) {
            std::abort();
        }
    } else if (!result.paths.empty()) {
        std::abort();
    }
    std::vector<std::string> paths;
    if (ParseFileDropBlock(data, size, paths)) {
        for (const std::string& path : paths) {
            if (path.empty()) std::abort();
        }
        std::vector<std::string> again;
        const std::vector<uint8_t> block = BuildFileDropBlock(paths);
        if (!ParseFileDropBlock(block.data(), block.size(), again) || again != paths) std::abort();
    } else if (!paths.empty()) {
        std::abort();
    }
    return 0;
}
