// Class identifiers: names, kind tests, inherited FBX names and prefixes, and creation through
// the nearest allocator up the class chain.
#include "fbx/core/KFbxClassId.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {
namespace {

struct AllocatorCall {
    std::string name;
    std::string type;
    std::string subType;
};
std::vector<AllocatorCall> gCalls;

KFbxObject* RecordingAllocator(KFbxSdkManager*, const char* name, const KFbxObject*,
                               const char* type, const char* subType) {
    gCalls.push_back({name, type, subType});
    return nullptr;
}

TEST(KFbxClassIdTest, EmptyIdAnswersNeutrally) {
    const KFbxClassId empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_STREQ(empty.GetName(), "");
    EXPECT_STREQ(empty.GetFbxFileTypeName(true), "");
    EXPECT_STREQ(empty.GetFbxFileSubTypeName(), "");
    EXPECT_STREQ(empty.GetObjectTypePrefix(), "");
    EXPECT_EQ(empty.GetClassRootProperty(), nullptr);
    EXPECT_EQ(empty.IncInstanceCount(), 0);
    EXPECT_FALSE(empty.SetObjectTypePrefix("X::"));
    EXPECT_FALSE(empty.SetAllocator(&RecordingAllocator));
    EXPECT_EQ(empty.Create(nullptr, "x", nullptr), nullptr);
    EXPECT_FALSE(empty.Is(empty));
}

// A class is each class of its line and no other, at every depth, along lines longer than a
// record knows in full, between branches of one line and between separate roots.
TEST(KFbxClassIdTest, KindsAlongLongLinesAndBranches) {
    constexpr int DEPTH = 40;
    std::vector<KFbxClassId> line, other, branch;
    for (int i = 0; i < DEPTH; ++i) {
        line.emplace_back("Line", i ? line.back() : KFbxClassId(), nullptr);
        other.emplace_back("Other", i ? other.back() : KFbxClassId(), nullptr);
    }
    // A branch off the line at each depth.
    for (int i = 0; i < DEPTH; ++i) branch.emplace_back("Branch", line[size_t(i)], nullptr);
    for (int i = 0; i < DEPTH; ++i) {
        for (int j = 0; j < DEPTH; ++j) {
            const KFbxClassId& mine = line[size_t(i)];
            EXPECT_EQ(mine.Is(line[size_t(j)]), j <= i) << i << " " << j;
            EXPECT_FALSE(mine.Is(other[size_t(j)])) << i << " " << j;
            EXPECT_FALSE(mine.Is(branch[size_t(j)])) << i << " " << j;
            EXPECT_EQ(branch[size_t(i)].Is(line[size_t(j)]), j <= i) << i << " " << j;
            EXPECT_EQ(branch[size_t(i)].Is(branch[size_t(j)]), i == j) << i << " " << j;
        }
    }
    for (std::vector<KFbxClassId>* classes : {&branch, &line, &other})
        for (auto at = classes->rbegin(); at != classes->rend(); ++at) at->Destroy();
}

TEST(KFbxClassIdTest, ChainOfClasses) {
    KFbxClassId base("Base", KFbxClassId(), &RecordingAllocator, "Model", "Mesh");
    KFbxClassId middle("Middle", base, nullptr, nullptr, nullptr);
    KFbxClassId leaf("Leaf", middle, nullptr, "", "Leafy");
    ASSERT_TRUE(leaf.IsValid());

    EXPECT_TRUE(leaf.Is(leaf));
    EXPECT_TRUE(leaf.Is(base));
    EXPECT_FALSE(base.Is(leaf)) << "a class is not its child";
    EXPECT_FALSE(leaf.Is(KFbxClassId()));
    EXPECT_TRUE(leaf.GetParent() == middle);

    EXPECT_STREQ(middle.GetFbxFileTypeName(false), "") << "NULL names are stored as \"\"";
    EXPECT_STREQ(middle.GetFbxFileSubTypeName(), "");
    EXPECT_STREQ(leaf.GetFbxFileTypeName(true), "Model") << "the nearest ancestor's";
    EXPECT_STREQ(leaf.GetFbxFileSubTypeName(), "Leafy") << "never inherited";

    EXPECT_STREQ(leaf.GetObjectTypePrefix(), "");
    base.SetObjectTypePrefix("Model::");
    EXPECT_STREQ(leaf.GetObjectTypePrefix(), "Model::");
    middle.SetObjectTypePrefix("");
    EXPECT_STREQ(leaf.GetObjectTypePrefix(), "Model::") << "an empty prefix is none";

    // Creation goes to the nearest allocator, which receives its own class's FBX names.
    gCalls.clear();
    EXPECT_EQ(leaf.Create(nullptr, "made", nullptr), nullptr);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].name, "made");
    EXPECT_EQ(gCalls[0].type, "Model");
    EXPECT_EQ(gCalls[0].subType, "Mesh");

    EXPECT_EQ(leaf.IncInstanceCount(), 1);
    EXPECT_EQ(leaf.IncInstanceCount(), 2);
    EXPECT_EQ(leaf.DecInstanceCount(), 1);

    // An abstract class in between stops the walk.
    middle.SetAbstract(true);
    EXPECT_EQ(leaf.Create(nullptr, "none", nullptr), nullptr);
    EXPECT_EQ(gCalls.size(), 1u);

    leaf.Destroy();
    EXPECT_FALSE(leaf.IsValid());
    middle.Destroy();
    base.Destroy();
}

}  // namespace
}  // namespace QOR::Fbx
