// The window's side of a drag: starting it (from one of its views, from a file drop, or
// handed over by another window of the program), the drag timer that polls the keyboard
// while a drag hovers the window, and ending it with a drop, a cancel or a hand-over.
#include <memory>

#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/TimerService.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace QOR {

namespace {

// The keys the drag timer sends, each with the characters that hold it down.
struct DragTimerKey {
    int32_t sent;
    int32_t held[2];
};
constexpr DragTimerKey DRAG_TIMER_KEYS[] = {
    {'+', {'+', '='}}, {'-', {'-', 0}}, {'g', {'g', 0}}, {'h', {'h', 0}}, {'k', {'k', 0}}};

}  // namespace

void Window::OnDragStarting(View*, DragItem*) {}

bool Window::StartDragging(View* source, DragItem* item, bool continuing) {
    if (m_dragging || m_dragSource || m_dragItem || !item) return false;
    m_dragSource = source;
    Application* application = Application::Get();
    bool systemDrag = false;
    if (!continuing && m_trackView) {
        // A press-and-hold gesture: tracking ends without telling the view, and the drag
        // may leave the program.
        m_trackView = nullptr;
        if (application) {
            application->ReleaseMouse();
            application->ShowCursor(this);
        }
        systemDrag = true;
    }
    m_dragItem = item;
    SetDropTargetView(source);
    m_dragging = true;
    m_dragLastX = -1;
    m_dragLastY = -1;
    ms_dragWindow = this;
    if (!continuing) {
        if (application) application->BeginDrag(this, item, systemDrag);
        // The drag may have ended inside the drag loop.
        if (m_dragging && !GetMouse(m_dragLastX, m_dragLastY)) {
            m_dragLastX = -1;
            m_dragLastY = -1;
        }
    } else {
        m_dragImageShown = true;
        CreateDragImage();
    }
    return true;
}

bool Window::EndDragging(bool keepItem, bool notify) {
    StopDragTimer();
    if (!m_dragging || !m_dragItem) return false;
    ObjectPointer<Window> hold(this);
    DragItem* item = m_dragItem;
    View* source = m_dragSource;
    Application* application = Application::Get();
    if (!keepItem) {
        if (application) application->EndDrag();
        const bool wasShown = m_dragImageShown;
        if (m_dragImageShown) {
            m_dragImageShown = false;
            RestoreDragBackground(true);
            m_dragging = false;
        }
        if (wasShown && m_dropTarget) {
            ObjectPointer<View> target(m_dropTarget);
            if (notify) {
                target->OnDragDone(item, source);
            } else {
                target->EndDropFeedback();
            }
        }
        OnDragEnd(item);
    } else {
        if (!item->GetTexture() && source) {
            source->DrawDragImage(item);
            if (application) application->UpdateDragImage();
        }
        if (m_dragImageShown) {
            m_dragImageShown = false;
            if (m_dropTarget) m_dropTarget->EndDropFeedback();
            RestoreDragBackground(false);
            m_dragging = false;
        }
    }
    m_dragSource = nullptr;
    if (View* target = m_dropTarget) {
        m_dropTarget = nullptr;
        target->OnDragLeave(item);
    }
    m_dragging = false;
    if (ms_dragWindow == this) ms_dragWindow = nullptr;
    m_dragItem = nullptr;
    if (!keepItem) delete item;
    Invalidate(nullptr, true);
    return true;
}

void Window::AbandonDrag() {
    StopDragTimer();
    if (ms_dragWindow == this) ms_dragWindow = nullptr;
    Application* application = Application::Get();
    if (application && application->GetDragWindow() == this) application->EndDrag();
    DragItem* item = m_dragItem;
    m_dragItem = nullptr;
    m_dragging = false;
    m_dragImageShown = false;
    m_dragSource = nullptr;
    m_dropTarget = nullptr;
    delete item;
}

void Window::StartDragTimer(float intervalMilliseconds) {
    if (m_windowDragTimer) return;
    m_windowDragTimer = TimerService::AddTimer(this, intervalMilliseconds);
}

void Window::StopDragTimer() {
    if (m_windowDragTimer) TimerService::KillTimer(this, m_windowDragTimer);
    m_windowDragTimer = 0;
}

void Window::OnDragTimer() {
    Application* application = Application::Get();
    if (!m_dragging || !application || application->GetDragWindow() != this) return;
    View* target = m_dropTarget;
    if (!target || !target->TakesDragTimerKeys()) return;
    for (const DragTimerKey& key : DRAG_TIMER_KEYS) {
        for (int32_t held : key.held) {
            if (held && application->GetKeyState(held)) {
                ObjectPointer<View> hold(target);
                target->OnKeyDown(key.sent, 0, 0);
                return;
            }
        }
    }
}

}  // namespace QOR
