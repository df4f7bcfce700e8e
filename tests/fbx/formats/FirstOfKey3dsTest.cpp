// The 3DS reader's key index: the first item added with a key, as a search in order finds it,
// for a few items (searched in order) and for many (sorted at the first look).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fbx/formats/3ds/FirstOfKey3ds.h"

using namespace QOR::Fbx;

TEST(FirstOfKey3dsTest, EachKeyFindsTheFirstItemAddedWithIt) {
    for (const int count : {0, 1, 5, 16, 17, 300}) {
        // Names repeat every seven items, in a mixed order: the first of each is the item
        // that a search in order finds.
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("n" + std::to_string((i * 5) % 7));
        std::vector<int> items(size_t(count), 0);
        FirstOfKey3ds<std::string_view, int> index;
        for (int i = 0; i < count; ++i) index.Add(names[size_t(i)], &items[size_t(i)]);
        for (int i = 0; i < count; ++i) {
            int* first = nullptr;
            for (int j = 0; j < count && !first; ++j)
                if (names[size_t(j)] == names[size_t(i)]) first = &items[size_t(j)];
            EXPECT_EQ(index.Find(names[size_t(i)]), first) << count << " " << names[size_t(i)];
        }
        EXPECT_EQ(index.Find("missing"), nullptr) << count;
        EXPECT_EQ(index.Find(""), nullptr) << count;
        // Items added after a look are found too.
        int late = 0;
        index.Add("late", &late);
        EXPECT_EQ(index.Find("late"), &late) << count;
    }
}
