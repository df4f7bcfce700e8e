/*
 * Works on path texts and on the files they name. The text helpers classify how a path starts,
 * split it at either kind of slash and rebuild it with backslashes; the relative-path code turns
 * the result back to forward slashes and compares two folders part by part. The file helpers
 * translate their path through SystemPath before a system call. Nothing is kept between calls
 * except the counter behind temporary names.
 */
#include "fbx/core/KFbxPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxSystemPath.h"
#include "fbx/core/KFile.h"

namespace QOR::Fbx {

namespace {

template <typename Char> bool IsSeparator(Char c) { return c == Char('/') || c == Char('\\'); }

// How a path starts: a drive (a colon in its first part), a network root (two slashes or two
// backslashes; with wide paths only two backslashes), a root separator, or nothing. A slash
// and a backslash together are no network root: they start at the root.
enum class Start {
    Relative,
    Drive,
    Network,
    Root
};

template <typename Char> Start Classify(const std::basic_string<Char>& path, bool wide) {
    if (path.empty()) return Start::Relative;
    // Tested before the single separator, since "//srv/x" also begins with one and would otherwise
    // pass for a root path.
    if (path.size() >= 2 && path[0] == path[1] &&
        (wide ? path[0] == Char('\\') : IsSeparator(path[0])))
        return Start::Network;
    if (IsSeparator(path[0])) return Start::Root;
    // The colon may stand anywhere in the first part, so "C:file" counts as a drive path, while
    // "a/b:c" is relative because the scan stops at the first separator.
    for (Char c : path) {
        if (IsSeparator(c)) break;
        if (c == Char(':')) return Start::Drive;
    }
    return Start::Relative;
}

// The parts between the separators, viewed in the path, which outlives them.
template <typename Char>
std::vector<std::basic_string_view<Char>> SplitParts(const std::basic_string<Char>& path) {
    std::vector<std::basic_string_view<Char>> parts;
    // A path has at most one part more than it has separators, so the vector does not grow in the
    // loop.
    parts.reserve(size_t(std::count_if(path.begin(), path.end(), IsSeparator<Char>)) + 1);
    for (size_t at = 0; at < path.size();) {
        size_t end = at;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        // Neighbouring and trailing separators enclose nothing and give no part: "a//b/" yields
        // "a" and "b".
        if (end > at) parts.emplace_back(path.data() + at, end - at);
        at = end + 1;
    }
    return parts;
}

// The normalisation behind Clean and CleanWide. The parts are viewed in the path itself: a
// path is cleaned for every texture a file names, and a string per part cost more than the
// walk.
template <typename Char>
std::basic_string<Char> Normalise(const std::basic_string<Char>& path, bool wide) {
    using String = std::basic_string<Char>;
    using View = std::basic_string_view<Char>;
    const auto isDot = [](View part) { return part.size() == 1 && part[0] == Char('.'); };
    const auto isDotDot = [](View part) {
        return part.size() == 2 && part[0] == Char('.') && part[1] == Char('.');
    };
    const Start start = Classify(path, wide);
    const std::vector<View> parts = SplitParts(path);
    View drive;
    bool hasDrive = false;
    size_t first = 0;
    if (start == Start::Drive && wide && !parts.empty()) {
        drive = parts[0];  // taken before "." parts are dropped
        hasDrive = true;
        first = 1;
    }
    std::vector<View> kept;
    kept.reserve(parts.size());
    // ".." parts that found no earlier part to fold. A relative path keeps them in front; in an
    // absolute path they mean a climb above the root.
    std::vector<View> leading;
    for (size_t i = first; i < parts.size(); ++i) {
        if (isDot(parts[i])) continue;
        // The narrow form takes its drive here. It is not put into kept, so a later ".." cannot
        // fold it away.
        if (start == Start::Drive && !wide && !hasDrive) {
            drive = parts[i];
            hasDrive = true;
            continue;
        }
        if (isDotDot(parts[i])) {
            // Each ".." removes the nearest part still kept. For "a/b/../../../c" the first two
            // remove b and a, the third goes to leading, and the result is "..\c".
            if (!kept.empty())
                kept.pop_back();
            else
                leading.push_back(parts[i]);
        } else {
            kept.push_back(parts[i]);
        }
    }
    String result;
    result.reserve(path.size() + 2);
    if (start != Start::Relative) {
        // "/a/../.." folds a away and has one ".." left over, so it ends here as the empty text.
        if (!leading.empty()) return String();
        if (start == Start::Drive) {
            result.append(drive);
            result += Char('\\');
        } else if (start == Start::Network) {
            result.append(2, Char('\\'));
        } else {
            result += Char('\\');
        }
        // Returns before the last separator is popped, because a bare root needs it: "C:/." gives
        // "C:\" and "/" gives "\".
        if (kept.empty()) return result;
    }
    for (const View part : leading) {
        result.append(part);
        result += Char('\\');
    }
    for (const View part : kept) {
        result.append(part);
        result += Char('\\');
    }
    // Every part was written with a separator after it, so one is too many. The result is empty
    // for "", "." and "a/..", where there is nothing to pop.
    if (!result.empty()) result.pop_back();
    return result;
}

std::string Text(const char* text) { return text ? text : ""; }

// npos is the largest size_t, so std::max alone would prefer a missing separator to a found one;
// hence the two tests first.
size_t LastSeparator(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t backslash = path.rfind('\\');
    if (slash == std::string::npos) return backslash;
    if (backslash == std::string::npos) return slash;
    return std::max(slash, backslash);
}

// Position of the extension's dot; npos when the file name has none.
size_t ExtensionDot(const std::string& path) {
    // A dot before the last separator belongs to a folder: "dir.d/file" has no extension. A dot
    // that starts the file name does count.
    const size_t dot = path.rfind('.');
    const size_t separator = LastSeparator(path);
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return std::string::npos;
    return dot;
}

std::string WorkingDirectory() {
    std::vector<char> buffer(4096);
    // The buffer doubles only while getcwd reports that it is too small. The last size tried is 2
    // MB; any other error, or a longer path, gives the empty text.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// An absolute path with '/' separators, "." and ".." folded.
std::string Resolve(const std::string& path) {
    // Normalise writes backslashes, so they are turned back at the end. An empty path resolves to
    // the working directory itself, and a path that climbs above its root to the empty text.
    const std::string full =
        KFbxPath::IsRelative(path.c_str()) ? WorkingDirectory() + "/" + path : path;
    std::string clean = Normalise(full, false);
    for (char& c : clean)
        if (c == '\\') c = '/';
    return clean;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& systemPath) {
    struct stat info;
    return stat(systemPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SameParts(std::string_view a, std::string_view b, bool ignoreCase) {
    // The lengths are compared first because the views are not terminated and strncasecmp needs
    // one length that holds for both.
    if (a.size() != b.size()) return false;
    return ignoreCase ? strncasecmp(a.data(), b.data(), a.size()) == 0 : a == b;
}

}  // namespace

KString KFbxPath::Bind(const char* folder, const char* name) {
    // Only a relative name is joined: "a/b" and "c.png" give "a/b/c.png". A null name does not
    // count as relative and takes the same way out as an absolute one.
    const std::string base = Text(folder);
    if (!IsRelative(name) || base.empty()) return KString(name);
    std::string result = base;
    if (!IsSeparator(result.back())) result += '/';
    return KString((result + Text(name)).c_str());
}

KString KFbxPath::BindAndClean(const char* folder, const char* name) {
    // The text returned by Bind lives to the end of this expression, so its buffer stays valid
    // while Clean reads it.
    return Clean(Bind(folder, name).GetBuffer());
}

KString KFbxPath::Clean(const char* path) { return KString(Normalise(Text(path), false).c_str()); }

void KFbxPath::CleanWide(char16_t* path) {
    if (!path) return;
    const std::u16string clean = Normalise(std::u16string(path), true);
    // The result is never longer than the input.
    std::memcpy(path, clean.c_str(), (clean.size() + 1) * sizeof(char16_t));
}

KString KFbxPath::GetFullPath(const char* path) {
    if (!path || !IsRelative(path)) return Clean(path);
    std::string full = WorkingDirectory();
    // A separator is added only when missing: with the working directory "/" a second one would
    // make the result a network path. When the directory cannot be read, the path is taken from
    // the root.
    if (full.empty() || !IsSeparator(full.back())) full += '\\';
    return Clean((full + path).c_str());
}

KString KFbxPath::GetFileName(const char* path, bool keepExtension) {
    const std::string text = Text(path);
    const size_t separator = LastSeparator(text);
    std::string name = separator == std::string::npos ? text : text.substr(separator + 1);
    if (!keepExtension) {
        // Searched in the name alone, so a dot in a folder name is left in peace. A name whose
        // only dot comes first becomes empty.
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) name.erase(dot);
    }
    return KString(name.c_str());
}

KString KFbxPath::GetExtension(const char* path) {
    const std::string text = Text(path);
    const size_t dot = ExtensionDot(text);
    // A path ending in a dot gives the empty text too, so the result does not tell "name." from
    // "name".
    return dot == std::string::npos ? KString() : KString(text.c_str() + dot + 1);
}

bool KFbxPath::HasExtension(const char* path, const char* extension) {
    // The extension is compared without its dot and without regard to case: "A.PNG" matches "png"
    // but not ".png".
    return GetExtension(path).CompareNoCase(extension) == 0;
}

KString KFbxPath::ChangeExtension(const char* path, const char* extension) {
    std::string text = Text(path);
    const size_t dot = ExtensionDot(text);
    if (dot != std::string::npos) text.erase(dot);
    // The caller supplies the dot: "a.fbx" becomes "a.txt" with ".txt" but "atxt" with "txt". A
    // null extension just removes the old one.
    return KString((text + Text(extension)).c_str());
}

KString KFbxPath::GetFolderName(const char* path) {
    const std::string text = Text(path);
    // A backslash is looked for only when there is no '/', so "a/b\c.png" is cut to "a", whereas
    // GetFileName cuts the same path at the later separator.
    size_t cut = text.rfind('/');
    if (cut == std::string::npos) cut = text.rfind('\\');
    return cut == std::string::npos ? KString() : KString(text.c_str(), cut);
}

KString KFbxPath::RemoveLastPart(const char* path) {
    const std::string text = Text(path);
    if (text.find_first_of("/\\") == std::string::npos) return KString(path);
    return GetFolderName(path);
}

KString KFbxPath::GetRoot(const char* path) {
    const std::string text = Text(path);
    switch (Classify(text, false)) {
        case Start::Drive: {
            // The root ends at the last colon of the first part. For "c:dir\x" that part is
            // "c:dir", the colon is at 1, two characters are kept and the result is "C:".
            const size_t end = text.find_first_of("/\\");
            const std::string first = text.substr(0, end);
            return KString(first.c_str(), first.rfind(':') + 1).Upper();
        }
        case Start::Network: {
            if (text.size() < 3) return KString();
            // The fourth separator ends the root: in "//srv/shr/x" it is at 9, which leaves
            // "//SRV/SHR". With exactly three the whole text is the root; with two there is a
            // server but no share, and the result is empty.
            int separators = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                if (IsSeparator(text[i]) && ++separators == 4)
                    return KString(text.c_str(), i).Upper();
            }
            return separators == 3 ? KString(text.c_str()).Upper() : KString();
        }
        case Start::Root:
            return KString(text.c_str(), 1);
        default:
            return KString();
    }
}

bool KFbxPath::IsRelative(const char* path) {
    if (!path) return false;
    return Classify(std::string(path), false) == Start::Relative;
}

KString KFbxPath::GetRelativePath(const char* base, const char* target) {
    // The folder of a path, absolute with '/' separators (the working directory when the path
    // names no folder), and its file name.
    auto split = [](const std::string& path, std::string& folder, std::string& name) {
        const size_t separator = LastSeparator(path);
        name = separator == std::string::npos ? path : path.substr(separator + 1);
        // The folder text must not be empty when it is resolved, because Resolve takes an empty
        // path for the working directory. That is meant for a bare name but not for a file
        // directly below the root.
        if (separator == std::string::npos)
            folder = Resolve(WorkingDirectory());
        else if (separator == 0)
            folder.assign(1, '/');
        else
            folder = Resolve(path.substr(0, separator));
    };
    // The last part of base is taken for a file name: "/a/b" counts from "/a", and only "/a/b/"
    // counts from "/a/b".
    std::string fromFolder, fromName, toFolder, toName;
    split(Text(base), fromFolder, fromName);
    split(Text(target), toFolder, toName);
    const KString fromRoot = GetRoot(fromFolder.c_str());
    const KString toRoot = GetRoot(toFolder.c_str());
    // No chain of ".." leads from one root to another. GetRoot upper-cases drives and shares, so
    // "c:" and "C:" agree here.
    if (fromRoot != toRoot) return KString(Resolve(Text(target)).c_str());
    // Drive and network paths come from files made where letter case does not matter.
    const bool ignoreCase = Classify(fromFolder, false) != Start::Root;
    // Only the length of the root is used, so its upper-casing does no harm. The roots are cut
    // before the split because the parts are views into these two strings.
    fromFolder.erase(0, std::min(fromFolder.size(), fromRoot.GetLen()));
    toFolder.erase(0, std::min(toFolder.size(), toRoot.GetLen()));
    const std::vector<std::string_view> fromParts = SplitParts(fromFolder);
    const std::vector<std::string_view> toParts = SplitParts(toFolder);
    size_t common = 0;
    while (common < fromParts.size() && common < toParts.size() &&
           SameParts(fromParts[common], toParts[common], ignoreCase))
        ++common;
    std::string result;
    // One step up for each folder of base that is not shared. From "/a/b/c/s.fbx" to "/a/d/x.png"
    // only a is common, so the result is "../../d/x.png".
    for (size_t i = common; i < fromParts.size(); ++i) result += "../";
    for (size_t i = common; i < toParts.size(); ++i) {
        result.append(toParts[i]);
        result += '/';
    }
    return KString((result + toName).c_str());
}

KString KFbxPath::GetRelativeFilePath(const char* base, const char* target) {
    const KString folderName = GetFolderName(target);
    const std::string folder =
        (folderName.IsEmpty() ? WorkingDirectory() : std::string(folderName.GetBuffer())) + "/";
    // The folder ends with "/", so GetRelativePath sees no file name and returns the way to the
    // folder alone. For a target beside base that is empty, and Bind then returns the bare name.
    const KString relative = GetRelativePath(base, folder.c_str());
    return BindAndClean(relative.GetBuffer(), GetFileName(target, true).GetBuffer());
}

KString KFbxPath::GetWorkingDirectory() { return KString(WorkingDirectory().c_str()); }

KString KFbxPath::GetTempName(const char* folder, const char* prefix) {
    // Shared by all threads, so calls running at the same time get different numbers.
    static std::atomic<unsigned> serial{0};
    std::string directory = Text(folder);
    if (directory.empty()) directory = GetTempFolder().GetBuffer();
    // The text is not empty here, as back() requires: an empty folder was replaced by the
    // temporary one, which ends with a separator.
    if (!IsSeparator(directory.back())) directory += '/';
    const auto stamp = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (;;) {
        const std::string name = directory + Text(prefix) + std::to_string(getpid()) + "_" +
                                 std::to_string(serial++) + "_" +
                                 std::to_string(stamp % 1000000007u);
        struct stat info;
        // lstat does not follow links, so a dangling link counts as a name in use. The file itself
        // is not created here, and a folder that does not exist also yields a name.
        if (lstat(SystemPath::ToSystem(name.c_str()).c_str(), &info) != 0)
            return KString(name.c_str());
    }
}

KString KFbxPath::GetTempFolder() {
    // TMPDIR counts only when it names an existing folder; unset, empty or stale it gives way to
    // "/tmp".
    const char* environment = std::getenv("TMPDIR");
    std::string folder =
        (environment && *environment && IsFolder(environment)) ? environment : "/tmp";
    if (!IsSeparator(folder.back())) folder += '/';
    return KString(folder.c_str());
}

bool KFbxPath::FileExists(const char* path) {
    if (!path || !*path) return false;
    bool folder = false;
    SystemPath::Existing(path, folder);
    // Folders are ruled out first, so that a directory which opens for reading is not reported as
    // a file.
    if (folder) return false;
    KFile file;
    // To exist means to open for reading here: a file that may not be read counts as missing.
    return file.Open(path, "rb") && file.Close();
}

bool KFbxPath::FolderExists(const char* path) {
    if (!path) return false;
    if (!*path) return true;
    bool folder = false;
    SystemPath::Existing(path, folder);
    return folder;
}

bool KFbxPath::CopyFile(const char* destination, const char* source) {
    constexpr size_t BLOCK = 1048576;
    KFile in;
    if (!in.Open(source, "rb")) return false;
    KFile out;
    if (!out.Open(destination, "wb")) return false;
    void* buffer = KFbxMalloc(BLOCK);
    if (!buffer) return false;
    // Stays false for an empty source, for which the copy reports false although the destination
    // has been created.
    bool copied = false;
    bool ok = true;
    for (;;) {
        const size_t read = in.Read(buffer, BLOCK);
        if (read == 0) break;
        copied = true;
        if (out.Write(buffer, read) != read) {
            ok = false;
            break;
        }
    }
    KFbxFree(buffer);
    // Close stands on the left so that it runs after a failed write as well, and its own failure
    // makes the copy fail.
    ok = out.Close() && ok;
    return copied && ok;
}

bool KFbxPath::CreateFolders(const char* path) {
    const std::string text = Text(path);
    if (text.empty()) return false;
    const Start start = Classify(text, false);
    if (start == Start::Drive) return false;
    std::string full = SystemPath::ToSystem(text.c_str());
    if (start == Start::Relative) full = WorkingDirectory() + "/" + full;
    const size_t last = full.rfind('/');
    const std::string folder = full.substr(0, last);
    // An empty folder text means that the file lies directly below the root, where nothing has to
    // be made.
    if (folder.empty() || IsFolder(folder)) return true;
    // Walks the prefixes from the top down. In "/a/b/c.txt" the last separator is at 4, so "/a"
    // and "/a/b" are made and the file name is left out. Starting at 1 skips the root.
    for (size_t at = full.find('/', 1); at != std::string::npos && at <= last;
         at = full.find('/', at + 1)) {
        const std::string prefix = full.substr(0, at);
        if (IsFolder(prefix)) continue;
        // Another process may make the folder between the test and mkdir, so a failed mkdir is
        // accepted when the folder is there now.
        if (mkdir(prefix.c_str(), 0777) != 0 && !IsFolder(prefix)) return false;
    }
    return IsFolder(folder);
}

bool KFbxPath::RemoveFolder(const char* path, bool recursive) {
    const std::string folder = SystemPath::Existing(path);
    if (DIR* dir = opendir(folder.c_str())) {
        // The names are collected and the directory closed before anything is deleted, so the
        // reading is not disturbed and the recursion does not hold a directory open on each level.
        std::vector<std::string> entries;
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
                entries.push_back(entry->d_name);
        }
        closedir(dir);
        for (const std::string& name : entries) {
            const std::string entryPath = folder + "/" + name;
            struct stat info;
            // lstat makes a link to a folder look like a link: it is unlinked below, and the
            // folder it leads to keeps its files.
            if (lstat(entryPath.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                // Without recursive a sub-folder stays, and the final rmdir then fails because the
                // folder is not empty.
                if (recursive) RemoveFolder(entryPath.c_str(), true);
            } else {
                unlink(entryPath.c_str());
            }
        }
    }
    return rmdir(folder.c_str()) == 0;
}

int KFbxPath::RemoveFile(const char* path) {
    if (!path || !*path) return -1;
    return unlink(SystemPath::Existing(path).c_str()) == 0 ? 0 : -1;
}

uint64_t KFbxPath::GetFileSize(const char* path) {
    struct stat info;
    // An empty file gives 0 as well, so 0 alone does not prove a failure.
    if (!path || stat(SystemPath::Existing(path).c_str(), &info) != 0) return 0;
    return uint64_t(info.st_size);
}

int64_t KFbxPath::GetFileTime(const char* path) {
    struct stat info;
    if (!path || stat(SystemPath::Existing(path).c_str(), &info) != 0) return 0;
    return int64_t(info.st_mtime);
}

bool KFbxPath::SetFileTime(const char* path, int64_t time) {
    if (!path) return false;
    // Access and modification get the same whole second, with no nanoseconds.
    const struct timespec times[2] = {{time_t(time), 0}, {time_t(time), 0}};
    return utimensat(AT_FDCWD, SystemPath::Existing(path).c_str(), times, 0) == 0;
}

}  // namespace QOR::Fbx
