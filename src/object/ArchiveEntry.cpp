/*
 * Decodes one directory record into a node, field by field, leaving it to the caller to read and
 * attach the children that childCount announces.
 */
#include "object/ArchiveEntry.h"

#include "platform/ByteCursor.h"

namespace QOR {

ArchiveEntry::~ArchiveEntry() = default;

// A failure does not rewind: the cursor stays past the fields already read and the node keeps
// their values.
bool ArchiveEntry::ReadRecord(Platform::ByteCursor& cursor, std::string& error) {
    uint32_t kind = 0;
    if (!cursor.ReadU32(kind)) {
        error = "record kind past the end of the directory";
        return false;
    }
    directory = kind != 0;
    if (directory) {
        if (!cursor.ReadU32(childCount)) {
            error = "child count past the end of the directory";
            return false;
        }
    } else if (!cursor.ReadU32(compressedSize) || !cursor.ReadU32(size) ||
               !cursor.ReadU32(offset)) {
        error = "file record past the end of the directory";
        return false;
    }
    if (!cursor.ReadString(path, MAX_NAME_LENGTH) || !cursor.ReadString(name, MAX_NAME_LENGTH)) {
        error = "path or name unterminated or too long";
        return false;
    }
    // Lengths 0 and 1 wrap to 4294967295, giving 3.
    const uint32_t padding = (uint32_t(path.size()) + uint32_t(name.size()) - 2u) % 4u;
    // Clamped because Skip moves nothing when asked for too much.
    cursor.Skip(padding < cursor.GetRemaining() ? padding : cursor.GetRemaining());
    return true;
}

}  // namespace QOR
