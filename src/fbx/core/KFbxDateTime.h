// KFbxDateTime: a date and time of day, the value of the DateTime data type. Valid when the
// month is 1 to 12, the day 1 to 31 (not compared with the month's length), the hour 0 to
// 23, minutes and seconds 0 to 59 and the millisecond 0 to 999; the year may be any value.
// Its text form is "dd/mm/yyyy hh:mm:ss.mmm".
#pragma once

#include <cstdint>

namespace QOR::Fbx {

class KString;

class KFbxDateTime {
public:
    KFbxDateTime() = default;
    KFbxDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond);

    bool IsValid() const;
    // "" when the date is not valid.
    void ToString(KString& out) const;
    // Reads the text form; stores all seven fields only when all were read and the result is
    // valid, otherwise answers false and changes nothing.
    bool FromString(const char* text);
    bool operator==(const KFbxDateTime& other) const;
    bool operator!=(const KFbxDateTime& other) const { return !(*this == other); }

    int16_t mMillisecond = 0;
    int16_t mYear = 0;
    int8_t mMonth = 0;
    int8_t mDay = 0;
    int8_t mHour = 0;
    int8_t mMinute = 0;
    int8_t mSecond = 0;
};

}  // namespace QOR::Fbx
