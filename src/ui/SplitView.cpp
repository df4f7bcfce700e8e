/*
 * Splits a rectangle at m_ratio of its length and lets the user move that split. Fit may first
 * adjust the ratio to the new length, then LayoutChildren turns it into two cells and fits the
 * children to them. Drawing a whole view refreshes the grab zone in window coordinates. Mouse
 * motion tests that zone to set m_hovering, a left press while hovering starts a drag, and further
 * motion rewrites the ratio and lays out again until the release.
 */
#include "ui/SplitView.h"

#include <algorithm>
#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/RenderWindow.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SplitView, "QOR.SplitView", View)
QOR_IMPLEMENT_ABSTRACT_FACTORY(SplitView)
QOR_REGISTER_FACTORY(SplitView)

namespace {

// std::clamp lets NaN through, so callers must pass a finite ratio; the constructor and
// SetFixedRatio test for that first.
float ClampRatio(float ratio) { return std::clamp(ratio, 0.0f, 1.0f); }

// truncate(value + 0.5), kept inside the 32-bit range.
int32_t Round(double value) {
    // The clamp comes before the cast because casting a double outside the int32_t range is
    // undefined. Halves go up, so 50.5 gives 51 and -2.5 gives -2.
    return static_cast<int32_t>(std::clamp(std::trunc(value + 0.5), -2147483648.0, 2147483647.0));
}

// Drops the fraction toward zero, so 50.5 gives 50 where Round gives 51.
int32_t Truncate(double value) {
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Keeps the low 32 bits. Callers add in 64 bits and wrap the sum here, since overflow in signed
// 32-bit arithmetic would be undefined: 2147483648 becomes -2147483648.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

}  // namespace

// A ratio that is NaN or infinite becomes 0.5, and a finite one is clamped, so 1.7 becomes 1.
// Every later write to m_ratio relies on starting from a valid value.
SplitView::SplitView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                     const ColorRGBA& color, bool vertical, float ratio, bool keepA, bool keepB,
                     int32_t thickness, int32_t grabHalfWidth)
    : View(window, title, rect, color),
      m_ratio(std::isfinite(ratio) ? ClampRatio(ratio) : 0.5f),
      m_vertical(vertical),
      m_grabHalfWidth(grabHalfWidth),
      m_thickness(thickness),
      m_keepA(keepA),
      m_keepB(keepB) {}

SplitView::~SplitView() = default;

std::unique_ptr<StringTree> SplitView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(View::SaveStrings(nullptr));
    return tree;
}

int32_t SplitView::GetLength() const { return m_vertical ? m_rect.height : m_rect.width; }

// ---- Children ---------------------------------------------------------------------------

bool SplitView::AddChild(View*) { return false; }

// The calls name View::AddChild because this class's own AddChild refuses every view. When B is
// refused, A has already been added and stays.
bool SplitView::AddChildren(View* a, View* b) {
    // A view that the container refused is not kept as A or B: it is no child to point at.
    if (a && !View::AddChild(a)) return false;
    m_viewA = a;
    if (b && !View::AddChild(b)) return false;
    m_viewB = b;
    return true;
}

// The pointers are cleared only after the container agreed to the removal. From there on child is
// only compared, not dereferenced, as the removal may have ended its life.
bool SplitView::RemoveChild(View* child, bool terminate) {
    if (!ViewContainer::RemoveChild(child, terminate)) return false;
    if (child == m_viewA) m_viewA = nullptr;
    if (child == m_viewB) m_viewB = nullptr;
    return true;
}

// Null starts the walk and null ends it. The null test has to come first: with no A, a null child
// would otherwise equal m_viewA.
View* SplitView::GetNextChild(View* child) {
    if (!child) return m_viewA ? m_viewA : m_viewB;
    if (child == m_viewA) return m_viewB;
    return nullptr;
}

bool SplitView::HasChild(View* child) { return child && (child == m_viewA || child == m_viewB); }

// A wins over B when both have the title, and the container's own search runs only when neither
// matches.
View* SplitView::GetChild(const std::string& title) {
    if (m_viewA && m_viewA->GetName() == title) return m_viewA;
    if (m_viewB && m_viewB->GetName() == title) return m_viewB;
    return ViewContainer::GetChild(title);
}

// The cells stay and the views change places. The keep and fixed flags belong to the sides, so a
// kept size of A now applies to the view that was B.
void SplitView::SwapChildren() {
    std::swap(m_viewA, m_viewB);
    Fit(m_rect);
}

// Each of the two setters clears the other's value, so at most one kind of pin is active. The
// ratio itself changes only at the next LayoutChildren.
void SplitView::SetFixed(uint32_t pixels, bool sideA) {
    m_fixedPixels = pixels;
    m_fixedRatio = 0.0f;
    m_fixedSideA = sideA;
}

// A ratio that is not finite is stored as 0, which unpins.
void SplitView::SetFixedRatio(float ratio, bool sideA) {
    m_fixedRatio = std::isfinite(ratio) ? ratio : 0.0f;
    m_fixedPixels = 0;
    m_fixedSideA = sideA;
}

// ---- Layout -------------------------------------------------------------------------------

void SplitView::Fit(const Rectangle& rect) {
    // Runs before View::Fit because it needs the old length from m_rect. With length 200, ratio
    // 0.25 and A kept, A's share is 50 pixels, so a new length of 400 gives 0.125. With B kept,
    // the share is 150 and the ratio becomes 1 - 150/400 = 0.625. A pinned split skips this, as
    // LayoutChildren sets its ratio.
    if ((m_keepA || m_keepB) && !IsUnplaced() && !IsFixed()) {
        const int32_t length = GetLength();
        int64_t keep = Round(double(length) * m_ratio);
        // B takes precedence when both keep flags are set.
        if (m_keepB) keep = int64_t(length) - keep;
        const int32_t newLength = m_vertical ? rect.height : rect.width;
        // A new length of zero has no ratio: the old one stays.
        if (newLength != 0) {
            float ratio = float(double(keep) / double(newLength));
            if (m_keepB) ratio = 1.0f - ratio;
            m_ratio = ClampRatio(ratio);
        }
    }
    View::Fit(rect);
}

// The gap is shared around position p, with the odd pixel on A's side. For thickness 1, lo is 0
// and hi is 1: a length of 200 at ratio 0.5 puts p at 100, making A 99 pixels long and starting B
// at 100 with 100 pixels.
void SplitView::LayoutChildren() {
    const int32_t lo = m_thickness / 2;
    const int32_t hi = Wrap(int64_t(m_thickness) - lo);
    const int32_t length = GetLength();
    if (IsFixed()) {
        float ratio = m_ratio;
        if (m_fixedPixels != 0) {
            // Without a length the pixel size gives no ratio: the old one stays.
            if (length > 0) ratio = float(double(m_fixedPixels) / double(length));
            if (length > 0 && !m_fixedSideA) ratio = 1.0f - ratio;
        } else {
            ratio = m_fixedSideA ? m_fixedRatio : 1.0f - m_fixedRatio;
        }
        // The pin is written into m_ratio, so after unpinning the divider stays where the pin had
        // put it.
        m_ratio = ClampRatio(ratio);
    }
    const int32_t p = Round(double(m_ratio) * length);
    const int64_t bStart = int64_t(p) + lo;
    if (m_vertical) {
        m_cellA = Rectangle(0, 0, m_rect.width, Wrap(int64_t(p) - hi));
        m_cellB = Rectangle(0, Wrap(bStart), m_rect.width, Wrap(m_rect.height - bStart));
    } else {
        m_cellA = Rectangle(0, 0, Wrap(int64_t(p) - hi), m_rect.height);
        m_cellB = Rectangle(Wrap(bStart), 0, Wrap(m_rect.width - bStart), m_rect.height);
    }
    // Must follow the cell computation, since GetLocalRect reads the cells.
    for (View* child : {m_viewA, m_viewB}) {
        if (child) child->Fit(GetPropagateRect(GetLocalRect(child)));
    }
}

// Cells are relative to the split view's corner, so m_rect's position is added. Any view other
// than A, null included, gets B's cell.
Rectangle SplitView::GetLocalRect(const View* child) const {
    if (child && child == m_viewA) {
        return Rectangle(m_rect.x, m_rect.y, m_cellA.width, m_cellA.height);
    }
    return Rectangle(Wrap(int64_t(m_rect.x) + m_cellB.x), Wrap(int64_t(m_rect.y) + m_cellB.y),
                     m_cellB.width, m_cellB.height);
}

// The children get keepDirty as false whatever the caller passed.
void SplitView::SetNeedsDisplay(bool all, bool keepDirty) {
    MarkNeedsDisplay(all, keepDirty);
    for (View* child : {m_viewA, m_viewB}) {
        if (child) child->SetNeedsDisplay(all, false);
    }
}

// ---- Drawing ------------------------------------------------------------------------------

void SplitView::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    Rectangle target;
    if (!DrawBackground(clip, target)) return;
    for (View* child : {m_viewA, m_viewB}) {
        if (!child || child->IsHidden() || !child->RedrawRequested()) continue;
        // Each child draws only where its cell overlaps the target; a child with no overlap is
        // skipped.
        Rectangle cell = LocalRectToWindow(GetLocalRect(child), false);
        if (cell.Intersect(target)) child->Draw(cell);
    }
    // A redraw of just a dirty rectangle leaves the grab zone as it was.
    if (!rectDirty || wholeRequested) ComputeGrabZone();
}

void SplitView::ComputeGrabZone() {
    const int32_t q = Truncate(double(GetLength()) * m_ratio);
    const int32_t g = m_grabHalfWidth;
    Rectangle zone = m_vertical ? Rectangle(m_rect.x, Wrap(int64_t(m_rect.y) + q - g), m_rect.width,
                                            Wrap(2 * int64_t(g)))
                                : Rectangle(Wrap(int64_t(m_rect.x) + q - g), m_rect.y,
                                            Wrap(2 * int64_t(g)), m_rect.height);
    LocalToWindow(zone.x, zone.y, false);
    m_grabZoneValid = zone.Intersect(GetWindowRect());
    m_grabZone = zone;
}

// ---- Input --------------------------------------------------------------------------------

bool SplitView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                             int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    // m_hovering comes from an earlier motion, so a press starts a drag only after the mouse has
    // moved over the grab zone.
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_DOWN && m_hovering) {
        if (RenderWindow* window = GetWindow()) window->SetTrackView(this);
        m_dragging = true;
        return true;
    }
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_UP && m_dragging) {
        m_dragging = false;
        return true;
    }
    if (!m_dragging && !KeepsTracking()) View::OnMouseClick(button, state, x, y, modifiers);
    return true;
}

bool SplitView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    // A running drag continues outside the view, which is how the ratio can reach its ends.
    if (!ContainsWindowPoint(x, y) && !m_dragging) return false;
    RenderWindow* window = GetWindow();
    const bool wasHovering = m_hovering;
    // Hovering stays false during a drag, so after the release the mouse must move over the zone
    // again before another press can start one.
    m_hovering = false;
    SetCursorType(CT_DEFAULT);
    if (m_dragging) {
        int32_t lx = x, ly = y;
        WindowToLocal(lx, ly, false);
        lx = Wrap(int64_t(lx) - m_rect.x);
        ly = Wrap(int64_t(ly) - m_rect.y);
        const int32_t length = m_vertical ? m_rect.height : m_rect.width;
        bool changed = false;
        // An empty view has no position to drag to: the ratio stays.
        if (length > 0) {
            const float position = float(m_vertical ? ly : lx) / float(length);
            // Past either end the change counts only once, so moving further out does not notify
            // the listener again. Inside the range every motion counts: 50 of 200 pixels gives
            // 0.25.
            if (position < 0.0f) {
                changed = m_ratio > 0.0f;
                m_ratio = 0.0f;
            } else if (position > 1.0f) {
                changed = m_ratio < 1.0f;
                m_ratio = 1.0f;
            } else {
                m_ratio = position;
                changed = true;
            }
        }
        // The layout comes before the notification, so the listener sees cells that match the new
        // ratio.
        LayoutChildren();
        if (changed) {
            if (EventHandler* listener = GetListener()) listener->OnNotify(this);
            RequestDisplay();
        }
        if (window) window->SetActiveView(this);
        return true;
    }
    if (m_grabZoneValid && !IsFixed()) {
        m_hovering = m_grabZone.ContainsPoint(x, y);
        if (m_hovering) {
            SetCursorType(m_vertical ? CT_VSIZE : CT_HSIZE);
            if (window) {
                window->SetActiveView(this);
                // The hint is set on entering the zone, not on each motion within it.
                if (!wasHovering) {
                    window->SetHint(std::string("LeftClick+Drag: Resize view ") +
                                    (m_vertical ? "vertically" : "horizontally"));
                }
            }
            return true;
        }
    }
    if (View::OnMouseMotion(button, x, y, modifiers)) return true;
    if (window) {
        window->SetHint(GetHint());
        window->SetActiveView(this);
    }
    return true;
}

bool SplitView::AcceptsDrag(DragItem*) { return false; }

}  // namespace QOR
