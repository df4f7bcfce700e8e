#include "media/TextureSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "system/LowerCase.h"
#include "system/System.h"

namespace QOR::TextureSearch {

namespace {

namespace fs = std::filesystem;

// Folders above the scene's that are searched, and the parts of a path that are tried.
constexpr int FOLDERS_UP = 3;
constexpr size_t MAX_TAIL_PARTS = 4;
// Entries of one folder that are compared before the search gives up on that folder.
constexpr int MAX_FOLDER_ENTRIES = 4096;

bool IsFile(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// folder/name as the path operator '/' writes it: a separator only after a last component.
std::string Joined(const std::string& folder, const char* name, size_t length) {
    std::string path;
    path.reserve(folder.size() + 1 + length);
    path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path.append(name, length);
    return path;
}

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether entry, lower-cased, begins with wanted (already lower case).
bool BeginsWithLower(const char* entry, size_t length, const std::string& wanted) {
    if (length < wanted.size()) return false;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (LowerLetter(entry[i]) != wanted[i]) return false;
    return true;
}

bool IsAscii(const char* text, size_t length) {
    // Eight bytes at a time: the names of a large folder are all looked at.
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        bits |= word;
    }
    for (; i < length; ++i) bits |= static_cast<unsigned char>(text[i]);
    return (bits & 0x8080808080808080ull) == 0;
}

bool IsAscii(const std::string& text) { return IsAscii(text.data(), text.size()); }

// Whether entry equals name (of the same length) when letters are compared in lower case.
bool EqualLower(const char* entry, const char* name, size_t length) {
    for (size_t k = 0; k < length; ++k)
        if (LowerLetter(entry[k]) != LowerLetter(name[k])) return false;
    return true;
}

bool EqualLower(const char* entry, const std::string& name) {
    return EqualLower(entry, name.data(), name.size());
}

// Whether the name is "." or "..", which every folder lists.
bool IsDotName(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The names in a folder, read into a buffer of its own rather than through the C library's
// folder stream, which takes a 32 KB block from the heap for each folder it opens: a search
// reads up to five folders for one name that none of them holds.
class FolderNames {
public:
    explicit FolderNames(const std::string& folder)
        : m_file(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderNames() {
        if (m_file >= 0) ::close(m_file);
    }
    FolderNames(const FolderNames&) = delete;
    FolderNames& operator=(const FolderNames&) = delete;

    bool IsOpen() const { return m_file >= 0; }
    // The bytes of records read so far, more than their names take.
    size_t BytesRead() const { return m_total; }
    // The next name, or null at the end of the folder (or when it cannot be read further).
    const char* Next() {
        for (;;) {
            if (m_offset >= m_size) {
                const ssize_t read = ::getdents64(m_file, m_buffer, sizeof m_buffer);
                if (read <= 0) return nullptr;
                m_size = size_t(read);
                m_total += m_size;
                m_offset = 0;
            }
            const auto* entry = reinterpret_cast<const dirent64*>(m_buffer + m_offset);
            m_offset += entry->d_reclen;
            // An entry without an inode number is a deleted file that the folder still shows.
            if (entry->d_ino != 0) return entry->d_name;
        }
    }

private:
    int m_file;
    size_t m_offset = 0, m_size = 0, m_total = 0;
    alignas(dirent64) char m_buffer[8192];
};

// The subfolders a search may enter next below a folder it reads, and which of them the
// reading showed. A folder read to its end without an entry of such a name, in any case of
// its letters, has no such subfolder, even on a file system that ignores case. Where a name
// outside ASCII is wanted or listed, which may fold to another, nothing is ruled out.
struct Subfolders {
    static constexpr size_t MAX_NAMES = MAX_TAIL_PARTS - 1;
    const std::string* names[MAX_NAMES] = {};
    // The names with their ASCII letters in lower case, for the readings of each folder.
    std::string lowered[MAX_NAMES];
    bool shown[MAX_NAMES] = {};
    size_t count = 0;
    bool listed = false;
    bool folding = false;

    void Add(const std::string& name) {
        if (count == MAX_NAMES) return;
        lowered[count] = LowerCase(name);
        names[count++] = &name;
    }
    void Restart() {
        std::fill(std::begin(shown), std::end(shown), false);
        listed = folding = false;
    }
    bool Missing(const std::string& name) const {
        if (!listed || folding || !IsAscii(name)) return false;
        for (size_t i = 0; i < count; ++i)
            if (*names[i] == name) return !shown[i];
        return false;
    }
    void Note(const char* entry, size_t length) {
        if (!folding) folding = !IsAscii(entry, length);
        Show(entry, length);
    }
    // Notes a listed name whose letters were looked at already.
    void Show(const char* entry, size_t length) {
        for (size_t i = 0; i < count; ++i)
            if (!shown[i] && names[i]->size() == length && EqualLower(entry, *names[i]))
                shown[i] = true;
    }
};

}  // namespace

// A folder as one reading showed it: its names in the order read, "." and ".." left out, up
// to the number a search compares.
struct Memory::Folder {
    bool open = false;
    // Read to its end: a name it does not show, in any case of its letters, is not in it.
    bool ended = false;
    // No name kept has a letter outside ASCII, which may fold to another letter on a file
    // system that ignores case.
    bool ascii = true;
    // The names one after another, each ended by a null character.
    std::string names;
    // The same block with the ASCII letters of every name in lower case, and each name's place
    // and length ordered by its lower-case form (then by the order read): a search finds the
    // names a leaf may mean by two binary searches instead of a look at every name, and the
    // reading serves every search of the folder, in this import and the ones after it.
    struct Entry {
        uint32_t at;
        uint32_t length;
    };
    std::string lowered;
    std::vector<Entry> sorted;

    std::string_view Lowered(const Entry& entry) const {
        return std::string_view(lowered.data() + entry.at, entry.length);
    }
    // Orders the names, once they are all read.
    void Index() {
        lowered = names;
        for (char& c : lowered) c = LowerLetter(c);
        for (size_t at = 0; at < names.size();) {
            const size_t length = std::strlen(names.c_str() + at);
            sorted.push_back(Entry{uint32_t(at), uint32_t(length)});
            at += length + 1;
        }
        std::sort(sorted.begin(), sorted.end(), [this](const Entry& a, const Entry& b) {
            const int order = Lowered(a).compare(Lowered(b));
            return order != 0 ? order < 0 : a.at < b.at;
        });
    }
    // The first entry whose lower-case form is not before `lower`.
    std::vector<Entry>::const_iterator From(std::string_view lower) const {
        return std::lower_bound(
            sorted.begin(), sorted.end(), lower,
            [this](const Entry& entry, std::string_view text) { return Lowered(entry) < text; });
    }
    // Whether a name equals `lower` (in lower case already) when its ASCII letters are put in
    // lower case.
    bool HasLower(std::string_view lower) const {
        const auto found = From(lower);
        return found != sorted.end() && Lowered(*found) == lower;
    }
    // Calls take(name, length) for the names whose lower-case form begins with `lower` and is
    // at most `longer` characters longer, in the order read.
    template <typename Take>
    void EachBeginning(std::string_view lower, size_t longer, Take take) const {
        std::vector<Entry> found;
        for (auto entry = From(lower); entry != sorted.end() && Lowered(*entry).starts_with(lower);
             ++entry)
            if (entry->length <= lower.size() + longer) found.push_back(*entry);
        std::sort(found.begin(), found.end(),
                  [](const Entry& a, const Entry& b) { return a.at < b.at; });
        for (const Entry& entry : found) take(names.c_str() + entry.at, size_t(entry.length));
    }

    // Calls take(name, length) for the names in the order read; true when take ended the walk
    // by returning true.
    template <typename Take> bool Each(Take take) const {
        for (size_t at = 0; at < names.size();) {
            const char* name = names.c_str() + at;
            const size_t length = std::strlen(name);
            at += length + 1;
            if (take(name, length)) return true;
        }
        return false;
    }
    // Whether the reading shows that leaf is not in the folder: it was read to its end and no
    // name equals leaf in any case of its letters. Where a name outside ASCII is wanted or
    // listed, which may fold to another on a file system that ignores case, nothing is.
    bool Lacks(const char* leaf, size_t length) const {
        if (!open || !ended || !ascii || !IsAscii(leaf, length)) return false;
        return !Each([&](const char* name, size_t size) {
            return size == length && EqualLower(name, leaf, length);
        });
    }
};

Memory::Memory() = default;
Memory::~Memory() = default;

void Memory::NoteMissing(const std::string& path) { m_files.insert_or_assign(path, false); }

void Memory::Forget() {
    m_files.clear();
    m_folders.clear();
}

bool Memory::IsFile(const std::string& path) {
    const auto known = m_files.find(path);
    if (known != m_files.end()) return known->second;
    // A name that a reading of its folder did not show cannot be opened there either.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        const auto folder = m_folders.find(slash == 0 ? std::string("/") : path.substr(0, slash));
        const char* leaf = path.c_str() + slash + 1;
        const size_t length = path.size() - slash - 1;
        if (folder != m_folders.end()) {
            if (folder->second->Lacks(leaf, length)) {
                m_files.emplace(path, false);
                return false;
            }
        }
    }
    return AskIsFile(path);
}

bool Memory::AskIsFile(const std::string& path) {
    const auto [known, added] = m_files.try_emplace(path, false);
    if (added) known->second = TextureSearch::IsFile(path);
    return known->second;
}

namespace {

// Readings of absolute folders shared between imports, each with the folder's version when it
// was read.
struct SharedReading {
    Platform::FolderVersion version;
    std::shared_ptr<const Memory::Folder> folder;
};
// The most readings kept, and the most bytes of names they hold together.
constexpr size_t MAX_SHARED_READINGS = 256;
constexpr size_t MAX_SHARED_BYTES = size_t(4) << 20;
std::mutex g_sharedLock;
std::unordered_map<std::string, SharedReading> g_shared;
size_t g_sharedBytes = 0;

}  // namespace

const Memory::Folder& Memory::Read(const std::string& folder) {
    std::shared_ptr<const Folder>& held = m_folders[folder];
    if (held) return *held;
    Platform::FolderVersion version;
    const bool versioned = Platform::QueryFolderVersion(folder, version);
    if (versioned) {
        std::lock_guard<std::mutex> lock(g_sharedLock);
        const auto shared = g_shared.find(folder);
        if (shared != g_shared.end() && shared->second.version == version) {
            held = shared->second.folder;
            return *held;
        }
    }
    auto kept = std::make_shared<Folder>();
    FolderNames reading(folder);
    kept->open = reading.IsOpen();
    if (kept->open) {
        for (int seen = 0; seen < MAX_FOLDER_ENTRIES;) {
            const char* name = reading.Next();
            if (!name) {
                kept->ended = true;
                break;
            }
            if (IsDotName(name)) continue;
            ++seen;
            // The names read so far take less than their records: one block holds them.
            if (kept->names.capacity() < reading.BytesRead())
                kept->names.reserve(reading.BytesRead());
            kept->names.append(name, std::strlen(name) + 1);
        }
        // The null characters between the names are ASCII too: one look at the whole block.
        kept->ascii = IsAscii(kept->names);
        kept->Index();
    }
    held = kept;
    if (versioned && version.settled && kept->open) {
        std::lock_guard<std::mutex> lock(g_sharedLock);
        const size_t bytes = folder.size() + kept->names.size();
        if (g_shared.size() >= MAX_SHARED_READINGS || g_sharedBytes + bytes > MAX_SHARED_BYTES) {
            g_shared.clear();
            g_sharedBytes = 0;
        }
        SharedReading& shared = g_shared[folder];
        if (shared.folder) g_sharedBytes -= folder.size() + shared.folder->names.size();
        shared = SharedReading{version, std::move(kept)};
        g_sharedBytes += bytes;
    }
    return *held;
}

namespace {

// The file in folder that leaf names: itself, the same name in another case, or a name leaf
// begins with that has at most two more characters after a dot in leaf. The folder is read
// once; its names are compared in place with the lower-cased leaf. When subfolders is
// given, the reading also notes which of its names the folder holds. With memory, the folder
// is read first (or taken as read before), so that its names answer whether leaf is there.
std::string FindInFolder(const std::string& folder, const std::string& leaf,
                         Subfolders* subfolders = nullptr, Memory* memory = nullptr) {
    if (leaf.empty() || leaf == "." || leaf == "..") return std::string();
    std::string exact = Joined(folder, leaf.data(), leaf.size());
    const std::string wanted = LowerCase(leaf);
    const bool cuttable = leaf.find('.') != std::string::npos;
    const auto candidate = [&](const char* name, size_t length) {
        return length >= wanted.size() && length <= wanted.size() + 2 &&
               BeginsWithLower(name, length, wanted);
    };
    std::string completed;
    // Whether a name that may be the file is it; true when the search of the folder is over.
    const auto found = [&](const char* name, size_t length) {
        if (length == wanted.size()) {
            std::string path = Joined(folder, name, length);
            if (memory ? memory->AskIsFile(path) : IsFile(path)) {
                completed = std::move(path);
                return true;
            }
        } else if (cuttable && completed.empty()) {
            std::string path = Joined(folder, name, length);
            if (memory ? memory->AskIsFile(path) : IsFile(path)) completed = std::move(path);
        }
        return false;
    };
    if (memory) {
        // The names as read before tell which subfolders the folder holds, whether leaf may be
        // in it in some case of its letters, and the names that may be the file, in order; the
        // file system is asked after.
        const Memory::Folder& read = memory->Read(folder);
        bool may = !read.open || !read.ended || !read.ascii || !IsAscii(leaf);
        if (subfolders && read.open && !read.ascii) subfolders->folding = true;
        if (read.open) {
            if (subfolders)
                for (size_t i = 0; i < subfolders->count; ++i)
                    if (!subfolders->shown[i])
                        subfolders->shown[i] = read.HasLower(subfolders->lowered[i]);
            if (!may) may = read.HasLower(wanted);
        }
        if (may && memory->AskIsFile(exact)) return exact;
        if (!read.open) return std::string();
        bool over = false;
        read.EachBeginning(wanted, 2, [&](const char* name, size_t length) {
            if (!over) over = found(name, length);
        });
        if (over) return completed;
        if (subfolders) subfolders->listed = read.ended;
        return completed;
    }
    if (IsFile(exact)) return exact;
    FolderNames names(folder);
    if (!names.IsOpen()) return std::string();
    int seen = 0;
    bool ended = false;
    while (seen < MAX_FOLDER_ENTRIES) {
        const char* name = names.Next();
        if (!name) {
            ended = true;
            break;
        }
        if (IsDotName(name)) continue;
        ++seen;
        const size_t length = std::strlen(name);
        if (subfolders) subfolders->Note(name, length);
        if (candidate(name, length) && found(name, length)) return completed;
    }
    if (subfolders) subfolders->listed = ended;
    return completed;
}

// Whether the path's lexically normal form is the path as written: a root or a name first,
// then names each after one separator, none of them "." or "..", and no separator last.
bool IsNormalAsWritten(const std::string& path) {
    if (path.empty() || path.back() == '/') return false;
    for (size_t at = path[0] == '/' ? 1 : 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const size_t length = end - at;
        if (length == 0 ||
            (path[at] == '.' && (length == 1 || (length == 2 && path[at + 1] == '.'))))
            return false;
        at = end + 1;
    }
    return true;
}

// The scene's folder in lexically normal form, without a separator after its last name.
std::string NormalFolder(const std::string& sceneFolder) {
    if (IsNormalAsWritten(sceneFolder)) return sceneFolder;
    fs::path folder =
        sceneFolder.empty() ? fs::path(".") : fs::path(sceneFolder).lexically_normal();
    if (folder.filename().empty() && folder.has_parent_path()) folder = folder.parent_path();
    return folder.native();
}

// The folder above a lexically normal folder that ends in a name or is a root, as the path's
// parent_path gives it: a root ("/", "//") is its own parent, a single name has none ("").
std::string ParentFolder(const std::string& folder) {
    const size_t last = folder.find_last_not_of('/');
    if (last == std::string::npos) return folder;
    const size_t slash = folder.rfind('/', last);
    if (slash == std::string::npos) return std::string();
    const size_t end = folder.find_last_not_of('/', slash);
    return end == std::string::npos ? folder.substr(0, slash + 1) : folder.substr(0, end + 1);
}

// The parts of a path written with either separator, a drive letter ("D:") left out.
std::vector<std::string> PathParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (!parts.empty() && parts.front().size() == 2 && parts.front()[1] == ':')
        parts.erase(parts.begin());
    return parts;
}

// Locate within an archive: its members are probed by path (System::FileExists), and member
// lookups ignore case. Paths are never taken above the archive's root.
std::string LocateInArchive(const std::string& name, const std::string& sceneFolder) {
    const std::string folder = System::NormalizePath(sceneFolder);
    const std::string archive = System::GetArchivePath(folder);
    if (archive.empty()) return std::string();
    // A remote package names its members after '?'.
    const char separator = folder.size() > archive.size() ? folder[archive.size()] : '/';
    const std::string root = archive + separator;
    std::vector<std::string> inside = PathParts(
        folder.size() > archive.size() + 1 ? folder.substr(archive.size() + 1) : std::string());
    const auto probe = [&](const std::vector<std::string>& parts) {
        std::string path = root;
        for (size_t i = 0; i < parts.size(); ++i) path += (i ? "/" : "") + parts[i];
        return !parts.empty() && System::FileExists(path) ? path : std::string();
    };

    std::string relative = FromSceneFolder(name);
    if (!IsForeignPath(name) || relative != name) {
        std::vector<std::string> direct = inside;
        bool leaves = false;
        for (const std::string& part : PathParts(relative)) {
            if (part == "..") {
                if (direct.empty()) leaves = true;
                if (!direct.empty()) direct.pop_back();
            } else if (part != ".") {
                direct.push_back(part);
            }
        }
        const std::string found = leaves ? std::string() : probe(direct);
        if (!found.empty()) return found;
    }

    const std::vector<std::string> parts = PathParts(name);
    for (int up = 0; up <= FOLDERS_UP; ++up) {
        for (size_t count = 1; count <= std::min(parts.size(), MAX_TAIL_PARTS); ++count) {
            std::vector<std::string> place = inside;
            bool leaves = false;
            for (size_t i = parts.size() - count; i < parts.size(); ++i) {
                if (parts[i] == "..") leaves = true;
                if (parts[i] != ".") place.push_back(parts[i]);
            }
            if (leaves) continue;
            const std::string found = probe(place);
            if (!found.empty()) return found;
        }
        if (inside.empty()) break;
        inside.pop_back();
    }
    return std::string();
}

}  // namespace

bool IsForeignPath(const std::string& name) {
    if (name.size() < 2) return false;
    const bool drive = std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return drive || name[0] == '\\';
}

std::string FromSceneFolder(const std::string& name) {
    if (name.size() > 1 && name[0] == '\\' && name[1] != '\\') return "." + name;
    return name;
}

std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> names;
    if (text.find('"') == std::string::npos) {
        if (!text.empty()) names.push_back(text);
        return names;
    }
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            if (quoted && !current.empty()) names.push_back(current);
            current.clear();
            quoted = !quoted;
        } else if (quoted) {
            current += c;
        }
    }
    return names;
}

std::string Locate(const std::string& name, const std::string& sceneFolder, Memory* memory) {
    if (name.empty()) return std::string();
    if (System::IsArchivePath(sceneFolder)) return LocateInArchive(name, sceneFolder);
    const std::string folder = NormalFolder(sceneFolder);
    // A path of another machine is not looked up on this one as it stands; one from the root
    // of the drive is looked up from the scene's folder.
    std::string plain = FromSceneFolder(name);
    const bool fromRoot = plain != name;
    std::replace(plain.begin(), plain.end(), '\\', '/');
    if (!IsForeignPath(name) || fromRoot) {
        // An absolute path in its normal form already is taken as it is written.
        std::string direct;
        if (plain[0] == '/' && IsNormalAsWritten(plain)) {
            direct = plain;
        } else {
            const fs::path given(plain);
            direct = (given.is_absolute() ? given : fs::path(folder) / given)
                         .lexically_normal()
                         .string();
        }
        if (memory ? memory->IsFile(direct) : IsFile(direct)) return direct;
    }

    const std::vector<std::string> parts = PathParts(name);
    if (parts.empty()) return std::string();
    // The first folder each tail enters below the folder searched ("maps" of "maps/wood.jpg"),
    // or none when the tail adds no folder.
    const size_t tails = std::min(parts.size(), MAX_TAIL_PARTS);
    std::vector<const std::string*> heads(tails + 1, nullptr);
    Subfolders below;
    for (size_t count = 2; count <= tails; ++count) {
        for (size_t i = parts.size() - count; i + 1 < parts.size() && !heads[count]; ++i)
            if (parts[i] != ".") heads[count] = &parts[i];
        if (heads[count]) below.Add(*heads[count]);
    }
    // Each folder is read once per search: a second reading would find nothing either.
    std::vector<std::string> searched;
    std::string base = folder;
    for (int up = 0; up <= FOLDERS_UP; ++up) {
        below.Restart();
        for (size_t count = 1; count <= tails; ++count) {
            // base/part/... as the path operator '/' writes it; parts hold no separator.
            std::string place = base;
            bool leaves = false;
            for (size_t i = parts.size() - count; i + 1 < parts.size(); ++i) {
                if (parts[i] == "..") leaves = true;
                if (parts[i] == ".") continue;
                if (!place.empty() && place.back() != '/') place += '/';
                place += parts[i];
            }
            if (leaves) continue;
            // A folder that the reading of base did not show holds neither the file nor a
            // folder to read.
            if (heads[count] && below.Missing(*heads[count])) continue;
            if (std::find(searched.begin(), searched.end(), place) != searched.end()) continue;
            const std::string found = FindInFolder(
                place, parts.back(), count == 1 && below.count ? &below : nullptr, memory);
            if (!found.empty()) return found;
            searched.push_back(std::move(place));
        }
        std::string parent = ParentFolder(base);
        if (parent.empty() || parent == base) break;
        base = std::move(parent);
    }
    return std::string();
}

}  // namespace QOR::TextureSearch
