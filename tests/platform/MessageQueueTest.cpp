/*
 * Checks the message queue from one thread and then from two. Posted messages are removed
 * selectively, popped in order, posted under a condition and counted through a wake handler. The
 * last test has one thread post while another waits.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace QOR::Platform {
namespace {

// Only the addresses of these two integers matter: they serve as distinct window handles.
int g_a, g_b;
WindowHandle const A = &g_a;
WindowHandle const B = &g_b;

std::vector<uint64_t> Firsts(const MessageQueue& queue) {
    std::vector<uint64_t> firsts;
    for (const Message& message : queue.GetPending()) firsts.push_back(message.first);
    return firsts;
}

TEST(MessageQueue, RemovesByKindOrByFirstParameterAndKeepsTheRestInOrder) {
    MessageQueue queue;
    queue.Post({A, 1, 10, 0});
    queue.Post({A, 2, 20, 0});
    queue.Post({B, 1, 30, 0});
    queue.Post({A, 1, 40, 0});
    queue.Post({A, 1, 10, 0});
    queue.Post({A, 2, 60, 0});

    // The first and fifth messages match in window, kind and first parameter; the one with 40
    // differs only in the last and stays.
    EXPECT_EQ(queue.Remove(A, 1, 10), 2u);
    EXPECT_EQ(Firsts(queue), (std::vector<uint64_t>{20, 30, 40, 60}));
    EXPECT_EQ(queue.Remove(A, 2), 2u);
    EXPECT_EQ(Firsts(queue), (std::vector<uint64_t>{30, 40}));
    EXPECT_EQ(queue.Remove(B, 2), 0u);

    Message message;
    ASSERT_TRUE(queue.Pop(message));
    EXPECT_EQ(message.window, B);
    EXPECT_EQ(message.first, 30u);
    ASSERT_TRUE(queue.Pop(message));
    EXPECT_EQ(message.first, 40u);
    EXPECT_FALSE(queue.Pop(message));
    EXPECT_FALSE(queue.Wait(message, 5)) << "times out";
}

TEST(MessageQueue, PostsConditionallyAndWakesWhenItWasEmpty) {
    MessageQueue queue;
    int wakes = 0;
    queue.SetWakeHandler([](void* context) { ++*static_cast<int*>(context); }, &wakes);
    bool allowed = false;
    const MessageQueue::Condition condition = [](void* context) {
        return *static_cast<bool*>(context);
    };
    EXPECT_FALSE(queue.PostIf({A, 1, 1, 0}, condition, &allowed));
    EXPECT_EQ(queue.GetQuantity(), 0u);
    EXPECT_EQ(wakes, 0);
    allowed = true;
    EXPECT_TRUE(queue.PostIf({A, 1, 1, 0}, condition, &allowed));
    queue.Post({A, 1, 2, 0});
    EXPECT_EQ(wakes, 1) << "only a post into an empty queue wakes the loop";
    Message message;
    // The queue must be drained here, or the next post would find it filled and wakes would stay
    // 1.
    while (queue.Pop(message)) {}
    queue.Post({A, 1, 3, 0});
    EXPECT_EQ(wakes, 2);
    queue.SetWakeHandler(nullptr, nullptr);
}

TEST(MessageQueue, AWaitingLoopReceivesWhatOtherThreadsPost) {
    MessageQueue queue;
    constexpr int COUNT = 2000;
    std::thread poster([&] {
        for (int i = 0; i < COUNT; ++i) queue.Post({A, 1, uint64_t(i), 0});
    });
    Message message;
    int received = 0;
    bool ordered = true;
    // A wait that runs out ends the loop, so a lost message shows up as a wrong count and not as a
    // hang.
    while (received < COUNT && queue.Wait(message, 5000)) {
        // With a single poster, the number received so far is also the value due next.
        ordered = ordered && message.first == uint64_t(received);
        ++received;
    }
    poster.join();
    EXPECT_EQ(received, COUNT);
    EXPECT_TRUE(ordered);
}

}  // namespace
}  // namespace QOR::Platform
