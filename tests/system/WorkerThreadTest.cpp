// The worker thread: its start and stop handshakes, what it hands back when it ends, and the
// shared lifetime that keeps a worker whose stop was not answered in time.
#include "system/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace QOR {
namespace {

using namespace std::chrono_literals;

// Waits until the condition holds; false when it did not within ten seconds.
template <typename Condition> bool WaitUntil(Condition done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Records what reaches it; each DoWork lasts `work` ms; a share of `data` is held by it.
class ProbeWorker : public WorkerThread {
public:
    ProbeWorker(int period, bool startOk, int work, std::shared_ptr<int> data)
        : WorkerThread(period, "Probe"),
          m_startOk(startOk),
          m_work(work),
          m_data(std::move(data)) {}
    std::vector<uint64_t> Received, Discarded;
    // Set as a DoWork begins.
    std::atomic<bool> Working{false};

protected:
    bool OnStart() override { return m_startOk; }
    bool OnMessage(uint32_t message, uint64_t argument) override {
        if (message == 1) return false;
        Received.push_back(argument);
        return true;
    }
    bool DoWork() override {
        Working = true;
        if (m_work > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_work));
        return true;
    }
    void OnDiscard(uint32_t, uint64_t argument) override { Discarded.push_back(argument); }

private:
    bool m_startOk;
    int m_work;
    std::shared_ptr<int> m_data;
};

TEST(WorkerThread, StartsAndStopsWithAHandshake) {
    auto refusing = std::make_shared<ProbeWorker>(0, false, 0, nullptr);
    EXPECT_FALSE(refusing->Start());
    EXPECT_FALSE(refusing->PostMessage(2, 7));

    auto worker = std::make_shared<ProbeWorker>(-1, true, 0, nullptr);
    EXPECT_FALSE(worker->PostMessage(2, 1));  // not started
    ASSERT_TRUE(worker->Start());
    for (uint64_t i = 1; i <= 3; ++i) EXPECT_TRUE(worker->PostMessage(2, i));
    // A waiting stop goes first; what was not taken by then is handed back, in order.
    EXPECT_TRUE(worker->Stop());
    std::vector<uint64_t> all = worker->Received;
    all.insert(all.end(), worker->Discarded.begin(), worker->Discarded.end());
    EXPECT_EQ(all, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_FALSE(worker->IsRunning());
}

TEST(WorkerThread, AWorkerThatEndsHandsBackWhatIsLeft) {
    auto worker = std::make_shared<ProbeWorker>(-1, true, 0, nullptr);
    ASSERT_TRUE(worker->Start());
    // Message 1 ends the thread; what comes after it is discarded or refused.
    EXPECT_TRUE(worker->PostMessage(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
    EXPECT_FALSE(worker->PostMessage(2, 9));
    EXPECT_TRUE(worker->Stop());
    EXPECT_TRUE(worker->Received.empty());
}

TEST(WorkerThread, ASlowStopNeitherHoldsTheCallerNorLosesTheWorkersData) {
    auto data = std::make_shared<int>(5);
    const std::weak_ptr<int> watch = data;
    auto worker = std::make_shared<ProbeWorker>(0, true, 300, std::move(data));
    ASSERT_TRUE(worker->Start());
    worker->SetStopWait(20);
    // Inside a long DoWork.
    ASSERT_TRUE(WaitUntil([&] { return worker->Working.load(); }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    worker.reset();
    // The thread still holds the worker, and with it the data.
    EXPECT_FALSE(watch.expired());
    WorkerThread::JoinAbandoned();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace QOR
