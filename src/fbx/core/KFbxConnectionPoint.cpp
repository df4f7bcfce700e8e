#include "fbx/core/KFbxConnectionPoint.h"

#include <bit>
#include <cstring>
#include <memory>

#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KFbxNew.h"

namespace QOR::Fbx {

bool KFbxConnectionPointFilter::IsValid(KFbxConnectionPoint*) const { return false; }

bool KFbxConnectionPointFilter::IsValidConnection(KFbxConnectionPoint* point, int) const {
    return IsValid(point);
}

bool KFbxConnectionPointFilter::IsEqual(const KFbxConnectionPointFilter*) const { return false; }

KFbxConnectionPoint::KFbxConnectionPoint(PropertyConnections* owner) : mOwner(owner) {}

// ---- The connection list ----

bool KFbxConnectionPoint::EntryList::Reserve(int count) {
    if (count <= (mCapacity ? mCapacity : INLINE)) return true;
    int capacity = mCapacity ? mCapacity : INLINE;
    while (capacity < count) {
        if (capacity > (1 << 26)) return false;
        capacity *= 2;
    }
    Entry* block = static_cast<Entry*>(
        KMemoryAllocator::Realloc(mCapacity ? mHeap : nullptr, size_t(capacity) * sizeof(Entry)));
    if (!block) return false;
    if (!mCapacity) std::memcpy(static_cast<void*>(block), mInline, size_t(mCount) * sizeof(Entry));
    mHeap = block;
    mCapacity = capacity;
    return true;
}

// Most connections are appended to a list with room: no block is asked for and nothing moves,
// and the append takes no call that the rest of the insertion needs.
int KFbxConnectionPoint::EntryList::InsertAt(int index, const Entry& entry) {
    if (index >= mCount && mCount < (mCapacity ? mCapacity : INLINE)) {
        GetArray()[mCount] = entry;
        return mCount++;
    }
    return InsertMoving(index, entry);
}

[[gnu::noinline]] int KFbxConnectionPoint::EntryList::InsertMoving(int index, const Entry& entry) {
    if (index > mCount) index = mCount;
    if (index < 0) index = 0;
    if (mCount >= (mCapacity ? mCapacity : INLINE) && !Reserve(mCount + 1)) return -1;
    Entry* entries = GetArray();
    if (index < mCount)
        std::memmove(static_cast<void*>(entries + index + 1), entries + index,
                     size_t(mCount - index) * sizeof(Entry));
    entries[index] = entry;
    ++mCount;
    return index;
}

// Most removals take the last entries: nothing moves then.
void KFbxConnectionPoint::EntryList::RemoveRange(int index, int count) {
    if (index < 0 || index >= mCount || count <= 0) return;
    if (count > mCount - index) count = mCount - index;
    const int after = mCount - index - count;
    if (after > 0) {
        Entry* entries = GetArray();
        std::memmove(static_cast<void*>(entries + index), entries + index + count,
                     size_t(after) * sizeof(Entry));
    }
    mCount -= count;
}

bool KFbxConnectionPoint::EntryList::AddZeroed(int n) {
    if (n <= 0) return true;
    if (n > (1 << 26) - mCount || !Reserve(mCount + n)) return false;
    std::memset(static_cast<void*>(GetArray() + mCount), 0, size_t(n) * sizeof(Entry));
    mCount += n;
    return true;
}

void KFbxConnectionPoint::EntryList::Clear() {
    if (mCapacity) KMemoryAllocator::Free(mHeap);
    mCapacity = 0;
    mCount = 0;
}

// ---- The point ----

// A point that goes takes itself out of the lists of the points it was connected to, from its
// last connection back, with the notifications and in the order that disconnecting each would
// give; its own lists and the views it owns go with it, so they are not updated entry by entry
// (nor its own place in each list looked for). A view that outlives it (one it does not own)
// sees each disconnection as before, and so does a connection to a point that is itself a view.
KFbxConnectionPoint::~KFbxConnectionPoint() {
    // Most points (an object's root, once the object let its links go) hold none.
    if (!(mFlags & eView) && mSourceCount + mDestinationCount > 0) {
        bool ownedViewsOnly = true;
        for (int i = 0; i < mSubPoints.GetCount(); ++i)
            ownedViewsOnly = ownedViewsOnly && (mSubPoints[i]->mFlags & eOwnedView);
        // This point as the destination of the source at index; false, with nothing done, for
        // a source that the ordinary disconnection must handle.
        auto leaveSource = [this](int index) {
            KFbxConnectionPoint* source = EntryAt(index).mPoint;
            // The flags that refuse a disconnection do not keep a point that goes.
            if (!source || source->Top() != source) return false;
            const int inSource = source->FindOnly(this, false, source->mMayRepeat);
            ConnectNotify(eSourceRemoving, source, index, 0);
            if (inSource >= 0) {
                source->ConnectNotify(eDestinationRemoving, this, inSource, 0);
                const uint32_t views = source->ViewBits(false, inSource);
                source->RemoveEntry(false, inSource);
                source->RemoveFromViews(false, this, views);
            }
            ConnectNotify(eSourceRemoved, source, index, 0);
            if (inSource >= 0) source->ConnectNotify(eDestinationRemoved, this, inSource, 0);
            return true;
        };
        // This point as the source of the destination at index, the same way.
        auto leaveDestination = [this](int index) {
            KFbxConnectionPoint* destination = EntryAt(mSourceCount + index).mPoint;
            if (!destination || destination->Top() != destination) return false;
            const int inDestination = destination->FindOnly(this, true, destination->mMayRepeat);
            if (inDestination >= 0)
                destination->ConnectNotify(eSourceRemoving, this, inDestination, 0);
            ConnectNotify(eDestinationRemoving, destination, index, 0);
            if (inDestination >= 0) {
                const uint32_t views = destination->ViewBits(true, inDestination);
                destination->RemoveEntry(true, inDestination);
                destination->RemoveFromViews(true, this, views);
                destination->ConnectNotify(eSourceRemoved, this, inDestination, 0);
            }
            ConnectNotify(eDestinationRemoved, destination, index, 0);
            return true;
        };
        // The entries from left on (those already left) are dropped from this point's own
        // lists, as the disconnections would have dropped them.
        auto dropFrom = [this](bool sources, int left) {
            while ((sources ? mSourceCount : mDestinationCount) > left) {
                const int last = (sources ? mSourceCount : mDestinationCount) - 1;
                KFbxConnectionPoint* other = EntryAt(sources ? last : mSourceCount + last).mPoint;
                const uint32_t views = ViewBits(sources, last);
                RemoveEntry(sources, last);
                RemoveFromViews(sources, other, views);
            }
        };
        int sources = ownedViewsOnly ? mSourceCount : -1;
        while (sources > 0 && leaveSource(sources - 1)) --sources;
        int destinations = sources == 0 ? mDestinationCount : -1;
        while (destinations > 0 && leaveDestination(destinations - 1)) --destinations;
        if (destinations == 0) {
            NoteModelChange();
            mConnections.Clear();
            mFirst = mSourceCount = mDestinationCount = 0;
        } else {
            if (sources >= 0) dropFrom(true, sources);
            if (destinations >= 0) dropFrom(false, destinations);
            LeaveAll(true);
            LeaveAll(false);
        }
    }
    // Most points own no view and are no view themselves.
    if (mSubPoints.GetCount() > 0) DestroyViews();
    if (mParent) LeaveParent();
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

int KFbxConnectionPoint::FindLast(const KFbxConnectionPoint* point, bool sources) const {
    const int first = sources ? 0 : mSourceCount;
    const int count = sources ? mSourceCount : mDestinationCount;
    for (int i = count - 1; i >= 0; --i)
        if (EntryAt(first + i).mPoint == point) return i;
    return -1;
}

// From both ends at once: a connection just made (at the end) and the first of a list being
// emptied in order (at the front) are both found at once.
int KFbxConnectionPoint::FindAny(const KFbxConnectionPoint* point, bool sources) const {
    const int first = sources ? 0 : mSourceCount;
    const Entry* entries = mConnections.GetArray();
    if (entries) entries += mFirst;
    for (int low = 0, high = (sources ? mSourceCount : mDestinationCount) - 1; low <= high;
         ++low, --high) {
        if (entries[first + high].mPoint == point) return high;
        if (entries[first + low].mPoint == point) return low;
    }
    return -1;
}

int KFbxConnectionPoint::FindOnly(const KFbxConnectionPoint* point, bool sources,
                                  bool mayRepeat) const {
    return mayRepeat ? FindLast(point, sources) : FindAny(point, sources);
}

// Two plain points (not views) whose lists were never left one-sided list each of their links
// at both ends: the shorter of the two lists answers, e.g. the few destinations of an object
// against the many sources of its document.
bool KFbxConnectionPoint::ListsMirror(const KFbxConnectionPoint* other) const {
    return !mMayRepeat && !other->mMayRepeat && !(mFlags & eView) && !(other->mFlags & eView);
}

bool KFbxConnectionPoint::IsConnectedSrc(const KFbxConnectionPoint* point) const {
    if (!point) return false;
    if (point->mDestinationCount < mSourceCount && ListsMirror(point))
        return point->FindAny(this, false) >= 0;
    return FindAny(point, true) >= 0;
}

bool KFbxConnectionPoint::IsConnectedDst(const KFbxConnectionPoint* point) const {
    if (!point) return false;
    if (point->mSourceCount < mDestinationCount && ListsMirror(point))
        return point->FindAny(this, true) >= 0;
    return FindAny(point, false) >= 0;
}

// A view with a parent only mirrors what its parent holds, and the parent's own change was
// counted: the shared count (an atomic) is not moved again for each of its views.
bool KFbxConnectionPoint::Mirrors() const { return (mFlags & eView) && mParent; }

void KFbxConnectionPoint::InsertEntry(bool sources, KFbxConnectionPoint* point, int type) {
    if (!Mirrors()) NoteModelChange();
    const int at = sources ? mSourceCount : mSourceCount + mDestinationCount;
    if (mConnections.InsertAt(mFirst + at, Entry{point, type, 0}) < 0) return;
    ++(sources ? mSourceCount : mDestinationCount);
}

void KFbxConnectionPoint::RemoveEntry(bool sources, int index) {
    if (!Mirrors()) NoteModelChange();
    const int at = sources ? index : mSourceCount + index;
    --(sources ? mSourceCount : mDestinationCount);
    const int live = mSourceCount + mDestinationCount;
    // The entries after the removed one move up, as ever, unless the front is shorter in a
    // long list: a short list keeps its room in place rather than a stepped-over slot.
    constexpr int LONG_TAIL = 64;
    const int after = live - at;
    if (live == 0 || (at != 0 && (at >= after || after < LONG_TAIL))) {
        mConnections.RemoveAt(mFirst + at);
        if (live == 0) CloseFront();
        return;
    }
    // The first entry, or one nearer the front of a long list, is closed up from the front:
    // the entries before it step on by one and the first slot is stepped over, so that
    // removals near the front of a long list (a scene letting go of the objects it made, in
    // order, each taking others made after it) do not move the whole tail each. Once the
    // stepped-over slots outnumber the live entries they are closed up, which costs at most
    // one move per removal over time.
    if (at > 0) {
        Entry* entries = mConnections.GetArray() + mFirst;
        std::memmove(static_cast<void*>(entries + 1), entries, size_t(at) * sizeof(Entry));
    }
    ++mFirst;
    if (mFirst > live) CloseFront();
}

void KFbxConnectionPoint::CloseFront() {
    if (mFirst == 0) return;
    const int live = mSourceCount + mDestinationCount;
    Entry* entries = mConnections.GetArray();
    if (live > 0)
        std::memmove(static_cast<void*>(entries), entries + mFirst, size_t(live) * sizeof(Entry));
    mConnections.RemoveRange(live, mFirst);
    mFirst = 0;
}

uint32_t KFbxConnectionPoint::ViewBits(bool sources, int index) const {
    return EntryAt(sources ? index : mSourceCount + index).mViews;
}

int KFbxConnectionPoint::IndexAmongViews(const KFbxConnectionPoint* view) const {
    for (int i = mSubPoints.GetCount() - 1; i >= 0; --i)
        if (mSubPoints[i] == view) return i;
    return -1;
}

// The view at index leaves: the bits of the later views move down by one. A view that moves
// into the last recorded place was not recorded: every connection may be in it.
void KFbxConnectionPoint::DropViewBit(int index) {
    if (index < 0 || index >= RECORDED_VIEWS) return;
    const uint32_t below = (uint32_t(1) << index) - 1;
    const bool unrecordedMoves = mSubPoints.GetCount() >= RECORDED_VIEWS;
    const int count = mSourceCount + mDestinationCount;
    for (int i = 0; i < count; ++i) {
        uint32_t& bits = EntryAt(i).mViews;
        bits = (bits & below) | ((bits >> 1) & ~below);
        if (unrecordedMoves) bits |= uint32_t(1) << (RECORDED_VIEWS - 1);
    }
}

// New connections are appended at both ends, so the view's order follows by appending too.
void KFbxConnectionPoint::AddToViews(bool sources, KFbxConnectionPoint* point, int type) {
    const int views = mSubPoints.GetCount();
    if (views == 0) return;
    const int sourceCount = mSourceCount, destinationCount = mDestinationCount;
    const uint64_t changes = GetModelChangeCount();
    uint32_t bits = 0;
    for (int i = 0; i < mSubPoints.GetCount(); ++i) {
        KFbxConnectionPoint* view = mSubPoints[i];
        if (!view->Accepts(point, type, sources)) continue;
        view->ConnectNotify(sources ? eSourceAdding : eDestinationAdding, point, -1, type);
        const int before = view->mSourceCount + view->mDestinationCount;
        view->InsertEntry(sources, point, type);
        if (view->mSourceCount + view->mDestinationCount != before)
            bits |= i < RECORDED_VIEWS ? uint32_t(1) << i : 0;
        view->ConnectNotify(sources ? eSourceAdded : eDestinationAdded, point,
                            sources ? view->mSourceCount - 1 : view->mDestinationCount - 1, type);
    }
    const int last = sources ? mSourceCount - 1 : mSourceCount + mDestinationCount - 1;
    if (GetModelChangeCount() == changes && mSourceCount == sourceCount &&
        mDestinationCount == destinationCount && mSubPoints.GetCount() == views) {
        EntryAt(last).mViews |= bits;
        return;
    }
    // A notification changed the connections or the views on the way: every connection to
    // the point may be in any view.
    const int first = sources ? 0 : mSourceCount;
    const int count = sources ? mSourceCount : mDestinationCount;
    for (int i = first; i < first + count; ++i)
        if (EntryAt(i).mPoint == point) EntryAt(i).mViews = ~uint32_t(0);
}

// Only the recorded views that hold the connection are visited, in order, then every view
// beyond the recorded ones: a point with many views (a scene's root, with one per class asked
// about) holds each connection in a few of them.
void KFbxConnectionPoint::RemoveFromViews(bool sources, KFbxConnectionPoint* point,
                                          uint32_t views) {
    const auto removeFrom = [&](int i) {
        KFbxConnectionPoint* view = mSubPoints[i];
        // A view holds a part of this point's list, in its order.
        const int at = view->FindOnly(point, sources, mMayRepeat || view->mMayRepeat);
        if (at < 0) return;
        view->ConnectNotify(sources ? eSourceRemoving : eDestinationRemoving, point, at, 0);
        view->RemoveEntry(sources, at);
        view->ConnectNotify(sources ? eSourceRemoved : eDestinationRemoved, point, at, 0);
    };
    for (uint32_t bits = views; bits; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        if (i >= mSubPoints.GetCount()) break;
        removeFrom(i);
    }
    for (int i = RECORDED_VIEWS; i < mSubPoints.GetCount(); ++i) removeFrom(i);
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
    // The source's list of destinations mirrors the destination's of sources, except where a
    // one-way connection or a refused disconnect left one side alone (which marks the points):
    // the shorter of the two tells whether the connection repeats one.
    if (oneWay) {
        destination->mMayRepeat = true;
    } else if (!destination->mMayRepeat || !source->mMayRepeat) {
        const bool repeats = source->mDestinationCount <= destination->mSourceCount
                                 ? source->FindAny(destination, false) >= 0
                                 : destination->FindAny(source, true) >= 0;
        if (repeats) destination->mMayRepeat = source->mMayRepeat = true;
    }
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
    // Most points have no view: the call is not even made for them.
    if (destination->mSubPoints.GetCount() > 0) destination->AddToViews(true, source, type);
    if (!oneWay && source->mSubPoints.GetCount() > 0) source->AddToViews(false, destination, type);
    destination->ConnectNotify(eSourceAdded, source, destination->mSourceCount - 1, type);
    if (!oneWay)
        source->ConnectNotify(eDestinationAdded, destination, source->mDestinationCount - 1, type);
    return true;
}

bool KFbxConnectionPoint::DisconnectSrc(KFbxConnectionPoint* source) {
    return source && Detach(source, false);
}

bool KFbxConnectionPoint::Detach(KFbxConnectionPoint* source, bool leaving) {
    KFbxConnectionPoint* destination = Top();
    source = source->Top();
    if (!leaving &&
        (!(destination->mFlags & eAcceptSources) || !(source->mFlags & eAcceptDestinations)))
        return false;
    const int inDestination = destination->FindOnly(source, true, destination->mMayRepeat);
    const int inSource = source->FindOnly(destination, false, source->mMayRepeat);
    if (inDestination < 0 && inSource < 0) return false;
    if (inDestination >= 0) destination->ConnectNotify(eSourceRemoving, source, inDestination, 0);
    if (inSource >= 0) source->ConnectNotify(eDestinationRemoving, destination, inSource, 0);
    if (inDestination >= 0) {
        const uint32_t views = destination->ViewBits(true, inDestination);
        destination->RemoveEntry(true, inDestination);
        destination->RemoveFromViews(true, source, views);
    }
    if (inSource >= 0) {
        const uint32_t views = source->ViewBits(false, inSource);
        source->RemoveEntry(false, inSource);
        source->RemoveFromViews(false, destination, views);
    }
    if (inDestination >= 0) destination->ConnectNotify(eSourceRemoved, source, inDestination, 0);
    if (inSource >= 0) source->ConnectNotify(eDestinationRemoved, destination, inSource, 0);
    return true;
}

void KFbxConnectionPoint::DisconnectAllSrc() { LetGoAll(true, false); }

void KFbxConnectionPoint::DisconnectAllDst() { LetGoAll(false, false); }

void KFbxConnectionPoint::LeaveAll(bool sources) { LetGoAll(sources, true); }

// A point that refuses still lets go of its own entries; the other end keeps this point unless
// it is leaving (going away), when it takes itself out of every list that holds it.
void KFbxConnectionPoint::LetGoAll(bool sources, bool leaving) {
    while ((sources ? mSourceCount : mDestinationCount) > 0) {
        const int last = (sources ? mSourceCount : mDestinationCount) - 1;
        KFbxConnectionPoint* other = sources ? GetSrc(last) : GetDst(last);
        const bool detached =
            other && (sources ? Detach(other, leaving) : other->Detach(this, leaving));
        if (detached && (sources ? mSourceCount : mDestinationCount) <= last) continue;
        // The other end did not list this point under its top, or refused.
        if (other) {
            if (leaving)
                other->DropLinksTo(this, !sources);
            else
                other->mMayRepeat = true;
        }
        if ((sources ? mSourceCount : mDestinationCount) <= last) continue;
        const uint32_t views = ViewBits(sources, last);
        RemoveEntry(sources, last);
        RemoveFromViews(sources, other, views);
    }
}

// Every entry of the point on that side, and the views' copies of them.
void KFbxConnectionPoint::DropLinksTo(KFbxConnectionPoint* point, bool sources) {
    for (int at = FindLast(point, sources); at >= 0; at = FindLast(point, sources)) {
        const uint32_t views = ViewBits(sources, at);
        RemoveEntry(sources, at);
        RemoveFromViews(sources, point, views);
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
    const int at = mParent->IndexAmongViews(this);
    if (at >= 0) {
        mParent->mSubPoints.RemoveAt(at);
        mParent->DropViewBit(at);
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

// The filter is asked once per connection of the parent, then the list is made in one
// allocation; the parent's connections record that this view holds them.
void KFbxConnectionPoint::Fill() {
    mConnections.Clear();
    mFirst = 0;
    mSourceCount = 0;
    mDestinationCount = 0;
    if (!mParent) return;
    const int slot = mParent->IndexAmongViews(this);
    const uint32_t bit = slot >= 0 && slot < RECORDED_VIEWS ? uint32_t(1) << slot : 0;
    const int total = mParent->mSourceCount + mParent->mDestinationCount;
    constexpr int LOCAL = 256;
    bool local[LOCAL];
    std::unique_ptr<bool[]> heap(total > LOCAL ? new bool[size_t(total)] : nullptr);
    bool* accepted = heap ? heap.get() : local;
    int sources = 0, kept = 0;
    for (int i = 0; i < total; ++i) {
        const Entry& entry = mParent->EntryAt(i);
        accepted[i] = AcceptedBy(mFilter, entry.mPoint, entry.mType);
        if (!accepted[i]) continue;
        ++kept;
        if (i < mParent->mSourceCount) ++sources;
    }
    if (kept == 0 || !mConnections.AddZeroed(kept)) return;
    for (int i = 0, at = 0; i < total; ++i) {
        if (!accepted[i]) continue;
        Entry& entry = mParent->EntryAt(i);
        mConnections[at++] = Entry{entry.mPoint, entry.mType, 0};
        entry.mViews |= bit;
    }
    mSourceCount = sources;
    mDestinationCount = kept - sources;
}

void KFbxConnectionPoint::DestroyViews() {
    while (mSubPoints.GetCount() > 0) {
        const int last = mSubPoints.GetCount() - 1;
        KFbxConnectionPoint* view = mSubPoints[last];
        mSubPoints.RemoveAt(last);
        DropViewBit(last);
        view->mParent = nullptr;
        if (!(view->mFlags & eOwnedView)) continue;
        view->mFlags |= eDestroying;
        view->ConnectNotify(eViewDestroyed, this, last, 0);
        KFbxDelete(view);
    }
    mSubPoints.Clear();
}

}  // namespace QOR::Fbx
