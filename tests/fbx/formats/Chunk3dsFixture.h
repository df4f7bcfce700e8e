// Builds 3DS chunk bytes for the toolkit's tests: a chunk is its 6-byte header (word id,
// dword length) followed by its body; helpers write little-endian values field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace QOR::Test {

inline std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(char(uint8_t(value >> (8 * i))));
    return out;
}
inline std::string W(uint32_t value) { return Le(value, 2); }
inline std::string D(uint32_t value) { return Le(value, 4); }
inline std::string F(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Le(bits, 4);
}
inline std::string Z(const std::string& text) { return text + std::string(1, '\0'); }

// A chunk whose length field counts its body.
inline std::string Chunk(uint16_t id, const std::string& body) {
    return W(id) + D(uint32_t(6 + body.size())) + body;
}
inline std::string Chunk(uint16_t id, std::initializer_list<std::string> parts) {
    std::string body;
    for (const std::string& part : parts) body += part;
    return Chunk(id, body);
}
// A chunk with a length field as given, whatever its body.
inline std::string RawChunk(uint16_t id, uint32_t length, const std::string& body) {
    return W(id) + D(length) + body;
}

}  // namespace QOR::Test
