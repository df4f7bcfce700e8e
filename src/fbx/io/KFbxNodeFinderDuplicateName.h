// KFbxNodeFinderDuplicateName: finds the nodes whose name, or the name of one of the materials,
// textures or videos of their geometry, is taken already: by an object of the same kind met
// earlier in the walk, or, with a reference scene, by an object of that scene. Each check kind
// keeps the objects it visited and those it found to be duplicates; an object met a second
// time (a material of two layers) is no duplicate of itself. Names compare byte for byte.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "fbx/io/KFbxNodeFinder.h"

namespace QOR::Fbx {

class KFbxGeometry;
class KFbxObject;
class KFbxScene;

class KFbxNodeFinderDuplicateName : public KFbxNodeFinder {
public:
    enum ECheck {
        // The node itself.
        eNodeName = 0,
        // The materials of the node, once per layer of its geometry with a material element
        // that is not in index reference mode.
        eMaterialName = 1,
        // The textures in the direct arrays of the geometry's texture elements that are not
        // in index reference mode.
        eTextureName = 2,
        // The first video of each such texture.
        eVideoName = 3,
        eCheckCount = 4
    };

    // Only the node-name check is on.
    explicit KFbxNodeFinderDuplicateName(KFbxScene* referenceScene);

    // Nothing for a kind outside 0 to 3.
    void SetCheck(int kind, bool enabled);
    bool GetCheck(int kind) const;

    void Reset() override;
    // The node's own check, then the material, texture and video checks on its geometry;
    // whether any found a duplicate.
    bool CheckNode(KFbxNode* node) override;

    // Empty for a kind outside 0 to 3.
    const KBaseArray<KFbxObject*>& GetVisited(int kind) const;
    const KBaseArray<KFbxObject*>& GetDuplicates(int kind) const;
    const KBaseArray<KFbxObject*>& GetNodeDuplicates() const { return GetDuplicates(eNodeName); }

private:
    // The objects seen under one name: the first one, and whether another one has it too.
    struct NameUse {
        const KFbxObject* mFirst = nullptr;
        bool mShared = false;
    };
    using NameTable = std::unordered_map<std::string, NameUse>;

    struct Check {
        bool mEnabled = false;
        KBaseArray<KFbxObject*> mVisited;
        std::unordered_set<const KFbxObject*> mVisitedSet;
        KBaseArray<KFbxObject*> mDuplicates;
        // The names of the visited objects.
        NameTable mNames;
        // The names of the reference scene's objects, gathered on first use.
        NameTable mReferenceNames;
        bool mReferenceGathered = false;
    };

    // One call covers all objects of a kind of one node: once one was a duplicate, the others
    // are only visited. Whether one was.
    bool CheckObjects(int kind, const KBaseArray<KFbxObject*>& objects);
    void GatherReferenceNames(int kind);
    static void Use(NameTable& table, const KFbxObject* object);
    // Whether a name of the table belongs to an object other than object.
    static bool TakenByAnother(const NameTable& table, const KFbxObject* object);
    static void CollectGeometryObjects(const KFbxNode& node, const KFbxGeometry& geometry,
                                       KBaseArray<KFbxObject*> (&objects)[eCheckCount]);

    KFbxScene* mReferenceScene;
    Check mChecks[eCheckCount];
    const KBaseArray<KFbxObject*> mNone;
};

}  // namespace QOR::Fbx
