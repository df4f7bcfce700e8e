/*
 * Implements the drawable leaf of the scene graph: what it holds, how each update pass refreshes
 * it, and how it is streamed, searched, dumped and cloned. Model-space data leads to a model
 * bound, which UpdateWorldBound carries into world space, while UpdateState turns the states,
 * lights and atoms in force into the effect list and the effective atoms. The streaming methods
 * depend on one field order: Save writes it, Load reads it under version tests, Link consumes the
 * link IDs in the order Load stored them, and GetDiskUsed adds up the same fields. Cloning takes
 * two steps, CloneData to copy and RelinkClone to redirect pointers to cloned objects.
 */
#include "scene/Geometry.h"

#include <algorithm>
#include <cstring>

#include "graphics/GlobalState.h"
#include "graphics/IndexBuffer.h"
#include "graphics/LightingEffect.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoundingVolume.h"
#include "scene/Culler.h"
#include "shading/CoreEffect.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Geometry, "QOR.Geometry", Spatial)
QOR_REGISTER_FACTORY(Geometry)

QOR_IMPLEMENT_ABSTRACT_FACTORY(Geometry)

bool Geometry::DeepCloneBuffers = false;

namespace {

// The versions that added fields to the record.
constexpr StreamVersion VERSION_CORE_FLAGS(4, 10);
constexpr StreamVersion VERSION_OCCLUDER(4, 13);
constexpr StreamVersion VERSION_TCOORD_CHANNELS(4, 14);
constexpr StreamVersion VERSION_AO(4, 19);
constexpr StreamVersion VERSION_AO_CROP_OUTSET(4, 20);
constexpr StreamVersion VERSION_COLLISION(4, 26);

}  // namespace

// The model bound exists from construction on and is meant never to be null: SetModelBound ignores
// null, and Link and CloneData replace it only after a successful cast. UpdateModelBound,
// UpdateWorldBound, SaveStrings and CloneData rely on this and use it without a test.
Geometry::Geometry() : m_modelBound(BoundingVolume::Create()) {}

Geometry::Geometry(VertexBuffer* vertices, IndexBuffer* indices)
    : m_vertices(vertices), m_indices(indices), m_modelBound(BoundingVolume::Create()) {
    m_modelBound->ComputeFromData(vertices);
    // Reads the layout through m_vertices, which the initializer list has already set.
    ResetTCoordChannels();
}

Geometry::~Geometry() {
    // What the body releases goes before the buffers and the model bound, which are released by
    // the member destruction that follows it.
    NamedTables.clear();
    m_tcoordChannels.clear();
    m_effectiveAtoms.clear();
    for (ObjectPointer<GlobalState>& state : m_states) state = nullptr;
    m_autoLightingEffect = nullptr;
}

// Swaps the buffer and nothing else. The model bound and the texture-coordinate channels still
// describe the previous buffer until UpdateModelBound (or UpdateMS) and ResetTCoordChannels are
// called.
void Geometry::SetVertices(VertexBuffer* vertices) { m_vertices = vertices; }
void Geometry::SetIndices(IndexBuffer* indices) { m_indices = indices; }

void Geometry::SetModelBound(BoundingVolume* bound) {
    if (bound) m_modelBound = bound;
}

GlobalState* Geometry::GetState(int type) const {
    // Null has two meanings here: the type is outside 0 to 6, or the stack of that type was empty
    // at the last UpdateState.
    return type >= 0 && type < int(m_states.size()) ? m_states[size_t(type)].Get() : nullptr;
}

// ---- Model space and the passes ---------------------------------------------------------

void Geometry::UpdateMS(bool normals) {
    UpdateModelBound();
    if (normals) UpdateModelNormals();
    // UpdateWorldBound does nothing while this is off, so turning it on lets the new model bound
    // reach the world bound at the next pass.
    UpdateEnabled = true;
}

void Geometry::UpdateModelBound() { m_modelBound->ComputeFromData(m_vertices.Get()); }

// The base kind can neither project nor unwrap and reports false; a concrete kind that can do so
// overrides these.
bool Geometry::ProjectTCoords(int, int, bool, bool) { return false; }
bool Geometry::UnwrapTCoords(int, int) { return false; }

// The effective atoms are the list UpdateState last built, so they can lag behind the atoms
// attached to this object, which the base class counts.
int Geometry::GetShadingAtomQuantity(bool effective) const {
    return effective ? int(m_effectiveAtoms.size()) : Spatial::GetShadingAtomQuantity(false);
}

ShadingAtom* Geometry::GetShadingAtom(int i, bool effective) const {
    if (!effective) return Spatial::GetShadingAtom(i, false);
    return i >= 0 && i < int(m_effectiveAtoms.size()) ? m_effectiveAtoms[size_t(i)].Get() : nullptr;
}

void Geometry::UpdateWorldData(double applicationTime) {
    // The base call comes first because the matrix below is taken from World. The matrix is a
    // cached copy: a change to World shows in GetHomogeneousWorld only after this method has run
    // again.
    Spatial::UpdateWorldData(applicationTime);
    World.GetHomogeneous(m_homogeneousWorld);
}

void Geometry::UpdateWorldBound() {
    // With UpdateEnabled off, WorldBound keeps whatever it held, which leaves room for a bound set
    // by hand.
    if (UpdateEnabled) m_modelBound->TransformBy(World, WorldBound);
}

// Inserts itself without any test of its own, so the flag that turns culling off makes no
// difference here.
void Geometry::CollectVisible(Culler& culler, bool) { culler.Insert(this, nullptr); }

// Tells the effects made by UpdateState from the attached ones. The lighting effect is known by
// identity at any index, the core effect by its type and only at index 0. In [core, lighting, X]
// indices 0 and 1 give true and 2 gives false; a CoreEffect attached further back counts as an
// ordinary effect.
bool Geometry::IsGeneratedEffect(int i) const {
    const Effect* effect = GetEffect(i);
    if (!effect) return false;
    if (m_autoLightingEffect && effect == m_autoLightingEffect.Get()) return true;
    return i == 0 && effect->IsDerived(CoreEffect::TYPE);
}

void Geometry::PlaceAutomaticEffects(Effect* core, Effect* lighting) {
    // Both go in at the front, so the one that must lead goes in last: [X] becomes [lighting, X],
    // then [core, lighting, X]. A null argument adds nothing.
    if (lighting) m_effects.insert(m_effects.begin(), ObjectPointer<Effect>(lighting));
    if (core) m_effects.insert(m_effects.begin(), ObjectPointer<Effect>(core));
}

void Geometry::UpdateState(StateStacks& stacks, LightList& lights, AtomList& atoms) {
    // The back of a stack is the state pushed last, which is the one in force at this leaf. The
    // stacks must cover all seven types.
    for (size_t t = 0; t < m_states.size(); ++t) {
        m_states[t] = stacks[t].empty() ? nullptr : stacks[t].back();
    }

    // Take the automatic effects out, wherever earlier passes left them, and put back one
    // of each in the order [core, lighting]: attaching, detaching and attaching again never
    // leaves two.
    ObjectPointer<CoreEffect> core;
    // This comes before the test for a core effect, which looks at index 0 alone: in [lighting,
    // core, X] the core effect gets there only once the lighting effect is gone. The member still
    // holds its reference, so the detached effect can be reused below.
    if (m_autoLightingEffect) DetachEffect(m_autoLightingEffect);
    if (!m_effects.empty() && m_effects[0] && m_effects[0]->IsDerived(CoreEffect::TYPE)) {
        // Takes a reference before the erase, which might otherwise drop the last one and destroy
        // the effect.
        core = static_cast<CoreEffect*>(m_effects[0].Get());
        m_effects.erase(m_effects.begin());
    }

    if (!lights.empty()) {
        if (m_autoLightingEffect) {
            // The effect is refilled rather than replaced. Without this step the lights of the
            // previous pass would stay attached beside the new ones.
            m_autoLightingEffect->DetachAllLights();
        } else {
            m_autoLightingEffect = new LightingEffect;
        }
        for (Light* light : lights) m_autoLightingEffect->AttachLight(light);
        // Runs after the whole light list is attached, so that the effect is configured for the
        // complete set.
        m_autoLightingEffect->Configure();
    } else {
        // The effect has already left the list, so dropping this reference is all that is needed
        // when no light is in force.
        m_autoLightingEffect = nullptr;
    }

    m_effectiveAtoms.clear();
    for (ShadingAtom* atom : atoms) {
        // Keeps the first occurrence of each atom in order and skips nulls: [A, null, B, A]
        // becomes [A, B]. The linear search is repeated for each incoming atom, so the cost grows
        // with the square of the list length.
        const bool present =
            std::any_of(m_effectiveAtoms.begin(), m_effectiveAtoms.end(),
                        [atom](const ObjectPointer<ShadingAtom>& a) { return a == atom; });
        if (atom && !present) m_effectiveAtoms.emplace_back(atom);
    }

    // A core effect is present only while at least one atom is in force; with none, the one taken
    // out above is released.
    if (!m_effectiveAtoms.empty()) {
        if (core) {
            // Reused: the empty name makes the renderer compile it again.
            core->SetName("");
            core->RefreshCapabilityFlags();
            core->Revalidate();
        } else {
            core = new CoreEffect("", this);
        }
    } else {
        core = nullptr;
    }
    PlaceAutomaticEffects(core, m_autoLightingEffect);
}

// ---- Texture-coordinate channels -----------------------------------------------------------

bool Geometry::AddTCoordChannel(int32_t unit, int32_t sourceUnit) {
    if (unit >= MAX_TCOORD_UNITS || m_tcoordChannels.count(unit)) return false;
    // Indexing creates the entry with its defaults (no composing, an identity matrix), and only
    // the source unit is set. Load and CloneData therefore fill in the other fields afterwards
    // through GetTCoordChannel.
    m_tcoordChannels[unit].SourceUnit = sourceUnit;
    return true;
}

void Geometry::ResetTCoordChannels() {
    m_tcoordChannels.clear();
    // Without a vertex buffer the map is left empty.
    if (!m_vertices) return;
    const int units = m_vertices->GetAttributes().GetMaxTCoords();
    // A layout with two coordinate sets gives 0 to 0 and 1 to 1. AddTCoordChannel refuses units
    // from 16 up, so a larger layout is cut off there.
    for (int i = 0; i < units; ++i) AddTCoordChannel(i, i);
}

TCoordChannel* Geometry::GetTCoordChannel(int32_t unit) {
    const auto found = m_tcoordChannels.find(unit);
    // Points into the map. Adding other units does not move the entry, but ResetTCoordChannels or
    // a Load that reads channels destroys it, so the pointer must not be kept across those calls.
    return found == m_tcoordChannels.end() ? nullptr : &found->second;
}

// ---- Ambient occlusion -------------------------------------------------------------------

void Geometry::SetAOParameter(int kind, const void* value) {
    if (!value) return;
    // The value has no type, so the caller must pass the address of one that matches the kind:
    // four bytes are read for the integers and floats, one for the flags. The bytes are copied as
    // they are, without conversion, so an int passed for the ray length would be reinterpreted as
    // a float.
    switch (kind) {
        case AO_UVW_SET:
            std::memcpy(&m_aoUVWSet, value, 4);
            break;
        case AO_MAP_SIDE:
            std::memcpy(&m_aoMapSide, value, 4);
            break;
        case AO_MAP_CROP:
            std::memcpy(&m_aoMapCrop, value, 1);
            break;
        case AO_RAYS:
            std::memcpy(&m_aoRays, value, 4);
            break;
        case AO_RAY_LENGTH:
            std::memcpy(&m_aoRayLength, value, 4);
            break;
        case AO_RAY_OUTSET:
            std::memcpy(&m_aoRayOutset, value, 4);
            break;
        case AO_SELF_OCCLUSION:
            std::memcpy(&m_aoSelfOcclusion, value, 1);
            break;
        case AO_SCENE:
            // Here the value is the address of a Spatial pointer, not the object itself. The scene
            // is cleared by passing the address of a null pointer, since a null value returns at
            // the top.
            m_aoScene = *static_cast<Spatial* const*>(value);
            break;
        default:
            break;
    }
}

const void* Geometry::GetAOParameter(int kind) const {
    // The addresses lie inside this object, so they show later changes and end with it. The caller
    // must read each with the type of its field.
    switch (kind) {
        case AO_UVW_SET:
            return &m_aoUVWSet;
        case AO_MAP_SIDE:
            return &m_aoMapSide;
        case AO_MAP_CROP:
            return &m_aoMapCrop;
        case AO_RAYS:
            return &m_aoRays;
        case AO_RAY_LENGTH:
            return &m_aoRayLength;
        case AO_RAY_OUTSET:
            return &m_aoRayOutset;
        case AO_SELF_OCCLUSION:
            return &m_aoSelfOcclusion;
        case AO_SCENE:
            return &m_aoScene;
        default:
            return nullptr;
    }
}

void Geometry::SetAOParameters(int32_t uvwSet, int32_t mapSide, bool mapCrop, int32_t rays,
                               float rayLength, float rayOutset, bool selfOcclusion,
                               Spatial* scene) {
    m_aoUVWSet = uvwSet;
    m_aoMapSide = mapSide;
    m_aoMapCrop = mapCrop;
    m_aoRays = rays;
    m_aoRayLength = rayLength;
    m_aoRayOutset = rayOutset;
    m_aoSelfOcclusion = selfOcclusion;
    m_aoScene = scene;
}

// ---- Searches ----------------------------------------------------------------------------

Object* Geometry::GetObjectByName(const std::string& name) {
    // The search goes through the base class first, then the model bound, the vertices and the
    // indices, and the first match wins. The ambient-occlusion scene is only referred to and is
    // not searched.
    if (Object* found = Spatial::GetObjectByName(name)) return found;
    // The casts give the three pointers the single element type that the braced list needs.
    for (Object* o :
         {static_cast<Object*>(m_modelBound.Get()), static_cast<Object*>(m_vertices.Get()),
          static_cast<Object*>(m_indices.Get())}) {
        if (!o) continue;
        if (Object* found = o->GetObjectByName(name)) return found;
    }
    return nullptr;
}

void Geometry::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    // Unlike GetObjectByName this does not stop at a match: each part that exists gets to append
    // its own.
    Spatial::GetAllObjectsByName(name, objects);
    for (Object* o :
         {static_cast<Object*>(m_modelBound.Get()), static_cast<Object*>(m_vertices.Get()),
          static_cast<Object*>(m_indices.Get())}) {
        if (o) o->GetAllObjectsByName(name, objects);
    }
}

Object* Geometry::GetObjectByID(uint32_t id) {
    // Same order as the search by name, so the first match in that order is returned.
    if (Object* found = Spatial::GetObjectByID(id)) return found;
    for (Object* o :
         {static_cast<Object*>(m_modelBound.Get()), static_cast<Object*>(m_vertices.Get()),
          static_cast<Object*>(m_indices.Get())}) {
        if (!o) continue;
        if (Object* found = o->GetObjectByID(id)) return found;
    }
    return nullptr;
}

// ---- Stream, dump, clone ------------------------------------------------------------------

void Geometry::Load(Stream& stream, StreamLink* link) {
    Spatial::Load(stream, link);
    // The base Load returns nothing, so its failure shows only in the stream. Going on would read
    // this class's fields from the wrong place.
    if (stream.HasFailed()) return;
    const StreamVersion& version = stream.GetVersion();
    // A record older than a field has no bytes for it, and the member keeps the value it had
    // before the load. The same holds for each version test below.
    if (version.IsAtLeast(VERSION_CORE_FLAGS)) {
        if (!stream.ReadBool(CorePerPixel) || !stream.ReadBool(CorePerPixelHalfPrecision) ||
            !stream.ReadBool(CoreSpecularClamp) || !stream.ReadBool(CorePlanarLODTexture)) {
            return;
        }
    }
    if (version.IsAtLeast(VERSION_OCCLUDER) && !stream.ReadBool(Occluder)) return;
    // Model bound, vertices, indices. Only their IDs are stored now, because the objects
    // themselves may not be loaded yet; Link looks them up.
    for (int i = 0; i < 3; ++i) {
        if (!stream.ReadLink(link)) return;
    }
    if (version.IsAtLeast(VERSION_TCOORD_CHANNELS)) {
        int32_t count = 0;
        if (!stream.ReadInt(count)) return;
        // Checks the count against the data left before looping: 10 channels need 1990 bytes. A
        // damaged count thus fails at once.
        if (!stream.CanRead(count, TCOORD_CHANNEL_SIZE)) {
            stream.Fail("a geometry's texture-coordinate channel count exceeds the data");
            return;
        }
        m_tcoordChannels.clear();
        for (int32_t i = 0; i < count; ++i) {
            int32_t unit = 0, source = 0;
            // The channel is read into a local first. A record that ends halfway leaves no
            // half-filled entry in the map, and a refused unit still has its bytes consumed, which
            // keeps the fields after it in step.
            TCoordChannel entry;
            if (!stream.ReadInt(unit) || !stream.ReadInt(source) ||
                !stream.ReadBool(entry.ComposeMatrix) || !stream.ReadTransformation(entry.Local) ||
                !stream.ReadTransformation(entry.World) || !stream.ReadMatrix4(entry.Matrix)) {
                return;
            }
            // A repeated unit keeps its first source unit; a unit of 16 or more is dropped.
            AddTCoordChannel(unit, source);
            // The lookup also finds a unit that was repeated. If unit 2 appears twice, the first
            // source unit stays but the flag, transformations and matrix of the second are the
            // ones kept.
            if (TCoordChannel* channel = GetTCoordChannel(unit)) {
                channel->ComposeMatrix = entry.ComposeMatrix;
                channel->Local = entry.Local;
                channel->World = entry.World;
                channel->Matrix = entry.Matrix;
            }
        }
    }
    if (version.IsAtLeast(VERSION_AO)) {
        // The two fields of the later version sit between older ones, so they are tested one by
        // one. A 4.19 record goes from map side straight to rays, and from ray length straight to
        // self-occlusion.
        const bool later = version.IsAtLeast(VERSION_AO_CROP_OUTSET);
        if (!stream.ReadInt(m_aoUVWSet) || !stream.ReadInt(m_aoMapSide)) return;
        if (later && !stream.ReadBool(m_aoMapCrop)) return;
        if (!stream.ReadInt(m_aoRays) || !stream.ReadInt(m_aoRayLength)) return;
        if (later && !stream.ReadInt(m_aoRayOutset)) return;
        if (!stream.ReadBool(m_aoSelfOcclusion) || !stream.ReadLink(link)) return;
    }
    if (version.IsAtLeast(VERSION_COLLISION)) stream.ReadInt(m_collisionMode);
}

void Geometry::Link(Stream& stream, StreamLink* link) {
    Spatial::Link(stream, link);
    // Each ReadLinkID takes the next ID stored by Load, so these calls must keep its order. If the
    // lookup or the cast gives null, the bound made by the constructor stays.
    if (auto* bound = DynamicCast<BoundingVolume>(stream.GetFromMap(stream.ReadLinkID(link)))) {
        m_modelBound = bound;
    }
    m_vertices = DynamicCast<VertexBuffer>(stream.GetFromMap(stream.ReadLinkID(link)));
    // Records from before the channels existed get the default mapping. This has to follow the
    // vertex assignment, since the layout is read from the buffer.
    if (!stream.GetVersion().IsAtLeast(VERSION_TCOORD_CHANNELS)) ResetTCoordChannels();
    m_indices = DynamicCast<IndexBuffer>(stream.GetFromMap(stream.ReadLinkID(link)));
    // Must match the version test in Load: an ID is read here only if one was stored there.
    if (stream.GetVersion().IsAtLeast(VERSION_AO)) {
        m_aoScene = DynamicCast<Spatial>(stream.GetFromMap(stream.ReadLinkID(link)));
    }
    // A saved record lists the lighting effect that the render-state pass made: it stays
    // the automatic one, so that the next pass refills it instead of adding a second.
    if (!m_effects.empty() && m_effects[0] && m_effects[0]->IsDerived(LightingEffect::TYPE)) {
        m_autoLightingEffect = static_cast<LightingEffect*>(m_effects[0].Get());
    }
}

bool Geometry::Register(Stream& stream) const {
    // When the base class returns false, the parts below are not registered through this object.
    if (!Spatial::Register(stream)) return false;
    // These four are the objects whose links Save writes, and they have to be registered for those
    // links to resolve on loading.
    if (m_modelBound) m_modelBound->Register(stream);
    if (m_vertices) m_vertices->Register(stream);
    if (m_indices) m_indices->Register(stream);
    if (Spatial* scene = m_aoScene.Get()) scene->Register(stream);
    return true;
}

void Geometry::Save(Stream& stream) const {
    // Every field is written without a version test, so the output has the newest layout. A field
    // added here needs the same place in Load, a version test there, and its bytes in GetDiskUsed.
    Spatial::Save(stream);
    const bool flags[5] = {CorePerPixel, CorePerPixelHalfPrecision, CoreSpecularClamp,
                           CorePlanarLODTexture, Occluder};
    // One byte per flag, in the order in which Load reads them one at a time.
    stream.WriteBools(5, flags);
    stream.WriteLinkID(m_modelBound.Get());
    stream.WriteLinkID(m_vertices.Get());
    stream.WriteLinkID(m_indices.Get());
    stream.WriteValue(int32_t(m_tcoordChannels.size()));
    // The map is ordered, so channels are written by ascending unit and equal maps give the same
    // sequence.
    for (const auto& [unit, channel] : m_tcoordChannels) {
        stream.WriteValue(unit);
        stream.WriteValue(channel.SourceUnit);
        stream.WriteBool(channel.ComposeMatrix);
        stream.WriteTransformation(channel.Local);
        stream.WriteTransformation(channel.World);
        stream.WriteMatrix4(channel.Matrix);
    }
    stream.WriteValue(m_aoUVWSet);
    stream.WriteValue(m_aoMapSide);
    stream.WriteBool(m_aoMapCrop);
    stream.WriteValue(m_aoRays);
    stream.WriteValue(m_aoRayLength);
    stream.WriteValue(m_aoRayOutset);
    stream.WriteBool(m_aoSelfOcclusion);
    stream.WriteLinkID(m_aoScene.Get());
    stream.WriteValue(m_collisionMode);
}

uint64_t Geometry::GetDiskUsed(const StreamVersion& version) const {
    // The 12 bytes are the three links to the bound, the vertices and the indices, 4 each.
    uint64_t size = Spatial::GetDiskUsed(version) + 12;
    if (version.IsAtLeast(VERSION_CORE_FLAGS)) size += 4;
    if (version.IsAtLeast(VERSION_OCCLUDER)) size += 1;
    if (version.IsAtLeast(VERSION_TCOORD_CHANNELS)) {
        // The 4 is the count. For version 4.26 with two channels this class adds 12 + 4 + 1 + (4 +
        // 398) + 21 + 5 + 4 = 449 bytes to those of the base class.
        size += 4 + uint64_t(TCOORD_CHANNEL_SIZE) * m_tcoordChannels.size();
    }
    // Four 4-byte values (coordinate set, map side, rays, ray length), one flag and one 4-byte
    // link make 21. The next line adds the crop flag and the ray outset, 1 + 4.
    if (version.IsAtLeast(VERSION_AO)) size += 21;
    if (version.IsAtLeast(VERSION_AO_CROP_OUTSET)) size += 5;
    if (version.IsAtLeast(VERSION_COLLISION)) size += 4;
    return size;
}

std::unique_ptr<StringTree> Geometry::SaveStrings(const char* title) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(title ? StringTree::FormatTitle(title)
                       : StringTree::FormatType(*GetType(), GetName().c_str()));
    tree->Append(StringTree::FormatBool("per pixel =", CorePerPixel));
    tree->Append(StringTree::FormatBool("per pixel half precision =", CorePerPixelHalfPrecision));
    tree->Append(StringTree::FormatBool("specular clamp =", CoreSpecularClamp));
    tree->Append(StringTree::FormatBool("planar LOD texture =", CorePlanarLODTexture));
    tree->Append(StringTree::FormatBool("occluder =", Occluder));
    tree->Append(StringTree::FormatInt("aoUVWSet =", m_aoUVWSet));
    tree->Append(StringTree::FormatInt("aoMapSide =", m_aoMapSide));
    tree->Append(StringTree::FormatBool("aoMapCrop=", m_aoMapCrop));
    tree->Append(StringTree::FormatInt("aoRays =", m_aoRays));
    tree->Append(StringTree::FormatFloat("aoRayLength =", m_aoRayLength));
    tree->Append(StringTree::FormatFloat("aoRayOutset =", m_aoRayOutset));
    tree->Append(StringTree::FormatBool("aoSelfOcclusion =", m_aoSelfOcclusion));
    // SetCollisionMode and Load accept any integer, so the range is tested before the name table
    // is indexed. Mode 2 prints as "Geometry", while 7 prints as a number.
    if (m_collisionMode >= 0 && m_collisionMode < CM_QUANTITY) {
        tree->Append(StringTree::FormatString("collisionMode =", COLLISION_NAMES[m_collisionMode]));
    } else {
        tree->Append(StringTree::FormatInt("collisionMode =", m_collisionMode));
    }
    tree->AppendChild(Spatial::SaveStrings(nullptr));
    tree->AppendChild(m_modelBound->SaveStrings(nullptr));
    if (m_vertices) tree->AppendChild(m_vertices->SaveStrings("vertices"));
    if (m_indices) tree->AppendChild(m_indices->SaveStrings("indices"));
    if (const Spatial* scene = m_aoScene.Get()) {
        // The scene is named, not dumped: it is often an ancestor, whose dump holds this one.
        auto aoScene = std::make_unique<StringTree>();
        aoScene->Append(StringTree::FormatTitle("aoScene"));
        aoScene->Append(
            StringTree::FormatString("object =", scene->GetQualifiedName(QN_LOG).c_str()));
        tree->AppendChild(std::move(aoScene));
    }
    return tree;
}

void Geometry::CloneData(Object* clone, CloneMap* map) const {
    Spatial::CloneData(clone, map);
    auto* copy = DynamicCast<Geometry>(clone);
    // A clone of another type gets only what the base class copied.
    if (!copy) return;
    copy->WeightMaps = WeightMaps;
    // By default both geometries refer to the same buffers, so a change to the vertices of one
    // shows in the other. The flag is static and affects every geometry cloned while it is set.
    if (DeepCloneBuffers) {
        ObjectPointer<Object> vertices, indices;
        if (m_vertices) m_vertices->CreateClone(vertices, map);
        if (m_indices) m_indices->CreateClone(indices, map);
        // A buffer that this geometry lacks leaves the local pointer null, and the copy then has
        // none either.
        copy->m_vertices = DynamicCast<VertexBuffer>(vertices.Get());
        copy->m_indices = DynamicCast<IndexBuffer>(indices.Get());
    } else {
        copy->m_vertices = m_vertices;
        copy->m_indices = m_indices;
    }
    // The bound is cloned even when the buffers are shared, because UpdateModelBound recomputes it
    // in place: with a common bound, updating one geometry would change the other.
    ObjectPointer<Object> bound;
    m_modelBound->CreateClone(bound, map);
    if (auto* modelBound = DynamicCast<BoundingVolume>(bound.Get()))
        copy->m_modelBound = modelBound;
    copy->m_type = m_type;
    copy->CorePerPixel = CorePerPixel;
    copy->CorePerPixelHalfPrecision = CorePerPixelHalfPrecision;
    copy->CoreSpecularClamp = CoreSpecularClamp;
    copy->CorePlanarLODTexture = CorePlanarLODTexture;
    copy->Occluder = Occluder;
    for (const auto& [unit, channel] : m_tcoordChannels) {
        copy->AddTCoordChannel(unit, channel.SourceUnit);
        // AddTCoordChannel sets the source unit alone, so the remaining fields are copied through
        // the entry.
        if (TCoordChannel* entry = copy->GetTCoordChannel(unit)) {
            entry->ComposeMatrix = channel.ComposeMatrix;
            entry->Local = channel.Local;
            entry->World = channel.World;
            entry->Matrix = channel.Matrix;
        }
    }
    // The copy still refers to the original scene at this point; RelinkClone moves the link if
    // that scene was cloned too.
    copy->SetAOParameters(m_aoUVWSet, m_aoMapSide, m_aoMapCrop, m_aoRays, m_aoRayLength,
                          m_aoRayOutset, m_aoSelfOcclusion, m_aoScene.Get());
    copy->m_collisionMode = m_collisionMode;
    // The states and effective atoms are not copied here; the copy gets them from its own
    // UpdateState.
    if (copy != this) copy->NamedTables = NamedTables;
}

// Runs on the clone after CloneData, with a map from originals to their clones. A pointer whose
// target has an entry of the right type moves to that clone; the others stay as they are. An
// ambient-occlusion scene inside the cloned tree is thus replaced by its copy, while one outside
// remains shared.
void Geometry::RelinkClone(CloneMap* map) {
    Spatial::RelinkClone(map);
    if (!map) return;
    if (m_vertices) {
        if (Object** found = map->Find(m_vertices.Get())) {
            if (auto* vertices = DynamicCast<VertexBuffer>(*found)) m_vertices = vertices;
        }
    }
    if (m_indices) {
        if (Object** found = map->Find(m_indices.Get())) {
            if (auto* indices = DynamicCast<IndexBuffer>(*found)) m_indices = indices;
        }
    }
    if (Spatial* scene = m_aoScene.Get()) {
        if (Object** found = map->Find(scene)) {
            if (auto* clone = DynamicCast<Spatial>(*found)) m_aoScene = clone;
        }
    }
}

}  // namespace QOR
