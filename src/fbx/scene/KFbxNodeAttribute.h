// KFbxNodeAttribute: what a node of the scene is (a camera, a light, a null, a bone, a mesh
// ...), the common base of those classes. It carries the property "Color", reaches the nodes
// that use it (its KFbxNode destinations) and answers its attribute type, a constant of its
// class that every reader, writer and the node's typed getters branch on.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

class KFbxNode;

class KFbxNodeAttribute : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxNodeAttribute];
    KFbxClassId GetClassId() const override { return ClassId; }

    // The attribute type of each class (no class has 12).
    enum EAttributeType {
        eUNIDENTIFIED = 0,
        eNULL = 1,
        eMARKER = 2,
        eSKELETON = 3,
        eMESH = 4,
        eNURB = 5,
        ePATCH = 6,
        eCAMERA = 7,
        eCAMERA_STEREO = 8,
        eCAMERA_SWITCHER = 9,
        eLIGHT = 10,
        eOPTICAL_REFERENCE = 11,
        eNURBS_CURVE = 13,
        eTRIM_NURBS_SURFACE = 14,
        eBOUNDARY = 15,
        eNURBS_SURFACE = 16,
        eSHAPE = 17,
        eLODGROUP = 18,
        eSUBDIV = 19,
        eCACHED_EFFECT = 20
    };

    static KFbxNodeAttribute* Create(KFbxSdkManager* manager, const char* name);
    KFbxNodeAttribute(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1 and type 2 both copy this attribute into the clone.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxNodeAttribute* CloneNodeAttribute(KFbxObject* container, int cloneType) const;
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("NodeAttribute"); }

    virtual EAttributeType GetAttributeType() const { return eUNIDENTIFIED; }
    // The nodes that use the attribute (the first is its owner).
    int GetNodeCount() const;
    // NULL for an index outside 0 to GetNodeCount() - 1.
    KFbxNode* GetNode(int index = 0) const;
    // The object when it is a node attribute; else NULL (also for NULL).
    static KFbxNodeAttribute* SafeCast(KFbxObject* object);

    KFbxProperty Color;
};

}  // namespace QOR::Fbx
