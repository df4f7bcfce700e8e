// ItemScrollView: what tree views and list views share as scroll views of rows: a left press
// on a row that waits (while the button is held) to become a click or a drag, the drag-timer
// decision between the two, the right-press hook, the pointer making the view the window's
// active view, and the drop gap (the row boundary nearest to a dragged item) with its end.
// The row metrics and the rows themselves are the views' own.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/ScrollView.h"

namespace QOR {

class ItemScrollView : public ScrollView {
public:
    ItemScrollView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                   const ColorRGBA& backgroundColor)
        : ScrollView(window, title, rect, backgroundColor) {}

    // The scroll view's motion first; else a point inside makes this the window's active view
    // (so the view under the pointer receives the keys).
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void OnDragLeave(DragItem* item) override;
    void OnDragDone(DragItem* item, View* source) override;
    // Cancels the drag gesture, removes the drop line and drops a waiting press.
    void EndDropFeedback() override;
    // Called on a right-button press inside the view (window coordinates); nothing here.
    virtual void OnContextClick(int32_t, int32_t) {}
    // Applies a waiting press as a click; nothing when none waits.
    virtual void CommitPendingClick() = 0;

    int32_t GetDropGap() const { return m_dropGap; }
    bool IsClickPending() const { return m_pendingClick; }

protected:
    virtual int32_t GetRowCount() const = 0;
    virtual int32_t GetRowPitch() const = 0;
    virtual bool IsRowSelected(int32_t row) const = 0;

    // The row of a view-local y (rounded toward minus infinity); may lie outside the rows.
    int32_t RowAt(int32_t localY) const;
    // The offset of a window point's y from the top of the first row.
    int64_t RowOffsetOf(int32_t x, int32_t y) const;
    void InvalidateContent();
    // A held press on a row waits for its release or the drag timer.
    void BeginPendingClick(int32_t row, bool add, bool wasSelected, int32_t x, int32_t y);
    // A waiting press that is taken: false when none waits or its row is gone.
    bool TakePendingClick(int32_t& row, bool& add);
    // The right press: tracking ends, a waiting press is dropped, the hook runs.
    void ContextClick(int32_t x, int32_t y);
    // For the drag timer: the drag starts (button held, view active) or the press becomes a
    // click; false for other timers.
    bool OnDragTimer(uint32_t timerId, int32_t kind);
    // The drop gap of a dragged item at the window point; true when it moved.
    bool MoveDropGap(int32_t x, int32_t y);
    // Rows a drag of this view carries: the waiting row alone when it was not selected at
    // the press, else the selected rows.
    std::vector<bool> DraggedRows() const;

    bool m_contextClick = false;

private:
    bool m_pendingClick = false;
    int32_t m_pendingRow = 0;
    bool m_pendingAdd = false;
    bool m_pendingRowWasSelected = false;
    int32_t m_dropGap = -1;
};

}  // namespace QOR
