// KFbxLayerElementArray: the typed, growable array that holds the values of a layer element
// (its direct array) and the integer indices into them (its index array). Every value that a
// mesh carries per control point, per polygon vertex, per polygon or per edge lives in one.
//
// An array has one item type, a value code (KFbxValueCode.h), and owns one storage object.
// Access goes through a bookkeeping lock model: read locks, one write lock and at most one
// view handed out by GetLocked. The locks do not synchronise threads; they refuse writes
// while a view is out and let a storage refresh its items before an access (Refresh) and
// publish them after a write (Commit). The material element's direct array mirrors the
// material connections of the node that uses its geometry through such a storage.
//
// Every operation reports through GetStatus (EStatus) and its result; nothing is logged.
// Indices are checked: an index outside the array is refused, never followed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxLayerContainer;
class KFbxSurfaceMaterial;
class KFbxTexture;

// The items of an array in one block of the toolkit's allocator: {count, capacity in blocks
// of four items} followed by the items; no block means no items.
class LayerElementArrayImp {
public:
    explicit LayerElementArrayImp(size_t itemSize) : mItemSize(itemSize) {}
    virtual ~LayerElementArrayImp() { Free(); }
    LayerElementArrayImp(const LayerElementArrayImp&) = delete;
    LayerElementArrayImp& operator=(const LayerElementArrayImp&) = delete;

    // Called when a write lock ends, and before a lock is taken. Nothing here.
    virtual void Commit() {}
    virtual void Refresh() {}

    int GetCount() const { return mBlock ? mBlock->count : 0; }
    size_t GetItemSize() const { return mItemSize; }
    bool HasBlock() const { return mBlock != nullptr; }
    // NULL without a block.
    unsigned char* Items() const {
        return mBlock ? reinterpret_cast<unsigned char*>(mBlock) + sizeof(Header) : nullptr;
    }
    unsigned char* ItemAt(int index) const { return Items() + size_t(index) * mItemSize; }

    // One item copied in before position index (at most the count); the capacity doubles
    // when full. The index, or -1 when the block cannot grow.
    int Insert(int index, const void* item);
    // Later items move down; the block is kept.
    void Remove(int index);
    // Exactly count items: a capacity of (count + 3) / 4 blocks (one at least); grown items
    // and items dropped from the end are zeroed (with zeroItems false, only the capacity
    // beyond the count: the caller writes every item). False (nothing changed) when the block
    // cannot be had.
    bool Resize(int count, bool zeroItems = true);
    // count more zeroed items; the capacity grows to the blocks needed. False (nothing
    // changed) when the block cannot grow.
    bool Grow(int count);
    // Fewer items, the block kept as it is.
    void SetCountOnly(int count);
    // Zeroes every item, keeping the count.
    void ZeroItems();
    void Free();

private:
    struct Header {
        int32_t count;
        int32_t capacity;
    };
    bool Reallocate(int capacity);
    int GetCapacity() const { return mBlock ? mBlock->capacity : 0; }

    Header* mBlock = nullptr;
    size_t mItemSize;
};

// The storage of a material element's direct array: empty, it takes the materials of the
// owner's instance-th node; written, it becomes that node's material order.
class LayerElementArrayProxyImp : public LayerElementArrayImp {
public:
    LayerElementArrayProxyImp() : LayerElementArrayImp(sizeof(void*)) {}
    ~LayerElementArrayProxyImp() override;

    void Commit() override;
    void Refresh() override;
    void SetOwner(KFbxLayerContainer* owner, int instance) {
        mOwner = owner;
        mInstance = instance;
    }
    KFbxLayerContainer* GetOwner() const { return mOwner; }
    int GetInstance() const { return mInstance; }

private:
    KFbxLayerContainer* mOwner = nullptr;
    int mInstance = 0;
};

class KFbxLayerElementArray {
public:
    enum EStatus {
        StatusSuccess = 0,
        StatusTypeMismatch = 1,
        StatusConversionFailed = 2,
        StatusInvalid = 3,
        StatusLockConflict = 4,
        StatusReadLocked = 5,
        StatusWriteLocked = 6,
        StatusUnknownPointer = 7,
        StatusLockedAccess = 8
    };
    enum ELockMode {
        LockNone = 0,
        LockRead = 1,
        LockWrite = 2,
        LockReadWrite = 3
    };

    // The table size of a value code (the stride of a view): 0 for the undefined code, 1 for
    // a reference although its items are pointers.
    static int GetTableSize(int dataType);
    // The bytes one stored item of the code takes: a pointer for references; 0 for the codes
    // that are not plain bytes (text, blob, matrix, distance, date), whose arrays have no
    // storage.
    static size_t GetStoredItemSize(int dataType);

    explicit KFbxLayerElementArray(int dataType);
    virtual ~KFbxLayerElementArray();
    KFbxLayerElementArray(const KFbxLayerElementArray&) = delete;
    KFbxLayerElementArray& operator=(const KFbxLayerElementArray&) = delete;

    // A view of the items for the lock mode in the requested code (the storage itself for the
    // array's own code, or 0 on a reference array; else a converted copy); NULL when refused
    // or when the array has no items. Read-only views take a read lock, LockWrite hands out
    // count zeroed items, LockReadWrite the items as they are.
    virtual void* GetLocked(int lockMode, int dataType);
    // Ends the lock of GetLocked and takes the view back (a written converted copy is
    // converted back into the items); *view becomes NULL.
    virtual void Release(void** view, int dataType);
    // The item size of the current view.
    virtual int GetStride() const { return mStride; }
    // A converted copy of every item in the code, kept until Release; its position among the
    // copies, 0 with *buffer NULL when the conversion or the allocation fails.
    virtual int ConvertDataType(int dataType, void** buffer, int* stride);

    int GetDataType() const { return mDataType; }
    int GetStatus() const { return mStatus; }
    void ClearStatus() { mStatus = StatusSuccess; }
    bool IsWriteLocked() const { return mWriteLocked; }
    int GetReadLockCount() const { return mReadLockCount; }
    int GetLockedAccessMode() const { return mLockedAccess; }
    LayerElementArrayImp* GetImplementation() const { return mImp; }

    // The number of items; -1 while write-locked, 0 without storage.
    int GetCount() const;
    // Copies item index into *item (one stored item's bytes; the caller's buffer must hold
    // an item of the array's type). An index outside the array zero-fills *item and answers
    // false.
    bool GetAt(int index, void** item, int dataType) const;
    bool GetLast(void** item, int dataType) const;
    // Index 0 to count - 1; a non-zero code other than the array's is refused.
    void SetAt(int index, const void* item, int dataType);
    void SetLast(const void* item, int dataType);
    // Index 0 to count; the index, or -1.
    int InsertAt(int index, const void* item, int dataType);
    int Add(const void* item, int dataType) {
        return InsertAt(mImp ? mImp->GetCount() : 0, item, dataType);
    }
    // Copies the item into *item, then removes it.
    void RemoveAt(int index, void** item, int dataType);
    // The first index after afterIndex whose item equals *item byte for byte; -1.
    int FindAfter(int afterIndex, const void* item, int dataType) const;
    int Find(const void* item, int dataType) const { return FindAfter(-1, item, dataType); }
    void Clear();
    // Clear without handing the change to the storage: a material element's array goes back
    // to mirroring its node, whose material connections stay as they are (Clear disconnects
    // and reconnects each of them). Refused, as Clear is, while locked.
    void ClearUncommitted();
    // Exactly count items (negative reads as 0).
    void Resize(int count);
    // At least count items: more appends zeroed items, fewer only sets the count.
    void SetCount(int count);
    // SetCount(count), then item count - 1 set to *item, under one write lock: how a mesh
    // gives each new polygon or corner its index.
    void SetCountAndLast(int count, const void* item, int dataType);
    // The address of a stored item, for the readers that fill arrays in place; NULL for an
    // index outside the array, a code other than the array's, or while read-locked.
    void* GetItemAddress(int index, int dataType);
    // The address of item index while the caller holds the write lock; NULL otherwise.
    void GetWriteAddress(int index, void** address, int dataType);
    // The same count and the same stored bytes.
    bool IsEqual(const KFbxLayerElementArray& other) const;
    void SetIntAt(int index, const int* value) { SetAt(index, value, eFbxInteger); }
    // The typed accessors of the readers and writers: views in a code (released with
    // Release in the same code), items (0 or NULL outside the array or for an array of
    // another code) and stores (refused for another code).
    KFbxVector4* GetLockedVector4(int lockMode) {
        return static_cast<KFbxVector4*>(GetLocked(lockMode, eFbxVector4));
    }
    KFbxVector2* GetLockedVector2(int lockMode) {
        return static_cast<KFbxVector2*>(GetLocked(lockMode, eFbxVector2));
    }
    int GetIntAt(int index) const {
        int value = 0;
        void* out = &value;
        return mDataType == eFbxInteger && GetAt(index, &out, eFbxInteger) ? value : 0;
    }
    void* GetPointerAt(int index) const {
        void* value = nullptr;
        void* out = &value;
        return mDataType == eFbxReference && GetAt(index, &out, eFbxReference) ? value : nullptr;
    }
    void SetVector4At(int index, const KFbxVector4& value) { SetAt(index, &value, eFbxVector4); }
    void SetVector2At(int index, const KFbxVector2& value) { SetAt(index, &value, eFbxVector2); }
    void SetPointerAt(int index, void* value) { SetAt(index, &value, eFbxReference); }

    // The inner locks, which the operations above take and drop.
    int ReadLock() const;
    int ReadUnlock() const;
    bool WriteLock();
    void WriteUnlock();
    bool WriteLockReset();

protected:
    // For the material element's proxy.
    void ReplaceImplementation(LayerElementArrayImp* imp);
    // Whether code is 0 or the array's own.
    bool CodeMatches(int dataType) const { return dataType == 0 || dataType == mDataType; }
    // Copies every item of other (same item size) after a reset write lock.
    void AssignFrom(const KFbxLayerElementArray& other);

private:
    // The guards of a change of the storage (storage, read locks, a view out); false (status
    // set) when refused.
    bool MayChangeStorage();
    // Those guards, then the storage's refresh and an inline write lock (Resize, SetCount).
    bool BeginStorageChange();
    // The bytes of one item of another code converted into this array's code at index.
    bool ConvertInto(int index, const void* source, int sourceCode);

    int mDataType;
    mutable int mStatus = StatusSuccess;
    mutable int mReadLockCount = 0;
    bool mWriteLocked = false;
    // The storage of an array of plain items, in the array itself (no allocation of its
    // own); mImp points to it unless a proxy took its place, and is NULL without storage.
    LayerElementArrayImp mOwnImp;
    LayerElementArrayImp* mImp = nullptr;
    int mStride;
    int mLockedAccess = LockNone;
    KBaseArray<void*> mConvertedCopies;
};

// The value code of each item type of the templates.
template <typename T> struct KFbxLayerElementArrayCode;
template <> struct KFbxLayerElementArrayCode<bool> { static constexpr int value = eFbxBool; };
template <> struct KFbxLayerElementArrayCode<int> { static constexpr int value = eFbxInteger; };
template <> struct KFbxLayerElementArrayCode<float> { static constexpr int value = eFbxFloat; };
template <> struct KFbxLayerElementArrayCode<double> { static constexpr int value = eFbxNumber; };
template <> struct KFbxLayerElementArrayCode<KFbxVector2> {
    static constexpr int value = eFbxVector2;
};
template <> struct KFbxLayerElementArrayCode<KFbxVector4> {
    static constexpr int value = eFbxVector4;
};
template <> struct KFbxLayerElementArrayCode<KFbxColor> {
    static constexpr int value = eFbxVector4;
};
template <typename T> struct KFbxLayerElementArrayCode<T*> {
    static constexpr int value = eFbxReference;
};

// The typed array of one item type.
template <typename T> class KFbxLayerElementArrayTemplate : public KFbxLayerElementArray {
public:
    static constexpr int CODE = KFbxLayerElementArrayCode<T>::value;

    explicit KFbxLayerElementArrayTemplate(int dataType = CODE) : KFbxLayerElementArray(dataType) {}

    // The item; a zero item for an index outside the array.
    T GetAt(int index) const {
        T value{};
        void* out = static_cast<void*>(&value);
        KFbxLayerElementArray::GetAt(index, &out, CODE);
        return value;
    }
    T operator[](int index) const { return GetAt(index); }
    T GetFirst() const { return GetAt(0); }
    T GetLast() const { return GetAt(GetCount() - 1); }
    // For bool, float and double the array's own code must be exactly the template's.
    void SetAt(int index, const T& value) {
        KFbxLayerElementArray::SetAt(index, static_cast<const void*>(&value), CODE);
    }
    void SetLast(const T& value) { SetAt(GetCount() - 1, value); }
    int InsertAt(int index, const T& value) {
        return KFbxLayerElementArray::InsertAt(index, static_cast<const void*>(&value), CODE);
    }
    int Add(const T& value) {
        return KFbxLayerElementArray::Add(static_cast<const void*>(&value), CODE);
    }
    T RemoveAt(int index) {
        T value{};
        void* out = static_cast<void*>(&value);
        KFbxLayerElementArray::RemoveAt(index, &out, CODE);
        return value;
    }
    int Find(const T& value) const {
        return KFbxLayerElementArray::Find(static_cast<const void*>(&value), CODE);
    }
    int FindAfter(int afterIndex, const T& value) const {
        return KFbxLayerElementArray::FindAfter(afterIndex, static_cast<const void*>(&value), CODE);
    }
    // The storage in the template's type; release with the typed Release.
    T* GetLocked(int lockMode = LockReadWrite) {
        return static_cast<T*>(KFbxLayerElementArray::GetLocked(lockMode, CODE));
    }
    void Release(T** view) {
        void* raw = *view;
        KFbxLayerElementArray::Release(&raw, CODE);
        *view = static_cast<T*>(raw);
    }
    using KFbxLayerElementArray::GetLocked;
    using KFbxLayerElementArray::Release;

    // Every item of other, under a reset write lock; nothing when other is this array.
    KFbxLayerElementArrayTemplate& operator=(const KFbxLayerElementArrayTemplate& other) {
        if (&other != this) AssignFrom(other);
        return *this;
    }
};

extern template class KFbxLayerElementArrayTemplate<bool>;
extern template class KFbxLayerElementArrayTemplate<int>;
extern template class KFbxLayerElementArrayTemplate<float>;
extern template class KFbxLayerElementArrayTemplate<double>;
extern template class KFbxLayerElementArrayTemplate<KFbxVector2>;
extern template class KFbxLayerElementArrayTemplate<KFbxVector4>;
extern template class KFbxLayerElementArrayTemplate<KFbxColor>;
extern template class KFbxLayerElementArrayTemplate<void*>;
extern template class KFbxLayerElementArrayTemplate<KFbxSurfaceMaterial*>;
extern template class KFbxLayerElementArrayTemplate<KFbxTexture*>;

}  // namespace QOR::Fbx
