// FbxFieldCodec: an encoder and decoder of the binary FBX field file written from the format's
// tables alone (header, records, values, arrays, null records, identification, footer), with
// nothing of the toolkit's own code. Tests decode what the toolkit writes to check it byte by
// byte, and encode files the toolkit never writes (big-endian, 64-bit records, damaged footers,
// offset chains and arrays) for its reader.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QOR::Test::FbxCodec {

// The common start of FileId and FooterCode. Both copy it before mixing, since Mix works in place.
inline const uint8_t IDENTIFIER_BASE[16] = {0x58, 0xAB, 0xA9, 0xF0, 0x6C, 0xA2, 0xD8, 0x3F,
                                            0x4D, 0x47, 0x49, 0xA3, 0xB4, 0xB2, 0xE7, 0x3D};
// The key of the middle of the three mixing rounds in FooterCode.
inline const uint8_t FOOTER_MIXING[16] = {0xE2, 0x4F, 0x7B, 0x5F, 0xCD, 0xE4, 0xC8, 0x6D,
                                          0xDB, 0xD8, 0xFB, 0xD7, 0x40, 0x58, 0xC6, 0x78};
// The last 16 bytes of a file with a footer: written by the Encoder, compared by the Decoder.
inline const uint8_t END_SIGNATURE[16] = {0xF8, 0x5A, 0x8C, 0x6A, 0xDE, 0xF5, 0xD9, 0x7E,
                                          0xEC, 0xE9, 0x0C, 0xE3, 0x75, 0x8F, 0x29, 0x0B};

// One value of a record. The code decides which of the other fields count, and the rest keep their
// defaults. The Encoder does not check that code and fields agree, so a test can put together
// values that contradict themselves.
struct Value {
    char code = 'I';
    int64_t integer = 0;   // 'C' 'Z' 'Y' 'I' 'L'
    double real = 0;       // 'F' 'D'
    std::string bytes;     // 'S' 'R'; arrays: the stored data, as given
    std::string elements;  // arrays: the elements in the machine's order, stored by the encoder
    uint32_t count = 0;    // arrays: element count
    uint32_t encoding = 0;

    // The number is cut to the width of its code only when encoded: 70000 as 'Y' keeps its low 16
    // bits and is written as 4464.
    static Value Int(char code, int64_t v) {
        Value value;
        value.code = code;
        value.integer = v;
        return value;
    }
    static Value Real(char code, double v) {
        Value value;
        value.code = code;
        value.real = v;
        return value;
    }
    static Value Bytes(char code, std::string v) {
        Value value;
        value.code = code;
        value.bytes = std::move(v);
        return value;
    }
    // An array of elements (bytes in the machine's order), stored plain or deflated in the
    // file's byte order.
    static Value Array(char code, uint32_t count, std::string elements, bool compressed) {
        // Only elements is filled. Because bytes stays empty, the encoder derives the stored data
        // itself, swapping and deflating as needed.
        Value value;
        value.code = code;
        value.count = count;
        value.encoding = compressed ? 1 : 0;
        value.elements = std::move(elements);
        return value;
    }
};

// Makes a zlib stream. The buffer starts at the worst-case size from compressBound; compress2 then
// puts the real length into capacity, and the string is cut to it.
inline std::string Deflate(const std::string& bytes) {
    uLongf capacity = compressBound(uLong(bytes.size()));
    std::string out(capacity, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &capacity,
              reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 6);
    out.resize(capacity);
    return out;
}

// A named list of values with an optional nested block. The children are encoded only when block
// is true, so filling children alone writes nothing of them.
struct Record {
    Record() = default;
    // Deliberately not explicit: brace lists such as those in Identification turn straight into
    // records.
    Record(std::string n, std::vector<Value> v = {}) : name(std::move(n)), values(std::move(v)) {}

    std::string name;
    std::vector<Value> values;
    bool block = false;  // owns a nested block (possibly empty)
    std::vector<Record> children;
    // Decoding: where the record starts and ends.
    uint64_t start = 0;
    uint64_t end = 0;
};

// Gives the bytes per element of an array code. A result of 0 or 1 means that the encoder swaps no
// bytes.
inline int ElementSize(char code) {
    switch (code) {
        case 'b':
        case 'c':
            return 1;
        case 'i':
        case 'f':
            return 4;
        case 'l':
        case 'd':
            return 8;
        default:
            return 0;
    }
}

inline bool IsArray(char code) { return std::string("bcilfdh").find(code) != std::string::npos; }

// ----- Identification -----

inline void Mix(uint8_t data[16], const uint8_t key[16]) {
    // Each result byte is carried into the next, so a byte depends on all those before it.
    // Starting from 0x40, data 0x58 with key 0x30 gives 0x28; then data 0xAB with key 0x30 gives
    // 0xB3.
    uint8_t c = 0x40;
    for (int i = 0; i < 16; ++i) c = data[i] = uint8_t(data[i] ^ key[i] ^ c);
}

// The 16-character key of a creation time "YYYY-MM-DD hh:mm:ss:mmm".
inline std::string TimeKey(const std::string& time) {
    // Fields that sscanf cannot read stay zero, so an incomplete time still gives a full key.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    std::sscanf(time.c_str(), "%d-%d-%d %d:%d:%d:%d", &y, &mo, &d, &h, &mi, &s, &ms);
    char key[64];
    // The order is second, month, hour, day, hundredths, year, minute. "2026-01-02 03:04:05:670"
    // becomes "0501030267202604". The minimum widths add up to 16, so there are always enough
    // characters for the string below.
    std::snprintf(key, sizeof key, "%02d%02d%02d%02d%02d%04d%02d", s, mo, h, d, ms / 10, y, mi);
    return std::string(key, 16);
}

// One round of mixing with the time key, so the same time gives the same identifier.
inline std::string FileId(const std::string& time) {
    const std::string key = TimeKey(time);
    uint8_t id[16];
    std::memcpy(id, IDENTIFIER_BASE, 16);
    Mix(id, reinterpret_cast<const uint8_t*>(key.data()));
    return std::string(reinterpret_cast<char*>(id), 16);
}

// After its first round the block equals FileId of the same time; the fixed key and a second pass
// of the time key then turn it into the footer code.
inline std::string FooterCode(const std::string& time) {
    const std::string key = TimeKey(time);
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    uint8_t code[16];
    std::memcpy(code, IDENTIFIER_BASE, 16);
    Mix(code, k);
    Mix(code, FOOTER_MIXING);
    Mix(code, k);
    return std::string(reinterpret_cast<char*>(code), 16);
}

// "FileId", "CreationTime" and "Creator" of a section made at that time.
inline std::vector<Record> Identification(const std::string& time) {
    // The identifier and the time text come from the same string, so they agree with each other.
    return {{"FileId", {Value::Bytes('R', FileId(time))}},
            {"CreationTime", {Value::Bytes('S', time)}},
            {"Creator", {Value::Bytes('S', "codec")}}};
}

// ----- Encoding -----

struct Options {
    uint32_t version = 7100;  // header version; 7500 and later use 64-bit record words
    bool bigEndian = false;
    // Has to hold 20 bytes. Encode cuts a longer text but does not pad a shorter one, which would
    // shift everything after it.
    std::string magic = std::string("Codecmk FBX Binary  ", 20);
    // The creation time whose footer code follows the top level; "" for a file without footer.
    std::string footerTime;
    uint32_t footerVersion = 7100;
};

// Appends to one string that begins at byte 0 of the file, so a position in out is also a file
// offset. Records are written with blank words first, which are patched once their extent is
// known.
class Encoder {
public:
    explicit Encoder(const Options& options) : m(options) {}

    std::string Encode(const std::vector<Record>& top) {
        // Starts afresh, so one encoder can encode several lists.
        out.clear();
        out += m.magic.substr(0, 20);
        out.push_back('\0');
        out.push_back('\x1A');
        // The byte order flag comes before the first multi-byte number, because a reader needs it
        // to make sense of the version. The header is 20 + 1 + 1 + 1 + 4 = 27 bytes.
        out.push_back(m.bigEndian ? 1 : 0);
        Put(m.version, 4);
        for (const Record& record : top) EncodeRecord(record);
        // Ends the top level, even when it has no records.
        NullRecord();
        if (!m.footerTime.empty()) {
            out += FooterCode(m.footerTime);
            // Between 1 and 16 bytes, never none: at size 100 it adds 12, at size 96 a full 16.
            const size_t padding = 16 - out.size() % 16;
            out.append(padding, '\0');
            // From here to the end the length is fixed, 4 + 4 + 120 + 16 = 144 bytes, which lets
            // the Decoder find this part from the end of the file.
            Put(0, 4);
            Put(m.footerVersion, 4);
            out.append(120, '\0');
            out.append(reinterpret_cast<const char*>(END_SIGNATURE), 16);
        }
        return out;
    }

    // The number in the file's byte order.
    void Put(uint64_t value, int size) {
        // Writes the low bytes of the value: 0x1234 in two bytes is 34 12 in a little-endian file
        // and 12 34 in a big-endian one. Negative integers arrive here as two's complement and
        // keep their bits.
        for (int i = 0; i < size; ++i) {
            const int shift = m.bigEndian ? (size - 1 - i) * 8 : i * 8;
            out.push_back(char(uint8_t(value >> shift)));
        }
    }
    // Width of each of a record's three leading words. The Decoder applies the same 7500 limit.
    int Word() const { return m.version >= 7500 ? 8 : 4; }

private:
    // Three zero words and an empty name: 13 bytes with 32-bit words, 25 with 64-bit ones.
    void NullRecord() { out.append(size_t(3 * Word() + 1), '\0'); }

    void EncodeValue(const Value& v) {
        out.push_back(v.code);
        switch (v.code) {
            case 'C':
            case 'Z':
                Put(uint64_t(v.integer), 1);
                return;
            case 'Y':
                Put(uint64_t(v.integer), 2);
                return;
            case 'I':
                Put(uint64_t(v.integer), 4);
                return;
            case 'L':
                Put(uint64_t(v.integer), 8);
                return;
            case 'F': {
                // The value is narrowed to a float first; its bits then go through Put as an
                // integer to get the file's byte order.
                const float f = float(v.real);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Put(bits, 4);
                return;
            }
            case 'D': {
                uint64_t bits;
                std::memcpy(&bits, &v.real, 8);
                Put(bits, 8);
                return;
            }
            case 'S':
            case 'R':
                // The length prefix counts bytes, so the data may contain zero bytes.
                Put(v.bytes.size(), 4);
                out += v.bytes;
                return;
            default: {
                // Every code not handled above is written as an array. Given bytes go out
                // untouched, which is how a test stores damaged data; elements are used only when
                // bytes is empty.
                std::string stored = v.bytes;
                if (stored.empty() && !v.elements.empty()) {
                    stored = v.elements;
                    const int size = ElementSize(v.code);
                    // The elements are taken to be little-endian here, so only a big-endian file
                    // needs each one reversed. This has to happen before deflating, which hides
                    // the element boundaries.
                    if (m.bigEndian && size > 1)
                        for (size_t i = 0; i + size_t(size) <= stored.size(); i += size_t(size))
                            std::reverse(stored.begin() + long(i), stored.begin() + long(i) + size);
                    if (v.encoding == 1) stored = Deflate(stored);
                }
                // The count is written as given, without comparing it to the data.
                Put(v.count, 4);
                // The encoding flag is the word's first byte in either byte order.
                out.push_back(char(v.encoding));
                out.append(3, '\0');
                // The length as stored, so after compression.
                Put(stored.size(), 4);
                out += stored;
            }
        }
    }

    void EncodeRecord(const Record& record) {
        const size_t start = out.size();
        // Room for end offset, value count and value-list length, none of them known yet.
        out.append(size_t(3 * Word()), '\0');
        // The name's length has a single byte, so a name can have at most 255 bytes.
        out.push_back(char(record.name.size()));
        out += record.name;
        const size_t values = out.size();
        for (const Value& v : record.values) EncodeValue(v);
        const size_t length = out.size() - values;
        if (record.block) {
            for (const Record& child : record.children) EncodeRecord(child);
            // An empty block still gets its null record. Those bytes are what tells it apart from
            // a record without a block when decoding.
            NullRecord();
        }
        // The end is counted from the start of the file. With 32-bit words, a record "A" at offset
        // 27 with one 'I' value has its values at 41 and ends at 46; the words become 46, 1 and 5.
        Patch(start, out.size());
        Patch(start + size_t(Word()), record.values.size());
        Patch(start + 2 * size_t(Word()), length);
    }

    // Overwrites bytes that already exist, in the same order as Put, and leaves the length of out
    // unchanged.
    void Patch(size_t at, uint64_t value) {
        for (int i = 0; i < Word(); ++i) {
            const int shift = m.bigEndian ? (Word() - 1 - i) * 8 : i * 8;
            out[at + size_t(i)] = char(uint8_t(value >> shift));
        }
    }

    Options m;
    std::string out;
};

inline std::string Encode(const std::vector<Record>& top, const Options& options = Options()) {
    return Encoder(options).Encode(top);
}

// ----- Decoding -----

struct Decoded {
    bool bigEndian = false;
    uint32_t headerVersion = 0;
    std::string magic;
    std::vector<Record> top;
    uint64_t topEnd = 0;  // after the top level's null record
    std::string footerCode;
    size_t padding = 0;
    uint32_t footerBack = 0;
    uint32_t footerVersion = 0;
    // Also stays false when there was no room for a footer; an empty footerCode tells that case
    // apart from a wrong signature.
    bool signatureOk = false;
    uint64_t size = 0;
};

// Walks the bytes once with a moving position and throws std::runtime_error when the structure
// does not hold together, so that a test fails at the first wrong byte.
class Decoder {
public:
    explicit Decoder(const std::string& bytes) : in(bytes) {}

    Decoded Decode() {
        Decoded d;
        Need(27);
        d.magic = in.substr(0, 20);
        if (in[20] != '\0' || in[21] != '\x1A') throw std::runtime_error("header bytes");
        // Must be set before the first Get, which reads numbers in this order; the version then
        // settles the word width before any record is read.
        big = d.bigEndian = in[22] != 0;
        pos = 23;
        d.headerVersion = uint32_t(Get(4));
        word = d.headerVersion >= 7500 ? 8 : 4;
        d.top = Block(in.size());
        d.topEnd = pos;
        d.size = in.size();
        // The footer: its code after the top level, and counted from the end of the file the
        // back-reference word, the version word, 120 zero bytes and the end signature. Writers
        // differ in the padding before it.
        if (pos + 16 + 144 <= in.size()) {
            // Reached only when the code and the fixed 144 bytes fit. With fewer bytes left, the
            // footer fields keep their defaults and nothing is thrown.
            d.footerCode = in.substr(pos, 16);
            pos += 16;
            // The padding is whatever lies between the code and the fixed tail, so its length is
            // measured and not presumed.
            const size_t block = in.size() - 144;
            d.padding = block - pos;
            for (size_t i = pos; i < block; ++i)
                if (in[i] != '\0') throw std::runtime_error("footer padding");
            pos = block;
            d.footerBack = uint32_t(Get(4));
            d.footerVersion = uint32_t(Get(4));
            for (int i = 0; i < 120; ++i)
                if (in[pos + size_t(i)] != '\0') throw std::runtime_error("footer block");
            pos += 120;
            d.signatureOk = std::memcmp(in.data() + pos, END_SIGNATURE, 16) == 0;
        }
        return d;
    }

private:
    // Called before bytes are taken, so that a short file throws instead of being read past its
    // end.
    void Need(size_t n) const {
        if (pos + n > in.size()) throw std::runtime_error("truncated");
    }
    uint64_t Get(int size) {
        Need(size_t(size));
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int shift = big ? (size - 1 - i) * 8 : i * 8;
            value |= uint64_t(uint8_t(in[pos + size_t(i)])) << shift;
        }
        pos += size_t(size);
        return value;
    }

    // Reads records up to the null record that closes the level. The limit is the enclosing
    // record's end, or the file size for the top level.
    std::vector<Record> Block(uint64_t limit) {
        std::vector<Record> records;
        for (;;) {
            Record r;
            r.start = pos;
            r.end = Get(word);
            const uint64_t count = Get(word);
            const uint64_t length = Get(word);
            const size_t nameLength = size_t(Get(1));
            // A zero end offset marks the null record, in which the other words and the name
            // length must be zero too.
            if (r.end == 0) {
                if (count || length || nameLength) throw std::runtime_error("null record");
                return records;
            }
            // A record has to end after its start and within its parent; an offset that points
            // backwards or outside is rejected here.
            if (r.end > limit || r.end <= r.start) throw std::runtime_error("end offset");
            Need(nameLength);
            r.name = in.substr(pos, nameLength);
            pos += nameLength;
            const uint64_t values = pos;
            for (uint64_t i = 0; i < count; ++i) r.values.push_back(DecodeValue());
            // The count drives the loop and the length checks it: both must describe the same
            // bytes.
            if (pos - values != length) throw std::runtime_error("value-list length");
            // Bytes left before the end offset are a nested block, which has to finish exactly at
            // that offset.
            if (pos < r.end) {
                r.block = true;
                r.children = Block(r.end);
                if (pos != r.end) throw std::runtime_error("nested block end");
            }
            records.push_back(r);
        }
    }

    Value DecodeValue() {
        Value v;
        Need(1);
        v.code = in[pos++];
        switch (v.code) {
            case 'C':
            case 'Z':
                // One-byte values come back unsigned, so -1 written as 'C' is read as 255. The
                // casts for 'Y' and 'I' below restore the sign: 0xFFFF as 'Y' is -1.
                v.integer = int64_t(Get(1));
                break;
            case 'Y':
                v.integer = int16_t(Get(2));
                break;
            case 'I':
                v.integer = int32_t(Get(4));
                break;
            case 'L':
                v.integer = int64_t(Get(8));
                break;
            case 'F': {
                const uint32_t bits = uint32_t(Get(4));
                float f;
                std::memcpy(&f, &bits, 4);
                v.real = f;
                break;
            }
            case 'D': {
                const uint64_t bits = Get(8);
                std::memcpy(&v.real, &bits, 8);
                break;
            }
            case 'S':
            case 'R': {
                const size_t n = size_t(Get(4));
                Need(n);
                v.bytes = in.substr(pos, n);
                pos += n;
                break;
            }
            default: {
                // Arrays keep their stored form in bytes, neither inflated nor swapped, and
                // elements stays empty. Encoding such a value again in the same byte order
                // therefore repeats the stored data.
                if (!IsArray(v.code)) throw std::runtime_error("value code");
                v.count = uint32_t(Get(4));
                Need(4);
                // Only the first byte of the encoding word is kept; the other three are skipped.
                v.encoding = uint8_t(in[pos]);
                pos += 4;
                const size_t n = size_t(Get(4));
                Need(n);
                v.bytes = in.substr(pos, n);
                pos += n;
            }
        }
        return v;
    }

    // A reference, not a copy: the string must outlive the decoder.
    const std::string& in;
    size_t pos = 0;
    bool big = false;
    int word = 4;
};

inline Decoded Decode(const std::string& bytes) { return Decoder(bytes).Decode(); }

// The elements of an array value, inflated when needed ("" when they do not inflate).
inline std::string ArrayElements(const Value& v) {
    // The elements come back in the file's byte order, so those of a big-endian file still need
    // swapping.
    if (v.encoding == 0) return v.bytes;
    // The element count sets the size of the buffer. A stream that inflates to more than this
    // fails and gives ""; one that gives less is cut to its real length below.
    std::string out(size_t(v.count) * size_t(ElementSize(v.code)), '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(v.bytes.data()), uLong(v.bytes.size())) != Z_OK)
        return std::string();
    out.resize(size);
    return out;
}

// Searches this level only, not the children, and returns the first of several equal names. The
// pointer refers into the given list and lasts only while that list is unchanged.
inline const Record* Find(const std::vector<Record>& records, const std::string& name) {
    for (const Record& r : records)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace QOR::Test::FbxCodec
