/*
 * Checks how recent entries are ordered in the four sort modes, first as exact orders over a small
 * sample, then as the laws of a strict weak ordering over every triple of a second set. Both pass
 * the mode explicitly; the last test uses the two-argument comparison, which takes it from state
 * shared through SetRecentSortMode. That test expects the starting mode and puts it back, so a
 * test added here must also restore it.
 */
#include "viewer/RecentEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "viewer/ViewerCommands.h"

namespace QOR {
namespace {

RecentEntry Entry(const char* label, const char* path, int visits, int64_t fileTime) {
    RecentEntry entry;
    entry.label = label;
    entry.path = path;
    entry.visits = visits;
    entry.fileTime = fileTime;
    return entry;
}

// The list is taken by value, so SAMPLE keeps its order for the next mode. std::sort is not
// stable: the comparator alone has to settle ties.
std::vector<std::string> SortedPaths(std::vector<RecentEntry> entries, int32_t mode) {
    std::sort(entries.begin(), entries.end(), [mode](const RecentEntry& a, const RecentEntry& b) {
        return CompareRecentEntries(a, b, mode);
    });
    std::vector<std::string> paths;
    for (const RecentEntry& entry : entries) paths.push_back(entry.path);
    return paths;
}

// Two entries tie at 2 visits, two labels differ only in case, and 0x100000000 would become 0 if
// cut to 32 bits and then sort before 10.
const std::vector<RecentEntry> SAMPLE = {
    Entry("b.obj", "/z/B.obj", 2, -5),
    Entry("a.LWO", "/y/a.lwo", 2, 10),
    Entry("a.lwo", "/x/a.lwo", 9, 10),
    Entry("c.fbx", "/w/c.fbx", 0, 0x100000000LL),
};

TEST(RecentEntryTest, EachModeSortsAscendingWithItsFallback) {
    EXPECT_EQ(SortedPaths(SAMPLE, SORT_BY_VISITS),
              (std::vector<std::string>{"/w/c.fbx", "/y/a.lwo", "/z/B.obj", "/x/a.lwo"}));
    // Byte order would put a.LWO before a.lwo; with case ignored they tie, and /x goes before /y.
    EXPECT_EQ(SortedPaths(SAMPLE, SORT_BY_NAME),
              (std::vector<std::string>{"/x/a.lwo", "/y/a.lwo", "/z/B.obj", "/w/c.fbx"}));
    EXPECT_EQ(SortedPaths(SAMPLE, SORT_BY_EXTENSION),
              (std::vector<std::string>{"/w/c.fbx", "/x/a.lwo", "/y/a.lwo", "/z/B.obj"}));
    EXPECT_EQ(SortedPaths(SAMPLE, SORT_BY_TIME),
              (std::vector<std::string>{"/z/B.obj", "/x/a.lwo", "/y/a.lwo", "/w/c.fbx"}));
}

// Labels that differ only in letter case must not make equivalence intransitive: with the
// path as the tie-break every mode is a strict weak ordering over all triples.
TEST(RecentEntryTest, EveryModeIsAStrictWeakOrdering) {
    // The first and last entries are identical, so two separate elements are equivalent in every
    // mode.
    const std::vector<RecentEntry> entries = {
        Entry("X", "/p1", 1, 1),   Entry("x", "/p0", 1, 1),   Entry("X", "/p0", 1, 1),
        Entry("x.A", "/P2", 1, 2), Entry("y.a", "/p2", 0, 2), Entry("X", "/p1", 1, 1),
    };
    for (const int32_t mode : {SORT_BY_VISITS, SORT_BY_NAME, SORT_BY_EXTENSION, SORT_BY_TIME}) {
        auto less = [mode](const RecentEntry& a, const RecentEntry& b) {
            return CompareRecentEntries(a, b, mode);
        };
        auto equivalent = [&](const RecentEntry& a, const RecentEntry& b) {
            return !less(a, b) && !less(b, a);
        };
        for (const RecentEntry& a : entries) {
            EXPECT_FALSE(less(a, a)) << mode;
            for (const RecentEntry& b : entries) {
                if (less(a, b)) EXPECT_FALSE(less(b, a)) << mode;
                for (const RecentEntry& c : entries) {
                    if (less(a, b) && less(b, c)) EXPECT_TRUE(less(a, c)) << mode;
                    if (equivalent(a, b) && equivalent(b, c))
                        EXPECT_TRUE(equivalent(a, c))
                            << mode << " " << a.path << " " << b.path << " " << c.path;
                }
            }
        }
    }
}

TEST(RecentEntryTest, SharedModeStartsByVisits) {
    EXPECT_EQ(GetRecentSortMode(), SORT_BY_VISITS);
    SetRecentSortMode(SORT_BY_TIME);
    // By time, -5 comes before 10. By visits both have 2 and /y/a.lwo would win, so a true result
    // shows that the shared mode is used.
    EXPECT_TRUE(CompareRecentEntries(SAMPLE[0], SAMPLE[1]));
    SetRecentSortMode(SORT_BY_VISITS);
}

}  // namespace
}  // namespace QOR
