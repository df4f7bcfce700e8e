// Downloads: the transfer functions live in a module loaded at the first call
// (platform/TransferFunctions.h), so that starting the program does not load the transfer
// library.
#include "platform/Download.h"

#include <mutex>

#include "platform/Modules.h"
#include "platform/TransferFunctions.h"

namespace QOR::Platform {

namespace {

const TransferFunctions* Functions() {
    static std::once_flag once;
    static const TransferFunctions* functions = nullptr;
    std::call_once(once, [] {
        auto entry = reinterpret_cast<TransferFunctionsEntry>(
            FindModuleEntry(TRANSFER_FUNCTIONS_MODULE, TRANSFER_FUNCTIONS_ENTRY));
        functions = entry ? entry() : nullptr;
    });
    return functions;
}

}  // namespace

bool InitializeDownloads(int& errorCode) {
    const TransferFunctions* functions = Functions();
    if (!functions) {
        errorCode = MISSING_TRANSFER_MODULE;
        return false;
    }
    return functions->initialize(errorCode);
}

DownloadResult Download(const std::string& url, bool ftp, const DownloadProgress& progress,
                        size_t maxBytes, const DownloadLimits& limits) {
    const TransferFunctions* functions = Functions();
    if (!functions) {
        DownloadResult result;
        result.error = "the transfer module cannot be loaded";
        return result;
    }
    return functions->download(url, ftp, progress, maxBytes, limits);
}

}  // namespace QOR::Platform
