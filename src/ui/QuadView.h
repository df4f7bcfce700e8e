// QuadView: a view that divides its rectangle into a two-by-two grid of children: A top left,
// B top right, C bottom left, D bottom right. A column divider and a row divider cross in the
// middle; the user drags either with the left button, or both at once where their grab zones
// cross, and either can be pinned to a pixel size of one column or row.
//
// The ratios always stay within 0 to 1: a fixed size on a view of no width or height leaves
// the ratio as it was.
//
// Children enter only through AddChildren; A to D are plain pointers beside the container's
// list, which alone holds the references. Stream factory "QuadView" creates nothing. Script
// class QOR.QuadView: QuadViewScript.cpp.
#pragma once

#include <cstdint>

#include "ui/View.h"

namespace QOR {

class QuadView : public View {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(QuadView)

public:
    static constexpr int32_t CT_SIZE = 1;

    QuadView(RenderWindow* window, const std::string& title, const Rectangle& rect,
             const ColorRGBA& color, float columnRatio, float rowRatio, int32_t thickness,
             int32_t grabHalfWidth);
    ~QuadView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Refuses: children enter through AddChildren.
    bool AddChild(View* child) override;
    // The container's removal; a removed child is forgotten (the cells stay).
    bool RemoveChild(View* child, bool terminate) override;
    using ViewContainer::RemoveChild;
    // The first present of A ... D after null; B after A, C after B, D after C; else null.
    View* GetNextChild(View* child) override;
    bool HasChild(View* child) override;
    View* GetChild(const std::string& title) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool AcceptsDrag(DragItem* item) override;
    // The child's cell, in the quad view's parent's coordinates (D's for any other view).
    Rectangle GetLocalRect(const View* child) const override;
    void Draw(const Rectangle& clip) override;
    // As the view's, recursing only into A ... D.
    void SetNeedsDisplay(bool all, bool keepDirty) override;
    void LayoutChildren() override;

    // A, B, C, D in this order through View::AddChild (null allowed); the first refusal ends
    // it with false, the later pointers unchanged.
    bool AddChildren(View* a, View* b, View* c, View* d);
    // Shows or hides each present child; the cells stay.
    void SetChildrenVisibility(bool a, bool b, bool c, bool d);
    // Pins the left (or right) column's width / the top (or bottom) row's height; 0 unpins.
    // Applied at the next layout.
    void SetFixedWidth(uint32_t pixels, bool left);
    void SetFixedHeight(uint32_t pixels, bool top);

    View* GetView(int32_t index) const { return m_views[index]; }
    const Rectangle& GetCell(int32_t index) const { return m_cells[index]; }
    float GetColumnRatio() const { return m_columnRatio; }
    float GetRowRatio() const { return m_rowRatio; }
    bool IsHoveringColumn() const { return m_hoveringColumn; }
    bool IsHoveringRow() const { return m_hoveringRow; }
    bool IsDraggingColumn() const { return m_draggingColumn; }
    bool IsDraggingRow() const { return m_draggingRow; }
    const Rectangle& GetColumnZone() const { return m_columnZone; }
    const Rectangle& GetRowZone() const { return m_rowZone; }

private:
    void ComputeGrabZones();

    View* m_views[4] = {};
    Rectangle m_cells[4];
    Rectangle m_columnZone;
    Rectangle m_rowZone;
    bool m_columnZoneValid = false;
    bool m_rowZoneValid = false;
    float m_columnRatio;
    float m_rowRatio;
    int32_t m_grabHalfWidth;
    int32_t m_thickness;
    bool m_hoveringColumn = false;
    bool m_hoveringRow = false;
    bool m_draggingColumn = false;
    bool m_draggingRow = false;
    bool m_fixedColumnLeft = true;
    bool m_fixedRowTop = true;
    uint32_t m_fixedWidth = 0;
    uint32_t m_fixedHeight = 0;
};

}  // namespace QOR
