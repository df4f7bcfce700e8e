// Numbers as an FBX binary file stores them: little-endian, or big-endian in a file whose
// header says so (swap). Every multi-byte number of the field file goes through these.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace QOR::Fbx::ByteOrder {

inline bool Reversed(bool swap) { return swap != (std::endian::native == std::endian::big); }

template <typename T> T Load(const void* bytes, bool swap) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, bytes, sizeof(T));
    if (Reversed(swap)) std::reverse(raw, raw + sizeof(T));
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

template <typename T> void Store(void* bytes, T value, bool swap) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (Reversed(swap)) std::reverse(raw, raw + sizeof(T));
    std::memcpy(bytes, raw, sizeof(T));
}

// Reverses each element of a block in place when the file's order is not the machine's.
inline void ToMachine(void* elements, uint64_t count, int size, bool swap) {
    if (size < 2 || !Reversed(swap)) return;
    uint8_t* p = static_cast<uint8_t*>(elements);
    for (uint64_t i = 0; i < count; ++i, p += size) std::reverse(p, p + size);
}

}  // namespace QOR::Fbx::ByteOrder
