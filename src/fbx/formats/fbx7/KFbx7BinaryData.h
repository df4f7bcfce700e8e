// Binary data of FBX 7 files, the one encoding of blob property values and of embedded
// files: the total size as an integer value of the open field, then a block of "BinaryData"
// fields whose raw values are the chunks, in order, each at most the field file's largest
// raw value. A reader of binary data hands out the bytes; a target receives them.
#pragma once

#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KString.h"
#include "fbx/io/KFbxExtractedFile.h"

namespace QOR::Fbx {

class KFbx;
class KFbxProperty;

class KFbxBinaryTarget {
public:
    virtual ~KFbxBinaryTarget() = default;
    virtual bool Begin(int size) = 0;
    virtual bool Write(const void* bytes, int length) = 0;
};

// Into a file, created (or emptied) by Begin.
class KFbxBinaryFileTarget : public KFbxBinaryTarget {
public:
    explicit KFbxBinaryFileTarget(const char* path) : mPath(path) {}
    ~KFbxBinaryFileTarget() override;
    bool Begin(int size) override;
    bool Write(const void* bytes, int length) override;
    const KString& GetPath() const { return mPath; }
    void Close();

private:
    KString mPath;
    KFbxExtractedFile mFile;
    bool mOpen = false;
};

// Into a blob of the size Begin gives; AssignTo stores it as a property's value.
class KFbxBinaryBlobTarget : public KFbxBinaryTarget {
public:
    bool Begin(int size) override;
    bool Write(const void* bytes, int length) override;
    bool AssignTo(KFbxProperty& property) const;
    const KFbxBlob& GetBlob() const { return mBlob; }

private:
    KFbxBlob mBlob;
    int mOffset = 0;
};

class KFbxBinaryDataReader {
public:
    virtual ~KFbxBinaryDataReader() = default;
    virtual int GetSize() = 0;
    // The next chunk of at most maximum bytes; a NULL pointer in starts from the first byte.
    // False when no byte is left.
    virtual bool GetChunk(const void*& pointer, int& length, int maximum) = 0;
};

// The bytes of a blob property's value, copied when the reader is made.
class KFbxBinaryBlobReader : public KFbxBinaryDataReader {
public:
    explicit KFbxBinaryBlobReader(const KFbxProperty& property);
    int GetSize() override { return mBlob.GetSize(); }
    bool GetChunk(const void*& pointer, int& length, int maximum) override;

private:
    KFbxBlob mBlob;
    int mHandedOut = 0;
};

// Appends the size and the block of chunks to the open field.
void KFbx7WriteBinaryData(KFbx& fbx, KFbxBinaryDataReader& reader);
// Decodes the binary data of the open field into the target. A declared size larger than the
// chunks that follow is refused before anything is allocated; a failure sets the field
// file's error 11 (0 for a missing chunk) with "Error decoding binary data chunk.".
bool KFbx7ReadBinaryData(KFbx& fbx, KFbxBinaryTarget& target);

}  // namespace QOR::Fbx
