/*
 * Exchanges data with other X11 programs through the CLIPBOARD selection, both as its owner and as
 * a reader of what others own. The public functions at the end share one ClipboardThread, started
 * on first need, and hand it their work through Call. Events drive the rest: requests from other
 * programs are answered from the stored offers, and a pending read ends with the owner's answer,
 * its last piece, a deadline or shutdown. Large data moves in pieces, each asked for by deleting a
 * window property. Data can be offered only after the clipboard was acquired.
 */
#include "platform/Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/XConnectionThread.h"

namespace QOR::Platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long another program has to answer a request, or to take or give the next piece of
// an incremental transfer.
constexpr auto ANSWER_TIME = std::chrono::seconds(2);
// Data above this size moves incrementally, in pieces of this size (or of the largest
// request the server takes, when that is smaller).
constexpr size_t INCREMENT = 256 * 1024;
// The most a transfer from another program may bring.
constexpr size_t MOST_BYTES = size_t(256) * 1024 * 1024;

// Its one window serves both as the selection's owner and as the requestor of reads. At most one
// read from another program is pending at a time, while several outgoing transfers can run side by
// side.
class ClipboardThread : public XConnectionThread {
public:
    ClipboardThread() : XConnectionThread("Clipboard", 50) {}
    // The thread has to stop here and not in the base destructor: by then the overrides and the
    // members they use would already be gone.
    ~ClipboardThread() override { Stop(); }

    // The window, the atoms and the piece size are all set before StartThread, so the thread finds
    // them complete. On false no thread was started.
    bool Start() {
        if (!Open()) return false;
        m_window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        // The pieces of an incremental transfer arrive as new values of our property.
        XSelectInput(m_display, m_window, PropertyChangeMask);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_targets = XInternAtom(m_display, "TARGETS", False);
        m_timestamp = XInternAtom(m_display, "TIMESTAMP", False);
        m_incr = XInternAtom(m_display, "INCR", False);
        m_property = XInternAtom(m_display, "QOR_CLIPBOARD", False);
        // The largest property one request can write, less the request's own header.
        long units = XExtendedMaxRequestSize(m_display);
        // The extended size is 0 when the server lacks the big-requests extension; the plain limit
        // then applies.
        if (units == 0) units = XMaxRequestSize(m_display);
        // Request sizes count units of 4 bytes. With 65535 units this gives 262140 - 64 = 262076
        // bytes, just below INCREMENT; a server that takes larger requests gets the full 262144.
        m_chunkBytes = std::min(static_cast<size_t>(units) * 4 - 64, INCREMENT);
        StartThread();
        return true;
    }

    // The thread ends before the window and the connection it works with. Destroying the window
    // also gives up a selection it still owns.
    void Stop() {
        StopThread();
        if (m_display && m_window) XDestroyWindow(m_display, m_window);
        m_window = 0;
        CloseConnection();
    }

    // Drops all earlier offers, even if taking the clipboard then fails. XSetSelectionOwner
    // reports no result, so the owner is asked for afterwards to learn whether the request
    // succeeded.
    bool Acquire() {
        bool owned = false;
        Call([this, &owned] {
            m_offers.clear();
            XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
            owned = XGetSelectionOwner(m_display, m_clipboard) == m_window;
            m_owned = owned;
        });
        return owned;
    }

    // Stores a copy of the bytes under each target name, so that one text can be offered under
    // several names. A target offered before has its bytes replaced and keeps its place in the
    // list. False when the clipboard is not ours, in which case nothing is stored.
    bool Offer(const std::vector<std::string>& targets, const std::string& bytes) {
        bool offered = false;
        Call([&] {
            if (!m_owned) return;
            for (const std::string& target : targets) {
                const Atom atom = XInternAtom(m_display, target.c_str(), False);
                bool replaced = false;
                for (auto& offer : m_offers) {
                    if (offer.first != atom) continue;
                    offer.second = bytes;
                    replaced = true;
                }
                if (!replaced) m_offers.emplace_back(atom, bytes);
            }
            offered = true;
        });
        return offered;
    }

    bool Owns() {
        bool owned = false;
        Call([&] { owned = m_owned; });
        return owned;
    }

    // Converts the clipboard to the target; the answer's bytes and type.
    bool Convert(const std::string& target, std::string& bytes, std::string& type) {
        // The pending read keeps pointers to this promise and to the caller's strings. They stay
        // valid because this method does not return before the promise is fulfilled.
        std::promise<bool> answer;
        std::future<bool> answered = answer.get_future();
        bool asked = false;
        Call([&] {
            const Atom atom = XInternAtom(m_display, target.c_str(), False);
            if (m_owned) {
                // Our own data: no round trip through the server.
                if (atom == m_targets) {
                    bytes.clear();
                    for (const auto& offer : m_offers) {
                        if (char* name = XGetAtomName(m_display, offer.first)) {
                            bytes += name;
                            bytes += '\n';
                            XFree(name);
                        }
                    }
                    type = "TARGETS";
                    answer.set_value(true);
                    asked = true;
                    return;
                }
                // Our own data is either here or not at all, so a missing target fails at once and
                // leaves the bytes as they were.
                for (const auto& offer : m_offers) {
                    if (offer.first != atom) continue;
                    bytes = offer.second;
                    type = target;
                    answer.set_value(true);
                    asked = true;
                    return;
                }
                answer.set_value(false);
                asked = true;
                return;
            }
            // There is one property to receive into and one pending slot, so a second read fails
            // immediately instead of waiting for the first.
            if (m_pending) {
                answer.set_value(false);
                asked = true;
                return;
            }
            if (XGetSelectionOwner(m_display, m_clipboard) == None) {
                answer.set_value(false);
                asked = true;
                return;
            }
            // Removes a value left by an earlier read, so that it cannot be taken for the answer
            // to this one. The deletion event this causes is ignored, since on our own window only
            // new values count.
            XDeleteProperty(m_display, m_window, m_property);
            XConvertSelection(m_display, m_clipboard, atom, m_property, m_window, CurrentTime);
            m_pending = std::make_unique<PendingRead>(
                PendingRead{atom, Clock::now() + ANSWER_TIME, &answer, &bytes, &type, false});
            asked = true;
        });
        // If the closure did not run, nobody would ever fulfil the promise, and waiting for it
        // would not end.
        if (!asked) return false;
        // The wait is outside Call so that the thread stays free to handle the events that bring
        // the answer. For the same reason this method must not be called on the clipboard thread
        // itself.
        return answered.get();
    }

private:
    // A read waiting for another program. The pointers lead to objects of the waiting Convert and
    // its caller, and may be used only until Finish.
    struct PendingRead {
        Atom target;
        // Set anew with each piece, so it limits the silence between pieces and not the length of
        // the whole transfer.
        Clock::time_point deadline;
        std::promise<bool>* answer;
        std::string* bytes;
        std::string* type;
        bool incremental;  // the owner sends the data in pieces
    };

    // Data we send to another program in pieces: each time it deletes the property, the
    // next piece goes there; an empty piece ends the transfer.
    struct Outgoing {
        ::Window requestor;
        Atom property;
        Atom target;
        // A copy of the offer: a later Offer, or the loss of the clipboard, does not change a
        // transfer that is already running.
        std::string bytes;
        size_t sent;
        Clock::time_point deadline;
    };

    void Idle() override {
        if (m_pending && Clock::now() > m_pending->deadline) {
            std::fprintf(stderr, "Clipboard: the owner gave no answer in time\n");
            Finish(false);
        }
        DropStalledTransfers();
    }

    // Releases a Convert that is still waiting, which would otherwise block for good once no more
    // events are handled.
    void Stopping() override {
        if (m_pending) Finish(false);
    }

    // Needs a pending read. Once the value is set, Convert may return and its strings go out of
    // scope, so bytes and type must be complete before this call and untouched after it.
    void Finish(bool success) {
        m_pending->answer->set_value(success);
        m_pending.reset();
    }

    void HandleEvent(XEvent& event) override {
        switch (event.type) {
            case SelectionRequest:
                Serve(event.xselectionrequest);
                break;
            case SelectionClear:
                // Another program took the clipboard, so the offers are dropped. Transfers in
                // m_outgoing go on from their own copies.
                if (event.xselectionclear.selection == m_clipboard) {
                    m_owned = false;
                    m_offers.clear();
                }
                break;
            case SelectionNotify:
                // Once a transfer has become incremental, its data comes through property events,
                // and a further notification must not restart it.
                if (m_pending && !m_pending->incremental &&
                    event.xselection.selection == m_clipboard)
                    Receive(event.xselection);
                break;
            case PropertyNotify:
                if (event.xproperty.window == m_window) {
                    if (m_pending && m_pending->incremental && event.xproperty.atom == m_property &&
                        event.xproperty.state == PropertyNewValue)
                        ReceivePiece();
                } else if (event.xproperty.state == PropertyDelete) {
                    // This also covers the first piece, which the requestor asks for by deleting
                    // the INCR announcement. Deletions of properties that belong to no transfer
                    // find no entry and do nothing.
                    SendPiece(event.xproperty.window, event.xproperty.atom);
                }
                break;
            default:
                break;
        }
    }

    // Our property as read (and deleted) from the server.
    struct Property {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned char* data = nullptr;
        Property() = default;
        // A copy would free the same Xlib buffer twice.
        Property(const Property&) = delete;
        Property& operator=(const Property&) = delete;
        ~Property() {
            if (data) XFree(data);
        }
    };

    // Reads our property whole and deletes it; false on an error or when there is none.
    bool TakeProperty(Property& property) {
        unsigned long after = 0;
        // The length counts 4-byte units, so LONG_MAX / 4 asks for everything while the byte count
        // still fits a long. The True argument deletes the property once it is read, which in an
        // incremental transfer is the signal for the owner to write the next piece.
        return XGetWindowProperty(m_display, m_window, m_property, 0, LONG_MAX / 4, True,
                                  AnyPropertyType, &property.type, &property.format,
                                  &property.count, &after, &property.data) == Success &&
               property.type != None;
    }

    // The read ends with the data's type.
    void Succeed(Atom type) {
        if (char* name = XGetAtomName(m_display, type)) {
            *m_pending->type = name;
            XFree(name);
        }
        Finish(true);
    }

    void Receive(const XSelectionEvent& event) {
        Property property;
        if (event.property == None || !TakeProperty(property)) {
            Finish(false);
            return;
        }
        std::string& bytes = *m_pending->bytes;
        bytes.clear();
        if (property.type == m_incr) {
            // The data comes in pieces, from now on with each new value of the property
            // (deleting it, as above, asked for the first piece).
            m_pending->incremental = true;
            // The new value event of the INCR announcement itself came before this notification,
            // while incremental was still false, and so was not mistaken for a piece.
            m_pending->deadline = Clock::now() + ANSWER_TIME;
            return;
        }
        Append(property.format, property.data, property.count, bytes);
        Succeed(property.type);
    }

    // The next piece of an incremental transfer; an empty one ends it.
    void ReceivePiece() {
        Property property;
        if (!TakeProperty(property)) {
            Finish(false);
            return;
        }
        // The type reported to the caller is that of this last, empty piece.
        if (property.count == 0) {
            Succeed(property.type);
            return;
        }
        std::string& bytes = *m_pending->bytes;
        Append(property.format, property.data, property.count, bytes);
        // Checked after appending, so the bytes can pass the limit by part of one piece before the
        // transfer is refused and they are cleared.
        if (bytes.size() > MOST_BYTES) {
            std::fprintf(stderr, "Clipboard: a transfer of more than %zu bytes is refused\n",
                         MOST_BYTES);
            bytes.clear();
            Finish(false);
            return;
        }
        m_pending->deadline = Clock::now() + ANSWER_TIME;
    }

    // Adds a property's items to the bytes: atoms (TARGETS) as their names one per line,
    // 8- and 16-bit items as they are.
    void Append(int format, const unsigned char* data, unsigned long count, std::string& bytes) {
        if (!data) return;
        // Xlib hands out 32-bit items as an array of long, whatever the size of long, which is why
        // they can be read as Atom here.
        if (format == 32) {
            // Atoms (TARGETS): their names, one per line.
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (char* name = XGetAtomName(m_display, atoms[i])) {
                    bytes += name;
                    bytes += '\n';
                    XFree(name);
                }
            }
        } else if (format == 8) {
            bytes.append(reinterpret_cast<const char*>(data), count);
        } else if (format == 16) {
            // Xlib hands out 16-bit items as shorts, so the count has to be turned into bytes.
            bytes.append(reinterpret_cast<const char*>(data), count * sizeof(short));
        }
    }

    // Starts an incremental transfer: the property announces INCR with the size, and the
    // requestor's deletion of it asks for the first piece.
    void StartSending(::Window requestor, Atom property, Atom target, const std::string& bytes) {
        // One transfer into a property at a time: a new request replaces an old one.
        std::erase_if(m_outgoing, [&](const Outgoing& each) {
            return each.requestor == requestor && each.property == property;
        });
        // Events are selected before the announcement is written; otherwise a quick requestor
        // could delete it unnoticed, and the first piece would never be sent.
        XSelectInput(m_display, requestor, PropertyChangeMask);
        // Format 32 data is passed to Xlib as long, even where long has 64 bits.
        long size = static_cast<long>(std::min(bytes.size(), size_t(LONG_MAX)));
        XChangeProperty(m_display, requestor, property, m_incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        m_outgoing.push_back({requestor, property, target, bytes, 0, Clock::now() + ANSWER_TIME});
    }

    // The requestor took a piece (deleted the property): the next one, or the empty piece
    // that ends the transfer.
    void SendPiece(::Window requestor, Atom property) {
        for (auto it = m_outgoing.begin(); it != m_outgoing.end(); ++it) {
            if (it->requestor != requestor || it->property != property) continue;
            // With pieces of 262144 bytes, 600000 bytes go out as 262144, 262144 and 75712. The
            // next deletion finds nothing left, so the piece is 0 bytes long and ends the
            // transfer.
            const size_t piece = std::min(m_chunkBytes, it->bytes.size() - it->sent);
            XChangeProperty(m_display, requestor, property, it->target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->bytes.data() + it->sent),
                            static_cast<int>(piece));
            it->sent += piece;
            it->deadline = Clock::now() + ANSWER_TIME;
            if (piece == 0) {
                // The window is noted before erase invalidates the iterator, and the entry is
                // erased before StopWatching, which would otherwise still count it as a running
                // transfer.
                const ::Window done = it->requestor;
                m_outgoing.erase(it);
                StopWatching(done);
            }
            return;
        }
    }

    // Transfers whose requestor stopped taking pieces are given up.
    void DropStalledTransfers() {
        const Clock::time_point now = Clock::now();
        for (auto it = m_outgoing.begin(); it != m_outgoing.end();) {
            if (now <= it->deadline) {
                ++it;
                continue;
            }
            std::fprintf(stderr, "Clipboard: an incremental transfer stalled and was given up\n");
            const ::Window requestor = it->requestor;
            it = m_outgoing.erase(it);
            StopWatching(requestor);
        }
    }

    // No more property events from a requestor without transfers of ours.
    void StopWatching(::Window requestor) {
        // One requestor can take several transfers through different properties, and the event
        // selection belongs to the window as a whole, so it stays until the last of them ends.
        for (const Outgoing& each : m_outgoing) {
            if (each.requestor == requestor) return;
        }
        XSelectInput(m_display, requestor, NoEventMask);
    }

    // Every request gets a notification, since the requestor waits for one. Its property stays
    // None, which means refusal, unless a branch below has written the data first.
    void Serve(const XSelectionRequestEvent& request) {
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.display = request.display;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        answer.property = None;
        // Old clients may name no property; by the X selection convention the target's name then
        // serves as the property.
        const Atom property = request.property == None ? request.target : request.property;
        if (m_owned && request.selection == m_clipboard) {
            if (request.target == m_targets) {
                std::vector<Atom> atoms{m_targets, m_timestamp};
                // The offers follow in the order in which they were first made, so a reader sees
                // the target offered first ahead of the others.
                for (const auto& offer : m_offers) atoms.push_back(offer.first);
                XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32,
                                PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                                static_cast<int>(atoms.size()));
                answer.property = property;
            } else if (request.target == m_timestamp) {
                long time = CurrentTime;
                XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32,
                                PropModeReplace, reinterpret_cast<unsigned char*>(&time), 1);
                answer.property = property;
            } else {
                for (const auto& offer : m_offers) {
                    if (offer.first != request.target) continue;
                    // Data of exactly m_chunkBytes still goes in one request. One byte more starts
                    // an incremental transfer of a full piece, a piece of 1 byte and the empty
                    // one.
                    if (offer.second.size() > m_chunkBytes) {
                        StartSending(request.requestor, property, offer.first, offer.second);
                        answer.property = property;
                        break;
                    }
                    XChangeProperty(m_display, request.requestor, property, request.target, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offer.second.data()),
                                    static_cast<int>(offer.second.size()));
                    answer.property = property;
                    break;
                }
            }
        }
        XEvent event{};
        event.xselection = answer;
        // With an empty event mask the server delivers the event to the client that created the
        // requestor's window.
        XSendEvent(m_display, request.requestor, False, NoEventMask, &event);
    }

    ::Window m_window = 0;
    // Written in Start before the thread runs and only read while it does, so these need no lock.
    Atom m_clipboard = None, m_targets = None, m_timestamp = None, m_incr = None;
    Atom m_property = None;
    size_t m_chunkBytes = 0;
    // Thread-owned from here on.
    bool m_owned = false;
    // Holds at most one entry per target atom, and is empty whenever the clipboard is not ours.
    std::vector<std::pair<Atom, std::string>> m_offers;
    std::unique_ptr<PendingRead> m_pending;
    std::vector<Outgoing> m_outgoing;
};

// Guards only the pointer below. The state inside the object is reached through Call instead.
std::mutex g_threadMutex;
std::unique_ptr<ClipboardThread> g_thread;

// A failed start leaves g_thread empty, so the next call tries again. The pointer is used after
// the lock is released, so ShutDownClipboard must not run while such a call is under way.
ClipboardThread* Thread() {
    std::lock_guard<std::mutex> guard(g_threadMutex);
    if (!g_thread) {
        auto thread = std::make_unique<ClipboardThread>();
        if (!thread->Start()) return nullptr;
        g_thread = std::move(thread);
    }
    return g_thread.get();
}

// These names ask the owner for information or for an action and are not data formats, so they are
// kept out of the list given to callers.
bool IsProtocolTarget(const std::string& name) {
    return name == "TARGETS" || name == "TIMESTAMP" || name == "MULTIPLE" ||
           name == "SAVE_TARGETS" || name == "DELETE" || name == "INSERT_SELECTION" ||
           name == "INSERT_PROPERTY";
}

}  // namespace

bool AcquireClipboard() {
    ClipboardThread* thread = Thread();
    return thread && thread->Acquire();
}

bool OfferClipboardData(const std::vector<std::string>& targets, const std::string& bytes) {
    ClipboardThread* thread = Thread();
    return thread && thread->Offer(targets, bytes);
}

// An empty list means either that the read failed or that no data format is on offer.
std::vector<std::string> GetClipboardTargets() {
    std::vector<std::string> targets;
    ClipboardThread* thread = Thread();
    std::string bytes, type;
    if (!thread || !thread->Convert("TARGETS", bytes, type)) return targets;
    size_t start = 0;
    // For "TARGETS\nUTF8_STRING\n" the first name ends at 7 and is dropped as a protocol target,
    // the second runs from 8 to 19 and is kept, and start becomes 20, the size, which ends the
    // loop.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string name = bytes.substr(start, end - start);
        if (!name.empty() && !IsProtocolTarget(name)) targets.push_back(name);
        start = end + 1;
    }
    return targets;
}

// On false the bytes are not to be used: they may be unchanged, empty or the first part of a
// transfer that broke off.
bool ReadClipboard(const std::string& target, std::string& bytes) {
    ClipboardThread* thread = Thread();
    std::string type;
    return thread && thread->Convert(target, bytes, type);
}

// Does not go through Thread(), so merely asking opens no connection, and the mutex is not locked
// twice. It is held during the call, which keeps ShutDownClipboard from destroying the thread
// meanwhile.
bool OwnsClipboard() {
    std::lock_guard<std::mutex> guard(g_threadMutex);
    return g_thread && g_thread->Owns();
}

void ShutDownClipboard() {
    std::unique_ptr<ClipboardThread> thread;
    {
        std::lock_guard<std::mutex> guard(g_threadMutex);
        // Only the pointer moves under the lock. The thread is stopped when the local goes out of
        // scope, after the lock is released, and a later call can start a new one.
        thread = std::move(g_thread);
    }
}

}  // namespace QOR::Platform
