// The fragment-program stages of a core effect: the per-pixel set-up (eye-space values read
// back from their interpolators, the altered material, bump and parallax mapping, the
// refraction and reflection vectors), the texture stages with the alpha lookups the fence
// pass repeats, and the refraction and reflection stages in their per-vertex and per-pixel
// forms (cube maps through eye-space vectors, planar images in window space).
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CoreEffect.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/GeneratedConstant.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ProgramSnippets.h"
#include "shading/ProgramText.h"

namespace QOR {

namespace {

// Inverts only the colour, so a sampled 0.25 becomes 0.75. The write mask leaves TexColor.w alone,
// so an alpha read afterwards is still the one in the texture.
constexpr const char* NEGATE = "ADD TexColor.xyz, 1.0, -TexColor;\n";

}  // namespace

bool CoreEffect::EmitTexColorDeclaration(std::string& text) {
    // EmitPixelSetup writes this declaration itself under the same flag, so a program takes it
    // from one of the two. Declaring TexColor twice would stop the program from loading.
    if (UsesTexColor) text += ProgramSnippets::TexColorDeclaration();
    return true;
}

// ---- Texture stages -------------------------------------------------------------------------

bool CoreEffect::EmitTextureStages(std::string& text, bool parallax) {
    // Each slot that passes the filters adds one lookup into TexColor and then blends it into
    // OutColor. Slot order is therefore blend order, and a BM_REPLACE stage discards the colour of
    // the stages before it.
    for (int s = 0; s < GetTextureSlotQuantity(); ++s) {
        // Refraction and reflection slots are left to their own stage methods, which blend by
        // other rules than BlendMode.
        if (UnboundSlots.count(s) || s == FaceSelectorSlot || GetProjectorLight(s) >= 0 ||
            GetShadowLight(s) >= 0 || s == RefractionSlot || s == ReflectionSlot) {
            continue;
        }
        TextureAtom* atom = GetTextureAtom(s);
        // Bump maps and the altered material hold no colour to blend. EmitPixelSetup has sampled
        // them by the time these stages run.
        if (!atom || DynamicCast<BumpAtom>(atom) || DynamicCast<AlterMaterialAtom>(atom)) continue;
        const int type = SlotTextureType(s);
        if (type < 0) continue;
        const int u = atom->GetSamplerIndex(this);
        const int c = atom->GetCoordUnit(this);
        const char* target = TargetName(type);
        const bool alpha = SlotHasAlpha(s);
        std::string lookup;
        bool ordinary = false;
        bool parallaxLine = false;
        bool renderedRectangle = false;
        // Multiplying the components of the normal by the rows of the modelview matrix applies its
        // transpose. For a pure rotation this is the inverse, so the eye-space normal is turned
        // back into object space before it addresses the cube map.
        if (PerPixel && atom->CubemapProfile == TextureAtom::CP_NORMAL) {
            lookup =
                "MUL TexColor.xyz, EyeNormal.x, state.matrix.modelview.row[0];\n"
                "MAD TexColor.xyz, EyeNormal.y, state.matrix.modelview.row[1], TexColor;\n"
                "MAD TexColor.xyz, EyeNormal.z, state.matrix.modelview.row[2], TexColor;\n" +
                FormatText("TEX TexColor, TexColor, texture[%d], %s;\n", u, target);
        } else if (PerPixel && atom->CubemapProfile == TextureAtom::CP_EYENORMAL) {
            // Only the upper 3x3 part of the texture matrix takes part, since DP3 ignores the
            // fourth column. That suits a direction, which must not be translated.
            const int m = atom->GetMatrixSlot(this);
            for (int r = 0; r < 3; ++r) {
                lookup +=
                    FormatText("DP3 TexColor.%c, EyeNormal, state.matrix.texture[%d].row[%d];\n",
                               "xyz"[r], m, r);
            }
            lookup += FormatText("TEX TexColor, TexColor, texture[%d], %s;\n", u, target);
        } else {
            // A stage without coordinates samples nothing.
            if (c < 0) continue;
            // Marks a lookup that depends on interpolated coordinates alone, not on EyeNormal. The
            // fence text below can repeat only such lookups.
            ordinary = true;
            // The parallax offset is a shift in the plane of a 2D image and has no meaning for the
            // direction that addresses a cube map.
            parallaxLine = parallax && type != Texture::TEXTURE_CUBE;
            if (parallaxLine)
                lookup = FormatText("ADD TexColor.xy, Parallax, fragment.texcoord[%d];\n", c);
            // Rectangle textures are addressed in texels, so the coordinates are multiplied by the
            // size constant: 0.5 on a 256 texel wide image gives 128. The parallax offset is added
            // before this step and so is scaled along with them.
            if (type == Texture::TEXTURE_RECT && !IsDirect3D9) {
                const Texture* texture = SlotTexture(s);
                renderedRectangle = texture && texture->GetFrameBuffer();
                const int n = AddTextureSizeConstant(s, u);
                lookup +=
                    parallaxLine
                        ? FormatText("MUL TexColor.xy, TexColor, program.local[%d];\n", n)
                        : FormatText("MUL TexColor.xy, fragment.texcoord[%d], program.local[%d];\n",
                                     c, n);
                lookup += FormatText("TEX TexColor, TexColor, texture[%d], RECT;\n", u);
            } else if (parallaxLine) {
                lookup += FormatText("TEX TexColor, TexColor, texture[%d], %s;\n", u, target);
            } else {
                lookup += FormatText("TEX TexColor, fragment.texcoord[%d], texture[%d], %s;\n", c,
                                     u, target);
            }
        }
        // The lookup is built in a string of its own because the fence text repeats it word for
        // word below.
        text += lookup;
        if (atom->Negate) text += NEGATE;
        // Alpha accumulates as a product whatever the blend mode: two stages of 0.5 leave 0.25 of
        // the incoming alpha. The blend instructions below write xyz only and so keep this
        // product.
        if (alpha) text += "MUL OutColor.w, OutColor.w, TexColor.w;\n";
        switch (atom->BlendMode) {
            case TextureAtom::BM_REPLACE:
                text += "MOV OutColor.xyz, TexColor;\n";
                break;
            case TextureAtom::BM_MULTIPLY:
                text += "MUL OutColor.xyz, OutColor, TexColor;\n";
                break;
            case TextureAtom::BM_ADD:
                text += "ADD OutColor.xyz, OutColor, TexColor;\n";
                break;
            // A stage with another blend mode leaves the colour as it is. Its alpha has been
            // multiplied in above all the same.
            default:
                break;
        }
        // The fence pass tests the same alpha.
        if (alpha && ordinary && !parallaxLine && !renderedRectangle) {
            // Excluded are lookups that read EyeNormal or Parallax, and rectangles that are
            // rendered to. NEGATE is left out because it does not change alpha. A rectangle lookup
            // still names its program.local index, so the fence program needs the same size
            // constant at that index.
            FencePixelText += lookup + "MUL OutColor.w, OutColor.w, TexColor.w;\n";
            // The two sets record which coordinate units and slots the fence text refers to. A
            // unit shared by several stages is kept once.
            FenceTexCoordUnits.insert(c);
            FenceBoundSlots.insert(s);
        }
    }
    return true;
}

// ---- Refraction and reflection --------------------------------------------------------------

namespace {

// The parts in which the refraction and reflection stages differ.
struct EnvironmentKind {
    bool reflection;
    // Replaces GC_WINDOW_MAPPING when the image is sampled with a level-of-detail bias. Its w
    // component supplies that bias.
    int blurredType;
    // The colour that PlanarBlend fades towards when the material has a falloff.
    int colorType;
    // Scales the bump offset of planar coordinates. Only the per-pixel stages use it.
    int wobbleType;
};

constexpr EnvironmentKind REFRACTION = {false, GC_REFRACTION_WINDOW_MAPPING, GC_REFRACTION_COLOR,
                                        GC_REFRACTION_WOBBLE};
constexpr EnvironmentKind REFLECTION = {true, GC_REFLECTION_WINDOW_MAPPING, GC_REFLECTION_COLOR,
                                        GC_REFLECTION_WOBBLE};

}  // namespace

// The window-space coordinates of a planar image into TexColor.xy; the parameter of the
// window mapping (whose z is the blend amount) in k.
static std::string PlanarWindowMapping(CoreEffect& effect, const EnvironmentKind& kind,
                                       bool blurred, int& k, int (CoreEffect::*add)(int, int)) {
    // The caller gets the index k back because PlanarBlend later reads z of the same constant.
    // Pass that k on unchanged; the initial -1 in the callers is no valid index.
    std::string text;
    const int type = blurred ? kind.blurredType : GC_WINDOW_MAPPING;
    // Here the position is divided by its own w, and the mapping constant takes no part in the
    // coordinates. It is still added, since its z and w are needed further on.
    if (effect.IsDirect3D9) {
        text =
            "MOV TexColor, fragment.position;\nRCP TexColor.w, TexColor.w;\nMUL TexColor.xy, "
            "TexColor, TexColor.w;\n";
        k = (effect.*add)(type, 1);
    } else {
        // The position is scaled by the mapping constant and shifted by the viewport offset. With
        // x = 400, a scale of 0.00125 and an offset of 0, the coordinate is 0.5.
        const int a = (effect.*add)(GC_VIEWPORT_OFFSET, 1);
        k = (effect.*add)(type, 1);
        text = FormatText(
            "MAD TexColor.xy, fragment.position, program.local[%d], program.local[%d];\n", k, a);
    }
    effect.UsesFragmentPosition = true;
    // TXB takes its bias from w of the coordinate. This has to follow the mapping above, which in
    // one branch uses TexColor.w for the reciprocal. The steps between here and the lookup write
    // xy only, so the bias survives.
    if (blurred) text += FormatText("MOV TexColor.w, program.local[%d].w;\n", k);
    return text;
}

std::string CoreEffect::RectangleScale(int slot) {
    // An empty result means the coordinates can be used as they are. Otherwise the line belongs
    // directly before the lookup, after any wobble, so that the wobble is applied in the 0 to 1
    // range and not in texels.
    if (SlotTextureType(slot) != Texture::TEXTURE_RECT || IsDirect3D9) return std::string();
    const Texture* texture = SlotTexture(slot);
    const Image* image = texture ? texture->GetImage() : nullptr;
    UsesFixedTextureSize = true;
    // The size is read while the program text is built. Without an image the scale is 1 and the
    // coordinates pass through unchanged; with a width of 512, 0.25 becomes 128.
    const int n = AddFixedConstant(image ? float(image->GetWidth()) : 1.0f,
                                   image ? float(image->GetHeight()) : 1.0f, 0.0f, 1.0f);
    return FormatText("MUL TexColor.xy, TexColor, program.local[%d];\n", n);
}

std::string CoreEffect::PlanarBlend(float falloff, int colorType, int k) {
    std::string text;
    // The alpha of the sampled image is the fade amount: at 0 the image colour stays, at 1 it is
    // fully replaced by the constant colour. TexColor.w must therefore still hold the sampled
    // alpha when this text runs.
    if (falloff > 0.0f) {
        const int f = AddRendererConstant(colorType);
        text += FormatText("LRP TexColor.xyz, TexColor.w, program.local[%d], TexColor;\n", f);
    }
    // The z of the window mapping weighs the image against the colour so far. With z = 0.75, an
    // image value of 1.0 and an OutColor of 0.2, the result is 0.75 + 0.05 = 0.8.
    return text + FormatText("LRP TexColor.xyz, program.local[%d].z, TexColor, OutColor;\n", k);
}

bool CoreEffect::EmitRefractionStage(std::string& text) {
    TextureAtom* atom = GetRefractionAtom();
    // No refraction, or one whose texture is not bound, counts as success and emits nothing. The
    // result is false only for an atom that is neither cubic nor planar.
    if (!atom || IsRefractionUnbound()) return true;
    const MaterialState& material = EffectiveMaterial();
    const int u = atom->GetSamplerIndex(this);
    if (DynamicCast<CubicRefractionAtom>(atom)) {
        // In this per-vertex form the direction arrives ready in the texture coordinates, so no
        // texture matrix is applied here.
        text += FormatText("TEX TexColor, fragment.texcoord[%d], texture[%d], CUBE;\n",
                           atom->GetCoordUnit(this), u);
    } else if (DynamicCast<PlanarRefractionAtom>(atom)) {
        int k = -1;
        text += PlanarWindowMapping(*this, REFRACTION, PlanarLODTexture, k,
                                    &CoreEffect::AddRendererConstant);
        const int type = SlotTextureType(RefractionSlot);
        text += RectangleScale(RefractionSlot);
        text += FormatText(PlanarLODTexture ? "TXB TexColor, TexColor, texture[%d], %s;\n"
                                            : "TEX TexColor, TexColor, texture[%d], %s;\n",
                           u, TargetName(type));
        text += PlanarBlend(material.RefractFalloff, REFRACTION.colorType, k);
    } else {
        return false;
    }
    if (atom->Negate) text += NEGATE;
    // OutColor.w acts as the opacity of the surface over the refracted image. With w = 0.25, a
    // surface value of 0.8 and an image value of 0.4, the result is 0.2 + 0.3 = 0.5. A material
    // alpha of 0 lets the image replace the surface colour outright.
    text += material.Alpha == 0.0f ? "MOV OutColor.xyz, TexColor;\n"
                                   : "LRP OutColor.xyz, OutColor.w, OutColor, TexColor;\n";
    // The background is now part of the colour, so the pixel must not be blended with it again.
    // This has to come after the interpolation above, which reads the old alpha.
    text += "MOV OutColor.w, 1.0;\n";
    // The reflection stages check this flag and then leave OutColor.w at 1, so refraction has to
    // be emitted before reflection.
    OpaqueAfterRefraction = true;
    return true;
}

bool CoreEffect::EmitReflectionStage(std::string& text) {
    TextureAtom* atom = GetReflectionAtom();
    if (!atom || IsReflectionUnbound()) return true;
    const MaterialState& material = EffectiveMaterial();
    const int u = atom->GetSamplerIndex(this);
    if (DynamicCast<CubicReflectionAtom>(atom)) {
        text += FormatText("TEX TexColor, fragment.texcoord[%d], texture[%d], CUBE;\n",
                           atom->GetCoordUnit(this), u);
    } else if (DynamicCast<PlanarReflectionAtom>(atom)) {
        int k = -1;
        text += PlanarWindowMapping(*this, REFLECTION, PlanarLODTexture, k,
                                    &CoreEffect::AddRendererConstant);
        const int type = SlotTextureType(ReflectionSlot);
        text += RectangleScale(ReflectionSlot);
        text += FormatText(PlanarLODTexture ? "TXB TexColor, TexColor, texture[%d], %s;\n"
                                            : "TEX TexColor, TexColor, texture[%d], %s;\n",
                           u, TargetName(type));
        text += PlanarBlend(material.ReflectFalloff, REFLECTION.colorType, k);
    } else {
        return false;
    }
    if (atom->Negate) text += NEGATE;
    // Full reflectance needs no weight: the image replaces the colour. The test also requires
    // Material to be set, so an effect without one takes the weighted branch.
    if (Material && material.Reflectance >= 1.0f) {
        text += "MOV OutColor.xyz, TexColor;\n";
        if (!OpaqueAfterRefraction) text += "MOV OutColor.w, 1.0;\n";
    } else {
        // The alpha of the secondary colour carries the reflection weight in the per-vertex form:
        // 0 keeps OutColor, 1 shows only the image.
        text += "LRP OutColor.xyz, fragment.color.secondary.w, TexColor, OutColor;\n";
        // Reflection makes a transparent surface more opaque. With an alpha of 0.5 and a weight of
        // 0.4 the new alpha is 0.5 + 0.5 * 0.4 = 0.7.
        if (!OpaqueAfterRefraction)
            text += "LRP OutColor.w, OutColor.w, 1.0, fragment.color.secondary.w;\n";
    }
    return true;
}

// ---- Per-pixel set-up -----------------------------------------------------------------------

bool CoreEffect::EmitPixelSetup(std::string& text) {
    // The order below follows the data: registers are declared first, then position and view
    // direction, then the bumped normal that reads the view, and last the vectors bent or mirrored
    // at that normal. The method fails only when an interpolator cannot be read.
    if (UsesTexColor) text += ProgramSnippets::TexColorDeclaration();
    if (UsesShadowMaps) text += ProgramSnippets::ShadowDeclaration();
    if (HasParallax) text += ProgramSnippets::ParallaxDeclaration();
    if (HasTangents) {
        if (!ReadInterpolator(text, "EyeNormal") || !ReadInterpolator(text, "EyeTangent") ||
            !ReadInterpolator(text, "EyeBiTangent")) {
            return false;
        }
    }
    if (NeedsEyePosition || NeedsEyeView || NeedsEyeRefraction || NeedsEyeReflection) {
        if (!ReadInterpolator(text, "EyePosition")) return false;
    }
    // In eye space the eye is the origin, so the normalized position points from the eye to the
    // surface. Code that needs the direction towards the eye negates it, as the parallax step
    // does.
    if (NeedsEyeView) text += "TEMP EyeView;\n" + MakeNormalize(true, "EyePosition", "EyeView");
    if (AlterMaterialUsed) {
        const AlterMaterialAtom* alter = GetAlterMaterialAtom();
        text += "TEMP AlterMaterial;\n";
        text += FormatText("TEX AlterMaterial, fragment.texcoord[%d], texture[%d], %s;\n",
                           alter->GetCoordUnit(this), alter->GetSamplerIndex(this),
                           TargetName(SlotTextureType(AlterMaterialSlot)));
        // Inverts the three colour channels and leaves w as sampled, as NEGATE does for TexColor.
        if (alter->Negate) text += "ADD AlterMaterial.xyz, 1.0, -AlterMaterial;\n";
    }
    const MaterialState& material = EffectiveMaterial();
    if (NeedsEyeNormal || NeedsEyeRefraction || NeedsEyeReflection) {
        if (HasTangents) {
            const BumpAtom* bump = GetBumpAtom(0);
            const int slot0 = BumpSlots[0];
            const int c0 = bump->GetCoordUnit(this);
            const int u0 = bump->GetSamplerIndex(this);
            const int type0 = SlotTextureType(slot0);
            const char* target0 = TargetName(type0);
            int p = -1;
            if (HasParallax) {
                // One constant serves two steps: x and y are the scale and bias of the height, and
                // z is the strength of the first bump map, read further down through p.
                p = AddRendererConstant(GC_BUMP_PARALLAX);
                text += FormatText("TEX Parallax, fragment.texcoord[%d], texture[%d], %s;\n", c0,
                                   u0, target0);
                // The height in the map's alpha becomes a signed depth: 0.75 with scale 0.04 and
                // bias -0.02 gives 0.01. The direction to the eye, projected on tangent and
                // bitangent, is multiplied by it, so a component of 0.5 shifts the coordinate by
                // 0.005. This needs EyeView to be declared, and EyeTangent must still hold the
                // tangent. Parallax.xy stays valid for the texture stages.
                text += FormatText(
                    "MAD Parallax.w, Parallax.w, program.local[%d].x, program.local[%d].y;\n"
                    "DP3 Parallax.x, -EyeView, EyeTangent;\n"
                    "DP3 Parallax.y, -EyeView, EyeBiTangent;\n"
                    "MUL Parallax.xy, Parallax, Parallax.w;\n",
                    p, p);
                if (type0 == Texture::TEXTURE_RECT && !IsDirect3D9) {
                    const int n = AddTextureSizeConstant(slot0, u0);
                    text += FormatText(
                        "MAD TexColor.xy, Parallax, program.local[%d], fragment.texcoord[%d];\n", n,
                        c0);
                } else {
                    text += FormatText("ADD TexColor.xy, Parallax, fragment.texcoord[%d];\n", c0);
                }
                // The map is read a second time at the shifted position; the first read served
                // only for the height.
                text += FormatText("TEX TexColor, TexColor, texture[%d], %s;\n", u0, target0);
            } else {
                text += FormatText("TEX TexColor.xyz, fragment.texcoord[%d], texture[%d], %s;\n",
                                   c0, u0, target0);
            }
            // Expands the stored 0 to 1 range to -1 to 1, so 0.5 becomes 0 and 0.75 becomes 0.5.
            text += "MAD TexColor.xyz, TexColor, 2.0, -1.0;\n";
            if (BumpScaled[0]) {
                // With parallax the strength is in z of the constant already added; otherwise its
                // own constant is needed.
                const int q = p >= 0 ? p : AddRendererConstant(GC_BUMP_STRENGTH_FIRST);
                text += FormatText("MUL TexColor.z, TexColor.z, program.local[%d].z;\n", q);
            }
            bool further = false;
            for (size_t b = 1; b < BumpSlots.size() && b < MAX_BUMP_SLOTS; ++b) {
                const int slot = BumpSlots[b];
                const BumpAtom* other = GetBumpAtom(int(b));
                if (!other || UnboundSlots.count(slot)) continue;
                // Scaling z changed the length of the first normal, which would give it the wrong
                // weight in the sum. It is normalized once, and only when another bump map really
                // follows; with a single map the final normalization is enough.
                if (!further && BumpScaled[0]) text += MakeNormalize(true, "TexColor", "");
                further = true;
                const int c = other->GetCoordUnit(this);
                const int u = other->GetSamplerIndex(this);
                const int type = SlotTextureType(slot);
                const char* target = TargetName(type);
                // Every further map is shifted by the offset derived from the first map's height,
                // so the layers stay aligned. OutColor2 serves as scratch register here.
                if (HasParallax) {
                    if (type == Texture::TEXTURE_RECT && !IsDirect3D9) {
                        const int n = AddTextureSizeConstant(slot, u);
                        text += FormatText(
                            "MAD OutColor2.xy, Parallax, program.local[%d], "
                            "fragment.texcoord[%d];\n",
                            n, c);
                    } else {
                        text +=
                            FormatText("ADD OutColor2.xy, Parallax, fragment.texcoord[%d];\n", c);
                    }
                    text += FormatText("TEX OutColor2, OutColor2, texture[%d], %s;\n", u, target);
                } else {
                    text +=
                        FormatText("TEX OutColor2.xyz, fragment.texcoord[%d], texture[%d], %s;\n",
                                   c, u, target);
                }
                text += "MAD OutColor2.xyz, OutColor2, 2.0, -1.0;\n";
                if (BumpScaled[b]) {
                    // The strength constants are found by adding the bump index, so their
                    // enumerators must stay consecutive, in slot order, from
                    // GC_BUMP_STRENGTH_FIRST on.
                    const int q = AddRendererConstant(GC_BUMP_STRENGTH_FIRST + int(b));
                    text += FormatText("MUL OutColor2.z, OutColor2.z, program.local[%d].z;\n", q) +
                            MakeNormalize(true, "OutColor2", "");
                }
                // The normals are summed without dividing: (0, 0, 1) and (0.6, 0, 0.8) give (0.6,
                // 0, 1.8). Only the direction counts, as the length is corrected after the change
                // to eye space.
                text += "ADD TexColor.xyz, OutColor2, TexColor;\n";
            }
            // The specular sum starts from zero again.
            if (further) text += "MOV OutColor2, OutColor;\n";
            // Moves the normal from tangent space to eye space as z * normal + x * tangent + y *
            // bitangent. The z line must come first because it overwrites EyeNormal with its
            // scaled self. A flat map value of (0, 0, 1) leaves the interpolated normal unchanged.
            text +=
                "MUL EyeNormal.xyz, TexColor.z, EyeNormal;\n"
                "MAD EyeNormal.xyz, TexColor.x, EyeTangent, EyeNormal;\n"
                "MAD EyeNormal.xyz, TexColor.y, EyeBiTangent, EyeNormal;\n";
            const bool refractionWobble = DynamicCast<PlanarRefractionAtom>(GetRefractionAtom()) &&
                                          material.RefractWobble != 0.0f;
            const bool reflectionWobble = DynamicCast<PlanarReflectionAtom>(GetReflectionAtom()) &&
                                          material.ReflectWobble != 0.0f;
            // Later lookups overwrite TexColor, so the bump offset is saved in EyeTangent.xy for
            // the planar stages. From here on that register no longer holds the tangent, and code
            // that needs it must run earlier.
            if (refractionWobble || reflectionWobble) text += "MOV EyeTangent.xy, TexColor;\n";
        } else if (!ReadInterpolator(text, "EyeNormal")) {
            return false;
        }
        // Interpolation, and above all the sum of bump normals, changes the length. The refraction
        // and reflection vectors below are built on a normal of length 1.
        text += MakeNormalize(true, "EyeNormal", "");
    }
    if (NeedsEyeRefraction)
        text += "TEMP EyeRefraction;\n" +
                MakeRefractionVector(AddRendererConstant(GC_REFRACTION_INDEX));
    if (NeedsEyeReflection) {
        text += "TEMP EyeReflection;\n";
        // Reuses the unit view direction if it exists. Otherwise the position is normalized only
        // when specular light needs a unit vector: a cube map lookup depends on direction alone,
        // and mirroring at a unit normal keeps the length.
        if (NeedsEyeView) {
            text += MakeReflect("EyeNormal", "EyeView", "EyeReflection");
        } else if (NeedsSpecular) {
            // The normalized position is written to EyeReflection and then mirrored in place, so
            // MakeReflect has to work with the same register as source and target.
            text += MakeNormalize(true, "EyePosition", "EyeReflection") +
                    MakeReflect("EyeNormal", "EyeReflection", "EyeReflection");
        } else {
            text += MakeReflect("EyeNormal", "EyePosition", "EyeReflection");
        }
    }
    if (NeedsEyeLight) text += ProgramSnippets::EyeLightDeclaration();
    if (NeedsDistance) text += ProgramSnippets::DistanceDeclaration();
    return true;
}

// ---- Per-pixel refraction and reflection ----------------------------------------------------

bool CoreEffect::EmitPixelRefraction(std::string& text) {
    TextureAtom* atom = GetRefractionAtom();
    if (!atom || IsRefractionUnbound()) return true;
    const MaterialState& material = EffectiveMaterial();
    const int u = atom->GetSamplerIndex(this);
    // With an index of exactly 1.0 the ray is not bent, so the cubic lookup uses EyePosition
    // directly. Dispersion is then ruled out as well, since there is no bending to split.
    const bool undisturbed = material.Refraction == 1.0f;
    const bool dispersion = !undisturbed && material.Dispersion > 0.0f;
    if (DynamicCast<CubicRefractionAtom>(atom)) {
        const int m = atom->GetMatrixSlot(this);
        for (int r = 0; r < 3; ++r) {
            // The three rows turn the eye-space direction into the space of the cube map, one
            // component of TexColor at a time.
            text += FormatText("DP3 TexColor.%c, %s, state.matrix.texture[%d].row[%d];\n", "xyz"[r],
                               undisturbed ? "EyePosition" : "EyeRefraction", m, r);
        }
        if (dispersion) {
            const int d = AddRendererConstant(GC_DISPERSION);
            // One lookup per channel: green at the refracted direction, blue after a shift along
            // the normal, red after a second shift added to the first. If the constant's w were
            // -2, a first shift of 0.02 would be followed by -0.04, leaving red at -0.02.
            // EyeRefraction can collect the channels because TexColor already holds the direction.
            // The blue shift depends on the view angle, so EyeView must be declared.
            text += FormatText(
                "TEX EyeRefraction.y, TexColor, texture[%d], CUBE;\n"
                "DP3 EyeRefraction.w, EyeView, EyeNormal;\n"
                "MAD EyeRefraction.w, program.local[%d].y, EyeRefraction.w, program.local[%d].x;\n"
                "MAD TexColor.xyz, EyeRefraction.w, EyeNormal, TexColor;\n"
                "TEX EyeRefraction.z, TexColor, texture[%d], CUBE;\n"
                "MUL EyeRefraction.w, EyeRefraction.w, program.local[%d].w;\n"
                "MAD TexColor.xyz,EyeRefraction.w,EyeNormal,TexColor;\n"
                "TEX EyeRefraction.x, TexColor, texture[%d], CUBE;\n"
                "MOV TexColor,EyeRefraction;\n",
                u, d, d, u, d, u);
        } else {
            text += FormatText("TEX TexColor, TexColor, texture[%d], CUBE;\n", u);
        }
        if (atom->Negate) text += NEGATE;
    } else if (DynamicCast<PlanarRefractionAtom>(atom)) {
        int k = -1;
        text += PlanarWindowMapping(*this, REFRACTION, PlanarLODTexture, k,
                                    &CoreEffect::AddRendererConstant);
        if (HasTangents && material.RefractWobble != 0.0f) {
            const int w = AddRendererConstant(REFRACTION.wobbleType);
            // The wobble is the bump xy saved by EmitPixelSetup, times a constant. It must be
            // added before RectangleScale converts the coordinates to texels.
            text += FormatText("MAD TexColor.xy, program.local[%d], EyeTangent, TexColor;\n", w);
        }
        const int type = SlotTextureType(RefractionSlot);
        const char* target = TargetName(type);
        text += RectangleScale(RefractionSlot);
        if (HasTangents && dispersion) {
            const int d = AddRendererConstant(GC_DISPERSION);
            // The first lookup fills blue and alpha only, so TexColor.xy still holds the
            // coordinates. These move, shifted by EyeTangent.xy times z and w of the constant, to
            // EyeTangent.zw for green, and are shifted once more for red. With a component of 0.5
            // and a factor of 0.01, green is displaced by 0.005 and red by 0.01. EyeTangent.xy is
            // untouched, so the reflection stage can still use it.
            text += FormatText(
                "TEX TexColor.zw, TexColor, texture[%d], %s;\n"
                "MAD EyeTangent.zw, EyeTangent.zwxy, program.local[%d], TexColor.zwxy;\n"
                "TEX TexColor.y, EyeTangent.zwww, texture[%d], %s;\n"
                "MAD EyeTangent.zw, EyeTangent.zwxy, program.local[%d], EyeTangent;\n"
                "TEX TexColor.x, EyeTangent.zwww, texture[%d], %s;\n",
                u, target, d, u, target, d, u, target);
        } else {
            text += FormatText(PlanarLODTexture ? "TXB TexColor, TexColor, texture[%d], %s;\n"
                                                : "TEX TexColor, TexColor, texture[%d], %s;\n",
                               u, target);
        }
        if (atom->Negate) text += NEGATE;
        text += PlanarBlend(material.RefractFalloff, REFRACTION.colorType, k);
    } else {
        return false;
    }
    text += material.Alpha == 0.0f ? "MOV OutColor.xyz, TexColor;\n"
                                   : "LRP OutColor.xyz, OutColor.w, OutColor, TexColor;\n";
    text += "MOV OutColor.w, 1.0;\n";
    OpaqueAfterRefraction = true;
    return true;
}

bool CoreEffect::EmitPixelReflection(std::string& text) {
    TextureAtom* atom = GetReflectionAtom();
    if (!atom || IsReflectionUnbound()) return true;
    const MaterialState& material = EffectiveMaterial();
    const int u = atom->GetSamplerIndex(this);
    const bool total = Material && material.Reflectance >= 1.0f;
    const bool cubic = DynamicCast<CubicReflectionAtom>(atom) != nullptr;
    // An unknown kind of atom is turned away before anything is written, so text is unchanged when
    // this returns false.
    if (!cubic && !DynamicCast<PlanarReflectionAtom>(atom)) return false;
    if (!total) {
        // The weight goes to OutColor2.w and is read by the final interpolations, so nothing
        // emitted in between may write that component.
        text += FresnelTerm("EyeNormal.w", "OutColor2.w", true);
    }
    if (cubic) {
        const int m = atom->GetMatrixSlot(this);
        for (int row = 0; row < 3; ++row) {
            text +=
                FormatText("DP3 TexColor.%c, EyeReflection, state.matrix.texture[%d].row[%d];\n",
                           "xyz"[row], m, row);
        }
        text += FormatText("TEX TexColor, TexColor, texture[%d], CUBE;\n", u);
        if (atom->Negate) text += NEGATE;
    } else {
        int k = -1;
        text += PlanarWindowMapping(*this, REFLECTION, PlanarLODTexture, k,
                                    &CoreEffect::AddRendererConstant);
        if (HasTangents && material.ReflectWobble != 0.0f) {
            const int w = AddRendererConstant(REFLECTION.wobbleType);
            text += FormatText("MAD TexColor.xy, program.local[%d], EyeTangent, TexColor;\n", w);
        }
        const int type = SlotTextureType(ReflectionSlot);
        text += RectangleScale(ReflectionSlot);
        text += FormatText(PlanarLODTexture ? "TXB TexColor, TexColor, texture[%d], %s;\n"
                                            : "TEX TexColor, TexColor, texture[%d], %s;\n",
                           u, TargetName(type));
        // Inverts the sampled image alone; the falloff colour and the colour so far enter
        // afterwards in PlanarBlend and are not inverted.
        if (atom->Negate) text += NEGATE;
        text += PlanarBlend(material.ReflectFalloff, REFLECTION.colorType, k);
    }
    if (total) {
        text += "MOV OutColor.xyz, TexColor;\n";
        if (!OpaqueAfterRefraction) text += "MOV OutColor.w, 1.0;\n";
    } else {
        // Same blend as in the per-vertex form, but the weight is computed for each pixel from the
        // bumped normal instead of being interpolated.
        text += "LRP OutColor.xyz, OutColor2.w, TexColor, OutColor;\n";
        if (!OpaqueAfterRefraction) text += "LRP OutColor.w, OutColor.w, 1.0, OutColor2.w;\n";
    }
    return true;
}

}  // namespace QOR
