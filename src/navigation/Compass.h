// Compass: a control that shows one number on a horizontal tape: a graduated scale scrolls
// under a fixed needle in the middle, labels sit under the graduations and the value at the
// needle is printed in a box at the bottom. Dragging pans the tape (zooms it with CTRL), the
// wheel and the "+"/"-" keys zoom, digits type a value, the arrows step. Coloured marks can
// be dragged, merged onto each other and visited with Home, End and the page keys. Every
// change of the value sends the command with part PART_COMPASS.
//
// Stream factory "Compass" creates nothing. Script class QOR.Compass: CompassScript.cpp (not
// registered by the application).
#pragma once

#include <map>
#include <string>

#include "navigation/CompassMark.h"
#include "ui/Control.h"

namespace QOR {

class Compass : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Compass)

public:
    static constexpr int32_t MIN_SPACING = 50;
    static constexpr int32_t MAX_SPACING = 200;
    static constexpr int32_t METRIC_COUNT = 8;
    // Seconds within which typed characters continue one entry.
    static constexpr double TYPING_SECONDS = 1.5;
    static constexpr float AUTO_SCROLL_MS = 40.0f;
    static constexpr float MARK_EDIT_MS = 1500.0f;
    // View states of the tape segment, needle, value box, marks and font.
    static constexpr int32_t VS_SEGMENT = 44;
    static constexpr int32_t VS_NEEDLE = 45;
    static constexpr int32_t VS_VALUE_BOX = 46;
    static constexpr int32_t VS_MARK = 47;
    static constexpr int32_t VS_FONT = 48;

    using MarkMap = std::map<float, CompassMark>;

    Compass(RenderWindow* window, const std::string& title, const Rectangle& rect,
            const ColorRGBA& color, int32_t command);
    ~Compass() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void OnDeactivate() override;
    void OnTimerEvent(double elapsedMilliseconds, uint32_t timerId) override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool OnMouseWheel(int32_t direction, int32_t amount, int32_t x, int32_t y,
                      int32_t modifiers) override;
    void Draw(const Rectangle& clip) override;
    // Kinds 0, 4, 5, 6 and 7 set the tape height, needle width and height, mark width and
    // height; others are ignored.
    void SetSize(int32_t kind, int32_t value) override;

    // ---- The compass's own virtual operations, in their order ---------------------------
    // Sends the command (PART_COMPASS, own id) and requests a redraw; the flag is unused.
    virtual void OnValueChanged(bool flag);
    virtual void OnMarkDragging();
    // Inserts the mark under its value.
    virtual void OnMarkMoved(float oldKey, const CompassMark& mark);
    // Removes the existing mark and inserts the mark under its value.
    virtual void OnMarkReplaced(float oldKey, const CompassMark& existing, const CompassMark& mark);

    // Stores the spacing, folding it into 50..200 by changing the exponent; true when the
    // scale changed. The value at the needle stays.
    bool NormalizeZoom(int32_t spacing);

    float GetPosition() const { return m_position; }
    void SetPosition(float position) { m_position = position; }
    float GetValue() const { return m_position * m_scale; }
    int32_t GetSpacing() const { return m_spacing; }
    int32_t GetExponent() const { return m_exponent; }
    float GetScale() const { return m_scale; }
    bool IsSnapping() const { return m_snapping; }
    void SetWarp(bool warp) { m_warp = warp; }
    void SetNotifyOnAutoScroll(bool notify) { m_notifyOnAutoScroll = notify; }
    int32_t GetMetric(int32_t kind) const { return m_metrics[kind]; }
    bool IsTracking() const { return m_tracking; }
    bool IsMarkEditing() const { return m_markEdit; }
    const std::string& GetTypedText() const { return m_typed; }

    // The marks, by key; owners fill them.
    MarkMap& GetMarks() { return m_marks; }
    const MarkMap& GetMarks() const { return m_marks; }
    void SetKeyMapping(float factor, float keyOffset, float valueOffset);
    void SetRange(float low, float high);
    void SetMarkSpan(float low, float high);
    bool HasHoveredMark() const { return m_hovered; }
    float GetHoveredKey() const { return m_hoveredKey; }
    bool IsMergePreview() const { return m_mergePreview; }
    const ColorRGBA& GetMergeColor() const { return m_mergeColor; }
    const std::map<int32_t, float>& GetVisibleMarks() const { return m_visibleMarks; }

    float KeyToValue(float key) const;
    float ValueToKey(float value) const;
    // Window column of a displayed value.
    int32_t ValueToColumn(float value) const;

    void SetDraggedMarkValue(float value);
    void CommitDraggedMark();
    void EndMarkEdit();

private:
    void EndTyping();
    void ApplyTyped(float value);
    void MoveToKey(float key);
    void PageTo(bool up);
    void StartTracking();
    void SetAutoScroll(int32_t& speed, uint32_t& timer, int32_t newSpeed);
    CompassMark* HoveredMark();
    // The format of the labels: decimals as the scale asks, plus extra.
    std::string Format(float value, int32_t extra) const;
    int32_t LabelDecimals() const;
    bool ModifierHeld(int32_t bit) const;
    bool IsSpecial(int32_t key) const;

    float m_position = 0.0f;
    int32_t m_spacing = 100;
    int32_t m_exponent = 1;
    float m_scale = 1.0f;
    bool m_snapping = true;
    bool m_warp = true;
    bool m_notifyOnAutoScroll = true;
    ColorRGBA m_labelColor{1, 1, 1, 1};
    int32_t m_metrics[METRIC_COUNT] = {10, 0, 0, 0, 9, 5, 2, 16};
    MarkMap m_marks;
    float m_spanLow = 0.0f, m_spanHigh = 0.0f;
    float m_keyFactor = 1.0f, m_keyOffset = 0.0f, m_valueOffset = 0.0f;
    float m_rangeLow = 0.0f, m_rangeHigh = 0.0f;
    std::string m_typed;
    double m_lastKeyTime = 0.0;
    bool m_typing = false, m_hasDecimal = false;
    bool m_tracking = false, m_zoomDrag = false;
    int32_t m_pressX = 0, m_pressY = 0, m_refX = 0, m_refY = 0;
    int32_t m_baseSpacing = 100;
    float m_basePosition = 0.0f;
    bool m_hovered = false;
    float m_hoveredKey = 0.0f;
    bool m_mergePreview = false;
    ColorRGBA m_mergeColor;
    int32_t m_scrollSpeed = 0, m_zoomSpeed = 0;
    uint32_t m_scrollTimer = 0, m_zoomTimer = 0;
    bool m_markEdit = false;
    uint32_t m_editTimer = 0;
    std::map<int32_t, float> m_visibleMarks;  // left column to key
};

}  // namespace QOR
