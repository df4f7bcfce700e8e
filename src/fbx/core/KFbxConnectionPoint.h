// KFbxConnectionPoint: one end of the connections between toolkit properties. Each connected
// property has a point that keeps its sources and its destinations, each list in connection
// order; every connection is recorded at both ends (a one-way destination records only its
// sources). A filtered view of a point (a sub-point) keeps the subset of the point's sources
// and destinations that its filter accepts, in the same relative order, and is updated on
// every connect and disconnect, so that lookups by class are direct indexes. Views live as
// long as their point. Destroying a point disconnects it from every other point. Each
// connection of a point records which of its first views hold it, so that a disconnect
// searches only those views (and any beyond the recorded ones). A point that never held one
// point twice on one side finds a connection from whichever end of the list is nearer.
//
// Filters are reference counted: a view holds one reference to its filter.
#pragma once

#include <cstdint>

#include "fbx/core/KBaseArray.h"

namespace QOR::Fbx {

class KFbxConnectionPoint;
struct PropertyConnections;

class KFbxConnectionPointFilter {
public:
    virtual ~KFbxConnectionPointFilter() = default;
    virtual KFbxConnectionPointFilter* Ref() { return this; }
    virtual void Unref() {}
    virtual uint32_t GetUniqueId() const { return 0; }
    virtual bool IsValid(KFbxConnectionPoint* point) const;
    virtual bool IsValidConnection(KFbxConnectionPoint* point, int type) const;
    virtual bool IsEqual(const KFbxConnectionPointFilter* other) const;
};

// No kind of point overrides ConnectNotify: the class is final, so that the notifications of
// each connect and disconnect (several per connection) and the destructor are bound in place.
class KFbxConnectionPoint final {
public:
    enum EFlags : uint32_t {
        eAcceptSources = 0x1,
        eAcceptDestinations = 0x2,
        // Connections into this point are not recorded at the source's end.
        eOneWayDestination = 0x4,
        eView = 0x8,
        // Destroyed with its parent; passes no notification up.
        eOwnedView = 0x10,
        eNoEffect = 0x20,
        eDestroying = 0x40,
        eNewPoint = eAcceptSources | eAcceptDestinations | eNoEffect
    };
    // Marks a connection that the source's destination list does not record.
    static constexpr int ONE_WAY = 0x80;

    // What ConnectNotify is told or asked.
    enum ENotify {
        eMayTakeSource = 0,
        eMayTakeDestination = 1,
        eSourceAdding = 2,
        eDestinationAdding = 3,
        eSourceAdded = 4,
        eDestinationAdded = 5,
        eSourceRemoving = 6,
        eDestinationRemoving = 7,
        eSourceRemoved = 8,
        eDestinationRemoved = 9,
        eViewDestroyed = 23
    };

    explicit KFbxConnectionPoint(PropertyConnections* owner = nullptr);
    virtual ~KFbxConnectionPoint();
    KFbxConnectionPoint(const KFbxConnectionPoint&) = delete;
    KFbxConnectionPoint& operator=(const KFbxConnectionPoint&) = delete;

    // Connects source to this point (the destination) with the type; false, with nothing
    // changed, for NULL, for the point itself or when a filter or notification refuses.
    bool ConnectSrc(KFbxConnectionPoint* source, int type);
    // Removes the last connection from source; false when there is none.
    bool DisconnectSrc(KFbxConnectionPoint* source);
    bool IsConnectedSrc(const KFbxConnectionPoint* point) const;
    bool IsConnectedDst(const KFbxConnectionPoint* point) const;
    // The last first.
    void DisconnectAllSrc();
    void DisconnectAllDst();

    int GetSrcCount() const { return mSourceCount; }
    int GetDstCount() const { return mDestinationCount; }
    // NULL outside 0 to count - 1. Asked at every walk of a point's links, from every layer of
    // the toolkit: answered in line.
    KFbxConnectionPoint* GetSrc(int index) const {
        return (index >= 0 && index < mSourceCount) ? EntryAt(index).mPoint : nullptr;
    }
    KFbxConnectionPoint* GetDst(int index) const {
        return (index >= 0 && index < mDestinationCount) ? EntryAt(mSourceCount + index).mPoint
                                                         : nullptr;
    }
    int GetSrcType(int index) const {
        return (index >= 0 && index < mSourceCount) ? int(EntryAt(index).mType) : 0;
    }
    // The view of this point for the filter: a kept one whose filter equals it, else a new
    // one filled from this point.
    KFbxConnectionPoint* GetSubPoint(KFbxConnectionPointFilter* filter);
    // A new view for the filter, for a caller that already looked for a kept one.
    KFbxConnectionPoint* MakeSubPoint(KFbxConnectionPointFilter* filter);
    // The kept view whose filter equals it; NULL when none.
    KFbxConnectionPoint* FindSubPoint(const KFbxConnectionPointFilter* filter) const;
    // A view may carry a key that stands for its filter (one key, one filter), so that a
    // frequent question finds it without comparing filters: the kept view with the key, NULL
    // when none. Asked before every question by class, mostly of a point with no view or a
    // few: answered in line.
    KFbxConnectionPoint* FindSubPointByKey(const void* key) const {
        if (!key) return nullptr;
        for (int i = mSubPoints.GetCount() - 1; i >= 0; --i)
            if (mSubPoints[i]->mViewKey == key) return mSubPoints[i];
        return nullptr;
    }
    void SetViewKey(const void* key) { mViewKey = key; }
    int GetSubPointCount() const { return mSubPoints.GetCount(); }

    // False when point is already the parent.
    bool SetParent(KFbxConnectionPoint* point);
    KFbxConnectionPoint* GetParent() const { return mParent; }
    // Makes this point a view with the filter (a reference is taken).
    void SetFilter(KFbxConnectionPointFilter* filter, uint32_t flags);
    KFbxConnectionPointFilter* GetFilter() const { return mFilter; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    PropertyConnections* GetOwner() const { return mOwner; }

protected:
    // Asked before and told after each change: a view asks its parent unless it is an
    // owned view; a point without parent allows everything.
    virtual bool ConnectNotify(ENotify kind, KFbxConnectionPoint* other, int index, int type);

private:
    struct Entry {
        KFbxConnectionPoint* mPoint;
        int32_t mType;
        // Bit i: the view at index i of the views holds this connection.
        uint32_t mViews;
    };
    // The views whose membership the entries record; the later ones are searched.
    static constexpr int RECORDED_VIEWS = 32;

    // The connection list: most points and views hold up to four connections (an object's root:
    // its document, its parent, its attribute, a material), which stay in the point itself; a
    // longer list moves to a block of the toolkit's allocator that doubles when full. Plain
    // entries, so they move by copying bytes.
    class EntryList {
    public:
        EntryList() = default;
        ~EntryList() { Clear(); }
        EntryList(const EntryList&) = delete;
        EntryList& operator=(const EntryList&) = delete;

        int GetCount() const { return mCount; }
        Entry* GetArray() { return mCapacity ? mHeap : mInline; }
        const Entry* GetArray() const { return mCapacity ? mHeap : mInline; }
        Entry& operator[](int index) { return GetArray()[index]; }
        const Entry& operator[](int index) const { return GetArray()[index]; }
        // Inserts before index (clamped to the list); the index used, or -1 when the list
        // cannot grow (it is then unchanged).
        int InsertAt(int index, const Entry& entry);
        // InsertAt where the list must grow or entries move.
        int InsertMoving(int index, const Entry& entry);
        // An index outside the list does nothing.
        void RemoveAt(int index) { RemoveRange(index, 1); }
        // The entries from index on, at most count of them; the later ones move down.
        void RemoveRange(int index, int count);
        // Appends n zeroed entries; false (nothing changed) when the list cannot grow.
        bool AddZeroed(int n);
        // Empties the list and releases its block.
        void Clear();

    private:
        static constexpr int INLINE = 4;
        bool Reserve(int count);

        int mCount = 0;
        // 0 while the entries are in place.
        int mCapacity = 0;
        union {
            Entry mInline[INLINE];
            Entry* mHeap;
        };
    };

    bool Accepts(KFbxConnectionPoint* other, int type, bool asSource);
    bool AcceptedBy(KFbxConnectionPointFilter* filter, KFbxConnectionPoint* other, int type) const;
    KFbxConnectionPoint* Top();
    bool Mirrors() const;
    int FindLast(const KFbxConnectionPoint* point, bool sources) const;
    // Any index of the point on that side; -1 when none.
    int FindAny(const KFbxConnectionPoint* point, bool sources) const;
    bool ListsMirror(const KFbxConnectionPoint* other) const;
    // The last index; from both ends when the list holds the point at most once.
    int FindOnly(const KFbxConnectionPoint* point, bool sources, bool mayRepeat) const;
    Entry& EntryAt(int index) { return mConnections[mFirst + index]; }
    const Entry& EntryAt(int index) const { return mConnections[mFirst + index]; }
    void InsertEntry(bool sources, KFbxConnectionPoint* point, int type);
    void RemoveEntry(bool sources, int index);
    // Moves the live entries down over the ones taken from the front.
    void CloseFront();
    void AddToViews(bool sources, KFbxConnectionPoint* point, int type);
    // views: the bits of the connection removed.
    void RemoveFromViews(bool sources, KFbxConnectionPoint* point, uint32_t views);
    uint32_t ViewBits(bool sources, int index) const;
    int IndexAmongViews(const KFbxConnectionPoint* view) const;
    void DropViewBit(int index);
    void Fill();
    // The disconnection of source from this point; leaving, the points' flags do not refuse it.
    bool Detach(KFbxConnectionPoint* source, bool leaving);
    // Disconnects every link on that side, the last first; see LetGoAll.
    void LeaveAll(bool sources);
    void LetGoAll(bool sources, bool leaving);
    void DropLinksTo(KFbxConnectionPoint* point, bool sources);
    void LeaveParent();
    void DestroyViews();

    PropertyConnections* mOwner;
    KFbxConnectionPoint* mParent = nullptr;
    // The sources, then the destinations, from index mFirst: entries taken from the front of
    // the list are only stepped over until they outnumber the live ones, so that emptying a
    // long list in order (a document letting its objects go) moves nothing per removal; one
    // taken nearer the front than the back of a long list moves the entries before it.
    EntryList mConnections;
    int mFirst = 0;
    int mSourceCount = 0;
    int mDestinationCount = 0;
    KBaseArray<KFbxConnectionPoint*> mSubPoints;
    uint32_t mFlags = eNewPoint;
    // Some list of this point may hold one point twice on one side.
    bool mMayRepeat = false;
    KFbxConnectionPointFilter* mFilter = nullptr;
    const void* mViewKey = nullptr;
};

}  // namespace QOR::Fbx
