// KFbxGeometry: the base of every deformable geometry (meshes, NURBS, patches, curves,
// trimmed surfaces ...): the deformers connected to it (its KFbxDeformer sources, in
// connection order), the shapes (blend targets) with their names and animated weight channels
// (double properties of the geometry named after the shapes), and an optional pivot matrix
// that the node code applies to the geometry. The shapes are not destroyed with it.
#pragma once

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KError.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxGeometryBase.h"

namespace QOR::Fbx {

class KFbxAnimCurve;
class KFCurve;
class KFbxAnimLayer;
class KFbxShape;

class KFbxGeometry : public KFbxGeometryBase {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxGeometry];
    KFbxClassId GetClassId() const override { return ClassId; }

    // Codes of the error record.
    enum EError {
        eINDEX_OUT_OF_RANGE = 0,
        eNULL_PARAMETER = 1,
        eSHAPE_ALREADY_ADDED = 2,
        eSHAPE_INVALID_NAME = 3,
        eSHAPE_NAME_CLASH = 4,
        eSHAPE_NO_CURVE_FOUND = 5,
        eUNKNOWN_ERROR = 6
    };

    static KFbxGeometry* Create(KFbxSdkManager* manager, const char* name);
    KFbxGeometry(KFbxSdkManager* manager, const char* name);

    // Either type makes the new geometry (type 1 from this one) and copies this one in.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The base's, then the source's deformers, shapes and pivot (same class only).
    KFbxObject& Copy(const KFbxObject& source) override;
    // This geometry's deformers destroyed, then clones of the source's connected (none for
    // NULL).
    void CopyDeformers(const KFbxGeometry* source);
    // This geometry's shapes destroyed, then copies of the source's added under their names.
    void CopyShapes(const KFbxGeometry* source);
    // The shapes go first into a new document, then the layers' textures.
    bool SetDocument(KFbxObject* document) override;

    // ----- Deformers (type 0 counts every kind) -----
    int GetDeformerCount() const;
    int GetDeformerCount(int type) const;
    // NULL and error 0 outside the deformers (of that type).
    KFbxDeformer* GetDeformer(int index) const;
    KFbxDeformer* GetDeformer(int index, int type) const;
    // The deformer's index; -1 for NULL or a refused connection.
    int AddDeformer(KFbxDeformer* deformer);

    // ----- Shapes -----
    // The new shape's index under the trimmed name, with a weight property of that name; -1
    // with error 1 (NULL), 2 (added already), 3 (empty name) or 4 (name in use).
    virtual int AddShape(KFbxShape* shape, const char* name);
    // Forgets the shapes (not destroyed) and their names.
    virtual void ClearShape();
    virtual int GetShapeCount() const { return mShapes.GetCount(); }
    // NULL and error 0 outside the shapes.
    virtual KFbxShape* GetShape(int index) const;
    virtual const char* GetShapeName(int index) const;
    // The weight channel's curve on the layer (made with create); NULL with error 0 or 5.
    virtual KFbxAnimCurve* GetShapeChannel(int index, KFbxAnimLayer* layer, bool create = false);
    virtual KFbxAnimCurve* GetShapeChannel(const char* name, KFbxAnimLayer* layer,
                                           bool create = false);
    // The weight channel's function curve in the first layer of the scene's animation stack
    // of that name (the scene's first stack when none has it); NULL without a scene holding
    // the geometry, without a stack or without the curve.
    virtual KFCurve* GetShapeChannelFCurve(int index, bool create = false,
                                           const char* animStackName = nullptr);
    virtual KFCurve* GetShapeChannelFCurve(const char* name, bool create = false,
                                           const char* animStackName = nullptr);
    // The weight property's value; 0 without it.
    double GetShapeChannelValue(int index) const;
    const char* GetLastErrorString() const { return mError.GetLastErrorString(); }
    int GetLastErrorID() const { return mError.GetLastErrorID(); }

    // ----- Shape names of FBX 5 files -----
    // The shapes take the names FBX 5 files use (saved to be restored after writing), and
    // their channels on the take's stack take the shape names.
    void PrepareShapeNamesForFbx5(const char* takeName);
    void RestoreShapeNamesAfterFbx5(const char* takeName);
    void DeleteSavedShapeNames();
    // The curves of FBX 5 channels ("name (Shape)") move to the shape's own channel.
    void ConvertShapeChannelsFromFbx5(KFbxAnimLayer* layer);

    // ----- Pivot -----
    // The pivot, or the identity without one; out is answered.
    KFbxMatrix& GetPivot(KFbxMatrix& out) const;
    void SetPivot(const KFbxMatrix& pivot);
    // The source's pivot; none made when both would be the identity.
    void CopyPivot(const KFbxGeometry* source);
    // The points, the shapes' points and layer 0's normals (by the pivot's rotation only)
    // through the pivot; the pivot stays.
    void ApplyPivot();

protected:
    ~KFbxGeometry() override;
    void Destruct(bool recursive, bool dependents) override;
    // The shape's weight channel: the double property of that name, made (animatable, 0) when
    // missing.
    KFbxProperty AddShapeWeight(const char* name);

    mutable KError mError;

private:
    // The shape when it is still alive; a shape destroyed elsewhere is never followed.
    KFbxShape* LiveShape(int index) const;
    void FreeShapeNames();

    KBaseArray<KFbxShape*> mShapes;
    KBaseArray<KString*> mShapeNames;
    KBaseArray<KString*> mSavedCurrentNames;
    KBaseArray<KString*> mSavedFbx5Names;
    KBaseArray<KString*> mSavedChannelNames;
    KFbxMatrix* mPivot = nullptr;
};

}  // namespace QOR::Fbx
