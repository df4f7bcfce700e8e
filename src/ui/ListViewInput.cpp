// ListView drawing, pointer, key, timer and drag handling.
#include <algorithm>

#include "platform/KeyCodes.h"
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

using namespace Platform;

// ---- Geometry -----------------------------------------------------------------------------

void ListView::ContentOrigin(int32_t& x, int32_t& y) const {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    x = GetRect().x + left;
    y = GetRect().y + top;
    LocalToWindow(x, y, false);
    // The offsets enter with opposite signs: a larger vertical offset moves the rows up, a larger
    // horizontal one moves them right.
    x += GetHorizontalOffset();
    y -= GetVerticalOffset();
}

// Stores the visible range in two fields that ShowItem and DrawDragImage read later, so what they
// see dates from the last painted Draw.
void ListView::ComputeVisibleRows(int32_t originY) {
    const Rectangle& clip = GetLastContentClip();
    ItemRows::VisibleRows(originY, clip.y, clip.height, m_rowHeight, int32_t(m_rows.size()),
                          m_firstVisibleRow, m_lastVisibleRow);
}

// ---- Drawing ------------------------------------------------------------------------------

void ListView::Draw(const Rectangle& clip) {
    // Tested before the base class draws, so the answer reflects the dirty state on entry. The
    // base draws either way; only the rows are skipped.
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
    // Neighbouring selected rows share one rectangle: rows 3, 4 and 5 at a height of 32 give one
    // band of 96. Bands are drawn before the scissor is set, so each is cut to the content by
    // hand.
    ItemRows::ForEachRun(first, last, selected, [&](int32_t start, int32_t count) {
        Rectangle band(content.x, top(start), content.width, count * m_rowHeight);
        if (band.Intersect(content)) FillRect(band, selection);
    });
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    const float scissor[4] = {float(content.x), float(content.y), float(content.width),
                              float(content.height)};
    // Only the texts are drawn under this scissor. The loop skips rows with continue and never
    // returns, so the matching pop is reached.
    renderer->PushScissor(scissor, true);
    Font* font = GetFont(CURRENT_STATE);
    const int32_t textX = originX + m_iconColumnWidth;
    for (int32_t row = first; row <= last; ++row) {
        const Row& r = m_rows[size_t(row)];
        if (r.item->GetText().empty()) continue;
        // Centres the line in the row. A row at 100 with height 32, line height 16 and descender
        // -4 has its baseline at 100 + 8 + 16 - 4 = 120, and the text box starts at 120 - 16 + 4 =
        // 108.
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
            // The icon is centred in its column: one 32 wide starts 8 into a column of 48. This
            // rectangle stays whole, while the copy below is cut to the content.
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
    if (GetDropGap() >= 0) {
        int32_t left = 0, topBorder = 0, right = 0, bottom = 0;
        GetBorders(left, topBorder, right, bottom);
        // Gap n is the upper edge of row n. The line is 2 high and straddles that edge: with rows
        // of 32 and the origin at 0, gap 3 covers 95 and 96. Four units stay free at each end.
        Rectangle line(originX + 4, top(GetDropGap()) - 1,
                       GetContentRect().width - left - right - 8, 2);
        ColorRGBA color = textColor;
        color.a *= 0.5f;
        if (line.Intersect(content)) FillRect(line, color);
    }
}

void ListView::DrawDragImage(DragItem* item) {
    ScrollView::DrawDragImage(item);
    if (!item) return;
    const std::vector<bool> dragged = DraggedRows();
    const RowDragImage span = RowDragImage::Span(dragged, m_firstVisibleRow, m_lastVisibleRow);
    Renderer* renderer = span.Begin(*this, *item, m_rowHeight, GetBackgroundColor());
    // A null renderer leaves before End. Past this point there is no early return, so a successful
    // Begin is followed by End.
    if (!renderer) return;
    const int32_t width = GetRect().width;
    const Style* style = GetStyle();
    const ColorRGBA selection =
        style ? style->GetSelectionColor(GetViewStateValue()) : GetSelectionColor();
    const ColorRGBA textColor =
        style ? style->GetFontColor(Style::VS_DEFAULT) : ColorRGBA(0, 0, 0, 1);
    // Rows count from the start of the span, because the image has its own origin: with the span
    // starting at row 5 and rows of 32, row 7 is drawn at 64.
    const auto top = [&](int32_t row) { return (row - span.top) * m_rowHeight; };
    // A row in the span that is not dragged stays empty: with rows 5 and 7 dragged, row 6 keeps
    // its height but gets no band, icon or text.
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
    // The scroll view gets the click first, and only one it declines reaches the rows. From here
    // on the click counts as handled, even when no branch below matches.
    if (ScrollView::OnMouseClick(button, state, x, y, modifiers)) return true;
    if (button == MOUSE_LEFT_BUTTON && state == MOUSE_UP) {
        DisarmDrag();
        CommitPendingClick();
    } else if (button == MOUSE_LEFT_BUTTON && (state == MOUSE_DOWN || state == MOUSE_DOUBLECLICK)) {
        int32_t localX = x, localY = y;
        WindowToLocal(localX, localY, true);
        const int32_t row = RowAt(localY);
        // A press beside the rows clears both cursor and selection, whether Control is held or
        // not.
        if (row < 0 || row >= GetItemQuantity()) {
            m_cursorRow = -1;
            SetSelection(nullptr, false);
            InvalidateContent();
            return true;
        }
        ListItem* item = m_items[size_t(row)].Get();
        const bool add = (modifiers & MB_CONTROL) != 0;
        // A double click only notifies the item and leaves cursor and selection as they are.
        if (state == MOUSE_DOUBLECLICK) {
            item->OnDoubleClick();
        } else if (IsLeftButtonHeld()) {
            // While the button is held, the row and the Control flag are handed over as pending.
            // Cursor and selection change when CommitPendingClick takes them back, which the
            // release branch above asks for.
            BeginPendingClick(row, add, item->IsSelected(), x, y);
            return true;
        } else {
            m_cursorRow = row;
            SetSelection(item, add);
        }
        InvalidateContent();
    } else if (button == MOUSE_RIGHT_BUTTON && state == MOUSE_DOWN && !IsThumbDragging()) {
        ContextClick(x, y);
    }
    return true;
}

void ListView::CommitPendingClick() {
    int32_t row = 0;
    bool add = false;
    // With nothing pending, a release changes neither cursor nor selection.
    if (!TakePendingClick(row, add)) return;
    m_cursorRow = row;
    SetSelection(m_rows[size_t(row)].item, add);
    InvalidateContent();
}

void ListView::OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) {
    if (!OnDragTimer(timerId, DragItem::KIND_LIST_ITEMS))
        ScrollView::OnTimerEvent(elapsedMilliseconds, timerId);
}

// ---- Keys ---------------------------------------------------------------------------------

void ListView::SelectCursorRow() {
    // m_cursorRow must be a valid row index here; OnKeyDown settles that before calling.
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
    // Without a current row, Down starts at the first row and Up at the last. A press beside the
    // rows or a selection made by a script leads here.
    if (m_cursorRow < 0 || m_cursorRow >= count) {
        m_cursorRow = key == KEY_DOWN_ARROW ? 0 : count - 1;
    } else {
        const int32_t next = m_cursorRow + (key == KEY_DOWN_ARROW ? 1 : -1);
        // The walk stops at the ends and does not wrap: with three rows and the cursor on 2, Down
        // is consumed and changes nothing.
        if (next < 0 || next >= count) return true;
        ClearSelection(m_rows[size_t(m_cursorRow)].item);
        m_cursorRow = next;
    }
    SelectCursorRow();
    return true;
}

// ---- Drop feedback ------------------------------------------------------------------------

bool ListView::OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) {
    // The drop gap follows the pointer only while the scroll view accepts the drag; Draw turns the
    // gap into the drop line.
    if (!ScrollView::OnDragMove(item, x, y, modifiers)) return false;
    MoveDropGap(x, y);
    return true;
}

}  // namespace QOR
