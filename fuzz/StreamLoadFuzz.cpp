// Feeds arbitrary bytes to the native object reader from memory. Input that starts with a
// valid label is read as a file of that version (label skipped); anything else is read as
// the records of a current-version stream. Every loaded object is then saved again, which
// walks the links the load resolved. Loaded objects that nothing references, and counted
// cycles that a hostile file can make, are the caller's to free: the target holds them all
// before anything else (saving rebuilds the stream's list of objects from the top level, so
// unreachable ones would be lost from it), then breaks every reference and releases them.
// Each input must leave as many live objects as it found, so nothing piles up across inputs
// and the leak checker stays on for every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "object/Main.h"
#include "object/Object.h"
#include "object/Stream.h"
#include "support/ObjectTestSupport.h"
#include "system/System.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &QOR::Fuzz::QuietLog;
    QOR::Test::EnsureMainInitialized();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int liveBefore = QOR::Object::GetInUseQuantity();
    {
        std::vector<QOR::ObjectPointer<QOR::Object>> held;
        QOR::Stream stream;
        if (QOR::Fuzz::LoadInput(stream, data, size)) {
            held = QOR::Fuzz::HoldLoaded(stream);
            char* buffer = nullptr;
            uint32_t length = 0;
            if (stream.Save(buffer, length)) delete[] buffer;
            for (const auto& object : held) {
                if (auto* record = QOR::DynamicCast<QOR::Test::TestRecord>(object.Get())) {
                    record->Children.clear();
                    record->Array = nullptr;
                }
            }
        }
    }
    if (QOR::Object::GetInUseQuantity() != liveBefore) std::abort();  // objects outlive the input
    return 0;
}
