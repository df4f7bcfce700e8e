/*
 * Decides whether a typed key fires a control, and on a yes ends the mouse press it had begun.
 */
#include "ui/ControlKeys.h"

#include "platform/KeyCodes.h"
#include "ui/Control.h"
#include "ui/RenderWindow.h"

namespace QOR {

using namespace Platform;

bool TakeKeyActivation(Control& control, int32_t key, bool& pressed) {
    RenderWindow* window = control.GetWindow();
    if ((key != KEY_SPACE && key != KEY_ENTER) || !control.IsEnabled() || !window ||
        window->GetActiveView() != &control) {
        return false;
    }
    if (pressed) {
        pressed = false;
        // Tracking is given up only when this control holds it, so another view's stays.
        if (window->GetTrackView() == &control) window->SetTrackView(nullptr);
    }
    return true;
}

}  // namespace QOR
