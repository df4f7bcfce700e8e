// D3D9ShaderAssembler: reads shader assembly for the profiles vs_1_1, vs_2_0, vs_2_x, ps_2_0
// and ps_2_x and writes the device's shader tokens, checking what each profile allows:
// instructions, register kinds and numbers, write masks, swizzles, modifiers, declarations
// and the instruction slots. Errors and warnings are text lines "(line N): error: ..." and
// "(line N): warning: ...". The text is read within its length only.
//
// Tokens: the version word (D3DVS_VERSION / D3DPS_VERSION); per instruction an opcode token
// (D3D9ShaderOpcode in bits 0-15, the count of tokens that follow in bits 24-27) followed by
// its operands; a closing D3D9_SHADER_END. An operand token holds the register number in
// bits 0-10, the register kind (D3D9ShaderRegister) in bits 24-28 and, for a destination,
// the write mask in bits 16-19 and _sat (bit 20) and _pp (bit 21); for a source, the swizzle
// in bits 16-23 (two bits a component, x first) and its modifier in bits 29-30 (1 negate,
// 2 absolute value, 3 both) and, for a constant read relative to a0.x, bit 13
// (D3D9_SHADER_RELATIVE; the register number is then the offset). `def` stores four floats after its destination, `defi` four
// integers, `defb` one; `dcl` a declaration token (usage in bits 0-4, usage index in bits
// 16-19, sampler kind in bits 27-30) before its register.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace QOR::D3D9 {

enum D3D9ShaderOpcode : DWORD {
    D3D9SIO_NOP = 0,
    D3D9SIO_MOV,
    D3D9SIO_ADD,
    D3D9SIO_SUB,
    D3D9SIO_MAD,
    D3D9SIO_MUL,
    D3D9SIO_RCP,
    D3D9SIO_RSQ,
    D3D9SIO_DP3,
    D3D9SIO_DP4,
    D3D9SIO_MIN,
    D3D9SIO_MAX,
    D3D9SIO_SLT,
    D3D9SIO_SGE,
    D3D9SIO_EXP,
    D3D9SIO_LOG,
    D3D9SIO_LIT,
    D3D9SIO_DST,
    D3D9SIO_LRP,
    D3D9SIO_FRC,
    D3D9SIO_M4X4,
    D3D9SIO_M4X3,
    D3D9SIO_M3X4,
    D3D9SIO_M3X3,
    D3D9SIO_M3X2,
    D3D9SIO_EXPP,
    D3D9SIO_LOGP,
    D3D9SIO_POW,
    D3D9SIO_CRS,
    D3D9SIO_NRM,
    D3D9SIO_ABS,
    D3D9SIO_SINCOS,
    D3D9SIO_MOVA,
    D3D9SIO_CMP,
    D3D9SIO_DP2ADD,
    D3D9SIO_TEXKILL,
    D3D9SIO_TEXLD,
    D3D9SIO_TEXLDP,
    D3D9SIO_TEXLDB,
    D3D9SIO_DCL,
    D3D9SIO_DEF,
    D3D9SIO_DEFI,
    D3D9SIO_DEFB,
    D3D9SIO_COUNT
};

enum D3D9ShaderRegister : DWORD {
    D3D9SPR_TEMP = 0,   // r
    D3D9SPR_INPUT,      // v
    D3D9SPR_CONST,      // c
    D3D9SPR_ADDR,       // a0
    D3D9SPR_TEXTURE,    // t (pixel shaders)
    D3D9SPR_SAMPLER,    // s
    D3D9SPR_CONSTINT,   // i
    D3D9SPR_CONSTBOOL,  // b
    D3D9SPR_RASTOUT,    // oPos (0), oFog (1), oPts (2)
    D3D9SPR_ATTROUT,    // oD
    D3D9SPR_TEXCRDOUT,  // oT
    D3D9SPR_COLOROUT,   // oC
    D3D9SPR_DEPTHOUT,   // oDepth
    D3D9SPR_PREDICATE,  // p0
    D3D9SPR_COUNT
};

// Sampler kinds of `dcl_2d`, `dcl_cube` and `dcl_volume`.
enum D3D9SamplerKind : DWORD {
    D3D9STT_UNKNOWN = 0,
    D3D9STT_2D = 2,
    D3D9STT_CUBE = 3,
    D3D9STT_VOLUME = 4
};

constexpr DWORD D3D9_SHADER_END = 0x0000FFFF;
constexpr DWORD D3D9_SHADER_RELATIVE = 1u << 13;

class D3D9ShaderAssembler {
public:
    // Assembles `length` bytes of text (a zero byte ends it sooner). True with the tokens on
    // success; false with at least one error line in `messages` otherwise. Warnings may be
    // written either way.
    static bool Assemble(const char* text, std::size_t length, std::vector<DWORD>& tokens,
                         std::string& messages);
};

}  // namespace QOR::D3D9
