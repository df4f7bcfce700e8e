#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace QOR::Platform {

namespace {

// The status of path relative to the folder descriptor (with AT_EMPTY_PATH in flags and an
// empty path: of the descriptor itself).
bool StatusOf(int folder, const char* path, int flags, FileStatus& status) {
    struct statx sx {};
    if (statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    status.isDirectory = S_ISDIR(sx.stx_mode);
    status.isRegularFile = S_ISREG(sx.stx_mode);
    status.size = sx.stx_size;
    status.modified = sx.stx_mtime.tv_sec;
    // The inode change time is no creation time: without a birth time the modification
    // time stands in.
    status.created =
        (sx.stx_mask & STATX_BTIME) ? static_cast<int64_t>(sx.stx_btime.tv_sec) : status.modified;
    return true;
}

// Runs `attempt` on the path and, when it failed because something was missing, once more
// on the path resolved ignoring case.
template <typename F> bool WithCaseRetry(const std::string& path, F attempt) {
    // A backslash is an ordinary character of a name here: the path as the file system spells
    // it comes first, then the reading of the backslashes as separators.
    const std::string local = LocalPath(path);
    if (attempt(path)) return true;
    if (errno != ENOENT && errno != ENOTDIR) return false;
    if (local != path) {
        if (attempt(local)) return true;
        if (errno != ENOENT && errno != ENOTDIR) return false;
    }
    const std::string resolved = ResolveCase(local);
    return !resolved.empty() && resolved != local && attempt(resolved);
}

std::string Parent(const std::string& path, std::string& last) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        last = path;
        return std::string();
    }
    last = path.substr(slash + 1);
    return path.substr(0, slash + 1);
}

// The names of a folder by their ASCII lower case (strcasecmp's folding), each with its
// smallest spelling, for determinism, and the number of its spellings.
struct Spelling {
    std::string smallest;
    int count = 0;
};
using Spellings = std::unordered_map<std::string, Spelling>;

std::string FoldCase(const char* name) {
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

bool ListSpellings(const char* folder, Spellings& spellings) {
    DIR* dir = opendir(folder);
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) {
        Spelling& spelling = spellings[FoldCase(entry->d_name)];
        if (spelling.smallest.empty() || spelling.smallest > entry->d_name)
            spelling.smallest = entry->d_name;
        ++spelling.count;
    }
    closedir(dir);
    return true;
}

// Listings of absolute folders, kept while the folder is unchanged: a name missing in every
// search folder is looked for again and again (each interface image in each folder), and one
// status of the folder then stands in for reading it. A folder changed too recently is read
// each time, since a change in the same tick of its clock would not show.
constexpr size_t MAX_KEPT_LISTINGS = 256;
constexpr int64_t SETTLED_SECONDS = 2;
constexpr int64_t SETTLED_FINE_NANOSECONDS = 50'000'000;

// Whether a listing read after `now` holds while the folder's modification time stays as it
// was: any later change must be stamped in a later tick than that time. A file system that
// stamps whole (or even) seconds shows no fraction of a second, and its folder must have been
// left alone for SETTLED_SECONDS. The others stamp from the kernel's coarse clock, whose tick
// and lag behind the wall clock are a few milliseconds (with the file system's own rounding,
// tens at most): SETTLED_FINE_NANOSECONDS covers them with room. A folder made at start-up
// and written to then (the user's data folder on a first start) is thus read once, not at
// every lookup.
bool Settled(const timespec& modified, const timespec& now) {
    // A time in the future is not settled; one long past needs no finer look (any stamp a
    // file system gives is compared without overflow).
    if (modified.tv_sec > now.tv_sec) return false;
    if (modified.tv_sec < now.tv_sec - SETTLED_SECONDS) return true;
    const int64_t age = int64_t(now.tv_sec - modified.tv_sec) * 1'000'000'000 +
                        (int64_t(now.tv_nsec) - int64_t(modified.tv_nsec));
    return age >=
           (modified.tv_nsec != 0 ? SETTLED_FINE_NANOSECONDS : SETTLED_SECONDS * 1'000'000'000);
}

FolderVersion VersionOf(const struct stat& st, const timespec& now) {
    FolderVersion version;
    version.device = uint64_t(st.st_dev);
    version.inode = uint64_t(st.st_ino);
    version.modified = {int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
    version.changed = {int64_t(st.st_ctim.tv_sec), int64_t(st.st_ctim.tv_nsec)};
    // The change time follows every change of the modification time and of the folder's
    // permissions too, and is never the earlier of the two.
    version.settled = Settled(st.st_ctim, now) && Settled(st.st_mtim, now);
    return version;
}

// The status of an absolute folder (links followed), read after the clock: a change after
// this moment shows in that status or in the next one.
bool FolderStatus(const std::string& folder, struct stat& st, timespec& now) {
    if (folder.empty() || folder[0] != '/') return false;
    clock_gettime(CLOCK_REALTIME, &now);
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct KeptSpellings {
    FolderVersion version;
    Spellings spellings;
};

std::mutex g_listingsLock;
std::unordered_map<std::string, KeptSpellings> g_listings;

enum class Listed {
    NO_FOLDER,
    UNREADABLE,
    READ
};

// Calls use(spellings) with the spellings of an absolute folder, from the listing kept while
// a status of the folder shows it unchanged, else from a new reading. NO_FOLDER when the path
// is relative, or its status cannot be read, or it is no folder; UNREADABLE when its names
// cannot be read.
template <typename Use> Listed WithSpellings(const std::string& folder, Use use) {
    timespec now{};
    struct stat st {};
    if (!FolderStatus(folder, st, now)) return Listed::NO_FOLDER;
    const FolderVersion version = VersionOf(st, now);
    std::lock_guard<std::mutex> lock(g_listingsLock);
    const auto kept = g_listings.find(folder);
    if (kept != g_listings.end() && kept->second.version == version) {
        use(kept->second.spellings);
        return Listed::READ;
    }
    KeptSpellings listing{version, {}};
    if (!ListSpellings(folder.c_str(), listing.spellings)) return Listed::UNREADABLE;
    use(listing.spellings);
    if (kept != g_listings.end()) g_listings.erase(kept);
    if (version.settled) {
        if (g_listings.size() >= MAX_KEPT_LISTINGS) g_listings.clear();
        g_listings.emplace(folder, std::move(listing));
    }
    return Listed::READ;
}

// The smallest spelling in folder ("" is the current folder) of the name ignoring case, or
// empty when there is none.
std::string SpellingIn(const std::string& folder, const std::string& name) {
    const std::string folded = FoldCase(name.c_str());
    std::string best;
    const auto lookup = [&folded, &best](const Spellings& spellings) {
        const auto found = spellings.find(folded);
        if (found != spellings.end()) best = found->second.smallest;
    };
    if (WithSpellings(folder, lookup) != Listed::NO_FOLDER) return best;
    Spellings spellings;
    if (ListSpellings(folder.empty() ? "." : folder.c_str(), spellings)) lookup(spellings);
    return best;
}

// Listings with the kinds of their entries, kept as the spellings are. An entry that is a link
// (or of a kind the folder does not record) is asked about at each use: its target may change
// while the folder stays as it was.
struct KeptEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};
struct KeptEntries {
    FolderVersion version;
    std::vector<KeptEntry> entries;
};

// The most names the kept listings hold together.
constexpr size_t MAX_KEPT_ENTRIES = 65536;
std::mutex g_entriesLock;
std::unordered_map<std::string, KeptEntries> g_entries;
size_t g_keptEntries = 0;

bool ReadEntries(const std::string& folder, std::vector<KeptEntry>& entries) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = readdir(dir)) entries.push_back({entry->d_name, entry->d_type});
    return closedir(dir) == 0;
}

// An entry with its kind; the kind of a link (or of an entry the folder gives none for) is
// that of what it names in the folder.
DirectoryEntry EntryOf(const std::string& folder, const KeptEntry& kept) {
    DirectoryEntry e;
    e.name = kept.name;
    unsigned char type = kept.type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
        struct stat st {};
        type = DT_UNKNOWN;
        if (stat((folder + "/" + kept.name).c_str(), &st) == 0)
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    e.isDirectory = type == DT_DIR;
    e.isRegularFile = type == DT_REG;
    return e;
}

}  // namespace

std::string LocalPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool ExistsAsSpelled(const std::string& path) {
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

std::string ResolveCase(const std::string& path) {
    if (path.empty()) return std::string();
    const std::string local = LocalPath(path);
    std::string result;
    size_t pos = 0;
    if (local[0] == '/') {
        result = "/";
        pos = 1;
    }
    // When a folder on the way exists as spelled, so does every folder above it: the deepest
    // such folder, found upward from the last name, stands in for one status per name from the
    // root. Most paths differ at most in their last name (a file looked for beside others),
    // or lack a whole sub-folder of a search folder (an image looked for in every folder of
    // the search list): one or two statuses then. The name right below that folder is known
    // to be missing as spelled. The folder of the last name is asked through its kept listing
    // (one status while it is unchanged), which then also tells whether the last name exists
    // as spelled and how else it may be spelled.
    size_t spelledUpTo = 0;
    size_t missingAt = std::string::npos;
    size_t listedAt = std::string::npos;
    Spelling last;
    for (size_t slash = local.find_last_of('/'); slash != std::string::npos && slash > 0;
         slash = local.find_last_of('/', slash - 1)) {
        const bool lastFolder = missingAt == std::string::npos && slash + 1 < local.size();
        if (lastFolder) {
            const std::string folded = FoldCase(local.c_str() + slash + 1);
            const Listed listed =
                WithSpellings(local.substr(0, slash + 1), [&](const Spellings& spellings) {
                    const auto found = spellings.find(folded);
                    if (found != spellings.end()) last = found->second;
                });
            if (listed != Listed::NO_FOLDER) {
                spelledUpTo = slash;
                if (listed == Listed::READ) listedAt = slash;
                break;
            }
        }
        struct stat above {};
        if (lstat(local.substr(0, slash).c_str(), &above) == 0) {
            spelledUpTo = slash;
            break;
        }
        missingAt = slash;
    }
    while (pos <= local.size()) {
        size_t end = local.find('/', pos);
        if (end == std::string::npos) end = local.size();
        const std::string component = local.substr(pos, end - pos);
        const bool more = end < local.size();
        if (!component.empty()) {
            const std::string exact = result + component;
            struct stat st {};
            if (component == "." || component == ".." || end <= spelledUpTo) {
                result = exact;
            } else if (listedAt != std::string::npos && pos == listedAt + 1) {
                // The listing shows the name as spelled when its smallest spelling is that one,
                // and rules it out when it has a single other spelling.
                if (last.count == 0) return std::string();
                if (last.smallest == component ||
                    (last.count > 1 && lstat(exact.c_str(), &st) == 0))
                    result = exact;
                else
                    result += last.smallest;
            } else if (end != missingAt && lstat(exact.c_str(), &st) == 0) {
                result = exact;
            } else {
                const std::string best = SpellingIn(result, component);
                if (best.empty()) return std::string();
                result += best;
            }
        }
        if (more && (result.empty() || result.back() != '/')) result += '/';
        pos = end + 1;
    }
    return result;
}

namespace {

FILE* OpenFileAsGiven(const std::string& path, const char* mode) {
    // The open flags of the stdio mode ("r", "w" or "a", then "+", "b" or "t" in any order).
    int flags = 0;
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            flags = update ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    // Opened without blocking, so that a named pipe that nothing writes to (or a device) does
    // not hang the program; whatever is not a regular file is refused. O_CLOEXEC: files stay
    // private to this process.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = reason;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}

}  // namespace

FILE* OpenFileAsSpelled(const std::string& path, const char* mode) {
    if (!mode || !*mode) return nullptr;
    // A file to read is taken as the file system spells it first; a file to write goes to
    // the folders that backslashes name first, and is made as spelled only where they miss.
    const std::string local = LocalPath(path);
    if (local == path) return OpenFileAsGiven(path, mode);
    const bool reading = mode[0] == 'r';
    FILE* file = OpenFileAsGiven(reading ? path : local, mode);
    if (file || (errno != ENOENT && errno != ENOTDIR)) return file;
    return OpenFileAsGiven(reading ? local : path, mode);
}

FILE* OpenFile(const std::string& path, const char* mode) {
    if (!mode || !*mode) return nullptr;
    auto open = [mode](const std::string& p) { return OpenFileAsSpelled(p, mode); };
    const std::string local = LocalPath(path);
    FILE* file = open(path);
    if (file || (errno != ENOENT && errno != ENOTDIR)) return file;
    if (mode[0] == 'r') {
        const std::string resolved = ResolveCase(local);
        if (!resolved.empty() && resolved != local) file = open(resolved);
    } else {
        // Writing: the file may be new, but its folder may be spelled in another case.
        std::string last;
        const std::string parent = Parent(local, last);
        if (!parent.empty()) {
            const std::string resolved = ResolveCase(parent);
            if (!resolved.empty() && resolved != parent)
                file = open(resolved + (resolved.back() == '/' ? "" : "/") + last);
        }
    }
    return file;
}

bool QueryStatus(const std::string& path, FileStatus& status) {
    if (path.empty()) return false;
    return WithCaseRetry(
        path, [&](const std::string& p) { return StatusOf(AT_FDCWD, p.c_str(), 0, status); });
}

bool QueryStatus(FILE* file, FileStatus& status) {
    return file && StatusOf(fileno(file), "", AT_EMPTY_PATH, status);
}

size_t ReadUnbuffered(FILE* file, void* buffer, size_t size) {
    const int fd = fileno(file);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool ListFolder(const std::string& path, std::vector<DirectoryEntry>& entries) {
    if (path.empty()) return false;
    DIR* dir = nullptr;
    WithCaseRetry(path, [&](const std::string& p) {
        dir = opendir(p.c_str());
        return dir != nullptr;
    });
    if (!dir) return false;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        DirectoryEntry e;
        e.name = entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st {};
            if (fstatat(fd, entry->d_name, &st, 0) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        e.isDirectory = type == DT_DIR;
        e.isRegularFile = type == DT_REG;
        entries.push_back(std::move(e));
    }
    return closedir(dir) == 0;
}

bool FolderVersion::operator==(const FolderVersion& other) const {
    return device == other.device && inode == other.inode &&
           modified.seconds == other.modified.seconds &&
           modified.nanoseconds == other.modified.nanoseconds &&
           changed.seconds == other.changed.seconds &&
           changed.nanoseconds == other.changed.nanoseconds;
}

bool QueryFolderVersion(const std::string& path, FolderVersion& version) {
    timespec now{};
    struct stat st {};
    if (!FolderStatus(path, st, now)) return false;
    version = VersionOf(st, now);
    return true;
}

bool ListFolderKept(const std::string& path, std::vector<DirectoryEntry>& entries) {
    timespec now{};
    struct stat st {};
    if (path.find('\\') != std::string::npos || !FolderStatus(path, st, now))
        return ListFolder(path, entries);
    const FolderVersion version = VersionOf(st, now);
    std::lock_guard<std::mutex> lock(g_entriesLock);
    auto kept = g_entries.find(path);
    if (kept == g_entries.end() || !(kept->second.version == version)) {
        KeptEntries listing{version, {}};
        if (!ReadEntries(path, listing.entries)) return ListFolder(path, entries);
        if (kept != g_entries.end()) {
            g_keptEntries -= kept->second.entries.size();
            g_entries.erase(kept);
        }
        if (!version.settled) {
            for (const KeptEntry& entry : listing.entries) entries.push_back(EntryOf(path, entry));
            return true;
        }
        if (g_entries.size() >= MAX_KEPT_LISTINGS ||
            g_keptEntries + listing.entries.size() > MAX_KEPT_ENTRIES) {
            g_entries.clear();
            g_keptEntries = 0;
        }
        g_keptEntries += listing.entries.size();
        kept = g_entries.emplace(path, std::move(listing)).first;
    }
    for (const KeptEntry& entry : kept->second.entries) entries.push_back(EntryOf(path, entry));
    return true;
}

std::string CurrentDirectory() {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

bool ChangeCurrentDirectory(const std::string& path) {
    if (path.empty()) return false;
    return WithCaseRetry(path, [](const std::string& p) { return chdir(p.c_str()) == 0; });
}

bool IsFile(const std::string& path) {
    FileStatus status;
    return QueryStatus(path, status) && !status.isDirectory;
}

bool IsDirectory(const std::string& path) {
    FileStatus status;
    return QueryStatus(path, status) && status.isDirectory;
}

bool MakeDirectory(const std::string& path) {
    if (path.empty()) return false;
    const std::string local = LocalPath(path);
    if (mkdir(local.c_str(), 0777) == 0) return true;
    return errno == EEXIST && IsDirectory(local);
}

bool MakePath(const std::string& path) {
    if (path.empty()) return false;
    const std::string local = LocalPath(path);
    std::error_code ec;
    std::filesystem::create_directories(local, ec);
    return IsDirectory(local);
}

bool MakePrivatePath(const std::string& path) {
    if (path.empty()) return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string partial =
            path.substr(0, slash == std::string::npos ? path.size() : slash);
        if (!partial.empty()) mkdir(partial.c_str(), 0700);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SyncFile(FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool CopyFile(const std::string& source, const std::string& destination) {
    if (source.empty() || destination.empty()) return false;
    std::string from = LocalPath(source);
    struct stat st {};
    if (stat(from.c_str(), &st) != 0) from = ResolveCase(from);
    if (from.empty() || !IsFile(from)) return false;
    std::error_code ec;
    std::filesystem::copy_file(from, LocalPath(destination),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

bool RemoveFile(const std::string& path) {
    return !path.empty() && unlink(LocalPath(path).c_str()) == 0;
}

}  // namespace QOR::Platform
