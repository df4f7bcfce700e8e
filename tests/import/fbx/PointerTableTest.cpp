// The conversion's address table finds what was added, and only that, through its growth
// (from the few entries it walks to the many it hashes), collisions of neighbouring addresses,
// and a reuse after it was cleared or given room.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "import/fbx/PointerTable.h"

namespace QOR {
namespace {

struct Item {
    char bytes[8];
};

TEST(PointerTable, FindsWhatWasAddedAcrossGrowthAndClearing) {
    // Neighbouring addresses share their high bits; the second half is only looked for.
    std::vector<Item> items(3000);
    for (const size_t count :
         {size_t(0), size_t(1), size_t(8), size_t(9), size_t(33), size_t(1500)}) {
        PointerTable<Item, int> table;
        for (int round = 0; round < 2; ++round) {
            std::map<const Item*, int> expected;
            for (size_t i = 0; i < count; ++i) {
                // Every third address is added twice: the first value stays.
                const Item* key = &items[(i * 7) % 1500];
                const auto [value, added] = table.TryEmplace(key, int(i) + round);
                const auto [known, fresh] = expected.emplace(key, int(i) + round);
                EXPECT_EQ(added, fresh) << count;
                EXPECT_EQ(*value, known->second) << count;
                if (i % 3 == 0) EXPECT_FALSE(table.TryEmplace(key, -1).second);
            }
            EXPECT_EQ(table.Size(), expected.size()) << count;
            for (size_t i = 0; i < items.size(); ++i) {
                const auto found = expected.find(&items[i]);
                const int* value = table.Find(&items[i]);
                ASSERT_EQ(value != nullptr, found != expected.end()) << count << " " << i;
                if (value) EXPECT_EQ(*value, found->second);
            }
            table.Clear();
            EXPECT_EQ(table.Size(), 0u);
            EXPECT_FALSE(table.Contains(&items[0]));
            if (round == 0) table.Reserve(count);
        }
    }
}

}  // namespace
}  // namespace QOR
