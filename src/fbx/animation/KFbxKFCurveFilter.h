// KFbxKFCurveFilter: the curve filters as toolkit objects, made through the SDK manager. Each
// wrapper owns one KFCurveFilter and hands it the legacy form of what it is given: an
// animation curve's function curve, an animation curve node's mirror tree, every curve of an
// object or of a stack. The bare wrapper has no filter and answers nothing.
#pragma once

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {

class KError;
class KFCurve;
class KFCurveFilter;
class KFCurveNode;
class KFbxAnimCurve;
class KFbxAnimCurveNode;
class KFbxAnimStack;

class KFbxKFCurveFilter : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxKFCurveFilter];
    KFbxClassId GetClassId() const override { return ClassId; }

    KFbxKFCurveFilter(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    virtual const char* GetName() const;
    virtual KTime GetStartTime() const;
    virtual void SetStartTime(KTime time);
    virtual KTime GetStopTime() const;
    virtual void SetStopTime(KTime time);
    virtual int GetStartKey(KFCurve& curve) const;
    virtual int GetStartKey(KFbxAnimCurve& curve) const;
    virtual int GetStopKey(KFCurve& curve) const;
    virtual int GetStopKey(KFbxAnimCurve& curve) const;

    virtual bool Check(KFCurve& curve);
    virtual bool Check(KFCurve** curves, int count);
    virtual bool Check(KFCurveNode& node, bool recursive = true);
    virtual bool Check(KFbxAnimCurve& curve);
    // The non-NULL curves' function curves; false when none remains.
    virtual bool Check(KFbxAnimCurve** curves, int count);
    virtual bool Check(KFbxAnimCurveNode& node);
    virtual bool Check(KFbxObject* object, KFbxAnimStack* stack);
    virtual bool Check(KFbxAnimStack* stack);
    virtual bool Apply(KFCurve& curve);
    virtual bool Apply(KFCurve** curves, int count);
    virtual bool Apply(KFCurveNode& node, bool recursive = true);
    virtual bool Apply(KFbxAnimCurve& curve);
    virtual bool Apply(KFbxAnimCurve** curves, int count);
    virtual bool Apply(KFbxAnimCurveNode& node);
    virtual bool Apply(KFbxObject* object, KFbxAnimStack* stack);
    virtual bool Apply(KFbxAnimStack* stack);
    virtual void Reset();
    virtual KError* GetError();
    virtual int GetLastErrorID() const;
    virtual const char* GetLastErrorString() const;

    KFCurveFilter* GetFilter() const { return mFilter; }

protected:
    void Destruct(bool recursive, bool dependents) override;

    KTime mStart;
    KTime mStop;
    KFCurveFilter* mFilter = nullptr;
};

// The members every filter wrapper has: its class id, the constructor and factories that the
// manager's class table calls, and the base's application forms.
#define QOR_FBX_CURVE_FILTER_MEMBERS(Class)                                   \
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_##Class];     \
    KFbxClassId GetClassId() const override { return ClassId; }               \
    Class(KFbxSdkManager* manager, const char* name);                         \
    static Class* Create(KFbxSdkManager* manager, const char* name);          \
    static Class* CreateInContainer(KFbxObject* container, const char* name); \
    using KFbxKFCurveFilter::Apply;                                           \
    using KFbxKFCurveFilter::Check;

class KFbxKFCurveFilterKeyReducer : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterKeyReducer)
    void SetPrecision(double precision);
};

class KFbxKFCurveFilterConstantKeyReducer : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterConstantKeyReducer)
};

class KFbxKFCurveFilterResample : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterResample)
};

class KFbxKFCurveFilterKeySync : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterKeySync)
};

class KFbxKFCurveFilterScale : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterScale)
};

// The time shift and scale filter.
class KFbxKFCurveFilterTSS : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterTSS)
    void SetShift(KTime shift);
};

// The stack forms answer false.
class KFbxKFCurveFilterUnroll : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterUnroll)
    void SetQualityTolerance(double tolerance);
    void SetQualityTest(bool on);
    bool Check(KFbxAnimStack* stack) override;
    bool Apply(KFbxAnimStack* stack) override;
};

// The stack forms answer false.
class KFbxKFCurveFilterGimbleKiller : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterGimbleKiller)
    bool Check(KFbxAnimStack* stack) override;
    bool Apply(KFbxAnimStack* stack) override;
};

// Works on the translation, rotation and scaling curve nodes of one object together; the node
// and stack forms answer false.
class KFbxKFCurveFilterMatrixConverter : public KFbxKFCurveFilter {
public:
    QOR_FBX_CURVE_FILTER_MEMBERS(KFbxKFCurveFilterMatrixConverter)
    bool Check(KFbxAnimCurveNode& node) override;
    bool Check(KFbxAnimStack* stack) override;
    bool Apply(KFbxAnimCurveNode& node) override;
    bool Apply(KFbxAnimStack* stack) override;
    virtual bool Check(KFbxAnimCurveNode* translation, KFbxAnimCurveNode* rotation,
                       KFbxAnimCurveNode* scaling);
    virtual bool Apply(KFbxAnimCurveNode* translation, KFbxAnimCurveNode* rotation,
                       KFbxAnimCurveNode* scaling);

private:
    bool RunOnTransform(KFbxAnimCurveNode* translation, KFbxAnimCurveNode* rotation,
                        KFbxAnimCurveNode* scaling, bool apply);
};

}  // namespace QOR::Fbx
