// A small XDND drag source of a test's own, on its own X connection: it offers a uri-list,
// sends the protocol's messages to a window of the program under test, serves the selection
// and collects the answers. Runs under Xvfb.
#pragma once

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Last: the X headers define macros that clash with names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace QOR::Test {

// The property type of a window id (XA_WINDOW names the type through Atom, which the peer's
// own Atom hides).
inline constexpr ::Atom XDND_WINDOW_TYPE = XA_WINDOW;

// The test's own XDND program: a source window that offers a uri-list, and the messages of
// the protocol.
class XdndPeer {
public:
    explicit XdndPeer(Display* display) : m_display(display) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
        aware = Atom("XdndAware");
        proxy = Atom("XdndProxy");
        enter = Atom("XdndEnter");
        position = Atom("XdndPosition");
        status = Atom("XdndStatus");
        leave = Atom("XdndLeave");
        drop = Atom("XdndDrop");
        finished = Atom("XdndFinished");
        selection = Atom("XdndSelection");
        uriList = Atom("text/uri-list");
        copy = Atom("XdndActionCopy");
        move = Atom("XdndActionMove");
    }
    ~XdndPeer() { XDestroyWindow(m_display, m_window); }

    ::Atom Atom(const char* name) { return XInternAtom(m_display, name, False); }
    ::Window Window() const { return m_window; }

    unsigned long Property(::Window window, ::Atom property, ::Atom type) {
        ::Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0, value = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, property, 0, 1, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data && count == 1) {
            value = *reinterpret_cast<unsigned long*>(data);
        }
        if (data) XFree(data);
        return value;
    }

    void Send(::Window to, ::Window about, ::Atom type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = about;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(m_window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(m_display, to, False, NoEventMask, &event);
        XFlush(m_display);
    }

    // Serves the selection and collects the protocol's answers.
    void Handle() {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = None;
                if (request.target == uriList) {
                    XChangeProperty(m_display, request.requestor, request.property, uriList, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(list.data()),
                                    static_cast<int>(list.size()));
                    reply.xselection.property = request.property;
                }
                XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
                XFlush(m_display);
            } else if (event.type == ClientMessage) {
                const auto& message = event.xclient;
                if (message.message_type == status) {
                    statuses.push_back(
                        {(message.data.l[1] & 1) != 0, static_cast<::Atom>(message.data.l[4])});
                } else if (message.message_type == finished) {
                    finishedAccepted.push_back((message.data.l[1] & 1) != 0);
                } else {
                    received.push_back(message.message_type);
                }
            }
        }
    }

    struct Reply {
        bool accepted;
        ::Atom action;
    };
    // What Position answers when no status came back.
    static constexpr ::Atom NO_STATUS = ~static_cast<::Atom>(0);

    // A root position as the position message carries it.
    static long Packed(int rootX, int rootY) {
        return (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF);
    }

    // Runs pump and serves the peer until done holds (five seconds at most).
    bool Until(const std::function<void()>& pump, const std::function<bool()>& done) {
        for (int waited = 0; waited < 5000 && !done(); waited += 20) {
            pump();
            Handle();
        }
        return done();
    }

    void Enter(::Window proxyWindow, ::Window target) {
        Send(proxyWindow, target, enter, 5L << 24, static_cast<long>(uriList), 0, 0);
    }

    // A position at a packed root point; answers the status it got.
    Reply Position(::Window proxyWindow, ::Window target, long packed, ::Atom action,
                   const std::function<void()>& pump) {
        const size_t before = statuses.size();
        Send(proxyWindow, target, position, 0, packed, CurrentTime, static_cast<long>(action));
        if (!Until(pump, [&] { return statuses.size() > before; })) return {false, NO_STATUS};
        return statuses.back();
    }

    // The window that takes the drops of target: its proxy, or itself.
    ::Window DropWindow(::Window target) {
        const unsigned long proxyWindow = Property(target, proxy, XDND_WINDOW_TYPE);
        return proxyWindow ? proxyWindow : target;
    }

    // The uri-list of local paths ("file://" and the path with bytes outside the unreserved
    // set escaped), one per line.
    static std::string UriList(const std::vector<std::string>& paths) {
        std::string text;
        for (const std::string& path : paths) {
            text += "file://";
            for (unsigned char c : path) {
                if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
                    text += static_cast<char>(c);
                } else {
                    char escaped[4];
                    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
                    text += escaped;
                }
            }
            text += "\r\n";
        }
        return text;
    }

    // Drags the paths over target, drops them at a root point and answers whether the drop
    // was taken (false when the window refused it or never finished).
    bool DropFiles(::Window target, const std::vector<std::string>& paths, int rootX, int rootY,
                   const std::function<void()>& pump) {
        list = UriList(paths);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        XFlush(m_display);
        const ::Window proxyWindow = DropWindow(target);
        Enter(proxyWindow, target);
        if (!Position(proxyWindow, target, Packed(rootX, rootY), copy, pump).accepted) {
            Send(proxyWindow, target, leave, 0, 0, 0, 0);
            return false;
        }
        const size_t before = finishedAccepted.size();
        Send(proxyWindow, target, drop, 0, CurrentTime, 0, 0);
        return Until(pump, [&] { return finishedAccepted.size() > before; }) &&
               finishedAccepted.back();
    }

    std::string list;
    std::vector<Reply> statuses;
    std::vector<bool> finishedAccepted;
    std::vector<::Atom> received;
    ::Atom aware, proxy, enter, position, status, leave, drop, finished, selection, uriList;
    ::Atom copy, move;

private:
    Display* m_display;
    ::Window m_window;
};

}  // namespace QOR::Test
