// The FBX toolkit's string against std::string (10,000,000 appends; 10,000,000 finds), and
// 1,000,000 value conversions through KFbxConvertValue against the same conversions written
// directly with the standard library.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/core/KString.h"

using namespace QOR::Fbx;

namespace {

// Three pairs of benchmarks run the same work through the toolkit and through the standard
// library. In each pair both loops choose the operation from the low bits of the index and draw on
// the same data, so their times compare directly; a change to one loop's mix has to be made in its
// twin too. Results are handed to DoNotOptimize so that the compiler cannot drop the work, and the
// item counts turn the times into operations per second.
constexpr int APPENDS = 10000000;
constexpr int FINDS = 10000000;
constexpr int CONVERSIONS = 1000000;

// Names and paths as a scene builds them: short pieces, some characters, some numbers.
const char* const PIECES[] = {"Model::", "Cube", "|", "Lcl Translation", "/tex/", "wood.png"};

// Each pass starts from an empty string, so the cost of growing it is part of the time. Of every
// eight appends one is a character, one a number and six are pieces; the first eight give "~1|Lcl
// Translation/tex/wood.pngModel::Cube".
void AppendKString(benchmark::State& state) {
    for (auto _ : state) {
        KString text;
        for (int i = 0; i < APPENDS; ++i) {
            switch (i & 7) {
                case 0:
                    text.AppendChar('~');
                    break;
                case 1:
                    text.AppendInt(i);
                    break;
                default:
                    text += PIECES[i % 6];
                    break;
            }
        }
        benchmark::DoNotOptimize(text.GetBuffer());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * APPENDS);
}

void AppendStdString(benchmark::State& state) {
    char number[16];
    for (auto _ : state) {
        std::string text;
        for (int i = 0; i < APPENDS; ++i) {
            switch (i & 7) {
                case 0:
                    text += '~';
                    break;
                case 1:
                    // to_chars writes no terminating null, so the returned end pointer bounds the
                    // append. Sixteen characters are enough for any 32-bit int, which takes at
                    // most 11.
                    text.append(number, std::to_chars(number, number + 16, i).ptr);
                    break;
                default:
                    text += PIECES[i % 6];
                    break;
            }
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * APPENDS);
}

// A 256-byte name, searched for texts near its end, a character and a missing text.
std::string Haystack() {
    // The repeated unit has 16 characters, so the loop stops at exactly 240 after 15 rounds; the
    // ending adds 15, which makes 255 and the terminating null.
    std::string text;
    while (text.size() < 240) text += "Scene|Root|Node_";
    // The ending puts the only 'L' at position 240 and "Translation" at 244, so forward searches
    // cross nearly the whole text. The last '|' is at 234, a short way back from the end.
    return text + "Lcl Translation";
}

void FindKString(benchmark::State& state) {
    const KString text(Haystack().c_str());
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < FINDS; ++i) {
            switch (i & 3) {
                case 0:
                    sum += text.Find("Translation");
                    break;
                case 1:
                    // In this case i & 15 is 1, 5, 9 or 13, so the start varies but the match
                    // stays at 240.
                    sum += text.FindChar('L', i & 15);
                    break;
                case 2:
                    // The missing text: each "Root" in the haystack matches its first two letters
                    // and then fails, so the search meets 15 false starts.
                    sum += text.Find("Rotation");
                    break;
                default:
                    sum += text.ReverseFind('|');
                    break;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * FINDS);
}

void FindStdString(benchmark::State& state) {
    const std::string text = Haystack();
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < FINDS; ++i) {
            switch (i & 3) {
                case 0:
                    sum += int64_t(text.find("Translation"));
                    break;
                case 1:
                    sum += int64_t(text.find('L', size_t(i & 15)));
                    break;
                case 2:
                    // Nothing is found, so find returns npos, which the cast turns into -1 where
                    // size_t has 64 bits.
                    sum += int64_t(text.find("Rotation"));
                    break;
                default:
                    sum += int64_t(text.rfind('|'));
                    break;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * FINDS);
}

// The mix that property reads and writes make: numbers between widths, numbers to text and
// back, vectors to text.
void ConvertToolkit(benchmark::State& state) {
    // These values outlive each step, and the cases feed one another: case 0 sets the integer that
    // case 1 writes as text, which case 2 parses back. For i = 4 to 6 that is 2.0 to 2, 2 to text,
    // and text to 2.
    double number = 0.0;
    int32_t integer = 0;
    uint8_t flag = 0;
    KString text;
    double vector[3] = {1.5, -2.25, 3.0};
    for (auto _ : state) {
        for (int i = 0; i < CONVERSIONS; ++i) {
            // Set anew at every step, so the number parsed in case 2 never reaches a later case 0.
            number = i * 0.5;
            switch (i & 3) {
                case 0:
                    KFbxConvertValue(&integer, eFbxInteger, &number, eFbxNumber);
                    break;
                case 1:
                    KFbxConvertValue(&text, eFbxKString, &integer, eFbxInteger);
                    break;
                case 2:
                    KFbxConvertValue(&number, eFbxNumber, &text, eFbxKString);
                    break;
                default:
                    // This case makes two conversions but counts as one item, here and in
                    // ConvertDirect alike, so the comparison holds.
                    KFbxConvertValue(&flag, eFbxBool, &integer, eFbxInteger);
                    KFbxConvertValue(&text, eFbxKString, vector, eFbxVector);
                    break;
            }
        }
        benchmark::DoNotOptimize(text.GetBuffer());
        benchmark::DoNotOptimize(flag);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CONVERSIONS);
}

void ConvertDirect(benchmark::State& state) {
    double number = 0.0;
    int32_t integer = 0;
    uint8_t flag = 0;
    std::string text;
    double vector[3] = {1.5, -2.25, 3.0};
    char buffer[128];
    for (auto _ : state) {
        for (int i = 0; i < CONVERSIONS; ++i) {
            number = i * 0.5;
            switch (i & 3) {
                case 0:
                    // The cast truncates, but i is a multiple of 4 here, so the number is already
                    // whole: i = 12 gives 6.
                    integer = int32_t(number);
                    break;
                case 1:
                    text.assign(buffer, std::to_chars(buffer, buffer + 128, integer).ptr);
                    break;
                case 2:
                    number = std::strtod(text.c_str(), nullptr);
                    break;
                default: {
                    flag = integer != 0;
                    text.clear();
                    for (int c = 0; c < 3; ++c) {
                        if (c) text += ',';
                        // Fixed format with six decimals makes the vector
                        // "1.500000,-2.250000,3.000000"; the buffer is reused for each component.
                        text.append(buffer, std::to_chars(buffer, buffer + 128, vector[c],
                                                          std::chars_format::fixed, 6)
                                                .ptr);
                    }
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(flag);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CONVERSIONS);
}

}  // namespace

// Each toolkit benchmark is registered just before its standard counterpart, so the pairs stand
// together in the report.
BENCHMARK(AppendKString)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendStdString)->Unit(benchmark::kMillisecond);
BENCHMARK(FindKString)->Unit(benchmark::kMillisecond);
BENCHMARK(FindStdString)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertToolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertDirect)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
