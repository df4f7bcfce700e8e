// KFbxTimeStamp: a creation time stamp, as FBX headers carry it: year, month (1 to 12), day
// (1 to 31), hour, minute, second and millisecond of the local time.
#pragma once

#include <chrono>

namespace QOR::Fbx {

struct KFbxTimeStamp {
    KFbxTimeStamp() { Clear(); }
    void Clear();
    // The local date and time of the platform now.
    void SetToNow();
    // The local date and time of a moment (what SetToNow reads the clock for).
    void SetTo(std::chrono::system_clock::time_point moment);

    int mYear;
    int mMonth;
    int mDay;
    int mHour;
    int mMinute;
    int mSecond;
    int mMillisecond;
};

}  // namespace QOR::Fbx
