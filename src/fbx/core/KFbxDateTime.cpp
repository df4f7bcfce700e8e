/*
 * Converts a date between its seven numeric fields and its text form. One range check serves both
 * directions: an invalid date is written as empty text, and text with an invalid field is refused.
 */
#include "fbx/core/KFbxDateTime.h"

#include <cstdio>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

bool Valid(int day, int month, int hour, int minute, int second, int millisecond) {
    return InRange(month, 1, 12) && InRange(day, 1, 31) && InRange(hour, 0, 23) &&
           InRange(minute, 0, 59) && InRange(second, 0, 59) && InRange(millisecond, 0, 999);
}

}  // namespace

// Narrows the fields without checking them; IsValid judges the stored values afterwards.
KFbxDateTime::KFbxDateTime(int day, int month, int year, int hour, int minute, int second,
                           int millisecond)
    : mMillisecond(int16_t(millisecond)),
      mYear(int16_t(year)),
      mMonth(int8_t(month)),
      mDay(int8_t(day)),
      mHour(int8_t(hour)),
      mMinute(int8_t(minute)),
      mSecond(int8_t(second)) {}

bool KFbxDateTime::IsValid() const {
    return Valid(mDay, mMonth, mHour, mMinute, mSecond, mMillisecond);
}

void KFbxDateTime::ToString(KString& out) const {
    if (!IsValid()) {
        out.Clear();
        return;
    }
    // At most 25 characters are written, with a year such as -32768. Day 5, month 3, year 2010,
    // 9:07:02 and 45 ms give "05/03/2010 09:07:02.045".
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.%03d", mDay, mMonth, mYear,
                  mHour, mMinute, mSecond, mMillisecond);
    out = text;
}

bool KFbxDateTime::FromString(const char* text) {
    if (!text) return false;
    // Read into local ints and checked there, so this date stays unchanged on failure and no value
    // is narrowed before its range is known. Two-digit fields and a four-character year fit the
    // members.
    int day, month, year, hour, minute, second, millisecond;
    // The widths of the written form: "%02d" reads at most two digits, and so on.
    if (std::sscanf(text, "%2d/%2d/%4d %2d:%2d:%2d.%3d", &day, &month, &year, &hour, &minute,
                    &second, &millisecond) != 7 ||
        !Valid(day, month, hour, minute, second, millisecond))
        return false;
    *this = KFbxDateTime(day, month, year, hour, minute, second, millisecond);
    return true;
}

bool KFbxDateTime::operator==(const KFbxDateTime& o) const {
    return mMillisecond == o.mMillisecond && mYear == o.mYear && mMonth == o.mMonth &&
           mDay == o.mDay && mHour == o.mHour && mMinute == o.mMinute && mSecond == o.mSecond;
}

}  // namespace QOR::Fbx
