// KFbxConstraint: a scene object that ties the transform of a constrained node to source
// objects. The toolkit keeps constraints as data: their properties and their connections to
// nodes. Every kind has "Active", "Lock" and "Weight"; the kinds add their object-reference
// properties (the constrained object and the sources are their connected objects) and their
// values. The type numbers are what callers switch on: 0 the base, 1 position, 2 rotation,
// 3 scale, 4 parent-child, 5 single-chain IK, 6 aim, 7 character, 8 custom.
#pragma once

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxVector4.h"

namespace QOR::Fbx {

struct KFbxConstraintKind;

class KFbxConstraint : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxConstraint];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EConstraintType {
        eUNIDENTIFIED = 0,
        ePOSITION = 1,
        eROTATION = 2,
        eSCALE = 3,
        ePARENT = 4,
        eSINGLECHAIN_IK = 5,
        eAIM = 6,
        eCHARACTER_CONSTRAINT = 7,
        eCUSTOM = 8
    };

    static KFbxConstraint* Create(KFbxSdkManager* manager, const char* name);
    // The object when it is a constraint of any kind, else NULL.
    static KFbxConstraint* Cast(KFbxObject* object);

    KFbxConstraint(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override;
    // Clone type 2 only: a new object of the class with this one copied in.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;

    virtual int GetConstraintType() const;
    // The first object of the constrained-object property; NULL for kinds without one.
    virtual KFbxObject* GetConstrainedObject() const;
    virtual int GetConstraintSourceCount() const;
    // NULL outside the sources.
    virtual KFbxObject* GetConstraintSource(int index) const;
    // x, y and z into the kind's offset property; nothing for kinds without one.
    virtual void SetOffset(const KFbxVector4& offset);

protected:
    // The kind's row of the constraint table.
    virtual const KFbxConstraintKind& GetKind() const;
};

#define QOR_FBX_CONSTRAINT_KIND(Kind, Row)                                                 \
    class Kind : public KFbxConstraint {                                                   \
    public:                                                                                \
        static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_##Row];                \
        KFbxClassId GetClassId() const override { return ClassId; }                        \
        static Kind* Create(KFbxSdkManager* manager, const char* name);                    \
        Kind(KFbxSdkManager* manager, const char* name) : KFbxConstraint(manager, name) {} \
                                                                                           \
    protected:                                                                             \
        const KFbxConstraintKind& GetKind() const override;                                \
    };

QOR_FBX_CONSTRAINT_KIND(KFbxConstraintPosition, KFbxConstraintPosition)
QOR_FBX_CONSTRAINT_KIND(KFbxConstraintRotation, KFbxConstraintRotation)
QOR_FBX_CONSTRAINT_KIND(KFbxConstraintScale, KFbxConstraintScale)
QOR_FBX_CONSTRAINT_KIND(KFbxConstraintSingleChainIK, KFbxConstraintSingleChainIK)
QOR_FBX_CONSTRAINT_KIND(KFbxConstraintAim, KFbxConstraintAim)
// The class registers under the name "KfbxConstraintCustom", as files and scripts know it.
QOR_FBX_CONSTRAINT_KIND(KFbxConstraintCustom, KfbxConstraintCustom)
#undef QOR_FBX_CONSTRAINT_KIND

// The parent-child constraint keeps one translation and one rotation offset per source, in
// properties named after the source (".Offset T", ".Offset R").
class KFbxConstraintParent : public KFbxConstraint {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxConstraintParent];
    KFbxClassId GetClassId() const override { return ClassId; }
    static KFbxConstraintParent* Create(KFbxSdkManager* manager, const char* name);
    KFbxConstraintParent(KFbxSdkManager* manager, const char* name)
        : KFbxConstraint(manager, name) {}

    // Writes the source's ".Offset R" property when it exists; nothing for NULL.
    void SetRotationOffset(const KFbxObject* source, const KFbxVector4& offset);
    // The offsets by the source's initial name; (0, 0, 0, 1) without the property.
    KFbxVector4 GetTranslationOffset(const KFbxObject* source) const;
    KFbxVector4 GetRotationOffset(const KFbxObject* source) const;

protected:
    const KFbxConstraintKind& GetKind() const override;
};

}  // namespace QOR::Fbx
