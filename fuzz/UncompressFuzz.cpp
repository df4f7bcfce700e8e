// Feeds arbitrary bytes to System::Uncompress: it must fail cleanly or return a buffer of
// the reported length, within its output cap, never crash or hang.
#include "QuietLog.h"
#include "system/System.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QOR::System::LogFunction = &QOR::Fuzz::QuietLog;
    if (size > UINT32_MAX) return 0;
    char* output = nullptr;
    uint32_t length = 0;
    const bool ok = QOR::System::Uncompress(reinterpret_cast<const char*>(data),
                                            static_cast<uint32_t>(size), output, length);
    if (ok) {
        if (!output || uint64_t(length) > uint64_t(size) * 1032 + 4096) std::abort();
        volatile char touch = length ? output[length - 1] : 0;
        (void)touch;
    } else if (output || length) {
        std::abort();
    }
    delete[] output;
    return 0;
}
