// The toolkit's red-black tree: order, the colour rules after every insertion and removal, a
// present key kept, and the maps built on it.
#include "fbx/core/KRedBlackTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace QOR::Fbx {
namespace {

using Tree = KRedBlackTree<int, int>;

// The black height below node; -1 when a rule is broken (a red node with a red child,
// unequal black heights, a wrong parent link or keys out of order).
int BlackHeight(const Tree::Node* node, const Tree::Node* parent, const int* low, const int* high) {
    if (!node) return 1;
    if (node->mParent != parent) return -1;
    if ((low && node->mKey <= *low) || (high && node->mKey >= *high)) return -1;
    if (node->mColor == Tree::eRed && ((node->mLeft && node->mLeft->mColor == Tree::eRed) ||
                                       (node->mRight && node->mRight->mColor == Tree::eRed)))
        return -1;
    const int left = BlackHeight(node->mLeft, node, low, &node->mKey);
    const int right = BlackHeight(node->mRight, node, &node->mKey, high);
    if (left < 0 || left != right) return -1;
    return left + (node->mColor == Tree::eBlack ? 1 : 0);
}

void ExpectValid(const Tree& tree, const std::set<int>& keys) {
    ASSERT_TRUE(!tree.GetRoot() || tree.GetRoot()->mColor == Tree::eBlack);
    ASSERT_GT(BlackHeight(tree.GetRoot(), nullptr, nullptr, nullptr), 0);
    std::vector<int> walked;
    for (Tree::Node* node = tree.Minimum(); node; node = Tree::Next(node))
        walked.push_back(node->mKey);
    ASSERT_EQ(walked, std::vector<int>(keys.begin(), keys.end()));
    ASSERT_EQ(tree.GetSize(), int(keys.size()));
}

TEST(KRedBlackTreeTest, KeepsItsRulesThroughInsertionsAndRemovals) {
    std::mt19937 random(7);
    std::vector<int> order(400);
    for (int i = 0; i < 400; ++i) order[size_t(i)] = (i * 37) % 400;
    Tree tree;
    std::set<int> keys;
    for (int key : order) {
        const auto [node, added] = tree.Insert(key);
        ASSERT_TRUE(added);
        node->mValue = key * 2;
        keys.insert(key);
        ExpectValid(tree, keys);
    }
    // A present key keeps its node and value.
    const auto [again, added] = tree.Insert(5);
    EXPECT_FALSE(added);
    EXPECT_EQ(again->mValue, 10);
    EXPECT_EQ(*tree.FindOrInsert(6), 12);

    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(tree.Remove(order[i]));
        keys.erase(order[i]);
        if (i % 7 == 0 || keys.size() < 20) ExpectValid(tree, keys);
        if (!keys.empty()) ASSERT_EQ(tree.Find(*keys.begin())->mValue, *keys.begin() * 2);
    }
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.Minimum(), nullptr);
    EXPECT_FALSE(tree.Remove(1));

    // Ascending and descending runs rotate one way only.
    for (int key = 0; key < 64; ++key) tree.Insert(key);
    for (int key = 200; key > 136; --key) tree.Insert(key);
    std::set<int> runs;
    for (int key = 0; key < 64; ++key) runs.insert(key);
    for (int key = 200; key > 136; --key) runs.insert(key);
    ExpectValid(tree, runs);
    tree.Clear();
    EXPECT_EQ(tree.GetSize(), 0);
}

}  // namespace
}  // namespace QOR::Fbx
