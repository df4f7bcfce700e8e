// TaggedVector4: an integer key with four floats, the value of one constant register of a
// generated vertex or pixel program (the key is the register number). The records that hold
// these write them inside their own stream record: 20 bytes, the key as a 4-byte
// little-endian integer, then the four floats; no header, type name or link ID.
#pragma once

#include <cstdint>

#include "math/Vector4.h"

namespace QOR {

class Stream;

class TaggedVector4 {
public:
    // Key -1 and a zero value, for the owner to fill.
    TaggedVector4() = default;
    TaggedVector4(int32_t key, const Vector4f& value) : Key(key), Value(value) {}

    // False when the data runs short (the stream then records the failure).
    bool Load(Stream& stream);
    void Save(Stream& stream) const;

    int32_t Key = -1;
    Vector4f Value;

    // Bytes of the stream form.
    static constexpr uint64_t DISK_USED = sizeof(int32_t) + sizeof(Vector4f);
};

}  // namespace QOR
