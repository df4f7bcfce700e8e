/*
 * Turns shader assembly text into tokens for five vertex and pixel profiles, with errors and
 * warnings as lines of message text. Assemble hands the text to an Assembler used once, whose Run
 * walks the lines: the first one with content names the profile, and later ones are declarations,
 * definitions or instructions found in a table. Operands go through ParseRegister and the rules
 * for destinations or sources, then Token packs them. The object remembers what earlier lines
 * declared or wrote, so a declaration must precede its use. An error does not stop the walk, but
 * no tokens are then handed over.
 */
#include "renderer/d3d9/device/D3D9ShaderAssembler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "system/LowerCase.h"

namespace QOR::D3D9 {

namespace {

// Texts longer than this are refused.
constexpr std::size_t MAX_TEXT = std::size_t(1) << 20;

// The limits one shader version is checked against. ParseRegister uses the register counts, and
// Run compares the slot totals once the whole text is read.
struct Profile {
    const char* Name;
    bool Vertex;
    DWORD Version;
    UINT Temps, Inputs, Constants;
    UINT Slots;         // instruction slots (arithmetic ones in ps_2_0)
    UINT TextureSlots;  // texture instructions of ps_2_0 (0: they count as the others)
    bool Extended;      // a 2_x profile
};

// The 2_x profiles carry minor version 1 in their version token, which keeps them apart from 2_0
// in the comparisons with Version below.
const Profile PROFILES[] = {
    {"vs_1_1", true, D3DVS_VERSION(1, 1), 12, 16, 256, 128, 0, false},
    {"vs_2_0", true, D3DVS_VERSION(2, 0), 12, 16, 256, 256, 0, false},
    {"vs_2_x", true, D3DVS_VERSION(2, 1), 32, 16, 256, 256, 0, true},
    {"ps_2_0", false, D3DPS_VERSION(2, 0), 12, 2, 32, 64, 32, false},
    {"ps_2_x", false, D3DPS_VERSION(2, 1), 32, 2, 32, 512, 0, true},
};

// The kind of shader an instruction belongs to; Line refuses it in the other kind.
enum Where : std::uint8_t {
    BOTH,
    VERTEX,
    PIXEL
};

// One row of the instruction table. Sources does not count the destination, so an instruction with
// both flags of operands takes Sources + 1 of them.
struct Instruction {
    const char* Name;
    D3D9ShaderOpcode Opcode;
    bool Destination;
    UINT Sources;
    UINT Slots;
    Where Kind;
    bool Needs2;   // not in vs_1_1
    bool Texture;  // a texture instruction (ps_2_0 counts them apart)
};

// Names are lower case and without modifiers, as Line compares them with the part of the word
// before the first underscore. Matrix instructions cost one slot for each row, so m4x3 costs 3.
// The three sources of sincos are those of the 2_0 profiles; Line lowers them to one for 2_x.
const Instruction INSTRUCTIONS[] = {
    {"nop", D3D9SIO_NOP, false, 0, 1, BOTH, false, false},
    {"mov", D3D9SIO_MOV, true, 1, 1, BOTH, false, false},
    {"add", D3D9SIO_ADD, true, 2, 1, BOTH, false, false},
    {"sub", D3D9SIO_SUB, true, 2, 1, BOTH, false, false},
    {"mad", D3D9SIO_MAD, true, 3, 1, BOTH, false, false},
    {"mul", D3D9SIO_MUL, true, 2, 1, BOTH, false, false},
    {"rcp", D3D9SIO_RCP, true, 1, 1, BOTH, false, false},
    {"rsq", D3D9SIO_RSQ, true, 1, 1, BOTH, false, false},
    {"dp3", D3D9SIO_DP3, true, 2, 1, BOTH, false, false},
    {"dp4", D3D9SIO_DP4, true, 2, 1, BOTH, false, false},
    {"min", D3D9SIO_MIN, true, 2, 1, BOTH, false, false},
    {"max", D3D9SIO_MAX, true, 2, 1, BOTH, false, false},
    {"slt", D3D9SIO_SLT, true, 2, 1, VERTEX, false, false},
    {"sge", D3D9SIO_SGE, true, 2, 1, VERTEX, false, false},
    {"exp", D3D9SIO_EXP, true, 1, 1, BOTH, false, false},
    {"log", D3D9SIO_LOG, true, 1, 1, BOTH, false, false},
    {"lit", D3D9SIO_LIT, true, 1, 3, VERTEX, false, false},
    {"dst", D3D9SIO_DST, true, 2, 1, VERTEX, false, false},
    {"lrp", D3D9SIO_LRP, true, 3, 2, BOTH, true, false},
    {"frc", D3D9SIO_FRC, true, 1, 1, BOTH, false, false},
    {"m4x4", D3D9SIO_M4X4, true, 2, 4, BOTH, false, false},
    {"m4x3", D3D9SIO_M4X3, true, 2, 3, BOTH, false, false},
    {"m3x4", D3D9SIO_M3X4, true, 2, 4, BOTH, false, false},
    {"m3x3", D3D9SIO_M3X3, true, 2, 3, BOTH, false, false},
    {"m3x2", D3D9SIO_M3X2, true, 2, 2, BOTH, false, false},
    {"expp", D3D9SIO_EXPP, true, 1, 1, VERTEX, false, false},
    {"logp", D3D9SIO_LOGP, true, 1, 1, VERTEX, false, false},
    {"pow", D3D9SIO_POW, true, 2, 3, BOTH, true, false},
    {"crs", D3D9SIO_CRS, true, 2, 2, BOTH, true, false},
    {"nrm", D3D9SIO_NRM, true, 1, 3, BOTH, true, false},
    {"abs", D3D9SIO_ABS, true, 1, 1, BOTH, true, false},
    {"sincos", D3D9SIO_SINCOS, true, 3, 8, BOTH, true, false},
    {"mova", D3D9SIO_MOVA, true, 1, 1, VERTEX, true, false},
    {"cmp", D3D9SIO_CMP, true, 3, 1, PIXEL, false, false},
    {"dp2add", D3D9SIO_DP2ADD, true, 3, 2, PIXEL, false, false},
    {"texkill", D3D9SIO_TEXKILL, true, 0, 1, PIXEL, false, true},
    {"texld", D3D9SIO_TEXLD, true, 2, 1, PIXEL, false, true},
    {"texldp", D3D9SIO_TEXLDP, true, 2, 1, PIXEL, false, true},
    {"texldb", D3D9SIO_TEXLDB, true, 2, 1, PIXEL, false, true},
};

// Declaration usages, numbered as the vertex declarations number them.
const std::pair<const char*, DWORD> USAGES[] = {{"position", D3DDECLUSAGE_POSITION},
                                                {"blendweight", D3DDECLUSAGE_BLENDWEIGHT},
                                                {"blendindices", D3DDECLUSAGE_BLENDINDICES},
                                                {"normal", D3DDECLUSAGE_NORMAL},
                                                {"psize", D3DDECLUSAGE_PSIZE},
                                                {"texcoord", D3DDECLUSAGE_TEXCOORD},
                                                {"tangent", D3DDECLUSAGE_TANGENT},
                                                {"binormal", D3DDECLUSAGE_BINORMAL},
                                                {"color", D3DDECLUSAGE_COLOR},
                                                {"fog", 11},
                                                {"depth", 12}};

// A parsed register with what was written around it. The defaults are those of a bare name: all
// four components written, or read in their own order. Destination fills Mask, Source fills
// Swizzle and Modifier, and ParseRegister the rest.
struct Operand {
    D3D9ShaderRegister Kind = D3D9SPR_TEMP;
    UINT Number = 0;
    DWORD Mask = 0xF;       // destinations
    DWORD Swizzle = 0xE4;   // sources: x y z w
    DWORD Modifier = 0;     // sources: 1 negate, 2 absolute value
    bool Swizzled = false;  // a source with a swizzle written out
    bool Relative = false;  // c[a0.x + n]: the constant a0.x + Number
};

// Where the swizzle or write mask of an operand starts: the first '.' after any brackets.
std::size_t Dot(std::string_view text) {
    // The dot of a0.x inside brackets must not be taken for a swizzle: in "c[a0.x + 2].y" the
    // search starts at the bracket that closes, and finds ".y".
    const std::size_t close = text.find(']');
    return text.find('.', close == std::string_view::npos ? 0 : close);
}

// The state of one assembly. It views the caller's text and appends to the caller's messages, so
// both must outlive it. Run moves the tokens out at the end, so each text needs a new object.
class Assembler {
public:
    Assembler(std::string_view text, std::string& messages) : m_text(text), m_messages(messages) {}

    bool Run(std::vector<DWORD>& tokens);

private:
    // Answers false so that a parser can report and leave in one statement. The failure is
    // remembered in m_failed, because Run does not look at what Line returns.
    bool Error(const std::string& what) {
        m_messages += std::string("(line ") + std::to_string(m_line) + "): error: " + what + "\n";
        m_failed = true;
        return false;
    }
    // Leaves m_failed alone, so a text with warnings only still assembles.
    void Warning(const std::string& what) {
        m_messages += std::string("(line ") + std::to_string(m_line) + "): warning: " + what + "\n";
    }
    bool Line(std::string_view line);
    bool Version(std::string_view word);
    bool Declaration(std::string_view modifiers, const std::vector<std::string_view>& operands);
    bool Definition(D3D9ShaderOpcode opcode, const std::vector<std::string_view>& operands);
    bool ParseRegister(std::string_view text, Operand& operand);
    bool ParseRelative(std::string_view text, Operand& operand);
    bool Destination(std::string_view text, Operand& operand, bool allowInputs);
    bool Source(std::string_view text, Operand& operand);
    bool Readable(const Operand& operand);
    // Packs an operand into one token: the register number in the low 11 bits and its kind from
    // bit 24. A destination has its mask in bits 16 to 19 and the modifier flags above it; a
    // source has its swizzle in bits 16 to 23 and its modifier from bit 29. For r3.xz as a
    // destination, the number is 3 and the mask 5, giving 0x50003 before the kind is added.
    DWORD Token(const Operand& operand, bool destination, DWORD flags) const {
        DWORD token = (operand.Number & 0x7FF) | (DWORD(operand.Kind) << 24);
        if (destination) return token | (operand.Mask << 16) | flags;
        return token | (operand.Swizzle << 16) | (operand.Modifier << 29) |
               (operand.Relative ? D3D9_SHADER_RELATIVE : 0);
    }

    // A view only: the operands cut from it point into the caller's text.
    std::string_view m_text;
    std::string& m_messages;
    std::vector<DWORD> m_tokens;
    // Null until a version line is accepted. The parsers read it without a check, which holds
    // because Line calls them only once it is set.
    const Profile* m_profile = nullptr;
    int m_line = 0;
    bool m_failed = false;
    UINT m_slots = 0, m_textureSlots = 0;
    // These tables are indexed by register number without a check of their own. ParseRegister
    // keeps the numbers below the profile's counts, so a profile with more registers needs larger
    // tables here as well.
    std::array<bool, 32> m_written = {};          // temporaries
    std::array<bool, 16> m_declaredInputs = {};   // v
    std::array<bool, 8> m_declaredTextures = {};  // t
    std::array<DWORD, 16> m_samplers = {};        // sampler kinds declared
    // Whether oPos and oC0 have been written; Run demands the one that fits the kind of shader.
    bool m_position = false, m_color = false;
};

std::string Lower(std::string_view text) { return LowerCase(std::string(text)); }

std::string_view Trim(std::string_view text) {
    // The cast matters because isspace is undefined for negative char values. The carriage return
    // of a CR LF line end counts as space and goes too.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The number the digits of `text` make; false for no digits, other characters or more than
// four digits.
bool Number(std::string_view text, UINT& number) {
    // Four digits make at most 9999, so neither the value nor a sum of two of them can overflow.
    if (text.empty() || text.size() > 4) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + UINT(c - '0');
    }
    return true;
}

bool Assembler::Run(std::vector<DWORD>& tokens) {
    std::size_t start = 0;
    // With "<=" the empty rest after a final line break, or an empty text, still counts as a line.
    // The loop ends because start moves one past the end of the text.
    while (start <= m_text.size()) {
        std::size_t end = m_text.find('\n', start);
        if (end == std::string_view::npos) end = m_text.size();
        ++m_line;
        std::string_view line = m_text.substr(start, end - start);
        const std::size_t semicolon = line.find(';'), slashes = line.find("//");
        // The comment sign that comes first ends the line. A sign that is not found gives npos,
        // the largest value, so with neither present the whole line is kept.
        line = line.substr(0, std::min(semicolon, slashes));
        line = Trim(line);
        // The result is dropped on purpose of the walk: later lines are still read, so one run can
        // report several errors, and m_failed decides the outcome.
        if (!line.empty()) Line(line);
        start = end + 1;
    }
    // Errors about the shader as a whole are reported one past the last line.
    ++m_line;
    if (m_profile == nullptr)
        return Error("no version line (vs_1_1, vs_2_0, vs_2_x, ps_2_0, ps_2_x)");
    if (m_profile->Vertex && !m_position) Error("the vertex shader writes no position (oPos)");
    if (!m_profile->Vertex && !m_color) Error("the pixel shader writes no colour (oC0)");
    // Checked on the total, so the message can say how many slots are used. In vs_1_1, 32 m4x4
    // take 4 slots each and just fit the 128; one more makes 132 and fails.
    if (m_slots > m_profile->Slots)
        Error(std::string("too many instructions: ") + std::to_string(m_slots) + " slots, " +
              m_profile->Name + std::string(" has ") + std::to_string(m_profile->Slots));
    // Only ps_2_0 has a separate limit. In the other profiles texture instructions were already
    // added to m_slots.
    if (m_profile->TextureSlots > 0 && m_textureSlots > m_profile->TextureSlots)
        Error(std::string("too many texture instructions: ") + std::to_string(m_textureSlots) +
              ", " + m_profile->Name + std::string(" has ") +
              std::to_string(m_profile->TextureSlots));
    // The end token is added and the caller's vector filled only when nothing failed.
    if (m_failed) return false;
    m_tokens.push_back(D3D9_SHADER_END);
    tokens = std::move(m_tokens);
    return true;
}

bool Assembler::Version(std::string_view word) {
    const std::string name = Lower(word);
    for (const Profile& profile : PROFILES)
        if (name == profile.Name) {
            // The pointer into the table stays valid, as the table is static. The version token is
            // the first one of the stream.
            m_profile = &profile;
            m_tokens.push_back(profile.Version);
            return true;
        }
    return Error("unknown version '" + std::string(word) + "'");
}

bool Assembler::Line(std::string_view line) {
    std::size_t split = 0;
    while (split < line.size() && !std::isspace(static_cast<unsigned char>(line[split]))) ++split;
    const std::string_view word = line.substr(0, split);
    // Until a version is accepted, each line with content is tried as one. An unknown version
    // therefore makes the lines after it fail here too, as no profile exists to read them by.
    if (m_profile == nullptr) {
        if (!Trim(line.substr(split)).empty()) return Error("text after the version");
        return Version(word);
    }
    std::vector<std::string_view> operands;
    std::string_view rest = Trim(line.substr(split));
    // Cuts the operands at the commas. Empty ones are refused at any place: "r0,,r1" fails at the
    // second operand, and "r0," at the test after the comma.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        operands.push_back(Trim(rest.substr(0, comma)));
        if (operands.back().empty()) return Error("empty operand");
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
        if (Trim(rest).empty()) return Error("empty operand");
    }
    const std::string mnemonic = Lower(word);
    const std::size_t underscore = mnemonic.find('_');
    // Splits the word at its first underscore: "add_sat_pp" gives "add" and "_sat_pp", and
    // "dcl_texcoord3" gives "dcl" and "_texcoord3". The modifiers are a view into mnemonic, which
    // must stay unchanged while they are used.
    const std::string base = mnemonic.substr(0, underscore);
    const std::string_view modifiers = underscore == std::string::npos
                                           ? std::string_view()
                                           : std::string_view(mnemonic).substr(underscore);
    // Declarations and definitions leave here, before the counting below, so they take no
    // instruction slots.
    if (base == "dcl") return Declaration(modifiers, operands);
    if (base == "def" || base == "defi" || base == "defb") {
        if (!modifiers.empty()) return Error("'" + mnemonic + "' takes no modifiers");
        return Definition(base == "def"    ? D3D9SIO_DEF
                          : base == "defi" ? D3D9SIO_DEFI
                                           : D3D9SIO_DEFB,
                          operands);
    }
    const Instruction* instruction = nullptr;
    for (const Instruction& candidate : INSTRUCTIONS)
        if (base == candidate.Name) instruction = &candidate;
    if (instruction == nullptr) return Error("unknown instruction '" + std::string(word) + "'");
    // Refuses an instruction of the other kind of shader, or one vs_1_1 lacks. The table has a
    // single row for each name, so the profile is tested after the search.
    if ((instruction->Kind == VERTEX && !m_profile->Vertex) ||
        (instruction->Kind == PIXEL && m_profile->Vertex) ||
        (instruction->Needs2 && m_profile->Version == D3DVS_VERSION(1, 1)))
        return Error("'" + base + "' is not in " + m_profile->Name);
    DWORD flags = 0;
    // Takes one modifier at a time. The search starts at 1 to skip the leading underscore:
    // "_sat_pp" gives "_sat", then "_pp". Both are for pixel shaders, and repeating one sets the
    // same bit again.
    for (std::string_view left = modifiers; !left.empty();) {
        const std::size_t next = left.find('_', 1);
        const std::string_view modifier = left.substr(0, next);
        left = next == std::string_view::npos ? std::string_view() : left.substr(next);
        if (modifier == "_sat" && !m_profile->Vertex && instruction->Destination)
            flags |= 1u << 20;
        else if (modifier == "_pp" && !m_profile->Vertex)
            flags |= 1u << 21;
        else
            return Error("modifier '" + std::string(modifier) + "' is not allowed here");
    }
    UINT sources = instruction->Sources;
    // With its one source left, sincos takes two operands in the 2_x profiles and four in the 2_0
    // ones.
    if (instruction->Opcode == D3D9SIO_SINCOS && m_profile->Extended) sources = 1;
    const UINT wanted = (instruction->Destination ? 1 : 0) + sources;
    if (operands.size() != wanted)
        return Error("'" + base + std::string("' takes ") + std::to_string(wanted) +
                     " operands, not " + std::to_string(operands.size()));
    // The operand tokens are gathered apart because the instruction token before them holds their
    // number.
    std::vector<DWORD> body;
    Operand destination;
    if (instruction->Destination) {
        if (instruction->Opcode == D3D9SIO_TEXKILL) {
            // texkill reads its register: a temporary or a texture coordinate.
            if (!ParseRegister(operands[0], destination) ||
                (destination.Kind != D3D9SPR_TEMP && destination.Kind != D3D9SPR_TEXTURE))
                return Error("texkill takes a temporary or texture register");
            // The operand stands in the destination's place but is read, so it must pass the test
            // for sources: a t register needs its dcl, and a temporary not yet written gives a
            // warning.
            if (!Readable(destination)) return false;
        } else if (!Destination(operands[0], destination, false)) {
            return false;
        }
        // The address register and mova go together: either one without the other is refused. The
        // exception is vs_1_1, which has no mova and sets a0 with mov.
        if ((destination.Kind == D3D9SPR_ADDR) != (instruction->Opcode == D3D9SIO_MOVA) &&
            !(destination.Kind == D3D9SPR_ADDR && instruction->Opcode == D3D9SIO_MOV &&
              m_profile->Version == D3DVS_VERSION(1, 1)))
            return Error(destination.Kind == D3D9SPR_ADDR ? "a0 is written by mova only"
                                                          : "mova writes a0 only");
        body.push_back(Token(destination, true, flags));
    }
    for (UINT i = 0; i < sources; ++i) {
        Operand source;
        if (!Source(operands[i + (instruction->Destination ? 1 : 0)], source)) return false;
        // A texture load names its coordinates first and its sampler second. The comparison below
        // refuses both a sampler elsewhere and another register in this place.
        const bool samplerSlot = instruction->Texture && i == 1;
        if ((source.Kind == D3D9SPR_SAMPLER) != samplerSlot)
            return Error(samplerSlot ? "the second source of a texture load is a sampler"
                                     : "samplers are read by texture loads only");
        // Comes after the test of the register's kind, so source.Number is known to be a sampler
        // number when it indexes the table.
        if (samplerSlot && m_samplers[source.Number] == D3D9STT_UNKNOWN)
            return Error(std::string("sampler s") + std::to_string(source.Number) +
                         " used before its dcl");
        // Applies to the coordinates and the sampler alike. A written ".xyzw" passes, because
        // Source does not count it as a swizzle.
        if (instruction->Texture && m_profile->Version == D3DPS_VERSION(2, 0) &&
            (source.Swizzled || source.Modifier != 0))
            return Error("ps_2_0 texture loads take no swizzles or modifiers");
        body.push_back(Token(source, false, 0));
    }
    // Marked after the sources are read, so "mov r0, r0" as the first use of r0 still gives the
    // warning. The whole register is marked, whatever the mask. A texkill writes nothing and marks
    // nothing.
    if (instruction->Destination && destination.Kind == D3D9SPR_TEMP &&
        instruction->Opcode != D3D9SIO_TEXKILL)
        m_written[destination.Number] = true;
    // Number 0 is oPos; oFog and oPts are the same kind with numbers 1 and 2, and do not count as
    // a position. An instruction without a destination leaves the default kind, a temporary, and
    // matches neither test.
    if (destination.Kind == D3D9SPR_RASTOUT && destination.Number == 0) m_position = true;
    if (destination.Kind == D3D9SPR_COLOROUT && destination.Number == 0) m_color = true;
    (instruction->Texture && m_profile->TextureSlots > 0 ? m_textureSlots : m_slots) +=
        instruction->Slots;
    // The count of operand tokens goes above bit 24, so a reader can step over the instruction:
    // "add r0, r1, r2" stores 3 there and is followed by three tokens.
    m_tokens.push_back(DWORD(instruction->Opcode) | DWORD(body.size()) << 24);
    m_tokens.insert(m_tokens.end(), body.begin(), body.end());
    return true;
}

bool Assembler::Declaration(std::string_view modifiers,
                            const std::vector<std::string_view>& operands) {
    if (operands.size() != 1) return Error("dcl takes one register");
    Operand operand;
    if (!ParseRegister(operands[0], operand)) return false;
    // Destination parses the register again, this time with its mask, and is told to accept v and
    // t. A sampler with a mask is refused by it, since samplers are not writable.
    const std::size_t dot = operands[0].find('.');
    if (dot != std::string_view::npos) {
        if (!Destination(operands[0], operand, true)) return false;
    }
    DWORD usage = 0, index = 0, sampler = 0;
    const std::string_view kind = modifiers.empty() ? modifiers : modifiers.substr(1);
    // Tested before the kind of shader matters: in a vertex shader ParseRegister has already
    // refused the s registers.
    if (kind == "2d" || kind == "cube" || kind == "volume") {
        if (operand.Kind != D3D9SPR_SAMPLER) return Error("sampler kinds declare samplers only");
        sampler = kind == "2d" ? D3D9STT_2D : kind == "cube" ? D3D9STT_CUBE : D3D9STT_VOLUME;
        m_samplers[operand.Number] = sampler;
    } else if (m_profile->Vertex) {
        if (operand.Kind != D3D9SPR_INPUT || kind.empty())
            return Error("vertex shaders declare inputs with a usage (dcl_position v0)");
        bool known = false;
        // Finds a usage that begins the text and reads the rest as its index: "texcoord3" gives
        // texcoord and 3, and plain "normal" gives index 0. When the rest is not a number the
        // search goes on, and so "normalx" ends as unknown.
        for (const auto& [name, value] : USAGES) {
            const std::size_t length = std::strlen(name);
            if (kind.substr(0, length) != name) continue;
            UINT number = 0;
            if (kind.size() > length && !Number(kind.substr(length), number)) continue;
            // The index is stored from bit 16 of the declaration token, and four bits hold 0 to
            // 15.
            if (number > 15) return Error("usage index past 15");
            known = true, usage = value, index = number;
            break;
        }
        if (!known) return Error("unknown usage 'dcl_" + std::string(kind) + "'");
        // From here on Readable lets instructions read this input.
        m_declaredInputs[operand.Number] = true;
    } else {
        if (!kind.empty() || (operand.Kind != D3D9SPR_INPUT && operand.Kind != D3D9SPR_TEXTURE))
            return Error("pixel shaders declare v and t registers with a plain dcl");
        (operand.Kind == D3D9SPR_INPUT ? m_declaredInputs[operand.Number]
                                       : m_declaredTextures[operand.Number]) = true;
    }
    // Two tokens follow: what is declared, with the usage, index and sampler kind in one word, and
    // the register with its mask.
    m_tokens.push_back(D3D9SIO_DCL | 2u << 24);
    m_tokens.push_back(usage | index << 16 | sampler << 27);
    m_tokens.push_back(Token(operand, true, 0));
    return true;
}

bool Assembler::Definition(D3D9ShaderOpcode opcode, const std::vector<std::string_view>& operands) {
    // defb sets a single truth value, while def and defi set four components.
    const UINT values = opcode == D3D9SIO_DEFB ? 1 : 4;
    if (operands.size() != values + 1)
        return Error(std::string("a definition takes a register and ") + std::to_string(values) +
                     " values");
    Operand operand;
    if (!ParseRegister(operands[0], operand)) return false;
    // Each form of definition has its own register file, c, i or b, so "def i0" is refused below
    // even where i0 exists.
    const D3D9ShaderRegister kind = opcode == D3D9SIO_DEF    ? D3D9SPR_CONST
                                    : opcode == D3D9SIO_DEFI ? D3D9SPR_CONSTINT
                                                             : D3D9SPR_CONSTBOOL;
    if (operand.Kind != kind || operand.Relative)
        return Error("the definition names a register of another kind");
    std::vector<DWORD> body = {Token(operand, true, 0)};
    for (UINT i = 1; i <= values; ++i) {
        const std::string text(operands[i]);
        char* end = nullptr;
        DWORD bits = 0;
        if (opcode == D3D9SIO_DEF) {
            const float value = std::strtof(text.c_str(), &end);
            // Copies the bits of the float unchanged, not its value as an integer: 1.0 is stored
            // as 0x3F800000.
            std::memcpy(&bits, &value, 4);
        } else if (opcode == D3D9SIO_DEFI) {
            const long value = std::strtol(text.c_str(), &end, 10);
            if (value < -128 || value > 255) return Error("integer constant out of range");
            // Negative values wrap to their two's complement form, so -1 becomes 0xFFFFFFFF.
            bits = DWORD(value);
        } else {
            const std::string lower = Lower(text);
            if (lower != "true" && lower != "false") return Error("defb takes true or false");
            bits = lower == "true";
            // The word was compared as a whole, so end is set to its last position to pass the
            // number test below.
            end = const_cast<char*>(text.c_str()) + text.size();
        }
        // The number must use up the whole operand. For defi, "1.5" stops at the point and is
        // refused.
        if (end == text.c_str() || *end != '\0') return Error("'" + text + "' is not a number");
        body.push_back(bits);
    }
    m_tokens.push_back(DWORD(opcode) | DWORD(body.size()) << 24);
    m_tokens.insert(m_tokens.end(), body.begin(), body.end());
    return true;
}

// c[a0.x], c[a0.x + n], c[n + a0.x] or cn[a0.x]: vertex shaders read constants relative to
// a0.x (set by mova, or mov in vs_1_1).
bool Assembler::ParseRelative(std::string_view text, Operand& operand) {
    const std::size_t open = text.find('['), close = text.find(']');
    // The bracket that closes must be the last character. Source has already cut off a swizzle and
    // the _abs suffix.
    if (close == std::string_view::npos || close < open || close + 1 != text.size())
        return Error("bad relative address '" + std::string(text) + "'");
    if (!m_profile->Vertex) return Error("relative addressing is for vertex shaders only");
    const std::string base = Lower(Trim(text.substr(0, open)));
    std::string inside;
    // Spaces are dropped first, so "a0.x + 5" and "a0.x+5" are read alike.
    for (char c : Lower(text.substr(open + 1, close - open - 1)))
        if (!std::isspace(static_cast<unsigned char>(c))) inside += c;
    UINT offset = 0, extra = 0;
    if (base.empty() || base[0] != 'c' || (base.size() > 1 && !Number(base.substr(1), offset)))
        return Error("only constants (c) are read relative to a0");
    const std::size_t at = inside.find("a0");
    if (at == std::string::npos) return Error("a relative address reads a0.x");
    if (inside.compare(at, 4, "a0.x") != 0) return Error("a relative address reads a0.x only");
    // The offset may stand before or after a0.x. "c[3 + a0.x]" leaves "3+" before and nothing
    // after; "c10[a0.x + 5]" leaves nothing before and "+5" after. With text on both sides the
    // address is refused.
    std::string_view rest = std::string_view(inside).substr(at + 4);
    std::string_view before = std::string_view(inside).substr(0, at);
    if (!before.empty()) {
        if (!rest.empty() || before.back() != '+' ||
            !Number(before.substr(0, before.size() - 1), extra))
            return Error("bad relative address '" + std::string(text) + "'");
    } else if (!rest.empty() && (rest.front() != '+' || !Number(rest.substr(1), extra))) {
        return Error("bad relative address '" + std::string(text) + "'");
    }
    // Only the fixed part can be checked here, as a0.x is known when the shader runs. "c10[a0.x +
    // 5]" gives 15, and in a profile of 256 constants 255 is the last one allowed.
    if (offset + extra >= m_profile->Constants)
        return Error("relative offset past the last constant of " + std::string(m_profile->Name));
    operand.Kind = D3D9SPR_CONST;
    operand.Number = offset + extra;
    operand.Relative = true;
    return true;
}

bool Assembler::ParseRegister(std::string_view text, Operand& operand) {
    // Brackets mean a relative constant, which has its own syntax. What follows a dot is ignored
    // for other registers, and the callers that allow a mask or swizzle read it themselves.
    if (text.find('[') != std::string_view::npos) return ParseRelative(Trim(text), operand);
    const std::size_t dot = text.find('.');
    const std::string name = Lower(text.substr(0, dot));
    struct Kind {
        const char* Prefix;
        D3D9ShaderRegister Register;
        UINT Vertex, Pixel;  // how many each kind of shader has (0: none)
    };
    const UINT temps = m_profile->Temps, inputs = m_profile->Inputs;
    const UINT constants = m_profile->Constants, extended = m_profile->Extended ? 16 : 0;
    // vs_1_1 has no integer or boolean constants, so their counts become 0 in the table. Pixel
    // shaders have them only in the 2_x profile.
    const bool version1 = m_profile->Version == D3DVS_VERSION(1, 1);
    // Prefixes are lower case, as the name is lowered before the comparison. The table is built on
    // each call because its counts come from the current profile.
    const Kind KINDS[] = {
        {"opos", D3D9SPR_RASTOUT, 1, 0},
        {"ofog", D3D9SPR_RASTOUT, 1, 0},
        {"opts", D3D9SPR_RASTOUT, 1, 0},
        {"odepth", D3D9SPR_DEPTHOUT, 0, 1},
        {"od", D3D9SPR_ATTROUT, 2, 0},
        {"ot", D3D9SPR_TEXCRDOUT, 8, 0},
        {"oc", D3D9SPR_COLOROUT, 0, 4},
        {"r", D3D9SPR_TEMP, temps, temps},
        {"v", D3D9SPR_INPUT, inputs, inputs},
        {"c", D3D9SPR_CONST, constants, constants},
        {"a", D3D9SPR_ADDR, 1, 0},
        {"t", D3D9SPR_TEXTURE, 0, 8},
        {"s", D3D9SPR_SAMPLER, 0, 16},
        {"i", D3D9SPR_CONSTINT, version1 ? 0u : 16u, extended},
        {"b", D3D9SPR_CONSTBOOL, version1 ? 0u : 16u, extended},
    };
    for (const Kind& kind : KINDS) {
        const std::size_t length = std::strlen(kind.Prefix);
        if (name.compare(0, length, kind.Prefix) != 0) continue;
        const UINT count = m_profile->Vertex ? kind.Vertex : kind.Pixel;
        // These outputs are whole names without a number. The others need digits after the prefix,
        // so "r" alone matches no row.
        const bool named = kind.Register == D3D9SPR_RASTOUT || kind.Register == D3D9SPR_DEPTHOUT;
        UINT number = 0;
        if (named) {
            if (name.size() != length) continue;
            // Gives the three outputs that share a kind their numbers: 0 for oPos, 1 for oFog and
            // 2 for oPts. Line relies on the 0 to know that the position was written.
            number = name == "ofog" ? 1 : name == "opts" ? 2 : 0;
        } else if (!Number(std::string_view(name).substr(length), number)) {
            // A prefix without a number after it is no match yet, so the search goes on and ends
            // in the error for unknown registers.
            continue;
        }
        // A count of 0 means this kind of shader lacks the register, which gets its own message,
        // apart from a number that is too high.
        if (count == 0) return Error("register '" + name + "' is not in " + m_profile->Name);
        if (!named && number >= count)
            return Error("register '" + name + "' past the last of " + m_profile->Name);
        operand.Kind = kind.Register;
        operand.Number = number;
        return true;
    }
    return Error("unknown register '" + std::string(text.substr(0, dot)) + "'");
}

bool Assembler::Destination(std::string_view text, Operand& operand, bool allowInputs) {
    if (!text.empty() && text.front() == '-') return Error("a destination takes no negation");
    if (!ParseRegister(text, operand)) return false;
    const D3D9ShaderRegister kind = operand.Kind;
    // Constants and samplers are missing here, so a relative constant can never be a destination.
    // Inputs and texture coordinates are accepted for dcl alone, where the mask tells which
    // components are declared.
    const bool writable = kind == D3D9SPR_TEMP || kind == D3D9SPR_ADDR || kind == D3D9SPR_RASTOUT ||
                          kind == D3D9SPR_ATTROUT || kind == D3D9SPR_TEXCRDOUT ||
                          kind == D3D9SPR_COLOROUT || kind == D3D9SPR_DEPTHOUT ||
                          (allowInputs && (kind == D3D9SPR_INPUT || kind == D3D9SPR_TEXTURE));
    if (!writable) return Error("register '" + std::string(text) + "' cannot be written");
    const std::size_t dot = text.find('.');
    // Without a dot the mask keeps its default of all four components.
    if (dot == std::string_view::npos) return true;
    const std::string mask = Lower(text.substr(dot + 1));
    operand.Mask = 0;
    int last = -1;
    for (char c : mask) {
        const char* at = std::strchr("xyzw", c);
        const char* colour = std::strchr("rgba", c);
        const int component = at != nullptr && c != '\0'       ? int(at - "xyzw")
                              : colour != nullptr && c != '\0' ? int(colour - "rgba")
                                                               : -1;
        // Components must rise from x to w, which refuses repeats as well: ".xz" is accepted,
        // while ".zx" and ".xx" are not.
        if (component < 0 || component <= last) return Error("bad write mask '." + mask + "'");
        operand.Mask |= 1u << component;
        last = component;
    }
    // Reached for a name that ends in a dot, where the loop has nothing to read.
    if (operand.Mask == 0) return Error("empty write mask");
    return true;
}

bool Assembler::Source(std::string_view text, Operand& operand) {
    if (!text.empty() && text.front() == '-') {
        // The sign is removed before the register is parsed. Negation and absolute value are
        // separate bits, so "-r0_abs" ends with a Modifier of 3.
        operand.Modifier |= 1;
        text.remove_prefix(1);
    }
    // Dot is used here because a source may have brackets with a dot of their own.
    const std::size_t dot = Dot(text);
    std::string_view registerText = text.substr(0, dot);
    const std::string lower = Lower(registerText);
    // The suffix stands between the register and the swizzle, as in "r0_abs.x". The length test
    // asks for at least one character before it.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, "_abs") == 0) {
        if (!m_profile->Extended) return Error("_abs on a source needs a 2_x profile");
        operand.Modifier |= 2;
        registerText.remove_suffix(4);
    }
    if (!ParseRegister(registerText, operand)) return false;
    const D3D9ShaderRegister kind = operand.Kind;
    // Outputs and a0 are not in the list. The address register is read only inside brackets, where
    // ParseRelative deals with it.
    const bool readable = kind == D3D9SPR_TEMP || kind == D3D9SPR_INPUT || kind == D3D9SPR_CONST ||
                          kind == D3D9SPR_TEXTURE || kind == D3D9SPR_SAMPLER ||
                          kind == D3D9SPR_CONSTINT || kind == D3D9SPR_CONSTBOOL;
    if (!readable) return Error("register '" + std::string(text) + "' cannot be read");
    if (!Readable(operand)) return false;
    if (dot == std::string_view::npos) return true;
    const std::string swizzle = Lower(text.substr(dot + 1));
    if (swizzle.empty() || swizzle.size() > 4) return Error("bad swizzle '." + swizzle + "'");
    DWORD components[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        // The last letter given fills the remaining places, so ".x" reads as xxxx and ".xy" as
        // xyyy.
        const char c = swizzle[std::min(i, swizzle.size() - 1)];
        const char* at = std::strchr("xyzw", c);
        const char* colour = std::strchr("rgba", c);
        if ((at == nullptr && colour == nullptr) || c == '\0')
            return Error("bad swizzle '." + swizzle + "'");
        components[i] = at != nullptr ? DWORD(at - "xyzw") : DWORD(colour - "rgba");
    }
    // Two bits for each component, the first lowest: ".wzyx" is 3, 2, 1, 0 and packs to 0x1B, and
    // the plain order packs to 0xE4.
    operand.Swizzle = components[0] | components[1] << 2 | components[2] << 4 | components[3] << 6;
    // A written-out ".xyzw" changes nothing and does not count as a swizzle.
    operand.Swizzled = operand.Swizzle != 0xE4;
    // ps_2_0 reads the components as they are, one replicated, or three fixed rotations.
    if (m_profile->Version == D3DPS_VERSION(2, 0)) {
        const DWORD s = operand.Swizzle;
        const bool replicate = s == 0x00 || s == 0x55 || s == 0xAA || s == 0xFF;
        // The three values are yzxw, zxyw and wzyx. A short form such as ".xy" packs to 0x54 and
        // is refused in this profile.
        if (s != 0xE4 && !replicate && s != 0xC9 && s != 0xD2 && s != 0x1B)
            return Error("swizzle '." + swizzle + "' is not in ps_2_0");
    }
    return true;
}

// Checks a register against what the lines so far declared or wrote. An undeclared v or t register
// is an error, while a temporary not yet written only warns and still answers true. Other kinds
// pass without a test.
bool Assembler::Readable(const Operand& operand) {
    const std::string name =
        std::string(operand.Kind == D3D9SPR_INPUT ? "v" : "t") + std::to_string(operand.Number);
    if (operand.Kind == D3D9SPR_INPUT && !m_declaredInputs[operand.Number])
        return Error(name + " used before its dcl");
    if (operand.Kind == D3D9SPR_TEXTURE && !m_declaredTextures[operand.Number])
        return Error(name + " used before its dcl");
    if (operand.Kind == D3D9SPR_TEMP && !m_written[operand.Number])
        Warning(std::string("r") + std::to_string(operand.Number) + " read before it is written");
    return true;
}

}  // namespace

bool D3D9ShaderAssembler::Assemble(const char* text, std::size_t length, std::vector<DWORD>& tokens,
                                   std::string& messages) {
    // Cleared first, so after a failure the caller has no tokens. Messages are only appended to
    // and keep what they held.
    tokens.clear();
    if (text == nullptr) {
        messages += "(line 0): error: no text\n";
        return false;
    }
    // Tested before the text is searched, so a refused text is not read at all.
    if (length > MAX_TEXT) {
        messages += "(line 0): error: the text is longer than 1 MiB\n";
        return false;
    }
    // The text ends at its first zero character or at length, whichever comes first, so a length
    // that counts the terminator works as well.
    const std::size_t end = std::find(text, text + length, '\0') - text;
    Assembler assembler(std::string_view(text, end), messages);
    return assembler.Run(tokens);
}

}  // namespace QOR::D3D9
