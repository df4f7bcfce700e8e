// The keyboard activation that buttons and check boxes share: space or Enter typed while the
// control is enabled and the window's active view (which it becomes under the pointer).
#pragma once

#include <cstdint>

namespace QOR {

class Control;

// True when the key activates the control; a press in progress then ends: pressed is
// cleared and, when the control tracks the mouse, the tracking.
bool TakeKeyActivation(Control& control, int32_t key, bool& pressed);

}  // namespace QOR
