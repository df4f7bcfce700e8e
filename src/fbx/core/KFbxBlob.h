// KFbxBlob: a number of bytes, the value of the Blob data type. Copies share the bytes and
// a reference count; a holder that wants to change the bytes takes a private copy first
// (GetModifiableData). The count is not atomic: blobs that share bytes are used from one
// thread at a time.
#pragma once

#include <cstddef>

namespace QOR::Fbx {

class KFbxBlob {
public:
    KFbxBlob() = default;
    // size uninitialised bytes; 0 or below gives the empty blob.
    explicit KFbxBlob(int size);
    KFbxBlob(const void* bytes, int length);
    KFbxBlob(const KFbxBlob& other);
    ~KFbxBlob() { Release(); }
    // Shares other's bytes; assigning a blob to itself changes nothing.
    KFbxBlob& operator=(const KFbxBlob& other);

    // Replaces the content with a copy of length bytes; a length below 1 leaves it empty.
    void Assign(const void* bytes, int length);
    // Drops this holder's share and becomes empty.
    void Release();
    // The bytes, made private first when shared.
    void* GetModifiableData();
    const void* GetData() const { return mData; }
    int GetSize() const { return mSize; }
    int GetReferenceCount() const { return mRefCount ? *mRefCount : 0; }
    // Same size and bytes; two empty blobs are equal.
    bool operator==(const KFbxBlob& other) const;
    bool operator!=(const KFbxBlob& other) const { return !(*this == other); }

private:
    int* mRefCount = nullptr;
    void* mData = nullptr;
    int mSize = 0;
};

}  // namespace QOR::Fbx
