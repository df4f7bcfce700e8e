// SplitView: a view that divides its rectangle between two children, A and B, side by side
// or (vertical) one above the other, with a gap of a fixed thickness between the cells. The
// user drags the divider by a grab zone around it with the left button; the divider can be
// pinned instead, to a ratio or to a pixel size of one child, and either child can keep its
// pixel size when the split view is fitted to a new rectangle.
//
// The ratio always stays within 0 to 1: where the split length is zero (a new rectangle of
// no width, a fixed pixel size of an empty view, a drag in an empty view), the ratio keeps
// the value it had.
//
// Children enter only through AddChildren; A and B are plain pointers beside the container's
// list, which alone holds the references. Stream factory "SplitView" creates nothing.
// Script class QOR.SplitView: SplitViewScript.cpp.
#pragma once

#include <cstdint>

#include "ui/View.h"

namespace QOR {

class SplitView : public View {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SplitView)

public:
    SplitView(RenderWindow* window, const std::string& title, const Rectangle& rect,
              const ColorRGBA& color, bool vertical, float ratio, bool keepA, bool keepB,
              int32_t thickness, int32_t grabHalfWidth);
    ~SplitView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // Refuses: children enter through AddChildren.
    bool AddChild(View* child) override;
    // The container's removal; a removed A or B is forgotten (the cells stay).
    bool RemoveChild(View* child, bool terminate) override;
    using ViewContainer::RemoveChild;
    // A after null (B when A is null), B after A, null otherwise.
    View* GetNextChild(View* child) override;
    bool HasChild(View* child) override;
    View* GetChild(const std::string& title) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool AcceptsDrag(DragItem* item) override;
    // The keep-size rule, then the view's placement.
    void Fit(const Rectangle& rect) override;
    // A's cell or B's cell, in the split view's parent's coordinates.
    Rectangle GetLocalRect(const View* child) const override;
    void Draw(const Rectangle& clip) override;
    // As the view's, recursing only into A and B.
    void SetNeedsDisplay(bool all, bool keepDirty) override;
    void LayoutChildren() override;

    // A (null allowed) then B, each through View::AddChild; false when A fails (B
    // unchanged) or B fails.
    bool AddChildren(View* a, View* b);
    // Pins the fixed side to a pixel size (0 unpins) / to a ratio (0 unpins).
    void SetFixed(uint32_t pixels, bool sideA);
    void SetFixedRatio(float ratio, bool sideA);
    bool IsFixed() const { return m_fixedRatio > 0.0f || m_fixedPixels != 0; }
    // Exchanges A and B and lays both out again.
    void SwapChildren();

    View* GetViewA() const { return m_viewA; }
    View* GetViewB() const { return m_viewB; }
    const Rectangle& GetCellA() const { return m_cellA; }
    const Rectangle& GetCellB() const { return m_cellB; }
    float GetRatio() const { return m_ratio; }
    bool IsVertical() const { return m_vertical; }
    bool IsDragging() const { return m_dragging; }
    bool IsHovering() const { return m_hovering; }
    const Rectangle& GetGrabZone() const { return m_grabZone; }
    bool IsGrabZoneValid() const { return m_grabZoneValid; }

private:
    // The height when vertical, else the width.
    int32_t GetLength() const;
    void ComputeGrabZone();

    View* m_viewA = nullptr;
    View* m_viewB = nullptr;
    Rectangle m_cellA;
    Rectangle m_cellB;
    Rectangle m_grabZone;
    bool m_grabZoneValid = false;
    float m_ratio;
    bool m_vertical;
    int32_t m_grabHalfWidth;
    int32_t m_thickness;
    bool m_hovering = false;
    bool m_dragging = false;
    bool m_fixedSideA = true;
    bool m_keepA;
    bool m_keepB;
    uint32_t m_fixedPixels = 0;
    float m_fixedRatio = 0.0f;
};

}  // namespace QOR
