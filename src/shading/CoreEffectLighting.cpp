// The light accumulation of a core effect's programs: diffuse and ambient light into
// OutColor, specular light into OutColor2, per vertex in the vertex program or per pixel in the
// fragment program, through the fixed-function light and material state of the program
// languages (state.light[i], state.lightprod[i]). Per pixel a light may also carry a projected
// texture and a shadow map, looked up before its terms: the shadow test leaves the lit
// fraction in Shadow.w (1 lit, 0 shadowed), comparing in the texture unit or in instructions,
// with one lookup or four blended ones, for flat maps and for cube maps kept in a 3 x 2 atlas.
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/Texture.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/CoreEffect.h"
#include "shading/GeneratedConstant.h"
#include "shading/LightingAtom.h"
#include "shading/ProgramText.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// The test is exact, with no tolerance, so a very dim colour such as (0.001, 0, 0) still counts as
// not black and keeps its instructions in the program.
bool IsBlack(const ColorRGB& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f; }

// Both colours not black.
bool Lit(const ColorRGB& material, const ColorRGB& light) {
    // The colours are judged apart, not by their product: a red material (1, 0, 0) under a blue
    // light (0, 0, 1) counts as lit, although the product is black.
    return !IsBlack(material) && !IsBlack(light);
}

// The offset of one texel, shortened by 0.000015 texel per texel of size.
constexpr float TEXEL_SHRINK = 0.000015f;

// The channel suffix and letter of an alter-material source.
const char* ChannelSuffix(int32_t source) {
    // The source value itself is the index, so the order of this table must follow the order of
    // the source values. The first and last entries are empty: no source and the whole RGB vector
    // both read the register without a swizzle, as does a source out of range.
    static constexpr const char* SUFFIXES[] = {"", ".x", ".y", ".z", ".w", ""};
    return source >= 0 && source <= AlterMaterialAtom::AS_RGB ? SUFFIXES[source] : "";
}

char ChannelLetter(int32_t source) {
    // A scalar operand needs one letter, so a source that names no single channel, RGB among them,
    // falls back to x.
    return source >= AlterMaterialAtom::AS_R && source <= AlterMaterialAtom::AS_A
               ? "xyzw"[source - AlterMaterialAtom::AS_R]
               : 'x';
}

// The bias of the atlas lookup by filter, percentage-closer filtering and vendor.
void CubeAtlasBias(bool filtered, bool pcf, int vendor, bool fastest, int side, float& g,
                   float& h) {
    // The bias is added to the half size of a face in atlas coordinates (1/6 across, 1/4 down). A
    // negative value draws the lookup in from the face's border, so that a filter there does not
    // mix in texels of the neighbouring face.
    const float n = float(side);
    float k = 0.5f;
    // This k takes effect only with a filtered map. From side 256 to 1024 it doubles with the
    // side, so k / (3 n) stays the same: 0.8533333 / 768 and 3.4133332 / 3072 both give about
    // 0.00111.
    if (vendor == RV_NVIDIA && fastest) {
        switch (side) {
            case 16:
                k = 0.52f;
                break;
            case 32:
                k = 0.53f;
                break;
            case 64:
                k = 0.58f;
                break;
            case 128:
                k = 0.6f;
                break;
            case 256:
                k = 0.8533333f;
                break;
            case 512:
                k = 1.7066666f;
                break;
            case 1024:
                k = 3.4133332f;
                break;
            default:
                k = 0.51f;
                break;
        }
    }
    g = h = 0.0f;
    // Filtering is tested first, so a filtered map on another vendor gets no bias even with
    // percentage-closer filtering. With a scale of 0.5 the bias is half a texel of the atlas,
    // which is 3 n wide and 2 n high: for side 512, g is -0.5 / 1536, about -0.000326.
    if (filtered) {
        if (vendor == RV_ATI || vendor == RV_NVIDIA) {
            const float scale = vendor == RV_NVIDIA && fastest ? k : 0.5f;
            g = -scale / (3.0f * n);
            h = -scale / (2.0f * n);
        }
    } else if (pcf) {
        // The four lookups reach half a texel to either side of the point, so the face is drawn in
        // by that half texel whatever the vendor.
        g = -0.5f / (3.0f * n);
        h = -0.5f / (2.0f * n);
    } else if (vendor == RV_ATI) {
        g = -0.0000625f;
        h = -0.00004166667f;
    } else if (vendor == RV_NVIDIA && !fastest) {
        g = -0.0001f / (3.0f * n);
        h = -0.0001f / (2.0f * n);
    } else if (vendor == RV_NVIDIA) {
        g = h = -0.00066f;
    }
}

// The comparison of four lookups blended bilinearly into Shadow.w.
std::string BlendFour(bool hardware) {
    std::string text;
    // The limit of 1 keeps a point beyond the depth range lit where the map holds its largest
    // depth. SGE then compares all four stored depths with the point's depth at once, so the blend
    // below mixes results of 0 and 1 and not depths.
    if (!hardware) text = "MIN TexColor.z, TexColor.z, 1.0;\nSGE Shadow, Shadow, TexColor.z;\n";
    // Shadow.z and Shadow.w must hold the left and right texel of the upper row, Shadow.x and
    // Shadow.y those of the lower one, and TexColor.xy the position in texels less one half. Two
    // blends go along x and one along y. A left fraction of 0 in x and a y fraction of 0.25 gives
    // 0.25 of the upper row and 0.75 of the lower.
    return text +
           "FRC TexColor.xy, TexColor;\n"
           "LRP Shadow.w, TexColor.x, Shadow.w, Shadow.z;\n"
           "LRP Shadow.z, TexColor.x, Shadow.y, Shadow.x;\n"
           "LRP Shadow.w, TexColor.y, Shadow.w, Shadow.z;\n";
}

}  // namespace

// ---- Shadow lookups -------------------------------------------------------------------------

bool CoreEffect::EmitShadowLookup(std::string& text, int slot, int light) {
    // A light whose atom is not a ShadowLightingAtom, or a slot without atom or texture, fails
    // here before the text has been touched.
    const auto* shadow = DynamicCast<ShadowLightingAtom>(GetLightingAtom(light));
    const TextureAtom* atom = GetTextureAtom(slot);
    const Texture* texture = SlotTexture(slot);
    if (!shadow || !atom || !texture) return false;
    int type = texture->GetTextureType();
    const bool d3d = IsDirect3D9;
    // Under Direct3D 9 a rectangle map takes the 2D path, with coordinates from 0 to 1 instead of
    // texels.
    if (d3d && type == Texture::TEXTURE_RECT) type = Texture::TEXTURE_2D;
    if (type != Texture::TEXTURE_2D && type != Texture::TEXTURE_RECT) return false;

    const int u = atom->GetSamplerIndex(this);
    const int c = atom->GetCoordUnit(this);
    const Image* image = texture->GetImage();
    // Without an image, or with an empty one, the size counts as 1, which keeps the divisions by w
    // and h below defined.
    const float w = image && image->GetWidth() > 0 ? float(image->GetWidth()) : 1.0f;
    const float h = image && image->GetHeight() > 0 ? float(image->GetHeight()) : 1.0f;
    // The texture unit does the comparison only if the renderer supports it and the light asks for
    // both filtering and its hardware form.
    const bool hardware =
        Renderer::SupportsFragmentShadows() && shadow->PCFilter && shadow->HardwareFilter;
    const char* compare = hardware ? "SHADOW" : "";
    // Four lookups are taken just when PCFilter is on and HardwareFilter is off. If the hardware
    // form is asked for but not supported, one lookup remains and is compared in instructions.
    const bool single = !shadow->PCFilter || shadow->HardwareFilter;
    // Points behind the light have a negative w, and dividing by it would mirror the map onto
    // them. Raising w to this limit instead throws their coordinates far outside the map: 0.3 /
    // -0.000001 is -300000. Points in front keep their w.
    const char* clamp = IsOpenGLVendor(RV_NVIDIA) ? "-0.000001" : "0.0";
    const Camera* camera = shadow->GetShadowCamera();
    // A light without a shadow camera is treated as perspective, so its coordinates are divided by
    // w.
    const bool perspective = !camera || camera->Perspective;
    const std::string coords = FormatText("fragment.texcoord[%d]", c);
    // Writes a single component of Shadow, so that four calls can gather four depths in one
    // register. The SHADOW prefix joins the target name, as in SHADOW2D.
    const auto tex = [&](const char* target, const char* component) {
        return FormatText("TEX Shadow.%s, TexColor, texture[%d], %s%s;\n", component, u, compare,
                          target);
    };
    // Expects the stored depth in Shadow.w and the point's depth in Shadow.z. A stored 0.6 against
    // a point at 0.5 gives 1, against 0.7 it gives 0. A point at 1.3 is first limited to 1, so it
    // stays lit where the map holds 1.
    const std::string compareLines =
        "MIN Shadow.z, Shadow.z, 1.0;\nSGE Shadow.w, Shadow.w, Shadow.z;\n";

    if (type == Texture::TEXTURE_2D) {
        const bool textureCompare = hardware || (d3d && shadow->PCFilter);
        // The coordinate is copied to Shadow first because an interpolated input cannot be
        // written, and the limit has to change its w.
        if (single && perspective && shadow->RemoveBackShadow) {
            text +=
                FormatText("MOV Shadow, %s;\nMAX Shadow.w, Shadow.w, %s;\n", coords.c_str(), clamp);
            // Without a comparison in the texture unit the division is written out instead of
            // using TXP, since the divided z is needed again afterwards. The lookup writes
            // Shadow.w alone and so leaves that z for the comparison.
            text += textureCompare
                        ? FormatText("TXP Shadow.w, Shadow, texture[%d], SHADOW2D;\n", u)
                        : FormatText(
                              "RCP Shadow.w, Shadow.w;\nMUL Shadow.xyz, Shadow, Shadow.w;\n"
                              "TEX Shadow.w, Shadow, texture[%d], 2D;\n",
                              u) +
                              compareLines;
        } else if (single && perspective) {
            text += textureCompare ? FormatText("TXP Shadow.w, %s, texture[%d], SHADOW2D;\n",
                                                coords.c_str(), u)
                                   : FormatText(
                                         "RCP Shadow.w, %s.w;\nMUL Shadow.xyz, %s, Shadow.w;\n"
                                         "TEX Shadow.w, Shadow, texture[%d], 2D;\n",
                                         coords.c_str(), coords.c_str(), u) +
                                         compareLines;
        } else if (single) {
            if (textureCompare) {
                text += FormatText(d3d ? "TXP Shadow.w, %s, texture[%d], SHADOW2D;\n"
                                       : "TEX Shadow.w, %s, texture[%d], SHADOW2D;\n",
                                   coords.c_str(), u);
            } else {
                // Nothing has been copied to Shadow on this path, so the point's depth is taken
                // from the coordinate itself when it is limited to 1.
                text += FormatText(
                    "TEX Shadow.w, %s, texture[%d], 2D;\nMIN Shadow.z, %s.z, 1.0;\n"
                    "SGE Shadow.w, Shadow.w, Shadow.z;\n",
                    coords.c_str(), u, coords.c_str());
            }
        } else {
            if (perspective) {
                // TexColor.w keeps 1 / w for the multiplication that follows; the lookups
                // themselves do not need it.
                text += shadow->RemoveBackShadow
                            ? FormatText("MAX TexColor.w, %s.w, %s;\nRCP TexColor.w, TexColor.w;\n",
                                         coords.c_str(), clamp)
                            : FormatText("RCP TexColor.w, %s.w;\n", coords.c_str());
            }
            // The first constant moves to the upper left of the four texels and holds the step in
            // x; the second holds the map size and the step in y. The zero in z leaves the depth
            // unchanged through the addition.
            const int p = AddFixedConstant(-0.5f / w, 0.5f / h, 0.0f, 1.0f / w);
            const int q = AddFixedConstant(w, h, 0.0f, -1.0f / h);
            text +=
                perspective
                    ? FormatText("MAD TexColor.xyz, %s, TexColor.w, program.local[%d];\n",
                                 coords.c_str(), p)
                    : FormatText("ADD TexColor.xyz, %s, program.local[%d];\n", coords.c_str(), p);
            // The point walks upper left, upper right, lower right, lower left, and ends at the
            // lower left, which the blend relies on. In a map 512 wide, x = 0.3 is texel position
            // 153.6; it ends at 153.1, so the right texel weighs 0.1. The last MUL writes xy only,
            // as z still holds the depth to compare.
            text += tex("2D", "z") +
                    FormatText("ADD TexColor.x, TexColor.x, program.local[%d].w;\n", p) +
                    tex("2D", "w") +
                    FormatText("ADD TexColor.y, TexColor.y, program.local[%d].w;\n", q) +
                    tex("2D", "y") +
                    FormatText("ADD TexColor.x, TexColor.x, -program.local[%d].w;\n", p) +
                    tex("2D", "x") +
                    FormatText("MUL TexColor.xy, TexColor, program.local[%d];\n", q) +
                    BlendFour(hardware);
        }
    } else if (!shadow->IsCubic() || shadow->ActualCubeSide <= 0) {
        // A cubic light without a known face side also comes here and is looked up as a flat map.
        if (single) {
            // Rectangle textures are addressed in texels, hence the scale by the map size. The
            // ones keep the depth and w, and scaling before the division by w gives the same
            // result as scaling after it.
            const int n = AddFixedConstant(w, h, 1.0f, 1.0f);
            text += FormatText("MUL Shadow, %s, program.local[%d];\n", coords.c_str(), n);
            if (perspective) {
                if (shadow->RemoveBackShadow)
                    text += FormatText("MAX Shadow.w, Shadow.w, %s;\n", clamp);
                text += hardware ? FormatText("TXP Shadow.w, Shadow, texture[%d], SHADOWRECT;\n", u)
                                 : FormatText(
                                       "RCP Shadow.w, Shadow.w;\nMUL Shadow.xyz, Shadow, "
                                       "Shadow.w;\nTEX Shadow.w, Shadow, texture[%d], RECT;\n",
                                       u) +
                                       compareLines;
            } else {
                text += hardware ? FormatText("TEX Shadow.w, Shadow, texture[%d], SHADOWRECT;\n", u)
                                 : FormatText("TEX Shadow.w, Shadow, texture[%d], RECT;\n", u) +
                                       compareLines;
            }
        } else {
            if (perspective) {
                text += shadow->RemoveBackShadow
                            ? FormatText("MAX TexColor.w, %s.w, %s;\nRCP TexColor.w, TexColor.w;\n",
                                         coords.c_str(), clamp)
                            : FormatText("RCP TexColor.w, %s.w;\n", coords.c_str());
                text += FormatText("MUL TexColor.xyz, %s, TexColor.w;\n", coords.c_str());
            } else {
                text += FormatText("MOV TexColor, %s;\n", coords.c_str());
            }
            // The shrunk step is the same size in both directions but has its slack on different
            // sides. For a width of 1024 the slack is 0.01536: the left lookup lies at x - 0.48464
            // and the right one at x + 0.5, so they are 0.98464 apart.
            const int p = AddFixedConstant(w, h, TEXEL_SHRINK * h - 1.0f, 1.0f - TEXEL_SHRINK * w);
            const int q = AddFixedConstant(TEXEL_SHRINK * w - 0.5f, 0.5f, -TEXEL_SHRINK * h,
                                           -TEXEL_SHRINK * w);
            // The x step is added and later taken back, and the last ADD removes the slack in x
            // and y. Both then stand at exactly the texel position less one half, whose fraction
            // is the blend weight. Changing one constant without the others shifts these weights.
            text += FormatText("MAD TexColor.xy, TexColor, program.local[%d], program.local[%d];\n",
                               p, q) +
                    tex("RECT", "z") +
                    FormatText("ADD TexColor.x, TexColor, program.local[%d].w;\n", p) +
                    tex("RECT", "w") +
                    FormatText("ADD TexColor.y, TexColor, program.local[%d].z;\n", p) +
                    tex("RECT", "y") +
                    FormatText("ADD TexColor.x, TexColor, -program.local[%d].w;\n", p) +
                    tex("RECT", "x") +
                    FormatText("ADD TexColor.xy, TexColor, program.local[%d].wzyx;\n", q) +
                    BlendFour(hardware);
        }
    } else {
        // Six faces of side N in an atlas three faces wide and two high.
        const int side = shadow->ActualCubeSide;
        const float n = float(side);
        // The selector is a cube texture looked up with the same direction as the shadow map.
        // Without an atom in its slot, unit 0 is used.
        const TextureAtom* selector = GetTextureAtom(FaceSelectorSlot);
        const int selectorUnit = selector ? selector->GetSamplerIndex(this) : 0;
        // The key must match the name used in the instructions below. The first three values are
        // the column centres 1/6, 1/2 and 5/6 of the atlas; y and w together give the row centres.
        ProgramParameters["ShadowCubeParams"] = "0.1666666666,0.5,0.8333333333,0.25";
        // A selector texel (1, 0.5, 0.5) becomes the axis (1, 0, 0). The product with the
        // coordinate is the distance along that axis, whose reciprocal scales the two other
        // coordinates into the face and stays in TexColor.z for the depth. The axis also picks the
        // column, here 1/6; its sign is dropped by ABS. The row comes from the selector's alpha: 0
        // gives 0.25, 1 gives 0.75.
        text += FormatText(
            "TEX Shadow, %s, texture[%d], CUBE;\n"
            "MAD Shadow.xyz, Shadow, 2.0, -1.0;\n"
            "FLR Shadow.xyz, Shadow;\n"
            "DP3 TexColor.z, %s, Shadow;\n"
            "RCP TexColor.z, TexColor.z;\n"
            "DP3 TexColor.w, Shadow, ShadowCubeParams;\n"
            "MUL Shadow.xyz, Shadow, TexColor.z;\n"
            "MUL TexColor.xy, %s, Shadow.z;\n"
            "MAD TexColor.xy, %s.wzyx, Shadow.y, TexColor;\n"
            "MAD TexColor.xy, %s.yzxw, Shadow.x, TexColor;\n"
            "ABS Shadow.x, TexColor.w;\n"
            "MAD Shadow.y, Shadow.w, ShadowCubeParams.y, ShadowCubeParams.w;\n",
            coords.c_str(), selectorUnit, coords.c_str(), coords.c_str(), coords.c_str(),
            coords.c_str());
        float g = 0.0f;
        float hBias = 0.0f;
        const int vendor = OwnerRenderer ? OwnerRenderer->GetVendor() : RV_UNKNOWN;
        // The vendor counts under OpenGL alone. Other APIs pass RV_UNKNOWN, which leaves just the
        // half texel of percentage-closer filtering on an unfiltered map.
        CubeAtlasBias(texture->GetFilterType() != Texture::NEAREST, shadow->PCFilter,
                      Renderer::GetCurrentAPI() == RA_OPENGL ? vendor : RV_UNKNOWN,
                      PerPixelHalfPrecision, side, g, hBias);
        // Coordinates from -1 to 1 within a face are scaled by half a face, 1/6 by 1/4 of the
        // atlas, and moved to the face's centre in Shadow.xy. Only xy is written, so the
        // reciprocal distance in z survives.
        const int p = AddFixedConstant(g + 0.16666667f, hBias + 0.25f, 0.0f, 0.0f);
        text += FormatText("MAD TexColor.xy, TexColor, program.local[%d], Shadow;\n", p);
        // Two registers in a row are asked for, since q + 1 is read as well. They scale and offset
        // xyz together, so the reciprocal distance becomes the depth to compare in the same step
        // as the position. With four lookups their w components are the steps in x and y.
        const int q = AddRendererConstant(GC_SHADOW_ATLAS_FIRST + light, 2);
        text += FormatText("MAD TexColor.xyz, TexColor, program.local[%d], program.local[%d];\n", q,
                           q + 1);
        if (single) {
            text += tex("RECT", "w");
            if (!hardware)
                text += "MIN TexColor.z, TexColor.z, 1.0;\nSGE Shadow.w, Shadow.w, TexColor.z;\n";
        } else {
            // The slack is reckoned from the whole atlas, 3 n by 2 n, and not from one face. The
            // lookups follow the same walk as on a flat rectangle map and end at the lower left.
            const int t = AddFixedConstant(TEXEL_SHRINK * 3.0f * n - 0.5f, 0.5f,
                                           -TEXEL_SHRINK * 2.0f * n, -TEXEL_SHRINK * 3.0f * n);
            text += FormatText("ADD TexColor.xy, TexColor, program.local[%d];\n", t) +
                    tex("RECT", "z") +
                    FormatText("ADD TexColor.x, TexColor, program.local[%d].w;\n", q) +
                    tex("RECT", "w") +
                    FormatText("ADD TexColor.y, TexColor, program.local[%d].w;\n", q + 1) +
                    tex("RECT", "y") +
                    FormatText("ADD TexColor.x, TexColor, -program.local[%d].w;\n", q) +
                    tex("RECT", "x") +
                    FormatText("ADD TexColor.xy, TexColor, program.local[%d].wzyx;\n", t) +
                    BlendFour(hardware);
        }
    }
    // This failure comes after the instructions have been appended, so a false return does not
    // mean that the text is unchanged.
    if (atom->BlendMode == TextureAtom::BM_REPLACE) return false;
    // The replacement runs over the whole text, earlier lights included. That does no harm,
    // because a marked name such as Shadow.wX, no longer matches the pattern.
    if (d3d) {
        // Markers of the depth lookups for the shader translation.
        ReplaceAll(text, "TEX Shadow.w,", "TEX Shadow.wX,");
        ReplaceAll(text, "TEX Shadow.z,", "TEX Shadow.zX,");
        ReplaceAll(text, "TEX Shadow.y,", "TEX Shadow.yX,");
    }
    return true;
}

// ---- Projected textures ---------------------------------------------------------------------

bool CoreEffect::EmitProjectedTextureLookup(std::string& text, int slot, int light,
                                            bool& hasAlpha) {
    const LightingAtom* lighting = GetLightingAtom(light);
    const TextureAtom* atom = GetTextureAtom(slot);
    // Set before the checks, so the caller gets an answer even when the lookup fails.
    hasAlpha = SlotHasAlpha(slot);
    if (!lighting || !atom) return false;
    int type = SlotTextureType(slot);
    if (IsDirect3D9 && type == Texture::TEXTURE_RECT) type = Texture::TEXTURE_2D;
    const int u = atom->GetSamplerIndex(this);
    const int c = atom->GetCoordUnit(this);
    const Camera* camera = lighting->GetProjectionCamera();
    const bool perspective = !camera || camera->Perspective;
    // Without alpha the lookup writes xyz alone, and TexColor.w may still hold a coordinate. It
    // may be read as a mask only when hasAlpha is true.
    const char* target = hasAlpha ? "TexColor" : "TexColor.xyz";
    const char* clamp = IsOpenGLVendor(RV_NVIDIA) ? "MAX TexColor.w, TexColor.w, -0.000001;\n"
                                                  : "MAX TexColor.w, TexColor.w, 0.0;\n";
    if (type == Texture::TEXTURE_2D) {
        if (!perspective) {
            text += FormatText("TEX %s, fragment.texcoord[%d], texture[%d], 2D;\n", target, c, u);
        } else if (!lighting->RemoveBackProjection) {
            text += FormatText("TXP %s, fragment.texcoord[%d], texture[%d], 2D;\n", target, c, u);
        } else {
            // The copy is needed because w has to be limited before the projective lookup, and the
            // interpolated coordinate cannot be written.
            text += FormatText("MOV TexColor, fragment.texcoord[%d];\n", c) + clamp +
                    FormatText("TXP %s, TexColor, texture[%d], 2D;\n", target, u);
        }
    } else if (type == Texture::TEXTURE_RECT) {
        // Rectangle textures take texel coordinates, so the coordinate is scaled by the size
        // constant before the lookup, and in the perspective case before the division by w.
        const int n = AddTextureSizeConstant(slot, u);
        text += FormatText("MUL TexColor, fragment.texcoord[%d], program.local[%d];\n", c, n);
        if (perspective) {
            if (lighting->RemoveBackProjection) text += clamp;
            text += FormatText("TXP %s, TexColor, texture[%d], RECT;\n", target, u);
        } else {
            text += FormatText("TEX %s, TexColor, texture[%d], RECT;\n", target, u);
        }
    } else if (type == Texture::TEXTURE_CUBE) {
        // A cube map is looked up by direction, so there is neither a division by w nor a back
        // projection to remove.
        text += FormatText("TEX %s, fragment.texcoord[%d], texture[%d], CUBE;\n", target, c, u);
    } else {
        return false;
    }
    return atom->BlendMode != TextureAtom::BM_REPLACE;
}

// ---- Light accumulation ---------------------------------------------------------------------

// One kept light as the accumulation writes it: which terms it lights, and the masks
// (shadow test, projected texture) already in the temporaries.
struct CoreEffect::LightTerms {
    int index = 0;
    const Light* light = nullptr;
    bool perVertex = false;
    bool shadow = false;
    bool projector = false;
    bool projectedAlpha = false;
    // Shadow.w, or Shadow.z once a save-diffuse share is mixed in.
    std::string shadowFactor = "Shadow.w";
    bool diffuseOn = false;
    bool specularOn = false;
    // The specular term is masked by the facing of the diffuse dot.
    bool mask = false;
    int32_t shininessSource = AlterMaterialAtom::AS_NONE;

    // The specular exponent, with an altered shininess 2 c c + 0.5 times the material's.
    std::string Exponent(const char* scratch, const char* target) const {
        // The target holds the clamped dot and is raised to the power in place.
        if (shininessSource == AlterMaterialAtom::AS_NONE) {
            return FormatText("POW %s, %s, state.material.shininess.x;\n", target, target);
        }
        // A channel value of 1 gives 2.5 times the material's shininess, 0.5 gives 1.0 times and 0
        // gives 0.5 times. The scratch register is overwritten, so a caller that keeps its facing
        // mask there must have applied the mask before.
        const char c = ChannelLetter(shininessSource);
        return FormatText(
            "MUL %s, AlterMaterial.%c, AlterMaterial.%c;\nMAD %s, %s, 2.0, 0.5;\n"
            "MUL %s, %s, state.material.shininess.x;\nPOW %s, %s, %s;\n",
            scratch, c, c, scratch, scratch, scratch, scratch, target, target, scratch);
    }
    std::string DiffuseProduct(const char* term) const {
        // With a projected texture its colour is multiplied by the term in place, so TexColor.xyz
        // is used up afterwards. TexColor.w stays intact for the specular term.
        if (!projector) {
            return FormatText("MAD OutColor.xyz, %s, state.lightprod[%d].diffuse, OutColor;\n",
                              term, index);
        }
        return FormatText(
            "MUL TexColor.xyz, TexColor, %s;\n"
            "MAD OutColor.xyz, TexColor, state.lightprod[%d].diffuse, OutColor;\n",
            term, index);
    }
};

bool CoreEffect::EmitLighting(std::string& text, bool perPixel) {
    // MOV sets all of OutColor here, so this path does not depend on what the register held
    // before.
    if (int(OmittedLights.size()) >= GetLightQuantity()) {
        // No light reaches the surface, but its own emission still shows.
        text += "MOV OutColor, state.lightmodel.scenecolor;\n";
        return true;
    }
    const MaterialState& material = EffectiveMaterial();
    const AlterMaterialAtom* alter = AlterMaterialUsed ? GetAlterMaterialAtom() : nullptr;
    const int32_t specularSource = alter && AltersSpecular
                                       ? alter->AlterSource[AlterMaterialAtom::AT_SPECULAR]
                                       : AlterMaterialAtom::AS_NONE;
    const int32_t shininessSource = alter && AltersShininess
                                        ? alter->AlterSource[AlterMaterialAtom::AT_SHININESS]
                                        : AlterMaterialAtom::AS_NONE;

    // Throughout the loop OutColor.w serves as the constant zero for the clamps and comparisons.
    // It has to be 0 on entry, and the terms of the lights write OutColor.xyz only to keep it so.
    for (int i = 0; i < GetLightQuantity(); ++i) {
        if (OmittedLights.count(i)) continue;
        LightTerms terms;
        terms.index = i;
        // The atom and its Light must exist for each light that is not omitted, as both are used
        // without a test.
        terms.light = GetLightingAtom(i)->GetLight();
        terms.perVertex = !perPixel;
        terms.shininessSource = shininessSource;
        // The masks come first because the terms below read them from Shadow and TexColor. A
        // failed lookup ends the whole emission, leaving a partly written text.
        if (!EmitLightMasks(text, terms)) return false;

        const Light& light = *terms.light;
        const bool ambientOn = Lit(material.Ambient, light.GetEffectiveAmbient());
        terms.diffuseOn = Lit(material.Diffuse, light.GetEffectiveDiffuse());
        terms.specularOn = Lit(material.Specular, light.GetEffectiveSpecular());
        terms.mask = SpecularClamp && terms.specularOn;
        // A light with neither diffuse nor specular effect is handled as ambient, which spares the
        // light vector, the cone and the attenuation.
        int type = light.Type;
        if (!terms.diffuseOn && !terms.specularOn) type = Light::LT_AMBIENT;
        // The ambient term is added in full: neither the shadow, the projected texture, the spot
        // cone nor the distance scales it.
        if (ambientOn)
            text += FormatText("ADD OutColor.xyz, state.lightprod[%d].ambient, OutColor;\n", i);

        if (type == Light::LT_DIRECTIONAL) {
            EmitDirectionalLight(text, terms);
        } else if (type == Light::LT_POINT || type == Light::LT_SPOT) {
            EmitPositionalLight(text, terms, type == Light::LT_SPOT);
        }
        if (terms.specularOn && type != Light::LT_AMBIENT &&
            specularSource != AlterMaterialAtom::AS_NONE)
            text += FormatText("MUL OutColor2.xyz, OutColor2, AlterMaterial%s;\n",
                               ChannelSuffix(specularSource));
    }
    // This must stay last: it writes OutColor.w too, which ends its use as zero and brings in the
    // alpha of the scene colour.
    text += "ADD OutColor, state.lightmodel.scenecolor, OutColor;\n";
    return true;
}

// The shadow test and projected texture of a light (per pixel, with their slots bound),
// with the save-diffuse share mixed into them.
bool CoreEffect::EmitLightMasks(std::string& text, LightTerms& terms) {
    const int i = terms.index;
    const LightingAtom* atom = GetLightingAtom(i);
    // Gives -1 for a light that has no slot or whose slot is unbound, and for every light in the
    // vertex program, so the masks stay off there.
    const auto boundSlot = [&](const std::map<int32_t, int32_t>& slots) {
        const auto found = slots.find(i);
        if (terms.perVertex || found == slots.end() || UnboundSlots.count(found->second)) return -1;
        return int(found->second);
    };
    const int shadowSlot = boundSlot(ShadowSlots);
    const int projectorSlot = boundSlot(ProjectorSlots);
    terms.shadow = shadowSlot >= 0;
    terms.projector = projectorSlot >= 0;
    // The shadow lookup must come before the projected texture, as it uses TexColor for its
    // coordinates and would overwrite the texture's colour. The texture lookup in turn leaves
    // Shadow alone.
    if (terms.shadow && !EmitShadowLookup(text, shadowSlot, i)) return false;
    if (terms.projector &&
        !EmitProjectedTextureLookup(text, projectorSlot, i, terms.projectedAlpha))
        return false;

    const float save = atom->SaveDiffuse;
    const bool projectedAlpha = terms.projector && terms.projectedAlpha;
    // The constant is added only if a mask exists to be mixed. Its w scales the mask and its z is
    // added: with z = 0.25 and w = 0.75, for example, a fully shadowed pixel keeps 0.25 of the
    // diffuse light and a lit one gets 1.
    int n = -1;
    if (save > 0.0f && (terms.shadow || projectedAlpha))
        n = AddRendererConstant(GC_SAVE_DIFFUSE_FIRST + i);
    if (projectedAlpha) {
        if (terms.shadow) {
            // The alpha joins the shadow factor, so both masks reach the diffuse and specular
            // terms through Shadow. That is why the specular code applies TexColor.w only without
            // a shadow.
            text += "MUL Shadow.w, Shadow.w, TexColor.w;\n";
        } else if (save > 0.0f) {
            // OutColor2.w is free as scratch here, since the specular sum uses xyz. The mixed mask
            // goes into the colour while TexColor.w keeps the plain alpha for the specular term.
            text += FormatText(
                "MAD OutColor2.w, TexColor.w, program.local[%d].w, program.local[%d].z;\n"
                "MUL TexColor.xyz, TexColor, OutColor2.w;\n",
                n, n);
        } else {
            text += "MUL TexColor.xyz, TexColor, TexColor.w;\n";
        }
    }
    if (terms.shadow && save > 0.0f) {
        // The mixed factor goes to Shadow.z, which is free once the lookup is done. Shadow.w keeps
        // the unmixed mask, so the saved share brightens the diffuse term but no highlight in
        // shadow.
        text +=
            FormatText("MAD Shadow.z, Shadow.w, program.local[%d].w, program.local[%d].z;\n", n, n);
        terms.shadowFactor = "Shadow.z";
    }
    return true;
}

void CoreEffect::EmitDirectionalLight(std::string& text, const LightTerms& terms) {
    const int i = terms.index;
    const bool perVertex = terms.perVertex;
    // With the mask on, the diffuse dot is needed even if the diffuse term is black, because the
    // mask is its sign.
    if (terms.diffuseOn || terms.mask) {
        // The mask needs the signed dot: a saturated one would be at least 0 everywhere and pass
        // the test on back faces too. The vertex program language has no _SAT form, so that case
        // is clamped by MAX below.
        text += FormatText(perVertex || terms.mask
                               ? "DP3 OutColor2.w, state.light[%d].position, EyeNormal;\n"
                               : "DP3_SAT OutColor2.w, state.light[%d].position, EyeNormal;\n",
                           i);
        if (terms.mask) {
            // EyeNormal.w becomes 1 for a dot of 0 or more, else 0, and multiplying by it also
            // clamps a negative dot to 0. The normal itself, in xyz, is left for the later lights.
            text +=
                "SGE EyeNormal.w, OutColor2.w, OutColor.w;\n"
                "MUL OutColor2.w, OutColor2.w, EyeNormal.w;\n";
        } else if (perVertex) {
            text += "MAX OutColor2.w, OutColor2.w, OutColor.w;\n";
        }
        if (terms.diffuseOn) {
            if (terms.shadow) text += "MUL OutColor2.w, OutColor2.w, " + terms.shadowFactor + ";\n";
            text += terms.DiffuseProduct("OutColor2.w");
        }
    }
    if (terms.specularOn) {
        // For a directional light the position in the light state is its direction, so no light
        // vector has to be built. The dot takes the reflection vector, and OutColor2.w can be
        // reused because the diffuse term is already added.
        text += FormatText(perVertex
                               ? "DP3 OutColor2.w, state.light[%d].position, EyeReflection;\n"
                               : "DP3_SAT OutColor2.w, state.light[%d].position, EyeReflection;\n",
                           i);
        if (perVertex) text += "MAX OutColor2.w, OutColor2.w, OutColor.w;\n";
        // The mask must be applied before the exponent, which may use EyeNormal.w as scratch. It
        // was written above, since SpecularClamp with a specular term turns the mask on.
        if (SpecularClamp) text += "MUL OutColor2.w, OutColor2.w, EyeNormal.w;\n";
        text += terms.Exponent("EyeNormal.w", "OutColor2.w");
        if (terms.shadow) {
            // The plain mask is used here and not the factor with the saved diffuse share.
            text += "MUL OutColor2.w, OutColor2.w, Shadow.w;\n";
        } else if (terms.projector && terms.projectedAlpha) {
            text += "MUL OutColor2.w, OutColor2.w, TexColor.w;\n";
        }
        text += FormatText(
            "MAD OutColor2.xyz, OutColor2.w, state.lightprod[%d].specular, OutColor2;\n", i);
    }
}

// A point or spot light: the light vector, the spot cone, the attenuation, then the terms
// scaled by them.
void CoreEffect::EmitPositionalLight(std::string& text, const LightTerms& terms, bool spot) {
    const int i = terms.index;
    const Light& light = *terms.light;
    const bool perVertex = terms.perVertex;
    // Exponents of 0 and 1 add no power to the program.
    const bool exponentOn =
        spot && IsPartialTarget() && light.Exponent > 0.0f && light.Exponent != 1.0f;
    const bool softEdge = spot && light.SoftRange > 0.0f;
    const bool hardCut = spot && perVertex && IsOpenGLVendor(RV_ATI);
    // The cone constant is added only for a soft edge or the hard cut; -1 tells EmitSpotCone to
    // compare with the cosine in the light state.
    const int cone = softEdge || hardCut ? AddRendererConstant(GC_SPOT_CONE_FIRST + i) : -1;
    // Leaves the vector to the light in EyeLight and the distance terms in Distance and Distance2,
    // from which the attenuation is built.
    text += MakeLightVector(i, "EyePosition", "EyeLight", true);
    if (spot) EmitSpotCone(text, terms, exponentOn, cone);
    bool attenuated = false;
    if (light.Linear + light.Quadratic > 0.0f) {
        // DST makes (1, d, d * d, 1 / d) from the two distance registers, and the dot product with
        // the factors gives the divisor. Factors of 1, 0.1 and 0.01 at distance 10 add up to 3, so
        // the light is scaled by 1/3. Distance2.z, which already holds the cone, is not read or
        // written here.
        text += FormatText(
            "DST Distance, Distance, Distance2;\n"
            "DP3 Distance2.x, Distance, state.light[%d].attenuation;\n"
            "RCP Distance2.x, Distance2.x;\n",
            i);
        // From here Distance2.x holds the scale, into which the cone and its power are multiplied
        // below.
        attenuated = true;
    } else if (light.Constant != 0.0f && light.Constant != 1.0f) {
        // With a constant factor alone the distance does not matter. A factor of 1 would change
        // nothing and 0 cannot be divided by, so both emit no attenuation.
        text += FormatText("RCP Distance2.x, state.light[%d].attenuation.x;\n", i);
        attenuated = true;
    }
    if (attenuated) {
        // The spot power must be taken from EyeLight.w at this point, before the diffuse or
        // specular dot overwrites that component.
        if (exponentOn) text += "MUL Distance2.x, Distance2.x, EyeLight.w;\n";
        if (spot) text += "MUL Distance2.x, Distance2.x, Distance2.z;\n";
    } else if (exponentOn) {
        text += "MUL Distance2.z, Distance2.z, EyeLight.w;\n";
    }
    // All scales have been gathered in one component by now, so a term needs a single
    // multiplication. A point light without attenuation has no factor.
    const char* factor = attenuated ? "Distance2.x" : (spot ? "Distance2.z" : nullptr);
    if (terms.diffuseOn || terms.mask) {
        text += perVertex || terms.mask ? "DP3 EyeLight.w, EyeLight, EyeNormal;\n"
                                        : "DP3_SAT EyeLight.w, EyeLight, EyeNormal;\n";
        if (terms.mask) {
            // The facing mask goes into Distance.x, which is free once the attenuation has been
            // worked out. The dot is not saturated in this case, as its sign is needed.
            text +=
                "SGE Distance.x, EyeLight.w, OutColor.w;\n"
                "MUL EyeLight.w, EyeLight.w, Distance.x;\n";
        } else if (perVertex) {
            text += "MAX EyeLight.w, EyeLight.w, OutColor.w;\n";
        }
        if (terms.diffuseOn) {
            if (factor) text += FormatText("MUL EyeLight.w, EyeLight.w, %s;\n", factor);
            // The factor may be Shadow.z, with the saved share mixed in; the specular term below
            // uses the plain Shadow.w.
            if (terms.shadow) text += "MUL EyeLight.w, EyeLight.w, " + terms.shadowFactor + ";\n";
            text += terms.DiffuseProduct("EyeLight.w");
        }
    }
    if (terms.specularOn) {
        text += perVertex ? "DP3 EyeLight.w, EyeLight, EyeReflection;\n"
                          : "DP3_SAT EyeLight.w, EyeLight, EyeReflection;\n";
        // Per vertex the dot is clamped before its power in every case.
        if (perVertex) text += "MAX EyeLight.w, EyeLight.w, OutColor.w;\n";
        // The mask is applied before the exponent, which may overwrite Distance.x as its scratch.
        if (SpecularClamp) text += "MUL EyeLight.w, EyeLight.w, Distance.x;\n";
        text += terms.Exponent("Distance.x", "EyeLight.w");
        // The attenuation and cone are applied after the power; before it they would be raised to
        // the shininess as well.
        if (factor) text += FormatText("MUL EyeLight.w, EyeLight.w, %s;\n", factor);
        if (terms.shadow) {
            text += "MUL EyeLight.w, EyeLight.w, Shadow.w;\n";
        } else if (terms.projector && terms.projectedAlpha) {
            text += "MUL EyeLight.w, EyeLight.w, TexColor.w;\n";
        }
        text += FormatText(
            "MAD OutColor2.xyz, EyeLight.w, state.lightprod[%d].specular, OutColor2;\n", i);
    }
}

// The spot cone into Distance2.z (and the spot exponent's power into EyeLight.w): a soft
// edge or a hard cut through the cone constant q (-1 without one), else the cut at the
// cone's cosine.
void CoreEffect::EmitSpotCone(std::string& text, const LightTerms& terms, bool exponentOn, int q) {
    const int i = terms.index;
    const Light& light = *terms.light;
    const bool perVertex = terms.perVertex;
    const bool softEdge = light.SoftRange > 0.0f;
    // The caller passes a constant without a soft edge only for the hard cut, so q alone tells the
    // two cases apart.
    const bool hardCut = !softEdge && q >= 0;
    // EyeLight points towards the light, so the spot direction is negated to give the cosine of
    // the angle from the cone's axis: 1 on the axis, smaller further out.
    text += FormatText("DP3 Distance2.z, -state.light[%d].spot.direction, EyeLight;\n", i);
    // Folding the sign lets the cone opposite the spot direction shine as well.
    if (light.DoubleSpot) text += "ABS Distance2.z, Distance2.z;\n";
    if (exponentOn) {
        // A power of a negative base is undefined, so the cosine is raised to 0 first. A double
        // spot has no negative cosine left at this point.
        if (!light.DoubleSpot && IsOpenGLVendor(RV_NVIDIA))
            text += "MAX Distance2.z, Distance2.z, OutColor.w;\n";
        // The power is taken before the edge, because the steps below replace the cosine in
        // Distance2.z by the cone's factor.
        text += FormatText("POW EyeLight.w, Distance2.z, state.light[%d].attenuation.w;\n", i);
    }
    if (softEdge) {
        // The edge is a linear ramp over the cosine. With x = -0.8 and y = 10, for example, a
        // cosine of 0.85 gives 0.5, while 0.75 gives -0.5 and is clamped to 0.
        text += FormatText("ADD Distance2.z, Distance2.z, program.local[%d].x;\n", q);
        // The vertex program has no saturating form, so the ramp is limited by MIN against the
        // constant's z and by MAX against the zero in OutColor.w.
        text += perVertex
                    ? FormatText(
                          "MUL Distance2.z, Distance2.z, program.local[%d].y;\n"
                          "MIN Distance2.z, Distance2.z, program.local[%d].z;\n"
                          "MAX Distance2.z, Distance2.z, OutColor.w;\n",
                          q, q)
                    : FormatText("MUL_SAT Distance2.z, Distance2.z, program.local[%d].y;\n", q);
    } else if (hardCut) {
        text += FormatText("SGE Distance2.z, Distance2.z, program.local[%d].w;\n", q);
    } else {
        // The w of the spot direction in the light state is the cosine of the cutoff angle. A
        // point exactly on the edge still counts as inside.
        text += FormatText("SGE Distance2.z, Distance2.z, state.light[%d].spot.direction.w;\n", i);
    }
}

}  // namespace QOR
