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

// Decodes four alphabet characters into three bytes; false, writing nothing, when one of them
// is no alphabet character.
bool DecodeGroup(const char* text, uint8_t* out) {
    const int a = Value(text[0]), b = Value(text[1]), c = Value(text[2]), d = Value(text[3]);
    if ((a | b | c | d) < 0) return false;
    const uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    out[0] = uint8_t(group >> 16);
    out[1] = uint8_t(group >> 8);
    out[2] = uint8_t(group);
    return true;
}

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
        // Between groups, whole groups of four alphabet characters go three bytes at a time;
        // anything else (white space, an end, the last bytes of the buffer) one character at
        // a time below.
        if (count == 0) {
            while (i + 4 <= length && written + 3 <= bufferSize &&
                   DecodeGroup(text + i, out + written)) {
                written += 3;
                i += 4;
            }
            if (i >= length || !text[i] || written >= bufferSize) break;
        }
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
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0, written = 0;
    // Groups of four alphabet characters are checked and decoded in one pass: a negative
    // value is no alphabet character. The buffer holds three bytes for each group.
    while (done + 4 <= length && DecodeGroup(text + done, out + written)) {
        written += 3;
        done += 4;
    }
    size_t end = done;
    while (end < length && text[end] != '=') {
        if (Value(text[end]) < 0) return -1;
        ++end;
    }
    // A character group of one is no byte.
    if (end % 4 == 1) return -1;
    return int64_t(written +
                   Base64Decode(text + done, end - done, out + written, bufferSize - written));
}

}  // namespace QOR::Fbx
