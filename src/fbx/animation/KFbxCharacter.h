// KFbxCharacter: maps a fixed catalogue of 191 humanoid body parts (character node ids, in 13
// groups) to the nodes of a scene, with per-part offsets, and carries the parameters of a
// full-body retargeting solver, an input (another character or a control set plug) and a
// control set. It is a constraint of type 7 without constrained object or sources. Nothing
// evaluates the solver: its parameters are stored, copied and exchanged.
#pragma once

#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSet.h"
#include "fbx/core/KError.h"
#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

class KFbxNode;

struct KFbxCharacterLink {
    KFbxNode* mNode = nullptr;
    KString mTemplateName;
    KFbxVector4 mOffsetT{0, 0, 0, 1};
    KFbxVector4 mOffsetR{0, 0, 0, 1};
    KFbxVector4 mOffsetS{1, 1, 1, 1};
    KFbxVector4 mParentROffset{0, 0, 0, 1};
    bool mHasRotSpace = false;
    KFbxVector4 mPreRotation{0, 0, 0, 1};
    KFbxVector4 mPostRotation{0, 0, 0, 1};
    int mRotOrder = 0;
    double mAxisLen = 1.0;
    // The rotation limits of the rotation space: which of x, y, z have a minimum or maximum.
    bool mRLimitsMinActive[3] = {false, false, false};
    bool mRLimitsMaxActive[3] = {false, false, false};
    KFbxVector4 mRLimitsMin{0, 0, 0, 1};
    KFbxVector4 mRLimitsMax{0, 0, 0, 1};
    // The link's "%sLink" property, then those of the translation, rotation, scaling and
    // parent rotation offsets and of the template name; not copied with the link.
    KFbxProperty mPropertyLink;
    KFbxProperty mPropertyOffsetT;
    KFbxProperty mPropertyOffsetR;
    KFbxProperty mPropertyOffsetS;
    KFbxProperty mPropertyParentOffsetR;
    KFbxProperty mPropertyTemplateName;

    KFbxCharacterLink() = default;
    KFbxCharacterLink(const KFbxCharacterLink& other) { *this = other; }
    KFbxCharacterLink& operator=(const KFbxCharacterLink& other);
    // A node or a template name.
    bool IsInUse() const { return mNode || !mTemplateName.IsEmpty(); }
    // The values after construction; the property handles stay.
    void Reset();
};

// One row of the solver parameter table of the older file form: its name there, the value and
// mode properties it stands for (NULL for none), the component of a vector value and a unit.
struct KFbxCharacterPropertyInfo {
    const char* mFbxName;
    const char* mPropertyName;
    const char* mModePropertyName;
    int mUnit;
    int mComponent;
};

class KFbxCharacter : public KFbxConstraint {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxCharacter];
    KFbxClassId GetClassId() const override { return ClassId; }

    static constexpr int NODE_COUNT = 191;
    static constexpr int GROUP_COUNT = 13;
    enum EInputType {
        eInputActor = 0,
        eInputCharacter = 1,
        eInputMarkerSet = 2,
        eOutputMarkerSet = 3,
        eInputStancePose = 4
    };

    static KFbxCharacter* Create(KFbxSdkManager* manager, const char* name);
    static KFbxCharacter* CreateInContainer(KFbxObject* container, const char* name);
    KFbxCharacter(KFbxSdkManager* manager, const char* name);

    bool CreateProperties(bool forceSet) override;
    bool ConstructFrom(const KFbxObject* source) override;
    KString GetTypeName() const override { return KString("Character"); }
    KStringList GetTypeFlags() const override;
    int GetConstraintType() const override { return eCHARACTER_CONSTRAINT; }
    KFbxObject* GetConstrainedObject() const override { return nullptr; }
    int GetConstraintSourceCount() const override { return 0; }
    KFbxObject* GetConstraintSource(int) const override { return nullptr; }
    void SetOffset(const KFbxVector4&) override {}
    // Clone type 2 only.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The input, every link in use and the control set of another character.
    KFbxObject& Copy(const KFbxObject& source) override;
    bool OnConnectionEvent(const ConnectionEvent& event) override;

    // ----- The catalogue of node ids -----
    static int GetCharacterGroupCount(int group);
    static int GetCharacterGroupElementByIndex(int group, int index);
    static const char* GetCharacterGroupNameByIndex(int group, int index);
    static int GetCharacterGroupVersionByIndex(int group, int index);
    // In groups 0 to 12, or with limited in groups 0 up to group; sets group and index.
    static bool FindCharacterGroupIndexByName(const char* name, bool limited, int& group,
                                              int& index);
    static bool FindCharacterGroupIndexByElement(int id, int& group, int& index);
    static bool GetCharacterNodeNameFromNodeId(int id, KString& name);
    // The name of an id, NULL outside 0 to 190.
    static const char* GetCharacterNodeName(int id);
    static int GetCharacterPropertyCount();
    static const KFbxCharacterPropertyInfo* GetCharacterPropertyInfoByIndex(int index);
    // NULL for a name no row has.
    static const KFbxCharacterPropertyInfo* FindCharacterPropertyInfo(const char* fbxName);

    // ----- Links, input, control set -----
    // False above 190. With updateProperty the link's "%sLink" property gets the node as its
    // only source.
    bool SetCharacterLink(int id, const KFbxCharacterLink& link, bool updateProperty = false);
    // False above 190 or for a link not in use.
    bool GetCharacterLink(int id, KFbxCharacterLink* link = nullptr) const;
    // The link itself (its property handles with it); NULL above 190.
    KFbxCharacterLink* GetLink(int id);
    // Type 1 a character, 2 a control set plug; anything else changes nothing.
    void SetCharacterInput(int type, KFbxObject* object);
    int GetCharacterInputType() const;
    KFbxObject* GetCharacterInputObject() const;
    KFbxControlSet& GetControlSet() { return mControlSet; }
    const KFbxControlSet& GetControlSet() const { return mControlSet; }
    void ResetAllLinks();
    // Drops every link and control set entry of a node that is going away.
    void ForgetNode(const KFbxNode* node);
    KError& GetError() { return mError; }

    KFbxProperty SourceObject;
    KFbxProperty Characterize;
    KFbxProperty LockXForm;
    KFbxProperty LockPick;

protected:
    ~KFbxCharacter() override;
    void Destruct(bool recursive, bool dependents) override;

private:
    KFbxCharacterLink mLinks[NODE_COUNT];
    KFbxControlSet mControlSet;
    KError mError;
};

}  // namespace QOR::Fbx
