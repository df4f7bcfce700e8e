// Spatial: construction, attachments, relations, the two passes and the controller switch.
#include "scene/Spatial.h"
#include "object/QualifiedName.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Effect.h"
#include "graphics/GlobalState.h"
#include "object/Main.h"
#include "scene/BoundingVolume.h"
#include "scene/Culler.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scene/SkyBackground.h"
#include "scripting/Script.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Spatial, "QOR.Spatial", Object)
QOR_REGISTER_FACTORY(Spatial)

QOR_IMPLEMENT_ABSTRACT_FACTORY(Spatial)

namespace {

// 2^-23: below it a direction counts as no direction and an angle as none.
constexpr float EPSILON = 1.1920929e-7f;

// Both hooks are null until SetControllerActivation runs, so each is tested before it is called.
Spatial::ControllerActivation g_controllerActivation;

// A script lives in the counted field of the scene object that owns it.
ObjectPointer<Script>* ScriptFieldOf(Object& owner);

// The initialiser runs for its side effect: it gives Script the way to the owner's field during
// static initialisation. The bool only gives the lambda something to initialise.
[[maybe_unused]] const bool g_ownerFieldInstalled = [] {
    Script::SetOwnerField(&ScriptFieldOf);
    return true;
}();

}  // namespace

// ---- Links -------------------------------------------------------------------------------

void SpatialLink::Set(Spatial* spatial) {
    // Setting the same target again must stop here, so that a link stands in its target's list at
    // most once. Otherwise the old target is told first, while m_target still names it, and the
    // new one afterwards.
    if (spatial == m_target) return;
    if (m_target) m_target->RemoveLink(this);
    m_target = spatial;
    if (m_target) m_target->AddLink(this);
}

void Spatial::AddLink(SpatialLink* link) { m_links.push_back(link); }

void Spatial::RemoveLink(SpatialLink* link) {
    const auto found = std::find(m_links.begin(), m_links.end(), link);
    if (found != m_links.end()) m_links.erase(found);
}

namespace {

// An owner that is not a Spatial has no such field and gets null.
ObjectPointer<Script>* ScriptFieldOf(Object& owner) {
    auto* spatial = DynamicCast<Spatial>(&owner);
    return spatial ? spatial->ScriptField() : nullptr;
}

}  // namespace

// ---- Life --------------------------------------------------------------------------------

Spatial::Spatial() : WorldBound(BoundingVolume::Create()) {}

// ClearHandled comes first so that the shared count of objects with handlers drops with this one.
// The links are then cleared by writing their m_target directly: going through Set would call
// RemoveLink and erase from m_links while the loop walks it.
Spatial::~Spatial() {
    ClearHandled();
    // Every link that names this object forgets it.
    for (SpatialLink* link : m_links) link->m_target = nullptr;
    m_links.clear();
    m_target = nullptr;
    if (m_script) {
        // The script must not keep the address of its dead owner.
        ObjectPointer<Script> script = std::move(m_script);
        // The local reference keeps the script alive through Reset and is given up at the end of
        // this block.
        script->Reset();
    }
    m_skyBackground = nullptr;
    DetachAllGlobalStates();
    DetachAllLights();
    DetachAllEffects();
}

void Spatial::SetControllerActivation(const ControllerActivation& activation) {
    g_controllerActivation = activation;
}

// The name hashes are computed once, on the first call, and then compared in event order; "Update"
// answers 3. A null name answers -1, as an unknown one does.
int Spatial::FindEventNumber(const char* name) {
    if (!name) return -1;
    static const std::array<uint32_t, SE_QUANTITY> hashes = [] {
        std::array<uint32_t, SE_QUANTITY> table{};
        for (int i = 0; i < SE_QUANTITY; ++i) table[size_t(i)] = HashName(EVENT_NAMES[i]);
        return table;
    }();
    const uint32_t hash = HashName(name);
    for (int i = 0; i < SE_QUANTITY; ++i) {
        // Equal hashes are not enough: the name itself must match.
        if (hashes[size_t(i)] == hash && std::strcmp(EVENT_NAMES[i], name) == 0) return i;
    }
    return -1;
}

// ---- Attachments ---------------------------------------------------------------------------

void Spatial::AttachGlobalState(GlobalState* state) {
    if (!state) return;
    for (ObjectPointer<GlobalState>& attached : m_globalStates) {
        if (attached && attached->GetStateType() == state->GetStateType()) {
            // Replacing in place keeps the state's index and leaves one state per type, which is
            // why DetachGlobalState can stop at its first match.
            attached = state;
            return;
        }
    }
    m_globalStates.emplace_back(state);
}

void Spatial::DetachGlobalState(int type) {
    for (auto it = m_globalStates.begin(); it != m_globalStates.end(); ++it) {
        if (*it && (*it)->GetStateType() == type) {
            m_globalStates.erase(it);
            return;
        }
    }
}

// Looks only at this object's own attachments. A state that is in force because an ancestor holds
// it is not found and answers null; the render-state pass is what combines the two.
GlobalState* Spatial::GetGlobalState(int type) const {
    for (const ObjectPointer<GlobalState>& state : m_globalStates) {
        if (state && state->GetStateType() == type) return state;
    }
    return nullptr;
}

GlobalState* Spatial::GetGlobalStateAt(int i) const {
    return i >= 0 && i < int(m_globalStates.size()) ? m_globalStates[size_t(i)].Get() : nullptr;
}

void Spatial::DetachAllGlobalStates() {
    // The list is emptied by the swap before any reference is released, so code that runs while a
    // state dies finds this object without states rather than with a half-destroyed vector. The
    // lights and effects below are released the same way.
    std::vector<ObjectPointer<GlobalState>> released;
    released.swap(m_globalStates);
}

void Spatial::AttachLight(Light* light) {
    if (!light) return;
    for (const ObjectPointer<Light>& attached : m_lights) {
        // Lights are compared by address, so two equal but distinct lights may both be attached,
        // while the same one is never entered twice by this method.
        if (attached.Get() == light) return;
    }
    m_lights.emplace_back(light);
}

void Spatial::DetachLight(Light* light) {
    const auto found = std::find_if(m_lights.begin(), m_lights.end(),
                                    [light](const ObjectPointer<Light>& l) { return l == light; });
    // The order of the others is kept, but lights behind the removed one move down an index, which
    // matters to a caller that detaches while counting through GetLight.
    if (found != m_lights.end()) m_lights.erase(found);
}

void Spatial::DetachAllLights() {
    std::vector<ObjectPointer<Light>> released;
    released.swap(m_lights);
}

Light* Spatial::GetLight(int i) const {
    return i >= 0 && i < int(m_lights.size()) ? m_lights[size_t(i)].Get() : nullptr;
}

void Spatial::AttachEffect(Effect* effect) {
    if (!effect) return;
    for (const ObjectPointer<Effect>& attached : m_effects) {
        if (attached.Get() == effect) return;
    }
    // Appending leaves the effects at the front where they are; IsGeneratedEffect recognises the
    // pass's own effects by their leading position.
    m_effects.emplace_back(effect);
}

void Spatial::DetachEffect(Effect* effect) {
    const auto found =
        std::find_if(m_effects.begin(), m_effects.end(),
                     [effect](const ObjectPointer<Effect>& e) { return e == effect; });
    if (found != m_effects.end()) m_effects.erase(found);
}

void Spatial::DetachAllEffects() {
    std::vector<ObjectPointer<Effect>> released;
    released.swap(m_effects);
}

Effect* Spatial::GetEffect(int i) const {
    return i >= 0 && i < int(m_effects.size()) ? m_effects[size_t(i)].Get() : nullptr;
}

bool Spatial::AttachShadingAtom(ShadingAtom* atom) {
    if (!atom) return false;
    for (const ObjectPointer<ShadingAtom>& attached : m_shadingAtoms) {
        if (attached.Get() == atom) return false;
    }
    m_shadingAtoms.emplace_back(atom);
    return true;
}

bool Spatial::DetachShadingAtom(ShadingAtom* atom) {
    const auto found =
        std::find_if(m_shadingAtoms.begin(), m_shadingAtoms.end(),
                     [atom](const ObjectPointer<ShadingAtom>& a) { return a == atom; });
    if (found == m_shadingAtoms.end()) return false;
    m_shadingAtoms.erase(found);
    return true;
}

// The flag is ignored here: the answer covers the atoms attached to this very object, not those
// inherited from ancestors.
int Spatial::GetShadingAtomQuantity(bool) const { return int(m_shadingAtoms.size()); }

ShadingAtom* Spatial::GetShadingAtom(int i, bool) const {
    return i >= 0 && i < int(m_shadingAtoms.size()) ? m_shadingAtoms[size_t(i)].Get() : nullptr;
}

// The test is by identity, not by type: another state of a type already attached passes, and
// AttachGlobalState would then replace the old one. The question climbs through the parents until
// one holds the state or the root is passed.
bool Spatial::CanAttachGlobalState(const GlobalState* state) const {
    if (!state) return false;
    for (const ObjectPointer<GlobalState>& attached : m_globalStates) {
        if (attached.Get() == state) return false;
    }
    return m_parent ? m_parent->CanAttachGlobalState(state) : true;
}

bool Spatial::CanAttachShadingAtom(const ShadingAtom* atom) const {
    if (!atom) return false;
    for (const ObjectPointer<ShadingAtom>& attached : m_shadingAtoms) {
        if (attached.Get() == atom) return false;
    }
    return m_parent ? m_parent->CanAttachShadingAtom(atom) : true;
}

void Spatial::SetSkyBackground(SkyBackground* sky) {
    // A sky holds no sky: the sky's own override refuses, so this object is none.
    m_skyBackground = sky;
}

Script* Spatial::GetScript() const { return m_script.Get(); }

// m_script is not written here. SetObject works on the script's side and reaches the field through
// the hook that ScriptFieldOf serves. Null without a current script does nothing.
void Spatial::SetScript(Script* script) {
    if (script) {
        script->SetObject(this);
    } else if (m_script) {
        m_script->SetObject(nullptr);
    }
}

// ---- Relations ---------------------------------------------------------------------------

bool Spatial::IsDescendantOf(const Spatial* s) const {
    if (!s) return false;
    // The walk starts at the parent, so an object is not its own descendant.
    for (const Spatial* p = m_parent; p; p = p->m_parent) {
        if (p == s) return true;
    }
    return false;
}

void Spatial::ChangeParent(Spatial* newParent) {
    Node* node = DynamicCast<Node>(newParent);
    // The check comes before anything is detached, so a refused call leaves the object under its
    // old parent.
    if (!node) {
        System::LogFunction("%s: ChangeParent receives invalid Node Object.\n",
                            GetQualifiedName(QN_LOG).c_str());
        return;
    }
    // Detaching may release the last reference to this object.
    const ObjectPointer<Spatial> hold(this);
    if (Node* parent = DynamicCast<Node>(m_parent)) parent->DetachChild(this);
    node->AttachChild(this);
}

// Builds axes whose z column is the direction d from this object to the point, or away from it
// with flip. For an object at the origin, the point (0, 0, -5) and flip, d is (0, 0, 1), x is (1,
// 0, 0) and y is (0, 1, 0): the identity, with negative z facing the point. The roll of the
// present rotation is taken out first and put back at the end, since building the axes from an up
// vector loses it.
Matrix3f Spatial::OrientYXZ(const Vector3f& point, bool world, bool flip) const {
    const Transformation& t = world ? World : Local;
    const Matrix3f& rotate = t.GetRotate();
    Vector3f d = point - t.GetTranslate();
    if (flip) d = -d;
    const float length = d.Normalize();
    Matrix3f m = rotate;
    float roll = 0.0f;
    // A point at the object's own position gives no direction; the present rotation is then kept.
    if (length > EPSILON) {
        float y = 0.0f, x = 0.0f;
        rotate.ToEulerAnglesYXZ(y, x, roll);
        Vector3f up(0.0f, 1.0f, 0.0f);
        // Straight up or down, the usual up vector is parallel to d and their cross product would
        // vanish. The substitute changes sign with d.y, which gives the x axis (0, 0, 1) in both
        // cases.
        if (std::fabs(std::fabs(d.y) - 1.0f) < EPSILON) {
            up = d.y > 0.0f ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(-1.0f, 0.0f, 0.0f);
        }
        Vector3f xAxis = up.Cross(d);
        xAxis.Normalize();
        const Vector3f yAxis = d.Cross(xAxis);
        m = Matrix3f(xAxis, yAxis, d, true);
    }
    // The result is meant for Local, so world axes are brought into the parent's space; composing
    // with the parent's World then yields them again. This is needed for a zero direction too,
    // because m then still holds the World rotation.
    if (world && m_parent) {
        for (int c = 0; c < 3; ++c) m.SetColumn(c, m_parent->World.InvertVector(m.GetColumn(c)));
    }
    // Multiplying on the right turns about the object's own z axis, so the direction just built
    // stays as it is.
    if (length > EPSILON && std::fabs(roll) > EPSILON) {
        m = m * Matrix3f(Vector3f(0.0f, 0.0f, 1.0f), roll);
    }
    return m;
}

void Spatial::SetLocalRotation(const Matrix3f& rotation) {
    // Must be read before SetRotate, which replaces the general matrix and with it the answer.
    const bool general = !Local.IsRSMatrix();
    Local.SetRotate(rotation);
    // Otherwise a uniform scale kept from the general form would not count as uniform,
    // and the placement would read back otherwise than it was saved.
    if (general) Local.SetScale(Local.GetScale());
}

// ---- Geometric pass ----------------------------------------------------------------------

void Spatial::UpdateGS(double applicationTime, bool initiator) {
    // World placements come before bounds, because a world bound depends on them. Only the
    // initiator climbs to the root, so a pass that recurses with initiator false refreshes the
    // ancestors once and not once per object.
    UpdateWorldData(applicationTime);
    UpdateWorldBound();
    if (initiator) PropagateBoundToRoot();
}

void Spatial::UpdateWorldData(double applicationTime) {
    // A disabled object keeps its last World and does not turn to its target either; UpdateGS
    // still updates its bound.
    if (!UpdateEnabled) return;
    if (GetControllerQuantity() > 0) UpdateControllers(applicationTime);
    // Controllers and this event may both change Local, so they run before World is composed. An
    // attached script must be initialised first, while handlers without an attached script need no
    // such wait.
    if (ScriptsEnabled && applicationTime != NO_TIME && HasScriptEvent(SE_UPDATE) &&
        (!m_script || m_script->IsInitialized())) {
        RunUpdateEvent(applicationTime);
    }
    // Tested after the controllers and the event, so these still run for an object whose World the
    // caller sets.
    if (WorldIsCurrent) return;
    ComputeWorldTransform();
    // OrientYXZ reads this object's World, so World has to be composed once before the turn and
    // again after it, with the new Local rotation. The target's World is taken as it stands: a
    // target that the pass reaches later still shows its previous placement.
    if (const Spatial* target = m_target.Get()) {
        SetLocalRotation(OrientYXZ(target->World.GetTranslate(), true, true));
        ComputeWorldTransform();
    }
}

void Spatial::PropagateBoundToRoot() {
    // Nearest ancestor first, since each bound must take in the one just updated below it. The
    // ancestors' World placements are not recomputed.
    for (Spatial* p = m_parent; p; p = p->m_parent) p->UpdateWorldBound();
}

// Relies on the parent's World being current, which is why the pass goes from parents to children;
// calling this alone under a stale parent gives a stale result.
void Spatial::ComputeWorldTransform() {
    if (m_parent) {
        World.Product(m_parent->World, Local);
    } else {
        World = Local;
    }
}

// ---- Render-state pass -------------------------------------------------------------------

void Spatial::UpdateRS(StateStacks* stacks, LightList* lights, AtomList* atoms) {
    // One null argument is enough to make this object the initiator, and the other arguments are
    // then not used.
    if (!stacks || !lights || !atoms) {
        StateStacks ownStacks;
        // The null at the bottom of each stack means that no state of that type is in force, and
        // lets a reader take the top without testing for an empty stack.
        for (std::vector<GlobalState*>& stack : ownStacks) stack.assign(1, nullptr);
        LightList ownLights;
        AtomList ownAtoms;
        // The ancestors' attachments are gathered first, so that a subtree updated alone sees the
        // same inherited state as in a pass from the root. Nothing is popped afterwards because
        // the lists are local.
        if (m_parent) m_parent->PushStateFromRoot(ownStacks, ownLights, ownAtoms);
        PushState(ownStacks, ownLights, ownAtoms);
        UpdateState(ownStacks, ownLights, ownAtoms);
        return;
    }
    PushState(*stacks, *lights, *atoms);
    UpdateState(*stacks, *lights, *atoms);
    // The lists are shared with the siblings, so this object's entries must be gone before the
    // next one is visited.
    PopState(*stacks, *lights, *atoms);
}

void Spatial::UpdateState(StateStacks&, LightList&, AtomList&) {}

// ---- Culling ---------------------------------------------------------------------------------

void Spatial::CollectVisible(Culler&, bool) {}

void Spatial::OnCulled(Culler&) {}

void Spatial::TestAndCollectVisible(Culler& culler, bool noCull) {
    // The first matching rule wins. With visibility modes, Culling is not looked at and the
    // caller's noCull stands. A culler that ignores culling modes forces the bound test even below
    // a CULL_NEVER parent. Otherwise CULL_DYNAMIC inherits noCull, while CULL_NEVER sets it and
    // hands it on to CollectVisible.
    if (culler.UseVisibilityModes) {
        if (Visibility == VM_HIDDEN) return;
    } else if (culler.IgnoreCullingModes) {
        noCull = false;
    } else if (Culling == CULL_ALWAYS) {
        return;
    } else if (Culling == CULL_NEVER) {
        noCull = true;
    }
    // Saved before the bound test, so that whatever the test and the objects below do to the plane
    // state is undone for the next sibling.
    const uint32_t saved = culler.PlaneState;
    if (noCull || culler.IsVisible(WorldBound)) {
        CollectVisible(culler, noCull);
    } else if (culler.CollectHelpers || culler.CollectBounds || culler.CollectBones) {
        OnCulled(culler);
    }
    culler.PlaneState = saved;
}

void Spatial::PushState(StateStacks& stacks, LightList& lights, AtomList& atoms) const {
    for (const ObjectPointer<GlobalState>& state : m_globalStates) {
        const int type = state ? state->GetStateType() : -1;
        // Null states and types outside 0 to 6 are passed over; PopState has to skip exactly the
        // same ones, or it would remove an ancestor's entry.
        if (type >= 0 && type < int(stacks.size())) stacks[size_t(type)].push_back(state);
    }
    for (const ObjectPointer<Light>& light : m_lights) {
        if (light) lights.push_back(light);
    }
    for (const ObjectPointer<ShadingAtom>& atom : m_shadingAtoms) {
        if (atom) atoms.push_back(atom);
    }
}

// Removes by count, not by value, so the attachments must be the same as when PushState ran, and
// everything pushed below must already be popped.
void Spatial::PopState(StateStacks& stacks, LightList& lights, AtomList& atoms) const {
    for (const ObjectPointer<GlobalState>& state : m_globalStates) {
        const int type = state ? state->GetStateType() : -1;
        if (type >= 0 && type < int(stacks.size()) && !stacks[size_t(type)].empty()) {
            stacks[size_t(type)].pop_back();
        }
    }
    for (const ObjectPointer<Light>& light : m_lights) {
        if (light && !lights.empty()) lights.pop_back();
    }
    for (const ObjectPointer<ShadingAtom>& atom : m_shadingAtoms) {
        if (atom && !atoms.empty()) atoms.pop_back();
    }
}

void Spatial::PushStateFromRoot(StateStacks& stacks, LightList& lights, AtomList& atoms) const {
    // Recursing before pushing puts the root's entries first and the nearest last, so the nearest
    // state of a type ends on top.
    if (m_parent) m_parent->PushStateFromRoot(stacks, lights, atoms);
    PushState(stacks, lights, atoms);
}

// ---- Controllers -----------------------------------------------------------------------

// An empty name, "none" or "NONE" switches every controller off and rewinds it; "all" or
// "ALL" switches every one on; any other name switches the controllers of exactly that name
// to `activate` and all others to the opposite, rewinding those that end up off. Answers
// the number of controllers, or for a name the number that bear it.
int Spatial::ActivateControllers(const std::string& name, bool activate) {
    const int quantity = GetControllerQuantity();
    if (quantity == 0) return 0;
    auto set = [](Object& controller, bool active) {
        const ControllerActivation& hooks = g_controllerActivation;
        if (hooks.SetActive) hooks.SetActive(controller, active);
        // The rewind follows the switching off, and a controller switched on is never rewound
        // here.
        if (!active && hooks.Rewind) hooks.Rewind(controller);
    };
    const bool none = name.empty() || name == "none" || name == "NONE";
    const bool all = name == "all" || name == "ALL";
    int matched = 0;
    for (int i = 0; i < quantity; ++i) {
        Object* controller = GetController(i);
        // An empty slot is skipped, yet it is still part of the quantity answered for "all" and
        // "none".
        if (!controller) continue;
        if (none || all) {
            set(*controller, all);
        } else {
            // With controllers "walk", "run" and "walk", the name "run" and activate false, both
            // "walk" are switched on, "run" is switched off and rewound, and the answer is 1.
            const bool match = controller->GetName() == name;
            if (match) ++matched;
            set(*controller, match == activate);
        }
    }
    return none || all ? quantity : matched;
}

// ---- Images ------------------------------------------------------------------------------

void Spatial::SetFlagInSubtree(bool on) {
    const SceneTraversal traversal(this, SceneTraversal::TO_SPATIALS);
    for (Spatial* spatial : traversal.GetSpatials()) spatial->EmbedImages = on;
}

bool Spatial::CollectImages(std::deque<Image*>& images) const {
    // The traversal takes a non-const object; the cast is for its sake, and the loop only reads.
    const SceneTraversal traversal(const_cast<Spatial*>(this), SceneTraversal::TO_SPATIALS);
    for (const Spatial* spatial : traversal.GetSpatials()) {
        // Duplicates stay: an image referenced by two objects is listed twice. Entries already in
        // the list also stay and make the answer true even if nothing is added.
        images.insert(images.end(), spatial->m_referencedImages.begin(),
                      spatial->m_referencedImages.end());
    }
    return !images.empty();
}

// ---- Searches ----------------------------------------------------------------------------

namespace {

// The objects a scene object's searches look through after itself, in order.
template <class Visit> bool VisitOwned(const Spatial& s, Visit&& visit) {
    // A visitor answers true to stop the search. It is also handed null, for instance for a
    // missing script or sky, so each visitor tests its argument.
    if (visit(s.WorldBound.Get())) return true;
    for (int i = 0; i < s.GetGlobalStateQuantity(); ++i) {
        if (visit(s.GetGlobalStateAt(i))) return true;
    }
    for (int i = 0; i < s.GetLightQuantity(); ++i) {
        if (visit(s.GetLight(i))) return true;
    }
    // The qualified calls bypass overrides in derived kinds, so only atoms attached to this object
    // are searched, whatever an override would answer.
    for (int i = 0; i < s.Spatial::GetShadingAtomQuantity(false); ++i) {
        if (visit(s.Spatial::GetShadingAtom(i, false))) return true;
    }
    for (int i = 0; i < s.GetEffectQuantity(); ++i) {
        if (visit(s.GetEffect(i))) return true;
    }
    if (visit(s.GetScript())) return true;
    return visit(s.GetSkyBackground());
}

}  // namespace

Object* Spatial::GetObjectByName(const std::string& name) {
    if (Object* found = Object::GetObjectByName(name)) return found;
    Object* found = nullptr;
    // The assignment inside the condition both stores the hit and ends the walk, so the first
    // match in VisitOwned's order wins.
    VisitOwned(*this, [&](Object* o) { return o && (found = o->GetObjectByName(name)); });
    return found;
}

void Spatial::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Object::GetAllObjectsByName(name, objects);
    VisitOwned(*this, [&](Object* o) {
        if (o) o->GetAllObjectsByName(name, objects);
        // Answering false keeps the walk going, so every owned object adds its matches.
        return false;
    });
}

Object* Spatial::GetObjectByID(uint32_t id) {
    if (Object* found = Object::GetObjectByID(id)) return found;
    Object* found = nullptr;
    // The same first-match walk as in GetObjectByName, with found left null when no owned object
    // answers.
    VisitOwned(*this, [&](Object* o) { return o && (found = o->GetObjectByID(id)); });
    return found;
}

}  // namespace QOR
