// The table of the download functions, which live in a module of their own: the transfer
// library and the network and security libraries behind it are many, and a program that
// never downloads should not load them. The module is loaded at the first call of
// platform/Download.h.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Download.h"

namespace QOR::Platform {

struct TransferFunctions {
    bool (*initialize)(int& errorCode);
    DownloadResult (*download)(const std::string& url, bool ftp, const DownloadProgress& progress,
                               size_t maxBytes, const DownloadLimits& limits);
};

// The module's one exported function: its table.
using TransferFunctionsEntry = const TransferFunctions* (*)();
constexpr const char* TRANSFER_FUNCTIONS_ENTRY = "qor_transfer_functions";
constexpr const char* TRANSFER_FUNCTIONS_MODULE = "qor_transfers.so";

}  // namespace QOR::Platform
