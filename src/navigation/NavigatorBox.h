// NavigatorBox: a control that shows a picture fitted into its rectangle with a red frame
// over it. The user drags the frame with the left button; the frame stays inside the box and
// every move sends the command with part PART_NAVIGATORBOX. The owner sets the picture
// (SetImage) and the frame's size as a fraction of the box (SetFrameScale).
//
// Stream factory "NavigatorBox" creates nothing. Script class QOR.NavigatorBox:
// NavigatorBoxScript.cpp (not registered by the application).
#pragma once

#include <memory>

#include "object/ObjectPointer.h"
#include "ui/Control.h"
#include "ui/StyleBackground.h"

namespace QOR {

class Image;
class Style;
class StyleBackground;

class NavigatorBox : public Control {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(NavigatorBox)

public:
    static constexpr int32_t FRAME_BORDER = 2;

    NavigatorBox(RenderWindow* window, const std::string& title, const Rectangle& rect,
                 const ColorRGBA& color, int32_t command);
    ~NavigatorBox() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // The view rectangle, and the outer rectangle as well.
    void SetRect(const Rectangle& rect) override;
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    void Draw(const Rectangle& clip) override;

    // Each scale clamped into 0..1; the frame corner stays.
    void SetFrameScale(float sx, float sy);
    // Fits the box to the picture's aspect inside the outer rectangle; none clears it and
    // makes the box square.
    void SetImage(Image* image);

    // Box-local.
    const Rectangle& GetFrame() const { return m_frame; }
    const Rectangle& GetOuterRect() const { return m_outer; }
    bool IsDragging() const { return m_dragging; }
    bool IsHoveringFrame() const { return m_hoverFrame; }
    Style* GetBoxStyle() const { return m_style.get(); }
    StyleBackground* GetBackground() const { return m_background.Get(); }

private:
    // Frame corner to (0, 0), full frame, redraw of the parent.
    void ResetFrame();

    Rectangle m_outer;
    Rectangle m_frame;
    bool m_hoverFrame = false;
    bool m_dragging = false;
    int32_t m_grabX = 0, m_grabY = 0;
    std::unique_ptr<Style> m_style;
    ObjectPointer<StyleBackground> m_background;
};

}  // namespace QOR
