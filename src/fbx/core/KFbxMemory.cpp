#include "fbx/core/KFbxMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace QOR::Fbx {

namespace {

size_t BlockSize(void* pointer) { return pointer ? malloc_usable_size(pointer) : 0; }

constexpr KFbxMemoryEntries RUNTIME_ENTRIES = {&std::malloc, &std::calloc, &std::realloc,
                                               &std::free, &BlockSize};

KFbxMemoryEntries gEntries = RUNTIME_ENTRIES;

}  // namespace

KFbxMemoryEntries KFbxGetMemoryEntries() { return gEntries; }
void KFbxSetMemoryEntries(const KFbxMemoryEntries& entries) { gEntries = entries; }
void KFbxResetMemoryEntries() { gEntries = RUNTIME_ENTRIES; }

void* KFbxMalloc(size_t size) { return gEntries.allocate(size); }
void* KFbxCalloc(size_t count, size_t size) { return gEntries.allocateZeroed(count, size); }
void* KFbxRealloc(void* pointer, size_t size) { return gEntries.reallocate(pointer, size); }

void KFbxFree(void* pointer) {
    if (pointer) gEntries.free(pointer);
}

char* KFbxStrDup(const char* text) {
    if (!text) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KFbxMalloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

char16_t* KFbxStrDupW(const char16_t* text) {
    if (!text) return nullptr;
    size_t length = 0;
    while (text[length]) ++length;
    const size_t bytes = (length + 1) * sizeof(char16_t);
    char16_t* copy = static_cast<char16_t*>(KFbxMalloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

}  // namespace QOR::Fbx
