/*
 * Gives a rectangular view in a tree its basic behaviour: passing mouse input to children, placing
 * them, and tracking what must be drawn again. Fit settles a view's rectangle and hands the area
 * inside its borders down to the children, while Invalidate carries a dirty rectangle up through
 * the parents to the window. DrawBackground uses the state that Invalidate stored to decide
 * whether colour and style are painted. m_rect is relative to the parent, while m_windowRect and
 * m_dirtyRects use window coordinates. After DetachFromWindow, Invalidate ignores the view until
 * Fit has placed it again.
 */
#include "ui/View.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "ui/DragItem.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(View, "QOR.View", EventHandler)
QOR_IMPLEMENT_ABSTRACT_FACTORY(View)
QOR_REGISTER_FACTORY(View)

namespace {

// Calls every child in title order, hidden ones too; stops when the child map changes.
template <class Call> void WalkAllChildren(ViewContainer& container, Call&& call) {
    // A call may add or remove children and so spoil the iterator; comparing generations before
    // the next step avoids advancing it in that case.
    const uint64_t generation = container.GetGeneration();
    for (auto it = container.ChildrenBegin(); it != container.ChildrenEnd(); ++it) {
        // The ObjectPointer holds the child through the call, even when the call takes it out of
        // the map.
        ObjectPointer<View> child = it->second;
        call(*child);
        if (container.GetGeneration() != generation) break;
    }
}

// Offers the call to the visible children from the last in title order to the first; the
// first true answer ends the walk, and so does a change of the child map.
template <class Call> bool WalkVisibleChildrenBackwards(ViewContainer& container, Call&& call) {
    const uint64_t generation = container.GetGeneration();
    auto it = container.ChildrenEnd();
    while (it != container.ChildrenBegin()) {
        --it;
        ObjectPointer<View> child = it->second;
        // The answer is tested before the generation, so a child that handles the event and also
        // changes the map still yields true.
        if (!child->IsHidden() && call(*child)) return true;
        if (container.GetGeneration() != generation) break;
    }
    return false;
}

// Where an anchor mode puts a view along each axis of the offered rectangle.
enum Edge : int8_t {
    EDGE_START,   // at the start
    EDGE_CENTER,  // centred, the half truncated toward zero
    EDGE_END      // at the end
};
struct Placement {
    Edge x, y;
};
// By anchor mode, AM_CENTER to AM_NW (entry 0 is unused).
constexpr Placement PLACEMENTS[] = {{EDGE_START, EDGE_START},  {EDGE_CENTER, EDGE_CENTER},
                                    {EDGE_CENTER, EDGE_START}, {EDGE_END, EDGE_START},
                                    {EDGE_END, EDGE_CENTER},   {EDGE_END, EDGE_END},
                                    {EDGE_CENTER, EDGE_END},   {EDGE_START, EDGE_END},
                                    {EDGE_START, EDGE_CENTER}, {EDGE_START, EDGE_START}};

// In 64 bits, wrapped to 32 like every toolkit coordinate.
int32_t Place(int64_t start, int64_t extent, int64_t size, Edge edge) {
    // With start 10, extent 100 and size 31, the centre gives 10 + 69 / 2 = 44 and the end gives
    // 79. A size larger than the extent makes the difference negative, so the view starts before
    // the offered rectangle.
    switch (edge) {
        case EDGE_CENTER:
            return static_cast<int32_t>(start + (extent - size) / 2);
        case EDGE_END:
            return static_cast<int32_t>(start + extent - size);
        default:
            return static_cast<int32_t>(start);
    }
}

// Going through the unsigned type reduces the sum modulo 2^32, so 2147483647 + 1 becomes
// -2147483648 instead of overflowing in 32-bit signed arithmetic.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

View::View(RenderWindow* window, const std::string& title, const Rectangle& rect,
           const ColorRGBA& backgroundColor)
    : m_backgroundColor(backgroundColor), m_window(window) {
    SetName(title);
    m_rect = rect;
    m_renderer = window ? window->GetRenderer() : nullptr;
    EventHandler::RequestRedraw();
}

View::~View() = default;

std::unique_ptr<StringTree> View::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(EventHandler::SaveStrings(nullptr));
    return tree;
}

// Refuses null and a child that already has a parent, so a view sits under one parent at a time.
// The parent link is set only after the container has accepted the child.
bool View::AddChild(View* child) {
    if (!child || child->GetParent()) return false;
    return ViewContainer::AddChild(child) && child->SetParent(this);
}

void View::SetWindow(RenderWindow* window) {
    m_window = window;
    m_renderer = window ? window->GetRenderer() : nullptr;
}

// ---- Handler operations -----------------------------------------------------------------

void View::OnActivate() {
    const std::string hint = GetHint();
    if (m_window && !hint.empty()) m_window->SetHint(hint);
}

void View::OnDeactivate() {
    if (m_window) m_window->ClearHint();
}

void View::OnDisplay() {}

// Goes backwards through the title order that Draw follows forwards, so the child drawn last, on
// top of its siblings, is asked first. The coordinates are passed on unchanged, not made relative
// to the child.
bool View::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t modifiers) {
    return WalkVisibleChildrenBackwards(
        *this, [&](View& child) { return child.OnMouseClick(button, state, x, y, modifiers); });
}

bool View::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    return WalkVisibleChildrenBackwards(
        *this, [&](View& child) { return child.OnMouseMotion(button, x, y, modifiers); });
}

bool View::OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                        int32_t modifiers) {
    return WalkVisibleChildrenBackwards(
        *this, [&](View& child) { return child.OnMouseWheel(direction, amount, x, y, modifiers); });
}

bool View::RedrawRequested() {
    // The base reads and clears the flag; a view keeps it until its display state resets.
    if (!EventHandler::RedrawRequested()) return false;
    EventHandler::RequestRedraw();
    return true;
}

// The first accepted event over the view makes it the window's drop target; later ones, while it
// stays the target, go to OnDragMove. The result of OnDragMove is not used: a point inside the
// view counts as handled.
bool View::OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    if (!ContainsWindowPoint(x, y)) return false;
    if (EventHandler::OnDragOver(item, x, y, modifiers)) return true;
    if (m_window && m_window->GetDropTargetView() == this) {
        OnDragMove(item, x, y, modifiers);
    } else if (m_window) {
        m_window->SetDropTargetView(this);
    }
    return true;
}

bool View::OnDragMove(DragItem*, int32_t, int32_t, int32_t) { return true; }

// The window sees the item through a plain pointer until StartDragging succeeds. On failure the
// unique_ptr still owns the item and deletes it on return, though OnDragStarting has already been
// called.
bool View::StartDrag(std::unique_ptr<DragItem> item) {
    if (!m_window || !item) return false;
    m_window->OnDragStarting(this, item.get());
    if (!m_window->StartDragging(this, item.get(), false)) return false;
    item.release();  // the window's drag owns it now
    return true;
}

void View::ArmDrag(int32_t x, int32_t y) {
    // A view that is already being tracked keeps its place; this one steps in only when there is
    // none.
    if (m_window && !m_window->GetTrackView()) m_window->SetTrackView(this);
    EventHandler::ArmDrag(x, y);
}

void View::DrawDragImage(DragItem*) {
    if (m_renderer) m_renderer->MakeCurrent(false);
}

// ---- View operations --------------------------------------------------------------------

void View::SetTitle(const std::string& title) {
    // The container is told first, while GetName still returns the old title, because children are
    // kept in title order. A view without a parent is retitled in the window instead.
    if (m_parent) {
        m_parent->RetitleChild(this, title);
    } else if (m_window) {
        m_window->RetitleChild(this, title);
    }
    SetName(title);
}

void View::Show() {
    m_hidden = false;
    OnShow();
}

void View::Hide() {
    // OnHide runs before the view leaves the window and before m_hidden is set, so handlers still
    // find it attached. The detaching then reaches all descendants, hidden ones too, whereas
    // OnHide skips hidden children.
    OnHide();
    DetachFromWindow(true);
    m_hidden = true;
}

// Adds the origin of each ancestor, asking every parent for the rectangle that applies to the
// child on the path. With self the point is relative to this view, otherwise to its parent.
// Example: point (5, 5) in a view at (10, 20) whose topmost parent is at (100, 50) becomes (15,
// 25), then (115, 75).
void View::LocalToWindow(int32_t& x, int32_t& y, bool self) const {
    if (self) {
        x = Wrap(int64_t(x) + m_rect.x);
        y = Wrap(int64_t(y) + m_rect.y);
    }
    for (const View* view = this; view->m_parent; view = view->m_parent) {
        const Rectangle frame = view->m_parent->GetLocalRect(view);
        x = Wrap(int64_t(x) + frame.x);
        y = Wrap(int64_t(y) + frame.y);
    }
}

// Subtracts the same offsets that LocalToWindow adds, so the two undo each other for the same
// self, even when a coordinate wraps.
void View::WindowToLocal(int32_t& x, int32_t& y, bool self) const {
    if (self) {
        x = Wrap(int64_t(x) - m_rect.x);
        y = Wrap(int64_t(y) - m_rect.y);
    }
    for (const View* view = this; view->m_parent; view = view->m_parent) {
        const Rectangle frame = view->m_parent->GetLocalRect(view);
        x = Wrap(int64_t(x) - frame.x);
        y = Wrap(int64_t(y) - frame.y);
    }
}

// Takes p in the parent's coordinates. AM_FIT adopts it whole, the modes between AM_NONE and
// AM_FIT move the view but keep its size, and other values leave m_rect alone. The range test also
// guards the index into PLACEMENTS.
void View::Fit(const Rectangle& p) {
    m_unplaced = false;
    if (m_anchorMode == AM_FIT) {
        m_rect = p;
    } else if (m_anchorMode > AM_NONE && m_anchorMode < AM_FIT) {
        const Placement& placement = PLACEMENTS[m_anchorMode];
        m_rect.x = Place(p.x, p.width, m_rect.width, placement.x);
        m_rect.y = Place(p.y, p.height, m_rect.height, placement.y);
    }
    // Must follow the placement, since the children's area is computed from the new m_rect.
    LayoutChildren();
    SetNeedsDisplay(false, false);
}

Rectangle View::GetLocalRect(const View*) const { return m_rect; }

void View::Draw(const Rectangle& clip) {
    const uint64_t generation = GetGeneration();
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        ObjectPointer<View> child = it->second;
        if (!child->IsHidden() && child->RedrawRequested()) child->Draw(clip);
        if (GetGeneration() != generation) break;
    }
}

// Records rect, in window coordinates, as dirty here and in each ancestor. repaint tells whether
// the background must be painted again, whole extends the request to all descendants, and
// byRequest selects which ancestor state makes the call redundant.
void View::Invalidate(bool repaint, const Rectangle* rect, bool whole, bool byRequest) {
    if (m_unplaced || !m_window || m_window->IsFullRedrawPending() || IsHidden(true)) return;
    const Rectangle& client = m_window->GetRect();
    if (rect && !rect->Intersects(Rectangle(0, 0, client.width, client.height))) return;
    if (whole) {
        // An ancestor already marked for whole display, or already holding a dirty rectangle
        // around this one, covers this view too, so nothing more needs recording.
        for (const View* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
            if (byRequest ? ancestor->m_wholeRequested
                          : rect && ancestor->m_dirtyRects.AnyContains(*rect)) {
                return;
            }
        }
    }
    EventHandler::RequestRedraw();
    const bool oldWholeDirty = m_wholeDirty, oldRectDirty = m_rectDirty,
               oldWholeRequested = m_wholeRequested;
    m_wholeDirty = repaint;
    m_rectDirty = rect != nullptr;
    m_wholeRequested = whole;
    if (rect) {
        // A rectangle inside a recorded one adds nothing, so the flags just overwritten are put
        // back. Otherwise the new one replaces those it contains, which keeps the list short.
        if (m_dirtyRects.AnyContains(*rect)) {
            m_wholeDirty = oldWholeDirty;
            m_rectDirty = oldRectDirty;
            m_wholeRequested = oldWholeRequested;
        } else {
            m_dirtyRects.RemoveContainedIn(*rect);
            m_dirtyRects.Insert(*rect, repaint);
        }
    }
    if (whole) {
        // This view keeps the rectangles just recorded, but its descendants drop theirs and so
        // count as wholly dirty in IsDirty.
        SetNeedsDisplay(true, true);
    } else {
        JoinRedisplay();
    }
    // A translucent background shows what lies beneath, so the parent must repaint as well. An
    // opaque one hides it: with alpha 1 the parent records the rectangle with false and leaves its
    // background alone.
    const bool passed = repaint && m_backgroundColor.a < 1.0f;
    if (m_parent) {
        m_parent->Invalidate(passed, rect, false, false);
    } else if (rect) {
        m_window->AddDirtyRect(*rect, passed);
    } else {
        m_window->Invalidate(nullptr, passed);
    }
}

void View::SetNeedsDisplay(bool all, bool keepDirty) {
    MarkNeedsDisplay(all, keepDirty);
    WalkAllChildren(*this, [all](View& child) { child.SetNeedsDisplay(all, false); });
}

void View::MarkNeedsDisplay(bool all, bool keepDirty) {
    JoinRedisplay();
    EventHandler::RequestRedraw();
    m_wholeDirty = true;
    if (all && !keepDirty) {
        m_rectDirty = false;
        m_wholeRequested = false;
        m_dirtyRects.Clear();
    }
}

void View::RequestDisplay() {
    // Repeated requests collapse into one until ResetDisplayState clears the flag.
    if (m_displayRequested) return;
    m_displayRequested = true;
    const Rectangle rect = m_windowRect;
    Invalidate(true, &rect, true, true);
}

// Whole dirtiness counts only while no rectangles are recorded; once there are some, the flag
// stored with the matching one decides, and no match means clean.
bool View::IsDirty(const Rectangle& rect, bool consume) {
    if (m_wholeDirty && m_dirtyRects.IsEmpty()) return true;
    const bool* flag = m_dirtyRects.Find(rect);
    if (!flag) return false;
    // Copied first, because the pointer refers to the entry that Remove is about to delete.
    const bool dirty = *flag;
    if (consume) m_dirtyRects.Remove(rect);
    return dirty;
}

Rectangle View::GetWindowRect() const { return m_windowRect; }

int32_t View::GetCursorType() const { return m_cursorType; }

void View::SetStyle(Style* style) {
    if (style != m_style.Get()) m_style = style;
}

void View::SetSize(int32_t, int32_t) {}

void View::EndDropFeedback() { DisarmDrag(); }

bool View::CanCopy() { return false; }
bool View::CanCut() { return CanCopy(); }
bool View::CanPaste() { return false; }
bool View::EditCopy() { return false; }
bool View::EditCut() { return false; }
bool View::EditPaste() { return false; }

void View::LayoutChildren() {
    const Rectangle area = GetPropagateRect(m_rect);
    WalkAllChildren(*this, [&](View& child) { child.Fit(area); });
}

// Outside the view only the release of the left button matters, and only while the window tracks
// this view, so a press that began here can be finished elsewhere.
bool View::WantsClick(int32_t button, int32_t state, bool outside) {
    if (!outside) return true;
    return button == MOUSE_LEFT_BUTTON && state == MOUSE_UP && m_window &&
           m_window->GetTrackView() == this;
}

void View::OnShow() {
    WalkAllChildren(*this, [](View& child) {
        if (!child.IsHidden()) child.OnShow();
    });
}

void View::OnHide() {
    WalkAllChildren(*this, [](View& child) {
        if (!child.IsHidden()) child.OnHide();
    });
}

void View::ResetDisplayState() {
    m_wholeDirty = false;
    // The base version is named explicitly because the override in this class would set the
    // request again.
    EventHandler::RedrawRequested();  // clears the request
    m_displayRequested = false;
    m_rectDirty = false;
    m_wholeRequested = false;
    m_dirtyRects.Clear();
}

bool View::SetParent(View* parent) {
    m_parent = parent;
    return true;
}

bool View::DetachFromParent(bool) {
    m_parent = nullptr;
    DetachFromWindow(false);
    return true;
}

// Clears the pending display state but leaves m_window set. Without recursive, the children keep
// their own state.
void View::DetachFromWindow(bool recursive) {
    if (m_window) m_window->ForgetView(this);
    m_dirtyRects.Clear();
    ResetDisplayState();
    m_unplaced = true;
    if (recursive) WalkAllChildren(*this, [](View& child) { child.DetachFromWindow(true); });
}

void View::OnFocusChange(bool) {}
bool View::AcceptsUntrackedRelease() const { return false; }
bool View::ReleasesAllButtons() const { return false; }
bool View::EscapesOnRelease() const { return false; }

// ---- Fields and helpers -------------------------------------------------------------------

bool View::IsHidden(bool recursive) const {
    for (const View* view = this; view; view = view->m_parent) {
        if (view->m_hidden) return true;
        if (!recursive) break;
    }
    return false;
}

void View::SetBorders(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_borderLeft = left;
    m_borderTop = top;
    m_borderRight = right;
    m_borderBottom = bottom;
}

void View::GetBorders(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    left = m_borderLeft;
    top = m_borderTop;
    right = m_borderRight;
    bottom = m_borderBottom;
}

// Returns the area inside the borders, with its origin relative to this view. A rectangle 100 by
// 50 with borders 2, 3, 4, 5 gives (2, 3, 94, 42). When less than one pixel would remain, the
// borders are ignored and rect comes back unchanged.
Rectangle View::GetPropagateRect(const Rectangle& rect) const {
    const int64_t width = int64_t(rect.width) - m_borderLeft - m_borderRight;
    const int64_t height = int64_t(rect.height) - m_borderTop - m_borderBottom;
    if (width < 1 || height < 1) return rect;
    return Rectangle(m_borderLeft, m_borderTop, int32_t(width), int32_t(height));
}

bool View::ContainsWindowPoint(int32_t x, int32_t y) const {
    return m_windowRect.ContainsPoint(x, y);
}

Rectangle View::LocalRectToWindow(const Rectangle& rect, bool self) const {
    Rectangle result = rect;
    LocalToWindow(result.x, result.y, self);
    return result;
}

Font* View::GetFont(int32_t state) const {
    if (!m_renderer) return nullptr;
    if (m_style) {
        if (Font* font = m_style->GetFont(state == CURRENT_STATE ? m_viewState : state)) {
            return font;
        }
    }
    return m_renderer->GetFont(0);
}

// For a dirty rectangle the stored m_windowRect is only tested against clip, on a copy. Otherwise
// it is computed afresh and cut to clip, so it holds the visible part: (110, 10, 50, 50) in clip
// (0, 0, 130, 40) leaves (110, 10, 20, 30).
bool View::ComputeWindowRect(const Rectangle& clip, bool rectDirty) {
    if (rectDirty) {
        Rectangle copy = clip;
        return copy.Intersect(m_windowRect);
    }
    if (m_rect.width < 1 || m_rect.height < 1) return false;
    int32_t x = m_rect.x, y = m_rect.y;
    LocalToWindow(x, y, false);
    m_windowRect = Rectangle(x, y, m_rect.width, m_rect.height);
    return m_windowRect.Intersect(clip);
}

void View::GetDirtyFlags(bool& rectDirty, bool& wholeRequested) const {
    rectDirty = m_rectDirty;
    wholeRequested = m_wholeRequested;
}

void View::DrawStyle(const Rectangle& rect, const Rectangle& clip, int32_t state) {
    if (rect.width < 1 || rect.height < 1 || clip.width < 1 || clip.height < 1) return;
    if (!m_style || !m_renderer) return;
    m_style->Draw(rect, clip, *m_renderer, state == CURRENT_STATE ? m_viewState : state);
}

bool View::FillRect(const Rectangle& rect, const ColorRGBA& color, bool invert) {
    if (rect.width < 1 || rect.height < 1 || !m_renderer) return true;
    m_renderer->DrawRectangle(rect, color, invert, false, true, true, 0.0f, false, false, 0.0f,
                              false, 1.0f);
    return true;
}

void View::JoinRedisplay() {
    if (m_window) m_window->RegisterView(this);
}

// False means that nothing of the view lies in clip. True does not mean that the background was
// painted, only that area is valid.
bool View::DrawBackground(const Rectangle& clip, Rectangle& area) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty)) return false;
    area = rectDirty ? clip : m_windowRect;
    // This consumes the entry for clip, so the same rectangle is not painted twice.
    if (IsDirty(clip, true)) {
        m_wholeDirty = false;
        FillRect(area, m_backgroundColor, false);
        // The style gets the full, uncut rectangle and area as its clip, so its frame keeps its
        // proportions when only a part is repainted.
        Rectangle styled = LocalRectToWindow(m_rect, false);
        DrawStyle(styled, area, VS_DEFAULT);
    }
    return true;
}

}  // namespace QOR
