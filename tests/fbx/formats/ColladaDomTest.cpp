// The COLLADA element helpers: number and list text (locale-free, with the warnings of values
// that cannot be stored), element lookups and writers, the material binding table, and the
// sources written from and read back into the toolkit's arrays.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaMaterialBindingTable.h"
#include "fbx/formats/collada/ColladaTextWarnings.h"

namespace QOR::Fbx {
namespace {

namespace Dom = ColladaDom;

// A parsed document, released at the end of the scope.
class Document {
public:
    // The text is read only during the call, so a temporary string will do. XML_PARSE_NONET keeps
    // libxml2 off the network, and "test.dae" only names the document. If the markup cannot be
    // parsed, mDoc is null and Root() answers null; xmlFreeDoc accepts null as well.
    explicit Document(const std::string& text)
        : mDoc(xmlReadMemory(text.data(), int(text.size()), "test.dae", nullptr, XML_PARSE_NONET)) {
    }
    // Builds an empty document for the writer tests, which add their elements below "root".
    Document() : mDoc(xmlNewDoc(BAD_CAST "1.0")) {
        // Once set as the root, the node belongs to the document and is freed with it, as is
        // everything added below it.
        xmlDocSetRootElement(mDoc, xmlNewNode(nullptr, BAD_CAST "root"));
    }
    // Frees the whole tree, so a node taken from Root() or returned by a writer must not be used
    // after its Document has gone out of scope.
    ~Document() { xmlFreeDoc(mDoc); }
    // A copy would hold the same pointer, and the tree would be freed twice.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    xmlNodePtr Root() const { return xmlDocGetRootElement(mDoc); }
    // The markup of a node of this document.
    std::string Dump(xmlNodePtr node) const {
        // xmlNodeDump appends the markup to this buffer. Level 0 and format 0 add no indentation,
        // so the tests can compare the dump with an exact string.
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, mDoc, node, 0, 0);
        // The buffer owns the characters, so they are copied into the string before the buffer is
        // freed.
        std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
        xmlBufferFree(buffer);
        return text;
    }

private:
    // Owned by this object; null after a failed parse.
    xmlDocPtr mDoc;
};

// One call of ParseFloat: the text, the value it must give, what the cursor must still point at
// afterwards, and how many warnings it must raise.
struct FloatCase {
    const char* text;
    float value;
    const char* rest;
    int warnings;
};

// A comma inside a number is a decimal comma, as files written where it is the decimal sign
// have it ("1,5", "-34,693176", "-,5").
TEST(ColladaDomTextTest, ParseFloatReadsOneValueAndTheSeparatorsAfterIt) {
    // Text that is no number, such as "abc" or "-", reads as 0 without a warning, while a number
    // that a float cannot store, such as "INF" or "1e39", reads as 0 with one. The cursor passes
    // the whole token either way: "1,5,3" gives 1.5, and the second comma and the 3 are dropped
    // with it.
    const FloatCase cases[] = {
        {"1.5 2", 1.5f, "2", 0},  {"  -3e2\n\r4", -300.0f, "4", 0},
        {"+5 x", 5.0f, "x", 0},   {"1.5abc 7", 1.5f, "7", 0},
        {"0.1", 0.1f, "", 0},     {".25", 0.25f, "", 0},
        {"1,5 6", 1.5f, "6", 0},  {"abc 1", 0.0f, "1", 0},
        {"", 0.0f, "", 0},        {"INF 1", 0.0f, "1", 1},
        {"-inf", 0.0f, "", 1},    {"NaN", 0.0f, "", 1},
        {"1e39", 0.0f, "", 1},    {"1e-3", 0.001f, "", 0},
        {"-", 0.0f, "", 0},       {"3.40282e38", 3.40282e38f, "", 0},
        {"0,5e1", 5.0f, "", 0},   {"-34,693176 0", -34.693176f, "0", 0},
        {"1,5,3", 1.5f, "", 0},   {",25", 0.25f, "", 0},
        {"-,5 1", -0.5f, "1", 0},
    };
    for (const FloatCase& c : cases) {
        // The counter is not passed to the parser; it counts the warnings raised while it exists.
        // A new one for each case starts again from 0, and it has to exist before the parse.
        ColladaTextWarnings warnings;
        const char* cursor = c.text;
        const float value = Dom::ParseFloat(cursor);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
        EXPECT_EQ(warnings.GetCount(), c.warnings) << c.text;
    }
    // A null cursor is accepted and reads as 0.
    const char* none = nullptr;
    EXPECT_EQ(Dom::ParseFloat(none), 0.0f);
}

// Every value reads as the nearest double rounded to single precision, whatever the digits,
// the exponent, the decimal sign and the way the number is written.
TEST(ColladaDomTextTest, ParseFloatRoundsAsTheStandardConversion) {
    // The fixed texts sit where rounding is hardest. 9007199254740993 is 2^53 + 1, which no double
    // holds, 1e22 is the largest power of ten that a double holds exactly, 1.4e-45 rounds to the
    // smallest float above 0, and -1.000000059604644775390625 lies exactly halfway between two
    // floats.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "00012.50",
                                      "9007199254740993",
                                      "9007199254740992",
                                      "0.30000000000000004",
                                      "1e22",
                                      "1e23",
                                      "1e-22",
                                      "1e-23",
                                      "123456789012345678",
                                      "1234567890123456789012",
                                      "0.000000000000000000000000000000000000000000001",
                                      "7.038531e-26",
                                      "3.4028235e38",
                                      "-1.17549435e-38",
                                      "1.4e-45",
                                      "0.1e1",
                                      "1E+2",
                                      "2.5e-0",
                                      "4503599627370497.5",
                                      "1.00000000000000000000000000000001",
                                      "8.589973e9",
                                      "-1.000000059604644775390625",
                                      "1234567890123456789",
                                      "0.000000000000000001",
                                      "-900719925474099.3",
                                      "12."};
    // Values as exporters print them: up to nine significant digits, with and without
    // exponents.
    uint64_t state = 12345;
    // A linear congruential generator with a fixed seed, so a run needs no outside source of
    // randomness. The shift keeps the upper 31 bits, which vary better than the lower ones in such
    // a generator.
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    };
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        // Up to ten digits scaled by 10^-20 to 10^9, so the largest value is near 2e18 and stays
        // within a float. The remainder is cast to int before 20 is subtracted, because the
        // unsigned subtraction would wrap around for remainders below 20.
        const double magnitude =
            double(next() % 2000000000) * std::pow(10.0, int(next() % 30) - 20);
        const char* const formats[] = {"%.9g", "%.6f", "%.17g", "%.3e"};
        // The longest result comes from "%.6f" near 2e18: a sign, 19 digits, the point and six
        // decimals, 27 characters, well within the buffer.
        std::snprintf(text, sizeof text, formats[next() % 4], next() % 2 ? -magnitude : magnitude);
        texts.push_back(text);
    }
    ColladaTextWarnings warnings;
    for (const std::string& text : texts) {
        double nearest = 0.0;
        // std::from_chars gives the nearest double and ignores the locale, which makes it a fit
        // reference. It does not accept a leading plus sign, so none of the texts has one.
        std::from_chars(text.data(), text.data() + text.size(), nearest);
        // The range check is made on the double, before it is narrowed. "3.4028235e38" is slightly
        // above FLT_MAX (about 3.40282347e38), so 0 is expected although rounding to a float would
        // give FLT_MAX.
        const float expected = std::fabs(nearest) > double(FLT_MAX) ? 0.0f : float(nearest);
        const char* cursor = text.c_str();
        const float value = Dom::ParseFloat(cursor);
        // The bytes are compared because == holds 0.0 and -0.0 equal, and "-0" has to keep its
        // sign.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
        EXPECT_STREQ(cursor, "") << text;
        // The same with a decimal comma.
        std::string comma = text;
        const size_t point = comma.find('.');
        // Texts without a point, such as "1e22", have no comma form to try.
        if (point == std::string::npos) continue;
        comma[point] = ',';
        cursor = comma.c_str();
        const float commaValue = Dom::ParseFloat(cursor);
        EXPECT_EQ(std::memcmp(&commaValue, &expected, sizeof value), 0) << comma;
    }
}

TEST(ColladaDomTextTest, ParseFloatIgnoresTheProcessLocale) {
    // With a null name setlocale only asks for the current locale. A later setlocale call may
    // overwrite the string it returns, so the next line copies it before the locale is changed.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Either locale has the decimal comma. When neither is installed both calls leave the locale
    // as it was, so the test can be skipped without restoring anything.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma";
    const char* cursor = "2.5";
    EXPECT_EQ(Dom::ParseFloat(cursor), 2.5f);
    KFbxMatrix matrix;
    // The writer is tested under the same locale: the first element has to come out with a point.
    // The nine characters compared are "1.000000" and the space after it.
    EXPECT_EQ(std::string(Dom::FormatMatrix(matrix).GetBuffer()).substr(0, 9), "1.000000 ");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// The same layout as FloatCase, for ParseInt.
struct IntCase {
    const char* text;
    int value;
    const char* rest;
    int warnings;
};

TEST(ColladaDomTextTest, ParseIntClampsInsteadOfOverflowing) {
    // Only a value outside the range warns: 2147483647 is stored as it is, and 2147483648 gives
    // INT_MAX with one warning. Reading stops at the first character that is no digit and the rest
    // of the token is skipped, so "1.5 2" gives 1 and leaves "2".
    const IntCase cases[] = {
        {"42 7", 42, "7", 0},
        {"+5", 5, "", 0},
        {"-12\t", -12, "", 0},
        {"3\r\n4", 3, "4", 0},
        {"1.5 2", 1, "2", 0},
        {"x 9", 0, "9", 0},
        {"2147483647", INT_MAX, "", 0},
        {"2147483648", INT_MAX, "", 1},
        {"99999999999999999999999", INT_MAX, "", 1},
        {"-99999999999999999999999", INT_MIN, "", 1},
    };
    for (const IntCase& c : cases) {
        ColladaTextWarnings warnings;
        const char* cursor = c.text;
        EXPECT_EQ(Dom::ParseInt(cursor), c.value) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
        EXPECT_EQ(warnings.GetCount(), c.warnings) << c.text;
    }
}

// The list parsers read plain numbers on a road of their own: every token of a list reads as
// the single-value parsers read it, bit for bit, with the same warnings.
TEST(ColladaDomTextTest, ListsReadEachTokenAsTheValueParsers) {
    // 24 tokens that mix plain numbers with forms a quick path could get wrong: signs, leading
    // zeros, exponents, decimal commas, values out of range, letters after digits, and numbers of
    // nine and ten digits. The count must stay a multiple of 3 for the vector check at the end.
    const char* const text =
        " 7 -12 +5 1.5 x 2147483648 -2147483649 0012 99999999999999999999 1,5 3e2 -0.0 .5 "
        "1e400 nan +-1 00000000000000000000001 2.5e-3\t\r\n 1234567890123456789 0x10 - 999999999 "
        "1000000000 123456789x";
    // The tokens one by one: the text's leading separators are not a token.
    auto eachToken = [&](auto parse) {
        // Each parser call leaves the cursor at the start of the next token, and the loop depends
        // on that: it ends when only the terminating zero is left.
        const char* cursor = text;
        while (*cursor == ' ') ++cursor;
        while (*cursor) parse(cursor);
    };
    std::vector<int> ints;
    int intWarnings = 0;
    {
        // The block ends this counter before the one for the floats starts, so each count covers a
        // single parser. The total is taken out before the counter goes.
        ColladaTextWarnings warnings;
        eachToken([&](const char*& cursor) { ints.push_back(Dom::ParseInt(cursor)); });
        intWarnings = warnings.GetCount();
    }
    std::vector<double> floats;
    int floatWarnings = 0;
    {
        ColladaTextWarnings warnings;
        // ParseFloat gives a float, which is widened here. The list parser fills doubles, yet it
        // must hold the same value rounded to single precision: "2.5e-3" has to be the widened
        // float, not the nearest double.
        eachToken([&](const char*& cursor) { floats.push_back(Dom::ParseFloat(cursor)); });
        floatWarnings = warnings.GetCount();
    }
    // Both parsers must find the same 24 tokens, or the comparisons by index below would match
    // different ones.
    ASSERT_EQ(ints.size(), 24u);
    ASSERT_EQ(floats.size(), 24u);

    // This one counter runs on through the lists that follow, so after the float list it must show
    // the integer and float warnings together.
    ColladaTextWarnings warnings;
    KBaseArray<int> intList;
    ASSERT_EQ(Dom::ParseIntList(text, intList), 24);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(intList[i], ints[size_t(i)]) << i;
    EXPECT_EQ(warnings.GetCount(), intWarnings);
    KBaseArray<double> floatList;
    ASSERT_EQ(Dom::ParseFloatList(text, floatList), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(std::memcmp(&floatList[i], &floats[size_t(i)], sizeof(double)), 0) << i;
    EXPECT_EQ(warnings.GetCount(), intWarnings + floatWarnings);
    KBaseArray<KFbxVector4> vectors;
    // Three tokens make a vector, so 24 tokens give 8. Token i is component i % 3 of vector i / 3;
    // token 7, for instance, is vectors[2][1].
    ASSERT_EQ(Dom::ParseVector4List(text, vectors), 8);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(std::memcmp(&vectors[i / 3][i % 3], &floats[size_t(i)], sizeof(double)), 0) << i;
}

TEST(ColladaDomTextTest, IntListsOverwriteThenAppendWhateverTheTextHolds) {
    // Integer lists read whole before they fill the array: the items and the count are still
    // those of reading item by item, for any number of items already there.
    const struct {
        // In the last text "12abc" reads as 12, the lone "+" as 0, and 99999999999 is held at
        // INT_MAX, so every token fills one place in the array whether it is a number or not.
        const char* text;
        std::vector<int> read;
    } texts[] = {{"", {}},
                 {" \r\n\t ", {}},
                 {"5", {5}},
                 {"1 2", {1, 2}},
                 {"\n 7\t-8 +9\r\n10  12abc + 99999999999 -0 ", {7, -8, 9, 10, 12, 0, INT_MAX, 0}}};
    for (const auto& t : texts)
        for (int existing : {0, 1, 3, 12}) {
            KBaseArray<int> ints;
            // Items already there start at 100, which none of the texts contains, so an untouched
            // item can be told from one that was read.
            for (int i = 0; i < existing; ++i) ints.Add(100 + i);
            ColladaTextWarnings warnings;
            EXPECT_EQ(Dom::ParseIntList(t.text, ints), int(t.read.size())) << t.text;
            // The array never shrinks. With 8 tokens over 12 items it keeps 12, of which items 8
            // to 11 are still 108 to 111; with 8 tokens over 3 items it grows to 8.
            const int count = std::max(existing, int(t.read.size()));
            ASSERT_EQ(ints.GetCount(), count) << t.text << " over " << existing;
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(ints[i], i < int(t.read.size()) ? t.read[size_t(i)] : 100 + i)
                    << t.text << " over " << existing << " item " << i;
        }
}

TEST(ColladaDomTextTest, FloatAndVectorListsOverwriteThenAppendWhateverTheirLength) {
    // Lists of every length about the sizes that the arrays grow by, over arrays that hold
    // fewer, as many or more items: the first items are replaced, the others appended, and
    // items beyond the text stay.
    for (int tokens : {0, 1, 2, 15, 16, 17, 33, 100, 1000}) {
        // The leading line break makes the text for 0 tokens one of separators alone. Values of
        // the form i + 0.5 are exact in single precision, so they can be compared with ==.
        std::string text = "\n";
        for (int i = 0; i < tokens; ++i) text += std::to_string(i) + ".5 ";
        for (int existing : {0, 3, 20}) {
            SCOPED_TRACE(std::to_string(tokens) + " tokens over " + std::to_string(existing));
            KBaseArray<double> values;
            // Old items are negative and parsed ones are not, so the two cannot be confused.
            for (int i = 0; i < existing; ++i) values.Add(-1.0 - i);
            EXPECT_EQ(Dom::ParseFloatList(text.c_str(), values), tokens);
            ASSERT_EQ(values.GetCount(), std::max(tokens, existing));
            for (int i = 0; i < values.GetCount(); ++i)
                ASSERT_EQ(values[i], i < tokens ? i + 0.5 : -1.0 - i) << i;

            KBaseArray<KFbxVector4> vectors;
            for (int i = 0; i < existing; ++i) vectors.Add(KFbxVector4(-1.0, -1.0, -1.0, -1.0));
            // Rounded up, because a group that is cut short still makes a vector. With 16 tokens
            // this gives 18 / 3 = 6, and the last vector holds 15.5 followed by zeros.
            const int items = (tokens + 2) / 3;
            EXPECT_EQ(Dom::ParseVector4List(text.c_str(), vectors), items);
            ASSERT_EQ(vectors.GetCount(), std::max(items, existing));
            for (int i = 0; i < vectors.GetCount(); ++i)
                for (int k = 0; k < 4; ++k) {
                    const int token = 3 * i + k;
                    // The order of these choices matters. Component 3 has to be settled before the
                    // token test, because for k = 3 the token number is already that of the next
                    // vector's first component.
                    const double expected = i >= items       ? -1.0
                                            : k == 3         ? 0.0
                                            : token < tokens ? token + 0.5
                                                             : 0.0;
                    ASSERT_EQ(vectors[i][k], expected) << i << " " << k;
                }

            KBaseArray<KFbxVector2> pairs;
            for (int i = 0; i < existing; ++i) pairs.Add(KFbxVector2(-1.0, -1.0));
            // Rounded up in the same way: 15 tokens give 8 pairs, and the second component of the
            // last one is 0.
            const int pairCount = (tokens + 1) / 2;
            EXPECT_EQ(Dom::ParseVector2List(text.c_str(), pairs, 2), pairCount);
            ASSERT_EQ(pairs.GetCount(), std::max(pairCount, existing));
            for (int i = 0; i < pairs.GetCount(); ++i)
                for (int k = 0; k < 2; ++k) {
                    // The stride passed above is 2, so no token is skipped and token 2 * i + k is
                    // component k of pair i.
                    const int token = 2 * i + k;
                    ASSERT_EQ(pairs[i][k], i >= pairCount   ? -1.0
                                           : token < tokens ? token + 0.5
                                                            : 0.0)
                        << i << " " << k;
                }
        }
    }
}

TEST(ColladaDomTextTest, TokensVectorsAndMatrices) {
    // Each call moves the cursor past the token and the separators after it, so the third call
    // finds the end of the text and gives an empty string.
    const char* cursor = "  alpha\tbeta\n";
    EXPECT_TRUE(Dom::NextToken(cursor) == "alpha");
    EXPECT_TRUE(Dom::NextToken(cursor) == "beta");
    EXPECT_TRUE(Dom::NextToken(cursor).IsEmpty());

    // Missing text and incomplete text differ: null or "" leaves the components at 1, as a scale
    // would need, while "2 3" fills the missing third one with 0.
    EXPECT_EQ(Dom::ParseVector3(nullptr).mData[1], 1.0);
    EXPECT_EQ(Dom::ParseVector3("").mData[2], 1.0);
    const KFbxDouble3 partial = Dom::ParseVector3("2 3");
    EXPECT_EQ(partial.mData[0], 2.0);
    EXPECT_EQ(partial.mData[1], 3.0);
    EXPECT_EQ(partial.mData[2], 0.0);

    // Text order runs column by column: the text's bottom row (values 12 to 14) lands in
    // column 3 of the toolkit's matrix, and its last column (the translation) in row 3.
    const char* text = "1 0 0 0  0 1 0 0  0 0 1 0  7 8 9 1";
    // Text value i lands in Get(i % 4, i / 4): value 12, the 7, is Get(0, 3), and value 14, the 9,
    // is Get(2, 3).
    KFbxMatrix matrix;
    Dom::ParseMatrix(text, matrix);
    EXPECT_EQ(matrix.Get(0, 3), 7.0);
    EXPECT_EQ(matrix.Get(2, 3), 9.0);
    EXPECT_EQ(matrix.Get(3, 0), 0.0);
    // FormatMatrix writes in the order that ParseMatrix reads, so the numbers come back as they
    // stood in the text, with six decimals and a line break at the end.
    const std::string formatted = Dom::FormatMatrix(matrix).GetBuffer();
    EXPECT_EQ(formatted,
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 "
              "0.000000 0.000000 0.000000 1.000000 0.000000 7.000000 8.000000 "
              "9.000000 1.000000\n");
    // The affine form clears the values 7, 8 and 9, which lie outside the affine part, and keeps
    // the diagonal.
    const KFbxMatrix affine = Dom::AffineForm(matrix);
    EXPECT_EQ(affine.Get(0, 3), 0.0);
    EXPECT_EQ(affine.Get(1, 1), 1.0);

    // The matrix still holds 1 at (3, 3) from the text before. That it is 0 afterwards shows that
    // values missing from the text are written as 0, not left alone.
    const char* shortText = "5";
    Dom::ParseMatrix(shortText, matrix);
    EXPECT_EQ(matrix.Get(0, 0), 5.0);
    EXPECT_EQ(matrix.Get(3, 3), 0.0);
}

TEST(ColladaDomTextTest, ListsOverwriteThenAppendAndNeverShrink) {
    KBaseArray<double> values;
    values.Add(9.0);
    values.Add(9.0);
    values.Add(9.0);
    // Two values replace the first two items; the third 9 stays and the count remains 3. The
    // result is the number of items read, not the size of the array.
    EXPECT_EQ(Dom::ParseFloatList("1 2", values), 2);
    ASSERT_EQ(values.GetCount(), 3);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[2], 9.0);
    EXPECT_EQ(Dom::ParseFloatList("\n1 2 3 4\n", values), 4);
    EXPECT_EQ(values.GetCount(), 4);
    // Separators only (as an empty array is written) hold no item.
    EXPECT_EQ(Dom::ParseFloatList("\n", values), 0);
    EXPECT_EQ(Dom::ParseFloatList(nullptr, values), 0);

    KBaseArray<int> ints;
    EXPECT_EQ(Dom::ParseIntList(" 0 1\r\n2 +3 ", ints), 4);
    EXPECT_EQ(ints[3], 3);

    KBaseArray<KFbxVector2> pairs;
    // The stride is 3 and a pair takes the first two values of each group, so both 9s are skipped.
    EXPECT_EQ(Dom::ParseVector2List("0 1 9  2 3 9", pairs, 3), 2);
    EXPECT_EQ(pairs[1][0], 2.0);
    EXPECT_EQ(pairs[1][1], 3.0);

    KBaseArray<KFbxVector4> vectors;
    // Five values begin a second vector, whose missing components are 0.
    EXPECT_EQ(Dom::ParseVector4List("1 2 3 4 5", vectors), 2);
    EXPECT_EQ(vectors[0][3], 0.0);
    EXPECT_EQ(vectors[1][0], 4.0);
    EXPECT_EQ(vectors[1][2], 0.0);

    std::vector<KFbxColor> colors;
    // Components are held between 0 and 1, so 2 becomes 1 and -1 becomes 0, and alpha is 1 as the
    // text has none.
    EXPECT_EQ(Dom::ParseColorRGBList("0.5 2 -1", colors), 1);
    EXPECT_EQ(colors[0], KFbxColor(0.5, 1.0, 0.0, 1.0));
    // The colour read before is replaced: colors[0] now has the alpha of the new text.
    EXPECT_EQ(Dom::ParseColorRGBAList("0 0 0 0.25 1 1 1 1", colors), 2);
    EXPECT_EQ(colors[0].mAlpha, 0.25);

    // Matrix lists differ from the lists above: they are appended, so the one matrix already there
    // stays first and the new one is matrices[1].
    std::vector<KFbxMatrix> matrices(1);
    // The 5 is text value 3 and lands in Get(3, 0). The three 4s are values 12 to 14, which the
    // affine form sets to 0.
    EXPECT_EQ(Dom::ParseMatrixList("1 0 0 5 0 1 0 0 0 0 1 0 4 4 4 1", matrices), 1);
    ASSERT_EQ(matrices.size(), 2u);
    EXPECT_EQ(matrices[1].Get(3, 0), 5.0) << "the translation is kept";
    EXPECT_EQ(matrices[1].Get(0, 3), 0.0) << "the affine form drops the projective part";
}

TEST(ColladaDomTextTest, NameListsOwnTheirStrings) {
    KBaseArray<KString*> names;
    EXPECT_EQ(Dom::ParseNameList("a b c", names), 3);
    // A shorter list replaces only the first name, so "b" and "c" stay and the count is still 3.
    EXPECT_EQ(Dom::ParseNameList("d", names), 1);
    ASSERT_EQ(names.GetCount(), 3);
    EXPECT_TRUE(*names[0] == "d");
    EXPECT_TRUE(*names[2] == "c");
    // The array holds pointers to strings that the parser created, and FreeNames releases them and
    // empties the array. An array filled by ParseNameList has to end this way.
    Dom::FreeNames(names);
    EXPECT_EQ(names.GetCount(), 0);
}

TEST(ColladaDomElementTest, LookupsConsiderElementsOnly) {
    // The text and the comment before the first element make sure that lookups pass over nodes
    // that are no elements.
    Document doc(R"(<source>text<!-- c --><float_array id="a"/><array id="b"/>
        <float_array id="c"/><technique profile="P"/><technique/><technique_common>
        <accessor count="2"/></technique_common><input offset="2"/><input/></source>)");
    xmlNodePtr root = doc.Root();
    EXPECT_TRUE(Dom::GetAttribute(Dom::FindChild(root, "float_array"), "id") == "a");
    // These strings live on the stack and the array only points at them, so it must not be handed
    // to FreeNames.
    KString array("array"), floats("float_array");
    KBaseArray<KString*> names;
    names.Add(&array);
    names.Add(&floats);
    // The order of the children decides, not the order of the names: "array" is named first, but
    // the float_array "a" comes first in the document.
    EXPECT_TRUE(Dom::GetAttribute(Dom::FindChildIn(root, names), "id") == "a");
    EXPECT_TRUE(Dom::GetAttribute(Dom::FindChildById(root, "b"), "id") == "b");
    // An empty id matches nothing, not even the children without an id.
    EXPECT_EQ(Dom::FindChildById(root, ""), nullptr);
    EXPECT_TRUE(Dom::GetAttribute(Dom::FindTechnique(root), "profile") == "P");
    EXPECT_TRUE(Dom::GetAttribute(Dom::FindTechniqueByProfile(root, "P"), "profile") == "P");
    // An empty profile finds the technique that has no profile attribute. The two techniques are
    // written without a space between them, so prev is the other technique and not a text node.
    EXPECT_EQ(Dom::FindTechniqueByProfile(root, "")->prev, Dom::FindTechnique(root));
    EXPECT_TRUE(Dom::GetAttribute(Dom::FindAccessor(root), "count") == "2");
    KBaseArray<xmlNodePtr> inputs;
    Dom::CollectChildren(root, "input", inputs);
    // A null parent adds nothing and leaves the inputs already collected in place.
    Dom::CollectChildren(nullptr, "input", inputs);
    ASSERT_EQ(inputs.GetCount(), 2);
    EXPECT_EQ(Dom::GetInputOffset(inputs[0]), 2);
    // An input without an offset attribute counts as offset 0.
    EXPECT_EQ(Dom::GetInputOffset(inputs[1]), 0);
    EXPECT_EQ(Dom::FindChild(nullptr, "x"), nullptr);
    EXPECT_TRUE(Dom::GetContent(nullptr).IsEmpty());
    EXPECT_TRUE(Dom::GetAttribute(nullptr, "id").IsEmpty());
}

TEST(ColladaDomElementTest, AttributeTextIsTheAttributeAsAStandardString) {
    // The attributes cover an empty value, entity and character references, a namespace prefix,
    // and a value too long for the inline storage of a short std::string.
    const Document doc(
        "<r xmlns:p=\"urn:p\" id=\"node-1\" empty=\"\" amp=\"x&amp;y &#65;\" p:sid=\"q\" "
        "long=\"a value longer than the short strings of the standard library\"/>");
    xmlNodePtr root = doc.Root();
    for (const char* name : {"id", "empty", "amp", "sid", "long", "absent"}) {
        const KString value = Dom::GetAttribute(root, name);
        // The string is built with its length, so the comparison covers the whole value. "absent"
        // has to be an empty string from both functions.
        EXPECT_EQ(Dom::GetAttributeText(root, name), std::string(value.GetBuffer(), value.GetLen()))
            << name;
    }
    EXPECT_EQ(Dom::GetAttributeText(root, "id"), "node-1");
    EXPECT_EQ(Dom::GetAttributeText(root, "amp"), "x&y A");
    // The attribute is written p:sid but is found by its local name alone.
    EXPECT_EQ(Dom::GetAttributeText(root, "sid"), "q");
    EXPECT_EQ(Dom::GetAttributeText(nullptr, "id"), "");
}

TEST(ColladaDomElementTest, ContentTextIsTheWholeTextInPlaceOrCopied) {
    // Each child holds its text in a different way: one text node, text split by a comment and a
    // CDATA section, nothing, an entity, CDATA alone, and text partly inside a nested element. For
    // "b" the pieces join to "1 2 3", for "f" to "6 7".
    const Document doc(
        "<r><a>1 2 3</a><b>1 <!-- c -->2<![CDATA[ 3]]></b><c/><d>x&amp;y</d>"
        "<e><![CDATA[4 5]]></e><f><g>6</g> 7</f></r>");
    const char* const names[] = {"a", "b", "c", "d", "e", "f"};
    for (const char* name : names) {
        xmlNodePtr element = Dom::FindChild(doc.Root(), name);
        ASSERT_NE(element, nullptr) << name;
        const Dom::ContentText text(element);
        const KString copy = Dom::GetContent(element);
        EXPECT_STREQ(text.Get(), copy.GetBuffer()) << name;
        // The length has to match as well, since a caller may rely on it instead of looking for
        // the terminating zero.
        EXPECT_EQ(text.GetLength(), size_t(copy.GetLen())) << name;
    }
    const Dom::ContentText none(nullptr);
    EXPECT_STREQ(none.Get(), "");
    EXPECT_EQ(none.GetLength(), 0u);
}

TEST(ColladaDomElementTest, UrlsSplitAtTheFirstHash) {
    // The expected parts of an url attribute: url is the whole text, id what follows the first
    // '#'. A second '#' belongs to the id, and without any '#' the id is empty.
    struct Case {
        const char* element;
        const char* url;
        const char* id;
    } const cases[] = {
        {R"(<i url="#G"/>)", "#G", "G"},
        {R"(<i url="file.dae#G#H"/>)", "file.dae#G#H", "G#H"},
        {R"(<i url="file.dae"/>)", "file.dae", ""},
        {R"(<i/>)", "", ""},
    };
    for (const Case& c : cases) {
        Document doc(c.element);
        const ColladaUrl url = Dom::GetUrl(doc.Root());
        EXPECT_STREQ(url.url.GetBuffer(), c.url) << c.element;
        EXPECT_STREQ(url.id.GetBuffer(), c.id) << c.element;
    }
    EXPECT_TRUE(Dom::GetUrl(nullptr).url.IsEmpty());
}

TEST(ColladaDomElementTest, WritersGiveAttributesInOrder) {
    Document doc;
    xmlNodePtr root = doc.Root();
    // A negative offset or set is left out, while 0 is written. The source gets its '#' from the
    // writer, and a null source gives no attribute, as the second input shows.
    Dom::AddInput(root, "VERTEX", "mesh-vertices", 0, -1);
    Dom::AddInput(root, "TEXCOORD", nullptr, -1, 1);
    const KFbxDouble3 color{{1.0, 0.5, 0.0}};
    // The colour has three components and the writer adds an alpha of 1. The sid repeats the name
    // of the parameter.
    Dom::AddColorParam(root, "diffuse", color);
    Dom::AddFloatParam(root, "shininess", 20.0);
    EXPECT_EQ(doc.Dump(root),
              "<root><input semantic=\"VERTEX\" offset=\"0\" source=\"#mesh-vertices\"/>"
              "<input semantic=\"TEXCOORD\" set=\"1\"/>"
              "<diffuse><color sid=\"diffuse\">1.000000 0.500000 0.000000 1.000000</color>"
              "</diffuse><shininess><float sid=\"shininess\">20.000000</float></shininess>"
              "</root>");
}

TEST(ColladaMaterialBindingTableTest, LaterBindingsWinAndUnboundGeometriesHaveNoEntry) {
    // "G" is bound twice, the second time in a nested node, and "Deep" lies two nodes down, so the
    // collection has to descend through the nodes in document order.
    Document doc(R"(<visual_scene>
      <node><instance_geometry url="#G"><bind_material><technique_common>
          <instance_material symbol="S" target="#M1"/>
          <instance_material symbol="T" target="#M3"/></technique_common></bind_material>
        </instance_geometry>
        <node><instance_geometry url="#G"><bind_material><technique_common>
          <instance_material symbol="S" target="#M2"/></technique_common></bind_material>
        </instance_geometry></node>
      </node>
      <node><instance_geometry url="#Bare"/></node>
      <node><instance_geometry url="#NoCommon"><bind_material/></instance_geometry>
        <node><instance_geometry url="#Deep"><bind_material><technique_common>
          <instance_material symbol="S" target=""/></technique_common></bind_material>
        </instance_geometry></node></node>
    </visual_scene>)");
    ColladaMaterialBindingTable table;
    EXPECT_TRUE(table.CollectFromVisualScene(doc.Root()));
    const ColladaMaterialBindingTable::SymbolMap* g = table.Find("G");
    ASSERT_NE(g, nullptr);
    // Bindings merge symbol by symbol: the nested node replaces M1 with M2 for "S", while "T"
    // keeps the M3 of the outer node. The '#' of url and target is removed.
    EXPECT_TRUE(g->at("S") == "M2");
    EXPECT_TRUE(g->at("T") == "M3");
    // Neither a geometry without bind_material nor one whose bind_material lacks technique_common
    // gets an entry, so Find gives null and callers have to check for it.
    EXPECT_EQ(table.Find("Bare"), nullptr);
    EXPECT_EQ(table.Find("NoCommon"), nullptr);
    ASSERT_NE(table.Find("Deep"), nullptr);
    // An empty target is still a binding: the symbol is in the map, with an empty name.
    EXPECT_TRUE(table.Find("Deep")->at("S").IsEmpty());
}

TEST(ColladaDomSourceTest, VectorSourcesAndEmptyOnes) {
    Document doc;
    KBaseArray<KFbxVector4> vectors;
    vectors.Add(KFbxVector4(1, 2, 3));
    vectors.Add(KFbxVector4(4, 5, 6));
    // The array counts numbers and the accessor counts vectors: 2 vectors of stride 3 make 6
    // numbers. The fourth component of a vector is not written.
    EXPECT_EQ(doc.Dump(Dom::AddSourceXYZ(doc.Root(), "P", vectors)),
              "<source id=\"P\"><float_array id=\"P-array\" count=\"6\">\n"
              "1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000\n</float_array>"
              "<technique_common><accessor source=\"#P-array\" count=\"2\" stride=\"3\">"
              "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
              "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>");
    const KBaseArray<KFbxVector4> none;
    // A null id drops the attribute from the source, but the array still needs a name for the
    // accessor to refer to and becomes "-array". The empty array keeps its opening line break,
    // which the list parsers read as no items.
    EXPECT_EQ(doc.Dump(Dom::AddSourceXYZ(doc.Root(), nullptr, none)),
              "<source><float_array id=\"-array\" count=\"0\">\n</float_array>"
              "<technique_common><accessor source=\"#-array\" count=\"0\" stride=\"3\">"
              "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
              "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>");
    std::vector<KFbxColor> colors{KFbxColor(1, 0.5, 0, 0.25)};
    // Colours have stride 4, and their params are of type "double", where those of the vectors are
    // "float".
    EXPECT_EQ(doc.Dump(Dom::AddSourceRGBA(doc.Root(), "C", colors)),
              "<source id=\"C\"><float_array id=\"C-array\" count=\"4\">\n"
              "1.000000 0.500000 0.000000 0.250000\n</float_array><technique_common>"
              "<accessor source=\"#C-array\" count=\"1\" stride=\"4\">"
              "<param name=\"R\" type=\"double\"/><param name=\"G\" type=\"double\"/>"
              "<param name=\"B\" type=\"double\"/><param name=\"A\" type=\"double\"/>"
              "</accessor></technique_common></source>");
}

TEST(ColladaDomSourceTest, ArrayLayouts) {
    Document doc;
    KBaseArray<double> values;
    // 17 values are just enough to reach the line break before value 16.
    for (int i = 0; i < 17; ++i) values.Add(i);
    // The comma operator adds the array first and only then asks for the last child, which is the
    // new array.
    const std::string floats =
        Dom::GetContent((Dom::AddFloatArray(doc.Root(), "F", values), xmlGetLastChild(doc.Root())))
            .GetBuffer();
    EXPECT_EQ(floats.substr(0, 13), "\n\n0.000000 1.");
    // The last 19 characters are two numbers of nine characters and the break between them. They
    // also show that nothing follows the last value.
    EXPECT_EQ(floats.substr(floats.size() - 19), "15.000000\n16.000000");

    KStringList names;
    // Two names of 30 characters share a line and the third starts a new one.
    const std::string thirty(30, 'n');
    for (int i = 0; i < 3; ++i) names.Add(thirty.c_str());
    Dom::AddNameArray(doc.Root(), "N", names);
    EXPECT_EQ(std::string(Dom::GetContent(xmlGetLastChild(doc.Root())).GetBuffer()),
              "\n " + thirty + " " + thirty + "\n" + thirty);
    KStringList odd;
    // A name of 71 characters starts a new line at once, even as the first name, and the short
    // name still follows it on that line. Reading "a&b<c" back unchanged shows that the writer
    // escapes it.
    odd.Add(std::string(71, 'm').c_str());
    odd.Add("a&b<c");
    xmlNodePtr array = (Dom::AddNameArray(doc.Root(), "O", odd), xmlGetLastChild(doc.Root()));
    EXPECT_EQ(std::string(Dom::GetContent(array).GetBuffer()),
              "\n\n" + std::string(71, 'm') + " a&b<c");

    EXPECT_TRUE(Dom::GetArrayElementName("IDREF") == "IDREF_array");
    // The type name has to match in case as well; a name that is not known gives an empty string.
    EXPECT_TRUE(Dom::GetArrayElementName("Float").IsEmpty());
    // A type without an array element of its own is written as a plain "array" that carries the
    // type as an attribute.
    EXPECT_EQ(doc.Dump(Dom::AddArray(doc.Root(), "float4x4", "1", "X", 1)),
              "<array type=\"float4x4\" id=\"X\" count=\"1\">1</array>");
}

TEST(ColladaDomSourceTest, FloatAndNameSourcesByTheirNames) {
    // The names decide the layout of the accessor: its count is the number of values divided by
    // the number of names, so 6 values for "A" and "B" give 3 with stride 2. With one name or none
    // the stride is left out, and without names there is still one param, which has no name.
    struct Case {
        std::vector<const char*> names;
        int values;
        const char* accessor;
    } const cases[] = {
        {{"TIME"},
         5,
         "<accessor source=\"#S-array\" count=\"5\"><param name=\"TIME\" "
         "type=\"float\"/></accessor>"},
        {{"A", "B"},
         6,
         "<accessor source=\"#S-array\" count=\"3\" stride=\"2\"><param "
         "name=\"A\" type=\"float\"/><param name=\"B\" type=\"float\"/>"
         "</accessor>"},
        {{}, 5, "<accessor source=\"#S-array\" count=\"5\"><param type=\"float\"/></accessor>"},
    };
    for (const Case& c : cases) {
        Document doc;
        KStringList names;
        for (const char* name : c.names) names.Add(name);
        KBaseArray<double> values;
        for (int i = 0; i < c.values; ++i) values.Add(i);
        // The last argument, true here, puts the accessor where FindAccessor looks for it.
        xmlNodePtr source = Dom::AddSourceFloats(doc.Root(), "S", names, values, true);
        EXPECT_EQ(doc.Dump(Dom::FindAccessor(source)), c.accessor);
    }
    Document doc;
    KStringList joints;
    joints.Add("hip");
    xmlNodePtr source = Dom::AddSourceNames(doc.Root(), "J", joints, "name", false);
    // With false as the last argument the accessor is written into a technique with a profile, so
    // it is looked up through that profile.
    xmlNodePtr technique = Dom::FindTechniqueByProfile(source, "MAYA");
    ASSERT_NE(technique, nullptr);
    EXPECT_EQ(doc.Dump(Dom::FindChild(technique, "accessor")),
              "<accessor source=\"#J-array\" count=\"1\"><param type=\"name\"/></accessor>");
}

TEST(ColladaDomSourceTest, WrittenSourcesReadBack) {
    Document doc;
    std::vector<KFbxMatrix> matrices(2);
    // Set(0, 3) is text value 12, outside the affine part, so the affine writer has to give 0 for
    // it. Set(3, 0) is text value 3 of the second matrix, hence index 16 + 3 below.
    matrices[0].Set(0, 3, 0.5);
    matrices[1].Set(3, 0, 7.0);
    KBaseArray<double> read;
    EXPECT_TRUE(
        Dom::ReadSourceFloats(Dom::AddSourceAffineMatrices(doc.Root(), "A", matrices), read));
    ASSERT_EQ(read.GetCount(), 32);
    EXPECT_EQ(read[12], 0.0) << "affine form";
    EXPECT_EQ(read[16 + 3], 7.0);
    std::vector<KFbxMatrix> back;
    EXPECT_TRUE(Dom::ReadSourceMatrices(Dom::AddSourceMatrices(doc.Root(), "M", matrices), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].Get(3, 0), 7.0);
    EXPECT_TRUE(Dom::ReadSourceMatrices(Dom::AddSourceMatrices(doc.Root(), "M2", matrices), back));
    EXPECT_EQ(back.size(), 4u) << "matrices are appended";

    KBaseArray<KFbxVector2> pairs;
    // Both values are exact in binary and in six decimals, so they survive the text without any
    // loss.
    pairs.Add(KFbxVector2(0.25, 0.75));
    KBaseArray<KFbxVector2> pairsBack;
    EXPECT_TRUE(Dom::ReadSourceST(Dom::AddSourceST(doc.Root(), "T", pairs), pairsBack));
    EXPECT_TRUE(pairsBack[0] == KFbxVector2(0.25, 0.75));

    const KBaseArray<KFbxVector4> none;
    KBaseArray<KFbxVector4> vectors;
    // An item is put there first to show that the source readers set the size of the array:
    // reading an empty source leaves 0 items, where the text parsers would have kept this one.
    vectors.Add(KFbxVector4());
    EXPECT_TRUE(Dom::ReadSourceXYZ(Dom::AddSourceXYZ(doc.Root(), "E", none), vectors));
    EXPECT_EQ(vectors.GetCount(), 0);

    KStringList names;
    names.Add("a&b");
    names.Add("c");
    KBaseArray<KString*> namesBack;
    EXPECT_TRUE(
        Dom::ReadSourceNames(Dom::AddSourceNames(doc.Root(), "N", names, "name", true), namesBack));
    ASSERT_EQ(namesBack.GetCount(), 2);
    EXPECT_TRUE(*namesBack[0] == "a&b");
    Dom::FreeNames(namesBack);
}

TEST(ColladaDomSourceTest, ReadersCheckCountsAndStrides) {
    // Each source differs in how its text, count and stride agree. "f5" holds five numbers where
    // count and stride ask for six, "bare" has no accessor at all, and "huge" asks for 32000000000
    // numbers, more than an int can hold, while its text has three.
    Document doc(R"(<lib>
      <source id="f6"><float_array count="6">1 2 3 4 5 6</float_array>
        <technique_common><accessor count="2" stride="3"/></technique_common></source>
      <source id="f5"><float_array count="6">1 2 3 4 5</float_array>
        <technique_common><accessor count="2" stride="3"/></technique_common></source>
      <source id="bare"><float_array count="3">1 2 3</float_array></source>
      <source id="st1"><float_array>1 2</float_array>
        <technique_common><accessor count="1"/></technique_common></source>
      <source id="st3"><float_array>1 2 3 4 5 6</float_array>
        <technique_common><accessor count="2" stride="3"/></technique_common></source>
      <source id="c2"><float_array>1 1</float_array>
        <technique_common><accessor count="1" stride="2"/></technique_common></source>
      <source id="c3"><float_array>2 0.5 -1</float_array>
        <technique_common><accessor count="1" stride="3"/></technique_common></source>
      <source id="idref"><IDREF_array>j1 j2</IDREF_array>
        <technique_common><accessor count="2"/></technique_common></source>
      <source id="huge"><float_array>1 2 3</float_array>
        <technique_common><accessor count="2000000000" stride="16"/></technique_common></source>
      <source id="negative"><float_array>1</float_array>
        <technique_common><accessor count="-4"/></technique_common></source>
    </lib>)");
    auto source = [&](const char* id) { return Dom::FindChildById(doc.Root(), id); };
    KBaseArray<double> values;
    EXPECT_TRUE(Dom::ReadSourceFloats(source("f6"), values));
    EXPECT_EQ(values.GetCount(), 6);
    // Five numbers do not fill 2 items of stride 3, so the read fails; a shorter text is not made
    // up with zeros here.
    EXPECT_FALSE(Dom::ReadSourceFloats(source("f5"), values));
    // Without an accessor there is no count to check and all the numbers of the array are taken.
    EXPECT_TRUE(Dom::ReadSourceFloats(source("bare"), values));
    EXPECT_EQ(values.GetCount(), 3);
    EXPECT_FALSE(Dom::ReadSourceFloats(nullptr, values));
    EXPECT_FALSE(Dom::ReadSourceFloats(source("negative"), values)) << "a count below 0 is 0";
    {
        ColladaTextWarnings warnings;
        EXPECT_FALSE(Dom::ReadSourceFloats(source("huge"), values));
        // The count that cannot be met is reported once by the float reader. The matrix reader
        // must refuse it too and leave its vector empty.
        EXPECT_EQ(warnings.GetCount(), 1);
        std::vector<KFbxMatrix> matrices;
        EXPECT_FALSE(Dom::ReadSourceMatrices(source("huge"), matrices));
        EXPECT_TRUE(matrices.empty());
    }

    KBaseArray<KFbxVector2> pairs;
    // Without a stride attribute the items have one number each, too few for a pair. With stride 3
    // the first two numbers of each item are used, so the second pair is (4, 5).
    EXPECT_FALSE(Dom::ReadSourceST(source("st1"), pairs));
    EXPECT_TRUE(Dom::ReadSourceST(source("st3"), pairs));
    EXPECT_TRUE(pairs[1] == KFbxVector2(4, 5));

    std::vector<KFbxColor> colors{KFbxColor(0.1, 0.2, 0.3, 0.4)};
    // Without an accessor the colour reader succeeds and changes nothing, unlike the float reader,
    // which takes the numbers of the same source.
    EXPECT_TRUE(Dom::ReadSourceColors(source("bare"), colors));
    EXPECT_EQ(colors[0], KFbxColor(0.1, 0.2, 0.3, 0.4)) << "no accessor: left as it was";
    // A colour needs at least three numbers. With three, they are held between 0 and 1 and alpha
    // is 1.
    EXPECT_FALSE(Dom::ReadSourceColors(source("c2"), colors));
    EXPECT_TRUE(Dom::ReadSourceColors(source("c3"), colors));
    EXPECT_EQ(colors[0], KFbxColor(1.0, 0.5, 0.0, 1.0));

    KBaseArray<KString*> names;
    // Names are read from an IDREF_array as well as from a Name_array.
    EXPECT_TRUE(Dom::ReadSourceNames(source("idref"), names));
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_TRUE(*names[1] == "j2");
    Dom::FreeNames(names);
}

TEST(ColladaDomSourceTest, NamesReadAsStringsAsTheyReadIntoNameArrays) {
    // The two readers of names answer alike and leave the same names, "" where the text
    // holds fewer than the count, for counts that the text holds, falls short of and passes.
    Document doc(R"(<lib>
      <source id="exact"><Name_array count="3">LINEAR STEP BEZIER</Name_array>
        <technique_common><accessor count="3"/></technique_common></source>
      <source id="fewer"><Name_array>  A   B </Name_array>
        <technique_common><accessor count="3"/></technique_common></source>
      <source id="more"><Name_array>A B C D</Name_array>
        <technique_common><accessor count="2"/></technique_common></source>
      <source id="strided"><IDREF_array>a b c d</IDREF_array>
        <technique_common><accessor count="2" stride="2"/></technique_common></source>
      <source id="forged"><Name_array>A</Name_array>
        <technique_common><accessor count="9"/></technique_common></source>
      <source id="empty"><Name_array/></source>
    </lib>)");
    // "missing" matches no source, so both readers get a null node and have to agree on that too.
    for (const char* id : {"exact", "fewer", "more", "strided", "forged", "empty", "missing"}) {
        xmlNodePtr source = Dom::FindChildById(doc.Root(), id);
        KBaseArray<KString*> array;
        // The string put there beforehand shows whether the reader replaces what the vector held
        // when it does read names.
        std::vector<std::string> strings{"kept?"};
        ColladaTextWarnings warnings;
        const bool fromArray = Dom::ReadSourceNames(source, array);
        const bool fromStrings = Dom::ReadSourceNames(source, strings);
        EXPECT_EQ(fromStrings, fromArray) << id;
        // When the read fails and the array stays empty, only the two answers are compared; what
        // is then left in the vector of strings is not checked.
        if (array.GetCount() > 0 || fromArray) {
            ASSERT_EQ(int(strings.size()), array.GetCount()) << id;
            // A place without a name may be a null pointer in the array; it counts as the empty
            // string that the other reader leaves.
            for (int i = 0; i < array.GetCount(); ++i)
                EXPECT_EQ(strings[size_t(i)], array[i] ? std::string(array[i]->GetBuffer()) : "")
                    << id << " name " << i;
        }
        Dom::FreeNames(array);
    }
}

}  // namespace
}  // namespace QOR::Fbx
