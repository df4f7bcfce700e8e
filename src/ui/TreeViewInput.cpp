// TreeView pointer, timer and drag handling: clicks on the node signs and the labels, the
// press that waits to become a click or a drag, the drag image of the dragged rows, the drop
// line and the opening of a closed item after a second of drag hover.
#include <algorithm>

#include "platform/KeyCodes.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/DragItem.h"
#include "ui/Icon.h"
#include "ui/ItemRows.h"
#include "ui/RenderWindow.h"
#include "ui/RowDragImage.h"
#include "ui/Style.h"
#include "ui/StyleDrawing.h"
#include "ui/TimerService.h"
#include "ui/TreeView.h"

namespace QOR {

using namespace Platform;

// Refreshes the view after direct calls on an item, such as Open or Minimize, which bypass the
// view's own model methods. The contents are updated without display, then the whole window is
// invalidated once. Callers skip it when ToggleSign returns true.
void TreeView::AfterDirectChange() {
    UpdateContents(false);
    const Rectangle whole = GetWindowRect();
    Invalidate(true, &whole, true, false);
}

// Only x is tested, since the caller has already picked the row from y. With columns of 20 and a
// sign of 12, depth 2 puts the children sign at 2 * 20 + 4 = 44 to 56 and the attributes sign one
// column further, at 64 to 76, ends included, before scroll offset and left border are added.
bool TreeView::HitsSign(const Row& row, int32_t localX, bool attributes) const {
    const TreeItem& item = *row.item;
    if ((attributes ? item.GetAttributeQuantity() : item.GetChildQuantity()) == 0) return false;
    if (!NodesEnabled()) return false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    const int64_t x = int64_t(row.depth + (attributes ? 1 : 0)) * m_columnWidth +
                      (m_columnWidth - m_nodeWidth) / 2 + GetHorizontalOffset() + left;
    return x <= localX && localX <= x + m_nodeWidth;
}

bool TreeView::ToggleSign(TreeItem* item, bool attributes, bool alt) {
    if (!attributes) {
        if (item->IsOpen()) {
            if (alt) {
                CloseItem(item, true);
                return true;
            }
            item->Close();
        } else {
            if (alt) {
                OpenItem(item, true);
                return true;
            }
            item->Open();
        }
    } else if (item->IsExpanded()) {
        // alt has no effect here: minimizing takes the direct path and falls through to false, so
        // the caller still refreshes.
        item->Minimize();
    } else {
        if (alt) {
            ExpandItem(item, true);
            return true;
        }
        item->Expand();
    }
    return false;
}

// ---- Pointer ------------------------------------------------------------------------------

bool TreeView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                            int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    if (ScrollView::OnMouseClick(button, state, x, y, modifiers)) return true;
    if (button == MOUSE_RIGHT_BUTTON) {
        if (state == MOUSE_DOWN && !IsThumbDragging() && !KeepsTracking()) ContextClick(x, y);
        return true;
    }
    if (button != MOUSE_LEFT_BUTTON) return true;
    if (state == MOUSE_UP) {
        DisarmDrag();
        // The release completes a press that BeginPendingClick put off; without one this changes
        // nothing.
        CommitPendingClick(true);
        return true;
    }
    if (state != MOUSE_DOWN && state != MOUSE_DOUBLECLICK) return true;
    int32_t localX = x, localY = y;
    // localX and localY are converted in place; x and y stay in window coordinates for
    // BeginPendingClick.
    WindowToLocal(localX, localY, true);
    const int32_t row = RowAt(localY);
    if (row < 0 || row >= int32_t(m_rows.size())) {
        m_focusRow = -1;
        m_focusItem = nullptr;
        m_userSelection = true;
        SetSelection(nullptr, false);
        InvalidateContent();
        return true;
    }
    const bool add = (modifiers & MB_CONTROL) != 0;
    const bool alt = (modifiers & MB_ALT) != 0;
    // r refers into m_rows, which a toggle can rebuild, so it must not be read after ToggleSign or
    // AfterDirectChange; the loop below returns straight after a toggle.
    const Row& r = m_rows[size_t(row)];
    TreeItem* item = r.item;
    if (state == MOUSE_DOWN) {
        for (const bool attributes : {false, true}) {
            if (!HitsSign(r, localX, attributes)) continue;
            if (!ToggleSign(item, attributes, alt)) AfterDirectChange();
            return true;
        }
        // While the button is held the selection stays as it is: row and add are put aside for
        // CommitPendingClick, which leaves room for the press to become a drag. A press reported
        // with the button already up selects at once.
        if (IsLeftButtonHeld()) {
            BeginPendingClick(row, add, item->IsSelected(), x, y);
            return true;
        }
        m_focusRow = row;
        m_focusItem = item;
        m_userSelection = true;
        SetSelection(item, add);
        InvalidateContent();
        return true;
    }
    if (!NodesEnabled()) return true;
    // The rows hold no reference to their items, and OnDoubleClick may run code that takes this
    // one out of the tree. The handle keeps it for the reads below.
    const TreeItemHandle keep(item);
    item->OnDoubleClick();
    // Counted after OnDoubleClick, so children added by it are seen. Children win over attributes:
    // an item with 2 children and 3 attributes opens or closes, one with 3 attributes alone
    // expands or minimizes.
    const bool children = item->GetChildQuantity() > 0;
    if (!children && item->GetAttributeQuantity() == 0) return true;
    if (!ToggleSign(item, !children, alt)) AfterDirectChange();
    return true;
}

void TreeView::CommitPendingClick(bool user) {
    int32_t row = 0;
    bool add = false;
    if (!TakePendingClick(row, add)) return;
    m_userSelection = user;
    m_focusRow = row;
    SetSelection(m_rows[size_t(row)].item, add);
    InvalidateContent();
}

// ---- Timers -------------------------------------------------------------------------------

void TreeView::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    if (OnDragTimer(timerId, DragItem::KIND_TREE_ITEMS)) return;
    if (!m_hoverOpenPending || timerId != m_hoverTimer) {
        ScrollView::OnTimerEvent(elapsedMilliseconds, timerId);
        return;
    }
    // Killing the timer and clearing the flag before the item opens makes the hover timer act
    // once.
    TimerService::KillTimer(this, m_hoverTimer);
    m_hoverOpenPending = false;
    // The rows may have changed in the second since the timer was set, so the index is checked
    // against the present ones.
    if (m_hoverRow >= 0 && m_hoverRow < int32_t(m_rows.size())) {
        m_rows[size_t(m_hoverRow)].item->Open();
        AfterDirectChange();
    }
    m_hoverRow = -1;
}

// ---- Drop feedback ------------------------------------------------------------------------

void TreeView::CancelHoverOpen() {
    if (!m_hoverOpenPending) return;
    TimerService::KillTimer(this, m_hoverTimer);
    m_hoverOpenPending = false;
    m_hoverRow = -1;
}

// Callers must first cancel a wait that is still pending: m_hoverTimer holds one timer, and a
// second would overwrite the id needed to kill the first. A row of -1 or an item already open
// starts nothing.
bool TreeView::StartHoverOpen(int32_t row) {
    if (row < 0 || row >= int32_t(m_rows.size()) || m_rows[size_t(row)].item->IsOpen()) {
        return false;
    }
    m_hoverRow = row;
    m_hoverOpenPending = true;
    m_hoverTimer = TimerService::AddTimer(this, HOVER_OPEN_DELAY);
    return true;
}

bool TreeView::OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    if (!ScrollView::OnDragMove(item, x, y, modifiers)) return false;
    const int64_t offset = RowOffsetOf(x, y);
    const int32_t row = offset < 0 ? -1 : ItemRows::RowAt(offset, m_rowHeight);
    MoveDropGap(x, y);
    // While a repeat runs no wait is started; StartRepeat has cancelled the earlier one.
    if (!IsRepeatActive()) {
        if (!m_hoverOpenPending) {
            StartHoverOpen(row);
        } else if (row != m_hoverRow) {
            // Moves within one row keep the timer running; only a change of row starts the 1000
            // milliseconds afresh.
            CancelHoverOpen();
            StartHoverOpen(row);
        }
    }
    return true;
}

void TreeView::EndDropFeedback() {
    ItemScrollView::EndDropFeedback();
    // A timer left running would open an item after the drag is over.
    CancelHoverOpen();
}

void TreeView::StartRepeat(bool immediate) {
    CancelHoverOpen();
    ScrollView::StartRepeat(immediate);
}

// ---- Drag image ---------------------------------------------------------------------------

void TreeView::DrawDragImage(DragItem* item) {
    ScrollView::DrawDragImage(item);
    if (!item) return;
    const std::vector<bool> dragged = DraggedRows();
    const RowDragImage span = RowDragImage::Span(dragged, m_firstVisibleRow, m_lastVisibleRow);
    Renderer* renderer = span.Begin(*this, *item, m_rowHeight, ColorRGBA(0, 0, 0, 0));
    if (!renderer) return;
    const int32_t width = GetRect().width;
    const Style* style = GetStyle();
    const ColorRGBA textColor =
        style ? style->GetFontColor(Style::VS_DEFAULT) : ColorRGBA(0, 0, 0, 1);
    const ColorRGBA selection =
        style ? style->GetSelectionColor(GetViewStateValue()) : GetSelectionColor();
    ColorRGBA attributeText, attributeBand;
    GetAttributeColors(attributeText, attributeBand);
    // Rows are placed relative to the first row of the span: with span.top 4 and a row height of
    // 18, row 6 starts at 36.
    const auto top = [&](int32_t row) { return (row - span.top) * m_rowHeight; };
    for (const bool attributes : {false, true}) {
        const auto selected = [&](int32_t row) {
            const TreeItem& item = *m_rows[size_t(row)].item;
            return dragged[size_t(row)] && item.IsSelected() && item.IsAttribute() == attributes;
        };
        ItemRows::ForEachRun(span.top, span.bottom, selected, [&](int32_t start, int32_t count) {
            FillRect(Rectangle(0, top(start), width, count * m_rowHeight),
                     attributes ? attributeBand : selection);
        });
    }
    // Attribute rows that are not selected keep their own text colour.
    const auto colorOf = [&](const TreeItem& item) {
        return item.IsAttribute() && !item.IsSelected() ? attributeText : textColor;
    };
    const Rectangle image(0, 0, width, span.RowCount() * m_rowHeight);
    if (m_iconsAllowed && m_iconWidth > 0 && m_iconHeight > 0) {
        for (int32_t row = span.top; row <= span.bottom; ++row) {
            const Row& r = m_rows[size_t(row)];
            if (!dragged[size_t(row)] || !r.item->GetIcon()) continue;
            const Rectangle place((r.depth + 1) * m_columnWidth + (m_columnWidth - m_iconWidth) / 2,
                                  top(row) + (m_rowHeight - m_iconHeight) / 2, m_iconWidth,
                                  m_iconHeight);
            r.item->GetIcon()->Draw(place, image, *renderer, false, colorOf(*r.item));
        }
        StyleDrawing::ResetTextureMatrices(*renderer);
    }
    const float scissor[4] = {0.0f, 0.0f, float(image.width), float(image.height)};
    renderer->PushScissor(scissor, true);
    Font* font = GetFont(CURRENT_STATE);
    for (int32_t row = span.top; row <= span.bottom; ++row) {
        const Row& r = m_rows[size_t(row)];
        if (!dragged[size_t(row)] || r.item->GetText().empty()) continue;
        // The line is centred in the row and the descender added to its bottom: a row of 20, a
        // line of 14 and a descender of -3 give 3 + 14 - 3 = 14 below the row's top.
        const int32_t baseline =
            top(row) + (m_rowHeight - m_lineHeight) / 2 + m_lineHeight + m_descender;
        renderer->DrawTextW((r.depth + 2) * m_columnWidth, baseline, colorOf(*r.item),
                            Utf8ToWide(r.item->GetText()).c_str(), font, false);
    }
    renderer->PopScissor();
    span.End(*this, *item, *renderer, m_rowHeight);
}

}  // namespace QOR
