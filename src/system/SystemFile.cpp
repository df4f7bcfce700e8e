// Whole-file loading and file queries for every kind of path: local paths and "file://"
// addresses, members of archives (through the ArchiveAccess seam) and http or ftp
// addresses (downloaded into memory).
#include "system/System.h"

#include "platform/FileSystem.h"
#include "system/ArchiveAccess.h"

#include <memory>
#include <new>

namespace QOR {

bool System::InflateOnLoad = true;

namespace {

ArchiveAccess* g_archiveAccess = nullptr;

// Splits an archive path into the archive's own path and the member path after it. False
// when no archive reader is installed or the path names no member.
bool ArchiveMember(const std::string& path, std::string& archive, std::string& member) {
    const std::string normalized = System::NormalizePath(path);
    archive = System::GetArchivePath(normalized);
    if (!g_archiveAccess) {
        System::LogFunction("No archive reader is installed to read %s\n", path.c_str());
        return false;
    }
    if (archive.empty() || normalized.size() <= archive.size() + 1) return false;
    member = normalized.substr(archive.size() + 1);
    return true;
}

// Reads a local file with one allocation and one read of its whole size.
bool ReadLocal(const std::string& path, char*& buffer, uint32_t& length) {
    FILE* file = System::Fopen(path.c_str(), "rb");
    if (!file) return false;
    Platform::FileStatus status;
    if (!Platform::QueryStatus(file, status) || !status.isRegularFile || status.size == 0) {
        System::Fclose(file);
        return false;
    }
    if (status.size > UINT32_MAX) {
        System::LogFunction("Cannot load %s: %llu bytes do not fit a 32-bit length\n", path.c_str(),
                            static_cast<unsigned long long>(status.size));
        System::Fclose(file);
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(status.size);
    std::unique_ptr<char[]> data(new (std::nothrow) char[size]);
    if (!data) {
        System::LogFunction("Cannot load %s: out of memory for %u bytes\n", path.c_str(), size);
        System::Fclose(file);
        return false;
    }
    // Straight into the buffer, past the stream's own buffering.
    const size_t got = Platform::ReadUnbuffered(file, data.get(), size);
    System::Fclose(file);
    if (got != size) return false;
    buffer = data.release();
    length = size;
    return true;
}

// ".qorsz", ".qoriz" and the like: the last character is 'z' and the extension names a
// native format.
bool IsCompressedNative(const std::string& path) {
    if (path.empty() || (path.back() != 'z' && path.back() != 'Z')) return false;
    std::string base, extension;
    System::ParseExtension(path, base, extension, true);
    return extension.find(".qor") != std::string::npos;
}

}  // namespace

void System::SetArchiveAccess(ArchiveAccess* access) { g_archiveAccess = access; }

ArchiveAccess* System::GetArchiveAccess() { return g_archiveAccess; }

bool System::LoadFile(const std::string& path, char*& buffer, uint32_t& length) {
    buffer = nullptr;
    length = 0;
    if (path.empty()) return false;

    if (IsArchivePath(path)) {
        std::string archive, member;
        if (!ArchiveMember(path, archive, member)) return false;
        if (g_archiveAccess->ReadMember(archive, member, buffer, length)) return true;
        delete[] buffer;
        buffer = nullptr;
        length = 0;
        return false;
    }

    std::string loadedPath = path;
    if (IsFTP(path)) {
        if (!FetchFtp(path, buffer, length)) return false;
    } else if (IsHTTP(path)) {
        if (!FetchHttp(path, buffer, length)) return false;
    } else {
        StripFileURL(loadedPath);
        if (!ReadLocal(loadedPath, buffer, length)) return false;
    }

    if (InflateOnLoad && IsCompressedNative(loadedPath)) {
        char* inflated = nullptr;
        uint32_t inflatedLength = 0;
        const bool ok = Uncompress(buffer, length, inflated, inflatedLength);
        delete[] buffer;
        buffer = nullptr;
        length = 0;
        if (!ok) {
            LogFunction("Cannot inflate %s\n", path.c_str());
            return false;
        }
        buffer = inflated;
        length = inflatedLength;
    }
    return true;
}

bool System::LoadFileLocal(const char* path, char*& buffer, uint32_t& length) {
    buffer = nullptr;
    length = 0;
    if (!path || !*path) return false;
    FILE* file = Fopen(path, "rb");
    if (!file) return false;
    Platform::FileStatus status;
    if (!Platform::QueryStatus(file, status) || !status.isRegularFile || status.size > UINT32_MAX) {
        Fclose(file);
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(status.size);
    std::unique_ptr<char[]> data(new (std::nothrow) char[size ? size : 1]);
    if (!data) {
        Fclose(file);
        return false;
    }
    const size_t got = size ? std::fread(data.get(), 1, size, file) : 0;
    const bool closed = Fclose(file) == 0;
    if (got != size || !closed) return false;
    buffer = data.release();
    length = size;
    return true;
}

namespace {

bool WriteBytes(const char* path, const char* bytes, uint32_t length, const char* mode) {
    if (!path || !bytes || length == 0) return false;
    FILE* file = System::Fopen(path, mode);
    if (!file) return false;
    const size_t written = std::fwrite(bytes, 1, length, file);
    const bool closed = System::Fclose(file) == 0;
    return written == length && closed;
}

}  // namespace

bool System::WriteNewFile(const char* path, const char* bytes, uint32_t length) {
    return WriteBytes(path, bytes, length, "wb");
}

bool System::AppendToFile(const char* path, const char* bytes, uint32_t length) {
    return WriteBytes(path, bytes, length, "ab");
}

bool System::FileExists(const std::string& path) {
    if (path.empty()) return false;
    const bool archive = IsArchivePath(path);
    if (!IsLocal(path) && !archive) return true;  // addresses are not probed over the network
    if (!archive) {
        // The platform reads the path as spelled first (a backslash may be part of a name),
        // then with backslashes as separators.
        Platform::FileStatus status;
        return Platform::QueryStatus(path, status);
    }
    std::string archivePath, member;
    if (!ArchiveMember(path, archivePath, member)) return false;
    return g_archiveAccess->MemberSize(archivePath, member, nullptr);
}

bool System::ArchivePathExists(const std::string& path) {
    if (!IsArchivePath(path)) return false;
    const std::string n = NormalizePath(path);
    std::string a = GetArchivePath(n);
    if (a == n) {
        if (!IsLocal(a)) return true;
        StripFileURL(a);
        return IsFile(a);
    }
    return FileExists(n);
}

uint64_t System::FileLength(const std::string& path) {
    if (path.empty()) return 0;
    if (IsArchivePath(path)) {
        std::string archive, member;
        uint32_t size = 0;
        if (!ArchiveMember(path, archive, member) ||
            !g_archiveAccess->MemberSize(archive, member, &size))
            return 0;
        return size;
    }
    if (!IsLocal(path)) return 0;
    Platform::FileStatus status;
    return Platform::QueryStatus(path, status) ? status.size : 0;
}

int64_t System::FileTime(const std::string& path, bool changed) {
    if (path.empty() || !IsLocal(path)) return 0;
    const std::string target = IsArchivePath(path) ? GetArchivePath(path) : path;
    Platform::FileStatus status;
    if (!Platform::QueryStatus(target, status)) return 0;
    return changed ? status.created : status.modified;
}

int64_t System::LastFileTime(const std::string& path) {
    const int64_t modified = FileTime(path, false);
    if (modified == 0) return 0;
    const int64_t created = FileTime(path, true);
    return created > modified ? created : modified;
}

int System::ListDirectory(const std::string& folder, TokenList& list) {
    // The folder is read directly; the process's current directory is left alone.
    std::vector<Platform::DirectoryEntry> entries;
    if (!Platform::ListFolder(folder, entries)) return 0;
    for (const Platform::DirectoryEntry& entry : entries) {
        // A hidden file is a regular file whose name starts with '.'; hidden folders and
        // the entries "." and ".." are listed.
        if (entry.isRegularFile && !entry.name.empty() && entry.name[0] == '.') continue;
        list.push_back(entry.name);
    }
    return static_cast<int>(list.size());
}

}  // namespace QOR
