// TreeView: a scroll view that shows a forest of TreeItems as indented rows. Each row has a
// column for the open/closed sign of its children, one for the expand/minimize sign of its
// attributes, an optional icon column and the item's text. Open items list their children,
// expanded items their attributes; attribute rows come right after their parent's row,
// before its child rows. The view is its own item model (TreeItemModel).
//
// Script class QOR.TreeView: TreeViewScript.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/ItemScrollView.h"
#include "ui/TreeItemModel.h"

namespace QOR {

class TreeView : public ItemScrollView, public TreeItemModel {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(TreeView)

public:
    struct Row {
        TreeItem* item;  // no reference: the rows are rebuilt when items leave the tree
        int32_t depth;
        int32_t textWidth;
    };

    enum SizePart : int32_t {
        VP_SPACING_HORIZONTAL = 2,
        VP_SPACING_VERTICAL = 3,
        VP_ICON_WIDTH = 6,
        VP_ICON_HEIGHT = 7,
        VP_NODE_WIDTH = 8,
        VP_NODE_HEIGHT = 9
    };

    TreeView(RenderWindow* window, const std::string& title, const Rectangle& rect,
             const ColorRGBA& backgroundColor);
    ~TreeView() override;

    // The type line with the scroll view's tree as its only child.
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    // ---- Pointer, timers and drags (TreeViewInput.cpp) --------------------------------------
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    void EndDropFeedback() override;
    void StartRepeat(bool immediate) override;
    // The image of the dragged rows, faded where rows or text continue beyond it.
    void DrawDragImage(DragItem* item) override;
    void CommitPendingClick(bool user);
    void CommitPendingClick() override { CommitPendingClick(true); }

    static constexpr int32_t MOUSE_DOUBLECLICK = 2;
    static constexpr float HOVER_OPEN_DELAY = 1000.0f;  // milliseconds
    void Fit(const Rectangle& parentRect) override;
    // Selection bands, texts and node signs of the rows that meet the clip.
    void Draw(const Rectangle& clip) override;
    using ScrollView::Fit;
    using ScrollView::GetChildren;
    void SetStyle(Style* style) override;
    void SetSize(int32_t part, int32_t size) override;
    bool ConsumesContentEvents() override { return false; }
    void UpdateScrollBars(bool relayout, bool keepRelative, bool recompute) override;
    void ComputeContentBounds(bool horizontalShown, bool verticalShown) override;
    void ResetStep() override;

    virtual void GetAttributeColors(ColorRGBA& text, ColorRGBA& band) const;
    virtual void UpdateContents(bool display);
    virtual bool NodesEnabled() const { return true; }
    virtual void RecomputeMetrics();
    virtual void RebuildRows(TreeItem* item, int32_t depth);
    void UpdateFontMetrics();
    void ComputeVisibleRows(int32_t& originX, int32_t& originY);
    void ResetFocusRow() { m_focusRow = -1; }
    void AllowIcons(bool allow) {
        m_iconsAllowed = allow;
        RecomputeMetrics();
    }

    // ---- TreeItemModel ----------------------------------------------------------------------
    int32_t GetItemQuantity() const override { return m_topLevelCount; }
    bool AddItem(TreeItem* item, TreeItem* parent, bool display) override;
    TreeItemHandle RemoveItem(TreeItem* item, bool display) override;
    bool HasItem(const TreeItem* item) const override;
    bool IsDescendantOf(const TreeItem* item, const TreeItem* ancestor) const override;
    void SortItem(TreeItem*, bool) override {}
    bool MoveItem(TreeItem* item, TreeItem* parent, bool display) override;
    TreeItem* FindItem(const void* key, TreeItem* start) const override;
    int32_t CollectItems(const void* key, TreeItemList& out, TreeItem* start) const override;
    int32_t GetChildren(const TreeItem* item, TreeItemList& out) const override;
    int32_t GetDescendants(const TreeItem* item, TreeItemList& out) const override;
    int32_t GetAttributes(const TreeItem* item, TreeItemList& out) const override;
    const TreeItemList& GetSelection(TreeItem*& focus) const override {
        focus = m_focusItem;
        return m_selection;
    }
    void SetSelection(TreeItem* item, bool add) override;
    void ClearSelection(TreeItem* item, bool hierarchical) override;
    void EmptySelection() override;
    void SelectionChanged(TreeItem* item, bool add) override;
    bool ForEachItem(ItemFunction function, void* data) override;
    bool UpdateItem(TreeItem* item) override;
    bool ShowItem(TreeItem* item, bool check, bool display) override;
    void OpenItem(TreeItem* item, bool recursive) override;
    void CloseItem(TreeItem* item, bool recursive) override;
    bool AddAttribute(TreeItem* item, TreeItem* parent, bool display) override;
    TreeItemHandle RemoveAttribute(TreeItem* item, bool display) override;
    void ExpandItem(TreeItem* item, bool all) override;
    void MinimizeItem(TreeItem* item) override;

    // ---- Fields -----------------------------------------------------------------------------
    const TreeItemList& GetRoots() const { return m_topLevel; }
    const std::vector<Row>& GetRows() const { return m_rows; }
    bool IsLaidOut() const { return m_laidOut; }
    int32_t GetColumnWidth() const { return m_columnWidth; }
    int32_t GetRowHeight() const { return m_rowHeight; }
    int32_t GetLineHeight() const { return m_lineHeight; }
    int32_t GetWidestExtent() const { return m_widestExtent; }
    int32_t GetFocusRow() const { return m_focusRow; }
    TreeItem* GetFocusItem() const { return m_focusItem; }
    int32_t GetFirstVisibleRow() const { return m_firstVisibleRow; }
    int32_t GetLastVisibleRow() const { return m_lastVisibleRow; }
    int32_t GetHoverRow() const { return m_hoverRow; }
    bool IsHoverOpenPending() const { return m_hoverOpenPending; }
    uint32_t GetHoverTimer() const { return m_hoverTimer; }

protected:
    int32_t GetRowCount() const override { return int32_t(m_rows.size()); }
    int32_t GetRowPitch() const override { return m_rowHeight; }
    bool IsRowSelected(int32_t row) const override {
        return m_rows[size_t(row)].item->IsSelected();
    }

private:
    // A press on a children (attributes false) or attributes sign; false when the point
    // misses the sign or the item has nothing to show there.
    bool HitsSign(const Row& row, int32_t localX, bool attributes) const;
    // Opens or closes (children) or expands or minimizes (attributes); true when the model
    // did it recursively (alt), which redraws by itself.
    bool ToggleSign(TreeItem* item, bool attributes, bool alt);
    void AfterDirectChange();
    void CancelHoverOpen();
    bool StartHoverOpen(int32_t row);

    void SelectFocusRow();
    bool ToggleFocusRow(bool open);
    int32_t RowOf(const TreeItem* item) const;

    TreeItemList m_topLevel;
    TreeItemList m_selection;
    TreeItem* m_focusItem = nullptr;
    int32_t m_topLevelCount = 0;
    bool m_laidOut = false;
    int32_t m_lineHeight = 0;
    int32_t m_descender = 0;
    int32_t m_widestExtent = 0;
    int32_t m_nodeWidth = 12;
    int32_t m_nodeHeight = 12;
    int32_t m_iconWidth = 12;
    int32_t m_iconHeight = 12;
    int32_t m_horizontalSpacing = 16;
    int32_t m_verticalSpacing = 0;
    int32_t m_columnWidth = 0;
    int32_t m_rowHeight = 0;
    bool m_iconsAllowed = true;
    std::vector<Row> m_rows;
    int32_t m_focusRow = -1;
    bool m_userSelection = false;
    int32_t m_firstVisibleRow = 0;
    int32_t m_lastVisibleRow = 0;
    int32_t m_hoverRow = -1;
    bool m_hoverOpenPending = false;
    uint32_t m_hoverTimer = 0;
};

}  // namespace QOR
