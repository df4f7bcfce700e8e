// ScrollView: a view whose content may be larger than the view. It shows a horizontal bar
// along its bottom edge when the content is wider than the space inside its borders, and a
// vertical bar along its right edge when it is taller; each bar has an arrow at each end, a
// track between them and a thumb on the track. The content scrolls by arrow presses (one
// step), track presses (one page), thumb drags, the arrow, page, home and end keys, the wheel,
// and by holding a dragged item near an edge. Scrolling shifts the frame in which the children
// are placed (GetLocalRect), so children scroll without knowing it.
//
// By default the content is the union of the children's rectangles. Derived views (text, tree
// and list views, palettes) replace ComputeContentBounds, ResetStep, UpdateScrollBars and
// ConsumesContentEvents, draw their own content and handle pointer events on the bare content
// after calling this view's handlers.
//
// Positions are shares of the content size scrolled past, kept within 0 ... 1 - the visible
// fraction; a fraction of 0 or less means that bar is not shown. Part rectangles are in the
// view's parent's coordinates (those of the view's own rectangle).
//
// Stream factory "ScrollView" creates nothing. Script class QOR.ScrollView: ScrollViewScript.cpp.
#pragma once

#include <cstdint>

#include "ui/View.h"

namespace QOR {

class ScrollView : public View {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(ScrollView)

public:
    // The scroll parts (script constants SH_*): 1 to 4 the horizontal bar, 5 to 8 the vertical.
    enum ScrollPart : int32_t {
        SH_NONE = 0,
        SH_LARROW = 1,
        SH_RARROW = 2,
        SH_HBAR = 3,
        SH_HPLACE = 4,
        SH_UARROW = 5,
        SH_DARROW = 6,
        SH_VBAR = 7,
        SH_VPLACE = 8
    };
    // The index of each part in a bar's rectangle tables.
    enum BarPart : int32_t {
        BP_TRACK = 0,
        BP_THUMB = 1,
        BP_FIRST_ARROW = 2,
        BP_SECOND_ARROW = 3
    };

    static constexpr float REPEAT_INTERVAL = 66.6f;  // milliseconds
    static constexpr int32_t REPEAT_DELAY_TICKS = 4;
    static constexpr float DEFAULT_STEP = 0.05f;
    static constexpr int32_t DEFAULT_PART_SIZE = 14;

    ScrollView(RenderWindow* window, const std::string& title, const Rectangle& rect,
               const ColorRGBA& backgroundColor);
    ~ScrollView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    bool OnTerminate() override;
    // Unless an arrow is held: the hovered part's bar is redrawn and forgotten; then the view's.
    void OnDeactivate() override;
    // The repeat tick.
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnDragOver(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    // Auto-scrolls while the item hovers within one part size of an edge with a bar.
    bool OnDragMove(DragItem* item, int32_t x, int32_t y, int32_t modifiers) override;
    void OnDragLeave(DragItem* item) override;
    void OnDragDone(DragItem* item, View* source) override;
    void Fit(const Rectangle& parentRect) override;
    // The same frame for every child: the view's origin inside its borders, shifted by the
    // offsets.
    Rectangle GetLocalRect(const View* child) const override;
    void Draw(const Rectangle& clip) override;
    int32_t GetCursorType() const override;
    // VP_BAR sets the bars' thickness (from the next UpdateScrollBars on).
    void SetSize(int32_t part, int32_t size) override;

    // ---- The scroll view's virtual operations, in their order ------------------------------

    virtual void Fit(const Rectangle& parentRect, bool update);
    // Scrolls so that a child becomes visible (its centre to the middle vertically, its left
    // edge to the middle horizontally); whether a position changed. Nothing is redrawn.
    virtual bool ScrollToView(View* child);
    // The answer to pointer events that neither a bar nor a child took.
    virtual bool ConsumesContentEvents();
    // Whether a shown bar's track contains the whole rectangle (window coordinates).
    virtual bool IsInsideScrollBars(const Rectangle& rect);
    // Decides the bars and recomputes fractions, parts and positions. relayout fits the
    // children beside the bars; keepRelative keeps each thumb's relative place (else the
    // content's pixel offset); recompute measures the content even without children.
    virtual void UpdateScrollBars(bool relayout, bool keepRelative, bool recompute);
    // The content rectangle: the inner area less the shown bars, united with every child.
    virtual void ComputeContentBounds(bool horizontalShown, bool verticalShown);
    virtual void ResetStep();
    // Starts the repeat timer for the hovered part (immediate: without the first delay).
    virtual void StartRepeat(bool immediate);
    virtual void StopRepeat();

    // ---- Positions ---------------------------------------------------------------------------

    // Clamps the position, recomputes the offset and the thumb; unless quiet, redraws and
    // answers false when nothing moved.
    bool ApplyHorizontalPosition(bool quiet);
    bool ApplyVerticalPosition(bool quiet);
    bool SetScrollPosition(float value, bool vertical, bool quiet);

    static bool IsVerticalPart(int32_t part) { return part >= SH_UARROW && part <= SH_VPLACE; }

    // ---- Fields ------------------------------------------------------------------------------

    const Rectangle& GetContentRect() const { return m_contentRect; }
    float GetHorizontalFraction() const { return m_horizontalFraction; }
    float GetVerticalFraction() const { return m_verticalFraction; }
    float GetHorizontalPosition() const { return m_horizontalPosition; }
    float GetVerticalPosition() const { return m_verticalPosition; }
    bool HasHorizontalBar() const { return m_horizontalFraction > 0.0f; }
    bool HasVerticalBar() const { return m_verticalFraction > 0.0f; }
    int32_t GetHorizontalOffset() const { return m_horizontalOffset; }
    int32_t GetVerticalOffset() const { return m_verticalOffset; }
    int32_t GetPartSize() const { return m_partSize; }
    float GetStep() const { return m_step; }
    int32_t GetHoveredPart() const { return m_hoveredPart; }
    bool IsThumbDragging() const { return m_thumbDragging; }
    bool IsArrowPressed() const { return m_arrowPressed; }
    bool IsRepeatActive() const { return m_repeatActive; }
    int32_t GetRepeatPart() const { return m_repeatPart; }
    float GetRepeatStep() const { return m_repeatStep; }
    bool IsDragScrolling() const { return m_dragScrolling; }
    const Rectangle& GetLastContentClip() const { return m_lastContentClip; }
    // A bar's part (BarPart) in the parent's coordinates.
    const Rectangle& GetPartRect(bool vertical, int32_t part) const {
        return vertical ? m_verticalParts[part] : m_horizontalParts[part];
    }

protected:
    void SetStep(float step) { m_step = step; }
    void SetContentRect(const Rectangle& rect) { m_contentRect = rect; }
    void SetLastContentClip(const Rectangle& rect) { m_lastContentClip = rect; }
    // The bar's track in window coordinates, clipped to the window rectangle, invalidated
    // for a redraw unless the whole view is to be redrawn anyway.
    void RedrawBar(bool vertical);
    // The left button held now, the modifier bits held now (KEY_SHIFT 4, KEY_CONTROL 8).
    static bool IsLeftButtonHeld();
    static int32_t HeldModifiers();
    // The identified timer shared with derived views (see the repeat).
    uint32_t& RepeatTimer() { return m_repeatTimer; }

private:
    // The travel of a thumb: the track's length less both arrows.
    int32_t HorizontalTravel() const;
    int32_t VerticalTravel() const;
    void ComputeParts();
    void FitChildren(int32_t width, int32_t height);
    bool MovePosition(bool vertical, float delta);
    void DrawBar(bool vertical, const Rectangle& drawClip, bool barsOnly);
    int32_t PartState(int32_t part) const;

    Rectangle m_contentRect;
    Rectangle m_invalidRect;
    float m_horizontalFraction = -1.0f;
    float m_horizontalPosition = 0.0f;
    float m_verticalFraction = -1.0f;
    float m_verticalPosition = 0.0f;
    float m_lastHorizontalPosition = 0.0f;
    float m_lastVerticalPosition = 0.0f;
    int32_t m_partSize = DEFAULT_PART_SIZE;
    bool m_arrowsShown = true;
    bool m_arrowPressed = false;
    Rectangle m_horizontalParts[4];
    Rectangle m_horizontalWindowParts[4];
    bool m_horizontalVisible[4] = {};
    Rectangle m_verticalParts[4];
    Rectangle m_verticalWindowParts[4];
    bool m_verticalVisible[4] = {};
    int32_t m_hoveredPart = SH_NONE;
    bool m_thumbDragging = false;
    bool m_pageBeforeThumb = false;
    int32_t m_dragAnchor = 0;
    int32_t m_horizontalOffset = 0;
    int32_t m_verticalOffset = 0;
    float m_step = DEFAULT_STEP;
    Rectangle m_lastContentClip;
    bool m_pageClickPending = false;
    bool m_repeatActive = false;
    int32_t m_repeatPart = SH_NONE;
    float m_repeatStep = 0.0f;
    int32_t m_repeatTicks = 0;
    uint32_t m_repeatTimer = 0;
    bool m_dragScrolling = false;
};

}  // namespace QOR
