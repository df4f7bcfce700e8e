// Deflate: a zlib stream of the given bytes at the default level, made with zlib directly,
// so that tests of the readers get compressed input that does not depend on the code under
// test. Compare inflated bytes, never these: they vary with the zlib version.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace QOR::Test {

inline std::string Deflate(const std::string& bytes) {
    uLongf capacity = compressBound(uLong(bytes.size()));
    std::string out(capacity, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &capacity,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(capacity);
    return out;
}

}  // namespace QOR::Test
