#include "viewer/OpenRecentMap.h"

#include <gtest/gtest.h>

#include <set>

#include "viewer/ViewerCommands.h"

namespace QOR {
namespace {

RecentEntry Entry(const std::string& path) {
    RecentEntry entry;
    entry.path = path;
    return entry;
}

// Ids count up from 0xB001 while nothing is removed; a removal frees its id for the next entry,
// so no two entries ever share an id (counting the map's size would give 0xB003 twice here).
TEST(OpenRecentMapTest, NewEntriesTakeTheLowestFreeId) {
    OpenRecentMap map;
    EXPECT_EQ(map.Insert(Entry("/a.obj")), CMD_OPEN_RECENT_FIRST);
    EXPECT_EQ(map.Insert(Entry("/b.obj")), CMD_OPEN_RECENT_FIRST + 1);
    EXPECT_EQ(map.Insert(Entry("/c.obj")), CMD_OPEN_RECENT_FIRST + 2);
    ASSERT_TRUE(map.Erase(CMD_OPEN_RECENT_FIRST));
    EXPECT_FALSE(map.Erase(CMD_OPEN_RECENT_FIRST));
    EXPECT_EQ(map.Insert(Entry("/d.obj")), CMD_OPEN_RECENT_FIRST);
    EXPECT_EQ(map.Insert(Entry("/e.obj")), CMD_OPEN_RECENT_FIRST + 3);
    std::set<std::string> paths;
    for (const auto& [id, entry] : map) paths.insert(entry.path);
    EXPECT_EQ(paths.size(), 4u);
    EXPECT_EQ(map.Get(CMD_OPEN_RECENT_FIRST)->path, "/d.obj");
}

// The range ends at 0xBFFF: a full map refuses the next entry rather than leave the range.
TEST(OpenRecentMapTest, AFullRangeRefusesNewEntries) {
    OpenRecentMap map;
    for (int32_t id = CMD_OPEN_RECENT_FIRST; id <= CMD_OPEN_RECENT_LAST; ++id)
        ASSERT_EQ(map.Insert(Entry("/" + std::to_string(id))), id);
    EXPECT_EQ(map.NextId(), 0);
    EXPECT_EQ(map.Insert(Entry("/one-more.obj")), 0);
    EXPECT_EQ(map.Size(), size_t(CMD_OPEN_RECENT_LAST - CMD_OPEN_RECENT_FIRST + 1));
    map.Erase(0xB800);
    EXPECT_EQ(map.Insert(Entry("/one-more.obj")), 0xB800);
}

TEST(OpenRecentMapTest, PathsMatchExactlyAndSwapsTradeEntries) {
    OpenRecentMap map;
    const int32_t lower = map.Insert(Entry("/Scenes/car.obj"));
    const int32_t upper = map.Insert(Entry("/scenes/car.obj"));
    EXPECT_EQ(map.FindId("/scenes/car.obj"), upper);
    EXPECT_EQ(map.FindId("/Scenes/car.obj"), lower);
    EXPECT_EQ(map.FindId("/scenes/CAR.obj"), 0);
    ASSERT_TRUE(map.SwapIds(lower, upper));
    EXPECT_EQ(map.FindId("/scenes/car.obj"), lower);
    EXPECT_FALSE(map.SwapIds(lower, 0xB999));
}

}  // namespace
}  // namespace QOR
