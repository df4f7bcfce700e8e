/*
 * Keeps a recursive mutex on the heap behind an untyped pointer, which leaves the header free of
 * <mutex>.
 */
#include "fbx/core/ProcessMutex.h"

#include <cerrno>
#include <mutex>
#include <new>

#include "fbx/core/AwError.h"
#include "fbx/core/KFbxWideFormat.h"

namespace QOR::Fbx {

ProcessMutex::ProcessMutex() : mCell(new (std::nothrow) std::recursive_mutex) {
    if (!mCell) {
        // Nothrow new only returns null, so the code is set by hand before the text is formatted.
        errno = ENOMEM;
        throw awUtil::Error(1, u"%S", FormatLastErrorText().GetText());
    }
}

ProcessMutex::~ProcessMutex() { delete static_cast<std::recursive_mutex*>(mCell); }

// The owning thread may lock again, but must unlock once per lock.
void ProcessMutex::Lock() { static_cast<std::recursive_mutex*>(mCell)->lock(); }
void ProcessMutex::Unlock() { static_cast<std::recursive_mutex*>(mCell)->unlock(); }

ProcessMutex& ProcessMutex::Get() {
    // Built on the first call, even one from another file's static initialiser.
    static ProcessMutex instance;
    return instance;
}

namespace {
// Made during static initialisation, as the toolkit's start-up expects.
[[maybe_unused]] const ProcessMutex& gProcessMutex = ProcessMutex::Get();
}  // namespace

}  // namespace QOR::Fbx
