// The device-lost mark of the second rendering back end: set while its device is lost and
// until it has been reset. Process-wide and read by the timer thread, which keeps posting
// frame ticks while the mark is set so that the window can retry the reset.
#pragma once

namespace QOR::Platform {

void SetDeviceLost(bool lost);
bool IsDeviceLost();

}  // namespace QOR::Platform
