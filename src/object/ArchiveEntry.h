// ArchiveEntry: one node of an archive's member tree. A directory node owns its children in
// the order they were read; a file node records where its bytes are: inside the ".qorz"
// data block (offset and compressed size) or, for zip members, in its own data buffer read
// when the archive was opened. A node's full path is its parent path (ending with "/", empty
// at the top level) followed by its own name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QOR {

namespace Platform {
class ByteCursor;
}

class ArchiveEntry {
public:
    explicit ArchiveEntry(bool directory) : directory(directory) {}
    ~ArchiveEntry();

    ArchiveEntry(const ArchiveEntry&) = delete;
    ArchiveEntry& operator=(const ArchiveEntry&) = delete;

    std::string GetFullPath() const { return path + name; }

    // Reads one ".qorz" directory record at the cursor (all integers 32-bit little-endian):
    //   kind          4   nonzero: directory, 0: file
    //   child count   4   directory only
    //   compressed    4   file only: C, size of the zlib stream in the data block
    //   size          4   file only: U, the uncompressed size
    //   offset        4   file only: O, from the start of the data block
    //   path          A+1 parent path ending with "/" (empty at the top level), zero-terminated
    //   name          B+1 the node's own name, zero-terminated
    //   padding       (A + B - 2) mod 4 in unsigned 32-bit arithmetic
    // Sets the kind from the record. False, with the reason in error, when the record does
    // not fit in what remains or a text is longer than MAX_NAME_LENGTH. Padding that would
    // run past the end of the directory is not required: the last record may end without it.
    bool ReadRecord(Platform::ByteCursor& cursor, std::string& error);

    // Longest path or name text accepted in a directory record.
    static constexpr uint32_t MAX_NAME_LENGTH = 4096;

    bool directory;
    uint32_t childCount = 0;
    std::vector<std::unique_ptr<ArchiveEntry>> children;
    // Zip members only: the whole uncompressed content.
    std::unique_ptr<char[]> data;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    std::string path;
    std::string name;
};

}  // namespace QOR
