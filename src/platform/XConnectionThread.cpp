#include "platform/XConnectionThread.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>
#include <vector>

// Last: Xlib's internal header defines macros that clash with names of ours; it declares the
// per-connection error hook.
#include <X11/Xlibint.h>

namespace QOR::Platform {

namespace {

struct OwnConnection {
    Display* display;
    const char* name;
};

// Never destroyed: threads owned by other static objects (the clipboard's) close their
// connections while the process exits, after this unit's statics would have gone.
std::mutex& g_connectionsMutex = *new std::mutex;
std::vector<OwnConnection>& g_connections = *new std::vector<OwnConnection>;

// Every error of one of our connections comes here before the process-wide error handler,
// which other libraries set and put back as they please (the windowing library puts back the
// handler it found when it shuts down, and Xlib's default one ends the process from whatever
// thread met the error): logged and dropped.
Bool OnOwnError(Display* display, XErrorEvent* error, xError*) {
    const char* name = "X connection";
    {
        std::lock_guard<std::mutex> guard(g_connectionsMutex);
        for (const OwnConnection& connection : g_connections)
            if (connection.display == display) name = connection.name;
    }
    std::fprintf(stderr, "%s: X error %d ignored\n", name, error->error_code);
    return False;
}

void AddConnection(Display* display, const char* name) {
    {
        std::lock_guard<std::mutex> guard(g_connectionsMutex);
        g_connections.push_back({display, name});
    }
    for (int code = 1; code <= LastExtensionError; ++code)
        XESetWireToError(display, code, &OnOwnError);
}

void RemoveConnection(Display* display) {
    std::lock_guard<std::mutex> guard(g_connectionsMutex);
    std::erase_if(g_connections, [display](const OwnConnection& connection) {
        return connection.display == display;
    });
}

}  // namespace

XConnectionThread::XConnectionThread(const char* name, int waitMilliseconds)
    : m_name(name), m_waitMilliseconds(waitMilliseconds) {}

XConnectionThread::~XConnectionThread() {
    StopThread();
    CloseConnection();
}

bool XConnectionThread::Open() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        std::fprintf(stderr, "%s: cannot open the display %s\n", m_name, display);
        return false;
    }
    if (pipe(m_wake) != 0) {
        std::fprintf(stderr, "%s: cannot make a wake pipe\n", m_name);
        XCloseDisplay(m_display);
        m_display = nullptr;
        return false;
    }
    AddConnection(m_display, m_name);
    return true;
}

void XConnectionThread::StartThread() {
    m_thread = std::thread([this] { Run(); });
}

void XConnectionThread::StopThread() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stop = true;
    }
    Wake();
    m_thread.join();
}

void XConnectionThread::CloseConnection() {
    if (!m_display) return;
    RemoveConnection(m_display);
    XCloseDisplay(m_display);
    m_display = nullptr;
    close(m_wake[0]);
    close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
}

void XConnectionThread::Call(const std::function<void()>& task) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    Post([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

void XConnectionThread::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    Wake();
}

void XConnectionThread::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
}

std::deque<std::function<void()>> XConnectionThread::TakeTasks(bool& stop) {
    std::deque<std::function<void()>> tasks;
    std::lock_guard<std::mutex> guard(m_mutex);
    tasks.swap(m_tasks);
    stop = m_stop;
    return tasks;
}

bool XConnectionThread::Pump(int timeoutMilliseconds) {
    // Events already read into Xlib's queue do not wake the poll (XPending also flushes).
    if (!XPending(m_display)) {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, timeoutMilliseconds) > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            [[maybe_unused]] const ssize_t got = read(m_wake[0], drain, sizeof drain);
        }
    }
    // The events that wait now, then the tasks: a program that floods the connection cannot
    // keep the tasks (and their callers) waiting, nor hold a stop.
    for (int waiting = XPending(m_display); waiting > 0 && !StopRequested(); --waiting) {
        XEvent event;
        XNextEvent(m_display, &event);
        HandleEvent(event);
    }
    bool stop = false;
    for (auto& task : TakeTasks(stop)) task();
    return !stop;
}

bool XConnectionThread::StopRequested() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stop;
}

void XConnectionThread::Run() {
    while (Pump(m_waitMilliseconds)) {
        Idle();
        XFlush(m_display);
    }
    Stopping();
    // Tasks handed over while the thread was ending still run, so no caller waits for ever.
    bool stop = false;
    for (auto& task : TakeTasks(stop)) task();
}

}  // namespace QOR::Platform
