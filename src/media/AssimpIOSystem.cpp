#include "media/AssimpIOSystem.h"

#include <memory>

#include "media/AssimpIOStream.h"
#include "system/System.h"

namespace QOR {

namespace {

thread_local bool t_localOnly = false;
thread_local bool t_missed = false;

// Whether a thread limited to local files may take the name as it stands: an absolute local
// path outside any package, which the main thread would take as it stands too. A compressed
// native scene (its name ending in z) may be inflated by the whole-file reader, which the
// main thread's settings decide.
bool LocalName(const std::string& name) {
    return !name.empty() && name.front() == '/' && System::IsAbsolutePath(name) &&
           System::IsLocal(name) && !System::IsArchivePath(name) && name.back() != 'z' &&
           name.back() != 'Z';
}

}  // namespace

AssimpIOSystem::LocalFilesOnly::LocalFilesOnly() {
    t_localOnly = true;
    t_missed = false;
}

AssimpIOSystem::LocalFilesOnly::~LocalFilesOnly() { t_localOnly = false; }

bool AssimpIOSystem::LocalFilesOnly::Missed() const { return t_missed; }

bool AssimpIOSystem::Exists(const char* file) const {
    if (!file) return false;
    if (t_localOnly) {
        if (LocalName(file)) return System::FileExists(file);
        t_missed = true;
        return false;
    }
    if (System::IsAbsolutePath(file)) return System::FileExists(file);
    return System::GetPath(file, System::SM_READ) != nullptr;
}

Assimp::IOStream* AssimpIOSystem::Open(const char* file, const char* /*mode*/) {
    if (!file) return nullptr;
    std::string path = file;
    if (t_localOnly) {
        // An absolute name that does not exist is not found: the search directories would be
        // asked for it below their own folders, where no model's files are.
        if (LocalName(path) && !System::FileExists(path)) return nullptr;
        if (!LocalName(path)) {
            t_missed = true;
            return nullptr;
        }
    }
    if (!System::IsAbsolutePath(path) || !System::FileExists(path)) {
        const char* found = System::GetPath(file, System::SM_READ);
        if (!found) return nullptr;
        path = found;
    }
    auto stream = std::make_unique<AssimpIOStream>(path);
    return stream->IsValid() ? stream.release() : nullptr;
}

void AssimpIOSystem::Close(Assimp::IOStream* stream) { delete stream; }

}  // namespace QOR
