// ByteReader: the reader through which the binary and text importers walk a file image
// (LightWave scenes and objects, Radiance images, the Assimp library's file streams). It
// holds one whole file, which it reads itself and frees, or borrows one memory block, and
// reads it forward through the project's bounds-checked cursor: integers and floats in
// either byte order, LightWave's padded zero-terminated strings, text lines of at most
// MAX_LINE characters, rows and raw blocks. Nothing is read past the end of the data: a
// read that needs more bytes than remain consumes nothing and answers 0, false or null
// (ReadString, ReadLine, ReadLineInto and ReadRows answer what was there), and a reader over
// a file that could not be read answers every read that way. GetError tells why reading
// stopped: the file could not be read, or the first read that found too few bytes, with its
// position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteCursor.h"
#include "system/ImportError.h"

namespace QOR {

class ByteReader {
public:
    // Longest text that ReadString and ReadLine return at once.
    static constexpr int MAX_LINE = 2040;

    // Over a borrowed block, named "Memory_%p_%d" with its address and size.
    ByteReader(const char* data, int32_t size, bool bigEndian);
    // Over the whole file at path (a local file, an archive member or a download).
    ByteReader(const std::string& path, bool bigEndian);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Reads the whole file: the name becomes the path; false (and an empty reader) when the
    // file cannot be read or is empty.
    bool LoadFile(const std::string& path);

    const std::string& GetName() const { return m_name; }
    bool IsValid() const { return m_valid; }
    bool IsBigEndian() const { return m_bigEndian; }
    const char* GetData() const { return m_cursor.GetData(); }
    int32_t GetSize() const { return int32_t(m_cursor.GetSize()); }
    // Bytes consumed so far.
    int32_t GetPosition() const { return int32_t(m_cursor.GetPosition()); }
    bool IsAtEnd() const { return m_cursor.IsAtEnd(); }

    // CANNOT_READ (no offset) for a file that could not be read; TRUNCATED at the position
    // of the first read that found too few bytes; NONE while every read succeeded.
    ImportError GetError() const;

    // n > 0: at least n bytes remain; n = 0: not at the end.
    bool CanRead(int32_t n) const;

    // Inline: binary importers read their values one at a time.
    uint8_t ReadU8() {
        uint8_t value = 0;
        if (m_valid) m_cursor.ReadU8(value);
        return value;
    }
    uint16_t ReadU16() {
        uint16_t value = 0;
        if (m_valid) m_cursor.ReadU16(value, m_bigEndian);
        return value;
    }
    uint32_t ReadU32() {
        uint32_t value = 0;
        if (m_valid) m_cursor.ReadU32(value, m_bigEndian);
        return value;
    }
    float ReadFloat() {
        float value = 0.0f;
        if (m_valid && !m_cursor.ReadFloat(value, m_bigEndian)) value = 0.0f;
        return value;
    }
    // Copies n bytes; with n = 0 true exactly when not at the end.
    bool Read(void* buffer, int32_t n);
    // A new block of n bytes from malloc (the caller frees it with free), or null.
    char* ReadBlock(int32_t n);
    // The next n bytes in place (valid while the data lives), the cursor moved past them;
    // null, nothing consumed, when fewer remain. A reader over the view reads a part of the
    // data with its own bounds.
    const char* ReadView(int32_t n);

    // Bytes up to and including the next LF, at most length, followed by a zero byte (the
    // buffer holds length + 1 bytes); null when invalid or at the end.
    char* ReadLineInto(char* buffer, int32_t length);
    // Up to height rows of up to width bytes each, row i at buffer + i * width; answers the
    // rows begun (the last one may be partial).
    int32_t ReadRows(char* buffer, int32_t width, int32_t height);

    // A zero-terminated string padded to an even byte count (at most MAX_LINE characters);
    // count receives the bytes consumed. When invalid or at the end: the empty text, count
    // unchanged.
    std::string ReadString(int32_t& count);
    // ReadString as a new zero-terminated copy from malloc (the caller frees it with free).
    char* ReadCString(int32_t& count);
    // The next text line without its end (see ByteCursor::ReadLine); empty when invalid or
    // at the end.
    std::string ReadLine();
    // The same into a caller's string, reusing its storage; false when nothing was read.
    bool ReadLine(std::string& line);

    // Moves the cursor by a signed offset; it stops at either end of the data.
    void Skip(int32_t offset);

private:
    std::string m_name;
    std::unique_ptr<char[]> m_owned;
    bool m_valid = false;
    bool m_bigEndian = false;
    Platform::ByteCursor m_cursor{nullptr, 0};
};

}  // namespace QOR
