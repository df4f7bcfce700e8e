// EventHandler: the view container that receives events; every window and every view is
// one. Its virtual operations are the whole set of input, timer, display, drag-and-drop and
// hint events; an event operation answers true when it handled the event. The bodies here
// are the defaults: input events go to the visible children in title order until one
// answers true (first-true dispatch), timer ticks and display go to every visible child, a
// few events are stored or ignored.
//
// Walks over the children stop when the child map changes under them (a child that removes
// itself or adds a sibling), and each child is held while it runs.
//
// The press-and-hold gesture with which a view starts a drag:
//   ArmDrag(x, y)        a button went down on something draggable: a 100 ms identified
//                        timer starts and the press point is kept (nothing when armed);
//   DisarmDrag()         the button went up early, or the handler terminates: the timer is
//                        killed (nothing when not armed);
//   OnTimerEvent(id)     in the view: for the delay timer, DisarmDrag, then, only while the
//                        left button is held and the view is its window's active view,
//                        DragFromPress(kind);
//   DragFromPress(kind)  makes a DragItem of that kind with the press point as its hot spot
//                        and hands it to StartDrag, which owns it from then on.
// The handler's drag state is meaningful once OnInitialize has run.
//
// Stream factory "EventHandler" creates nothing. Script class QOR.EventHandler:
// EventHandlerScript.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "math/Rectangle.h"
#include "platform/WindowHandle.h"
#include "ui/ViewContainer.h"

namespace QOR {

class DragItem;

class EventHandler : public ViewContainer {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(EventHandler)

public:
    // The delay of the press-and-hold gesture, in milliseconds.
    static constexpr float DRAG_DELAY = 100.0f;

    EventHandler();
    // Stops the timers that still target this handler.
    ~EventHandler() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- The handler's virtual operations, in their order --------------------------------

    virtual void SetRect(const Rectangle& rect);  // 1
    virtual bool OnInitialize();                  // 2
    // DisarmDrag, then RemoveAllChildren(true) and its result.
    virtual bool OnTerminate();                                               // 3
    virtual void OnActivate();                                                // 4
    virtual void OnDeactivate();                                              // 5
    virtual void OnTimer(double elapsedMilliseconds);                         // 6
    virtual void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId);  // 7
    virtual void OnDisplay();                                                 // 8
    // Stores x and y in the rectangle; children are not told.
    virtual void OnMove(int32_t x, int32_t y);  // 9
    // Stores the size, then places every visible child by its anchor mode inside
    // (0, 0, width, height).
    virtual void OnResize(int32_t width, int32_t height);                           // 10
    virtual bool OnKeyDown(int32_t key, int32_t x, int32_t y);                      // 11
    virtual bool OnKeyUp(int32_t key, int32_t x, int32_t y);                        // 12
    virtual bool OnModifiers(int32_t modifiers);                                    // 13
    virtual bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,  // 14
                              int32_t modifiers);
    virtual bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers);  // 15
    virtual bool OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,    // 16
                              int32_t modifiers);
    virtual void OnNotify(EventHandler* sender);  // 17
    // kind is the sending control's part code.
    virtual void OnControlCommand(View* control, int32_t kind, int32_t commandId);  // 18
    virtual void RequestRedraw();                                                   // 19
    // The flag, cleared.
    virtual bool RedrawRequested();  // 20
    // The native window that timer ticks of this handler go to; none here.
    virtual Platform::WindowHandle GetWindowHandle();                                  // 21
    virtual bool OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers);  // 22
    // AcceptsDrag(item).
    virtual bool OnDragEnter(DragItem* item);                                          // 23
    virtual bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers);  // 24
    virtual void OnDragLeave(DragItem* item);                                          // 25
    virtual void OnDragDone(DragItem* item, View* source);                             // 26
    // Takes the item over; here it is dropped at once and the answer is false.
    virtual bool StartDrag(std::unique_ptr<DragItem> item);  // 27
    virtual void OnDragEnd(DragItem* item);                  // 28
    virtual bool AcceptsDrag(DragItem* item);                // 29
    virtual bool SetHint(const std::string& text);           // 30
    virtual std::string GetHint() const;                     // 31
    // False when the hint is empty, else SetHint("").
    virtual bool ClearHint();                    // 32
    virtual void ArmDrag(int32_t x, int32_t y);  // 33
    virtual void DisarmDrag();                   // 34
    // StartDrag's answer.
    virtual bool DragFromPress(int32_t kind);    // 35
    virtual void DrawDragImage(DragItem* item);  // 36

    // ---- Fields -----------------------------------------------------------------------------

    const Rectangle& GetRect() const { return m_rect; }
    // The handler to which some views report their changes (OnNotify).
    EventHandler* GetListener() const { return m_listener; }
    void SetListener(EventHandler* listener) { m_listener = listener; }
    bool IsDragArmed() const { return m_dragArmed; }
    uint32_t GetDragTimer() const { return m_dragTimer; }
    int32_t GetDragPressX() const { return m_dragPressX; }
    int32_t GetDragPressY() const { return m_dragPressY; }

protected:
    Rectangle m_rect;

private:
    bool m_redrawRequested = false;
    bool m_dragArmed = false;
    int32_t m_dragPressX = 0;
    int32_t m_dragPressY = 0;
    uint32_t m_dragTimer = 0;
    std::string m_hint;
    EventHandler* m_listener = nullptr;
};

}  // namespace QOR
