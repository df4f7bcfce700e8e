/*
 * Splits a moment of the system clock into local calendar fields, leaving every field 0 when the
 * platform cannot convert it.
 */
#include "fbx/core/KFbxTimeStamp.h"

#include <ctime>

namespace QOR::Fbx {

void KFbxTimeStamp::Clear() {
    mYear = mMonth = mDay = mHour = mMinute = mSecond = mMillisecond = 0;
}

void KFbxTimeStamp::SetToNow() { SetTo(std::chrono::system_clock::now()); }

void KFbxTimeStamp::SetTo(std::chrono::system_clock::time_point moment) {
    const auto since = moment.time_since_epoch();
    const std::time_t seconds =
        std::time_t(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        Clear();
        return;
    }
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    mYear = local.tm_year + 1900;
    mMonth = local.tm_mon + 1;
    mDay = local.tm_mday;
    mHour = local.tm_hour;
    mMinute = local.tm_min;
    mSecond = local.tm_sec;
    // The calendar conversion works in whole seconds, so the milliseconds come from the epoch
    // count itself: 1234567 ms leaves 567.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    mMillisecond = int(millis < 0 ? millis + 1000 : millis);
}

}  // namespace QOR::Fbx
