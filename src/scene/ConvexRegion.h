// Portal visibility for indoor scenes. A ConvexRegion is a room: its children are its
// contents, and its portals (owned) lead into adjacent regions. A ConvexRegionManager is a
// BspNode whose leaves are the regions and whose coplanar child is the outside scene: it
// finds the region holding the camera, collects it with a RegionCuller of its own (each
// open portal narrowing the frustum to its screen rectangle before its region is entered)
// and passes what that culler saw to the outer culler. A camera in no region sees the
// outside scene.
//
// Cycles of portals are normal (A leads to B, B back to A): a region being collected or
// searched carries a mark, so that culling and the name and ID look-ups visit it once per
// walk. The region culler keeps each geometry once per frame: one seen through two
// portals is drawn once.
//
// Records: ConvexRegion after the Node record: portal quantity, one link ID per portal.
// ConvexRegionManager: exactly the BspNode record. No script classes of their own.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "scene/BspNode.h"
#include "scene/Culler.h"
#include "scene/Portal.h"

namespace QOR {

class ConvexRegion : public Node {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    ConvexRegion();
    ~ConvexRegion() override;

    // The Node search, then each portal (which asks its adjacent region); a region met
    // again within one search answers nothing.
    Object* GetObjectByName(const std::string& name) override;
    void GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) override;
    Object* GetObjectByID(uint32_t id) override;
    void Load(Stream& stream, StreamLink* link) override;
    void Link(Stream& stream, StreamLink* link) override;
    // The Node part and, when that was new, each portal.
    bool Register(Stream& stream) const override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    // A copy through a memory stream with unique names (the portals and what they reach
    // travel with it); the copy is entered into the clone map.
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    // The Node relinking, then each portal of a clone leads where its source's portal led:
    // into that region's clone when the same clone made one, else into that region.
    void RelinkClone(CloneMap* map) override;

    // The Node update, then every portal into world space.
    void UpdateWorldData(double applicationTime) override;
    // What the portals show first, then the region's own contents; nothing when the region
    // is being collected already (a cycle of portals).
    void CollectVisible(Culler& culler, bool noCull) override;

    // Appends a portal (null ignored); the region holds it.
    void AttachPortal(Portal* portal);
    int GetPortalQuantity() const { return int(m_portals.size()); }
    // Portal i, or null (outside the array, or an empty entry of a file).
    Portal* GetPortal(int i) const;

private:
    std::vector<ObjectPointer<Portal>> m_portals;
    bool m_visited = false;
    mutable bool m_searching = false;
    // The region this one was cloned from, until the clone is relinked.
    const ConvexRegion* m_cloneSource = nullptr;
};

// The manager's culler: the base insertion, but a geometry inserted once since the last
// ForgetInserted is not inserted again.
class RegionCuller : public Culler {
public:
    RegionCuller();
    void Insert(Spatial* object, Effect* effect) override;
    void ForgetInserted() { m_inserted.clear(); }

private:
    std::unordered_set<const Spatial*> m_inserted;
};

class ConvexRegionManager : public BspNode {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    ConvexRegionManager();
    ~ConvexRegionManager() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    // The camera's region through the region culler, or else the outside scene.
    void CollectVisible(Culler& culler, bool noCull) override;

    // The coplanar child: what a camera outside every region sees.
    Spatial* GetOutside() const { return GetChild(1); }
    RegionCuller& GetRegionCuller() { return *m_regionCuller; }

private:
    std::unique_ptr<RegionCuller> m_regionCuller;
};

}  // namespace QOR
