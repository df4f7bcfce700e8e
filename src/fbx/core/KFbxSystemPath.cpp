#include "fbx/core/KFbxSystemPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace QOR::Fbx::SystemPath {

namespace {

bool Exists(const std::string& path, struct stat* status = nullptr) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), status ? status : &info) == 0;
}

// The entry of folder whose name equals name ignoring ASCII case; "" when none.
std::string MatchIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::string();
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The path with each part that is missing as spelled replaced by its match ignoring case;
// the path itself when it exists or some part has no match. missing: the path is known not
// to exist as spelled.
std::string Resolve(const std::string& path, bool missing = false) {
    if (path.empty() || (!missing && Exists(path))) return path;
    // Most names looked up are missing from a folder that exists as spelled (a media or data
    // folder beside a file): a listing of that folder alone decides, as the walk below would.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        const std::string last = path.substr(slash + 1);
        const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (!last.empty() && last != "." && last != ".." && Exists(folder)) {
            const std::string match = MatchIgnoringCase(folder, last);
            return match.empty() ? path : path.substr(0, slash + 1) + match;
        }
    }
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t end = path.find('/', at);
        parts.push_back(path.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    const bool absolute = path[0] == '/';
    std::string resolved;
    for (size_t i = absolute ? 1 : 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const std::string prefix = (i == 0) ? std::string() : resolved + "/";
        const std::string candidate = prefix + part;
        if (part.empty() || part == "." || part == ".." || Exists(candidate)) {
            resolved = candidate;
            continue;
        }
        const std::string folder = (i == 0) ? "." : (resolved.empty() ? "/" : resolved);
        const std::string match = MatchIgnoringCase(folder, part);
        if (match.empty()) return path;
        resolved = prefix + match;
    }
    return resolved;
}

}  // namespace

std::string ToSystem(const char* path) {
    std::string result(path ? path : "");
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

std::string Existing(const char* path) {
    bool folder = false;
    return Existing(path, folder);
}

std::string Existing(const char* path, bool& folder) {
    folder = false;
    struct stat status;
    // '\' is an ordinary character of Linux file names: a file that exists as spelled is
    // that file, whatever a scene written elsewhere would mean by the backslash.
    const std::string spelled(path ? path : "");
    if (!spelled.empty() && Exists(spelled, &status)) {
        folder = S_ISDIR(status.st_mode);
        return spelled;
    }
    const std::string system = ToSystem(path);
    if (system != spelled && Exists(system, &status)) {
        folder = S_ISDIR(status.st_mode);
        return system;
    }
    const std::string resolved = Resolve(system, true);
    // The system form itself is known missing; a match found ignoring case is asked.
    folder = resolved != system && Exists(resolved, &status) && S_ISDIR(status.st_mode);
    return resolved;
}

std::string ForCreation(const char* path) {
    const std::string spelled(path ? path : "");
    if (!spelled.empty() && Exists(spelled)) return spelled;
    const std::string system = ToSystem(path);
    const size_t slash = system.rfind('/');
    if (slash == std::string::npos || slash == 0 || (system != spelled && Exists(system)))
        return system;
    const std::string folder = Resolve(system.substr(0, slash));
    return folder + system.substr(slash);
}

}  // namespace QOR::Fbx::SystemPath
