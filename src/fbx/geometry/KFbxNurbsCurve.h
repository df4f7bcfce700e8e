// KFbxNurbsCurve: a rational or non-rational NURBS curve: its control points (the geometry's,
// x, y, z and the weight in w), one knot vector, an order, a form and a dimension (2 for a
// curve in a surface's parameter space, 3 in space).
//
// Curve forms are numbered unlike the surfaces': 0 open, 1 closed, 2 periodic. Knot count:
// points + order, plus 1 when closed, plus order - 1 when periodic. The knot vector is sized
// by InitControlPoints from the order set before.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/geometry/KFbxGeometry.h"

namespace QOR::Fbx {

class KFbxNurbsCurve : public KFbxGeometry {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxNurbsCurve];
    KFbxClassId GetClassId() const override { return ClassId; }

    enum EForm {
        eOPEN = 0,
        eCLOSED = 1,
        ePERIODIC = 2
    };

    static KFbxNurbsCurve* Create(KFbxSdkManager* manager, const char* name);
    KFbxNurbsCurve(KFbxSdkManager* manager, const char* name) : KFbxGeometry(manager, name) {}

    KFbxNurbsCurve* CloneNurbsCurve(KFbxObject* container, int cloneType) const;
    // The order, dimension, form, points and knots, then the geometry's copy (same class
    // only); the rational flag stays.
    KFbxObject& Copy(const KFbxObject& source) override;
    KString GetTypeName() const override { return KString("NurbsCurve"); }
    EAttributeType GetAttributeType() const override { return eNURBS_CURVE; }

    // The form, count zero points (a negative count as 0) and a zeroed knot vector of the
    // rule's size.
    void InitControlPoints(int count, int form);
    using KFbxGeometry::InitControlPoints;
    // The rule; 0 when it would be negative.
    int GetKnotCount() const;
    // The knots; NULL without them.
    double* GetKnotVector() const { return const_cast<double*>(mKnots.GetArray()); }
    int GetStoredKnotCount() const { return mKnots.GetCount(); }
    void SetOrder(int order) { mOrder = order; }
    int GetOrder() const { return mOrder; }
    void SetDimension(int dimension) { mDimension = dimension; }
    int GetDimension() const { return mDimension; }
    void SetForm(int form) { mForm = form; }
    int GetForm() const { return mForm; }
    void SetRational(bool rational) { mRational = rational; }
    bool GetRational() const { return mRational; }
    // Whether some point's weight differs from 1 by more than 1e-6.
    bool IsRational() const;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    bool mRational = true;
    KBaseArray<double> mKnots;
    int mForm = eOPEN;
    int mOrder = -1;
    int mDimension = 3;
};

}  // namespace QOR::Fbx
