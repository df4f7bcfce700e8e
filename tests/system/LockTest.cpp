/*
 * Drives Lock from several threads to check its counting, its exclusion and its destruction. The
 * holder may enter again, and another thread gets in only after as many Leave calls. Atomic flags
 * carry what each thread saw.
 */
#include "system/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace QOR {
namespace {

using namespace std::chrono_literals;

TEST(Lock, ReentrantCountingAndMutualExclusion) {
    Lock lock("Archive Map");
    EXPECT_EQ(lock.GetName(), "Archive Map");
    EXPECT_TRUE(lock.Enter());
    EXPECT_TRUE(lock.Enter());
    EXPECT_EQ(lock.count.load(), 2);

    std::atomic<bool> entered{false};
    std::atomic<int> seen{0};
    std::thread other([&] {
        seen = lock.count.load();  // read while held elsewhere
        lock.Enter();
        entered = true;
        lock.Leave();
    });
    // Gives the other thread time to reach Enter; a late start can't fail the check that follows.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(entered);  // blocked by two Enters
    lock.Leave();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(entered);  // still held once
    lock.Leave();
    other.join();
    EXPECT_TRUE(entered);
    // The thread may read 2, or 1 if it starts after the first Leave, hence a lower bound.
    EXPECT_GE(seen.load(), 1);
    EXPECT_EQ(lock.count.load(), 0);
}

TEST(Lock, GuardsSharedDataAcrossThreads) {
    Lock lock("counter");
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.Enter();
                // A plain long: unguarded increments could get lost and leave less than 4 * 20000.
                ++counter;
                lock.Leave();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(lock.count.load(), 0);
}

TEST(Lock, DestructionWaitsForTheHolder) {
    auto lock = std::make_unique<Lock>("dying");
    std::atomic<bool> left{false};
    std::atomic<bool> holding{false};
    Lock* raw = lock.get();
    std::thread holder([&, raw] {
        raw->Enter();
        holding = true;
        std::this_thread::sleep_for(100ms);
        left = true;
        raw->Leave();
    });
    while (!holding) std::this_thread::yield();
    // Runs only once the lock is held. The holder sets left before leaving, so finding it true
    // shows that destruction waited.
    lock.reset();
    EXPECT_TRUE(left);
    holder.join();
}

}  // namespace
}  // namespace QOR
