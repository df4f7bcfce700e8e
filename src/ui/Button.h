// Button: a control with a caption that sends its command (part PART_BUTTON) when it is
// clicked (pressed and released on it), optionally on a double click as well, or when space
// or Enter is typed while it is the window's active view. Its look is the style's face of
// VS_DEFAULT at rest, VS_HOVER under the pointer, VS_DOWN while held and VS_DISABLED; the
// caption is drawn as a label's, centred where the button has no style.
//
// Stream factory "Button" creates nothing. Script class QOR.Button: ButtonScript.cpp.
#pragma once

#include <string>

#include "ui/Control.h"
#include "ui/MeasuredCaption.h"

namespace QOR {

class Button : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Button)

public:
    // fireOnDoubleClick: the double-click event sends the command too; doubleClickOnly: a
    // single press and release sends nothing.
    Button(RenderWindow* window, const std::string& title, const Rectangle& rect,
           const ColorRGBA& color, int32_t command, bool fireOnDoubleClick, bool doubleClickOnly);
    ~Button() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void OnDeactivate() override;
    bool OnKeyDown(int32_t key, int32_t x, int32_t y) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void Draw(const Rectangle& clip) override;

    const std::string& GetText() const { return m_text; }
    bool IsPressed() const { return m_pressed; }

private:
    std::string m_text;
    bool m_pressed = false;
    bool m_fireOnDoubleClick;
    bool m_doubleClickOnly;
    MeasuredCaption m_caption;
};

}  // namespace QOR
