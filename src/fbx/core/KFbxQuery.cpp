#include "fbx/core/KFbxQuery.h"

#include <typeinfo>

#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/PropertyPage.h"

namespace QOR::Fbx {

namespace {

// The root property of an object of the class: asked of every connection that a view by class
// sees, so it is answered in place in the filter's own call.
[[gnu::always_inline]] inline bool IsRootOfKind(const PropertyConnections& record,
                                                const KFbxClassId& classId) {
    if (record.mId != 0 || !record.mPage) return false;
    const KFbxObject* owner = record.mPage->GetOwner();
    return owner && owner->IsRuntimeKindOf(classId);
}

}  // namespace

bool KFbxQuery::IsValidConnection(const KFbxProperty& property, int) const {
    return IsValid(property);
}

bool KFbxQuery::IsValid(const KFbxProperty&) const { return true; }

bool KFbxQuery::IsEqual(const KFbxQuery*) const { return false; }

void KFbxQuery::Unref() {
    if (--mRefs == 0) KFbxDelete(this);
}

KFbxConnectionPointFilter* KFbxQuery::KFbxInternalFilter::Ref() {
    mQuery->Ref();
    return this;
}

void KFbxQuery::KFbxInternalFilter::Unref() { mQuery->Unref(); }

bool KFbxQuery::KFbxInternalFilter::IsValid(KFbxConnectionPoint* point) const {
    return point && point->GetOwner() && mQuery->IsValid(KFbxProperty::FromConnectionPoint(point));
}

// A view of a class asks at every connection made to its point. A query of exactly that type
// answers as its own IsValid does, from the point's record: without the two dispatches that
// lead to IsValid and without making the property.
bool KFbxQuery::KFbxInternalFilter::IsValidConnection(KFbxConnectionPoint* point, int type) const {
    if (!point || !point->GetOwner()) return false;
    if (typeid(*mQuery) == typeid(KFbxQueryClassId))
        return IsRootOfKind(*point->GetOwner(),
                            static_cast<const KFbxQueryClassId*>(mQuery)->GetClassId());
    return mQuery->IsValidConnection(KFbxProperty::FromConnectionPoint(point), type);
}

bool KFbxQuery::KFbxInternalFilter::IsEqual(const KFbxConnectionPointFilter* other) const {
    if (!other || other->GetUniqueId() != GetUniqueId()) return false;
    // The class is final: comparing the dynamic type answers what a cast would, without the
    // walk of the class hierarchy that views of many classes paid at every look-up.
    if (typeid(*other) != typeid(KFbxInternalFilter)) return false;
    return static_cast<const KFbxInternalFilter*>(other)->mQuery->IsEqual(mQuery);
}

bool KFbxQueryClassId::IsValid(const KFbxProperty& property) const {
    if (property.GetId() != 0 || !property.GetPage()) return false;
    const KFbxObject* owner = property.GetFbxObject();
    return owner && owner->IsRuntimeKindOf(mClassId);
}

bool KFbxQueryClassId::IsValidRecord(const PropertyConnections& record) const {
    return IsRootOfKind(record, mClassId);
}

bool KFbxQueryClassId::IsEqual(const KFbxQuery* other) const {
    if (!other || other->GetUniqueId() != GetUniqueId()) return false;
    return static_cast<const KFbxQueryClassId*>(other)->mClassId == mClassId;
}

KFbxQueryClassId* KFbxQueryClassId::NewQuery(const KFbxClassId& classId) {
    return KFbxNew<KFbxQueryClassId>(classId);
}

bool KFbxQueryProperty::IsValid(const KFbxProperty& property) const {
    return !property.GetPage() || property.GetId() != 0;
}

bool KFbxQueryProperty::IsEqual(const KFbxQuery* other) const {
    return other && other->GetUniqueId() == GetUniqueId();
}

KFbxQueryProperty* KFbxQueryProperty::NewQuery() { return KFbxNew<KFbxQueryProperty>(); }

}  // namespace QOR::Fbx
