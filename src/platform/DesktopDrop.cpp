/*
 * Carries drags between the program's windows and other X clients over the XDND protocol, both
 * ways, on one thread with its own display connection. Messages for a registered window arrive at
 * a hidden proxy window, become queued events and wake the main message queue; the program takes
 * them and answers, and the answer becomes a status or finished message. An outgoing drag is
 * begun, polled repeatedly so that it follows the pointer, then ended with a drop or a leave. The
 * free functions at the end work on a single thread object, which must be started first; until
 * then they report failure or do nothing.
 */
#include "platform/DesktopDrop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "platform/DropFormats.h"
#include "platform/KeyCodes.h"
#include "platform/MessageQueue.h"
#include "platform/XConnectionThread.h"

namespace QOR::Platform {

namespace {

// Written into the aware property of our windows and into the top byte of the flags of each enter
// message we send.
constexpr long XDND_VERSION = 5;
constexpr const char* URI_LIST = "text/uri-list";
// How long a source may take to hand over the list, and a target to finish a drop.
constexpr int DATA_TIMEOUT_MS = 2000;
constexpr int FINISH_TIMEOUT_MS = 3000;

// Keeps the left button, Shift and Control; other buttons and modifiers in the X mask are dropped.
// Serves both directions, so a drag from us and one to us report keys alike.
int32_t KeyStateOf(unsigned int mask) {
    int32_t state = 0;
    if (mask & Button1Mask) state |= DKS_LEFT_BUTTON;
    if (mask & ShiftMask) state |= DKS_SHIFT;
    if (mask & ControlMask) state |= DKS_CONTROL;
    return state;
}

// Holds both halves of the protocol: the target side (m_incoming and its neighbours) and the
// source side (the m_source fields). Public methods hand their work to the connection's thread
// through Call or Post, so the protocol state needs no lock; the event queue is the exception,
// filled on that thread and emptied by callers of Take.
class DropThread : public XConnectionThread {
public:
    DropThread() : XConnectionThread("Desktop drag and drop", 100) {}
    // Stops here and not in a base destructor, because the thread calls the HandleEvent override,
    // which is gone once this part of the object is destroyed.
    ~DropThread() override { Stop(); }

    bool Start() {
        if (!Open()) return false;
        m_root = DefaultRootWindow(m_display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        // Never mapped: an InputOnly window serves purely as an address for client messages, as
        // owner of the drag selection and as the place where the source's data is delivered.
        m_proxy = XCreateWindow(m_display, m_root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWOverrideRedirect, &attributes);
        const char* names[] = {"XdndAware",      "XdndProxy",      "XdndEnter",
                               "XdndPosition",   "XdndStatus",     "XdndLeave",
                               "XdndDrop",       "XdndFinished",   "XdndSelection",
                               "XdndTypeList",   "XdndActionCopy", "XdndActionMove",
                               "XdndActionLink", "XdndActionAsk",  "XdndActionPrivate",
                               "QOR_DROP_DATA",  URI_LIST,         "TARGETS"};
        // Paired with names by index, so both arrays must keep the same order and length; a name
        // added to one needs its field at the same place in the other.
        Atom* atoms[] = {&m_aware,        &m_proxyAtom, &m_enter,    &m_position,  &m_status,
                         &m_leave,        &m_drop,      &m_finished, &m_selection, &m_typeList,
                         &m_copy,         &m_move,      &m_link,     &m_ask,       &m_private,
                         &m_dataProperty, &m_uriList,   &m_targets};
        for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
            *atoms[i] = XInternAtom(m_display, names[i], False);
        }
        // The proxy names itself, as the protocol asks, and speaks its version.
        SetWindowProperty(m_proxy, m_proxyAtom, XA_WINDOW, static_cast<long>(m_proxy));
        SetWindowProperty(m_proxy, m_aware, XA_ATOM, XDND_VERSION);
        XFlush(m_display);
        StartThread();
        return true;
    }

    // The thread ends before the window and the connection go, so nothing still uses the display
    // while they are torn down. The test of both members lets this run after a Start that failed
    // to open the connection.
    void Stop() {
        StopThread();
        if (m_display && m_proxy) XDestroyWindow(m_display, m_proxy);
        m_proxy = 0;
        CloseConnection();
    }

    // Marks the window as a drop target and names the proxy as the receiver of its messages. A
    // source then sends them to the proxy, which this connection created, whichever connection
    // created the window itself.
    bool Register(unsigned long window) {
        Call([&] {
            SetWindowProperty(window, m_aware, XA_ATOM, XDND_VERSION);
            SetWindowProperty(window, m_proxyAtom, XA_WINDOW, static_cast<long>(m_proxy));
            XFlush(m_display);
            m_registered.insert(window);
        });
        return true;
    }

    // Touches no X window, so it also works for one that is already destroyed. Messages that still
    // name the window are ignored by HandleEvent from then on.
    void Unregister(unsigned long window) {
        Call([&] { m_registered.erase(window); });
    }

    // Hands out events in the order they were queued and returns false when none is left, so a
    // caller can loop until then.
    bool Take(DesktopDropEvent& event) {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_events.empty()) return false;
        event = std::move(m_events.front());
        m_events.pop_front();
        return true;
    }

    // Replies to a position with a status and to a drop with a finished message; enter and leave
    // have no reply in the protocol. The event and effect are captured by value, so the work does
    // not depend on the caller's objects.
    void Answer(const DesktopDropEvent& event, int32_t effect) {
        Post([this, event, effect] {
            const Atom action = ActionOf(effect);
            if (event.kind == DesktopDropEvent::POSITION) {
                // Bit 0 says that the drop would be accepted, bit 1 asks for further positions
                // even inside the rectangle, which is left empty here. Thus 3 accepts, 2 refuses,
                // and both keep the positions coming.
                SendClient(event.source, m_status, static_cast<long>(event.target), effect ? 3 : 2,
                           0, 0, static_cast<long>(action));
            } else if (event.kind == DesktopDropEvent::DROP) {
                SendClient(event.source, m_finished, static_cast<long>(event.target),
                           effect ? 1 : 0, static_cast<long>(action), 0, 0);
            }
            XFlush(m_display);
        });
    }

    // ---- Outgoing ---------------------------------------------------------------------------
    bool BeginSource(const std::string& list, const std::vector<std::string>& privateTypes) {
        // Written by the work below through a reference and read after Call, which therefore has
        // to have finished the work by the time it returns.
        bool grabbed = false;
        Call([&] {
            m_sourceList = list;
            // The URI list goes first, so it is always among the three types that fit into the
            // enter message itself.
            m_sourceTypes.clear();
            m_sourceTypes.push_back(m_uriList);
            for (const std::string& type : privateTypes) {
                m_sourceTypes.push_back(XInternAtom(m_display, type.c_str(), False));
            }
            m_sourceState = SourceDragState();
            m_sourceTarget = 0;
            m_sourceTargetProxy = 0;
            // The pointer stays with the window in which the button went down (its own
            // grab), which thus sees the release as well; the pointer's state is polled.
            m_escape = XKeysymToKeycode(m_display, XK_Escape);
            // Setting an owner reports no result, so the owner is read back: the drag becomes
            // active only if the proxy really holds the selection through which targets fetch the
            // list.
            XSetSelectionOwner(m_display, m_selection, m_proxy, CurrentTime);
            grabbed = XGetSelectionOwner(m_display, m_selection) == m_proxy;
            m_sourceActive = grabbed;
            if (grabbed) UpdateSource();
            XFlush(m_display);
        });
        return grabbed;
    }

    // Moves the drag along by one step and copies its state out. The caller has to keep polling,
    // since pointer motion events are ignored and nothing else sends positions. Returns false once
    // no drag is active, still filling in the last state.
    bool PollSource(SourceDragState& state) {
        bool active = false;
        Call([&] {
            if (m_sourceActive) UpdateSource();
            state = m_sourceState;
            // Cleared after the copy: UpdateSource only ever sets it, so an Escape seen earlier is
            // kept until one poll has reported it.
            m_sourceState.escape = false;
            active = m_sourceActive;
        });
        return active;
    }

    // Ends the drag in any case. The drop is sent only if the current target's last status
    // accepted it; otherwise the target gets a leave. Returns true only when the target finished
    // in time and reported success, and may block for up to about FINISH_TIMEOUT_MS.
    bool EndSource(bool drop) {
        bool delivered = false;
        Call([&] {
            if (!m_sourceActive) return;
            m_sourceActive = false;
            if (!m_sourceTarget) return;
            if (drop && m_sourceState.accepted) {
                SendClient(m_sourceTargetProxy, m_drop, static_cast<long>(m_proxy), 0,
                           static_cast<long>(m_lastTime), 0, 0, m_sourceTarget);
                XFlush(m_display);
                // Cleared before the first Pump, so a finished message left from an earlier drop
                // does not count for this one.
                m_finishedSeen = false;
                m_serving = true;
                const auto end =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(FINISH_TIMEOUT_MS);
                // The target asks for the list only after the drop, and this thread is the one
                // that serves it. Events must therefore be pumped inside the wait, or the request
                // would go unanswered and the drop would time out.
                while (!m_finishedSeen && std::chrono::steady_clock::now() < end) {
                    Pump(20);
                }
                m_serving = false;
                delivered = m_finishedSeen && m_finishedAccepted;
            } else {
                SendClient(m_sourceTargetProxy, m_leave, static_cast<long>(m_proxy), 0, 0, 0, 0,
                           m_sourceTarget);
            }
            m_sourceTarget = 0;
            XFlush(m_display);
        });
        return delivered;
    }

private:
    void SetWindowProperty(unsigned long window, Atom property, Atom type, long value) {
        XChangeProperty(m_display, window, property, type, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    }

    // Picks one action when several bits are set: move before copy before link. An effect of 3
    // (copy and move) gives the move atom, an effect of 0 gives None.
    Atom ActionOf(int32_t effect) const {
        if (effect & 2) return m_move;
        if (effect & 1) return m_copy;
        if (effect & 4) return m_link;
        return None;
    }

    // to: the window the event goes to; about: the window it names (the target behind a
    // proxy), else the same.
    void SendClient(unsigned long to, Atom type, long l0, long l1, long l2, long l3, long l4,
                    unsigned long about = 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = m_display;
        // The event names the real target even when it is sent to a proxy; the receiver tells from
        // this field which of its windows is meant, as HandleEvent does with message.window.
        event.xclient.window = about ? about : to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        // With an empty event mask the server delivers the event to the client that created the
        // destination window, whatever events that client selected.
        XSendEvent(m_display, to, False, NoEventMask, &event);
    }

    // The lock is released before the message is posted, so the main thread can call Take at once
    // without waiting for it. Each event posts one message.
    void Queue(DesktopDropEvent event) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_events.push_back(std::move(event));
        }
        MessageQueue::Main().Post({nullptr, NM_DESKTOP_DROP, 0, 0});
    }

    int32_t KeyStateNow() {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer(m_display, m_root, &root, &child, &rootX, &rootY, &x, &y, &mask);
        return KeyStateOf(mask);
    }

    // Effects are bits: 1 copy, 2 move, 4 link. A source that proposes a link allows 7, any other
    // action 3.
    int32_t AllowedOf(Atom action) const {
        if (action == m_link) return 1 | 2 | 4;
        return 1 | 2;  // copy, move, ask or private: the answer says which
    }

    // Dispatches by message: selection requests, status and finished belong to a drag from us, the
    // rest to a drag over a registered window. Incoming order is enter, positions, then leave or
    // drop, and m_incomingSource ties them to one source.
    void HandleEvent(XEvent& event) override {
        if (event.type == SelectionRequest) {
            ServeSelection(event.xselectionrequest);
            return;
        }
        if (event.type == MotionNotify || event.type == ButtonRelease ||
            event.type == ButtonPress) {
            return;  // read by UpdateSource through the pointer's state
        }
        if (event.type != ClientMessage || event.xclient.format != 32) return;
        const XClientMessageEvent& message = event.xclient;
        const Atom type = message.message_type;
        // Status and finished are handled before the test for registered windows, because they are
        // addressed to the proxy, which is not in that set. A status naming a window the drag has
        // already left is ignored.
        if (type == m_status) {
            if (static_cast<unsigned long>(message.data.l[0]) == m_sourceTarget) {
                m_sourceState.accepted = (message.data.l[1] & 1) != 0;
            }
            return;
        }
        if (type == m_finished) {
            m_finishedSeen = true;
            m_finishedAccepted = (message.data.l[1] & 1) != 0;
            return;
        }
        const unsigned long target = message.window;
        if (!m_registered.count(target)) return;
        const auto source = static_cast<unsigned long>(message.data.l[0]);
        if (type == m_enter) {
            m_incoming = DesktopDropEvent();
            m_incoming.kind = DesktopDropEvent::ENTER;
            m_incoming.target = target;
            m_incoming.source = source;
            m_incomingTypes.clear();
            // Bit 0 means more than three types, which are then read from a property of the
            // source's window; otherwise up to three stand in the message, with zero for an unused
            // place.
            if (message.data.l[1] & 1) {
                ReadTypeList(source);
            } else {
                for (int i = 2; i < 5; ++i) {
                    if (message.data.l[i]) m_incomingTypes.push_back(message.data.l[i]);
                }
            }
            // The enter event is held back until the first position, which brings the time stamp
            // needed to request the list and the pointer's place, both absent from the enter
            // message.
            m_enterPending = true;
            m_incomingSource = source;
            return;
        }
        // Drops messages from a source that has not entered, or whose drag already ended with a
        // leave or drop.
        if (source != m_incomingSource) return;
        if (type == m_position) {
            const long packed = message.data.l[2];
            // The high half holds x and the low half y: 0x012C00C8 is x 300, y 200. The cast to 16
            // bits restores the sign, so 0xFFFB becomes -5 on a desktop that reaches left of or
            // above the origin.
            const int32_t x = static_cast<int16_t>((packed >> 16) & 0xFFFF);
            const int32_t y = static_cast<int16_t>(packed & 0xFFFF);
            const auto time = static_cast<Time>(message.data.l[3]);
            if (m_enterPending) {
                m_enterPending = false;
                // A copy is completed and queued, with the type names resolved and the list
                // already read, so the program gets the list together with the enter event and
                // need not ask for it.
                DesktopDropEvent enter = m_incoming;
                for (Atom atom : m_incomingTypes) {
                    char* name = XGetAtomName(m_display, atom);
                    if (name) {
                        enter.types.emplace_back(name);
                        XFree(name);
                    }
                    if (atom == m_uriList) enter.listRead = ReadList(time, enter.uriList);
                }
                enter.rootX = x;
                enter.rootY = y;
                enter.keyState = KeyStateNow();
                enter.allowed = AllowedOf(static_cast<Atom>(message.data.l[4]));
                Queue(std::move(enter));
            }
            DesktopDropEvent position;
            position.kind = DesktopDropEvent::POSITION;
            position.target = target;
            position.source = source;
            position.rootX = x;
            position.rootY = y;
            position.keyState = KeyStateNow();
            position.allowed = AllowedOf(static_cast<Atom>(message.data.l[4]));
            m_lastAllowed = position.allowed;
            Queue(std::move(position));
        } else if (type == m_leave || type == m_drop) {
            DesktopDropEvent end;
            end.kind = type == m_leave ? DesktopDropEvent::LEAVE : DesktopDropEvent::DROP;
            end.target = target;
            end.source = source;
            end.keyState = KeyStateNow() & ~1;
            // Leave and drop messages carry no action, so the effects allowed at the last position
            // apply.
            end.allowed = m_lastAllowed;
            m_incomingSource = 0;
            // If no position came, the program never heard of the enter, so it is told of no end
            // either. A drop must still be answered, or the source would wait for its finished
            // message.
            if (!m_enterPending)
                Queue(std::move(end));
            else if (type == m_drop)
                Answer(end, 0);  // a drop without a position
            m_enterPending = false;
        }
    }

    // Appends up to 256 types from the source's property; a missing property or one of another
    // form adds nothing.
    void ReadTypeList(unsigned long source) {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, source, m_typeList, 0, 256, False, XA_ATOM, &actualType,
                               &actualFormat, &count, &after, &data) == Success &&
            data && actualFormat == 32) {
            // Xlib returns 32-bit items as an array of long, eight bytes each on 64-bit systems,
            // hence the cast to unsigned long and not to a 32-bit type.
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) m_incomingTypes.push_back(atoms[i]);
        }
        if (data) XFree(data);
    }

    // Asks the source for the list and waits for it; false when it gives none in time, in
    // another form or larger than a list may be.
    bool ReadList(Time time, std::string& list) {
        // Removes any earlier data, so that what is read below can only come from this request.
        XDeleteProperty(m_display, m_proxy, m_dataProperty);
        XConvertSelection(m_display, m_selection, m_uriList, m_dataProperty, m_proxy, time);
        XFlush(m_display);
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(DATA_TIMEOUT_MS);
        XEvent event;
        bool notified = false;
        while (std::chrono::steady_clock::now() < end && !StopRequested()) {
            // Takes just the awaited notification out of the queue; other events stay there in
            // order for HandleEvent. The short poll below also lets a stop request end the wait
            // early.
            if (XCheckTypedWindowEvent(m_display, m_proxy, SelectionNotify, &event)) {
                notified = true;
                break;
            }
            pollfd fd = {ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        if (!notified || event.xselection.property == None) return false;
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in units of four bytes. A list that does not fit leaves a
        // remainder in after and is refused whole, not cut; format 8 also rules out the INCR
        // announcement, which has format 32.
        const long maxUnits = static_cast<long>(MAX_DROP_LIST_BYTES / 4);
        bool read = false;
        if (XGetWindowProperty(m_display, m_proxy, m_dataProperty, 0, maxUnits, True,
                               AnyPropertyType, &actualType, &actualFormat, &count, &after,
                               &data) == Success &&
            data && actualFormat == 8 && after == 0) {
            list.assign(reinterpret_cast<const char*>(data), count);
            read = true;
        }
        if (data) XFree(data);
        return read;
    }

    // Gives other programs the data of our drag. A reply is sent in every case, with property None
    // as the refusal. Private types appear in TARGETS but carry no data here, so a request for one
    // is refused. The list stays available after the drag until the next BeginSource replaces it.
    void ServeSelection(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = m_display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        // Older requestors may leave the property empty; the convention is then to store the data
        // under the target's own name.
        const Atom property = request.property ? request.property : request.target;
        if (request.selection == m_selection) {
            if (request.target == m_uriList) {
                XChangeProperty(m_display, request.requestor, property, m_uriList, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_sourceList.data()),
                                static_cast<int>(m_sourceList.size()));
                reply.xselection.property = property;
            } else if (request.target == m_targets) {
                XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_sourceTypes.data()),
                                static_cast<int>(m_sourceTypes.size()));
                reply.xselection.property = property;
            }
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    // The top-level window under the point that takes drops, and the window its messages
    // go to (itself or its proxy).
    unsigned long FindDropWindow(int x, int y, unsigned long& proxy) {
        ::Window window = m_root;
        proxy = 0;
        // Each step translates the point into the current window and descends to the child there,
        // until a window declares itself aware. Window managers wrap programs in frames, so the
        // aware window is often not a direct child of the root. The depth limit bounds the
        // queries.
        for (int depth = 0; depth < 16; ++depth) {
            int childX = 0, childY = 0;
            ::Window child = None;
            if (!XTranslateCoordinates(m_display, m_root, window, x, y, &childX, &childY, &child) ||
                child == None || child == m_proxy) {
                return 0;
            }
            window = child;
            if (ReadWindowProperty(window, m_aware, XA_ATOM) > 0) {
                const unsigned long named = ReadWindowProperty(window, m_proxyAtom, XA_WINDOW);
                proxy = named ? named : window;
                return window;
            }
        }
        return 0;
    }

    // Returns the first 32-bit item, or 0 when the property is missing or has another type.
    // Callers rely on 0 for "not aware" and "no proxy".
    unsigned long ReadWindowProperty(unsigned long window, Atom property, Atom type) {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0, after = 0, value = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, property, 0, 1, False, type, &actualType,
                               &actualFormat, &count, &after, &data) == Success &&
            data && count == 1 && actualFormat == 32) {
            value = *reinterpret_cast<const unsigned long*>(data);
        }
        if (data) XFree(data);
        return value;
    }

    // Follows the pointer: leaves the old target and enters the new one, and sends the
    // position to a target that is not ours.
    void UpdateSource() {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer(m_display, m_root, &root, &child, &rootX, &rootY, &x, &y, &mask);
        m_sourceState.rootX = rootX;
        m_sourceState.rootY = rootY;
        m_sourceState.keyState = KeyStateOf(mask);
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        // The key map has one bit per keycode: keycode 9 is bit 1 of byte 1. A keycode of 0 means
        // that the keyboard has no Escape key, so the test is skipped.
        if (m_escape && (keys[m_escape / 8] >> (m_escape % 8)) & 1) m_sourceState.escape = true;
        m_lastTime = CurrentTime;
        unsigned long proxy = 0;
        unsigned long target = FindDropWindow(rootX, rootY, proxy);
        if (m_registered.count(target)) target = 0;  // our own windows move the drag
        // The leave goes out while m_sourceTarget and its proxy still name the old window.
        // Acceptance is reset with the new target, so a drop there needs that target's own status
        // first.
        if (target != m_sourceTarget) {
            if (m_sourceTarget) {
                SendClient(m_sourceTargetProxy, m_leave, static_cast<long>(m_proxy), 0, 0, 0, 0,
                           m_sourceTarget);
            }
            m_sourceTarget = target;
            m_sourceTargetProxy = proxy;
            m_sourceState.accepted = false;
            // A place the pointer cannot have, so the new target gets a position directly after
            // the enter even if the pointer then rests.
            m_lastRootX = m_lastRootY = -100000;
            if (target) {
                // With four types the flags are 0x05000001: version 5 in the top byte, and bit 0
                // telling the target to read the full list from the property.
                const long flags = (XDND_VERSION << 24) | (m_sourceTypes.size() > 3 ? 1 : 0);
                long types[3] = {0, 0, 0};
                for (size_t i = 0; i < m_sourceTypes.size() && i < 3; ++i) {
                    types[i] = static_cast<long>(m_sourceTypes[i]);
                }
                // Written before the enter is sent, because the target may read it as soon as the
                // message arrives.
                XChangeProperty(m_display, m_proxy, m_typeList, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_sourceTypes.data()),
                                static_cast<int>(m_sourceTypes.size()));
                SendClient(proxy, m_enter, static_cast<long>(m_proxy), flags, types[0], types[1],
                           types[2], target);
            }
        }
        m_sourceState.target = m_sourceTarget;
        if (m_sourceTarget && (rootX != m_lastRootX || rootY != m_lastRootY)) {
            m_lastRootX = rootX;
            m_lastRootY = rootY;
            const Atom action = (mask & ShiftMask) ? m_move : m_copy;
            // Sent only when the pointer has moved, so pressing Shift at rest changes the proposed
            // action with the next movement. The mask on y keeps the sign bits of a negative value
            // out of the half that holds x.
            SendClient(m_sourceTargetProxy, m_position, static_cast<long>(m_proxy), 0,
                       (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF),
                       static_cast<long>(CurrentTime), static_cast<long>(action), m_sourceTarget);
        }
        XFlush(m_display);
    }

    ::Window m_root = 0, m_proxy = 0;
    Atom m_aware = 0, m_proxyAtom = 0, m_enter = 0, m_position = 0, m_status = 0, m_leave = 0;
    Atom m_drop = 0, m_finished = 0, m_selection = 0, m_typeList = 0, m_copy = 0, m_move = 0;
    Atom m_link = 0, m_ask = 0, m_private = 0, m_dataProperty = 0, m_uriList = 0, m_targets = 0;
    // Guarded by m_mutex, unlike the fields below, since Take reads it on the caller's thread.
    std::deque<DesktopDropEvent> m_events;
    // Thread-side state.
    std::set<unsigned long> m_registered;
    DesktopDropEvent m_incoming;
    std::vector<Atom> m_incomingTypes;
    unsigned long m_incomingSource = 0;
    // True between an enter message and its first position, while the program does not yet know of
    // the drag.
    bool m_enterPending = false;
    int32_t m_lastAllowed = 0;
    std::string m_sourceList;
    std::vector<Atom> m_sourceTypes;
    SourceDragState m_sourceState;
    bool m_sourceActive = false;
    // The window under the drag and the one its messages go to, set together; they are equal when
    // the target names no proxy. A target of 0 means nothing there takes drops, or the window is
    // ours.
    unsigned long m_sourceTarget = 0, m_sourceTargetProxy = 0;
    KeyCode m_escape = 0;
    int m_lastRootX = 0, m_lastRootY = 0;
    Time m_lastTime = CurrentTime;
    bool m_serving = false, m_finishedSeen = false, m_finishedAccepted = false;
};

std::mutex g_mutex;
DropThread* g_thread = nullptr;

}  // namespace

// Calling it again while running succeeds without a second thread. g_thread is set only after a
// successful Start, so a failure leaves it null and a later call can try again.
bool StartDesktopDrop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_thread) return true;
    auto* thread = new DropThread;
    if (!thread->Start()) {
        delete thread;
        return false;
    }
    g_thread = thread;
    return true;
}

// Deleting the object ends its thread and closes the connection; with nothing running it does
// nothing. Events not yet taken are lost with it.
void StopDesktopDrop() {
    std::lock_guard<std::mutex> lock(g_mutex);
    delete g_thread;
    g_thread = nullptr;
}

bool IsDesktopDropRunning() { return g_thread != nullptr; }

// Window 0 is refused here, because FindDropWindow returns 0 for "no target" and the set of
// registered windows must not contain that value.
bool RegisterDropWindow(unsigned long xWindow) {
    return g_thread && xWindow && g_thread->Register(xWindow);
}

void UnregisterDropWindow(unsigned long xWindow) {
    if (g_thread) g_thread->Unregister(xWindow);
}

bool TakeDesktopDropEvent(DesktopDropEvent& event) { return g_thread && g_thread->Take(event); }

void AnswerDesktopDrop(const DesktopDropEvent& event, int32_t effect) {
    if (g_thread) g_thread->Answer(event, effect);
}

bool BeginSourceDrag(const std::string& uriList, const std::vector<std::string>& privateTypes) {
    return g_thread && g_thread->BeginSource(uriList, privateTypes);
}

bool PollSourceDrag(SourceDragState& state) { return g_thread && g_thread->PollSource(state); }

bool EndSourceDrag(bool drop) { return g_thread && g_thread->EndSource(drop); }

}  // namespace QOR::Platform
