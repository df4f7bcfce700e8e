// Drops from another program over the X server: a small XDND source of the test's own on
// its own connection drags file lists over the program's window, and the program drags a
// node out to an XDND target of the test's. Runs under Xvfb.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/DesktopDrop.h"
#include "scene/Node.h"
#include "support/FocusedWindowFixture.h"
#include "support/XdndPeer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleView.h"
#include "ui/View.h"

// Last: the X headers define macros that clash with names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace QOR {
namespace {

using Test::XdndPeer;

// Fills the window in these tests and records the drops and key-downs that reach it. Each test
// checks these records, not what is on screen.
class DropPanel : public SimpleView {
public:
    explicit DropPanel(RenderWindow* window)
        : SimpleView(window, "drop", Rectangle(0, 0, 1, 1), ColorRGBA(0.2f, 0.2f, 0.2f, 1), false) {
        SetAnchorMode(AM_FIT);
    }
    // Keeps the kind as a plain number, so a test can check it after the drag has ended without
    // touching the item.
    void OnDragDone(DragItem* item, View* source) override {
        doneKinds.push_back(item->GetKind());
        doneSource = source;
    }
    // As the spatial view does: the keys held while a drag hovers come as key-downs.
    bool TakesDragTimerKeys() const override { return takesKeys; }
    bool OnKeyDown(int32_t key, int32_t, int32_t) override {
        keys.push_back(key);
        return true;
    }
    // Off by default; the drag timer test runs once with it off and once with it on, on the same
    // panel.
    bool takesKeys = false;
    std::vector<int32_t> keys;
    std::vector<int32_t> doneKinds;
    // Null before any drop as well as after a drop from another program, so a null here proves
    // something only together with an entry in doneKinds.
    View* doneSource = nullptr;
};

// Placed clear of the other window in the drag-out test: that one covers x 40 to 240 and y 300 to
// 500, this one starts at (700, 500). The pointer is therefore over one program or the other, not
// over both.
class DropWindow : public RenderWindow {
public:
    DropWindow()
        : RenderWindow("Drops", Rectangle(700, 500, 200, 150), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
};

class DropApplication : public Application {
public:
    DropApplication() : Application("QORDropTest", false, false) {}
};

class DesktopDropXTest : public QOR::Test::FocusedWindowFixture<DropApplication, DropWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        // A skip or a fatal failure in the base set-up returns only from the base method. Without
        // this check the code below would go on with a window that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        // The last argument replaces a value already in the environment, so the test's cache lies
        // in its own temporary folder and not in the user's.
        setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
        panel = new DropPanel(window.Get());
        ASSERT_TRUE(window->AddChild(panel.Get()));
        panel->Fit(Rectangle(0, 0, 200, 150));
        window->Invalidate(nullptr, true);
        Pump(200);
        peer = std::make_unique<XdndPeer>(display);
        target = XWindow();
        // The property holds the version of the XDND protocol that the window speaks, here 5,
        // stored as an atom. A source reads it before it sends the window anything.
        ASSERT_EQ(peer->Property(target, peer->aware, XA_ATOM), 5u) << "the window takes drops";
        proxyWindow = peer->Property(target, peer->proxy, XA_WINDOW);
        ASSERT_NE(proxyWindow, 0u) << "its drops go to our proxy";
        // The proxy must name itself in the same property. A source uses this to tell a living
        // proxy from a leftover window number.
        ASSERT_EQ(peer->Property(proxyWindow, peer->proxy, XA_WINDOW), proxyWindow);
        // The target fetches the file list by asking the owner of this selection for it, so the
        // peer has to own it before the first drag. The flush sends the request, which Xlib would
        // otherwise keep in its buffer.
        XSetSelectionOwner(display, peer->selection, peer->Window(), CurrentTime);
        XFlush(display);
    }
    void TearDown() override {
        // The peer was built on the fixture's display and goes first, before the base class takes
        // its own things down. The window is tested because a skipped or failed set-up can leave
        // none.
        peer.reset();
        if (window) window->RemoveAllChildren(true);
        panel = nullptr;
        FocusedWindowFixture::TearDown();
    }

    // Pumps the program and the peer until the condition holds.
    bool Until(const std::function<bool()>& done) {
        // Both ends of the drag run on this one thread. The peer's wait is therefore handed a way
        // to run the program; without it the answer waited for would never be produced.
        return peer->Until([&] { Pump(20); }, done);
    }

    // The root position of a point of the window's client area.
    long Packed(int x, int y) {
        // WindowToScreen changes its arguments in place, hence the copies. An XDND position
        // message carries both root coordinates in a single long.
        int32_t rootX = x, rootY = y;
        window->WindowToScreen(rootX, rootY);
        return XdndPeer::Packed(rootX, rootY);
    }

    // Messages go to the proxy window but name the program's own window as their target, as in
    // every direct Send of these tests.
    void Enter() { peer->Enter(proxyWindow, target); }
    // A position; answers the status it got.
    XdndPeer::Reply Position(int x, int y, ::Atom action) {
        const XdndPeer::Reply reply =
            peer->Position(proxyWindow, target, Packed(x, y), action, [&] { Pump(20); });
        // A plain expectation, because the fatal kind cannot be used in a function that returns a
        // value. The caller still gets the reply and goes on with its own checks.
        EXPECT_NE(reply.action, XdndPeer::NO_STATUS) << "no status";
        return reply;
    }

    // Copies the application's list into a vector that can be compared with a literal. The list is
    // in text order, not in the order of the drop, so expected values must be sorted.
    std::vector<std::string> Dropped() {
        const auto& files = application->GetDroppedFiles();
        return std::vector<std::string>(files.begin(), files.end());
    }

    ObjectPointer<DropPanel> panel;
    std::unique_ptr<XdndPeer> peer;
    unsigned long target = 0, proxyWindow = 0;
};

TEST_F(DesktopDropXTest, TwoDroppedFilesBecomeAFilesItemOnTheViewUnderTheCursor) {
    // Covers the two forms of a local file, an empty host and "localhost", as well as the escapes:
    // %20 becomes a space and %C3%A9 the two UTF-8 bytes of one accented letter. Each entry ends
    // with a carriage return and a line feed.
    peer->list = "file:///tmp/drop%20me/b.obj\r\nfile://localhost/tmp/%C3%A9t%C3%A9.qors\r\n";
    Enter();
    const XdndPeer::Reply status = Position(50, 40, peer->copy);
    EXPECT_TRUE(status.accepted);
    EXPECT_EQ(status.action, peer->move) << "no keys: move, which the source may do";
    EXPECT_EQ(Dropped(),
              (std::vector<std::string>{"/tmp/drop me/b.obj", "/tmp/\xc3\xa9t\xc3\xa9.qors"}));
    ASSERT_TRUE(window->IsDragging());
    EXPECT_EQ(window->GetDragItem()->GetKind(), DragItem::KIND_FILES);
    Position(60, 45, peer->copy);
    EXPECT_EQ(window->GetDropTargetView(), panel.Get());

    peer->Send(proxyWindow, target, peer->drop, 0, CurrentTime, 0, 0);
    // The finished message is the source's sign that the drop is over. The wait is fatal on
    // failure because back() below must not be called on an empty list.
    ASSERT_TRUE(Until([&] { return !peer->finishedAccepted.empty(); }));
    EXPECT_TRUE(peer->finishedAccepted.back());
    EXPECT_EQ(panel->doneKinds, (std::vector<int32_t>{DragItem::KIND_FILES}));
    EXPECT_EQ(panel->doneSource, nullptr);
    EXPECT_FALSE(window->IsDragging());
}

TEST_F(DesktopDropXTest, FilesDroppedWhereTheyEnteredReachTheViewThere) {
    // One position only, at the point of entry, then the drop.
    int32_t rootX = 50, rootY = 40;
    window->WindowToScreen(rootX, rootY);
    // DropFiles is given the window itself and root coordinates. The path goes in with a plain
    // space and must come out of the program unchanged.
    EXPECT_TRUE(peer->DropFiles(target, {"/tmp/one place.obj"}, rootX, rootY, [&] { Pump(20); }));
    EXPECT_EQ(panel->doneKinds, (std::vector<int32_t>{DragItem::KIND_FILES}));
    EXPECT_EQ(Dropped(), (std::vector<std::string>{"/tmp/one place.obj"}));
}

TEST_F(DesktopDropXTest, OtherHostsLeavingAndTheKeysDecideWhatIsTaken) {
    peer->list = "file://far-away-host/tmp/x.obj\r\n";
    Enter();
    EXPECT_FALSE(Position(50, 40, peer->copy).accepted) << "a file of another host";
    EXPECT_FALSE(window->IsDragging());
    // Ends the refused drag, so that the next Enter starts a new one with a new list.
    peer->Send(proxyWindow, target, peer->leave, 0, 0, 0, 0);

    peer->list = "file:///tmp/x.obj\r\n";
    Enter();
    EXPECT_TRUE(Position(50, 40, peer->copy).accepted);
    EXPECT_TRUE(window->IsDragging());
    peer->Send(proxyWindow, target, peer->leave, 0, 0, 0, 0);
    // A leave message gets no answer in the protocol, so the test can only run the program until
    // the drag is gone.
    EXPECT_TRUE(Until([&] { return !window->IsDragging(); })) << "leaving ends the drag";
    EXPECT_TRUE(panel->doneKinds.empty()) << "without a drop";

    // The keys held: Control copies, Control with Shift links, which is never taken.
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    // One row for each set of held keys, with the status expected for it. A refused position
    // carries None as its action.
    struct Case {
        std::vector<KeyCode> keys;
        bool accepted;
        ::Atom action;
    } cases[] = {
        {{}, true, peer->move},
        {{control}, true, peer->copy},
        {{control, shift}, false, None},
    };
    int x = 30;
    // One entry serves all three rows, so the program has to look at the keys again at every
    // position instead of fixing the effect when the drag comes in. The refusal in the last row is
    // also part of this same drag.
    Enter();
    for (const Case& c : cases) {
        // The fake key presses go through the X server. XSync returns only when the server has
        // handled them, so the keys count as held before the position is sent.
        for (KeyCode key : c.keys) XTestFakeKeyEvent(display, key, True, CurrentTime);
        XSync(display, False);
        // The x coordinate grows to 35, 40 and 45, so each row sends a real move and not a repeat
        // of the last position.
        const XdndPeer::Reply status = Position(x += 5, 40, peer->copy);
        // The keys are let go before the checks, and again synced, so the next row starts with
        // none held.
        for (KeyCode key : c.keys) XTestFakeKeyEvent(display, key, False, CurrentTime);
        XSync(display, False);
        EXPECT_EQ(status.accepted, c.accepted) << c.keys.size();
        EXPECT_EQ(status.action, c.action) << c.keys.size();
    }
    peer->Send(proxyWindow, target, peer->leave, 0, 0, 0, 0);
    EXPECT_TRUE(Until([&] { return !window->IsDragging(); }));
}

TEST_F(DesktopDropXTest, AMalformedListEndsTheFileDropCleanly) {
    // The first entry is good, but "%zz" is not a hexadecimal escape. One bad entry makes the
    // whole list unreadable; the good one is not taken on its own.
    peer->list = "file:///tmp/ok\r\nfile:///tmp/bad%zz\r\n";
    Enter();
    Position(50, 40, peer->copy);
    EXPECT_FALSE(window->IsDragging()) << "the list cannot be read: the drag ends";
    // The source may drop before it learns that the drag has ended. It must still get a finished
    // message, marked as not accepted, or it would keep waiting for one.
    peer->Send(proxyWindow, target, peer->drop, 0, CurrentTime, 0, 0);
    ASSERT_TRUE(Until([&] { return !peer->finishedAccepted.empty(); }));
    EXPECT_FALSE(peer->finishedAccepted.back());
    EXPECT_TRUE(panel->doneKinds.empty());
}

TEST_F(DesktopDropXTest, TheDragTimerSendsTheHeldKeyToAViewThatTakesThem) {
    peer->list = "file:///tmp/x.obj\r\n";
    const KeyCode equals = XKeysymToKeycode(display, XK_equal);
    const KeyCode g = XKeysymToKeycode(display, XK_g);
    // Both rounds use the same panel, so the recorded keys are cleared at the start of each.
    for (const bool takes : {false, true}) {
        panel->takesKeys = takes;
        panel->keys.clear();
        Enter();
        Position(50, 40, peer->copy);
        Position(52, 41, peer->copy);
        ASSERT_EQ(window->GetDropTargetView(), panel.Get());
        EXPECT_TRUE(window->IsDragTimerRunning());
        XTestFakeKeyEvent(display, equals, True, CurrentTime);
        XSync(display, False);
        // The result is ignored on purpose. In the round where the panel takes no keys the
        // condition cannot come true and the wait runs to its limit; the checks at the end of the
        // round decide.
        Until([&] { return panel->keys.size() >= 2; });
        XTestFakeKeyEvent(display, equals, False, CurrentTime);
        XTestFakeKeyEvent(display, g, True, CurrentTime);
        XSync(display, False);
        // Waits for two keys beyond those counted so far, for example until 4 when 2 were there.
        // One more "+" may still arrive first, and the last key is "g" all the same.
        const size_t plus = panel->keys.size();
        Until([&] { return panel->keys.size() > plus + 1; });
        XTestFakeKeyEvent(display, g, False, CurrentTime);
        XSync(display, False);
        peer->Send(proxyWindow, target, peer->leave, 0, 0, 0, 0);
        EXPECT_TRUE(Until([&] { return !window->IsDragging(); }));
        EXPECT_FALSE(window->IsDragTimerRunning()) << "leaving stops the timer";
        // Runs the program a little longer, so that a key sent after the timer should have stopped
        // would show up in the checks.
        Pump(100);
        if (!takes) {
            EXPECT_TRUE(panel->keys.empty()) << "a view that does not take them gets none";
            continue;
        }
        // Two ticks of "=" and one of "g" are the least that shows a repeat and then a change of
        // key. Being fatal, the check also keeps front() and back() away from an empty list.
        ASSERT_GE(panel->keys.size(), 3u);
        EXPECT_EQ(panel->keys.front(), '+') << "\"=\" held sends \"+\" at every tick";
        EXPECT_EQ(panel->keys.back(), 'g');
    }
}

// A program of the test's that takes drops: a window at (40, 300) that accepts every drag
// and fetches the list at the drop; it counts the positions it answered.
void RunDropTarget(std::atomic<bool>& ready, std::string& received, int& enters,
                   std::atomic<int>& positions) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 300, 200, 200, 0, 0, 0);
    XSetWindowAttributes attributes{};
    // Tells the window manager to leave the window alone, so it stays at exactly (40, 300), where
    // the test moves the pointer. It has to be set before the window is mapped.
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
    const Atom aware = XInternAtom(display, "XdndAware", False);
    // Xlib takes properties of format 32 as an array of long, even where a long has 64 bits, so a
    // 32-bit integer would be wrong here.
    long version = 5;
    XChangeProperty(display, window, aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
    XMapRaised(display, window);
    XSync(display, False);
    const Atom enter = XInternAtom(display, "XdndEnter", False);
    const Atom position = XInternAtom(display, "XdndPosition", False);
    const Atom status = XInternAtom(display, "XdndStatus", False);
    const Atom drop = XInternAtom(display, "XdndDrop", False);
    const Atom finished = XInternAtom(display, "XdndFinished", False);
    const Atom selection = XInternAtom(display, "XdndSelection", False);
    const Atom uriList = XInternAtom(display, "text/uri-list", False);
    const Atom copy = XInternAtom(display, "XdndActionCopy", False);
    const Atom property = XInternAtom(display, "QOR_TEST_DROP", False);
    // Set only after the XSync above, when the window is mapped and marked as taking drops. The
    // test waits for this before it moves the pointer.
    ready = true;
    ::Window source = 0;
    // Accepts with a copy; the action goes to the field the message keeps it in.
    const auto reply = [&](Atom type, int actionField) {
        // Serves both answers: field 1 says accepted in each, while the action belongs in field 4
        // of a status and field 2 of a finished message. In a status the rectangle fields stay
        // zero, which asks the source to go on sending positions at every move.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = source;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window);
        event.xclient.data.l[1] = 1;
        event.xclient.data.l[actionField] = static_cast<long>(copy);
        XSendEvent(display, source, False, NoEventMask, &event);
        XFlush(display);
    };
    // The time limit lets the thread end, and the test join it, even when no drop ever comes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < end && received.empty()) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // The answer to the conversion requested at the drop. A property of None means that
            // the owner could not deliver the list.
            if (event.type == SelectionNotify && event.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                // Passing True deletes the property once it is read. The count is in units of the
                // property's format, which for a list of text are bytes.
                XGetWindowProperty(display, window, property, 0, 65536, True, AnyPropertyType,
                                   &type, &format, &count, &after, &data);
                if (data) {
                    received.assign(reinterpret_cast<char*>(data), count);
                    XFree(data);
                }
                reply(finished, 2);
            }
            if (event.type != ClientMessage) continue;
            const XClientMessageEvent& message = event.xclient;
            // Every XDND message names its sender in the first field. It is kept outside the loop
            // because the finished message is sent later, on an event that does not carry it.
            source = static_cast<::Window>(message.data.l[0]);
            if (message.message_type == enter) ++enters;
            if (message.message_type == position) {
                // The answer is sent before the count goes up, so a count that has grown means
                // that a position was really answered.
                reply(status, 4);
                ++positions;
            } else if (message.message_type == drop) {
                // This only asks for the list. It arrives later as a SelectionNotify, handled
                // above, and the time passed on is that of the drop.
                XConvertSelection(display, selection, uriList, property, window,
                                  static_cast<Time>(message.data.l[2]));
                XFlush(display);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

TEST_F(DesktopDropXTest, ANodeDraggedOutArrivesAsAFileInTheDragFolder) {
    std::atomic<bool> ready{false};
    std::string received;
    int enters = 0;
    std::atomic<int> positions{0};
    // The thread works on locals of this test by reference, so it must be joined before they go.
    // The list and the count of entries are not atomic and are read only after the join.
    std::thread other(RunDropTarget, std::ref(ready), std::ref(received), std::ref(enters),
                      std::ref(positions));
    while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Press and hold on the panel, then move to the other program and let go there.
    int32_t x = 100, y = 75;
    window->WindowToScreen(x, y);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    // Once the drag began, each move waits until the other program answered a position.
    QOR::Test::ReleaseDragSelection(display);
    // The pointer is moved from a second thread because nothing runs the program between
    // StartDragging and the joins: the whole drag has to take place inside that call. The thread
    // opens its own connection, as an Xlib display is not to be shared between threads without
    // preparation.
    std::thread mover([&positions] {
        Display* own = XOpenDisplay(nullptr);
        QOR::Test::WaitUntil([&] { return QOR::Test::DragBegun(own); });
        for (int step = 1; step <= 5; ++step) {
            // Read before the move, so an answer that comes at once is not missed. The five steps
            // run from (70, 330) to (110, 370), all inside the other program's window.
            const int answered = positions.load();
            XTestFakeMotionEvent(own, -1, 60 + step * 10, 320 + step * 10, CurrentTime);
            XSync(own, False);
            QOR::Test::WaitUntil([&] { return positions.load() > answered; }, 5000);
        }
        XTestFakeButtonEvent(own, 1, False, CurrentTime);
        XSync(own, False);
        XCloseDisplay(own);
    });

    ObjectPointer<Node> node(new Node);
    auto* item = new DragItem(DragItem::KIND_TREE_ITEMS, 0, 0);
    item->SetObject(node.Get());
    // With a track view set, StartDragging offers the item to other programs. Without one the drag
    // stays among the program's own windows.
    window->SetTrackView(panel.Get());  // a press-and-hold gesture
    EXPECT_TRUE(window->StartDragging(panel.Get(), item, false));
    mover.join();
    other.join();
    Pump(300);  // the window takes the release that ended its gesture

    // Five moves over the same window must make one entry, not five.
    EXPECT_EQ(enters, 1);
    EXPECT_FALSE(window->IsDragging()) << "the drag ended with the drop elsewhere";
    EXPECT_EQ(application->GetDragState(), Application::DRAG_NONE);
    ASSERT_EQ(application->GetDragFiles().size(), 1u);
    const std::string path = application->GetDragFiles().begin()->first;
    EXPECT_EQ(System::GetLastComponent(path), "Node_" + std::to_string(node->GetID()) + ".qors");
    // Searching backwards from position 0 can match only at the start, so this tests that the path
    // begins with the drag folder.
    EXPECT_EQ(path.rfind(application->GetDragFolder(), 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(received, "file://" + path + "\r\n") << "the other program got the file";
    EXPECT_TRUE(panel->doneKinds.empty());
}

}  // namespace
}  // namespace QOR
