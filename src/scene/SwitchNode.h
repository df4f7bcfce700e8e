// SwitchNode: a node that shows at most one child, the active one: culling collects only
// that child (and the node's helper and effect brackets around it), while every child still
// takes part in the update passes and in the world bound. Controller activation reaches the
// node and its active child only. It is the base of the level-of-detail node, which chooses
// its active child itself (SelectChild); scripts and files set the child of a plain switch.
//
// An active slot outside the child slots counts as an empty one: the node's helper and
// effect brackets are collected, no child; no slot is read outside the child array.
//
// Record (after the Node record): the active slot (int32, -1 for none). Script class
// QOR.SwitchNode: SwitchNodeScript.cpp.
#pragma once

#include "scene/Node.h"

namespace QOR {

class Camera;

class SwitchNode : public Node {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SwitchNode)

public:
    static constexpr int32_t SN_INVALID_CHILD = -1;

    SwitchNode();
    ~SwitchNode() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void CollectVisible(Culler& culler, bool noCull) override;
    int ActivateControllers(const std::string& name, bool activate) override;

    // Lets a subclass choose its active child for a camera; nothing here.
    virtual void SelectChild(const Camera* camera);

    // Any value is kept; only a filled slot is ever collected.
    void SetActiveChild(int32_t slot) { m_activeChild = slot; }
    int32_t GetActiveChild() const { return m_activeChild; }
    void DisableAllChildren() { m_activeChild = SN_INVALID_CHILD; }

protected:
    int32_t m_activeChild = SN_INVALID_CHILD;
};

}  // namespace QOR
