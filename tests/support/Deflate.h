// Deflate: a zlib stream of the given bytes at the default level, made with zlib directly,
// so that tests of the readers get compressed input that does not depend on the code under
// test. Compare inflated bytes, never these: they vary with the zlib version.
#pragma once

#include <zlib.h>

#include <cstdint>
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

// A zlib stream of `count` zero bytes, deflated a block at a time so that the zeros are
// never held whole: an inflation bomb of about 1000:1.
inline std::string DeflateZeros(uint64_t count) {
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    static const Bytef zeros[65536] = {};
    std::string out;
    Bytef chunk[65536];
    uint64_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        const uInt take = uInt(left < sizeof zeros ? left : sizeof zeros);
        zs.next_in = const_cast<Bytef*>(zeros);
        zs.avail_in = take;
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = chunk;
            zs.avail_out = sizeof chunk;
            deflate(&zs, flush);
            out.append(reinterpret_cast<char*>(chunk), sizeof chunk - zs.avail_out);
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    return out;
}

}  // namespace QOR::Test
