/*
 * Rewrites a stream of Direct3D 9 shader tokens as the text of an ARB vertex or fragment program.
 * `Run` walks the tokens once: declarations and definitions go into a header and lookup maps, and
 * other instructions go through `Instruction` into a body, with the operand helpers turning each
 * token into a register name. Those helpers may append preparatory lines to the body while an
 * operand is being named, so an instruction's own line is added only after its operands are built.
 * A failure is recorded as text that stops the walk, and the caller's program and inputs are
 * assigned only after a full, clean pass.
 */
#include "renderer/d3d9/device/D3D9ShaderTranslator.h"

#include "renderer/d3d9/device/D3D9ShaderAssembler.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

namespace QOR::D3D9 {

namespace {

// Indexed by a two-bit swizzle component or a write-mask bit number: 0 is x, 3 is w.
const char COMPONENTS[] = "xyzw";

// Holds the state of one translation. Nothing resets the maps, counters or body text, so each
// shader needs a fresh instance.
class Translator {
public:
    Translator(const DWORD* tokens, std::size_t count) : m_tokens(tokens), m_count(count) {}

    bool Run(std::string& program, std::vector<D3D9ShaderInput>& inputs, std::string& error);

private:
    // Returns false so that callers can fail and return in one expression. A later failure within
    // the same instruction replaces the earlier reason.
    bool Fail(const std::string& why) {
        m_error = why;
        return false;
    }
    std::string Register(DWORD token, bool destination);
    std::string Source(DWORD token);
    std::string Scalar(DWORD token);
    std::string Destination(DWORD token);
    std::string Mask(DWORD token) const;
    std::string Relative(DWORD offset);
    std::string RelativeArrays() const;
    // Bit 20 of the destination token is _sat, so a saturated add in a pixel shader becomes
    // ADD_SAT. In a vertex shader the bit is dropped.
    std::string Op(const char* name, DWORD destination) const {
        // Only fragment programs saturate.
        return std::string(name) + (!m_vertex && (destination >> 20 & 1) != 0 ? "_SAT" : "");
    }
    bool Instruction(DWORD opcode, const DWORD* operands, DWORD length);
    bool VertexSincos(const DWORD* operands);

    // Borrowed from the caller, not copied, so the array must stay alive until `Run` returns.
    const DWORD* m_tokens;
    std::size_t m_count;
    // Set from the version word before the first instruction is read. Register names, saturation
    // and several expansions depend on it.
    bool m_vertex = false;
    // Empty means no failure so far. The loop in `Run` tests this text, not the result of
    // `Instruction`.
    std::string m_error;
    // Instruction lines in execution order, kept apart from the header because constants and
    // attributes must be declared ahead of the code that uses them.
    std::string m_body;
    // Maps a constant's number to its PARAM name, such as 5 to "d5". `Register` consults it at the
    // moment of a read, so a definition has to come before the direct reads that use it.
    std::map<DWORD, std::string> m_defined;  // constants defined in the shader
    // The same constants as brace literals, ready to be placed inside the array that relative
    // reads index.
    std::map<DWORD, std::string> m_values;   // their values as a program constant
    bool m_relative = false;                 // constants are read relative to a0.x
    // Counts far relative reads over the whole shader. Taken modulo 3, it gives any three reads in
    // a row different scratch registers.
    int m_farReads = 0;
    // Filled by sampler declarations and read by the texture loads, which need the kind to name
    // their target.
    std::map<DWORD, DWORD> m_samplers;  // sampler number: kind
    std::vector<D3D9ShaderInput> m_inputs;
    // Counts absolute-value reads and cycles them through s0 to s3.
    int m_scratch = 0;
};

// An empty result means the register has no counterpart in the program. `Source` and `Destination`
// turn that into a failure.
std::string Translator::Register(DWORD token, bool destination) {
    const DWORD kind = token >> 24 & 0x1F, number = token & 0x7FF;
    const std::string n = std::to_string(number);
    switch (kind) {
        case D3D9SPR_TEMP:
            return "r" + n;
        case D3D9SPR_INPUT:
            return m_vertex ? "v" + n
                            : (number == 0 ? "fragment.color.primary" : "fragment.color.secondary");
        // The relative bit is tested first because the number is then only an offset from a0.x,
        // and looking it up among the defined constants would pick the wrong value.
        case D3D9SPR_CONST: {
            if ((token & D3D9_SHADER_RELATIVE) != 0) return Relative(number);
            const auto defined = m_defined.find(number);
            return defined != m_defined.end() ? defined->second : "program.env[" + n + "]";
        }
        case D3D9SPR_TEXTURE:
            return "fragment.texcoord[" + n + "]";
        // The position goes to a temporary and not to result.position, because result registers
        // cannot be read back and the closing lines of `Run` must still adjust it.
        case D3D9SPR_RASTOUT:
            return number == 0 ? "opos" : number == 1 ? "result.fogcoord" : "result.pointsize";
        case D3D9SPR_ATTROUT:
            return number == 0 ? "result.color.primary" : "result.color.secondary";
        case D3D9SPR_TEXCRDOUT:
            return "result.texcoord[" + n + "]";
        // Only the first colour output has a name here, so writing oC1 or above fails the
        // translation.
        case D3D9SPR_COLOROUT:
            return number == 0 ? "result.color" : "";
        case D3D9SPR_DEPTHOUT:
            return "result.depth";
        // The address register is valid only as a destination. Relative reads reach it through the
        // bit in the constant's token instead.
        case D3D9SPR_ADDR:
            return destination ? "a0" : "";
        default:
            return "";
    }
}

// Programs read one array of constants relative to the address register and add at most 63
// to it. Past that, the address is moved on from its copy in ra for one read into a scratch
// register (q0 to q2, one an operand) and put back.
std::string Translator::Relative(DWORD offset) {
    if (!m_vertex || offset >= 256) return "";
    m_relative = true;
    // Setting the flag above is what makes `Run` emit the array k, so near and far offsets alike
    // need it.
    if (offset <= 63) return "k[a0.x + " + std::to_string(offset) + "]";
    const std::string scratch = "q" + std::to_string(m_farReads++ % 3);
    // For c[a0.x + 70] the address becomes ra.x + 7, and k[a0.x + 63] then reads the wanted
    // element. The last ARL restores a0.x, since later near reads rely on it. These lines land
    // ahead of the reading instruction because that one is appended after its operands are named.
    m_body += "ADD " + scratch + ".x, ra.x, {" + std::to_string(offset - 63) + "};\nARL a0.x, " +
              scratch + ".x;\nMOV " + scratch + ", k[a0.x + 63];\nARL a0.x, ra.x;\n";
    return scratch;
}

// The array of constants relative reads use: the device's constants, with the ones the
// shader defines in their places.
std::string Translator::RelativeArrays() const {
    // Shaders without relative reads go without the array, and their direct reads name program.env
    // or the defined constant itself.
    if (!m_relative) return "";
    std::string text = "PARAM k[256] = {";
    DWORD run = 0;
    // Writes the stretch of device constants from `run` up to but not including `end`, or nothing
    // when two defined constants are neighbours.
    const auto flush = [&](DWORD end) {
        if (end > run)
            text += "program.env[" + std::to_string(run) + ".." + std::to_string(end - 1) + "], ";
    };
    // Relies on the map's ascending order. With only c5 defined the list is program.env[0..4], the
    // literal of c5, then program.env[6..255], which keeps all 256 elements at their own index.
    for (const auto& [number, value] : m_values) {
        if (number >= 256) break;
        flush(number);
        text += value + ", ";
        run = number + 1;
    }
    flush(256);
    // Drops the trailing comma and space. At least one entry was written, so there is something to
    // drop.
    text.resize(text.size() - 2);
    return text + "};\n";
}

// A full mask yields no suffix. Mask bits 0101 give ".xz", in the x to w order ARB requires.
std::string Translator::Mask(DWORD token) const {
    const DWORD mask = token >> 16 & 0xF;
    if (mask == 0xF) return "";
    std::string text = ".";
    for (int i = 0; i < 4; ++i)
        if ((mask >> i & 1) != 0) text += COMPONENTS[i];
    return text;
}

// The comma expression records the failure and still returns a string, so the caller can finish
// building its line. `Run` discards the body once an error is set.
std::string Translator::Destination(DWORD token) {
    const std::string name = Register(token, true);
    if (name.empty()) return Fail("a destination register the translation lacks"), "";
    return name + Mask(token);
}

// Appends the ABS line, if one is needed, to the body before returning, so call it before adding
// the instruction that uses the result.
std::string Translator::Source(DWORD token) {
    std::string name = Register(token, false);
    if (name.empty()) return Fail("a source register the translation lacks"), "";
    const DWORD swizzle = token >> 16 & 0xFF, modifier = token >> 29 & 3;
    if ((modifier & 2) != 0) {
        // ARB has no absolute-value modifier: take it into a scratch register first.
        const std::string scratch = std::string("s") + std::to_string(m_scratch++ % 4);
        m_body += "ABS " + scratch + ", " + name + ";\n";
        name = scratch;
    }
    // Negation is applied after the absolute value, so both modifiers together give -|x|.
    std::string text = (modifier & 1) != 0 ? "-" + name : name;
    // 0xE4 is the identity swizzle: its bit pairs from the lowest up are 0, 1, 2, 3, or xyzw. A
    // swizzle of 0x55 has 1 in each pair and prints ".yyyy".
    if (swizzle != 0xE4) {
        text += '.';
        for (int i = 0; i < 4; ++i) text += COMPONENTS[swizzle >> (2 * i) & 3];
    }
    return text;
}

// Swaps in the identity swizzle so that `Source` adds no suffix of its own, then appends a single
// component. Without that the text could end in two suffixes, such as ".yyyy.y". Swizzle 0x55
// reads y. An explicit .xyzw is the same bits as no swizzle and so reads w.
std::string Translator::Scalar(DWORD token) {
    // The component a scalar instruction reads: the swizzle's first, w without a swizzle.
    const DWORD swizzle = token >> 16 & 0xFF;
    const DWORD component = swizzle == 0xE4 ? 3 : swizzle & 3;
    const std::string full = Source((token & ~(0xFFu << 16)) | 0xE4u << 16);
    return full + "." + COMPONENTS[component];
}

// Vertex programs have no sine or cosine: the angle is brought into [-pi, pi), halved, and
// the series of both for the half angle (exact to single precision there) give
// cos = c*c - s*s and sin = 2*s*c. x receives the cosine, y the sine; z and w stay.
bool Translator::VertexSincos(const DWORD* operands) {
    // Coefficients from the highest power down, in powers of the squared half angle. The first
    // column is the cosine series, and the second is the sine series divided by the half angle.
    static const char* const SERIES[] = {
        "{2.0876757e-9, 1.6059044e-10}",
        "{-2.7557319e-7, -2.5052108e-8}",
        "{2.4801587e-5, 2.7557319e-6}",
        "{-1.3888889e-3, -1.9841270e-4}",
        "{4.1666667e-2, 8.3333333e-3}",
        "{-0.5, -0.16666667}",
        "{1, 1}",
    };
    // Dividing by 2 pi and adding 0.5 lets FRC remove whole turns. Multiplying by pi instead of 2
    // pi and subtracting pi/2 then gives the half angle directly. An angle of 0 or 2 pi leaves a
    // fraction of 0.5, and so a half angle of 0.
    m_body += "MAD s3.x, " + Scalar(operands[1]) + ", {0.15915494}, {0.5};\n";
    m_body += "FRC s3.x, s3.x;\nMAD s3.x, s3.x, {3.14159265}, {-1.57079633};\n";
    m_body += "MUL s3.y, s3.x, s3.x;\n";
    m_body += "MOV s2.xy, " + std::string(SERIES[0]) + ";\n";
    // Horner's scheme evaluates both series at once: each step multiplies the running pair by the
    // square in s3.y and adds the next coefficients.
    for (std::size_t i = 1; i < std::size(SERIES); ++i)
        m_body += "MAD s2.xy, s2, s3.y, " + std::string(SERIES[i]) + ";\n";
    // The first MUL supplies the factor the sine column leaves out. The squares c*c and s*s then
    // sit in s3.z and s3.w, and their difference is the cosine of the full angle.
    m_body += "MUL s2.y, s2.y, s3.x;\nMUL s3.zw, s2.xyxy, s2.xyxy;\nSUB s3.z, s3.z, s3.w;\n";
    // s3.w can be overwritten here because the subtraction has already used s*s. Adding the
    // product to itself gives 2*s*c.
    m_body += "MUL s3.w, s2.x, s2.y;\nADD s3.w, s3.w, s3.w;\n";
    DWORD mask = operands[0] >> 16 & 3;
    if (mask == 0) mask = 3;
    // The swizzle zwzw puts the cosine from s3.z into x and the sine from s3.w into y. Further
    // operands of the instruction are not read, since the series brings its own constants.
    m_body += "MOV " + Destination((operands[0] & ~(0xFu << 16)) | mask << 16) + ", s3.zwzw;\n";
    return m_error.empty();
}

// Checks the operand count before touching the operands, then appends the matching ARB lines. When
// an operand fails, a broken line may still be added, but the recorded error keeps it from
// reaching the caller.
bool Translator::Instruction(DWORD opcode, const DWORD* operands, DWORD length) {
    const auto need = [&](DWORD wanted) {
        return length == wanted || Fail("an instruction with the wrong number of operands");
    };
    const auto line = [&](const std::string& text) { m_body += text + ";\n"; };
    // For instructions that map one to one: a multiply of r1 and c3 into r0.xy becomes "MUL r0.xy,
    // r1, program.env[3];" when c3 is not defined in the shader. The line is completed before it
    // is appended, so helper lines from `Source` come first.
    const auto plain = [&](const char* name, DWORD sources) {
        if (!need(1 + sources)) return false;
        std::string text = Op(name, operands[0]) + " " + Destination(operands[0]);
        for (DWORD i = 1; i <= sources; ++i) text += ", " + Source(operands[i]);
        line(text);
        return m_error.empty();
    };
    // For instructions that read one component. With `absolute`, the modifier bit is set in a copy
    // of the token, and `Source` then emits the ABS line.
    const auto scalar = [&](const char* name, bool absolute) {
        if (!need(2)) return false;
        DWORD source = operands[1];
        if (absolute) source |= 2u << 29;
        line(Op(name, operands[0]) + " " + Destination(operands[0]) + ", " + Scalar(source));
        return m_error.empty();
    };
    switch (opcode) {
        case D3D9SIO_NOP:
            return true;
        case D3D9SIO_MOV:
            // The floored address is kept in ra.x as well as a0.x because ARB cannot read an
            // address register back, and far relative reads compute from that copy.
            if (length == 2 && (operands[0] >> 24 & 0x1F) == D3D9SPR_ADDR)
                return line("FLR ra.x, " + Scalar(operands[1] & ~(3u << 29))),
                       line("ARL a0.x, ra.x"), true;
            return plain("MOV", 1);
        case D3D9SIO_MOVA: {
            // mova rounds to the nearest integer where ARL takes the floor; a0.x comes from the
            // source's first component.
            if (!need(2)) return false;
            // Takes the first swizzle component directly, not through `Scalar`, which would read w
            // when there is no swizzle.
            const DWORD first = operands[1] >> 16 & 3;
            // Adding 0.5 before the floor rounds to the nearest: 2.3 becomes 2.8 and then 2, while
            // 2.5 becomes 3.0 and then 3.
            line("ADD s3.x, " + Source((operands[1] & ~(0xFFu << 16)) | 0xE4u << 16) + "." +
                 COMPONENTS[first] + ", 0.5");
            // ra.x must be updated together with a0.x, or the next far relative read would restore
            // an outdated address.
            line("FLR ra.x, s3.x");
            line("ARL a0.x, ra.x");
            return m_error.empty();
        }
        case D3D9SIO_ADD:
            return plain("ADD", 2);
        case D3D9SIO_SUB:
            return plain("SUB", 2);
        case D3D9SIO_MAD:
            return plain("MAD", 3);
        case D3D9SIO_MUL:
            return plain("MUL", 2);
        case D3D9SIO_DP3:
            return plain("DP3", 2);
        case D3D9SIO_DP4:
            return plain("DP4", 2);
        case D3D9SIO_MIN:
            return plain("MIN", 2);
        case D3D9SIO_MAX:
            return plain("MAX", 2);
        case D3D9SIO_SLT:
            return plain("SLT", 2);
        case D3D9SIO_SGE:
            return plain("SGE", 2);
        case D3D9SIO_FRC:
            return plain("FRC", 1);
        case D3D9SIO_LIT:
            return plain("LIT", 1);
        case D3D9SIO_DST:
            return plain("DST", 2);
        case D3D9SIO_ABS:
            return plain("ABS", 1);
        case D3D9SIO_CRS:
            return plain("XPD", 2);
        case D3D9SIO_RCP:
            return scalar("RCP", false);
        case D3D9SIO_RSQ:
            return scalar("RSQ", true);
        // The names cross over: EXP and LOG map to ARB's full-precision EX2 and LG2, while ARB's
        // own EXP and LOG, which are approximate, serve EXPP and LOGP.
        case D3D9SIO_EXP:
            return scalar("EX2", false);
        case D3D9SIO_LOG:
            return scalar("LG2", true);
        case D3D9SIO_EXPP:
            return scalar("EXP", false);
        case D3D9SIO_LOGP:
            return scalar("LOG", true);
        case D3D9SIO_POW:
            if (!need(3)) return false;
            line(Op("POW", operands[0]) + " " + Destination(operands[0]) + ", " +
                 Scalar(operands[1] | 2u << 29) + ", " + Scalar(operands[2]));
            return m_error.empty();
        case D3D9SIO_LRP:
            if (!need(4)) return false;
            // Only fragment programs have LRP, so a vertex program gets the two lines below. With
            // a factor of 0.25 between 8 and 4, s3 is 4 and the result 0.25 * 4 + 4 = 5.
            if (!m_vertex) return plain("LRP", 3);
            // src0 * (src1 - src2) + src2
            line("SUB s3, " + Source(operands[2]) + ", " + Source(operands[3]));
            line("MAD " + Destination(operands[0]) + ", " + Source(operands[1]) + ", s3, " +
                 Source(operands[3]));
            return m_error.empty();
        case D3D9SIO_NRM:
            if (!need(2)) return false;
            // The squared length uses x, y and z only, and its reciprocal root scales the
            // components in the write mask. For (3, 0, 4) the sum is 25 and the factor 0.2, giving
            // (0.6, 0, 0.8).
            line("DP3 s3.w, " + Source(operands[1]) + ", " + Source(operands[1]));
            line("RSQ s3.w, s3.w");
            line(Op("MUL", operands[0]) + " " + Destination(operands[0]) + ", " +
                 Source(operands[1]) + ", s3.w");
            return m_error.empty();
        case D3D9SIO_M4X4:
        case D3D9SIO_M4X3:
        case D3D9SIO_M3X4:
        case D3D9SIO_M3X3:
        case D3D9SIO_M3X2: {
            if (!need(3)) return false;
            // `Product` is the dot product for the width of a row, and `Rows` is the number of
            // destination components that can be written.
            static const struct {
                DWORD Opcode;
                const char* Product;
                int Rows;
            } SHAPES[] = {{D3D9SIO_M4X4, "DP4", 4},
                          {D3D9SIO_M4X3, "DP4", 3},
                          {D3D9SIO_M3X4, "DP3", 4},
                          {D3D9SIO_M3X3, "DP3", 3},
                          {D3D9SIO_M3X2, "DP3", 2}};
            for (const auto& shape : SHAPES) {
                if (shape.Opcode != opcode) continue;
                const DWORD mask = operands[0] >> 16 & 0xF;
                for (int row = 0; row < shape.Rows; ++row) {
                    // Rows left out of the write mask produce no instruction.
                    if ((mask >> row & 1) == 0) continue;
                    // Each row writes exactly one component: row 2 replaces the mask with bit 18,
                    // which is z.
                    const DWORD destination = (operands[0] & ~(0xFu << 16)) | (1u << (16 + row));
                    // The register number sits in the token's low bits, so adding the row moves to
                    // the next register. A matrix at c4 is read from c4, c5, c6 and c7. For a
                    // relative constant the same sum moves the offset.
                    line(Op(shape.Product, operands[0]) + " " + Destination(destination) + ", " +
                         Source(operands[1]) + ", " + Source(operands[2] + DWORD(row)));
                }
            }
            return m_error.empty();
        }
        case D3D9SIO_SINCOS:
            if (length != 2 && length != 4) return Fail("sincos with the wrong operands");
            if (m_vertex) return VertexSincos(operands);
            // The fragment instruction SCS already writes the cosine to x and the sine to y, the
            // same layout `VertexSincos` produces.
            line(Op("SCS", operands[0]) + " " + Destination(operands[0]) + ", " +
                 Scalar(operands[1]));
            return m_error.empty();
        case D3D9SIO_CMP:
            // src0 >= 0 ? src1 : src2; ARB's CMP chooses its second operand below 0.
            if (!need(4)) return false;
            // Operands 3 and 2 are swapped on purpose. With src0 equal to 0, ARB takes its last
            // operand, which must therefore be src1.
            line(Op("CMP", operands[0]) + " " + Destination(operands[0]) + ", " +
                 Source(operands[1]) + ", " + Source(operands[3]) + ", " + Source(operands[2]));
            return m_error.empty();
        case D3D9SIO_DP2ADD:
            if (!need(4)) return false;
            // The products of x and y are summed in s3.x before the third source is added: (1, 2)
            // and (3, 4) with 5 give 3 + 8 + 5 = 16. The final ADD spreads that sum to each
            // component in the mask.
            line("MUL s3, " + Source(operands[1]) + ", " + Source(operands[2]));
            line("ADD s3.x, s3.x, s3.y");
            line(Op("ADD", operands[0]) + " " + Destination(operands[0]) + ", s3.x, " +
                 Scalar(operands[3]));
            return m_error.empty();
        case D3D9SIO_TEXKILL: {
            // Only x, y and z decide.
            if (!need(1)) return false;
            const std::string name = Register(operands[0], false);
            // KIL discards the fragment when any component it reads is negative. Repeating z in
            // the fourth place keeps w from having a say.
            line("KIL " + name + ".xyzz");
            return m_error.empty();
        }
        case D3D9SIO_TEXLD:
        case D3D9SIO_TEXLDP:
        case D3D9SIO_TEXLDB: {
            if (!need(3)) return false;
            const DWORD sampler = operands[2] & 0x7FF;
            const auto kind = m_samplers.find(sampler);
            // The declaration has to come earlier in the tokens than the load. A declared kind
            // other than cube or volume is treated as 2D.
            const char* target = kind == m_samplers.end()         ? nullptr
                                 : kind->second == D3D9STT_CUBE   ? "CUBE"
                                 : kind->second == D3D9STT_VOLUME ? "3D"
                                                                  : "2D";
            if (target == nullptr) return Fail("a texture load from an undeclared sampler");
            const char* name = opcode == D3D9SIO_TEXLD    ? "TEX"
                               : opcode == D3D9SIO_TEXLDP ? "TXP"
                                                          : "TXB";
            line(Op(name, operands[0]) + " " + Destination(operands[0]) + ", " +
                 Source(operands[1]) + std::string(", texture[") + std::to_string(sampler) + "], " +
                 target);
            return m_error.empty();
        }
        default:
            return Fail("an instruction the translation lacks");
    }
}

bool Translator::Run(std::string& program, std::vector<D3D9ShaderInput>& inputs,
                     std::string& error) {
    // The shortest valid stream is a version word and an end token.
    if (m_count < 2) return Fail("no tokens"), error = m_error, false;
    const DWORD version = m_tokens[0];
    // The upper half of the version word tells the shader types apart: 0xFFFE for vertex, 0xFFFF
    // for pixel.
    m_vertex = version >> 16 == 0xFFFE;
    if (!m_vertex && version >> 16 != 0xFFFF) return error = "not a shader version", false;
    std::string header;
    std::size_t at = 1;
    bool ended = false;
    while (at < m_count && m_error.empty()) {
        const DWORD token = m_tokens[at++];
        if (token == D3D9_SHADER_END) {
            ended = true;
            break;
        }
        const DWORD opcode = token & 0xFFFF, length = token >> 24 & 0xF;
        // `at` never exceeds `m_count` here, so the subtraction cannot wrap. Passing this check is
        // what lets the code below read `length` operands without further bounds tests.
        if (length > m_count - at) {
            Fail("an instruction past the end of the tokens");
            break;
        }
        const DWORD* operands = m_tokens + at;
        at += length;
        if (opcode == D3D9SIO_DCL) {
            if (length != 2) {
                Fail("a declaration with the wrong operands");
                break;
            }
            // Other declarations, such as a pixel shader's inputs, need no output because
            // `Register` gives them fixed fragment attribute names.
            const DWORD kind = operands[1] >> 24 & 0x1F, number = operands[1] & 0x7FF;
            if (kind == D3D9SPR_SAMPLER) {
                m_samplers[number] = operands[0] >> 27 & 0xF;
            } else if (kind == D3D9SPR_INPUT && m_vertex) {
                const DWORD usage = operands[0] & 0x1F, index = operands[0] >> 16 & 0xF;
                const char* source = nullptr;
                std::string text;
                if (usage == D3DDECLUSAGE_POSITION && index == 0) source = "vertex.position";
                if (usage == D3DDECLUSAGE_NORMAL && index == 0) source = "vertex.normal";
                if (usage == D3DDECLUSAGE_COLOR && index < 2)
                    source = index == 0 ? "vertex.color" : "vertex.color.secondary";
                if (usage == D3DDECLUSAGE_TEXCOORD && index < 8)
                    text = std::string("vertex.texcoord[") + std::to_string(index) + "]";
                if (source != nullptr) text = source;
                if (text.empty()) {
                    Fail("an input usage the translation lacks");
                    break;
                }
                // Binds the shader's own register number to the conventional attribute, so the
                // body can say v3 whatever usage v3 was declared with.
                header += std::string("ATTRIB v") + std::to_string(number) + " = " + text + ";\n";
                m_inputs.push_back({usage, index, number});
            }
            continue;
        }
        if (opcode == D3D9SIO_DEF) {
            if (length != 5) {
                Fail("a definition with the wrong operands");
                break;
            }
            const DWORD number = operands[0] & 0x7FF;
            const std::string name = std::string("d") + std::to_string(number);
            char text[160];
            float values[4];
            // The operand words hold the bit patterns of floats. Copying the bytes reinterprets
            // them without breaking the aliasing rules.
            std::memcpy(values, operands + 1, sizeof values);
            // Nine significant digits are enough to bring back each finite float exactly.
            std::snprintf(text, sizeof text, "PARAM %s = {%.9g, %.9g, %.9g, %.9g};\n", name.c_str(),
                          double(values[0]), double(values[1]), double(values[2]),
                          double(values[3]));
            header += text;
            m_defined[number] = name;
            std::snprintf(text, sizeof text, "{%.9g, %.9g, %.9g, %.9g}", double(values[0]),
                          double(values[1]), double(values[2]), double(values[3]));
            // Stored apart from the name because the array k is built from literals. A relative
            // read that lands on this number then sees the shader's value and not the device's.
            m_values[number] = text;
            continue;
        }
        if (opcode == D3D9SIO_DEFI || opcode == D3D9SIO_DEFB) continue;  // no flow control
        // The result can be ignored: a failure sets `m_error`, which ends the loop before the next
        // token.
        Instruction(opcode, operands, length);
    }
    // Tokens that merely run out are rejected, even if the instructions before that point were
    // well formed.
    if (m_error.empty() && !ended) Fail("no end token");
    if (!m_error.empty()) return error = m_error, false;
    program = m_vertex ? "!!ARBvp1.0\n" : "!!ARBfp1.0\n";
    program += "TEMP r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15;\n";
    program += "TEMP r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28, r29;\n";
    program += "TEMP r30, r31, s0, s1, s2, s3;\n";
    if (m_vertex) program += "TEMP opos, ra, q0, q1, q2;\nADDRESS a0;\n";
    // The order matters: ARB wants names declared before use, so attributes and constants come
    // first, then the array for relative reads, then the instructions.
    program += header + RelativeArrays() + m_body;
    if (m_vertex)
        program +=
            "MUL s0, opos, {1, -1, 2, 1};\n"
            "MAD s0.xy, opos.w, program.local[0], s0;\n"
            "SUB s0.z, s0.z, opos.w;\n"
            "MOV result.position, s0;\n";
    program += "END\n";
    inputs = m_inputs;
    return true;
}

}  // namespace

// Rejects a null pointer here, while `Run` checks the count. On failure `program` and `inputs`
// keep what the caller had in them, and on success `error` is left as it was.
bool D3D9ShaderTranslator::Translate(const DWORD* tokens, std::size_t count, std::string& program,
                                     std::vector<D3D9ShaderInput>& inputs, std::string& error) {
    if (tokens == nullptr) return error = "no tokens", false;
    Translator translator(tokens, count);
    return translator.Run(program, inputs, error);
}

}  // namespace QOR::D3D9
