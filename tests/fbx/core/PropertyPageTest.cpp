// Property pages: instance pages, ids across a family, copy on write, flags and their
// override masks, batches of look-ups, moving overrides up, and destroying a parent page.
#include "fbx/core/PropertyPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/core/KString.h"

namespace QOR::Fbx {
namespace {

// The name pool and the data types, as an SDK manager sets them up.
class PropertyPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateNamePool();
        KFbxSdkManager::RegisterDataTypes();
    }
    void TearDown() override {
        KFbxSdkManager::UnregisterDataTypes();
        DestroyNamePool();
    }

    static int AddNumber(PropertyPage& page, int parent, const char* name, double value) {
        const int id = page.AddTypedProperty(parent, name, DTNumber.GetPage());
        page.WriteValue(id, &value, eFbxNumber, false);
        return id;
    }
    static double Read(PropertyPage& page, int id) {
        double value = -1.0;
        page.ReadValue(id, &value, eFbxNumber);
        return value;
    }
};

TEST_F(PropertyPageTest, InstancesSeeTheirParentsAndShareIds) {
    PropertyPage root(nullptr);
    for (int i = 1; i <= 5; ++i) AddNumber(root, 0, ("p" + std::to_string(i)).c_str(), i);
    PropertyPage instance(&root);
    EXPECT_EQ(instance.GetLocalEntryCount(), 0);
    EXPECT_EQ(root.GetIdEnd(), 6);
    EXPECT_EQ(instance.GetIdEnd(), 6);
    EXPECT_EQ(Read(instance, 3), 3.0);
    EXPECT_STREQ(instance.GetName(4), "p4");
    EXPECT_EQ(instance.Find(0, "P2", nullptr, false), 2) << "case ignored when not exact";
    EXPECT_EQ(instance.Find(0, "P2", nullptr, true), -1);
    EXPECT_EQ(instance.Find(0, "p2", DTString.GetPage(), true), -1) << "another data type";

    // The family has one counter: ids never collide.
    const int own = AddNumber(instance, 0, "own", 6.0);
    const int later = AddNumber(root, 0, "later", 7.0);
    EXPECT_EQ(own, 6);
    EXPECT_EQ(later, 7);
    EXPECT_EQ(Read(instance, later), 7.0) << "the instance sees what its parent gains";
    EXPECT_EQ(root.FindEntry(own), nullptr);

    // Navigation runs over both pages in creation order.
    std::vector<int> children;
    for (int id = instance.GetFirstChild(0); id != -1; id = instance.GetNextSibling(id))
        children.push_back(id);
    EXPECT_EQ(children, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

// A page keeps its first entries in itself and the rest in a block: writes in any order, across
// that boundary and back, keep every entry where reads, reverts and walks find it.
TEST_F(PropertyPageTest, OwnEntriesStaySortedAsTheyGrowAndShrink) {
    PropertyPage root(nullptr);
    std::vector<int> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(AddNumber(root, 0, ("p" + std::to_string(i)).c_str(), i));
    PropertyPage instance(&root);
    const int order[] = {11, 0, 6, 3, 9, 1, 10, 4, 7, 2, 8, 5};
    for (size_t n = 0; n < std::size(order); ++n) {
        const double value = 100.0 + order[n];
        ASSERT_TRUE(instance.WriteValue(ids[order[n]], &value, eFbxNumber, true));
        ASSERT_EQ(instance.GetLocalEntryCount(), int(n + 1));
        for (int i = 0; i < 12; ++i) {
            const bool written = std::find(order, order + n + 1, i) != order + n + 1;
            ASSERT_EQ(Read(instance, ids[i]), written ? 100.0 + i : double(i)) << n << " " << i;
        }
    }
    EXPECT_NE(instance.GetLocalConnections(ids[5]), nullptr);
    EXPECT_EQ(instance.NextIdWithConnections(0), ids[5]);
    // Reverting all but two leaves them, and the connections, in place.
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 10, 11}) instance.RevertValue(ids[i]);
    EXPECT_EQ(instance.GetLocalEntryCount(), 2);
    EXPECT_EQ(Read(instance, ids[9]), 109.0);
    EXPECT_EQ(Read(instance, ids[5]), 105.0);
    EXPECT_EQ(Read(instance, ids[4]), 4.0);
    EXPECT_EQ(instance.GetOwnConnections(ids[5]), instance.GetLocalConnections(ids[5]));
    std::vector<int> children;
    for (int id = instance.GetFirstChild(0); id != -1; id = instance.GetNextSibling(id))
        children.push_back(id);
    EXPECT_EQ(children, ids);
    // Folded into the parent, the two own values become its defaults.
    EXPECT_TRUE(instance.MoveOverridesToParent());
    EXPECT_EQ(Read(root, ids[9]), 109.0);
    EXPECT_EQ(Read(root, ids[0]), 0.0);
}

// A root's connections record lives in its page: it links, goes with its entry or its page
// (the other end then holds no link to it), and is made again after its entry went.
TEST_F(PropertyPageTest, RootConnectionsComeAndGoWithTheirPage) {
    PropertyPage destination(nullptr);
    const int slot = AddNumber(destination, 0, "slot", 0.0);
    KFbxConnectionPoint& target = destination.GetLocalConnections(slot)->mPoint;
    PropertyPage classPage(nullptr);
    auto* first = new PropertyPage(&classPage);
    PropertyConnections* root = first->GetLocalConnections(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mPage, first);
    EXPECT_EQ(root->mId, 0);
    EXPECT_EQ(first->GetLocalConnections(0), root) << "made once";
    ASSERT_TRUE(target.ConnectSrc(&root->mPoint, 0));
    EXPECT_EQ(target.GetSrcCount(), 1);

    // The entry goes with its record, and a new one (of the id the class page still knows)
    // takes the room again.
    first->GetLocalEntry(0, true);
    EXPECT_EQ(target.GetSrcCount(), 0);
    EXPECT_EQ(first->GetOwnConnections(0), nullptr);
    PropertyConnections* again = first->GetLocalConnections(0);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(target.ConnectSrc(&again->mPoint, 0));
    PropertyPage second(nullptr);
    ASSERT_TRUE(target.ConnectSrc(&second.GetLocalConnections(0)->mPoint, 0));
    EXPECT_EQ(target.GetSrcCount(), 2);

    // Destroying the page lets go of its root's links.
    EXPECT_TRUE(first->RemoveProperty(0));
    ASSERT_EQ(target.GetSrcCount(), 1);
    EXPECT_EQ(target.GetSrc(0), &second.GetOwnConnections(0)->mPoint);
}

TEST_F(PropertyPageTest, CopyOnWriteAndRevert) {
    PropertyPage root(nullptr);
    const int id = AddNumber(root, 0, "value", 1.0);
    PropertyPage instance(&root);
    const double same = 1.0, other = 2.0;
    EXPECT_FALSE(instance.WriteValue(id, &same, eFbxNumber, true))
        << "the inherited value unchanged: nothing written";
    EXPECT_EQ(instance.GetLocalEntryCount(), 0);
    EXPECT_TRUE(instance.WriteValue(id, &other, eFbxNumber, true));
    EXPECT_EQ(instance.GetLocalEntryCount(), 1);
    EXPECT_EQ(Read(instance, id), 2.0);
    EXPECT_EQ(Read(root, id), 1.0);
    EXPECT_TRUE(instance.WriteValue(id, &same, eFbxNumber, true));
    EXPECT_EQ(instance.GetLocalEntryCount(), 0) << "writing the inherited value back reverts";

    // A refused conversion leaves no copy behind.
    const KFbxBlob blob("bytes", 5);
    EXPECT_FALSE(instance.WriteValue(id, &blob, eFbxBlob, false));
    EXPECT_EQ(instance.GetLocalEntryCount(), 0);
    EXPECT_EQ(Read(instance, id), 1.0);
}

// Writing, without the equality check, what the page already sees gives it a value of its own
// that no later write on either side of the family reaches; a zero of the other sign is a
// value of its own.
TEST_F(PropertyPageTest, WritingTheSeenValueKeepsPagesApart) {
    PropertyPage root(nullptr);
    const int number = AddNumber(root, 0, "number", 0.0);
    const int text = root.AddTypedProperty(0, "text", DTString.GetPage());
    const KString hello("hello"), bye("bye");
    root.WriteValue(text, &hello, eFbxKString, false);
    PropertyPage first(&root), second(&root);
    const double zero = 0.0, negativeZero = -0.0, one = 1.0, two = 2.0;
    for (PropertyPage* page : {&first, &second}) {
        EXPECT_TRUE(page->WriteValue(number, &zero, eFbxNumber, false));
        EXPECT_TRUE(page->WriteValue(text, &hello, eFbxKString, false));
        EXPECT_FALSE(page->IsValueInherited(number, false));
        EXPECT_FALSE(page->IsValueInherited(text, false));
    }
    EXPECT_TRUE(root.WriteValue(number, &one, eFbxNumber, false));
    EXPECT_TRUE(first.WriteValue(text, &bye, eFbxKString, false));
    EXPECT_TRUE(second.WriteValue(number, &two, eFbxNumber, false));
    EXPECT_EQ(Read(root, number), 1.0);
    EXPECT_EQ(Read(first, number), 0.0);
    EXPECT_EQ(Read(second, number), 2.0);
    KString read;
    for (const auto& [page, expected] : {std::pair<PropertyPage*, const char*>{&root, "hello"},
                                         {&first, "bye"},
                                         {&second, "hello"}}) {
        EXPECT_TRUE(page->ReadValue(text, &read, eFbxKString));
        EXPECT_STREQ(read.GetBuffer(), expected);
    }

    PropertyPage third(&root);
    EXPECT_TRUE(root.WriteValue(number, &zero, eFbxNumber, false));
    EXPECT_TRUE(third.WriteValue(number, &negativeZero, eFbxNumber, false));
    double value = 1.0;
    EXPECT_TRUE(third.ReadValue(number, &value, eFbxNumber));
    EXPECT_TRUE(std::signbit(value));
    EXPECT_TRUE(root.ReadValue(number, &value, eFbxNumber));
    EXPECT_FALSE(std::signbit(value));
}

// Every plain code, from a byte to four numbers: a new value is all zero bytes, and a page's
// own copy holds its bytes apart from the value it was copied from, on either page's writes.
TEST_F(PropertyPageTest, PlainValuesStartZeroedAndCopyApart) {
    const KFbxDataType* types[] = {&DTByte,     &DTUByte,     &DTShort,     &DTUShort, &DTUInteger,
                                   &DTLongLong, &DTULongLong, &DTHalfFloat, &DTBool,   &DTInteger,
                                   &DTFloat,    &DTNumber,    &DTVector2,   &DTVector, &DTVector4,
                                   &DTEnum,     &DTTime};
    for (const KFbxDataType* type : types) {
        const int code = type->GetType();
        const size_t size = KFbxPlainValueSize(code);
        SCOPED_TRACE(type->GetName());
        ASSERT_GT(size, 0u);
        alignas(double) unsigned char zero[32] = {}, first[32], second[32], read[32];
        std::memset(first, 0x5A, sizeof first);
        std::memset(second, 0x3C, sizeof second);
        if (code == eFbxBool) first[0] = 1, second[0] = 0;  // a boolean reads back 0 or 1
        PropertyPage root(nullptr);
        const int id = root.AddTypedProperty(0, "value", type->GetPage());
        std::memset(read, 0xFF, sizeof read);
        ASSERT_TRUE(root.ReadValue(id, read, code));
        EXPECT_EQ(std::memcmp(read, zero, size), 0);
        {
            PropertyPage instance(&root);
            ASSERT_TRUE(instance.WriteValue(id, first, code, false));
            ASSERT_TRUE(root.WriteValue(id, second, code, false));
            ASSERT_TRUE(instance.ReadValue(id, read, code));
            EXPECT_EQ(std::memcmp(read, first, size), 0);
            ASSERT_TRUE(instance.WriteValue(id, second, code, false));
            ASSERT_TRUE(root.WriteValue(id, first, code, false));
            ASSERT_TRUE(instance.ReadValue(id, read, code));
            EXPECT_EQ(std::memcmp(read, second, size), 0);
        }
        ASSERT_TRUE(root.ReadValue(id, read, code));
        EXPECT_EQ(std::memcmp(read, first, size), 0);
    }
}

TEST_F(PropertyPageTest, FlagsOverrideTheirParents) {
    PropertyPage root(nullptr);
    const int id = AddNumber(root, 0, "value", 0.0);
    EXPECT_EQ(root.FindFlagWord(id), 0x3FFFu << 16);
    EXPECT_EQ(root.GetFlags(id), 0u);
    PropertyPage instance(&root);
    ASSERT_TRUE(instance.ModifyFlags(id, 64, true, true));
    EXPECT_EQ(instance.GetFlags(id), 64u);
    EXPECT_EQ(root.GetFlags(id), 0u);
    EXPECT_FALSE(instance.IsFlagInherited(id, 64, true));
    ASSERT_TRUE(instance.ModifyFlags(id, 64, false, true));
    EXPECT_EQ(instance.GetLocalEntryCount(), 0) << "back to what the parent says";
    EXPECT_TRUE(instance.IsFlagInherited(id, 64, true));

    // A flag of the parent shows through until the instance overrides it.
    root.ModifyFlags(id, 1, true, false);
    EXPECT_EQ(instance.GetFlags(id), 1u);
    EXPECT_TRUE(instance.ModifyFlags(id, 1, true, true));
    EXPECT_EQ(instance.GetLocalEntryCount(), 0) << "already so: nothing to store";
    EXPECT_FALSE(instance.ModifyFlags(99, 1, true, true)) << "an unknown id";
}

// Results cached with the model's change count stay valid while it stands still: every write
// or flag change that alters what a page reads moves it, and one that alters nothing need not.
TEST_F(PropertyPageTest, TheModelCountMovesWithEveryChange) {
    PropertyPage root(nullptr);
    const int id = AddNumber(root, 0, "value", 1.0);
    PropertyPage instance(&root);
    struct Case {
        const char* what;
        double value;
        bool checkEqual;
        double read;
        bool moves;
    };
    const Case cases[] = {
        {"the inherited value, equal", 1.0, true, 1.0, false},
        {"a first own value", 2.0, false, 2.0, true},
        {"the own value again", 2.0, false, 2.0, false},
        {"over the own value, in place", 3.0, false, 3.0, true},
        {"back to the parent's, reverted", 1.0, true, 1.0, true},
        {"the parent's, shared by the instance", 1.0, false, 1.0, true},
        {"the shared value, copied on write", 4.0, false, 4.0, true},
    };
    for (const Case& c : cases) {
        const uint64_t before = GetModelChangeCount();
        instance.WriteValue(id, &c.value, eFbxNumber, c.checkEqual);
        EXPECT_EQ(Read(instance, id), c.read) << c.what;
        EXPECT_EQ(GetModelChangeCount() != before, c.moves) << c.what;
    }
    EXPECT_EQ(Read(root, id), 1.0);

    uint64_t before = GetModelChangeCount();
    ASSERT_TRUE(instance.ModifyFlags(id, 1, false, true));
    EXPECT_EQ(GetModelChangeCount(), before) << "a flag already clear";
    ASSERT_TRUE(instance.ModifyFlags(id, 64, true, true));
    EXPECT_NE(GetModelChangeCount(), before) << "a flag set";
    EXPECT_EQ(instance.GetFlags(id), 64u);
    before = GetModelChangeCount();
    ASSERT_TRUE(instance.ModifyFlags(id, 64, false, false));
    EXPECT_NE(GetModelChangeCount(), before) << "a flag cleared";
    EXPECT_EQ(instance.GetFlags(id), 0u);
}

TEST_F(PropertyPageTest, BatchesUseTheNameCache) {
    PropertyPage page(nullptr);
    const int id = AddNumber(page, 0, "Weight", 1.0);
    page.BuildNameCache();
    page.BuildNameCache();
    EXPECT_EQ(page.Find(0, "Weight", nullptr, true), id);
    EXPECT_EQ(page.Find(0, "weight", nullptr, false), -1) << "the cache compares exactly";
    const int added = AddNumber(page, 0, "Added", 2.0);
    EXPECT_EQ(page.Find(0, "Added", nullptr, true), added) << "new properties join the cache";
    page.ClearNameCache();
    EXPECT_FALSE(page.IsNameCacheOpen()) << "two opens, one close: the batch is over";
    EXPECT_EQ(page.Find(0, "weight", nullptr, false), id);
    page.ClearNameCache();  // nothing open: nothing happens
}

TEST_F(PropertyPageTest, ExactNameCachesLeaveOtherLookUpsToTheWalk) {
    PropertyPage page(nullptr);
    const int id = AddNumber(page, 0, "Weight", 1.0);
    const int gone = AddNumber(page, 0, "Gone", 2.0);
    page.BuildNameCache(true);
    EXPECT_EQ(page.Find(0, "Weight", nullptr, true), id);
    EXPECT_EQ(page.Find(0, "weight", nullptr, false), id) << "found as outside a batch";
    EXPECT_EQ(page.Find(0, "weight", nullptr, true), -1);
    ASSERT_TRUE(page.RemoveProperty(gone));
    EXPECT_EQ(page.Find(0, "Gone", nullptr, true), -1) << "a removed property leaves the cache";
    page.ClearNameCache();
}

// Instances of a root page share what their exact look-ups found, by the address of the name's
// text: a text changed in place, a property of the instance's own, a parent's property removed
// or a second one of the name earlier in the family must each still get the right answer.
TEST_F(PropertyPageTest, LookUpsSharedByInstancesStayRight) {
    PropertyPage root(nullptr);
    const int weight = AddNumber(root, 0, "Weight", 1.0);
    const int speed = AddNumber(root, 0, "Speed", 2.0);
    const int child = AddNumber(root, weight, "Speed", 3.0);
    char name[16] = "Weight";
    PropertyPage first(&root), second(&root);
    EXPECT_EQ(first.Find(0, name, nullptr, true), weight);
    EXPECT_EQ(second.Find(0, name, nullptr, true), weight);
    std::strcpy(name, "Speed");
    EXPECT_EQ(second.Find(0, name, nullptr, true), speed) << "same address, another text";
    EXPECT_EQ(second.Find(weight, name, nullptr, true), child) << "another parent";
    std::strcpy(name, "Nothing");
    EXPECT_EQ(first.Find(0, name, nullptr, true), -1);

    std::strcpy(name, "Speed");
    const int own = AddNumber(first, 0, "Speed", 4.0);
    EXPECT_EQ(first.Find(0, name, nullptr, true), speed) << "the parent's comes first";
    EXPECT_TRUE(root.RemoveProperty(speed));
    EXPECT_EQ(first.Find(0, name, nullptr, true), own);
    EXPECT_EQ(second.Find(0, name, nullptr, true), -1) << "the other instance had none";
    const int later = AddNumber(root, 0, "Speed", 5.0);
    EXPECT_EQ(second.Find(0, name, nullptr, true), later);
    EXPECT_EQ(first.Find(0, name, nullptr, true), own) << "its own is older";
}

// Exact look-ups by name answer the first id of the name under the parent, of the data type
// when one is asked for, whatever was added, removed or moved since the last look-up.
TEST_F(PropertyPageTest, ExactLookUpsFollowEveryChange) {
    PropertyPage root(nullptr);
    const int a = AddNumber(root, 0, "a", 1.0);
    const int b = AddNumber(root, 0, "b", 2.0);
    auto* instance = new PropertyPage(&root);
    EXPECT_EQ(instance->Find(0, "b", nullptr, true), b);
    const int secondA = AddNumber(root, 0, "a", 3.0);
    EXPECT_EQ(instance->Find(0, "a", nullptr, true), a) << "the first of a repeated name";
    EXPECT_TRUE(root.RemoveProperty(a));
    EXPECT_EQ(instance->Find(0, "a", nullptr, true), secondA) << "the next one once it goes";

    const int c = AddNumber(*instance, 0, "c", 4.0);
    AddNumber(*instance, 0, "b", 5.0);
    EXPECT_EQ(instance->Find(0, "c", nullptr, true), c);
    EXPECT_EQ(instance->Find(0, "b", nullptr, true), b) << "the parent's is older";
    EXPECT_EQ(root.Find(0, "c", nullptr, true), -1);

    const int child = AddNumber(root, b, "c", 6.0);
    EXPECT_EQ(instance->Find(b, "c", nullptr, true), child);
    EXPECT_EQ(instance->Find(0, "c", nullptr, true), c);

    const int number = AddNumber(root, 0, "d", 7.0);
    const int text = root.AddTypedProperty(0, "d", DTString.GetPage());
    EXPECT_EQ(instance->Find(0, "d", nullptr, true), number);
    EXPECT_EQ(instance->Find(0, "d", DTString.GetPage(), true), text);

    ASSERT_TRUE(instance->MoveOverridesToParent());
    EXPECT_EQ(root.Find(0, "c", nullptr, true), c);
    delete instance;
    EXPECT_EQ(root.Find(0, "c", nullptr, true), c);

    // A name no property has ever had is not added to the pool by looking for it.
    EXPECT_EQ(root.Find(0, "never named", nullptr, true), -1);
    EXPECT_EQ(FindInternedName("never named"), nullptr);
}

// A page whose definitions all moved up to its parent looks names up as the other instances
// do, and its answers follow the parent's changes. The remembered answers keep a bounded
// table however many name texts pass, and each answer stays right when texts share a slot.
TEST_F(PropertyPageTest, RecalledLookUpsOfMovedPagesAndManyTexts) {
    PropertyPage root(nullptr);
    PropertyPage moved(&root);
    const int made = AddNumber(moved, 0, "made", 1.0);
    ASSERT_TRUE(moved.MoveOverridesToParent());
    EXPECT_EQ(moved.Find(0, "made", nullptr, true), made);
    EXPECT_TRUE(root.RemoveProperty(made));
    EXPECT_EQ(moved.Find(0, "made", nullptr, true), -1) << "removed from the parent";
    const int own = AddNumber(moved, 0, "made", 2.0);
    EXPECT_EQ(moved.Find(0, "made", nullptr, true), own) << "its own again";

    constexpr int NAMES = 40, TEXTS = 3000;
    int ids[NAMES];
    for (int n = 0; n < NAMES; ++n)
        ids[n] = AddNumber(root, 0, ("p" + std::to_string(n)).c_str(), n);
    std::vector<std::array<char, 8>> texts(TEXTS);
    for (int t = 0; t < TEXTS; ++t)
        std::snprintf(texts[t].data(), texts[t].size(), "p%d", t % NAMES);
    PropertyPage instance(&root);
    for (int pass = 0; pass < 2; ++pass)
        for (int t = 0; t < TEXTS; ++t)
            ASSERT_EQ(instance.Find(0, texts[t].data(), nullptr, true), ids[t % NAMES])
                << "text " << t << ", pass " << pass;
    for (int t = 0; t < TEXTS; ++t)
        std::snprintf(texts[t].data(), texts[t].size(), "p%d", (t + 1) % NAMES);
    for (int t = TEXTS - 1; t >= 0; --t)
        ASSERT_EQ(instance.Find(0, texts[t].data(), nullptr, true), ids[(t + 1) % NAMES])
            << "text " << t << " changed in place";
}

// Case-blind look-ups answer what a walk of every id in order answers: the first property under
// the parent whose name equals the text but for the case of ASCII letters (of the data type
// when one is asked for), in a family whose pages gain, shadow and lose names between rounds.
TEST_F(PropertyPageTest, CaseBlindLookUpsAnswerAsAWalkOfEveryId) {
    const auto walk = [](PropertyPage& page, int parent, const char* name, PropertyPage* type) {
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
        for (int id = 0; id < page.GetIdEnd(); ++id) {
            if (!page.FindEntry(id) || page.GetParentId(id) != parent) continue;
            if (type && page.GetDataType(id) != type) continue;
            const char* a = page.GetName(id);
            const char* b = name;
            while (*a &&
                   fold(static_cast<unsigned char>(*a)) == fold(static_cast<unsigned char>(*b)))
                ++a, ++b;
            if (!*a && !*b) return id;
        }
        return -1;
    };
    PropertyPage root(nullptr);
    PropertyPage first(&root), second(&root);
    const int compound = root.AddTypedProperty(0, "Group", DTCompound.GetPage());
    const int weight = AddNumber(root, 0, "Weight", 1.0);
    AddNumber(root, compound, "weight", 2.0);
    root.AddTypedProperty(0, "Label", DTString.GetPage());
    PropertyDefinition* labelled = root.FindEntry(compound)->mDefinition;
    ASSERT_NE(labelled, nullptr);
    labelled->SetLabel("Only A Label");
    const std::vector<const char*> names = {
        "weight",       "WEIGHT",  "Weight", "wEiGhT",  "group", "label", "LABEL",
        "only a label", "Nothing", "Weigh",  "Weights", "speed", "SPEED", "\xc9t\xe9"};
    PropertyPage* const pages[] = {&root, &first, &second};
    PropertyPage* const types[] = {nullptr, DTNumber.GetPage(), DTString.GetPage()};
    const auto compare = [&](const char* round) {
        for (PropertyPage* page : pages)
            for (int parent : {0, compound})
                for (PropertyPage* type : types)
                    for (const char* name : names)
                        EXPECT_EQ(page->Find(parent, name, type, false),
                                  walk(*page, parent, name, type))
                            << round << ": '" << name << "' under " << parent;
    };
    compare("class page only");
    const int own = AddNumber(first, 0, "WEIGHT", 3.0);
    AddNumber(first, 0, "Speed", 4.0);
    first.AddTypedProperty(compound, "SPEED", DTString.GetPage());
    AddNumber(root, 0, "speed", 5.0);
    AddNumber(second, 0, "\xc9T\xe9", 6.0);
    AddNumber(second, 0, "\xc9t\xe9", 7.0);
    compare("own names on the instances");
    EXPECT_EQ(first.Find(0, "weight", nullptr, false), weight) << "the class page's is older";
    EXPECT_TRUE(root.RemoveProperty(weight));
    compare("the class page's name removed");
    EXPECT_EQ(first.Find(0, "weight", nullptr, false), own);
    first.BuildNameCache(true);
    compare("an exact batch open");
    first.ClearNameCache();
    ASSERT_TRUE(first.MoveOverridesToParent());
    compare("overrides moved up");
}

TEST_F(PropertyPageTest, HierarchicalLookup) {
    PropertyPage page(nullptr);
    const int a = page.AddTypedProperty(0, "a", DTCompound.GetPage());
    const int b = AddNumber(page, a, "b", 1.0);
    AddNumber(page, 0, "b", 2.0);
    EXPECT_EQ(page.FindHierarchical(0, "a|b", "|", nullptr, true), b);
    EXPECT_EQ(page.FindHierarchical(0, "a|x", "|", nullptr, true), -1);
    EXPECT_EQ(page.FindHierarchical(0, "a", "|", nullptr, true), a);
    EXPECT_EQ(page.FindHierarchical(0, "a|b", nullptr, nullptr, true), -1) << "no separators";
    EXPECT_TRUE(page.IsDescendantOf(b, a));
    EXPECT_FALSE(page.IsDescendantOf(a, b));
    EXPECT_EQ(page.GetFirstDescendant(a), b);
}

// The first child is the lowest id whose parent is the property, wherever it sits: right
// after the property, after a sibling made between, or on the parent page of an instance.
TEST_F(PropertyPageTest, FirstChildIsTheLowestIdOfTheProperty) {
    PropertyPage root(nullptr);
    const int a = root.AddTypedProperty(0, "a", DTCompound.GetPage());
    const int b = root.AddTypedProperty(0, "b", DTCompound.GetPage());
    const int bChild = AddNumber(root, b, "x", 1.0);
    const int aChild = AddNumber(root, a, "x", 2.0);
    const int aNext = AddNumber(root, a, "y", 3.0);
    PropertyPage instance(&root);
    const int c = instance.AddTypedProperty(0, "c", DTCompound.GetPage());
    const int cChild = AddNumber(instance, c, "x", 4.0);
    const int leaf = AddNumber(instance, 0, "leaf", 5.0);
    struct Case {
        const char* name;
        int id;
        int firstChild;
    };
    for (const Case& k :
         {Case{"made after a sibling", a, aChild}, Case{"made right after", b, bChild},
          Case{"own page", c, cChild}, Case{"a child's sibling", aChild, -1},
          Case{"a leaf followed by nothing", leaf, -1}}) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(instance.GetFirstChild(k.id), k.firstChild);
    }
    EXPECT_EQ(instance.GetNextSibling(aChild), aNext);
    EXPECT_EQ(root.GetFirstChild(bChild), -1) << "the next id has another parent";
}

// A property takes a copy of every child of its data type (the type's page and the pages it
// is an instance of), with the child's value and a connection point where the type's child
// has one; a type of no children gives none.
TEST_F(PropertyPageTest, PropertiesTakeTheChildrenOfTheirType) {
    PropertyPage pair("Pair", eFbxUndefined);
    const int first = AddNumber(pair, 0, "First", 2.5);
    pair.GetLocalConnections(AddNumber(pair, 0, "Second", -1.0));
    PropertyPage derived(&pair);
    PropertyPage page(nullptr);
    struct Case {
        const char* name;
        PropertyPage* type;
        int children;
    };
    for (const Case& c : {Case{"plain", DTNumber.GetPage(), 0}, Case{"pair", &pair, 2},
                          Case{"derived", &derived, 2}}) {
        SCOPED_TRACE(c.name);
        const int id = page.AddTypedProperty(0, c.name, c.type);
        ASSERT_NE(id, -1);
        EXPECT_EQ(page.GetDataType(id), c.type);
        int children = 0;
        for (int child = page.GetFirstChild(id); child != -1; child = page.GetNextSibling(child))
            ++children;
        ASSERT_EQ(children, c.children);
        if (!children) continue;
        const int copied = page.Find(id, "First", nullptr, true);
        ASSERT_NE(copied, -1);
        EXPECT_NE(copied, first) << "a copy of the page's own";
        EXPECT_EQ(Read(page, copied), 2.5);
        EXPECT_EQ(page.GetOwnConnections(copied), nullptr);
        EXPECT_NE(page.GetOwnConnections(page.Find(id, "Second", nullptr, true)), nullptr);
    }
}

TEST_F(PropertyPageTest, MovingOverridesUpMakesThemDefaults) {
    PropertyPage root(nullptr);
    auto* instance = new PropertyPage(&root);
    const int id = AddNumber(*instance, 0, "made", 5.0);
    instance->ModifyFlags(id, 8, true, false);
    PropertyPage sibling(&root);
    EXPECT_EQ(sibling.FindEntry(id), nullptr);
    ASSERT_TRUE(instance->MoveOverridesToParent());
    EXPECT_EQ(instance->GetLocalEntryCount(), 0);
    EXPECT_EQ(Read(sibling, id), 5.0);
    EXPECT_EQ(sibling.GetFlags(id), 8u);
    EXPECT_FALSE(root.MoveOverridesToParent()) << "a root page has no parent";
    delete instance;

    // Removing a property of the parent removes it for every instance.
    EXPECT_TRUE(sibling.RemoveProperty(id));
    EXPECT_EQ(root.FindEntry(id), nullptr);
    EXPECT_FALSE(sibling.RemoveProperty(id));
}

TEST_F(PropertyPageTest, DestroyingAParentMaterializesItsInstances) {
    auto* parent = new PropertyPage(nullptr);
    const int value = AddNumber(*parent, 0, "value", 3.0);
    const int items = parent->AddTypedProperty(0, "items", DTEnum.GetPage());
    PropertyDefinition* definition = parent->FindDefinition(items);
    definition->AddEnumValue("one");
    definition->SetLabel("Items");
    parent->ModifyFlags(value, 2, true, false);
    PropertyPage instance(parent);
    EXPECT_EQ(parent->GetInstanceCount(), 1);
    delete parent;
    EXPECT_EQ(instance.GetParent(), nullptr);
    EXPECT_EQ(Read(instance, value), 3.0);
    EXPECT_EQ(instance.GetFlags(value), 2u);
    EXPECT_STREQ(instance.GetName(items), "items");
    EXPECT_STREQ(instance.GetLabel(items), "Items");
    ASSERT_NE(instance.FindDefinition(items), nullptr);
    EXPECT_STREQ(instance.FindDefinition(items)->GetEnumValue(0), "one");
    // Its ids stay valid and new ones do not collide.
    EXPECT_EQ(instance.AddTypedProperty(0, "next", DTNumber.GetPage()), 3);
}

// A typed property's definition and first value share a block: either may go first, and what
// stands is read whole, also after new properties took the blocks freed on the way.
TEST_F(PropertyPageTest, ADefinitionAndItsFirstValueGoInEitherOrder) {
    // The value goes first: an instance's own value moves up over it.
    auto* root = new PropertyPage(nullptr);
    const int weight = AddNumber(*root, 0, "weight", 1.0);
    root->FindDefinition(weight)->SetLabel("Weight");
    {
        PropertyPage instance(root);
        const double own = 2.0;
        ASSERT_TRUE(instance.WriteValue(weight, &own, eFbxNumber, false));
        ASSERT_TRUE(instance.MoveOverridesToParent());
    }
    for (int i = 0; i < 4; ++i) AddNumber(*root, 0, ("filler" + std::to_string(i)).c_str(), -i);
    EXPECT_EQ(Read(*root, weight), 2.0);
    EXPECT_STREQ(root->GetName(weight), "weight");
    EXPECT_STREQ(root->GetLabel(weight), "Weight");

    // The definition goes first: an instance keeps the value it saw when its parent goes.
    const int length = AddNumber(*root, 0, "length", 5.0);
    PropertyPage instance(root);
    EXPECT_TRUE(root->RemoveProperty(0));
    PropertyPage other(nullptr);
    for (int i = 0; i < 4; ++i) AddNumber(other, 0, ("filler" + std::to_string(i)).c_str(), -i);
    EXPECT_EQ(Read(instance, length), 5.0);
    EXPECT_EQ(Read(instance, weight), 2.0);
    EXPECT_STREQ(instance.GetName(length), "length");
}

TEST_F(PropertyPageTest, DefinitionsKnowTheirTypeAndLimits) {
    PropertyPage page(nullptr);
    const int id = page.AddTypedProperty(0, "angle", DTLclRotation.GetPage());
    PropertyDefinition* definition = page.FindDefinition(id);
    EXPECT_EQ(definition->GetTypeCode(), eFbxVector);
    EXPECT_EQ(definition->AddEnumValue("x"), -1) << "not an enumeration";
    EXPECT_EQ(definition->GetEnumValue(0), nullptr);
    const double limit = 2.5;
    EXPECT_FALSE(definition->HasLimit(false));
    EXPECT_TRUE(definition->SetLimit(false, &limit, eFbxNumber));
    double back[3] = {};
    EXPECT_TRUE(definition->GetLimit(false, back, eFbxVector));
    EXPECT_EQ(back[0], 2.5);

    const int items = page.AddTypedProperty(0, "items", DTEnum.GetPage());
    PropertyDefinition* list = page.FindDefinition(items);
    EXPECT_EQ(list->AddEnumValue("a"), 0);
    EXPECT_EQ(list->AddEnumValue("b"), 1);
    EXPECT_EQ(list->AddEnumValue("a"), -1) << "items are distinct";
    EXPECT_EQ(list->GetEnumValue(2), nullptr);
    EXPECT_EQ(list->GetEnumCount(), 2);
}

// A page's edit count sums its own edits and those of the definitions it holds; a page read
// between the changes must count what a page read only at the end counts.
TEST_F(PropertyPageTest, EditCountsReadBetweenChangesEqualThoseReadAtTheEnd) {
    struct Family {
        PropertyPage* root = new PropertyPage(nullptr);
        PropertyPage* instance = nullptr;
        int value = -1;
        int items = -1;
    };
    using Step = void (*)(Family&);
    struct Case {
        const char* what;
        Step step;
        bool mustMoveRoot;
    };
    const Case cases[] = {
        {"a property added to the root",
         [](Family& f) { f.value = AddNumber(*f.root, 0, "value", 1.0); }, true},
        {"an enumeration added to the root",
         [](Family& f) { f.items = f.root->AddTypedProperty(0, "items", DTEnum.GetPage()); }, true},
        {"an instance made", [](Family& f) { f.instance = new PropertyPage(f.root); }, false},
        {"a label set through the instance",
         [](Family& f) { f.instance->FindDefinition(f.value)->SetLabel("Value"); }, true},
        {"the same label again",
         [](Family& f) { f.instance->FindDefinition(f.value)->SetLabel("Value"); }, false},
        {"a limit set",
         [](Family& f) {
             const double limit = 2.0;
             f.root->FindDefinition(f.value)->SetLimit(true, &limit, eFbxNumber);
         },
         true},
        {"the same limit again",
         [](Family& f) {
             const double limit = 2.0;
             f.root->FindDefinition(f.value)->SetLimit(true, &limit, eFbxNumber);
         },
         false},
        {"an item added", [](Family& f) { f.root->FindDefinition(f.items)->AddEnumValue("a"); },
         true},
        {"a tag noted", [](Family& f) { f.root->FindDefinition(f.items)->NoteEdit(); }, true},
        {"a value written on the instance",
         [](Family& f) {
             const double two = 2.0;
             f.instance->WriteValue(f.value, &two, eFbxNumber, false);
         },
         false},
        {"a property made on the instance",
         [](Family& f) { AddNumber(*f.instance, 0, "own", 3.0); }, false},
        {"the instance folded into the root",
         [](Family& f) { f.instance->FoldOverridesIntoParent(); }, true},
        {"a label set on a folded definition",
         [](Family& f) { f.root->FindDefinition(f.items)->SetLabel("Items"); }, true},
        // The removed definition's edits leave the sum: the count is not bound to move.
        {"a property removed", [](Family& f) { f.root->RemoveProperty(f.value); }, false},
    };
    Family read;
    Family unread;
    for (const Case& c : cases) {
        const uint64_t rootBefore = read.root->GetEditCount();
        if (read.instance) (void)read.instance->GetEditCount();
        c.step(read);
        c.step(unread);
        const uint64_t rootAfter = read.root->GetEditCount();
        if (c.mustMoveRoot) EXPECT_NE(rootAfter, rootBefore) << c.what;
    }
    EXPECT_EQ(read.root->GetEditCount(), unread.root->GetEditCount());
    EXPECT_EQ(read.instance->GetEditCount(), unread.instance->GetEditCount());
    // A parent destroyed leaves its instance the definitions it saw, as its own.
    const uint64_t before = read.instance->GetEditCount();
    delete read.root;
    delete unread.root;
    EXPECT_NE(read.instance->GetEditCount(), before);
    EXPECT_EQ(read.instance->GetEditCount(), unread.instance->GetEditCount());
    delete read.instance;
    delete unread.instance;
}

// A reset kept on the root page: "a" and "c" written back to the root's values (c's flag 4 set
// too), "b" to 5. Pages that take it read its entries in place as their own; a change of one
// page reaches no other page, whichever page or keeper goes first.
class PropertyPageResetImageTest : public PropertyPageTest {
protected:
    void SetUp() override {
        PropertyPageTest::SetUp();
        root = new PropertyPage(nullptr);
        a = AddNumber(*root, 0, "a", 1.0);
        b = AddNumber(*root, 0, "b", 2.0);
        c = AddNumber(*root, 0, "c", 3.0);
        first = new PropertyPage(root);
        const uint64_t rootEdits = root->GetEditCount();
        const uint64_t before = first->GetEditCount();
        Write(*first, a, 1.0);
        Write(*first, b, 5.0);
        Write(*first, c, 3.0);
        first->ModifyFlags(c, 4, true, false);
        first->KeepResetImage(rootEdits, before, 3);
    }
    void TearDown() override {
        for (PropertyPage* page : taken) delete page;
        delete first;
        delete root;
        PropertyPageTest::TearDown();
    }

    static void Write(PropertyPage& page, int id, double value) {
        page.WriteValue(id, &value, eFbxNumber, false);
    }
    // A new instance of the root page with the kept reset.
    PropertyPage* Take() {
        taken.push_back(new PropertyPage(root));
        EXPECT_EQ(taken.back()->TakeResetImage(), 3);
        return taken.back();
    }
    // Values, inheritance, flags, their overrides and connection points of a, b and c, and the
    // page's own count.
    static std::string State(PropertyPage& page, const std::vector<int>& ids) {
        std::string state;
        for (const int id : ids) {
            char line[96];
            std::snprintf(line, sizeof line, "%d:%g,%d,%x,%d,%d ", id, Read(page, id),
                          int(page.IsValueInherited(id, false)), page.GetFlags(id),
                          int(page.IsFlagInherited(id, 4, false)),
                          int(page.GetOwnConnections(id) != nullptr));
            state += line;
        }
        return state + std::to_string(page.GetLocalEntryCount());
    }
    std::vector<int> Ids() const { return {a, b, c}; }

    PropertyPage* root = nullptr;
    PropertyPage* first = nullptr;
    std::vector<PropertyPage*> taken;
    int a = -1, b = -1, c = -1;
};

TEST_F(PropertyPageResetImageTest, ATakenImageReadsAsThePageThatKeptIt) {
    PropertyPage* page = Take();
    EXPECT_TRUE(page->SharesResetImage());
    EXPECT_FALSE(page->HoldsOnlyRootConnections());
    EXPECT_EQ(State(*page, Ids()), State(*first, Ids()));
    EXPECT_EQ(page->GetEditCount(), first->GetEditCount());
    EXPECT_EQ(page->FindValueHolder(b), page);
    for (int id = 0; id != -1; id = first->NextId(id))
        EXPECT_EQ(page->NextId(id), first->NextId(id));
    EXPECT_EQ(page->GetIdEnd(), first->GetIdEnd());
    EXPECT_EQ(page->TakeResetImage(), -1) << "a page that holds entries takes no image";
}

TEST_F(PropertyPageResetImageTest, ChangesOfOneSharingPageStayOnIt) {
    PropertyPage* page = Take();
    PropertyPage* other = Take();
    const std::string image = State(*other, Ids());
    // The ids of a, b and c, in that order.
    struct Step {
        const char* what;
        void (*change)(PropertyPage& page, const int* ids);
        double readsB;
    };
    const Step steps[] = {
        {"a connection point",
         [](PropertyPage& p, const int* ids) { p.GetLocalConnections(ids[0]); }, 5.0},
        {"a write", [](PropertyPage& p, const int* ids) { Write(p, ids[1], 7.0); }, 7.0},
        {"the same value again", [](PropertyPage& p, const int* ids) { Write(p, ids[1], 7.0); },
         7.0},
        {"a flag", [](PropertyPage& p, const int* ids) { p.ModifyFlags(ids[0], 4, true, true); },
         7.0},
        {"a flag back",
         [](PropertyPage& p, const int* ids) { p.ModifyFlags(ids[2], 4, false, true); }, 7.0},
        {"a value reverted", [](PropertyPage& p, const int* ids) { p.RevertValue(ids[1]); }, 2.0},
        {"a value removed", [](PropertyPage& p, const int* ids) { p.GetLocalEntry(ids[2], true); },
         2.0},
    };
    const std::vector<int> ids = Ids();
    for (const Step& step : steps) {
        const uint64_t edits = page->GetEditCount();
        step.change(*page, ids.data());
        EXPECT_EQ(Read(*page, b), step.readsB) << step.what;
        EXPECT_NE(page->GetEditCount(), edits) << step.what;
        EXPECT_EQ(State(*other, ids), image) << step.what;
        EXPECT_EQ(State(*first, ids), image) << step.what;
    }
    EXPECT_EQ(page->GetFlags(a), 4u);
    EXPECT_EQ(Read(*page, a), 1.0);
    EXPECT_TRUE(page->IsValueInherited(c, false)) << "the removed entry shows the root's again";
    EXPECT_EQ(Read(*page, c), 3.0);
    EXPECT_EQ(State(*Take(), Ids()), image) << "the kept image itself is unchanged";
}

TEST_F(PropertyPageResetImageTest, AnImageOutlivesItsKeeperAndTheFirstPage) {
    PropertyPage* page = Take();
    PropertyPage* other = Take();
    const std::string image = State(*other, Ids());
    delete first;
    first = nullptr;
    // A change of the root page drops what it kept at the next take.
    Write(*root, a, 1.5);
    taken.push_back(new PropertyPage(root));
    EXPECT_EQ(taken.back()->TakeResetImage(), -1);
    // The pages are the image's last readers: a write is still a copy of their own.
    Write(*page, b, 9.0);
    EXPECT_EQ(Read(*page, b), 9.0);
    EXPECT_EQ(State(*other, Ids()), image);
    // A destroyed root page leaves every reader what it saw, as its own.
    delete root;
    root = nullptr;
    EXPECT_EQ(other->GetParent(), nullptr);
    EXPECT_FALSE(other->SharesResetImage());
    EXPECT_EQ(Read(*other, a), 1.0);
    EXPECT_EQ(Read(*other, b), 5.0);
    EXPECT_EQ(Read(*other, c), 3.0);
    EXPECT_EQ(other->GetFlags(c), 4u);
    EXPECT_EQ(Read(*page, b), 9.0);
    EXPECT_EQ(Read(*page, a), 1.0);
}

TEST_F(PropertyPageResetImageTest, PagesMadeFromASharingPage) {
    PropertyPage* page = Take();
    PropertyPage* other = Take();
    const std::string image = State(*other, Ids());
    PropertyPage made(page);
    EXPECT_EQ(Read(made, b), 5.0);
    EXPECT_TRUE(made.IsValueInherited(b, false));
    Write(made, b, 6.0);
    EXPECT_EQ(Read(*page, b), 5.0);
    ASSERT_TRUE(made.MoveOverridesToParent());
    EXPECT_EQ(Read(*page, b), 6.0);
    EXPECT_FALSE(page->SharesResetImage()) << "a move gives the page all its entries first";
    EXPECT_EQ(Read(*page, a), 1.0);
    EXPECT_EQ(page->GetFlags(c), 4u);
    // Removing the page's property goes back to the root's value on that page alone.
    EXPECT_TRUE(other->RemoveProperty(c));
    EXPECT_EQ(Read(*other, c), 3.0);
    EXPECT_TRUE(other->IsValueInherited(c, false));
    EXPECT_EQ(State(*Take(), Ids()), image);
}

}  // namespace
}  // namespace QOR::Fbx
