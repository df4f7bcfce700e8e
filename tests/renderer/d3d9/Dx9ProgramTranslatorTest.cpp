// Dx9ProgramTranslator: whole translations of small programs, the constant registers they
// get and the translations that are refused.
#include <gtest/gtest.h>

#include "renderer/d3d9/Dx9ProgramTranslator.h"

namespace QOR {
namespace {

// One entry a translation must report in its constant table: Type is compared with the entry's
// Type, First with its BaseRegister and Count with its RegisterQuantity. For example {11, 4, 4}
// stands for a constant of type 11 that occupies c4 to c7.
struct Expected {
    int Type, First, Count;
};

// The tail expected after a program that asks for ARB_position_invariant. It computes r0 = x*c0 +
// y*c1 + z*c2 + c3 and does not read the w of v15, so w counts as 1. It comes after the program's
// own instructions because it overwrites r0. The spaces before the line ends are part of the
// comparison.
const std::string INVARIANT_BLOCK =
    "mul r0, v15.x, c0     \nmad r0, v15.y, c1, r0 \nmad r0, v15.z, c2, r0 \n"
    "add oPos, r0, c3      \n";

// The tail expected when the context needs the screen position. The position is written to oPos
// before r0 is changed; then x becomes (x + w) * 0.5 and y becomes (w - y) * 0.5 for oT7, still
// without the division by w. With x = y = w = 1 this gives 1 and 0. The factor 0.5 is the z of the
// given constant, so that register must be defined as 0, 1, 0.5, 2.0.
std::string ScreenBlock(int constant, bool depth) {
    return "mul r0, v15.x, c0     \nmad r0, v15.y, c1, r0 \nmad r0, v15.z, c2, r0 \n"
           "add r0, r0, c3        \nmov oPos, r0          \nmov r0.y, -r0.y       \n"
           "add r0.xy, r0, r0.w   \nmul r0.xy, r0, c" +
           std::to_string(constant) + ".z  \n" + (depth ? "add r0.z, r0.z, c5.z\n" : "") +
           "mov oT7, r0           \n";
}

// One program with everything its translation must give. ScreenPosition and DepthAdjust are copied
// into the context; the other members are the input and the expected output.
struct Case {
    const char* Name;
    bool Vertex;
    std::string Text;
    std::string Translation;
    // Compared position by position, so the order of the entries counts as well as their content.
    std::vector<Expected> Constants;
    bool ScreenPosition = false;
    bool DepthAdjust = false;
};

// The size check comes first because the loop indexes both lists by the expected size. A failed
// ASSERT leaves this helper but not the calling test, so the remaining cases of a table still run.
void ExpectConstants(const TranslationResult& result, const std::vector<Expected>& expected,
                     const char* name) {
    ASSERT_EQ(result.Constants.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.Constants[i].Type, expected[i].Type) << name << " " << i;
        EXPECT_EQ(result.Constants[i].BaseRegister, expected[i].First) << name << " " << i;
        EXPECT_EQ(result.Constants[i].RegisterQuantity, expected[i].Count) << name << " " << i;
    }
}

TEST(Dx9ProgramTranslatorTest, TranslatesProgramsByteForByte) {
    // In these vertex programs the program's own constants begin at c4, above the matrix rows in
    // c0 to c3; in the pixel programs they begin at c0. A matrix takes four registers even when
    // fewer rows are read: the case with its own position reads rows 0 and 3 as c4 and c7 and
    // reports one entry {11, 4, 4}. With the depth adjustment c5 is left out, so the PARAMs get c4
    // and c6, the matrix c7 to c10 and the helper constant c11.
    const Case cases[] = {
        {"material colour and texture coordinate",
         true,
         "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, "
         "state.material.diffuse;\nMOV result.texcoord[0], vertex.texcoord[0];\nEND\n",
         "vs_2_0\ndcl_position v15\ndcl_texcoord0 v0\nmov oD0, c4\nmov oT0, v0\n" + INVARIANT_BLOCK,
         {{26, 4, 1}}},
        {"texture times one half",
         false,
         "!!ARBfp1.0\nTEMP TexColor;\nPARAM _0_5 = {0.5,0.5,0.5,0.5};\nTEX TexColor, "
         "fragment.texcoord[0], texture[0], 2D;\nMUL result.color, TexColor, _0_5;\nEND\n",
         "ps_2_0\ndcl t0\ndef c0, 0, 1, 0.5, 2.0\ndcl_2d s0 \ntexld r0, t0, s0\n"
         "mul oC0, r0, c0.z\n",
         {}},
        {"own position keeps its write",
         true,
         "!!ARBvp1.0\nDP4 result.position.x, state.matrix.mvp.row[0], vertex.position;\n"
         "DP4 result.position.w, state.matrix.mvp.row[3], vertex.position;\nEND\n",
         "vs_2_0\ndcl_position v15\ndp4 oPos.x, c4, v15\ndp4 oPos.w, c7, v15\n",
         {{11, 4, 4}}},
        {"header only", false, "!!ARBfp1.0\nEND\n", "ps_2_0\ndef c0, 0,0,0,0\nmov oC0, c0\n", {}},
        {"two PARAMs of one key: the later one first",
         false,
         "!!ARBfp1.0\nPARAM p = {1, 2, 3, 4};\nPARAM q = {5, 6, 7, 8};\n"
         "ADD result.color, p, q;\nEND\n",
         "ps_2_0\ndef c1,1, 2, 3, 4\ndef c0,5, 6, 7, 8\nadd oC0, c1, c0\n",
         {}},
        {"SLT and SGE read 0 and 1 of their own register",
         false,
         "!!ARBfp1.0\nTEMP t;\nSLT t, fragment.color, fragment.color.secondary.w;\n"
         "SGE result.color, t, fragment.color;\nEND\n",
         "ps_2_0\ndcl v0\ndcl v1\ndef c0, 0, 1, 0.5, 2.0\nadd r1, v0, -v1.w\n"
         "cmp r0, r1, c0.x, c0.y\nadd r1, r0, -v0\ncmp oC0, r1, c0.y, c0.x\n",
         {}},
        {"locals 1 and 10: 10 first",
         false,
         "!!ARBfp1.0\nADD result.color, program.local[1], program.local[10];\nEND\n",
         "ps_2_0\nadd oC0, c1, c0\n",
         {}},
        {"MAD of two PARAMs into the secondary colour",
         true,
         "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM p = {1, 1, 1, 1};\n"
         "PARAM q = {2, 2, 2, 2};\nMAD result.color.secondary.xyz, p, q, vertex.normal;\nEND\n",
         "vs_2_0\ndcl_normal v14\ndcl_position v15\ndef c5,1, 1, 1, 1\ndef c4,2, 2, 2, 2\n"
         "mul r0.xyz, c5, c4\nadd oD1.xyz, r0, v14\n" +
             INVARIANT_BLOCK,
         {}},
        {"MAD of one PARAM twice stays",
         false,
         "!!ARBfp1.0\nPARAM p = {1, 1, 1, 1};\nMAD result.color, p, p, fragment.color;\nEND\n",
         "ps_2_0\ndcl v0\ndef c0,1, 1, 1, 1\nmad oC0, c0, c0, v0\n",
         {}},
        {"an unused TEMP is dropped, a source .xyz goes, comments declare nothing",
         false,
         "!!ARBfp1.0\nTEMP unused;\nTEMP a;\n# fragment.texcoord[3]\n"
         "MOV a.xyz, fragment.color.xyz;\nMOV result.color, a.xyz;\nEND\n",
         "ps_2_0\ndcl v0.xyz\nmov r0.xyz, v0\nmov oC0, r0\n",
         {}},
        {"names are replaced as whole words",
         false,
         "!!ARBfp1.0\nTEMP a;\nTEMP ab;\nMOV a, fragment.color;\nMOV ab, a;\n"
         "ADD result.color, ab, a;\nEND\n",
         "ps_2_0\ndcl v0\nmov r1, v0\nmov r0, r1\nadd oC0, r0, r1\n",
         {}},
        {"masked fetches: marked ones alternate scratch registers",
         false,
         "!!ARBfp1.0\nTEMP Shadow;\nTEMP Tex;\nTEX Shadow.yX, fragment.texcoord[1], texture[1], "
         "2D;\n"
         "TXP Shadow.zX, fragment.texcoord[2], texture[2], CUBE;\n"
         "TEX Tex.xyz, fragment.texcoord[0], texture[0], 2D;\n"
         "MUL result.color, Shadow, Tex;\nEND\n",
         "ps_2_0\ndcl t0\ndcl t1\ndcl t2\ndcl_2d s0 \ndcl_2d s1 \ndcl_cube s2 \n"
         "texld r2, t1, s1\nmov r0.y, r2.x\ntexldp r3, t2, s2\nmov r0.z, r3.x\n"
         "texld r2, t0, s0\nmov r1.xyz, r2\nmul oC0, r0, r1\n",
         {}},
        {"screen position with the depth adjustment keeps c5 free",
         true,
         "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM a = {1, 1, 1, 1};\n"
         "PARAM b = {2, 2, 2, 2};\nADD result.color, a, state.matrix.mvp.row[2];\nEND\n",
         "vs_2_0\ndcl_position v15\ndef c11, 0, 1, 0.5, 2.0\ndef c6,1, 1, 1, 1\n"
         "def c4,2, 2, 2, 2\nadd oD0, c6, c9\n" +
             ScreenBlock(11, true),
         {{11, 7, 4}},
         true,
         true},
        {"screen position alone defines its register",
         true,
         "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n",
         "vs_2_0\ndcl_position v15\ndef c4, 0, 1, 0.5, 2.0\nmov result.position, v15\n" +
             ScreenBlock(4, false),
         {},
         true,
         false},
        {"state bindings in table order",
         true,
         "!!ARBvp1.0\nOPTION ARB_position_invariant;\n"
         "MUL result.color, state.light[1].diffuse, state.lightprod[0].specular;\n"
         "DP4 result.texcoord[0].x, state.matrix.texture[2].inverse.row[0], "
         "state.lightmodel.scenecolor;\nMOV result.color.secondary, state.material.shininess;\n"
         "MOV result.texcoord[1], state.light[0].position;\nEND\n",
         "vs_2_0\ndcl_position v15\nmul oD0, c7, c5\ndp4 oT0.x, c9, c4\nmov oD1, c8\n"
         "mov oT1, c6\n" +
             INVARIANT_BLOCK,
         {{179, 4, 1}, {182, 5, 1}, {204, 6, 1}, {59, 7, 1}, {220, 8, 1}, {232, 9, 4}}},
    };
    for (const Case& c : cases) {
        // A new context and result for each case, so that no flag or constant of one program
        // reaches the next.
        TranslationContext context;
        context.IsVertex = c.Vertex;
        context.NeedsScreenPosition = c.ScreenPosition;
        context.DepthAdjust = c.DepthAdjust;
        TranslationResult result;
        EXPECT_TRUE(Dx9ProgramTranslator::Translate(context, c.Text, result)) << c.Name;
        // The whole text is compared, so the order of declarations, the register numbers and the
        // spacing are all fixed by the table.
        EXPECT_EQ(result.Text, c.Translation) << c.Name;
        ExpectConstants(result, c.Constants, c.Name);
    }
}

TEST(Dx9ProgramTranslatorTest, ProfileLinesFollowTheContext) {
    const std::string vertex = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nEND\n";
    // IsVertex is left at its default here, and the expected vs_ lines need that default to be
    // true; the pixel part below clears it.
    TranslationContext context;
    TranslationResult result;
    context.VertexExtended = true;
    ASSERT_TRUE(Dx9ProgramTranslator::Translate(context, vertex, result));
    EXPECT_EQ(result.Text.substr(0, 7), "vs_2_x\n");
    // VertexExtended is still set, so this also checks that the 1.1 restriction takes precedence
    // over the extended profile.
    context.VertexShader11Only = true;
    ASSERT_TRUE(Dx9ProgramTranslator::Translate(
        context, "!!ARBvp1.0\nTEMP t;\nPOW t.x, t.y, t.z;\nMOV result.position, t;\nEND\n",
        result));
    // The 1.1 profile gets no single power instruction: the value is built as the exponential of z
    // * log(y) in the z of scratch register r1, the first one after t in r0, and then moved to the
    // one component the program writes. The program writes its own position, so no matrix block
    // follows.
    EXPECT_EQ(result.Text,
              "vs_1_1\ndcl_position v15\nlogp r1, r0.y\nmul r1.z, r1.z, r0.z\nexpp r1.z, r1.z\n"
              "mov r0.x, r1.z\nmov oPos, r0\n");
    // A fresh context drops both vertex flags before the pixel profile is tried.
    context = TranslationContext();
    context.IsVertex = false;
    context.PixelExtended = true;
    ASSERT_TRUE(Dx9ProgramTranslator::Translate(
        context, "!!ARBfp1.0\nPOW result.color.x, fragment.color.x, fragment.color.y;\nEND\n",
        result));
    // Here the power stays one instruction, but it goes through r0 before the output register.
    EXPECT_EQ(result.Text, "ps_2_x\ndcl v0.xyz\npow r0.x, v0.x, v0.y\nmov oC0.x, r0\n");
}

TEST(Dx9ProgramTranslatorTest, EffectTablesMapTheirLocalsToRegisters) {
    TranslationContext context;
    context.IsVertex = false;
    // The program reads locals 2 and 5 while the effect lists 2 and 3, so one index matches and
    // one on each side does not.
    context.EffectLocalIndices = {2, 3};
    // In this input the second number is the index of a local, while in the result it is a
    // register. The program reads local 2 but not local 7, so only the entry of type 40 may
    // remain.
    context.EffectConstants = {ProgramConstant(40, 2, 1), ProgramConstant(41, 7, 1)};
    TranslationResult result;
    ASSERT_TRUE(Dx9ProgramTranslator::Translate(
        context,
        "!!ARBfp1.0\nPARAM p = {1, 1, 1, 1};\nMAD result.color, p, program.local[2], "
        "program.local[5];\nEND\n",
        result));
    // Two locals as the last operands split the MAD; the scratch register takes no mask
    // from the result name.
    EXPECT_EQ(result.Text, "ps_2_0\ndef c0,1, 1, 1, 1\nmul r0, c0, c2\nadd oC0, r0, c1\n");
    // PARAM p takes c0, local 5 takes c1 and local 2 takes c2, so local 2 and its register share a
    // number by coincidence. Local 3 is listed but not read and local 5 is read but not listed;
    // neither appears in the map.
    EXPECT_EQ(result.LocalRegisters, (std::map<int32_t, int32_t>{{2, 2}}));
    ExpectConstants(result, {{40, 2, 1}}, "effect constants");
}

// A matrix the effect sends as four registers keeps its rows consecutive and in order, so
// that the upload of the four rows from the first register reaches the rows the program reads.
TEST(Dx9ProgramTranslatorTest, MatrixRowsOfTheEffectStayConsecutive) {
    TranslationContext context;
    context.IsVertex = true;
    // A matrix over locals 0 to 3 and a single constant in local 8, so the program reads five
    // locals that must not be mixed.
    context.EffectConstants = {ProgramConstant(11, 0, 4), ProgramConstant(26, 8, 1)};
    TranslationResult result;
    ASSERT_TRUE(Dx9ProgramTranslator::Translate(
        context,
        "!!ARBvp1.0\nDP4 result.position.x, program.local[0], vertex.position;\n"
        "DP4 result.position.y, program.local[1], vertex.position;\n"
        "DP4 result.position.z, program.local[2], vertex.position;\n"
        "DP4 result.position.w, program.local[3], vertex.position;\n"
        "MOV result.color, program.local[8];\nEND\n",
        result));
    ASSERT_EQ(result.Constants.size(), 2u);
    // The first register is taken from the result instead of being fixed, so the test holds
    // wherever the matrix is placed, as long as its rows follow one another.
    const int first = result.Constants[0].BaseRegister;
    EXPECT_EQ(result.Constants[0].RegisterQuantity, 4);
    for (int row = 0; row < 4; ++row) {
        // Row 2, for instance, must read c(first + 2) into oPos.z. The comma after the number
        // keeps c1 from matching c10.
        EXPECT_NE(result.Text.find("dp4 oPos." + std::string(1, "xyzw"[row]) + ", c" +
                                   std::to_string(first + row) + ","),
                  std::string::npos)
            << "row " << row << " in\n"
            << result.Text;
    }
}

TEST(Dx9ProgramTranslatorTest, UnitsAboveSevenRefuseTheTranslation) {
    TranslationContext context;
    TranslationResult result;
    // One binding for each of three indexed families, with the index just above the last allowed
    // one or higher.
    for (const char* binding : {"state.light[8].diffuse", "state.lightprod[9].ambient",
                                "state.matrix.texture[8].row[0]"}) {
        const std::string text =
            std::string("!!ARBvp1.0\nMOV result.color, ") + binding + ";\nEND\n";
        EXPECT_FALSE(Dx9ProgramTranslator::Translate(context, text, result)) << binding;
        // A refusal must leave no partial program behind, and must give its reason in Refusal.
        EXPECT_TRUE(result.Text.empty());
        EXPECT_NE(result.Refusal.find("unit index"), std::string::npos);
    }
    // Index 7 is the last one accepted. The result object that held the refusals is used again, so
    // a refusal must not spoil the next translation.
    EXPECT_TRUE(Dx9ProgramTranslator::Translate(
        context, "!!ARBvp1.0\nMOV result.color, state.light[7].diffuse;\nEND\n", result));
    EXPECT_NE(result.Text.find("mov oD0, c4"), std::string::npos);
}

}  // namespace
}  // namespace QOR
