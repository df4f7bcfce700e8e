// Name maps, the pointer map and the process-wide name registries.
#include "fbx/core/KNameMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KPtrMap.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {
namespace {

// Checks the sorted maps that find a pointer by name or by number, and then the registries shared
// by the whole process. The map tests add entries out of order and walk them by index, which shows
// the order that the lookups work with. The registry test creates and destroys the one name pool
// in turn, so its steps depend on their order and the strings it hands out are used only while
// their pool exists.
std::vector<std::string> Keys(KNameMap& map) {
    std::vector<std::string> keys;
    for (int i = 0; i < map.GetCount(); ++i) {
        const char* key = nullptr;
        map.GetAt(i, &key);
        keys.push_back(key);
    }
    return keys;
}

TEST(KNameMapTest, OrderFollowsTheCaseRule) {
    int values[3];
    KNameMap folded(4);
    folded.Add("B", &values[0]);
    folded.Add("a", &values[1]);
    folded.Add("C", &values[2]);
    // Case is ignored by default, both for the order and for the lookup of "b".
    EXPECT_EQ(Keys(folded), (std::vector<std::string>{"a", "B", "C"}));
    EXPECT_EQ(folded.Find("b"), &values[0]);

    KNameMap exact(4);
    // Set before the first entry is added, because the order of the entries depends on it.
    exact.mCaseSensitive = true;
    exact.Add("B", &values[0]);
    exact.Add("a", &values[1]);
    exact.Add("C", &values[2]);
    // By character code the capitals come first: B is 66, C is 67 and a is 97.
    EXPECT_EQ(Keys(exact), (std::vector<std::string>{"B", "C", "a"}));
    EXPECT_EQ(exact.Find("b"), nullptr);
    int index = 7;
    EXPECT_EQ(exact.Find("a", &index), &values[1]);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(exact.Find("zz", &index), nullptr);
    // A miss sets the index to -1 and does not leave the old one.
    EXPECT_EQ(index, -1);
}

TEST(KNameMapTest, DuplicatesBlocksAndRemoval) {
    int one = 1, two = 2;
    KNameMap map(10);
    map.Add("dup", &one);
    map.Add("dup", &two);
    EXPECT_EQ(map.GetCount(), 2);
    void* found = map.Find("dup");
    // Both entries of an equal name are kept, and which of them a lookup finds is left open.
    EXPECT_TRUE(found == &one || found == &two);
    EXPECT_EQ(map.GetAt(-1), nullptr);
    EXPECT_EQ(map.GetAt(2), nullptr);
    // Two entries are there already, so these eight fill the block of ten that the constructor
    // asked for.
    for (int i = 0; i < 8; ++i) map.Add(("k" + std::to_string(i)).c_str(), nullptr);
    EXPECT_EQ(map.GetBlockCount(), 1);
    map.Add("eleventh", nullptr);
    EXPECT_EQ(map.GetBlockCount(), 2) << "the eleventh entry needs a second block";
    const std::vector<std::string> keys = Keys(map);
    // Equal neighbours are allowed because "dup" is there twice. All keys are in lower case, so a
    // plain comparison agrees with the order of the map.
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i - 1], keys[i]);

    int index = -1;
    map.Find("k3", &index);
    ASSERT_GE(index, 0);
    *map.GetValueRefAt(index) = &two;
    // Finds the value just stored through the reference, and by a name in the other case.
    EXPECT_EQ(map.Find("K3"), &two);
    map.RemoveAt(index);
    EXPECT_EQ(map.Find("k3"), nullptr);
    // Eleven entries less the one removed.
    EXPECT_EQ(map.GetCount(), 10);
    map.RemoveAt(99);
    EXPECT_EQ(map.GetValueRefAt(99), nullptr);
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetBlockCount(), 0);
    EXPECT_EQ(map.Find("dup"), nullptr);
}

TEST(KPtrMapTest, SortedByUnsignedKey) {
    KPtrMap map(2);
    int values[5];
    // As a signed number UINTPTR_MAX would be -1 and come first; here it has to come last. The key
    // 50 is there twice and both entries stay.
    const uintptr_t keys[] = {50, UINTPTR_MAX, 3, 50, 7};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(map.Add(keys[i], &values[i]));
    ASSERT_EQ(map.GetCount(), 5);
    uintptr_t key = 0;
    const uintptr_t order[] = {3, 7, 50, 50, UINTPTR_MAX};
    for (int i = 0; i < 5; ++i) {
        map.GetAt(i, &key);
        EXPECT_EQ(key, order[i]);
    }
    EXPECT_EQ(map.GetAt(4), &values[1]) << "keys compare as unsigned numbers";
    int index = -1;
    EXPECT_EQ(map.Find(7, &index), &values[4]);
    EXPECT_EQ(index, 1);
    void* fifty = map.Find(50);
    EXPECT_TRUE(fifty == &values[0] || fifty == &values[3]);
    EXPECT_EQ(map.Find(8, &index), nullptr);
    EXPECT_EQ(index, -1);
    key = 42;
    EXPECT_EQ(map.GetAt(5, &key), nullptr);
    EXPECT_EQ(key, 42u) << "the out key is untouched";
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.Find(3), nullptr);
}

TEST(KFbxNameRegistriesTest, NamePoolSymbolsAndChannels) {
    // The pool belongs to the process, so one that may be left from elsewhere is removed before
    // the state without a pool is checked.
    DestroyNamePool();
    EXPECT_EQ(InternName("Lcl Translation"), nullptr) << "no pool without a manager";
    CreateNamePool();
    const KString* a = InternName("Lcl Translation");
    // The text comes from a temporary at another address, so the handles can only match by
    // content.
    const KString* b = InternName(KString("Lcl Translation").GetBuffer());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "equal texts share one handle";
    EXPECT_STREQ(a->GetBuffer(), "Lcl Translation");
    EXPECT_NE(InternName("lcl translation"), a);
    EXPECT_EQ(InternName(nullptr), nullptr);
    const KString* empty = nullptr;
    // This form turns a null text into the pooled empty string, while the form above answers null
    // with null.
    InternName(empty, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty, InternName(""));
    // A text asked for again from the same address is still read: a buffer that changed
    // gives the pooled string of its new text, and a new pool its own strings.
    char buffer[] = "Lcl Rotation";
    const KString* rotation = InternName(buffer);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(FindInternedName(buffer), rotation);
    // The new text is one character shorter than the old, so it fits the array. The address stays
    // the same while the text changes.
    std::strcpy(buffer, "Lcl Scaling");
    // Finding does not add: the new text is unknown until InternName has taken it in.
    EXPECT_EQ(FindInternedName(buffer), nullptr);
    const KString* scaling = InternName(buffer);
    ASSERT_NE(scaling, nullptr);
    EXPECT_STREQ(scaling->GetBuffer(), "Lcl Scaling");
    EXPECT_EQ(FindInternedName(buffer), scaling);
    EXPECT_EQ(InternName("Lcl Rotation"), rotation);
    DestroyNamePool();
    // The address was used with the old pool, but without a pool it must not bring back the old
    // handle.
    EXPECT_EQ(InternName(buffer), nullptr);
    EXPECT_EQ(FindInternedName(buffer), nullptr);
    CreateNamePool();
    EXPECT_EQ(FindInternedName(buffer), nullptr) << "a new pool holds nothing yet";
    const KString* again = InternName(buffer);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetBuffer(), "Lcl Scaling");
    EXPECT_EQ(FindInternedName(buffer), again);
    DestroyNamePool();
    EXPECT_FALSE(NamePoolExists());

    const int first = GetSymbolId("first pair", "x");
    const int second = GetSymbolId("second pair", "x");
    // Ids are compared with the first one and not with fixed numbers, as others may have been
    // given out before. Asking for a known pair uses up no id, so the reversed pair gets first +
    // 2.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(GetSymbolId("first pair", "x"), first);
    EXPECT_EQ(GetSymbolId("x", "first pair"), second + 1) << "the pair is ordered";

    RegisterLogChannel("KFbxNode", "Scene");
    EXPECT_STREQ(FindLogChannel("KFbxNode"), "Scene");
    // Registering a name again replaces its channel.
    RegisterLogChannel("KFbxNode", "Nodes");
    EXPECT_STREQ(FindLogChannel("KFbxNode"), "Nodes");
    UnregisterLogChannel("KFbxNode");
    EXPECT_EQ(FindLogChannel("KFbxNode"), nullptr);
}

}  // namespace
}  // namespace QOR::Fbx
