// Scenes deeper than the recursive passes may walk: the slot that would take a scene past
// Node::MAX_DEPTH levels refuses its child with a log line, whether the tree is built by
// code or linked from a file, and every pass walks what stays, however long the chain
// offered was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "object/Stream.h"
#include "object/StreamVersion.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/Node.h"
#include "support/LogCapture.h"
#include "support/SceneTestSupport.h"

namespace QOR {
namespace {

constexpr int CHAIN = 100000;

class SceneDepthTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureSceneInitialized(); }
};

TEST_F(SceneDepthTest, ABuiltChainStopsAtTheLimitAndEveryPassWalksItToTheBottom) {
    QOR::Test::LogCapture log;
    ObjectPointer<Node> root = new Node;
    root->SetName("root");
    Node* tip = root;
    int levels = 1;
    for (int i = 1; i < CHAIN; ++i) {
        ObjectPointer<Node> next = new Node;
        next->Local.SetTranslate(Vector3f(0, 0, 1));
        if (tip->AttachChild(next) < 0) break;
        tip = next;
        ++levels;
    }
    EXPECT_EQ(levels, Node::MAX_DEPTH);
    EXPECT_EQ(log.Count("would take the scene deeper than 2000 levels; it is not attached"), 1);

    // A leaf or a subtree below the deepest node is refused through every slot operation;
    // one level up, the leaf fits.
    ObjectPointer<Node> pair = new Node;
    pair->AttachChild(new Node);
    ObjectPointer<QOR::Test::TestMesh> leaf = new QOR::Test::TestMesh;
    EXPECT_EQ(tip->AttachChild(leaf), -1);
    EXPECT_EQ(tip->SetChild(0, leaf), nullptr);
    tip->PrependChild(leaf);
    EXPECT_EQ(leaf->GetParent(), nullptr);
    EXPECT_EQ(tip->GetFilledQuantity(), 0);
    Node* above = static_cast<Node*>(tip->GetParent());
    EXPECT_EQ(above->AttachChild(pair), -1);
    EXPECT_GE(above->AttachChild(leaf), 0);

    // Both update passes and the culler reach the bottom.
    root->UpdateGS(0.0, true);
    root->UpdateRS();
    EXPECT_FLOAT_EQ(tip->World.GetTranslate().z, float(Node::MAX_DEPTH - 1));
    // Never culled, the whole chain is walked down to the leaf at its bottom.
    root->Culling = Spatial::CULL_NEVER;
    ObjectPointer<Camera> eye = new Camera(true);
    Culler culler(0, 0, eye);
    culler.ComputeVisibleSet(root);
    ASSERT_EQ(culler.MainSet.GetQuantity(), 1);
}

// A file of CHAIN nodes in which each node names the next as its only child: made from a
// file of unlinked nodes whose empty slots are then pointed at the next node's link.
std::vector<char> ChainFile() {
    Stream writer;
    std::vector<ObjectPointer<Node>> nodes;
    for (int i = 0; i < CHAIN; ++i) {
        nodes.push_back(new Node);
        nodes.back()->SetChild(0, nullptr);
        writer.Insert(nodes.back());
    }
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!writer.Save(buffer, size)) return {};
    std::vector<char> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

TEST_F(SceneDepthTest, AFileThatChainsItsNodesTooDeepLoadsCutAtTheLimit) {
    const std::vector<char> bytes = ChainFile();
    ASSERT_FALSE(bytes.empty());
    // Each node's record opens with the top-level marker, then its type name and its own
    // link (strings are a 4-byte length and the bytes); links are numbered in saving order.
    // Where the one slot sits in a record: the first byte at which a node saved with an
    // empty slot differs from one saved with a child.
    const std::string marker = Stream::TOP_LEVEL, type = Node::TYPE.GetName();
    const auto saved = [](Node* node) {
        Stream stream;
        stream.Insert(node);
        char* buffer = nullptr;
        uint32_t size = 0;
        std::string bytes;
        if (stream.Save(buffer, size)) bytes.assign(buffer, size);
        delete[] buffer;
        return bytes;
    };
    ObjectPointer<Node> empty = new Node, parent = new Node;
    empty->SetChild(0, nullptr);
    parent->AttachChild(new Node);
    const std::string plain = saved(empty), linked = saved(parent);
    std::size_t slot = 0;
    while (slot < plain.size() && slot < linked.size() && plain[slot] == linked[slot]) ++slot;
    const std::size_t recordStart = plain.find(marker) + marker.size();
    ASSERT_LT(slot, plain.size());
    const std::size_t slotInRecord = slot - recordStart;

    std::vector<std::size_t> starts;
    for (std::size_t at = 4; at + marker.size() <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], marker.data(), marker.size()) == 0)
            starts.push_back(at + marker.size());
    }
    ASSERT_EQ(starts.size(), std::size_t(CHAIN));
    std::vector<char> chained = bytes;
    for (int i = 0; i + 1 < CHAIN; ++i) {
        const std::size_t at = starts[std::size_t(i)] + slotInRecord;
        const std::size_t link = starts[std::size_t(i) + 1] + 4 + type.size();
        uint32_t zero = 1;
        std::memcpy(&zero, &bytes[at], 4);
        ASSERT_EQ(zero, 0u) << i;
        std::memcpy(&chained[at], &bytes[link], 4);
    }

    QOR::Test::LogCapture log;
    Stream reader;
    ASSERT_TRUE(reader.Load(chained.data(), uint32_t(chained.size())));
    // At least one cut for each MAX_DEPTH nodes; every node sits in a chain of at most
    // MAX_DEPTH levels, and none is lost.
    EXPECT_GE(log.Count("would take the scene deeper than 2000 levels"),
              (CHAIN - 1) / Node::MAX_DEPTH);
    int nodes = 0, deepest = 0;
    Node* deepestRoot = nullptr;
    for (int i = 0; i < reader.GetObjectCount(); ++i) {
        auto* node = DynamicCast<Node>(reader.GetObjectAt(i));
        if (!node || node->GetParent()) continue;
        int depth = 0;
        for (Node* n = node; n; n = static_cast<Node*>(n->GetChild(0))) ++depth;
        nodes += depth;
        if (depth > deepest) deepest = depth, deepestRoot = node;
    }
    EXPECT_EQ(nodes, CHAIN);
    // Links are made in the stream's order, so a chain may be cut above the limit too.
    EXPECT_LE(deepest, Node::MAX_DEPTH);
    EXPECT_GT(deepest, Node::MAX_DEPTH / 2);
    ASSERT_NE(deepestRoot, nullptr);
    // The passes walk the deepest chain.
    deepestRoot->UpdateGS(0.0, true);
    deepestRoot->UpdateRS();
    deepestRoot->Culling = Spatial::CULL_NEVER;
    ObjectPointer<Camera> eye = new Camera(true);
    Culler culler(0, 0, eye);
    culler.ComputeVisibleSet(deepestRoot);
}

}  // namespace
}  // namespace QOR
