// Archive: a read-only set of files inside one package file, addressed by member path. A
// ".qorz" package (the system's own packed format: a zlib-compressed directory tree followed
// by a block of zlib-compressed members) is read from its path, from a download or from a
// memory image; any other extension (".zip", ".kmz") is read as a zip file. Member lookups
// ignore case and treat '\' as '/'.
//
// Every archive registers itself under its path in the process-wide archive map, guarded by
// the lock "Archive Map", from construction to destruction, whether or not it opened. An
// open archive also adds its path to the search directories, so that names inside it are
// found. Archives are made with new and live until shut-down, when ReleaseAll deletes every
// archive still in the map. The system layer reaches members through the archive map (see
// system/ArchiveAccess.h), installed by this class at start-up.
//
// Readers check every size, offset, count and name against the input: a malformed,
// truncated or hostile package leaves the archive closed (or a member unreadable) with a log
// line, within bounded memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace QOR {

class ArchiveEntry;
namespace Platform {
class ByteCursor;
}

class Archive {
public:
    // Reads the archive at path (a local path, a file address, or for ".qorz" an http,
    // https or ftp address).
    explicit Archive(const std::string& path);
    // Reads a ".qorz" package held in memory (the bytes are copied as needed), registered
    // under path. A path whose extension is not ".qorz" is reported and still read as
    // ".qorz".
    Archive(const std::string& path, const char* image, uint32_t imageSize);
    ~Archive();

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool IsOpen() const { return m_open; }

    // The member's bytes in a new[] buffer owned by the caller. False, with a null buffer and
    // a length of 0, when the member is absent or unreadable.
    bool ReadFile(const std::string& member, char*& buffer, uint32_t& length);
    // Whether the member exists as a file; its uncompressed size is stored through size when
    // that is not null.
    bool GetFileSize(const std::string& member, uint32_t* size);

    // The archive registered under exactly path, or null.
    static Archive* Find(const std::string& path);
    // Deletes every archive in the map (at shut-down). True when there was no map; false
    // when the map held no archive.
    static bool ReleaseAll();

    // Open function of the zip reader's file-function table: minizip's read, existing and
    // create modes map to "rb", "r+b" and "wb", opened with System::Fopen; null otherwise.
    static void* OpenZipFile(void* opaque, const char* path, int mode);

    // Largest uncompressed member accepted, and largest total of all members of one zip
    // archive (zip members are read whole when the archive opens).
    static constexpr uint32_t MAX_MEMBER_SIZE = 512u << 20;
    static constexpr uint64_t MAX_ZIP_TOTAL = uint64_t(1) << 30;
    // Deepest directory nesting accepted in a ".qorz" directory tree.
    static constexpr uint32_t MAX_DEPTH = 256;

private:
    void Open(bool fromPath);
    void ReadPacked();
    // Reads a whole ".qorz" image: 4 bytes P, 4 bytes directory size, P bytes of compressed
    // directory, then the data block.
    bool ReadPackedImage(const char* image, uint32_t imageSize);
    // Inflates the directory and builds the tree; the data block must be set already.
    bool ReadPackedDirectory(const char* compressed, uint32_t compressedSize);
    bool ReadDirectory(ArchiveEntry& node, Platform::ByteCursor& cursor, uint32_t depth);
    void ReadZip();
    void Opened();
    void Fail(const char* reason) const;

    // The file node whose full path, lower-cased, equals key; null when none does.
    ArchiveEntry* FindEntry(const std::string& key);

    bool m_open = false;
    // The path as given: the key in the archive map.
    std::string m_key;
    // The path the archive is read from: the key without a file-address prefix.
    std::string m_path;
    std::unique_ptr<char[]> m_dataBlock;
    uint32_t m_dataBlockSize = 0;
    // Second header value of a ".qorz" file; kept, not used.
    uint32_t m_directorySize = 0;
    std::unique_ptr<ArchiveEntry> m_root;
    // Lower-cased normalized member path -> node found by an earlier lookup.
    std::map<std::string, ArchiveEntry*> m_nameCache;
};

}  // namespace QOR
