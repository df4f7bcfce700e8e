// Control: the base of every widget (buttons, check boxes, sliders, labels, text boxes,
// popup menus, icon bars and the 3D view's own widgets). A view with a command id, an
// enabled flag and an optional message sink: SendCommand hands the command, tagged with a
// part code that tells the kind of control, to the window (which posts it to itself) and at
// once to the sink. Enabling and disabling switch the view state between VS_DEFAULT and
// VS_DISABLED, so the style draws the disabled look.
//
// The sink is not owned: its owner replaces it (SetMessageSink) or keeps it alive while the
// control can send. Stream factory "Control" creates nothing. Script class QOR.Control:
// ControlScript.cpp.
#pragma once

#include <cstdint>

#include "ui/View.h"

namespace QOR {

class Control : public View {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Control)

public:
    // Part codes: the first argument of SendCommand.
    enum PartCode : int32_t {
        PART_BUTTON = 0,
        PART_CHECKBOX = 1,
        PART_SLIDER = 2,
        PART_TEXTBOX = 3,
        PART_POPUPMENU = 4,
        PART_ICONBAR = 5,
        PART_LABEL = 6,
        PART_NAVIGATORBOX = 7,
        PART_COMPASS = 8
    };

    // The view state stays VS_DEFAULT even when the control starts disabled.
    Control(RenderWindow* window, const std::string& title, const Rectangle& rect,
            const ColorRGBA& color, int32_t command, bool enabled);
    ~Control() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    bool AcceptsDrag(DragItem* item) override;

    // ---- The control's virtual operations, in their order -------------------------------
    // Enabled; a state other than VS_DEFAULT becomes VS_DEFAULT with a display request.
    virtual void Enable();
    // Disabled; a state other than VS_DISABLED becomes VS_DISABLED with a display request.
    virtual void Disable();
    virtual bool IsEnabled();
    // A negative command stands for the control's own. The window gets it, then the sink
    // (unless the sink is the window).
    virtual void SendCommand(int32_t part, int32_t command);
    // Performs the control's action; here, whether it is enabled.
    virtual bool Activate();
    virtual void SetUserValue(int32_t value);
    virtual int32_t GetUserValue();

    // Stores the state and requests a display when it changed.
    void SetViewState(int32_t state);
    int32_t GetViewState() const { return GetViewStateValue(); }
    int32_t GetCommand() const { return m_commandId; }
    void SetCommand(int32_t command) { m_commandId = command; }
    EventHandler* GetMessageSink() const { return m_messageSink; }
    void SetMessageSink(EventHandler* sink) { m_messageSink = sink; }

private:
    int32_t m_commandId;
    bool m_enabled;
    EventHandler* m_messageSink = nullptr;  // not counted
    int32_t m_userValue = 0;
};

}  // namespace QOR
