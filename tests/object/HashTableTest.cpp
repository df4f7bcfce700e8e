#include "object/HashTable.h"
#include "object/SequenceIndex.h"
#include "object/StringHashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/TableOrder.h"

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

// The buckets are the golden-ratio rule of the header, computed here in doubles at run time,
// for the table size in use and another one.
TEST(HashTableTest, BucketsFollowTheGoldenRatioRule) {
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    EXPECT_EQ((HashTable<uint32_t, int>::GOLDEN), golden);
    for (int n : {1024, 1000, 7}) {
        for (uint32_t k = 0; k < 3000; ++k) {
            const uint32_t r = k % uint32_t(n);
            const int expected = int(std::floor(double(n) * std::fmod(golden * double(r), 1.0)));
            ASSERT_EQ((HashTable<uint32_t, int>::Bucket(k, n)), expected) << n << " " << k;
        }
    }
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

// Drives a table through a long mix of insertions (new and present keys), removals (present
// and absent) and one RemoveAll, and compares it after every few steps with the rule: the
// entries, their values and their order. The keys in insertion order are the whole model.
template <class Table>
void ExpectTableFollowsTheRule(const std::function<uint32_t(uint32_t)>& keyOf, uint32_t seed) {
    Table table(1024);
    std::mt19937 random(seed);
    std::vector<uint32_t> live;  // in insertion order
    uint32_t next = 0;
    auto check = [&](int step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(table.GetQuantity(), int(live.size()));
        std::vector<uint32_t> order;
        uint32_t key = 0;
        for (int* value = table.GetFirst(&key); value; value = table.GetNext(&key)) {
            ASSERT_EQ(*value, int(key ^ 0x5a5a5a5au));
            order.push_back(key);
        }
        ASSERT_EQ(order, ::QOR::Test::InTableOrder(live));
        for (uint32_t k : live) ASSERT_NE(table.Find(k), nullptr);
    };
    for (int step = 0; step < 20000; ++step) {
        const uint32_t dice = random() % 100;
        if (dice < 55 || live.empty()) {
            const uint32_t key = keyOf(next++);
            ASSERT_TRUE(table.Insert(key, int(key ^ 0x5a5a5a5au)));
            live.push_back(key);
        } else if (dice < 65) {
            const uint32_t key = live[random() % live.size()];
            ASSERT_FALSE(table.Insert(key, 0));
        } else if (dice < 95) {
            const size_t i = random() % live.size();
            ASSERT_TRUE(table.Remove(live[i]));
            live.erase(live.begin() + std::ptrdiff_t(i));
        } else {
            const uint32_t absent = keyOf(next + 1 + random() % 1000);
            ASSERT_EQ(table.Find(absent), nullptr);
            ASSERT_FALSE(table.Remove(absent));
        }
        if (step % 997 == 0) check(step);
        if (step == 10000) {
            table.RemoveAll();
            live.clear();
            uint32_t key = 0;
            ASSERT_EQ(table.GetFirst(&key), nullptr);
        }
    }
    check(20000);
}

TEST(HashTableTest, StorageKeepsTheOrderOfTheRuleWhateverTheChainLength) {
    // Keys handed out in sequence (object IDs), keys sharing their low ten bits (one long
    // chain per residue), keys far apart and keys scattered over the whole range.
    const std::vector<std::pair<const char*, std::function<uint32_t(uint32_t)>>> sources = {
        {"sequence", [](uint32_t i) { return i; }},
        {"same bucket", [](uint32_t i) { return (i / 3) * 1024 + i % 3; }},
        {"far apart", [](uint32_t i) { return i * 7919u; }},
        {"scattered", [](uint32_t i) { return i * 2654435761u; }},
    };
    for (const auto& [name, keyOf] : sources) {
        SCOPED_TRACE(name);
        ExpectTableFollowsTheRule<HashTable<uint32_t, int>>(keyOf, 1);
        ExpectTableFollowsTheRule<HashTable<uint32_t, int, SequenceIndex>>(keyOf, 2);
    }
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
