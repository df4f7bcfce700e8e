// Downloads over the transfer library, built as a module of its own and loaded at the first
// download (platform/Download.cpp).
#include "platform/Download.h"
#include "platform/TransferFunctions.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace QOR::Platform {

namespace {

// The state one download shares with Receive, handed over as the write callback's user pointer. It
// owns nothing: result, progress and curl belong to DownloadOnce or its caller and have to outlive
// the transfer.
struct Transfer {
    CURL* curl = nullptr;
    DownloadResult* result = nullptr;
    const DownloadProgress* progress = nullptr;
    size_t maxBytes = 0;
    bool started = false;
    bool tooLarge = false;
    double total = DEFAULT_DOWNLOAD_TOTAL;

    // Reports stage 0 once, however often it is called. Receive calls it at the first piece of the
    // body, when the headers have been read and the length can be known. A length the server did
    // not give comes back as -1, and total then keeps its default.
    void Start() {
        if (started) return;
        started = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length >= 0)
            total = static_cast<double>(length);
        if (*progress) (*progress)(0.0, total, 0);
    }
};

size_t Receive(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t.Start();
    std::vector<char>& out = t.result->data;
    // Subtracting keeps the test free of overflow, which out.size() + bytes could suffer. The
    // difference cannot wrap, because no piece is stored that would pass maxBytes. With a limit of
    // 10 and 8 bytes held, a piece of 2 is stored and a piece of 3 aborts.
    if (bytes > t.maxBytes - out.size()) {
        t.tooLarge = true;
        return 0;  // aborts the transfer
    }
    // Stage 1 gives the size held before this piece, so its first report is 0; the full size comes
    // with stage 2.
    if (*t.progress) (*t.progress)(static_cast<double>(out.size()), t.total, 1);
    out.insert(out.end(), data, data + bytes);
    return bytes;
}

// A limit in seconds as the transfer library's milliseconds: at least 1 (0 would mean no
// limit at all), at most a day.
long Milliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // Written as a negation so that NaN, which fails every comparison, also ends up at 1.
    if (!(ms >= 1.0)) return 1L;
    return ms < 86400000.0 ? static_cast<long>(ms) : 86400000L;
}

bool InitializeTransfers(int& errorCode) {
    // The library is initialised once per process, even with several threads arriving together. A
    // failure is kept as well: later calls return the same code without another attempt.
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    errorCode = static_cast<int>(code);
    return code == CURLE_OK;
}

DownloadResult DownloadOnce(const std::string& url, bool ftp, const DownloadProgress& progress,
                            size_t maxBytes, const DownloadLimits& limits) {
    DownloadResult result;
    int initError = 0;
    if (!InitializeTransfers(initError)) {
        result.error = "transfer library not initialised";
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = "cannot create a transfer";
        return result;
    }
    Transfer t;
    t.curl = curl;
    t.result = &result;
    t.progress = &progress;
    t.maxBytes = maxBytes;

    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, ftp ? "ftp" : "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(limits.connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, Milliseconds(limits.deadline));
    if (limits.lowSpeedBytes > 0) {
        // The transfer library measures the speed in whole seconds.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
        // Whole seconds, rounded down: 2.9 s gives 2900 / 1000 = 2, while 0.4 s gives 0 and is
        // raised to 1, since 0 would switch the check off.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, Milliseconds(limits.lowSpeedTime) / 1000L));
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (ftp) curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);  // binary transfer

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;
    t.Start();  // an empty body still reports its start

    // Tested before the library's code, because the abort in Receive also makes curl_easy_perform
    // fail, with a write error that would hide the real cause.
    if (t.tooLarge) {
        result.error = "the answer is larger than " + std::to_string(maxBytes) + " bytes";
    } else if (code != CURLE_OK) {
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
    } else if (!ftp && (status < 200 || status > 299)) {
        result.error = "the server answered with status " + std::to_string(status);
    } else {
        result.ok = true;
    }
    if (progress) progress(static_cast<double>(result.data.size()), t.total, 2);
    // A failed download hands back no partial data; swapping also frees the memory, which clear()
    // would keep. It follows the stage 2 report, which still needs the received size.
    if (!result.ok) std::vector<char>().swap(result.data);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace

}  // namespace QOR::Platform

extern "C" __attribute__((visibility("default"))) const QOR::Platform::TransferFunctions*
qor_transfer_functions() {
    using namespace QOR::Platform;
    static const TransferFunctions TABLE = {&InitializeTransfers, &DownloadOnce};
    return &TABLE;
}
