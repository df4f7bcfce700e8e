/*
 * Collects what is seen from inside regions joined by portals, and carries searches, updates,
 * saving and cloning across those portals. The manager finds the BSP leaf that holds the camera
 * and starts a culler of its own there; a region hands that culler to its portals, then collects
 * its own children. A flag held by Mark ends a walk that returns to a region still being walked.
 * The manager then passes the gathered entries on to the outer culler.
 */
#include "scene/ConvexRegion.h"

#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Camera.h"
#include "scene/SceneKind.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ConvexRegion, "De4.ConvexRegion", Node)
QOR_IMPLEMENT_FACTORY(ConvexRegion)
QOR_REGISTER_FACTORY(ConvexRegion)
QOR_IMPLEMENT_RTTI(ConvexRegionManager, "De4.ConvexRegionManager", BspNode)
QOR_IMPLEMENT_FACTORY(ConvexRegionManager)
QOR_REGISTER_FACTORY(ConvexRegionManager)

namespace {

// Sets a mark for the life of a walk step and clears it afterwards.
class Mark {
public:
    // Marks on one flag must not nest, since the inner one would clear it too early; callers
    // therefore test the flag before making a Mark. The destructor clears it on every return path.
    explicit Mark(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Mark() { m_flag = false; }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

private:
    bool& m_flag;
};

}  // namespace

ConvexRegion::ConvexRegion() = default;

ConvexRegion::~ConvexRegion() = default;

void ConvexRegion::AttachPortal(Portal* portal) {
    if (portal) m_portals.emplace_back(portal);
}

Portal* ConvexRegion::GetPortal(int i) const {
    // Null stands both for an index out of range and for a slot that Link could not fill.
    return i >= 0 && i < int(m_portals.size()) ? m_portals[size_t(i)].Get() : nullptr;
}

// ---- Look-ups ----------------------------------------------------------------------------------

Object* ConvexRegion::GetObjectByName(const std::string& name) {
    // Null here means that this path adds nothing, not that the object is missing: the call
    // further up is still searching this region. The three look-ups share the flag.
    if (m_searching) return nullptr;
    const Mark mark(m_searching);
    if (Object* found = Node::GetObjectByName(name)) return found;
    for (const ObjectPointer<Portal>& portal : m_portals) {
        if (!portal) continue;
        if (Object* found = portal->GetObjectByName(name)) return found;
    }
    return nullptr;
}

void ConvexRegion::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    // Matches are appended to objects, so what an outer call has already gathered stays in place.
    if (m_searching) return;
    const Mark mark(m_searching);
    Node::GetAllObjectsByName(name, objects);
    for (const ObjectPointer<Portal>& portal : m_portals) {
        if (portal) portal->GetAllObjectsByName(name, objects);
    }
}

Object* ConvexRegion::GetObjectByID(uint32_t id) {
    if (m_searching) return nullptr;
    const Mark mark(m_searching);
    if (Object* found = Node::GetObjectByID(id)) return found;
    for (const ObjectPointer<Portal>& portal : m_portals) {
        if (!portal) continue;
        if (Object* found = portal->GetObjectByID(id)) return found;
    }
    return nullptr;
}

// ---- Passes ------------------------------------------------------------------------------------

void ConvexRegion::UpdateWorldData(double applicationTime) {
    // Node's pass runs first so that the portals are transformed with this region's current World.
    Node::UpdateWorldData(applicationTime);
    for (const ObjectPointer<Portal>& portal : m_portals) {
        if (portal) portal->TransformToWorld(World);
    }
}

void ConvexRegion::CollectVisible(Culler& culler, bool noCull) {
    // The flag is up just while this region is on the current path. It can be entered again later
    // through another portal, and RegionCuller::Insert then drops the geometry already listed.
    if (m_visited) return;
    const Mark mark(m_visited);
    for (const ObjectPointer<Portal>& portal : m_portals) {
        if (portal) portal->CollectThrough(culler, noCull);
    }
    Node::CollectVisible(culler, noCull);
}

// ---- Stream, dump, clone ---------------------------------------------------------------------

void ConvexRegion::Load(Stream& stream, StreamLink* link) {
    Node::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t quantity = 0;
    if (!stream.ReadCount(quantity, 4, "a region's portal quantity exceeds the data")) return;
    // Creates empty slots in stream order; Link fills them by reading one link ID for each.
    m_portals.assign(size_t(quantity), nullptr);
    stream.ReadLinks(quantity, link);
}

void ConvexRegion::Link(Stream& stream, StreamLink* link) {
    Node::Link(stream, link);
    for (ObjectPointer<Portal>& portal : m_portals) {
        Object* object = stream.GetFromMap(stream.ReadLinkID(link));
        portal = DynamicCast<Portal>(object);
        if (object && !portal) {
            System::LogFunction("Stream::Load: %s: %s is no portal; the entry stays empty\n",
                                GetQualifiedName(QN_LOG).c_str(),
                                object->GetQualifiedName(QN_LOG).c_str());
        }
    }
}

bool ConvexRegion::Register(Stream& stream) const {
    // When Node's Register returns false the portals are not visited.
    if (!Node::Register(stream)) return false;
    for (const ObjectPointer<Portal>& portal : m_portals) {
        if (portal) portal->Register(stream);
    }
    return true;
}

void ConvexRegion::Save(Stream& stream) const {
    Node::Save(stream);
    stream.WriteValue(int32_t(m_portals.size()));
    // Empty slots are written as well, so the number of link IDs matches the quantity above.
    for (const ObjectPointer<Portal>& portal : m_portals) stream.WriteLinkID(portal.Get());
}

uint64_t ConvexRegion::GetDiskUsed(const StreamVersion& version) const {
    return Node::GetDiskUsed(version) + 4 + 4 * uint64_t(m_portals.size());
}

std::unique_ptr<StringTree> ConvexRegion::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("portal quantity =", GetPortalQuantity()));
    tree->AppendChild(Node::SaveStrings(nullptr));
    for (const ObjectPointer<Portal>& portal : m_portals) {
        if (portal) tree->AppendChild(portal->SaveStrings(nullptr));
    }
    return tree;
}

void ConvexRegion::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    Object::CreateClone(clone, map);
    auto* copy = DynamicCast<ConvexRegion>(clone.Get());
    if (!copy) return;
    // The map leads from original to copy, which is how RelinkClone finds the copies of
    // neighbouring regions. The source is kept because the adjacency is read from its portals, so
    // it must stay alive until then.
    if (map) map->Insert(this, copy);
    copy->m_cloneSource = this;
}

void ConvexRegion::RelinkClone(CloneMap* map) {
    Node::RelinkClone(map);
    const ConvexRegion* source = m_cloneSource;
    // Cleared before use, so a second call changes no portals.
    m_cloneSource = nullptr;
    if (!source) return;
    // Portals are matched by index, so the copy must hold them in the source's order. If regions A
    // and B are cloned with one map, the portal of A's copy leads to B's copy; if A is cloned
    // alone, it leads to the original B.
    for (int i = 0; i < GetPortalQuantity(); ++i) {
        Portal* portal = GetPortal(i);
        const Portal* original = source->GetPortal(i);
        if (!portal || !original) continue;
        ConvexRegion* adjacent = original->GetAdjacentRegion();
        Object** cloned = adjacent && map ? map->Find(adjacent) : nullptr;
        auto* region = cloned ? DynamicCast<ConvexRegion>(*cloned) : nullptr;
        portal->SetAdjacentRegion(region ? region : adjacent);
    }
}

// ---- Region culler -------------------------------------------------------------------------

RegionCuller::RegionCuller() : Culler(32, 32) {}

void RegionCuller::Insert(Spatial* object, Effect* effect) {
    // Effect brackets pass as they are; a geometry seen before this frame is left out.
    if (object && !effect && !m_inserted.insert(object).second) return;
    Culler::Insert(object, effect);
}

// ---- Manager -------------------------------------------------------------------------------

ConvexRegionManager::ConvexRegionManager() : m_regionCuller(std::make_unique<RegionCuller>()) {}

ConvexRegionManager::~ConvexRegionManager() = default;

void ConvexRegionManager::CollectVisible(Culler& culler, bool noCull) {
    Camera* camera = culler.ViewCamera;
    Spatial* leaf = camera ? FindLeafContaining(camera->GetLocation()) : nullptr;
    auto* region = DynamicCast<ConvexRegion>(leaf);
    // Without a camera, or when the leaf is not a region, just the outside node is collected, if
    // there is one.
    if (!region) {
        if (Spatial* outside = GetOutside()) outside->CollectVisible(culler, noCull);
        return;
    }
    RegionCuller& inner = *m_regionCuller;
    inner.ViewCamera = camera;
    inner.SetFrustum(culler.Frustum);
    // The record of inserted geometry must be emptied before each pass, or objects seen in the
    // last one would be left out of this one.
    inner.ForgetInserted();
    inner.ComputeVisibleSet(region);
    const VisibleSet& seen = inner.MainSet;
    // Entries are passed on in their order together with their effects, so effect brackets still
    // enclose the same geometry.
    for (int i = 0; i < seen.GetQuantity(); ++i) {
        const VisibleObject& entry = seen.GetEntry(i);
        culler.Insert(entry.Object, entry.GlobalEffect);
    }
    // The camera belongs to the outer culler's owner.
    inner.ViewCamera = nullptr;
    inner.ForgetInserted();
}

std::unique_ptr<StringTree> ConvexRegionManager::SaveStrings(const char*) const {
    return DumpOver(TYPE, GetName(), BspNode::SaveStrings(nullptr));
}

void ConvexRegionManager::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

}  // namespace QOR
