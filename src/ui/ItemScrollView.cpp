/*
 * Turns a held press on a row into a click or a drag, and tracks the row boundary under a dragged
 * item. BeginPendingClick stores the press and arms the drag; TakePendingClick later hands it out
 * once, unless a drop-gap move, a context click or EndDropFeedback drops it first. DraggedRows
 * reads that same press, so its answer can change once MoveDropGap has cleared it.
 */
#include "ui/ItemScrollView.h"

#include "ui/ItemRows.h"
#include "ui/RenderWindow.h"

namespace QOR {

bool ItemScrollView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    if (ScrollView::OnMouseMotion(button, x, y, modifiers)) return true;
    if (!ContainsWindowPoint(x, y)) return false;
    if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
    return true;
}

void ItemScrollView::OnDragLeave(DragItem* item) {
    ScrollView::OnDragLeave(item);
    EndDropFeedback();
}

void ItemScrollView::OnDragDone(DragItem* item, View* source) {
    ScrollView::OnDragDone(item, source);
    EndDropFeedback();
}

void ItemScrollView::EndDropFeedback() {
    ScrollView::EndDropFeedback();
    // A gap of -1 means none is shown, so a repeated call asks for no second redraw here.
    if (m_dropGap >= 0) {
        m_dropGap = -1;
        RequestDisplay();
    }
    m_pendingClick = false;
}

int64_t ItemScrollView::RowOffsetOf(int32_t x, int32_t y) const {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    WindowToLocal(x, y, true);
    // The sum is made in 64 bits so that a large scroll offset cannot overflow it. Offset 100,
    // local y 30 and top border 2 give 128.
    return int64_t(GetVerticalOffset()) + y - top;
}

int32_t ItemScrollView::RowAt(int32_t localY) const {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    return ItemRows::RowAt(int64_t(GetVerticalOffset()) + localY - top, GetRowPitch());
}

void ItemScrollView::InvalidateContent() {
    const Rectangle content = GetLastContentClip();
    Invalidate(true, &content, true, false);
}

void ItemScrollView::BeginPendingClick(int32_t row, bool add, bool wasSelected, int32_t x,
                                       int32_t y) {
    m_pendingClick = true;
    m_pendingRow = row;
    m_pendingAdd = add;
    m_pendingRowWasSelected = wasSelected;
    ArmDrag(x, y);
}

bool ItemScrollView::TakePendingClick(int32_t& row, bool& add) {
    if (!m_pendingClick) return false;
    // Cleared before the row is checked, so a press whose row is gone is used up too.
    m_pendingClick = false;
    row = m_pendingRow;
    add = m_pendingAdd;
    return row >= 0 && row < GetRowCount();  // the rows may have changed meanwhile
}

void ItemScrollView::ContextClick(int32_t x, int32_t y) {
    RenderWindow* window = GetWindow();
    if (window && window->GetTrackView()) window->SetTrackView(nullptr);
    m_pendingClick = false;
    m_contextClick = true;
    OnContextClick(x, y);
    m_contextClick = false;
}

bool ItemScrollView::OnDragTimer(uint32_t timerId, int32_t kind) {
    if (timerId == 0 || timerId != GetDragTimer() || !IsDragArmed()) return false;
    DisarmDrag();
    RenderWindow* window = GetWindow();
    // With the button held but another view active, neither branch runs: the drag is disarmed and
    // the press keeps waiting.
    if (m_contextClick || !IsLeftButtonHeld()) {
        CommitPendingClick();
    } else if (window && window->GetActiveView() == this) {
        DragFromPress(kind);
    }
    return true;
}

bool ItemScrollView::MoveDropGap(int32_t x, int32_t y) {
    m_pendingClick = false;
    const int32_t gap = ItemRows::DropGap(RowOffsetOf(x, y), GetRowPitch(), GetRowCount());
    if (gap == m_dropGap) return false;
    m_dropGap = gap;
    InvalidateContent();
    return true;
}

std::vector<bool> ItemScrollView::DraggedRows() const {
    const int32_t count = GetRowCount();
    std::vector<bool> dragged(size_t(count), false);
    // With rows 1 and 2 selected, a press on unselected row 4 drags row 4 alone, while a press on
    // row 1 drags both.
    const bool pendingOnly = m_pendingClick && !m_pendingRowWasSelected;
    for (int32_t row = 0; row < count; ++row) {
        dragged[size_t(row)] = pendingOnly ? row == m_pendingRow : IsRowSelected(row);
    }
    return dragged;
}

}  // namespace QOR
