// KFbxExtractedFile: a file that a reader writes out of the bytes embedded in the file it reads
// (textures, clips). Reading a file again finds its media folder filled by the earlier read:
// when the file of the name already holds the same bytes it is left as it is, which spares the
// write and, on file systems that write a file truncated and filled again to the disk when it
// is closed, the wait for that. A file that differs is rewritten from the first byte that
// differs and cut at the new end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fbx/core/KFile.h"

namespace QOR::Fbx {

class KFbxExtractedFile {
public:
    KFbxExtractedFile() = default;
    KFbxExtractedFile(const KFbxExtractedFile&) = delete;
    KFbxExtractedFile& operator=(const KFbxExtractedFile&) = delete;
    ~KFbxExtractedFile() { Close(); }

    // Ready to take the file's bytes from the first: an existing file that may be written is
    // kept until a byte differs, else the file is created empty. False when neither opens.
    bool Open(const char* path);
    // False when the bytes could not be written.
    bool Write(const void* bytes, size_t count);
    // Ends the file after the bytes given; false when writing or cutting it failed.
    bool Close();
    bool IsOpen() const { return mFile.IsOpen(); }

private:
    // Whether the next count bytes of the kept file are those given (the position moves on).
    bool Matches(const void* bytes, size_t count);

    KFile mFile;
    // Still reading an existing file whose bytes so far are the ones given.
    bool mComparing = false;
    bool mFailed = false;
    int64_t mLength = 0;
    std::unique_ptr<char[]> mBlock;  // the kept file's bytes being compared
};

}  // namespace QOR::Fbx
