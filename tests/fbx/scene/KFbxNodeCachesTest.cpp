// The store of the global matrices that nodes keep: entries handed out fresh, each once, and
// handed out again after their nodes went (blocks emptied, kept and returned); and nodes that
// come and go between queries answering their own matrices; and the index that finds an
// owner's entry by the owner's address alone.
#include "fbx/scene/KFbxNodeCaches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxNode.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

bool Fresh(const KFbxNodeGlobalCache& cache) {
    return cache.mStamp == KFbxNodeGlobalCache::NEVER && cache.mGlobal == KFbxMatrix() &&
           cache.mGlobal[0][3] == 0.0 && cache.mGlobal[1][3] == 0.0 && cache.mGlobal[2][3] == 0.0;
}

TEST(KFbxNodeGlobalCacheTest, EntriesAreFreshAndHandedOutOnceAcrossBlocks) {
    EXPECT_EQ(KFbxNodeGlobalCache::None()->mStamp, KFbxNodeGlobalCache::NEVER);
    KFbxNodeGlobalCache::Release(KFbxNodeGlobalCache::None());
    KFbxNodeGlobalCache::Release(nullptr);

    // Enough for several blocks of each size; every entry is written over as a node's would be.
    constexpr int COUNT = 3000;
    const int owner = 0;
    std::vector<KFbxNodeGlobalCache*> entries;
    for (int round = 0; round < 3; ++round) {
        while (int(entries.size()) < COUNT) {
            KFbxNodeGlobalCache* entry = KFbxNodeGlobalCache::Acquire(&owner);
            ASSERT_TRUE(Fresh(*entry)) << "round " << round << ", entry " << entries.size();
            // What a query reads shares one cache line.
            ASSERT_EQ(reinterpret_cast<uintptr_t>(entry) % 64, 0u) << entries.size();
            entry->mStamp = 7;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) entry->mGlobal[r][c] = 0.5 + r + c;
            entry->mScaling = KFbxVector4(2, 2, 2);
            entries.push_back(entry);
        }
        EXPECT_EQ(std::set<KFbxNodeGlobalCache*>(entries.begin(), entries.end()).size(),
                  entries.size());
        // Every other one, then the rest in the second round: blocks with holes first, then
        // empty blocks (kept or returned to the heap).
        std::vector<KFbxNodeGlobalCache*> kept;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (round != 1 && i % 2 == 0)
                kept.push_back(entries[i]);
            else
                KFbxNodeGlobalCache::Release(entries[i]);
        }
        entries = kept;
    }
    for (KFbxNodeGlobalCache* entry : entries) KFbxNodeGlobalCache::Release(entry);
}

// Owners taken and given back in patterns that grow the index and empty runs of its slots in
// their middles: every owner finds exactly its live entry, a given-back one nothing.
TEST(KFbxNodeGlobalCacheTest, IndexFindsEachOwnersLiveEntry) {
    constexpr int COUNT = 5000;
    std::vector<char> owners(COUNT);
    std::vector<KFbxNodeGlobalCache*> entries(COUNT, nullptr);
    const auto check = [&](const char* when) {
        for (int i = 0; i < COUNT; ++i)
            ASSERT_EQ(KFbxNodeGlobalCache::Find(&owners[size_t(i)]), entries[size_t(i)])
                << when << ", owner " << i;
    };
    check("before any");
    for (int i = 0; i < COUNT; ++i)
        entries[size_t(i)] = KFbxNodeGlobalCache::Acquire(&owners[size_t(i)]);
    check("all taken");
    for (int i = 0; i < COUNT; ++i) {
        if (i % 3 == 0 || (i / 7) % 2 == 0) {
            KFbxNodeGlobalCache::Release(entries[size_t(i)]);
            entries[size_t(i)] = nullptr;
        }
    }
    check("some given back");
    // A second entry for a live owner takes its place; giving back the first leaves it.
    for (int i = 0; i < COUNT; i += 5) {
        KFbxNodeGlobalCache* first = entries[size_t(i)];
        entries[size_t(i)] = KFbxNodeGlobalCache::Acquire(&owners[size_t(i)]);
        KFbxNodeGlobalCache::Release(first);
    }
    check("taken again");
    for (KFbxNodeGlobalCache*& entry : entries) {
        KFbxNodeGlobalCache::Release(entry);
        entry = nullptr;
    }
    check("all given back");
}

// A query on one thread while another takes and gives back entries for other owners (the
// index growing and its slots moving): the owner's own entry or nothing, never another's.
TEST(KFbxNodeGlobalCacheTest, FindWhileAnotherThreadChangesTheIndex) {
    constexpr int OWNERS = 64;
    char owners[OWNERS];
    KFbxNodeGlobalCache* entries[OWNERS];
    for (int i = 0; i < OWNERS; ++i) entries[i] = KFbxNodeGlobalCache::Acquire(&owners[i]);
    std::atomic<bool> done = false;
    std::thread writer([&] {
        std::vector<char> others(20000);
        std::vector<KFbxNodeGlobalCache*> taken;
        for (int round = 0; round < 4; ++round) {
            for (char& other : others) taken.push_back(KFbxNodeGlobalCache::Acquire(&other));
            for (KFbxNodeGlobalCache* entry : taken) KFbxNodeGlobalCache::Release(entry);
            taken.clear();
        }
        done = true;
    });
    int wrong = -1;
    do {
        for (int i = 0; i < OWNERS && wrong < 0; ++i) {
            const KFbxNodeGlobalCache* found = KFbxNodeGlobalCache::Find(&owners[i]);
            if (found != nullptr && found != entries[i]) wrong = i;
        }
    } while (!done && wrong < 0);
    writer.join();
    EXPECT_EQ(wrong, -1) << "an owner found another's entry";
    for (int i = 0; i < OWNERS; ++i) {
        EXPECT_EQ(KFbxNodeGlobalCache::Find(&owners[i]), entries[i]);
        KFbxNodeGlobalCache::Release(entries[i]);
    }
}

class KFbxNodeGlobalStoreTest : public Test::FbxTest {};

// Nodes destroyed and made again between queries (their entries go back and are handed out
// again) answer what a node with the same values answers on its own.
TEST_F(KFbxNodeGlobalStoreTest, NodesMadeAfterOthersWentAnswerTheirOwnMatrices) {
    const auto make = [&](const std::string& name, double x) {
        KFbxNode* node = KFbxNode::Create(manager, name.c_str());
        const double t[3] = {x, 1, 2}, r[3] = {x * 10, 0, 5};
        node->LclTranslation.Set(t, eFbxVector);
        node->LclRotation.Set(r, eFbxVector);
        return node;
    };
    std::vector<KFbxNode*> chain;
    for (int i = 0; i < 600; ++i) {
        chain.push_back(make("n" + std::to_string(i), i % 7));
        if (i) chain[size_t(i - 1)]->AddChild(chain.back());
        chain.back()->EvaluateGlobalTransform();
    }
    // The lower half goes; a new node below the remaining bottom takes one of its entries.
    for (size_t i = chain.size(); i-- > 300;) chain[i]->Destroy();
    chain.resize(300);
    KFbxNode* added = make("added", 3);
    chain.back()->AddChild(added);
    const KFbxMatrix answer = added->EvaluateGlobalTransform();

    // Unit scalings: the child's matrix is its local one followed by its parent's.
    KFbxNode* twin = make("twin", 3);
    const KFbxMatrix parent = chain.back()->EvaluateGlobalTransform();
    const KFbxMatrix expected = parent * twin->EvaluateGlobalTransform();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(answer[r][c], expected[r][c], 1e-9) << r << c;
}

}  // namespace
}  // namespace QOR::Fbx
