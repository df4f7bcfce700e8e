/*
 * Turns a signed tick count into clock fields, frame numbers and text, and back, under a chosen
 * frame rate. The calculations first resolve the default mode, then take the frame length from
 * LENGTHS or, in custom mode, from an explicit rate or the custom row. SetTime and GetTime hold
 * the time-code arithmetic, and the text functions build on them. The mode table is shared by the
 * whole program: SetCustomFrameRate rewrites its last row, which changes how custom mode reads
 * existing times while their ticks stay as they were.
 */
#include "fbx/core/KTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fbx/core/KFbxNumberText.h"

namespace QOR::Fbx {

namespace {

constexpr int64_t SECOND = KTime::ONE_SECOND;
// NTSC lengths: 30 frames of 1,541,078,334 ticks make a time-code second.
constexpr int64_t NTSC_SECOND = 46232350020LL;

// One row of the time-mode table. Only the custom row changes (SetCustomFrameRate).
struct ModeRow {
    double rate;
    const char* rateText;
    const char* displayName;
    int mode;
    int fileCode;
    // Settles which row wins when a file code is shared: 3 stands on both 48 and 30 fps, and
    // reading picks 30.
    bool chosenFromFile;
    int64_t ticksPerFrame;
};

// The custom row's rateText points here, so writing new characters updates the row without
// touching the pointer.
char gCustomRateText[20] = "";

// Lookups search from the top and the first match wins. After a custom rate of 25, the text "25"
// therefore still finds PAL.
ModeRow gModes[] = {
    {1000.0, "1000", "1000 fps", KTime::eFRAMES1000, 11, true, 46186158},
    {120.0, "120", "120 fps", KTime::eFRAMES120, 8, true, 384884650},
    {100.0, "100", "100 fps", KTime::eFRAMES100, 7, true, 461861580},
    {60.0, "60", "60 fps", KTime::eFRAMES60, 6, true, 0},
    {50.0, "50", "50 fps", KTime::eFRAMES50, 5, true, 0},
    {48.0, "48", "48 fps", KTime::eFRAMES48, 3, false, 0},
    {30.0, "30", "30 fps", KTime::eFRAMES30, 3, true, 0},
    {29.97002617, "29.97 drop", "NTSC Drop", KTime::eNTSC_DROP_FRAME, 4, true, 0},
    {29.97002617, "29.97 full", "NTSC Full", KTime::eNTSC_FULL_FRAME, 9, true, 0},
    {25.0, "25", "PAL", KTime::ePAL, 2, true, 0},
    {24.0, "24", "24 fps", KTime::eCINEMA, 1, true, 0},
    {30.0, "30 Drop", "30 Drop", KTime::eFRAMES30_DROP, 10, true, 0},
    {23.976020936, "23.976", "23.976 fps", KTime::eCINEMA_ND, 10, false, 0},
    {12.5, gCustomRateText, "Custom", KTime::eCUSTOM, 10, false, 3694892640LL},
};
// Bound by position: the custom row has to stay at index 13 when rows are added or moved.
ModeRow& gCustomRow = gModes[13];

// Frame and field lengths of the fixed modes, by mode code (fields 0 where a mode has none).
struct Lengths {
    int64_t frame;
    int64_t field;
};
// Indexed directly by mode code, so the row order must follow the codes. Where a mode has fields,
// two make a frame; 23.976 rounds its field up, so two of them exceed the frame by one tick.
constexpr Lengths LENGTHS[] = {
    {0, 0},  // 0: default
    {384884650, 0},
    {461861580, 0},
    {769769300, 0},  // 120, 100, 60
    {923723160, 0},
    {962211625, 0},           // 50, 48
    {1539538600, 769769300},  // 30
    {1539538600, 769769300},  // 30 drop
    {1541078334, 770539167},  // NTSC drop
    {1541078334, 770539167},  // NTSC full
    {1847446320, 923723160},  // PAL
    {1924423250, 0},          // 24
    {46186158, 0},            // 1000
    {1926347917, 963173959},  // 23.976
};

int Resolve(int mode) { return mode == KTime::eDEFAULT_MODE ? KTime::GetDefaultTimeMode() : mode; }

// Wrapping arithmetic: hostile hour counts must not make signed overflow.
inline uint64_t U(int64_t value) { return uint64_t(value); }
inline int64_t S(uint64_t value) { return int64_t(value); }

// Floor division of ticks by a positive length; rest receives ticks - quotient x length,
// which lies in [0, length).
int64_t FloorDivide(int64_t ticks, int64_t length, uint64_t& rest) {
    int64_t quotient = ticks / length;
    // C++ division rounds toward zero. Stepping down makes -1 tick over length 10 give quotient -1
    // and rest 9, so times before zero keep non-negative minutes, seconds and frames.
    if (ticks % length != 0 && ticks < 0) --quotient;
    rest = U(ticks) - U(quotient) * U(length);
    return quotient;
}

// Ticks of a residual in hundredths of a frame, rounded up to whole ticks.
int64_t ResidualTicks(int residual, int64_t frame) {
    const int64_t ticks = S(U(residual) * U(frame));
    // Rounding up lets GetTime, which truncates, read the same hundredth back. At 24 fps a
    // residual of 1 is 19,244,232.5 ticks: 19,244,233 reads as 1, while 19,244,232 would read as
    // 0. Negative values round up by plain truncation.
    return ticks >= 0 ? (ticks + 99) / 100 : ticks / 100;
}

// A hundredths token: reduced to two digits, a single digit counting as tens.
int ReduceHundredths(const char* token) {
    int digits = 0;
    for (const char* p = token; *p; ++p)
        if (*p >= '0' && *p <= '9') ++digits;
    int value = NumberText::ReadInt(token);
    // The digit count tells "5", which gives 50, from "05", which stays 5. Longer values lose
    // their last digits: "123" gives 12.
    if (digits == 1) value *= 10;
    while (value > 99 || value < -99) value /= 10;
    return value;
}

// Next token delimited by ':' or ';' (empty tokens skipped, as strtok does); "" at the end.
const char* NextToken(char*& cursor) {
    while (*cursor == ':' || *cursor == ';') ++cursor;
    if (!*cursor) return "";
    char* token = cursor;
    while (*cursor && *cursor != ':' && *cursor != ';') ++cursor;
    // Ends the token inside the caller's writable buffer and steps past the separator, so
    // successive calls consume the text from left to right.
    if (*cursor) *cursor++ = '\0';
    return token;
}

void Copy(char* buffer, size_t size, const char* text) {
    if (!size) return;
    std::snprintf(buffer, size, "%s", text);
}

}  // namespace

double KTime::GetSecondDouble() const { return double(mTicks) / double(SECOND); }

void KTime::SetSecondDouble(double seconds) {
    const double ticks = std::trunc(seconds * double(SECOND));
    // Converting a double outside the int64_t range is undefined, so the range is tested first.
    // NaN fails both comparisons and, like any value out of range, gives INT64_MIN.
    mTicks = (ticks >= -9223372036854775808.0 && ticks < 9223372036854775808.0) ? int64_t(ticks)
                                                                                : INT64_MIN;
}

int64_t KTime::GetOneFrameValue(int mode, double rate) {
    mode = Resolve(mode);
    if (mode == eCUSTOM) {
        // An explicit rate is truncated to whole ticks, so 25 gives 1,847,446,320. Zero, negative,
        // NaN or extreme rates fall back to the stored custom length, which keeps the custom
        // result at 1 or more.
        if (rate != 0.0) {
            const double ticks = std::trunc(double(SECOND) / rate);
            if (ticks >= 1.0 && ticks < 4611686018427387904.0) return int64_t(ticks);
        }
        return gCustomRow.ticksPerFrame;
    }
    if (mode < 1 || mode > eCINEMA_ND) return 0;
    return LENGTHS[mode].frame;
}

void KTime::SetTime(int hours, int minutes, int seconds, int frames, int fields, int mode,
                    double rate) {
    mode = Resolve(mode);
    const int64_t H = hours, M = minutes, Sec = seconds, F = frames, D = fields;
    // Fields need not be normalised in the modes that use this sum: 90 seconds count as a minute
    // and a half.
    const uint64_t secs = (U(H) * 60 + U(M)) * 60 + U(Sec);
    switch (mode) {
        case eFRAMES120:
        case eFRAMES100:
        case eFRAMES60:
        case eFRAMES50:
        case eFRAMES48:
        case eFRAMES1000:
        case eCUSTOM:
            mTicks = S(secs * U(SECOND) + U(F) * U(GetOneFrameValue(mode, rate)));
            break;
        case eFRAMES30:
        case eNTSC_FULL_FRAME:
            // Counts in fields so that the odd field stays exact: 1 second, 2 frames and 1 field
            // at 30 fps make (32 x 2 + 1) = 65 fields.
            mTicks = S(((secs * 30 + U(F)) * 2 + U(D)) * U(LENGTHS[mode].field));
            break;
        case ePAL:
            mTicks = S(((secs * 25 + U(F)) * 2 + U(D)) * U(LENGTHS[mode].field));
            break;
        case eCINEMA:
            mTicks = S((secs * 24 + U(F)) * U(LENGTHS[mode].frame));
            break;
        case eCINEMA_ND:
            // A twenty-fourth of NTSC_SECOND is 1,926,347,917.5 ticks and the table holds the
            // whole part. (F + 1) / 2 adds the missing halves, rounded up: 1 tick for frame 1 or
            // 2, and 12 for frame 24, where the sum equals NTSC_SECOND.
            mTicks = S(secs * U(NTSC_SECOND) + U(F) * U(LENGTHS[mode].frame) +
                       U(D) * U(LENGTHS[mode].field) + U((F + 1) / 2));
            break;
        case eFRAMES30_DROP:
        case eNTSC_DROP_FRAME: {
            // Ten-minute blocks of 17,982 frames: frames 0 and 1 of second 0 do not exist in
            // minutes 1 to 9 of a block and fold onto the minute's first frame.
            const int64_t m = M % 10;
            int64_t index;
            if (m == 0) {
                index = Sec * 30 + F;
            } else {
                // Minute 0 of a block has 1,800 frames and the others 1,798. Minute 1, second 0,
                // frame 2 gives 1800 + 0, directly after 1799 for second 59, frame 29 of minute 0.
                const int64_t inMinute = Sec == 0 ? (F > 2 ? F - 2 : 0) : 30 * Sec - 2 + F;
                index = 1800 + (m - 1) * 1798 + inMinute;
            }
            // Six blocks make an hour, and 35,964 is the 17,982 frames of a block counted in
            // fields.
            const uint64_t blocks = U(H) * 6 + U(M / 10);
            mTicks = S(U(index) * U(LENGTHS[mode].frame) +
                       (blocks * 35964 + U(D)) * U(LENGTHS[mode].field));
            break;
        }
        default:
            break;  // unknown mode: unchanged
    }
}

void KTime::SetTime(int hours, int minutes, int seconds, int frames, int fields, int residual,
                    int mode, double rate) {
    mode = Resolve(mode);
    if (mode < 1 || mode > eCUSTOM) return;
    SetTime(hours, minutes, seconds, frames, fields, mode, rate);
    if (residual != 0)
        mTicks = S(U(mTicks) + U(ResidualTicks(residual, GetOneFrameValue(mode, rate))));
}

bool KTime::GetTime(int& hours, int& minutes, int& seconds, int& frames, int& fields, int& residual,
                    int mode, double rate) const {
    mode = Resolve(mode);
    // Besides refusing unknown modes, this guarantees a frame length of at least 1 for the
    // divisions below. On false the output arguments are left unwritten.
    if (mode < 1 || mode > eCUSTOM) return false;
    const int64_t frame = GetOneFrameValue(mode, rate);
    uint64_t rest = 0;
    if (mode == eFRAMES30_DROP || mode == eNTSC_DROP_FRAME) {
        const int64_t field = LENGTHS[mode].field;
        hours = int(FloorDivide(mTicks, 107892 * frame, rest));
        const uint64_t block = U(17982 * frame);
        const uint64_t blocks = rest / block;
        rest -= blocks * block;
        // Puts the skipped frame numbers back so that plain 30-frame division works. Frame 1800 of
        // a block gives (1800 - 2) / 1798 = 1 minute, becomes 1802 and reads as minute 1, second
        // 0, frame 2; frame 1799 gives 0 and stays. In the block's first two frames the numerator
        // is negative and truncates to 0.
        const int64_t dropped = (int64_t(rest) - 2 * frame) / (1798 * frame);
        rest += U(2 * dropped * frame);
        minutes = int(rest / U(1800 * frame) + 10 * blocks);
        rest %= U(1800 * frame);
        seconds = int(rest / U(30 * frame));
        rest %= U(30 * frame);
        frames = int(rest / U(frame));
        rest %= U(frame);
        fields = int(rest / U(field));
        rest -= U(fields) * U(field);
        // The residual covers the whole frame, so a second field already counts as 50 in it.
        // Passing both fields and residual back to SetTime would add that half frame twice.
        residual = int(rest * 100 / U(frame)) + fields * 50;
        return true;
    }
    const bool ntsc = mode == eNTSC_FULL_FRAME || mode == eCINEMA_ND;
    const int64_t second = ntsc ? NTSC_SECOND : SECOND;
    hours = int(FloorDivide(mTicks, second * 3600, rest));
    minutes = int(rest / U(second * 60));
    rest %= U(second * 60);
    seconds = int(rest / U(second));
    rest %= U(second);
    frames = int(rest / U(frame));
    rest %= U(frame);
    const int64_t field = (mode >= 1 && mode <= eCINEMA_ND) ? LENGTHS[mode].field : 0;
    if (field && (mode == eFRAMES30 || mode == ePAL || ntsc)) {
        fields = int(rest / U(field));
        rest -= U(fields) * U(field);
        residual = int(rest * 100 / U(frame)) + fields * 50;
    } else {
        fields = 0;
        residual = int(rest * 100 / U(frame) % 100);
    }
    return true;
}

int64_t KTime::GetFrame(bool cumulative, int mode, double rate) const {
    mode = Resolve(mode);
    if (mode < 1 || mode > eCUSTOM) return 0;
    // Truncates toward zero, unlike GetTime: one tick before zero is frame 0 here, but the last
    // frame of hour -1 there.
    if (cumulative) return mTicks / GetOneFrameValue(mode, rate);
    int h, m, s, f, d, r;
    return GetTime(h, m, s, f, d, r, mode, rate) ? f : 0;
}

int KTime::GetFrameResidual(int mode, double rate) const {
    int h, m, s, f, d, r;
    return GetTime(h, m, s, f, d, r, mode, rate) ? r : 0;
}

char* KTime::GetTimeString(char* buffer, size_t size, int kind, int mode, int format,
                           double rate) const {
    if (!buffer || !size) return buffer;
    if (format == eDEFAULT_FORMAT) format = eFRAME_COUNT;
    char text[64] = "";
    const bool negative = mTicks < 0;
    if (format == eTIME_CODE) {
        int h = 0, m = 0, s = 0, f = 0, d = 0, r = 0;
        if (!GetTime(h, m, s, f, d, r, mode, rate)) {
            Copy(buffer, size, "");
            return buffer;
        }
        switch (kind) {
            case 1:
                std::snprintf(text, sizeof text, "%03d", h);
                break;
            case 2:
                std::snprintf(text, sizeof text, "%03d:%02d", h, m);
                break;
            case 3:
                std::snprintf(text, sizeof text, "%03d:%02d:%02d", h, m, s);
                break;
            case 4:
                std::snprintf(text, sizeof text, "%03d:%02d:%02d.%02d", h, m, s, f);
                break;
            case 5:
                if (IsInfinite())
                    std::snprintf(text, sizeof text, "---:--:--.--");
                else if (IsMinusInfinite())
                    std::snprintf(text, sizeof text, "- ---:--:--.--");
                else
                    std::snprintf(text, sizeof text,
                                  r ? "%03d:%02d:%02d.%02d*" : "%03d:%02d:%02d.%02d", h, m, s, f);
                break;
            case 6:
                if (IsInfinite())
                    std::snprintf(text, sizeof text, "---:--:--.-- (--)");
                else if (IsMinusInfinite())
                    std::snprintf(text, sizeof text, "- ---:--:--.-- (--)");
                else
                    std::snprintf(text, sizeof text, "%03d:%02d:%02d.%02d (%02d)", h, m, s, f, r);
                break;
            default:
                break;
        }
        // Only the hours carry the sign, because GetTime floors: one tick before zero at 24 fps
        // prints as "-01:59:59.23" for kind 4.
        if (negative && text[0]) text[0] = '-';
    } else if (format == eFRAME_COUNT) {
        const long long frames = GetFrame(true, mode, rate);
        const long long magnitude = frames < 0 ? -frames : frames;
        // The sign comes from the ticks, not the frame number, so a time less than one frame
        // before zero still shows as "- 0".
        const char* sign = negative ? "- " : "";
        const long long shown = negative ? magnitude : frames;
        switch (kind) {
            case 1:
            case 2:
            case 3:
            case 4:
                if (IsInfinite() || IsMinusInfinite())
                    std::snprintf(text, sizeof text, "---");
                else
                    std::snprintf(text, sizeof text, "%s%lld", sign, shown);
                break;
            case 5:
                if (IsInfinite())
                    std::snprintf(text, sizeof text, "  ---");
                else if (IsMinusInfinite())
                    std::snprintf(text, sizeof text, "- ---");
                else
                    std::snprintf(text, sizeof text,
                                  GetFrameResidual(mode, rate) ? "%s%lld*" : "%s%lld", sign, shown);
                break;
            case 6:
                if (IsInfinite())
                    std::snprintf(text, sizeof text, "  --- (--)");
                else if (IsMinusInfinite())
                    std::snprintf(text, sizeof text, "- --- (--)");
                else
                    std::snprintf(text, sizeof text, "%s%lld (%02d)", sign, shown,
                                  GetFrameResidual(mode, rate));
                break;
            default:
                break;
        }
    }
    Copy(buffer, size, text);
    return buffer;
}

void KTime::SetTimeString(const char* text, int mode, int format, double rate) {
    if (!text) return;
    const size_t length = std::strlen(text);
    // The limit leaves room in work for the separator appended below. Empty or longer text leaves
    // the time unchanged.
    if (length == 0 || length > 18) return;
    if (format == eDEFAULT_FORMAT) format = eFRAME_COUNT;
    char work[24];
    std::memcpy(work, text, length + 1);
    int residual = 0;
    if (format == eTIME_CODE) {
        if (char* open = std::strrchr(work, '(')) {
            residual = NumberText::ReadInt(open + 1);
            *open = '\0';
        }
        // The separator count decides which field comes first: "2:30" is 2 minutes 30 seconds, and
        // "01:02:03.04" adds the hour and frame 4. Dots become ':' so that one tokenizer serves
        // all fields; a second dot introduces hundredths.
        int separators = 0;
        int dots = 1;  // the appended one
        const bool leadingDot = work[0] == '.';
        for (char* p = work; *p; ++p) {
            if (*p == ':' || *p == ';') ++separators;
            if (*p == '.') ++dots, *p = ':';
        }
        std::strcat(work, ":");
        char* cursor = work;
        const int hours = separators >= 2 ? NumberText::ReadInt(NextToken(cursor)) : 0;
        const int minutes = separators >= 1 ? NumberText::ReadInt(NextToken(cursor)) : 0;
        // In ".12" the only token is the frame number, so no token may be consumed for the
        // seconds.
        const int seconds =
            (leadingDot && separators == 0) ? 0 : NumberText::ReadInt(NextToken(cursor));
        const int frames = dots >= 2 ? NumberText::ReadInt(NextToken(cursor)) : 0;
        if (dots >= 3) residual += ReduceHundredths(NextToken(cursor));
        SetTime(hours, minutes, seconds, frames, 0, residual, mode, rate);
        return;
    }
    if (format != eFRAME_COUNT) return;
    const int64_t frame = GetOneFrameValue(mode, rate);
    if (!frame) return;
    char* mark = std::strpbrk(work, "(.");
    if (mark) {
        residual = ReduceHundredths(mark + 1);
        *mark = '\0';
    }
    long long frames = 0;
    // Text that starts with the mark has no digits to parse and means frame 0, so ".5" is half a
    // frame.
    if (work[0] != '\0') {
        char* end = nullptr;
        frames = std::strtoll(work, &end, 10);
        if (end == work) return;  // no frame count
    }
    // "-0.5" is half a frame before 0.
    if (work[0] == '-' && frames == 0 && residual > 0) residual -= 100;
    // At 24 fps "12.5" becomes 12 x 1,924,423,250 + 962,211,625 ticks.
    mTicks = S(U(frames) * U(frame) + U(ResidualTicks(residual, frame)));
}

int KTime::ConvertTimeModeFromFile(int fileCode) {
    for (const ModeRow& row : gModes)
        if (row.fileCode == fileCode && row.chosenFromFile) return row.mode;
    return GetDefaultTimeMode();
}

// Not an exact inverse of ConvertTimeModeFromFile: 48 fps gives 3, which reads back as 30 fps. A
// mode without a row also gives 3.
int KTime::GetFileTimeModeCode(int mode) {
    for (const ModeRow& row : gModes)
        if (row.mode == mode) return row.fileCode;
    return 3;
}

// For the custom mode the pointer leads to the shared buffer, whose text changes with the next
// accepted custom rate.
const char* KTime::GetFrameRateString(int mode) {
    for (const ModeRow& row : gModes)
        if (row.mode == mode) return row.rateText;
    return "";
}

// Text that matches no row is read as a number and changes the custom rate for the whole program.
// If that rate is refused, the previous one stays in force and eCUSTOM is still returned.
int KTime::ConvertFrameRateToTimeMode(const char* text) {
    if (!text) text = "";
    for (const ModeRow& row : gModes)
        if (std::strcmp(row.rateText, text) == 0 || std::strcmp(row.displayName, text) == 0)
            return row.mode;
    SetCustomFrameRate(NumberText::ReadDouble(text));
    return eCUSTOM;
}

bool KTime::SetCustomFrameRate(double rate) {
    // Written as a negation so that NaN is refused as well.
    if (!(rate >= 1.0)) return false;
    const double ticks = double(SECOND) / rate;
    // A frame must be a whole number of ticks or frame counts would drift: 12.5 gives
    // 3,694,892,640 and passes, while 7 leaves a fraction and is refused. Infinity gives 0 ticks
    // and fails the first test.
    if (ticks < 1.0 || ticks != std::floor(ticks)) return false;
    gCustomRow.rate = rate;
    gCustomRow.ticksPerFrame = int64_t(ticks);
    char text[NumberText::ROOM];
    // An accepted rate lies between 1 and 46,186,158,000: its "%g" fits ("4.61862e+10").
    const size_t length =
        std::min(size_t(NumberText::PrintGeneral(text, rate)), sizeof gCustomRateText - 1);
    std::memcpy(gCustomRateText, text, length);
    gCustomRateText[length] = '\0';
    return true;
}

double KTime::GetCustomFrameRate() { return gCustomRow.rate; }

KTime KTime::operator/(const KTime& other) const {
    if (other.mTicks == 0) return KTime(0);
    // INT64_MIN / -1 overflows, so this divisor is handled by wrapping negation, which leaves
    // INT64_MIN as it is.
    if (other.mTicks == -1) return KTime(S(0 - U(mTicks)));
    return KTime(mTicks / other.mTicks);
}

KTime KTime::Abs() const {
    // INT64_MIN has no positive counterpart, so the result is clamped to the largest value.
    if (mTicks == INT64_MIN) return KTime(INT64_MAX);
    return KTime(mTicks < 0 ? -mTicks : mTicks);
}

// Euclid's algorithm: 12 and 18 pass through (18, 12) and (12, 6) to 6. With b zero it returns a,
// and the result can be negative, as 4 and -2 give -2.
int64_t KTime::GreatestCommonDivisor(int64_t a, int64_t b) {
    while (b != 0) {
        // INT64_MIN % -1 overflows in C++, and the remainder by -1 is 0 in any case.
        const int64_t rest = (b == -1) ? 0 : a % b;
        a = b;
        b = rest;
    }
    return a;
}

}  // namespace QOR::Fbx
