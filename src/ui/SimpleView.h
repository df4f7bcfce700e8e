// SimpleView: the plain panel and container of the toolkit. It paints its background
// colour and its style (always in the default state), holds child views, consumes the
// clicks it wants and the motion inside it, and, with activateOnHover, becomes the window's
// active view when the pointer moves over it and no child takes the motion (so the window
// shows its hint). Scripts make panels with QOR.SimpleView; native code uses it inside
// windows and the 3D view.
//
// Stream factory "SimpleView" creates nothing. Script class: SimpleViewScript.cpp.
#pragma once

#include "ui/View.h"

namespace QOR {

class SimpleView : public View {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SimpleView)

public:
    SimpleView(RenderWindow* window, const std::string& title, const Rectangle& rect,
               const ColorRGBA& color, bool activateOnHover);
    ~SimpleView() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // False when the view does not want it (WantsClick); else the children see it unless
    // the view keeps tracking, and the answer is true.
    bool OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y,
                      int32_t modifiers) override;
    // False outside; else the children, then the hover activation; true.
    bool OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) override;
    bool AcceptsDrag(DragItem* item) override;
    void Draw(const Rectangle& clip) override;

    bool ActivatesOnHover() const { return m_activateOnHover; }

private:
    bool m_activateOnHover;
};

}  // namespace QOR
