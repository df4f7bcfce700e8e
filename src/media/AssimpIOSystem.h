// AssimpIOSystem: the file system through which the Assimp library reads a model and the
// files it names. Absolute names are read as they stand (local files and package members);
// any other name is looked up in the search directories. Each file opens as an
// AssimpIOStream (a local file read in pieces, a package member held whole).
#pragma once

#include <assimp/IOSystem.hpp>

namespace QOR {

class AssimpIOSystem : public Assimp::IOSystem {
public:
    ~AssimpIOSystem() override;
    bool Exists(const char* file) const override;
    char getOsSeparator() const override { return '/'; }
    // The file's stream, or null when it is not found or cannot be read. The mode is ignored:
    // streams are read-only.
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;
};

}  // namespace QOR
