#include "fbx/core/KFbxBase64.h"

#include <cstdint>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int8_t INVALID = -1;
constexpr int8_t BLANK = -2;

// The six bits of each alphabet character; BLANK for the white space that decoding skips,
// INVALID for everything else. Embedded files run to megabytes of text: one look-up a byte.
constexpr struct Decoding {
    int8_t mValue[256] = {};
    constexpr Decoding() {
        for (int8_t& value : mValue) value = INVALID;
        for (int i = 0; i < 64; ++i) mValue[uint8_t(ALPHABET[i])] = int8_t(i);
        for (int i = 0; i < 4; ++i) mValue[uint8_t(" \t\r\n"[i])] = BLANK;
    }
} DECODING;

int Value(char c) { return DECODING.mValue[uint8_t(c)]; }

}  // namespace

void Base64Encode(const void* bytes, size_t length, KString& out) {
    out.Clear();
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (!in) return;
    for (size_t i = 0; i < length; i += 3) {
        const size_t n = length - i < 3 ? length - i : 3;
        const uint32_t group = uint32_t(in[i]) << 16 | (n > 1 ? uint32_t(in[i + 1]) << 8 : 0) |
                               (n > 2 ? uint32_t(in[i + 2]) : 0);
        out.AppendChar(ALPHABET[(group >> 18) & 63]);
        out.AppendChar(ALPHABET[(group >> 12) & 63]);
        out.AppendChar(n > 1 ? ALPHABET[(group >> 6) & 63] : '=');
        out.AppendChar(n > 2 ? ALPHABET[group & 63] : '=');
    }
}

size_t Base64Decode(const char* text, size_t length, void* buffer, size_t bufferSize) {
    if (!text || !buffer) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t written = 0;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < length && text[i] && written < bufferSize; ++i) {
        const int value = Value(text[i]);
        if (value == BLANK) continue;
        if (value < 0) break;
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out[written++] = uint8_t(bits >> count);
        }
    }
    return written;
}

int64_t Base64DecodeChecked(const char* text, size_t length, void* buffer, size_t bufferSize) {
    if (!text || !buffer || length % 4 != 0 || bufferSize < length / 4 * 3) return -1;
    size_t end = 0;
    while (end < length && text[end] != '=') {
        if (Value(text[end]) < 0) return -1;
        ++end;
    }
    // A character group of one is no byte.
    if (end % 4 == 1) return -1;
    return int64_t(Base64Decode(text, end, buffer, bufferSize));
}

}  // namespace QOR::Fbx
