/*
 * Turns mouse and key events into a command and a view state for drawing. A left press makes the
 * button the window's tracked view and sets m_pressed; motion then switches the look as the
 * pointer leaves and returns, and the release sends the command only inside. Key activation sends
 * the same command without waiting for a release.
 */
#include "ui/Button.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/ControlKeys.h"
#include "ui/Label.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Button, "QOR.Button", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Button)
QOR_REGISTER_FACTORY(Button)

namespace {
constexpr int32_t MOUSE_DOUBLECLICK = 2;
}  // namespace

Button::Button(RenderWindow* window, const std::string& title, const Rectangle& rect,
               const ColorRGBA& color, int32_t command, bool fireOnDoubleClick,
               bool doubleClickOnly)
    : Control(window, title, rect, color, command, true),
      m_text(title),
      m_fireOnDoubleClick(fireOnDoubleClick),
      m_doubleClickOnly(doubleClickOnly) {}

Button::~Button() = default;

std::unique_ptr<StringTree> Button::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

void Button::OnDeactivate() {
    // A disabled button keeps its disabled look.
    if (IsEnabled()) SetViewState(Style::VS_DEFAULT);
    View::OnDeactivate();
}

bool Button::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    if (!TakeKeyActivation(*this, key, m_pressed)) return EventHandler::OnKeyDown(key, x, y);
    SetViewState(Style::VS_HOVER);
    SendCommand(PART_BUTTON, -1);
    return true;
}

bool Button::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) {
    const bool outside = !ContainsWindowPoint(x, y);
    if (!WantsClick(button, state, outside)) return false;
    // Returning true uses up the click without any effect.
    if (!IsEnabled() || button != MOUSE_LEFT_BUTTON) return true;
    if (state == MOUSE_DOWN) {
        if (RenderWindow* window = GetWindow()) window->SetTrackView(this);
        m_pressed = true;
        SetViewState(Style::VS_DOWN);
        return true;
    }
    const bool doubleClick = state == MOUSE_DOUBLECLICK;
    // A release counts only after a press taken here. With doubleClickOnly set, fireOnDoubleClick
    // must be set too, or no mouse action sends the command.
    if ((state == MOUSE_UP && m_pressed) || (doubleClick && m_fireOnDoubleClick)) {
        if (state == MOUSE_UP) m_pressed = false;
        if (outside) {
            SetViewState(Style::VS_DEFAULT);
        } else {
            SetViewState(Style::VS_HOVER);
            if (!m_doubleClickOnly || doubleClick) SendCommand(PART_BUTTON, -1);
        }
    }
    return true;
}

bool Button::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    const bool inside = ContainsWindowPoint(x, y);
    if (!inside && !m_pressed) return false;
    if (IsEnabled() && m_pressed) {
        SetViewState(inside ? Style::VS_DOWN : Style::VS_DEFAULT);
        return true;
    }
    if (IsEnabled()) SetViewState(Style::VS_HOVER);
    // Being the active view is what lets OnDeactivate take the hover look away later.
    if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
    return true;
}

void Button::Draw(const Rectangle& clip) {
    Label::DrawControl(*this, clip, m_text, m_caption, AM_CENTER);
}

}  // namespace QOR
