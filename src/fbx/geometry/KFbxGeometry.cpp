/*
 * Keeps what deforms a geometry besides its points: the connected deformers, the blend shapes with
 * their weight channels, and an optional pivot. Deformers exist here only as source connections of
 * RootProperty, while mShapes and mShapeNames are parallel arrays that AddShape grows together and
 * ClearShape empties together. A shape's name is also the name of its weight property, so the
 * channel functions go from index to name, from name to property and from there to the curve.
 * Shapes can be destroyed elsewhere, so code that works on a stored shape asks LiveShape for it
 * first.
 */
#include "fbx/geometry/KFbxGeometry.h"

#include <cstdio>
#include <string>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// The arrays own their strings, and Clear alone would drop only the pointers, so each string is
// deleted first.
void DeleteStrings(KBaseArray<KString*>& strings) {
    for (int i = strings.GetCount() - 1; i >= 0; --i) KFbxDelete(strings[i]);
    strings.Clear();
}

// Stores a copy of text at index, growing the array with empty entries.
void SaveAt(KBaseArray<KString*>& strings, int index, const KString& text) {
    // Saving at index 2 in an empty array adds three null entries and then fills the last. If the
    // array refuses to grow, nothing is stored.
    while (strings.GetCount() <= index)
        if (strings.Add(nullptr) < 0) return;
    // A string left by an earlier save is overwritten rather than replaced, so repeated saves at
    // one index allocate once.
    if (!strings[index]) strings[index] = KFbxNew<KString>();
    if (strings[index]) *strings[index] = text;
}

// "name (Shape)": the name without its trailing blanks and the suffix once.
KString ChannelNameOf(const KString& name) {
    static constexpr const char* SUFFIX = " (Shape)";
    const KString trimmed = name.Trim(KString::eTrimTrailing);
    const int suffix = int(std::char_traits<char>::length(SUFFIX));
    // The suffix is never doubled: "Smile" becomes "Smile (Shape)", and "Smile (Shape)" with
    // trailing blanks only loses the blanks.
    if (int(trimmed.GetLen()) >= suffix && trimmed.Right(suffix) == SUFFIX) return trimmed;
    return trimmed + SUFFIX;
}

// The index counts from zero but the names from one: index 0 gives "Shape 01", index 9 "Shape 10"
// and index 99 "Shape 100", since the width of two is only a minimum.
KString NumberedShapeName(int index, bool channel) {
    char text[32];
    std::snprintf(text, sizeof(text), channel ? "Shape %02d (Shape)" : "Shape %02d", index + 1);
    return KString(text);
}

// Multiplies the point as a row vector, so the translation comes from row 3 of the matrix. With an
// identity upper block and a row 3 of (10, 0, 0), the point (1, 2, 3) becomes (11, 2, 3). The old
// coordinates are read out first because each result needs all three, and the fourth element is
// left alone.
void TransformPoint(KFbxVector4& point, const KFbxMatrix& m) {
    const double x = point[0], y = point[1], z = point[2];
    for (int c = 0; c < 3; ++c)
        point[c] = x * m.Get(0, c) + y * m.Get(1, c) + z * m.Get(2, c) + m.Get(3, c);
}

}  // namespace

KFbxGeometry::KFbxGeometry(KFbxSdkManager* manager, const char* name)
    : KFbxGeometryBase(manager, name),
      mError(KFbxErrorTables::Geometry.mTexts, KFbxErrorTables::Geometry.mSize) {}

// Destruct sets mPivot to null and empties the shape lists, so when it has run before, the same
// matrix and names are not freed a second time here. Shapes are only forgotten at this point, not
// destroyed.
KFbxGeometry::~KFbxGeometry() {
    KFbxDelete(mPivot);
    mPivot = nullptr;
    mShapes.Clear();
    FreeShapeNames();
    DeleteSavedShapeNames();
}

KFbxGeometry* KFbxGeometry::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxGeometry>(manager, name);
}

// The shapes are dealt with before the base is torn down, because LiveShape needs the object's
// manager to tell which of them still exist. Shapes that belong to a document are left to it.
void KFbxGeometry::Destruct(bool recursive, bool dependents) {
    KFbxDelete(mPivot);
    mPivot = nullptr;
    // A shape that no document holds is the geometry's alone and goes with it.
    for (int i = 0; i < mShapes.GetCount(); ++i)
        if (KFbxShape* shape = LiveShape(i); shape && !shape->GetDocument())
            shape->Destroy(false, false);
    mShapes.Clear();
    FreeShapeNames();
    KFbxGeometryBase::Destruct(recursive, dependents);
}

void KFbxGeometry::FreeShapeNames() { DeleteStrings(mShapeNames); }

KFbxObject* KFbxGeometry::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, GetClassId(), container, cloneType, eCloneCopyAfterReference);
}

KFbxObject& KFbxGeometry::Copy(const KFbxObject& source) {
    // The static_cast below relies on this check; a source of another class leaves the geometry
    // unchanged.
    if (!IsSameClassAs(&source)) return *this;
    KFbxGeometryBase::Copy(source);
    const auto& other = static_cast<const KFbxGeometry&>(source);
    CopyDeformers(&other);
    CopyShapes(&other);
    CopyPivot(&other);
    return *this;
}

void KFbxGeometry::CopyDeformers(const KFbxGeometry* source) {
    // Index 0 is asked for again each time because the connections close up after a removal.
    // Disconnecting before destroying makes the loop advance, and it ends when GetDeformer finds
    // nothing, which leaves the out-of-range code in the error record.
    while (KFbxDeformer* deformer = GetDeformer(0)) {
        RootProperty.DisconnectSrcObject(deformer);
        deformer->Destroy(false, false);
    }
    for (int i = 0; source && i < source->GetDeformerCount(); ++i) {
        KFbxDeformer* clone =
            KFbxCloneAs<KFbxDeformer>(source->GetDeformer(i), nullptr, eDeepClone);
        if (clone) RootProperty.ConnectSrcObject(clone);
    }
}

// The geometry's own shape lists, not the forwards of the classes that keep their shapes
// elsewhere.
void KFbxGeometry::CopyShapes(const KFbxGeometry* source) {
    for (int i = 0; i < mShapes.GetCount(); ++i)
        if (KFbxShape* shape = LiveShape(i)) shape->Destroy(false, false);
    // The class name in front bypasses the virtual call, so that a subclass's override does not
    // clear its own shapes instead of these lists. AddShape and GetShapeName are called the same
    // way below.
    KFbxGeometry::ClearShape();
    for (int i = 0; source && i < source->mShapes.GetCount(); ++i) {
        KFbxShape* from = source->LiveShape(i);
        KFbxShape* shape = from ? KFbxShape::Create(GetSdkManager(), "") : nullptr;
        if (!shape) continue;
        shape->Copy(*from);
        // A copy that is refused, for instance for a name clash, is in no list and would have no
        // owner, so it is destroyed at once.
        if (KFbxGeometry::AddShape(shape, source->KFbxGeometry::GetShapeName(i)) < 0)
            shape->Destroy(false, false);
    }
}

bool KFbxGeometry::SetDocument(KFbxObject* document) {
    KFbxObject* current = GetDocument();
    if (document == current) return true;
    // A geometry that already has a document keeps it when a different one is offered, and the
    // call still answers true. The shapes are therefore handed on only when the geometry enters a
    // document while having none.
    if (document && current) return true;
    if (document)
        for (int i = 0; i < mShapes.GetCount(); ++i)
            if (KFbxShape* shape = LiveShape(i)) shape->SetDocument(document);
    return KFbxGeometryBase::SetDocument(document);
}

// ----- Deformers -----

int KFbxGeometry::GetDeformerCount() const {
    return RootProperty.GetSrcObjectCount(KFbxDeformer::ClassId);
}

int KFbxGeometry::GetDeformerCount(int type) const {
    const int count = GetDeformerCount();
    if (type == 0) return count;
    int matching = 0;
    for (int i = 0; i < count; ++i)
        if (GetDeformer(i)->GetDeformerType() == type) ++matching;
    return matching;
}

KFbxDeformer* KFbxGeometry::GetDeformer(int index) const {
    if (index < 0 || index >= GetDeformerCount()) {
        // The error record is mutable so that const getters like this one can report through it.
        mError.SetCode(eINDEX_OUT_OF_RANGE);
        return nullptr;
    }
    return static_cast<KFbxDeformer*>(RootProperty.GetSrcObject(KFbxDeformer::ClassId, index));
}

KFbxDeformer* KFbxGeometry::GetDeformer(int index, int type) const {
    if (type == 0) return GetDeformer(index);
    const int count = GetDeformerCount();
    // The index counts down over the matching deformers only. With a skin, a vertex cache and a
    // second skin connected, index 1 of type eSKIN drops to 0 at the first skin, passes the cache
    // and answers the third deformer. A negative index skips the loop and ends in the error below.
    for (int i = 0; i < count && index >= 0; ++i) {
        auto* deformer =
            static_cast<KFbxDeformer*>(RootProperty.GetSrcObject(KFbxDeformer::ClassId, i));
        if (deformer->GetDeformerType() == type && index-- == 0) return deformer;
    }
    mError.SetCode(eINDEX_OUT_OF_RANGE);
    return nullptr;
}

int KFbxGeometry::AddDeformer(KFbxDeformer* deformer) {
    if (!deformer) return -1;
    // The count is taken before connecting, since a new source goes to the end and the old count
    // is then its index.
    const int index = GetDeformerCount();
    return RootProperty.ConnectSrcObject(deformer) ? index : -1;
}

// ----- Shapes -----

KFbxShape* KFbxGeometry::LiveShape(int index) const {
    if (index < 0 || index >= mShapes.GetCount()) return nullptr;
    KFbxShape* shape = mShapes[index];
    KFbxSdkManager* manager = GetSdkManager();
    // Only the pointer's value is looked up in the manager's register; the shape itself is not
    // touched, as it may be gone already. Without a manager no shape counts as alive.
    return manager && manager->IsObjectRegistered(shape) ? shape : nullptr;
}

int KFbxGeometry::AddShape(KFbxShape* shape, const char* name) {
    if (!shape) {
        mError.SetCode(eNULL_PARAMETER);
        return -1;
    }
    for (int i = 0; i < mShapes.GetCount(); ++i) {
        if (mShapes[i] == shape) {
            mError.SetCode(eSHAPE_ALREADY_ADDED);
            return -1;
        }
    }
    // Trimming comes before the empty and clash tests, so " Smile " clashes with "Smile" and a
    // name of blanks alone is refused. Stored names are always trimmed, which makes the plain
    // comparison below sufficient.
    const KString trimmed = KString(name).Trim(KString::eTrimBoth);
    if (trimmed.IsEmpty()) {
        mError.SetCode(eSHAPE_INVALID_NAME);
        return -1;
    }
    for (int i = 0; i < mShapeNames.GetCount(); ++i) {
        if (*mShapeNames[i] == trimmed) {
            mError.SetCode(eSHAPE_NAME_CLASH);
            return -1;
        }
    }
    KString* copy = KFbxNew<KString>(trimmed);
    if (!copy) return -1;
    const int index = mShapes.Add(shape);
    // Both arrays must keep the same length, as one index serves shape and name. When the name
    // cannot be added, the shape just added is taken out again.
    if (index < 0 || mShapeNames.Add(copy) < 0) {
        if (index >= 0) mShapes.RemoveAt(index);
        KFbxDelete(copy);
        return -1;
    }
    AddShapeWeight(trimmed.GetBuffer());
    // A geometry already in a document brings the new shape into it; otherwise SetDocument passes
    // the document on later.
    if (KFbxObject* document = GetDocument()) shape->SetDocument(document);
    return index;
}

// An existing property of that name is used as it is, with its value and curves. A new one starts
// at 0 and is marked animatable so that it can carry a curve.
KFbxProperty KFbxGeometry::AddShapeWeight(const char* name) {
    KFbxProperty weight = FindProperty(name);
    if (weight.IsValid() || !name) return weight;
    weight = KFbxProperty::Create(this, DTNumber, name);
    weight.ModifyFlag(PropertyFlag::Animatable, true);
    const double zero = 0.0;
    weight.Set(&zero, eFbxNumber, false);
    return weight;
}

// The weight properties stay on the geometry, so a shape added later under the same name gets its
// former channel back.
void KFbxGeometry::ClearShape() {
    mShapes.Clear();
    FreeShapeNames();
}

KFbxShape* KFbxGeometry::GetShape(int index) const {
    if (index < 0 || index >= mShapes.GetCount()) {
        mError.SetCode(eINDEX_OUT_OF_RANGE);
        return nullptr;
    }
    return mShapes[index];
}

const char* KFbxGeometry::GetShapeName(int index) const {
    if (index < 0 || index >= mShapeNames.GetCount()) {
        mError.SetCode(eINDEX_OUT_OF_RANGE);
        return nullptr;
    }
    return mShapeNames[index]->GetBuffer();
}

// A null name, a null layer and a missing weight property share one error code. When only the
// curve is missing, null may come back without a new code being set, so the code alone does not
// tell that case.
KFbxAnimCurve* KFbxGeometry::GetShapeChannel(const char* name, KFbxAnimLayer* layer, bool create) {
    KFbxProperty weight = name ? FindProperty(name) : KFbxProperty();
    if (!name || !layer || !weight.IsValid()) {
        mError.SetCode(eSHAPE_NO_CURVE_FOUND);
        return nullptr;
    }
    return weight.GetCurve(layer, create);
}

KFbxAnimCurve* KFbxGeometry::GetShapeChannel(int index, KFbxAnimLayer* layer, bool create) {
    const char* name = GetShapeName(index);
    return name ? GetShapeChannel(name, layer, create) : nullptr;
}

KFCurve* KFbxGeometry::GetShapeChannelFCurve(const char* name, bool create,
                                             const char* animStackName) {
    KFbxScene* scene = GetScene();
    if (!scene) return nullptr;
    const KFbxProperty& root = scene->RootProperty;
    KFbxObject* stack =
        animStackName ? root.FindSrcObject(KFbxAnimStack::ClassId, animStackName) : nullptr;
    // The first stack is used both when no name was given and when the name matches none, so a
    // misspelled name does not lead to null here.
    if (!stack) stack = root.GetSrcObject(KFbxAnimStack::ClassId, 0);
    auto* layer = stack ? static_cast<KFbxAnimLayer*>(
                              stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 0))
                        : nullptr;
    if (!layer) return nullptr;
    KFbxAnimCurve* curve = GetShapeChannel(name, layer, create);
    return curve ? curve->GetKFCurve() : nullptr;
}

KFCurve* KFbxGeometry::GetShapeChannelFCurve(int index, bool create, const char* animStackName) {
    const char* name = GetShapeName(index);
    return name ? GetShapeChannelFCurve(name, create, animStackName) : nullptr;
}

double KFbxGeometry::GetShapeChannelValue(int index) const {
    // Unlike GetShapeName, this answers 0 for a bad index without touching the error record.
    if (index < 0 || index >= mShapeNames.GetCount()) return 0.0;
    const KFbxProperty weight = FindProperty(mShapeNames[index]->GetBuffer());
    return weight.IsValid() ? weight.GetDoubleValue() : 0.0;
}

// ----- FBX 5 shape names -----

void KFbxGeometry::PrepareShapeNamesForFbx5(const char* takeName) {
    if (GetNodeCount() == 0) return;
    const bool mesh = GetAttributeType() == eMESH;
    for (int i = 0; i < mShapeNames.GetCount(); ++i) {
        const KString current = *mShapeNames[i];
        KFbxProperty weight = FindProperty(current.GetBuffer());
        if (!weight.IsValid()) continue;
        // A mesh keeps its shape names, so "Smile" stays and its channel name is "Smile (Shape)".
        // In other geometries the names are replaced by numbers, the first shape giving "Shape 01"
        // and "Shape 01 (Shape)".
        const KString fbx5 = mesh ? current : NumberedShapeName(i, false);
        const KString channel = mesh ? ChannelNameOf(current) : NumberedShapeName(i, true);
        // The three saved lists use the same index as mShapeNames. A shape without a weight
        // property was skipped above and saves nothing, which can leave null entries before later
        // shapes.
        SaveAt(mSavedCurrentNames, i, current);
        SaveAt(mSavedFbx5Names, i, fbx5);
        SaveAt(mSavedChannelNames, i, channel);
        *mShapeNames[i] = fbx5;
        if (KFbxAnimCurveNode* node = weight.GetCurveNodeForStack(false, takeName))
            node->SetName(current.GetBuffer());
    }
}

void KFbxGeometry::RestoreShapeNamesAfterFbx5(const char* takeName) {
    if (!takeName || !*takeName) return;
    for (int i = 0; i < mShapeNames.GetCount(); ++i) {
        // The saved lists can be shorter than the name list or hold null entries, because only
        // shapes with a weight property were saved.
        if (i >= mSavedCurrentNames.GetCount() || i >= mSavedFbx5Names.GetCount() ||
            i >= mSavedChannelNames.GetCount() || !mSavedCurrentNames[i] || !mSavedChannelNames[i])
            continue;
        KFbxProperty weight = FindProperty(mShapeNames[i]->GetBuffer());
        KFbxAnimCurveNode* node =
            weight.IsValid() ? weight.GetCurveNodeForStack(false, takeName) : nullptr;
        if (!node) continue;
        *mShapeNames[i] = *mSavedCurrentNames[i];
        node->SetName(mSavedChannelNames[i]->GetBuffer());
    }
}

void KFbxGeometry::DeleteSavedShapeNames() {
    DeleteStrings(mSavedCurrentNames);
    DeleteStrings(mSavedFbx5Names);
    DeleteStrings(mSavedChannelNames);
}

void KFbxGeometry::ConvertShapeChannelsFromFbx5(KFbxAnimLayer* layer) {
    if (!layer || GetNodeCount() == 0 || GetAttributeType() == eMESH) return;
    for (int i = 0; i < mShapeNames.GetCount(); ++i) {
        KFbxProperty shape = FindProperty(mShapeNames[i]->GetBuffer());
        KFbxAnimCurveNode* target = shape.IsValid() ? shape.GetCurveNode(layer, false) : nullptr;
        if (!target) continue;
        // The channel is looked for by the shape's name with the suffix first, then by its number,
        // such as "Shape 01 (Shape)" for index 0.
        KFbxProperty channel = FindProperty(ChannelNameOf(*mShapeNames[i]).GetBuffer());
        if (!channel.IsValid()) channel = FindProperty(NumberedShapeName(i, true).GetBuffer());
        // A shape whose name already ends in the suffix finds its own property here, and there is
        // nothing to move.
        if (!channel.IsValid() || channel == shape) continue;
        KFbxAnimCurveNode* source = channel.GetCurveNode(layer, false);
        const int channels = target->GetChannelsCount();
        // Curves are moved channel by channel, so both nodes must have the same number of
        // channels.
        if (!source || source == target || channels == 0 || source->GetChannelsCount() != channels)
            continue;
        for (int c = 0; c < channels; ++c) {
            // The curves are gathered before the first one is connected, so that walking the
            // source's list does not depend on what connecting does to it. The source node is
            // destroyed only after its curves have reached the target.
            KBaseArray<KFbxAnimCurve*> curves;
            for (int k = 0; KFbxAnimCurve* curve = source->GetCurve(c, k); ++k) curves.Add(curve);
            for (int k = 0; k < curves.GetCount(); ++k) target->ConnectToChannel(curves[k], c);
        }
        source->Destroy(false, false);
    }
}

// ----- Pivot -----

KFbxMatrix& KFbxGeometry::GetPivot(KFbxMatrix& out) const {
    if (mPivot)
        KFbxMatrix::Assign(out, *mPivot);
    else
        out.SetIdentity();
    return out;
}

void KFbxGeometry::SetPivot(const KFbxMatrix& pivot) {
    if (!mPivot) mPivot = KFbxNew<KFbxMatrix>();
    if (mPivot) KFbxMatrix::Assign(*mPivot, pivot);
}

void KFbxGeometry::CopyPivot(const KFbxGeometry* source) {
    KFbxMatrix pivot;
    if (source) source->GetPivot(pivot);
    // An existing pivot takes the source's matrix whatever it holds. Without one, a matrix is
    // allocated only if the source's differs from a default matrix beyond the tolerance of 1e-6,
    // so mPivot stays null for a plain copy.
    if (mPivot) {
        KFbxMatrix::Assign(*mPivot, pivot);
        return;
    }
    if (KFbxMatrix::CompareAffine(pivot, KFbxMatrix(), 1e-6) != 0) SetPivot(pivot);
}

// The pivot is kept afterwards, so a second call transforms everything again.
void KFbxGeometry::ApplyPivot() {
    if (!mPivot) return;
    const KFbxMatrix& m = *mPivot;
    for (int i = 0; i < mControlPoints.GetCount(); ++i) TransformPoint(mControlPoints[i], m);
    for (int s = 0; s < mShapes.GetCount(); ++s) {
        KFbxShape* shape = LiveShape(s);
        KFbxVector4* points = shape ? shape->GetControlPoints() : nullptr;
        if (!points) continue;
        // A shape may have fewer or more points than the geometry; only the indices both have are
        // transformed.
        const int count = shape->GetControlPointsCount() < mControlPoints.GetCount()
                              ? shape->GetControlPointsCount()
                              : mControlPoints.GetCount();
        for (int i = 0; i < count; ++i) TransformPoint(points[i], m);
    }
    const KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals) return;
    KFbxVector4 angles;
    // Rebuilding the upper block from its Euler angles leaves the rotation without the pivot's
    // scaling, so normals keep their length. Row 3 is not used for them, since a direction has no
    // position.
    KFbxMatrix::ToEuler(angles, m);
    KFbxMatrix rotation(m);
    KFbxMatrix::SetEulerRotation(rotation, angles[0], angles[1], angles[2]);
    // The direct array is changed, not the index array, so a normal shared by several indices is
    // rotated once.
    auto& direct = normals->GetDirectArray();
    const int count = direct.GetCount();
    KFbxVector4* items = direct.GetLocked(KFbxLayerElementArray::LockReadWrite);
    if (!items) return;
    for (int i = 0; i < count; ++i) {
        KFbxVector4& n = items[i];
        const double x = n[0], y = n[1], z = n[2];
        for (int c = 0; c < 3; ++c)
            n[c] = x * rotation.Get(0, c) + y * rotation.Get(1, c) + z * rotation.Get(2, c);
    }
    // The lock taken by GetLocked must be given back here, after the last write through items.
    direct.Release(&items);
}

}  // namespace QOR::Fbx
