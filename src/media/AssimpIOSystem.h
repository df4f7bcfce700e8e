// AssimpIOSystem: the file system through which the Assimp library reads a model and the
// files it names (the module over the library hands it every request). Absolute names are
// read as they stand (local files and package members); any other name is looked up in the
// search directories. Each file opens as an AssimpIOStream (a local file read in pieces, a
// package member held whole).
//
// A thread that reads ahead of the program (AssimpReadAhead) must not reach the search
// directories, which belong to the main thread: while a LocalFilesOnly lives on a thread, its
// requests are answered only for absolute names of local files (one that does not exist is
// not found), and any other request, which the search directories or a package would answer,
// is noted as missed instead (what such a read gives is then not used).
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

    class LocalFilesOnly {
    public:
        LocalFilesOnly();
        ~LocalFilesOnly();
        LocalFilesOnly(const LocalFilesOnly&) = delete;
        LocalFilesOnly& operator=(const LocalFilesOnly&) = delete;
        // Whether a request of this thread was missed since the scope began.
        bool Missed() const;
    };
};

}  // namespace QOR
