#include "ui/ControlKeys.h"

#include "ui/Control.h"
#include "ui/RenderWindow.h"

namespace QOR {

namespace {
constexpr int32_t KEY_SPACE = 32;
constexpr int32_t KEY_ENTER = 169;
}  // namespace

bool TakeKeyActivation(Control& control, int32_t key, bool& pressed) {
    RenderWindow* window = control.GetWindow();
    if ((key != KEY_SPACE && key != KEY_ENTER) || !control.IsEnabled() || !window ||
        window->GetActiveView() != &control) {
        return false;
    }
    if (pressed) {
        pressed = false;
        if (window->GetTrackView() == &control) window->SetTrackView(nullptr);
    }
    return true;
}

}  // namespace QOR
