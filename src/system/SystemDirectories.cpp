// The search directories: one process-wide ordered list of folders and archives in which
// files are found by name. Entries are normalized with a trailing '/', unique under exact
// comparison, and the most recently inserted entry is searched first.
#include "system/System.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace QOR {

namespace {

std::vector<std::string>* g_directories = nullptr;
char g_pathResult[System::PATH_BUFFER_SIZE] = {0};

std::vector<std::string>& Directories() {
    if (!g_directories) System::InitializeDirectories();
    return *g_directories;
}

}  // namespace

void System::InitializeDirectories() {
    delete g_directories;
    g_directories = new std::vector<std::string>();
    DetectOSVersion();
}

void System::TerminateDirectories() {
    delete g_directories;
    g_directories = nullptr;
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
    return true;
}

bool System::RemoveDirectory(const char* folder) {
    std::vector<std::string>& list = Directories();
    if (!folder) return false;
    const auto it = std::find(list.begin(), list.end(), NormalizePath(folder, true));
    if (it == list.end()) return false;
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
    for (const std::string& entry : list) {
        if (IsArchivePath(entry)) {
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
        if (entry.size() + nameLength + 1 > PATH_BUFFER_SIZE) return nullptr;
        const std::string candidate = entry + name;
        // Writing probes with "ab": the file is created when missing and an existing one
        // is never truncated by the probe.
        const char* openMode = mode == SM_READ ? "r" : mode == SM_WRITE ? "ab" : "r+";
        FILE* file = Fopen(candidate.c_str(), openMode);
        if (!file) continue;
        Fclose(file);
        // When the file was found under another spelling, return the spelling that exists.
        std::string found = candidate;
        if (mode != SM_WRITE) {
            const std::string local = Platform::LocalPath(candidate);
            const std::string resolved = Platform::ResolveCase(local);
            if (!resolved.empty() && resolved != local && resolved.size() < PATH_BUFFER_SIZE)
                found = resolved;
        }
        Strcpy(g_pathResult, PATH_BUFFER_SIZE, found.c_str());
        return g_pathResult;
    }
    return nullptr;
}

}  // namespace QOR
