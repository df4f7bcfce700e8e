// WorkerThread: a thread that works through messages posted to its own queue and does a
// piece of work each turn, started and stopped with a handshake and stopped cooperatively.
//
// A worker is made with std::make_shared: its thread holds a share of it, so the object
// lives until the thread has ended even when the owner lets go. Start posts START and waits
// for the thread's acknowledgement (OnStart true) or refusal; Stop posts STOP and waits for
// the acknowledgement (OnStop true), then joins the thread. A worker that does not answer
// the stop within the stop wait is left to end by itself (it ends at its next turn) and is
// joined by JoinAbandoned, which the process runs at exit; the caller is never held longer.
//
// Each turn the thread takes a waiting STOP first, then the next message (waiting for one
// with period -1), hands it to OnMessage (false ends the thread), sleeps period ms (0 yields)
// and calls DoWork (false ends the thread). Messages still queued when the thread ends go
// to OnDiscard, and later posts are refused, so what a message carries is never lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/MessageQueue.h"

namespace QOR {

class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
public:
    static constexpr uint32_t MSG_START = 0x9800;
    static constexpr uint32_t MSG_STOP = 0x9801;
    static constexpr uint32_t MSG_FAILURE = 0x9802;
    static constexpr uint32_t MSG_ACKNOWLEDGE = 0x9803;

    WorkerThread(int period, std::string name);
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Launches the thread and waits (at most about a second) for its acknowledgement.
    bool Start();
    // Asks the thread to stop and waits at most the stop wait for its acknowledgement; true
    // when it stopped and was joined.
    bool Stop();
    // Posts to the thread; false when the thread has not started or has ended.
    bool PostMessage(uint32_t message, uint64_t argument);
    const std::string& GetName() const { return m_name; }
    bool IsRunning() const { return m_running.load(); }

    // The longest Stop waits (1000 ms unless set).
    void SetStopWait(int milliseconds) { m_stopWait = milliseconds; }
    // Joins every thread whose stop was not acknowledged in time.
    static void JoinAbandoned();

protected:
    virtual bool OnStart() { return true; }
    virtual bool OnStop() { return true; }
    virtual bool DoWork() { return false; }
    virtual bool OnMessage(uint32_t, uint64_t) { return true; }
    // A message left in the queue when the thread ended.
    virtual void OnDiscard(uint32_t, uint64_t) {}

private:
    static void Run(std::shared_ptr<WorkerThread> self);
    void Loop();
    void End();
    // Takes the owner's next reply, waiting at most milliseconds.
    bool WaitReply(uint32_t& reply, int milliseconds);

    int m_period;
    std::string m_name;
    int m_stopWait = 1000;
    Platform::MessageQueue m_inbox;
    Platform::MessageQueue m_replies;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

}  // namespace QOR
