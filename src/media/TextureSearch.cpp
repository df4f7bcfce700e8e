#include "media/TextureSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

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

bool IsFile(const fs::path& path) { return IsFile(path.native()); }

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

// The file in folder that leaf names: itself, the same name in another case, or a name leaf
// begins with that has at most two more characters after a dot in leaf. The folder is read
// once; its names are compared in place with the lower-cased leaf.
std::string FindInFolder(const fs::path& place, const std::string& leaf) {
    if (leaf.empty() || leaf == "." || leaf == "..") return std::string();
    const std::string& folder = place.native();
    std::string exact = Joined(folder, leaf.data(), leaf.size());
    if (IsFile(exact)) return exact;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::string();
    const std::string wanted = LowerCase(leaf);
    const bool cuttable = leaf.find('.') != std::string::npos;
    std::string completed;
    int seen = 0;
    while (seen < MAX_FOLDER_ENTRIES) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        ++seen;
        const size_t length = std::strlen(name);
        if (length < wanted.size() || length > wanted.size() + 2 ||
            !BeginsWithLower(name, length, wanted))
            continue;
        if (length == wanted.size()) {
            std::string path = Joined(folder, name, length);
            if (IsFile(path)) {
                ::closedir(dir);
                return path;
            }
        } else if (cuttable && completed.empty()) {
            std::string path = Joined(folder, name, length);
            if (IsFile(path)) completed = std::move(path);
        }
    }
    ::closedir(dir);
    return completed;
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

std::string Locate(const std::string& name, const std::string& sceneFolder) {
    if (name.empty()) return std::string();
    if (System::IsArchivePath(sceneFolder)) return LocateInArchive(name, sceneFolder);
    fs::path folder =
        sceneFolder.empty() ? fs::path(".") : fs::path(sceneFolder).lexically_normal();
    if (folder.filename().empty() && folder.has_parent_path()) folder = folder.parent_path();
    // A path of another machine is not looked up on this one as it stands; one from the root
    // of the drive is looked up from the scene's folder.
    std::string plain = FromSceneFolder(name);
    const bool fromRoot = plain != name;
    std::replace(plain.begin(), plain.end(), '\\', '/');
    const fs::path given(plain);
    if (!IsForeignPath(name) || fromRoot) {
        const fs::path direct = (given.is_absolute() ? given : folder / given).lexically_normal();
        if (IsFile(direct)) return direct.string();
    }

    const std::vector<std::string> parts = PathParts(name);
    if (parts.empty()) return std::string();
    fs::path base = folder;
    for (int up = 0; up <= FOLDERS_UP; ++up) {
        for (size_t count = 1; count <= std::min(parts.size(), MAX_TAIL_PARTS); ++count) {
            fs::path place = base;
            bool leaves = false;
            for (size_t i = parts.size() - count; i + 1 < parts.size(); ++i) {
                if (parts[i] == "..") leaves = true;
                if (parts[i] != ".") place /= parts[i];
            }
            if (leaves) continue;
            const std::string found = FindInFolder(place, parts.back());
            if (!found.empty()) return found;
        }
        if (!base.has_parent_path() || base.parent_path() == base) break;
        base = base.parent_path();
    }
    return std::string();
}

}  // namespace QOR::TextureSearch
