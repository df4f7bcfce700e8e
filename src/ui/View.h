// View: the base of every view and control, a rectangle inside a window that holds child
// views and receives the window's events. Its rectangle is in the local coordinates of its
// parent view (or of the window's client area for a top-level view); Fit places it inside
// the rectangle its parent offers by its anchor mode and lays its children out inside its
// borders.
//
// What the toolkit core needs of a view is here: the hidden flag, which keeps a view and its
// subtree from events; the parent link that the view's own AddChild sets and the detach
// step that its container calls when it removes it; retitling through the parent; showing,
// hiding and placing. The window a view lives in is the handler whose native window receives
// the view's timer ticks; the window's own bookkeeping of a view (active, tracking, drop
// target and redisplay views), the display state and drawing come with the windows.
//
// Views are made by native code only; the stream factory "View" creates nothing. Script
// class QOR.View: ViewScript.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "ui/EventHandler.h"

namespace QOR {

class View : public EventHandler {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(View)

public:
    // How Fit places a view inside the rectangle P that its parent offers (w, h: the
    // view's own size; halves truncate toward zero). Other values act as AM_NONE.
    enum AnchorMode : int32_t {
        AM_NONE = 0,    // unchanged
        AM_CENTER = 1,  // (P.x + (P.width - w) / 2, P.y + (P.height - h) / 2)
        AM_N = 2,       // (P.x + (P.width - w) / 2, P.y)
        AM_NE = 3,      // (P.x + P.width - w, P.y)
        AM_E = 4,       // (P.x + P.width - w, P.y + (P.height - h) / 2)
        AM_SE = 5,      // (P.x + P.width - w, P.y + P.height - h)
        AM_S = 6,       // (P.x + (P.width - w) / 2, P.y + P.height - h)
        AM_SW = 7,      // (P.x, P.y + P.height - h)
        AM_W = 8,       // (P.x, P.y + (P.height - h) / 2)
        AM_NW = 9,      // (P.x, P.y)
        AM_FIT = 10     // P itself
    };

    // window: the window the view lives in (may be null); the title becomes the name.
    View(EventHandler* window, const std::string& title, const Rectangle& rect,
         const ColorRGBA& backgroundColor);
    ~View() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // False when the child has a parent already; else the container's AddChild, then the
    // child's SetParent(this).
    bool AddChild(View* child) override;

    // ---- The view's virtual operations, in their order -----------------------------------

    // The parent (or, for a top-level view, the window) retitles the entry, then the name
    // becomes the title.
    virtual void SetTitle(const std::string& title);
    // Clears the hidden flag, then OnShow.
    virtual void Show();
    // OnHide, then DetachFromWindow(true), then sets the hidden flag.
    virtual void Hide();
    // Places the view by its anchor mode inside parentRect, then LayoutChildren.
    virtual void Fit(const Rectangle& parentRect);
    // Fit(GetPropagateRect(rect)) on every child, hidden ones included.
    virtual void LayoutChildren();
    virtual void OnShow();
    virtual void OnHide();
    virtual bool SetParent(View* parent);
    // Clears the parent link and detaches from the window, children staying attached; true.
    virtual bool DetachFromParent(bool terminate);
    // Marks the view unplaced; with recursive, every child (hidden ones too) as well.
    virtual void DetachFromWindow(bool recursive);
    // Draws the part of the view inside the rectangle (window client coordinates); the render
    // window calls it while it displays. Nothing here.
    virtual void Draw(const Rectangle& rect);

    // ---- Fields --------------------------------------------------------------------------------

    // The own flag; with recursive also true when an ancestor view is hidden.
    bool IsHidden(bool recursive = false) const;
    View* GetParent() const { return m_parent; }
    EventHandler* GetWindow() const { return m_window; }
    int32_t GetAnchorMode() const { return m_anchorMode; }
    void SetAnchorMode(int32_t mode) { m_anchorMode = mode; }
    // Not placed by Fit since construction or since it was detached from its window.
    bool IsUnplaced() const { return m_unplaced; }
    const ColorRGBA& GetBackgroundColor() const { return m_backgroundColor; }
    void SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The room for children inside the borders: (left, top, width - left - right,
    // height - top - bottom) when both sizes are at least 1, else rect unchanged.
    Rectangle GetPropagateRect(const Rectangle& rect) const;

private:
    bool m_hidden = false;
    bool m_unplaced = true;
    ColorRGBA m_backgroundColor;
    EventHandler* m_window;    // not counted
    View* m_parent = nullptr;  // not counted
    int32_t m_anchorMode = AM_NONE;
    int32_t m_borderLeft = 0;
    int32_t m_borderTop = 0;
    int32_t m_borderRight = 0;
    int32_t m_borderBottom = 0;
};

}  // namespace QOR
