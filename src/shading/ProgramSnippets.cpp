/*
 * Hands out ARB assembly texts as references to strings that are built on first use. Texts that
 * stay fixed are function-local statics made by the QOR_SNIPPET macro; the four that depend on the
 * API sit together in one Rewritable object, which SetDirect3D9Form rebuilds and then edits. The
 * planar programs that compute a distance take the plane from program.local[0], the scale from
 * program.local[1].w and, in the plain distance case, a point from program.local[2].
 */
#include "shading/ProgramSnippets.h"

#include "shading/ProgramText.h"

namespace QOR {

namespace {

// With ARB_position_invariant the fixed-function transform supplies the position, so a program
// that starts with this header must not write result.position.
constexpr const char* VERTEX_HEADER = "!!ARBvp1.0\nOPTION ARB_position_invariant;\n";
constexpr const char* FRAGMENT_HEADER = "!!ARBfp1.0\n";
constexpr const char* END = "END\n";

// The body must end with a line feed (or be empty), so that END starts a line of its own.
std::string Vertex(const std::string& body) { return VERTEX_HEADER + body + END; }
std::string Fragment(const std::string& body) { return FRAGMENT_HEADER + body + END; }

// The texts that the Direct3D 9 activation rewrites, in their OpenGL form. The modelview
// transforms are the three-row form: no renderer is current when they are built.
std::string OpenGLSecondaryAdd() {
    return "ADD OutColor.xyz, OutColor, fragment.color.secondary;\n";
}

// Writes dot(E - local[2], local[0].xyz) * local[1].w to the colour's alpha, E being the eye-space
// vertex. With normal (0,0,1), point (0,0,-5), scale 0.1 and E = (0,0,-2) this is 3 * 0.1 = 0.3.
// The three-row transform leaves EyePosition.w unwritten, which frees it for the dot product.
std::string OpenGLPlanarDistanceVertex() {
    return Vertex("TEMP EyePosition;\n" +
                  MakeModelViewRows("vertex.position", "EyePosition", false) +
                  "ADD EyePosition.xyz, EyePosition, -program.local[2];\n"
                  "DP3 EyePosition.w, EyePosition, program.local[0];\n"
                  "MUL result.color.w, EyePosition.w, program.local[1].w;\n");
}

// Measures how far the vertex lies behind the plane along the ray from the eye: t = -d / dot(E, n)
// is where the ray meets the plane, and |E| * (1 - t) is the rest of the way. For n = (0,0,1), d =
// 5 and E = (0,0,-8), t is 0.625 and the distance 8 * 0.375 = 3. The length goes into w first,
// because the next steps overwrite EyePosition.x.
std::string OpenGLPlanarIntersectionVertex() {
    return Vertex("TEMP EyePosition;\n" +
                  MakeModelViewRows("vertex.position", "EyePosition", false) +
                  "DP3 EyePosition.w, EyePosition, EyePosition;\n"
                  "RSQ EyePosition.w, EyePosition.w;\n"
                  "RCP EyePosition.w, EyePosition.w;\n"
                  "DP3 EyePosition.x, EyePosition, program.local[0];\n"
                  "RCP EyePosition.x, EyePosition.x;\n"
                  "MUL EyePosition.x, EyePosition.x, -program.local[0].w;\n"
                  "MAD EyePosition.w, -EyePosition.x, EyePosition.w, EyePosition.w;\n"
                  "MUL result.color.w, EyePosition.w, program.local[1].w;\n");
}

// The per-pixel counterpart of the distance program: it expects the eye position in texcoord 0, as
// PlanarEyePositionVertexProgram writes it, and puts the scaled distance into all four components.
std::string OpenGLPlanarDistanceFragment() {
    return Fragment(
        "TEMP EyeVector;\n"
        "ADD EyeVector.xyz, fragment.texcoord[0], -program.local[2];\n"
        "DP3 EyeVector.w, EyeVector, program.local[0];\n"
        "MUL EyeVector, EyeVector.w, program.local[1].w;\n"
        "MOV result.color, EyeVector;\n");
}

// The member initialisers are the OpenGL form, so a newly constructed object is also the reset
// state.
struct Rewritable {
    std::string secondaryAdd = OpenGLSecondaryAdd();
    std::string planarDistanceVertex = OpenGLPlanarDistanceVertex();
    std::string planarIntersectionVertex = OpenGLPlanarIntersectionVertex();
    std::string planarDistanceFragment = OpenGLPlanarDistanceFragment();
    bool direct3D9 = false;
};

// Callers hold references into this one object, so a change of form alters the text behind a
// reference obtained earlier.
Rewritable& Texts() {
    static Rewritable texts;
    return texts;
}

}  // namespace

// The text argument is evaluated once, at the first call, so it may itself call Vertex, Fragment
// or another snippet. A comma in it must lie inside parentheses or a string literal, or the
// preprocessor splits the argument.
#define QOR_SNIPPET(name, text)                               \
    const std::string& ProgramSnippets::name() {              \
        static const std::string snippet = std::string(text); \
        return snippet;                                       \
    }

// CheckerFragmentProgram discards every other 8 by 8 pixel square. It takes the parity of floor(y
// / 8), shifts x by 8 in odd rows, then takes the parity of floor(x / 8); KIL drops the pixel when
// parity - 0.5 is negative. Pixel (3.5, 9.5) is in row 1, so x becomes 11.5, its parity 1, and it
// is drawn; pixel (3.5, 3.5) has parity 0 and is dropped. PlanarIntersectionFragmentProgram needs
// the eye distance in texcoord[0].w, which PlanarIntersectionEyeVertexProgram puts there.
QOR_SNIPPET(VertexProgramHeader, VERTEX_HEADER)
QOR_SNIPPET(ProgramEnd, END)
QOR_SNIPPET(VertexColorPreamble,
            "TEMP OutColor;\nTEMP OutColor2;\nMOV OutColor, 0.0;\nMOV OutColor2, OutColor; \n")
QOR_SNIPPET(VertexColorEpilogueClamped,
            "MOV result.color, OutColor;\nMOV result.color.secondary.xyz, OutColor2;\n")
QOR_SNIPPET(VertexColorEpilogue,
            "MOV result.color, OutColor;\nMOV result.color.secondary, OutColor2;\n")
QOR_SNIPPET(EyeLightDeclaration, "TEMP EyeLight;\n")
QOR_SNIPPET(DistanceDeclaration, "TEMP Distance;\nTEMP Distance2;\n")
QOR_SNIPPET(FragmentProgramHeader, FRAGMENT_HEADER)
QOR_SNIPPET(FragmentColorPreamble, "TEMP OutColor;\nMOV OutColor, fragment.color;\n")
QOR_SNIPPET(FragmentColorEpilogue, "MOV result.color, OutColor;\n")
QOR_SNIPPET(PixelLightingPreamble, VertexColorPreamble())
QOR_SNIPPET(PixelLightingEpilogue, "MOV result.color, OutColor;\n")
QOR_SNIPPET(PixelSpecularAdd, "ADD OutColor.xyz, OutColor, OutColor2;\n")
QOR_SNIPPET(TexColorDeclaration, "TEMP TexColor;\n")
QOR_SNIPPET(ShadowDeclaration, "TEMP Shadow;\n")
QOR_SNIPPET(ParallaxDeclaration, "TEMP Parallax;\n")
QOR_SNIPPET(EmptyVertexProgram, Vertex(""))
QOR_SNIPPET(PlanarEyePositionVertexProgram,
            Vertex(MakeModelViewRows("vertex.position", "result.texcoord[0]", false)))
QOR_SNIPPET(PlanarIntersectionEyeVertexProgram,
            Vertex("TEMP EyePosition;\n" +
                   MakeModelViewRows("vertex.position", "EyePosition", false) +
                   "DP3 EyePosition.w, EyePosition, EyePosition;\n"
                   "RSQ EyePosition.w, EyePosition.w;\n"
                   "RCP EyePosition.w, EyePosition.w;\n"
                   "MOV result.texcoord[0], EyePosition;\n"))
QOR_SNIPPET(CheckerFragmentProgram, Fragment("PARAM consts = {0.125,8.0,0.0,0.5};\n"
                                             "TEMP tmp;\n"
                                             "MUL tmp.y, fragment.position.y, consts.x;\n"
                                             "FRC tmp.w, tmp.y;\n"
                                             "ADD tmp.y, tmp.y, -tmp.w;\n"
                                             "MUL tmp.y, tmp.y, consts.w;\n"
                                             "FRC tmp.w, tmp.y;\n"
                                             "SGE tmp.y, tmp.w, consts.w;\n"
                                             "MAD tmp.x, tmp.y, consts.y, fragment.position.x;\n"
                                             "MUL tmp.x, tmp.x, consts.x;\n"
                                             "FRC tmp.w, tmp.x;\n"
                                             "ADD tmp.x, tmp.x, -tmp.w;\n"
                                             "MUL tmp.x, tmp.x, consts.w;\n"
                                             "FRC tmp.w, tmp.x;\n"
                                             "SGE tmp.x, tmp.w, consts.w;\n"
                                             "ADD tmp, tmp.x, -consts.w;\n"
                                             "KIL tmp;\n"
                                             "MOV result.color, {1.0,0.0,1.0,1.0};\n"))
QOR_SNIPPET(BlackFragmentProgram, Fragment("MOV result.color, 0;\n"))
QOR_SNIPPET(EmptyFragmentProgram, Fragment(""))
QOR_SNIPPET(DepthToColorFragmentProgram, Fragment("TEMP Tex;\n"
                                                  "RCP Tex.w, fragment.texcoord[7].w;\n"
                                                  "MUL Tex, fragment.texcoord[7].z, Tex.w;\n"
                                                  "MOV result.color, Tex;\n"))
QOR_SNIPPET(PassColorFragmentProgram, Fragment("MOV result.color, fragment.color;\n"))
QOR_SNIPPET(PlanarIntersectionFragmentProgram,
            Fragment("TEMP EyePosition;\n"
                     "DP3 EyePosition.x, fragment.texcoord[0], program.local[0];\n"
                     "RCP EyePosition.x, EyePosition.x;\n"
                     "MUL EyePosition.x, EyePosition.x, -program.local[0].w;\n"
                     "MAD EyePosition.w, -EyePosition.x, fragment.texcoord[0].w, "
                     "fragment.texcoord[0].w;\n"
                     "MUL EyePosition, EyePosition.w, program.local[1].w;\n"
                     "MOV result.color, EyePosition;\n"))

#undef QOR_SNIPPET

const std::string& ProgramSnippets::FragmentSecondaryAdd() { return Texts().secondaryAdd; }
const std::string& ProgramSnippets::PlanarDistanceVertexProgram() {
    return Texts().planarDistanceVertex;
}
const std::string& ProgramSnippets::PlanarIntersectionVertexProgram() {
    return Texts().planarIntersectionVertex;
}
const std::string& ProgramSnippets::PlanarDistanceFragmentProgram() {
    return Texts().planarDistanceFragment;
}

// Does nothing when the form already matches, so repeated activations with the same API cost no
// rebuild.
void ProgramSnippets::SetDirect3D9Form(bool direct3D9) {
    Rewritable& texts = Texts();
    if (texts.direct3D9 == direct3D9) return;
    // Starting again from the OpenGL texts gives the replacements below the patterns they look
    // for. The assignment also resets the flag, so the flag must be set after it.
    texts = Rewritable();
    texts.direct3D9 = direct3D9;
    if (!direct3D9) return;
    texts.secondaryAdd = "ADD OutColor.xyz, OutColor.xyz, fragment.color.secondary.xyz;\n";
    // "MUL result.color.w, EyePosition.w, ..." becomes "MUL result.color, EyePosition.w, ...",
    // which spreads the scalar over the whole colour.
    ReplaceAll(texts.planarDistanceVertex, "result.color.w,", "result.color,");
    ReplaceAll(texts.planarIntersectionVertex, "result.color.w,", "result.color,");
    // The comma in the pattern limits the match to an operand without a swizzle.
    ReplaceAll(texts.planarDistanceFragment, "fragment.texcoord[0],", "fragment.texcoord[0].xyz,");
}

bool ProgramSnippets::IsDirect3D9Form() { return Texts().direct3D9; }

}  // namespace QOR
