// ListView drawing, pointer, key, timer and drag handling.
#include <algorithm>

#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/Icon.h"
#include "ui/ItemRows.h"
#include "ui/ListView.h"
#include "ui/RenderWindow.h"
#include "ui/RowDragImage.h"
#include "ui/Style.h"
#include "ui/StyleDrawing.h"

namespace QOR {

// ---- Geometry -----------------------------------------------------------------------------

void ListView::ContentOrigin(int32_t& x, int32_t& y) const {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    x = GetRect().x + left;
    y = GetRect().y + top;
    LocalToWindow(x, y, false);
    x += GetHorizontalOffset();
    y -= GetVerticalOffset();
}

void ListView::ComputeVisibleRows(int32_t originY) {
    const Rectangle& clip = GetLastContentClip();
    ItemRows::VisibleRows(originY, clip.y, clip.height, m_rowHeight, int32_t(m_rows.size()),
                          m_firstVisibleRow, m_lastVisibleRow);
}

int32_t ListView::RowAt(int32_t localY) const {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    return ItemRows::RowAt(int64_t(GetVerticalOffset()) + localY - top, m_rowHeight);
}

void ListView::InvalidateContent() {
    const Rectangle content = GetLastContentClip();
    Invalidate(true, &content, true, false);
}

// ---- Drawing ------------------------------------------------------------------------------

void ListView::Draw(const Rectangle& clip) {
    const bool paint = !IsInsideScrollBars(clip) && IsDirty(clip, false);
    ScrollView::Draw(clip);
    if (!paint) return;
    const Rectangle content = GetLastContentClip();
    int32_t originX = 0, originY = 0;
    ContentOrigin(originX, originY);
    ComputeVisibleRows(originY);
    const int32_t first = std::max(m_firstVisibleRow, 0);
    const int32_t last = m_lastVisibleRow;
    const Style* style = GetStyle();
    const ColorRGBA textColor =
        style ? style->GetFontColor(Style::VS_DEFAULT) : ColorRGBA(0, 0, 0, 1);
    const ColorRGBA selection =
        style ? style->GetSelectionColor(GetViewStateValue()) : GetSelectionColor();
    const auto top = [&](int32_t row) { return originY + row * m_rowHeight; };
    const auto selected = [&](int32_t row) { return m_rows[size_t(row)].item->IsSelected(); };
    ItemRows::ForEachRun(first, last, selected, [&](int32_t start, int32_t count) {
        Rectangle band(content.x, top(start), content.width, count * m_rowHeight);
        if (band.Intersect(content)) FillRect(band, selection);
    });
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    const float scissor[4] = {float(content.x), float(content.y), float(content.width),
                              float(content.height)};
    renderer->PushScissor(scissor, true);
    Font* font = GetFont(CURRENT_STATE);
    const int32_t textX = originX + m_iconColumnWidth;
    for (int32_t row = first; row <= last; ++row) {
        const Row& r = m_rows[size_t(row)];
        if (r.item->GetText().empty()) continue;
        const int32_t baseline =
            top(row) + (m_rowHeight - m_lineHeight) / 2 + m_lineHeight + m_descender;
        const Rectangle box(textX, baseline - m_lineHeight - m_descender, r.textWidth,
                            m_lineHeight);
        if (!box.Intersects(content)) continue;
        renderer->DrawTextW(textX, baseline, textColor, Utf8ToWide(r.item->GetText()).c_str(), font,
                            false);
    }
    renderer->PopScissor();
    if (m_iconsAllowed && m_iconWidth > 0 && m_iconHeight > 0) {
        for (int32_t row = first; row <= last; ++row) {
            Icon* icon = m_rows[size_t(row)].item->GetIcon();
            if (!icon) continue;
            const Rectangle place(originX + (m_iconColumnWidth - m_iconWidth) / 2,
                                  top(row) + (m_rowHeight - m_iconHeight) / 2, m_iconWidth,
                                  m_iconHeight);
            Rectangle visible = place;
            if (visible.Intersect(content)) {
                icon->Draw(place, visible, *renderer, false, ColorRGBA(1, 1, 1, 1));
            }
        }
        StyleDrawing::ResetTextureMatrices(*renderer);
    }
    if (m_dropGap >= 0) {
        int32_t left = 0, topBorder = 0, right = 0, bottom = 0;
        GetBorders(left, topBorder, right, bottom);
        Rectangle line(originX + 4, top(m_dropGap) - 1, GetContentRect().width - left - right - 8,
                       2);
        ColorRGBA color = textColor;
        color.a *= 0.5f;
        if (line.Intersect(content)) FillRect(line, color);
    }
}

std::vector<bool> ListView::DraggedRows() const {
    std::vector<bool> dragged(m_rows.size(), false);
    const bool pendingOnly = m_pendingClick && !m_pendingRowWasSelected;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        dragged[row] = pendingOnly ? int32_t(row) == m_pendingRow : m_rows[row].item->IsSelected();
    }
    return dragged;
}

void ListView::DrawDragImage(DragItem* item) {
    ScrollView::DrawDragImage(item);
    if (!item) return;
    const std::vector<bool> dragged = DraggedRows();
    const RowDragImage span = RowDragImage::Span(dragged, m_firstVisibleRow, m_lastVisibleRow);
    Renderer* renderer = span.Begin(*this, *item, m_rowHeight, GetBackgroundColor());
    if (!renderer) return;
    const int32_t width = GetRect().width;
    const Style* style = GetStyle();
    const ColorRGBA selection =
        style ? style->GetSelectionColor(GetViewStateValue()) : GetSelectionColor();
    const ColorRGBA textColor =
        style ? style->GetFontColor(Style::VS_DEFAULT) : ColorRGBA(0, 0, 0, 1);
    const auto top = [&](int32_t row) { return (row - span.top) * m_rowHeight; };
    const auto selected = [&](int32_t row) {
        return dragged[size_t(row)] && m_rows[size_t(row)].item->IsSelected();
    };
    ItemRows::ForEachRun(span.top, span.bottom, selected, [&](int32_t start, int32_t count) {
        FillRect(Rectangle(0, top(start), width, count * m_rowHeight), selection);
    });
    const Rectangle image(0, 0, width, span.RowCount() * m_rowHeight);
    if (m_iconsAllowed && m_iconWidth > 0 && m_iconHeight > 0) {
        for (int32_t row = span.top; row <= span.bottom; ++row) {
            Icon* icon = dragged[size_t(row)] ? m_rows[size_t(row)].item->GetIcon() : nullptr;
            if (!icon) continue;
            const Rectangle place((m_iconColumnWidth - m_iconWidth) / 2,
                                  top(row) + (m_rowHeight - m_iconHeight) / 2, m_iconWidth,
                                  m_iconHeight);
            icon->Draw(place, image, *renderer, false, ColorRGBA(1, 1, 1, 1));
        }
        StyleDrawing::ResetTextureMatrices(*renderer);
    }
    const float scissor[4] = {0.0f, 0.0f, float(image.width), float(image.height)};
    renderer->PushScissor(scissor, true);
    Font* font = GetFont(CURRENT_STATE);
    for (int32_t row = span.top; row <= span.bottom; ++row) {
        const std::string& text = m_rows[size_t(row)].item->GetText();
        if (!dragged[size_t(row)] || text.empty()) continue;
        const int32_t baseline =
            top(row) + (m_rowHeight - m_lineHeight) / 2 + m_lineHeight + m_descender;
        renderer->DrawTextW(m_iconColumnWidth, baseline, textColor, Utf8ToWide(text).c_str(), font,
                            false);
    }
    renderer->PopScissor();
    span.End(*this, *item, *renderer, m_rowHeight);
}

// ---- Pointer ------------------------------------------------------------------------------

bool ListView::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                            int32_t modifiers) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    if (ScrollView::OnMouseClick(button, state, x, y, modifiers)) return true;
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_UP) {
        DisarmDrag();
        CommitPendingClick();
    } else if (button == MOUSE_LEFT_BUTTON && (state == MOUSE_DOWN || state == MOUSE_DOUBLECLICK)) {
        int32_t localX = x, localY = y;
        WindowToLocal(localX, localY, true);
        const int32_t row = RowAt(localY);
        if (row < 0 || row >= GetItemQuantity()) {
            m_cursorRow = -1;
            SetSelection(nullptr, false);
            InvalidateContent();
            return true;
        }
        ListItem* item = m_items[size_t(row)].Get();
        const bool add = (modifiers & KEY_CONTROL) != 0;
        if (state == MOUSE_DOUBLECLICK) {
            item->OnDoubleClick();
        } else if (IsLeftButtonHeld()) {
            m_pendingAdd = add;
            m_pendingRow = row;
            m_pendingRowWasSelected = item->IsSelected();
            m_pendingClick = true;
            ArmDrag(x, y);
            return true;
        } else {
            m_cursorRow = row;
            SetSelection(item, add);
        }
        InvalidateContent();
    } else if (button == MOUSE_RIGHT_BUTTON && state == MOUSE_DOWN && !IsThumbDragging()) {
        RenderWindow* window = GetWindow();
        if (window && window->GetTrackView()) window->SetTrackView(nullptr);
        m_pendingClick = false;
        m_contextClick = true;
        OnContextClick(x, y);
        m_contextClick = false;
    }
    return true;
}

void ListView::CommitPendingClick() {
    if (!m_pendingClick) return;
    m_pendingClick = false;
    if (m_pendingRow < 0 || m_pendingRow >= int32_t(m_rows.size())) return;  // rows changed
    m_cursorRow = m_pendingRow;
    SetSelection(m_rows[size_t(m_pendingRow)].item, m_pendingAdd);
    InvalidateContent();
}

void ListView::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    if (timerId == 0 || timerId != GetDragTimer() || !IsDragArmed()) {
        ScrollView::OnTimerEvent(elapsedMilliseconds, timerId);
        return;
    }
    DisarmDrag();
    RenderWindow* window = GetWindow();
    if (m_contextClick || !IsLeftButtonHeld()) {
        CommitPendingClick();
    } else if (window && window->GetActiveView() == this) {
        DragFromPress(DragItem::KIND_LIST_ITEMS);
    }
}

bool ListView::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    if (ScrollView::OnMouseMotion(button, x, y, modifiers)) return true;
    if (!ContainsWindowPoint(x, y)) return false;
    if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
    return true;
}

// ---- Keys ---------------------------------------------------------------------------------

void ListView::SelectCursorRow() {
    ListItem* item = m_rows[size_t(m_cursorRow)].item;
    SetSelection(item, false);
    ShowItem(item, false);
    RequestDisplay();
}

bool ListView::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    if (IsHidden()) return false;
    const RenderWindow* window = GetWindow();
    // Only special keys walk the rows: a typed character with the same code goes on.
    const bool typed = window && window->IsTypedKey();
    if (typed || (key != KEY_DOWN_ARROW && key != KEY_UP_ARROW))
        return ScrollView::OnKeyDown(key, x, y);
    const int32_t count = int32_t(m_rows.size());
    if (count == 0) return true;
    if (m_cursorRow < 0 || m_cursorRow >= count) {
        m_cursorRow = key == KEY_DOWN_ARROW ? 0 : count - 1;
    } else {
        const int32_t next = m_cursorRow + (key == KEY_DOWN_ARROW ? 1 : -1);
        if (next < 0 || next >= count) return true;
        ClearSelection(m_rows[size_t(m_cursorRow)].item);
        m_cursorRow = next;
    }
    SelectCursorRow();
    return true;
}

// ---- Drop feedback ------------------------------------------------------------------------

bool ListView::OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    if (!ScrollView::OnDragMove(item, x, y, modifiers)) return false;
    m_pendingClick = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    int32_t localX = x, localY = y;
    WindowToLocal(localX, localY, true);
    const int32_t gap = ItemRows::DropGap(int64_t(GetVerticalOffset()) + localY - top, m_rowHeight,
                                          GetItemQuantity());
    if (gap != m_dropGap) {
        m_dropGap = gap;
        InvalidateContent();
    }
    return true;
}

void ListView::EndDropFeedback() {
    ScrollView::EndDropFeedback();
    if (m_dropGap >= 0) {
        m_dropGap = -1;
        RequestDisplay();
    }
    m_pendingClick = false;
}

void ListView::OnDragLeave(DragItem* item) {
    ScrollView::OnDragLeave(item);
    EndDropFeedback();
}

void ListView::OnDragDone(DragItem* item, View* source) {
    ScrollView::OnDragDone(item, source);
    EndDropFeedback();
}

}  // namespace QOR
