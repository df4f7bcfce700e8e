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
// The members keep the names by which the renderer, the generator and the program text
// builders know them. The generator (Compile) and its feature flags, the constant cache of
// the generated-program constants and the object operations over the atoms follow with the
// program generator.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>

#include "graphics/PixelShader.h"
#include "graphics/ProgramConstant.h"
#include "graphics/ShaderEffect.h"
#include "graphics/TaggedVector4.h"
#include "graphics/VertexShader.h"

namespace QOR {

class Geometry;
class Light;
class LightingAtom;
class MaterialState;
class ReflectionAtom;
class RefractionAtom;
class Renderer;
class ShadingAtom;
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

    // Turns the atoms into the program pair and names the effect ("CoreFX_%s_%d" with the
    // geometry's name and ID, "CoreFX_UBER_%d" without a geometry); false when it failed.
    bool Compile(Renderer* renderer);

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
    void ResetConstants(bool vertex, const std::vector<ProgramConstant>& constants,
                        const std::map<int32_t, int32_t>& registers);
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

    // Whether the current renderer's capability profile is at least Partial; without a
    // current renderer every profile counts as capable.
    static bool IsProfileAtLeastPartial();

    // ---- State ------------------------------------------------------------------------

    std::deque<ObjectPointer<ShadingAtom>> Atoms;
    bool PerPixel = true;
    bool PerPixelHalfPrecision = true;
    bool SpecularClamp = false;
    bool PlanarLODTexture = true;
    // The material the last compilation read (the geometry's, else the renderer's); not
    // owned.
    MaterialState* Material = nullptr;
    // The atom index of each lighting atom; the position is the light index.
    std::deque<int32_t> LightingIndices;
    // Light index to the texture slot of its projected texture / shadow map.
    std::map<int32_t, int32_t> ProjectorSlots;
    std::map<int32_t, int32_t> ShadowSlots;
    // The atom index of each texture atom; the position is the texture slot.
    std::deque<int32_t> TextureIndices;
    std::deque<int32_t> BumpSlots;
    std::set<int32_t> CubeShadowLights;
    std::set<int32_t> OmittedLights;
    std::set<int32_t> UnboundSlots;
    // Constants of the vertex (V) and pixel (P) programs: fixed values (NCs) and values the
    // renderer computes by constant id (RCs).
    std::deque<TaggedVector4> VNCs;
    std::deque<ProgramConstant> VRCs;
    std::deque<TaggedVector4> PNCs;
    std::deque<ProgramConstant> PRCs;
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

private:
    // Both constructors end alike: a weak profile locks per-pixel lighting off.
    void ApplyProfile();
    // The renderer whose profile AddAtom and AddTextureAtom consult.
    bool IsOwnerAtLeastPartial() const;
    // Texture atoms forget the effect; the atom references are dropped.
    void ForgetAtoms();

    Geometry* m_geometry = nullptr;
};

}  // namespace QOR
