// DesktopDrop: drag and drop with other programs over the X11 drag-and-drop protocol
// (XDND, version 5), on a connection and a thread of its own.
//
// Incoming drags: each registered window carries XdndAware and XdndProxy naming an
// input-only window of ours, so every message of a drag over it comes to our connection
// (and the windowing library's own drop handling never answers). The thread reads the
// offered text/uri-list (at the first position, with its size checked) and queues the
// drag's events; a posted NM_DESKTOP_DROP tells the user-interface thread to take them
// (TakeDesktopDropEvent) and to answer positions and drops (AnswerDesktopDrop).
//
// Outgoing drags: BeginSourceDrag offers the list under text/uri-list (and the given
// private types); the pointer stays grabbed by the window in which the button went down,
// so it sees the release too. The caller polls the pointer, the buttons and Escape
// (PollSourceDrag) and ends the drag with a drop on the window under the pointer or a
// cancel (EndSourceDrag).
//
// Without a display every call fails or does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QOR::Platform {

// Posted to the main message queue (window null) when drop events wait.
constexpr uint32_t NM_DESKTOP_DROP = 0x9010;

struct DesktopDropEvent {
    enum Kind : int32_t {
        ENTER = 0,
        POSITION = 1,
        LEAVE = 2,
        DROP = 3
    };
    Kind kind = ENTER;
    unsigned long target = 0;  // the registered X window under the drag
    unsigned long source = 0;  // the source's X window
    int32_t rootX = 0, rootY = 0;
    // DropKeyState bits (left button, Shift, Control) held when the event came.
    int32_t keyState = 0;
    // Effects the source allows: 1 copy, 2 move, 4 link.
    int32_t allowed = 0;
    // ENTER: the offered types, and the text/uri-list when one was offered and read.
    std::vector<std::string> types;
    bool listRead = false;
    std::string uriList;
};

bool StartDesktopDrop();
void StopDesktopDrop();
bool IsDesktopDropRunning();
bool RegisterDropWindow(unsigned long xWindow);
void UnregisterDropWindow(unsigned long xWindow);
// The oldest waiting event; false when none waits.
bool TakeDesktopDropEvent(DesktopDropEvent& event);
// Answers a POSITION (whether and how the drop would be taken) or a DROP (whether it was):
// effect 0 refuses, 1 copy, 2 move, 4 link.
void AnswerDesktopDrop(const DesktopDropEvent& event, int32_t effect);

// ---- Outgoing drags -----------------------------------------------------------------------
struct SourceDragState {
    int32_t rootX = 0, rootY = 0;
    int32_t keyState = 0;  // as DesktopDropEvent::keyState
    bool escape = false;
    // The X window under the pointer that takes drops (0 for none), and whether it said it
    // would take this one.
    unsigned long target = 0;
    bool accepted = false;
};
// False when the drag selection cannot be taken.
bool BeginSourceDrag(const std::string& uriList, const std::vector<std::string>& privateTypes);
bool PollSourceDrag(SourceDragState& state);
// drop: sends the drop to the target when it accepted (and serves the data until it
// finished, a few seconds at most); else the drag leaves the target. True when a target
// took the drop.
bool EndSourceDrag(bool drop);

}  // namespace QOR::Platform
