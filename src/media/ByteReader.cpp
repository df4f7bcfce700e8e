/*
 * Puts a validity check and signed sizes in front of Platform::ByteCursor, which does the bounds
 * checks and keeps the position. Both constructors end with a cursor over the data: one over the
 * caller's block, the other over a file image that LoadFile obtains and m_owned frees. Reads on an
 * invalid reader stop at m_valid, and the first shortage that the cursor meets is what GetError
 * reports.
 */
#include "media/ByteReader.h"

#include <cstdlib>
#include <cstring>

#include "system/FormatText.h"
#include "system/System.h"

namespace QOR {

// The block is not copied, so it must outlive the reader. A negative size counts as 0.
ByteReader::ByteReader(const char* data, int32_t size, bool bigEndian)
    : m_name(FormatText("Memory_%p_%d", static_cast<const void*>(data), int(size))),
      m_valid(true),
      m_bigEndian(bigEndian),
      m_cursor(data, size > 0 ? uint32_t(size) : 0u) {}

ByteReader::ByteReader(const std::string& path, bool bigEndian) : m_bigEndian(bigEndian) {
    m_valid = LoadFile(path);
}

ByteReader::~ByteReader() = default;

bool ByteReader::LoadFile(const std::string& path) {
    m_name = path;
    m_owned.reset();
    // The cursor is emptied together with the old image, so a failed load leaves no pointer into
    // freed memory.
    m_cursor = Platform::ByteCursor(nullptr, 0);
    char* buffer = nullptr;
    uint32_t length = 0;
    if (!System::LoadFile(path, buffer, length) || !buffer) return false;
    m_owned.reset(buffer);
    // Sizes and positions are handed out as int32_t, so a longer file could not be addressed.
    if (length > uint32_t(INT32_MAX)) {
        System::LogFunction("Cannot read %s: %u bytes are more than a reader holds\n", path.c_str(),
                            length);
        m_owned.reset();
        return false;
    }
    m_cursor = Platform::ByteCursor(buffer, length);
    return true;
}

ImportError ByteReader::GetError() const {
    if (!m_valid)
        return ImportError(ImportError::CANNOT_READ, ImportError::NO_OFFSET,
                           "cannot read " + m_name);
    if (!m_cursor.HasFailed()) return ImportError();
    // A 4-byte read at position 8 of 10 bytes gives "the data ends after 2 of 4 bytes needed",
    // since 10 - 8 = 2.
    const uint32_t position = m_cursor.GetFailurePosition();
    return ImportError(ImportError::TRUNCATED, position,
                       FormatText("the data ends after %u of %u bytes needed",
                                  m_cursor.GetSize() - position, m_cursor.GetFailureNeed()));
}

bool ByteReader::CanRead(int32_t n) const {
    if (!m_valid || n < 0) return false;
    return n == 0 ? !m_cursor.IsAtEnd() : m_cursor.GetRemaining() >= uint32_t(n);
}

bool ByteReader::Read(void* buffer, int32_t n) {
    if (!m_valid || n < 0) return false;
    if (n == 0) return !m_cursor.IsAtEnd();
    return m_cursor.Read(buffer, uint32_t(n));
}

char* ByteReader::ReadBlock(int32_t n) {
    if (n <= 0) return nullptr;
    const char* view = ReadView(n);
    if (!view) return nullptr;
    char* block = static_cast<char*>(std::malloc(size_t(n)));
    if (block)
        std::memcpy(block, view, size_t(n));
    else
        Skip(-n);
    return block;
}

const char* ByteReader::ReadView(int32_t n) {
    if (!m_valid || n < 0) return nullptr;
    return m_cursor.View(uint32_t(n));
}

char* ByteReader::ReadLineInto(char* buffer, int32_t length) {
    if (!m_valid || m_cursor.IsAtEnd() || !buffer || length < 0) return nullptr;
    const uint32_t copied = m_cursor.ReadThroughLineFeed(buffer, uint32_t(length));
    // At most length bytes were copied, so the zero byte falls at buffer[length] at the latest.
    buffer[copied] = 0;
    return buffer;
}

int32_t ByteReader::ReadRows(char* buffer, int32_t width, int32_t height) {
    if (!m_valid || m_cursor.IsAtEnd() || !buffer || width < 0) return 0;
    int32_t rows = 0;
    // Ten bytes read with a width of 4 and a height of 5 give 3 rows, the last one holding 2
    // bytes.
    for (char* row = buffer; rows < height && !m_cursor.IsAtEnd(); row += width, ++rows)
        m_cursor.ReadUpTo(row, uint32_t(width));
    return rows;
}

std::string ByteReader::ReadString(int32_t& count) {
    std::string text;
    if (!m_valid || m_cursor.IsAtEnd()) return text;
    count = int32_t(m_cursor.ReadPaddedString(text, MAX_LINE));
    return text;
}

char* ByteReader::ReadCString(int32_t& count) {
    // At the end of the data this yields an allocated empty string, not null, and count stays as
    // the caller set it.
    const std::string text = ReadString(count);
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

std::string ByteReader::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

bool ByteReader::ReadLine(std::string& line) {
    if (!m_valid) {
        // The caller's string may still hold the previous line, so it is emptied here too.
        line.clear();
        return false;
    }
    return m_cursor.ReadLine(line, MAX_LINE);
}

void ByteReader::Skip(int32_t offset) { m_cursor.Move(offset); }

}  // namespace QOR
