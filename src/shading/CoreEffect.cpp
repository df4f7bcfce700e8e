/*
 * Keeps an effect's list of shading atoms and the numbering built over it: lights and textures are
 * recorded as positions in Atoms, and a texture slot is a position in TextureIndices. AddAtom
 * hands out light numbers and slots, RemoveAtom closes the gaps a texture leaves, and Reset
 * empties the lists and retains the current shaders until the release methods drop them.
 * LoadPrograms and LoadFencePrograms bind catalog programs to the shaders by name. Under Direct3D
 * 9 the constant lists then switch to the translated registers, either at once or later through
 * TakeTranslatedConstants.
 */
#include "shading/CoreEffect.h"

#include <algorithm>
#include <cfloat>

#include "graphics/PixelProgramCatalog.h"
#include "graphics/PixelShader.h"
#include "graphics/VertexProgramCatalog.h"
#include "graphics/VertexShader.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scene/Geometry.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/BumpAtom.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/PlanarReflectionAtom.h"
#include "shading/PlanarRefractionAtom.h"
#include "shading/RenderingCaps.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CoreEffect, "QOR.CoreEffect", ShaderEffect)
QOR_IMPLEMENT_FACTORY(CoreEffect)
QOR_REGISTER_FACTORY(CoreEffect)

namespace {

// The light index whose slot map entry holds the slot, -1 when none.
int FindLightOfSlot(const std::map<int32_t, int32_t>& slots, int slot) {
    // The maps run from light to slot, so the reverse lookup is a scan; it goes in ascending light
    // order.
    for (const auto& [light, held] : slots) {
        if (held == slot) return light;
    }
    return -1;
}

// The atom at an index of the list, or null outside it.
ShadingAtom* AtomAt(const std::vector<ObjectPointer<ShadingAtom>>& atoms, int index) {
    return index >= 0 && index < int(atoms.size()) ? atoms[size_t(index)].Get() : nullptr;
}

// The name of the placeholder shaders as a string made once and shared by all of them: every
// effect takes four when it is made, and geometries make their effects anew at each
// render-state pass.
const Shader::SharedName& PlaceholderName() {
    static const std::string text = CoreEffect::PLACEHOLDER_NAME;
    static const Shader::SharedName name = Shader::LastingName(text);
    return name;
}

// Retains the current shaders of a pair when nothing is retained yet, and gives the pair new
// placeholder shaders.
template <class Vertex, class Pixel>
void RetainAndReplace(ObjectPointer<Vertex>& retainedVertex, ObjectPointer<Pixel>& retainedPixel,
                      ObjectPointer<Vertex> currentVertex, ObjectPointer<Pixel> currentPixel,
                      ObjectPointer<Vertex>& newVertex, ObjectPointer<Pixel>& newPixel) {
    // A second reset before a release keeps the pair retained first; the placeholders made in
    // between are simply dropped. The vertex shader alone tells whether a pair is held, because
    // both are set together.
    if (!retainedVertex) {
        retainedVertex = currentVertex;
        retainedPixel = currentPixel;
    }
    // The current shaders come in by value, so a caller may pass the same members as current and
    // as new, as Reset does for the fence pair, without losing the old ones.
    newVertex = new Vertex(PlaceholderName());
    newPixel = new Pixel(PlaceholderName());
}

// Finds the programs that a shader pair names and binds them; in Direct3D 9 a program that
// was found already replaces the effect's constants by its own.
template <class Reset>
void LoadPair(VertexShader* vertexShader, PixelShader* pixelShader, Reset reset) {
    // The vertex shader's program stands for the whole pair: once it is bound, the pixel shader is
    // not looked up either.
    if (!vertexShader || vertexShader->GetProgram()) return;
    VertexProgramCatalog* vertexCatalog = VertexProgramCatalog::GetActive();
    PixelProgramCatalog* pixelCatalog = PixelProgramCatalog::GetActive();
    bool found = false;
    ObjectPointer<Program> vertex =
        vertexCatalog ? vertexCatalog->Find(vertexShader->GetShaderName(), &found) : nullptr;
    if (vertex && found) reset(true, *vertex);
    ObjectPointer<Program> pixel;
    if (pixelShader && pixelCatalog) {
        // Cleared again so that the result of the vertex lookup cannot count as a hit for the
        // pixel program.
        found = false;
        pixel = pixelCatalog->Find(pixelShader->GetShaderName(), &found);
        if (pixel && found) reset(false, *pixel);
    }
    vertexShader->OnLoadProgram(vertex);
    if (pixelShader) pixelShader->OnLoadProgram(pixel);
}

// The one reflection (or refraction) role of an effect: refused while taken, and for a planar
// atom or a dynamic cubic one that has nothing to render yet.
template <class Planar, class Cubic>
bool TakeEnvironmentRole(ShadingAtom* atom, int32_t& index, int32_t& slot, int32_t position,
                         int32_t nextSlot) {
    // One index serves as the taken mark for the role. A refusal leaves both index and slot as
    // they were, so the caller can return without undoing anything.
    if (index != -1) return false;
    if (auto* planar = DynamicCast<Planar>(atom)) {
        if (!planar->IsReady()) return false;
    } else if (auto* cubic = DynamicCast<Cubic>(atom)) {
        // A cubic atom that is not dynamic is accepted without being ready, and so is an atom that
        // is neither planar nor cubic.
        if (cubic->IsDynamic() && !cubic->IsReady()) return false;
    }
    index = position;
    slot = nextSlot;
    return true;
}

}  // namespace

// Makes only the fence shaders; unlike the constructor with a name, it sets no shaders for pass 0,
// which is why Reset checks the pass quantity first.
CoreEffect::CoreEffect()
    : FenceVertexShader(new VertexShader(PlaceholderName())),
      FencePixelShader(new PixelShader(PlaceholderName())) {
    ResetConstantCache();
    ApplyProfile();
}

CoreEffect::CoreEffect(const std::string& name, Geometry* geometry)
    : ShaderEffect(1),
      FenceVertexShader(new VertexShader(PlaceholderName())),
      FencePixelShader(new PixelShader(PlaceholderName())),
      HasGeometry(geometry != nullptr),
      m_geometry(geometry) {
    SetName(name);
    SetVShader(0, new VertexShader(PlaceholderName()));
    SetPShader(0, new PixelShader(PlaceholderName()));
    // The geometry's settings are copied once, here; later changes to the geometry do not reach
    // the effect through this code. ApplyProfile has to come after the copy, because it may turn
    // PerPixel off again.
    if (geometry) {
        PerPixel = geometry->CorePerPixel;
        PerPixelHalfPrecision = geometry->CorePerPixelHalfPrecision;
        SpecularClamp = geometry->CoreSpecularClamp;
        PlanarLODTexture = geometry->CorePlanarLODTexture;
    }
    ResetConstantCache();
    ApplyProfile();
}

CoreEffect::~CoreEffect() { ForgetAtoms(); }

bool CoreEffect::IsProfileAtLeastPartial() {
    const Renderer* renderer = Renderer::GetActive();
    // Without an active renderer the profile counts as sufficient, so an effect made before any
    // renderer exists keeps its per-pixel setting.
    return !renderer || renderer->GetCaps()->IsAtLeastPartial();
}

bool CoreEffect::IsProfileAtLeastFull() {
    const Renderer* renderer = Renderer::GetActive();
    return !renderer || renderer->GetCaps()->IsAtLeastFull();
}

bool CoreEffect::IsOwnerAtLeastPartial() const {
    // An owner's capabilities decide even while another renderer is active; the active one is
    // asked only for an effect without an owner.
    if (OwnerRenderer) return OwnerRenderer->GetCaps()->IsAtLeastPartial();
    return IsProfileAtLeastPartial();
}

// Falls back to per-vertex shading below the partial profile and locks that choice, with
// RetryPending noting that it was forced. IsDirect3D9 follows the API current at this moment, so a
// builder that works for another API must set it afterwards.
void CoreEffect::ApplyProfile() {
    if (!IsProfileAtLeastPartial()) {
        PerPixel = false;
        PerPixelLocked = true;
        RetryPending = true;
    }
    IsDirect3D9 = Renderer::GetCurrentAPI() == RA_D3D;
}

// Lifts the lock once the profile suffices, but does not turn PerPixel back on: that is left to
// whoever configures the effect.
void CoreEffect::RefreshCapabilityFlags() {
    if (IsProfileAtLeastPartial()) {
        PerPixelLocked = false;
        RetryPending = false;
    }
}

void CoreEffect::Revalidate() {
    Valid = true;
    // Unlike RefreshCapabilityFlags, this leaves PerPixelLocked alone, so an effect that fell back
    // to per-vertex shading stays there.
    if (IsProfileAtLeastPartial()) RetryPending = false;
}

void CoreEffect::Invalidate(bool revert) {
    Valid = false;
    RetainedVertexShader = nullptr;
    RetainedPixelShader = nullptr;
    SetVShader(0, nullptr);
    SetPShader(0, nullptr);
    // The fallback is taken once: PerPixel is false afterwards, so a second call with revert
    // changes none of these flags. Clearing Configured marks the effect as needing its setup again
    // for per-vertex shading. An effect without a geometry has no such fallback.
    if (revert && PerPixel && HasGeometry) {
        PerPixel = false;
        Configured = false;
        PerPixelLocked = true;
        RetryPending = true;
    }
}

// ---- The atom list ----------------------------------------------------------------------

bool CoreEffect::AddAtom(ShadingAtom* atom) {
    if (!atom) return false;
    for (const ObjectPointer<ShadingAtom>& held : Atoms) {
        // Adding an atom twice counts as success and changes nothing, so it keeps its first light
        // number or slot.
        if (held == atom) return true;
    }
    auto* lighting = DynamicCast<LightingAtom>(atom);
    if (!lighting || LightingIndices.size() >= MAX_LIGHTS) {
        // The slot must be taken before the atom is appended, since AddTextureAtom records the
        // current size of Atoms as the atom's position. Its result is ignored: a refused atom, or
        // a light beyond MAX_LIGHTS, still joins the list but gets no slot or light number.
        AddTextureAtom(atom, -1);
        Atoms.emplace_back(atom);
        return true;
    }
    const int light = int(LightingIndices.size());
    LightingIndices.push_back(int32_t(Atoms.size()));
    Atoms.emplace_back(atom);
    // Per-vertex effects stop here: the light is numbered, but its projection and shadow map take
    // no slots.
    if (!PerPixel || !IsOwnerAtLeastPartial()) return true;

    // The projected texture and the shadow map follow their light and take the next slots.
    const Light* source = lighting->GetLight();
    TextureAtom* projected = lighting->GetProjection();
    // AddTextureAtom stands last in the condition because it changes the slot list; it may run
    // only when the light can really project. For a first light with a projection and a shadow
    // map, Atoms becomes light 0, projection 1, shadow 2, TextureIndices becomes {1, 2}, and the
    // maps hold ProjectorSlots[0] = 0 and ShadowSlots[0] = 1.
    if (source && source->Type != Light::LT_AMBIENT && lighting->GetProjectionCamera() &&
        projected && AddTextureAtom(projected, -1)) {
        Atoms.emplace_back(projected);
        ProjectorSlots[light] = int32_t(TextureIndices.size()) - 1;
    }
    auto* shadow = DynamicCast<ShadowLightingAtom>(lighting);
    if (shadow && shadow->HasShadow() && AddTextureAtom(shadow->GetShadow(), -1)) {
        Atoms.emplace_back(shadow->GetShadow());
        ShadowSlots[light] = int32_t(TextureIndices.size()) - 1;
        if (shadow->IsCubic()) {
            CubeShadowLights.insert(light);
            // All cube shadows of the effect share one face selector texture, added with the first
            // of them. In the example of a first light with both textures it becomes atom 3 in
            // slot 2.
            if (FaceSelectorSlot == -1) {
                ObjectPointer<TextureAtom> selector =
                    new TextureAtom(FACE_SELECTOR_NAME, FACE_SELECTOR_IMAGE, -1);
                selector->ApplyFilterType(0);
                if (AddTextureAtom(selector, -1)) {
                    Atoms.emplace_back(selector.Get());
                    FaceSelectorSlot = int32_t(TextureIndices.size()) - 1;
                }
            }
        }
    }
    return true;
}

// Gives a texture atom the next slot and, by its type, a special role. A negative index means the
// atom will be appended next, so the caller must append it right after success and add nothing in
// between. Each refusal returns before TextureIndices grows, which keeps slots without gaps.
bool CoreEffect::AddTextureAtom(ShadingAtom* atom, int index) {
    if (!DynamicCast<TextureAtom>(atom)) return false;
    const int32_t position = index >= 0 ? index : int32_t(Atoms.size());
    const int32_t slot = int32_t(TextureIndices.size());
    if (DynamicCast<AlterMaterialAtom>(atom)) {
        // An effect holds one atom of this kind, and only where the profile is at least partial.
        if (AlterMaterialIndex != -1 || !IsOwnerAtLeastPartial()) return false;
        AlterMaterialIndex = position;
    } else if (DynamicCast<RefractionAtom>(atom)) {
        if (!TakeEnvironmentRole<PlanarRefractionAtom, CubicRefractionAtom>(
                atom, RefractionIndex, RefractionSlot, position, slot)) {
            return false;
        }
    } else if (DynamicCast<ReflectionAtom>(atom)) {
        if (!TakeEnvironmentRole<PlanarReflectionAtom, CubicReflectionAtom>(
                atom, ReflectionIndex, ReflectionSlot, position, slot)) {
            return false;
        }
    } else if (DynamicCast<BumpAtom>(atom)) {
        if (BumpSlots.size() >= MAX_BUMP_SLOTS || !IsOwnerAtLeastPartial()) return false;
        // The bump list stores the slot, not the position in Atoms, so GetBumpAtom goes through
        // GetTextureAtom to reach the atom.
        BumpSlots.push_back(slot);
    }
    TextureIndices.push_back(position);
    return true;
}

// Takes away the atom's role and slot but leaves it in Atoms, so positions stay valid until
// EraseAtomAt runs. With an index given, the atom must really stand there; otherwise its first
// occurrence is used.
bool CoreEffect::RemoveTextureAtom(ShadingAtom* atom, int index) {
    if (!DynamicCast<TextureAtom>(atom)) return false;
    if (index >= 0) {
        if (AtomAt(Atoms, index) != atom) return false;
    } else {
        const auto found = std::find(Atoms.begin(), Atoms.end(), atom);
        if (found == Atoms.end()) return false;
        index = int(found - Atoms.begin());
    }
    if (index == AlterMaterialIndex) {
        AlterMaterialIndex = -1;
    } else if (index == RefractionIndex) {
        RefractionIndex = -1;
    } else if (index == ReflectionIndex) {
        ReflectionIndex = -1;
    }
    // An atom that was refused a slot when added is still in the list; it has none to erase, and
    // the removal succeeds all the same.
    const int slot = SlotOfAtom(index);
    if (slot >= 0) EraseSlot(slot);
    return true;
}

bool CoreEffect::RemoveAtom(ShadingAtom* atom) {
    if (!atom) return false;
    // The slot goes first, while TextureIndices still names the atom's old position; only then is
    // the atom erased and the later positions moved down.
    if (RemoveTextureAtom(atom, -1)) {
        const auto found = std::find(Atoms.begin(), Atoms.end(), atom);
        if (found != Atoms.end()) EraseAtomAt(int(found - Atoms.begin()));
    }
    return true;
}

int CoreEffect::SlotOfAtom(int index) const {
    const auto found = std::find(TextureIndices.begin(), TextureIndices.end(), index);
    return found == TextureIndices.end() ? -1 : int(found - TextureIndices.begin());
}

namespace {

// A slot or index after the erased one moves down; the erased one itself becomes -1.
void Renumber(int32_t& value, int32_t erased) {
    if (value == erased) {
        value = -1;
    } else if (value > erased) {
        --value;
    }
}

// Entries of the erased slot are dropped and the others follow their texture. With ProjectorSlots
// {0: 0} and ShadowSlots {0: 1}, erasing slot 0 empties the first map and turns the second into
// {0: 0}.
void RenumberMap(std::map<int32_t, int32_t>& map, int32_t erased) {
    for (auto it = map.begin(); it != map.end();) {
        Renumber(it->second, erased);
        it = it->second < 0 ? map.erase(it) : std::next(it);
    }
}

// Elements of a set cannot be changed in place, so a new set is built: erasing 2 from {0, 2, 3}
// gives {0, 2}.
void RenumberSet(std::set<int32_t>& set, int32_t erased) {
    std::set<int32_t> renumbered;
    for (int32_t value : set) {
        Renumber(value, erased);
        if (value >= 0) renumbered.insert(value);
    }
    set.swap(renumbered);
}

}  // namespace

// Each record that holds a slot number must be renumbered here together with TextureIndices, or it
// would point at the neighbouring texture. A new member that stores slots has to be added to this
// list. The slot must be in range.
void CoreEffect::EraseSlot(int slot) {
    TextureIndices.erase(TextureIndices.begin() + slot);
    RenumberMap(ProjectorSlots, slot);
    RenumberMap(ShadowSlots, slot);
    std::vector<int32_t> bumps;
    for (int32_t bump : BumpSlots) {
        Renumber(bump, slot);
        if (bump >= 0) bumps.push_back(bump);
    }
    BumpSlots.swap(bumps);
    for (int32_t* held : {&AlterMaterialSlot, &RefractionSlot, &ReflectionSlot, &FaceSelectorSlot})
        Renumber(*held, slot);
    RenumberSet(UnboundSlots, slot);
}

void CoreEffect::EraseAtomAt(int index) {
    // The atom is told before the erase, which may drop the last reference to it.
    if (auto* texture = DynamicCast<TextureAtom>(Atoms[size_t(index)].Get()))
        texture->ForgetEffect(this);
    Atoms.erase(Atoms.begin() + index);
    // Positions in Atoms shift, not slots. After atom 1 is erased, a TextureIndices of {2, 3}
    // becomes {1, 2}: the same textures stay in slots 0 and 1.
    for (std::vector<int32_t>* list : {&LightingIndices, &TextureIndices}) {
        std::vector<int32_t> renumbered;
        for (int32_t entry : *list) {
            Renumber(entry, index);
            if (entry >= 0) renumbered.push_back(entry);
        }
        list->swap(renumbered);
    }
    for (int32_t* held : {&AlterMaterialIndex, &RefractionIndex, &ReflectionIndex})
        Renumber(*held, index);
}

// Returns the effect to an empty list of atoms, constants and programs so that it can be filled
// again. Valid, Configured and the per-pixel flags are left as they are. The old shaders stay
// referenced until ReleasePrograms and ReleaseFencePrograms are called.
void CoreEffect::Reset() {
    AlterMaterialIndex = AlterMaterialSlot = -1;
    RefractionIndex = RefractionSlot = -1;
    ReflectionIndex = ReflectionSlot = -1;
    FaceSelectorSlot = -1;
    LightingIndices.clear();
    ProjectorSlots.clear();
    ShadowSlots.clear();
    TextureIndices.clear();
    BumpSlots.clear();
    CubeShadowLights.clear();
    OmittedLights.clear();
    UnboundSlots.clear();
    VNCs.clear();
    VRCs.clear();
    PNCs.clear();
    PRCs.clear();
    // With the flags cleared, the next translated programs may map the newly filled constant
    // lists.
    ConstantsTranslated[0] = ConstantsTranslated[1] = false;
    ProgramParameters.clear();

    if (GetPassQuantity() > 0) {
        ObjectPointer<VertexShader> vertex;
        ObjectPointer<PixelShader> pixel;
        RetainAndReplace(RetainedVertexShader, RetainedPixelShader,
                         ObjectPointer<VertexShader>(GetVShader(0)),
                         ObjectPointer<PixelShader>(GetPShader(0)), vertex, pixel);
        SetVShader(0, vertex);
        SetPShader(0, pixel);
    }
    FenceVertexText.clear();
    FencePixelText.clear();
    FenceTexCoordUnits.clear();
    FenceBoundSlots.clear();
    FenceMatrixSlots.clear();
    HasFencePrograms = false;
    UsesFixedTextureSize = false;
    RetainAndReplace(RetainedFenceVertexShader, RetainedFencePixelShader, FenceVertexShader,
                     FencePixelShader, FenceVertexShader, FencePixelShader);

    ForgetAtoms();
    FixedConstantsLoaded = false;
    ResetConstantCache();
}

void CoreEffect::ResetConstantCache() {
    const auto unknown = [](ConstantCacheEntry& entry) {
        // The keys get a value that ordinary inputs do not take, so an entry reads as not yet
        // computed; zero would not do, as it is a plausible input.
        for (float& key : entry.Keys) key = -FLT_MAX;
        for (float& value : entry.Output) value = 0.0f;
    };
    for (LightConstantCache& light : LightConstants) {
        light.CubeSide = -1;
        unknown(light.Spot);
        unknown(light.Shadow);
        unknown(light.SaveDiffuse);
    }
    for (ConstantCacheEntry& entry : MaterialConstants) unknown(entry);
    for (ConstantCacheEntry& entry : BumpConstants) unknown(entry);
}

// Tells the texture atoms to forget this effect before the references go. Atoms may be shared and
// outlive the effect, so the destructor needs this step as well as Reset.
void CoreEffect::ForgetAtoms() {
    for (const ObjectPointer<ShadingAtom>& atom : Atoms) {
        if (auto* texture = DynamicCast<TextureAtom>(atom.Get())) texture->ForgetEffect(this);
    }
    Atoms.clear();
}

// ---- Programs -----------------------------------------------------------------------------

void CoreEffect::LoadPrograms() {
    LoadPair(GetVShader(0), GetPShader(0), [this](bool vertex, Program& program) {
        // A program found before its translation has no registers yet: the lists keep theirs
        // until it is translated (TakeTranslatedConstants).
        if (Renderer::GetCurrentAPI() == RA_D3D && !program.GetTranslatedText().empty())
            ResetConstants(vertex, program.GetConstants(), program.GetRegisterMap());
    });
}

void CoreEffect::LoadFencePrograms() {
    // The fence pair passes an empty callback: finding its programs must not touch the constant
    // lists, which belong to the pass shaders.
    LoadPair(FenceVertexShader, FencePixelShader, [](bool, Program&) {});
}

void CoreEffect::ReleasePrograms(Renderer* renderer) {
    // An effect with an owner gives up its retained shaders only to that renderer; without an
    // owner, whichever renderer calls first releases them.
    if (!RetainedVertexShader || (OwnerRenderer && OwnerRenderer != renderer)) return;
    RetainedVertexShader = nullptr;
    RetainedPixelShader = nullptr;
}

void CoreEffect::ReleaseFencePrograms(Renderer* renderer) {
    if (!RetainedFenceVertexShader || (OwnerRenderer && OwnerRenderer != renderer)) return;
    RetainedFenceVertexShader = nullptr;
    RetainedFencePixelShader = nullptr;
}

void CoreEffect::ResetConstants(bool vertex, const std::vector<ProgramConstant>& constants,
                                const std::map<int32_t, int32_t>& registers) {
    bool& translated = ConstantsTranslated[vertex ? 0 : 1];
    // Mapping twice would corrupt the keys, as a register can equal another constant's key: with 5
    // mapped to 2 and 2 to 7, a second run would turn the first entry into 7. The flag is kept per
    // program, so the vertex and pixel sides can be translated at different times.
    if (translated) return;
    translated = true;
    std::vector<TaggedVector4>& fixed = vertex ? VNCs : PNCs;
    for (TaggedVector4& entry : fixed) {
        // A key the translation did not map keeps its register.
        const auto found = registers.find(entry.Key);
        if (found != registers.end()) entry.Key = found->second;
    }
    std::vector<ProgramConstant>& computed = vertex ? VRCs : PRCs;
    // The computed constants are replaced outright by the program's own list, while the fixed ones
    // above keep their values and change only their keys.
    computed.assign(constants.begin(), constants.end());
}

// Picks up what LoadPrograms had to leave because a program had no translated text yet. It can be
// called repeatedly: a finished side is skipped, and one still waiting is tried again next time.
void CoreEffect::TakeTranslatedConstants() {
    for (const bool vertex : {true, false}) {
        if (ConstantsTranslated[vertex ? 0 : 1]) continue;
        Program* program = vertex ? GetVProgram(0) : GetPProgram(0);
        if (!program || program->GetTranslatedText().empty()) continue;
        ResetConstants(vertex, program->GetConstants(), program->GetRegisterMap());
    }
}

// ---- Accessors ----------------------------------------------------------------------------

LightingAtom* CoreEffect::GetLightingAtom(int light) const {
    // Light numbers index LightingIndices, which in turn holds positions in Atoms; the two differ
    // as soon as textures stand between the lights.
    if (light < 0 || light >= int(LightingIndices.size())) return nullptr;
    return DynamicCast<LightingAtom>(AtomAt(Atoms, LightingIndices[size_t(light)]));
}

Light* CoreEffect::GetLight(int light) const {
    const LightingAtom* atom = GetLightingAtom(light);
    return atom ? atom->GetLight() : nullptr;
}

TextureAtom* CoreEffect::GetTextureAtom(int slot) const {
    if (slot < 0 || slot >= int(TextureIndices.size())) return nullptr;
    return DynamicCast<TextureAtom>(AtomAt(Atoms, TextureIndices[size_t(slot)]));
}

RefractionAtom* CoreEffect::GetRefractionAtom() const {
    return DynamicCast<RefractionAtom>(AtomAt(Atoms, RefractionIndex));
}

ReflectionAtom* CoreEffect::GetReflectionAtom() const {
    return DynamicCast<ReflectionAtom>(AtomAt(Atoms, ReflectionIndex));
}

int CoreEffect::GetProjectorLight(int slot) const { return FindLightOfSlot(ProjectorSlots, slot); }

int CoreEffect::GetShadowLight(int slot) const { return FindLightOfSlot(ShadowSlots, slot); }

bool CoreEffect::IsSlotUnbound(int slot) const {
    // A slot outside the list is reported as not unbound, so a false result does not prove that a
    // texture exists there.
    if (slot < 0 || slot >= int(TextureIndices.size())) return false;
    return UnboundSlots.count(slot) != 0;
}

AlterMaterialAtom* CoreEffect::GetAlterMaterialAtom() const {
    return DynamicCast<AlterMaterialAtom>(AtomAt(Atoms, AlterMaterialIndex));
}

BumpAtom* CoreEffect::GetBumpAtom(int i) const {
    if (i < 0 || i >= int(BumpSlots.size())) return nullptr;
    return DynamicCast<BumpAtom>(GetTextureAtom(BumpSlots[size_t(i)]));
}

bool CoreEffect::IsBumpSlot(int slot) const {
    return std::find(BumpSlots.begin(), BumpSlots.end(), slot) != BumpSlots.end();
}

bool CoreEffect::IsRefractionUnbound() const {
    // Here a missing atom does count as unbound, unlike in IsSlotUnbound, so callers need no
    // separate test for the role being empty.
    return !GetRefractionAtom() || UnboundSlots.count(RefractionSlot) != 0;
}

bool CoreEffect::IsReflectionUnbound() const {
    return !GetReflectionAtom() || UnboundSlots.count(ReflectionSlot) != 0;
}

// ---- Object operations --------------------------------------------------------------------

Object* CoreEffect::GetObjectByName(const std::string& name) {
    // The effect itself and what its base class searches come first, then the atoms in list order;
    // the first match wins.
    if (Object* found = ShaderEffect::GetObjectByName(name)) return found;
    for (const ObjectPointer<ShadingAtom>& atom : Atoms) {
        if (!atom) continue;
        if (Object* found = atom->GetObjectByName(name)) return found;
    }
    return nullptr;
}

void CoreEffect::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    ShaderEffect::GetAllObjectsByName(name, objects);
    for (const ObjectPointer<ShadingAtom>& atom : Atoms) {
        if (atom) atom->GetAllObjectsByName(name, objects);
    }
}

Object* CoreEffect::GetObjectByID(uint32_t id) {
    if (Object* found = ShaderEffect::GetObjectByID(id)) return found;
    for (const ObjectPointer<ShadingAtom>& atom : Atoms) {
        if (!atom) continue;
        if (Object* found = atom->GetObjectByID(id)) return found;
    }
    return nullptr;
}

std::unique_ptr<StringTree> CoreEffect::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(ShaderEffect::SaveStrings(nullptr));
    // The atoms get a titled branch of their own, left out altogether when the list is empty.
    if (!Atoms.empty()) {
        auto atoms = std::make_unique<StringTree>();
        atoms->Append(StringTree::FormatTitle("Atoms"));
        for (const ObjectPointer<ShadingAtom>& atom : Atoms) {
            if (atom) atoms->AppendChild(atom->SaveStrings(nullptr));
        }
        tree->AppendChild(std::move(atoms));
    }
    tree->Append(StringTree::FormatInt("VNCs =", int(VNCs.size())));
    tree->Append(StringTree::FormatInt("VRCs =", int(VRCs.size())));
    tree->Append(StringTree::FormatInt("PNCs =", int(PNCs.size())));
    tree->Append(StringTree::FormatInt("PRCs =", int(PRCs.size())));
    // An effect without a geometry (auxiliary or factory-made) names none.
    tree->Append(StringTree::FormatString("GeometryName =",
                                          m_geometry ? m_geometry->GetName().c_str() : ""));
    tree->Append(
        StringTree::FormatUnsigned("GeometryID =", m_geometry ? unsigned(m_geometry->GetID()) : 0));
    tree->Append(StringTree::FormatBool("Configured =", Configured));
    return tree;
}

}  // namespace QOR
