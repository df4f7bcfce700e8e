#pragma once

#include <X11/Xlib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace QOR::Platform {

// A private connection to the X server served by a thread of its own: its events go to
// HandleEvent, tasks handed over by other threads run between them, and a wake pipe cuts the
// thread's wait short when a task arrives. X errors of the connection are logged under its
// name and ignored (a window of another program may go away at any time), whatever error
// handler the process has at the time; the errors of other connections are left alone.
class XConnectionThread {
public:
    XConnectionThread(const XConnectionThread&) = delete;
    XConnectionThread& operator=(const XConnectionThread&) = delete;

protected:
    // The name starts the log lines of the connection.
    XConnectionThread(const char* name, int waitMilliseconds);
    virtual ~XConnectionThread();

    // Opens the connection and the wake pipe; false (with a log line) without a display.
    bool Open();
    // Starts the thread once the subclass has made its windows.
    void StartThread();
    // Ends the thread (tasks still queued run first, so no caller waits for ever); the
    // connection stays open for the subclass to destroy its windows, then CloseConnection.
    void StopThread();
    void CloseConnection();

    // Runs the task on the thread and waits for it.
    void Call(const std::function<void()>& task);
    // Runs the task on the thread without waiting.
    void Post(std::function<void()> task);

    // On the thread: waits up to the timeout for X events or tasks and handles what came;
    // false once the thread is asked to stop. Tasks may pump again while they wait.
    bool Pump(int timeoutMilliseconds);
    // Whether the thread is asked to stop: long waits on the thread end early then.
    bool StopRequested();

    virtual void HandleEvent(XEvent& event) = 0;
    // On the thread, after each pump.
    virtual void Idle() {}
    // On the thread, as it ends.
    virtual void Stopping() {}

    Display* m_display = nullptr;
    // Guards the task queue; subclasses may guard their own shared state with it.
    std::mutex m_mutex;

private:
    void Run();
    void Wake();
    std::deque<std::function<void()>> TakeTasks(bool& stop);

    const char* m_name;
    int m_waitMilliseconds;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    bool m_stop = false;
    std::deque<std::function<void()>> m_tasks;
};

}  // namespace QOR::Platform
