/*
 * Orders recent entries through one comparison that switches on a sort mode. Ties on visits, name,
 * extension or time fall through to a further key, ending at the path. The mode is one shared
 * variable that the two-argument overload reads on every call, so it must not change while a sort
 * is running.
 */
#include "viewer/RecentEntry.h"

#include <strings.h>

#include <functional>

#include "system/System.h"
#include "viewer/ViewerCommands.h"

namespace QOR {

namespace {

int32_t g_recentSortMode = SORT_BY_VISITS;

// <0, 0 or >0 comparing the texts byte by byte after lower-casing ASCII letters.
int CompareNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str());
}

bool PathBefore(const RecentEntry& a, const RecentEntry& b) {
    return CompareNoCase(a.path, b.path) < 0;
}

bool NameBefore(const RecentEntry& a, const RecentEntry& b) {
    const int order = CompareNoCase(a.label, b.label);
    // Labels "Scene" and "scene" compare as 0, so the path decides. Entries equal in both are
    // equivalent: neither sorts before the other.
    return order != 0 ? order < 0 : PathBefore(a, b);
}

std::string Extension(const std::string& label) {
    std::string base;
    std::string extension;
    System::ParseExtension(label, base, extension, true);
    return extension;
}

}  // namespace

int32_t GetRecentSortMode() { return g_recentSortMode; }

void SetRecentSortMode(int32_t mode) { g_recentSortMode = mode; }

bool CompareRecentEntries(const RecentEntry& a, const RecentEntry& b, int32_t mode) {
    switch (mode) {
        case SORT_BY_VISITS:
            if (a.visits != b.visits) return a.visits < b.visits;
            return NameBefore(a, b);
        case SORT_BY_NAME:
            return NameBefore(a, b);
        case SORT_BY_EXTENSION: {
            const std::string extensionA = Extension(a.label);
            const std::string extensionB = Extension(b.label);
            if (extensionA != extensionB) return extensionA < extensionB;
            return PathBefore(a, b);
        }
        case SORT_BY_TIME:
            // Signed high words and unsigned low words order like the signed 64-bit value.
            if (a.fileTime != b.fileTime) return a.fileTime < b.fileTime;
            return PathBefore(a, b);
        default:
            // std::less gives a total order even for pointers into different arrays, where a plain
            // < is unspecified.
            return std::less<const RecentEntry*>()(&a, &b);
    }
}

bool CompareRecentEntries(const RecentEntry& a, const RecentEntry& b) {
    return CompareRecentEntries(a, b, g_recentSortMode);
}

}  // namespace QOR
