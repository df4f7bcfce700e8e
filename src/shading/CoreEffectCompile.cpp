// CoreEffect::Compile: the program generator. It collects the enabled atoms of the geometry
// (downgrading or dropping what the acceleration level cannot draw), installs the programs of
// a default atom, or analyses which lights and texture slots can change the result, keeps the
// texture slots within the pixel program's image budget, gives every texture its coordinate
// set, vertex-buffer channel and texture-matrix slot, binds the catalog textures with the
// atoms' sampler settings, writes the program texts and names the effect.
#include <cstdio>
#include <cstring>

#include "graphics/AlphaState.h"
#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/MaterialState.h"
#include "graphics/PixelShader.h"
#include "graphics/Texture.h"
#include "graphics/TextureCatalog.h"
#include "renderer/Renderer.h"
#include "scene/Geometry.h"
#include "scene/Triangles.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CoreEffect.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/DefaultAtom.h"
#include "shading/LightingAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/RenderingCaps.h"
#include "shading/ShadowLightingAtom.h"
#include "system/System.h"

namespace QOR {

namespace {

// The test is exact, so a channel of 0.001 already counts as lit. Lights and textures are dropped
// on the strength of this answer, and a tolerance here would remove faint but visible
// contributions.
bool IsBlack(const ColorRGB& c) { return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f; }

ColorRGB Product(const ColorRGB& a, const ColorRGB& b) {
    return ColorRGB(a.r * b.r, a.g * b.g, a.b * b.b);
}

// This compares bytes, not values: a matrix holding -0.0 where the identity has 0.0 counts as
// different. Such a matrix then merely takes a coordinate set and a matrix slot it could have done
// without; the picture does not change.
bool IsIdentity(const Matrix4f& m) {
    return std::memcmp(m.Data(), Matrix4f::IDENTITY.Data(), 16 * sizeof(float)) == 0;
}

// Only the upper end is limited: with a limit of 4, 7 becomes 3 and 2 stays 2, while a negative
// value passes through. Callers must sort out negative units beforehand.
int Clamp(int value, int limit) { return value < limit ? value : limit - 1; }

bool IsCubicEnvironment(const ShadingAtom* atom) {
    return DynamicCast<CubicReflectionAtom>(atom) || DynamicCast<CubicRefractionAtom>(atom);
}

// Whether a light lights the material diffusely, specularly and ambiently: both colours of
// a term not black (an ambient light lights neither diffusely nor specularly).
struct LightParts {
    bool diffuse = false;
    bool specular = false;
    bool ambient = false;
};

bool BothLit(const ColorRGB& a, const ColorRGB& b) { return !IsBlack(a) && !IsBlack(b); }

LightParts PartsOf(const Light& light, const MaterialState& material) {
    LightParts parts;
    const bool directed = light.Type != Light::LT_AMBIENT;
    parts.diffuse = directed && BothLit(material.Diffuse, light.GetEffectiveDiffuse());
    parts.specular = directed && BothLit(material.Specular, light.GetEffectiveSpecular());
    parts.ambient = BothLit(material.Ambient, light.GetEffectiveAmbient());
    return parts;
}

// The light adds nothing: the sum of its products with the material is black.
bool AddsNothing(const Light& light, const MaterialState& material) {
    // The products are taken channel by channel, which is stricter than BothLit. A red material
    // (1,0,0) under a green light (0,1,0) passes BothLit, since neither colour is black, yet its
    // product is (0,0,0) and the light can be omitted.
    ColorRGB sum = Product(material.Diffuse, light.GetEffectiveDiffuse());
    const ColorRGB specular = Product(material.Specular, light.GetEffectiveSpecular());
    const ColorRGB ambient = Product(material.Ambient, light.GetEffectiveAmbient());
    sum = ColorRGB(sum.r + specular.r + ambient.r, sum.g + specular.g + ambient.g,
                   sum.b + specular.b + ambient.b);
    return IsBlack(sum);
}

}  // namespace

int CoreEffect::FirstFreeSlot(std::set<int32_t>& used, int limit) {
    for (int slot = 0; slot < limit; ++slot) {
        // The insertion is both the test and the reservation, because second is true only when the
        // value was not in the set yet. With used = {0, 2} and a limit of 4 the call returns 1 and
        // leaves {0, 1, 2}, so the next call returns 3.
        if (used.insert(slot).second) return slot;
    }
    return -1;
}

const MaterialState& CoreEffect::EffectiveMaterial() const {
    if (Material) return *Material;
    // One constant default is shared by the effects that have no material, so the returned
    // reference stays valid after the call. It must not be replaced by a local object.
    static const MaterialState defaults;
    return defaults;
}

bool CoreEffect::IsPartialTarget() const { return IsProfileAtLeastPartial(); }

bool CoreEffect::IsOpenGLVendor(int vendor) const {
    return Renderer::GetCurrentAPI() == RA_OPENGL && OwnerRenderer &&
           OwnerRenderer->GetVendor() == vendor;
}

bool CoreEffect::UsesDispersion() const {
    // HasTangents is decided by SetBumpFlags and cleared by ResetAnalysis, so the answer means
    // something only after AnalyzeAtoms has run for the current atoms. An index of refraction of
    // exactly 1 bends nothing and therefore disperses nothing.
    return HasTangents && Material && Material->Refraction != 1.0f && Material->Dispersion > 0.0f;
}

// ---- Compile --------------------------------------------------------------------------------

bool CoreEffect::Compile(Renderer* renderer) {
    // CompileOnce sets Configured, so the owner is adopted while the effect is still unconfigured
    // and a later call with another renderer keeps the first one. The limits on images and
    // coordinate sets are read from this owner.
    if (!Configured) OwnerRenderer = renderer;
    // The programs are written in the form of the API that compiles them, whichever API was
    // current when the effect was made: the text snippets follow the drawing renderer, and a
    // Direct3D 9 form compiled by OpenGL is refused and falls back to per-vertex lighting.
    if (renderer) IsDirect3D9 = renderer->GetApiKind() == RA_D3D;
    if (CompileOnce(renderer)) return true;
    // A per-pixel pair that cannot be generated falls back to per-vertex lighting at once.
    if (PerPixel && HasGeometry && m_geometry) {
        System::LogFunction(
            "### CoreEffect %s: the per-pixel programs cannot be generated; "
            "compiling per vertex\n",
            m_geometry->GetName().c_str());
        PerPixel = false;
        // The lock has to be set together with PerPixel. The second CompileOnce collects the atoms
        // anew, and without the lock CollectAtoms would copy the geometry's CorePerPixel over the
        // false just stored and run into the same failure again.
        PerPixelLocked = true;
        if (CompileOnce(renderer)) return true;
    }
    // Nothing can be generated: the effect is named, so that it is not compiled again until
    // its atoms or states change, and not valid, so that the checker stands in for it.
    System::LogFunction("### CoreEffect %s: the programs cannot be generated; drawn as invalid\n",
                        m_geometry ? m_geometry->GetName().c_str() : GetName().c_str());
    Valid = false;
    RetryPending = false;
    SetName(MakeCompiledName());
    return false;
}

std::string CoreEffect::MakeCompiledName() const {
    // A geometry called Hull with ID 42 gives "CoreFX_Hull_42". The ID keeps geometries that share
    // a name apart, and snprintf cuts a name that is too long instead of writing past the buffer.
    char name[512];
    if (m_geometry) {
        std::snprintf(name, sizeof name, "CoreFX_%s_%d", m_geometry->GetName().c_str(),
                      int(m_geometry->GetID()));
    } else {
        std::snprintf(name, sizeof name, "CoreFX_UBER_%d", int(GetID()));
    }
    return name;
}

// Runs one attempt in the current lighting mode. False comes only from the coordinate assignment
// or the text stages, and in both cases before the effect is named, which leaves Compile free to
// try again per vertex. Without a geometry nothing is collected and the atoms already in the list
// are used.
bool CoreEffect::CompileOnce(Renderer* renderer) {
    const bool partial = IsProfileAtLeastPartial();
    const bool full = IsProfileAtLeastFull();
    if (m_geometry) CollectAtoms(renderer);

    PixelShader* pixel = GetPShader(0);
    if (pixel) pixel->SetTextureQuantity(int(TextureIndices.size()));
    Configured = true;
    if (Atoms.empty()) {
        // Nothing to generate: the renderer draws the neutral pair instead. The effect of a
        // geometry is named all the same, so that it is not compiled again at every draw.
        if (m_geometry) SetName(MakeCompiledName());
        return true;
    }

    // The first default atom found decides the whole effect: its ready-made texts and constants
    // are installed and the analysis, the coordinate assignment and the binding of textures are
    // skipped, whatever other atoms are in the list.
    for (const ObjectPointer<ShadingAtom>& atom : Atoms) {
        const auto* program = DynamicCast<DefaultAtom>(atom.Get());
        if (!program) continue;
        std::string vertexText = program->GetVertexProgramText();
        std::string pixelText = program->GetPixelProgramText();
        if (!partial) {
            // Below Partial no pixel program is used, so its text is emptied, just as
            // WriteProgramTexts does for generated programs.
            pixelText.clear();
        } else if (IsDirect3D9 && UsesFragmentPosition) {
            // The translation differs with these; the catalog shares a program by its text.
            vertexText += "# Uses fragment.position!";
            if (FenceDepthFromPosition) vertexText += "# Fragment position depth mod!";
        }
        SetVShader(0, new VertexShader(vertexText));
        SetPShader(0, new PixelShader(pixelText));
        // The lists are copied because the effect changes its own later: ResetConstants turns the
        // keys of the fixed values into program registers. The atom's lists must keep the original
        // keys for the next compilation.
        VNCs = program->VNCs;
        VRCs = program->VRCs;
        PNCs = program->PNCs;
        PRCs = program->PRCs;
        // The lists just copied hold untranslated keys again. If the flags stayed set, the new
        // lists would pass for already translated and the registers of the Direct3D 9 programs
        // would not be taken over.
        ConstantsTranslated[0] = ConstantsTranslated[1] = false;
        // An auxiliary effect keeps its name; the effect of a geometry is named so that it is
        // not compiled again at every draw.
        if (m_geometry) SetName(MakeCompiledName());
        return true;
    }

    // The table must be empty before AssignTexCoords reserves coordinate sets in it and the text
    // stages hand out what is left. Entries of an earlier attempt would use up interpolators for
    // nothing.
    Interpolators.Reset(OwnerRenderer);
    AnalyzeAtoms();

    // The image budget of a pixel program below Full: the last texture atoms leave.
    const int images = OwnerRenderer ? OwnerRenderer->GetMaxPShaderImages() : 0;
    if (!full && int(TextureIndices.size()) > images) {
        // Unbound slots need no image, so only the bound ones count against the budget. With 7
        // slots, 2 of them unbound, and 4 images, the excess is 7 - 2 - 4 = 1. It can also be zero
        // or negative although the slot count is above the budget, and then nothing is removed.
        const int excess = int(TextureIndices.size() - UnboundSlots.size()) - images;
        int removed = 0;
        int at = int(Atoms.size()) - 1;
        // The search runs from the end of the list, so the texture atoms offered last are given up
        // first. It ends when enough atoms have left or when the front is reached without finding
        // another one that can go.
        while (removed < excess && at >= 0) {
            ShadingAtom* atom = Atoms[size_t(at)];
            const size_t before = Atoms.size();
            if (DynamicCast<TextureAtom>(atom)) RemoveAtom(atom);
            // RemoveAtom also answers true for an atom it leaves in place, so the size of the list
            // is what tells whether something was removed. After a removal the positions have
            // shifted and the search starts again from the new end.
            if (Atoms.size() < before) {
                ++removed;
                at = int(Atoms.size()) - 1;
            } else {
                --at;
            }
        }
        if (excess > 0) {
            if (pixel) pixel->SetTextureQuantity(int(TextureIndices.size()));
            // A removal renumbers atoms and texture slots, which makes the slot numbers in
            // UnboundSlots and the flags derived from them stale. The table is cleared and the
            // analysis repeated before anything reads them.
            Interpolators.Reset(OwnerRenderer);
            AnalyzeAtoms();
        }
    }

    // The order of the remaining steps matters: the text stages need the coordinate sets chosen
    // here, and the interpolators that stay free are known only once those sets have been
    // reserved. A false return leaves the effect unnamed for Compile to deal with.
    if (!AssignTexCoords()) return false;
    BindTextures();
    if (!WriteProgramTexts()) return false;
    SetName(MakeCompiledName());
    return true;
}

// Rebuilds Atoms from the geometry's enabled atoms in their order, which also fixes the light
// indices and texture slots. Each atom passes the filters from the strongest requirement to the
// weakest: below Full, below Partial, then per pixel or per vertex. The geometry's own atoms are
// not replaced; a downgraded light enters the effect as a substitute.
void CoreEffect::CollectAtoms(Renderer* renderer) {
    Reset();
    // After a failed per-pixel attempt the lock keeps the per-vertex choice; otherwise the
    // geometry's wish is read afresh for each compilation.
    if (!PerPixelLocked) PerPixel = m_geometry->CorePerPixel;
    PerPixelHalfPrecision = m_geometry->CorePerPixelHalfPrecision;
    SpecularClamp = m_geometry->CoreSpecularClamp;
    PlanarLODTexture = m_geometry->CorePlanarLODTexture;
    Material = DynamicCast<MaterialState>(m_geometry->GetState(GlobalState::MATERIAL));
    // The geometry's material comes first, then the owner's, then that of the renderer passed in.
    // All three can be missing, so the filters below test Material for null and keep an
    // environment atom in that case.
    if (!Material && OwnerRenderer) Material = OwnerRenderer->GetMaterialState();
    if (!Material && renderer) Material = renderer->GetMaterialState();

    const bool partial = IsProfileAtLeastPartial();
    const bool full = IsProfileAtLeastFull();
    const bool intelGL = IsOpenGLVendor(RV_INTEL);
    // Adds a new lighting atom with the same name and light in place of a shadow atom: the light
    // keeps shining but casts no shadow. The local pointer holds the new object until AddAtom has
    // taken it into the list.
    const auto addAsPlainLight = [this](LightingAtom* atom) {
        ObjectPointer<LightingAtom> plain = new LightingAtom(atom->GetName(), atom->GetLight());
        AddAtom(plain);
    };
    for (int i = 0; i < m_geometry->GetShadingAtomQuantity(true); ++i) {
        ShadingAtom* atom = m_geometry->GetShadingAtom(i, true);
        if (!atom || !atom->Enabled) continue;
        auto* shadow = DynamicCast<ShadowLightingAtom>(atom);
        auto* lighting = DynamicCast<LightingAtom>(atom);
        const bool planar =
            DynamicCast<PlanarReflectionAtom>(atom) || DynamicCast<PlanarRefractionAtom>(atom);
        const auto* cubicReflection = DynamicCast<CubicReflectionAtom>(atom);
        const auto* cubicRefraction = DynamicCast<CubicRefractionAtom>(atom);
        const bool dynamicCube = (cubicReflection && cubicReflection->IsDynamic()) ||
                                 (cubicRefraction && cubicRefraction->IsDynamic());
        const bool perPixelOnly =
            DynamicCast<BumpAtom>(atom) || DynamicCast<AlterMaterialAtom>(atom);
        // Below Full nothing can be rendered into textures for the effect: shadow atoms become
        // plain lights, while planar environments and dynamic cube maps are dropped. Static cube
        // maps go on to the next filter.
        if (!full) {
            if (shadow) {
                addAsPlainLight(shadow);
                continue;
            }
            if (dynamicCube || planar) continue;
        }
        // Below Partial a cube environment is taken only if the material lets it show: a
        // reflection needs Reflectance above 0, a refraction Alpha below 1. Bump and
        // alter-material atoms work per pixel and are left out.
        if (!partial) {
            if (cubicReflection) {
                if (!Material || Material->Reflectance > 0.0f) AddAtom(atom);
                continue;
            }
            if (cubicRefraction) {
                if (!Material || Material->Alpha < 1.0f) AddAtom(atom);
                continue;
            }
            if (perPixelOnly) continue;
        }
        if (PerPixel) {
            // Intel under OpenGL gets its shadow atoms as plain lights even at a Full profile;
            // other atoms are added unchanged.
            if (intelGL && shadow) {
                addAsPlainLight(shadow);
            } else {
                AddAtom(atom);
            }
            continue;
        }
        // Per vertex a projecting light is dropped altogether, not turned into a plain light. The
        // test stands ahead of the shadow case, so a shadow atom that also projects is dropped as
        // well.
        if (lighting && lighting->IsProjector()) continue;
        if (shadow) {
            addAsPlainLight(shadow);
        } else if (!perPixelOnly) {
            AddAtom(atom);
        }
    }
}

// ---- Analysis -------------------------------------------------------------------------------

// What the analysis steps share: the material in force, which slots hold plain textures, the
// environment atoms and what of them can show, and what each kept light lights.
struct CoreEffect::AtomAnalysis {
    const MaterialState* material = nullptr;
    int slots = 0;
    RefractionAtom* refraction = nullptr;
    ReflectionAtom* reflection = nullptr;
    std::vector<bool> plain;
    // With Alpha at 0 or below, only what is seen through the surface remains, so its lights and
    // plain textures can be skipped.
    bool refrOnly = false;
    bool opaque = false;
    bool mirror = false;
    bool noReflection = false;
    bool refractionVisible = false;
    bool reflectionVisible = false;
    // The last plain slot that replaces the colour, -1 when none.
    int lastReplace = -1;
    // Indexed by light. The entries of omitted lights are all false, so a step may read them
    // without asking OmittedLights first.
    std::vector<LightParts> parts;
    // Some kept light lights diffusely or specularly. Ambient light alone does not set it, because
    // it does not depend on the normal and gives a bump map nothing to bend.
    bool keptLitLight = false;
    bool everyLightOmitted = false;
    // A bound plain texture is looked up in a cube map by the normal, per pixel, so a bump map
    // changes which texel it reads.
    bool cubeNormals = false;
    const BumpAtom* firstBump = nullptr;
    float firstParallax = 0.0f;
};

// Lights are judged first because the texture step needs to know whether all of them are omitted;
// textures come before bumps because a bump map is worth keeping only for something still drawn.
// The flag steps follow once these decisions stand, although they may still unbind single slots.
void CoreEffect::AnalyzeAtoms() {
    ResetAnalysis();
    AtomAnalysis analysis = ClassifyAtoms();
    OmitSilentLights(analysis);
    UnbindSilentTextures(analysis);
    UnbindSilentBumps(analysis);
    SetLightAndSlotFlags(analysis);
    SetEnvironmentFlags(analysis);
    SetBumpFlags(analysis);
    SetPlainTextureFlags(analysis);
}

// One compilation can analyse twice, the second time after atoms left for the image budget, so
// everything the steps add to has to start empty. The light and texture indices are not touched:
// they belong to the atom list, not to the analysis.
void CoreEffect::ResetAnalysis() {
    NeedsEyeNormal = NeedsEyePosition = NeedsEyeView = false;
    NeedsEyeRefraction = NeedsEyeReflection = NeedsSpecular = false;
    NeedsEyeLight = NeedsDistance = UsesTexColor = UsesShadowMaps = false;
    HasTangents = HasParallax = false;
    for (bool& scaled : BumpScaled) scaled = false;
    AlterMaterialUsed = AltersSpecular = AltersShininess = false;
    OmittedLights.clear();
    UnboundSlots.clear();
    AlterMaterialSlot = -1;

    if (m_geometry) {
        if (auto* own = DynamicCast<MaterialState>(m_geometry->GetState(GlobalState::MATERIAL)))
            Material = own;
    }
    if (!Material && OwnerRenderer) Material = OwnerRenderer->GetMaterialState();
}

CoreEffect::AtomAnalysis CoreEffect::ClassifyAtoms() {
    AtomAnalysis a;
    a.material = &EffectiveMaterial();
    const MaterialState& material = *a.material;
    a.slots = GetTextureSlotQuantity();
    a.refraction = GetRefractionAtom();
    a.reflection = GetReflectionAtom();
    a.plain.assign(static_cast<size_t>(a.slots), false);
    for (int s = 0; s < a.slots; ++s) {
        const TextureAtom* atom = GetTextureAtom(s);
        // A slot is plain when no special role claims it. The test starts with the atom itself, so
        // a plain slot has a non-null atom; later steps rely on this and use GetTextureAtom on
        // plain slots without checking.
        a.plain[size_t(s)] = atom && !DynamicCast<AlterMaterialAtom>(atom) &&
                             GetProjectorLight(s) < 0 && GetShadowLight(s) < 0 &&
                             atom != static_cast<const TextureAtom*>(a.refraction) &&
                             atom != static_cast<const TextureAtom*>(a.reflection) &&
                             !DynamicCast<BumpAtom>(atom) && s != FaceSelectorSlot;
    }
    // These flags weigh the material against the environment atoms. With both atoms, Alpha 0.5 and
    // Reflectance 0.3, refraction and reflection are both visible. Raising Reflectance to 1 makes
    // the surface a mirror: the reflection stays, and the refraction, the lights and the plain
    // textures count as hidden.
    a.refrOnly = a.refraction && material.Alpha <= 0.0f;
    a.opaque = material.Alpha >= 1.0f;
    a.mirror = a.reflection && material.Reflectance >= 1.0f;
    a.noReflection = material.Reflectance <= 0.0f && material.Fresnel <= 0.0f;
    a.refractionVisible = a.refraction && material.Alpha < 1.0f && !a.mirror;
    a.reflectionVisible = a.reflection && (material.Reflectance > 0.0f || material.Fresnel > 0.0f);
    // The loop runs upwards and overwrites its result, so the last replacing slot wins; it hides
    // what the slots before it produced.
    for (int s = 0; s < a.slots; ++s) {
        if (a.plain[size_t(s)] && GetTextureAtom(s)->BlendMode == TextureAtom::BM_REPLACE)
            a.lastReplace = s;
    }
    a.firstBump = GetBumpAtom(0);
    a.firstParallax = a.firstBump ? a.firstBump->GetParallaxRatio() : 0.0f;
    return a;
}

bool CoreEffect::AnyPlainSlotBound(const AtomAnalysis& a) const {
    for (int s = 0; s < a.slots; ++s) {
        if (a.plain[size_t(s)] && !UnboundSlots.count(s)) return true;
    }
    return false;
}

void CoreEffect::UnbindBumpSlots(size_t from) {
    // Bump slots are only marked as unbound and stay in BumpSlots, so a list that is not empty
    // does not mean that bump maps are in use. Starting at 0 drops all of them, starting at 1
    // keeps the first map.
    for (size_t b = from; b < BumpSlots.size(); ++b) UnboundSlots.insert(BumpSlots[b]);
}

// Lights that cannot change the result, and the slots of their projected textures and
// shadow maps.
void CoreEffect::OmitSilentLights(AtomAnalysis& a) {
    const MaterialState& material = *a.material;
    a.parts.assign(static_cast<size_t>(GetLightQuantity()), LightParts());
    for (int i = 0; i < GetLightQuantity(); ++i) {
        LightingAtom* atom = GetLightingAtom(i);
        const Light* light = atom ? atom->GetLight() : nullptr;
        // A missing light, a surface that shows only refraction or reflection, and a texture that
        // replaces the colour each make lighting pointless. They are tested first, so the light is
        // dereferenced below only when it exists.
        bool omitted = !light || a.refrOnly || a.mirror || a.lastReplace != -1;
        if (!omitted) {
            a.parts[size_t(i)] = PartsOf(*light, material);
            omitted = !light->On || !light->IsContributing() || AddsNothing(*light, material);
        }
        if (!omitted) {
            a.keptLitLight |= a.parts[size_t(i)].diffuse || a.parts[size_t(i)].specular;
            continue;
        }
        // The parts may have been filled before the light turned out to add nothing, as with the
        // red material under the green light. They are cleared so that no later step counts them.
        a.parts[size_t(i)] = LightParts();
        OmittedLights.insert(i);
        // Once the last cube shadow light is gone from this set, SetLightAndSlotFlags can unbind
        // the cube-face selector too.
        CubeShadowLights.erase(i);
        if (atom && atom->IsProjector()) {
            // The atom may have been added without a texture slot, for instance on a weaker
            // profile, so the lookup must allow for a light that has no entry.
            const auto found = ProjectorSlots.find(i);
            if (found != ProjectorSlots.end()) UnboundSlots.insert(found->second);
        }
        const auto* shadow = DynamicCast<ShadowLightingAtom>(atom);
        if (shadow && shadow->HasShadow()) {
            const auto found = ShadowSlots.find(i);
            if (found != ShadowSlots.end()) UnboundSlots.insert(found->second);
        }
    }
    // This is also true without any lights, since 0 equals 0: an unlit geometry is treated like
    // one whose lights are all silent.
    a.everyLightOmitted = int(OmittedLights.size()) == GetLightQuantity();
}

// Plain textures and environment slots that cannot change the result.
void CoreEffect::UnbindSilentTextures(const AtomAnalysis& a) {
    const MaterialState& material = *a.material;
    if (a.refrOnly || a.mirror) {
        for (int s = 0; s < a.slots; ++s) {
            if (a.plain[size_t(s)]) UnboundSlots.insert(s);
        }
    } else if (a.lastReplace >= 0) {
        // With the last replacing texture in slot 3, plain slots 0 to 2 are overwritten and need
        // no binding. Slot 3 itself and those after it still shape the colour.
        for (int s = 0; s < a.lastReplace; ++s) {
            if (a.plain[size_t(s)]) UnboundSlots.insert(s);
        }
    } else if (a.everyLightOmitted && IsBlack(material.Emissive)) {
        // A black surface: multiplying textures without alpha change nothing.
        ImageCatalog* catalog = ImageCatalog::GetActive();
        for (int s = 0; s < a.slots; ++s) {
            if (!a.plain[size_t(s)]) continue;
            const TextureAtom* atom = GetTextureAtom(s);
            // Black stays black only while textures multiply. Once another blend mode may have
            // added colour, later multiplications matter again: for multiply, add, multiply only
            // slot 0 is unbound.
            if (atom->BlendMode != TextureAtom::BM_MULTIPLY) break;
            const Image* image = catalog ? catalog->Find(atom->ImageName, false) : nullptr;
            // An image with alpha can change the output alpha even on a black surface, so the
            // search stops here. An image the catalog does not find is treated as one without
            // alpha.
            if (image && Image::HasAlpha(image->GetFormat())) break;
            UnboundSlots.insert(s);
        }
    }

    if (a.refraction && (a.opaque || a.mirror)) UnboundSlots.insert(RefractionSlot);
    if (a.reflection && a.noReflection) UnboundSlots.insert(ReflectionSlot);
}

// Bump maps that bend nothing that is drawn.
void CoreEffect::UnbindSilentBumps(AtomAnalysis& a) {
    const MaterialState& material = *a.material;
    if (PerPixel && AnyPlainSlotBound(a)) {
        for (int s = 0; s < a.slots; ++s) {
            // Only slots the texture step left bound are asked, so a cube lookup hidden by a later
            // replacing texture does not keep the bump maps alive.
            if (!a.plain[size_t(s)] || UnboundSlots.count(s)) continue;
            const int32_t profile = GetTextureAtom(s)->CubemapProfile;
            a.cubeNormals |=
                profile == TextureAtom::CP_NORMAL || profile == TextureAtom::CP_EYENORMAL;
        }
    }
    // Bump maps are evaluated per fragment, so per-vertex lighting has no use for them.
    if (!PerPixel || BumpSlots.empty()) {
        UnbindBumpSlots(0);
        return;
    }
    const bool cubicRefraction = DynamicCast<CubicRefractionAtom>(a.refraction) != nullptr;
    const bool planarRefraction = DynamicCast<PlanarRefractionAtom>(a.refraction) != nullptr;
    const bool cubicReflection = DynamicCast<CubicReflectionAtom>(a.reflection) != nullptr;
    const bool planarReflection = DynamicCast<PlanarReflectionAtom>(a.reflection) != nullptr;
    const bool anyPlain = AnyPlainSlotBound(a);
    // At an index of 1 the view ray passes straight on and the normal has no say. A planar image
    // is shifted only through the wobble factor, while a cube lookup depends on the normal
    // directly.
    const bool bentRefraction =
        material.Refraction != 1.0f && a.refractionVisible &&
        (cubicRefraction || (planarRefraction && material.RefractWobble > 0.0f));
    // Fresnel makes the share of the reflection depend on the normal, so even a planar reflection
    // without wobble keeps the bump maps when Fresnel is above 0. A full mirror is excepted,
    // because its share is already complete.
    const bool bentReflection =
        a.reflectionVisible &&
        (cubicReflection || (planarReflection && material.ReflectWobble > 0.0f) ||
         (!a.mirror && material.Fresnel > 0.0f));
    const bool keep = a.keptLitLight || (anyPlain && (a.firstParallax > 0.0f || a.cubeNormals)) ||
                      (!anyPlain && a.cubeNormals) || bentRefraction || bentReflection;
    if (!keep) {
        UnbindBumpSlots(0);
    } else if (!a.cubeNormals && a.everyLightOmitted && anyPlain &&
               !(a.refractionVisible && material.Refraction != 1.0f) &&
               (!a.reflection || a.noReflection)) {
        // Only the parallax of the first map is left to use.
        UnbindBumpSlots(1);
    }
}

// The flags of the kept lights, the altered material and the slots still bound.
void CoreEffect::SetLightAndSlotFlags(const AtomAnalysis& a) {
    for (int i = 0; i < GetLightQuantity(); ++i) {
        if (OmittedLights.count(i)) continue;
        const LightParts& p = a.parts[size_t(i)];
        // Using the light without a null test relies on OmitSilentLights, which omits any atom
        // that has none.
        const int type = GetLight(i)->Type;
        if (p.diffuse || (p.specular && SpecularClamp)) NeedsEyeNormal = true;
        // Only point and spot lights have a position, so only they need the vector and distance
        // from the surface. If such a light contributes ambient light alone, neither is requested.
        if ((type == Light::LT_POINT || type == Light::LT_SPOT) && (p.diffuse || p.specular)) {
            NeedsEyePosition = NeedsEyeLight = NeedsDistance = true;
        }
        if (p.specular) NeedsEyeReflection = NeedsSpecular = true;
    }
    // The altered material matters only to specular light.
    if (const AlterMaterialAtom* alter = GetAlterMaterialAtom()) {
        // The slot is looked up from the atom index each time, because removing other texture
        // atoms renumbers the slots.
        AlterMaterialSlot = SlotOfAtom(AlterMaterialIndex);
        // This has to come after the light loop: NeedsSpecular is complete only when all kept
        // lights have been seen. Without specular light both flags stay false and the texture is
        // unbound below.
        if (NeedsSpecular) {
            AltersSpecular =
                alter->IsValidSource(alter->AlterSource[AlterMaterialAtom::AT_SPECULAR]) &&
                alter->AlterSource[AlterMaterialAtom::AT_SPECULAR] != AlterMaterialAtom::AS_NONE;
            const int32_t shininess = alter->AlterSource[AlterMaterialAtom::AT_SHININESS];
            AltersShininess =
                shininess >= AlterMaterialAtom::AS_R && shininess <= AlterMaterialAtom::AS_A;
            AlterMaterialUsed = AltersSpecular || AltersShininess;
        }
        if (!AlterMaterialUsed && AlterMaterialSlot >= 0) UnboundSlots.insert(AlterMaterialSlot);
    }
    if (FaceSelectorSlot >= 0 && CubeShadowLights.empty()) UnboundSlots.insert(FaceSelectorSlot);
    for (int s = 0; s < a.slots; ++s) {
        if (UnboundSlots.count(s)) continue;
        const int projector = GetProjectorLight(s);
        const int shadowLight = GetShadowLight(s);
        const int light = projector >= 0 ? projector : shadowLight;
        // Goes by the light that owns the slot, so a projected texture or shadow map cannot stay
        // bound after its light was omitted.
        if (light >= 0 && OmittedLights.count(light)) {
            UnboundSlots.insert(s);
            continue;
        }
        if (shadowLight < 0) {
            UsesTexColor = true;
            continue;
        }
        UsesShadowMaps = true;
        const auto* shadow = DynamicCast<ShadowLightingAtom>(GetLightingAtom(shadowLight));
        // A shadow map filtered by the program instead of the sampler needs the TexColor temporary
        // as well, even when no ordinary texture is bound.
        if (shadow && shadow->PCFilter && !shadow->HardwareFilter) UsesTexColor = true;
    }
}

void CoreEffect::SetEnvironmentFlags(const AtomAnalysis& a) {
    const MaterialState& material = *a.material;
    const bool cubicRefraction = DynamicCast<CubicRefractionAtom>(a.refraction) != nullptr;
    const bool cubicReflection = DynamicCast<CubicReflectionAtom>(a.reflection) != nullptr;
    // Looking at the first bump slot is enough: bump maps are unbound either from slot 0 or from
    // slot 1 onwards, so if the first is unbound, all are.
    const bool bumpsBound = !BumpSlots.empty() && !UnboundSlots.count(BumpSlots[0]);
    if (a.refractionVisible && cubicRefraction) {
        // A refracted direction needs the normal and the view vector. At an index of 1 the ray is
        // not bent and the eye position suffices for the lookup.
        if (material.Refraction != 1.0f) {
            NeedsEyeNormal = NeedsEyeView = NeedsEyeRefraction = true;
        } else {
            NeedsEyePosition = true;
        }
    }
    if (bumpsBound &&
        ((a.refractionVisible && !cubicRefraction) || (a.reflectionVisible && !cubicReflection))) {
        NeedsEyeNormal = true;
    }
    if (a.reflectionVisible && cubicReflection) {
        NeedsEyeNormal = NeedsEyePosition = NeedsEyeReflection = true;
    }
    if (a.reflectionVisible && material.Fresnel > 0.0f && !a.mirror) {
        NeedsEyeNormal = NeedsEyeView = true;
    }
}

// The first bump map's coordinates must come from a channel of the geometry.
void CoreEffect::SetBumpFlags(const AtomAnalysis& a) {
    if (BumpSlots.empty() || UnboundSlots.count(BumpSlots[0])) return;
    // A negative unit means the atom names none, and the first channel of the geometry is taken.
    // If there is no usable channel either, all bump maps are unbound before any flag is set, so
    // the programs are written as if there were none.
    int32_t unit = a.firstBump ? a.firstBump->CoordUnit : -1;
    if (unit < 0 && m_geometry && m_geometry->HasTCoordChannels())
        unit = m_geometry->GetTCoordChannelMap().begin()->first;
    if (!m_geometry || !m_geometry->HasTCoordChannel(unit)) {
        UnbindBumpSlots(0);
        return;
    }
    NeedsEyeNormal = true;
    const int32_t channel = m_geometry->GetTCoordChannel(unit)->SourceUnit;
    auto* triangles = DynamicCast<Triangles>(m_geometry);
    // Only triangle geometry can supply a tangent frame, and it is asked for the channel the bump
    // coordinates really come from: SourceUnit, which can differ from the unit the atom names.
    HasTangents = triangles && triangles->EnsureTangents(channel);
    HasParallax = a.firstParallax > 0.0f;
    if (HasParallax) NeedsEyeView = true;
    for (size_t b = 0; b < BumpSlots.size() && b < MAX_BUMP_SLOTS; ++b) {
        const BumpAtom* bump = GetBumpAtom(int(b));
        BumpScaled[b] = bump && bump->BumpStrength != 1.0f;
    }
}

// Plain textures: normal-based cube lookups, and coordinates the geometry cannot give.
void CoreEffect::SetPlainTextureFlags(const AtomAnalysis& a) {
    for (int s = 0; s < a.slots; ++s) {
        if (!a.plain[size_t(s)] || UnboundSlots.count(s)) continue;
        const int32_t profile = GetTextureAtom(s)->CubemapProfile;
        if (profile == TextureAtom::CP_EYENORMAL ||
            (profile == TextureAtom::CP_NORMAL && PerPixel)) {
            NeedsEyeNormal = true;
        } else if (profile == TextureAtom::CP_NONE && m_geometry &&
                   !m_geometry->HasTCoordChannels()) {
            UnboundSlots.insert(s);
        }
    }
}

// ---- Texture coordinates --------------------------------------------------------------------

bool CoreEffect::GetTexCoordNeeds(TextureAtom* atom, bool& needsCoords, bool& needsMatrix,
                                  bool force) {
    needsCoords = needsMatrix = false;
    if (force) {
        needsCoords = needsMatrix = true;
        return false;
    }
    if (atom && (atom == static_cast<TextureAtom*>(GetRefractionAtom()) ||
                 atom == static_cast<TextureAtom*>(GetReflectionAtom()))) {
        // Both flags are still false here, and the caller passes over the atom without giving it a
        // coordinate set or a matrix slot.
        if (DynamicCast<PlanarRefractionAtom>(atom) || DynamicCast<PlanarReflectionAtom>(atom))
            return true;
        if (IsCubicEnvironment(atom)) {
            // Per pixel the lookup direction is worked out in the fragment program, so only the
            // per-vertex form needs a coordinate set. The matrix slot is needed in both.
            needsCoords = !PerPixel;
            needsMatrix = true;
            return false;
        }
    }
    if (!atom) return true;
    needsCoords = true;
    if ((atom->CubemapProfile == TextureAtom::CP_NORMAL ||
         atom->CubemapProfile == TextureAtom::CP_EYENORMAL) &&
        PerPixel) {
        needsCoords = false;
        // This changes the atom, not just the answer: a unit it named is withdrawn.
        // AssignTexCoords therefore reads the unit after this call, finds it negative in its first
        // pass and gives the atom its matrix slot, if it needs one, in the second.
        atom->SetCoordUnit(-1, this, false);
    }
    needsMatrix = atom->CubemapProfile == TextureAtom::CP_EYENORMAL;
    return false;
}

// Works in three passes: atoms that name a unit, then atoms that name none and the textures of
// lights, then cube environments. Named units go first because their coordinates are tied to given
// channels, while the others can take what is free. False means that sets or matrix slots have run
// out.
bool CoreEffect::AssignTexCoords() {
    const int maxSets = OwnerRenderer ? OwnerRenderer->GetMaxTCoords() : 4;
    std::set<int32_t> usedSets;
    std::set<int32_t> matrixSets;
    // Maps a geometry coordinate unit to the set that carries it, so that a later atom on the same
    // unit can share the set instead of using up another one.
    std::map<int32_t, int32_t> remap;
    const int slots = GetTextureSlotQuantity();
    TextureAtom* refraction = GetRefractionAtom();
    TextureAtom* reflection = GetReflectionAtom();
    const auto store = [&](TextureAtom* atom, int coordSlot) {
        atom->SetCoordUnit(coordSlot, this, false);
        // The reservation keeps WriteInterpolator from handing the same interpolator to another
        // value when the texts are written.
        Interpolators.Reserve(coordSlot);
        usedSets.insert(coordSlot);
    };
    const auto takeMatrix = [&](TextureAtom* atom) {
        // Matrix slots are counted separately from coordinate sets and are not shared: two atoms
        // on the same set still take two slots.
        const int slot = FirstFreeSlot(matrixSets, maxSets);
        if (slot < 0) return false;
        atom->SetMatrixSlotFor(slot, this);
        return true;
    };
    const auto channelMatrix = [](const TCoordChannel& channel) {
        return !IsIdentity(channel.Matrix);
    };

    // Coordinate units the atoms name.
    for (int s = 0; s < slots; ++s) {
        if (UnboundSlots.count(s) || GetProjectorLight(s) >= 0 || GetShadowLight(s) >= 0) continue;
        TextureAtom* atom = GetTextureAtom(s);
        if (!atom || atom == refraction || atom == reflection) continue;
        bool needsCoords = false;
        bool needsMatrix = false;
        if (GetTexCoordNeeds(atom, needsCoords, needsMatrix, false)) continue;
        int unit = atom->GetCoordUnit(this);
        if (unit < 0) continue;
        if (needsCoords) {
            int source = 0;
            if (m_geometry && m_geometry->HasTCoordChannel(unit)) {
                const TCoordChannel* channel = m_geometry->GetTCoordChannel(unit);
                source = channel->SourceUnit;
                needsMatrix |= channelMatrix(*channel);
            }
            source = Clamp(source, maxSets);
            unit = Clamp(unit, maxSets);
            // Without a matrix the set simply is the source channel, so atoms reading channel 0
            // share set 0. With a matrix a free set is taken: if set 0 is in use, unit 1 gets set
            // 1 and remap notes 1 to 1, so the next atom with a matrix on unit 1 uses that set
            // again.
            int coordSlot = source;
            if (needsMatrix) {
                const auto found = remap.find(unit);
                if (found != remap.end()) {
                    coordSlot = found->second;
                } else {
                    const int free = FirstFreeSlot(usedSets, maxSets);
                    // With no set free the unit's own number is used and shared, and it is not
                    // noted in remap. This pass therefore does not fail for lack of sets, only for
                    // lack of matrix slots.
                    coordSlot = free >= 0 ? free : unit;
                    if (free >= 0) remap[unit] = free;
                }
            }
            store(atom, coordSlot);
            atom->SetSourceChannelFor(source, this);
        }
        if (needsMatrix && !takeMatrix(atom)) return false;
    }

    // Atoms without a unit of their own, and the textures of lights.
    for (int s = 0; s < slots; ++s) {
        if (UnboundSlots.count(s) || s == FaceSelectorSlot) continue;
        const bool isLight = GetProjectorLight(s) >= 0 || GetShadowLight(s) >= 0;
        TextureAtom* atom = GetTextureAtom(s);
        // An atom whose unit is set by now was served by the first pass; handling it again would
        // give it a second matrix slot.
        if (!atom || atom->GetCoordUnit(this) >= 0 || atom == refraction || atom == reflection)
            continue;
        bool needsCoords = false;
        bool needsMatrix = false;
        if (GetTexCoordNeeds(atom, needsCoords, needsMatrix, isLight)) continue;
        if (needsCoords && isLight) {
            // A projected texture or shadow map gets a set of its own, since its coordinates come
            // from the light and not from a channel that others could share.
            const int slot = FirstFreeSlot(usedSets, maxSets);
            if (slot < 0) return false;
            store(atom, slot);
        } else if (needsCoords) {
            static const Geometry::TCoordChannelMap NO_CHANNELS;
            const Geometry::TCoordChannelMap& channels =
                m_geometry ? m_geometry->GetTCoordChannelMap() : NO_CHANNELS;
            // Looks for the first channel no atom has claimed yet. With channels 0 and 1 and
            // nothing assigned, the first atom gets channel 0 in set 0 and the second gets channel
            // 1 in set 1; a third finds both claimed and shares channel 0 and its set through the
            // next branch.
            auto entry = channels.begin();
            while (entry != channels.end() && remap.count(entry->first)) ++entry;
            int slot = -1;
            int source = 0;
            if (entry != channels.end() && entry->first >= 0) {
                slot = FirstFreeSlot(usedSets, maxSets);
                if (slot < 0) return false;
                source = entry->second.SourceUnit;
                needsMatrix |= channelMatrix(entry->second);
                atom->SetCoordUnit(entry->first, this, true);
                remap[entry->first] = slot;
            } else if (!channels.empty()) {
                const auto& first = *channels.begin();
                const auto found = remap.find(first.first);
                if (found != remap.end()) {
                    slot = found->second;
                } else {
                    slot = FirstFreeSlot(usedSets, maxSets);
                    if (slot < 0) return false;
                    remap[first.first] = slot;
                }
                source = first.second.SourceUnit;
                needsMatrix |= channelMatrix(first.second);
                atom->SetCoordUnit(first.first, this, true);
            } else if (!remap.empty()) {
                slot = remap.begin()->second;
            } else {
                slot = FirstFreeSlot(usedSets, maxSets);
                if (slot < 0) return false;
                // The key -1 stands for coordinates without a channel. The next atom in the same
                // position finds remap filled and uses the same set, so such atoms take one set
                // together.
                remap[-1] = slot;
            }
            store(atom, slot);
            atom->SetSourceChannelFor(Clamp(source, maxSets), this);
        }
        if (needsMatrix && !takeMatrix(atom)) return false;
    }

    // The cube environments.
    for (int s = 0; s < slots; ++s) {
        if (UnboundSlots.count(s)) continue;
        TextureAtom* atom = GetTextureAtom(s);
        if (!atom || (atom != refraction && atom != reflection)) continue;
        bool needsCoords = false;
        bool needsMatrix = false;
        if (GetTexCoordNeeds(atom, needsCoords, needsMatrix, false)) continue;
        if (needsCoords) {
            // Reached by cube environments in per-vertex mode, where each carries its own lookup
            // direction and cannot share a set.
            const int slot = FirstFreeSlot(usedSets, maxSets);
            if (slot < 0) return false;
            store(atom, slot);
        }
        if (needsMatrix && !takeMatrix(atom)) return false;
    }
    return true;
}

// ---- Binding --------------------------------------------------------------------------------

void CoreEffect::BindTextures() {
    PixelShader* pixel = GetPShader(0);
    TextureCatalog* catalog = TextureCatalog::GetActive();
    // Counts only bound slots that have an atom, so sampler indices stay dense: with slot 1 of
    // three unbound, slots 0 and 2 get samplers 0 and 1. A slot whose texture is not found below
    // has already used its index.
    int sampler = 0;
    for (int s = 0; s < GetTextureSlotQuantity(); ++s) {
        if (UnboundSlots.count(s)) {
            // Clears the entry so that a texture bound earlier does not linger in a slot the
            // programs no longer read.
            if (pixel) pixel->SetTexture(s, nullptr);
            continue;
        }
        TextureAtom* atom = GetTextureAtom(s);
        if (!atom) continue;
        auto* shadow = DynamicCast<ShadowLightingAtom>(GetLightingAtom(GetShadowLight(s)));
        if (shadow) shadow->PrepareForRenderer(OwnerRenderer);
        atom->SetSamplerIndexFor(sampler++, this);
        Texture* texture = catalog ? catalog->Find(atom->ImageName, false) : nullptr;
        if (!texture) continue;
        if ((atom->CubemapProfile != TextureAtom::CP_NONE || IsCubicEnvironment(atom)) &&
            texture->GetTextureType() != Texture::TEXTURE_CUBE) {
            // A cube lookup needs a cube texture, so one of another type is replaced by the
            // default cube. The filter set here is provisional: the settings below are applied to
            // the substitute too.
            if (Texture* cube = catalog->Find("DefaultCUBE", false)) {
                texture = cube;
                texture->SetFilterType(Texture::NEAREST);
            }
        }
        if (atom->ImageName.empty()) {
            if (IsBumpSlot(s)) {
                // A bump slot without an image takes the default bump texture if the catalog has
                // one. Linear filtering is set even when it has not, on the texture found above.
                if (Texture* bump = catalog->Find("DefaultBUMP", false)) texture = bump;
                texture->SetFilterType(Texture::LINEAR);
            } else {
                texture->SetFilterType(Texture::NEAREST);
            }
            const int32_t wrap = atom->GetWrap(-1);
            if (Texture::IsValidWrap(wrap)) {
                for (int axis = 0; axis < 3; ++axis) texture->SetWrapType(axis, wrap);
            }
        } else {
            // Values outside a setting's range stay in the atom and never reach the device.
            if (Texture::IsValidFilter(atom->Filter)) texture->SetFilterType(atom->Filter);
            if (Texture::IsValidAnisotropicLevel(atom->Anisotropy))
                texture->SetAnisotropicLevel(atom->Anisotropy);
            for (int axis = 0; axis < 3; ++axis) {
                if (Texture::IsValidWrap(atom->Wrap[axis]))
                    texture->SetWrapType(axis, atom->Wrap[axis]);
            }
        }
        // The settings go into the catalog's texture itself. When two slots are given the same
        // texture, those of the later slot remain.
        texture->SetBorderColor(atom->GetEffectiveBorderColor());
        if (pixel) pixel->SetTexture(s, texture);
        if (shadow) {
            // The shadow atom receives the very texture bound to the slot, so the map it fills is
            // the one the program samples.
            texture->SetOffscreen(true);
            shadow->SetShadowTexture(texture);
        }
    }

    // The environments that render their own images receive the textures they render into.
    const auto giveTarget = [&](TextureAtom* atom, int slot) {
        // Reads back what the loop above bound, so this must run after it; the result can be null
        // when no texture was found. Cube environments that are not dynamic are passed over, as
        // they have an image already.
        Texture* texture = GetPTexture(0, slot);
        if (auto* cubic = DynamicCast<CubicRefractionAtom>(atom)) {
            if (cubic->IsDynamic()) cubic->SetTexture(texture);
        } else if (auto* cubicReflection = DynamicCast<CubicReflectionAtom>(atom)) {
            if (cubicReflection->IsDynamic()) cubicReflection->SetTexture(texture);
        } else if (auto* planar = DynamicCast<PlanarRefractionAtom>(atom)) {
            planar->SetTexture(texture);
        } else if (auto* planarReflection = DynamicCast<PlanarReflectionAtom>(atom)) {
            planarReflection->SetTexture(texture);
        }
    };
    if (!IsRefractionUnbound()) giveTarget(GetRefractionAtom(), RefractionSlot);
    if (!IsReflectionUnbound()) giveTarget(GetReflectionAtom(), ReflectionSlot);
}

// ---- Texts ----------------------------------------------------------------------------------

bool CoreEffect::WriteProgramTexts() {
    // The fence data has to be empty before the main programs are built, because
    // FenceTexCoordUnits is filled while they are written and tested further down. Leftovers from
    // an earlier compilation would call for a fence pair nobody needs.
    FenceVertexText.clear();
    FencePixelText.clear();
    FenceTexCoordUnits.clear();
    FenceBoundSlots.clear();
    FenceMatrixSlots.clear();
    UsesFixedTextureSize = HasFencePrograms = UsesFragmentPosition = HasFenceConstant = false;
    // The vertex program comes first because it hands out the interpolators; ReadInterpolator
    // fails for a value the vertex side has not written.
    if (!BuildVertexProgram()) return false;
    if (IsPartialTarget()) {
        if (!BuildPixelProgram()) return false;
        if (IsDirect3D9 && UsesFragmentPosition) {
            VertexShader* vertex = GetVShader(0);
            // The text is also the catalog key, so the added comment line gives this variant an
            // entry of its own. It can be added only now, because building the pixel program is
            // what shows whether fragment.position is read.
            vertex->SetShaderName(vertex->GetShaderName() + "# Uses fragment.position!");
        }
    } else if (PixelShader* pixel = GetPShader(0)) {
        pixel->SetShaderName(std::string());
    }
    const AlphaState* alpha =
        m_geometry ? DynamicCast<AlphaState>(m_geometry->GetState(GlobalState::ALPHA)) : nullptr;
    // The depth-only pair is for geometry that is alpha-tested but not blended, and only when some
    // texture coordinates feed it. In other cases HasFencePrograms stays false, as set above.
    if (alpha && alpha->TestEnabled && !alpha->BlendEnabled && !FenceTexCoordUnits.empty()) {
        if (!BuildFenceVertexProgram() || !BuildFencePixelProgram()) return false;
    }
    return true;
}

}  // namespace QOR
