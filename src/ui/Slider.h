// Slider: a control whose value lies between two bounds, valueA at the start (left or top)
// and valueB at the end (valueB may be the smaller), continuous or whole-numbered, lying
// horizontally or vertically. Dragging the bar or pressing on the groove (the place) beside
// it changes the value and sends the command with part PART_SLIDER; SetValue and Setup
// never send it. Bounds that are equal, or an integer range shorter than one unit, give a
// slider that stays at position 0 and moves nothing.
//
// Stream factory "Slider" creates nothing. Script class QOR.Slider: SliderScript.cpp.
#pragma once

#include "ui/Control.h"

namespace QOR {

class Slider : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Slider)

public:
    static constexpr int32_t DEFAULT_BAR_LENGTH = 12;
    static constexpr int32_t DEFAULT_PLACE_THICKNESS = 2;

    Slider(RenderWindow* window, const std::string& title, const Rectangle& rect,
           const ColorRGBA& color, int32_t command);
    ~Slider() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void OnDeactivate() override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void Fit(const Rectangle& parentRect) override;
    void Draw(const Rectangle& clip) override;
    // VP_BAR: the bar length, VP_PLACE: the groove's thickness; effective at the next Fit.
    void SetSize(int32_t part, int32_t size) override;

    // Bounds, mode and orientation; the value becomes valueA. Sends nothing.
    void Setup(float valueA, float valueB, bool integer, bool vertical);
    // Ignored outside [valueA, valueB]. Sends nothing.
    void SetValue(float value);
    // The value; the answer is the integer flag.
    bool GetValue(float& value) const;
    float GetValueA() const { return m_valueA; }
    float GetValueB() const { return m_valueB; }
    bool IsInteger() const { return m_integer; }
    bool IsVertical() const { return m_vertical; }
    float GetPosition() const { return m_position; }
    // In the frame of the view's own rectangle.
    const Rectangle& GetBarRect() const { return m_barRect; }
    const Rectangle& GetPlaceRect() const { return m_placeRect; }
    bool IsPressed() const { return m_pressed; }

    // Clamps the position, snaps it to a whole value in integer mode and moves the bar;
    // false when nothing changed. step: half a unit's length in pixels after an integer
    // change, else 0.
    bool ApplyPosition(int32_t& step);

private:
    // The place and bar rectangles from the view's rectangle, sizes and position.
    void Layout();
    // The extent along the slider that the bar can travel (never negative).
    int32_t Travel() const;

    float m_valueA = 0.0f, m_valueB = 1.0f;
    float m_value = 0.0f;
    float m_position = 0.0f;
    float m_lastPosition = 0.0f;
    bool m_positionApplied = false;
    bool m_integer = false;
    int32_t m_barLength = DEFAULT_BAR_LENGTH;
    int32_t m_placeThickness = DEFAULT_PLACE_THICKNESS;
    bool m_vertical = false;
    Rectangle m_placeRect, m_barRect;
    Rectangle m_windowPlaceRect, m_windowBarRect;
    bool m_hoverBar = false, m_hoverPlace = false, m_pressed = false;
    int32_t m_dragAnchor = -1;
    float m_lastInteger = -1.0f;
};

}  // namespace QOR
