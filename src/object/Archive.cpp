/*
 * Loads a ".qorz" package or a zip file into a tree of ArchiveEntry nodes and serves members by
 * path, whatever their letter case or separators. A constructor first registers the archive in a
 * global map, then reads the directory, and Opened marks it usable only after everything was
 * accepted. Package members stay compressed in m_dataBlock until ReadFile inflates them, while zip
 * members are inflated during loading and held by their nodes. The System layer reaches archives
 * through an access object installed at static initialization, which opens them on first request.
 */
#include "object/Archive.h"

#include <unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "object/ArchiveEntry.h"
#include "platform/ByteCursor.h"
#include "system/ArchiveAccess.h"
#include "system/Lock.h"
#include "system/LowerCase.h"
#include "system/System.h"

namespace QOR {

namespace {

using ArchiveMap = std::map<std::string, Archive*>;

// The archive map exists while at least one archive is registered. Its lock lives for the
// whole process: deleting it with the last archive would pull it away from a thread that is
// waiting in Find.
ArchiveMap* g_archives = nullptr;

// The lock is made on first use, so code running during static initialization already finds it
// constructed.
Lock& MapLock() {
    static Lock* lock = new Lock("Archive Map");
    return *lock;
}

// Holds the map lock for a scope. The lock must admit a thread that already holds it: Acquire
// keeps a guard while Archive::Find and the Archive constructor each take another.
class MapGuard {
public:
    MapGuard() { MapLock().Enter(); }
    ~MapGuard() { MapLock().Leave(); }
    MapGuard(const MapGuard&) = delete;
    MapGuard& operator=(const MapGuard&) = delete;
};

// zlib inflates at most about 1032 bytes per input byte; a declared size above that cannot
// come out of the stored stream.
constexpr uint64_t MAX_INFLATION_RATIO = 1032;
// A directory record takes at least kind, count and two terminators.
constexpr uint32_t MIN_RECORD_SIZE = 10;
// Name buffer of the zip directory listing, terminator included.
constexpr uint32_t ZIP_NAME_BUFFER = 1024;

// Lookup key of a member path: '/' separators, lower case.
std::string MakeKey(const std::string& member) { return LowerCase(System::NormalizePath(member)); }

// A stored member path (normalized) that could name something outside the archive is
// refused: an absolute path, a drive or share prefix, or a ".." component.
bool IsSafeMemberPath(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
    // Catches a drive prefix such as "c:x", which has no leading separator.
    if (path.size() >= 2 && path[1] == ':') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Compares whole components, so "a/../b" is refused at start 2 and end 4, while "a/b..c"
        // passes because its second component has four characters.
        if (end - start == 2 && path.compare(start, 2, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// The largest size a stream of compressedSize bytes may declare.
uint64_t InflationLimit(uint64_t compressedSize) {
    // The constant 64 leaves room for very short streams: 10 stored bytes may declare up to 10 *
    // 1032 + 64 = 10384 bytes.
    return std::min<uint64_t>(compressedSize * MAX_INFLATION_RATIO + 64, Archive::MAX_MEMBER_SIZE);
}

// Length of a local file in bytes, 0 when it cannot be opened. (System::FileLength would
// take an archive's own path for a path inside it.)
uint64_t LocalFileLength(const std::string& path) {
    FILE* file = System::Fopen(path.c_str(), "rb");
    if (!file) return 0;
    // A failed seek or ftell gives -1, which ends up as length 0.
    const long length = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    System::Fclose(file);
    return length > 0 ? uint64_t(length) : 0;
}

// The system layer's access to archive members: find the archive in the map or open it
// from its path; an archive that fails to open stays registered and answers nothing.
class ArchiveMapAccess final : public ArchiveAccess {
public:
    bool ReadMember(const std::string& archivePath, const std::string& member, char*& buffer,
                    uint32_t& length) override {
        // Cleared first, because an archive that cannot be acquired never reaches ReadFile, which
        // would otherwise clear them.
        buffer = nullptr;
        length = 0;
        Archive* archive = Acquire(archivePath);
        return archive && archive->ReadFile(member, buffer, length);
    }

    bool MemberSize(const std::string& archivePath, const std::string& member,
                    uint32_t* size) override {
        Archive* archive = Acquire(archivePath);
        return archive && archive->GetFileSize(member, size);
    }

private:
    // Finding and constructing under one hold of the lock keeps two threads from opening
    // the same path twice.
    static Archive* Acquire(const std::string& path) {
        Archive* archive = nullptr;
        {
            MapGuard guard;
            archive = Archive::Find(path);
            // The constructor puts the new archive into the map itself, so the pointer is not lost
            // even when opening fails. The next request then finds the closed archive and does not
            // read the file again.
            if (!archive) archive = new Archive(path);
        }
        return archive->IsOpen() ? archive : nullptr;
    }
};

// Its constructor runs before main and installs the access object, which is never deleted here.
struct AccessRegistrar {
    AccessRegistrar() { System::SetArchiveAccess(new ArchiveMapAccess); }
} g_accessRegistrar;

}  // namespace

// m_key keeps the path exactly as given while m_path loses a file URL prefix, so Find succeeds
// only with the spelling used here.
Archive::Archive(const std::string& path) : m_key(path), m_path(path) {
    System::StripFileURL(m_path);
    Open(true);
}

// The data block is copied and the directory is inflated into its own buffer, so the archive keeps
// no pointer into image once the constructor returns.
Archive::Archive(const std::string& path, const char* image, uint32_t imageSize)
    : m_key(path), m_path(path) {
    System::StripFileURL(m_path);
    Open(false);
    if (ReadPackedImage(image, imageSize)) Opened();
}

Archive::~Archive() {
    // Set when another archive now holds this key. The directories registered under the path then
    // serve that archive and must survive this destructor.
    bool stillMapped = false;
    {
        MapGuard guard;
        if (g_archives) {
            // A newer archive registered under the same path keeps its place.
            auto it = g_archives->find(m_key);
            if (it != g_archives->end() && it->second == this) {
                g_archives->erase(it);
                System::LogFunction("Archive(%p) %s removed from map\n", static_cast<void*>(this),
                                    m_key.c_str());
            } else if (it != g_archives->end()) {
                stillMapped = true;
            }
            if (g_archives->empty()) {
                delete g_archives;
                g_archives = nullptr;
            }
        }
    }
    m_dataBlock.reset();
    m_root.reset();
    if (!stillMapped) {
        System::RemoveDirectory(m_path.c_str());
        System::TokenList removed;
        // The trailing slash limits the removal to directories inside this archive; without it
        // "a.qorz" would also match "a.qorz2".
        const std::string inside = System::NormalizePath(m_path) + "/";
        System::RemoveDirectoriesStartingWith(inside.c_str(), removed);
    }
    // The cache holds plain pointers into the tree released above, so it must not be used after
    // that point.
    m_nameCache.clear();
}

// Registers the archive before any reading, so one that fails to load can still be found. An
// archive already under the same key is replaced in the map but not deleted.
void Archive::Open(bool fromPath) {
    {
        MapGuard guard;
        if (!g_archives) g_archives = new ArchiveMap;
        (*g_archives)[m_key] = this;
        System::LogFunction("Archive(%p) %s added to map\n", static_cast<void*>(this),
                            m_key.c_str());
    }
    std::string base, extension;
    System::ParseExtension(m_key, base, extension, true);
    if (fromPath) {
        // With fromPath, any extension other than ".qorz" is read as a zip file.
        if (extension != ".qorz") {
            ReadZip();
        } else {
            ReadPacked();
        }
    } else if (extension != ".qorz") {
        // Only a message: the constructor goes on to try the image as a package.
        DisplayMessage("Accessing non-QOR archive file '" + m_key +
                       "' for unsupported operation!\n");
    }
}

// Call this only once the tree is in place, because m_open is what Acquire checks before it hands
// the archive out.
void Archive::Opened() {
    System::InsertDirectory(m_path.c_str());
    m_open = true;
}

// Only writes the log line. The caller must still return, and m_open stays false because Opened is
// not reached.
void Archive::Fail(const char* reason) const {
    System::LogFunction("Archive %s cannot be read: %s\n", m_key.c_str(), reason);
}

// May return an archive that failed to open, so callers check IsOpen. The lock is released on
// return and does not keep the archive alive.
Archive* Archive::Find(const std::string& path) {
    MapGuard guard;
    if (!g_archives) return nullptr;
    auto it = g_archives->find(path);
    return it != g_archives->end() ? it->second : nullptr;
}

// Deletes every archive in the map, so each one must have been created with new. An archive
// replaced by a newer one under its key is not reached.
bool Archive::ReleaseAll() {
    std::vector<Archive*> archives;
    {
        MapGuard guard;
        if (!g_archives) return true;
        if (g_archives->empty()) return false;
        // The pointers are copied first because each destructor erases from the map, and the last
        // one deletes it, which would break a loop running over it.
        for (const auto& entry : *g_archives) archives.push_back(entry.second);
    }
    // Each destructor takes its archive out of the map.
    for (Archive* archive : archives) delete archive;
    return true;
}

// Opens the file for the zip library through System::Fopen. The other callbacks are those of
// fill_fopen_filefunc, which work on a FILE pointer, so this one must return a FILE pointer too. A
// null result makes the open fail.
void* Archive::OpenZipFile(void*, const char* path, int mode) {
    const char* fileMode = nullptr;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        fileMode = "rb";
    } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
        fileMode = "r+b";
    } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        fileMode = "wb";
    }
    if (!path || !fileMode) return nullptr;
    return System::Fopen(path, fileMode);
}

// ---- ".qorz" packages ---------------------------------------------------------------------

void Archive::ReadPacked() {
    if (!System::IsLocal(m_path)) {
        char* bytes = nullptr;
        uint32_t length = 0;
        const bool fetched = System::IsFTP(m_path) ? System::FetchFtp(m_path, bytes, length)
                                                   : System::FetchHttp(m_path, bytes, length);
        // Takes ownership whether or not the fetch succeeded, so every path frees the bytes.
        std::unique_ptr<char[]> owner(bytes);
        if (fetched && length > 0 && ReadPackedImage(bytes, length)) Opened();
        return;
    }

    // A package that cannot be opened is simply absent: no message.
    std::unique_ptr<FILE, int (*)(FILE*)> file(System::Fopen(m_path.c_str(), "rb"),
                                               &System::Fclose);
    if (!file) return;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return;
    const long fileLength = std::ftell(file.get());
    if (fileLength < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return;

    char header[8];
    if (fileLength < 8 || std::fread(header, 1, 8, file.get()) != 8) {
        Fail("header truncated");
        return;
    }
    Platform::ByteCursor cursor(header, 8);
    uint32_t packedSize = 0;
    cursor.ReadU32(packedSize);
    cursor.ReadU32(m_directorySize);
    // The file is an 8-byte header, the compressed directory, then the data block up to the end. A
    // file of 1000 bytes with a packedSize of 192 has a rest of 992 and a data block of 800.
    const uint64_t rest = uint64_t(fileLength) - 8;
    // Must come before the subtraction below, which is unsigned and would wrap to a huge block
    // size.
    if (packedSize > rest) {
        Fail("compressed directory runs past the end of the file");
        return;
    }
    // m_dataBlockSize has 32 bits, so a larger remainder would be cut by the cast.
    if (rest - packedSize > UINT32_MAX) {
        Fail("data block larger than 4 GiB");
        return;
    }
    std::unique_ptr<char[]> packed(new char[packedSize]);
    m_dataBlockSize = uint32_t(rest - packedSize);
    m_dataBlock.reset(new char[m_dataBlockSize]);
    if (std::fread(packed.get(), 1, packedSize, file.get()) != packedSize ||
        std::fread(m_dataBlock.get(), 1, m_dataBlockSize, file.get()) != m_dataBlockSize) {
        Fail("short read");
        return;
    }
    // The file is no longer needed and is closed before the directory is inflated.
    file.reset();
    if (ReadPackedDirectory(packed.get(), packedSize)) Opened();
}

// Reads the same layout as ReadPacked, but from memory. The compressed directory is used in place,
// while the data block is copied because members are inflated from it later.
bool Archive::ReadPackedImage(const char* image, uint32_t imageSize) {
    Platform::ByteCursor cursor(image, imageSize);
    uint32_t packedSize = 0;
    if (!cursor.ReadU32(packedSize) || !cursor.ReadU32(m_directorySize)) {
        Fail("header truncated");
        return false;
    }
    const char* packed = cursor.View(packedSize);
    if (!packed) {
        Fail("compressed directory runs past the end of the file");
        return false;
    }
    m_dataBlockSize = cursor.GetRemaining();
    m_dataBlock.reset(new char[m_dataBlockSize]);
    cursor.Read(m_dataBlock.get(), m_dataBlockSize);
    return ReadPackedDirectory(packed, packedSize);
}

// m_dataBlockSize must be set before this call, since ReadDirectory checks each member's range
// against it.
bool Archive::ReadPackedDirectory(const char* compressed, uint32_t compressedSize) {
    char* inflated = nullptr;
    uint32_t inflatedLength = 0;
    // The header declares the directory's inflated size: it is inflated no further.
    if (!System::UncompressDeclared(compressed, compressedSize, m_directorySize,
                                    System::InflatedSize::AtMost, inflated, inflatedLength)) {
        Fail("directory does not inflate");
        return false;
    }
    std::unique_ptr<char[]> directory(inflated);
    Platform::ByteCursor cursor(directory.get(), inflatedLength);
    auto root = std::make_unique<ArchiveEntry>(false);
    if (!ReadDirectory(*root, cursor, 0)) return false;
    // The tree is installed only when complete, so a damaged directory leaves m_root null and
    // lookups find nothing.
    m_root = std::move(root);
    return true;
}

// Reads one record into node and then its children recursively, so the records lie in the order
// parent first, then each child with its whole subtree. One bad record rejects the entire package.
bool Archive::ReadDirectory(ArchiveEntry& node, Platform::ByteCursor& cursor, uint32_t depth) {
    std::string error;
    if (!node.ReadRecord(cursor, error)) {
        Fail(error.c_str());
        return false;
    }
    const std::string fullPath = System::NormalizePath(node.GetFullPath());
    if (!IsSafeMemberPath(fullPath)) {
        Fail(("member path '" + fullPath + "' leaves the archive").c_str());
        return false;
    }
    if (!node.directory) {
        // The sum is taken in 64 bits; in 32 bits an offset of 4294967290 plus 10 would wrap to 4
        // and pass.
        if (uint64_t(node.offset) + node.compressedSize > m_dataBlockSize) {
            Fail(("member '" + fullPath + "' runs past the end of the data block").c_str());
            return false;
        }
        // Without a stream there is no stored size to limit the declared one, so only
        // MAX_MEMBER_SIZE applies. Reading such a member fails later unless its size is 0.
        if (node.size > (node.compressedSize ? InflationLimit(node.compressedSize)
                                             : uint64_t(MAX_MEMBER_SIZE))) {
            Fail(("member '" + fullPath + "' declares an impossible size").c_str());
            return false;
        }
        return true;
    }
    // Limits the recursion and so the stack use. File records have already returned, so a file may
    // still sit at this depth.
    if (depth >= MAX_DEPTH) {
        Fail("directory tree nested too deeply");
        return false;
    }
    // Rejects an absurd count before any child is built: with 95 bytes left, at most 9 records of
    // 10 bytes can follow.
    if (node.childCount > cursor.GetRemaining() / MIN_RECORD_SIZE) {
        Fail(("directory '" + fullPath + "' has more children than the directory holds").c_str());
        return false;
    }
    for (uint32_t i = 0; i < node.childCount; ++i) {
        auto child = std::make_unique<ArchiveEntry>(false);
        if (!ReadDirectory(*child, cursor, depth + 1)) return false;
        node.children.push_back(std::move(child));
    }
    return true;
}

// ---- Zip files ------------------------------------------------------------------------------

void Archive::ReadZip() {
    // Loads in two passes: the first lists the names and positions of the members, the second
    // walks them in sorted order, builds the folders and inflates the contents. Single members
    // with unusable names are skipped, but any damage to the directory or a member abandons the
    // whole archive.
    if (!System::IsLocal(m_path)) {
        DisplayMessage("Remote ZIP archives are not supported yet!");
        return;
    }
    zlib_filefunc_def functions;
    fill_fopen_filefunc(&functions);
    functions.zopen_file = &Archive::OpenZipFile;
    unzFile zip = unzOpen2(m_path.c_str(), &functions);
    if (!zip) {
        System::LogFunction("Archive::ReadZip cannot access file '%s'\n", m_path.c_str());
        return;
    }
    // Closes the zip on every return below.
    std::unique_ptr<void, int (*)(unzFile)> closer(zip, &unzClose);

    // Member data must lie inside the file, so the file's length bounds what its members can
    // inflate to.
    const uint64_t fileLength = LocalFileLength(m_path);

    struct Member {
        std::string name;
        // Lets the second pass jump straight to the member, since sorting breaks the file's own
        // order.
        unz_file_pos position;
    };
    std::vector<Member> members;
    int result = unzGoToFirstFile(zip);
    while (result == UNZ_OK) {
        unz_file_info info;
        char name[ZIP_NAME_BUFFER];
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            break;
        }
        // Must come before the strlen below, because a name that fills the buffer is not
        // terminated.
        if (info.size_filename >= sizeof name) {
            System::LogFunction("Archive %s: member name of %lu bytes skipped\n", m_key.c_str(),
                                static_cast<unsigned long>(info.size_filename));
        } else if (std::strlen(name) != info.size_filename) {
            // A zero byte inside the name would end it early and register the member under a
            // shorter path.
            System::LogFunction("Archive %s: member name with a zero byte skipped\n",
                                m_key.c_str());
        } else {
            std::string normalized = System::NormalizePath(name);
            if (!IsSafeMemberPath(normalized)) {
                System::LogFunction("Archive %s: member '%s' leaves the archive, skipped\n",
                                    m_key.c_str(), normalized.c_str());
            } else if (!normalized.empty()) {
                Member member{std::move(normalized), {}};
                unzGetFilePos(zip, &member.position);
                members.push_back(std::move(member));
            }
        }
        result = unzGoToNextFile(zip);
    }
    if (members.empty()) return;  // no member: the archive stays closed
    // A failed info call leaves the loop with result still UNZ_OK, so only the regular end of the
    // list counts as success.
    if (result != UNZ_END_OF_LIST_OF_FILE) {
        Fail("zip directory damaged");
        return;
    }
    // Stable, so members with the same name keep their order in the zip and a lookup finds the
    // first of them.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.name < b.name; });

    auto root = std::make_unique<ArchiveEntry>(true);
    // Directory nodes by their full path with a trailing "/" ("" is the root).
    std::map<std::string, ArchiveEntry*> directories{{"", root.get()}};
    // The sum of the declared sizes so far. It is bounded as well as each member, because several
    // members could refer to the same stored bytes.
    uint64_t total = 0;
    for (Member& member : members) {
        std::string name, directoryPart;
        System::ParsePath(member.name, name, directoryPart);

        // Walk (and make) the directory nodes of the member's folder.
        ArchiveEntry* parent = root.get();
        std::string walked;
        size_t start = 0;
        while (start < directoryPart.size()) {
            size_t end = directoryPart.find('/', start);
            if (end == std::string::npos) end = directoryPart.size();
            // Skips empty components. For a folder "a/b/" the keys visited are "a/" and then
            // "a/b/", and a node is made only for a key not yet in the map.
            if (end > start) {
                const std::string component = directoryPart.substr(start, end - start);
                const std::string here = walked + component + "/";
                auto found = directories.find(here);
                if (found == directories.end()) {
                    auto node = std::make_unique<ArchiveEntry>(true);
                    node->path = walked;
                    node->name = component;
                    found = directories.emplace(here, node.get()).first;
                    parent->children.push_back(std::move(node));
                    parent->childCount = uint32_t(parent->children.size());
                }
                parent = found->second;
                walked = here;
            }
            start = end + 1;
        }
        if (name.empty()) continue;  // a folder entry ("dir/") only makes its folder

        unz_file_info info;
        if (unzGoToFilePos(zip, &member.position) != UNZ_OK ||
            unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            Fail(("member '" + member.name + "' cannot be located").c_str());
            return;
        }
        const uint64_t declared = info.uncompressed_size;
        // The stored size is compared with the file length first, so the limits after it work with
        // a plausible number.
        if (info.compressed_size > fileLength || declared > InflationLimit(info.compressed_size) ||
            total + declared > std::min(MAX_ZIP_TOTAL, fileLength * MAX_INFLATION_RATIO + 64)) {
            Fail(("member '" + member.name + "' declares an impossible size").c_str());
            return;
        }
        total += declared;
        const uint32_t size = uint32_t(declared);
        // The non-throwing form turns a failed allocation into a failed load, not an exception
        // leaving the constructor.
        std::unique_ptr<char[]> data(new (std::nothrow) char[size]);
        if (!data) {
            Fail("out of memory");
            return;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            Fail(("member '" + member.name + "' cannot be opened").c_str());
            return;
        }
        uint32_t got = 0;
        // A call may deliver less than was asked, so reading continues until the declared size is
        // reached; 0 means the data ended early and a negative value is an error.
        while (got < size) {
            const int read = unzReadCurrentFile(zip, data.get() + got, size - got);
            if (read <= 0) break;
            got += uint32_t(read);
        }
        // Closing checks the CRC once the whole member was read.
        const int closed = unzCloseCurrentFile(zip);
        if (got != size || closed != UNZ_OK) {
            Fail(("member '" + member.name + "' is truncated or damaged").c_str());
            return;
        }
        auto file = std::make_unique<ArchiveEntry>(false);
        file->path = directoryPart;
        file->name = name;
        file->size = size;
        // The content moves into the node, and compressedSize is not set, since ReadFile
        // recognizes members held this way by a value of 0.
        file->data = std::move(data);
        parent->children.push_back(std::move(file));
        parent->childCount = uint32_t(parent->children.size());
    }
    closer.reset();
    // Reached only when every member was read; any earlier return drops the partial tree.
    m_root = std::move(root);
    Opened();
}

// ---- Lookups ---------------------------------------------------------------------------------

ArchiveEntry* Archive::FindEntry(const std::string& key) {
    // The key must come from MakeKey, as it is compared with lower-case full paths. The cached
    // pointers stay valid because the tree does not change after loading.
    auto cached = m_nameCache.find(key);
    if (cached != m_nameCache.end()) return cached->second;
    if (!m_root) return nullptr;
    // Depth first, children in order; only file nodes match.
    std::vector<ArchiveEntry*> pending{m_root.get()};
    while (!pending.empty()) {
        ArchiveEntry* node = pending.back();
        pending.pop_back();
        if (!node->directory) {
            if (LowerCase(node->GetFullPath()) == key) return node;
            continue;
        }
        // Pushed in reverse because the stack hands out the last one first: children A, B, C go in
        // as C, B, A and are visited as A, B, C.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return nullptr;
}

// On success the caller owns buffer and frees it with delete[]; on failure buffer is null and
// length 0.
bool Archive::ReadFile(const std::string& member, char*& buffer, uint32_t& length) {
    buffer = nullptr;
    length = 0;
    const std::string key = MakeKey(member);
    ArchiveEntry* entry = FindEntry(key);
    if (!entry) return false;

    if (entry->compressedSize == 0) {
        // Zip members carry their content; a ".qorz" member without a stream is empty.
        if (entry->size > 0 && !entry->data) {
            System::LogFunction("Archive %s: member '%s' has no data\n", m_key.c_str(),
                                member.c_str());
            return false;
        }
        // An empty member still gives a non-null array of length 0, which the caller must also
        // free.
        buffer = new char[entry->size];
        if (entry->size > 0) std::memcpy(buffer, entry->data.get(), entry->size);
        length = entry->size;
    } else {
        char* received = nullptr;
        uint32_t inflatedLength = 0;
        // Inflated into exactly the size its record declares, and no further.
        if (!System::UncompressDeclared(m_dataBlock.get() + entry->offset, entry->compressedSize,
                                        entry->size, System::InflatedSize::Exactly, received,
                                        inflatedLength)) {
            System::LogFunction("Archive %s: member '%s' does not inflate to its %u bytes\n",
                                m_key.c_str(), member.c_str(), entry->size);
            return false;
        }
        buffer = received;
        length = inflatedLength;
    }
    // Cached only after a successful read, so a member that fails is searched for again next time.
    m_nameCache[key] = entry;
    return true;
}

// Answers the size declared in the member's record without inflating anything, so success here
// does not promise that ReadFile succeeds. With a null size it serves as a test for existence.
bool Archive::GetFileSize(const std::string& member, uint32_t* size) {
    const std::string key = MakeKey(member);
    ArchiveEntry* entry = FindEntry(key);
    if (!entry) return false;
    m_nameCache[key] = entry;
    if (size) *size = entry->size;
    return true;
}

}  // namespace QOR
