// ForeignLeaksIgnored: while one lives, the leak checker passes over what the current thread
// allocates (the Assimp library's readers leak a few allocations on some files; they are
// not ours to report). Nothing happens in builds without the address sanitizer.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QOR_LEAK_CHECKS 1
#endif
#endif

namespace QOR::Test {

class ForeignLeaksIgnored {
public:
#ifdef QOR_LEAK_CHECKS
    ForeignLeaksIgnored() { __lsan_disable(); }
    ~ForeignLeaksIgnored() { __lsan_enable(); }
#else
    ForeignLeaksIgnored() {}
    ~ForeignLeaksIgnored() {}
#endif
    ForeignLeaksIgnored(const ForeignLeaksIgnored&) = delete;
    ForeignLeaksIgnored& operator=(const ForeignLeaksIgnored&) = delete;
};

}  // namespace QOR::Test
