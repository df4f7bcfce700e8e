/*
 * Holds a node's children in a vector of owning pointers and keeps their parent links in step with
 * it. Attaching, placing and prepending go through WouldMakeCycle first, which also limits the
 * depth, because updates, searches, registering and cloning descend by recursion. The walks take
 * the slots in order and skip empty ones; time and render state are handed down to the children,
 * while bounds are gathered up from them. Loading needs two steps in order: Load sizes the slots
 * and reads the link IDs, then Link resolves those IDs and fills the slots through SetChild.
 */
#include "scene/Node.h"

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "graphics/Effect.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Bound.h"
#include "scene/BoundingVolume.h"
#include "scene/BoxBV.h"
#include "scene/Culler.h"
#include "scene/Geometry.h"
#include "scene/SceneTraversal.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Node, "QOR.Node", Spatial)
QOR_IMPLEMENT_FACTORY(Node)
QOR_REGISTER_FACTORY(Node)

Node::Node() = default;

// A child that something else still holds outlives this node, so its parent pointer must be
// cleared here or it would dangle. Inside a destructor the call reaches Node's own version, not a
// subclass's override.
Node::~Node() { DetachAllChildren(); }

// ---- Slots ---------------------------------------------------------------------------------

namespace {

// What a walk of the subtree of `top` (top alone is one level), without recursion and no
// further down than `limit`, finds: whether it has more levels, and whether `inside` is in it
// (a node that another node also holds in a slot can reach its own ancestors that way).
struct SubtreeWalk {
    // The walk stops at its first finding, so at most one flag is set; the other being false then
    // says nothing about the rest of the subtree.
    bool deeper = false;
    bool holds = false;
};

SubtreeWalk WalkSubtree(const Spatial* top, int limit, const Spatial* inside) {
    SubtreeWalk walk;
    // Even a leaf needs one level, so a limit of 0 or less already means too deep.
    if (limit < 1) {
        walk.deeper = true;
        return walk;
    }
    // A leaf or a node without children yet (importers attach a parent before its children)
    // has nothing to walk: no list is made for it.
    const auto* first = DynamicCast<Node>(top);
    if (!first || first->GetQuantity() == 0) return walk;
    // Each entry pairs a node with its own level, counted from 1 at top. The explicit list keeps
    // the check itself from using up the call stack on a deep subtree.
    std::vector<std::pair<const Node*, int>> pending{{first, 1}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->GetQuantity(); ++i) {
            const Spatial* child = node->GetChild(i);
            if (!child) continue;
            // Tested before the depth, so that a child which is both `inside` and one level too
            // deep is reported as a cycle.
            if (child == inside) {
                walk.holds = true;
                return walk;
            }
            // Leaves count as levels too. With limit 1, a node that holds a single geometry is
            // already too deep, as that geometry would be at level 2.
            if (level + 1 > limit) {
                walk.deeper = true;
                return walk;
            }
            if (const auto* inner = DynamicCast<Node>(child))
                pending.emplace_back(inner, level + 1);
        }
    }
    return walk;
}

}  // namespace

bool Node::WouldMakeCycle(const Spatial* child) const {
    // Ends as the number of levels from this node up to its root, both included. The child must
    // not be null, since its name goes into the log.
    int levels = 1;
    bool cycle = child == this;
    for (const Spatial* p = GetParent(); p && !cycle; p = p->GetParent()) {
        cycle = p == child;
        ++levels;
    }
    // What is left of MAX_DEPTH is the child's share: under a node at level 1999 the limit is 1,
    // so a leaf fits but a node with a child does not. After a cycle the climb has stopped early
    // and levels is incomplete, so the walk is skipped.
    const SubtreeWalk walk = cycle ? SubtreeWalk() : WalkSubtree(child, MAX_DEPTH - levels, this);
    if (cycle || walk.holds) {
        System::LogFunction("%s: %s cannot be its own descendant; it is not attached\n",
                            GetQualifiedName(QN_LOG).c_str(),
                            child->GetQualifiedName(QN_LOG).c_str());
        return true;
    }
    if (!walk.deeper) return false;
    System::LogFunction("%s: %s would take the scene deeper than %d levels; it is not attached\n",
                        GetQualifiedName(QN_LOG).c_str(), child->GetQualifiedName(QN_LOG).c_str(),
                        MAX_DEPTH);
    return true;
}

int Node::AttachChild(Spatial* child) {
    if (!child || WouldMakeCycle(child)) return -1;
    child->m_parent = this;
    // The first gap is reused before the array grows: with slots A, empty, C the new child lands
    // in slot 1, and the next one in a new slot 3.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (!m_children[i]) {
            m_children[i] = child;
            return int(i);
        }
    }
    m_children.emplace_back(child);
    return int(m_children.size()) - 1;
}

int Node::DetachChild(Spatial* child) {
    if (!child) return -1;
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] == child) {
            // The parent is cleared while the slot still holds the child; emptying the slot may
            // release the last reference and delete it.
            child->m_parent = nullptr;
            m_children[i] = nullptr;
            return int(i);
        }
    }
    return -1;
}

ObjectPointer<Spatial> Node::DetachChildAt(int i) {
    if (i < 0 || i >= int(m_children.size())) return nullptr;
    // Moving hands the slot's reference to the caller, so the child survives at least as long as
    // the returned pointer. A caller that ignores the result may thereby delete the child.
    ObjectPointer<Spatial> child = std::move(m_children[size_t(i)]);
    m_children[size_t(i)] = nullptr;
    if (child) child->m_parent = nullptr;
    return child;
}

void Node::RemoveSlot(int i) {
    if (i < 0 || i >= int(m_children.size())) return;
    // Cleared before the erase, which may delete the child. Erasing changes the index of every
    // later slot, unlike detaching, so indexes kept from before are no longer valid.
    if (Spatial* child = m_children[size_t(i)]) child->m_parent = nullptr;
    m_children.erase(m_children.begin() + i);
}

void Node::DetachAllChildren() {
    const int quantity = int(m_children.size());
    for (int i = 0; i < quantity; ++i) DetachChildAt(i);
}

ObjectPointer<Spatial> Node::SetChild(int i, Spatial* child) {
    // A refusal answers null and leaves the present occupant in place. Null is also the answer for
    // an append or an empty slot, so it does not tell the caller whether the child was placed.
    if (child && WouldMakeCycle(child)) return nullptr;
    // An append is made for null as well, which adds an empty slot; CloneData uses this to copy
    // gaps.
    if (i < 0 || i >= int(m_children.size())) {
        if (child) child->m_parent = this;
        m_children.emplace_back(child);
        return nullptr;
    }
    ObjectPointer<Spatial> previous = std::move(m_children[size_t(i)]);
    // The old occupant loses its parent before the new one gains it. When child already sits in
    // slot i both are the same object, and the reverse order would leave it in the slot without a
    // parent.
    if (previous) previous->m_parent = nullptr;
    if (child) child->m_parent = this;
    m_children[size_t(i)] = child;
    return previous;
}

void Node::PrependChild(Spatial* child) {
    // The test belongs here because the insert at the front does not go through AttachChild or
    // SetChild, which make it themselves.
    if (!child || WouldMakeCycle(child)) return;
    child->m_parent = this;
    if (m_children.empty()) {
        AttachChild(child);
    } else if (!m_children[0]) {
        SetChild(0, child);
    } else {
        // Every child moves up one slot, so slot indexes taken before the call are off by one.
        m_children.insert(m_children.begin(), ObjectPointer<Spatial>(child));
    }
}

Spatial* Node::GetChild(int i) const {
    return i >= 0 && i < int(m_children.size()) ? m_children[size_t(i)].Get() : nullptr;
}

int Node::GetFilledQuantity() const {
    int filled = 0;
    for (const ObjectPointer<Spatial>& child : m_children) filled += child ? 1 : 0;
    return filled;
}

int Node::GetSlotOfPosition(int position) const {
    int filled = 0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        // The count rises on filled slots only: with empty, A, empty, B, position 2 gives slot 3.
        // Positions below 1 never match and give -1, as do those beyond the last filled slot.
        if (m_children[i] && ++filled == position) return int(i);
    }
    return -1;
}

int Node::GetPositionOf(const Spatial* child) const {
    if (!child) return 0;
    int filled = 0;
    for (const ObjectPointer<Spatial>& c : m_children) {
        if (!c) continue;
        ++filled;
        if (c == child) return filled;
    }
    return 0;
}

Spatial* Node::FindByName(const std::string& name, bool bySubstring, bool includeSelf) {
    auto matches = [&](const Spatial& s) {
        return bySubstring ? s.GetName().find(name) != std::string::npos : s.GetName() == name;
    };
    if (includeSelf && matches(*this)) return this;
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (!child) continue;
        // A child that is neither a Geometry nor a Node is passed over, even when its name
        // matches.
        if (DynamicCast<Geometry>(child.Get())) {
            if (matches(*child)) return child;
        } else if (Node* node = DynamicCast<Node>(child.Get())) {
            if (Spatial* found = node->FindByName(name, bySubstring, true)) return found;
        }
    }
    return nullptr;
}

// ---- Passes --------------------------------------------------------------------------------

void Node::UpdateWorldData(double applicationTime) {
    // Switching UpdateEnabled off stops this node's own update; its children are updated all the
    // same.
    if (UpdateEnabled) Spatial::UpdateWorldData(applicationTime);
    UpdateChildren(applicationTime);
}

void Node::UpdateChildren(double applicationTime) {
    // By index: an "Update" handler may change the slots. While handlers exist, each child
    // is held for its update, so that a handler that detaches it does not delete it under
    // the pass.
    const bool hold = AnyScriptHandlers();
    // The size is read again on each turn, so a slot that a handler appends is still updated in
    // this pass.
    for (size_t i = 0; i < m_children.size(); ++i) {
        Spatial* child = m_children[i].Get();
        if (!child) continue;
        // The next sibling arrives while this child's subtree is updated: its Spatial
        // part, which holds what the pass reads of it (flags, placements, bound, parent).
        if (i + 1 < m_children.size() && m_children[i + 1]) {
            const char* next = reinterpret_cast<const char*>(m_children[i + 1].Get());
            // The step of 64 bytes is a common cache line size. A prefetch is a hint and changes
            // no data.
            for (size_t offset = 0; offset < sizeof(Spatial); offset += 64)
                __builtin_prefetch(next + offset);
        }
        if (hold) {
            const ObjectPointer<Spatial> held(child);
            child->UpdateGS(applicationTime, false);
        } else {
            child->UpdateGS(applicationTime, false);
        }
    }
}

void Node::GetWorldAxes(Vector3f axes[3]) const {
    const Matrix3f& m = World.GetMatrix();
    for (int c = 0; c < 3; ++c) axes[c] = Vector3f(m(0, c), m(1, c), m(2, c));
    // A general matrix carries scale and shear in its columns: a box needs unit axes.
    if (!World.IsIdentity() && !World.IsRSMatrix()) BoundingVolume::OrthonormalizeAxes(axes);
}

void Node::UpdateWorldBound() {
    // A node with UpdateEnabled off keeps the bound it has, whatever its children do.
    if (WorldBoundIsCurrent || !UpdateEnabled) return;
    BoundingVolume& bound = *WorldBound;
    // Null for the other kinds of bound, which have no axes to set up; the box steps below are
    // then skipped.
    auto* box = bound.GetBVType() == BoundingVolume::BV_BOX ? static_cast<BoxBV*>(&bound) : nullptr;
    Vector3f axes[3];
    bool haveAxes = false;
    // The first child that counts gives its bound whole; without one, the bound is the
    // node's position with radius 0 (a box on the node's axes).
    bool counted = false;
    for (const ObjectPointer<Spatial>& child : m_children) {
        // A bound shown as geometry never widens the bound it shows.
        if (!child || child->IsDerived(Bound::TYPE)) continue;
        const BoundingVolume* childBound = child->WorldBound;
        // A child with radius 0, such as a node without counted children, is left out; otherwise
        // its bare position would stretch the bound. The negated test also drops a radius that is
        // not a number.
        if (!childBound || !(childBound->GetRadius(false) > 0.0f)) continue;
        if (counted) {
            bound.GrowToContain(childBound);
            continue;
        }
        bound.CopyFrom(childBound);
        counted = true;
        if (box && box->IsContAligned()) {
            // The copied box's half-widths along the node's own world axes: over the eight
            // corner offsets, the largest |offset . N_k| is sum_i |e_i A_i . N_k|.
            GetWorldAxes(axes);
            haveAxes = true;
            // A box with half-widths 2 and 1, turned 45 degrees in their plane against the node's
            // axes, reaches 2 * 0.707 + 1 * 0.707, about 2.12, along both of them.
            BoxBV::GetReach(static_cast<const BoxBV*>(box)->GetBox(), axes,
                            box->GetOriginalExtents());
        }
    }
    // Radius 0 also marks this node as empty for its parent, whose own loop then skips it.
    if (!counted) {
        bound.SetCenter(World.GetTranslate());
        bound.SetRadius(0.0f);
        if (box) {
            if (!haveAxes) GetWorldAxes(axes);
            Box3f& b = box->GetBox();
            for (int i = 0; i < 3; ++i) b.Axis[i] = axes[i];
        }
        return;
    }
    const Vector3f center = bound.GetCenter();
    // All three components must be FLT_MAX for the centre to move to the origin; the radius is not
    // touched.
    if (center.x == FLT_MAX && center.y == FLT_MAX && center.z == FLT_MAX) {
        bound.SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

void Node::UpdateState(StateStacks& stacks, LightList& lights, AtomList& atoms) {
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (child) child->UpdateRS(&stacks, &lights, &atoms);
    }
}

// ---- Culling ---------------------------------------------------------------------------------

bool Node::IsHelperVisible(Culler&) { return true; }

void Node::CollectVisible(Culler& culler, bool noCull) {
    if (culler.CollectHelpers && IsHelperVisible(culler)) culler.InsertHelper(this);
    for (const ObjectPointer<Effect>& effect : m_effects) culler.Insert(this, effect);
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (child) child->TestAndCollectVisible(culler, noCull);
    }
    // One closing entry per effect, so that the brackets balance: with two effects the culler
    // receives both openings, the children, then two closings. The count must match the loop that
    // opened them.
    for (size_t i = 0; i < m_effects.size(); ++i) culler.Insert(nullptr, nullptr);
}

void Node::OnCulled(Culler& culler) {
    const SceneTraversal traversal(this, SceneTraversal::TO_NODES);
    // The nodes come as a flat list, so `continue` leaves out one node's helper and bounds without
    // ending the walk.
    for (Node* node : traversal.GetNodes()) {
        if (culler.UseVisibilityModes) {
            if (node->Visibility == VM_HIDDEN) continue;
        } else if (!culler.IgnoreCullingModes && node->Culling == CULL_ALWAYS) {
            continue;
        }
        node->CollectHelper(culler, this);
    }
}

void Node::CollectHelper(Culler& culler, Node* culledRoot) {
    // Without CollectBounds, what remains are nodes below the culled root whose bound has radius
    // 0. With it, the culled root and nodes of any radius go on.
    if ((culledRoot == this || WorldBound->GetRadius(false) > 0.0f) && !culler.CollectBounds) {
        return;
    }
    // The planes are all switched on again before each test, so that no state left by an earlier
    // one decides this one.
    culler.PlaneState = Culler::ALL_PLANES;
    if (culler.CollectHelpers && culler.IsVisible(WorldBound)) culler.InsertHelper(this);
    if (!culler.CollectBounds) return;
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (!child || !child->IsDerived(Bound::TYPE)) continue;
        culler.PlaneState = Culler::ALL_PLANES;
        child->TestAndCollectVisible(culler, false);
    }
}

int Node::ActivateControllers(const std::string& name, bool activate) {
    int count = Spatial::ActivateControllers(name, activate);
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (child) count += child->ActivateControllers(name, activate);
    }
    return count;
}

// ---- Searches --------------------------------------------------------------------------------

Object* Node::GetObjectByName(const std::string& name) {
    if (Object* found = Spatial::GetObjectByName(name)) return found;
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (!child) continue;
        if (Object* found = child->GetObjectByName(name)) return found;
    }
    return nullptr;
}

void Node::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Spatial::GetAllObjectsByName(name, objects);
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (child) child->GetAllObjectsByName(name, objects);
    }
}

Object* Node::GetObjectByID(uint32_t id) {
    if (Object* found = Spatial::GetObjectByID(id)) return found;
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (!child) continue;
        if (Object* found = child->GetObjectByID(id)) return found;
    }
    return nullptr;
}

// ---- Stream, dump, clone ------------------------------------------------------------------

void Node::Load(Stream& stream, StreamLink* link) {
    Spatial::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t quantity = 0;
    if (!stream.ReadInt(quantity)) return;
    // Four bytes per link ID. The check comes before the array is sized, so a damaged count cannot
    // ask for a huge allocation.
    if (!stream.CanRead(quantity, 4)) {
        stream.Fail("a node's child quantity exceeds the data");
        return;
    }
    m_children.assign(size_t(quantity), nullptr);
    for (int32_t i = 0; i < quantity; ++i) stream.ReadLink(link);
}

void Node::Link(Stream& stream, StreamLink* link) {
    Spatial::Link(stream, link);
    for (size_t i = 0; i < m_children.size(); ++i) {
        // The ID is read before any test, so a rejected or empty slot still uses up its ID and the
        // later slots stay matched with theirs.
        Object* object = stream.GetFromMap(stream.ReadLinkID(link));
        if (!object) continue;
        auto* child = DynamicCast<Spatial>(object);
        // A tree has one parent per object and no cycles: a file that names this node or
        // one of its ancestors as a child, or a child of another node, leaves the slot empty.
        const char* reason = nullptr;
        if (!child) {
            reason = "is no scene object";
        } else if (child == this || IsDescendantOf(child)) {
            // Parents are set as nodes are linked, so of two nodes that name the same child the
            // one linked first keeps it. A child already under this node passes.
            reason = "is this node or one of its ancestors";
        } else if (child->GetParent() && child->GetParent() != this) {
            reason = "has a parent already";
        }
        if (reason) {
            System::LogFunction("Stream::Load: %s: child %s %s; the slot stays empty\n",
                                GetQualifiedName(QN_LOG).c_str(),
                                object->GetQualifiedName(QN_LOG).c_str(), reason);
            continue;
        }
        // SetChild may still refuse a child that would exceed MAX_DEPTH; the slot then stays empty
        // as well.
        SetChild(int(i), child);
    }
}

bool Node::Register(Stream& stream) const {
    // When the base answers false the children are not visited, which ends the recursion at this
    // node.
    if (!Spatial::Register(stream)) return false;
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (child) child->Register(stream);
    }
    return true;
}

void Node::Save(Stream& stream) const {
    Spatial::Save(stream);
    // Empty slots are counted and written too, so slot indexes survive a save and load. Count and
    // order must stay as Load and Link read them.
    stream.WriteValue(int32_t(m_children.size()));
    for (const ObjectPointer<Spatial>& child : m_children) stream.WriteLinkID(child.Get());
}

uint64_t Node::GetDiskUsed(const StreamVersion& version) const {
    // Must agree with what Save writes: 4 bytes for the count and 4 per slot, so three slots add
    // 16 bytes to the Spatial part.
    return Spatial::GetDiskUsed(version) + 4 + 4 * uint64_t(m_children.size());
}

std::unique_ptr<StringTree> Node::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("child quantity =", int(m_children.size())));
    tree->AppendChild(Spatial::SaveStrings(nullptr));
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (child) {
            tree->AppendChild(child->SaveStrings(nullptr));
        } else {
            // The placeholder keeps the dump in line with the slots: after the Spatial entry, slot
            // i is entry i + 1.
            auto unused = std::make_unique<StringTree>();
            unused->Append("unused slot");
            tree->AppendChild(std::move(unused));
        }
    }
    return tree;
}

void Node::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // Held by a pointer of its own while the children are cloned, and released after clone has
    // taken a reference.
    ObjectPointer<Node> copy = new Node;
    CloneData(copy, map);
    clone = copy.Get();
}

void Node::CloneData(Object* clone, CloneMap* map) const {
    Spatial::CloneData(clone, map);
    auto* copy = DynamicCast<Node>(clone);
    if (!copy) return;
    // The copy is expected to start without slots: index i then equals its size and SetChild
    // appends, which gives the copy the same slot numbers, gaps included.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (!m_children[i]) {
            copy->SetChild(int(i), nullptr);
            continue;
        }
        ObjectPointer<Object> child;
        m_children[i]->CreateClone(child, map);
        // Each cloned subtree is complete before it is attached, so the depth check walks it again
        // at every level above.
        copy->SetChild(int(i), DynamicCast<Spatial>(child.Get()));
    }
}

void Node::RelinkClone(CloneMap* map) {
    Spatial::RelinkClone(map);
    for (const ObjectPointer<Spatial>& child : m_children) {
        if (child) child->RelinkClone(map);
    }
}

}  // namespace QOR
