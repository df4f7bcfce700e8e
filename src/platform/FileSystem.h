// File system services over POSIX: opening files by UTF-8 path, status queries with birth
// times, folder listing and creation, copying and the current directory.
//
// Paths may come from files written on Windows: a '\' is read as a separator. Where a
// lookup fails because a component is missing, it is tried once more ignoring the case of
// each component, since stored scenes name their files in any case.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace QOR::Platform {

struct FileStatus {
    bool isDirectory = false;
    bool isRegularFile = false;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970
    int64_t created = 0;   // birth time where the file system keeps one, else `modified`
};

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
    bool isRegularFile = false;
};

// The path with every '\' turned into '/'.
std::string LocalPath(const std::string& path);
// Whether something exists under exactly this spelling (backslashes and case as given).
bool ExistsAsSpelled(const std::string& path);
// The existing path whose components equal those of `path` ignoring case (the exact
// spelling wins where it exists); empty when some component has no match.
std::string ResolveCase(const std::string& path);

// fopen with the C runtime modes ("r", "w", "a", with "+", "b", "t"); only regular files
// open: folders, named pipes, sockets and devices are refused without blocking on them. The
// descriptor is not inherited by spawned programs.
FILE* OpenFile(const std::string& path, const char* mode);
// OpenFile without the retry ignoring case: only the path as spelled opens. A backslash is
// part of a name; a path that does not exist so is tried once more with backslashes read as
// separators (a file to write tries that reading first).
FILE* OpenFileAsSpelled(const std::string& path, const char* mode);
bool QueryStatus(const std::string& path, FileStatus& status);
// The status of an open file (of what its descriptor names now).
bool QueryStatus(FILE* file, FileStatus& status);
// Reads up to size bytes of an open file straight from its descriptor, past the stream's
// own buffering (interrupted reads are resumed); the number of bytes read.
size_t ReadUnbuffered(FILE* file, void* buffer, size_t size);
// All entries of a folder, "." and ".." included, in the order the file system gives them.
bool ListFolder(const std::string& path, std::vector<DirectoryEntry>& entries);

// What a folder's listing depends on: which folder the path names and when its names (or its
// permissions) last changed. A listing read after the version was taken holds while the
// folder shows an equal version, provided the version is settled: the folder was left alone
// long enough that a later change cannot be stamped with the same time.
struct FolderVersion {
    struct Time {
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
    };
    uint64_t device = 0;
    uint64_t inode = 0;
    Time modified;
    Time changed;
    bool settled = false;
    // Whether the versions name the same state of the same folder (settled is not compared).
    bool operator==(const FolderVersion& other) const;
};
// The version of an absolute path that names a folder (links followed); false for a relative
// path, a missing one or one that is no folder.
bool QueryFolderVersion(const std::string& path, FolderVersion& version);
// ListFolder's answer for the path, from a listing kept while the folder shows the same
// version (one status of the folder then stands in for reading it); the kinds of links are
// asked each time. A relative path, or one with a backslash, is listed each time.
bool ListFolderKept(const std::string& path, std::vector<DirectoryEntry>& entries);

std::string CurrentDirectory();
bool ChangeCurrentDirectory(const std::string& path);
bool IsFile(const std::string& path);
bool IsDirectory(const std::string& path);
// True when the folder was created or already existed.
bool MakeDirectory(const std::string& path);
bool MakePath(const std::string& path);
// MakePath for folders only the user may enter: each missing folder is made with no access
// for others. True when the whole path is a folder afterwards.
bool MakePrivatePath(const std::string& path);
// Writes what the stream buffers for an open file and waits until the system has it on disk.
bool SyncFile(FILE* file);
// Copies a file, replacing an existing destination.
bool CopyFile(const std::string& source, const std::string& destination);
bool RemoveFile(const std::string& path);

}  // namespace QOR::Platform
