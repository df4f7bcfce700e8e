// Downloads over HTTP(S) and FTP into memory (GET only), with progress reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace QOR::Platform {

// Progress of one download: (bytes so far, expected total, phase) with phase 0 at the
// start, 1 before each piece is stored and 2 at the end.
using DownloadProgress = std::function<void(double current, double total, int phase)>;

struct DownloadResult {
    bool ok = false;
    std::vector<char> data;
    long status = 0;    // HTTP status or last FTP reply code, 0 when none arrived
    std::string error;  // why it failed, for the log
};

// Expected total when the server announces no size.
constexpr double DEFAULT_DOWNLOAD_TOTAL = 1048576.0;

// When a download gives up: it fails when it has not connected within connectTimeout
// seconds, when it takes longer than deadline seconds in all, or when it moves fewer than
// lowSpeedBytes bytes a second for lowSpeedTime seconds on end (a lowSpeedBytes of 0 turns
// that test off). The defaults end a server that trickles a few bytes a second within a
// minute and any transfer within five.
struct DownloadLimits {
    double connectTimeout = 30.0;
    double deadline = 300.0;
    long lowSpeedBytes = 64;
    double lowSpeedTime = 60.0;
};

// The error code of InitializeDownloads when the transfer module cannot be loaded.
constexpr int MISSING_TRANSFER_MODULE = -1;

// Prepares the transfer library once per process; the error code when that failed.
bool InitializeDownloads(int& errorCode);

// Success is decided by the protocol: an HTTP status of 2xx, or a completed FTP transfer.
// A body larger than maxBytes fails the download, and so does a transfer beyond the limits.
DownloadResult Download(const std::string& url, bool ftp, const DownloadProgress& progress,
                        size_t maxBytes, const DownloadLimits& limits = DownloadLimits());

}  // namespace QOR::Platform
