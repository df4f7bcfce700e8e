// Node: the scene object that has children, the grouping object of every scene. Children
// sit in an ordered array of slots; a slot may be empty, slots are never removed (detaching
// empties a slot), and the slot order is the order of every walk over the children:
// updates, culling, searches, streaming, cloning. A node passes both update passes on to
// its children and forms its world bound from theirs (Bound children aside); a culler
// collects its children between an opening and a closing bracket per effect of the node,
// and its helper symbol and Bound children on request, also inside a rejected subtree.
//
// Invariant: a child in a slot has this node as its parent; a child taken out has none.
//
// Record (after the Spatial record): the slot count, then one link ID per slot (0 for an
// empty one). Script class QOR.Node: NodeScript.cpp.
#pragma once

#include "scene/Spatial.h"

namespace QOR {

class Node : public Spatial {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Node)

public:
    Node();
    // Detaches every child (clearing its parent) before the Spatial part goes.
    ~Node() override;

    QOR_DECLARE_SEARCH_AND_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;
    // A descendant found by exact name (not this node) answers a script index.
    int FindScriptField(lua_State* state, const char* name) override;

    void UpdateWorldData(double applicationTime) override;
    void UpdateWorldBound() override;
    void UpdateState(StateStacks& stacks, LightList& lights, AtomList& atoms) override;
    // The helper (when collected and visible), the effect brackets around the children.
    void CollectVisible(Culler& culler, bool noCull) override;
    // Lets every node of the culled subtree collect its helper and its Bound children.
    void OnCulled(Culler& culler) override;
    int ActivateControllers(const std::string& name, bool activate) override;

    // ---- Child slots (none runs a pass) ---------------------------------------------------

    // The most levels a scene may have, its root counted: every pass walks the tree by
    // recursion, so a child that would take the scene deeper is refused (logged) by the
    // slot operations below, as a cycle is.
    static constexpr int MAX_DEPTH = 2000;

    // The first empty slot, or a new one; answers the slot. Does not take the child out of
    // another node (see ChangeParent) nor check whether it sits here already. This node and
    // its ancestors are refused (-1): a tree has no cycles.
    virtual int AttachChild(Spatial* child);
    // The child's slot (emptied), or -1 for null or a child that sits in no slot.
    virtual int DetachChild(Spatial* child);
    // Takes the occupant of slot i out (null for an empty slot or i outside the slots).
    virtual ObjectPointer<Spatial> DetachChildAt(int i);
    // Empties every slot; the slots stay.
    virtual void DetachAllChildren();
    // Places child (null empties) in slot i and answers the previous occupant; i outside
    // the slots appends a new slot and answers null.
    virtual ObjectPointer<Spatial> SetChild(int i, Spatial* child);
    // Before slot 0: into an empty slot 0, else a new slot in front of all.
    virtual void PrependChild(Spatial* child);
    // Depth first over the slots: this node (when includeSelf), then geometries by the same
    // rule and nodes recursively; bySubstring matches names that contain the text.
    virtual Spatial* FindByName(const std::string& name, bool bySubstring, bool includeSelf);
    // Whether the culler sees the node's helper symbol; a plain node answers true.
    virtual bool IsHelperVisible(Culler& culler);
    // The collection of a node inside a subtree the culler rejected: its helper when its
    // bound is seen, and its Bound children. culledRoot is the node whose bound failed.
    virtual void CollectHelper(Culler& culler, Node* culledRoot);

    // The number of slots, empty ones included.
    int GetQuantity() const { return int(m_children.size()); }
    // The occupant of slot i, or null.
    Spatial* GetChild(int i) const;
    // The number of filled slots, and the slot of the n-th (1-based) filled one (-1).
    int GetFilledQuantity() const;
    int GetSlotOfPosition(int position) const;
    // The 1-based position of a child among the filled slots, or 0.
    int GetPositionOf(const Spatial* child) const;

    // The node's bound as a box seen along the node's own world axes (orthonormalised when
    // World is in general form).
    void GetWorldAxes(Vector3f axes[3]) const;

protected:
    // The geometric pass of every child, in slot order (the second half of UpdateWorldData).
    void UpdateChildren(double applicationTime);
    // Takes slot i out of the slot array (later slots move down one); its occupant, if any,
    // loses this node as parent. Nothing for i outside the slots.
    void RemoveSlot(int i);

private:
    friend class Spatial;

    // A node that is this one or one of its ancestors cannot be a child, nor one whose
    // subtree would take the scene deeper than MAX_DEPTH (logged).
    bool WouldMakeCycle(const Spatial* child) const;

    std::vector<ObjectPointer<Spatial>> m_children;
};

}  // namespace QOR
