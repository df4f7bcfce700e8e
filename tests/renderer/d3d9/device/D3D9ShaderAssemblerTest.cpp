// The shader assembler: the programs the back end writes and translates assemble, with the
// tokens they should give; a table of bad programs is refused with a message each.
#include "renderer/d3d9/device/D3D9ShaderAssembler.h"
#include "renderer/d3d9/device/D3DX9.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace QOR::D3D9 {
namespace {

// Assembles a text that should succeed. A failure is reported with the text and its messages but
// does not stop the caller, which then gets whatever tokens there are. The messages are handed out
// on success too, since a warning does not fail the assembly.
std::vector<DWORD> Assemble(const std::string& text, std::string* messages = nullptr) {
    std::vector<DWORD> tokens;
    std::string text2;
    const bool assembled = D3D9ShaderAssembler::Assemble(text.c_str(), text.size(), tokens, text2);
    if (messages != nullptr) *messages = text2;
    EXPECT_TRUE(assembled) << text << "\n" << text2;
    return tokens;
}

// The position is v0.x * c0 + v0.y * c1 + v0.z * c2 + c3, so w counts as 1. The dp4 gives a signed
// distance to the plane in c4, and the max with its own negative makes it absolute. That is scaled
// by c5.x, offset by c5.y, capped at c5.w and multiplied into the alpha c6.w. The text must start
// with the six characters of its version and end with a newline, because the test below replaces
// the one and appends after the other.
const char* const FADE =
    "vs_2_0\n"
    "dcl_position v0 \n"
    "mul r0, v0.x, c0 \n"
    "mad r0, v0.y, c1, r0 \n"
    "mad r0, v0.z, c2, r0 \n"
    "add oPos, r0, c3 \n"
    "dp4 r0.w, c4, v0 \n"
    "max r0.w, r0.w, -r0.w \n"
    "mad r0.w, r0.w, c5.x, c5.y \n"
    "min r0.w, r0.w, c5.w \n"
    "mov oD0.xyz, c6 \n"
    "mul oD0.w, c6.w, r0.w \n";

TEST(D3D9ShaderAssemblerTest, AcceptsTheProgramsTheBackEndWrites) {
    const std::string fade = FADE;
    // The second entry cuts the six characters of vs_2_0 off FADE and puts vs_1_1 there, so FADE
    // may only use instructions that both versions have. The later entries cover spaces before
    // line ends, upper case, both comment styles, a signed or suffixed operand and an index inside
    // brackets.
    const std::string programs[] = {
        fade,
        "vs_1_1" + fade.substr(6),
        fade + "dp4 r0.z, v0, c7 \nmul oT0, r0.z, c5.z \n",
        // clip, exposure, cube pass-through
        "ps_2_0 \ndcl v0 \ndcl t0 \ntexkill t0 \nmov oC0, v0 \n",
        "ps_2_0 \ndcl_2d s0 \ndcl t0 \ntexld r0, t0, s0 \nmul r0, r0, -c0.x \nexp r0.x, r0.x \n"
        "exp r0.y, r0.y \nexp r0.z, r0.z \nadd r0, c0.w, -r0 \npow r0.x, r0.x, c0.z \n"
        "pow r0.y, r0.y, c0.z \npow r0.z, r0.z, c0.z \nmov r0.w, c0.w \nmov oC0, r0 \n",
        "ps_2_0 \ndcl_cube s0 \ndcl t0 \ntexld r0, t0, s0 \nmov oC0, r0 \n",
        // channel and rectangle highlight
        "ps_2_0 \ndcl_cube s0 \ndcl t0 \ndef c7, 1.0, 1.0, 1.0, 1.0 \ntexld r0, t0, s0 \n"
        "dp4 r1.xyz, r0, c0 \nmov r1.w, c7.w \nadd r1.w, r1.w, -c1.w \nmul r0, r0, c1 \n"
        "add r0, r0, r1 \nmov oC0, r0 \n",
        "ps_2_0 \ndcl_2d s0 \ndcl t0 \ndef c7, 0.0, 1.0, 0.0, 1.0 \ntexld r0, t0, s0 \n"
        "add r1.x, t0.x, -c0.x \ncmp r1.x, r1.x, c7.x, c7.y \nadd r1.y, t0.x, -c0.y \n"
        "cmp r1.y, r1.y, c7.y, c7.x \nmov oC0, r0 \n",
        // the worked translations of generated programs
        "vs_2_0\ndcl_position v15\ndcl_texcoord0 v0\nmov oD0, c4\nmov oT0, v0\n"
        "m4x4 oPos, v15, c0\n",
        "ps_2_0\ndcl t0\ndef c0, 0, 1, 0.5, 2.0\ndcl_2d s0 \ntexld r0, t0, s0\n"
        "mul oC0, r0, c0.z\n",
        "ps_2_0\ndef c0, 0,0,0,0\nmov oC0, c0\n",
        // extended profiles: more temporaries, free swizzles, absolute values, one-source sincos
        "ps_2_x\ndcl t0\nmov r20, t0.yxwz\nsincos r1.xy, r20_abs.x\nmov_sat_pp oC0, r1\n",
        "vs_2_x ; comment\n// another\nDCL_POSITION v0\nMOV oPos, v0\n",
        "vs_1_1\ndcl_position v0\nmov a0.x, v0.x\nmov oPos, c[ A0.X + 4 ].yzwx\n",
    };
    for (const std::string& program : programs) {
        const std::vector<DWORD> tokens = Assemble(program);
        // Stops the test on an empty result, because back() on an empty vector is undefined. Two
        // tokens, the version and the end, are the least a program can have.
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens.back(), D3D9_SHADER_END);
    }
}

// Compares the whole stream token by token, so a missing, extra or misplaced token fails as surely
// as a wrong one.
TEST(D3D9ShaderAssemblerTest, WritesTheTokensOfEachInstruction) {
    const std::vector<DWORD> tokens = Assemble(
        "ps_2_0\ndcl_2d s1\ndcl t2\ndef c3, 0.5, 1, 2, -4\n"
        "texld r0, t2, s1\nmad_sat r1.xw, -r0.w, c3, r0\nmov oC0, r1\n");
    // The def instruction stores its four values as raw IEEE float bits. The bits of 0.5 and -4
    // are copied out with memcpy, while 1 and 2 stand in the list as 0x3F800000 and 0x40000000.
    float half = 0.5f, four = -4.0f;
    DWORD halfBits = 0, fourBits = 0;
    std::memcpy(&halfBits, &half, 4);
    std::memcpy(&fourBits, &four, 4);
    // Puts the register number in the low bits and its kind from bit 24 up. Each entry then adds
    // its write mask or swizzle from bit 16.
    const auto reg = [](D3D9ShaderRegister kind, DWORD number) { return number | kind << 24; };
    // Each instruction token holds the number of operand tokens after it from bit 24: 5 for def,
    // which is one register and four floats, and 4 for mad. A write mask has one bit per
    // component, so 0xF is xyzw and 0x9 is x and w. A swizzle has two bits per component, so 0xE4
    // is the plain xyzw order and 0xFF reads w four times. Bit 20 on the mad's destination comes
    // from _sat. The dcl of t2 has a zero usage token, as pixel inputs name no usage.
    const std::vector<DWORD> expected = {D3DPS_VERSION(2, 0),
                                         D3D9SIO_DCL | 2u << 24,
                                         D3D9STT_2D << 27,
                                         reg(D3D9SPR_SAMPLER, 1) | 0xFu << 16,
                                         D3D9SIO_DCL | 2u << 24,
                                         0,
                                         reg(D3D9SPR_TEXTURE, 2) | 0xFu << 16,
                                         D3D9SIO_DEF | 5u << 24,
                                         reg(D3D9SPR_CONST, 3) | 0xFu << 16,
                                         halfBits,
                                         0x3F800000,
                                         0x40000000,
                                         fourBits,
                                         D3D9SIO_TEXLD | 3u << 24,
                                         reg(D3D9SPR_TEMP, 0) | 0xFu << 16,
                                         reg(D3D9SPR_TEXTURE, 2) | 0xE4u << 16,
                                         reg(D3D9SPR_SAMPLER, 1) | 0xE4u << 16,
                                         D3D9SIO_MAD | 4u << 24,
                                         reg(D3D9SPR_TEMP, 1) | 0x9u << 16 | 1u << 20,
                                         reg(D3D9SPR_TEMP, 0) | 0xFFu << 16 | 1u << 29,
                                         reg(D3D9SPR_CONST, 3) | 0xE4u << 16,
                                         reg(D3D9SPR_TEMP, 0) | 0xE4u << 16,
                                         D3D9SIO_MOV | 2u << 24,
                                         reg(D3D9SPR_COLOROUT, 0) | 0xFu << 16,
                                         reg(D3D9SPR_TEMP, 1) | 0xE4u << 16,
                                         D3D9_SHADER_END};
    EXPECT_EQ(tokens, expected);
}

TEST(D3D9ShaderAssemblerTest, RefusesBadProgramsWithAMessage) {
    // The message is only a part of the expected text, so the wording around it, such as the line
    // number, can change without breaking the table.
    struct Case {
        const char* text;
        const char* message;
    };
    // Most programs still write their output register, so that the missing-output error is not
    // what refuses them. The limits are tried at the first bad value: ps_2_0 has r0 to r11 and c0
    // to c31, so r12 and c32 are one past the end, and c[a0.x + 256] is one past c255. To add a
    // case, keep the rest of its program valid, or another message may come first.
    const Case cases[] = {
        {"", "no version line"},
        {"ps_3_0\nmov oC0, c0\n", "unknown version"},
        {"ps_2_0\nfoo r0, c0\nmov oC0, c0\n", "unknown instruction 'foo'"},
        {"ps_2_0\nmov r0\nmov oC0, c0\n", "takes 2 operands"},
        {"ps_2_0\nmov r12, c0\nmov oC0, c0\n", "past the last"},
        {"ps_2_0\nmov oC0, c32\n", "past the last"},
        {"ps_2_0\nmov c0, c1\nmov oC0, c0\n", "cannot be written"},
        {"ps_2_0\nmov oC0, t0\n", "t0 used before its dcl"},
        {"ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n", "s0 used before its dcl"},
        {"ps_2_0\ndcl_2d s0\ndcl t0\ntexld r0, t0.x, s0\nmov oC0, r0\n", "no swizzles"},
        {"ps_2_0\ndef c0, 1, 1, 1, 1\nmov oC0, c0.xzyw\n", "not in ps_2_0"},
        {"ps_2_0\nmov r0.yx, c0\nmov oC0, c0\n", "bad write mask"},
        {"ps_2_0\nmov r0, c0.q\nmov oC0, c0\n", "bad swizzle"},
        {"ps_2_0\nmov r0, c0\n", "writes no colour"},
        {"ps_2_0\nslt r0, c0, c1\nmov oC0, r0\n", "'slt' is not in ps_2_0"},
        {"ps_2_0\nmov oC0, c[a0.x]\n", "relative addressing is for vertex shaders only"},
        {"vs_2_0\ndcl_position v0\nmov oPos, v[a0.x]\n", "only constants"},
        {"vs_2_0\ndcl_position v0\nmov oPos, c[a0.y]\n", "reads a0.x only"},
        {"vs_2_0\ndcl_position v0\nmov oPos, c[a0.x + 256]\n", "past the last constant"},
        {"vs_2_0\ndcl_position v0\nmov oPos, c[a0.x - 1]\n", "bad relative address"},
        {"vs_2_0\ndcl_position v0\nmov oPos, c[a0.x\n", "bad relative address"},
        {"vs_2_0\ndcl_position v0\nmov c[a0.x], v0\nmov oPos, v0\n", "cannot be written"},
        {"vs_2_0\ndcl_position v0\ndef c[a0.x], 1, 1, 1, 1\nmov oPos, v0\n", "another kind"},
        {"ps_2_0\nmov oC0, c0_abs\n", "needs a 2_x profile"},
        {"ps_2_0\ndef c0, 1, x, 1, 1\nmov oC0, c0\n", "is not a number"},
        {"vs_2_0\nmov oPos, v0\n", "v0 used before its dcl"},
        {"vs_2_0\ndcl_position v0\nmov r0, v0\n", "writes no position"},
        {"vs_2_0\ndcl_position v0\nmov_sat oPos, v0\n", "not allowed"},
        {"vs_1_1\ndcl_position v0\npow r0, v0.x, v0.y\nmov oPos, v0\n", "'pow' is not in vs_1_1"},
        {"vs_2_0\ndcl_bogus v0\nmov oPos, v0\n", "unknown usage"},
        {"vs_2_0\ndcl_position v0\nmov a0, v0\nmov oPos, v0\n", "written by mova only"},
        {"vs_2_0\ndcl_position v0\nmov oPos, v0,\n", "empty operand"},
        {"vs_2_0\ndcl_position v0\nmov oPos, v99999\n", "unknown register"},
    };
    for (const Case& c : cases) {
        // Starts with one token in it, so the check for an empty vector shows that a refused
        // program clears the output and does not merely leave it alone.
        std::vector<DWORD> tokens = {1};
        std::string messages;
        EXPECT_FALSE(D3D9ShaderAssembler::Assemble(c.text, std::strlen(c.text), tokens, messages))
            << c.text;
        EXPECT_TRUE(tokens.empty());
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.text << "\n" << messages;
        EXPECT_NE(messages.find("error: "), std::string::npos) << c.text;
    }
    // Too many instructions for the profile's slots.
    std::string long_ = "ps_2_0\n";
    // These 65 instructions and the closing mov make 66, two more than the 64 arithmetic slots of
    // ps_2_0. The message must give both numbers.
    for (int i = 0; i < 65; ++i) long_ += "mov r0, c0\n";
    long_ += "mov oC0, r0\n";
    std::vector<DWORD> tokens;
    std::string messages;
    EXPECT_FALSE(D3D9ShaderAssembler::Assemble(long_.c_str(), long_.size(), tokens, messages));
    EXPECT_NE(messages.find("too many instructions: 66 slots, ps_2_0 has 64"), std::string::npos);
    // The text is read within its length: what follows is not part of it.
    const char text[] = "ps_2_0\nmov oC0, c0\ngarbage";
    // The length 18 is 7 characters for the version line with its newline and 11 for the mov. It
    // ends before the second newline, so a last line without one must be accepted too.
    EXPECT_TRUE(D3D9ShaderAssembler::Assemble(text, 18, tokens, messages));
}

TEST(D3D9ShaderAssemblerTest, WarnsOfTemporariesReadBeforeWritten) {
    std::string messages;
    // The helper also expects the assembly to succeed, so this must stay a warning.
    Assemble("ps_2_0\nadd r1, r0, c0\nmov oC0, r1\n", &messages);
    EXPECT_EQ(messages, "(line 2): warning: r0 read before it is written\n");
}

TEST(D3D9ShaderAssemblerTest, AssemblesThroughTheUtilityFunction) {
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const char* text = "ps_2_0\ndef c0, 0,0,0,0\nmov oC0, c0\n";
    ASSERT_EQ(
        D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &shader, &errors),
        D3D_OK);
    ASSERT_NE(shader, nullptr);
    // With nothing to report there is no error buffer at all, not an empty one, so callers must
    // test the pointer before reading it.
    EXPECT_EQ(errors, nullptr);
    // The buffer size is in bytes and has to be a whole number of 4-byte tokens.
    EXPECT_EQ(shader->GetBufferSize() % 4, 0u);
    DWORD version = 0;
    std::memcpy(&version, shader->GetBufferPointer(), 4);
    EXPECT_EQ(version, D3DPS_VERSION(2, 0));
    shader->Release();
    const char* bad = "ps_2_0\nmov oC0, q0\n";
    EXPECT_EQ(
        D3DXAssembleShader(bad, UINT(std::strlen(bad)), nullptr, nullptr, 0, &shader, &errors),
        D3DERR_INVALIDCALL);
    // The pointer still held the address of the buffer released above, so null here shows that a
    // failed call resets it.
    EXPECT_EQ(shader, nullptr);
    ASSERT_NE(errors, nullptr);
    // The buffer is read as a C string, so the messages in it must end with a null character.
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer()))
                  .find("(line 2): error: unknown register 'q0'"),
              std::string::npos);
    errors->Release();
    // Stands in for an include handler; its address is merely something that is not null. The
    // length of 5 also cuts the text down to "ps_2_", and the null last argument asks for no
    // messages.
    int include = 0;
    EXPECT_EQ(D3DXAssembleShader(text, 5, nullptr, &include, 0, &shader, nullptr),
              D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace QOR::D3D9
