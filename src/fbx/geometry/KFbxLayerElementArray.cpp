/*
 * Keeps the items of a layer element in one growable block and guards them with read and write
 * locks. LayerElementArrayImp owns the block; LayerElementArrayProxyImp fills it from the
 * materials connected to a node and writes its order back to those connections.
 * KFbxLayerElementArray calls Refresh on its storage when it takes a lock and Commit when a write
 * ends, so the proxy works behind the same calls. The read lock count, the write flag and the
 * access mode of a handed-out view together decide what is refused, and mStatus holds the reason
 * in many cases. A view from GetLocked has to go back through Release.
 */
#include "fbx/geometry/KFbxLayerElementArray.h"

#include <climits>
#include <cstring>

#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/core/KMemoryAllocator.h"
#include "fbx/geometry/KFbxLayerContainer.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

// The item sizes of the value codes, as the views count them.
constexpr int TABLE_SIZES[eFbxValueCodeCount] = {0, 1,  1,  2,  2,   4, 8, 8, 2, 1,  4,  4,
                                                 8, 16, 24, 32, 128, 4, 4, 8, 1, 12, 24, 10};

}  // namespace

// ----- Storage -----

bool LayerElementArrayImp::Reallocate(int capacity) {
    // Capacity counts groups of four items, not items: capacity 2 with 8-byte items takes the
    // header plus 2 * 4 * 8 = 64 bytes.
    const size_t bytes = sizeof(Header) + size_t(capacity) * 4 * mItemSize;
    void* block = KMemoryAllocator::Realloc(mBlock, bytes);
    if (!block) return false;
    // Noted before mBlock is overwritten: a new block has no valid count yet, while a moved one
    // brings its count along.
    const bool fresh = !mBlock;
    mBlock = static_cast<Header*>(block);
    if (fresh) mBlock->count = 0;
    mBlock->capacity = capacity;
    return true;
}

// Returns the position used, or -1 when the index is negative or the block can't grow. An index
// past the end appends. The item must not point into this block, which may move or shift before
// the item is copied.
int LayerElementArrayImp::Insert(int index, const void* item) {
    const int count = GetCount();
    if (index < 0) return -1;
    if (index > count) index = count;
    if (count >= GetCapacity() * 4) {
        // Keeps the item total within int after doubling: twice the capacity times four is eight
        // times the capacity.
        if (GetCapacity() > INT_MAX / 8) return -1;
        if (!Reallocate(GetCapacity() ? GetCapacity() * 2 : 1)) return -1;
    }
    // Taken after the growth above, since Reallocate may have moved the block.
    unsigned char* at = ItemAt(index);
    std::memmove(at + mItemSize, at, size_t(count - index) * mItemSize);
    std::memcpy(at, item, mItemSize);
    ++mBlock->count;
    return index;
}

// Closes the gap but keeps the capacity; an index out of range changes nothing.
void LayerElementArrayImp::Remove(int index) {
    const int count = GetCount();
    if (index < 0 || index >= count) return;
    unsigned char* at = ItemAt(index);
    std::memmove(at, at + mItemSize, size_t(count - index - 1) * mItemSize);
    --mBlock->count;
}

// Fits the block to the count, so it can shrink as well as grow. A count of zero still leaves a
// block of one group, unlike Free.
bool LayerElementArrayImp::Resize(int count, bool zeroItems) {
    if (count < 0) count = 0;
    const int oldCount = GetCount();
    const int oldCapacity = GetCapacity();
    // Rounds up to whole groups: 5 items give (5 + 3) / 4 = 2, room for 8. The 64-bit sum keeps
    // the + 3 from overflowing near INT_MAX.
    const int capacity = count <= 4 ? 1 : int((int64_t(count) + 3) / 4);
    if (capacity != oldCapacity && !Reallocate(capacity)) return false;
    unsigned char* items = Items();
    const size_t end = size_t(capacity) * 4 * mItemSize;
    // Clearing starts at the end, so nothing is cleared unless a case below moves it back. Going
    // from 3 to 6 items with zeroItems raises the capacity from 1 to 2 and clears slots 3 to 7;
    // going from 6 to 2 clears slots 2 and 3.
    size_t from = end;
    if (capacity > oldCapacity)
        from = size_t(zeroItems ? oldCount : count) * mItemSize;
    else if (count < oldCount)
        from = size_t(count) * mItemSize;
    if (!zeroItems && from < size_t(count) * mItemSize) from = size_t(count) * mItemSize;
    std::memset(items + from, 0, end - from);
    mBlock->count = count;
    return true;
}

// Adds count zeroed items behind the present ones. Zero succeeds without touching the block, and a
// negative count fails.
bool LayerElementArrayImp::Grow(int count) {
    if (count <= 0) return count == 0;
    const int oldCount = GetCount();
    // Written as a subtraction so that the check can't overflow itself; it keeps oldCount + count
    // + 3 within int.
    if (count > INT_MAX - 3 - oldCount) return false;
    int needed = (oldCount + count + 3) / 4;
    if (needed < 1) needed = 1;
    // Growing one item at a time (a reader's polygon by polygon) doubles the block rather
    // than moving it every fourth item.
    if (GetCapacity() < needed) {
        // With 8 items in capacity 2, one more needs 3 groups but gets 4. If the doubled size
        // can't be had, the exact size is tried before giving up.
        const int doubled = GetCapacity() <= INT_MAX / 2 ? GetCapacity() * 2 : needed;
        if (!Reallocate(doubled > needed ? doubled : needed) && !Reallocate(needed)) return false;
    }
    std::memset(ItemAt(oldCount), 0, (size_t(needed) * 4 - size_t(oldCount)) * mItemSize);
    mBlock->count = oldCount + count;
    return true;
}

// Shortens the array without moving or clearing the block. A larger count is ignored, because the
// slots behind the end hold no valid items.
void LayerElementArrayImp::SetCountOnly(int count) {
    if (mBlock && count >= 0 && count <= mBlock->count) mBlock->count = count;
}

void LayerElementArrayImp::ZeroItems() {
    if (mBlock) std::memset(Items(), 0, size_t(mBlock->count) * mItemSize);
}

// Resetting the pointer lets the next Reallocate start a fresh block with a count of zero.
void LayerElementArrayImp::Free() {
    if (mBlock) KMemoryAllocator::Free(mBlock);
    mBlock = nullptr;
}

// ----- The material proxy -----

namespace {

// The node whose materials the proxy mirrors; NULL when the owner has none.
KFbxNode* ProxyNode(const KFbxLayerContainer* owner, int instance) {
    // The instance picks among the nodes that the owner is connected to, 0 being the first. A
    // proxy without an owner, or with a negative instance, gets no node, and its Refresh and
    // Commit then do nothing.
    if (!owner || instance < 0) return nullptr;
    return KFbxCast<KFbxNode>(owner->RootProperty.GetDstObject(KFbxNode::ClassId, instance));
}

// Whether letting the node's materials go and connecting them again, in order and with the
// default type, would leave every list as it is: they are the last sources of the node, each
// once and with that type, and the node is the last destination of each. Nothing refuses such
// a connection between plain points.
bool MaterialsStayInPlace(const KFbxProperty& root, const KBaseArray<KFbxObject*>& materials) {
    constexpr int DEFAULT_TYPE = 6;  // the type that a default connection is given
    const KFbxConnectionPoint* node = root.GetConnectionPoint();
    const int count = materials.GetCount();
    if (!node || node->GetSrcCount() < count) return false;
    const uint32_t plain =
        KFbxConnectionPoint::eAcceptSources | KFbxConnectionPoint::eAcceptDestinations;
    if ((node->GetFlags() & ~KFbxConnectionPoint::eNoEffect) != plain) return false;
    // Reconnected materials would land at the end, so they must already be there: with 5 sources
    // and 2 materials, sources 3 and 4 have to be those materials in this order.
    const int first = node->GetSrcCount() - count;
    for (int i = 0; i < count; ++i) {
        const KFbxConnectionPoint* material = materials[i]->RootProperty.GetConnectionPoint();
        if (!material || node->GetSrc(first + i) != material ||
            node->GetSrcType(first + i) != DEFAULT_TYPE ||
            (material->GetFlags() & ~KFbxConnectionPoint::eNoEffect) != plain ||
            material->GetDstCount() == 0 || material->GetDst(material->GetDstCount() - 1) != node)
            return false;
        for (int j = 0; j < i; ++j)
            if (materials[j] == materials[i]) return false;
    }
    return true;
}

}  // namespace

LayerElementArrayProxyImp::~LayerElementArrayProxyImp() {
    mOwner = nullptr;
    mInstance = -1;
}

// Loads the node's materials only while the array is empty, so entries already loaded or edited
// are not overwritten by a later lock.
void LayerElementArrayProxyImp::Refresh() {
    if (GetCount() > 0) return;
    KFbxNode* node = ProxyNode(mOwner, mInstance);
    if (!node) return;
    const int count = node->RootProperty.GetSrcObjectCount(KFbxSurfaceMaterial::ClassId);
    if (!Resize(count)) return;
    for (int j = 0; j < count; ++j) {
        KFbxObject* material = node->RootProperty.GetSrcObject(KFbxSurfaceMaterial::ClassId, j);
        // The items are stored as raw pointers, which is why the bytes of the pointer itself are
        // copied.
        std::memcpy(ItemAt(j), static_cast<const void*>(&material), sizeof(material));
    }
}

// Makes the node's material order follow the array. Materials missing from the array are not lost
// but go behind it: a node with A, B, C and an array of C, A ends up with C, A, B. Taking an entry
// out of the array therefore doesn't detach its material from the node.
void LayerElementArrayProxyImp::Commit() {
    KFbxNode* node = ProxyNode(mOwner, mInstance);
    if (!node) return;
    KFbxSdkManager* manager = node->GetSdkManager();
    KFbxProperty& root = node->RootProperty;
    KBaseArray<KFbxObject*> former;
    const int count = root.GetSrcObjectCount(KFbxSurfaceMaterial::ClassId);
    // The list has to be taken before the disconnect below, which empties what it is read from.
    for (int i = 0; i < count; ++i) former.Add(root.GetSrcObject(KFbxSurfaceMaterial::ClassId, i));
    // An emptied array (its element cleared or destroyed) gives the node its materials back
    // as they were.
    if (GetCount() == 0 && MaterialsStayInPlace(root, former)) return;
    root.DisconnectAllSrcObjectsOfClass(KFbxSurfaceMaterial::ClassId);
    for (int i = 0; i < GetCount(); ++i) {
        KFbxObject* item = nullptr;
        std::memcpy(static_cast<void*>(&item), ItemAt(i), sizeof(item));
        // An entry of a material that is gone is never followed.
        if (!item || !manager || !manager->IsObjectRegistered(item)) continue;
        // The connection check makes a material that appears twice in the array connect once, at
        // its first place.
        if (item->IsKindOf(KFbxSurfaceMaterial::ClassId) && !root.IsConnectedSrcObject(item))
            root.ConnectSrcObject(item);
    }
    for (int i = 0; i < former.GetCount(); ++i)
        if (!root.IsConnectedSrcObject(former[i])) root.ConnectSrcObject(former[i]);
}

// ----- The array -----

int KFbxLayerElementArray::GetTableSize(int dataType) {
    return dataType >= 0 && dataType < eFbxValueCodeCount ? TABLE_SIZES[dataType] : 0;
}

// Bytes that an item takes in the block. This is kept apart from GetTableSize, which serves the
// stride; references are stored as pointers whatever the table says.
size_t KFbxLayerElementArray::GetStoredItemSize(int dataType) {
    if (dataType == eFbxReference) return sizeof(void*);
    return KFbxPlainValueSize(dataType);
}

KFbxLayerElementArray::KFbxLayerElementArray(int dataType)
    : mDataType(dataType), mOwnImp(GetStoredItemSize(dataType)), mStride(GetTableSize(dataType)) {
    // A type without a stored size gets no storage here, and calls such as GetCount and SetAt then
    // report StatusInvalid until ReplaceImplementation supplies one.
    if (mOwnImp.GetItemSize()) mImp = &mOwnImp;
}

// Converted copies that were never released are freed here too, so no view may be used after the
// array is gone.
KFbxLayerElementArray::~KFbxLayerElementArray() {
    if (mImp != &mOwnImp) KFbxDelete(mImp);
    mOwnImp.Free();
    mImp = nullptr;
    for (int i = 0; i < mConvertedCopies.GetCount(); ++i) KFbxFree(mConvertedCopies[i]);
    mConvertedCopies.Clear();
}

// Takes ownership of imp and drops the old storage with its items; nothing is carried over. Locks
// aren't checked, so no view may be out.
void KFbxLayerElementArray::ReplaceImplementation(LayerElementArrayImp* imp) {
    if (mImp != &mOwnImp) KFbxDelete(mImp);
    mOwnImp.Free();
    mImp = imp;
}

// Returns the number of read locks now held, so 0 means refused. A held write lock refuses without
// setting a status, which is why callers set one beforehand.
int KFbxLayerElementArray::ReadLock() const {
    if (!mImp || mWriteLocked) return 0;
    if (mLockedAccess & LockWrite) {
        mStatus = StatusLockedAccess;
        return 0;
    }
    mImp->Refresh();
    return ++mReadLockCount;
}

// Returns the locks still held, or -1 when there was none to give back or a write is in progress.
int KFbxLayerElementArray::ReadUnlock() const {
    if (mWriteLocked) return -1;
    if (mLockedAccess & LockWrite) {
        mStatus = StatusLockedAccess;
        return -1;
    }
    if (mReadLockCount == 0) return -1;
    return --mReadLockCount;
}

// The write lock is a flag, not a count: taking it twice succeeds, and one WriteUnlock ends both.
// A call such as SetAt inside a held lock thus ends that lock as well.
bool KFbxLayerElementArray::WriteLock() {
    if (!mImp || mReadLockCount > 0) return false;
    if (mLockedAccess & LockRead) {
        mStatus = StatusLockedAccess;
        return false;
    }
    mImp->Refresh();
    mWriteLocked = true;
    return true;
}

// While a view is out the lock stays, because Release is what ends it and commits.
void KFbxLayerElementArray::WriteUnlock() {
    if (mLockedAccess != LockNone) {
        mStatus = StatusLockedAccess;
        return;
    }
    if (mImp) mImp->Commit();
    mWriteLocked = false;
}

bool KFbxLayerElementArray::WriteLockReset() {
    if (!WriteLock()) return false;
    mImp->ZeroItems();
    return true;
}

// Gives -1, not 0, while a write is in progress. Code in this class that holds the write lock asks
// mImp for the count instead.
int KFbxLayerElementArray::GetCount() const {
    if (!mImp) {
        mStatus = StatusInvalid;
        return 0;
    }
    if (mWriteLocked) {
        mStatus = StatusWriteLocked;
        return -1;
    }
    if (mLockedAccess & LockWrite) {
        mStatus = StatusLockedAccess;
        return -1;
    }
    // ReadLock and ReadUnlock around the count come down to the storage's refresh.
    mImp->Refresh();
    mStatus = StatusSuccess;
    return mImp->GetCount();
}

// An index out of range zeroes the caller's buffer and returns false, so the buffer must hold a
// whole item even then.
bool KFbxLayerElementArray::GetAt(int index, void** item, int) const {
    if (!mImp || !item || !*item) {
        mStatus = StatusInvalid;
        return false;
    }
    // A proxy takes its items before it is counted.
    if (!mWriteLocked && !(mLockedAccess & LockWrite)) mImp->Refresh();
    if (index < 0 || index >= mImp->GetCount()) {
        std::memset(*item, 0, mImp->GetItemSize());
        return false;
    }
    // Set in advance for the refusal that ReadLock doesn't explain; if a view is the cause,
    // ReadLock replaces it with StatusLockedAccess.
    mStatus = StatusWriteLocked;
    if (ReadLock() == 0) return false;
    mStatus = StatusSuccess;
    std::memcpy(*item, mImp->ItemAt(index), mImp->GetItemSize());
    ReadUnlock();
    return mStatus == StatusSuccess;
}

// An empty array leads to index -1 and a write-locked one to -2; GetAt answers both with a zeroed
// item and false.
bool KFbxLayerElementArray::GetLast(void** item, int dataType) const {
    if (!mImp) {
        mStatus = StatusInvalid;
        return false;
    }
    return GetAt(GetCount() - 1, item, dataType);
}

void KFbxLayerElementArray::SetAt(int index, const void* item, int dataType) {
    if (!mImp || !item || index < 0 || index >= mImp->GetCount()) {
        mStatus = StatusInvalid;
        return;
    }
    if (!CodeMatches(dataType)) {
        mStatus = StatusTypeMismatch;
        return;
    }
    // The same advance setting as in GetAt: WriteLock is silent when read locks are held.
    mStatus = StatusReadLocked;
    if (!WriteLock()) return;
    mStatus = StatusSuccess;
    std::memcpy(mImp->ItemAt(index), item, mImp->GetItemSize());
    WriteUnlock();
}

void KFbxLayerElementArray::SetLast(const void* item, int dataType) {
    SetAt(mImp ? mImp->GetCount() - 1 : -1, item, dataType);
}

// An index equal to the count appends. Returns the position, or -1 if nothing was inserted.
int KFbxLayerElementArray::InsertAt(int index, const void* item, int dataType) {
    if (!mImp || !item || index < 0 || index > mImp->GetCount()) {
        mStatus = StatusInvalid;
        return -1;
    }
    if (!CodeMatches(dataType)) {
        mStatus = StatusTypeMismatch;
        return -1;
    }
    // The block may move: never while a view of it is out.
    if (mLockedAccess != LockNone) {
        mStatus = StatusLockedAccess;
        return -1;
    }
    mStatus = StatusReadLocked;
    if (!WriteLock()) return -1;
    mStatus = StatusSuccess;
    const int result = mImp->Insert(index, item);
    WriteUnlock();
    return result;
}

void KFbxLayerElementArray::RemoveAt(int index, void** item, int dataType) {
    if (!mImp || !item || !*item || index < 0 || index >= mImp->GetCount()) {
        mStatus = StatusInvalid;
        return;
    }
    if (!CodeMatches(dataType)) {
        mStatus = StatusTypeMismatch;
        return;
    }
    if (mLockedAccess != LockNone) {
        mStatus = StatusLockedAccess;
        return;
    }
    mStatus = StatusReadLocked;
    if (!WriteLock()) return;
    mStatus = StatusSuccess;
    // The caller gets the item before Remove overwrites its slot.
    std::memcpy(*item, mImp->ItemAt(index), mImp->GetItemSize());
    mImp->Remove(index);
    WriteUnlock();
}

// Starts behind afterIndex, so -1 searches from the start: in 7, 3, 7 a search for 7 after 0 finds
// 2. Items are compared byte by byte, so 0.0 and -0.0 differ and references match by address.
int KFbxLayerElementArray::FindAfter(int afterIndex, const void* item, int) const {
    if (!mImp || !item) {
        mStatus = StatusInvalid;
        return -1;
    }
    if (afterIndex < -1 || afterIndex >= mImp->GetCount()) return -1;
    mStatus = StatusWriteLocked;
    if (ReadLock() == 0) return -1;
    int found = -1;
    const size_t size = mImp->GetItemSize();
    for (int i = afterIndex + 1; i < mImp->GetCount(); ++i) {
        if (std::memcmp(mImp->ItemAt(i), item, size) == 0) {
            mStatus = StatusSuccess;
            found = i;
            break;
        }
    }
    ReadUnlock();
    return found;
}

bool KFbxLayerElementArray::MayChangeStorage() {
    if (!mImp) {
        mStatus = StatusInvalid;
        return false;
    }
    if (mReadLockCount > 0) {
        mStatus = StatusReadLocked;
        return false;
    }
    // The block may move or go: never while a view of it is out.
    if (mLockedAccess != LockNone) {
        mStatus = StatusLockedAccess;
        return false;
    }
    return true;
}

// On success the write lock is held, and the caller has to end it with WriteUnlock.
bool KFbxLayerElementArray::BeginStorageChange() { return MayChangeStorage() && WriteLock(); }

void KFbxLayerElementArray::Clear() {
    // Without BeginStorageChange's refresh: the items that a material proxy would take from
    // its node go at once, so it is not asked for them.
    if (!MayChangeStorage()) return;
    mImp->Free();
    // With the block gone, a proxy's Commit has no entries to place, and the node keeps its
    // materials.
    mImp->Commit();
    mWriteLocked = false;
}

// Like Clear, but a proxy's node is not touched at all.
void KFbxLayerElementArray::ClearUncommitted() {
    if (!MayChangeStorage()) return;
    mImp->Free();
    mWriteLocked = false;
}

void KFbxLayerElementArray::Resize(int count) {
    if (count < 0) count = 0;
    if (!BeginStorageChange()) return;
    mImp->Resize(count);
    WriteUnlock();
}

// Unlike Resize, this keeps the capacity when shrinking and may reserve more than needed when
// growing, which suits repeated small changes.
void KFbxLayerElementArray::SetCount(int count) {
    if (count < 0) count = 0;
    if (!BeginStorageChange()) return;
    if (count > mImp->GetCount())
        mImp->Grow(count - mImp->GetCount());
    else
        mImp->SetCountOnly(count);
    WriteUnlock();
}

// Sets the count and writes the last item under one lock, so a proxy commits once. With 4 items, a
// count of 5 adds one and writes index 4. When a precondition fails, the two separate calls run
// instead and set the status.
void KFbxLayerElementArray::SetCountAndLast(int count, const void* item, int dataType) {
    if (count < 1 || !item || !CodeMatches(dataType) || !BeginStorageChange()) {
        SetCount(count);
        SetAt(count - 1, item, dataType);
        return;
    }
    if (count > mImp->GetCount())
        mImp->Grow(count - mImp->GetCount());
    else
        mImp->SetCountOnly(count);
    // Grow may have failed and left the old count, in which case the last slot doesn't exist.
    if (mImp->GetCount() == count) {
        mStatus = StatusSuccess;
        std::memcpy(mImp->ItemAt(count - 1), item, mImp->GetItemSize());
    } else {
        mStatus = StatusInvalid;
    }
    WriteUnlock();
}

// Hands out the block itself when the type matches, otherwise a converted copy that Release writes
// back. LockWrite zeroes the items first; LockReadWrite keeps them, so a caller who changes only
// some items needs the latter.
void* KFbxLayerElementArray::GetLocked(int lockMode, int dataType) {
    if (!mImp) {
        mStatus = StatusInvalid;
        return nullptr;
    }
    lockMode &= LockReadWrite;
    if (lockMode == LockRead) {
        if (mWriteLocked) {
            mStatus = StatusLockConflict;
            return nullptr;
        }
        if (ReadLock() == 0) return nullptr;
    } else if (lockMode == LockWrite) {
        if (mReadLockCount > 0) {
            mStatus = StatusLockConflict;
            return nullptr;
        }
        if (!WriteLockReset()) return nullptr;
    } else if (lockMode == LockReadWrite) {
        if (mReadLockCount > 0) return nullptr;
        if (mLockedAccess & LockRead) {
            mStatus = StatusLockedAccess;
            return nullptr;
        }
        mImp->Refresh();
        mWriteLocked = true;
    }
    mLockedAccess = lockMode;
    void* view = nullptr;
    if (dataType == mDataType || (mDataType == eFbxReference && dataType == 0)) {
        view = mImp->Items();
    } else {
        void* copy = nullptr;
        ConvertDataType(dataType, &copy, &mStride);
        view = copy;
    }
    // Undoes the lock taken above, since a caller without a view has nothing to release. The
    // access mode is cleared first, as the array would otherwise count as having a view out.
    if (!view) {
        mLockedAccess = LockNone;
        mStride = GetTableSize(mDataType);
        if (lockMode == LockRead) {
            ReadUnlock();
        } else if (lockMode != LockNone) {
            mImp->Commit();
            mWriteLocked = false;
        }
        return nullptr;
    }
    mStatus = StatusSuccess;
    return view;
}

// The result is the copy's position in mConvertedCopies, where 0 is also the failure value;
// success shows in the buffer being non-null. The array keeps ownership of the copy.
int KFbxLayerElementArray::ConvertDataType(int dataType, void** buffer, int* stride) {
    if (!buffer || !mImp) return 0;
    *buffer = nullptr;
    const size_t itemSize = GetStoredItemSize(dataType);
    if (stride) *stride = dataType == eFbxReference ? int(sizeof(void*)) : GetTableSize(dataType);
    // References are objects, not values: they convert to nothing else.
    if (!itemSize || dataType == eFbxReference || mDataType == eFbxReference) return 0;
    const int count = mImp->GetCount();
    // At least one byte is requested so that an empty array still yields a copy that differs from
    // a failure.
    auto* copy = static_cast<unsigned char*>(KFbxMalloc(count > 0 ? size_t(count) * itemSize : 1));
    if (!copy) return 0;
    for (int i = 0; i < count; ++i) {
        if (!KFbxConvertValue(copy + size_t(i) * itemSize, dataType, mImp->ItemAt(i), mDataType)) {
            KFbxFree(copy);
            return 0;
        }
    }
    const int position = mConvertedCopies.Add(copy);
    if (position < 0) {
        KFbxFree(copy);
        return 0;
    }
    *buffer = copy;
    return position;
}

bool KFbxLayerElementArray::ConvertInto(int index, const void* source, int sourceCode) {
    return KFbxConvertValue(mImp->ItemAt(index), mDataType, source, sourceCode);
}

// Ends the lock first and then deals with the pointer. The dataType must be the one given to
// GetLocked, because a converted copy is read back with that item size. Copies taken for reading
// are dropped without being written back.
void KFbxLayerElementArray::Release(void** view, int dataType) {
    // Kept because the access mode is cleared below, while the write-back still depends on it.
    const int mode = mLockedAccess;
    if (mode & LockWrite) {
        mLockedAccess = LockNone;
        if (mImp) mImp->Commit();
        mWriteLocked = false;
    }
    if ((mode & LockRead) && !mWriteLocked) {
        if (mReadLockCount > 0) --mReadLockCount;
        if (mReadLockCount == 0) mLockedAccess &= ~LockRead;
    }
    if (!view || !*view || !mImp) return;
    int copyIndex = -1;
    for (int i = 0; i < mConvertedCopies.GetCount(); ++i)
        if (mConvertedCopies[i] == *view) copyIndex = i;
    if (copyIndex < 0 && *view != mImp->Items()) {
        mStatus = StatusUnknownPointer;
        return;
    }
    if (copyIndex >= 0) {
        mConvertedCopies.RemoveAt(copyIndex);
        auto* copy = static_cast<unsigned char*>(*view);
        if (mode & LockWrite) {
            // Asked before the lock: during a write GetCount would return -1.
            const int count = GetCount();
            // The items start out zeroed, so if a conversion fails, that item and those after it
            // don't keep their old values.
            if (WriteLockReset()) {
                mImp->Resize(count);
                const size_t itemSize = GetStoredItemSize(dataType);
                for (int i = 0; i < count; ++i) {
                    if (!itemSize || !ConvertInto(i, copy + size_t(i) * itemSize, dataType)) {
                        mStatus = StatusConversionFailed;
                        break;
                    }
                }
                WriteUnlock();
            }
        }
        KFbxFree(copy);
    }
    *view = nullptr;
    mStride = GetTableSize(mDataType);
}

// Takes no lock, so the address holds only until the block moves or is freed. Commit runs before
// the caller can write through it; a proxy's node sees such a change at a later commit.
void* KFbxLayerElementArray::GetItemAddress(int index, int dataType) {
    if (!mImp) return nullptr;
    if (!CodeMatches(dataType)) {
        mStatus = StatusTypeMismatch;
        return nullptr;
    }
    if (mReadLockCount > 0) return nullptr;
    if (mLockedAccess & LockRead) {
        mStatus = StatusLockedAccess;
        return nullptr;
    }
    mImp->Refresh();
    void* address = index >= 0 && index < mImp->GetCount() ? mImp->ItemAt(index) : nullptr;
    mImp->Commit();
    return address;
}

// Needs a write lock already held by the caller. Without one, or with an index out of range, the
// address is null and the status StatusReadLocked.
void KFbxLayerElementArray::GetWriteAddress(int index, void** address, int dataType) {
    if (!mImp || !address) {
        mStatus = StatusInvalid;
        return;
    }
    if (!CodeMatches(dataType)) {
        mStatus = StatusTypeMismatch;
        return;
    }
    mStatus = StatusReadLocked;
    *address = nullptr;
    if (mWriteLocked && index >= 0 && index < mImp->GetCount()) {
        *address = mImp->ItemAt(index);
        mStatus = StatusSuccess;
    }
}

// Compares stored bytes without locking or refreshing, and looks at item sizes rather than data
// types.
bool KFbxLayerElementArray::IsEqual(const KFbxLayerElementArray& other) const {
    if (!mImp || !other.mImp) return mImp == other.mImp;
    if (mImp->GetCount() != other.mImp->GetCount()) return false;
    // An array emptied by Resize still has a block and so differs from one emptied by Clear.
    if (!mImp->HasBlock() || !other.mImp->HasBlock())
        return !mImp->HasBlock() && !other.mImp->HasBlock();
    if (mImp->GetItemSize() != other.mImp->GetItemSize()) return false;
    return std::memcmp(mImp->Items(), other.mImp->Items(),
                       size_t(mImp->GetCount()) * mImp->GetItemSize()) == 0;
}

// Needs equal item sizes, not equal types, as the bytes are copied unconverted. A source that is
// being written gives a count of -1 and leaves this array as it was.
void KFbxLayerElementArray::AssignFrom(const KFbxLayerElementArray& other) {
    if (!mImp || !other.mImp || mImp->GetItemSize() != other.mImp->GetItemSize()) {
        mStatus = StatusInvalid;
        return;
    }
    mStatus = StatusReadLocked;
    const int count = other.GetCount();
    if (count < 0 || !WriteLock()) return;
    // Zeroing is skipped because the copy overwrites all the items.
    if (mImp->Resize(count, false) && count > 0)
        std::memcpy(mImp->Items(), other.mImp->Items(), size_t(count) * mImp->GetItemSize());
    WriteUnlock();
    if (mLockedAccess == LockNone) mStatus = StatusSuccess;
}

// Explicit instantiations: the template's members for these item types are compiled here.
template class KFbxLayerElementArrayTemplate<bool>;
template class KFbxLayerElementArrayTemplate<int>;
template class KFbxLayerElementArrayTemplate<float>;
template class KFbxLayerElementArrayTemplate<double>;
template class KFbxLayerElementArrayTemplate<KFbxVector2>;
template class KFbxLayerElementArrayTemplate<KFbxVector4>;
template class KFbxLayerElementArrayTemplate<KFbxColor>;
template class KFbxLayerElementArrayTemplate<void*>;
template class KFbxLayerElementArrayTemplate<KFbxSurfaceMaterial*>;
template class KFbxLayerElementArrayTemplate<KFbxTexture*>;

}  // namespace QOR::Fbx
