// The program texts of a core effect: the vertex and pixel programs of pass 0 assembled from
// the fixed snippets and the stages, with every decimal literal moved into a PARAM
// declaration at the placeholder line; the fence pair of alpha-tested geometry; the two sides
// of an interpolated value; and the program.local registers handed out to constants.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/PixelShader.h"
#include "graphics/Texture.h"
#include "graphics/VertexShader.h"
#include "renderer/Renderer.h"
#include "shading/CoreEffect.h"
#include "shading/GeneratedConstant.h"
#include "shading/ProgramSnippets.h"
#include "shading/ProgramText.h"
#include "shading/RenderingCaps.h"
#include "shading/TextureAtom.h"

namespace QOR {

namespace {

using Snippets = ProgramSnippets;

// The cast to unsigned char keeps toupper defined for characters that would be negative as a plain
// char.
std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The current renderer's capability, 0 without one.
int Capability(int type) {
    // Effects can be built with no renderer active. Capability tests then see 0, which the fence
    // builders treat as the feature being absent.
    const Renderer* renderer = Renderer::GetActive();
    return renderer ? renderer->GetCaps()->GetCapability(type) : 0;
}

}  // namespace

// ---- Constants ------------------------------------------------------------------------------

int CoreEffect::AddRendererConstant(int type, int count) {
    // NextLocal holds the last register handed out, so the block starts one above it. From -1, a
    // count of 4 takes registers 0 to 3, returns 0, and the next request starts at 4.
    const int first = NextLocal + 1;
    NextLocal += count;
    (m_writingVertex ? VRCs : PRCs).emplace_back(type, first, count);
    return first;
}

// Fixed and renderer-fed constants draw on the same counter, so a register number is not reused
// between the two lists while one program is being written.
int CoreEffect::AddFixedConstant(float x, float y, float z, float w) {
    ++NextLocal;
    (m_writingVertex ? VNCs : PNCs).emplace_back(NextLocal, Vector4f(x, y, z, w));
    return NextLocal;
}

Texture* CoreEffect::SlotTexture(int slot) const { return GetPTexture(0, slot); }

int CoreEffect::SlotTextureType(int slot) const {
    const Texture* texture = SlotTexture(slot);
    return texture ? texture->GetTextureType() : -1;
}

// A slot without a texture, or a texture without an image, counts as having no alpha.
bool CoreEffect::SlotHasAlpha(int slot) const {
    const Texture* texture = SlotTexture(slot);
    const Image* image = texture ? texture->GetImage() : nullptr;
    return image && Image::HasAlpha(image->GetFormat());
}

// Returns the program.local register that holds the size used to scale coordinates for the texture
// in this slot.
int CoreEffect::AddTextureSizeConstant(int slot, int unit) {
    const Texture* texture = SlotTexture(slot);
    // A frame buffer texture gets its size through a renderer constant whose type is offset by the
    // unit. Other textures have the image size baked in as a fixed constant, and a missing image
    // counts as 1 by 1, which leaves x and y unscaled.
    if (texture && texture->GetFrameBuffer())
        return AddRendererConstant(GC_TEXTURE_SIZE_FIRST + unit);
    const Image* image = texture ? texture->GetImage() : nullptr;
    UsesFixedTextureSize = true;
    return AddFixedConstant(image ? float(image->GetWidth()) : 1.0f,
                            image ? float(image->GetHeight()) : 1.0f, 0.0f, 1.0f);
}

// ---- Parameters and interpolators -----------------------------------------------------------

std::string CoreEffect::CollectProgramParameters(std::string& text) {
    // The literals are pulled out of the text first. The named parameters are added afterwards, so
    // numbers inside their values are not scanned in turn.
    std::string lines = CollectLiterals(text);
    for (const auto& [name, value] : ProgramParameters)
        lines += "PARAM " + name + " = {" + value + "};\n";
    return lines;
}

// Asking for the same name again succeeds without writing anything, so several stages may request
// one value. False means no interpolator could be allocated, and the program build fails with it.
bool CoreEffect::WriteInterpolator(std::string& text, const std::string& name, bool packable,
                                   bool fullRange) {
    if (Interpolators.Find(name)) return true;
    InterpolatorRecord* record = Interpolators.Allocate(name, packable, fullRange);
    if (!record) return false;
    // Packing maps -1..1 to 0..1, for example -1 to 0, 0 to 0.5 and 0.5 to 0.75. ReadInterpolator
    // must apply the inverse, so the two formulas have to change together.
    if (packable && !fullRange) {
        text += "MAD result." + record->ResultName + ".xyz, " + name + ", 0.5, 0.5;\n";
    } else if (IsDirect3D9 && record->TexCoord) {
        text += "MOV result." + record->ResultName + ", " + name + ";\n";
    } else {
        text += "MOV result." + record->ResultName + ".xyz, " + name + ";\n";
    }
    // A packable value is copied into a temporary of the same name in the fragment program, so
    // code there goes on using that name. Other records keep the FragmentName they were allocated
    // with, which BuildPixelProgram substitutes later.
    if (packable) record->FragmentName = name;
    return true;
}

// Works only on records left by WriteInterpolator, so the vertex program has to be built before
// the pixel program. An unknown name returns false.
bool CoreEffect::ReadInterpolator(std::string& text, const std::string& name) {
    const InterpolatorRecord* record = Interpolators.Find(name);
    if (!record) return false;
    // No TEMP is declared here, because the name itself is later replaced by the interpolator. The
    // comment line spells it in upper case so that it differs from the mixed-case name being
    // replaced.
    if (!record->Packable) {
        text += "# fragment." + record->ResultName + " = " + Upper(name) + "\n";
        return true;
    }
    const std::string source = "fragment." + record->ResultName + (IsDirect3D9 ? ".xyz" : "");
    text += "TEMP " + name + ";\n";
    if (record->FullRange) {
        text += "MOV " + name + ".xyz, " + source + ";\n";
    } else {
        // Undoes the vertex-side packing: 0.75 becomes 0.5 and 0 becomes -1.
        text += "MAD " + name + ".xyz, " + source + ", 2.0, -1.0;\n";
    }
    return true;
}

// ---- Vertex program -------------------------------------------------------------------------

bool CoreEffect::BuildVertexProgram() {
    // Restarts numbering so the first constant becomes program.local[0], and the flag below routes
    // new constants to the vertex lists.
    NextLocal = -1;
    m_writingVertex = true;
    // The placeholder comes first so the PARAM lines stand ahead of the code that uses them,
    // although their contents are known only once the stages have run.
    std::string body = Snippets::PARAMS_PLACEHOLDER;
    bool built = true;
    if (PerPixel) {
        built = EmitVertexInterpolants(body) && EmitVertexTexCoords(body, false);
    } else {
        body += Snippets::VertexColorPreamble();
        // The eye vectors come first because the later stages read registers such as EyeNormal,
        // EyeView and EyeRefraction. The first stage that fails stops the rest.
        built = EmitVertexEyeVectors(body) && EmitLighting(body, false) &&
                EmitVertexTexCoords(body, false) && EmitVertexEnvironmentCoords(body) &&
                EmitVertexFresnel(body);
        body += IsPartialTarget() ? Snippets::VertexColorEpilogueClamped()
                                  : Snippets::VertexColorEpilogue();
    }
    if (!built) return false;
    // Collection finishes before the placeholder is filled, so the numbers in the new declarations
    // are not themselves treated as literals.
    const std::string parameters = CollectProgramParameters(body);
    ReplaceAll(body, Snippets::PARAMS_PLACEHOLDER, parameters);
    if (VertexShader* vertex = GetVShader(0))
        vertex->SetShaderName(Snippets::VertexProgramHeader() + body + Snippets::ProgramEnd());
    return true;
}

// ---- Pixel program --------------------------------------------------------------------------

bool CoreEffect::BuildPixelProgram() {
    // The pixel program has its own local registers, so numbering starts over and constants now go
    // to the pixel lists.
    NextLocal = -1;
    m_writingVertex = false;
    OpaqueAfterRefraction = false;
    // The NVIDIA short registers need an owner renderer on NVIDIA OpenGL. Elsewhere the
    // half-precision setting only selects the fastest hint.
    const bool halfPrecision = PerPixelHalfPrecision && OwnerRenderer && IsOpenGLVendor(RV_NVIDIA);
    std::string body;
    if (PerPixelHalfPrecision) {
        body = "OPTION ARB_precision_hint_fastest;\n";
        if (halfPrecision) body += "OPTION NV_fragment_program;\n";
    } else {
        body = "OPTION ARB_precision_hint_nicest;\n";
    }
    body += Snippets::PARAMS_PLACEHOLDER;

    bool built = true;
    if (PerPixel) {
        body += Snippets::PixelLightingPreamble();
        built = EmitPixelSetup(body) && EmitLighting(body, true) &&
                EmitTextureStages(body, HasParallax) && EmitPixelRefraction(body);
        body += Snippets::PixelSpecularAdd();
        built = built && EmitPixelReflection(body);
        body += Snippets::PixelLightingEpilogue();
        if (!built) return false;
        // Values read in place from their interpolators.
        const auto substitute = [&](const char* name) {
            const InterpolatorRecord* record = Interpolators.Find(name);
            // This is plain text replacement over the finished body, so it has to run after the
            // last stage that mentions the name. Packable values are left alone because they have
            // a real temporary.
            if (record && !record->Packable) ReplaceAll(body, name, record->FragmentName);
        };
        if (NeedsEyeNormal || NeedsEyeReflection) substitute("EyeNormal");
        if (HasTangents) {
            substitute("EyeTangent");
            substitute("EyeBiTangent");
        }
        if (NeedsEyePosition || NeedsEyeView || NeedsEyeReflection) substitute("EyePosition");
    } else {
        body += Snippets::FragmentColorPreamble();
        EmitTexColorDeclaration(body);
        built = EmitTextureStages(body, false) && EmitRefractionStage(body);
        body += Snippets::FragmentSecondaryAdd();
        built = built && EmitReflectionStage(body);
        body += Snippets::FragmentColorEpilogue();
        if (!built) return false;
    }

    // The rewrite to short registers works on the whole body, so it follows the stages and the
    // substitutions.
    if (halfPrecision) {
        ReplaceAll(body, "TEMP ", "SHORT TEMP ");
        // The space in the pattern limits the match to bare mnemonics: "MUL OutColor" becomes
        // "MULH OutColor", while "ADD_SAT" stays as it is.
        for (const char* mnemonic :
             {"ABS", "ADD", "DP3", "DP4", "DST", "FLR", "FRC", "LRP", "MAD", "MAX", "MIN", "MOV",
              "MUL", "POW", "RCP", "RSQ", "SGE", "SLT", "SUB"}) {
            ReplaceAll(body, std::string(mnemonic) + " ", std::string(mnemonic) + "H ");
        }
        // Existing uses are renamed before the declaration is inserted. In the other order, the
        // result.color inside the declaration would be renamed too.
        ReplaceAll(body, "result.color", "resultcolor");
        ReplaceAll(body, "OPTION NV_fragment_program;\n",
                   "OPTION NV_fragment_program;\nSHORT OUTPUT resultcolor = result.color;\n");
    }
    const std::string parameters = CollectProgramParameters(body);
    ReplaceAll(body, Snippets::PARAMS_PLACEHOLDER, parameters);
    std::string text = Snippets::FragmentProgramHeader();
    // ARB programs take their OPTION lines before any other statement, so this one is placed ahead
    // of the body, which opens with its own options.
    if (Renderer::SupportsFragmentShadows()) text += "OPTION ARB_fragment_program_shadow;\n";
    if (PixelShader* pixel = GetPShader(0))
        pixel->SetShaderName(text + body + Snippets::ProgramEnd());
    return true;
}

// ---- Fence programs -------------------------------------------------------------------------

bool CoreEffect::BuildFenceVertexProgram() {
    // Having nothing to feed is a success. HasFencePrograms is not set here, and
    // BuildFencePixelProgram checks it, so the vertex half must run first.
    if (FenceTexCoordUnits.empty()) return true;
    HasFencePrograms = true;
    m_writingVertex = true;
    if (!EmitVertexTexCoords(FenceVertexText, true)) return false;
    FenceDepthFromPosition = IsDirect3D9 && Capability(CT_TEXDEPTH) == 0;
    std::string text = Snippets::VertexProgramHeader() + FenceVertexText + Snippets::ProgramEnd();
    // Both markers follow the program end as # comment text. The depth marker appears only along
    // with the position marker, since FenceDepthFromPosition requires Direct3D 9.
    if (IsDirect3D9) text += "# Uses fragment position!";
    if (FenceDepthFromPosition) text += "# Fragment position depth mod!";
    FenceVertexShader = new VertexShader(text);
    return true;
}

bool CoreEffect::BuildFencePixelProgram() {
    if (!HasFencePrograms || FenceBoundSlots.empty()) return true;
    std::string text = Snippets::FragmentProgramHeader();
    // Outside Direct3D 9 only alpha is written, starting from 1.0 before the slot texts run.
    if (!IsDirect3D9) {
        text += "TEMP OutColor;\nTEMP TexColor;\nMOV OutColor.w, 1.0;\n" + FencePixelText +
                "MOV result.color.w, OutColor.w;\n";
    } else {
        std::string alphaTest;
        // Without the alpha test capability the program rejects pixels itself. KIL discards when a
        // component is negative: with -0.5 in the constant's x, alpha 0.3 gives -0.2 and is
        // dropped, while 0.7 gives 0.2 and stays.
        HasFenceConstant = Capability(CT_PP_ALPHATEST) < 1;
        if (HasFenceConstant) {
            FenceConstant = ProgramConstant(GC_ALPHA_REFERENCE, 0, 1);
            alphaTest =
                "TEMP AlphaTest;\nMUL AlphaTest.w, OutColor.w, program.local[0].w;\nADD "
                "AlphaTest.xyz, OutColor.w, program.local[0];\nKIL AlphaTest\n";
        }
        // The colour becomes z divided by w of texture coordinate 7, so z 2 and w 4 give 0.5.
        // Alpha is then reset to 1 before the slot texts run, because the division filled that
        // component as well.
        text +=
            "PARAM _1_0 = {1.0,1.0,1.0,1.0};\nTEMP OutColor;\nRCP OutColor.w, "
            "fragment.texcoord[7].w;\nMUL OutColor, fragment.texcoord[7].z, OutColor.w;\nMOV "
            "OutColor.w, _1_0;\nTEMP TexColor;\n" +
            FencePixelText + alphaTest + "MOV result.color, OutColor;\n";
    }
    FencePixelShader = new PixelShader(text + Snippets::ProgramEnd());
    return true;
}

}  // namespace QOR
