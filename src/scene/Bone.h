// Bone: the node of one joint of a skeleton. Skin controllers refer to bones, importers make
// them for the joints they convert, and the scene traversal collects them (TO_BONES). A bone
// keeps two bone volumes, thin boxes from the bone to its parent that the renderer draws as
// the skeleton, the culler collects into its bone set and the picker tests: BoneVolume
// relative to the bone's world position (axis 2 along the bone toward the parent, extent 2
// half the bone's length, extents 0 and 1 a fortieth of that), and WorldBoneVolume, the same
// box placed at the bone. A root bone's volume is the box of its world bound.
//
// Record: the Node record; the volumes are built anew by every bone. Script class QOR.Bone:
// BoneScript.cpp.
#pragma once

#include "math/Box3.h"
#include "scene/Node.h"

namespace QOR {

class BoxBV;

class Bone : public Node {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(Bone)

public:
    Bone();
    explicit Bone(const std::string& name);
    ~Bone() override;

    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    // The Node update, then the relative bone volume.
    void UpdateWorldData(double applicationTime) override;
    // The Node bound, then the world bone volume.
    void UpdateWorldBound() override;
    // The Node collection, then into the bone set when the culler collects bones.
    void CollectVisible(Culler& culler, bool noCull) override;
    bool IsHelperVisible(Culler& culler) override;
    void CollectHelper(Culler& culler, Node* culledRoot) override;

    // BoneVolume with relative set, else WorldBoneVolume.
    BoxBV* GetHelper(bool relative) const;
    Box3f GetHelperBox(bool relative) const;

private:
    ObjectPointer<BoxBV> m_boneVolume;
    ObjectPointer<BoxBV> m_worldBoneVolume;
};

}  // namespace QOR
