// Dx9ProgramTranslator: declarations, the line pass, renaming, constant registers and the
// layout of the translated text.
#include "renderer/d3d9/Dx9ProgramTranslator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "shading/GeneratedConstant.h"
#include "shading/ProgramText.h"
#include "system/LowerCase.h"

namespace QOR {

namespace {

// Turns the text of an ARB vertex or fragment program into Direct3D 9 shader assembly. Translate
// makes one Translation, whose Run collects the input declarations from the source text, rewrites
// it line by line into m_body, and then replaces names in that body in place: parameters and
// temporaries, state bindings, program locals, scratch registers and the shared constant. The
// steps share one counter of free constant registers and depend on their order, since later ones
// search for the lower-case, bracket-stripped text that Rename leaves. BuildOutput puts the
// version line, declarations and position code around the body. A state index outside the unit
// range refuses the whole program.
constexpr int UNITS = 8;
// PARAM names that get no register of their own. LinePass drops their declarations, and Run maps
// them to components of one shared constant defined as 0, 1, 0.5, 2.0, so _0_5 becomes its .z.
const char* const CONSTANT_NAMES[] = {"_0_0", "_0_5", "_1_0", "_2_0"};

// The cast matters: std::isalnum is undefined for a negative char, which bytes above 127 can be.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// A text shorter than the prefix compares unequal, so it gives false without a length check.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string Reg(char kind, int number) { return kind + std::to_string(number); }

// The opcode and up to four operands, each without blanks and ';'.
struct Instruction {
    std::string Opcode;
    std::vector<std::string> Operands;
    // A missing operand reads as an empty string, so the rewriting code can ask for any position
    // without checking the count. The static string keeps the returned reference valid.
    const std::string& Operand(size_t i) const {
        static const std::string EMPTY;
        return i < Operands.size() ? Operands[i] : EMPTY;
    }
};

// "LRP R0.xyz, R1, R2, R3;" gives the opcode LRP and the operands "R0.xyz", "R1", "R2", "R3". A
// line without a blank gets the opcode "(error)" and no operands; text after a fourth comma is
// dropped.
Instruction SplitInstruction(const std::string& line) {
    Instruction instruction;
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        instruction.Opcode = "(error)";
        return instruction;
    }
    instruction.Opcode = line.substr(0, blank);
    std::string rest = line.substr(blank + 1);
    size_t start = 0;
    while (instruction.Operands.size() < 4) {
        const size_t comma = rest.find(',', start);
        std::string operand =
            rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        operand.erase(std::remove_if(operand.begin(), operand.end(),
                                     [](char c) { return c == ' ' || c == ';'; }),
                      operand.end());
        instruction.Operands.push_back(operand);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return instruction;
}

// The register part (before the last '.', without a leading '-') and the suffix.
void SplitOperandSuffix(const std::string& operand, std::string& reg, std::string& suffix) {
    const size_t dot = operand.rfind('.');
    reg = dot == std::string::npos ? operand : operand.substr(0, dot);
    suffix = dot == std::string::npos ? std::string() : operand.substr(dot);
    if (!reg.empty() && reg[0] == '-') reg.erase(0, 1);
}

std::string RegisterOf(const std::string& operand) {
    std::string reg, suffix;
    SplitOperandSuffix(operand, reg, suffix);
    return reg;
}

// The comma operands: the destination between the opcode's blank and the first ',', each
// further operand from two characters after a ',' to the next ','; the last loses its ';'.
std::vector<std::string> CommaOperands(const std::string& line) {
    std::vector<std::string> operands;
    const size_t blank = line.find(' ');
    const size_t first = line.find(',');
    if (blank == std::string::npos || first == std::string::npos || first < blank) return {};
    operands.push_back(line.substr(blank + 1, first - blank - 1));
    for (size_t comma = first; comma != std::string::npos;) {
        // The clamp keeps substr within the line when a comma is its last character; the operand
        // is then empty.
        const size_t start = std::min(line.size(), comma + 2);
        const size_t next = line.find(',', start);
        std::string operand =
            line.substr(start, next == std::string::npos ? std::string::npos : next - start);
        if (next == std::string::npos && !operand.empty() && operand.back() == ';')
            operand.pop_back();
        operands.push_back(operand);
        comma = next;
    }
    return operands;
}

// Whether the use at `at` (of a text `length` long) is complete: followed by ',', ' ', a
// line break or ';', or by a suffix that starts with w.
bool IsCompleteUse(const std::string& text, size_t at, size_t length) {
    const size_t after = at + length;
    const char first = after < text.size() ? text[after] : '\n';
    const char second = after + 1 < text.size() ? text[after + 1] : '\0';
    return first == ',' || first == ' ' || first == '\n' || first == ';' || second == 'w';
}

// Keeps "vertex.color" and "fragment.color" from being counted where the text goes on with
// ".secondary", which is a different input register.
bool FollowedBySecondary(const std::string& text, size_t at, size_t length) {
    return text.compare(at + length, 2, ".s") == 0;
}

// True when a '#' stands before the position with no line break between the two.
bool InComment(const std::string& text, size_t at) {
    const size_t hash = text.rfind('#', at);
    if (hash == std::string::npos) return false;
    const size_t lineBreak = text.rfind('\n', at);
    return lineBreak == std::string::npos || hash > lineBreak;
}

// 0 no use, 1 only partial uses, 2 a complete use.
int UseKind(const std::string& text, const std::string& name, bool skipComments) {
    int kind = 0;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (FollowedBySecondary(text, at, name.size())) continue;
        if (skipComments && InComment(text, at)) continue;
        kind = std::max(kind, IsCompleteUse(text, at, name.size()) ? 2 : 1);
    }
    return kind;
}

// Reads the source text, not the rewritten body, so it has to search for the ARB names. The
// register numbers chosen here must agree with the name tables in Rename: texcoord[3] is v3 in a
// vertex program and t3 in a fragment program. The set removes duplicates and puts the
// declarations in alphabetical order.
void CollectDeclarations(const TranslationContext& context, const std::string& text,
                         std::set<std::string>& declarations) {
    if (context.IsVertex) {
        // Declared whether or not the program names it, because the position code that BuildOutput
        // can append reads v15.
        declarations.insert("dcl_position v15");
        if (text.find("vertex.normal") != std::string::npos) declarations.insert("dcl_normal v14");
        if (text.find("vertex.color.secondary") != std::string::npos)
            declarations.insert("dcl_color1 v12");
        if (UseKind(text, "vertex.color", false) > 0) declarations.insert("dcl_color0 v13");
        for (int i = 0; i < UNITS; ++i) {
            if (text.find("vertex.texcoord[" + std::to_string(i) + "]") != std::string::npos)
                declarations.insert("dcl_texcoord" + std::to_string(i) + " v" + std::to_string(i));
        }
        return;
    }
    const std::string secondary = "fragment.color.secondary";
    if (text.find(secondary) != std::string::npos) {
        // One complete use is enough to declare the whole register; with partial uses alone the
        // declaration is cut to .xyz.
        bool complete = false;
        for (size_t at = text.find(secondary); at != std::string::npos;
             at = text.find(secondary, at + 1))
            complete = complete || IsCompleteUse(text, at, secondary.size());
        declarations.insert(complete ? "dcl v1" : "dcl v1.xyz");
    }
    if (const int kind = UseKind(text, "fragment.color", false))
        declarations.insert(kind == 2 ? "dcl v0" : "dcl v0.xyz");
    bool hasT7 = false;
    for (int i = 0; i < UNITS; ++i) {
        if (const int kind = UseKind(text, "fragment.texcoord[" + std::to_string(i) + "]", true)) {
            declarations.insert("dcl t" + std::to_string(i) + (kind == 2 ? "" : ".xyz"));
            hasT7 = hasT7 || i == 7;
        }
    }
    // Rename turns fragment.position into t7, the register the vertex side fills through oT7. When
    // texcoord[7] is used itself, t7 is already declared and a second declaration would clash.
    if (context.NeedsScreenPosition && !hasT7) declarations.insert("dcl t7");
}

// The text after each occurrence of `prefix`, up to the next ',' or line break.
std::vector<std::string> Uses(const std::string& body, const std::string& prefix) {
    std::vector<std::string> uses;
    for (size_t at = body.find(prefix); at != std::string::npos; at = body.find(prefix, at + 1)) {
        const size_t start = at + prefix.size();
        // npos is the largest size_t, so min picks whichever terminator exists and stays npos only
        // when there is neither.
        const size_t end = std::min(body.find(',', start), body.find('\n', start));
        uses.push_back(
            body.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return uses;
}

// A queue of (key, name), walked from the largest key down, equal keys in reverse order of
// declaration.
using Queue = std::vector<std::pair<size_t, std::string>>;

// Reversing before a stable descending sort gives the reverse order for equal keys. (2, R0), (3,
// tmp), (2, R1) becomes tmp, R1, R0. This order fixes which register each name receives.
std::vector<std::string> Ordered(const Queue& queue) {
    Queue reversed(queue.rbegin(), queue.rend());
    std::stable_sort(reversed.begin(), reversed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    for (const auto& entry : reversed) names.push_back(entry.second);
    return names;
}

// The state of one translation.
class Translation {
public:
    // Both arguments are kept as references and must outlive the translation. The result is filled
    // along the way, so after a refusal it may already hold partial data.
    Translation(const TranslationContext& context, TranslationResult& result)
        : m_context(context), m_result(result) {}

    bool Run(const std::string& text);

private:
    void LinePass(const std::string& text);
    std::string RewriteLine(const std::string& line, const std::string& opcode);
    std::string RewriteMad(const std::string& line);
    std::string RewriteFetch(std::string line);
    void Rename();
    bool BindStates();
    void BindLocals();
    void Bind(const std::string& binding, int type, int count);
    int NextConstant() { return Reserve(1); }
    // The first of `count` consecutive free constant registers.
    int Reserve(int count);
    std::string BuildOutput();

    const TranslationContext& m_context;
    TranslationResult& m_result;
    // Holds until LinePass finds that the second line of a vertex program is not the
    // position-invariant option. It then decides in BuildOutput who writes oPos, the appended
    // transform or the program itself.
    bool m_positionInvariant = true;
    // Set by dropped constant declarations and by rewrites that emit 01const; it makes Run reserve
    // the shared constant.
    bool m_needs01const = false;
    // Flips between 0 and 1 on every masked texture fetch and picks the scratch register for the
    // marked ones.
    int m_fetchToggle = 0;
    std::set<std::string> m_declarations;
    // Names of declared parameters, by which RewriteMad recognises constant sources.
    std::set<std::string> m_paramNames;
    std::set<std::string> m_tempNames;
    // Keyed by the length of the declaration after "PARAM ", not by the length of the name.
    Queue m_paramQueue;
    Queue m_tempQueue;
    // Texture unit to whether it is a cube map; being a map, it also gives the sampler
    // declarations in unit order.
    std::map<int, bool> m_samplers;
    std::string m_body;
    // The next free constant register, moved on by Reserve alone once Rename has set the start.
    int m_nextConstant = 0;
    // Register of the shared constant; -1 means none was reserved and BuildOutput writes no def
    // for it.
    int m_const01 = -1;
};

// With depth adjustment in a vertex program and c4 next, a single constant still gets c4, since 4
// + 1 does not pass 5. A four-row matrix would cover c4 to c7, so it moves to c6 to c9 and c4
// stays unused.
int Translation::Reserve(int count) {
    // c5 belongs to the depth adjustment: a group that would cover it starts after it.
    if (m_context.IsVertex && m_context.DepthAdjust && m_nextConstant <= 5 &&
        m_nextConstant + count > 5)
        m_nextConstant = 6;
    const int first = m_nextConstant;
    m_nextConstant += count;
    return first;
}

bool Translation::Run(const std::string& text) {
    CollectDeclarations(m_context, text, m_declarations);
    LinePass(text);
    // Has to follow LinePass, which fills the queues, and precede the two binding steps, which
    // look for lower-case text without ']' and need the constants left over after the parameters.
    Rename();
    if (!BindStates()) return false;
    BindLocals();
    const int temps = int(m_tempQueue.size());
    // The scratch registers come right after the temporaries: with three temporaries in r0 to r2,
    // atomreg0 is r3 and atomreg1 is r4.
    ReplaceAll(m_body, "atomreg0", Reg('r', temps));
    ReplaceAll(m_body, "atomreg1", Reg('r', temps + 1));
    // The screen position code in BuildOutput multiplies by the 0.5 in .z, so a vertex program
    // with it needs the constant even when its own text does not.
    if (m_needs01const || (m_context.IsVertex && m_context.NeedsScreenPosition)) {
        m_const01 = NextConstant();
        ReplaceAll(m_body, "_0_0", "01const.x");
        ReplaceAll(m_body, "_1_0", "01const.y");
        ReplaceAll(m_body, "_0_5", "01const.z");
        ReplaceAll(m_body, "_2_0", "01const.w");
        // Must come last: the four lines above produce 01const, and the rewritten instructions
        // already contain it. This one step gives them all their register.
        ReplaceAll(m_body, "01const", Reg('c', m_const01));
    }
    m_result.Text = BuildOutput();
    return true;
}

void Translation::LinePass(const std::string& text) {
    size_t start = 0;
    // text.size() is a valid start, so text ending in a line break yields one last empty line.
    // After the last line start is past the size and the loop ends.
    for (int number = 0; start <= text.size(); ++number) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The first line is the program's header, which has no counterpart in the body;
        // BuildOutput writes the version line instead.
        if (number == 0) continue;
        if (number == 1 && m_context.IsVertex) {
            if (line == "OPTION ARB_position_invariant;") continue;
            m_positionInvariant = false;
        }
        if (line == "END") break;
        // The test for 'O' skips OPTION lines by their first letter.
        if (line.empty() || line[0] == '#' || line[0] == 'O') continue;
        const size_t blank = line.find(' ');
        const std::string opcode = line.substr(0, blank);
        if (opcode == "TEMP") {
            if (blank == std::string::npos) continue;
            // Takes the text between the blank and the closing ';' as a single name: "TEMP R0;"
            // has 8 characters with the blank at 4, so two characters are taken, "R0".
            const std::string name = line.substr(blank + 1, line.size() - blank - 2);
            // A temporary not mentioned after its declaration gets no register, which keeps the
            // register count down.
            if (!name.empty() &&
                text.find(name, std::min(start, text.size())) != std::string::npos) {
                m_tempNames.insert(name);
                m_tempQueue.emplace_back(name.size(), name);
            }
            continue;
        }
        if (opcode == "PARAM" && blank != std::string::npos) {
            const std::string rest = line.substr(blank + 1);
            const size_t equals = rest.find(" = ");
            const size_t brace = rest.find(" = {");
            if (equals != std::string::npos) {
                const std::string name = rest.substr(0, equals);
                // The declared value is not read; the name alone selects the component of the
                // shared constant.
                if (std::find(std::begin(CONSTANT_NAMES), std::end(CONSTANT_NAMES), name) !=
                    std::end(CONSTANT_NAMES)) {
                    m_needs01const = true;
                    m_body += "\n";
                    continue;
                }
                m_paramNames.insert(name);
                m_paramQueue.emplace_back(rest.size(), name);
                // True for a literal in braces, where both searches hit the same place. "PARAM c =
                // {1, 2, 3, 4};" becomes "def c,1, 2, 3, 4": four characters of " = {" go at the
                // front and two of "};" at the end. Rename later puts the register in place of the
                // name.
                if (brace == equals) {
                    const std::string value = rest.substr(brace + 4);
                    m_body += "def " + name + "," +
                              value.substr(0, value.size() >= 2 ? value.size() - 2 : 0) + "\n";
                    continue;
                }
            }
            m_body += line + "\n";
            continue;
        }
        m_body += RewriteLine(line, opcode) + "\n";
    }
}

// Returns the replacement text without a closing line break; it may hold several instructions.
// Opcodes without a case here pass through and get their Direct3D spelling from the lower-casing
// in Rename. Lines with too few operands for a rewrite are returned as they are.
std::string Translation::RewriteLine(const std::string& line, const std::string& opcode) {
    const bool vertex = m_context.IsVertex;
    if (opcode == "MAD") return RewriteMad(line);
    if (opcode == "LRP") {
        const Instruction in = SplitInstruction(line);
        std::string d, suffix;
        SplitOperandSuffix(in.Operand(0), d, suffix);
        // Direct3D's lrp may not write the register it reads as first or third source. "LRP
        // R0.xyz, R1, R2, R0;" therefore becomes an lrp into atomreg0.xyz and a mov back to
        // R0.xyz.
        if (d != RegisterOf(in.Operand(1)) && d != RegisterOf(in.Operand(3))) return line;
        return "lrp atomreg0" + suffix + ", " + in.Operand(1) + ", " + in.Operand(2) + ", " +
               in.Operand(3) + "\nmov " + in.Operand(0) + ", atomreg0";
    }
    if (opcode == "DST") {
        const std::vector<std::string> op = CommaOperands(line);
        if (op.size() < 3) return line;
        m_needs01const = true;
        // Builds the distance vector (1, d, d*d, 1/d) on the premise that the first source carries
        // d*d and the second 1/d, both without a swizzle. For d = 2 the sources give z = 4 and y =
        // 0.5; yw starts as 0.5, rcp turns y into 2, and the result is (1, 2, 4, 0.5).
        return "mov atomreg0.yw, " + op[2] + ".y\nrcp atomreg0.y, atomreg0.y\n" +
               "mov atomreg0.x, 01const.y\nmov atomreg0.z, " + op[1] + ".z\nmov " + op[0] +
               ", atomreg0";
    }
    if (!vertex && (opcode == "SLT" || opcode == "SGE")) {
        const std::vector<std::string> op = CommaOperands(line);
        if (op.size() < 3) return line;
        m_needs01const = true;
        // cmp takes its second source where the first is at least 0 and its third elsewhere. For
        // 0.2 and 0.5 the difference is -0.3, so SLT yields 1 and SGE yields 0. Vertex shaders
        // have slt and sge themselves and skip this case.
        const char* order = opcode == "SLT" ? "01const.x, 01const.y" : "01const.y, 01const.x";
        return "add atomreg0, " + op[1] + ", -" + op[2] + "\ncmp " + op[0] + ", atomreg0, " + order;
    }
    if (opcode == "POW") {
        const Instruction in = SplitInstruction(line);
        // vs_1_1 has no pow, so it is computed as 2^(b * log2(a)) with the partial-precision
        // instructions, whose result is in z.
        if (vertex && m_context.VertexShader11Only) {
            return "logp atomreg0, " + in.Operand(1) + "\nmul atomreg0.z, atomreg0.z, " +
                   in.Operand(2) + "\nexpp atomreg0.z, atomreg0.z\nmov " + in.Operand(0) +
                   ", atomreg0.z";
        }
        std::string d, suffix;
        SplitOperandSuffix(in.Operand(0), d, suffix);
        // A pow into a declared temporary stands; another destination is written through the
        // scratch register.
        if (m_tempNames.count(d)) return line;
        return "pow atomreg0" + suffix + ", " + in.Operand(1) + ", " + in.Operand(2) + "\nmov " +
               in.Operand(0) + ", atomreg0";
    }
    if (!vertex && (opcode == "TEX" || opcode == "TXP" || opcode == "TXB"))
        return RewriteFetch(line);
    // Drops the four characters of "KIL " and keeps the operand.
    if (!vertex && opcode == "KIL" && line.size() >= 4) return "texkill " + line.substr(4);
    return line;
}

// Shader model 2 limits how many constant registers one instruction may read, so a MAD naming
// different parameters, or two program locals as its last sources, is split. With parameters a and
// b, "MAD R0, R1, a, b;" becomes "mul R0, R1, a" and "add R0, R0, b".
std::string Translation::RewriteMad(const std::string& line) {
    const std::vector<std::string> op = CommaOperands(line);
    if (op.size() < 4) return line;
    std::vector<std::string> params;
    for (size_t i = 1; i <= 3; ++i) {
        std::string name = op[i].substr(0, op[i].find('.'));
        // The sign has to go before the lookup, since m_paramNames holds bare names.
        if (!name.empty() && name[0] == '-') name.erase(0, 1);
        if (m_paramNames.count(name)) params.push_back(name);
    }
    const bool twoParams = params.size() >= 2 && params.front() != params.back();
    const bool twoLocals = StartsWith(op[2], "program.local") && StartsWith(op[3], "program.local");
    if (!twoParams && !twoLocals) return line;
    const std::string& d = op[0];
    // Output registers cannot be read back, so the product of a split MAD into a result goes to
    // atomreg0 instead of the destination.
    if (StartsWith(d, "result")) {
        // The scratch register takes the destination's write mask (a result name such as
        // "color" or "color.secondary" is no mask).
        const size_t dot = d.rfind('.');
        std::string mask = dot == std::string::npos ? std::string() : d.substr(dot);
        if (mask.size() < 2 || mask.find_first_not_of("xyzw", 1) != std::string::npos) mask.clear();
        return "mul atomreg0" + mask + ", " + op[1] + ", " + op[2] + "\nadd " + d + ", atomreg0, " +
               op[3];
    }
    return "mul " + d + ", " + op[1] + ", " + op[2] + "\nadd " + d + ", " + d + ", " + op[3];
}

// "TEX R0.xyz, fragment.texcoord[0], texture[0], 2D;" becomes "TEXld atomreg0,
// fragment.texcoord[0], texture[0]" followed by "mov R0.xyz, atomreg0". Rename lowers the opcode,
// and BuildOutput turns texture[ into the sampler's s.
std::string Translation::RewriteFetch(std::string line) {
    const size_t blank = line.find(' ');
    const size_t firstComma = line.find(',');
    std::string destination = firstComma == std::string::npos || firstComma < blank
                                  ? std::string()
                                  : line.substr(blank + 1, firstComma - blank - 1);
    const size_t lastComma = line.rfind(',');
    bool cube = false;
    // The target after the last comma is read for the sampler's kind and then cut off, as texld
    // takes no such operand. The texture unit is the last operand from here on, which the search
    // below relies on.
    if (lastComma != std::string::npos) {
        cube = line.find("CUBE", lastComma) != std::string::npos;
        line.erase(lastComma);
    }
    int unit = -1;
    const size_t lastOperand = line.rfind(',');
    const size_t texture =
        line.find("texture[", lastOperand == std::string::npos ? 0 : lastOperand);
    if (texture != std::string::npos) {
        const char* digits = line.c_str() + texture + 8;
        char* end = nullptr;
        const long value = std::strtol(digits, &end, 10);
        // The clamp keeps the conversion to int in range; -1 stays when no number follows the
        // bracket.
        if (end != digits) unit = int(std::clamp(value, -1L, 1L << 20));
    }
    // emplace does not overwrite, so the first fetch from a unit decides whether its sampler is
    // declared as 2d or cube.
    m_samplers.emplace(unit, cube);
    // texld in ps_2_0 writes a whole register, so a masked destination is fetched into a scratch
    // register and moved. A trailing capital X on the mask asks for the fetched x: "R0.wX" ends as
    // "mov R0.w, atomreg0.x". The X is upper case, so this has to happen before the body is
    // lowered.
    if (destination.find('.') != std::string::npos) {
        const bool marked = destination.back() == 'X';
        const char* scratch = marked && m_fetchToggle == 1 ? "atomreg1" : "atomreg0";
        line.replace(blank + 1, destination.size(), scratch);
        if (marked) destination.pop_back();
        line += "\nmov " + destination + ", " + scratch + (marked ? ".x" : "");
        m_fetchToggle = 1 - m_fetchToggle;
    }
    // Comes after the destination was replaced, because blank counts from the line before these
    // two characters are added. TEX becomes TEXld; the two lines below give TXP and TXB their own
    // opcodes.
    line.insert(3, "ld");
    if (StartsWith(line, "TXPld")) line.replace(0, 5, "texldp");
    if (StartsWith(line, "TXBld")) line.replace(0, 5, "texldb");
    return line;
}

void Translation::Rename() {
    // Vertex constants start at c4 because the appended position code reads the transform from c0
    // to c3.
    int number = m_context.IsVertex ? 4 : 0;
    m_nextConstant = number;
    for (const std::string& name : Ordered(m_paramQueue))
        Dx9ProgramTranslator::ReplaceWord(m_body, name, Reg('c', NextConstant()));
    number = 0;
    for (const std::string& name : Ordered(m_tempQueue))
        Dx9ProgramTranslator::ReplaceWord(m_body, name, Reg('r', number++));
    // Parameter and temporary names are matched by case, so they are replaced first. The result
    // names follow afterwards, so that oC0, oT and oD0 keep their capitals.
    m_body = LowerCase(std::move(m_body));
    // Longer names stand before their prefixes; otherwise "fragment.color.secondary" would turn
    // into "v0.secondary". Entries ending in '[' leave the index in place: "fragment.texcoord[2]"
    // becomes "t2]", and the removal of ']' below makes it t2.
    static const char* const FRAGMENT_NAMES[][2] = {{"fragment.color.secondary", "v1"},
                                                    {"fragment.color", "v0"},
                                                    {"fragment.texcoord[", "t"},
                                                    {"fragment.position", "t7"},
                                                    {"result.color", "oC0"}};
    static const char* const VERTEX_NAMES[][2] = {
        {"vertex.position", "v15"},        {"vertex.normal", "v14"},
        {"vertex.color.secondary", "v12"}, {"vertex.color", "v13"},
        {"vertex.texcoord[", "v"},         {"result.texcoord[", "oT"},
        {"result.color.secondary", "oD1"}, {"result.color", "oD0"}};
    if (m_context.IsVertex) {
        for (const auto& pair : VERTEX_NAMES) ReplaceAll(m_body, pair[0], pair[1]);
    } else {
        for (const auto& pair : FRAGMENT_NAMES) ReplaceAll(m_body, pair[0], pair[1]);
    }
    // From here on indexed names have no closing bracket, which is why the bindings below are
    // spelled like "state.light[0.position".
    ReplaceAll(m_body, "]", "");
    ReplaceAll(m_body, ";", "");
}

// Gives a state binding its registers, puts them into the body and records the type, first
// register and count for the upload. A matrix gets all its rows even if the program reads one, in
// consecutive registers; its binding text ends in "row[" and takes the row number here.
void Translation::Bind(const std::string& binding, int type, int count) {
    const int first = Reserve(count);
    if (count == 1) {
        ReplaceAll(m_body, binding, Reg('c', first));
    } else {
        for (int row = 0; row < count; ++row)
            ReplaceAll(m_body, binding + std::to_string(row), Reg('c', first + row));
    }
    m_result.Constants.emplace_back(type, first, count);
}

// Reads the unit between `open` and the next '.' of `text`; -1 when it is not an integer.
int UnitOf(const std::string& text, size_t open) {
    const size_t dot = text.find('.', open);
    const std::string digits =
        text.substr(open, dot == std::string::npos ? std::string::npos : dot - open);
    // Six digits at most, so atoi cannot overflow; empty or non-numeric text gives -1, which
    // callers skip rather than refuse.
    if (digits.empty() || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return -1;
    return std::atoi(digits.c_str());
}

// Works in two passes: the first marks which states the body uses, the second binds them in a
// fixed order. A state used many times thus gets one binding, and the register numbers do not
// depend on the order of use. It returns false, with the reason in the result, for a recognised
// state whose index is 8 or more.
bool Translation::BindStates() {
    // The order is shared with LIGHT_NAMES and LIGHT_TYPES. The first three entries also serve the
    // light products, which have no others.
    enum {
        AMBIENT,
        DIFFUSE,
        SPECULAR,
        POSITION,
        SPOT,
        ATTENUATION,
        LIGHT_VALUES
    };
    // FORM_TEXTS and the type tables for the matrices are indexed by these values, so a change of
    // order has to be made in all of them.
    enum {
        ROWS,
        TRANSPOSE,
        INVERSE,
        FORMS
    };
    bool scene = false;
    bool products[UNITS][3] = {};
    bool lights[UNITS][LIGHT_VALUES] = {};
    bool material[4] = {};
    bool modelview[FORMS] = {}, mvp[FORMS] = {};
    bool textures[UNITS][FORMS] = {};
    static const char* const LIGHT_NAMES[] = {"ambient",  "diffuse",        "specular",
                                              "position", "spot.direction", "attenuation"};
    static const char* const MATERIAL_NAMES[] = {"ambient", "diffuse", "specular", "shininess"};
    // Tells the form of a matrix from the text after its name; -1 leaves the use unbound.
    auto form = [](const std::string& rest) {
        return StartsWith(rest, "row")         ? ROWS
               : StartsWith(rest, "inverse")   ? INVERSE
               : StartsWith(rest, "transpose") ? TRANSPOSE
                                               : -1;
    };
    auto refuse = [this](const std::string& binding) {
        m_result.Refusal = "unit index out of range in state." + binding;
        return false;
    };
    for (const std::string& binding : Uses(m_body, "state.")) {
        if (StartsWith(binding, "lightmodel.scenecolor")) {
            scene = true;
        } else if (StartsWith(binding, "lightprod[") || StartsWith(binding, "light[")) {
            const bool product = StartsWith(binding, "lightprod[");
            const size_t open = binding.find('[') + 1;
            const int n = UnitOf(binding, open);
            const size_t dot = binding.find('.', open);
            if (dot == std::string::npos || n < 0) continue;
            const std::string rest = binding.substr(dot + 1);
            for (int k = 0; k < (product ? 3 : int(LIGHT_VALUES)); ++k) {
                if (!StartsWith(rest, LIGHT_NAMES[k])) continue;
                // Checked before the arrays are indexed, and after the name matched, so an
                // unrecognised value does not cause a refusal.
                if (n >= UNITS) return refuse(binding);
                (product ? products[n][k] : lights[n][k]) = true;
            }
        } else if (StartsWith(binding, "material.")) {
            for (int k = 0; k < 4; ++k)
                if (StartsWith(binding.substr(9), MATERIAL_NAMES[k])) material[k] = true;
        } else if (StartsWith(binding, "matrix.")) {
            const std::string rest = binding.substr(7);
            if (StartsWith(rest, "modelview.") || StartsWith(rest, "mvp.")) {
                const bool isMvp = StartsWith(rest, "mvp.");
                // 4 and 10 are the lengths of "mvp." and "modelview.".
                const int f = form(rest.substr(isMvp ? 4 : 10));
                if (f >= 0) (isMvp ? mvp : modelview)[f] = true;
            } else if (StartsWith(rest, "texture[")) {
                const int n = UnitOf(rest, 8);
                const size_t dot = rest.find('.', 8);
                if (n < 0 || dot == std::string::npos) continue;
                const int f = form(rest.substr(dot + 1));
                if (f < 0) continue;
                if (n >= UNITS) return refuse(binding);
                textures[n][f] = true;
            }
        }
    }
    if (scene) Bind("state.lightmodel.scenecolor", GC_SCENE_COLOR, 1);
    for (int n = 0; n < UNITS; ++n)
        for (int k = 0; k < 3; ++k)
            if (products[n][k])
                Bind("state.lightprod[" + std::to_string(n) + "." + LIGHT_NAMES[k],
                     GC_LIGHT_PRODUCT_FIRST + 3 * n + k, 1);
    // The first type and the step from one light to the next, by value: the diffuse value of light
    // 2 is 50 + 9 * 2 = 68.
    static const int LIGHT_TYPES[][2] = {
        {49, 9}, {50, 9}, {51, 9}, {GC_EYE_LIGHT_FIRST, 2}, {GC_EYE_LIGHT_FIRST + 1, 2}, {53, 9}};
    for (int n = 0; n < UNITS; ++n)
        for (int k = 0; k < LIGHT_VALUES; ++k)
            if (lights[n][k])
                Bind("state.light[" + std::to_string(n) + "." + LIGHT_NAMES[k],
                     LIGHT_TYPES[k][0] + LIGHT_TYPES[k][1] * n, 1);
    static const int MATERIAL_TYPES[] = {25, 26, 27, GC_SHININESS};
    for (int k = 0; k < 4; ++k)
        if (material[k])
            Bind(std::string("state.material.") + MATERIAL_NAMES[k], MATERIAL_TYPES[k], 1);
    static const char* const FORM_TEXTS[] = {".row[", ".transpose.row[", ".inverse.row["};
    static const int MODELVIEW_TYPES[] = {9, 3, 21}, MVP_TYPES[] = {11, 5, 23};
    for (int f = 0; f < FORMS; ++f)
        if (modelview[f])
            Bind(std::string("state.matrix.modelview") + FORM_TEXTS[f], MODELVIEW_TYPES[f], 4);
    for (int f = 0; f < FORMS; ++f)
        if (mvp[f]) Bind(std::string("state.matrix.mvp") + FORM_TEXTS[f], MVP_TYPES[f], 4);
    // Offsets within the four types that each texture unit takes, in the order rows, transpose,
    // inverse.
    static const int TEXTURE_TYPES[] = {GC_TEXTURE_MATRIX_FIRST + 1, GC_TEXTURE_MATRIX_FIRST,
                                        GC_TEXTURE_MATRIX_FIRST + 3};
    for (int n = 0; n < UNITS; ++n)
        for (int f = 0; f < FORMS; ++f)
            if (textures[n][f])
                Bind("state.matrix.texture[" + std::to_string(n) + FORM_TEXTS[f],
                     TEXTURE_TYPES[f] + 4 * n, 4);
    return true;
}

// Gives each used program local a constant register, from the highest index down. With single
// locals 0 and 3 in use, 3 gets the next free register and 0 the one after it.
void Translation::BindLocals() {
    std::set<int> indices;
    for (const std::string& text : Uses(m_body, "program.")) {
        // Skips the six characters of "local[" to reach the index; shorter text has no number to
        // read.
        if (text.size() <= 6) continue;
        const char* digits = text.c_str() + 6;
        char* stop = nullptr;
        const long value = std::strtol(digits, &stop, 10);
        if (stop != digits && value >= 0 && value < (1L << 20)) indices.insert(int(value));
    }
    std::map<int, int> registers;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        // An earlier index of the same group has already placed this one.
        if (registers.count(*it)) continue;
        // The rows of a constant the effect sends as several registers (a matrix) stay
        // consecutive and in their order, as the upload writes them.
        int base = *it, count = 1;
        for (const ProgramConstant& entry : m_context.EffectConstants) {
            const int first = entry.BaseRegister, quantity = int(entry.RegisterQuantity);
            if (quantity > 1 && quantity <= 64 && *it >= first && *it < first + quantity) {
                base = first;
                count = quantity;
                break;
            }
        }
        if (count == 1) {
            registers[*it] = NextConstant();
            continue;
        }
        // The whole group is reserved even if one row is used. For a constant at base 4 with 4
        // registers, use of index 6 with c8 free maps 4 to 7 onto c8 to c11.
        const int first = Reserve(count);
        for (int row = 0; row < count; ++row) registers[base + row] = first + row;
    }
    // Longer indices first, so that "program.local[1" does not take "program.local[10".
    for (auto it = registers.rbegin(); it != registers.rend(); ++it)
        ReplaceAll(m_body, "program.local[" + std::to_string(it->first), Reg('c', it->second));
    // Reports where the requested locals ended up; an index the program does not use gets no
    // entry.
    for (int32_t index : m_context.EffectLocalIndices) {
        const auto found = registers.find(index);
        if (found != registers.end()) m_result.LocalRegisters[index] = found->second;
    }
    // An effect constant is passed on for upload only if its base register was placed, so the
    // unused ones cost nothing.
    for (const ProgramConstant& entry : m_context.EffectConstants) {
        const auto found = registers.find(entry.BaseRegister);
        if (found != registers.end())
            m_result.Constants.emplace_back(entry.Type, found->second, entry.RegisterQuantity);
    }
}

std::string Translation::BuildOutput() {
    std::string out;
    if (m_context.IsVertex) {
        out = m_context.VertexShader11Only ? "vs_1_1\n"
              : m_context.VertexExtended   ? "vs_2_x\n"
                                           : "vs_2_0\n";
    } else {
        out = m_context.PixelExtended ? "ps_2_x\n" : "ps_2_0\n";
    }
    // Removes .xyz from source operands, recognised by a comma earlier on the same line, and keeps
    // it as a write mask: "add r0.xyz, r1.xyz, c4.xyz" becomes "add r0.xyz, r1, c4". The
    // declarations are added afterwards and keep theirs.
    for (size_t at = m_body.find(".xyz"); at != std::string::npos;) {
        const size_t comma = m_body.rfind(',', at);
        const size_t lineBreak = m_body.rfind('\n', at);
        if (comma != std::string::npos && (lineBreak == std::string::npos || comma > lineBreak)) {
            m_body.erase(at, 4);
            at = m_body.find(".xyz");
        } else {
            at = m_body.find(".xyz", at + 4);
        }
    }
    for (const std::string& declaration : m_declarations) out += declaration + "\n";
    if (m_const01 >= 0) out += "def " + Reg('c', m_const01) + ", 0, 1, 0.5, 2.0\n";
    if (!m_context.IsVertex) {
        for (const auto& [unit, cube] : m_samplers)
            out +=
                std::string("dcl_") + (cube ? "cube" : "2d") + " s" + std::to_string(unit) + " \n";
        // Possible at this late point because BindStates has already replaced the texture matrices
        // it bound, whose names contain the same text.
        ReplaceAll(m_body, "texture[", "s");
        out += m_body;
    } else {
        out += m_body;
        // Appended after the body, when r0 is free to reuse. oPos takes the transformed position;
        // r0.xy then becomes ((x + w) / 2, (w - y) / 2), which divided by w runs from 0 to 1 with
        // y downwards. For x = 1, y = 1, w = 2 that is (1.5, 0.5), or (0.75, 0.25) after the
        // division.
        if (m_context.NeedsScreenPosition) {
            out +=
                "mul r0, v15.x, c0     \nmad r0, v15.y, c1, r0 \nmad r0, v15.z, c2, r0 \n"
                "add r0, r0, c3        \nmov oPos, r0          \nmov r0.y, -r0.y       \n"
                "add r0.xy, r0, r0.w   \nmul r0.xy, r0, " +
                Reg('c', m_const01) + ".z  \n";
            // Changes the depth handed to the pixel shader in oT7, not the one in oPos, which was
            // written before.
            if (m_context.DepthAdjust) out += "add r0.z, r0.z, c5.z\n";
            out += "mov oT7, r0           \n";
        } else if (m_positionInvariant) {
            out +=
                "mul r0, v15.x, c0     \nmad r0, v15.y, c1, r0 \nmad r0, v15.z, c2, r0 \n"
                "add oPos, r0, c3      \n";
        } else {
            // The program computes its own position, so its result name is mapped and no transform
            // is added.
            ReplaceAll(out, "result.position", "oPos");
        }
    }
    // One pass can leave pairs behind, as four line breaks become two, so it repeats until nothing
    // is replaced.
    while (ReplaceAll(out, "\n\n", "\n") > 0) {}
    // A program left with nothing but its version line gets a body that writes zero to the colour
    // output.
    if (out == "ps_2_0\n") out += "def c0, 0,0,0,0\nmov oC0, c0\n";
    return out;
}

}  // namespace

// Clears the result first, so nothing from an earlier call remains. On refusal the constants and
// registers collected so far are thrown away and the reason alone is kept, which is why it is
// copied out before the reset.
bool Dx9ProgramTranslator::Translate(const TranslationContext& context, const std::string& text,
                                     TranslationResult& result) {
    result = TranslationResult();
    Translation translation(context, result);
    if (translation.Run(text)) return true;
    const std::string refusal = result.Refusal;
    result = TranslationResult();
    result.Refusal = refusal;
    return false;
}

// Replaces whole words and returns their number: R1 is replaced in "R1.x" but not in "R10". An
// empty search text, or one equal to its replacement, changes nothing and gives 0.
int Dx9ProgramTranslator::ReplaceWord(std::string& text, const std::string& from,
                                      const std::string& to) {
    if (from.empty() || from == to) return 0;
    int replaced = 0;
    for (size_t at = text.find(from); at != std::string::npos;) {
        const size_t end = at + from.size();
        const bool before = at > 0 && IsWordChar(text[at - 1]);
        const bool after = end < text.size() && IsWordChar(text[end]);
        if (before || after) {
            at = text.find(from, at + 1);
            continue;
        }
        text.replace(at, from.size(), to);
        ++replaced;
        // Continues behind the inserted text, so a replacement that contains the searched word is
        // not replaced again and the loop ends.
        at = text.find(from, at + to.size());
    }
    return replaced;
}

}  // namespace QOR
