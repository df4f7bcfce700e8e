// Spatial: the abstract base of every object that can stand in a scene graph (nodes,
// geometry, camera and light nodes, sky backgrounds). It holds a local and a world
// placement, a world bound that contains the object and everything below it, a link to its
// parent, the render-state attachments that act on it and on everything below it (global
// states, lights, effects, shading atoms, a sky background), culling and visibility modes,
// a target to turn toward, its script and its script-event handlers, and the two switches
// through which the viewer limits which objects take part in updates and scripting.
//
// Two passes bring a subtree up to date; neither runs by itself:
//   UpdateGS (geometric): controllers, the "Update" script event and world placements go
//     down in pre-order, world bounds come back up in post-order, then every ancestor's
//     bound widens to contain the subtree. Run it after changing a local placement, a
//     controller or the shape of a tree.
//   UpdateRS (render state): carries the global states (nearest wins per type), lights and
//     shading atoms (accumulated root first) down to every geometry, which keeps its
//     effective states and its automatic lighting and core effects. Run it after changing
//     attachments or the shape of a tree.
//
// A culler enters every object through TestAndCollectVisible; the kinds say what they put
// into its sets (CollectVisible) and what they still collect when their bound is culled
// (OnCulled).
//
// The target is a link without a reference that the target's death clears (SpatialLink).
//
// Stream record, cloning and property dump: see SpatialStream.cpp. Script class QOR.Spatial
// and the script events: SpatialScript.cpp.
#pragma once

#include <array>
#include <cfloat>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "math/Matrix3.h"
#include "math/Transformation.h"
#include "object/Object.h"
#include "scene/SpatialLink.h"
#include "scripting/ObjectScript.h"

namespace QOR {

class BoundingVolume;
class Culler;
class Effect;
class GlobalState;
class Image;
class Light;
class Node;
class Script;
class ShadingAtom;
class SkyBackground;

class Spatial : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Spatial)

public:
    enum CullingMode : int32_t {
        CULL_DYNAMIC = 0,
        CULL_ALWAYS = 1,
        CULL_NEVER = 2,
        CULL_QUANTITY = 3
    };
    enum VisibilityMode : int32_t {
        VM_VISIBLE = 0,
        VM_HIDDEN = 1,
        VM_QUANTITY = 2
    };
    static constexpr const char* CULLING_NAMES[CULL_QUANTITY] = {"CULL_DYNAMIC", "CULL_ALWAYS",
                                                                 "CULL_NEVER"};
    static constexpr const char* VISIBILITY_NAMES[VM_QUANTITY] = {"VISIBLE", "HIDDEN"};

    // The script events, by number.
    enum ScriptEvent : int32_t {
        SE_INIT = 0,
        SE_QUIT,
        SE_RESET,
        SE_UPDATE,
        SE_MOUSE_CLICK,
        SE_MOUSE_MOVE,
        SE_MOUSE_IN,
        SE_MOUSE_OUT,
        SE_MOUSE_WHEEL,
        SE_KEY_DOWN,
        SE_KEY_UP,
        SE_WARP,
        SE_RESIZE,
        SE_ENTER_BOUND,
        SE_EXIT_BOUND,
        SE_QUANTITY
    };
    static constexpr const char* EVENT_NAMES[SE_QUANTITY] = {
        "Init",      "Quit",    "Reset",    "Update",     "MouseClick",
        "MouseMove", "MouseIn", "MouseOut", "MouseWheel", "KeyDown",
        "KeyUp",     "Warp",    "Resize",   "EnterBound", "ExitBound"};
    // The event number of a name (the exact name, not only its hash), or -1.
    static int FindEventNumber(const char* name);

    // The application time that stands for no time: controllers still see it, the "Update"
    // event does not run.
    static constexpr double NO_TIME = -DBL_MAX;

    // The render state in force along a path, lent down the render-state pass: one stack of
    // states per state type (the top is in force, null for none), the lights and the atoms
    // from the root down.
    using StateStacks = std::array<std::vector<GlobalState*>, 7>;
    using LightList = std::vector<Light*>;
    using AtomList = std::vector<ShadingAtom*>;

    // The controller operations that ActivateControllers needs, installed by the animation
    // layer: switch a controller on or off, and rewind it to its rest state by its kind
    // (keyframes to the saved placement, skins to the bind shape, morphs to the base shape).
    struct ControllerActivation {
        void (*SetActive)(Object& controller, bool active) = nullptr;
        void (*Rewind)(Object& controller) = nullptr;
    };
    static void SetControllerActivation(const ControllerActivation& activation);

    // ---- Fields (first: what the geometric pass reads, kept together) -----------------

    bool UpdateEnabled = true;
    bool ScriptsEnabled = true;
    // The geometric pass leaves World alone (the caller set it).
    bool WorldIsCurrent = false;
    // A node's bound update leaves the bound alone.
    bool WorldBoundIsCurrent = false;
    // Never null; replaced only by loading and cloning.
    ObjectPointer<BoundingVolume> WorldBound;
    Transformation Local;
    Transformation World;
    // The first of a geometry's effects that the renderer applies.
    int32_t StartEffect = 0;
    int32_t Culling = CULL_DYNAMIC;
    int32_t Visibility = VM_VISIBLE;
    // Set only while a save that carries the images is prepared.
    bool EmbedImages = false;

private:
    Spatial* m_parent = nullptr;
    SpatialLink m_target;

public:
    ~Spatial() override;

    // ---- Object operations ----------------------------------------------------------------

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;
    // Clones get their own global states and shading atoms while set, even with the
    // clone-attributes switch off (each state or atom once per clone operation).
    static bool DeepCloneStates;
    bool OnPushToLua(VirtualMachine* machine, bool otherMachine) override;
    int FindScriptEvent(lua_State* state, const char* name) override;
    int SetScriptEvent(lua_State* state, const char* name) override;

    // ---- Spatial's own operations ----------------------------------------------------------

    // The render-state pass; all three null makes this object the initiator.
    virtual void UpdateRS(StateStacks* stacks = nullptr, LightList* lights = nullptr,
                          AtomList* atoms = nullptr);
    virtual int GetShadingAtomQuantity(bool effective = false) const;
    virtual ShadingAtom* GetShadingAtom(int i, bool effective = false) const;
    // False for null, or when this object or an ancestor holds that very object.
    virtual bool CanAttachGlobalState(const GlobalState* state) const;
    virtual bool CanAttachShadingAtom(const ShadingAtom* atom) const;
    virtual bool HasHelperSymbol() const { return false; }
    // The first half of the geometric pass: controllers, the "Update" event, World.
    virtual void UpdateWorldData(double applicationTime);
    // The second half: the world bound (nothing here).
    virtual void UpdateWorldBound() {}
    // Takes the render state in force (nothing here).
    virtual void UpdateState(StateStacks& stacks, LightList& lights, AtomList& atoms);
    // Puts the object into the culler's sets (nothing here).
    virtual void CollectVisible(Culler& culler, bool noCull);
    // The object's bound was culled while the culler collects helpers, bounds or bones
    // (nothing here).
    virtual void OnCulled(Culler& culler);
    virtual void SetSkyBackground(SkyBackground* sky);
    // See the class comment of ActivateControllers in Spatial.cpp; answers a count.
    virtual int ActivateControllers(const std::string& name, bool activate);

    // ---- The passes ------------------------------------------------------------------------

    void UpdateGS(double applicationTime = NO_TIME, bool initiator = true);
    void PropagateBoundToRoot();
    void ComputeWorldTransform();
    void PushState(StateStacks& stacks, LightList& lights, AtomList& atoms) const;
    void PopState(StateStacks& stacks, LightList& lights, AtomList& atoms) const;
    void PushStateFromRoot(StateStacks& stacks, LightList& lights, AtomList& atoms) const;

    // ---- Culling ---------------------------------------------------------------------------

    // The culler's entry into this object: the mode test (visibility modes, or culling modes
    // unless the culler ignores them), then CollectVisible when the bound passes (or without
    // a test), else OnCulled while the culler collects helpers, bounds or bones. The
    // culler's plane state is restored afterwards, so that siblings test the same planes.
    void TestAndCollectVisible(Culler& culler, bool noCull);

    // ---- Attachments (none runs a pass) ----------------------------------------------------

    // Replaces an attached state of the same type in place, else appends.
    void AttachGlobalState(GlobalState* state);
    void DetachGlobalState(int type);
    GlobalState* GetGlobalState(int type) const;
    int GetGlobalStateQuantity() const { return int(m_globalStates.size()); }
    GlobalState* GetGlobalStateAt(int i) const;
    void DetachAllGlobalStates();
    void AttachLight(Light* light);
    void DetachLight(Light* light);
    void DetachAllLights();
    int GetLightQuantity() const { return int(m_lights.size()); }
    Light* GetLight(int i) const;
    void AttachEffect(Effect* effect);
    void DetachEffect(Effect* effect);
    void DetachAllEffects();
    int GetEffectQuantity() const { return int(m_effects.size()); }
    Effect* GetEffect(int i) const;
    // False when the atom is attached already (or null).
    bool AttachShadingAtom(ShadingAtom* atom);
    bool DetachShadingAtom(ShadingAtom* atom);
    SkyBackground* GetSkyBackground() const { return m_skyBackground; }

    Script* GetScript() const;
    // The counted field in which the attached script lives (Script's owner hook).
    ObjectPointer<Script>* ScriptField() { return &m_script; }
    // Attaches the script (Script::SetObject); null detaches the current one.
    void SetScript(Script* script);

    // ---- Relations ---------------------------------------------------------------------------

    Spatial* GetParent() const { return m_parent; }
    void SetTarget(Spatial* target) { m_target = target; }
    Spatial* GetTarget() const { return m_target.Get(); }
    // Whether s is one of this object's ancestors (false for this object and for null).
    bool IsDescendantOf(const Spatial* s) const;
    // Moves this object under a node (first free slot), keeping Local; anything else is
    // refused with a log line.
    void ChangeParent(Spatial* newParent);
    // The rotation that turns this object toward a point (see Spatial.cpp).
    Matrix3f OrientYXZ(const Vector3f& point, bool world, bool flip) const;
    // Makes the rotation Local's, keeping its translation and scale; when it replaces a
    // general matrix, the scale flags become those of a rotation with that scale.
    void SetLocalRotation(const Matrix3f& rotation);

    // ---- Images carried by a save -------------------------------------------------------------

    // EmbedImages in this object and every scene object below it.
    void SetFlagInSubtree(bool on);
    // Appends the referenced images of this object, then of every object below it; whether
    // the list is not empty.
    bool CollectImages(std::deque<Image*>& images) const;
    const std::vector<Image*>& GetReferencedImages() const { return m_referencedImages; }
    int GetSavedImageCount() const { return m_savedImageCount; }

    // ---- Script events ----------------------------------------------------------------------

    // The object has a box in a live machine and a handler for the event.
    bool HasScriptEvent(int event) const;
    // Leaves the handler function and the owner's box on the machine's stack and answers the
    // function's index; searches the parents when asked; 0 (stack as found) when none.
    int FindScriptHandler(const char* name, bool searchParents);
    const std::set<int32_t>& GetHandledEvents() const { return m_handledEvents; }
    // Whether any scene object has a script-event handler: without one, no script can run
    // during a pass (and change the tree under it).
    static bool AnyScriptHandlers() { return ms_handlerOwners > 0; }
    // The "Update" event with the time (UpdateWorldData's step 3).
    void RunUpdateEvent(double applicationTime);

protected:
    Spatial();

    // The effects a stream record lists: all, less a leading generated core effect.
    int FirstSavedEffect() const;
    // Whether effect i is one that the render-state pass made (a clone makes its own): a
    // leading core effect, or a leading lighting effect of an object with lights.
    virtual bool IsGeneratedEffect(int i) const;

    std::vector<ObjectPointer<Effect>> m_effects;

private:
    friend class Node;
    friend class SpatialLink;

    // Changes the handled events, keeping the count of objects that have handlers.
    void SetHandled(int event, bool handled);
    void ClearHandled();

    void AddLink(SpatialLink* link);
    void RemoveLink(SpatialLink* link);

    std::set<int32_t> m_handledEvents;
    std::vector<ObjectPointer<GlobalState>> m_globalStates;
    std::vector<ObjectPointer<Light>> m_lights;
    // Vectors, not deques: a deque allocates on construction, and a scene has many
    // objects without atoms or images.
    std::vector<ObjectPointer<ShadingAtom>> m_shadingAtoms;
    ObjectPointer<SkyBackground> m_skyBackground;
    mutable int32_t m_savedImageCount = 0;
    mutable std::vector<Image*> m_referencedImages;
    ObjectPointer<Script> m_script;
    // The links that name this object; cleared when it dies.
    std::vector<SpatialLink*> m_links;

    static int ms_handlerOwners;
};

}  // namespace QOR
