// Spatial: the stream record, registration (with the images a save can carry), cloning and
// the property dump.
//
// Record (after the Object record): Local, World (Transformation, 63 bytes each), Culling,
// Visibility (4.10), WorldIsCurrent, WorldBoundIsCurrent (1 byte each), the world bound's
// link, the global states (count, links), the lights (count, links), the shading atoms
// (4.10: count, links), the referenced images (4.10: count, links), the effects less a
// leading generated core effect (count, links), then (4.10) the script, target and sky
// background links. A file older than 4.10 keeps the defaults of what it lacks.
#include <cstdio>

#include "graphics/Effect.h"
#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "graphics/LightingEffect.h"
#include "graphics/Texture.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoundingVolume.h"
#include "scene/Light.h"
#include "scene/SkyBackground.h"
#include "scene/Spatial.h"
#include "scripting/Script.h"
#include "shading/CoreEffect.h"
#include "shading/ReflectionAtom.h"
#include "shading/RefractionAtom.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// The version that added visibility, atoms, images, script, target and sky.
constexpr StreamVersion VERSION_ATTACHMENTS(4, 10);

// Reads a count of link IDs; false (the load failed) when it exceeds the data.
bool ReadLinks(Stream& stream, StreamLink* link, int32_t& count, const char* what) {
    // The IDs are only stored in link here; Link turns them into objects later, in the same order.
    // Checking the count against the remaining data first, 4 bytes per ID, keeps a damaged count
    // from driving the loop or the caller's array size: a count of 10 needs 40 more bytes.
    if (!stream.ReadInt(count)) return false;
    if (!stream.CanRead(count, 4)) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "a scene object's %s count exceeds the data", what);
        stream.Fail(reason);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!stream.ReadLink(link)) return false;
    }
    return true;
}

// The clone of an object in this clone operation, when it is a T.
template <class T> T* MappedClone(CloneMap* map, const Object* object) {
    // Never creates a clone. Null means there is no map, no object, no clone of it in the map, or
    // a clone of another type.
    if (!map || !object) return nullptr;
    Object** found = map->Find(object);
    return found ? DynamicCast<T>(*found) : nullptr;
}

// The object's clone from the map, else a new clone of it.
template <class T> ObjectPointer<T> CloneOf(const T* object, CloneMap* map) {
    // Asking the map first lets users of a shared object share its one clone too. The object must
    // not be null, since it is asked to clone itself when the map has nothing.
    if (T* mapped = MappedClone<T>(map, object)) return mapped;
    ObjectPointer<Object> clone;
    object->CreateClone(clone, map);
    return DynamicCast<T>(clone.Get());
}

}  // namespace

// Returns the index of the first effect that goes into the file. Register, Save and GetDiskUsed
// all start from it and must agree. With effects core, A, B it is 1, so two links are written. A
// core effect in a later slot is saved like any other.
int Spatial::FirstSavedEffect() const {
    return !m_effects.empty() && m_effects[0] && m_effects[0]->IsDerived(CoreEffect::TYPE) ? 1 : 0;
}

// Used for cloning, and wider than FirstSavedEffect: a lighting effect in slot 0 also counts as
// generated while the object has lights. Such an effect is saved but not cloned. Without lights it
// is treated as an attached effect.
bool Spatial::IsGeneratedEffect(int i) const {
    if (i != 0) return false;
    const Effect* effect = GetEffect(0);
    if (!effect) return false;
    return effect->IsDerived(CoreEffect::TYPE) ||
           (effect->IsDerived(LightingEffect::TYPE) && !m_lights.empty());
}

// ---- Stream ----------------------------------------------------------------------------------

void Spatial::Load(Stream& stream, StreamLink* link) {
    // Loading has two phases. Load reads plain values and collects link IDs, and Link resolves the
    // IDs once objects can be looked up. Each failed read returns at once, leaving the remaining
    // members as they were.
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    const bool attachments = stream.GetVersion().IsAtLeast(VERSION_ATTACHMENTS);
    if (!stream.ReadTransformation(Local) || !stream.ReadTransformation(World) ||
        !stream.ReadInt(Culling)) {
        return;
    }
    if (attachments && !stream.ReadInt(Visibility)) return;
    if (!stream.ReadBool(WorldIsCurrent) || !stream.ReadBool(WorldBoundIsCurrent) ||
        !stream.ReadLink(link)) {
        return;
    }
    int32_t count = 0;
    if (!ReadLinks(stream, link, count, "global-state")) return;
    // The null slots record how many IDs belong to this list. With 2 lights in the file, m_lights
    // gets 2 empty slots, and Link takes exactly 2 IDs to fill them.
    m_globalStates.assign(size_t(count), nullptr);
    if (!ReadLinks(stream, link, count, "light")) return;
    m_lights.assign(size_t(count), nullptr);
    if (attachments) {
        if (!ReadLinks(stream, link, count, "shading-atom")) return;
        m_shadingAtoms.assign(size_t(count), nullptr);
        // The images are objects of the same file; their links are dropped.
        if (!stream.ReadInt(count)) return;
        if (!stream.CanRead(count, 4)) {
            stream.Fail("a scene object's image count exceeds the data");
            return;
        }
        m_savedImageCount = count;
        for (int32_t i = 0; i < count; ++i) {
            // These IDs must not enter link. Link does not ask for them, so one stored here would
            // be taken for the first effect, and everything after it would shift by one.
            uint32_t dropped = 0;
            if (!stream.ReadInt(dropped)) return;
        }
    }
    if (!ReadLinks(stream, link, count, "effect")) return;
    m_effects.assign(size_t(count), nullptr);
    if (attachments) {
        // The three IDs are script, target and sky background, in the order in which Link takes
        // them.
        for (int i = 0; i < 3; ++i) {
            if (!stream.ReadLink(link)) return;
        }
    }
}

// Must take the IDs in exactly the order in which Load stored them, because they carry no label. A
// skipped or additional call of next would hand every later member the wrong object.
void Spatial::Link(Stream& stream, StreamLink* link) {
    Object::Link(stream, link);
    auto next = [&stream, link] { return stream.GetFromMap(stream.ReadLinkID(link)); };
    // The existing bound stays when the link gives no bounding volume. SaveStrings and CloneData
    // use WorldBound without a null test, so it must not be emptied here.
    if (auto* bound = DynamicCast<BoundingVolume>(next())) WorldBound = bound;
    // An ID that leads to nothing or to another type leaves a null slot. The slot stays in the
    // list, which is why the loops over these lists test for null.
    for (ObjectPointer<GlobalState>& state : m_globalStates)
        state = DynamicCast<GlobalState>(next());
    for (ObjectPointer<Light>& light : m_lights) light = DynamicCast<Light>(next());
    const bool attachments = stream.GetVersion().IsAtLeast(VERSION_ATTACHMENTS);
    if (attachments) {
        for (ObjectPointer<ShadingAtom>& atom : m_shadingAtoms) {
            atom = DynamicCast<ShadingAtom>(next());
        }
    }
    for (ObjectPointer<Effect>& effect : m_effects) effect = DynamicCast<Effect>(next());
    if (!attachments) {
        m_script = nullptr;
        return;
    }
    m_script = DynamicCast<Script>(next());
    m_target = DynamicCast<Spatial>(next());
    // Only a sky background, and never this object itself; a sky holds none.
    auto* sky = DynamicCast<SkyBackground>(next());
    // A null sky passes this test too and is handed on.
    if (sky != this) SetSkyBackground(sky);
}

bool Spatial::Register(Stream& stream) const {
    // When the base answers false, the walk ends here and nothing this object holds is registered
    // through it. The target is not registered below either: its link alone does not bring that
    // object into the file.
    if (!Object::Register(stream)) return false;
    if (WorldBound) WorldBound->Register(stream);
    for (const ObjectPointer<GlobalState>& state : m_globalStates) {
        if (state) state->Register(stream);
    }
    for (const ObjectPointer<Light>& light : m_lights) {
        if (light) light->Register(stream);
    }
    if (stream.GetVersion().IsAtLeast(VERSION_ATTACHMENTS)) {
        // The list is rebuilt at each registration and read by Save and GetDiskUsed, so Register
        // has to run before them. An image used by two atoms is listed twice, and the count
        // includes both.
        m_referencedImages.clear();
        for (const ObjectPointer<ShadingAtom>& atom : m_shadingAtoms) {
            if (!atom) continue;
            atom->Register(stream);
            // Without embedding, the atom itself is still registered and only its image is left
            // out.
            if (!EmbedImages) continue;
            if (Image* image = ShadingAtom::FindSavedImage(atom)) {
                m_referencedImages.push_back(image);
            }
        }
        if (EmbedImages) {
            // A sky contributes the image of its own texture, another object that of its attached
            // sky. The cast removes const only for the type test and the lookup; nothing is
            // changed through it.
            auto* self = DynamicCast<SkyBackground>(const_cast<Spatial*>(this));
            SkyBackground* sky = self ? self : m_skyBackground.Get();
            const Texture* texture = sky ? sky->GetTexture(false) : nullptr;
            if (Image* image = texture ? texture->GetImage() : nullptr) {
                if (image->IsCatalogImage()) m_referencedImages.push_back(image);
            }
        }
        m_savedImageCount = int32_t(m_referencedImages.size());
        for (Image* image : m_referencedImages) image->Register(stream);
    }
    // Starts where Save starts. A generated core effect registered here would be written to the
    // file without any link from this object.
    for (size_t i = size_t(FirstSavedEffect()); i < m_effects.size(); ++i) {
        if (m_effects[i]) m_effects[i]->Register(stream);
    }
    if (m_script) m_script->Register(stream);
    if (m_skyBackground) m_skyBackground->Register(stream);
    return true;
}

// The order of values must mirror Load exactly, since the record holds no field names. References
// are written as IDs, null ones included, so each count equals the number of IDs after it.
void Spatial::Save(Stream& stream) const {
    Object::Save(stream);
    stream.WriteTransformation(Local);
    stream.WriteTransformation(World);
    stream.WriteValue(Culling);
    stream.WriteValue(Visibility);
    stream.WriteBool(WorldIsCurrent);
    stream.WriteBool(WorldBoundIsCurrent);
    stream.WriteLinkID(WorldBound.Get());
    stream.WriteValue(int32_t(m_globalStates.size()));
    for (const ObjectPointer<GlobalState>& state : m_globalStates) stream.WriteLinkID(state.Get());
    stream.WriteValue(int32_t(m_lights.size()));
    for (const ObjectPointer<Light>& light : m_lights) stream.WriteLinkID(light.Get());
    stream.WriteValue(int32_t(m_shadingAtoms.size()));
    for (const ObjectPointer<ShadingAtom>& atom : m_shadingAtoms) stream.WriteLinkID(atom.Get());
    // The list as it is, so that the count matches the links that follow.
    stream.WriteValue(int32_t(m_referencedImages.size()));
    for (const Image* image : m_referencedImages) stream.WriteLinkID(image);
    const int first = FirstSavedEffect();
    // The count leaves out the skipped core effect: three effects with a core effect in front give
    // 3 - 1 = 2, followed by two IDs.
    stream.WriteValue(int32_t(m_effects.size()) - first);
    for (size_t i = size_t(first); i < m_effects.size(); ++i)
        stream.WriteLinkID(m_effects[i].Get());
    stream.WriteLinkID(m_script.Get());
    stream.WriteLinkID(m_target.Get());
    stream.WriteLinkID(m_skyBackground.Get());
}

uint64_t Spatial::GetDiskUsed(const StreamVersion& version) const {
    // Cannot wrap below zero, because FirstSavedEffect returns 1 only when the list is not empty.
    const uint64_t effects = m_effects.size() - size_t(FirstSavedEffect());
    // The 144 bytes are two transformations (126), the culling mode (4), two flags (2), the
    // bound's link (4) and the counts of states and lights (8). The separate 4 is the effect
    // count. One state, two lights and one saved effect make 144 + 12 + 4 + 4 = 164 bytes beyond
    // the Object record.
    uint64_t size = Object::GetDiskUsed(version) + 144 +
                    4 * uint64_t(m_globalStates.size() + m_lights.size()) + 4 + 4 * effects;
    if (version.IsAtLeast(VERSION_ATTACHMENTS)) {
        // The constants add up to 24 bytes: visibility (4), the atom and image counts (8), and the
        // links to script, target and sky (12).
        size += 4 + 4 + 16 + 4 * uint64_t(m_referencedImages.size() + m_shadingAtoms.size());
    }
    return size;
}

// ---- Dump ------------------------------------------------------------------------------------

namespace {

// Rotation and scale can be shown separately only when the transformation stores them so.
// Otherwise the scale is part of the general matrix, and the last line says so instead of giving a
// vector.
void AppendPlacement(StringTree& tree, const Transformation& t, const char* which) {
    const std::string prefix = which;
    if (t.IsRSMatrix()) {
        tree.Append(StringTree::FormatMatrix3((prefix + " rotate =").c_str(), t.GetRotate()));
    } else {
        tree.Append(StringTree::FormatMatrix3((prefix + " matrix =").c_str(), t.GetMatrix()));
    }
    tree.Append(StringTree::FormatVector3((prefix + " trans =").c_str(), t.GetTranslate()));
    if (t.IsRSMatrix()) {
        tree.Append(StringTree::FormatVector3((prefix + " scale =").c_str(), t.GetScale()));
    } else {
        tree.Append(prefix + " scale part of matrix");
    }
}

// A mode's name, or its number when the name table has none.
std::string ModeText(const char* label, int32_t value, const char* const* names, int count) {
    // The range check matters because scripts and files can put any number into these modes. A
    // value outside the table would otherwise index past its end.
    if (value >= 0 && value < count) return StringTree::FormatString(label, names[value]);
    return StringTree::FormatInt(label, value);
}

}  // namespace

std::unique_ptr<StringTree> Spatial::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    AppendPlacement(*tree, Local, "local");
    AppendPlacement(*tree, World, "world");
    tree->Append(StringTree::FormatBound("world bound =", WorldBound->GetCenter(),
                                         WorldBound->GetRadius(false)));
    tree->Append(ModeText("culling =", Culling, CULLING_NAMES, CULL_QUANTITY));
    tree->Append(ModeText("visibility =", Visibility, VISIBILITY_NAMES, VM_QUANTITY));
    tree->Append(StringTree::FormatInt("start effect =", StartEffect));
    // The target is shown by name only. Dumping its whole tree would never end for two objects
    // that target each other.
    const Spatial* target = m_target.Get();
    tree->Append(StringTree::FormatString(
        "target =", target ? target->GetQualifiedName(QN_LOG).c_str() : "(none)"));
    tree->AppendChild(Object::SaveStrings(nullptr));
    for (const ObjectPointer<GlobalState>& state : m_globalStates) {
        if (state) tree->AppendChild(state->SaveStrings(nullptr));
    }
    for (const ObjectPointer<Light>& light : m_lights) {
        if (light) tree->AppendChild(light->SaveStrings(nullptr));
    }
    for (const ObjectPointer<ShadingAtom>& atom : m_shadingAtoms) {
        if (atom) tree->AppendChild(atom->SaveStrings(nullptr));
    }
    for (const ObjectPointer<Effect>& effect : m_effects) {
        if (effect) tree->AppendChild(effect->SaveStrings(nullptr));
    }
    if (m_script) tree->AppendChild(m_script->SaveStrings(nullptr));
    // A sky that is its own background would otherwise dump itself again without end.
    if (m_skyBackground && m_skyBackground != this) {
        tree->AppendChild(m_skyBackground->SaveStrings(nullptr));
    }
    return tree;
}

// ---- Cloning -------------------------------------------------------------------------------

bool Spatial::DeepCloneStates = false;

// Fills a clone that already exists. Links to lights, target and sky still lead to the originals
// afterwards; RelinkClone redirects them to clones where the map has any.
void Spatial::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    auto* copy = DynamicCast<Spatial>(clone);
    if (!copy) return;
    const bool attributes = Object::GetCloneAttributes();
    // Either setting gives the clone its own global states and atoms. Effects below depend on the
    // attribute setting alone, so DeepCloneStates by itself leaves them shared.
    const bool ownStates = attributes || DeepCloneStates;
    copy->Local = Local;
    copy->World = World;
    copy->WorldIsCurrent = WorldIsCurrent;
    ObjectPointer<Object> bound;
    WorldBound->CreateClone(bound, map);
    // The clone keeps the bound it was created with if cloning yields none.
    if (auto* worldBound = DynamicCast<BoundingVolume>(bound.Get())) copy->WorldBound = worldBound;
    copy->WorldBoundIsCurrent = WorldBoundIsCurrent;
    copy->Culling = Culling;
    copy->Visibility = Visibility;

    for (const ObjectPointer<GlobalState>& state : m_globalStates) {
        if (!state) continue;
        const ObjectPointer<GlobalState> attached =
            ownStates ? CloneOf<GlobalState>(state, map) : state;
        copy->AttachGlobalState(attached);
    }
    // Lights are shared at this point even when attributes are cloned.
    for (const ObjectPointer<Light>& light : m_lights) copy->AttachLight(light);

    bool anyEffect = false;
    for (int i = 0; i < int(m_effects.size()); ++i) {
        const Effect* effect = m_effects[size_t(i)];
        // A generated effect belongs to the original's own setup and is not handed to the clone.
        if (!effect || IsGeneratedEffect(i)) continue;
        const ObjectPointer<Effect> attached =
            attributes ? CloneOf<Effect>(effect, map)
                       : ObjectPointer<Effect>(const_cast<Effect*>(effect));
        copy->AttachEffect(attached);
        anyEffect = true;
    }
    // StartEffect refers to the effect list, so it is carried over only when the clone received
    // effects. Otherwise the clone keeps its own value.
    if (anyEffect) copy->StartEffect = StartEffect;

    for (int i = 0; i < GetShadingAtomQuantity(false); ++i) {
        ShadingAtom* atom = GetShadingAtom(i, false);
        if (!atom) continue;
        // Atoms that render their own targets are never shared between object and clone.
        const bool ownTargets = atom->IsDerived(ShadowLightingAtom::TYPE) ||
                                atom->IsDerived(ReflectionAtom::TYPE) ||
                                atom->IsDerived(RefractionAtom::TYPE);
        // With both settings off, an ordinary atom is shared while a ShadowLightingAtom is still
        // cloned. With either setting on, every atom is cloned.
        const ObjectPointer<ShadingAtom> attached = !ownStates && !ownTargets
                                                        ? ObjectPointer<ShadingAtom>(atom)
                                                        : CloneOf<ShadingAtom>(atom, map);
        copy->AttachShadingAtom(attached);
    }
    // The script is cloned whatever the settings, because it is tied to one object through
    // SetObject.
    if (m_script) {
        ObjectPointer<Object> script;
        m_script->CreateClone(script, map);
        if (auto* attached = DynamicCast<Script>(script.Get())) attached->SetObject(copy);
    }
    copy->m_target = m_target;
    copy->SetSkyBackground(m_skyBackground);
}

// Runs on the clone after the cloning pass, when the map holds the clones made in it. A light,
// target or sky that was not cloned along stays shared with the original.
void Spatial::RelinkClone(CloneMap* map) {
    Object::RelinkClone(map);
    // Works on a copy because DetachLight and AttachLight change m_lights during the loop. The
    // copied pointers also keep each light alive while it is exchanged.
    const std::vector<ObjectPointer<Light>> lights = m_lights;
    for (const ObjectPointer<Light>& light : lights) {
        if (Light* clone = MappedClone<Light>(map, light)) {
            DetachLight(light);
            AttachLight(clone);
        }
    }
    if (SkyBackground* sky = MappedClone<SkyBackground>(map, m_skyBackground.Get())) {
        SetSkyBackground(sky);
    }
    // The map is tested here because Find is called on it directly; MappedClone does that test
    // itself.
    if (map && m_target.Get()) {
        if (Object** found = map->Find(m_target.Get())) m_target = DynamicCast<Spatial>(*found);
    }
    for (const ObjectPointer<GlobalState>& state : m_globalStates) {
        if (state) state->RelinkClone(map);
    }
    for (const ObjectPointer<Effect>& effect : m_effects) {
        if (effect) effect->RelinkClone(map);
    }
    for (const ObjectPointer<ShadingAtom>& atom : m_shadingAtoms) {
        if (atom) atom->RelinkClone(map);
    }
    if (m_script) m_script->RelinkClone(map);
}

}  // namespace QOR
