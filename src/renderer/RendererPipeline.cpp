// The draw pipeline of the base renderer: visible sets, buckets, one geometry with its
// effects, the effects enabled for a sequence of geometries, the global states in force and
// their enables, the named state presets and the sky's texture set-up.
#include <array>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Program.h"
#include "graphics/ShaderEffect.h"
#include "graphics/StencilState.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "renderer/Renderer.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/SkyBackground.h"
#include "scene/Triangles.h"
#include "scene/VisibleSet.h"
#include "shading/CoreEffect.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/GeneratedConstant.h"
#include "shading/RenderingCaps.h"
#include "shading/TextureAtom.h"

namespace QOR {

namespace {

using StateArray = std::array<GlobalState*, GlobalState::QUANTITY>;

// Collects the state the geometry reports for each kind. An entry may be null, and SetGlobalStates
// and RestoreGlobalStates both skip such slots. The array holds plain pointers, so it keeps no
// state alive.
StateArray EffectiveStates(const Geometry& geometry) {
    StateArray states;
    for (int type = 0; type < GlobalState::QUANTITY; ++type)
        states[size_t(type)] = geometry.GetState(type);
    return states;
}

// Only plain geometry entries, no brackets of global effects.
bool IsFlat(const VisibleSet& set) {
    // An entry without an object closes a scope, and one with a global effect opens it, so either
    // makes the set not flat. An empty set counts as flat.
    for (int i = 0; i < set.GetQuantity(); ++i) {
        const VisibleObject& entry = set.GetEntry(i);
        if (!entry.Object || entry.GlobalEffect) return false;
    }
    return true;
}

// The fixed-function texture environment modes.
constexpr int ENVIRONMENT_INTERPOLATE = 3;

}  // namespace

// ---- Global states ------------------------------------------------------------------------

namespace {

// Passes a state to the setter of its kind (the slots 45 + kind).
void ApplyStateOfKind(Renderer& renderer, int type, GlobalState* state) {
    // The casts are unchecked, so the slot index must agree with the real class of the state. A
    // type outside the listed kinds is ignored.
    switch (type) {
        case GlobalState::ALPHA:
            renderer.SetAlphaState(static_cast<AlphaState*>(state));
            break;
        case GlobalState::CULL:
            renderer.SetCullState(static_cast<CullState*>(state));
            break;
        case GlobalState::MATERIAL:
            renderer.SetMaterialState(static_cast<MaterialState*>(state));
            break;
        case GlobalState::POLYGONOFFSET:
            renderer.SetPolygonOffsetState(static_cast<PolygonOffsetState*>(state));
            break;
        case GlobalState::STENCIL:
            renderer.SetStencilState(static_cast<StencilState*>(state));
            break;
        case GlobalState::WIREFRAME:
            renderer.SetWireframeState(static_cast<WireframeState*>(state));
            break;
        case GlobalState::ZBUFFER:
            renderer.SetZBufferState(static_cast<ZBufferState*>(state));
            break;
        default:
            break;
    }
}

}  // namespace

// A null slot leaves the state of that kind as it is. The enables are not consulted here.
void Renderer::SetGlobalStates(GlobalState* const states[GlobalState::QUANTITY]) {
    for (int type = 0; type < GlobalState::QUANTITY; ++type) {
        if (states[type]) ApplyStateOfKind(*this, type, states[type]);
    }
}

// Puts back the defaults, not the states that were in force before. The array only tells which
// kinds to reset, so it must be the one given to SetGlobalStates: if only its ALPHA slot is
// filled, only the alpha state returns to its default.
void Renderer::RestoreGlobalStates(GlobalState* const states[GlobalState::QUANTITY]) {
    for (int type = 0; type < GlobalState::QUANTITY; ++type) {
        if (states[type]) ApplyStateOfKind(*this, type, GlobalState::Default[type].Get());
    }
}

// A type outside the range reads as disabled, and SetStateEnable ignores it, so neither touches
// memory beyond the array.
bool Renderer::GetStateEnable(int type) const {
    return type >= 0 && type < GlobalState::QUANTITY && m_stateEnables[size_t(type)];
}

void Renderer::SetStateEnable(int type, bool enabled) {
    if (type >= 0 && type < GlobalState::QUANTITY) m_stateEnables[size_t(type)] = enabled;
}

// Saves a copy of the whole set of enables, so direct writes to single entries afterwards are
// undone by one pop.
void Renderer::PushGlobalStateEnables() { m_stateEnableStack.push_back(m_stateEnables); }

// With nothing saved, the current enables stay in force.
void Renderer::PopGlobalStateEnables() {
    if (m_stateEnableStack.empty()) return;
    m_stateEnables = m_stateEnableStack.back();
    m_stateEnableStack.pop_back();
}

// Only the renderer that owns its capabilities builds presets. FindNamedState reads the map of the
// shared renderer, so the others need none of their own. Clearing first drops the map's hold on
// the presets of an earlier call.
void Renderer::CreateStatePresets() {
    if (!m_ownsCaps) return;
    m_statePresets.clear();

    // With the comparison set to always, a pixel that passes the depth test gets stencil value 1,
    // and one that fails it keeps its old value. StencilMask below compares with the same
    // reference 1, so the two references must stay equal.
    auto* write = new StencilState;
    write->Enabled = true;
    write->Compare = GlobalState::CF_ALWAYS;
    write->Reference = 1;
    write->OnFail = StencilState::OT_KEEP;
    write->OnZFail = StencilState::OT_KEEP;
    write->OnZPass = StencilState::OT_REPLACE;
    write->Mask = write->WriteMask = 0xFFFFFFFFu;
    write->SetName("StencilWrite");
    m_statePresets["StencilWrite"] = write;

    // Draws only where the stencil holds 1. All three operations keep the value, so masked drawing
    // does not alter the stencil even though its write mask is full.
    auto* mask = new StencilState;
    mask->Enabled = true;
    mask->Compare = GlobalState::CF_EQUAL;
    mask->Reference = 1;
    mask->OnFail = mask->OnZFail = mask->OnZPass = StencilState::OT_KEEP;
    mask->Mask = mask->WriteMask = 0xFFFFFFFFu;
    mask->SetName("StencilMask");
    m_statePresets["StencilMask"] = mask;

    // Filled polygons have the offset switched on, but with scale and bias at zero it moves
    // nothing until those values are changed.
    auto* offset = new PolygonOffsetState;
    offset->FillEnabled = true;
    offset->LineEnabled = false;
    offset->PointEnabled = false;
    offset->Scale = 0.0f;
    offset->Bias = 0.0f;
    offset->SetName("PolygonOffset");
    m_statePresets["PolygonOffset"] = offset;

    auto* lessEqual = new ZBufferState;
    lessEqual->Enabled = true;
    lessEqual->Writable = true;
    lessEqual->Compare = GlobalState::CF_LEQUAL;
    lessEqual->SetName("ZLEqual");
    m_statePresets["ZLEqual"] = lessEqual;

    // Neither tests nor writes depth. The comparison has no effect while the state is disabled.
    auto* off = new ZBufferState;
    off->Enabled = false;
    off->Writable = false;
    off->Compare = GlobalState::CF_LEQUAL;
    off->SetName("ZOff");
    m_statePresets["ZOff"] = off;

    // Source colour is weighted by its alpha and the destination by the rest: at alpha 0.25 a
    // pixel becomes a quarter new colour and three quarters old. The alpha test is off, so fully
    // transparent pixels are not rejected by it.
    auto* transparency = new AlphaState;
    transparency->BlendEnabled = true;
    transparency->SrcBlend = AlphaState::SBF_SRC_ALPHA;
    transparency->DstBlend = AlphaState::DBF_ONE_MINUS_SRC_ALPHA;
    transparency->TestEnabled = false;
    transparency->SetName("AlphaTransparency");
    m_statePresets["AlphaTransparency"] = transparency;
}

// The returned pointer is not counted; the map of the shared renderer holds the preset. An unknown
// name gives null.
GlobalState* Renderer::FindNamedState(const std::string& name) const {
    const auto& presets = m_sharedRenderer->m_statePresets;
    const auto found = presets.find(name);
    return found == presets.end() ? nullptr : found->second.Get();
}

// The preset's own type selects the setter. The state then stays in force, so a caller that needs
// the former one has to keep it, as DrawVisibleSet does. On an unknown name nothing changes.
bool Renderer::ApplyNamedState(const std::string& name) {
    GlobalState* preset = FindNamedState(name);
    if (!preset) return false;
    ApplyStateOfKind(*this, preset->GetStateType(), preset);
    return true;
}

// Looks in the shared renderer, like FindNamedState. Callers must cope with null, since an effect
// may be absent.
CoreEffect* Renderer::FindAuxiliaryEffect(const std::string& name) const {
    const auto& effects = m_sharedRenderer->m_auxiliaryEffects;
    const auto found = effects.find(name);
    return found == effects.end() ? nullptr : found->second.Get();
}

// ---- Buckets ------------------------------------------------------------------------------

void Renderer::PushBucketState() {
    // Saves what a nested DrawBuckets would overwrite. Each push needs one PopBucketState,
    // including on the early way out for null buckets.
    m_bucketStack.push_back({m_currentBuckets, m_currentBucket, m_depthPrepass});
}

// Matters when a geometry drawn from a bucket starts another DrawBuckets. The interrupted bucket
// then resumes with its own states; at the outermost level the saved bucket manager is null and
// only the fields are put back.
void Renderer::PopBucketState() {
    if (m_bucketStack.empty()) return;
    const BucketRecord record = m_bucketStack.back();
    m_currentBuckets = record.Buckets;
    m_currentBucket = record.Bucket;
    m_depthPrepass = record.DepthPrepass;
    if (m_currentBuckets) {
        // The enables saved for the resumed bucket, keeping a copy for its own pop.
        PopGlobalStateEnables();
        // The DrawBucket still running further up will pop once more when its loop ends. Without
        // this copy that pop would take an entry belonging to somebody else, or find the stack
        // empty.
        PushGlobalStateEnables();
        SetBucketStates(m_currentBucket, record.DepthPrepass);
    }
    m_bucketStack.pop_back();
}

// Returns before saving the enables when the bucket cannot be selected or is empty, so pushes and
// pops stay paired.
void Renderer::DrawBucket(BucketManager& buckets, int bucket, bool reverse, bool depthTested) {
    if (!buckets.BeginIteration(bucket, reverse)) return;
    const int count = buckets.GetQuantity(BucketManager::BUCKET_SELECTED);
    if (count <= 0) return;
    PushGlobalStateEnables();
    // The enables must be saved first, because the pop after the loop has to undo what the bucket
    // sets up.
    SetBucketStates(bucket, depthTested);
    // Recorded so that PopBucketState knows which bucket to set up again after a nested draw.
    m_currentBucket = bucket;
    for (int i = 0; i < count; ++i) DrawGeometry(buckets.Next(), false);
    PopGlobalStateEnables();
}

void Renderer::DrawBuckets(BucketManager* buckets, bool depthPrepass, bool drawSky,
                           bool depthReady) {
    // Done before the null test, so that the call restores the outer bucket on both ways out.
    PushBucketState();
    m_currentBuckets = buckets;
    m_currentBucket = 0;
    m_depthPrepass = depthPrepass;
    if (!buckets) {
        PopBucketState();
        return;
    }

    // Lays down depth first with colour writes off. Asking for fence passes sends each geometry
    // through DrawReducedGeometry, which uses its effect's own fence programs where it has them.
    if (depthPrepass) {
        SetColorMask(false, false, false, false);
        EnableAuxEffect("AuxZOnly", true);
        // Geometries cannot switch blending or material during the depth pass.
        PushGlobalStateEnables();
        // Written straight into the array after the push above, so the pop that follows the two
        // buckets brings back both enables together.
        m_stateEnables[GlobalState::ALPHA] = false;
        m_stateEnables[GlobalState::MATERIAL] = false;
        // Only occluders and opaque geometry go into the depth pass. The other buckets are met for
        // the first time in the colour pass.
        DrawBucket(*buckets, BucketManager::OCCLUDER, false, false);
        DrawBucket(*buckets, BucketManager::OPAQUE, false, false);
        PopGlobalStateEnables();
        // Must precede the colour pass: while an effect is enabled, DrawGeometry uses it instead
        // of the effects attached to each geometry.
        DisableEffect();
        SetColorMask(true, true, true, true);
    }

    SkyBackground* sky = drawSky ? buckets->GetSkyBackground() : nullptr;
    const bool skyFlag = buckets->GetSkyFlag();
    // Depth counts as ready whether this call has just drawn it or the caller says it is there
    // already.
    const bool depthTested = depthPrepass || depthReady;
    for (int bucket = 0; bucket < BucketManager::BUCKET_QUANTITY; ++bucket) {
        // The transparent bucket is walked in the opposite direction to all the others.
        const bool reverse = bucket == BucketManager::TRANSPARENT;
        // Selecting a bucket that cannot be walked fails; the sky follows the FENCE bucket
        // only when that bucket could be selected.
        const bool selected = buckets->BeginIteration(bucket, reverse);
        // DrawBucket selects the bucket again itself; the call above is there for its result. A
        // FENCE bucket that can be selected but holds nothing still lets the sky through.
        if (selected) DrawBucket(*buckets, bucket, reverse, depthTested);
        if (bucket == BucketManager::FENCE && sky && selected) DrawSkyBackground(sky, skyFlag);
    }
    PopBucketState();
}

// ---- Visible sets -------------------------------------------------------------------------

void Renderer::DrawVisibleSet(const VisibleSet& set, bool depthPrepass) {
    const int count = set.GetQuantity();
    const VisibleObject* entries = set.GetEntries();
    // Draws each plain geometry and passes over the scope markers, so the depth pass covers
    // geometries inside global effects too. An object that is no Geometry becomes null in the
    // cast, which DrawGeometry ignores.
    const auto drawGeometries = [&] {
        for (int i = 0; i < count; ++i) {
            if (entries[i].Object && !entries[i].GlobalEffect)
                DrawGeometry(DynamicCast<Geometry>(entries[i].Object), false);
        }
    };
    // Counted: the colour pass may replace the ZBuffer state in force.
    ObjectPointer<GlobalState> kept;
    if (depthPrepass) {
        kept = GetState(GlobalState::ZBUFFER);
        // The less-or-equal test lets the colour pass redraw surfaces at the very depth the first
        // pass stored.
        ApplyNamedState("ZLEqual");
        EnableAuxEffect("AuxZOnly", true);
        drawGeometries();
        // Without this the colour pass would go on drawing with the depth-only effect.
        DisableEffect();
    }
    if (IsFlat(set)) {
        drawGeometries();
    } else {
        // Scopes of global effects {first, last}; nesting has no fixed limit.
        struct Scope {
            int first;
            int last;
        };
        // For open A, geometry, open B, geometry, close, geometry, close at indices 0 to 6, B
        // begins as {2,2}, grows to {2,3} and draws 3 to 3. A then ends at 4, the geometry at 5
        // extends it, and A draws 1 to 5. Inner effects thus draw before the outer one, whose
        // range includes their markers.
        std::vector<Scope> scopes;
        for (int i = 0; i < count; ++i) {
            const VisibleObject& entry = entries[i];
            if (entry.Object && entry.GlobalEffect) {
                // Starts with last equal to first, so a scope closed at once passes a last index
                // one below its start, which is an empty range.
                scopes.push_back({i, i});
            } else if (entry.Object) {
                // A geometry outside any scope is drawn at once. Inside one it only widens the
                // range, and drawing it is left to the global effect.
                if (scopes.empty()) {
                    DrawGeometry(DynamicCast<Geometry>(entry.Object), false);
                } else {
                    ++scopes.back().last;
                }
            } else if (!scopes.empty()) {
                // The scope is taken off before its effect draws, so the top of the stack is then
                // the enclosing scope. A closing entry with no open scope is skipped.
                const Scope scope = scopes.back();
                scopes.pop_back();
                const VisibleObject& opening = entries[scope.first];
                opening.GlobalEffect->Draw(this, opening.Object, scope.first + 1, scope.last,
                                           entries, count);
                // One past the inner range is the index of its closing entry, so the outer range
                // continues after the whole inner scope.
                if (!scopes.empty()) scopes.back().last = scope.last + 1;
            }
        }
    }
    if (depthPrepass) SetZBufferState(static_cast<ZBufferState*>(kept.Get()));
}

// ---- One geometry -------------------------------------------------------------------------

void Renderer::DrawGeometry(Geometry* geometry, bool fenceOnly) {
    if (!geometry) return;
    // Only the first effect can take the core route. If it is of another class this is null, and
    // the effects are drawn one by one as ShaderEffects.
    CoreEffect* core = geometry->GetEffectQuantity() > 0
                           ? DynamicCast<CoreEffect>(geometry->GetEffect(0))
                           : nullptr;
    // ApplyEffect, DrawWithEffect and DrawShaderEffect take the geometry from this field rather
    // than as a parameter, so every way out clears it.
    m_currentGeometry = geometry;
    StateArray states = EffectiveStates(*geometry);

    if (fenceOnly || (m_enabledEffect && m_useFencePasses)) {
        DrawReducedGeometry(geometry, core);
        m_currentGeometry = nullptr;
        return;
    }

    // The programs and textures were set by EnableEffect and are shared by the whole sequence.
    // Only states, transformation and buffers change per geometry, along with some constants on
    // Direct3D.
    if (m_enabledEffect) {
        SetGlobalStates(states.data());
        PushWorldTransformation();
        // Direct3D splits the upload: mode 2 when the effect is enabled and mode 1 here for each
        // geometry. Other APIs upload once, with -1, in EnableEffect.
        if (m_apiKind == RA_D3D) UploadEffectConstants(m_enabledEffect, 1);
        EnableIndexBuffer(geometry->GetIndices());
        const ResourceId buffer =
            EnableVertexBuffer(m_renderAttributes, m_renderAttributes, geometry->GetVertices());
        DrawElements();
        DisableVertexBuffer(buffer);
    } else {
        // A geometry with no effects still draws, through the shared empty effect if it exists.
        if (geometry->GetEffectQuantity() == 0) core = FindAuxiliaryEffect("AuxEmpty");
        if (core) {
            // An empty name is taken as the sign that the effect has not been compiled yet. The
            // atom count is tested afterwards, so it is that of the compiled effect.
            if (core->GetName().empty()) core->Compile(this);
            if (core->GetAtomQuantity() == 0) core = FindAuxiliaryEffect("AuxEmpty");
            if (core && !ApplyEffect(core)) {
                // If the retry succeeds and the effect has atoms, this still points to the same
                // effect, which is then applied again. An effect that stays invalid is replaced by
                // the checker, and one left without atoms by the empty effect.
                CoreEffect* second = core;
                if (core->RetryPending) {
                    // One retry, per vertex: a retry that fails too leaves the effect
                    // invalid, and later draws use the checker without compiling again.
                    core->RetryPending = false;
                    core->Revalidate();
                    core->Compile(this);
                }
                if (!core->IsValid()) {
                    second = FindAuxiliaryEffect("AuxChecker");
                } else if (core->GetAtomQuantity() == 0) {
                    second = FindAuxiliaryEffect("AuxEmpty");
                }
                // The result is not looked at: if the replacement fails as well, the geometry is
                // not drawn and there is no further fallback.
                if (second) ApplyEffect(second);
            }
            // ApplyEffect has handled states, transformation and buffers itself, so this route
            // must not reach the shared clean-up at the end.
            m_currentGeometry = nullptr;
            return;
        }
        SetGlobalStates(states.data());
        PushWorldTransformation();
        EnableIndexBuffer(geometry->GetIndices());
        // Passed by reference through each DrawShaderEffect, so an effect's Apply can change what
        // the following ones see.
        bool primary = true;
        // A negative StartEffect counts as 0; a positive one skips the effects before it.
        for (int i = std::max(geometry->StartEffect, 0); i < geometry->GetEffectQuantity(); ++i) {
            DrawShaderEffect(DynamicCast<ShaderEffect>(geometry->GetEffect(i)), primary);
        }
    }
    // Undoes the set-up shared by the enabled-effect route and the ShaderEffect route. Both have
    // pushed the transformation once and set the same array of states.
    DisableIndexBuffer(geometry->GetIndices());
    PopWorldTransformation();
    RestoreGlobalStates(states.data());
    m_currentGeometry = nullptr;
}

// Draws the short form of a geometry: with the fence programs of its own effect when that is valid
// and has them, otherwise with whatever programs are already in force.
void Renderer::DrawReducedGeometry(Geometry* geometry, CoreEffect* core) {
    if (core) {
        // Compiled before the test below, so that HasFencePrograms is read from a compiled effect.
        if (core->GetName().empty()) core->Compile(this);
        if (core->HasFencePrograms && core->IsValid()) {
            // The old value is kept rather than assuming false, because this draw may itself sit
            // inside a fence pass.
            const bool fencePass = m_fencePass;
            m_fencePass = true;
            // ApplyEffect reads m_fencePass on entry, so the flag has to be set before the call.
            ApplyEffect(core);
            m_fencePass = fencePass;
            return;
        }
    }
    // The bare buffers, drawn with the programs of the enabled effect.
    StateArray states = EffectiveStates(*geometry);
    SetGlobalStates(states.data());
    PushWorldTransformation();
    EnableIndexBuffer(geometry->GetIndices());
    const bool fencePass = m_fencePass;
    // Set before the vertex buffer is enabled and held until it is disabled, so both steps see the
    // same pass.
    m_fencePass = true;
    const ResourceId buffer =
        EnableVertexBuffer(m_renderAttributes, m_renderAttributes, geometry->GetVertices());
    DrawElements();
    DisableVertexBuffer(buffer);
    m_fencePass = fencePass;
    DisableIndexBuffer(geometry->GetIndices());
    PopWorldTransformation();
    RestoreGlobalStates(states.data());
}

void Renderer::DrawShaderEffect(ShaderEffect* effect, bool& primary) {
    if (!effect || !m_currentGeometry) return;
    // Uses the vertices of the geometry DrawGeometry is working on, which is why that field must
    // be set first.
    effect->Apply(this, m_currentGeometry->GetVertices(), primary);
}

// ---- Core effects -------------------------------------------------------------------------

bool Renderer::EnableVertexProgram(Program* program) {
    if (!program) return false;
    // Loading comes before the identifier is read, since an identifier of 0 is taken as a refusal
    // by the back end. Null and refused programs both give false.
    LoadVertexProgram(program);
    const ResourceId identifier = program->GetIdentifier(this);
    if (identifier) OnEnableVertexProgram(identifier);
    return identifier != 0;
}

bool Renderer::EnablePixelProgram(Program* program) {
    if (!program) return false;
    LoadPixelProgram(program);
    const ResourceId identifier = program->GetIdentifier(this);
    if (identifier) OnEnablePixelProgram(identifier);
    return identifier != 0;
}

void Renderer::EnableEffectPixelProgram(Program* program) {
    if (!program) return;
    LoadPixelProgram(program);
    const ResourceId identifier = program->GetIdentifier(this);
    // Loading can invalidate the effect, so validity is read afterwards and an invalid effect does
    // not get its pixel program switched on. An enabled effect takes precedence over one being
    // applied; with neither, the identifier alone decides.
    const CoreEffect* inForce = m_enabledEffect ? m_enabledEffect : m_appliedEffect;
    if (identifier && (!inForce || inForce->IsValid())) OnEnablePixelProgram(identifier);
}

// A program the back end refused invalidates the effect that generated it (a fragment
// program with revert), unless the back end did so already.
namespace {

void InvalidateOnRefusal(CoreEffect& effect, Program* program, Renderer& renderer, bool pixel) {
    // A null program is no refusal: an effect may lack one and stay valid.
    if (program && effect.IsValid() && program->GetIdentifier(&renderer) == 0)
        effect.Invalidate(pixel);
}

}  // namespace

// Binds the effect's textures, or with disable set releases the same slots. Both directions must
// use the same tests, or a texture would be left on.
void Renderer::BindEffectTextures(CoreEffect* effect, bool disable) {
    const bool fixedFunction = !m_caps->IsAtLeastPartial();
    for (int slot = 0; slot < effect->GetTextureSlotQuantity(); ++slot) {
        if (effect->IsSlotUnbound(slot)) continue;
        // A fence pass touches only the slots its programs use. ApplyEffect clears the flag only
        // in finish, so the release on the way out sees the same set.
        if (m_applyingFencePass && !effect->FenceBoundSlots.count(slot)) continue;
        const TextureAtom* atom = effect->GetTextureAtom(slot);
        Texture* texture = effect->GetPTexture(0, slot);
        // The texture calls below take their unit from this field, so it is set before them and
        // put back to -1 after each slot.
        m_textureUnit = atom ? atom->GetSamplerIndex(effect) : -1;
        if (disable) {
            if (texture) OnDisableTexture(texture->GetIdentifier(this));
        } else {
            EnableTexture(texture);
            if (fixedFunction) {
                int mode = atom ? atom->BlendMode : TextureAtom::BM_MULTIPLY;
                ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
                const MaterialState* material = effect->Material;
                if (DynamicCast<CubicReflectionAtom>(atom)) {
                    const float r = material ? material->Reflectance : 0.0f;
                    mode = ENVIRONMENT_INTERPOLATE;
                    // The interpolation colour is one minus the reflectance: 0.25 gives 0.75 in
                    // each channel. Without a material the reflectance is 0 and the colour is
                    // white.
                    color = ColorRGBA(1.0f - r, 1.0f - r, 1.0f - r, 1.0f);
                } else if (DynamicCast<CubicRefractionAtom>(atom)) {
                    const float a = material ? material->Alpha : 1.0f;
                    mode = ENVIRONMENT_INTERPOLATE;
                    // Refraction uses the material's alpha directly, so 0.4 gives 0.4 in each
                    // channel, and a missing material again gives white.
                    color = ColorRGBA(a, a, a, 1.0f);
                }
                SetTextureEnvironment(mode, &color);
            }
        }
        m_textureUnit = -1;
    }
}

void Renderer::DrawWithEffect(CoreEffect* effect) {
    Geometry* geometry = m_currentGeometry;
    // A mesh with more vertices than the API can index is drawn part by part, each part's
    // buffers made the geometry's in turn.
    if (auto* triangles = DynamicCast<Triangles>(geometry)) {
        int parts = triangles->GetPartQuantity();
        // A negative count means the split has not been worked out yet, so it is built from the
        // API's index limit. With zero parts the mesh is drawn whole further down.
        if (parts < 0) parts = triangles->BuildParts(m_caps->GetCapability(CT_MAXVERTEXINDEX));
        if (parts > 0) {
            PushWorldTransformation();
            // Once is enough, because the parts share one transformation and one effect.
            UploadEffectConstants(effect, -1);
            for (int j = 0; j < parts; ++j) {
                // Selecting a part changes what GetIndices and GetVertices return. They are
                // therefore read anew in each round, and the buffers are disabled before the next
                // part is chosen.
                triangles->SelectPart(j);
                EnableIndexBuffer(geometry->GetIndices());
                const ResourceId buffer = EnableVertexBuffer(m_renderAttributes, m_renderAttributes,
                                                             geometry->GetVertices());
                DrawElements();
                DisableVertexBuffer(buffer);
                DisableIndexBuffer(geometry->GetIndices());
            }
            // Gives the geometry its full buffers back.
            triangles->SelectPart(-1);
            PopWorldTransformation();
            return;
        }
    }
    EnableIndexBuffer(geometry->GetIndices());
    const ResourceId buffer =
        EnableVertexBuffer(m_renderAttributes, m_renderAttributes, geometry->GetVertices());
    // Pushed before the constants are uploaded, here and in the part loop, so that constants
    // depending on the world transformation see this geometry's.
    PushWorldTransformation();
    UploadEffectConstants(effect, -1);
    DrawElements();
    PopWorldTransformation();
    DisableVertexBuffer(buffer);
    DisableIndexBuffer(geometry->GetIndices());
}

// Sets up everything for one effect, draws the current geometry and puts the states back. False
// means nothing was drawn, and DrawGeometry then tries a retry or a replacement.
bool Renderer::ApplyEffect(CoreEffect* effect) {
    if (!effect || !m_currentGeometry) return false;
    // An effect whose programs failed is not applied again.
    if (!effect->IsValid()) return false;
    m_applyingFencePass = m_fencePass;
    // Kept because the updates below may draw other geometry, and so apply other effects, before
    // this one is done.
    CoreEffect* previous = m_appliedEffect;
    m_appliedEffect = effect;
    const auto finish = [&](bool result) {
        m_appliedEffect = previous;
        m_applyingFencePass = false;
        return result;
    };

    if (!m_applyingFencePass) {
        // Each update can invalidate the effect, so validity is tested after each one. These ways
        // out need only finish, as no state or texture has been set yet. A fence pass skips the
        // updates and the lights.
        UpdateShadowMaps(effect);
        if (!effect->IsValid()) return finish(false);
        UpdateRefraction(effect);
        if (!effect->IsValid()) return finish(false);
        UpdateReflection(effect);
        if (!effect->IsValid()) return finish(false);
        SetupLights(effect);
    }
    SetupTextureMatrices(effect);

    Program* vertex;
    Program* pixel;
    if (m_applyingFencePass) {
        effect->LoadFencePrograms();
        effect->ReleaseFencePrograms(this);
        vertex = effect->FenceVertexShader ? effect->FenceVertexShader->GetProgram() : nullptr;
        pixel = effect->FencePixelShader ? effect->FencePixelShader->GetProgram() : nullptr;
    } else {
        effect->LoadPrograms();
        effect->ReleasePrograms(this);
        vertex = effect->GetVProgram(0);
        pixel = effect->GetPProgram(0);
    }
    // Counted: an invalidation empties the shaders that hold them.
    const ObjectPointer<Program> vertexHeld = vertex;
    const ObjectPointer<Program> pixelHeld = pixel;

    BindEffectTextures(effect, false);
    StateArray states = EffectiveStates(*m_currentGeometry);
    // Geometry states go in before the programs, so a program failing from here on must leave
    // through undo.
    SetGlobalStates(states.data());
    const bool fixedFunction = !m_caps->IsAtLeastPartial();
    // A failed program leaves the states and textures as they were before the effect.
    const auto undo = [&] {
        RestoreGlobalStates(states.data());
        if (fixedFunction) BindEffectTextures(effect, true);
        return finish(false);
    };

    // The result can be ignored: InvalidateOnRefusal reads the same identifier, and unlike this
    // result it does not treat a null program as a failure.
    EnableVertexProgram(vertex);
    InvalidateOnRefusal(*effect, vertex, *this, false);
    if (!effect->IsValid()) return undo();
    EnableEffectPixelProgram(pixel);
    InvalidateOnRefusal(*effect, pixel, *this, true);
    if (!effect->IsValid()) return undo();
    // Must come after both programs are loaded and before DrawWithEffect uploads the constants.
    if (m_apiKind == RA_D3D && !m_applyingFencePass) effect->TakeTranslatedConstants();

    DrawWithEffect(effect);

    RestoreGlobalStates(states.data());
    if (fixedFunction) BindEffectTextures(effect, true);
    return finish(true);
}

// Makes one effect serve all geometries drawn until DisableEffect. A null effect just clears the
// field, and an invalid one is replaced by the checker, so the result is true in every case.
bool Renderer::EnableEffect(CoreEffect* effect, bool useFencePasses) {
    m_enabledEffect = effect;
    // Set before the validity test, so that a checker stand-in draws in the asked form.
    m_useFencePasses = useFencePasses;
    if (!effect) return true;
    if (!effect->IsValid()) {
        EnableCheckerEffect();
        return true;
    }
    // Unlike ApplyEffect, no shadow, refraction or reflection updates are made here.
    SetupLights(effect);
    SetupTextureMatrices(effect);
    effect->LoadPrograms();
    Program* vertex = effect->GetVProgram(0);
    const ObjectPointer<Program> vertexHeld = vertex;
    EnableVertexProgram(vertex);
    InvalidateOnRefusal(*effect, vertex, *this, false);
    if (!effect->IsValid()) {
        EnableCheckerEffect();
        return true;
    }
    // Fetched only once the vertex program has been accepted, since an invalidation would empty
    // the shader it comes from.
    Program* pixel = effect->GetPProgram(0);
    const ObjectPointer<Program> pixelHeld = pixel;
    EnableEffectPixelProgram(pixel);
    InvalidateOnRefusal(*effect, pixel, *this, true);
    if (!effect->IsValid()) {
        EnableCheckerEffect();
        return true;
    }
    if (m_apiKind == RA_D3D) effect->TakeTranslatedConstants();
    // On Direct3D the remaining constants follow for each geometry in DrawGeometry; elsewhere this
    // is the full upload.
    UploadEffectConstants(effect, m_apiKind == RA_D3D ? 2 : -1);
    if (effect->FenceDepthFromPosition && !effect->GetGeometry()) {
        // The depth offset of the effects that write depth into colour.
        float values[ProgramConstant::DATA_SIZE] = {};
        SetConstant(GC_POLYGON_OFFSET, values);
        SetVertexProgramConstants(0, 5, 1, values);
    }
    // Binds all bound slots, fence passes included, and leaves the texture environment as it is.
    for (int slot = 0; slot < effect->GetTextureSlotQuantity(); ++slot) {
        if (effect->IsSlotUnbound(slot)) continue;
        const TextureAtom* atom = effect->GetTextureAtom(slot);
        m_textureUnit = atom ? atom->GetSamplerIndex(effect) : -1;
        EnableTexture(effect->GetPTexture(0, slot));
        m_textureUnit = -1;
    }
    return true;
}

bool Renderer::EnableAuxEffect(const std::string& name, bool useFencePasses) {
    // Enabled effects do not nest. The caller has to disable the one in force first, otherwise
    // nothing changes.
    if (m_enabledEffect) return false;
    CoreEffect* effect = FindAuxiliaryEffect(name);
    if (!effect) return false;
    return EnableEffect(effect, useFencePasses);
}

// Loads the checker directly. Going through EnableEffect would lead straight back here if the
// checker were itself invalid.
void Renderer::EnableCheckerEffect() {
    CoreEffect* checker = FindAuxiliaryEffect("AuxChecker");
    m_enabledEffect = checker;
    // Without a checker no effect is enabled, and DrawGeometry falls back to each geometry's own
    // effects.
    if (!checker) return;
    checker->LoadPrograms();
    EnableVertexProgram(checker->GetVProgram(0));
    EnableEffectPixelProgram(checker->GetPProgram(0));
    UploadEffectConstants(checker, -1);
}

bool Renderer::DisableEffect() {
    if (!m_enabledEffect) return false;
    // Only the fixed-function path needs its textures switched off; with programs they stay bound
    // until something replaces them. The slots and units must match those bound in EnableEffect.
    if (!m_caps->IsAtLeastPartial()) {
        CoreEffect* effect = m_enabledEffect;
        for (int slot = 0; slot < effect->GetTextureSlotQuantity(); ++slot) {
            if (effect->IsSlotUnbound(slot)) continue;
            const TextureAtom* atom = effect->GetTextureAtom(slot);
            m_textureUnit = atom ? atom->GetSamplerIndex(effect) : -1;
            if (Texture* texture = effect->GetPTexture(0, slot))
                OnDisableTexture(texture->GetIdentifier(this));
            m_textureUnit = -1;
        }
    }
    // m_useFencePasses may keep its old value, since DrawGeometry reads it only while an effect is
    // enabled.
    m_enabledEffect = nullptr;
    return true;
}

// ---- Sky ----------------------------------------------------------------------------------

void Renderer::DrawSkyBackground(SkyBackground* sky, bool) {
    if (!sky) return;
    Texture* texture = sky->GetTexture(false);
    // The second texture is the fallback when the first is missing or has no image yet. It may be
    // null too, which the code below allows for.
    if (!texture || !texture->GetImage()) texture = sky->GetTexture(true);

    // Only the camera's axes enter the matrix, not its position, so moving the camera does not
    // shift the sky. Without a camera the sky's own rotation is used alone.
    Matrix3f view = Matrix3f::IDENTITY;
    if (m_camera) {
        view.SetRow(0, m_camera->GetRVector());
        view.SetRow(1, m_camera->GetUVector());
        view.SetRow(2, m_camera->GetDVector());
    }
    const Matrix3f rotation = view * sky->World.GetMatrix();
    // The rotation fills the upper left 3 by 3 block. The last row and column stay those of the
    // identity, so there is no translation.
    Matrix4f matrix = Matrix4f::IDENTITY;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) matrix(row, col) = rotation(row, col);
    }

    // The texture and its matrix must go to the same unit, so the field is held at 0 until both
    // are set.
    m_textureUnit = 0;
    EnableTexture(texture);
    BeginTextureMatrices();
    LoadTextureMatrix(&matrix, -1, true);
    EndTextureMatrices();
    if (texture && !m_caps->IsAtLeastPartial()) OnDisableTexture(texture->GetIdentifier(this));
    m_textureUnit = -1;
}

}  // namespace QOR
