// The desktop drop thread's life: drags of two programs that overlap, drops that arrive while
// the thread stops, windows registered and unregistered while drags come, and the thread
// started and stopped again, all with the user-interface side taking and answering events on
// the test's thread. Runs under Xvfb (skipped without a display); built with ThreadSanitizer
// too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DesktopDrop.h"
#include "platform/MessageQueue.h"
#include "support/XdndPeer.h"

// Last: the X headers define macros that clash with names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace QOR::Platform {
namespace {

using Test::XdndPeer;

// A source program of the test's: its own connection, window and peer.
struct Source {
    Source() : display(XOpenDisplay(nullptr)) {
        if (display) peer = std::make_unique<XdndPeer>(display);
    }
    ~Source() {
        peer.reset();
        if (display) XCloseDisplay(display);
    }
    Display* display;
    std::unique_ptr<XdndPeer> peer;
};

class DesktopDropThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) GTEST_SKIP() << "no display";
        display = XOpenDisplay(nullptr);
        if (!display) GTEST_SKIP() << "the display cannot be opened";
        ASSERT_TRUE(StartDesktopDrop());
        for (::Window& window : windows)
            window =
                XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 20, 20, 0, 0, 0);
        XSync(display, False);  // the windows exist before the thread's connection names them
        for (::Window window : windows) ASSERT_TRUE(RegisterDropWindow(window));
        Message message;
        while (MessageQueue::Main().Pop(message)) {}
    }
    void TearDown() override {
        for (::Window window : windows)
            if (window) UnregisterDropWindow(window);
        StopDesktopDrop();
        Message message;
        while (MessageQueue::Main().Pop(message)) {}
        if (!display) return;
        for (::Window window : windows)
            if (window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // The user-interface side: waits for the thread's notice, then takes and answers every
    // waiting event (positions and drops taken with a copy); counts what it took.
    void Serve(int waitMilliseconds = 20) {
        Message message;
        if (MessageQueue::Main().Wait(message, waitMilliseconds) &&
            message.message != NM_DESKTOP_DROP) {
            MessageQueue::Main().Post(message);
        }
        DesktopDropEvent event;
        while (TakeDesktopDropEvent(event)) {
            ++taken[event.kind];
            if (event.kind == DesktopDropEvent::ENTER && event.listRead)
                lists.push_back(event.uriList);
            AnswerDesktopDrop(event, 1);
        }
    }

    ::Window ProxyOf(XdndPeer& peer, ::Window window) { return peer.DropWindow(window); }

    Display* display = nullptr;
    ::Window windows[2] = {0, 0};
    int taken[4] = {0, 0, 0, 0};
    std::vector<std::string> lists;
};

// One program's drag goes on while another's enters, moves and drops over the other window:
// the later one is served to its drop, and every list read is the dropping program's.
TEST_F(DesktopDropThreadTest, OverlappingDragsOfTwoProgramsEachEndWithTheirAnswer) {
    Source first, second;
    ASSERT_TRUE(first.peer && second.peer);
    for (int round = 0; round < 10; ++round) {
        for (Source* source : {&first, &second}) {
            source->peer->list = "file:///tmp/" + std::to_string(round) +
                                 (source == &first ? "a" : "b") + ".obj\r\n";
        }
        // The later drag is the one served; the earlier one's messages go unanswered.
        const ::Window proxy = ProxyOf(*first.peer, windows[0]);
        for (Source* source : {&second, &first}) {
            XSetSelectionOwner(source->display, source->peer->selection, source->peer->Window(),
                               CurrentTime);
            XSync(source->display, False);
            source->peer->Enter(proxy, windows[source == &first ? 0 : 1]);
            XSync(source->display, False);
        }
        const auto pumpBoth = [&] {
            Serve();
            second.peer->Handle();
        };
        const XdndPeer::Reply status = first.peer->Position(
            proxy, windows[0], XdndPeer::Packed(5, 5), first.peer->copy, pumpBoth);
        EXPECT_NE(status.action, XdndPeer::NO_STATUS) << round;
        const size_t before = first.peer->finishedAccepted.size();
        first.peer->Send(proxy, windows[0], first.peer->drop, 0, CurrentTime, 0, 0);
        second.peer->Send(proxy, windows[1], second.peer->leave, 0, 0, 0, 0);
        EXPECT_TRUE(first.peer->Until(pumpBoth, [&] {
            return first.peer->finishedAccepted.size() > before;
        })) << round;
    }
    EXPECT_GE(taken[DesktopDropEvent::DROP], 1);
    for (const std::string& list : lists) EXPECT_EQ(list.substr(list.size() - 7), "a.obj\r\n");
}

// Errors of the drop connection (a window that went away) are the thread's own business,
// whatever error handler the process has: Xlib's default one, which a library puts back when
// it shuts down, would end the process from the drop thread while the main thread goes on.
TEST_F(DesktopDropThreadTest, ErrorsOfTheDropConnectionIgnoreTheProcessErrorHandler) {
    const XErrorHandler saved = XSetErrorHandler(nullptr);
    const ::Window gone =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 20, 20, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);
    RegisterDropWindow(gone);  // fails on the server
    UnregisterDropWindow(gone);
    Source source;
    ASSERT_TRUE(source.peer);
    EXPECT_TRUE(source.peer->DropFiles(windows[0], {"/tmp/after.obj"}, 5, 5, [&] { Serve(); }))
        << "the thread goes on after the error";
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(lists.back(), "file:///tmp/after.obj\r\n");
    XSetErrorHandler(saved);
}

// Programs keep dragging over the windows from threads of their own while the windows come
// and go and the thread stops and starts again: no call waits for ever, and a stopped thread
// has no events and takes no answers.
TEST_F(DesktopDropThreadTest, DropsThatArriveWhileTheThreadStopsAndStartsAgain) {
    // The test's programs send to a proxy that went with a stopped thread: their errors are
    // expected (Xlib's default handler would end the process from their threads).
    const XErrorHandler saved = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int s = 0; s < 2; ++s) {
        senders.emplace_back([&, s] {
            Source source;
            if (!source.peer) return;
            source.peer->list = "file:///tmp/s" + std::to_string(s) + ".obj\r\n";
            XSetSelectionOwner(source.display, source.peer->selection, source.peer->Window(),
                               CurrentTime);
            XFlush(source.display);
            const ::Window target = windows[s];
            for (int i = 0; !stop; ++i) {
                const ::Window proxy = source.peer->DropWindow(target);
                if (!proxy) continue;
                source.peer->Enter(proxy, target);
                source.peer->Send(proxy, target, source.peer->position, 0, XdndPeer::Packed(i, i),
                                  CurrentTime, static_cast<long>(source.peer->copy));
                source.peer->Send(proxy, target, i % 2 ? source.peer->drop : source.peer->leave, 0,
                                  CurrentTime, 0, 0);
                // The next drag once this one was answered (or after a short while, when the
                // thread was stopped meanwhile): a steady stream rather than a flood.
                const size_t answered = source.peer->statuses.size();
                source.peer->Until(
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                    [&] { return stop || source.peer->statuses.size() > answered; });
            }
        });
    }
    for (int cycle = 0; cycle < 8; ++cycle) {
        for (int i = 0; i < 5; ++i) Serve(5);
        if (cycle % 2) {
            UnregisterDropWindow(windows[cycle % 4 == 1 ? 0 : 1]);
            Serve(5);
            RegisterDropWindow(windows[cycle % 4 == 1 ? 0 : 1]);
        } else {
            StopDesktopDrop();
            EXPECT_FALSE(IsDesktopDropRunning());
            DesktopDropEvent event;
            EXPECT_FALSE(TakeDesktopDropEvent(event)) << "a stopped thread has no events";
            AnswerDesktopDrop(event, 1);  // an answer to nobody does nothing
            ASSERT_TRUE(StartDesktopDrop());
            for (::Window window : windows) ASSERT_TRUE(RegisterDropWindow(window));
        }
    }
    stop = true;
    for (std::thread& sender : senders) sender.join();
    for (int i = 0; i < 5; ++i) Serve(5);
    XSetErrorHandler(saved);
}

}  // namespace
}  // namespace QOR::Platform
