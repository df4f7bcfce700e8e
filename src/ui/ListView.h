// ListView: a scroll view that shows a flat list of ListItems, one row per item in the order
// they were added: an optional icon column, then the item's text. Rows are selected alone or
// added with Control, walked with the up and down arrows, dragged out as a group with an image
// of the dragged rows, and a line marks the row boundary where something dragged over the list
// would fall. The list never sorts, filters or edits its items. The view is its own item model
// (ListItemModel).
//
// Model and metrics: ListView.cpp; drawing and input: ListViewInput.cpp; script class
// QOR.ListView: ListViewScript.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/ItemScrollView.h"
#include "ui/ListItemModel.h"

namespace QOR {

class ListView : public ItemScrollView, public ListItemModel {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ListView)

public:
    struct Row {
        ListItem* item;  // no reference: rows follow the item list
        int32_t textWidth;
    };

    enum SizePart : int32_t {
        VP_SPACING_HORIZONTAL = 2,
        VP_SPACING_VERTICAL = 3,
        VP_ICON_WIDTH = 6,
        VP_ICON_HEIGHT = 7
    };

    static constexpr int32_t MOUSE_DOUBLECLICK = 2;

    ListView(RenderWindow* window, const std::string& title, const Rectangle& rect,
             const ColorRGBA& backgroundColor);
    ~ListView() override;

    // The type line with the scroll view's tree as its only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- Input and drawing (ListViewInput.cpp) ----------------------------------------------
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    // The image of the dragged rows, faded where rows or text continue beyond it.
    void DrawDragImage(DragItem* item) override;
    // Selection bands, texts, icons and the drop line of the rows that meet the clip.
    void Draw(const Rectangle& clip) override;
    void CommitPendingClick() override;

    // ---- Metrics (ListView.cpp) -------------------------------------------------------------
    void Fit(const Rectangle& parentRect) override;
    using ScrollView::Fit;
    void SetStyle(Style* style) override;
    void SetSize(int32_t part, int32_t size) override;
    bool ConsumesContentEvents() override { return false; }
    void UpdateScrollBars(bool relayout, bool keepRelative, bool recompute) override;
    void ComputeContentBounds(bool horizontalShown, bool verticalShown) override;
    void ResetStep() override;
    virtual void UpdateRowMetrics();
    void UpdateFontMetrics();
    // With an item, measures and appends its row; with null, measures every row again.
    void MeasureRows(ListItem* item);
    void AllowIcons(bool allow) {
        m_iconsAllowed = allow;
        UpdateRowMetrics();
    }
    void ResetCursorRow() { m_cursorRow = -1; }

    // ---- ListItemModel ----------------------------------------------------------------------
    int32_t GetItemQuantity() const override { return int32_t(m_items.size()); }
    bool AddItem(ListItem* item) override;
    ListItemHandle RemoveItem(ListItem* item) override;
    bool RemoveItems() override;
    bool HasItem(const ListItem* item, int32_t* position) const override;
    ListItem* FindItem(const void* key) const override;
    int32_t CollectItems(const void* key, ListItemList& out) const override;
    const ListItemList& GetSelection() const override { return m_selection; }
    void SetSelection(ListItem* item, bool add) override;
    void ClearSelection(ListItem* item) override;
    void EmptySelection() override;
    void ForEachItem(ItemFunction function, void* data) override;
    bool UpdateItem(ListItem* item) override;
    bool ShowItem(ListItem* item, bool check) override;

    // ---- Fields -----------------------------------------------------------------------------
    const ListItemList& GetItems() const { return m_items; }
    const std::vector<Row>& GetRows() const { return m_rows; }
    bool IsMeasured() const { return m_measured; }
    int32_t GetRowHeight() const { return m_rowHeight; }
    int32_t GetIconColumnWidth() const { return m_iconColumnWidth; }
    int32_t GetWidestText() const { return m_widestText; }
    int32_t GetCursorRow() const { return m_cursorRow; }
    int32_t GetFirstVisibleRow() const { return m_firstVisibleRow; }
    int32_t GetLastVisibleRow() const { return m_lastVisibleRow; }

protected:
    int32_t GetRowCount() const override { return int32_t(m_rows.size()); }
    int32_t GetRowPitch() const override { return m_rowHeight; }
    bool IsRowSelected(int32_t row) const override {
        return m_rows[size_t(row)].item->IsSelected();
    }

private:
    // The window position of the content's top-left corner with both scroll offsets applied.
    void ContentOrigin(int32_t& x, int32_t& y) const;
    void ComputeVisibleRows(int32_t originY);
    void SelectCursorRow();

    ListItemList m_items;
    ListItemList m_selection;
    bool m_measured = false;
    int32_t m_lineHeight = 0;
    int32_t m_descender = 0;
    int32_t m_widestText = 0;
    int32_t m_iconWidth = 32;
    int32_t m_iconHeight = 32;
    int32_t m_horizontalSpacing = 32;
    int32_t m_verticalSpacing = 32;
    int32_t m_iconColumnWidth = 0;
    int32_t m_rowHeight = 0;
    bool m_iconsAllowed = true;
    std::vector<Row> m_rows;
    int32_t m_cursorRow = -1;
    int32_t m_firstVisibleRow = 0;
    int32_t m_lastVisibleRow = 0;
};

}  // namespace QOR
