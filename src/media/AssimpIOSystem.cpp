#include "media/AssimpIOSystem.h"

#include <memory>

#include "media/AssimpIOStream.h"
#include "system/System.h"

namespace QOR {

bool AssimpIOSystem::Exists(const char* file) const {
    if (!file) return false;
    if (System::IsAbsolutePath(file)) return System::FileExists(file);
    return System::GetPath(file, System::SM_READ) != nullptr;
}

Assimp::IOStream* AssimpIOSystem::Open(const char* file, const char* /*mode*/) {
    if (!file) return nullptr;
    std::string path = file;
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
