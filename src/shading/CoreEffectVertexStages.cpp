// The vertex-program stages of a core effect: the eye-space values of the per-vertex path,
// the texture coordinates of the texture stages (also in the fence form that writes only the
// coordinate sets the fence pass feeds), the cube environment coordinates, the Fresnel term,
// and, on the per-pixel path, the eye-space values handed to the fragment program.
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "shading/BumpAtom.h"
#include "shading/CoreEffect.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/GeneratedConstant.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/ProgramSnippets.h"
#include "shading/ProgramText.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// Indexed by matrix row, giving the component that the row's dot product is written to.
constexpr const char* ROWS[] = {"x", "y", "z", "w"};

// The three reflection lines: dst = src reflected about EyeNormal.
std::string Reflect(const std::string& src) {
    // The source may be EyeReflection itself, in which case the vector is reflected in place.
    return MakeReflect("EyeNormal", src, "EyeReflection");
}

// "DP3|DP4 <target>.<row>, <source>, state.matrix.texture[m].row[r];" for the listed rows.
std::string MatrixRows(const char* op, const std::string& target, const std::string& source,
                       int matrix, int rows) {
    // Each row gives one component. Matrix 2 with DP3 and source EyeReflection starts with "DP3
    // target.x, EyeReflection, state.matrix.texture[2].row[0];". With three rows the target's w is
    // not written.
    std::string text;
    for (int r = 0; r < rows; ++r) {
        text += FormatText("%s %s.%s, %s, state.matrix.texture[%d].row[%d];\n", op, target.c_str(),
                           ROWS[r], source.c_str(), matrix, r);
    }
    return text;
}

}  // namespace

// ---- Per-vertex eye vectors -----------------------------------------------------------------

bool CoreEffect::EmitVertexEyeVectors(std::string& text) {
    // The text is prepared once and appended at one of two places below, so EyeNormal is declared
    // a single time whichever flags ask for it.
    const std::string normal =
        "TEMP EyeNormal;\n" + MakeInverseModelViewRotate("vertex.normal", "EyeNormal");
    if (NeedsEyeNormal) text += normal;
    if (NeedsEyePosition) {
        text += "TEMP EyePosition;\n" + MakeModelViewTransform("vertex.position", "EyePosition");
    }
    if (NeedsEyeView) {
        text += "TEMP EyeView;\n";
        // An EyePosition that already exists is reused for the view vector, which saves a second
        // transform of the vertex.
        if (NeedsEyePosition) {
            text += MakeNormalize(true, "EyePosition", "EyeView");
        } else {
            text += MakeModelViewTransform("vertex.position", "EyeView") +
                    MakeNormalize(true, "EyeView", "");
        }
    }
    // Refraction and reflection are both computed about the normal, so they pull it in even when
    // no other stage asked for it.
    if ((NeedsEyeRefraction || NeedsEyeReflection) && !NeedsEyeNormal) text += normal;
    if (NeedsEyeRefraction) {
        // The register has to be taken first because its number is written into the refraction
        // text.
        const int n = AddRendererConstant(GC_REFRACTION_INDEX);
        text += "TEMP EyeRefraction;\n";
        text += MakeRefractionVector(n);
    }
    if (NeedsEyeReflection) {
        text += "TEMP EyeReflection;\n";
        // Picks the cheapest source at hand. A normalized view vector is reflected directly.
        // Otherwise the eye position is used, normalized only when specular needs it, since a cube
        // lookup depends on direction and not on length.
        if (NeedsEyeView) {
            text += MakeReflect("EyeNormal", "EyeView", "EyeReflection");
        } else if (NeedsEyePosition && NeedsSpecular) {
            text += MakeNormalize(true, "EyePosition", "EyeReflection") + Reflect("EyeReflection");
        } else if (NeedsEyePosition) {
            text += MakeReflect("EyeNormal", "EyePosition", "EyeReflection");
        } else {
            // With neither vector available, EyeReflection itself holds the transformed position
            // and is then reflected in place.
            text += MakeModelViewTransform("vertex.position", "EyeReflection");
            if (NeedsSpecular) text += MakeNormalize(true, "EyeReflection", "");
            text += Reflect("EyeReflection");
        }
    }
    if (NeedsEyeLight) text += ProgramSnippets::EyeLightDeclaration();
    if (NeedsDistance) text += ProgramSnippets::DistanceDeclaration();
    return true;
}

// ---- Texture coordinates --------------------------------------------------------------------

bool CoreEffect::EmitVertexTexCoords(std::string& text, bool fence) {
    // Walks the texture slots and writes one coordinate set for each that needs it. With fence
    // set, the same walk serves the fence program, and only the sets listed in FenceTexCoordUnits
    // reach the text.
    const bool partial = IsPartialTarget();
    const bool d3d = IsDirect3D9;
    std::set<int32_t> written;
    // A scratch register for rectangle textures below Partial, declared once.
    bool scratch = NeedsEyeNormal || NeedsEyeRefraction || NeedsEyeReflection;
    for (int s = 0; s < GetTextureSlotQuantity(); ++s) {
        // Refraction and reflection coordinates are not written here. On the per-vertex path the
        // environment and Fresnel stages handle them.
        if (UnboundSlots.count(s) || s == RefractionSlot || s == ReflectionSlot ||
            s == FaceSelectorSlot) {
            continue;
        }
        TextureAtom* atom = GetTextureAtom(s);
        // On the per-vertex path, bump atoms get no coordinates.
        if (!atom || (!PerPixel && DynamicCast<BumpAtom>(atom))) continue;
        const int c = atom->GetCoordUnit(this);
        if (c < 0 || written.count(c)) continue;
        // Below Partial, slots may share a coordinate unit, and the first slot to use it writes
        // it. On other targets nothing is recorded, so a later slot with the same unit is still
        // processed.
        if (partial) written.insert(c);
        // In the fence form only the sets the fence pass feeds are written; the constants
        // are taken either way.
        const bool keep = !fence || FenceTexCoordUnits.count(c);
        const int type = SlotTextureType(s);
        const int m = atom->GetMatrixSlot(this);
        const int projector = GetProjectorLight(s);
        const int shadowLight = GetShadowLight(s);
        // Projected and shadow textures take their coordinates from the vertex position through
        // the light's matrix, not from the mesh's texture coordinates.
        const bool light = projector >= 0 || shadowLight >= 0;
        std::string lines;
        if ((type == Texture::TEXTURE_2D || type == Texture::TEXTURE_RECT) && light) {
            if (fence) FenceMatrixSlots.insert(s);
            const LightingAtom* lighting =
                GetLightingAtom(projector >= 0 ? projector : shadowLight);
            const auto* shadow = DynamicCast<ShadowLightingAtom>(lighting);
            // A projector takes precedence over a shadow light. The camera stays null when the
            // light casts no shadow, and a null camera is not treated as orthographic.
            const Camera* camera = projector >= 0 ? lighting->GetProjectionCamera()
                                                  : (shadow ? shadow->GetShadowCamera() : nullptr);
            const bool orthographic = camera && !camera->Perspective;
            const bool cubeAtlas =
                projector < 0 && shadow && shadow->IsCubic() && type == Texture::TEXTURE_RECT;
            for (int r = 0; r < 4; ++r) {
                // Direct3D 9 gets all four rows. Elsewhere a projector skips z, and an
                // orthographic camera skips w, so an orthographic projector writes only x and y.
                if (!d3d && r == 2 && projector >= 0) continue;
                if (!d3d && r == 3 && (orthographic || cubeAtlas)) continue;
                // For a cube shadow atlas the first row goes to x and w together. That is why row
                // 3 is skipped above: it would overwrite the copy in w.
                const char* row = r == 0 && cubeAtlas && !d3d ? "xw" : ROWS[r];
                lines += FormatText(
                    "DP4 result.texcoord[%d].%s, vertex.position, "
                    "state.matrix.texture[%d].row[%d];\n",
                    c, row, m, r);
            }
        } else if (type == Texture::TEXTURE_2D || type == Texture::TEXTURE_RECT) {
            // A negative source channel falls back to the mesh's first texture coordinate set.
            const int v = atom->GetSourceChannel(this) >= 0 ? atom->GetSourceChannel(this) : 0;
            const int unit = atom->GetSamplerIndex(this);
            // The output is numbered by coordinate unit below Partial and by sampler index
            // otherwise.
            const int u = partial ? c : unit;
            // Rectangle textures outside Direct3D 9 are addressed in texels, so coordinates are
            // multiplied by the size: 0.5 on a 256 texel width becomes 128.
            const bool rectangle = type == Texture::TEXTURE_RECT && !d3d;
            if (m < 0 && rectangle) {
                const int n = AddTextureSizeConstant(s, u);
                lines += FormatText(
                    "MUL result.texcoord[%d], vertex.texcoord[%d], program.local[%d];\n", u, v, n);
            } else if (m < 0) {
                // With no matrix and no texel scaling the set passes through unchanged.
                lines += FormatText("MOV result.texcoord[%d], vertex.texcoord[%d];\n", u, v);
            } else if (partial || !rectangle) {
                if (fence && partial) FenceMatrixSlots.insert(s);
                lines += MatrixRows("DP4", FormatText("result.texcoord[%d]", u),
                                    FormatText("vertex.texcoord[%d]", v), m, 4);
            } else {
                // EyeNormal serves as the scratch register here. It is declared only if the eye
                // vectors have not declared it already, because a second TEMP of the same name
                // would not assemble.
                if (!scratch) {
                    lines += "TEMP EyeNormal;\n";
                    scratch = true;
                }
                // Result registers cannot be read back in a vertex program, so the matrix product
                // goes to a temporary before it is scaled by the size.
                lines += MatrixRows("DP4", "EyeNormal", FormatText("vertex.texcoord[%d]", v), m, 4);
                const int n = AddTextureSizeConstant(s, unit);
                lines +=
                    FormatText("MUL result.texcoord[%d], EyeNormal, program.local[%d];\n", unit, n);
            }
        } else if (type == Texture::TEXTURE_CUBE) {
            // Direct3D 9 writes the full four-component coordinate. Elsewhere three rows suffice,
            // because a cube lookup uses a direction.
            const int rows = d3d ? 4 : 3;
            // Cube shadow maps get no coordinates from this stage.
            if (shadowLight >= 0) continue;
            if (projector >= 0) {
                if (fence) FenceMatrixSlots.insert(s);
                lines += MatrixRows("DP4", FormatText("result.texcoord[%d]", c), "vertex.position",
                                    m, rows);
            } else {
                const int u = partial ? c : atom->GetSamplerIndex(this);
                // The fallback differs from the 2D case: a negative source channel selects the set
                // numbered like the coordinate unit, so with unit 2 it reads vertex.texcoord[2].
                const int v = atom->GetSourceChannel(this) >= 0 ? atom->GetSourceChannel(this) : c;
                // The profile chooses the lookup vector: the mesh's own set, the raw position or
                // normal, or the eye-space normal turned by the slot's matrix. Other profiles
                // write nothing.
                switch (atom->CubemapProfile) {
                    case TextureAtom::CP_NONE:
                        lines +=
                            FormatText("MOV result.texcoord[%d], vertex.texcoord[%d];\n", u, v);
                        break;
                    case TextureAtom::CP_POSITION:
                        lines += FormatText(d3d ? "MOV result.texcoord[%d], vertex.position;\n"
                                                : "MOV result.texcoord[%d].xyz, vertex.position;\n",
                                            u);
                        break;
                    case TextureAtom::CP_NORMAL:
                        lines += FormatText(d3d ? "MOV result.texcoord[%d], vertex.normal;\n"
                                                : "MOV result.texcoord[%d].xyz, vertex.normal;\n",
                                            u);
                        break;
                    case TextureAtom::CP_EYENORMAL:
                        if (fence) FenceMatrixSlots.insert(s);
                        // DP3 ignores the fourth matrix column, so the normal is rotated but not
                        // translated.
                        lines += MatrixRows("DP3", FormatText("result.texcoord[%d]", u),
                                            "EyeNormal", m, rows);
                        break;
                    default:
                        break;
                }
            }
        }
        // The text is dropped only at this point, after any size constants were allocated, so
        // register numbers advance in the fence form as they do in the main one.
        if (keep) text += lines;
    }
    return true;
}

// ---- Environment coordinates and Fresnel ----------------------------------------------------

bool CoreEffect::EmitVertexEnvironmentCoords(std::string& text) {
    // A missing or unbound refraction texture needs no work and succeeds, as does a planar one.
    // Any other kind that is not cubic fails the build.
    TextureAtom* atom = GetRefractionAtom();
    if (!atom || IsRefractionUnbound()) return true;
    if (DynamicCast<PlanarRefractionAtom>(atom)) return true;
    if (!DynamicCast<CubicRefractionAtom>(atom)) return false;
    const int c = IsPartialTarget() ? atom->GetCoordUnit(this) : atom->GetSamplerIndex(this);
    // At an index of exactly 1 the ray is not bent, so the eye position already gives the lookup
    // direction and the refraction vector is not used.
    const char* source = EffectiveMaterial().Refraction == 1.0f ? "EyePosition" : "EyeRefraction";
    text += MatrixRows("DP3", FormatText("result.texcoord[%d]", c), source,
                       atom->GetMatrixSlot(this), IsDirect3D9 ? 4 : 3);
    return true;
}

// Builds the reflection strength in dst, using work as a scratch scalar. Both branches that need
// the angle expect EyeNormal and EyeView to hold values already. The saturate flag matters only
// when reflectance is nonzero.
std::string CoreEffect::FresnelTerm(const char* work, const char* dst, bool saturate) {
    const MaterialState& material = EffectiveMaterial();
    const float f = material.Fresnel;
    const float r = material.Reflectance;
    // Without a Fresnel exponent the strength does not depend on the angle. It is the constant's
    // y, or no text at all when reflectance is zero too, and then no register is taken.
    if (f <= 0.0f) {
        if (r <= 0.0f) return std::string();
        return FormatText("MOV %s, program.local[%d].y;\n", dst, AddRendererConstant(GC_FRESNEL));
    }
    // EyeView points from the eye to the surface, so this dot product is negative where the
    // surface faces the viewer.
    std::string text = FormatText("DP3 %s, EyeNormal, EyeView;\n", work);
    const int n = AddRendererConstant(GC_FRESNEL);
    // Computes (w + dot) to the power x, times z, plus y. With w 1, x 2, z 0.75, y 0.25 and a dot
    // of -0.5, that is 0.25 times 0.75 plus 0.25, or 0.4375.
    if (r != 0.0f) {
        text += FormatText(saturate ? "ADD_SAT %s, program.local[%d].w, %s;\n"
                                    : "ADD %s, program.local[%d].w, %s;\n",
                           work, n, work);
        // An exponent of 1 would leave the value unchanged, so the POW is left out.
        if (f != 1.0f) text += FormatText("POW %s, %s, program.local[%d].x;\n", work, work, n);
        text +=
            FormatText("MAD %s, %s, program.local[%d].z, program.local[%d].y;\n", dst, work, n, n);
    } else if (f == 1.0f) {
        // With zero reflectance and an exponent of 1 the sum is already the answer, so it goes
        // straight to dst.
        text += FormatText("ADD %s, program.local[%d].w, %s;\n", dst, n, work);
    } else {
        text += FormatText("ADD %s, program.local[%d].w, %s;\nPOW %s, %s, program.local[%d].x;\n",
                           work, n, work, dst, work, n);
    }
    return text;
}

// Like the refraction stage, it accepts an absent or unbound texture and rejects an atom that is
// neither cubic nor planar.
bool CoreEffect::EmitVertexFresnel(std::string& text) {
    TextureAtom* atom = GetReflectionAtom();
    if (!atom || IsReflectionUnbound()) return true;
    const bool cubic = DynamicCast<CubicReflectionAtom>(atom) != nullptr;
    if (!cubic && !DynamicCast<PlanarReflectionAtom>(atom)) return false;
    const MaterialState& material = EffectiveMaterial();
    const bool partial = IsPartialTarget();
    // Below Partial the strength travels in the secondary colour's alpha. EyeView.w is a free
    // scratch scalar here, since the dot product reads only xyz. At full reflectance nothing is
    // written.
    if (partial && material.Reflectance < 1.0f) {
        text += FresnelTerm("EyeView.w", "result.color.secondary.w", false);
    }
    // Only the cubic kind needs coordinates from here, namely the reflected vector turned by the
    // atom's matrix.
    if (cubic) {
        const int c = partial ? atom->GetCoordUnit(this) : atom->GetSamplerIndex(this);
        text += MatrixRows("DP3", FormatText("result.texcoord[%d]", c), "EyeReflection",
                           atom->GetMatrixSlot(this), IsDirect3D9 ? 4 : 3);
    }
    return true;
}

// ---- Per-pixel interpolants -----------------------------------------------------------------

bool CoreEffect::EmitVertexInterpolants(std::string& text) {
    // The fragment program works out refraction and reflection itself, so either one requires the
    // normal to be passed down.
    if (NeedsEyeNormal || NeedsEyeRefraction || NeedsEyeReflection) {
        text += "TEMP EyeNormal;\n" + MakeInverseModelViewRotate("vertex.normal", "EyeNormal");
        // On NVIDIA OpenGL the normal is sent at full range. Elsewhere it is packed into 0..1 and
        // unpacked by ReadInterpolator.
        if (!WriteInterpolator(text, "EyeNormal", true, IsOpenGLVendor(RV_NVIDIA))) return false;
        if (HasTangents) {
            // The mesh supplies its tangent in the primary colour and its bitangent in the
            // secondary colour, so with HasTangents set those streams must not hold real colours.
            text += "TEMP EyeTangent;\n" + MakeInverseModelViewRotate("vertex.color", "EyeTangent");
            if (!WriteInterpolator(text, "EyeTangent", true, false)) return false;
            text += "TEMP EyeBiTangent;\n" +
                    MakeInverseModelViewRotate("vertex.color.secondary", "EyeBiTangent");
            if (!WriteInterpolator(text, "EyeBiTangent", true, false)) return false;
        }
    }
    // View, refraction and reflection vectors are derived from the eye position, so needing any of
    // them is enough to send it.
    if (!NeedsEyePosition && !NeedsEyeView && !NeedsEyeRefraction && !NeedsEyeReflection)
        return true;
    text += "TEMP EyePosition;\n" + MakeModelViewTransform("vertex.position", "EyePosition");
    // Positions are not bounded to -1..1 and would not survive packing, so this one is marked as
    // not packable and is read in place by the fragment program.
    return WriteInterpolator(text, "EyePosition", false, false);
}

}  // namespace QOR
