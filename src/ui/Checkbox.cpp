/*
 * Keeps a checked flag and maps it, with the enabled state and the pointer's position, to one of
 * six view states. A mouse release inside or an activation key flips the flag, shows the hover
 * look and sends the command. SetChecked and Activate change the flag without sending one. Enable,
 * Disable and OnDeactivate pass the current flag back to SetChecked just to refresh the look.
 */
#include "ui/Checkbox.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/ControlKeys.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Checkbox, "QOR.Checkbox", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Checkbox)
QOR_REGISTER_FACTORY(Checkbox)

Checkbox::Checkbox(RenderWindow* window, const std::string& title, const Rectangle& rect,
                   const ColorRGBA& color, int32_t command)
    : Control(window, title, rect, color, command, true) {}

Checkbox::~Checkbox() = default;

std::unique_ptr<StringTree> Checkbox::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

// VS_DOWN doubles as the checked look at rest: checked gives VS_DOWN when enabled and
// VS_CHECK_DISABLED when not.
int32_t Checkbox::RestingState() const {
    Checkbox& self = const_cast<Checkbox&>(*this);
    if (self.IsEnabled()) return m_checked ? Style::VS_DOWN : Style::VS_DEFAULT;
    return m_checked ? Style::VS_CHECK_DISABLED : Style::VS_DISABLED;
}

int32_t Checkbox::HoverState() const { return m_checked ? Style::VS_CHECK_HOVER : Style::VS_HOVER; }

void Checkbox::SetChecked(bool checked) {
    m_checked = checked;
    SetViewState(RestingState());
}

void Checkbox::Enable() {
    // The base call comes first because SetChecked picks the look from IsEnabled.
    Control::Enable();
    SetChecked(m_checked);
}

void Checkbox::Disable() {
    Control::Disable();
    SetChecked(m_checked);
}

// False means the box is disabled and nothing changed.
bool Checkbox::Activate() {
    if (!IsEnabled()) return false;
    SetChecked(!m_checked);
    return true;
}

void Checkbox::OnDeactivate() {
    SetChecked(m_checked);
    View::OnDeactivate();
}

bool Checkbox::OnKeyDown(int32_t key, int32_t x, int32_t y) {
    if (!TakeKeyActivation(*this, key, m_pressed)) return EventHandler::OnKeyDown(key, x, y);
    m_checked = !m_checked;
    SetViewState(HoverState());
    SendCommand(PART_CHECKBOX, -1);
    return true;
}

bool Checkbox::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) {
    const bool outside = !ContainsWindowPoint(x, y);
    if (!WantsClick(button, state, outside)) return false;
    if (!IsEnabled() || button != MOUSE_LEFT_BUTTON) return true;
    if (state == MOUSE_DOWN) {
        if (RenderWindow* window = GetWindow()) window->SetTrackView(this);
        // The press changes neither flag nor look; the flip waits for the release, so dragging off
        // the box cancels it.
        m_pressed = true;
    } else if (state == MOUSE_UP && m_pressed) {
        m_pressed = false;
        if (outside) {
            SetChecked(m_checked);
        } else {
            // Flipped before the next two calls, so the look and whoever receives the command both
            // see the new value.
            m_checked = !m_checked;
            SetViewState(HoverState());
            SendCommand(PART_CHECKBOX, -1);
        }
    }
    return true;
}

bool Checkbox::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    const bool inside = ContainsWindowPoint(x, y);
    if (!inside && !m_pressed) return false;
    if (IsEnabled() && m_pressed) {
        // While held, the look shows whether a release at this point would count.
        SetViewState(inside ? HoverState() : RestingState());
        return true;
    }
    if (IsEnabled()) SetViewState(HoverState());
    if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
    return true;
}

void Checkbox::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    // The window rectangle has to be computed before it is read below; if that fails or the clip
    // area is not dirty, nothing is drawn.
    if (!ComputeWindowRect(clip, rectDirty) || !IsDirty(clip, true)) return;
    ClearWholeDirty();
    const Rectangle windowRect = GetWindowRect();
    // The background goes first, as the style is drawn over it.
    FillRect(windowRect, GetBackgroundColor(), false);
    DrawStyle(LocalRectToWindow(GetRect(), false), windowRect, CURRENT_STATE);
}

}  // namespace QOR
