/*
 * Reads a folder's matching names into memory at once and then steps through them by index. Open
 * splits the path into folder and pattern, fills the Listing and sets its valid flag, on which the
 * entry queries and Next depend; before a successful Open they answer with an empty text or false.
 * Changes on disk after Open do not show in the names, though IsEntryFolder asks the disk anew.
 */
#include "fbx/core/KFbxFolder.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSystemPath.h"

namespace QOR::Fbx {

// The returned names point into text, which GetEntryName and GetEntryExtension both overwrite.
// While valid is set, entries is not empty and current is a position inside it.
struct KFbxFolder::Listing {
    std::string folder;
    std::vector<std::string> entries;
    size_t current = 0;
    bool valid = false;
    std::string text;
};

namespace {

// Entries of folder that match pattern ("*.*" matches every name), sorted with "." and ".."
// first; false when the folder cannot be listed.
bool ListEntries(const std::string& folder, const std::string& pattern,
                 std::vector<std::string>& entries) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    const bool every = pattern == "*.*" || pattern == "*";
    while (const dirent* entry = readdir(dir)) {
        // FNM_CASEFOLD lets "*.fbx" match "A.FBX". The name is copied into the vector because
        // readdir may reuse its record on the next call.
        if (every || fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) == 0)
            entries.push_back(entry->d_name);
    }
    closedir(dir);
    // readdir promises no order, so the names are ranked: 0 for ".", 1 for "..", 2 for the rest,
    // and equal ranks compare as text.
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        const int ra = a == "." ? 0 : (a == ".." ? 1 : 2);
        const int rb = b == "." ? 0 : (b == ".." ? 1 : 2);
        return ra != rb ? ra < rb : a < b;
    });
    return true;
}

// The folder and pattern of a listing path.
void SplitPattern(const char* path, std::string& folder, std::string& pattern) {
    std::string text = path ? path : "";
    if (text.find('*') == std::string::npos) text += "/*.*";
    text = SystemPath::ToSystem(text.c_str());
    const size_t slash = text.rfind('/');
    pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    folder = slash == std::string::npos ? std::string(".") : text.substr(0, slash);
    if (folder.empty()) folder.assign(1, '/');
    folder = SystemPath::Existing(folder.c_str());
}

}  // namespace

bool KFbxFolder::Open(const char* path) {
    if (!mListing) mListing = new Listing;
    mListing->entries.clear();
    mListing->current = 0;
    std::string pattern;
    SplitPattern(path, mListing->folder, pattern);
    // An unfiltered folder without files still counts as valid, since "." and ".." are entries; a
    // pattern without a match does not.
    mListing->valid =
        ListEntries(mListing->folder, pattern, mListing->entries) && !mListing->entries.empty();
    return mListing->valid;
}

bool KFbxFolder::CreateAndOpen(const char* path) {
    // The result of mkdir is not looked at: if the folder could not be made, the listing in Open
    // fails and reports it.
    const std::string folder = SystemPath::ToSystem(KFbxPath::Clean(path).GetBuffer());
    if (!folder.empty()) mkdir(folder.c_str(), 0777);
    return Open(path);
}

bool KFbxFolder::Next() {
    if (!mListing || !mListing->valid || mListing->current + 1 >= mListing->entries.size())
        return false;
    ++mListing->current;
    return true;
}

bool KFbxFolder::IsValid() const { return mListing && mListing->valid; }

const char* KFbxFolder::GetEntryName() {
    if (!IsValid()) return "";
    mListing->text = mListing->entries[mListing->current];
    return mListing->text.c_str();
}

const char* KFbxFolder::GetEntryExtension() {
    if (!IsValid()) return "";
    const std::string& name = mListing->entries[mListing->current];
    const size_t dot = name.rfind('.');
    mListing->text = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    return mListing->text.c_str();
}

bool KFbxFolder::IsEntryFolder() const {
    if (!IsValid()) return false;
    struct stat info;
    const std::string path = mListing->folder + "/" + mListing->entries[mListing->current];
    // stat follows symbolic links, so a link to a folder counts as a folder here.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void KFbxFolder::EndListing() {
    if (!mListing) return;
    mListing->entries.clear();
    // The record itself stays for the next Open, which sets current back to 0; Close is what frees
    // it.
    mListing->valid = false;
}

void KFbxFolder::Close() {
    delete mListing;
    mListing = nullptr;
}

void KFbxFolder::RemoveFolder(const char* path) {
    KFbxFolder listing;
    if (!listing.Open(path)) return;
    const std::string folder = listing.mListing->folder;
    for (const std::string& name : listing.mListing->entries) {
        if (name == "." || name == "..") continue;
        const std::string entry = folder + "/" + name;
        struct stat info;
        // lstat looks at the link itself, unlike IsEntryFolder, so a link to a folder is unlinked
        // and its target is left alone.
        if (lstat(entry.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) unlink(entry.c_str());
    }
    // rmdir refuses a folder that still has entries, which is how remaining sub-folders keep their
    // parent.
    rmdir(folder.c_str());
}

}  // namespace QOR::Fbx
