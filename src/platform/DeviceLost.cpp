/*
 * Keeps one process-wide atomic flag, so that threads can set and read it without a lock.
 */
#include "platform/DeviceLost.h"

#include <atomic>

namespace QOR::Platform {

namespace {

std::atomic<bool> g_deviceLost{false};

}  // namespace

void SetDeviceLost(bool lost) { g_deviceLost.store(lost); }

bool IsDeviceLost() { return g_deviceLost.load(); }

}  // namespace QOR::Platform
