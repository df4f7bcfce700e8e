// Dx9ProgramTranslator: rewrites the text of a generated vertex or fragment program into
// Direct3D 9 shader assembly (vs_1_1, vs_2_0, vs_2_x, ps_2_0, ps_2_x). It is a text rewriter:
// the constructs that shader assembly writes differently are rewritten, every other
// instruction passes through in lower case, and the assembler rejects what was not made
// valid. Alongside the text it numbers the constant registers (the program's PARAM vectors,
// the state bindings, the "program.local" parameters and the "01const" register), the
// temporaries and the two scratch registers, and lists the engine values that the renderer
// loads into the constant registers before drawing.
//
// Register numbers and lines are written in full; the version's limits are the assembler's
// to check. A light or texture unit index outside 0 to 7 refuses the translation (Translate
// answers false), since the binding tables have eight entries. With the depth adjustment of
// the fragment position the vertex code reads c5.z, so no constant of the program's own takes
// c5. PARAM and TEMP names are replaced as whole words only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/ProgramConstant.h"

namespace QOR {

// The inputs of one translation.
struct TranslationContext {
    bool IsVertex = true;
    // The renderer applies an effect for its fence form: the constant lists are discarded.
    bool Fence = false;
    // The program writes the screen position to texture coordinate 7 (vertex) or reads
    // t7 in place of the fragment position (fragment).
    bool NeedsScreenPosition = false;
    // The vertex code moves the depth by c5.z.
    bool DepthAdjust = false;
    // The profile line: vertex shaders limited to version 1.1, extended vertex and pixel
    // profiles.
    bool VertexShader11Only = false;
    bool VertexExtended = false;
    bool PixelExtended = false;
    // The source effect's tables for this kind: the "program.local" indices whose registers
    // the program records, and the constants (type id, local index in BaseRegister, register
    // count) that it loads by local index.
    std::vector<int32_t> EffectLocalIndices;
    std::vector<ProgramConstant> EffectConstants;
};

// The outputs of one translation.
struct TranslationResult {
    std::string Text;
    // The engine values to load, in order of creation.
    std::vector<ProgramConstant> Constants;
    // "program.local" index to its register, for the effect's listed indices.
    std::map<int32_t, int32_t> LocalRegisters;
    // Why a translation was refused (empty when it was not).
    std::string Refusal;
};

class Dx9ProgramTranslator {
public:
    // Translates `text`; false (result.Refusal says why, result.Text empty) for a light or
    // texture unit index outside 0 to 7.
    static bool Translate(const TranslationContext& context, const std::string& text,
                          TranslationResult& result);

    // Replaces `from` by `to` wherever it stands as a whole word (not preceded or followed
    // by a letter, digit or '_'); the number replaced.
    static int ReplaceWord(std::string& text, const std::string& from, const std::string& to);
};

}  // namespace QOR
