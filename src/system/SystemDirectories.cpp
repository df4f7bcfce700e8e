// The search directories: one process-wide ordered list of folders and archives in which
// files are found by name. Entries are normalized with a trailing '/', unique under exact
// comparison, and the most recently inserted entry is searched first.
#include "system/System.h"

#include "system/LowerCase.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace QOR {

namespace {

std::vector<std::string>* g_directories = nullptr;
// Whether the entry of the same index is an archive, known from its name when it is inserted:
// every lookup passes over the entries.
std::vector<bool>* g_archives = nullptr;
char g_pathResult[System::PATH_BUFFER_SIZE] = {0};

std::vector<std::string>& Directories() {
    if (!g_directories) System::InitializeDirectories();
    return *g_directories;
}

// Whether a relative name stays inside the folder it is looked up in: not absolute, and no
// ".." component takes it above its start ("a/../b" stays, "../b" and "a/../../b" do not).
bool StaysInsideFolder(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return false;
    int depth = 0;
    for (const char* at = name; *at;) {
        const char* end = at;
        while (*end && *end != '/' && *end != '\\') ++end;
        const std::string_view component(at, size_t(end - at));
        if (component == "..") {
            if (--depth < 0) return false;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        at = *end ? end + 1 : end;
    }
    return true;
}

// The search folders' listings, and those of their sub-folders that lookups went through. The
// interface looks up each of its images in a look's sub-folder of every search folder, and
// most folders lack it: one status of a folder that is kept here stands in for opening the
// missing file and reading the folders above it. A listing is kept while the folder shows the
// version it had when the listing was read (Platform::FolderVersion: its identity and its
// modification and change times), and only when that version was settled, so that any later
// change (a file added, removed or renamed) shows in the folder's version. A folder changed
// more recently is looked in as before, at every lookup.
constexpr size_t MAX_LISTINGS = 256;

struct FolderListing {
    Platform::FolderVersion version;
    std::unordered_set<std::string> names;
    // The names by their ASCII lower case, each with its smallest spelling, as the case-blind
    // lookup picks it where the spelling asked for is missing.
    std::unordered_map<std::string, std::string> spellings;
};

std::mutex g_listingsLock;
std::unordered_map<std::string, FolderListing>* g_listings = nullptr;

// The kept listing of an absolute folder (spelled with a trailing '/', so that only a folder
// answers), read now if it has none; null when there is no such folder or it changed too
// recently to be kept.
const FolderListing* ListingOf(const std::string& folder) {
    Platform::FolderVersion version;
    if (!Platform::QueryFolderVersion(folder, version)) return nullptr;
    if (!g_listings) g_listings = new std::unordered_map<std::string, FolderListing>();
    const auto kept = g_listings->find(folder);
    if (kept != g_listings->end()) {
        if (kept->second.version == version) return &kept->second;
        g_listings->erase(kept);
    }
    if (!version.settled) return nullptr;
    std::vector<Platform::DirectoryEntry> entries;
    if (!Platform::ListFolder(folder, entries)) return nullptr;
    if (g_listings->size() >= MAX_LISTINGS) g_listings->clear();
    FolderListing& listing = (*g_listings)[folder];
    listing.version = version;
    for (const Platform::DirectoryEntry& entry : entries) {
        listing.names.insert(entry.name);
        std::string& best = listing.spellings[LowerCase(entry.name)];
        if (best.empty() || best > entry.name) best = entry.name;
    }
    return &listing;
}

// Whether a name is found through the kept listings alone. Only names of plain components
// ("a/b": no backslash, ".", ".." or empty component) in an absolute folder spelled without
// "//" are looked up so, since the case-blind lookup then spells the path it finds as the
// folder followed by the components' spellings.
enum class Listed {
    MISSING,
    FOUND,
    UNKNOWN
};

Listed FindListed(const std::string& entry, const char* name, std::string& path) {
    if (entry.empty() || entry[0] != '/' || entry.back() != '/' ||
        entry.find("//") != std::string::npos || std::strchr(name, '\\'))
        return Listed::UNKNOWN;
    std::lock_guard<std::mutex> lock(g_listingsLock);
    path = entry;
    for (const char* at = name;;) {
        const char* end = std::strchr(at, '/');
        const std::string_view component(at, end ? size_t(end - at) : std::strlen(at));
        if (component.empty() || component == "." || component == "..") return Listed::UNKNOWN;
        const FolderListing* listing = ListingOf(path);
        if (!listing) return Listed::UNKNOWN;
        const std::string spelled(component);
        if (listing->names.count(spelled)) {
            path += spelled;
        } else {
            const auto found = listing->spellings.find(LowerCase(std::string(component)));
            if (found == listing->spellings.end()) return Listed::MISSING;
            path += found->second;
        }
        if (!end) return Listed::FOUND;
        path += '/';
        at = end + 1;
    }
}

}  // namespace

void System::InitializeDirectories() {
    delete g_directories;
    delete g_archives;
    g_directories = new std::vector<std::string>();
    g_archives = new std::vector<bool>();
    DetectOSVersion();
}

void System::TerminateDirectories() {
    delete g_directories;
    delete g_archives;
    g_directories = nullptr;
    g_archives = nullptr;
    std::lock_guard<std::mutex> lock(g_listingsLock);
    delete g_listings;
    g_listings = nullptr;
}

int System::GetDirectoryQuantity() { return static_cast<int>(Directories().size()); }

const char* System::GetDirectory(int index) {
    const std::vector<std::string>& list = Directories();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)].c_str();
}

int System::GetDirectoryIndex(const char* folder) {
    const std::vector<std::string>& list = Directories();
    const std::string n = NormalizePath(folder, true);
    const auto it = std::find(list.begin(), list.end(), n);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool System::InsertDirectory(const char* folder) {
    std::vector<std::string>& list = Directories();
    if (!folder) return false;
    const std::string n = NormalizePath(folder, true);
    if (std::find(list.begin(), list.end(), n) != list.end()) return false;
    list.insert(list.begin(), n);
    g_archives->insert(g_archives->begin(), IsArchivePath(n));
    return true;
}

bool System::RemoveDirectory(const char* folder) {
    std::vector<std::string>& list = Directories();
    if (!folder) return false;
    const auto it = std::find(list.begin(), list.end(), NormalizePath(folder, true));
    if (it == list.end()) return false;
    g_archives->erase(g_archives->begin() + (it - list.begin()));
    list.erase(it);
    return true;
}

void System::RemoveDirectoriesStartingWith(const char* prefix, TokenList& removed) {
    removed.clear();
    if (!prefix || !g_directories) return;
    const size_t n = std::strlen(prefix);
    for (const std::string& entry : *g_directories)
        if (entry.compare(0, n, prefix) == 0) removed.push_back(entry);
    for (const std::string& entry : removed) RemoveDirectory(entry.c_str());
}

const char* System::GetPath(const char* name, int mode) {
    const std::vector<std::string>& list = Directories();
    if (!name || list.empty()) return nullptr;
    const size_t nameLength = std::strlen(name);
    for (size_t index = 0; index < list.size(); ++index) {
        const std::string& entry = list[index];
        if ((*g_archives)[index]) {
            // Archives are read-only.
            if (mode != SM_READ) continue;
            g_pathResult[0] = '\0';
            const std::string candidate = entry + name;
            // A candidate that does not fit the result buffer cannot be returned: the
            // entry is passed over.
            if (candidate.size() < PATH_BUFFER_SIZE && FileExists(candidate)) {
                Strcpy(g_pathResult, PATH_BUFFER_SIZE, candidate.c_str());
                return g_pathResult;
            }
            continue;
        }
        // A folder too long for the result (the folder of a scene with a long path) is passed
        // over: the files of the other folders are still found.
        if (entry.size() + nameLength + 1 > PATH_BUFFER_SIZE) continue;
        if (mode == SM_READ) {
            std::string listed;
            const Listed found = FindListed(entry, name, listed);
            if (found == Listed::MISSING) continue;
            if (found == Listed::FOUND) {
                // Opened as the lookup below would open it: a file that cannot be read is
                // passed over. One that is gone already is looked for as below.
                if (FILE* file = Platform::OpenFileAsSpelled(listed, "r")) {
                    Fclose(file);
                    Strcpy(g_pathResult, PATH_BUFFER_SIZE, listed.c_str());
                    return g_pathResult;
                }
                if (errno != ENOENT && errno != ENOTDIR) continue;
            }
        }
        const std::string candidate = entry + name;
        // Writing probes with "ab": the file is created when missing and an existing one
        // is never truncated by the probe.
        const char* openMode = mode == SM_READ ? "r" : mode == SM_WRITE ? "ab" : "r+";
        FILE* file = Platform::OpenFileAsSpelled(candidate, openMode);
        std::string found = candidate;
        // Scenes made where file names ignore case name their files in any case: a name
        // that is missing as spelled is matched ignoring case, and the spelling that exists
        // is returned. Never for a name that climbs out of the folder, which would reach
        // further ignoring case than its own spelling does.
        if (!file && (errno == ENOENT || errno == ENOTDIR) && StaysInsideFolder(name)) {
            if (mode == SM_WRITE) {
                file = Platform::OpenFile(candidate, openMode);
            } else {
                const std::string resolved = Platform::ResolveCase(candidate);
                if (!resolved.empty() && resolved.size() < PATH_BUFFER_SIZE) {
                    file = Platform::OpenFileAsSpelled(resolved, openMode);
                    found = resolved;
                }
            }
        }
        if (!file) continue;
        Fclose(file);
        Strcpy(g_pathResult, PATH_BUFFER_SIZE, found.c_str());
        return g_pathResult;
    }
    return nullptr;
}

}  // namespace QOR
