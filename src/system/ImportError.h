// ImportError: why and where a reader gave up on a file. The importers answer one beside
// their null result instead of keeping a last error of their own: the caller logs it, shows
// it or compares it in a test. The offset is the file position at which reading stopped (the
// first byte that was missing or could not be used), -1 when the failure has no place in the
// data (a file that cannot be opened, a format without an importer).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace QOR {

struct ImportError {
    enum Code {
        NONE,
        CANNOT_READ,  // the file cannot be opened or read
        TRUNCATED,    // the data ends before a value that it needs
        BAD_HEADER,   // not a file of the format, or of a version that is read
        BAD_DATA,     // a value that cannot be right (a count, an index, a length)
        UNSUPPORTED,  // a valid part of the format that the reader does not handle
        NO_IMPORTER,  // no reader for the file's type
        CODE_COUNT
    };
    static constexpr int64_t NO_OFFSET = -1;

    Code code = NONE;
    int64_t offset = NO_OFFSET;
    std::string text;

    ImportError() = default;
    ImportError(Code code, int64_t offset, std::string text)
        : code(code), offset(offset), text(std::move(text)) {}

    bool IsSet() const { return code != NONE; }
    bool HasOffset() const { return offset >= 0; }
    // Keeps the first failure: a later one (a caller's summary of the same fault) is
    // dropped while a record is set.
    void Set(Code newCode, int64_t newOffset, std::string newText);
    void Clear() { *this = ImportError(); }

    // "truncated", "bad header", ...
    static const char* CodeName(Code code);
    // The text with its place: "<text> (at byte <offset>)", or the text alone without an
    // offset; the code's name stands in for an empty text.
    std::string Describe() const;
};

}  // namespace QOR
