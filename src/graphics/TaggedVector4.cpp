/*
 * Reads and writes the key and then its four floats, in the same order both ways.
 */
#include "graphics/TaggedVector4.h"

#include "object/Stream.h"

namespace QOR {

bool TaggedVector4::Load(Stream& stream) {
    // If the key cannot be read, the floats are not attempted and Value stays as it was.
    return stream.ReadInt(Key) && stream.ReadInts(4, Value.Data());
}

void TaggedVector4::Save(Stream& stream) const {
    stream.WriteValue(Key);
    stream.WriteInts(4, Value.Data());
}

}  // namespace QOR
