// AssimpIOSystem: the file system through which the Assimp library reads a model and the
// files it names (the module over the library hands it every request). Absolute names are
// read as they stand (local files and package members); any other name is looked up in the
// search directories. Each file opens as an AssimpIOStream (a local file read in pieces, a
// package member held whole).
#pragma once

namespace Assimp {
class IOStream;
}

namespace QOR {

class AssimpIOSystem {
public:
    bool Exists(const char* file) const;
    char getOsSeparator() const { return '/'; }
    // The file's stream, or null when it is not found or cannot be read. The mode is ignored:
    // streams are read-only.
    Assimp::IOStream* Open(const char* file, const char* mode = "rb");
    void Close(Assimp::IOStream* stream);
};

}  // namespace QOR
