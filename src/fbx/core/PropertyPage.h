// PropertyPage: where the toolkit's properties live. A page stores, per property id, what it
// holds of the property: its definition (name, label, type, limits, enumeration items), its
// value, its connections and its flags. A page may be an instance of a parent page: it then
// sees every property of the parent chain without copying anything and stores only what it
// overrides. Three kinds of chains stand on this: the class root page of each class with the
// pages of its objects, the root page of each data type, and pages made from another
// object's page. Values and flags are copy-on-write (a write to an inherited property gives
// the page its own copy first); definitions stay shared and change in place, so a new label,
// limit or item is seen by every page that inherits the definition. Connections are never
// inherited. Ids are unique across a family of pages (one counter, shared by the root page
// and all its instances) and grow with creation, so ascending ids are creation order.
//
// Pages are not locked: a family of pages is used by one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxMemory.h"

namespace QOR::Fbx {

class KFbxObject;
class KString;
class KStringList;
class PropertyPage;

// A shared definition, reference counted.
class PropertyDefinition {
public:
    // name is interned (NULL without a name pool); the data type's page, or a raw code.
    PropertyDefinition(const char* name, PropertyPage* dataType, int rawTypeCode);
    ~PropertyDefinition();
    PropertyDefinition(const PropertyDefinition&) = delete;
    PropertyDefinition& operator=(const PropertyDefinition&) = delete;

    // Name and type only; label, tag, limits, user data and items start empty.
    PropertyDefinition* Clone() const;

    // The value code: that of the data type's root definition, followed through the chain of
    // data types; the raw code without a data type; 0 for a data type without definition.
    int GetTypeCode() const;
    const char* GetName() const;
    const char* GetLabel() const;
    const KString* GetInternedName() const { return mName; }
    void SetLabel(const char* label);
    // Changes of label, limits, items, tag or user data that altered the definition.
    uint32_t GetEditCount() const { return mEdits; }
    void NoteEdit();

    // Allocates the limit's buffer for the type code when missing (false when that code
    // has no buffer), then converts the value into it.
    bool SetLimit(bool maximum, const void* value, int code);
    bool GetLimit(bool maximum, void* out, int code) const;
    bool HasLimit(bool maximum) const { return (maximum ? mMax : mMin) != nullptr; }
    // Whether both limits hold these numbers bit for bit, of a definition whose value code is a
    // number.
    bool HoldsNumberLimits(double minimum, double maximum) const;

    // -1 unless the type code is 17, and for an item already present; else the new index.
    int AddEnumValue(const char* text);
    int GetEnumCount() const;
    // NULL when the type code is not 17 or the index is outside the items.
    const char* GetEnumValue(int index) const;
    // Whether the items begin with these texts (NULL-terminated), in order; the type code is
    // looked up once rather than for each item.
    bool BeginsWithEnumValues(const char* const* texts) const;

    int mRefs = 0;
    int mRawTypeCode;
    PropertyPage* mDataType;
    int mUserTag = 0;
    // Made in one block with its property's first value (see PropertyPage::AddTypedProperty).
    bool mPaired = false;
    void* mUserData = nullptr;

private:
    const KString* mName;
    const KString* mLabel = nullptr;
    void* mMin = nullptr;
    void* mMax = nullptr;
    KStringList* mEnumItems = nullptr;
    uint32_t mEdits = 0;
};

// A value of one value code, reference counted.
struct PropertyValue {
    // A zeroed buffer of the code (none for codes without storage).
    explicit PropertyValue(int code);
    ~PropertyValue();
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;

    int mRefs = 0;
    int mCode;
    void* mBuffer;
    // Made in one block with its property's definition (see PropertyPage::AddTypedProperty).
    bool mPaired = false;

private:
    // A plain number or vector (most values) lives here, in the record, rather than in a block
    // of its own: a written property costs one allocation, not two.
    alignas(double) unsigned char mInline[4 * sizeof(double)];
};

// The connection point of one property, with the property it belongs to, so that a
// connected point can be turned back into a property handle.
struct PropertyConnections {
    PropertyConnections(PropertyPage* page, int id) : mPoint(this), mPage(page), mId(id) {}

    int mRefs = 0;
    KFbxConnectionPoint mPoint;
    PropertyPage* mPage;
    int mId;
};

// What one page holds of one property id. The low 16 bits of the flag word are flag
// values; bit k + 16 set means bit k of this entry overrides the parent page's.
struct PageEntry {
    PropertyDefinition* mDefinition = nullptr;
    PropertyValue* mValue = nullptr;
    PropertyConnections* mConnections = nullptr;
    int mParentId = -1;
    uint32_t mFlags = 0;

    bool IsEmpty() const { return !mDefinition && !mValue && !mConnections && mFlags < 0x10000u; }
};

// Pages and their lists of entries take their blocks from the toolkit's memory entries, like
// the records they hold: a scene's teardown gives them back to the entries' cache of blocks.
template <typename T> using PageAllocator = KFbxAllocator<T, &KFbxMalloc, &KFbxFree>;

class PropertyPage {
public:
    // Flag bits 0 to 13 overridden, all values clear: the word of a new property.
    static constexpr uint32_t NEW_PROPERTY_FLAGS = 0x3FFFu << 16;

    // An instance page of parent (it joins the parent's instances and shares its id
    // counter); with a NULL parent, a root page whose root property has the name "" and
    // the raw code 0.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;

    explicit PropertyPage(PropertyPage* parent);
    // An instance page of parent built in room its owner keeps (an object's own page, made
    // and given back with the object): removing its root destroys it there, and the room
    // stays the owner's.
    static PropertyPage* BuildInRoom(void* room, PropertyPage* parent);
    // A root page whose root property has the name and the raw code (data types, classes).
    PropertyPage(const char* name, int rawTypeCode);
    // Materializes what each instance page saw, makes it a root page, then frees everything.
    ~PropertyPage();
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    PropertyPage* GetParent() const { return mParent; }
    // True when this page is other or descends from it.
    bool IsInstanceOf(const PropertyPage* other) const;
    KFbxObject* GetOwner() const { return mOwner; }
    void SetOwner(KFbxObject* owner) { mOwner = owner; }
    // The number of pages that are instances of this one.
    int GetInstanceCount() const;
    // This page's own entries (nothing inherited), those it shares with a reset image included.
    int GetLocalEntryCount() const;
    // Whether the page reads entries of a reset image that other pages share.
    bool SharesResetImage() const { return mShared != nullptr; }
    // Room for an entry of each id the parent pages hold: a page about to be given every
    // property of its class (its defaults written over) grows its entries once.
    void ReserveForInherited();

    // The nearest entry of the id, and the page that holds it; NULL when no page of the
    // chain knows the id.
    PageEntry* FindEntry(int id, PropertyPage** holder = nullptr);
    PropertyDefinition* FindDefinition(int id, PropertyPage** holder = nullptr);
    PropertyValue* FindValue(int id, PropertyPage** holder = nullptr);
    PropertyConnections* FindConnections(int id, PropertyPage** holder = nullptr);
    // The connections record of the page's own entry (connections are never inherited); NULL
    // when the page holds none for the id. Asked for at every walk of a property's links: the
    // slot at the id's offset from the first, which holds it on most pages, is tried in line.
    PropertyConnections* GetOwnConnections(int id) {
        if (!mEntries.empty()) {
            const size_t offset = size_t(id) - size_t(mEntries.front().mId);
            if (offset < mEntries.size() && mEntries[offset].mId == id)
                return mEntries[offset].mEntry.mConnections;
        }
        const PageEntry* entry = LocalFind(id);
        return entry ? entry->mConnections : nullptr;
    }
    uint32_t FindFlagWord(int id);
    // The page's own entry, made (empty, flag word 0) when the id is only inherited; NULL
    // when no page knows the id. With remove, deletes the page's own entry and answers NULL.
    PageEntry* GetLocalEntry(int id, bool remove = false);
    // The connections record of the page's own entry, made when missing; NULL when no page
    // knows the id.
    PropertyConnections* GetLocalConnections(int id);

    // Navigation over the ids of the page and its parents, ascending; -1 when none.
    int NextId(int id);
    int GetIdEnd();
    int GetFirstChild(int id);
    int GetNextSibling(int id);
    int GetFirstDescendant(int id);
    int GetNextDescendant(int ancestor, int current);
    bool IsDescendantOf(int id, int ancestor);
    int GetParentId(int id);

    // Creation; each answers the new id, -1 when it cannot be made.
    int AddProperty(int parentId, PropertyDefinition* definition, PropertyValue* value,
                    PropertyConnections* connections, bool expand);
    int AddTypedProperty(int parentId, const char* name, PropertyPage* dataType);

    // The child of parentId with that name, of that data type when one is given; exact
    // compares case-sensitively, otherwise ASCII case is ignored. -1 when absent.
    int Find(int parentId, const char* name, PropertyPage* dataType, bool exact);
    // A path of names joined by any character of separators; the data type applies to the
    // last part.
    int FindHierarchical(int parentId, const char* path, const char* separators,
                         PropertyPage* dataType, bool exact);

    // A batch of creations by name: while open, names are found through a cache. Opening
    // twice keeps one batch; the first close ends it. A cache for exact names only answers
    // exact look-ups; the others walk the properties as outside a batch.
    void BuildNameCache(bool exactOnly = false);
    void ClearNameCache();
    bool IsNameCacheOpen() const { return mBatch > 0; }

    // Whether an exact look-up by name from this page answers what its parent, a root page,
    // answers: the page is an instance of a root page and holds no definition of its own.
    bool ReadsParentDefinitions() const { return !mOwnDefinitions && mParent && !mParent->mParent; }
    // On a root page: the ids at which the instances found the rows of a class's table of
    // properties (a static array, known by its address), one per row; NULL when none are kept.
    // Forgotten whenever a definition of the page is replaced or removed.
    const int* FindTableIds(const void* table, size_t rows) const;
    void KeepTableIds(const void* table, const int* ids, size_t rows);

    // Whether the page holds nothing of its own but the connections of its root property.
    bool HoldsOnlyRootConnections() const;
    // A reset of an instance page of a root page (every property written back to its class
    // default) from a page that held nothing of its own but root connections ends the same
    // while the root page reads the same: the root page keeps the entries of the first such
    // reset, with what the reset counted. Keep refuses an image of definitions or
    // connections, and one taken while the root page changed (rootEdits is its edit count
    // before the reset). Take gives the page the kept entries and their edits, and answers
    // the changes counted; -1 when no image applies (the page then resets property by
    // property).
    //
    // A preset (a reset followed by writes that are the same each time, named by the address
    // of what they write) keeps an image of its own beside the reset's under that key; a NULL
    // key is the plain reset.
    //
    // A page that takes an image does not copy its entries: it reads them where the root page
    // keeps them, counted, as entries of its own. The first change of such an entry gives the
    // page its own copy of that entry (no edit counted: the page reads the same); a removal
    // or a move of entries gives it its own copy of them all first. The image outlives the
    // root page's keeping for as long as a page reads it.
    void KeepResetImage(uint64_t rootEdits, uint64_t editsBefore, int changes,
                        const void* key = nullptr);
    int TakeResetImage(const void* key = nullptr);

    // Drop this page's override when some parent page holds the component too.
    void RevertDefinition(int id);
    void RevertValue(int id);
    void RevertFlags(int id);

    bool ReadValue(int id, void* out, int code);
    bool WriteValue(int id, const void* value, int code, bool checkEqual);
    bool IsValueInherited(int id, bool deep);
    // The page and its parents; NULL when no page holds a value.
    PropertyPage* FindValueHolder(int id);

    uint32_t GetFlags(int id);
    bool ModifyFlags(int id, uint32_t bits, bool value, bool checkInherited);
    bool IsFlagInherited(int id, uint32_t bits, bool checkAncestors);

    // While set, a write of the very value that the parent page holds keeps no copy on this
    // page: for a page whose own values are folded into its parent next, where that copy
    // would leave the parent as it was.
    void SetFoldingIntoParent(bool folding) { mFoldingIntoParent = folding; }
    // Moves what this page holds up into its parent page; false for a root page.
    bool MoveOverridesToParent();
    // The same for a parent page that may already hold the properties: each own component
    // replaces the parent's, and own flag bits replace only the bits they override.
    bool FoldOverridesIntoParent();

    // Changes made to what the page holds itself (entries, values, flags) and to its own
    // definitions: while the count stands still, the page reads the same.
    uint64_t GetEditCount() const;
    // The smallest id above id, of a property other than the root, whose own entry on this
    // page holds a connection point (connections are never inherited); -1 when none.
    int NextIdWithConnections(int id) const;
    // Whether a property of the page's own is connected to anything.
    bool HasConnectedProperties() const;
    // The id that the family hands out next; for a page without instances, ids go on from
    // next (the page leaves a counter that other pages still share).
    int GetNextId() const { return mCounter ? mCounter->mNext : 0; }
    bool RestartIds(int next);
    // Removes the nearest entry of a non-root id from the first page that holds it; false
    // when no page knows the id. Id 0 destroys the page (the caller's page pointer is then
    // stale).
    bool RemoveProperty(int id);

    // Definition access; neutral results without a definition.
    const char* GetName(int id);
    const char* GetLabel(int id);
    const KString* GetInternedName(int id);
    int GetTypeCode(int id);
    PropertyPage* GetDataType(int id);

private:
    struct IdCounter {
        int mRefs;
        int mNext;
    };
    struct Slot {
        int mId;
        PageEntry mEntry;
    };
    // A page's entries in ascending ids: the first few in the page itself, more in a block of
    // the toolkit's allocator. Most objects' pages hold only a few entries (their root's
    // connections, the values written after their class's defaults), which then cost no block
    // of their own to make and to free. Slots are trivially copyable and move as bytes.
    class SlotList {
    public:
        static constexpr size_t INLINE = 4;

        SlotList() = default;
        ~SlotList() {
            if (mData != Inline()) KFbxFree(mData);
        }
        SlotList(const SlotList&) = delete;
        SlotList& operator=(const SlotList&) = delete;
        SlotList(SlotList&& other) noexcept { Take(other); }
        SlotList& operator=(SlotList&& other) noexcept;

        Slot* begin() { return mData; }
        Slot* end() { return mData + mSize; }
        const Slot* begin() const { return mData; }
        const Slot* end() const { return mData + mSize; }
        size_t size() const { return mSize; }
        size_t capacity() const { return mCapacity; }
        bool empty() const { return mSize == 0; }
        Slot& operator[](size_t index) { return mData[index]; }
        const Slot& operator[](size_t index) const { return mData[index]; }
        Slot& front() { return mData[0]; }
        Slot& back() { return mData[mSize - 1]; }
        const Slot& front() const { return mData[0]; }
        const Slot& back() const { return mData[mSize - 1]; }

        // Keeps the room, as a vector does.
        void clear() { mSize = 0; }
        // Throw std::bad_alloc when the room cannot grow.
        void reserve(size_t count);
        void push_back(const Slot& slot);
        Slot* insert(Slot* at, const Slot& slot);
        void append(const Slot* first, const Slot* last);
        Slot* erase(Slot* at) { return erase(at, at + 1); }
        Slot* erase(Slot* first, Slot* last);
        template <typename Predicate> void erase_if(Predicate predicate) {
            erase(std::remove_if(begin(), end(), predicate), end());
        }

    private:
        // Moves other's slots here; other is left empty, in its own room.
        void Take(SlotList& other) noexcept;
        void Grow(size_t count);

        Slot* Inline() { return reinterpret_cast<Slot*>(mInline); }

        Slot* mData = Inline();
        size_t mSize = 0;
        size_t mCapacity = INLINE;
        alignas(Slot) unsigned char mInline[INLINE * sizeof(Slot)];
    };
    // (parent id, name) to id, in key order: parent id, then the name's bytes.
    struct CacheEntry {
        int mParent;
        std::string_view mName;
        int mId;
        bool operator<(const CacheEntry& other) const {
            return mParent != other.mParent ? mParent < other.mParent : mName < other.mName;
        }
    };

    // (parent id, interned name) of a definition.
    struct NameKey {
        int mParent;
        const KString* mName;
        bool operator==(const NameKey& other) const {
            return mParent == other.mParent && mName == other.mName;
        }
    };
    // The first own id of each key, in one open-addressed block of the toolkit's allocator: a
    // page's teardown frees its index as one block, not one record per definition.
    class NameIndex {
    public:
        NameIndex() = default;
        ~NameIndex() { KFbxFree(mSlots); }
        NameIndex(const NameIndex&) = delete;
        NameIndex& operator=(const NameIndex&) = delete;

        // Empties the index and keeps its block.
        void Clear();
        // An id already held under the key stays. Throws std::bad_alloc when it cannot grow.
        void Add(const NameKey& key, int id);
        // -1 when the key is absent.
        int Find(const NameKey& key) const;
        bool IsEmpty() const { return mCount == 0; }

    private:
        struct Slot {
            NameKey mKey;  // NULL name: free
            int mId;
        };
        // Names are addresses of pooled strings, whose low bits are alike: the bits are mixed
        // before the table's low bits pick the slot.
        size_t Home(const NameKey& key) const {
            uint64_t mixed = (uint64_t(reinterpret_cast<uintptr_t>(key.mName)) ^
                              (uint64_t(uint32_t(key.mParent)) << 32)) *
                             0x9E3779B97F4A7C15u;
            mixed ^= mixed >> 29;
            return size_t(mixed ^ (mixed >> 41)) & (mCapacity - 1);
        }
        void Grow();

        Slot* mSlots = nullptr;
        uint32_t mCapacity = 0;  // a power of two, or 0
        uint32_t mCount = 0;
    };

    // An exact look-up's answer by (parent id, the address of the name text), with the
    // definition found and its name; no name: empty.
    struct Recalled {
        const char* mName;
        const char* mText;
        const PropertyDefinition* mDefinition;
        int mParent;
        int mId;
    };

    class IdWalk;
    friend class IdWalk;

    void AddRootProperty(const char* name, int rawTypeCode);
    // Whether this page and its parents hold no property but their roots: a data type of no
    // children, which a property of the type copies nothing from (most types).
    bool HoldsOnlyRoots() const;
    void NoteEdit();
    // The page's own entry of the id, or the entry it reads from its shared image: for reads.
    PageEntry* LocalFind(int id);
    // The entry of the shared image (which the page must have); NULL when it holds none.
    PageEntry* FindShared(int id) const;
    // The page's own entry of the id, copied from the shared image first when it is there: for
    // changes.
    PageEntry* WritableFind(int id);
    // The own entries of the page, not counted as edits (they read what the page read).
    PageEntry* PlaceLocal(int id, const PageEntry& entry);
    // Copies every entry of the shared image that the page does not override and lets the
    // image go.
    void Unshare();
    template <typename T> T* FindComponent(int id, T* PageEntry::*component, PropertyPage** holder);
    PageEntry* InsertLocal(int id, const PageEntry& entry);
    void EraseLocal(int id);
    static void Release(PageEntry& entry);
    void MaterializeInstance(PropertyPage* instance);
    // The first id of a key stays.
    void CacheName(int parentId, const PropertyDefinition* definition, int id);
    int FindCached(int parentId, const char* name) const;
    // The first own id of the key in the name index, built when it is stale; -1 when none.
    int FindIndexed(const NameKey& key);
    // Find through the name indexes of the chain for an exact pooled name; false when the
    // indexes cannot tell (a definition nearer to this page hides a candidate) and the
    // properties must be walked.
    bool FindByIndex(int parentId, const KString* name, PropertyPage* dataType, int& found);
    // A definition of this page's own entries was replaced or removed.
    void InvalidateNameIndex() {
        ++mDefinitionChanges;
        mNameIndexValid = false;
        mRecalled.clear();
        if (mKeeps) mKeeps->mTableIds.clear();
    }
    // The cache of an open batch, built at its first use.
    void EnsureNameCache();
    // An exact look-up from an instance page of a root page, neither holding a definition the
    // other lacks: the answer recalled from an earlier look-up by the same name text, checked
    // again; else found and remembered on the root page.
    int FindRecalled(int parentId, const char* name);
    // Find without recalling.
    int FindByName(int parentId, const char* name, PropertyPage* dataType, bool exact);

    // Gives the record up when its last count goes: in place when it is the page's own room.
    static void UnrefConnections(PropertyConnections* record);

    SlotList mEntries;  // ascending ids
    // The connections record of the root property (id 0), in room of the page itself: every
    // object's root is connected (to its document at least), and its record then costs no
    // block of its own to make and to free.
    PropertyConnections* RootConnectionsRoom() {
        return reinterpret_cast<PropertyConnections*>(mRootConnections);
    }
    alignas(PropertyConnections) unsigned char mRootConnections[sizeof(PropertyConnections)];
    bool mRootConnectionsMade = false;
    // Built in its owner's room (BuildInRoom): never given back to the allocator.
    bool mInRoom = false;
    PropertyPage* mParent = nullptr;
    // The instances, in creation order (an intrusive list, so that leaving costs nothing).
    PropertyPage* mFirstInstance = nullptr;
    PropertyPage* mLastInstance = nullptr;
    PropertyPage* mPrevSibling = nullptr;
    PropertyPage* mNextSibling = nullptr;
    KFbxObject* mOwner = nullptr;
    IdCounter* mCounter = nullptr;
    int mBatch = 0;
    bool mExactCache = false;
    bool mFoldingIntoParent = false;
    bool mNameCacheBuilt = false;
    std::vector<CacheEntry> mNameCache;
    // Whether this page may hold a definition of its own: set by every placing of one, cleared
    // only once none is left. Look-ups of definitions pass over a page without it.
    bool mOwnDefinitions = false;
    // Definitions of the page replaced or removed; an instance page keeps its parent's count
    // when it is made, so that the handles its object found then are known to hold.
    uint32_t mDefinitionChanges = 0;
    uint32_t mParentDefinitionChanges = 0;
    // On a root page: the exact look-ups its instances made, by the address of the name text
    // (the names of the classes' property tables stay where they are), each checked again
    // before use; forgotten whenever a definition of the page is replaced or removed. A table
    // of a fixed number of slots, made at the first look-up, where a later answer takes the
    // slot of an earlier one: the texts a reader passes cannot make it grow, and a look-up
    // costs one probe.
    std::vector<Recalled> mRecalled;
    // On a root page, made at the first use (every object has a page, few pages keep these):
    // the ids of the classes' tables of properties, by table, and the reset kept for its
    // instances.
    struct TableIds {
        const void* mTable;
        std::vector<int> mIds;
    };
    // Counted: one for the root page's keeping, one for each page that reads it.
    struct ResetImage {
        int mRefs = 1;
        SlotList mSlots;
        uint64_t mRootEdits;
        uint32_t mRootDefinitionChanges;
        uint64_t mEdits;
        int mChanges;
    };
    struct KeyedImage {
        const void* mKey;
        ResetImage* mImage;
    };
    struct Keeps {
        std::vector<TableIds> mTableIds;
        // A few at most: the plain reset's and one per preset of the class.
        std::vector<KeyedImage> mResetImages;
    };
    Keeps* mKeeps = nullptr;
    // The reset image whose entries this page reads as its own, unless it holds its own entry
    // of the id (never a definition or a connection); NULL when none.
    ResetImage* mShared = nullptr;
    static void ReleaseImage(ResetImage* image);
    ResetImage* KeptImage(const void* key) const;
    void DropResetImage(const void* key);
    void DropResetImages();
    // The page's own definitions by key, the first id of each; built on the first exact look-up
    // by name, kept up to date by additions and rebuilt after a replacement or a removal. Made
    // only for a page that holds definitions (most pages, an object's, never do).
    NameIndex mNameIndex;
    bool mNameIndexValid = false;
    uint64_t mEdits = 0;
    // GetEditCount's sum over the page's own definitions, with what it was taken at: the page's
    // own edit count (every change of which definitions the page holds counts one) and the
    // count of edits made to any definition.
    mutable uint64_t mDefinitionEditSum = 0;
    mutable uint64_t mSumAtEdits = ~uint64_t(0);
    mutable uint64_t mSumAtDefinitionEdits = 0;
};

}  // namespace QOR::Fbx
