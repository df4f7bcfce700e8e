/*
 * Holds the state that controls share and passes their commands on. Enable and Disable set the
 * flag and then go through SetViewState, which asks for a repaint only on a real change.
 * SendCommand calls its receivers directly, one after the other.
 */
#include "ui/Control.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "ui/RenderWindow.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Control, "QOR.Control", View)
QOR_IMPLEMENT_ABSTRACT_FACTORY(Control)
QOR_REGISTER_FACTORY(Control)

Control::Control(RenderWindow* window, const std::string& title, const Rectangle& rect,
                 const ColorRGBA& color, int32_t command, bool enabled)
    : View(window, title, rect, color), m_commandId(command), m_enabled(enabled) {}

Control::~Control() = default;

std::unique_ptr<StringTree> Control::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(View::SaveStrings(nullptr));
    return tree;
}

bool Control::AcceptsDrag(DragItem*) { return false; }

void Control::Enable() {
    m_enabled = true;
    SetViewState(VS_DEFAULT);
}

void Control::Disable() {
    m_enabled = false;
    SetViewState(VS_DISABLED);
}

bool Control::IsEnabled() { return m_enabled; }

void Control::SendCommand(int32_t part, int32_t command) {
    if (command < 0) command = m_commandId;
    RenderWindow* window = GetWindow();
    if (window) window->OnControlCommand(this, part, command);
    // The sink is read after the window's handler has run, so that handler must not destroy the
    // control. When sink and window are the same object, the command arrives once; without a
    // window the sink still gets it.
    if (m_messageSink && m_messageSink != window) {
        m_messageSink->OnControlCommand(this, part, command);
    }
}

// Asks the virtual IsEnabled, so an override of that decides here too.
bool Control::Activate() { return IsEnabled(); }

void Control::SetUserValue(int32_t value) { m_userValue = value; }

int32_t Control::GetUserValue() { return m_userValue; }

void Control::SetViewState(int32_t state) {
    if (state == GetViewStateValue()) return;
    SetViewStateValue(state);
    RequestDisplay();
}

}  // namespace QOR
