// KTime: the toolkit's time, an exact signed 64-bit count of ticks, 46,186,158,000 to the
// second, so that every frame rate in use has a whole number of ticks per frame. Animation
// keys, take spans, property values of the Time data type and every time field of the file
// formats pass through it. Around it: the named time modes (frame rates), conversions
// between ticks and hours, minutes, seconds, frames and fields (drop-frame time code
// included), the time texts, and the file codes and frame-rate texts of the modes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QOR::Fbx {

class KTime {
public:
    // Time modes; the rate argument of the operations below matters only for eCUSTOM.
    enum ETimeMode {
        eDEFAULT_MODE = 0,  // the default mode, eFRAMES30
        eFRAMES120 = 1,
        eFRAMES100 = 2,
        eFRAMES60 = 3,
        eFRAMES50 = 4,
        eFRAMES48 = 5,
        eFRAMES30 = 6,
        eFRAMES30_DROP = 7,
        eNTSC_DROP_FRAME = 8,
        eNTSC_FULL_FRAME = 9,
        ePAL = 10,
        eCINEMA = 11,
        eFRAMES1000 = 12,
        eCINEMA_ND = 13,
        eCUSTOM = 14,
        eTIME_MODE_COUNT = 15
    };
    // Forms of the time texts.
    enum ETimeFormat {
        eTIME_CODE = 0,
        eFRAME_COUNT = 1,
        eDEFAULT_FORMAT = 2
    };

    static constexpr int64_t ONE_SECOND = 46186158000LL;
    static constexpr int64_t INFINITE = INT64_MAX;
    static constexpr int64_t MINUS_INFINITE = INT64_MIN;

    constexpr KTime() = default;
    constexpr explicit KTime(int64_t ticks) : mTicks(ticks) {}

    void Set(int64_t ticks) { mTicks = ticks; }
    int64_t Get() const { return mTicks; }
    bool IsInfinite() const { return mTicks == INFINITE; }
    // The two smallest counts both read as minus infinite.
    bool IsMinusInfinite() const { return mTicks <= INT64_MIN + 1; }

    double GetSecondDouble() const;
    // Truncated toward zero; NaN and seconds beyond the range give the most negative count.
    void SetSecondDouble(double seconds);

    // Unknown modes leave the time unchanged.
    void SetTime(int hours, int minutes, int seconds, int frames = 0, int fields = 0,
                 int mode = eDEFAULT_MODE, double rate = 0.0);
    // As above, then a residual in hundredths of a frame: adds ceil(ticks of residual frames
    // / 100).
    void SetTime(int hours, int minutes, int seconds, int frames, int fields, int residual,
                 int mode, double rate);
    // False for an unknown mode.
    bool GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                 int mode = eDEFAULT_MODE, double rate = 0.0) const;
    // The frame of the time code, or with cumulative the whole frames since 0; 0 for an
    // unknown mode.
    int64_t GetFrame(bool cumulative = false, int mode = eDEFAULT_MODE, double rate = 0.0) const;
    int GetFrameResidual(int mode = eDEFAULT_MODE, double rate = 0.0) const;

    // Writes the text of kind 1 to 6 into buffer (size bytes, always terminated); returns
    // buffer. 40 bytes hold every text.
    char* GetTimeString(char* buffer, size_t size, int kind = 5, int mode = eDEFAULT_MODE,
                        int format = eDEFAULT_FORMAT, double rate = 0.0) const;
    // Empty texts and texts of more than 18 characters change nothing.
    void SetTimeString(const char* text, int mode = eDEFAULT_MODE, int format = eDEFAULT_FORMAT,
                       double rate = 0.0);

    // Ticks of one frame of the mode: eCUSTOM takes 1000 / rate x 46,186,158 when rate is
    // given and the custom frame rate's otherwise; 0 for an unknown mode.
    static int64_t GetOneFrameValue(int mode, double rate = 0.0);

    static int GetDefaultTimeMode() { return eFRAMES30; }
    // The toolkit-wide time mode and time format, which no operation changes.
    static int GetGlobalTimeMode() { return GetDefaultTimeMode(); }
    static int GetGlobalTimeFormat() { return eFRAME_COUNT; }
    static int ConvertTimeModeFromFile(int fileCode);
    static int GetFileTimeModeCode(int mode);
    static const char* GetFrameRateString(int mode);
    // Matches a frame-rate text or display name; otherwise sets the custom frame rate from
    // the text and answers eCUSTOM.
    static int ConvertFrameRateToTimeMode(const char* text);
    // Accepted when rate >= 1 and one frame is a whole number of ticks.
    static bool SetCustomFrameRate(double rate);
    static double GetCustomFrameRate();

    KTime operator+(const KTime& other) const {
        return KTime(int64_t(uint64_t(mTicks) + uint64_t(other.mTicks)));
    }
    KTime operator-(const KTime& other) const {
        return KTime(int64_t(uint64_t(mTicks) - uint64_t(other.mTicks)));
    }
    KTime& operator+=(const KTime& other) { return *this = *this + other; }
    KTime& operator-=(const KTime& other) { return *this = *this - other; }
    KTime operator*(int factor) const {
        return KTime(int64_t(uint64_t(mTicks) * uint64_t(int64_t(factor))));
    }
    KTime operator*(const KTime& other) const {
        return KTime(int64_t(uint64_t(mTicks) * uint64_t(other.mTicks)));
    }
    // Truncating; a zero divisor gives 0.
    KTime operator/(const KTime& other) const;
    bool operator==(const KTime& other) const { return mTicks == other.mTicks; }
    bool operator!=(const KTime& other) const { return mTicks != other.mTicks; }
    bool operator<(const KTime& other) const { return mTicks < other.mTicks; }
    bool operator<=(const KTime& other) const { return mTicks <= other.mTicks; }
    bool operator>(const KTime& other) const { return mTicks > other.mTicks; }
    bool operator>=(const KTime& other) const { return mTicks >= other.mTicks; }
    // The most negative count gives the largest positive one.
    KTime Abs() const;
    static KTime Min(const KTime& a, const KTime& b) { return a < b ? a : b; }
    static KTime Max(const KTime& a, const KTime& b) { return a > b ? a : b; }
    // Euclid's algorithm by remainders.
    static int64_t GreatestCommonDivisor(int64_t a, int64_t b);

private:
    int64_t mTicks = 0;
};

}  // namespace QOR::Fbx
