#include "fbx/core/PropertyPage.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

#include "fbx/core/KFbxChangeCount.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/core/KString.h"
#include "fbx/core/KStringList.h"

namespace QOR::Fbx {

namespace {

template <typename T> T* Ref(T* record) {
    if (record) ++record->mRefs;
    return record;
}

// A property made by its type takes its definition and its first value in one block: the
// definition at the front, the value after it, then a byte telling which of the two stand.
// Each is destroyed when its last count goes (a written value may be replaced long before the
// definition goes), and the block goes with the second.
constexpr size_t PAIR_VALUE_AT = (sizeof(PropertyDefinition) + alignof(PropertyValue) - 1) /
                                 alignof(PropertyValue) * alignof(PropertyValue);
constexpr size_t PAIR_LIVE_AT = PAIR_VALUE_AT + sizeof(PropertyValue);
constexpr size_t PAIR_BYTES = PAIR_LIVE_AT + 1;
constexpr unsigned char DEFINITION_LIVE = 1;
constexpr unsigned char VALUE_LIVE = 2;

// False, with nothing made, when the block cannot be had.
bool NewPair(const char* name, PropertyPage* dataType, PropertyDefinition*& definition,
             PropertyValue*& value) {
    unsigned char* block = static_cast<unsigned char*>(KFbxMalloc(PAIR_BYTES));
    if (!block) return false;
    definition = ::new (block) PropertyDefinition(name, dataType, eFbxUndefined);
    value = ::new (block + PAIR_VALUE_AT) PropertyValue(definition->GetTypeCode());
    definition->mPaired = value->mPaired = true;
    block[PAIR_LIVE_AT] = DEFINITION_LIVE | VALUE_LIVE;
    return true;
}

void LeavePair(unsigned char* block, unsigned char live) {
    block[PAIR_LIVE_AT] = static_cast<unsigned char>(block[PAIR_LIVE_AT] & ~live);
    if (block[PAIR_LIVE_AT] == 0) KFbxFree(block);
}

void Dispose(PropertyDefinition* definition) {
    if (!definition->mPaired) {
        KFbxDelete(definition);
        return;
    }
    definition->~PropertyDefinition();
    LeavePair(reinterpret_cast<unsigned char*>(definition), DEFINITION_LIVE);
}

void Dispose(PropertyValue* value) {
    if (!value->mPaired) {
        KFbxDelete(value);
        return;
    }
    value->~PropertyValue();
    LeavePair(reinterpret_cast<unsigned char*>(value) - PAIR_VALUE_AT, VALUE_LIVE);
}

template <typename T> void Unref(T* record) {
    if (record && --record->mRefs == 0) Dispose(record);
}

// Replaces a counted component, keeping the new one alive first.
template <typename T> void Assign(T*& slot, T* record) {
    Ref(record);
    Unref(slot);
    slot = record;
}

// The slots of a root page's table of look-ups: a power of 2, about four per property of the
// page, from 16 to 1,024 (a scene makes many small class pages, and the table is memory of
// every one of them). Slots go by sets of four: a name text has four places, so that names of
// one object whose addresses meet in one set do not push each other out at every look-up.
constexpr int FEWEST_RECALL_BITS = 4;

// Edits made to any definition, of any page: a page's sum over its own definitions holds while
// this and the page's own edit count stand still.
std::atomic<uint64_t> gDefinitionEdits{0};
constexpr int MOST_RECALL_BITS = 10;
constexpr size_t RECALL_WAYS = 4;

int RecallBits(size_t properties) {
    int bits = FEWEST_RECALL_BITS;
    while (bits < MOST_RECALL_BITS && (size_t(1) << bits) < RECALL_WAYS * properties) ++bits;
    return bits;
}

// The first slot of the key's set.
size_t RecallSet(int parentId, const char* name, size_t slots) {
    const uint64_t key =
        uint64_t(reinterpret_cast<uintptr_t>(name)) ^ (uint64_t(uint32_t(parentId)) << 40);
    return size_t((key * 0x9E3779B97F4A7C15u) >> (64 - std::countr_zero(slots))) &
           ~(RECALL_WAYS - 1);
}

// strcmp's equality, inline: property names are short, and the library call with its
// preparations cost more than the comparison itself on every recalled look-up.
bool SameText(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b)
        if (!*a) return true;
    return false;
}

// A data type's chain cannot loop through registered types; this bounds a broken one.
constexpr int MAX_TYPE_DEPTH = 64;

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a);
        const unsigned char y = static_cast<unsigned char>(*b);
        const int lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const int ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (lx != ly) return false;
        if (!x) return true;
    }
}

// A copy of a value in its own code; NULL when it cannot be made.
PropertyValue* CopyValue(const PropertyValue* value) {
    if (!value) return nullptr;
    PropertyValue* copy = KFbxNew<PropertyValue>(value->mCode);
    if (copy && copy->mBuffer && value->mBuffer)
        KFbxConvertValue(copy->mBuffer, copy->mCode, value->mBuffer, value->mCode);
    return copy;
}

// value (of code) equals stored, compared in code.
bool EqualsStored(const PropertyValue* stored, const void* value, int code) {
    if (!stored || !stored->mBuffer) return false;
    if (stored->mCode == code) return KFbxValuesEqual(stored->mBuffer, value, code);
    void* converted = KFbxDataType::NewValueBuffer(code);
    const bool equal = converted &&
                       KFbxConvertValue(converted, code, stored->mBuffer, stored->mCode) &&
                       KFbxValuesEqual(converted, value, code);
    KFbxDataType::DeleteValueBuffer(code, converted);
    return equal;
}

// The size of a value of the code whose bytes say all of it; 0 for the others (a reference
// is an object, not its bytes).
size_t PlainValueSize(int code) { return code == eFbxReference ? 0 : KFbxPlainValueSize(code); }

// value (of code) is stored as it is, byte for byte (so that a zero of either sign or any
// NaN is told apart), and in the same code.
bool IdenticalToStored(const PropertyValue* stored, const void* value, int code) {
    if (!stored || !stored->mBuffer || stored->mCode != code) return false;
    if (code == eFbxKString)
        return *static_cast<const KString*>(stored->mBuffer) == *static_cast<const KString*>(value);
    const size_t size = PlainValueSize(code);
    return size && std::memcmp(stored->mBuffer, value, size) == 0;
}

}  // namespace

// ----- PropertyDefinition -----

PropertyDefinition::PropertyDefinition(const char* name, PropertyPage* dataType, int rawTypeCode)
    : mRawTypeCode(rawTypeCode), mDataType(dataType), mName(InternName(name)) {}

PropertyDefinition::~PropertyDefinition() {
    const int code = GetTypeCode();
    if (mMin) KFbxDataType::DeleteValueBuffer(code, mMin);
    if (mMax) KFbxDataType::DeleteValueBuffer(code, mMax);
    KFbxDelete(mEnumItems);
}

PropertyDefinition* PropertyDefinition::Clone() const {
    PropertyDefinition* clone = KFbxNew<PropertyDefinition>(nullptr, mDataType, mRawTypeCode);
    if (clone) clone->mName = mName;
    return clone;
}

int PropertyDefinition::GetTypeCode() const {
    const PropertyDefinition* definition = this;
    for (int depth = 0; definition->mDataType; ++depth) {
        definition = definition->mDataType->FindDefinition(0);
        if (!definition || depth == MAX_TYPE_DEPTH) return 0;
    }
    return definition->mRawTypeCode;
}

void PropertyDefinition::NoteEdit() {
    ++mEdits;
    gDefinitionEdits.fetch_add(1, std::memory_order_relaxed);
}

const char* PropertyDefinition::GetName() const { return mName ? mName->GetBuffer() : ""; }

const char* PropertyDefinition::GetLabel() const { return mLabel ? mLabel->GetBuffer() : ""; }

void PropertyDefinition::SetLabel(const char* label) {
    NoteModelChange();
    const KString* interned = InternName(label);
    if (interned != mLabel) NoteEdit();
    mLabel = interned;
}

bool PropertyDefinition::SetLimit(bool maximum, const void* value, int code) {
    NoteModelChange();
    void*& limit = maximum ? mMax : mMin;
    const int typeCode = GetTypeCode();
    if (!limit) {
        limit = KFbxDataType::NewValueBuffer(typeCode);
        if (!limit) return false;
        NoteEdit();
        return KFbxConvertValue(limit, typeCode, value, code);
    }
    // Setting the limit it already has (every object of a class may set its class's) is no
    // edit. A number over a number, what every camera sets when it is made and again when it
    // is reset, is compared and copied in place; another plain value is kept on the stack.
    if (code == eFbxNumber && typeCode == eFbxNumber) {
        double before;
        std::memcpy(&before, limit, sizeof before);
        if (!(before == *static_cast<const double*>(value))) NoteEdit();
        std::memmove(limit, value, sizeof(double));
        return true;
    }
    alignas(double) unsigned char plain[4 * sizeof(double)] = {};
    const size_t size = PlainValueSize(typeCode);
    const bool onStack = size && size <= sizeof plain;
    void* before = onStack ? plain : KFbxDataType::NewValueBuffer(typeCode);
    const bool kept = before && KFbxConvertValue(before, typeCode, limit, typeCode);
    const bool converted = KFbxConvertValue(limit, typeCode, value, code);
    if (!kept || !KFbxValuesEqual(before, limit, typeCode)) NoteEdit();
    if (!onStack) KFbxDataType::DeleteValueBuffer(typeCode, before);
    return converted;
}

bool PropertyDefinition::HoldsNumberLimits(double minimum, double maximum) const {
    // Bit for bit: a write of -0 over 0 stores its own bits.
    return mMin && mMax && std::memcmp(mMin, &minimum, sizeof(double)) == 0 &&
           std::memcmp(mMax, &maximum, sizeof(double)) == 0 && GetTypeCode() == eFbxNumber;
}

bool PropertyDefinition::GetLimit(bool maximum, void* out, int code) const {
    const void* limit = maximum ? mMax : mMin;
    return limit && KFbxConvertValue(out, code, limit, GetTypeCode());
}

int PropertyDefinition::AddEnumValue(const char* text) {
    NoteModelChange();
    if (GetTypeCode() != eFbxEnum) return -1;
    if (!mEnumItems) mEnumItems = KFbxNew<KStringList>();
    if (!mEnumItems) return -1;
    if (mEnumItems->Find(text ? text : "") >= 0) return -1;
    NoteEdit();
    return mEnumItems->Add(text);
}

int PropertyDefinition::GetEnumCount() const { return mEnumItems ? mEnumItems->GetCount() : 0; }

const char* PropertyDefinition::GetEnumValue(int index) const {
    if (GetTypeCode() != eFbxEnum || !mEnumItems) return nullptr;
    return mEnumItems->GetStringAt(index);
}

bool PropertyDefinition::BeginsWithEnumValues(const char* const* texts) const {
    if (!texts) return false;
    if (!texts[0]) return true;
    if (GetTypeCode() != eFbxEnum || !mEnumItems) return false;
    for (int index = 0; texts[index]; ++index) {
        const char* listed = mEnumItems->GetStringAt(index);
        if (!listed || std::strcmp(listed, texts[index]) != 0) return false;
    }
    return true;
}

// ----- PropertyValue -----

PropertyValue::PropertyValue(int code) : mCode(code) {
    // A value of a plain code is all its bytes, and zeroed bytes are its zero (a time too).
    const size_t size = KFbxPlainValueSize(code);
    if (size && size <= sizeof mInline) {
        std::memset(mInline, 0, sizeof mInline);
        mBuffer = mInline;
        return;
    }
    mBuffer = KFbxDataType::NewValueBuffer(code);
}

PropertyValue::~PropertyValue() {
    if (mBuffer && mBuffer != mInline) KFbxDataType::DeleteValueBuffer(mCode, mBuffer);
}

// ----- PropertyPage -----

void* PropertyPage::operator new(size_t size) {
    void* block = KFbxMalloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void* PropertyPage::operator new(size_t size, const std::nothrow_t&) noexcept {
    return KFbxMalloc(size);
}

void PropertyPage::operator delete(void* block) noexcept { KFbxFree(block); }

PropertyPage* PropertyPage::BuildInRoom(void* room, PropertyPage* parent) {
    PropertyPage* page = ::new (room) PropertyPage(parent);
    page->mInRoom = true;
    return page;
}

PropertyPage::PropertyPage(PropertyPage* parent) : mParent(parent) {
    if (parent) {
        mCounter = parent->mCounter;
        if (mCounter) ++mCounter->mRefs;
        mParentDefinitionChanges = parent->mDefinitionChanges;
        mPrevSibling = parent->mLastInstance;
        if (parent->mLastInstance)
            parent->mLastInstance->mNextSibling = this;
        else
            parent->mFirstInstance = this;
        parent->mLastInstance = this;
        return;
    }
    AddRootProperty("", eFbxUndefined);
}

PropertyPage::PropertyPage(const char* name, int rawTypeCode) {
    AddRootProperty(name, rawTypeCode);
}

void PropertyPage::AddRootProperty(const char* name, int rawTypeCode) {
    mCounter = KFbxNew<IdCounter>(IdCounter{1, 0});
    if (!mCounter) return;
    PropertyDefinition* definition = KFbxNew<PropertyDefinition>(name, nullptr, rawTypeCode);
    PropertyValue* value = KFbxNew<PropertyValue>(rawTypeCode);
    AddProperty(-1, definition, value, nullptr, true);
}

PropertyPage::~PropertyPage() {
    DropResetImages();
    KFbxDelete(mKeeps);
    while (mFirstInstance) MaterializeInstance(mFirstInstance);
    ReleaseImage(mShared);
    mShared = nullptr;
    for (Slot& slot : mEntries) {
        // Most entries hold only a value that other pages share: one count down, no call.
        PageEntry& entry = slot.mEntry;
        if (!entry.mDefinition && !entry.mConnections &&
            (!entry.mValue || entry.mValue->mRefs > 1)) {
            if (entry.mValue) --entry.mValue->mRefs;
            entry.mValue = nullptr;
            continue;
        }
        Release(entry);
    }
    mEntries.clear();
    if (mParent) {
        (mPrevSibling ? mPrevSibling->mNextSibling : mParent->mFirstInstance) = mNextSibling;
        (mNextSibling ? mNextSibling->mPrevSibling : mParent->mLastInstance) = mPrevSibling;
    }
    if (mCounter && --mCounter->mRefs == 0) KFbxDelete(mCounter);
}

// The instance keeps everything it saw of this page and its parents, as its own, and becomes
// a root page.
void PropertyPage::MaterializeInstance(PropertyPage* instance) {
    instance->NoteEdit();
    instance->Unshare();
    const int end = GetIdEnd();
    std::vector<std::pair<int, uint32_t>> seen;
    for (int id = 0; id < end; ++id)
        if (instance->FindEntry(id)) seen.emplace_back(id, instance->GetFlags(id));
    for (const auto& [id, flags] : seen) {
        PageEntry* entry = instance->GetLocalEntry(id);
        if (!entry) continue;
        if (!entry->mDefinition) {
            const PropertyDefinition* inherited = FindDefinition(id);
            PropertyDefinition* copy = inherited ? inherited->Clone() : nullptr;
            // What the instance showed stays: label, tag, limits and items are kept too.
            if (copy) {
                copy->mUserTag = inherited->mUserTag;
                if (inherited->GetLabel()[0]) copy->SetLabel(inherited->GetLabel());
                const int code = inherited->GetTypeCode();
                for (const bool maximum : {false, true}) {
                    if (!inherited->HasLimit(maximum)) continue;
                    void* limit = KFbxDataType::NewValueBuffer(code);
                    if (limit && inherited->GetLimit(maximum, limit, code))
                        copy->SetLimit(maximum, limit, code);
                    KFbxDataType::DeleteValueBuffer(code, limit);
                }
                for (int i = 0; i < inherited->GetEnumCount(); ++i)
                    copy->AddEnumValue(inherited->GetEnumValue(i));
            }
            entry = instance->LocalFind(id);
            Assign(entry->mDefinition, copy);
            instance->mOwnDefinitions = true;
            instance->InvalidateNameIndex();
        }
        if (!entry->mValue) Assign(entry->mValue, CopyValue(FindValue(id)));
        entry->mFlags = NEW_PROPERTY_FLAGS | flags;
    }
    mFirstInstance = instance->mNextSibling;
    if (mFirstInstance)
        mFirstInstance->mPrevSibling = nullptr;
    else
        mLastInstance = nullptr;
    instance->mParent = nullptr;
    instance->mPrevSibling = instance->mNextSibling = nullptr;
}

bool PropertyPage::IsInstanceOf(const PropertyPage* other) const {
    for (const PropertyPage* page = this; page; page = page->mParent)
        if (page == other) return true;
    return false;
}

int PropertyPage::GetInstanceCount() const {
    int count = 0;
    for (const PropertyPage* page = mFirstInstance; page; page = page->mNextSibling) ++count;
    return count;
}

void PropertyPage::Release(PageEntry& entry) {
    Unref(entry.mDefinition);
    Unref(entry.mValue);
    UnrefConnections(entry.mConnections);
    entry.mDefinition = nullptr;
    entry.mValue = nullptr;
    entry.mConnections = nullptr;
}

void PropertyPage::UnrefConnections(PropertyConnections* record) {
    if (!record || --record->mRefs != 0) return;
    PropertyPage* page = record->mPage;
    if (page && record == page->RootConnectionsRoom()) {
        record->~PropertyConnections();
        page->mRootConnectionsMade = false;
        return;
    }
    KFbxDelete(record);
}

PageEntry* PropertyPage::LocalFind(int id) {
    // A class page holds a run of consecutive ids, and so does an object's page once every
    // property of its class was written: the slots at the id's offsets from the first and
    // from the last are tried before the search.
    if (mEntries.empty() || id < mEntries.front().mId || id > mEntries.back().mId)
        return mShared ? FindShared(id) : nullptr;
    const size_t offset = size_t(id) - size_t(mEntries.front().mId);
    if (offset < mEntries.size() && mEntries[offset].mId == id) return &mEntries[offset].mEntry;
    const size_t fromEnd = size_t(mEntries.back().mId) - size_t(id);
    if (fromEnd < mEntries.size()) {
        Slot& slot = mEntries[mEntries.size() - 1 - fromEnd];
        if (slot.mId == id) return &slot.mEntry;
    }
    const auto at = std::lower_bound(mEntries.begin(), mEntries.end(), id,
                                     [](const Slot& slot, int key) { return slot.mId < key; });
    if (at != mEntries.end() && at->mId == id) return &at->mEntry;
    return mShared ? FindShared(id) : nullptr;
}

PageEntry* PropertyPage::FindShared(int id) const {
    SlotList& slots = mShared->mSlots;
    // The image holds the run of ids of the class's properties.
    if (slots.empty() || id < slots.front().mId || id > slots.back().mId) return nullptr;
    const size_t offset = size_t(id) - size_t(slots.front().mId);
    if (offset < slots.size() && slots[offset].mId == id) return &slots[offset].mEntry;
    const auto at = std::lower_bound(slots.begin(), slots.end(), id,
                                     [](const Slot& slot, int key) { return slot.mId < key; });
    return (at != slots.end() && at->mId == id) ? &at->mEntry : nullptr;
}

PageEntry* PropertyPage::WritableFind(int id) {
    PageEntry* entry = LocalFind(id);
    if (!entry || !mShared || entry < &mShared->mSlots.front().mEntry ||
        entry > &mShared->mSlots.back().mEntry)
        return entry;
    const PageEntry shared = *entry;
    entry = PlaceLocal(id, shared);
    Ref(entry->mValue);
    return entry;
}

void PropertyPage::Unshare() {
    if (!mShared) return;
    SlotList merged;
    merged.reserve(mEntries.size() + mShared->mSlots.size());
    auto own = mEntries.begin();
    for (const Slot& slot : mShared->mSlots) {
        for (; own != mEntries.end() && own->mId <= slot.mId; ++own) merged.push_back(*own);
        if (!merged.empty() && merged.back().mId == slot.mId) continue;
        merged.push_back(slot);
        Ref(merged.back().mEntry.mValue);
    }
    merged.append(own, mEntries.end());
    mEntries = std::move(merged);
    ReleaseImage(mShared);
    mShared = nullptr;
}

static_assert(std::is_trivially_copyable_v<PageEntry>);

PropertyPage::SlotList& PropertyPage::SlotList::operator=(SlotList&& other) noexcept {
    if (this == &other) return *this;
    if (mData != Inline()) KFbxFree(mData);
    Take(other);
    return *this;
}

void PropertyPage::SlotList::Take(SlotList& other) noexcept {
    if (other.mData == other.Inline()) {
        mData = Inline();
        mCapacity = INLINE;
        std::memcpy(static_cast<void*>(mData), other.mData, other.mSize * sizeof(Slot));
    } else {
        mData = other.mData;
        mCapacity = other.mCapacity;
    }
    mSize = other.mSize;
    other.mData = other.Inline();
    other.mCapacity = INLINE;
    other.mSize = 0;
}

void PropertyPage::SlotList::Grow(size_t count) {
    Slot* block = static_cast<Slot*>(KFbxMalloc(count * sizeof(Slot)));
    if (!block) throw std::bad_alloc();
    std::memcpy(static_cast<void*>(block), mData, mSize * sizeof(Slot));
    if (mData != Inline()) KFbxFree(mData);
    mData = block;
    mCapacity = count;
}

void PropertyPage::SlotList::reserve(size_t count) {
    if (count > mCapacity) Grow(count);
}

void PropertyPage::SlotList::push_back(const Slot& slot) {
    // The slot may lie in this list: it is copied before the room moves.
    const Slot copy = slot;
    if (mSize == mCapacity) Grow(mCapacity * 2);
    new (mData + mSize) Slot(copy);
    ++mSize;
}

PropertyPage::Slot* PropertyPage::SlotList::insert(Slot* at, const Slot& slot) {
    const size_t index = size_t(at - mData);
    const Slot copy = slot;
    if (mSize == mCapacity) Grow(mCapacity * 2);
    std::memmove(static_cast<void*>(mData + index + 1), mData + index,
                 (mSize - index) * sizeof(Slot));
    new (mData + index) Slot(copy);
    ++mSize;
    return mData + index;
}

void PropertyPage::SlotList::append(const Slot* first, const Slot* last) {
    const size_t count = size_t(last - first);
    if (mSize + count > mCapacity) Grow(std::max(mSize + count, mCapacity * 2));
    std::memcpy(static_cast<void*>(mData + mSize), first, count * sizeof(Slot));
    mSize += count;
}

PropertyPage::Slot* PropertyPage::SlotList::erase(Slot* first, Slot* last) {
    std::memmove(static_cast<void*>(first), last, size_t(end() - last) * sizeof(Slot));
    mSize -= size_t(last - first);
    return first;
}

int PropertyPage::GetLocalEntryCount() const {
    int count = int(mEntries.size());
    if (!mShared) return count;
    auto own = mEntries.begin();
    for (const Slot& slot : mShared->mSlots) {
        while (own != mEntries.end() && own->mId < slot.mId) ++own;
        if (own == mEntries.end() || own->mId != slot.mId) ++count;
    }
    return count;
}

PageEntry* PropertyPage::InsertLocal(int id, const PageEntry& entry) {
    ++mEdits;
    return PlaceLocal(id, entry);
}

PageEntry* PropertyPage::PlaceLocal(int id, const PageEntry& entry) {
    if (entry.mDefinition) mOwnDefinitions = true;
    // Properties are made and first written mostly in id order: an append needs no search.
    if (mEntries.empty() || mEntries.back().mId < id) {
        mEntries.push_back(Slot{id, entry});
        return &mEntries.back().mEntry;
    }
    const auto at = std::lower_bound(mEntries.begin(), mEntries.end(), id,
                                     [](const Slot& slot, int key) { return slot.mId < key; });
    return &mEntries.insert(at, Slot{id, entry})->mEntry;
}

void PropertyPage::EraseLocal(int id) {
    NoteEdit();
    // Dropping the page's own entry must not bring the shared one back to view.
    if (mShared && FindShared(id)) Unshare();
    const auto at = std::lower_bound(mEntries.begin(), mEntries.end(), id,
                                     [](const Slot& slot, int key) { return slot.mId < key; });
    if (at == mEntries.end() || at->mId != id) return;
    PageEntry entry = at->mEntry;
    mEntries.erase(at);
    if (entry.mDefinition) InvalidateNameIndex();
    if (mBatch > 0 && mNameCacheBuilt)
        std::erase_if(mNameCache, [id](const CacheEntry& cached) { return cached.mId == id; });
    Release(entry);  // after the erase: releasing connections may reach this page again
}

PageEntry* PropertyPage::FindEntry(int id, PropertyPage** holder) {
    for (PropertyPage* page = this; page; page = page->mParent) {
        if (PageEntry* entry = page->LocalFind(id)) {
            if (holder) *holder = page;
            return entry;
        }
    }
    return nullptr;
}

template <typename T>
T* PropertyPage::FindComponent(int id, T* PageEntry::*component, PropertyPage** holder) {
    for (PropertyPage* page = this; page; page = page->mParent) {
        PageEntry* entry = page->LocalFind(id);
        if (entry && entry->*component) {
            if (holder) *holder = page;
            return entry->*component;
        }
    }
    return nullptr;
}

PropertyDefinition* PropertyPage::FindDefinition(int id, PropertyPage** holder) {
    // Only a page that holds definitions of its own is searched: an object's page under its
    // class page (whose shared reset image holds none either) is passed over at once, where a
    // name or type asked for of most properties missed its entries every time.
    for (PropertyPage* page = this; page; page = page->mParent) {
        if (!page->mOwnDefinitions) continue;
        PageEntry* entry = page->LocalFind(id);
        if (entry && entry->mDefinition) {
            if (holder) *holder = page;
            return entry->mDefinition;
        }
    }
    return nullptr;
}

PropertyValue* PropertyPage::FindValue(int id, PropertyPage** holder) {
    return FindComponent(id, &PageEntry::mValue, holder);
}

PropertyConnections* PropertyPage::FindConnections(int id, PropertyPage** holder) {
    return FindComponent(id, &PageEntry::mConnections, holder);
}

void PropertyPage::ReserveForInherited() {
    size_t inherited = 0;
    for (const PropertyPage* page = mParent; page; page = page->mParent)
        inherited = std::max(inherited, page->mEntries.size());
    mEntries.reserve(std::max(mEntries.size(), inherited));
}

uint32_t PropertyPage::FindFlagWord(int id) {
    const PageEntry* entry = FindEntry(id);
    return entry ? entry->mFlags : 0;
}

PageEntry* PropertyPage::GetLocalEntry(int id, bool remove) {
    if (remove) {
        EraseLocal(id);
        return nullptr;
    }
    if (PageEntry* own = WritableFind(id)) return own;
    const PageEntry* inherited = mParent ? mParent->FindEntry(id) : nullptr;
    if (!inherited) return nullptr;
    PageEntry entry;
    entry.mParentId = inherited->mParentId;
    return InsertLocal(id, entry);
}

PropertyConnections* PropertyPage::GetLocalConnections(int id) {
    PageEntry* entry = GetLocalEntry(id);
    if (!entry) return nullptr;
    if (!entry->mConnections) {
        ++mEdits;
        PropertyConnections* made = nullptr;
        if (id == 0 && !mRootConnectionsMade) {
            made = new (RootConnectionsRoom()) PropertyConnections(this, id);
            mRootConnectionsMade = true;
        } else {
            made = KFbxNew<PropertyConnections>(this, id);
        }
        entry->mConnections = Ref(made);
    }
    return entry->mConnections;
}

namespace {

// A short list that keeps up to four items in place and moves to the heap beyond.
template <typename T> class SmallList {
public:
    void push_back(const T& item) {
        if (mMore.empty() && mCount < 4) {
            mFixed[mCount++] = item;
            return;
        }
        if (mMore.empty()) mMore.assign(mFixed, mFixed + mCount);
        mMore.push_back(item);
        ++mCount;
    }
    T* begin() { return mMore.empty() ? mFixed : mMore.data(); }
    T* end() { return begin() + mCount; }

private:
    T mFixed[4];
    std::vector<T> mMore;
    int mCount = 0;
};

}  // namespace

// Walks the ids of a page and its parents that lie above a start id, in ascending order, with
// the nearest entry and the nearest definition of each: one pass over the pages' sorted
// entries, side by side. The pages must not change during the walk.
class PropertyPage::IdWalk {
public:
    IdWalk(PropertyPage* page, int after) {
        // A page's own entries come before the shared ones, which they override.
        for (PropertyPage* p = page; p; p = p->mParent) {
            mLanes.push_back(Lane{&p->mEntries, FirstAbove(p->mEntries, after)});
            if (p->mShared)
                mLanes.push_back(Lane{&p->mShared->mSlots, FirstAbove(p->mShared->mSlots, after)});
        }
    }
    bool Next() {
        int best = -1;
        for (const Lane& lane : mLanes)
            if (lane.mAt < lane.mSlots->size()) {
                const int id = (*lane.mSlots)[lane.mAt].mId;
                if (best == -1 || id < best) best = id;
            }
        if (best == -1) return false;
        mId = best;
        mEntry = nullptr;
        mDefinition = nullptr;
        for (Lane& lane : mLanes) {
            if (lane.mAt >= lane.mSlots->size() || (*lane.mSlots)[lane.mAt].mId != best) continue;
            PageEntry& entry = (*lane.mSlots)[lane.mAt++].mEntry;
            if (!mEntry) mEntry = &entry;
            if (!mDefinition) mDefinition = entry.mDefinition;
        }
        return true;
    }

    int mId = -1;
    PageEntry* mEntry = nullptr;
    PropertyDefinition* mDefinition = nullptr;

private:
    struct Lane {
        SlotList* mSlots;
        size_t mAt;
    };

    // The position of the first id above after. Pages mostly hold runs of consecutive ids
    // (a class page, an object's page once its class's properties were written): the
    // position at the id's offset from the first is tried before the search.
    static size_t FirstAbove(const SlotList& slots, int after) {
        if (slots.empty() || after < slots.front().mId) return 0;
        const size_t guess = size_t(after) - size_t(slots.front().mId) + 1;
        if (guess < slots.size() && slots[guess - 1].mId == after && slots[guess].mId > after)
            return guess;
        if (guess == slots.size() && slots.back().mId == after) return guess;
        const auto at = std::upper_bound(slots.begin(), slots.end(), after,
                                         [](int key, const Slot& slot) { return key < slot.mId; });
        return size_t(at - slots.begin());
    }

    // Chains are short (an object's page, its class's page): no allocation below four.
    SmallList<Lane> mLanes;
};

int PropertyPage::NextId(int id) {
    IdWalk walk(this, id < 0 ? 0 : id);
    return walk.Next() ? walk.mId : -1;
}

int PropertyPage::GetIdEnd() {
    int end = 0;
    for (PropertyPage* page = this; page; page = page->mParent) {
        if (!page->mEntries.empty()) end = std::max(end, page->mEntries.back().mId + 1);
        if (page->mShared && !page->mShared->mSlots.empty())
            end = std::max(end, page->mShared->mSlots.back().mId + 1);
    }
    return end;
}

int PropertyPage::GetParentId(int id) {
    const PageEntry* entry = FindEntry(id);
    return entry ? entry->mParentId : -1;
}

int PropertyPage::GetFirstChild(int id) {
    if (id < 0) return -1;
    for (IdWalk walk(this, id); walk.Next();)
        if (walk.mEntry->mParentId == id) return walk.mId;
    return -1;
}

int PropertyPage::GetNextSibling(int id) {
    const PageEntry* own = FindEntry(id);
    if (!own || own->mParentId == -1) return -1;
    const int parent = own->mParentId;
    // Siblings are mostly made one after another: the id above is tried before the walk,
    // which would find the same when it is the one wanted.
    if (id < INT_MAX)
        if (const PageEntry* next = FindEntry(id + 1); next && next->mParentId == parent)
            return id + 1;
    for (IdWalk walk(this, id); walk.Next();)
        if (walk.mEntry->mParentId == parent) return walk.mId;
    return -1;
}

bool PropertyPage::IsDescendantOf(int id, int ancestor) {
    if (ancestor <= 0) return true;
    for (int parent = GetParentId(id); parent != -1; parent = GetParentId(parent)) {
        if (parent == ancestor) return true;
        if (parent < ancestor) return false;  // parents are older than their children
    }
    return false;
}

int PropertyPage::GetFirstDescendant(int id) {
    if (id < 0) return -1;
    for (IdWalk walk(this, id); walk.Next();)
        if (walk.mEntry->mParentId != -1 && IsDescendantOf(walk.mId, id)) return walk.mId;
    return -1;
}

int PropertyPage::GetNextDescendant(int ancestor, int current) {
    if (ancestor < 0 || current < 0) return -1;
    for (IdWalk walk(this, current); walk.Next();)
        if (IsDescendantOf(walk.mId, ancestor)) return walk.mId;
    return -1;
}

void PropertyPage::CacheName(int parentId, const PropertyDefinition* definition, int id) {
    if (!definition) return;
    const CacheEntry entry{parentId, definition->GetName(), id};
    const auto at = std::lower_bound(mNameCache.begin(), mNameCache.end(), entry);
    if (at != mNameCache.end() && !(entry < *at)) return;
    mNameCache.insert(at, entry);
}

int PropertyPage::FindCached(int parentId, const char* name) const {
    const CacheEntry key{parentId, name, -1};
    const auto at = std::lower_bound(mNameCache.begin(), mNameCache.end(), key);
    return (at != mNameCache.end() && !(key < *at)) ? at->mId : -1;
}

int PropertyPage::AddProperty(int parentId, PropertyDefinition* definition, PropertyValue* value,
                              PropertyConnections* connections, bool expand) {
    NoteEdit();
    if (!mCounter) {
        Unref(Ref(definition));
        Unref(Ref(value));
        return -1;
    }
    const int id = mCounter->mNext++;
    PageEntry entry;
    entry.mDefinition = Ref(definition);
    entry.mValue = Ref(value);
    entry.mConnections = Ref(connections);
    entry.mParentId = parentId;
    entry.mFlags = NEW_PROPERTY_FLAGS;
    InsertLocal(id, entry);
    if (mBatch > 0 && mNameCacheBuilt) CacheName(parentId, definition, id);
    // Ids grow: an id already indexed under the key stays first.
    if (mNameIndexValid && definition && definition->GetInternedName())
        mNameIndex.Add(NameKey{parentId, definition->GetInternedName()}, id);

    PropertyPage* type = definition ? definition->mDataType : nullptr;
    if (expand && type && type != this && !type->HoldsOnlyRoots()) {
        for (int child = type->GetFirstChild(0); child != -1; child = type->GetNextSibling(child)) {
            const PropertyDefinition* childDefinition = type->FindDefinition(child);
            const int added = AddProperty(id, childDefinition ? childDefinition->Clone() : nullptr,
                                          CopyValue(type->FindValue(child)), nullptr, true);
            if (added >= 0 && type->FindConnections(child)) GetLocalConnections(added);
        }
    }
    return id;
}

bool PropertyPage::HoldsOnlyRoots() const {
    for (const PropertyPage* page = this; page; page = page->mParent) {
        if (page->mShared) return false;
        for (const Slot& slot : page->mEntries)
            if (slot.mId != 0) return false;
    }
    return true;
}

int PropertyPage::AddTypedProperty(int parentId, const char* name, PropertyPage* dataType) {
    PropertyDefinition* definition = nullptr;
    PropertyValue* value = nullptr;
    if (!NewPair(name, dataType, definition, value)) return -1;
    return AddProperty(parentId, definition, value, nullptr, true);
}

int PropertyPage::FindRecalled(int parentId, const char* name) {
    std::vector<Recalled>& table = mParent->mRecalled;
    if (table.empty())
        table.assign(size_t(1) << RecallBits(mParent->mEntries.size()),
                     Recalled{nullptr, nullptr, nullptr, 0, -1});
    Recalled* set = &table[RecallSet(parentId, name, table.size())];
    for (size_t way = 0; way < RECALL_WAYS; ++way) {
        const Recalled& slot = set[way];
        if (slot.mName != name || slot.mParent != parentId) continue;
        // The text at the address may have changed since: the name is compared again. Ids
        // grow and a name never changes, so the first property of the name stays the first
        // until a definition of the root page goes, which forgets every answer. One walk
        // finds the nearest entry and the nearest definition; while that is the definition
        // answered then (only a definition of the root page can be, and none of those goes
        // without the answers), its name is the text kept with the answer.
        const int id = slot.mId;
        const PageEntry* entry = nullptr;
        const PropertyDefinition* definition = nullptr;
        for (PropertyPage* page = this; page && !definition; page = page->mParent) {
            const PageEntry* own = page->LocalFind(id);
            if (!own) continue;
            if (!entry) entry = own;
            definition = own->mDefinition;
        }
        if (entry && entry->mParentId == parentId && definition && definition == slot.mDefinition &&
            SameText(slot.mText, name))
            return id;
        break;
    }
    const int found = FindByName(parentId, name, nullptr, true);
    // The table is looked up again: the walk may have had it forgotten. The new answer takes
    // the first slot of the set (its own old slot, or the last one, is given up).
    const PropertyDefinition* definition = found != -1 ? FindDefinition(found) : nullptr;
    if (definition && !table.empty()) {
        set = &table[RecallSet(parentId, name, table.size())];
        size_t last = RECALL_WAYS - 1;
        for (size_t way = 0; way < last; ++way)
            if (set[way].mName == name && set[way].mParent == parentId) last = way;
        for (size_t way = last; way > 0; --way) set[way] = set[way - 1];
        set[0] = {name, definition->GetName(), definition, parentId, found};
    }
    return found;
}

bool PropertyPage::HoldsOnlyRootConnections() const {
    if (mShared) return false;
    if (mEntries.empty()) return true;
    const Slot& root = mEntries.front();
    return mEntries.size() == 1 && root.mId == 0 && !root.mEntry.mDefinition &&
           !root.mEntry.mValue && root.mEntry.mFlags == 0;
}

PropertyPage::ResetImage* PropertyPage::KeptImage(const void* key) const {
    if (!mKeeps) return nullptr;
    for (const KeyedImage& kept : mKeeps->mResetImages)
        if (kept.mKey == key) return kept.mImage;
    return nullptr;
}

void PropertyPage::DropResetImage(const void* key) {
    if (!mKeeps) return;
    std::vector<KeyedImage>& images = mKeeps->mResetImages;
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].mKey != key) continue;
        ResetImage* image = images[i].mImage;
        images.erase(images.begin() + std::ptrdiff_t(i));
        ReleaseImage(image);
        return;
    }
}

void PropertyPage::ReleaseImage(ResetImage* image) {
    if (!image || --image->mRefs > 0) return;
    for (Slot& slot : image->mSlots) Release(slot.mEntry);
    KFbxDelete(image);
}

void PropertyPage::DropResetImages() {
    while (mKeeps && !mKeeps->mResetImages.empty())
        DropResetImage(mKeeps->mResetImages.back().mKey);
}

void PropertyPage::KeepResetImage(uint64_t rootEdits, uint64_t editsBefore, int changes,
                                  const void* key) {
    PropertyPage* root = mParent;
    if (!root || root->mParent || mParentDefinitionChanges != root->mDefinitionChanges ||
        root->GetEditCount() != rootEdits)
        return;
    const ResetImage* kept = root->KeptImage(key);
    if (kept && kept->mRootEdits == rootEdits &&
        kept->mRootDefinitionChanges == root->mDefinitionChanges)
        return;
    if (!root->mKeeps) root->mKeeps = KFbxNew<Keeps>();
    if (!root->mKeeps) return;
    Unshare();
    SlotList slots;
    slots.reserve(mEntries.size());
    for (const Slot& slot : mEntries) {
        if (slot.mId == 0) continue;
        if (slot.mEntry.mDefinition || slot.mEntry.mConnections) return;
        slots.push_back(slot);
    }
    ResetImage* image = KFbxNew<ResetImage>();
    if (!image) return;
    root->DropResetImage(key);
    for (Slot& slot : slots) Ref(slot.mEntry.mValue);
    image->mSlots = std::move(slots);
    image->mRootEdits = rootEdits;
    image->mRootDefinitionChanges = root->mDefinitionChanges;
    image->mEdits = GetEditCount() - editsBefore;
    image->mChanges = changes;
    root->mKeeps->mResetImages.push_back(KeyedImage{key, image});
}

int PropertyPage::TakeResetImage(const void* key) {
    PropertyPage* root = mParent;
    ResetImage* kept = root ? root->KeptImage(key) : nullptr;
    if (!kept || root->mParent || mParentDefinitionChanges != root->mDefinitionChanges ||
        !HoldsOnlyRootConnections())
        return -1;
    const ResetImage& image = *kept;
    if (image.mRootDefinitionChanges != root->mDefinitionChanges ||
        root->GetEditCount() != image.mRootEdits) {
        root->DropResetImage(key);
        return -1;
    }
    NoteModelChange();
    // The kept slots are read where they are, not copied.
    mShared = kept;
    ++mShared->mRefs;
    mEdits += image.mEdits;
    return image.mChanges;
}

const int* PropertyPage::FindTableIds(const void* table, size_t rows) const {
    if (!mKeeps) return nullptr;
    for (const TableIds& kept : mKeeps->mTableIds)
        if (kept.mTable == table && kept.mIds.size() == rows) return kept.mIds.data();
    return nullptr;
}

void PropertyPage::KeepTableIds(const void* table, const int* ids, size_t rows) {
    if (mParent || FindTableIds(table, rows)) return;
    if (!mKeeps) mKeeps = KFbxNew<Keeps>();
    if (mKeeps) mKeeps->mTableIds.push_back(TableIds{table, std::vector<int>(ids, ids + rows)});
}

int PropertyPage::Find(int parentId, const char* name, PropertyPage* dataType, bool exact) {
    if (!name) return -1;
    if (exact && !dataType && !mOwnDefinitions && mParent && !mParent->mParent)
        return FindRecalled(parentId, name);
    return FindByName(parentId, name, dataType, exact);
}

int PropertyPage::FindByName(int parentId, const char* name, PropertyPage* dataType, bool exact) {
    // A cache opened for exact names alone leaves the other look-ups to the walk below. An
    // exact look-up of a pooled name is answered by the name indexes, batch or not: sorting
    // every name of the page for a batch of a few look-ups cost more than the batch saved.
    const bool pooled = NamePoolExists();
    if (mBatch > 0 && (exact || !mExactCache) && !(exact && pooled)) {
        EnsureNameCache();
        const int cached = FindCached(parentId, name);
        if (cached == -1) return -1;
        const PropertyDefinition* definition = FindDefinition(cached);
        if (!dataType || (definition && definition->mDataType == dataType)) return cached;
    }
    // Every pooled definition name is interned: a text the pool does not hold names nothing.
    // A case-blind look-up is the least of the first ids of the pooled names that equal the
    // text but for case, each from the name indexes, unless an index cannot tell.
    if (!exact && pooled && name[0]) {
        const std::vector<const KString*>* names = FindInternedNamesNoCase(name);
        if (!names) return -1;
        int first = -1;
        bool decided = true;
        for (const KString* candidate : *names) {
            int found = -1;
            decided = FindByIndex(parentId, candidate, dataType, found);
            if (!decided) break;
            if (found != -1 && (first == -1 || found < first)) first = found;
        }
        if (decided) return first;
    }
    const KString* interned = pooled ? FindInternedName(name) : nullptr;
    if (exact && pooled) {
        if (!interned) return -1;
        int found = -1;
        if (FindByIndex(parentId, interned, dataType, found)) return found;
    }
    for (IdWalk walk(this, parentId); walk.Next();) {
        if (walk.mEntry->mParentId != parentId) continue;
        const PropertyDefinition* definition = walk.mDefinition;
        if (!definition) continue;
        if (dataType && definition->mDataType != dataType) continue;
        const bool match = exact ? (interned ? definition->GetInternedName() == interned
                                             : std::strcmp(definition->GetName(), name) == 0)
                                 : EqualNoCase(definition->GetName(), name);
        if (match) return walk.mId;
    }
    return -1;
}

int PropertyPage::FindIndexed(const NameKey& key) {
    // A page that never held a definition (an object's page under its class page) indexes
    // nothing: no index is built for it.
    if (!mOwnDefinitions) return -1;
    if (!mNameIndexValid) {
        mNameIndex.Clear();
        for (const Slot& slot : mEntries) {
            const PropertyDefinition* definition = slot.mEntry.mDefinition;
            if (definition && definition->GetInternedName())
                mNameIndex.Add(NameKey{slot.mEntry.mParentId, definition->GetInternedName()},
                               slot.mId);
        }
        mNameIndexValid = true;
    }
    return mNameIndex.Find(key);
}

void PropertyPage::NameIndex::Clear() {
    for (uint32_t i = 0; mCount && i < mCapacity; ++i) mSlots[i].mKey.mName = nullptr;
    mCount = 0;
}

void PropertyPage::NameIndex::Add(const NameKey& key, int id) {
    if ((size_t(mCount) + 1) * 4 > size_t(mCapacity) * 3) Grow();
    for (size_t i = Home(key);; i = (i + 1) & (mCapacity - 1)) {
        Slot& slot = mSlots[i];
        if (!slot.mKey.mName) {
            slot = Slot{key, id};
            ++mCount;
            return;
        }
        if (slot.mKey == key) return;
    }
}

int PropertyPage::NameIndex::Find(const NameKey& key) const {
    if (mCount == 0) return -1;
    for (size_t i = Home(key); mSlots[i].mKey.mName; i = (i + 1) & (mCapacity - 1))
        if (mSlots[i].mKey == key) return mSlots[i].mId;
    return -1;
}

// Twice the room; each key keeps the id it holds.
void PropertyPage::NameIndex::Grow() {
    const uint32_t capacity = mCapacity ? mCapacity * 2 : 16;
    Slot* slots = static_cast<Slot*>(KFbxMalloc(size_t(capacity) * sizeof(Slot)));
    if (!slots) throw std::bad_alloc();
    for (uint32_t i = 0; i < capacity; ++i) slots[i].mKey.mName = nullptr;
    Slot* old = mSlots;
    const uint32_t oldCapacity = mCapacity;
    mSlots = slots;
    mCapacity = capacity;
    mCount = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i].mKey.mName) Add(old[i].mKey, old[i].mId);
    KFbxFree(old);
}

// Each page of the chain answers the first of its own ids under the key. The answer is the
// least of them whose nearest entry and definition still carry the key; a candidate hidden by
// a nearer definition of another name may hide a later id of the same page, so the walk
// decides then.
bool PropertyPage::FindByIndex(int parentId, const KString* name, PropertyPage* dataType,
                               int& found) {
    const NameKey key{parentId, name};
    found = -1;
    for (PropertyPage* page = this; page; page = page->mParent) {
        const int candidate = page->FindIndexed(key);
        if (candidate == -1 || (found != -1 && candidate >= found)) continue;
        const PageEntry* entry = nullptr;
        const PropertyDefinition* definition = nullptr;
        for (PropertyPage* near = this; near && !definition; near = near->mParent) {
            const PageEntry* own = near->LocalFind(candidate);
            if (!own) continue;
            if (!entry) entry = own;
            definition = own->mDefinition;
        }
        if (!entry || entry->mParentId != parentId || !definition ||
            definition->GetInternedName() != name)
            return false;
        found = candidate;
    }
    if (found == -1 || !dataType) return true;
    // Another property of the name may have the type: the walk finds the first that has.
    return FindDefinition(found)->mDataType == dataType;
}

int PropertyPage::FindHierarchical(int parentId, const char* path, const char* separators,
                                   PropertyPage* dataType, bool exact) {
    if (!path) return -1;
    const size_t first = separators ? std::strcspn(path, separators) : std::strlen(path);
    if (!separators || path[first] == '\0') return Find(parentId, path, dataType, exact);
    const KString part(path, first);
    const int found = Find(parentId, part.GetBuffer(), nullptr, exact);
    if (found == -1) return -1;
    return FindHierarchical(found, path + first + 1, separators, dataType, exact);
}

void PropertyPage::BuildNameCache(bool exactOnly) {
    if (mBatch != 0) return;
    mExactCache = exactOnly;
    mNameCacheBuilt = false;
    mBatch = 1;
}

void PropertyPage::EnsureNameCache() {
    if (mNameCacheBuilt) return;
    mNameCacheBuilt = true;
    mNameCache.clear();
    for (IdWalk walk(this, -1); walk.Next();)
        if (walk.mDefinition)
            mNameCache.push_back(
                CacheEntry{walk.mEntry->mParentId, walk.mDefinition->GetName(), walk.mId});
    // Ids ascend in the walk, so the stable sort keeps the first id of a repeated key first.
    std::stable_sort(mNameCache.begin(), mNameCache.end());
    mNameCache.erase(
        std::unique(mNameCache.begin(), mNameCache.end(),
                    [](const CacheEntry& a, const CacheEntry& b) { return !(a < b) && !(b < a); }),
        mNameCache.end());
}

void PropertyPage::ClearNameCache() {
    if (mBatch <= 0) return;
    if (--mBatch == 0) {
        mNameCache = std::vector<CacheEntry>();
        mNameCacheBuilt = false;
    }
}

void PropertyPage::RevertDefinition(int id) {
    NoteEdit();
    PageEntry* own = WritableFind(id);
    if (!own || !own->mDefinition || !mParent || !mParent->FindDefinition(id)) return;
    Assign(own->mDefinition, static_cast<PropertyDefinition*>(nullptr));
    InvalidateNameIndex();
    if (own->IsEmpty()) EraseLocal(id);
}

void PropertyPage::RevertValue(int id) {
    NoteEdit();
    PageEntry* own = WritableFind(id);
    if (!own || !own->mValue || !mParent || !mParent->FindValue(id)) return;
    Assign(own->mValue, static_cast<PropertyValue*>(nullptr));
    if (own->IsEmpty()) EraseLocal(id);
}

void PropertyPage::RevertFlags(int id) {
    NoteEdit();
    PageEntry* own = WritableFind(id);
    if (!own || !own->mFlags || !mParent || !mParent->FindEntry(id)) return;
    own->mFlags = 0;
    if (own->IsEmpty()) EraseLocal(id);
}

bool PropertyPage::ReadValue(int id, void* out, int code) {
    const PropertyValue* value = FindValue(id);
    if (!value || !value->mBuffer || !out) return false;
    // A number read as a number, the most frequent read, is a plain copy.
    if (code == eFbxNumber && value->mCode == eFbxNumber) {
        std::memcpy(out, value->mBuffer, sizeof(double));
        return true;
    }
    return KFbxConvertValue(out, code, value->mBuffer, value->mCode);
}

bool PropertyPage::WriteValue(int id, const void* value, int code, bool checkEqual) {
    // Every write counts for the page; the model's count, a shared atomic, moves only once the
    // page is about to change (a write that leaves everything as it was moves nothing that
    // could be computed from it).
    ++mEdits;
    if (!value) return false;
    // A value read from a shared image is never written in place.
    if (mShared) WritableFind(id);
    PropertyPage* holder = nullptr;
    PropertyValue* nearest = FindValue(id, &holder);
    if (!nearest) return false;
    if (checkEqual) {
        if (holder != this) {
            if (EqualsStored(nearest, value, code)) return false;
        } else if (mParent) {
            if (EqualsStored(mParent->FindValue(id), value, code)) {
                RevertValue(id);
                return true;
            }
        }
    }
    if (!nearest->mBuffer) return false;
    // The value already seen is not copied: an inherited record is shared (counted, so that
    // whichever page writes it next makes its own copy first), one of this page's own stays.
    if (IdenticalToStored(nearest, value, code)) {
        if (holder == this || (mFoldingIntoParent && holder == mParent)) return true;
        NoteModelChange();
        PageEntry* entry = GetLocalEntry(id);
        if (!entry) return false;
        Assign(entry->mValue, nearest);
        return true;
    }
    NoteModelChange();
    // A refused conversion leaves the destination as it was,
    // so a value of this page's own is written in place.
    if (holder == this && nearest->mRefs == 1)
        return KFbxConvertValue(nearest->mBuffer, nearest->mCode, value, code);
    // Copy on write: the page's own copy of what it saw, then the new value over it; a copy
    // that the conversion refuses is dropped again.
    PropertyValue* own = CopyValue(nearest);
    if (!own || !own->mBuffer || !KFbxConvertValue(own->mBuffer, own->mCode, value, code)) {
        Unref(Ref(own));
        return false;
    }
    PageEntry* entry = GetLocalEntry(id);
    if (!entry) {
        Unref(Ref(own));
        return false;
    }
    Assign(entry->mValue, own);
    return true;
}

PropertyPage* PropertyPage::FindValueHolder(int id) {
    PropertyPage* holder = nullptr;
    return FindValue(id, &holder) ? holder : nullptr;
}

bool PropertyPage::IsValueInherited(int id, bool deep) {
    PropertyPage* holder = FindValueHolder(id);
    if (!holder) return true;
    if (holder == this) return false;
    if (!deep) return true;
    return !(holder->mParent && holder->mParent->FindValue(id));
}

uint32_t PropertyPage::GetFlags(int id) {
    const uint32_t word = FindFlagWord(id);
    if (!mParent) return word & 0xFFFFu;
    return (mParent->GetFlags(id) & ~(word >> 16)) | (word & 0xFFFFu);
}

bool PropertyPage::ModifyFlags(int id, uint32_t bits, bool value, bool checkInherited) {
    // As for a write: the model's count moves only when the page may change.
    ++mEdits;
    bits &= 0xFFFFu;
    if (!FindEntry(id)) return false;
    PageEntry* own = WritableFind(id);
    if (checkInherited) {
        if (own && own->mFlags != 0) {
            NoteModelChange();
            own->mFlags |= bits << 16;
            own->mFlags = value ? (own->mFlags | bits) : (own->mFlags & ~bits);
            if (mParent && mParent->FindEntry(id)) {
                const uint32_t parentFlags = mParent->GetFlags(id);
                if ((parentFlags & bits) == (own->mFlags & bits)) {
                    own->mFlags &= ~(bits << 16);
                    if (own->mFlags < 0x10000u) {
                        own->mFlags = 0;
                        if (own->IsEmpty()) EraseLocal(id);
                    }
                }
            }
            return true;
        }
        if ((GetFlags(id) & bits) == (value ? bits : 0u)) return true;
    }
    NoteModelChange();
    own = GetLocalEntry(id);
    if (!own) return false;
    own->mFlags |= bits << 16;
    own->mFlags = value ? (own->mFlags | bits) : (own->mFlags & ~bits);
    return true;
}

bool PropertyPage::IsFlagInherited(int id, uint32_t bits, bool checkAncestors) {
    bits &= 0xFFFFu;
    if (!checkAncestors) {
        const PageEntry* own = LocalFind(id);
        return !(own && ((own->mFlags >> 16) & bits));
    }
    PropertyPage* holder = nullptr;
    if (!FindEntry(id, &holder)) return true;
    bool met = false;
    for (PropertyPage* page = holder; page; page = page->mParent) {
        if (!((page->FindFlagWord(id) >> 16) & bits)) continue;
        if (page == this || met) return false;
        met = true;
    }
    return true;
}

bool PropertyPage::MoveOverridesToParent() {
    NoteEdit();
    if (!mParent) return false;
    Unshare();
    mParent->Unshare();
    mParent->NoteEdit();
    const int end = std::max(GetIdEnd(), mParent->GetIdEnd());
    std::vector<int> emptied;  // ascending
    for (int id = 0; id < end; ++id) {
        const PageEntry* nearest = FindEntry(id);
        if (!nearest) continue;
        const int parentId = nearest->mParentId;
        PropertyDefinition* definition = FindDefinition(id);
        PropertyValue* value = FindValue(id);
        const uint32_t flags = FindFlagWord(id);
        PageEntry* target = mParent->GetLocalEntry(id);
        if (!target) {
            PageEntry fresh;
            fresh.mParentId = parentId;
            target = mParent->InsertLocal(id, fresh);
        }
        Assign(target->mDefinition, definition);
        if (definition) mParent->mOwnDefinitions = true;
        mParent->InvalidateNameIndex();
        Assign(target->mValue, value);
        target->mFlags = flags;
        // The parent now holds the definition, the value and the flags: this page's own go
        // (as the reverts would drop them), and the entries left empty go in one pass below
        // rather than one erase each, which moved every later entry once per property.
        PageEntry* own = LocalFind(id);
        if (!own || (!own->mDefinition && !own->mValue && !own->mFlags)) continue;
        if (own->mDefinition) {
            Assign(own->mDefinition, static_cast<PropertyDefinition*>(nullptr));
            InvalidateNameIndex();
        }
        Assign(own->mValue, static_cast<PropertyValue*>(nullptr));
        own->mFlags = 0;
        if (own->IsEmpty()) emptied.push_back(id);
    }
    if (!emptied.empty()) {
        size_t next = 0;
        mEntries.erase_if([&emptied, &next](const Slot& slot) {
            while (next < emptied.size() && emptied[next] < slot.mId) ++next;
            return next < emptied.size() && emptied[next] == slot.mId;
        });
        if (mBatch > 0 && mNameCacheBuilt)
            std::erase_if(mNameCache, [&emptied](const CacheEntry& cached) {
                return std::binary_search(emptied.begin(), emptied.end(), cached.mId);
            });
    }
    // Every definition now lives in the parent: the page holds none of its own again, so its
    // exact look-ups may be recalled as those of any other instance are.
    mOwnDefinitions = std::any_of(mEntries.begin(), mEntries.end(),
                                  [](const Slot& slot) { return slot.mEntry.mDefinition; });
    return true;
}

bool PropertyPage::FoldOverridesIntoParent() {
    NoteEdit();
    if (!mParent) return false;
    Unshare();
    mParent->Unshare();
    NoteModelChange();
    // A parent that ends as it was (the page wrote the parent's own values and flags over
    // them) counts no edit: what was kept with its count still holds.
    bool changed = false;
    for (Slot& slot : mEntries) {
        PageEntry& own = slot.mEntry;
        PageEntry* target = mParent->LocalFind(slot.mId);
        const bool fresh = !target;
        if (fresh) {
            PageEntry entry;
            entry.mParentId = own.mParentId;
            target = mParent->InsertLocal(slot.mId, entry);
            changed = true;
        }
        if (own.mDefinition) {
            changed = changed || target->mDefinition != own.mDefinition;
            Assign(target->mDefinition, own.mDefinition);
            Assign(own.mDefinition, static_cast<PropertyDefinition*>(nullptr));
            mParent->mOwnDefinitions = true;
            mParent->InvalidateNameIndex();
            InvalidateNameIndex();
        }
        if (own.mValue) {
            changed = changed || target->mValue != own.mValue;
            Assign(target->mValue, own.mValue);
            Assign(own.mValue, static_cast<PropertyValue*>(nullptr));
        }
        const uint32_t overridden = own.mFlags >> 16;
        const uint32_t flags = fresh ? own.mFlags
                                     : (target->mFlags & ~overridden) |
                                           (own.mFlags & (overridden << 16)) |
                                           (own.mFlags & overridden);
        changed = changed || target->mFlags != flags;
        target->mFlags = flags;
        own.mFlags = 0;
    }
    if (changed) ++mParent->mEdits;
    std::vector<int> emptied;
    for (const Slot& slot : mEntries)
        if (slot.mEntry.IsEmpty()) emptied.push_back(slot.mId);
    mEntries.erase_if([](const Slot& slot) { return slot.mEntry.IsEmpty(); });
    if (!emptied.empty() && mBatch > 0 && mNameCacheBuilt)
        std::erase_if(mNameCache, [&emptied](const CacheEntry& cached) {
            return std::binary_search(emptied.begin(), emptied.end(), cached.mId);
        });
    mOwnDefinitions = false;
    return true;
}

uint64_t PropertyPage::GetEditCount() const {
    const uint64_t definitionEdits = gDefinitionEdits.load(std::memory_order_relaxed);
    if (mSumAtEdits != mEdits || mSumAtDefinitionEdits != definitionEdits) {
        uint64_t sum = 0;
        for (const Slot& slot : mEntries)
            if (slot.mEntry.mDefinition) sum += slot.mEntry.mDefinition->GetEditCount();
        mDefinitionEditSum = sum;
        mSumAtEdits = mEdits;
        mSumAtDefinitionEdits = definitionEdits;
    }
    return mEdits + mDefinitionEditSum;
}

int PropertyPage::NextIdWithConnections(int id) const {
    auto at = std::upper_bound(mEntries.begin(), mEntries.end(), id,
                               [](int key, const Slot& slot) { return key < slot.mId; });
    for (; at != mEntries.end(); ++at)
        if (at->mEntry.mConnections && at->mEntry.mParentId != -1) return at->mId;
    return -1;
}

bool PropertyPage::HasConnectedProperties() const {
    for (const Slot& slot : mEntries) {
        const PropertyConnections* connections = slot.mEntry.mConnections;
        if (connections &&
            (connections->mPoint.GetSrcCount() > 0 || connections->mPoint.GetDstCount() > 0))
            return true;
    }
    return false;
}

bool PropertyPage::RestartIds(int next) {
    if (mFirstInstance || !mCounter) return false;
    if (mCounter->mRefs > 1) {
        IdCounter* own = KFbxNew<IdCounter>(IdCounter{1, next});
        if (!own) return false;
        --mCounter->mRefs;
        mCounter = own;
    }
    mCounter->mNext = next;
    return true;
}

void PropertyPage::NoteEdit() {
    NoteModelChange();
    ++mEdits;
}

bool PropertyPage::RemoveProperty(int id) {
    NoteEdit();
    if (id == 0) {
        if (mInRoom)
            this->~PropertyPage();
        else
            delete this;
        return true;
    }
    for (PropertyPage* page = this; page; page = page->mParent) {
        if (page->LocalFind(id)) {
            page->EraseLocal(id);
            return true;
        }
    }
    return false;
}

const char* PropertyPage::GetName(int id) {
    const PropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->GetName() : "";
}

const char* PropertyPage::GetLabel(int id) {
    const PropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->GetLabel() : "";
}

const KString* PropertyPage::GetInternedName(int id) {
    const PropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->GetInternedName() : nullptr;
}

int PropertyPage::GetTypeCode(int id) {
    const PropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->GetTypeCode() : 0;
}

PropertyPage* PropertyPage::GetDataType(int id) {
    const PropertyDefinition* definition = FindDefinition(id);
    return definition ? definition->mDataType : nullptr;
}

}  // namespace QOR::Fbx
