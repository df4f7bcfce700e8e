// KBaseArray: the toolkit's growable array of plain values (pointers, KFbxVector2,
// KFbxVector4 ...). The array object is one pointer to a block that holds the count, the
// capacity in units of four elements, and the elements; an array that never held anything
// has no block. Blocks come from KMemoryAllocator, so they may move on growth: callers never
// keep element addresses across an insertion.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "fbx/core/KMemoryAllocator.h"

namespace QOR::Fbx {

template <typename T> class KBaseArray {
    static_assert(std::is_trivially_copyable_v<T>, "KBaseArray holds plain values");
    static_assert(alignof(T) <= 8, "elements follow an 8-byte header");

public:
    KBaseArray() = default;
    ~KBaseArray() { Clear(); }
    // Copies of the elements (items that they point to are shared, not copied). A copy that
    // cannot be allocated is empty.
    KBaseArray(const KBaseArray& other) { *this = other; }
    KBaseArray& operator=(const KBaseArray& other) {
        if (this == &other) return *this;
        Clear();
        const int count = other.GetCount();
        if (count > 0 && Reallocate((count + 3) / 4)) {
            std::memcpy(static_cast<void*>(Elements()), other.Elements(),
                        size_t(count) * sizeof(T));
            mBlock->count = count;
        }
        return *this;
    }
    KBaseArray(KBaseArray&& other) noexcept : mBlock(other.mBlock) { other.mBlock = nullptr; }
    KBaseArray& operator=(KBaseArray&& other) noexcept {
        if (this != &other) {
            Clear();
            mBlock = other.mBlock;
            other.mBlock = nullptr;
        }
        return *this;
    }

    int GetCount() const { return mBlock ? mBlock->count : 0; }
    // In blocks of four elements.
    int GetCapacity() const { return mBlock ? mBlock->capacity : 0; }
    // Size of the block in bytes; 0 without a block.
    static constexpr size_t BlockBytes(int capacity) {
        return sizeof(Header) + size_t(capacity) * 4 * sizeof(T);
    }

    T* GetArray() { return mBlock ? Elements() : nullptr; }
    const T* GetArray() const { return mBlock ? Elements() : nullptr; }
    // No range check: the caller keeps the index below the count.
    T& operator[](int index) { return Elements()[index]; }
    const T& operator[](int index) const { return Elements()[index]; }
    T GetAt(int index) const { return Elements()[index]; }
    void SetAt(int index, const T& value) { Elements()[index] = value; }

    // Inserts before the element at index (an index beyond the count appends; a negative one
    // inserts first). Doubles the capacity when full. The index used, or -1 when the block
    // cannot grow (the array is then unchanged).
    int InsertAt(int index, const T& value) {
        const int count = GetCount();
        if (index > count) index = count;
        if (index < 0) index = 0;
        if (count >= GetCapacity() * 4) {
            const int capacity = GetCapacity() ? GetCapacity() * 2 : 1;
            if (!Reallocate(capacity)) return -1;
        }
        T* elements = Elements();
        std::memmove(static_cast<void*>(elements + index + 1), elements + index,
                     size_t(count - index) * sizeof(T));
        std::memcpy(static_cast<void*>(elements + index), &value, sizeof(T));
        ++mBlock->count;
        return index;
    }
    int Add(const T& value) { return InsertAt(GetCount(), value); }

    // Appends n zeroed elements, growing to exactly the blocks needed. False (and nothing
    // changed) when the block cannot grow.
    bool AddZeroed(int n) {
        if (n <= 0) return true;
        const int count = GetCount();
        int needed = (count + n + 3) / 4;
        if (needed < 1) needed = 1;
        if (needed > GetCapacity() && !Reallocate(needed)) return false;
        std::memset(static_cast<void*>(Elements() + count), 0,
                    (size_t(mBlock->capacity) * 4 - size_t(count)) * sizeof(T));
        mBlock->count = count + n;
        return true;
    }

    // Removes the element at index and closes the gap; an index outside the array does
    // nothing.
    void RemoveAt(int index) {
        const int count = GetCount();
        if (index < 0 || index >= count) return;
        T* elements = Elements();
        std::memmove(static_cast<void*>(elements + index), elements + index + 1,
                     size_t(count - index - 1) * sizeof(T));
        --mBlock->count;
    }

    // Releases the block.
    void Clear() {
        if (mBlock) KMemoryAllocator::Free(mBlock);
        mBlock = nullptr;
    }

private:
    struct Header {
        int32_t count;
        int32_t capacity;
    };
    static_assert(sizeof(Header) == 8);

    T* Elements() const {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(mBlock) + sizeof(Header));
    }

    bool Reallocate(int capacity) {
        void* block = KMemoryAllocator::Realloc(mBlock, BlockBytes(capacity));
        if (!block) return false;
        const bool fresh = !mBlock;
        mBlock = static_cast<Header*>(block);
        if (fresh) mBlock->count = 0;
        mBlock->capacity = capacity;
        return true;
    }

    Header* mBlock = nullptr;
};

}  // namespace QOR::Fbx
