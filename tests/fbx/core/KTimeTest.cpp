// KTime: ticks and seconds, time codes in every time mode (drop frame included), the time
// texts and their parsing, and the table of time modes.
#include "fbx/core/KTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace QOR::Fbx {
namespace {

// Checks KTime against tick counts written out or derived from ONE_SECOND: numbers and time codes
// to ticks, ticks to time codes and texts, and texts back to ticks. Text and Parsed wrap the
// formatting and parsing calls so that tables and round trips compare plain values. The custom
// frame rate is state that the tests share: several expectations need it to be 12.5, and the test
// of the mode table changes it and has to set it back before it ends.
constexpr int64_t SECOND = KTime::ONE_SECOND;
constexpr int64_t FRAME30 = 1539538600;

std::string Text(const KTime& time, int kind, int mode, int format, double rate = 0.0) {
    char buffer[64];
    return time.GetTimeString(buffer, sizeof buffer, kind, mode, format, rate);
}

// The start value shows whether the parser wrote anything: a refused text leaves 777, while a text
// that means zero, such as "-0", gives 0.
KTime Parsed(const char* text, int mode, int format, int64_t start = 777) {
    KTime time(start);
    time.SetTimeString(text, mode, format);
    return time;
}

TEST(KTimeTest, SecondsAreExact) {
    KTime time;
    time.SetSecondDouble(1.0);
    EXPECT_EQ(time.Get(), 46186158000LL);
    EXPECT_EQ(time.GetSecondDouble(), 1.0);
    time.SetSecondDouble(-2.5);
    EXPECT_EQ(time.Get(), -115465395000LL);
    time.SetSecondDouble(std::numeric_limits<double>::quiet_NaN());
    // Not a number and values beyond 64 bits have a fixed answer, INT64_MIN; a plain C++
    // conversion of them to an integer would be undefined.
    EXPECT_EQ(time.Get(), INT64_MIN);
    time.SetSecondDouble(1e300);
    EXPECT_EQ(time.Get(), INT64_MIN);
}

// Frame length of every mode, and 1 h 2 min 3 s, frame 4, field 1 in each, computed by hand
// from the time-code rules of the mode.
TEST(KTimeTest, TimeCodeInEveryMode) {
    struct Case {
        int mode;
        int64_t frame;
        int64_t ticks;
        int fields;  // read back
    };
    // In the 30 fps row 3723 seconds plus 4.5 frames make 171,957,994,157,700 ticks. With drop
    // frame 62 minutes skip 2 x (62 - 6) = 112 codes, so that row is 112 frames less. Where fields
    // is 0 the mode ignores the field, and the ticks hold 4 whole frames.
    const Case cases[] = {
        {KTime::eFRAMES120, 384884650, 171952605772600, 0},
        {KTime::eFRAMES100, 461861580, 171952913680320, 0},
        {KTime::eFRAMES60, 769769300, 171954145311200, 0},
        {KTime::eFRAMES50, 923723160, 171954761126640, 0},
        {KTime::eFRAMES48, 962211625, 171954915080500, 0},
        {KTime::eFRAMES30, 1539538600, 171957994157700, 1},
        {KTime::eFRAMES30_DROP, 1539538600, 171785565834500, 1},
        {KTime::eNTSC_DROP_FRAME, 1541078334, 171957373203555, 1},
        {KTime::eNTSC_FULL_FRAME, 1541078334, 172129973976963, 1},
        {KTime::ePAL, 1847446320, 171959379742440, 1},
        {KTime::eCINEMA, 1924423250, 171958763927000, 0},
        {KTime::eFRAMES1000, 46186158, 171951250978632, 0},
        {KTime::eCINEMA_ND, 1926347917, 172131707690089, 1},
        {KTime::eCUSTOM, 3694892640, 171965845804560, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KTime::GetOneFrameValue(c.mode), c.frame) << "mode " << c.mode;
        KTime time;
        time.SetTime(1, 2, 3, 4, 1, c.mode);
        EXPECT_EQ(time.Get(), c.ticks) << "mode " << c.mode;
        int h, m, s, f, d, r;
        // Stops the test on failure, because the six output values would otherwise be read without
        // having been set.
        ASSERT_TRUE(time.GetTime(h, m, s, f, d, r, c.mode)) << c.mode;
        EXPECT_EQ(h, 1) << c.mode;
        EXPECT_EQ(m, 2) << c.mode;
        EXPECT_EQ(s, 3) << c.mode;
        EXPECT_EQ(f, 4) << c.mode;
        EXPECT_EQ(d, c.fields) << c.mode;
        EXPECT_EQ(r, c.fields * 50) << "a field is half a frame, mode " << c.mode;
        EXPECT_EQ(time.GetFrame(false, c.mode), 4);
        EXPECT_EQ(time.GetFrameResidual(c.mode), c.fields * 50);
    }
    KTime defaulted;
    defaulted.SetTime(1, 2, 3, 4, 1);
    EXPECT_EQ(defaulted.Get(), 171957994157700) << "mode 0 is the 30 fps default";
    EXPECT_EQ(KTime::GetDefaultTimeMode(), KTime::eFRAMES30);
}

TEST(KTimeTest, UnknownModes) {
    KTime time(1234);
    // Mode 15 is one past eCUSTOM, the last mode. A refused SetTime reports nothing; the unchanged
    // 1234 is the only sign of it.
    time.SetTime(1, 0, 0, 0, 0, 15);
    time.SetTime(1, 0, 0, 0, 0, 10, -1, 0.0);
    EXPECT_EQ(time.Get(), 1234);
    int h, m, s, f, d, r;
    EXPECT_FALSE(time.GetTime(h, m, s, f, d, r, 15));
    // Unlike GetTime, GetFrame and GetOneFrameValue answer 0 for an unknown mode, which for
    // GetFrame looks the same as the first frame.
    EXPECT_EQ(time.GetFrame(true, 15), 0);
    EXPECT_EQ(time.GetFrame(false, -3), 0);
    EXPECT_EQ(KTime::GetOneFrameValue(99), 0);
}

TEST(KTimeTest, DropFrameTimeCode) {
    for (int mode : {KTime::eFRAMES30_DROP, KTime::eNTSC_DROP_FRAME}) {
        const int64_t frame = KTime::GetOneFrameValue(mode);
        KTime a, b;
        a.SetTime(0, 1, 0, 2, 0, mode);
        b.SetTime(0, 1, 0, 0, 0, mode);
        EXPECT_EQ(a.Get(), b.Get()) << "frames 0 and 1 of minute 1 do not exist";
        // Minute 0 keeps all of its 1800 codes, so the first frame of minute 1 is number 1800 and
        // is called 1:00.02.
        EXPECT_EQ(a.Get(), 1800 * frame);
        a.SetTime(0, 10, 0, 0, 0, mode);
        // Nine of the ten minutes drop two codes each: 18,000 - 18 = 17,982. Six such blocks make
        // the 107,892 frames of an hour.
        EXPECT_EQ(a.Get(), 17982 * frame) << "ten minutes hold 17,982 frames";
        a.SetTime(1, 0, 0, 0, 0, mode);
        EXPECT_EQ(a.Get(), 107892 * frame);

        // Every frame of a ten-minute block has its own time code, which reads back to it,
        // and the dropped codes never appear.
        int previous = -1;
        for (int64_t i = 0; i < 17982; ++i) {
            const KTime time(i * frame);
            int h, m, s, f, d, r;
            ASSERT_TRUE(time.GetTime(h, m, s, f, d, r, mode));
            ASSERT_EQ(d, 0);
            ASSERT_EQ(r, 0);
            if (m % 10 != 0 && s == 0) ASSERT_GE(f, 2) << "frame " << i;
            // Numbers the code as if none were dropped, so it must rise with every frame but may
            // jump: frame 1799 is 0:59.29, code 1799, and frame 1800 is 1:00.02, code 1802.
            const int code = (m * 60 + s) * 30 + f;
            ASSERT_GT(code, previous) << "frame " << i;
            previous = code;
            KTime back;
            back.SetTime(h, m, s, f, 0, mode);
            ASSERT_EQ(back.Get(), time.Get()) << m << ":" << s << "." << f;
        }
        // The last frame of the block must be 9:59.29, code 17,999, which shows that the 18
        // skipped codes were all used up within the ten minutes.
        EXPECT_EQ(previous, (9 * 60 + 59) * 30 + 29);
    }
}

TEST(KTimeTest, CustomModeHasAFrameLengthWithoutARate) {
    EXPECT_EQ(KTime::GetOneFrameValue(KTime::eCUSTOM, 15.0), 3079077200);
    // A rate of zero, below zero or far out of range falls back to the stored custom rate, here
    // 12.5: 46,186,158,000 / 12.5 = 3,694,892,640.
    EXPECT_EQ(KTime::GetOneFrameValue(KTime::eCUSTOM, 0.0), 3694892640) << "the custom rate";
    EXPECT_EQ(KTime::GetOneFrameValue(KTime::eCUSTOM, -5.0), 3694892640);
    EXPECT_EQ(KTime::GetOneFrameValue(KTime::eCUSTOM, 1e300), 3694892640);
    KTime time;
    time.SetTime(0, 0, 1, 2, 0, KTime::eCUSTOM, 15.0);
    EXPECT_EQ(time.Get(), SECOND + 2 * 3079077200);
    // One second at 15 fps is 15 frames, and two more make 17. At the stored 12.5 the same ticks
    // are 14.17 frames, which the next line cuts to 14.
    EXPECT_EQ(time.GetFrame(true, KTime::eCUSTOM, 15.0), 17);
    EXPECT_EQ(time.GetFrame(true, KTime::eCUSTOM, 0.0), (SECOND + 2 * 3079077200) / 3694892640);
    // The two frames of 15 fps after the full second are 1.67 frames at 12.5 fps: frame 01, with
    // the asterisk for the part left over.
    EXPECT_EQ(Text(time, 5, KTime::eCUSTOM, KTime::eTIME_CODE, 0.0), "000:00:01.01*");
}

TEST(KTimeTest, TimeModeTable) {
    struct FileCase {
        int code;
        int mode;
    };
    // A code the table does not know, 99, gives the same mode as code 3.
    for (const FileCase& c : {FileCase{3, 6}, FileCase{10, 7}, FileCase{11, 12}, FileCase{1, 11},
                              FileCase{4, 8}, FileCase{9, 9}, FileCase{2, 10}, FileCase{99, 6}})
        EXPECT_EQ(KTime::ConvertTimeModeFromFile(c.code), c.mode) << c.code;
    // Several modes share one file code, so writing and reading back can change the mode: mode 5
    // is written as 3, which reads as 6.
    for (const FileCase& c : {FileCase{3, 6}, FileCase{3, 5}, FileCase{10, 13}, FileCase{11, 12},
                              FileCase{3, 0}, FileCase{10, 14}})
        EXPECT_EQ(KTime::GetFileTimeModeCode(c.mode), c.code) << c.mode;

    struct RateCase {
        const char* text;
        int mode;
    };
    for (const RateCase& c : {RateCase{"PAL", 10}, RateCase{"29.97 drop", 8},
                              RateCase{"NTSC Full", 9}, RateCase{"30 Drop", 7}, RateCase{"48", 5},
                              RateCase{"Custom", 14}, RateCase{"23.976 fps", 13}})
        EXPECT_EQ(KTime::ConvertFrameRateToTimeMode(c.text), c.mode) << c.text;
    EXPECT_STREQ(KTime::GetFrameRateString(8), "29.97 drop");
    EXPECT_STREQ(KTime::GetFrameRateString(7), "30 Drop");
    EXPECT_STREQ(KTime::GetFrameRateString(0), "");

    // Custom rates: accepted only when a frame is a whole number of ticks.
    EXPECT_EQ(KTime::ConvertFrameRateToTimeMode("15"), KTime::eCUSTOM);
    // Converting a numeric text also stores it as the custom rate, which changes what eCUSTOM
    // means for later calls.
    EXPECT_EQ(KTime::GetCustomFrameRate(), 15.0);
    EXPECT_STREQ(KTime::GetFrameRateString(KTime::eCUSTOM), "15");
    EXPECT_EQ(KTime::GetOneFrameValue(KTime::eCUSTOM), 3079077200);
    // The answer is eCUSTOM even though the rate was refused; only the stored rate, still 15,
    // tells the difference.
    EXPECT_EQ(KTime::ConvertFrameRateToTimeMode("7"), KTime::eCUSTOM);
    EXPECT_EQ(KTime::GetCustomFrameRate(), 15.0) << "1000 / 7 x 46,186,158 is not whole";
    // A whole number of ticks is not enough: a rate of 0.5 would have frames of 92,372,316,000
    // ticks and is refused all the same.
    EXPECT_FALSE(KTime::SetCustomFrameRate(0.5));
    EXPECT_FALSE(KTime::SetCustomFrameRate(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(KTime::SetCustomFrameRate(std::nan("")));
    // Besides being checked, this puts back the rate that other tests expect when they are
    // shuffled or repeated after this one.
    EXPECT_TRUE(KTime::SetCustomFrameRate(12.5));
    EXPECT_STREQ(KTime::GetFrameRateString(KTime::eCUSTOM), "12.5");
    EXPECT_EQ(KTime::GetOneFrameValue(KTime::eCUSTOM), 3694892640);
}

TEST(KTimeTest, TextTable) {
    const KTime plain(SECOND + 5 * FRAME30);
    const KTime half(SECOND + 5 * FRAME30 + FRAME30 / 2);
    const KTime infinite(KTime::INFINITE);
    const KTime minusInfinite(KTime::MINUS_INFINITE);
    const KTime alsoMinusInfinite(KTime::MINUS_INFINITE + 1);
    // This is -1.17 seconds. With the hour floored to -1, 3598.83 seconds remain, which read 59:58
    // and frame 25, hence "-01:59:58.25" in the table; a frame count shows the plain number after
    // "- ".
    const KTime negative(-35 * FRAME30);
    struct Case {
        const KTime& time;
        int kind;
        int format;
        const char* expected;
    };
    // Kinds 1 to 4 add hours, minutes, seconds and frames in turn, 5 marks a part of a frame with
    // an asterisk, and 6 gives it in hundredths. Formats 1 and 2 count frames instead, where 1 s
    // and 5 frames are 35. A kind outside 1 to 6 gives an empty text.
    const Case cases[] = {
        {plain, 1, 0, "000"},
        {plain, 2, 0, "000:00"},
        {plain, 3, 0, "000:00:01"},
        {plain, 4, 0, "000:00:01.05"},
        {plain, 5, 0, "000:00:01.05"},
        {plain, 6, 0, "000:00:01.05 (00)"},
        {plain, 7, 0, ""},
        {plain, 0, 0, ""},
        {half, 5, 0, "000:00:01.05*"},
        {half, 6, 0, "000:00:01.05 (50)"},
        {plain, 1, 1, "35"},
        {plain, 4, 1, "35"},
        {plain, 5, 1, "35"},
        {plain, 6, 1, "35 (00)"},
        {plain, 5, 2, "35"},
        {plain, 9, 1, ""},
        {half, 5, 1, "35*"},
        {half, 6, 2, "35 (50)"},
        {infinite, 5, 0, "---:--:--.--"},
        {infinite, 6, 0, "---:--:--.-- (--)"},
        {infinite, 5, 1, "  ---"},
        {infinite, 6, 1, "  --- (--)"},
        {infinite, 1, 1, "---"},
        {minusInfinite, 5, 0, "- ---:--:--.--"},
        {minusInfinite, 6, 0, "- ---:--:--.-- (--)"},
        {alsoMinusInfinite, 5, 1, "- ---"},
        {minusInfinite, 6, 1, "- --- (--)"},
        {minusInfinite, 3, 1, "---"},
        {negative, 5, 1, "- 35"},
        {negative, 1, 1, "- 35"},
        {negative, 6, 1, "- 35 (00)"},
        // Below zero the hour is taken with floor division and the text starts with "-".
        {negative, 4, 0, "-01:59:58.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.time, c.kind, KTime::eFRAMES30, c.format), c.expected)
            << "kind " << c.kind << " format " << c.format << " ticks " << c.time.Get();

    // The text is cut to the caller's buffer.
    char small[5];
    // Filled with x so that a missing terminating zero would show: the five bytes must hold four
    // characters and the zero.
    std::memset(small, 'x', sizeof small);
    EXPECT_STREQ(plain.GetTimeString(small, sizeof small, 6, KTime::eFRAMES30, 0), "000:");
    EXPECT_EQ(plain.GetTimeString(nullptr, 10), nullptr);
}

TEST(KTimeTest, ParsingTable) {
    const int64_t frame = FRAME30;
    struct Case {
        const char* text;
        int format;
        int64_t ticks;
    };
    // What follows the dot depends on the format: "1.5" as a time code is one second and 5 frames,
    // but "12.5" as a frame count is 12 and a half frames. Time-code parts are matched from the
    // right, so "02:03" is 2 minutes 3 seconds. For "12.345" the 34 hundredths of a frame are
    // 523,443,124 ticks.
    const Case cases[] = {
        {"12", 1, 12 * frame},
        {"12", 2, 12 * frame},
        {"12.5", 1, 12 * frame + frame / 2},
        {"12 (25)", 1, 12 * frame + 384884650},
        {"12.345", 1, 12 * frame + 523443124},  // hundredths reduced to two digits
        {".5", 1, frame / 2},
        {"(50)", 1, frame / 2},
        {"-3", 1, -3 * frame},
        {"-0.5", 1, -frame / 2},
        {"-0", 1, 0},
        {"001:02:03.04", 0, 171957994157700 - 769769300},
        {"1:2:3.4", 0, 171957994157700 - 769769300},
        {"1;2;3.4", 0, 171957994157700 - 769769300},
        {"001:02:03.04 (50)", 0, 171957994157700},
        {"001:02:03.04.5", 0, 171957994157700},
        {"5", 0, 5 * SECOND},
        {"1.5", 0, SECOND + 5 * frame},
        {".5", 0, 5 * frame},
        {"02:03", 0, 123 * SECOND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parsed(c.text, KTime::eFRAMES30, c.format).Get(), c.ticks)
            << c.text << " format " << c.format;
    // The long number would fit 64 bits by itself, but not once multiplied by the ticks of a
    // frame.
    for (const char* unchanged : {"", "abc", "1234567890123456789", "-"})
        EXPECT_EQ(Parsed(unchanged, KTime::eFRAMES30, 1).Get(), 777) << unchanged;
    EXPECT_EQ(Parsed(nullptr, KTime::eFRAMES30, 1).Get(), 777);
}

TEST(KTimeTest, TextsReadBackInEveryMode) {
    for (int mode = KTime::eFRAMES120; mode <= KTime::eCUSTOM; ++mode) {
        KTime time;
        time.SetTime(1, 2, 3, 4, 1, mode);
        // Kind 6 is the one that writes the rest in hundredths of a frame, so the half frame some
        // modes store survives the way through the text.
        const std::string code = Text(time, 6, mode, KTime::eTIME_CODE);
        EXPECT_EQ(Parsed(code.c_str(), mode, KTime::eTIME_CODE).Get(), time.Get())
            << code << " mode " << mode;
        // The time-code second of 23.976 fps is 12 ticks longer than its 24 frames, so its
        // residuals drift from the frame count.
        if (mode == KTime::eCINEMA_ND) continue;
        const int64_t frame = KTime::GetOneFrameValue(mode);
        // Half a frame is rounded up because some frames have an odd length: for 962,211,625 ticks
        // the lower half would lie just under 50 hundredths.
        const KTime frames(35 * frame + (frame + 1) / 2);
        const std::string count = Text(frames, 6, mode, KTime::eFRAME_COUNT);
        EXPECT_EQ(count, "35 (50)") << mode;
        EXPECT_EQ(Parsed(count.c_str(), mode, KTime::eFRAME_COUNT).Get(), frames.Get())
            << count << " mode " << mode;
    }
}

TEST(KTimeTest, Arithmetic) {
    const KTime a(100), b(-30);
    EXPECT_EQ((a + b).Get(), 70);
    EXPECT_EQ((a - b).Get(), 130);
    EXPECT_EQ((a * 3).Get(), 300);
    EXPECT_EQ((a * b).Get(), -3000);
    // Division cuts toward zero: 100 / -30 gives -3, where rounding down would give -4.
    EXPECT_EQ((a / b).Get(), -3);
    EXPECT_EQ((a / KTime(0)).Get(), 0);
    // The true quotient is one more than INT64_MAX, and the bare integer division would be
    // undefined, so the result is fixed as INT64_MIN.
    EXPECT_EQ((KTime(INT64_MIN) / KTime(-1)).Get(), INT64_MIN);
    EXPECT_TRUE(b < a && b <= a && a > b && a >= b && a != b && !(a == b));
    EXPECT_EQ(KTime::Min(a, b), b);
    EXPECT_EQ(KTime::Max(a, b), a);
    EXPECT_EQ(b.Abs().Get(), 30);
    // INT64_MIN has no positive counterpart in 64 bits, so its absolute value stops at INT64_MAX.
    EXPECT_EQ(KTime(INT64_MIN).Abs().Get(), INT64_MAX);
    EXPECT_EQ(KTime::GreatestCommonDivisor(12, 18), 6);
    // A second is exactly 30 of these frames, so the frame length itself is the common divisor.
    EXPECT_EQ(KTime::GreatestCommonDivisor(SECOND, FRAME30), FRAME30);
    EXPECT_EQ(KTime::GreatestCommonDivisor(7, 0), 7);
    KTime c(5);
    c += KTime(2);
    c -= KTime(10);
    EXPECT_EQ(c.Get(), -3);
}

}  // namespace
}  // namespace QOR::Fbx
