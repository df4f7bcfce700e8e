// CoreEffect: the shader effect that stands at the front of a geometry's effect list while
// shading atoms apply to it. It gathers the geometry's atoms in a fixed order, gives every
// lighting atom a light index (at most 8) and every texture atom a texture slot, owns the
// shaders whose program text the program generator writes (the text is the shader's name
// and the program's catalog key), keeps the constant lists the renderer uploads, and falls
// back to per-vertex lighting when a per-pixel program fails. A core effect named "" is
// compiled before it is next drawn. The renderer's auxiliary effects ("AuxEmpty",
// "AuxChecker", "AuxZOnly" ...) are core effects without a geometry.
//
// Atom order: atoms keep the order in which they are offered; a lighting atom's projected
// texture atom and shadow texture atom follow it directly and take the next texture slots,
// the cube-face selector "CFSAtom" follows the first cube shadow, every other texture atom
// takes the next slot when it is offered. A ninth lighting atom, a second reflection,
// refraction or alter-material atom, a fifth bump atom, an atom that needs a Partial profile
// on a weaker renderer and an environment atom that is not ready stay in Atoms without a
// light index or slot.
//
// The program generator (Compile, CoreEffectCompile.cpp) decides which atoms, lights and
// slots take part, assigns coordinate sets, texture-matrix slots and texture units, binds the
// catalog textures, and has the program texts written: the vertex and fragment programs of
// pass 0 in ARB assembly (CoreEffectText.cpp, with the stages of CoreEffectVertexStages.cpp,
// CoreEffectPixelStages.cpp and CoreEffectLighting.cpp), per pixel or per vertex, and for
// alpha-tested geometry a reduced "fence" pair that draws only depth. Constants the programs
// read are either fixed values (VNCs, PNCs) or ids the renderer evaluates at every draw (VRCs,
// PRCs); the derived ones are cached here per effect (ConstantCache).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/PixelShader.h"
#include "graphics/ProgramConstant.h"
#include "graphics/ShaderEffect.h"
#include "graphics/TaggedVector4.h"
#include "graphics/VertexShader.h"
#include "shading/InterpolatorTable.h"

namespace QOR {

class AlterMaterialAtom;
class BumpAtom;
class Geometry;
class Light;
class LightingAtom;
class MaterialState;
class ReflectionAtom;
class RefractionAtom;
class Renderer;
class ShadingAtom;
class Texture;
class TextureAtom;

class CoreEffect : public ShaderEffect {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(CoreEffect)

public:
    // Limits of the light indices and bump slots.
    static constexpr int MAX_LIGHTS = 8;
    static constexpr int MAX_BUMP_SLOTS = 4;
    // The placeholder name of a shader without program text.
    static constexpr const char* PLACEHOLDER_NAME = "!!CoreShaderPlaceholder";
    // The name of the cube-face selector atom and of its image.
    static constexpr const char* FACE_SELECTOR_NAME = "CFSAtom";
    static constexpr const char* FACE_SELECTOR_IMAGE = "CubemapFaceSelector";

    // The factory's: no passes, no geometry.
    CoreEffect();
    // One pass of placeholder shaders; with a geometry its four shading options.
    CoreEffect(const std::string& name, Geometry* geometry);
    ~CoreEffect() override;

    // ---- The atom list ----------------------------------------------------------------

    // False only for null; an atom already in Atoms changes nothing. A lighting atom gets
    // the next light index (with its projected and shadow texture atoms when per-pixel
    // lighting runs on a Partial profile); any other atom is offered as a texture atom.
    bool AddAtom(ShadingAtom* atom);
    // Registers a texture atom's slot and special role; index is its position in Atoms, or
    // -1 for the position it is about to take at the end.
    bool AddTextureAtom(ShadingAtom* atom, int index);
    bool RemoveTextureAtom(ShadingAtom* atom, int index);
    // Takes a registered texture atom out of the slots and out of Atoms; true also for an
    // atom it leaves in place.
    bool RemoveAtom(ShadingAtom* atom);
    // The empty state before a compilation: lists, slots and indices cleared, the current
    // programs retained until the new ones are loaded, texture atoms told to forget the
    // effect, atom references dropped, the fixed constants to be sent again.
    void Reset();

    // ---- The program generator (CoreEffectCompile.cpp) --------------------------------------

    // Turns the atoms into the program pair and names the effect ("CoreFX_%s_%d" with the
    // geometry's name and ID, "CoreFX_UBER_%d" without a geometry). True also without atoms
    // and for the ready-made programs of a default atom (the name is kept then). A per-pixel
    // pair that cannot be generated is generated per vertex instead; false when the
    // programs cannot be generated even per vertex: the failure is logged, the effect is
    // named all the same (so that it is not compiled at every draw) and left invalid.
    bool Compile(Renderer* renderer);
    // Which lights and slots take part (OmittedLights, UnboundSlots, AlterMaterialSlot) and
    // the feature flags, from the atoms, the lights and the material.
    void AnalyzeAtoms();
    // True: the coordinate assignment leaves the atom alone (a planar environment atom);
    // otherwise whether it needs interpolated coordinates and a texture-matrix slot. force:
    // both (a light's projected texture or shadow map).
    bool GetTexCoordNeeds(TextureAtom* atom, bool& needsCoords, bool& needsMatrix, bool force);
    // The smallest index of 0..limit-1 not in used, inserted; -1 when none is free.
    static int FirstFreeSlot(std::set<int32_t>& used, int limit);
    AlterMaterialAtom* GetAlterMaterialAtom() const;
    // The bump atom of bump slot i, or null.
    BumpAtom* GetBumpAtom(int i) const;
    bool IsBumpSlot(int slot) const;
    // The effect's material refracts with dispersion along a tangent frame.
    bool UsesDispersion() const;

    // ---- Program text (CoreEffectText.cpp) ------------------------------------------------

    // Pass 0's vertex and pixel program texts; false when a stage fails (the text is left).
    bool BuildVertexProgram();
    bool BuildPixelProgram();
    // The fence pair (true also when there is nothing to write).
    bool BuildFenceVertexProgram();
    bool BuildFencePixelProgram();
    // Rewrites the literals of text into parameter names; the PARAM lines of the literals
    // and of ProgramParameters.
    std::string CollectProgramParameters(std::string& text);
    // The vertex side of an interpolated value: true at once when it has an interpolator;
    // false when none is free.
    bool WriteInterpolator(std::string& text, const std::string& name, bool packable,
                           bool fullRange);
    // The fragment side; false when the value has no interpolator.
    bool ReadInterpolator(std::string& text, const std::string& name);

    // The stages of the programs; each appends to text and answers false when the atoms
    // cannot be expressed.
    bool EmitVertexEyeVectors(std::string& text);
    bool EmitLighting(std::string& text, bool perPixel);
    bool EmitVertexTexCoords(std::string& text, bool fence);
    bool EmitVertexEnvironmentCoords(std::string& text);
    bool EmitVertexFresnel(std::string& text);
    bool EmitVertexInterpolants(std::string& text);
    bool EmitTexColorDeclaration(std::string& text);
    bool EmitTextureStages(std::string& text, bool parallax);
    bool EmitRefractionStage(std::string& text);
    bool EmitReflectionStage(std::string& text);
    bool EmitPixelRefraction(std::string& text);
    bool EmitPixelReflection(std::string& text);
    bool EmitPixelSetup(std::string& text);
    // The shadow test of light i with its map in slot, into Shadow.w.
    bool EmitShadowLookup(std::string& text, int slot, int light);
    // The projected texture of light i in slot, into TexColor.
    bool EmitProjectedTextureLookup(std::string& text, int slot, int light, bool& hasAlpha);

    // ---- Programs ---------------------------------------------------------------------

    // Binds the programs that the pass-0 shaders name (found by their text in the program
    // catalogs, created when missing); nothing while the vertex shader has a program.
    void LoadPrograms();
    // The same for the fence shader pair.
    void LoadFencePrograms();
    // Drops the retained shaders of the previous compilation once the programs of the
    // given renderer (or of any, without an owner) are loaded.
    void ReleasePrograms(Renderer* renderer);
    void ReleaseFencePrograms(Renderer* renderer);
    // Direct3D 9: fixed-value constants take the program's registers and the renderer-
    // constant list becomes the program's.
    // Once per list after each generation: the keys of the fixed values become registers
    // and are not mapped again.
    void ResetConstants(bool vertex, const std::vector<ProgramConstant>& constants,
                        const std::map<int32_t, int32_t>& registers);
    // Direct3D 9: the lists take the registers of pass 0's translated programs where they
    // have not yet (a program shared by several effects is translated for the first only).
    void TakeTranslatedConstants();
    // A back end that could not load a generated program: not valid, pass 0 emptied; with
    // revert (a fragment program) a per-pixel effect of a geometry falls back to per-vertex
    // lighting and waits for one recompilation.
    void Invalidate(bool revert);
    // Valid again; with a profile of at least Partial RetryPending cleared too.
    void Revalidate();
    // With a profile of at least Partial: PerPixelLocked and RetryPending cleared.
    void RefreshCapabilityFlags();
    bool IsValid() const { return Valid; }

    // ---- Accessors ----------------------------------------------------------------------

    Geometry* GetGeometry() const { return m_geometry; }
    int GetAtomQuantity() const { return int(Atoms.size()); }
    int GetLightQuantity() const { return int(LightingIndices.size()); }
    int GetTextureSlotQuantity() const { return int(TextureIndices.size()); }
    // Null outside the lists or for an atom of another kind.
    LightingAtom* GetLightingAtom(int light) const;
    Light* GetLight(int light) const;
    TextureAtom* GetTextureAtom(int slot) const;
    RefractionAtom* GetRefractionAtom() const;
    ReflectionAtom* GetReflectionAtom() const;
    // The light whose projected texture / shadow map sits in the slot (the first in light
    // order), -1 when none.
    int GetProjectorLight(int slot) const;
    int GetShadowLight(int slot) const;
    // False for a slot outside the texture slots, else whether it is unbound.
    bool IsSlotUnbound(int slot) const;
    // No such atom, or its slot is unbound.
    bool IsRefractionUnbound() const;
    bool IsReflectionUnbound() const;
    // Element i of a constant list (the caller stays below the list's size).
    TaggedVector4& GetVNC(int i) { return VNCs[size_t(i)]; }
    ProgramConstant& GetVRC(int i) { return VRCs[size_t(i)]; }
    TaggedVector4& GetPNC(int i) { return PNCs[size_t(i)]; }
    ProgramConstant& GetPRC(int i) { return PRCs[size_t(i)]; }

    // Whether the current renderer's capability profile is at least Partial (Full); without
    // a current renderer every profile counts as capable.
    static bool IsProfileAtLeastPartial();
    static bool IsProfileAtLeastFull();

    // ---- Object operations --------------------------------------------------------------

    Object* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override;
    Object* GetObjectByID(uint32_t id) override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;

    // ---- State ------------------------------------------------------------------------

    std::vector<ObjectPointer<ShadingAtom>> Atoms;
    bool PerPixel = true;
    bool PerPixelHalfPrecision = true;
    bool SpecularClamp = false;
    bool PlanarLODTexture = true;
    // The material the last compilation read (the geometry's, else the renderer's); not
    // owned.
    MaterialState* Material = nullptr;
    // The atom index of each lighting atom; the position is the light index.
    std::vector<int32_t> LightingIndices;
    // Light index to the texture slot of its projected texture / shadow map.
    std::map<int32_t, int32_t> ProjectorSlots;
    std::map<int32_t, int32_t> ShadowSlots;
    // The atom index of each texture atom; the position is the texture slot.
    std::vector<int32_t> TextureIndices;
    std::vector<int32_t> BumpSlots;
    std::set<int32_t> CubeShadowLights;
    std::set<int32_t> OmittedLights;
    std::set<int32_t> UnboundSlots;
    // Constants of the vertex (V) and pixel (P) programs: fixed values (NCs) and values the
    // renderer computes by constant id (RCs).
    std::vector<TaggedVector4> VNCs;
    std::vector<ProgramConstant> VRCs;
    std::vector<TaggedVector4> PNCs;
    std::vector<ProgramConstant> PRCs;
    // The vertex [0] and pixel [1] lists hold a translated program's registers.
    bool ConstantsTranslated[2] = {false, false};
    std::map<std::string, std::string> ProgramParameters;
    int32_t AlterMaterialIndex = -1;
    int32_t AlterMaterialSlot = -1;
    int32_t RefractionIndex = -1;
    int32_t RefractionSlot = -1;
    int32_t ReflectionIndex = -1;
    int32_t ReflectionSlot = -1;
    int32_t FaceSelectorSlot = -1;
    // The renderer the programs were generated for (adopted by the first compilation).
    Renderer* OwnerRenderer = nullptr;
    bool Configured = false;
    // The shaders of the previous compilation, kept until the new programs are loaded.
    ObjectPointer<VertexShader> RetainedVertexShader;
    ObjectPointer<VertexShader> RetainedFenceVertexShader;
    ObjectPointer<PixelShader> RetainedPixelShader;
    ObjectPointer<PixelShader> RetainedFencePixelShader;
    bool Valid = true;
    // The renderer has sent VNCs and PNCs to the current programs.
    bool FixedConstantsLoaded = false;
    // The fence (alpha-tested) pass: its program texts, shaders, the texture-coordinate
    // units it feeds, the slots it binds and the slots whose texture matrices it loads.
    std::string FenceVertexText;
    std::string FencePixelText;
    ObjectPointer<VertexShader> FenceVertexShader;
    ObjectPointer<PixelShader> FencePixelShader;
    std::set<int32_t> FenceTexCoordUnits;
    std::set<int32_t> FenceBoundSlots;
    std::set<int32_t> FenceMatrixSlots;
    // Generator results: the fence programs exist; a texture stage keeps a texture size as
    // a fixed constant (the fence programs then take the fixed constants too); a pixel
    // program reads fragment.position; the fence programs write depth into colour (the
    // renderer then supplies the depth-offset constant).
    bool HasFencePrograms = false;
    bool UsesFixedTextureSize = false;
    bool UsesFragmentPosition = false;
    bool FenceDepthFromPosition = false;
    bool HasFenceConstant = false;
    ProgramConstant FenceConstant;
    bool HasGeometry = true;
    bool PerPixelLocked = false;
    bool RetryPending = false;
    bool IsDirect3D9 = false;

    // ---- Generator state ----------------------------------------------------------------

    // Feature flags of one compilation, set by AnalyzeAtoms and read by the text stages.
    bool NeedsEyeNormal = false;
    bool NeedsEyePosition = false;
    bool NeedsEyeView = false;
    bool NeedsEyeRefraction = false;
    bool NeedsEyeReflection = false;
    // A kept light lights specularly: the reflection vector is built from the normalised
    // view direction.
    bool NeedsSpecular = false;
    bool NeedsEyeLight = false;
    bool NeedsDistance = false;
    // The fragment program uses its "TexColor" (and "Shadow") temporaries.
    bool UsesTexColor = false;
    bool UsesShadowMaps = false;
    // The geometry carries a tangent frame for the bump maps.
    bool HasTangents = false;
    bool HasParallax = false;
    // Bump map i has a strength other than 1.
    bool BumpScaled[MAX_BUMP_SLOTS] = {false, false, false, false};
    bool AlterMaterialUsed = false;
    bool AltersSpecular = false;
    bool AltersShininess = false;
    // Set by a refraction stage that forced the output alpha to 1.
    bool OpaqueAfterRefraction = false;
    // The last program.local register handed out (-1 at the start of each program text).
    int32_t NextLocal = -1;
    InterpolatorTable Interpolators;

    // ---- Constant cache ------------------------------------------------------------------

    // The last keys and output of a derived constant; a key of -FLT_MAX is never matched.
    struct ConstantCacheEntry {
        float Keys[4];
        float Output[ProgramConstant::DATA_SIZE];
    };
    // Per light: the spot cone (ids 117+), the shadow map (125+, keyed also by the cube
    // side) and the save-diffuse share (133+).
    struct LightConstantCache {
        int32_t CubeSide;
        ConstantCacheEntry Spot;
        ConstantCacheEntry Shadow;
        ConstantCacheEntry SaveDiffuse;
    };
    // The material entries of ids 164, 165, 166, 167, 171, 172, 173.
    enum MaterialConstant : int {
        MC_REFRACTION = 0,
        MC_DISPERSION,
        MC_REFRACT_COLOR,
        MC_REFRACT_WOBBLE,
        MC_FRESNEL,
        MC_REFLECT_COLOR,
        MC_REFLECT_WOBBLE,
        MC_QUANTITY
    };
    LightConstantCache LightConstants[MAX_LIGHTS];
    ConstantCacheEntry MaterialConstants[MC_QUANTITY];
    // Per bump map: keys parallax ratio and strength (ids 174 and 175 share entry 0).
    ConstantCacheEntry BumpConstants[MAX_BUMP_SLOTS];
    // Every key unknown.
    void ResetConstantCache();

private:
    // AnalyzeAtoms's steps, in order; each reads what the ones before it decided.
    struct AtomAnalysis;
    void ResetAnalysis();
    AtomAnalysis ClassifyAtoms();
    void OmitSilentLights(AtomAnalysis& a);
    void UnbindSilentTextures(const AtomAnalysis& a);
    void UnbindSilentBumps(AtomAnalysis& a);
    void SetLightAndSlotFlags(const AtomAnalysis& a);
    void SetEnvironmentFlags(const AtomAnalysis& a);
    void SetBumpFlags(const AtomAnalysis& a);
    void SetPlainTextureFlags(const AtomAnalysis& a);
    bool AnyPlainSlotBound(const AtomAnalysis& a) const;
    void UnbindBumpSlots(size_t from);
    // EmitLighting's steps for one kept light.
    struct LightTerms;
    bool EmitLightMasks(std::string& text, LightTerms& terms);
    void EmitDirectionalLight(std::string& text, const LightTerms& terms);
    void EmitPositionalLight(std::string& text, const LightTerms& terms, bool spot);
    void EmitSpotCone(std::string& text, const LightTerms& terms, bool exponentOn, int q);
    // Both constructors end alike: a weak profile locks per-pixel lighting off.
    void ApplyProfile();
    // Compile's steps.
    bool CompileOnce(Renderer* renderer);
    std::string MakeCompiledName() const;
    void CollectAtoms(Renderer* renderer);
    bool AssignTexCoords();
    void BindTextures();
    bool WriteProgramTexts();
    // The texture slot whose atom index is index, -1 when none.
    int SlotOfAtom(int index) const;
    // Takes the atom at index out of Atoms, renumbering every atom index and texture slot
    // that follows it.
    void EraseAtomAt(int index);
    // Takes texture slot s out of TextureIndices, renumbering the slots that follow it.
    void EraseSlot(int slot);
    // A program.local register for a constant the renderer evaluates (count registers) or
    // for a fixed value, in the list of the program being written.
    int AddRendererConstant(int type, int count = 1);
    int AddFixedConstant(float x, float y, float z, float w);
    // The size of the texture of a slot as a parameter: id 141 + unit while a frame buffer
    // renders into it, else a fixed value {width, height, 0, 1} (UsesFixedTextureSize).
    int AddTextureSizeConstant(int slot, int unit);
    // The Fresnel share of the reflection into dst (the material's Fresnel and Reflectance
    // through constant 171), computed in the temporary component `work`; saturate clamps
    // the biased cosine (the fragment form).
    std::string FresnelTerm(const char* work, const char* dst, bool saturate);
    // A planar image in a rectangle texture (OpenGL) is read in texels: the scale of its
    // window coordinates by the image's size (a fixed constant); "" for other textures.
    std::string RectangleScale(int slot);
    // The tail of a planar lookup: the falloff tint (while falloff is above 0) and the blend
    // by the window mapping's parameter k.
    std::string PlanarBlend(float falloff, int colorType, int k);
    // The texture of slot s, its type (-1 without one) and whether its image has alpha.
    Texture* SlotTexture(int slot) const;
    int SlotTextureType(int slot) const;
    bool SlotHasAlpha(int slot) const;
    // The material in force for this compilation, or the default material.
    const MaterialState& EffectiveMaterial() const;
    // Whether the current renderer's profile is at least Partial.
    bool IsPartialTarget() const;
    // The owner renderer's vendor (RV_UNKNOWN without one) with the OpenGL API in force.
    bool IsOpenGLVendor(int vendor) const;
    // The renderer whose profile AddAtom and AddTextureAtom consult.
    bool IsOwnerAtLeastPartial() const;
    // Texture atoms forget the effect; the atom references are dropped.
    void ForgetAtoms();

    Geometry* m_geometry = nullptr;
    // The program being written is the vertex program (constants go to VRCs / VNCs).
    bool m_writingVertex = true;
};

}  // namespace QOR
