// LightWaveChunkReader: the reads of the LightWave object readers, big-endian, over one IFF
// chunk, sub-chunk or block at a time. Each chunk is read through a reader over exactly its
// own bytes (a child of the reader of what contains it), so a field that would pass the end
// of its chunk fails instead of reading its neighbour, and no count or length taken from a
// file makes a read or an allocation larger than the bytes that remain.
//
// A read that lacks bytes reads nothing, answers 0 (an empty string or block) and puts the
// reader into the failed state, remembering the file position of the failure; a reader that
// ends failed passes its failure on to the reader it was made from. A skip past the end
// leaves the reader beyond it: Position then tells how far, and every later read fails.
//
// Field types: ID (4 bytes), U1, U2, U4, I2 (a U2 taken as signed), F4 (IEEE single), VX (an
// index of 2 bytes, or 4 bytes when the first is 0xFF: then the next three hold it), S0 (a
// zero-terminated string padded to an even length).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/ByteReader.h"

namespace QOR {

class LightWaveChunkReader {
public:
    // Over the rest of a reader, from its cursor on; the cursor's position is the file
    // position of the start.
    explicit LightWaveChunkReader(ByteReader& reader);
    // Over the next length bytes of the parent (fewer when the parent ends first). The
    // parent moves past all length bytes.
    LightWaveChunkReader(LightWaveChunkReader& parent, int64_t length);
    ~LightWaveChunkReader();
    LightWaveChunkReader(const LightWaveChunkReader&) = delete;
    LightWaveChunkReader& operator=(const LightWaveChunkReader&) = delete;

    bool Failed() const { return m_failed; }
    // Puts the reader into the failed state (a field that reads but cannot be used).
    void Fail();
    // Bytes read or skipped since the start; beyond Size after a skip past the end.
    int64_t Position() const { return int64_t(m_reader->GetPosition() - m_start) + m_overrun; }
    // The chunk's length; a chunk cut off by the end of the file holds fewer bytes.
    int64_t Size() const { return m_size; }
    // The bytes held that are not read yet.
    int64_t Remaining() const { return m_held - (m_reader->GetPosition() - m_start); }
    bool AtEnd() const { return Position() >= m_size; }
    // The file position of the first failure (of this reader or of one made from it), -1
    // while none.
    int64_t FailurePosition() const { return m_failurePosition; }

    uint8_t U1();
    uint16_t U2();
    int16_t I2() { return int16_t(U2()); }
    uint32_t U4();
    uint32_t Id() { return U4(); }
    float F4();
    int32_t VX();
    std::string S0();
    // n bytes as a block; empty (failed) when fewer remain.
    std::vector<char> Bytes(int64_t n);
    // The bytes that remain, as a block.
    std::vector<char> Rest() { return Bytes(Remaining()); }
    // Moves on by n bytes without reading them; past the end the reader stays beyond it.
    void Skip(int64_t n);
    // Back to the start, for a second pass over a block; the failed state and its position
    // are cleared.
    void Rewind();

    // Reads one sub-chunk whose ID was read: its U2 length, then read(id, sub) through a
    // reader over exactly its data (with the pad byte after an odd length). read answers
    // false when the data cannot be used. False, with the reader failed, when a read fails.
    template <typename Read> bool ReadSubChunk(uint32_t id, Read&& read) {
        const int64_t length = U2();
        if (Failed()) return false;
        LightWaveChunkReader sub(*this, length + (length & 1));
        if (read(id, sub) && !sub.Failed()) return true;
        sub.Fail();
        return false;
    }

    // Reads sub-chunks (ID, U2 length, data) until the position reaches end. False, with the
    // reader failed, when one fails, a header is cut short or, with exactEnd, the last
    // sub-chunk runs past end.
    template <typename Read> bool ReadSubChunks(Read&& read, int64_t end, bool exactEnd = false) {
        while (Position() < end)
            if (!ReadSubChunk(Id(), read)) return false;
        if (exactEnd && Position() != end) Fail();
        return !Failed();
    }
    template <typename Read> bool ReadSubChunks(Read&& read) { return ReadSubChunks(read, Size()); }

private:
    bool Need(int64_t n);
    int64_t FilePosition() const { return m_base + Position(); }

    std::optional<ByteReader> m_view;  // the reader over a chunk's bytes
    ByteReader* m_reader;
    LightWaveChunkReader* m_parent = nullptr;
    int32_t m_start = 0;    // the ByteReader position of the start
    int64_t m_size = 0;     // the chunk length
    int64_t m_held = 0;     // the bytes of the chunk that the data holds
    int64_t m_base = 0;     // file position of the start
    int64_t m_overrun = 0;  // bytes skipped beyond the data
    bool m_failed = false;
    int64_t m_failurePosition = -1;
};

}  // namespace QOR
