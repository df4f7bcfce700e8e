// The window's input routing: which of its views receives each key, click, motion and wheel
// event. The focus views (active, track, wheel view and text handler) are set by the views
// while they handle events; a drag in progress takes the mouse over.
#include "platform/KeyCodes.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace QOR {

using namespace Platform;

// The window that runs the program's current drag, or null. There is one for all windows, so each
// can end the drag or take it over; ending a drag clears it only while it still names the ending
// window.
Window* Window::ms_dragWindow = nullptr;

namespace {

void ReleaseMouseAndShowCursor(Window* window) {
    if (Application* application = Application::Get()) {
        application->ReleaseMouse();
        application->ShowCursor(window);
    }
}

bool IsLeftRelease(int32_t button, int32_t state) {
    return button == View::MOUSE_LEFT_BUTTON && state == View::MOUSE_UP;
}

}  // namespace

// The text handler sees a key first, and the active view gets only what it leaves unhandled.
bool Window::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    if (m_textHandler && m_textHandler->OnKeyDown(key, x, y)) return true;
    return m_activeView ? m_activeView->OnKeyDown(key, x, y) : false;
}

bool Window::OnKeyUp(int32_t key, int32_t x, int32_t y) {
    if (m_textHandler && m_textHandler->OnKeyUp(key, x, y)) return true;
    return m_activeView ? m_activeView->OnKeyUp(key, x, y) : false;
}

bool Window::OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                          int32_t modifiers) {
    // Ordinary motion clears the wheel view before the views see the event, so the wheel reaches
    // only a view that has claimed it since.
    return m_wheelView ? m_wheelView->OnMouseWheel(direction, amount, x, y, modifiers) : false;
}

bool Window::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t modifiers) {
    const bool leftRelease = IsLeftRelease(button, state);
    if (Window* dragging = ms_dragWindow) {
        // Any click ends the drag, in whichever window it runs.
        ObjectPointer<Window> hold(dragging);
        // Without a drag image no motion has come since the drag began, so the source gets the
        // click as well. If its handler ends the drag itself, EndDragging below finds nothing to
        // do.
        if (!dragging->m_dragImageShown && dragging->m_dragSource) {
            dragging->m_dragSource->OnMouseClick(button, state, x, y, modifiers);
        }
        dragging->EndDragging(false, true);
        return true;
    }
    if (View* track = m_trackView) {
        ObjectPointer<View> hold(track);
        const bool handled = track->OnMouseClick(button, state, x, y, modifiers);
        // The member is read again because the handler may have ended tracking or given it to
        // another view; the view that tracks now decides whether tracking outlives the release.
        if (leftRelease && m_trackView && !m_trackView->KeepsTracking()) {
            m_trackView = nullptr;
            ReleaseMouseAndShowCursor(this);
        }
        return handled;
    }
    if (leftRelease && !(m_activeView && m_activeView->AcceptsUntrackedRelease())) return false;
    // SetActiveTextHandler raises this flag even when the handler stays the same. A handled click
    // in which nobody asked for the text focus therefore removes it, while a view that asks again
    // keeps it.
    m_textHandlerTouched = false;
    const bool handled = EventHandler::OnMouseClick(button, state, x, y, modifiers);
    if (handled && !m_textHandlerTouched) SetActiveTextHandler(nullptr);
    return handled;
}

bool Window::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    if (ms_dragWindow && ms_dragWindow != this) {
        // The drag moves into this window.
        Application* application = Application::Get();
        // The drag must belong to this window once MoveDrag succeeds, since m_dragItem is read
        // from this window below.
        if (!application || !application->MoveDrag(this)) return false;
        m_dragLastX = x;
        m_dragLastY = y;
        const bool handled = OnDragOver(m_dragItem, x, y, modifiers);
        Invalidate(nullptr, true);
        return handled;
    }
    if (ms_dragWindow == this) {
        if (m_dragImageShown && x == m_dragLastX && y == m_dragLastY) return true;
        m_dragLastX = x;
        m_dragLastY = y;
        // The first motion makes the image: the source draws it for the item before
        // CreateDragImage runs. It happens even if the position is unchanged, as the test above
        // skips repeats only once the image is shown.
        if (!m_dragImageShown) {
            if (m_dragSource) {
                m_dragSource->DrawDragImage(m_dragItem);
                if (Application* application = Application::Get()) application->UpdateDragImage();
            }
            m_dragImageShown = true;
            CreateDragImage();
        }
        const Rectangle client(0, 0, m_rect.width, m_rect.height);
        Invalidate(&client, true);
        return OnDragOver(m_dragItem, x, y, modifiers);
    }
    if (m_trackView) {
        ObjectPointer<View> hold(m_trackView);
        return m_trackView->OnMouseMotion(button, x, y, modifiers);
    }
    m_wheelView = nullptr;
    const bool handled = EventHandler::OnMouseMotion(button, x, y, modifiers);
    // Nothing under the pointer took the motion. The member is cleared before the call, so the
    // window already has no active view while OnDeactivate runs.
    if (!handled && m_activeView) {
        View* view = m_activeView;
        m_activeView = nullptr;
        view->OnDeactivate();
    }
    if (m_activeView) {
        if (Application* application = Application::Get()) {
            application->SetCursorType(m_activeView->GetCursorType());
        }
    }
    return handled;
}

// A tracking view may not see the real button release once the window is inactive, so it is given
// a left release at 0, 0, and the other buttons and Escape if it asks for them.
void Window::OnDeactivate() {
    if (!m_trackView) return;
    ObjectPointer<View> track(m_trackView);
    track->OnMouseClick(View::MOUSE_LEFT_BUTTON, View::MOUSE_UP, 0, 0, 0);
    if (track->ReleasesAllButtons()) {
        for (int32_t button : {View::MOUSE_RIGHT_BUTTON, View::MOUSE_MIDDLE_BUTTON}) {
            // Each release may end tracking or pass it to another view; the rest are then not
            // sent.
            if (m_trackView != track.Get()) break;
            track->OnMouseClick(button, View::MOUSE_UP, 0, 0, 0);
        }
        if (m_trackView == track.Get() && track->EscapesOnRelease()) {
            track->OnKeyDown(KEY_ESCAPE, 0, 0);
        }
    }
    if (m_trackView) SetTrackView(nullptr);
}

bool Window::OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    if (!EventHandler::OnDragOver(item, x, y, modifiers) && m_dropTarget) {
        View* target = m_dropTarget;
        m_dropTarget = nullptr;
        target->OnDragLeave(item);
    }
    return true;
}

bool Window::StartDrag(std::unique_ptr<DragItem> item) {
    // On refusal the pointer still owns the item and destroys it. A drag that ended inside
    // StartDragging has deleted the item already, and release() then only drops the pointer.
    if (!item || !StartDragging(nullptr, item.get(), false)) return false;
    item.release();  // the drag owns it now
    return true;
}

void Window::SetActiveView(View* view) {
    if (view == m_activeView) return;
    if (View* old = m_activeView) old->OnDeactivate();
    m_activeView = view;
    if (view) view->OnActivate();
}

void Window::SetTrackView(View* view, bool hideCursor, const Rectangle* clip) {
    m_trackView = view;
    Application* application = Application::Get();
    if (!view) {
        ReleaseMouseAndShowCursor(this);
        return;
    }
    if (!application) return;
    Rectangle screen;
    const Rectangle* confine = nullptr;
    // The confining rectangle applies only with a visible cursor. If its origin cannot be
    // converted to screen coordinates, the mouse is captured without confinement.
    if (clip && !hideCursor) {
        screen = *clip;
        if (WindowToScreen(screen.x, screen.y)) confine = &screen;
    }
    application->CaptureMouse(this, confine);
    if (hideCursor) {
        application->HideCursor(this);
    } else {
        application->ShowCursor(this);
    }
}

void Window::SetActiveTextHandler(EventHandler* handler) {
    m_textHandlerTouched = true;
    if (handler == m_textHandler) return;
    EventHandler* old = m_textHandler;
    // Set before both notices, so each view finds the new handler in place. Handlers that are not
    // views get no notice.
    m_textHandler = handler;
    if (old && old->IsDerived(View::TYPE)) static_cast<View*>(old)->OnFocusChange(false);
    if (handler && handler->IsDerived(View::TYPE)) {
        static_cast<View*>(handler)->OnFocusChange(true);
    }
}

void Window::SetDropTargetView(View* view) {
    if (view == m_dropTarget) return;
    // Both notices pass m_dragItem, which is why StartDragging stores the item before it sets the
    // target.
    if (View* old = m_dropTarget) old->OnDragLeave(m_dragItem);
    m_dropTarget = view;
    if (view) view->OnDragEnter(m_dragItem);
}

// Clears the window's focus pointers to a view that is going away. The active view and drop target
// members are emptied before their callbacks, and the text handler is dropped without a focus
// notice.
void Window::ForgetView(View* view) {
    if (!view) return;
    const auto registered = m_registeredViews.find(view);
    if (registered != m_registeredViews.end()) {
        // The view may be running its own detach: its reference goes after the next frame.
        m_releasedViews.push_back(std::move(registered->second));
        m_registeredViews.erase(registered);
    }
    if (m_activeView == view) {
        m_activeView = nullptr;
        view->OnDeactivate();
    }
    if (m_wheelView == view) m_wheelView = nullptr;
    if (m_dropTarget == view) {
        m_dropTarget = nullptr;
        view->OnDragLeave(m_dragItem);
    }
    if (m_trackView == view) SetTrackView(nullptr);
    if (m_textHandler == view) m_textHandler = nullptr;
}

}  // namespace QOR
