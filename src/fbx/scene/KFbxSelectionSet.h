// How content is grouped and referenced: selection sets whose members are selection nodes
// (an object whole, or some of its vertices, edges and polygons) and objects selected
// directly; exclusive collections, in which an object belongs to at most one collection of
// the class, and display layers among them; and scene references to external scene files.
#pragma once

#include <vector>

#include "fbx/scene/KFbxCollection.h"

namespace QOR::Fbx {

class KFbxSelectionNode : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSelectionNode];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EComponent {
        eVertex = 0,
        eEdge = 1,
        ePolygon = 2
    };

    static KFbxSelectionNode* Create(KFbxSdkManager* manager, const char* name);
    KFbxSelectionNode(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Never cloned.
    KFbxObject* Clone(KFbxObject* = nullptr, int = eDeepClone) const override { return nullptr; }
    KFbxSelectionNode* CloneAs(KFbxObject*, int) const { return nullptr; }
    // The node leaves its first selection set when it is disconnected from an object that is
    // not a selection set (the object it selects). Never refuses.
    bool OnConnectionEvent(const ConnectionEvent& event) override;

    // The whole object is in the set ("IsTheNodeInSet").
    bool mIsTheNodeInSet = false;
    std::vector<int> mVertexIndexArray;
    std::vector<int> mEdgeIndexArray;
    std::vector<int> mPolygonIndexArray;
    // The index array of a component kind; NULL outside 0 to 2.
    std::vector<int>* GetIndexArray(int component);
};

class KFbxSelectionSet : public KFbxCollection {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxSelectionSet];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxSelectionSet* Create(KFbxSdkManager* manager, const char* name);
    KFbxSelectionSet(KFbxSdkManager* manager, const char* name) : KFbxCollection(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxSelectionSet* CloneAs(KFbxObject* container, int cloneType) const;
    // "SelectionSetAnnotation" ("").
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("SelectionSet"); }

    // Appends the members, in connection order, to nodes (the selection nodes) and objects
    // (the others).
    void GetSelectionNodesAndDirectObjects(std::vector<KFbxSelectionNode*>& nodes,
                                           std::vector<KFbxObject*>& objects) const;

    KFbxProperty SelectionSetAnnotation;
};

class KFbxCollectionExclusive : public KFbxCollection {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCollectionExclusive];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxCollectionExclusive* Create(KFbxSdkManager* manager, const char* name);
    KFbxCollectionExclusive(KFbxSdkManager* manager, const char* name)
        : KFbxCollection(manager, name) {}

    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // False when the object is already a member of a collection of this one's class.
    bool AddMember(KFbxObject* member) override;
};

class KFbxDisplayLayer : public KFbxCollectionExclusive {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxDisplayLayer];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxDisplayLayer* Create(KFbxSdkManager* manager, const char* name);
    KFbxDisplayLayer(KFbxSdkManager* manager, const char* name)
        : KFbxCollectionExclusive(manager, name) {}

    // "Color" (0.8, 0.8, 0.8), "Show" (true), "Freeze" (false), "LODBox" (false).
    bool CreateProperties(bool forceSet) override;

    KFbxProperty Color;
    KFbxProperty Show;
    KFbxProperty Freeze;
    KFbxProperty LODBox;
};

class KFbxReference : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxReference];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxReference* Create(KFbxSdkManager* manager, const char* name);
    KFbxReference(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Never cloned.
    KFbxObject* Clone(KFbxObject* = nullptr, int = eDeepClone) const override { return nullptr; }
    KFbxReference* CloneAs(KFbxObject*, int) const { return nullptr; }
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("SceneReference"); }

    KFbxProperty ReferenceFilePath;
    KFbxProperty ReferenceNameSpace;
    KFbxProperty ReferenceNodeName;
    KFbxProperty ReferenceDepth;
    KFbxProperty IsLoaded;
    KFbxProperty IsLocked;
    KFbxProperty IsOriginalProxy;
    KFbxProperty IsActiveProxy;
    KFbxProperty ProxyManagerName;
    KFbxProperty ProxyTag;
};

}  // namespace QOR::Fbx
