#include "fbx/core/KFbxConnectedObjects.h"

#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"

namespace QOR::Fbx {

namespace {

// Up to this many connections on a side, the list is walked: making a view, keeping it up to
// date and destroying it cost more than the few walks of a short list.
constexpr int FEW_CONNECTIONS = 8;

// The point when the question is answered by a walk of it; NULL when a view answers.
const KFbxConnectionPoint* WalkablePoint(const KFbxProperty& property, const KFbxClassId& classId,
                                         bool sources) {
    const KFbxConnectionPoint* point = property.GetConnectionPoint();
    if (!point || !classId.IsValid()) return nullptr;
    const int count = sources ? point->GetSrcCount() : point->GetDstCount();
    if (count > FEW_CONNECTIONS || point->FindSubPointByKey(classId.GetInfo())) return nullptr;
    return point;
}

// What a view of the class accepts: the root property of an object of the class.
KFbxObject* ObjectOfClass(const KFbxConnectionPoint* connected, const KFbxClassId& classId) {
    const KFbxProperty property = KFbxProperty::FromConnectionPoint(connected);
    if (property.GetId() != 0 || !property.GetPage()) return nullptr;
    KFbxObject* owner = property.GetFbxObject();
    return owner && owner->IsRuntimeKindOf(classId) ? owner : nullptr;
}

const KFbxConnectionPoint* Connected(const KFbxConnectionPoint* point, int index, bool sources) {
    return sources ? point->GetSrc(index) : point->GetDst(index);
}

}  // namespace

int KFbxCountConnectedObjects(const KFbxProperty& property, const KFbxClassId& classId,
                              bool sources) {
    const KFbxConnectionPoint* point = WalkablePoint(property, classId, sources);
    if (!point)
        return sources ? property.GetSrcObjectCount(classId) : property.GetDstObjectCount(classId);
    const int count = sources ? point->GetSrcCount() : point->GetDstCount();
    int found = 0;
    for (int i = 0; i < count; ++i)
        if (ObjectOfClass(Connected(point, i, sources), classId)) ++found;
    return found;
}

KFbxObject* KFbxGetConnectedObject(const KFbxProperty& property, const KFbxClassId& classId,
                                   int index, bool sources) {
    const KFbxConnectionPoint* point = WalkablePoint(property, classId, sources);
    if (!point)
        return sources ? property.GetSrcObject(classId, index)
                       : property.GetDstObject(classId, index);
    const int count = sources ? point->GetSrcCount() : point->GetDstCount();
    for (int i = 0; i < count && index >= 0; ++i) {
        KFbxObject* object = ObjectOfClass(Connected(point, i, sources), classId);
        if (object && index-- == 0) return object;
    }
    return nullptr;
}

}  // namespace QOR::Fbx
