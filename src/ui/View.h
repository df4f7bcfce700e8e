// View: the base of every view and control, a rectangle inside a render window that draws
// itself with the window's renderer, holds child views and receives the window's events.
// Its rectangle is in the frame its parent's GetLocalRect gives for it (the parent's own
// rectangle here; a cell or a content area in the containers), or in the window's client
// area for a top-level view. Fit places it inside the rectangle its parent offers by its
// anchor mode and lays its children out inside its borders.
//
// Events: clicks, motion and wheel events go to the visible children from the last in title
// order to the first (the last drawn first), keys and ticks in title order; coordinates are
// window coordinates, and each view tests for itself whether a point concerns it
// (ContainsWindowPoint, WantsClick).
//
// Display: a view invalidates a rectangle (window coordinates), records it in its table of
// dirty rectangles with a repaint flag and passes it to its parent, and finally to the
// window as an update rectangle. An opaque view passes the flag on as false: its ancestors
// record the rectangle but need not paint beneath it. When the window paints, each view that
// asked to be redrawn paints where it is dirty (the Draw pattern: GetDirtyFlags,
// ComputeWindowRect, IsDirty, FillRect and DrawStyle, then View::Draw for the children);
// after the frame the window resets the display state of every view in its redisplay set.
// A view's redraw request stays set when it is read (RedrawRequested); ResetDisplayState
// clears it.
//
// Lifecycle: a new view is unplaced and ignores invalidations until its first Fit; Hide
// detaches the view and its subtree from the window's focus views; removal from its parent
// detaches it too.
//
// Views are made by native code only; the stream factory "View" creates nothing. Script
// class QOR.View: ViewScript.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "math/ColorRGBA.h"
#include "math/Rectangle.h"
#include "object/ObjectPointer.h"
#include "ui/EventHandler.h"
#include "ui/ViewDirtyTable.h"

namespace QOR {

class Font;
class RenderWindow;
class Renderer;
class Style;

class View : public EventHandler {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(View)

public:
    // How Fit places a view inside the rectangle P that its parent offers (w, h: the
    // view's own size; halves truncate toward zero). Other values act as AM_NONE. Styles
    // use the same values as text alignments.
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

    // The parts whose size SetSize sets in the classes that have them.
    enum ViewPart : int32_t {
        VP_BAR = 0,
        VP_PLACE = 1,
        VP_SPACING_HORIZONTAL = 2,
        VP_SPACING_VERTICAL = 3,
        VP_WIDTH = 4,
        VP_HEIGHT = 5,
        VP_ICON_WIDTH = 6,
        VP_ICON_HEIGHT = 7,
        VP_NODE_WIDTH = 8,
        VP_NODE_HEIGHT = 9,
        VP_SPATIAL_WIDGET = 10
    };
    static constexpr int32_t VP_COUNT = 11;

    // The view states used here (the whole table is the style's); CURRENT_STATE stands for
    // the view's own state where an operation takes one.
    static constexpr int32_t VS_DEFAULT = 0;
    static constexpr int32_t VS_HOVER = 1;
    static constexpr int32_t VS_DISABLED = 3;
    static constexpr int32_t CURRENT_STATE = 48;

    // Mouse codes of the event operations.
    static constexpr int32_t MOUSE_LEFT_BUTTON = 1;
    static constexpr int32_t MOUSE_RIGHT_BUTTON = 2;
    static constexpr int32_t MOUSE_MIDDLE_BUTTON = 16;
    static constexpr int32_t MOUSE_UP = 0;
    static constexpr int32_t MOUSE_DOWN = 1;

    // Cursor types a view may ask its window to show.
    static constexpr int32_t CT_DEFAULT = 0;
    static constexpr int32_t CT_HSIZE = 2;
    static constexpr int32_t CT_VSIZE = 3;

    // window: the window the view lives in (may be null), whose renderer the view draws
    // with; the title becomes the name.
    View(RenderWindow* window, const std::string& title, const Rectangle& rect,
         const ColorRGBA& backgroundColor);
    ~View() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // False when the child has a parent already; else the container's AddChild, then the
    // child's SetParent(this).
    bool AddChild(View* child) override;

    // ---- Handler operations that views replace ---------------------------------------------
    // Shows the hint in the window (a non-empty one) / clears the window's hint.
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDisplay() override;
    // Offered to the visible children from the last in title order to the first.
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                      int32_t modifiers) override;
    // The redraw request, left set.
    bool RedrawRequested() override;
    // False outside the window rectangle; else the children first, then this view becomes
    // (or stays) the window's drop target; true.
    bool OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    // The window's drag of this view's item; false (the item dropped) without a window.
    bool StartDrag(std::unique_ptr<DragItem> item) override;
    // Makes this view the window's track view when it has none, then arms the gesture.
    void ArmDrag(int32_t x, int32_t y) override;
    // Makes the renderer's context current for the image drawing that follows.
    void DrawDragImage(DragItem* item) override;
    // Whether the view, as a drop target, takes the keys that its window's drag timer
    // polls ("+", "-", "g", "h", "k" as key-downs at (0, 0)) while a drag hovers it: the
    // spatial view does; false here.
    virtual bool TakesDragTimerKeys() const { return false; }

    // ---- The view's virtual operations, in their order -----------------------------------

    // The parent (or, for a top-level view, the window) retitles the entry, then the name
    // becomes the title.
    virtual void SetTitle(const std::string& title);
    // Clears the hidden flag, then OnShow.
    virtual void Show();
    // OnHide, then DetachFromWindow(true), then sets the hidden flag.
    virtual void Hide();
    // Window coordinates to this view's frame and back: self includes the view's own
    // origin (the point is in the view's local coordinates); each ancestor adds the origin
    // of the frame it gives its child (GetLocalRect).
    virtual void WindowToLocal(int32_t& x, int32_t& y, bool self) const;
    virtual void LocalToWindow(int32_t& x, int32_t& y, bool self) const;
    // Places the view by its anchor mode inside parentRect, lays out its children and marks
    // the view for redisplay.
    virtual void Fit(const Rectangle& parentRect);
    // The frame in which the child is placed, in this view's parent's coordinates: the
    // view's own rectangle here, whatever the child.
    virtual Rectangle GetLocalRect(const View* child) const;
    // Draws the visible children that asked to be redrawn, in title order, with the clip
    // (window coordinates). Drawing views paint themselves first, then call this.
    virtual void Draw(const Rectangle& clip);
    // Records a dirty rectangle (window coordinates; null for none) and passes it on.
    virtual void Invalidate(bool repaint, const Rectangle* rect, bool whole, bool byRequest);
    // Marks the view and its subtree for redisplay.
    virtual void SetNeedsDisplay(bool all, bool keepDirty);
    // Invalidates the whole view once until its display state is reset.
    virtual void RequestDisplay();
    // Whether the rectangle must be repainted: any rectangle while the whole view is dirty
    // and nothing is recorded, else the flag recorded for exactly this one (consumed when
    // asked).
    virtual bool IsDirty(const Rectangle& rect, bool consume);
    virtual Rectangle GetWindowRect() const;
    virtual int32_t GetCursorType() const;
    // Takes a reference to the style and releases the old one; no display is requested.
    virtual void SetStyle(Style* style);
    // Sets the size of a part (VP_*); nothing here.
    virtual void SetSize(int32_t part, int32_t size);
    virtual void EndDropFeedback();
    virtual bool CanCopy();
    virtual bool CanCut();
    virtual bool CanPaste();
    virtual bool EditCopy();
    virtual bool EditCut();
    virtual bool EditPaste();
    // Fit(GetPropagateRect(rect)) on every child, hidden ones included.
    virtual void LayoutChildren();
    // A press inside; outside, only the left-button release while this view tracks.
    virtual bool WantsClick(int32_t button, int32_t state, bool outside);
    virtual void OnShow();
    virtual void OnHide();
    // Clears the whole-dirty, redraw, display-request, rectangle and whole-request flags and
    // empties the dirty table.
    virtual void ResetDisplayState();
    virtual bool SetParent(View* parent);
    // Clears the parent link and detaches from the window, children staying attached; true.
    virtual bool DetachFromParent(bool terminate);
    // Leaves the window's redisplay set and focus views (the active view is deactivated, a
    // drop target told the drag left, tracking ended), empties the display state and marks
    // the view unplaced; with recursive, every child (hidden ones too) as well.
    virtual void DetachFromWindow(bool recursive);

    // What the window's input routing asks of the classes that keep text or hold the 3D
    // scene. A text handler gains or loses the keyboard focus (nothing here).
    virtual void OnFocusChange(bool focused);
    // Whether a left-button release reaches this active view without a press it tracked.
    virtual bool AcceptsUntrackedRelease() const;
    // Whether losing the window's activation while tracking releases every button of this
    // view, not only the left one.
    virtual bool ReleasesAllButtons() const;
    // Whether losing activation while tracking also sends this view an Escape key-down
    // (a navigation mode that holds the pointer).
    virtual bool EscapesOnRelease() const;

    // ---- Fields and helpers -------------------------------------------------------------------

    // The own flag; with recursive also true when an ancestor view is hidden.
    bool IsHidden(bool recursive = false) const;
    View* GetParent() const { return m_parent; }
    RenderWindow* GetWindow() const { return m_window; }
    // Stores the window and takes its renderer.
    void SetWindow(RenderWindow* window);
    Renderer* GetRenderer() const { return m_renderer; }
    int32_t GetAnchorMode() const { return m_anchorMode; }
    void SetAnchorMode(int32_t mode) { m_anchorMode = mode; }
    // Not placed by Fit since construction or since it was detached from its window.
    bool IsUnplaced() const { return m_unplaced; }
    const ColorRGBA& GetBackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(const ColorRGBA& color) { m_backgroundColor = color; }
    const ColorRGBA& GetSelectionColor() const { return m_selectionColor; }
    void SetSelectionColor(const ColorRGBA& color) { m_selectionColor = color; }
    Style* GetStyle() const { return m_style.Get(); }
    int32_t GetViewStateValue() const { return m_viewState; }
    bool KeepsTracking() const { return m_keepsTracking; }
    void SetKeepsTracking(bool keeps) { m_keepsTracking = keeps; }
    void SetCursorType(int32_t type) { m_cursorType = type; }
    void SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void GetBorders(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // The room for children inside the borders: (left, top, width - left - right,
    // height - top - bottom) when both sizes are at least 1, else rect unchanged.
    Rectangle GetPropagateRect(const Rectangle& rect) const;
    bool ContainsWindowPoint(int32_t x, int32_t y) const;
    Rectangle LocalRectToWindow(const Rectangle& rect, bool self) const;
    // The style's font for the state (CURRENT_STATE: the view's own), else the renderer's
    // current font; null without a renderer.
    Font* GetFont(int32_t state) const;

    // The display state, read by the drawing code and the tests.
    bool IsWholeDirty() const { return m_wholeDirty; }
    bool IsDisplayRequested() const { return m_displayRequested; }
    const ViewDirtyTable& GetDirtyRects() const { return m_dirtyRects; }
    // Updates the window rectangle for the clip; false when there is nothing to draw.
    bool ComputeWindowRect(const Rectangle& clip, bool rectDirty);
    void GetDirtyFlags(bool& rectDirty, bool& wholeRequested) const;
    // The style's look of the state (CURRENT_STATE: the view's own) in rect, clipped.
    void DrawStyle(const Rectangle& rect, const Rectangle& clip, int32_t state);
    // A plain fill of the rectangle (window coordinates); true.
    bool FillRect(const Rectangle& rect, const ColorRGBA& color, bool invert = false);

protected:
    void ClearWholeDirty() { m_wholeDirty = false; }
    void SetViewStateValue(int32_t state) { m_viewState = state; }
    // The redisplay set of the window, when there is one.
    void JoinRedisplay();
    // SetNeedsDisplay for this view alone, without its children.
    void MarkNeedsDisplay(bool all, bool keepDirty);
    // The standard drawing of a view: the background and the style in the default state
    // where dirty, then the children; the area drawn, or false when nothing was.
    bool DrawBackground(const Rectangle& clip, Rectangle& area);

private:
    bool m_hidden = false;
    bool m_wholeDirty = true;
    bool m_rectDirty = false;
    bool m_wholeRequested = false;
    bool m_unplaced = true;
    bool m_displayRequested = false;
    bool m_keepsTracking = false;
    ColorRGBA m_backgroundColor;
    ColorRGBA m_selectionColor{0.2f, 0.2f, 0.2f, 0.5f};
    RenderWindow* m_window;    // not counted
    View* m_parent = nullptr;  // not counted
    int32_t m_anchorMode = AM_NONE;
    Rectangle m_windowRect;
    Renderer* m_renderer = nullptr;
    int32_t m_cursorType = CT_DEFAULT;
    int32_t m_borderLeft = 0;
    int32_t m_borderTop = 0;
    int32_t m_borderRight = 0;
    int32_t m_borderBottom = 0;
    int32_t m_viewState = VS_DEFAULT;
    ObjectPointer<Style> m_style;
    ViewDirtyTable m_dirtyRects;
};

}  // namespace QOR
