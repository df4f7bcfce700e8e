#include "fbx/core/KFbxConnectionPoint.h"

#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

bool KFbxConnectionPointFilter::IsValid(KFbxConnectionPoint*) const { return false; }

bool KFbxConnectionPointFilter::IsValidConnection(KFbxConnectionPoint* point, int) const {
    return IsValid(point);
}

bool KFbxConnectionPointFilter::IsEqual(const KFbxConnectionPointFilter*) const { return false; }

KFbxConnectionPoint::KFbxConnectionPoint(PropertyConnections* owner) : mOwner(owner) {}

KFbxConnectionPoint::~KFbxConnectionPoint() {
    if (!(mFlags & eView)) {
        DisconnectAllSrc();
        DisconnectAllDst();
    }
    DestroyViews();
    LeaveParent();
    if (mFilter) mFilter->Unref();
    mFilter = nullptr;
}

bool KFbxConnectionPoint::ConnectNotify(ENotify kind, KFbxConnectionPoint* other, int index,
                                        int type) {
    if (mParent && !(mFlags & eOwnedView)) return mParent->ConnectNotify(kind, other, index, type);
    return true;
}

bool KFbxConnectionPoint::AcceptedBy(KFbxConnectionPointFilter* filter, KFbxConnectionPoint* other,
                                     int type) const {
    return !filter || filter->IsValidConnection(other, type);
}

bool KFbxConnectionPoint::Accepts(KFbxConnectionPoint* other, int type, bool asSource) {
    if (!(mFlags & (asSource ? eAcceptSources : eAcceptDestinations))) return false;
    if (!AcceptedBy(mFilter, other, type)) return false;
    return ConnectNotify(asSource ? eMayTakeSource : eMayTakeDestination, other, -1, type);
}

KFbxConnectionPoint* KFbxConnectionPoint::Top() {
    KFbxConnectionPoint* point = this;
    while ((point->mFlags & eView) && point->mParent) point = point->mParent;
    return point;
}

KFbxConnectionPoint* KFbxConnectionPoint::GetSrc(int index) const {
    return (index >= 0 && index < mSourceCount) ? mConnections[index].mPoint : nullptr;
}

KFbxConnectionPoint* KFbxConnectionPoint::GetDst(int index) const {
    return (index >= 0 && index < mDestinationCount) ? mConnections[mSourceCount + index].mPoint
                                                     : nullptr;
}

int KFbxConnectionPoint::GetSrcType(int index) const {
    return (index >= 0 && index < mSourceCount) ? int(mConnections[index].mType) : 0;
}

int KFbxConnectionPoint::FindLast(const KFbxConnectionPoint* point, bool sources) const {
    const int first = sources ? 0 : mSourceCount;
    const int count = sources ? mSourceCount : mDestinationCount;
    for (int i = count - 1; i >= 0; --i)
        if (mConnections[first + i].mPoint == point) return i;
    return -1;
}

bool KFbxConnectionPoint::IsConnectedSrc(const KFbxConnectionPoint* point) const {
    return point && FindLast(point, true) >= 0;
}

bool KFbxConnectionPoint::IsConnectedDst(const KFbxConnectionPoint* point) const {
    return point && FindLast(point, false) >= 0;
}

// A view with a parent only mirrors what its parent holds, and the parent's own change was
// counted: the shared count (an atomic) is not moved again for each of its views.
bool KFbxConnectionPoint::Mirrors() const { return (mFlags & eView) && mParent; }

void KFbxConnectionPoint::InsertEntry(bool sources, KFbxConnectionPoint* point, int type) {
    if (!Mirrors()) NoteModelChange();
    const int at = sources ? mSourceCount : mSourceCount + mDestinationCount;
    if (mConnections.InsertAt(at, Entry{point, type}) < 0) return;
    ++(sources ? mSourceCount : mDestinationCount);
}

void KFbxConnectionPoint::RemoveEntry(bool sources, int index) {
    if (!Mirrors()) NoteModelChange();
    mConnections.RemoveAt(sources ? index : mSourceCount + index);
    --(sources ? mSourceCount : mDestinationCount);
}

// New connections are appended at both ends, so the view's order follows by appending too.
void KFbxConnectionPoint::AddToViews(bool sources, KFbxConnectionPoint* point, int type) {
    for (int i = 0; i < mSubPoints.GetCount(); ++i) {
        KFbxConnectionPoint* view = mSubPoints[i];
        if (!view->Accepts(point, type, sources)) continue;
        view->ConnectNotify(sources ? eSourceAdding : eDestinationAdding, point, -1, type);
        view->InsertEntry(sources, point, type);
        view->ConnectNotify(sources ? eSourceAdded : eDestinationAdded, point,
                            sources ? view->mSourceCount - 1 : view->mDestinationCount - 1, type);
    }
}

void KFbxConnectionPoint::RemoveFromViews(bool sources, KFbxConnectionPoint* point) {
    for (int i = 0; i < mSubPoints.GetCount(); ++i) {
        KFbxConnectionPoint* view = mSubPoints[i];
        const int at = view->FindLast(point, sources);
        if (at < 0) continue;
        view->ConnectNotify(sources ? eSourceRemoving : eDestinationRemoving, point, at, 0);
        view->RemoveEntry(sources, at);
        view->ConnectNotify(sources ? eSourceRemoved : eDestinationRemoved, point, at, 0);
    }
}

bool KFbxConnectionPoint::ConnectSrc(KFbxConnectionPoint* source, int type) {
    KFbxConnectionPoint* destination = this;
    if (!source || source == destination) return false;
    if (destination->mFlags & eOneWayDestination) type |= ONE_WAY;
    for (;;) {
        const bool oneWay = (type & ONE_WAY) != 0;
        if (!destination->Accepts(source, type, true)) return false;
        if (!oneWay && !source->Accepts(destination, type, false)) return false;
        if (!(source->mFlags & eView) && !(destination->mFlags & eView)) break;
        // A view without parent stays where it is.
        KFbxConnectionPoint* nextSource =
            ((source->mFlags & eView) && source->mParent) ? source->mParent : source;
        KFbxConnectionPoint* nextDestination =
            ((destination->mFlags & eView) && destination->mParent) ? destination->mParent
                                                                    : destination;
        if (nextSource == source && nextDestination == destination) break;
        if (nextSource == nextDestination) return false;
        source = nextSource;
        destination = nextDestination;
    }
    const bool oneWay = (type & ONE_WAY) != 0;
    destination->ConnectNotify(eSourceAdding, source, -1, type);
    if (!oneWay) source->ConnectNotify(eDestinationAdding, destination, -1, type);
    const int sourcesBefore = destination->mSourceCount;
    destination->InsertEntry(true, source, type);
    if (destination->mSourceCount == sourcesBefore) return false;
    if (!oneWay) {
        const int destinationsBefore = source->mDestinationCount;
        source->InsertEntry(false, destination, type);
        if (source->mDestinationCount == destinationsBefore) {
            destination->RemoveEntry(true, destination->mSourceCount - 1);
            return false;
        }
    }
    destination->AddToViews(true, source, type);
    if (!oneWay) source->AddToViews(false, destination, type);
    destination->ConnectNotify(eSourceAdded, source, destination->mSourceCount - 1, type);
    if (!oneWay)
        source->ConnectNotify(eDestinationAdded, destination, source->mDestinationCount - 1, type);
    return true;
}

bool KFbxConnectionPoint::DisconnectSrc(KFbxConnectionPoint* source) {
    if (!source) return false;
    KFbxConnectionPoint* destination = Top();
    source = source->Top();
    if (!(destination->mFlags & eAcceptSources) || !(source->mFlags & eAcceptDestinations))
        return false;
    const int inDestination = destination->FindLast(source, true);
    const int inSource = source->FindLast(destination, false);
    if (inDestination < 0 && inSource < 0) return false;
    if (inDestination >= 0) destination->ConnectNotify(eSourceRemoving, source, inDestination, 0);
    if (inSource >= 0) source->ConnectNotify(eDestinationRemoving, destination, inSource, 0);
    if (inDestination >= 0) {
        destination->RemoveEntry(true, inDestination);
        destination->RemoveFromViews(true, source);
    }
    if (inSource >= 0) {
        source->RemoveEntry(false, inSource);
        source->RemoveFromViews(false, destination);
    }
    if (inDestination >= 0) destination->ConnectNotify(eSourceRemoved, source, inDestination, 0);
    if (inSource >= 0) source->ConnectNotify(eDestinationRemoved, destination, inSource, 0);
    return true;
}

void KFbxConnectionPoint::DisconnectAllSrc() {
    while (mSourceCount > 0) {
        KFbxConnectionPoint* source = GetSrc(mSourceCount - 1);
        if (!DisconnectSrc(source)) {
            // A point that refuses still lets go when it is destroyed.
            RemoveEntry(true, mSourceCount - 1);
            RemoveFromViews(true, source);
        }
    }
}

void KFbxConnectionPoint::DisconnectAllDst() {
    while (mDestinationCount > 0) {
        KFbxConnectionPoint* destination = GetDst(mDestinationCount - 1);
        if (!destination->DisconnectSrc(this)) {
            RemoveEntry(false, mDestinationCount - 1);
            RemoveFromViews(false, destination);
        }
    }
}

KFbxConnectionPoint* KFbxConnectionPoint::FindSubPoint(
    const KFbxConnectionPointFilter* filter) const {
    if (!filter) return nullptr;
    for (int i = mSubPoints.GetCount() - 1; i >= 0; --i) {
        KFbxConnectionPoint* view = mSubPoints[i];
        if (view->mFilter && view->mFilter->IsEqual(filter)) return view;
    }
    return nullptr;
}

KFbxConnectionPoint* KFbxConnectionPoint::FindSubPointByKey(const void* key) const {
    if (!key) return nullptr;
    for (int i = mSubPoints.GetCount() - 1; i >= 0; --i)
        if (mSubPoints[i]->mViewKey == key) return mSubPoints[i];
    return nullptr;
}

KFbxConnectionPoint* KFbxConnectionPoint::GetSubPoint(KFbxConnectionPointFilter* filter) {
    if (!filter) return nullptr;
    if (KFbxConnectionPoint* kept = FindSubPoint(filter)) return kept;
    return MakeSubPoint(filter);
}

KFbxConnectionPoint* KFbxConnectionPoint::MakeSubPoint(KFbxConnectionPointFilter* filter) {
    if (!filter) return nullptr;
    KFbxConnectionPoint* view = KFbxNew<KFbxConnectionPoint>(nullptr);
    if (!view) return nullptr;
    view->SetParent(this);
    view->SetFilter(filter, eView);
    if (!(view->mFlags & eView)) {
        KFbxDelete(view);
        return nullptr;
    }
    view->mFlags |= eOwnedView;
    return view;
}

void KFbxConnectionPoint::LeaveParent() {
    if (!mParent) return;
    KBaseArray<KFbxConnectionPoint*>& views = mParent->mSubPoints;
    for (int i = views.GetCount() - 1; i >= 0; --i) {
        if (views[i] == this) {
            views.RemoveAt(i);
            break;
        }
    }
    mParent = nullptr;
}

bool KFbxConnectionPoint::SetParent(KFbxConnectionPoint* point) {
    if (point == mParent) return false;
    LeaveParent();
    mParent = point;
    if (point && (mFlags & eView)) {
        if (point->mSubPoints.Add(this) < 0) {
            mParent = nullptr;
            return false;
        }
        Fill();
    }
    return true;
}

void KFbxConnectionPoint::SetFilter(KFbxConnectionPointFilter* filter, uint32_t flags) {
    mViewKey = nullptr;  // it stood for the filter left
    if (mFilter) mFilter->Unref();
    mFilter = filter ? filter->Ref() : nullptr;
    if (!(flags & eView)) {
        mFlags |= flags;
        return;
    }
    if (mParent && !(mFlags & eView)) {
        if (mParent->mSubPoints.Add(this) < 0) return;  // stays a plain point
        mFlags |= flags;
        Fill();
        return;
    }
    mFlags |= flags;
}

void KFbxConnectionPoint::Fill() {
    mConnections.Clear();
    mSourceCount = 0;
    mDestinationCount = 0;
    if (!mParent) return;
    for (int i = 0; i < mParent->mSourceCount; ++i) {
        const Entry& entry = mParent->mConnections[i];
        if (AcceptedBy(mFilter, entry.mPoint, int(entry.mType)))
            InsertEntry(true, entry.mPoint, int(entry.mType));
    }
    for (int i = 0; i < mParent->mDestinationCount; ++i) {
        const Entry& entry = mParent->mConnections[mParent->mSourceCount + i];
        if (AcceptedBy(mFilter, entry.mPoint, int(entry.mType)))
            InsertEntry(false, entry.mPoint, int(entry.mType));
    }
}

void KFbxConnectionPoint::DestroyViews() {
    while (mSubPoints.GetCount() > 0) {
        const int last = mSubPoints.GetCount() - 1;
        KFbxConnectionPoint* view = mSubPoints[last];
        mSubPoints.RemoveAt(last);
        view->mParent = nullptr;
        if (!(view->mFlags & eOwnedView)) continue;
        view->mFlags |= eDestroying;
        view->ConnectNotify(eViewDestroyed, this, last, 0);
        KFbxDelete(view);
    }
    mSubPoints.Clear();
}

}  // namespace QOR::Fbx
