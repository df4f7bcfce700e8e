// The package writer of the data generators: a ".qorz" package with one member at its top
// level. Layout (integers 32-bit little-endian): P (compressed directory size), directory
// size, P bytes of zlib-compressed directory, then the data block with each member's zlib
// stream at its record's offset.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace QorzPackage {

inline void AppendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

inline bool Deflate(const std::string& bytes, std::string& out) {
    uLongf capacity = compressBound(uLong(bytes.size()));
    out.assign(capacity, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &capacity,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(capacity);
    return true;
}

// A record's two strings, each ended by a zero, then (A + B - 2) mod 4 bytes of padding.
inline void AppendStrings(std::string& out, const std::string& path, const std::string& name) {
    out += path;
    out.push_back('\0');
    out += name;
    out.push_back('\0');
    out.append((uint32_t(path.size()) + uint32_t(name.size()) - 2u) % 4u, '\0');
}

// A package with one member at its top level.
inline bool Pack(const std::string& name, const std::string& content, std::string& image) {
    std::string data;
    if (!Deflate(content, data)) return false;
    std::string directory;
    AppendU32(directory, 1);  // the top directory, one child
    AppendU32(directory, 1);
    AppendStrings(directory, "", "");
    AppendU32(directory, 0);  // the member: compressed size, size, offset
    AppendU32(directory, uint32_t(data.size()));
    AppendU32(directory, uint32_t(content.size()));
    AppendU32(directory, 0);
    AppendStrings(directory, "", name);
    std::string packed;
    if (!Deflate(directory, packed)) return false;
    image.clear();
    AppendU32(image, uint32_t(packed.size()));
    AppendU32(image, uint32_t(directory.size()));
    image += packed + data;
    return true;
}

}  // namespace QorzPackage
