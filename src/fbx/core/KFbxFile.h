// KFbxFile: the small file wrapper of the 3DS, OBJ, DXF and COLLADA readers and writers,
// over a KFile of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Fbx {

class KFile;

class KFbxFile {
public:
    KFbxFile();
    virtual ~KFbxFile();
    KFbxFile(const KFbxFile&) = delete;
    KFbxFile& operator=(const KFbxFile&) = delete;

    bool Open(const char* path, const char* mode);
    bool IsOpen() const;
    bool Close();
    size_t Read(void* buffer, size_t count);
    char* ReadString(char* buffer, int size, bool word = false);
    size_t Write(const void* buffer, size_t count);
    int Seek(int origin, int64_t offset);
    int64_t Tell();
    bool IsEOF();
    // Formats and writes the text once, unchanged (a "%" in an argument stays as it is).
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    KFile& GetFile() { return *mFile; }

private:
    KFile* mFile;
};

}  // namespace QOR::Fbx
