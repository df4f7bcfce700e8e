/*
 * Divides a view into four cells by one ratio of its width and one of its height. LayoutChildren
 * turns the ratios, or fixed sizes, into m_cells and fits the children; Draw paints them and
 * renews the grab zones around the dividers. Mouse motion over a zone sets the hover flags, a left
 * press turns those into drag flags, and further motion changes the ratios and lays out again. The
 * children stand both in m_views, by cell, and in the base container, so adding and removing must
 * update both.
 */
#include "ui/QuadView.h"

#include <algorithm>
#include <cmath>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/RenderWindow.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(QuadView, "QOR.QuadView", View)
QOR_IMPLEMENT_ABSTRACT_FACTORY(QuadView)
QOR_REGISTER_FACTORY(QuadView)

namespace {

// Indexes of m_views and m_cells: A and B are the upper row, C and D the lower.
enum Cell {
    A = 0,
    B = 1,
    C = 2,
    D = 3
};

// Infinity and NaN become an even split. They need their own test because std::clamp would let NaN
// through.
float ClampRatio(float ratio) {
    return std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.5f;
}

// Rounds halves up, 99.5 to 100. The clamp comes before the cast, which is undefined for a double
// outside the range of int32_t.
int32_t Round(double value) {
    return static_cast<int32_t>(std::clamp(std::trunc(value + 0.5), -2147483648.0, 2147483647.0));
}

int32_t Truncate(double value) {
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Sums are made in 64 bits and cut to 32 here, so extreme sizes wrap around instead of overflowing
// a signed integer, which is undefined.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// The ratio a fixed size gives; a length of zero gives none (the ratio stays).
void ApplyFixed(float& ratio, uint32_t pixels, bool first, int32_t length) {
    if (pixels == 0 || length <= 0) return;
    // 50 pixels of 200 give 0.25 for the first part, or 0.75 when the second part is the fixed
    // one. More pixels than the length end at 1 or 0.
    const float share = float(double(pixels) / double(length));
    ratio = std::clamp(first ? share : 1.0f - share, 0.0f, 1.0f);
}

// A divider dragged to position along length: reaching a bound counts as a change only when
// the ratio was not at or beyond it already. An empty length leaves the ratio.
bool DragRatio(float& ratio, int32_t position, int32_t length) {
    if (length <= 0) return false;
    const float wanted = float(position) / float(length);
    if (wanted < 0.0f) {
        const bool changed = ratio > 0.0f;
        ratio = 0.0f;
        return changed;
    }
    if (wanted > 1.0f) {
        const bool changed = ratio < 1.0f;
        ratio = 1.0f;
        return changed;
    }
    // Inside the range each motion counts as a change, even to the same ratio.
    ratio = wanted;
    return true;
}

}  // namespace

QuadView::QuadView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                   const ColorRGBA& color, float columnRatio, float rowRatio, int32_t thickness,
                   int32_t grabHalfWidth)
    : View(window, title, rect, color),
      m_columnRatio(ClampRatio(columnRatio)),
      m_rowRatio(ClampRatio(rowRatio)),
      m_grabHalfWidth(grabHalfWidth),
      m_thickness(thickness) {}

QuadView::~QuadView() = default;

std::unique_ptr<StringTree> QuadView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(View::SaveStrings(nullptr));
    return tree;
}

// ---- Children ---------------------------------------------------------------------------

bool QuadView::AddChild(View*) { return false; }

// Fills the cells in order through the base class, since the override of AddChild refuses every
// view. A null leaves its cell empty. On a refusal the earlier views stay in place and the later
// ones are not tried.
bool QuadView::AddChildren(View* a, View* b, View* c, View* d) {
    View* const given[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        // A view that the container refused is not kept: it is no child to point at.
        if (given[i] && !View::AddChild(given[i])) return false;
        m_views[i] = given[i];
    }
    return true;
}

bool QuadView::RemoveChild(View* child, bool terminate) {
    // The container decides first; if it refuses, the cells keep their pointers. Afterwards child
    // may be gone, so it is only compared and not used.
    if (!ViewContainer::RemoveChild(child, terminate)) return false;
    for (View*& view : m_views) {
        if (view == child) view = nullptr;
    }
    return true;
}

// Null asks for the first filled cell. The view in the last cell, or one that is not held, gives
// null.
View* QuadView::GetNextChild(View* child) {
    if (!child) {
        for (View* view : m_views) {
            if (view) return view;
        }
        return nullptr;
    }
    for (int i = 0; i < 3; ++i) {
        if (child == m_views[i]) return m_views[i + 1];
    }
    return nullptr;
}

bool QuadView::HasChild(View* child) {
    // Empty cells hold null, so without the first test a null child would be found.
    return child && std::find(std::begin(m_views), std::end(m_views), child) != std::end(m_views);
}

View* QuadView::GetChild(const std::string& title) {
    for (View* view : m_views) {
        if (view && view->GetName() == title) return view;
    }
    return ViewContainer::GetChild(title);
}

void QuadView::SetChildrenVisibility(bool a, bool b, bool c, bool d) {
    const bool visible[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        View* child = m_views[i];
        if (!child) continue;
        if (visible[i] && child->IsHidden()) child->Show();
        if (!visible[i] && !child->IsHidden()) child->Hide();
    }
}

// Takes effect at the next layout. While pixels is not 0, the column divider cannot be dragged; 0
// frees it, and the ratio stays where the last layout put it.
void QuadView::SetFixedWidth(uint32_t pixels, bool left) {
    m_fixedWidth = pixels;
    m_fixedColumnLeft = left;
}

void QuadView::SetFixedHeight(uint32_t pixels, bool top) {
    m_fixedHeight = pixels;
    m_fixedRowTop = top;
}

// ---- Layout -------------------------------------------------------------------------------

void QuadView::LayoutChildren() {
    // Splits the divider's thickness around its position. Thickness 5 gives lo 2 and hi 3; with
    // width 200 and ratio 0.5, px is 100, the left cells are 97 wide and the right ones start at
    // 102 with width 98, leaving a gap of 5.
    const int32_t lo = m_thickness / 2;
    const int32_t hi = Wrap(int64_t(m_thickness) - lo);
    // Must come before px and py, which are computed from the ratios rewritten here. A fixed part
    // thus keeps its pixels when the view is resized.
    ApplyFixed(m_columnRatio, m_fixedWidth, m_fixedColumnLeft, m_rect.width);
    ApplyFixed(m_rowRatio, m_fixedHeight, m_fixedRowTop, m_rect.height);
    const int32_t px = Round(double(m_columnRatio) * m_rect.width);
    const int32_t py = Round(double(m_rowRatio) * m_rect.height);
    const int32_t leftWidth = Wrap(int64_t(px) - hi), topHeight = Wrap(int64_t(py) - hi);
    const int32_t rightX = Wrap(int64_t(px) + lo), bottomY = Wrap(int64_t(py) + lo);
    const int32_t rightWidth = Wrap(int64_t(m_rect.width) - rightX);
    const int32_t bottomHeight = Wrap(int64_t(m_rect.height) - bottomY);
    // Cells are relative to the view's corner; GetLocalRect adds the position of m_rect.
    m_cells[A] = Rectangle(0, 0, leftWidth, topHeight);
    m_cells[B] = Rectangle(rightX, 0, rightWidth, topHeight);
    m_cells[C] = Rectangle(0, bottomY, leftWidth, bottomHeight);
    m_cells[D] = Rectangle(rightX, bottomY, rightWidth, bottomHeight);
    for (View* child : m_views) {
        if (child) child->Fit(GetPropagateRect(GetLocalRect(child)));
    }
}

Rectangle QuadView::GetLocalRect(const View* child) const {
    // The fourth view is not searched for: it, null and a view that is not held all give cell D.
    int index = D;
    for (int i = 0; i < 3; ++i) {
        if (child && child == m_views[i]) index = i;
    }
    const Rectangle& cell = m_cells[index];
    return Rectangle(Wrap(int64_t(m_rect.x) + cell.x), Wrap(int64_t(m_rect.y) + cell.y), cell.width,
                     cell.height);
}

void QuadView::SetNeedsDisplay(bool all, bool keepDirty) {
    MarkNeedsDisplay(all, keepDirty);
    // Children must be marked as well, because Draw skips a child without a redraw request.
    for (View* child : m_views) {
        if (child) child->SetNeedsDisplay(all, false);
    }
}

// ---- Drawing ------------------------------------------------------------------------------

void QuadView::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    Rectangle target;
    if (!DrawBackground(clip, target)) return;
    for (View* child : m_views) {
        if (!child || child->IsHidden() || !child->RedrawRequested()) continue;
        Rectangle cell = LocalRectToWindow(GetLocalRect(child), false);
        if (cell.Intersect(target)) child->Draw(cell);
    }
    // Skipped only when just a part of the view was to be redrawn.
    if (!rectDirty || wholeRequested) ComputeGrabZones();
}

void QuadView::ComputeGrabZones() {
    const int32_t g = m_grabHalfWidth;
    Rectangle column(Wrap(int64_t(m_rect.x) + Truncate(double(m_columnRatio) * m_rect.width) - g),
                     m_rect.y, Wrap(2 * int64_t(g)), m_rect.height);
    Rectangle row(m_rect.x,
                  Wrap(int64_t(m_rect.y) + Truncate(double(m_rowRatio) * m_rect.height) - g),
                  m_rect.width, Wrap(2 * int64_t(g)));
    LocalToWindow(column.x, column.y, false);
    LocalToWindow(row.x, row.y, false);
    m_columnZoneValid = column.Intersect(GetWindowRect());
    m_rowZoneValid = row.Intersect(GetWindowRect());
    m_columnZone = column;
    m_rowZone = row;
}

// ---- Input --------------------------------------------------------------------------------

bool QuadView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    const bool dragging = m_draggingColumn || m_draggingRow;
    // A drag goes on when the pointer leaves the view.
    if (!ContainsWindowPoint(x, y) && !dragging) return false;
    RenderWindow* window = GetWindow();
    m_hoveringColumn = m_hoveringRow = false;
    SetCursorType(CT_DEFAULT);
    if (dragging) {
        int32_t lx = x, ly = y;
        WindowToLocal(lx, ly, false);
        // Ratios are measured from the view's own edge, so its position is taken off.
        lx = Wrap(int64_t(lx) - m_rect.x);
        ly = Wrap(int64_t(ly) - m_rect.y);
        bool changed = false;
        if (m_draggingColumn) changed = DragRatio(m_columnRatio, lx, m_rect.width);
        // The call stands before the "or", since the other order would skip the row when the
        // column had already changed.
        if (m_draggingRow) changed = DragRatio(m_rowRatio, ly, m_rect.height) || changed;
        LayoutChildren();
        if (changed) {
            // The listener is told after the layout, so it finds the new cells.
            if (EventHandler* listener = GetListener()) listener->OnNotify(this);
            RequestDisplay();
        }
        if (window) window->SetActiveView(this);
        return true;
    }
    const bool bothFixed = m_fixedWidth != 0 && m_fixedHeight != 0;
    if (!bothFixed && (m_columnZoneValid || m_rowZoneValid)) {
        // A fixed width or height takes its divider out of the test. Where the bands cross, both
        // flags are set and one drag moves both dividers.
        m_hoveringColumn =
            m_fixedWidth == 0 && m_columnZoneValid && m_columnZone.ContainsPoint(x, y);
        m_hoveringRow = m_fixedHeight == 0 && m_rowZoneValid && m_rowZone.ContainsPoint(x, y);
        if (m_hoveringColumn || m_hoveringRow) {
            const char* direction = "vertically";
            if (m_hoveringColumn && m_hoveringRow) {
                SetCursorType(CT_SIZE);
                direction = "horizontally or vertically";
            } else if (m_hoveringColumn) {
                SetCursorType(CT_HSIZE);
                direction = "horizontally";
            } else {
                SetCursorType(CT_VSIZE);
            }
            if (window) {
                window->SetActiveView(this);
                window->SetHint(std::string("LeftClick+Drag: Resize view ") + direction);
            }
            return true;
        }
    }
    if (!View::OnMouseMotion(button, x, y, modifiers) && window) window->SetActiveView(this);
    return true;
}

bool QuadView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                            int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    const bool dragging = m_draggingColumn || m_draggingRow;
    // Relies on the hover flags of the last motion, not on x and y. The view asks the window to
    // track it, so that motion and the release reach it during the drag.
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_DOWN && (m_hoveringColumn || m_hoveringRow)) {
        if (RenderWindow* window = GetWindow()) window->SetTrackView(this);
        m_draggingColumn = m_hoveringColumn;
        m_draggingRow = m_hoveringRow;
        return true;
    }
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_UP && dragging) {
        m_draggingColumn = m_draggingRow = false;
        return true;
    }
    // The result is ignored: the click is consumed either way.
    if (!dragging && !KeepsTracking()) View::OnMouseClick(button, state, x, y, modifiers);
    return true;
}

bool QuadView::AcceptsDrag(DragItem*) { return false; }

}  // namespace QOR
