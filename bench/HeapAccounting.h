// HeapAccounting: the bytes a benchmark holds on the heap and their peak, counted by
// replacing the C allocator's entry points (operator new goes through them too). It defines
// malloc, calloc, realloc and free: include it in exactly one source file of a benchmark
// executable. A measurement stores g_held into g_peak before the step and reads
// g_peak - that level after it.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
}

inline std::atomic<long long> g_held{0};
inline std::atomic<long long> g_peak{0};

inline void Held(long long change) {
    const long long now = g_held.fetch_add(change, std::memory_order_relaxed) + change;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

extern "C" {
void* malloc(size_t size) {
    void* pointer = __libc_malloc(size);
    if (pointer) Held((long long)malloc_usable_size(pointer));
    return pointer;
}
void* calloc(size_t count, size_t size) {
    void* pointer = __libc_calloc(count, size);
    if (pointer) Held((long long)malloc_usable_size(pointer));
    return pointer;
}
void* realloc(void* pointer, size_t size) {
    const long long before = pointer ? (long long)malloc_usable_size(pointer) : 0;
    void* moved = __libc_realloc(pointer, size);
    if (moved)
        Held((long long)malloc_usable_size(moved) - before);
    else if (size == 0 && pointer)
        Held(-before);
    return moved;
}
void free(void* pointer) {
    if (pointer) Held(-(long long)malloc_usable_size(pointer));
    __libc_free(pointer);
}
}
