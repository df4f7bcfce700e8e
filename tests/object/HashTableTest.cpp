#include "object/HashTable.h"
#include "object/StringHashTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace QOR {
namespace {

TEST(HashTableTest, KeysThatAgreeInTheirLowTenBitsShareABucket) {
    HashTable<uint32_t, int> table(1024);
    EXPECT_EQ(table.HashFunction(5), table.HashFunction(1029));
    EXPECT_NE(table.HashFunction(5), table.HashFunction(6));
    EXPECT_TRUE(table.Insert(5, 50));
    EXPECT_FALSE(table.Insert(5, 51));
    EXPECT_TRUE(table.Insert(1029, 60));
    EXPECT_EQ(*table.Find(5), 50);
    EXPECT_EQ(*table.Find(1029), 60);
    EXPECT_EQ(table.Find(6), nullptr);
    EXPECT_EQ(table.GetQuantity(), 2);
    EXPECT_TRUE(table.Remove(5));
    EXPECT_FALSE(table.Remove(5));
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_EQ(*table.Find(1029), 60);
}

TEST(HashTableTest, IteratesBucketsInOrderNewestFirstWithinABucket) {
    HashTable<uint32_t, int> table(1024);
    uint32_t key = 0;
    EXPECT_EQ(table.GetFirst(&key), nullptr);
    table.Insert(5, 1);
    table.Insert(1029, 2);  // same bucket, inserted later: visited first
    table.Insert(0, 3);     // bucket 0
    std::vector<uint32_t> order;
    for (int* v = table.GetFirst(&key); v; v = table.GetNext(&key)) order.push_back(key);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 1029, 5}));
    table.RemoveAll();
    EXPECT_EQ(table.GetFirst(&key), nullptr);
    EXPECT_EQ(table.GetQuantity(), 0);
}

TEST(HashTableTest, AddressKeysUseAllTheirBits) {
    // Addresses 1024 bytes apart agree in their low ten bits; the whole key must spread them.
    HashTable<const void*, int> table(1024);
    std::vector<char> block(1024 * 256);
    std::set<int> buckets;
    for (size_t i = 0; i < 256; ++i) buckets.insert(table.HashFunction(block.data() + 1024 * i));
    EXPECT_GT(buckets.size(), 100u);
}

TEST(StringHashTableTest, BucketIsTheProductOfEvenAndOddSums) {
    StringHashTable<int> table(1024);
    EXPECT_EQ(table.HashFunction("A"), 0);
    EXPECT_EQ(table.HashFunction("B"), 0);
    EXPECT_EQ(table.HashFunction("AB"), (65 * 66) % 1024);
    // Signed bytes: 0xFF counts as -1, and the magnitude is taken.
    EXPECT_EQ(table.HashFunction("\xff"
                                 "A"),
              65);
    EXPECT_TRUE(table.Insert("AB", 1));
    EXPECT_FALSE(table.Insert("AB", 2));
    EXPECT_EQ(*table.Find("AB"), 1);
    EXPECT_EQ(table.Find("ABC"), nullptr);
    EXPECT_EQ(table.Find(std::string("AB\0", 3)), nullptr);
}

}  // namespace
}  // namespace QOR
