// The text operations of program generation: literals moved into named parameters, numbers
// in the C locale without exponents, replacement that does not search its own insertions,
// and the instruction macros.
#include "shading/ProgramText.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace QOR {
namespace {

TEST(ProgramText, LiteralsBecomeOneParameterPerValue) {
    struct Case {
        const char* text;
        const char* rewritten;
        const char* declarations;
    };
    const Case cases[] = {
        // No decimal literal: nothing declared, nothing changed (register indices, names
        // with digits and swizzles are no literals).
        {"MOV result.texcoord[1].xyz, Distance2.y;\n", "MOV result.texcoord[1].xyz, Distance2.y;\n",
         ""},
        // Two written forms of one value share the name of the form met first.
        {"MUL a, b, 0.5;\nADD a, a, 0.50;\n", "MUL a, b, _0_5;\nADD a, a, _0_5;\n",
         "PARAM _0_5 = {0.500000,0.500000,0.500000,0.500000};\n"},
        // Two values, declared in ascending order; a negative literal keeps its sign.
        {"MAD a, b, 10.5, -1.0;\nMUL a, a, 0.5;\n", "MAD a, b, _10_5, -_1_0;\nMUL a, a, _0_5;\n",
         "PARAM _0_5 = {0.500000,0.500000,0.500000,0.500000};\n"
         "PARAM _1_0 = {1.000000,1.000000,1.000000,1.000000};\n"
         "PARAM _10_5 = {10.500000,10.500000,10.500000,10.500000};\n"},
        // A value that %f writes as zero keeps its digits, without an exponent.
        {"MUL a, b, 0.0000001;\n", "MUL a, b, _0_0000001;\n",
         "PARAM _0_0000001 = {0.0000001,0.0000001,0.0000001,0.0000001};\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(CollectLiterals(text), c.declarations);
        EXPECT_EQ(text, c.rewritten);
    }
}

TEST(ProgramText, NumbersAreWrittenWithoutExponents) {
    EXPECT_EQ(FormatLiteralValue(0.5f), "0.500000");
    EXPECT_EQ(FormatLiteralValue(0.0f), "0.000000");
    EXPECT_EQ(FormatLiteralValue(-2.0f), "-2.000000");
    for (const float tiny : {1e-7f, 3.5e-9f, 1e-38f, -2e-12f}) {
        const std::string written = FormatLiteralValue(tiny);
        SCOPED_TRACE(written);
        EXPECT_EQ(written.find_first_of("eE"), std::string::npos);
        EXPECT_EQ(std::strtof(written.c_str(), nullptr), tiny);
    }
}

TEST(ProgramText, ReplacementDoesNotSearchItsInsertions) {
    std::string text = "$a + $a";
    EXPECT_EQ(ReplaceAll(text, "$a", "$a$a"), 2);
    EXPECT_EQ(text, "$a$a + $a$a");
    EXPECT_EQ(ReplaceAll(text, "$a", "$a"), -1);
    EXPECT_EQ(ReplaceAll(text, "", "x"), 0);
    EXPECT_EQ(ReplaceAll(text, "$b", "x"), 0);
    EXPECT_EQ(text, "$a$a + $a$a");
}

TEST(ProgramText, MacrosWriteTheirInstructionSequences) {
    EXPECT_EQ(MakeReflect("N", "I", "R"),
              "DP3 R.w, N, -I;\nADD R.w, R.w, R.w;\nMAD R.xyz, R.w, N, I;\n");
    EXPECT_EQ(MakeNormalize(true, "V", ""), "DP3 V.w, V, V;\nRSQ V.w, V.w;\nMUL V.xyz, V, V.w;\n");
    EXPECT_EQ(MakeLightVector(3, "P", "L", false), "ADD L.xyz, state.light[3].position, -P;\n");
    EXPECT_EQ(
        MakeLightVector(2, "P", "L", true),
        "ADD L.xyz, state.light[2].position, -P;\n"
        "DP3 Distance.yz, L, L;\nRSQ Distance2.yw, Distance.y;\nMUL L.xyz, L, Distance2.y;\n");
    EXPECT_STREQ(TargetName(3), "CUBE");
    EXPECT_STREQ(TargetName(5), "");
    EXPECT_STREQ(TargetName(-1), "");
}

}  // namespace
}  // namespace QOR
