/*
 * Builds ARB program text from templates: a macro picks its OpenGL or Direct3D 9 wording, then
 * Expand fills in the register names through ReplaceAll. The macros declare no registers, so the
 * program around them must declare those they name, such as Distance, Distance2 or EyeRefraction.
 * CollectLiterals works on a finished text in two passes, first recording the literals, then
 * replacing them with names, and uses FormatLiteralValue for the declared numbers.
 */
#include "shading/ProgramText.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "renderer/Renderer.h"
#include "shading/ProgramSnippets.h"

namespace QOR {

int ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from == to) return -1;
    // An empty pattern matches at every position, so the loop below would keep inserting and not
    // end.
    if (from.empty()) return 0;
    int replaced = 0;
    // Resuming behind the inserted text keeps a `to` that contains `from` from being replaced
    // again: "a" to "aa" in "aa" gives "aaaa" after two replacements.
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++replaced;
    }
    return replaced;
}

bool IsDirect3D9Text() {
    return Renderer::GetActive() != nullptr && Renderer::GetCurrentAPI() == RA_D3D;
}

namespace {

// The template with its parameters replaced.
std::string Expand(std::string text, const std::string& src, const std::string& dst,
                   const std::string& axis = std::string()) {
    // The source is inserted first and the later passes search it too, so register names must not
    // contain "$dst" or "$axis".
    ReplaceAll(text, "$src", src);
    ReplaceAll(text, "$dst", dst);
    ReplaceAll(text, "$axis", axis);
    return text;
}

}  // namespace

// dst must not be the register of src: the first DP4 overwrites dst.x, which the following rows
// would then read as input.
std::string MakeModelViewRows(const std::string& src, const std::string& dst, bool fourRows) {
    std::string text =
        "DP4 $dst.x, $src, state.matrix.modelview.row[0];\n"
        "DP4 $dst.y, $src, state.matrix.modelview.row[1];\n"
        "DP4 $dst.z, $src, state.matrix.modelview.row[2];\n";
    // Without this row dst.w stays unwritten, and callers may use it as scratch.
    if (fourRows) text += "DP4 $dst.w, $src, state.matrix.modelview.row[3];\n";
    return Expand(text, src, dst);
}

std::string MakeModelViewTransform(const std::string& src, const std::string& dst) {
    return MakeModelViewRows(src, dst, IsDirect3D9Text());
}

// For src = (3,0,4) the dot product is 25 and its inverse root 0.2, which gives (0.6,0,0.8). With
// keepLength dst.w receives that 0.2, the inverse length. The other form leaves dst.w alone and
// fills Distance and Distance2 in the layout that the ARB DST instruction takes.
std::string MakeNormalize(bool keepLength, const std::string& src, const std::string& dst) {
    const bool d3d = IsDirect3D9Text();
    std::string text;
    if (keepLength) {
        text = d3d ? "DP3 $dst.w, $src.xyz, $src.xyz;\nRSQ $dst.w, $dst.w;\n"
                     "MUL $dst.xyz, $src.xyz, $dst.w;\n"
                   : "DP3 $dst.w, $src, $src;\nRSQ $dst.w, $dst.w;\nMUL $dst.xyz, $src, $dst.w;\n";
    } else {
        text = d3d ? "DP3 Distance.yz, $src.xyz, $src.xyz;\nRSQ Distance2.yw, Distance.y;\n"
                     "MUL $dst.xyz, $src.xyz, Distance2.y;\n"
                   : "DP3 Distance.yz, $src, $src;\nRSQ Distance2.yw, Distance.y;\n"
                     "MUL $dst.xyz, $src, Distance2.y;\n";
    }
    return Expand(text, src, dst.empty() ? src : dst);
}

// Computes src - 2 * dot(axis, src) * axis, with dst.w as scratch. For axis (0,0,1) and src
// (1,0,-1) dst.w becomes 1, then 2, and the result is (1,0,1).
std::string MakeReflect(const std::string& axis, const std::string& src, const std::string& dst) {
    return Expand(
        "DP3 $dst.w, $axis, -$src;\nADD $dst.w, $dst.w, $dst.w;\nMAD $dst.xyz, $dst.w, $axis, "
        "$src;\n",
        src, dst.empty() ? src : dst, axis);
}

// Adds the rows of the inverse matrix weighted by src.x, src.y and src.z; the xyz mask leaves out
// their translation part. dst must differ from src, since the first MUL overwrites components that
// the MADs still read. Afterwards dst.w holds the inverse length from before normalising.
std::string MakeInverseModelViewRotate(const std::string& src, const std::string& dst) {
    return Expand(
               "MUL $dst.xyz, $src.x, state.matrix.modelview.inverse.row[0];\n"
               "MAD $dst.xyz, $src.y, state.matrix.modelview.inverse.row[1], $dst;\n"
               "MAD $dst.xyz, $src.z, state.matrix.modelview.inverse.row[2], $dst;\n",
               src, dst) +
           MakeNormalize(true, dst, "");
}

// OpenGL keeps light positions in eye space, so src must be an eye-space position too. An index
// outside 0 to 9 falls back to light 0.
std::string MakeLightVector(int light, const std::string& src, const std::string& dst,
                            bool normalize) {
    std::string text = IsDirect3D9Text() ? "ADD $dst.xyz, state.light[$i].position, -$src.xyz;\n"
                                         : "ADD $dst.xyz, state.light[$i].position, -$src;\n";
    // The index is one digit: a program has at most eight lights.
    char index[2] = {char('0' + (light >= 0 && light <= 9 ? light : 0)), '\0'};
    ReplaceAll(text, "$i", index);
    text = Expand(text, src, dst);
    // This fills Distance and Distance2 for this light; the next normalised light vector
    // overwrites them.
    if (normalize) text += MakeNormalize(false, dst, "");
    return text;
}

// Follows Snell's law with c = dot(N, -V): the result is V / r + N * (c / r - sqrt(c^2 / r^2 + 1 -
// 1 / r^2)). Looking straight on, c is 1 and the root 1, so with V = -N the result is -N and the
// ray is not bent. EyeNormal and EyeView must have unit length.
std::string MakeRefractionVector(int n) {
    return FormatText(
        "DP3 EyeRefraction.w, EyeNormal, -EyeView;\n"
        "MUL EyeRefraction.z, EyeRefraction.w, EyeRefraction.w;\n"
        "MAD EyeRefraction.z, program.local[%d].y, EyeRefraction.z, program.local[%d].z;\n"
        "RSQ EyeRefraction.z, EyeRefraction.z;\n"
        "RCP EyeRefraction.z, EyeRefraction.z;\n"
        "MAD EyeRefraction.z, program.local[%d].x, EyeRefraction.w, -EyeRefraction.z;\n"
        "MUL EyeRefraction.xyz, EyeNormal, EyeRefraction.z;\n"
        "MAD EyeRefraction.xyz, program.local[%d].x, EyeView, EyeRefraction;\n",
        n, n, n, n);
}

const std::string& GetVertexProgramHeader() { return ProgramSnippets::VertexProgramHeader(); }

const char* TargetName(int textureType) {
    static constexpr const char* NAMES[] = {"1D", "2D", "3D", "CUBE", "RECT"};
    return textureType >= 0 && textureType < 5 ? NAMES[textureType] : "";
}

// The six decimals of "%f" are kept unless they turn a nonzero value into zero: 0.5 gives
// "0.500000", while 1e-7 reads back as zero and goes on to seven decimals, "0.0000001".
std::string FormatLiteralValue(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", double(value));
    if (value == 0.0f || std::strtof(buffer, nullptr) != 0.0f) return buffer;
    // Below 1e-6: enough decimals to read the same float back (a float's smallest
    // subnormal needs 45).
    for (int decimals = 7; decimals <= 50; ++decimals) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, double(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
}

// The returned declarations contain decimal literals themselves, so they must be put into the text
// after this call; a further pass would replace their numbers as well.
std::string CollectLiterals(std::string& text) {
    struct Literal {
        size_t start;
        size_t length;
        float value;
    };
    std::vector<Literal> literals;
    // Value -> the written form met first.
    std::map<float, std::string> names;
    const size_t size = text.size();
    size_t at = 0;
    while (at < size) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        bool period = false;
        bool digitAfterPeriod = false;
        // Takes the longest run of digits and periods. The "2." of "Distance2.y" has no digit
        // after its period and the "0" of "texcoord[0]" has no period, so both stay. The "1.0" of
        // "!!ARBvp1.0" stays because a line feed follows it.
        while (end < size &&
               (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
            if (text[end] == '.') {
                period = true;
            } else if (period) {
                digitAfterPeriod = true;
            }
            ++end;
        }
        // A candidate that runs into a line break or the end of the text is no literal.
        if (end < size && text[end] != '\n' && period && digitAfterPeriod) {
            const std::string written = text.substr(at, end - at);
            const float value = std::strtof(written.c_str(), nullptr);
            literals.push_back({at, end - at, value});
            names.emplace(value, written);
        }
        // The character at `end` is neither a digit nor a period, so skipping it cannot miss the
        // start of a literal.
        at = end + 1;
    }
    if (literals.empty()) return std::string();

    std::map<float, std::string> parameters;
    std::string declarations;
    // The map is keyed by value, so "0.5" and "0.50" lead to one declaration, named after
    // whichever came first.
    for (const auto& [value, written] : names) {
        std::string name = "_" + written;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        parameters.emplace(value, name);
        const std::string number = FormatLiteralValue(value);
        declarations +=
            "PARAM " + name + " = {" + number + "," + number + "," + number + "," + number + "};\n";
    }
    std::string rewritten;
    rewritten.reserve(text.size() + 4 * literals.size());
    size_t copied = 0;
    // `copied` is the position in the old text up to which everything has been carried over. The
    // recorded offsets refer to that old text, so it is swapped out after the last piece is
    // appended.
    for (const Literal& literal : literals) {
        rewritten.append(text, copied, literal.start - copied);
        rewritten += parameters[literal.value];
        copied = literal.start + literal.length;
    }
    rewritten.append(text, copied, std::string::npos);
    text.swap(rewritten);
    return declarations;
}

}  // namespace QOR
