// Checkbox: a control with a checked flag and no text of its own (a label beside it carries
// the caption). Its whole look is the style drawn for a state that encodes the flag, the
// enabled flag and hovering: at rest VS_DEFAULT / VS_DOWN (unchecked / checked) or
// VS_DISABLED / VS_CHECK_DISABLED, under the pointer VS_HOVER / VS_CHECK_HOVER. A click
// (press and release on it), or space or Enter while it is the window's active view,
// toggles the flag and sends the command with part PART_CHECKBOX.
//
// Stream factory "Checkbox" creates nothing. Script class QOR.Checkbox: CheckboxScript.cpp.
#pragma once

#include "ui/Control.h"

namespace QOR {

class Checkbox : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Checkbox)

public:
    Checkbox(RenderWindow* window, const std::string& title, const Rectangle& rect,
             const ColorRGBA& color, int32_t command);
    ~Checkbox() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void OnDeactivate() override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void Draw(const Rectangle& clip) override;
    void Enable() override;
    void Disable() override;
    // Toggles an enabled box into its resting state; sends nothing.
    bool Activate() override;

    // Stores the flag and takes the resting state; sends nothing.
    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }
    bool IsPressed() const { return m_pressed; }

private:
    int32_t RestingState() const;
    int32_t HoverState() const;

    bool m_pressed = false;
    bool m_checked = false;
};

}  // namespace QOR
