/*
 * Gives a view container its default event behaviour: input, drag-over, timer, display and resize
 * events are passed to the visible children, while most other handlers are empty or return a fixed
 * answer. One helper walks the children for all of these. Input stops at the first child that
 * answers true, whereas timer, display and resize calls go on to the rest. The class also keeps a
 * redraw flag, a hint text and the press state from which a delayed drag can start.
 */
#include "ui/EventHandler.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/DragItem.h"
#include "ui/TimerService.h"
#include "ui/View.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(EventHandler, "QOR.EventHandler", ViewContainer)
QOR_IMPLEMENT_ABSTRACT_FACTORY(EventHandler)
QOR_REGISTER_FACTORY(EventHandler)

namespace {

// Offers the call to every visible child in title order. With firstTrue the walk ends at
// the first child that answers true; in every case it ends when the child map changed
// during a call. Answers the last child's answer (false when none was asked).
template <class Call>
bool WalkVisibleChildren(ViewContainer& container, bool firstTrue, Call&& call) {
    bool result = false;
    // The generation tells whether a call added or removed children, after which the iterator may
    // no longer be valid.
    const uint64_t generation = container.GetGeneration();
    for (auto it = container.ChildrenBegin(); it != container.ChildrenEnd(); ++it) {
        // The counted reference keeps the child alive even if its own handler removes it from the
        // container.
        ObjectPointer<View> child = it->second;
        if (!child->IsHidden()) {
            result = call(*child);
            if (firstTrue && result) break;
        }
        // Must be tested before the loop advances the iterator. Children not yet reached miss this
        // event.
        if (container.GetGeneration() != generation) break;
    }
    return result;
}

}  // namespace

EventHandler::EventHandler() = default;

// Drops the timers that still name this object, so that none fires into a destroyed handler.
EventHandler::~EventHandler() { TimerService::RemoveTarget(this); }

std::unique_ptr<StringTree> EventHandler::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    // The type line comes first, and the base class's tree hangs below it as a child.
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ViewContainer::SaveStrings(nullptr));
    return tree;
}

void EventHandler::SetRect(const Rectangle& rect) { m_rect = rect; }

bool EventHandler::OnInitialize() {
    m_dragArmed = false;
    m_dragTimer = 0;
    return true;
}

bool EventHandler::OnTerminate() {
    // The pending drag timer is killed before the children go.
    DisarmDrag();
    return RemoveAllChildren(true);
}

void EventHandler::OnActivate() {}

void EventHandler::OnDeactivate() {}

void EventHandler::OnTimer(double elapsedMilliseconds) {
    WalkVisibleChildren(*this, false, [&](View& child) {
        child.OnTimer(elapsedMilliseconds);
        // The answer has no effect here, since the walk was started with firstTrue false.
        return false;
    });
}

void EventHandler::OnTimerEvent(double, uint32_t) {}

void EventHandler::OnDisplay() {
    WalkVisibleChildren(*this, false, [](View& child) {
        child.OnDisplay();
        return false;
    });
}

void EventHandler::OnMove(int32_t x, int32_t y) {
    m_rect.x = x;
    m_rect.y = y;
}

void EventHandler::OnResize(int32_t width, int32_t height) {
    m_rect.width = width;
    m_rect.height = height;
    // Children are fitted to an area starting at (0, 0), not at m_rect's position, so their
    // coordinates are relative to this handler.
    const Rectangle area(0, 0, width, height);
    WalkVisibleChildren(*this, false, [&](View& child) {
        child.Fit(area);
        return false;
    });
}

bool EventHandler::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    return WalkVisibleChildren(*this, true,
                               [&](View& child) { return child.OnKeyDown(key, x, y); });
}

bool EventHandler::OnKeyUp(int32_t key, int32_t x, int32_t y) {
    return WalkVisibleChildren(*this, true, [&](View& child) { return child.OnKeyUp(key, x, y); });
}

bool EventHandler::OnModifiers(int32_t) { return false; }

bool EventHandler::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                                int32_t modifiers) {
    // When children overlap, the one earlier in title order is asked first and can keep the click
    // from the rest; x and y are passed on unchanged.
    return WalkVisibleChildren(*this, true, [&](View& child) {
        return child.OnMouseClick(button, state, x, y, modifiers);
    });
}

bool EventHandler::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    return WalkVisibleChildren(
        *this, true, [&](View& child) { return child.OnMouseMotion(button, x, y, modifiers); });
}

bool EventHandler::OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                                int32_t modifiers) {
    return WalkVisibleChildren(*this, true, [&](View& child) {
        return child.OnMouseWheel(direction, amount, x, y, modifiers);
    });
}

void EventHandler::OnNotify(EventHandler*) {}

void EventHandler::OnControlCommand(View*, int32_t, int32_t) {}

void EventHandler::RequestRedraw() { m_redrawRequested = true; }

bool EventHandler::RedrawRequested() {
    // Reading clears the flag, so several RequestRedraw calls before one query lead to a single
    // true answer.
    const bool requested = m_redrawRequested;
    m_redrawRequested = false;
    return requested;
}

Platform::WindowHandle EventHandler::GetWindowHandle() { return nullptr; }

bool EventHandler::OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    return WalkVisibleChildren(
        *this, true, [&](View& child) { return child.OnDragOver(item, x, y, modifiers); });
}

// Entry is decided by AcceptsDrag, which accepts any item here.
bool EventHandler::OnDragEnter(DragItem* item) { return AcceptsDrag(item); }

bool EventHandler::OnDragMove(DragItem*, int32_t, int32_t, int32_t) { return true; }

void EventHandler::OnDragLeave(DragItem*) {}

void EventHandler::OnDragDone(DragItem*, View*) {}

// The item arrives by value, so this refusal also destroys it.
bool EventHandler::StartDrag(std::unique_ptr<DragItem>) { return false; }

void EventHandler::OnDragEnd(DragItem*) {}

bool EventHandler::AcceptsDrag(DragItem*) { return true; }

bool EventHandler::SetHint(const std::string& text) {
    m_hint = text;
    return true;
}

std::string EventHandler::GetHint() const { return m_hint; }

// True only when there was a text to clear; with an empty hint SetHint is not called.
bool EventHandler::ClearHint() { return !m_hint.empty() && SetHint(std::string()); }

void EventHandler::ArmDrag(int32_t x, int32_t y) {
    // While armed, further calls change nothing: the first press point and its timer stay. Arming
    // at (10, 20) and then at (15, 25) keeps (10, 20).
    if (m_dragArmed) return;
    m_dragTimer = TimerService::AddTimer(this, DRAG_DELAY);
    m_dragArmed = true;
    m_dragPressX = x;
    m_dragPressY = y;
}

void EventHandler::DisarmDrag() {
    // Without this check a timer id left from an earlier press, or the initial 0, would be passed
    // to KillTimer.
    if (!m_dragArmed) return;
    TimerService::KillTimer(this, m_dragTimer);
    m_dragArmed = false;
}

bool EventHandler::DragFromPress(int32_t kind) {
    // The stored press point becomes the item's hot spot, so ArmDrag must have run before. It
    // remains available after DisarmDrag, which clears only the armed flag.
    return StartDrag(std::make_unique<DragItem>(kind, m_dragPressX, m_dragPressY));
}

void EventHandler::DrawDragImage(DragItem*) {}

}  // namespace QOR
