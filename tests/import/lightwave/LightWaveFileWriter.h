// LightWaveFileWriter: the bytes of small LightWave object files for the reader's tests,
// written from the chunk layouts alone (big-endian fields, IFF chunks with U4 lengths and a
// pad byte after odd lengths, sub-chunks with U2 lengths), independently of the reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "import/lightwave/LightWaveObject.h"
#include "import/lightwave/LightWaveObjectReader.h"
#include "media/ByteReader.h"

namespace QOR::Test {

// The four-character code of a text (0 for the empty text).
inline uint32_t IdOf(const std::string& code) {
    uint32_t id = 0;
    for (size_t i = 0; i < 4; ++i) id = id << 8 | (i < code.size() ? uint8_t(code[i]) : 0u);
    return code.empty() ? 0 : id;
}

// Field bytes, appended in order.
class Fields {
public:
    Fields& Id(const char* code) {
        m_bytes.append(code, 4);
        return *this;
    }
    Fields& U1(uint32_t v) {
        m_bytes.push_back(char(v & 0xFF));
        return *this;
    }
    Fields& U2(uint32_t v) { return U1(v >> 8).U1(v); }
    Fields& U4(uint32_t v) { return U2(v >> 16).U2(v); }
    Fields& F4(float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        return U4(bits);
    }
    Fields& F4s(std::initializer_list<float> values) {
        for (float f : values) F4(f);
        return *this;
    }
    // An index: two bytes below 0xFF00, else 0xFF and three bytes (always with wide).
    Fields& VX(uint32_t v, bool wide = false) {
        if (v < 0xFF00 && !wide) return U2(v);
        return U1(0xFF).U1(v >> 16).U2(v);
    }
    // A zero-terminated string, padded to an even length.
    Fields& S0(const std::string& text) {
        m_bytes += text;
        m_bytes.push_back('\0');
        if ((text.size() + 1) % 2 != 0) m_bytes.push_back('\0');
        return *this;
    }
    Fields& Raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }

    const std::string& Str() const { return m_bytes; }
    operator const std::string&() const { return m_bytes; }

private:
    std::string m_bytes;
};

// An IFF chunk: ID, U4 length, data, a pad byte after an odd length.
inline std::string Chunk(const char* id, const std::string& data) {
    std::string bytes = Fields().Id(id).U4(uint32_t(data.size())).Str() + data;
    if (data.size() % 2 != 0) bytes.push_back('\0');
    return bytes;
}

// A sub-chunk: ID, U2 length, data, a pad byte after an odd length.
inline std::string SubChunk(const char* id, const std::string& data) {
    std::string bytes = Fields().Id(id).U2(uint32_t(data.size())).Str() + data;
    if (data.size() % 2 != 0) bytes.push_back('\0');
    return bytes;
}

// The whole file: "FORM", the length of the type and the chunks, the type, the chunks.
inline std::string Form(const char* type, const std::string& chunks) {
    return Fields().Id("FORM").U4(uint32_t(chunks.size() + 4)).Id(type).Str() + chunks;
}

// The reader's result over bytes that outlive the call.
inline std::unique_ptr<LightWaveObject> ReadObject(const std::string& bytes,
                                                   uint32_t* failedChunk = nullptr,
                                                   int32_t* failedPosition = nullptr) {
    return LightWaveObjectReader::Read(
        std::make_unique<ByteReader>(bytes.data(), int32_t(bytes.size()), true), failedChunk,
        failedPosition);
}

// Chunks that recur: a layer, points and polygons.
inline std::string Layer(uint32_t number, const std::string& name = "layer") {
    return Chunk("LAYR", Fields().U2(number).U2(0).F4s({0, 0, 0}).S0(name));
}

inline std::string Points(std::initializer_list<float> coordinates) {
    Fields f;
    for (float c : coordinates) f.F4(c);
    return Chunk("PNTS", f);
}

// POLS of one type with polygons given as lists of point indices.
inline std::string Polygons(const char* type,
                            std::initializer_list<std::initializer_list<uint32_t>> polygons) {
    Fields f;
    f.Id(type);
    for (const auto& polygon : polygons) {
        f.U2(uint32_t(polygon.size()));
        for (uint32_t index : polygon) f.VX(index);
    }
    return Chunk("POLS", f);
}

inline std::string Tags(std::initializer_list<const char*> tags) {
    Fields f;
    for (const char* tag : tags) f.S0(tag);
    return Chunk("TAGS", f);
}

// PTAG of a kind with (polygon, tag) pairs.
inline std::string PolygonTags(const char* kind,
                               std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
    Fields f;
    f.Id(kind);
    for (const auto& [polygon, tag] : pairs) f.VX(polygon).VX(tag);
    return Chunk("PTAG", f);
}

}  // namespace QOR::Test
