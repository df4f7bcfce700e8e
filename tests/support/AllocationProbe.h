// AllocationProbe: the largest single request and the total of the requests made through
// operator new (every form but the aligned ones) while a probe lives, for tests that bound
// what a reader allocates on hostile input. The header replaces the global operator new and
// delete of the test executable: include it from exactly one file of an executable. The
// replacements forward to malloc and free, so the sanitizers still see every block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace QOR::Test {

namespace AllocationProbeDetail {

inline std::atomic<bool> g_active{false};
inline std::atomic<std::size_t> g_largest{0};
inline std::atomic<std::size_t> g_total{0};

inline void* Allocate(std::size_t size) noexcept {
    if (g_active.load(std::memory_order_relaxed)) {
        g_total.fetch_add(size, std::memory_order_relaxed);
        std::size_t largest = g_largest.load(std::memory_order_relaxed);
        while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {}
    }
    return std::malloc(size ? size : 1);
}

}  // namespace AllocationProbeDetail

class AllocationProbe {
public:
    AllocationProbe() {
        AllocationProbeDetail::g_largest = 0;
        AllocationProbeDetail::g_total = 0;
        AllocationProbeDetail::g_active = true;
    }
    ~AllocationProbe() { AllocationProbeDetail::g_active = false; }
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t Largest() const { return AllocationProbeDetail::g_largest; }
    std::size_t Total() const { return AllocationProbeDetail::g_total; }
};

}  // namespace QOR::Test

void* operator new(std::size_t size) {
    if (void* p = QOR::Test::AllocationProbeDetail::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return QOR::Test::AllocationProbeDetail::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return QOR::Test::AllocationProbeDetail::Allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
