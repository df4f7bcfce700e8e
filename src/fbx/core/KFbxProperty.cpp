/*
 * Gives the property handle its behaviour. A handle is a page and an id, and its calls are
 * forwarded to the page, which keeps entries, definitions, values and connection points. A class
 * creates its properties through the Init functions, which find or add an entry and then write
 * flags and default. Reads and writes ask the owning object first, and a connection asks the
 * owners of both ends before the two points are linked. Questions about connected objects of a
 * class go through filtered views kept at the point, and the animation calls find their curve
 * nodes that way.
 */
#include "fbx/core/KFbxProperty.h"

#include <cstring>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/core/KFbxClassDefaults.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxQuery.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/core/PropertyPage.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// GetHierarchicalName joins names with the same character, so its result can be handed back to
// FindHierarchical.
constexpr const char* HIERARCHY_SEPARATORS = "|";

// A value buffer of one code that frees itself.
class ValueBuffer {
public:
    // The code is kept with the buffer because the deletion needs it too. The buffer can be null,
    // which the users of this class test before reading into it.
    explicit ValueBuffer(int code) : mCode(code), mBuffer(KFbxDataType::NewValueBuffer(code)) {}
    ~ValueBuffer() { KFbxDataType::DeleteValueBuffer(mCode, mBuffer); }
    // A copy would delete the same buffer a second time.
    ValueBuffer(const ValueBuffer&) = delete;
    ValueBuffer& operator=(const ValueBuffer&) = delete;
    void* Get() const { return mBuffer; }

private:
    int mCode;
    void* mBuffer;
};

// Folds ASCII letters only, independent of the locale: adding 32 takes 'A' (65) to 'a' (97). Bytes
// above 127, as in UTF-8 names, must match exactly.
bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
        if (!x) return true;
    }
}

}  // namespace

// ----- Creation and lookup -----

KFbxProperty KFbxProperty::Create(KFbxObject* object, const KFbxDataType& type, const char* name,
                                  const char* label, bool check, bool* found) {
    // Cleared before the first return, so a refused call does not leave an old answer with the
    // caller.
    if (found) *found = false;
    if (!object) return KFbxProperty();
    return CreateChild(object->RootProperty, type, name, label, check, found);
}

KFbxProperty KFbxProperty::CreateChild(const KFbxProperty& parent, const KFbxDataType& type,
                                       const char* name, const char* label, bool check,
                                       bool* found) {
    if (found) *found = false;
    if (!parent.IsValid()) return KFbxProperty();
    if (check) {
        const KFbxProperty existing = parent.Find(name, true);
        // What is found is returned as it stands, whatever its type and label; the two arguments
        // matter only for a new property. A caller that needs a certain type has to check it.
        if (existing.IsValid()) {
            if (found) *found = true;
            return existing;
        }
    }
    return NewChild(parent, name, type, label);
}

KFbxProperty KFbxProperty::CreateFrom(const KFbxProperty& parent, const KFbxProperty& model,
                                      bool check) {
    if (!parent.IsValid()) return KFbxProperty();
    const KString name = model.GetName();
    if (check) {
        const KFbxProperty existing = parent.Find(name.GetBuffer(), true);
        if (existing.IsValid()) return existing;
    }
    // Only the description is taken over: type, label, limits, flags and enumeration items. The
    // value of the model is not read; CopyValue does that.
    KFbxProperty created = NewChild(parent, name.GetBuffer(), model.GetPropertyDataType());
    if (!created.IsValid()) return created;
    created.SetLabel(model.GetLabelRaw());
    if (model.HasMinLimit()) created.SetMinLimit(model.GetMinLimit());
    if (model.HasMaxLimit()) created.SetMaxLimit(model.GetMaxLimit());
    // ModifyFlag gives all bits of one call the same value, so the bits go over singly. One that
    // is clear in the model is thereby cleared here too.
    for (const uint32_t bit : {1u, 2u, 4u, 8u, 16u, 32u, 64u})
        created.ModifyFlag(bit, model.GetFlag(bit));
    // Added in the model's order, because items are addressed by their index.
    for (int i = 0; i < model.GetEnumCount(); ++i) created.AddEnumValue(model.GetEnumValue(i));
    return created;
}

KFbxProperty KFbxProperty::NewChild(const KFbxProperty& parent, const char* name,
                                    const KFbxDataType& type, const char* label) {
    // -1 is the id of no property. A page that refuses the new entry answers with it as well, and
    // the caller gets an empty handle in both cases.
    if (!parent.mPage || parent.mId == -1) return KFbxProperty();
    const int id = parent.mPage->AddTypedProperty(parent.mId, name, type.GetPage());
    if (id == -1) return KFbxProperty();
    KFbxProperty child(parent.mPage, id);
    // A new definition has no label: an empty one would only look the empty text up.
    if (label && *label) child.SetLabel(label);
    return child;
}

KFbxProperty KFbxProperty::Find(const char* name, bool exact) const {
    if (!IsValid()) return KFbxProperty();
    // A miss needs no test here: the handle made from the page's answer is then simply not valid,
    // which is what callers check.
    return KFbxProperty(mPage, mPage->Find(mId, name, nullptr, exact));
}

KFbxProperty KFbxProperty::FindHierarchical(const char* path, bool exact) const {
    if (!IsValid()) return KFbxProperty();
    // The path starts below this property: from an import root, "IncludeGrp|Animation" leads to
    // the option in the group.
    return KFbxProperty(mPage,
                        mPage->FindHierarchical(mId, path, HIERARCHY_SEPARATORS, nullptr, exact));
}

void KFbxProperty::BeginCreateOrFind() const {
    // The cache belongs to the page, not to this handle, so it serves all handles on the page
    // until EndCreateOrFind drops it. The two calls go around a run of creations and look-ups as a
    // pair.
    if (mPage) mPage->BuildNameCache();
}

void KFbxProperty::EndCreateOrFind() const {
    if (mPage) mPage->ClearNameCache();
}

// ----- The properties of a class -----

namespace {

// A handle that already names the object's first property of that name on its root (the
// find of an earlier creation, kept by a reset) needs no look-up: ids grow and names never
// change, so no other property of the name can come before it.
bool HoldsProperty(const KFbxProperty& handle, const KFbxObject* object, const char* name) {
    PropertyPage* page = handle.GetPage();
    // Id 0 is the root itself and negative ids name nothing, so only a positive id on the object's
    // own page can be a property of the class.
    if (!page || page != object->RootProperty.GetPage() || handle.GetId() <= 0) return false;
    // One walk: the nearest definition is that of the nearest entry, or one further up.
    PropertyPage* holder = nullptr;
    const PageEntry* entry = page->FindEntry(handle.GetId(), &holder);
    // Only direct children of the root qualify, since the creation this replaces would search from
    // there.
    if (!entry || entry->mParentId != 0) return false;
    const PropertyDefinition* definition = entry->mDefinition;
    if (!definition && holder->GetParent())
        definition = holder->GetParent()->FindDefinition(handle.GetId());
    if (!definition) return false;
    // Names are short: the comparison inline costs less than the library call.
    const char* held = definition->GetName();
    // Both names must end together: "Size" against "SizeX" stops where the terminator meets 'X'
    // and is no match.
    for (; *held == *name; ++held, ++name)
        if (!*held) return true;
    return false;
}

// Found or created; true when the caller is to write flags and default.
bool InitProperty(KFbxProperty& handle, KFbxObject* object, const char* name,
                  const KFbxDataType& type, bool forceSet, uint32_t flags) {
    bool found = false;
    if (forceSet && object && name && HoldsProperty(handle, object, name))
        found = true;
    else
        handle = KFbxProperty::Create(object, type, name, "", true, &found);
    // A property that was already there keeps its flags and value unless forceSet is given, so
    // running a class's set-up again does not overwrite what was changed.
    if (!handle.IsValid() || (found && !forceSet)) return false;
    // Flags are only added here; a flag set earlier and not named in this call stays.
    if (flags) handle.ModifyFlag(flags, true);
    return true;
}

}  // namespace

// The Init functions differ only in the value they pass on. Set takes an untyped pointer, so the
// code must fit the C++ type behind it: here the three doubles of eFbxVector.
void KFbxProperty::InitDouble3(KFbxProperty& handle, KFbxObject* object, const char* name,
                               const KFbxDataType& type, const KFbxDouble3& value, bool forceSet,
                               uint32_t flags) {
    if (InitProperty(handle, object, name, type, forceSet, flags))
        handle.Set(value.mData, eFbxVector, false);
}

void KFbxProperty::InitDouble(KFbxProperty& handle, KFbxObject* object, const char* name,
                              const KFbxDataType& type, double value, bool forceSet,
                              uint32_t flags) {
    if (InitProperty(handle, object, name, type, forceSet, flags))
        handle.Set(&value, eFbxNumber, false);
}

void KFbxProperty::InitBool(KFbxProperty& handle, KFbxObject* object, const char* name,
                            const KFbxDataType& type, bool value, bool forceSet, uint32_t flags) {
    // eFbxBool is handled as one byte of 0 or 1, which GetBoolValue reads back the same way.
    const uint8_t byte = value ? 1 : 0;
    if (InitProperty(handle, object, name, type, forceSet, flags))
        handle.Set(&byte, eFbxBool, false);
}

void KFbxProperty::InitInt(KFbxProperty& handle, KFbxObject* object, const char* name,
                           const KFbxDataType& type, int value, bool forceSet, uint32_t flags) {
    // A copy of fixed width, so that the address handed to Set points to 32 bits whatever the size
    // of int.
    const int32_t word = value;
    if (InitProperty(handle, object, name, type, forceSet, flags))
        handle.Set(&word, eFbxInteger, false);
}

void KFbxProperty::InitEnum(KFbxProperty& handle, KFbxObject* object, const char* name,
                            const KFbxDataType& type, int value, bool forceSet, uint32_t flags) {
    const int32_t item = value;
    if (InitProperty(handle, object, name, type, forceSet, flags))
        handle.Set(&item, eFbxEnum, false);
}

void KFbxProperty::InitString(KFbxProperty& handle, KFbxObject* object, const char* name,
                              const KFbxDataType& type, const char* value, bool forceSet,
                              uint32_t flags) {
    // Set is given the address of a KString, not of characters, so the text is wrapped first.
    const KString text(value);
    if (InitProperty(handle, object, name, type, forceSet, flags))
        handle.Set(&text, eFbxKString, false);
}

void KFbxProperty::InitTime(KFbxProperty& handle, KFbxObject* object, const char* name,
                            const KFbxDataType& type, KTime value, bool forceSet, uint32_t flags) {
    if (InitProperty(handle, object, name, type, forceSet, flags))
        handle.Set(&value, eFbxTime, false);
}

void KFbxProperty::InitNoValue(KFbxProperty& handle, KFbxObject* object, const char* name,
                               const KFbxDataType& type, uint32_t flags) {
    handle = Create(object, type, name, "", true, nullptr);
    // There is no forceSet here: the flags are set on a property that was found as well as on a
    // new one. If the creation failed, ModifyFlag does nothing on the invalid handle.
    if (flags) handle.ModifyFlag(flags, true);
}

// ----- Names and type -----

const char* KFbxProperty::GetNameRaw() const { return IsValid() ? mPage->GetName(mId) : ""; }

KString KFbxProperty::GetName() const {
    if (!IsValid()) return KString();
    // The root property of an object goes by the object's name. FindSrc relies on this to find
    // connected objects by name.
    if (mId == 0 && mPage->GetOwner()) return mPage->GetOwner()->GetNameAsString();
    return KString(mPage->GetName(mId));
}

const char* KFbxProperty::GetLabelRaw() const { return IsValid() ? mPage->GetLabel(mId) : ""; }

KString KFbxProperty::GetLabel(bool nameIfEmpty) const {
    const char* label = GetLabelRaw();
    // The label itself is not changed; the name only stands in for it in the answer.
    if (!label[0] && nameIfEmpty) return GetName();
    return KString(label);
}

bool KFbxProperty::SetLabel(const char* label) {
    PropertyDefinition* definition = Definition();
    if (!definition) return false;
    // The label belongs to the definition, so it changes for every handle that reaches the same
    // definition.
    definition->SetLabel(label);
    return true;
}

KString KFbxProperty::GetHierarchicalName() const {
    const KFbxProperty parent = GetParent();
    // The recursion stops below the root, whose name would be the object's and not part of the
    // path. A property C in B in A gives "A|B|C".
    if (!parent.IsValid() || parent.mId == 0) return GetName();
    return parent.GetHierarchicalName() + "|" + GetName();
}

KFbxDataType KFbxProperty::GetPropertyDataType() const {
    if (!IsValid()) return KFbxDataType();
    return KFbxDataType(mPage->GetDataType(mId), 0);
}

int KFbxProperty::GetTypeCode() const { return IsValid() ? mPage->GetTypeCode(mId) : 0; }

KFbxObject* KFbxProperty::GetFbxObject() const { return mPage ? mPage->GetOwner() : nullptr; }

// ----- Navigation -----

KFbxProperty KFbxProperty::GetParent() const {
    if (!IsValid()) return KFbxProperty();
    return KFbxProperty(mPage, mPage->GetParentId(mId));
}

KFbxProperty KFbxProperty::GetChild() const {
    if (!IsValid()) return KFbxProperty();
    return KFbxProperty(mPage, mPage->GetFirstChild(mId));
}

KFbxProperty KFbxProperty::GetSibling() const {
    if (!IsValid()) return KFbxProperty();
    return KFbxProperty(mPage, mPage->GetNextSibling(mId));
}

KFbxProperty KFbxProperty::GetFirstDescendant() const {
    if (!IsValid()) return KFbxProperty();
    return KFbxProperty(mPage, mPage->GetFirstDescendant(mId));
}

KFbxProperty KFbxProperty::GetNextDescendant(const KFbxProperty& current) const {
    if (!IsValid()) return KFbxProperty();
    // To walk all descendants, start with GetFirstDescendant and feed each result back in. Only
    // the id of current is passed on, so it must come from the same page as this handle.
    return KFbxProperty(mPage, mPage->GetNextDescendant(mId, current.mId));
}

// ----- Values -----

bool KFbxProperty::AskOwner(int kind) const {
    // The page is used without a test, so callers check IsValid first.
    KFbxObject* owner = mPage->GetOwner();
    // A page without an object has nobody who could refuse.
    if (!owner) return true;
    // While notes are on, an event other than a read is first offered to KFbxNoteEvent. When that
    // answers false, the owner is not called and the access goes ahead.
    if (gFbxEventNotes && kind != KFbxObject::eBeforeRead) [[unlikely]]
        if (!KFbxNoteEvent(owner, kind, mId)) return true;
    return owner->OnPropertyEvent(kind, *this);
}

bool KFbxProperty::Get(void* out, int code) const {
    // An owner can refuse a read. out is then left as the caller prepared it, which is why ReadAs
    // starts from a defined value.
    if (!IsValid() || !AskOwner(KFbxObject::eBeforeRead)) return false;
    return mPage->ReadValue(mId, out, code);
}

bool KFbxProperty::Set(const void* value, int code, bool checkEqual) {
    if (!IsValid() || !AskOwner(KFbxObject::eBeforeWrite)) return false;
    const bool written = mPage->WriteValue(mId, value, code, checkEqual);
    // Sent after each attempt, even when the page reports that nothing was written, and its answer
    // is not used.
    AskOwner(KFbxObject::eAfterWrite);
    return written;
}

template <typename T> T KFbxProperty::ReadAs(int code, T refused) const {
    T value = refused;
    // Returns the default, not value, after a failure, so a read that stopped half-way does not
    // show through.
    return Get(&value, code) ? value : refused;
}

// In these getters the type and the code must describe the same storage, because the page writes
// through an untyped pointer. A refused or failed read gives zero or a default-constructed value.
int8_t KFbxProperty::GetCharValue() const { return ReadAs<int8_t>(eFbxByte, 0); }
uint8_t KFbxProperty::GetUCharValue() const { return ReadAs<uint8_t>(eFbxUByte, 0); }
int16_t KFbxProperty::GetShortValue() const { return ReadAs<int16_t>(eFbxShort, 0); }
uint16_t KFbxProperty::GetUShortValue() const { return ReadAs<uint16_t>(eFbxUShort, 0); }
uint32_t KFbxProperty::GetUIntValue() const { return ReadAs<uint32_t>(eFbxUInteger, 0); }
int64_t KFbxProperty::GetLongLongValue() const { return ReadAs<int64_t>(eFbxLongLong, 0); }
uint64_t KFbxProperty::GetULongLongValue() const { return ReadAs<uint64_t>(eFbxULongLong, 0); }
uint16_t KFbxProperty::GetHalfFloatValue() const { return ReadAs<uint16_t>(eFbxHalfFloat, 0); }
// Read as a byte and compared with 0, so that no other bit pattern is ever written into a bool.
bool KFbxProperty::GetBoolValue() const { return ReadAs<uint8_t>(eFbxBool, 0) != 0; }
int KFbxProperty::GetIntValue() const { return ReadAs<int32_t>(eFbxInteger, 0); }
float KFbxProperty::GetFloatValue() const { return ReadAs<float>(eFbxFloat, 0.0f); }
double KFbxProperty::GetDoubleValue() const { return ReadAs<double>(eFbxNumber, 0.0); }
KFbxDouble2 KFbxProperty::GetDouble2Prop() const { return ReadAs(eFbxVector2, KFbxDouble2()); }
KFbxDouble3 KFbxProperty::GetDouble3() const { return ReadAs(eFbxVector, KFbxDouble3()); }
KFbxDouble4 KFbxProperty::GetDouble4() const { return ReadAs(eFbxVector4, KFbxDouble4()); }
KString KFbxProperty::GetStringValue() const { return ReadAs(eFbxKString, KString()); }
KTime KFbxProperty::GetTimeValue() const { return ReadAs(eFbxTime, KTime()); }
KFbxDistance KFbxProperty::GetDistanceProp() const { return ReadAs(eFbxDistance, KFbxDistance()); }
KFbxDateTime KFbxProperty::GetDateTimeValue() const { return ReadAs(eFbxDateTime, KFbxDateTime()); }

KFbxBlob KFbxProperty::GetBlobValue() const {
    KFbxBlob value;
    if (!Get(&value, eFbxBlob)) value.Release();
    return value;
}

KFbxMatrix KFbxProperty::GetMatrix() const {
    KFbxMatrix value;
    // The answer to a refused read is the zero matrix, written out here so that it does not depend
    // on what the default constructor leaves.
    for (int row = 0; row < 4; ++row) value[row].Set(0.0, 0.0, 0.0, 0.0);
    KFbxMatrix read(value);
    return Get(&read, eFbxMatrix) ? read : value;
}

bool KFbxProperty::CopyValue(const KFbxProperty& source) {
    // No conversion takes place: two properties of different types are not copied, even when one
    // value could be expressed in the other type.
    if (GetPropertyDataType() != source.GetPropertyDataType()) return false;
    int code = GetTypeCode();
    // Buffers are made only for codes strictly between undefined and the count; a reference has no
    // value that could be carried over this way.
    if (code <= eFbxUndefined || code == eFbxReference || code >= eFbxValueCodeCount) return false;
    // An enumeration goes through the integer code, so the buffer holds its number and not its
    // item text.
    if (code == eFbxEnum) code = eFbxInteger;
    const ValueBuffer value(code);
    // The target is written only after the source was read in full, so a refused read leaves it
    // unchanged.
    if (!value.Get() || !source.Get(value.Get(), code)) return false;
    return Set(value.Get(), code, true);
}

bool KFbxProperty::CompareValue(const KFbxProperty& other) const {
    // The code comes from this property alone and the other one is read in it. Unlike CopyValue,
    // the types are not required to be equal.
    int code = GetTypeCode();
    if (code <= eFbxUndefined || code == eFbxReference || code >= eFbxValueCodeCount) return false;
    if (code == eFbxEnum) code = eFbxInteger;
    // A read that fails leaves the zero of a new buffer, the result of a refused read.
    const ValueBuffer mine(code), theirs(code);
    if (!mine.Get() || !theirs.Get()) return false;
    Get(mine.Get(), code);
    other.Get(theirs.Get(), code);
    return KFbxValuesEqual(mine.Get(), theirs.Get(), code);
}

bool KFbxProperty::IsValueInherited() const {
    // An invalid handle counts as inherited here, and IsValueOverridden answers false for it, so
    // the two agree that nothing was set.
    return IsValid() ? mPage->IsValueInherited(mId, false) : true;
}

bool KFbxProperty::IsValueOverridden() const {
    return IsValid() && !mPage->IsValueInherited(mId, true);
}

bool KFbxProperty::HasDefaultValue() const {
    if (!IsValid()) return true;
    // The two questions separate three cases. Inherited with true means that nothing overrides the
    // value; not inherited even with false means that it is set here; in between, the object
    // referred to decides.
    if (mPage->IsValueInherited(mId, true)) return true;
    if (!mPage->IsValueInherited(mId, false)) return false;
    KFbxObject* owner = mPage->GetOwner();
    if (!owner) return false;
    KFbxObject* reference = owner->GetReferenceTo();
    if (!reference) return true;
    // The same property is looked up by its path on the referenced object and asked in turn, which
    // follows references of references. One that is missing there counts as having its default.
    const KFbxProperty there =
        reference->FindPropertyHierarchical(GetHierarchicalName().GetBuffer());
    return !there.IsValid() || there.HasDefaultValue();
}

// ----- Flags -----

uint32_t KFbxProperty::GetFlags() const { return IsValid() ? mPage->GetFlags(mId) : 0; }

// With several bits the answer is true as soon as one of them is set, not only when all are.
bool KFbxProperty::GetFlag(uint32_t bits) const { return (GetFlags() & bits) != 0; }

bool KFbxProperty::ModifyFlag(uint32_t bits, bool value) {
    return IsValid() && mPage->ModifyFlags(mId, bits, value, true);
}

bool KFbxProperty::IsFlagOverridden(uint32_t bits) const {
    return IsValid() && !mPage->IsFlagInherited(mId, bits, true);
}

// ----- Limits -----

PropertyDefinition* KFbxProperty::Definition() const {
    // The definition can be shared by the objects of a class. Label, limits, enumeration items,
    // user data and tag set through it are therefore not private to this handle's object.
    return IsValid() ? mPage->FindDefinition(mId) : nullptr;
}

bool KFbxProperty::HasLimit(bool maximum) const {
    // In the limit calls, maximum chooses the upper limit and false means the lower one.
    const PropertyDefinition* definition = Definition();
    return definition && definition->HasLimit(maximum);
}

bool KFbxProperty::SetLimit(bool maximum, double value) {
    PropertyDefinition* definition = Definition();
    return definition && definition->SetLimit(maximum, &value, eFbxNumber);
}

double KFbxProperty::GetLimit(bool maximum) const {
    const PropertyDefinition* definition = Definition();
    double value = 0.0;
    // A missing limit gives 0, the same as a limit of 0, so HasLimit has to be asked first, as
    // CreateFrom does.
    if (!definition || !definition->GetLimit(maximum, &value, eFbxNumber)) return 0.0;
    return value;
}

bool KFbxProperty::SetLimits(double minimum, double maximum) {
    // Both limits belong to the one definition: it is found once. The limits it already has
    // (every object of a class sets its class's again) are no change at all.
    PropertyDefinition* definition = Definition();
    if (!definition) return false;
    if (definition->HoldsNumberLimits(minimum, maximum)) return true;
    definition->SetLimit(false, &minimum, eFbxNumber);
    return definition->SetLimit(true, &maximum, eFbxNumber);
}

// ----- Enumerations, user data -----

int KFbxProperty::AddEnumValue(const char* text) {
    PropertyDefinition* definition = Definition();
    // A negative index means that there is no definition to add to.
    return definition ? definition->AddEnumValue(text) : -1;
}

int KFbxProperty::GetEnumCount() const {
    const PropertyDefinition* definition = Definition();
    return definition ? definition->GetEnumCount() : 0;
}

const char* KFbxProperty::GetEnumValue(int index) const {
    const PropertyDefinition* definition = Definition();
    return definition ? definition->GetEnumValue(index) : "";
}

int KFbxProperty::FindEnumValue(const char* text, bool ignoreCase) const {
    if (!text) return -1;
    const int count = GetEnumCount();
    // The first match wins when items repeat. ignoreCase folds ASCII letters only, so items with
    // other letters must match in those exactly.
    for (int i = 0; i < count; ++i) {
        const char* item = GetEnumValue(i);
        if (!item) continue;
        if (ignoreCase ? EqualNoCase(item, text) : std::strcmp(item, text) == 0) return i;
    }
    return -1;
}

bool KFbxProperty::SetUserData(void* data) {
    PropertyDefinition* definition = Definition();
    if (!definition) return false;
    // Told before the change, and only when the pointer differs, so setting the same data again
    // does not count as an edit.
    if (definition->mUserData != data) definition->NoteEdit();
    definition->mUserData = data;
    return true;
}

void* KFbxProperty::GetUserData() const {
    const PropertyDefinition* definition = Definition();
    return definition ? definition->mUserData : nullptr;
}

bool KFbxProperty::SetUserTag(int tag) {
    PropertyDefinition* definition = Definition();
    if (!definition) return false;
    // As with the user data, an unchanged tag is no edit.
    if (definition->mUserTag != tag) definition->NoteEdit();
    definition->mUserTag = tag;
    return true;
}

int KFbxProperty::GetUserTag() const {
    const PropertyDefinition* definition = Definition();
    return definition ? definition->mUserTag : 0;
}

// ----- Destruction -----

bool KFbxProperty::Destroy() {
    if (!IsValid()) return false;
    // An object's page goes only with its object, which still points at it.
    if (mId == 0 && mPage->GetOwner()) return false;
    // The links go first, while the id still leads to the connection points and the owners at the
    // other ends can be told.
    DisconnectAllSrc();
    DisconnectAllDst();
    // Removing id 0 destroys the page; either way the handle is empty afterwards.
    const bool removed = mPage->RemoveProperty(mId);
    *this = KFbxProperty();
    return removed;
}

bool KFbxProperty::DestroyChildren() {
    if (!IsValid()) return false;
    // Asks for the first child afresh each time, because a destroyed child has no sibling to go on
    // from. A child that cannot be removed ends the loop, which would otherwise meet it again for
    // ever.
    for (KFbxProperty child = GetChild(); child.IsValid(); child = GetChild())
        if (!child.DestroyRecursively()) return false;
    return true;
}

// Children go before their parent, and when one of them stays the parent stays too.
bool KFbxProperty::DestroyRecursively() { return DestroyChildren() && Destroy(); }

bool KFbxProperty::MoveOverridesToParent() {
    // The move concerns a whole page, so only its root property may ask for it.
    return IsValid() && mId == 0 && mPage->MoveOverridesToParent();
}

// ----- Connections -----

KFbxConnectionPoint* KFbxProperty::GetConnectionPoint() const {
    if (!IsValid()) return nullptr;
    // Null until the property has been connected for the first time. Asking does not make a point,
    // so the questions below cost a property without links nothing.
    PropertyConnections* connections = mPage->GetOwnConnections(mId);
    return connections ? &connections->mPoint : nullptr;
}

KFbxProperty KFbxProperty::FromConnectionPoint(const KFbxConnectionPoint* point) {
    // The way back from GetConnectionPoint. A null point gives an empty handle, so callers can
    // pass on what a point returns without testing it.
    const PropertyConnections* owner = point ? point->GetOwner() : nullptr;
    return owner ? KFbxProperty(owner->mPage, owner->mId) : KFbxProperty();
}

namespace {

// The owners of a link's two ends. One whose connection events are KFbxObject's own (plain)
// grants a request and counts the change without being told.
struct LinkOwners {
    // Null when the property's page belongs to no object. Such an end is neither plain nor asked,
    // so it agrees to everything.
    KFbxObject* Source;
    KFbxObject* Destination;
    bool PlainSource;
    bool PlainDestination;

    LinkOwners(const KFbxProperty& source, const KFbxProperty& destination)
        : Source(source.GetPage()->GetOwner()),
          Destination(destination.GetPage()->GetOwner()),
          PlainSource(Source && Source->TakesPlainConnectionEvents()),
          PlainDestination(Destination && Destination->TakesPlainConnectionEvents()) {}

    // Asks both owners for the request the event holds; when neither refuses, the event
    // becomes aboutTo and both are told it (or count it).
    bool Grant(ConnectionEvent& event, int aboutTo) const {
        // The source is asked first, and its refusal ends the matter before the destination hears
        // of the request.
        if (Source && !PlainSource && !Source->OnConnectionEvent(event)) return false;
        if (Destination && !PlainDestination && !Destination->OnConnectionEvent(event))
            return false;
        // The same event is used again with its new kind. Its answers no longer count, since both
        // sides have agreed.
        event.mKind = aboutTo;
        Tell(Source, PlainSource, event);
        Tell(Destination, PlainDestination, event);
        return true;
    }

private:
    static void Tell(KFbxObject* owner, bool plain, const ConnectionEvent& event) {
        if (plain)
            owner->CountPlainConnectionChange();
        else if (owner)
            owner->OnConnectionEvent(event);
    }
};

}  // namespace

bool KFbxProperty::Connect(const KFbxProperty& source, const KFbxProperty& destination, int type,
                           int direction) const {
    if (!source.IsValid() || !destination.IsValid()) return false;
    // A property with a point of its own has its own entry: only one without is looked for
    // along its page's parents.
    if ((!source.mPage->GetOwnConnections(source.mId) && !source.mPage->FindEntry(source.mId)) ||
        (!destination.mPage->GetOwnConnections(destination.mId) &&
         !destination.mPage->FindEntry(destination.mId)))
        return false;
    // Completes a type that leaves a group of bits open: 2 is added when neither of the two lowest
    // is set, and 4 when none of 4, 8 and 16 is. So 0 becomes 6, 1 becomes 5 and 8 becomes 10.
    if (!(type & 3)) type |= 2;
    if (!(type & (4 | 8 | 16))) type |= 4;
    const LinkOwners owners(source, destination);
    // The owners see a fixed order: the request, which they may refuse, then eAboutToConnect, and
    // eConnected once the link exists.
    ConnectionEvent event{ConnectionEvent::eRequestConnect, direction, source, destination};
    if (!owners.Grant(event, ConnectionEvent::eAboutToConnect)) return false;
    // The point is made at the first connection of the property.
    const auto pointOf = [](const KFbxProperty& property) {
        PropertyConnections* own = property.mPage->GetOwnConnections(property.mId);
        return own ? own : property.mPage->GetLocalConnections(property.mId);
    };
    // Fetched only after both owners have agreed, so a refused request leaves no empty points
    // behind.
    PropertyConnections* sourcePoint = pointOf(source);
    PropertyConnections* destinationPoint = pointOf(destination);
    const bool connected = sourcePoint && destinationPoint &&
                           destinationPoint->mPoint.ConnectSrc(&sourcePoint->mPoint, type);
    // The link can still fail at this stage, so an owner that was told eAboutToConnect cannot
    // count on eConnected to follow.
    if (!connected) return false;
    event.mKind = ConnectionEvent::eConnected;
    // Plain owners are told this too; the shortcut covers only the request and the announcement.
    if (owners.Source) owners.Source->OnConnectionEvent(event);
    if (owners.Destination) owners.Destination->OnConnectionEvent(event);
    return true;
}

bool KFbxProperty::Disconnect(const KFbxProperty& source, const KFbxProperty& destination,
                              int direction) const {
    KFbxConnectionPoint* sourcePoint = source.GetConnectionPoint();
    KFbxConnectionPoint* destinationPoint = destination.GetConnectionPoint();
    // Checked before any event, so the owners are not asked about a link that does not exist. Both
    // points being there also means that both handles have a page, which LinkOwners reads without
    // a test.
    if (!sourcePoint || !destinationPoint || !destinationPoint->IsConnectedSrc(sourcePoint))
        return false;
    const LinkOwners owners(source, destination);
    ConnectionEvent event{ConnectionEvent::eRequestDisconnect, direction, source, destination};
    if (!owners.Grant(event, ConnectionEvent::eAboutToDisconnect)) return false;
    // The points are unlinked only after both announcements, so an owner can still look at the
    // link while it handles eAboutToDisconnect.
    if (!destinationPoint->DisconnectSrc(sourcePoint)) return false;
    // A plain owner does nothing after a disconnection.
    event.mKind = ConnectionEvent::eDisconnected;
    if (owners.Source && !owners.PlainSource) owners.Source->OnConnectionEvent(event);
    if (owners.Destination && !owners.PlainDestination)
        owners.Destination->OnConnectionEvent(event);
    return true;
}

bool KFbxProperty::ConnectSrcObject(KFbxObject* object, int type) {
    // An object is connected through its root property. The direction tells the owners from which
    // end the call came: here this property is the destination.
    return object && Connect(object->RootProperty, *this, type, ConnectionEvent::eOnDestination);
}

bool KFbxProperty::ConnectSrcProperty(const KFbxProperty& property) {
    return Connect(property, *this, DEFAULT_CONNECTION, ConnectionEvent::eOnDestination);
}

bool KFbxProperty::ConnectDstObject(KFbxObject* object, int type) {
    // The mirror case: this property is the source, and the direction says so.
    return object && Connect(*this, object->RootProperty, type, ConnectionEvent::eOnSource);
}

bool KFbxProperty::ConnectDstProperty(const KFbxProperty& property, int type) {
    return Connect(*this, property, type, ConnectionEvent::eOnSource);
}

bool KFbxProperty::DisconnectSrcObject(KFbxObject* object) {
    return object && Disconnect(object->RootProperty, *this, ConnectionEvent::eOnDestination);
}

bool KFbxProperty::DisconnectSrcProperty(const KFbxProperty& property) {
    return Disconnect(property, *this, ConnectionEvent::eOnDestination);
}

bool KFbxProperty::DisconnectDstObject(KFbxObject* object) {
    return object && Disconnect(*this, object->RootProperty, ConnectionEvent::eOnSource);
}

bool KFbxProperty::DisconnectDstProperty(const KFbxProperty& property) {
    return Disconnect(*this, property, ConnectionEvent::eOnSource);
}

bool KFbxProperty::IsConnectedSrcObject(const KFbxObject* object) const {
    return object && IsConnectedSrcProperty(object->RootProperty);
}

bool KFbxProperty::IsConnectedSrcProperty(const KFbxProperty& property) const {
    const KFbxConnectionPoint* point = GetConnectionPoint();
    const KFbxConnectionPoint* source = property.GetConnectionPoint();
    return point && source && point->IsConnectedSrc(source);
}

bool KFbxProperty::IsConnectedDstObject(const KFbxObject* object) const {
    return object && IsConnectedDstProperty(object->RootProperty);
}

bool KFbxProperty::IsConnectedDstProperty(const KFbxProperty& property) const {
    // The link is looked up from the other end, where this property is the source.
    return property.IsConnectedSrcProperty(*this);
}

bool KFbxProperty::DisconnectAllSrc() {
    KFbxConnectionPoint* point = GetConnectionPoint();
    // Without a point there are no links, which counts as success.
    if (!point) return true;
    bool all = true;
    // Runs backwards because each disconnection shortens the list: the indices still to come stay
    // valid, and a link whose owner refuses is simply passed over.
    for (int i = point->GetSrcCount() - 1; i >= 0; --i) {
        const KFbxProperty source = FromConnectionPoint(point->GetSrc(i));
        // Disconnect stands on the left so that it is tried for the remaining links after a
        // refusal as well.
        all = Disconnect(source, *this, ConnectionEvent::eOnDestination) && all;
    }
    return all;
}

bool KFbxProperty::DisconnectAllDst() {
    KFbxConnectionPoint* point = GetConnectionPoint();
    if (!point) return true;
    bool all = true;
    // Backwards for the same reason as in DisconnectAllSrc, with this property as the source end.
    for (int i = point->GetDstCount() - 1; i >= 0; --i) {
        const KFbxProperty destination = FromConnectionPoint(point->GetDst(i));
        all = Disconnect(*this, destination, ConnectionEvent::eOnSource) && all;
    }
    return all;
}

bool KFbxProperty::DisconnectAllMatching(const KFbxClassId* classId) {
    // Null stands for the base class of objects.
    const KFbxClassId& matching = classId ? *classId : KFbxObject::ClassId;
    // Mostly there is nothing to disconnect: that is found without making a view of the class.
    if (!HasSrcObjectOnce(matching)) return true;
    bool all = true;
    // The count and the objects come from the same view of the class. It shrinks as links go,
    // hence the backward run.
    for (int i = CountObjects(matching, true) - 1; i >= 0; --i) {
        KFbxObject* source = NthObject(matching, i, true);
        all = (source && DisconnectSrcObject(source)) && all;
    }
    return all;
}

bool KFbxProperty::DisconnectAllSrcObjects() { return DisconnectAllMatching(nullptr); }

bool KFbxProperty::DisconnectAllSrcObjectsOfClass(const KFbxClassId& classId) {
    return DisconnectAllMatching(&classId);
}

KFbxConnectionPoint* KFbxProperty::GetView(KFbxQuery* query, bool create) const {
    KFbxConnectionPoint* point = GetConnectionPoint();
    // Without a query the point itself is the view and shows all connections.
    if (!point || !query) return point;
    // With create, a missing view is made and stays at the point; without it, only one that is
    // already there is returned.
    return create ? point->GetSubPoint(query->GetFilter())
                  : point->FindSubPoint(query->GetFilter());
}

// The kept view of a class, made on the first question about the class. The view carries the
// class's record as its key: the next questions find it without comparing queries.
KFbxConnectionPoint* KFbxProperty::ClassView(const KFbxClassId& classId,
                                             KFbxConnectionPoint* point) const {
    if (!classId.IsValid() || !point) return nullptr;
    const void* key = classId.GetInfo();
    if (KFbxConnectionPoint* kept = point->FindSubPointByKey(key)) return kept;
    KFbxQueryClassId probe(classId);
    // A view for an equal query may exist without the key, for instance from GetView. It is taken
    // over and gets the key below, so that the class does not end up with two views.
    KFbxConnectionPoint* view = point->FindSubPoint(probe.GetFilter());
    if (!view) {
        KFbxQueryClassId* query = classId.GetSharedQuery();
        // Without a shared query the point stands in as the view, and its connections are then not
        // filtered by class.
        view = query ? point->MakeSubPoint(query->GetFilter()) : point;
    }
    // The point itself is not given the key, as it is no view of one class.
    if (view && view != point) view->SetViewKey(key);
    return view;
}

namespace {

// Whether the point holds no connection on that side: nothing of any class is there, and the
// question is answered without a view (a view made for it would be kept up at every later
// connection of the point, for questions that may never come).
bool HoldsNone(const KFbxConnectionPoint* point, bool sources) {
    // A null point answers false here; ClassView then returns null for it, and the callers treat
    // that as nothing found.
    return point && (sources ? point->GetSrcCount() : point->GetDstCount()) == 0;
}

}  // namespace

int KFbxProperty::CountObjects(const KFbxClassId& classId, bool sources) const {
    KFbxConnectionPoint* point = GetConnectionPoint();
    // Asked before ClassView, which might make a view just to count nothing.
    if (HoldsNone(point, sources)) return 0;
    const KFbxConnectionPoint* view = ClassView(classId, point);
    if (!view) return 0;
    return sources ? view->GetSrcCount() : view->GetDstCount();
}

KFbxObject* KFbxProperty::NthObject(const KFbxClassId& classId, int index, bool sources) const {
    KFbxConnectionPoint* point = GetConnectionPoint();
    if (HoldsNone(point, sources)) return nullptr;
    const KFbxConnectionPoint* view = ClassView(classId, point);
    if (!view) return nullptr;
    // When the view has no point at the index to give, the empty handle from FromConnectionPoint
    // leads to a null object.
    return FromConnectionPoint(sources ? view->GetSrc(index) : view->GetDst(index)).GetFbxObject();
}

int KFbxProperty::GetSrcObjectCount(const KFbxClassId& classId) const {
    return CountObjects(classId, true);
}

int KFbxProperty::GetSrcObjectCountAny() const { return CountObjects(KFbxObject::ClassId, true); }

KFbxObject* KFbxProperty::GetSrcObject(const KFbxClassId& classId, int index) const {
    return NthObject(classId, index, true);
}

KFbxObject* KFbxProperty::GetSrcObjectAny(int index) const {
    return NthObject(KFbxObject::ClassId, index, true);
}

KFbxObject* KFbxProperty::FindSrcObject(const KFbxClassId& classId, const char* name,
                                        int start) const {
    // A null name matches nothing, and strcmp could not take it.
    if (!name) return nullptr;
    const int count = CountObjects(classId, true);
    // A negative start counts as 0. The order is that of GetSrcObject, so the first match at or
    // after start is returned.
    for (int i = start < 0 ? 0 : start; i < count; ++i) {
        KFbxObject* source = NthObject(classId, i, true);
        if (source && std::strcmp(source->GetName(), name) == 0) return source;
    }
    return nullptr;
}

namespace {

// visit(object) for the sources of the class in GetSrcObject's order until it answers false:
// read in the class's kept view when there is one, else picked from the point's sources
// (without the class's shared query, ClassView answers with the point itself).
template <typename F>
void WalkSrcObjects(const KFbxConnectionPoint* point, const KFbxConnectionPoint* view,
                    const KFbxClassId& classId, F&& visit) {
    KFbxQueryClassId probe(classId);
    // Set when there is no view although one could be made: the sources are then tested one by
    // one, and nothing is left at the point.
    const bool picked = !view && classId.GetSharedQuery();
    if (!view) view = point;
    for (int i = 0; i < view->GetSrcCount(); ++i) {
        const KFbxConnectionPoint* source = view->GetSrc(i);
        if (picked && !(source && source->GetOwner() && probe.IsValidRecord(*source->GetOwner())))
            continue;
        // An answer of false from visit ends the walk at once, which HasSrcObjectOnce uses to stop
        // at the first hit.
        if (!visit(KFbxProperty::FromConnectionPoint(source).GetFbxObject())) return;
    }
}

}  // namespace

const KFbxConnectionPoint* KFbxProperty::KeptClassView(const KFbxClassId& classId) const {
    const KFbxConnectionPoint* point = GetConnectionPoint();
    if (!point) return nullptr;
    // Looks by key first, which needs no comparison of queries, then for a view of an equal query
    // that carries no key. In neither case is a view made.
    if (const KFbxConnectionPoint* kept = point->FindSubPointByKey(classId.GetInfo())) return kept;
    KFbxQueryClassId probe(classId);
    return GetView(&probe, false);
}

std::vector<KFbxObject*> KFbxProperty::GetSrcObjectsOnce(const KFbxClassId& classId) const {
    std::vector<KFbxObject*> objects;
    // An invalid class is treated like a property without connections, and the list stays empty.
    const KFbxConnectionPoint* point = classId.IsValid() ? GetConnectionPoint() : nullptr;
    if (!point) return objects;
    const KFbxConnectionPoint* view = KeptClassView(classId);
    // Only a view knows the number in advance; the count of the unfiltered point could be far
    // larger than the result.
    if (view) objects.reserve(size_t(view->GetSrcCount()));
    WalkSrcObjects(point, view, classId, [&objects](KFbxObject* object) {
        // The list is a copy, so a caller may change connections while going through it.
        objects.push_back(object);
        return true;
    });
    return objects;
}

bool KFbxProperty::HasSrcObjectOnce(const KFbxClassId& classId) const {
    const KFbxConnectionPoint* point = classId.IsValid() ? GetConnectionPoint() : nullptr;
    if (!point) return false;
    bool found = false;
    WalkSrcObjects(point, KeptClassView(classId), classId, [&found](KFbxObject*) {
        found = true;
        // One hit is enough, so the walk ends here.
        return false;
    });
    return found;
}

int KFbxProperty::GetDstObjectCount(const KFbxClassId& classId) const {
    return CountObjects(classId, false);
}

int KFbxProperty::GetDstObjectCountAny() const { return CountObjects(KFbxObject::ClassId, false); }

KFbxObject* KFbxProperty::GetDstObject(const KFbxClassId& classId, int index) const {
    return NthObject(classId, index, false);
}

KFbxObject* KFbxProperty::GetDstObjectAny(int index) const {
    return NthObject(KFbxObject::ClassId, index, false);
}

int KFbxProperty::GetSrcCount(KFbxQuery* query) const {
    // The view for the query is made if necessary and stays at the point, so counting first and
    // then reading by index in GetSrc uses the same view.
    KFbxConnectionPoint* view = GetView(query, true);
    return view ? view->GetSrcCount() : 0;
}

KFbxProperty KFbxProperty::GetSrc(KFbxQuery* query, int index) const {
    KFbxConnectionPoint* view = GetView(query, true);
    return view ? FromConnectionPoint(view->GetSrc(index)) : KFbxProperty();
}

int KFbxProperty::GetDstCount(KFbxQuery* query) const {
    KFbxConnectionPoint* view = GetView(query, true);
    return view ? view->GetDstCount() : 0;
}

KFbxProperty KFbxProperty::GetDst(KFbxQuery* query, int index) const {
    KFbxConnectionPoint* view = GetView(query, true);
    return view ? FromConnectionPoint(view->GetDst(index)) : KFbxProperty();
}

KFbxProperty KFbxProperty::FindSrc(KFbxQuery* query, const char* name, int start) const {
    KFbxConnectionPoint* view = GetView(query, true);
    if (!view || !name) return KFbxProperty();
    for (int i = start < 0 ? 0 : start; i < view->GetSrcCount(); ++i) {
        const KFbxProperty source = FromConnectionPoint(view->GetSrc(i));
        // For a connected object the source is its root property, whose GetName is the object's
        // name. Objects and plain properties are thus found by the same comparison.
        if (source.GetName() == name) return source;
    }
    return KFbxProperty();
}

int KFbxProperty::GetSrcPropertyCount() const {
    KFbxQueryProperty* query = KFbxQueryProperty::NewQuery();
    const int count = GetSrcCount(query);
    // The query from NewQuery is released here by the one who asked for it, after the view has
    // been used.
    if (query) query->Unref();
    return count;
}

KFbxProperty KFbxProperty::GetSrcProperty(int index) const {
    KFbxQueryProperty* query = KFbxQueryProperty::NewQuery();
    // GetSrc takes a null query to mean no filter, so without a query the answer is an empty
    // handle and not just any source.
    const KFbxProperty found = query ? GetSrc(query, index) : KFbxProperty();
    if (query) query->Unref();
    return found;
}

int KFbxProperty::GetDstPropertyCount() const {
    KFbxQueryProperty* query = KFbxQueryProperty::NewQuery();
    const int count = GetDstCount(query);
    if (query) query->Unref();
    return count;
}

KFbxProperty KFbxProperty::GetDstProperty(int index) const {
    KFbxQueryProperty* query = KFbxQueryProperty::NewQuery();
    const KFbxProperty found = query ? GetDst(query, index) : KFbxProperty();
    // Released only after GetDst has used the filter; the handle found does not refer to the
    // query.
    if (query) query->Unref();
    return found;
}

// ----- Animation -----

KFbxAnimCurveNode* KFbxProperty::GetCurveNode(KFbxAnimLayer* layer, bool create) {
    if (!IsValid() || !layer) return nullptr;
    // A property can have a curve node in each of several layers, so the connected nodes are gone
    // through until one is a member of the layer asked for.
    const int count = GetSrcObjectCount(KFbxAnimCurveNode::ClassId);
    for (int i = 0; i < count; ++i) {
        KFbxObject* node = GetSrcObject(KFbxAnimCurveNode::ClassId, i);
        if (layer->IsMember(node)) return static_cast<KFbxAnimCurveNode*>(node);
    }
    // Creation is the last resort: a node of this layer that is already connected is returned even
    // when create is set.
    return create ? layer->CreateCurveNode(*this) : nullptr;
}

KFbxAnimCurveNode* KFbxProperty::GetCurveNodeForStack(bool create, const char* stackName) {
    KFbxObject* owner = GetFbxObject();
    KFbxObject* scene = owner ? owner->GetScene() : nullptr;
    // A property whose object is in no scene has no stacks to search.
    if (!scene) return nullptr;
    const KFbxClassId& stackClass = KFbxClassIdOf(eFbxClass_KFbxAnimStack);
    // An empty or null name means the first stack of the scene. A name that is not found gives
    // null and does not fall back to the first.
    KFbxObject* stack = (stackName && stackName[0])
                            ? scene->RootProperty.FindSrcObject(stackClass, stackName, 0)
                            : scene->RootProperty.GetSrcObject(stackClass, 0);
    if (!stack) return nullptr;
    // A property that belongs to a layer is animated in that layer; for the others the first layer
    // of the stack is used.
    KFbxAnimLayer* layer = KFbxCast<KFbxAnimLayer>(owner);
    if (!layer)
        layer = static_cast<KFbxAnimLayer*>(
            stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 0));
    return layer ? GetCurveNode(layer, create) : nullptr;
}

KFbxAnimCurve* KFbxProperty::GetCurveInternal(KFbxAnimLayer* layer, const char* nodeName,
                                              const char* channelName, bool create) {
    // Properties without the Animatable flag have no curves, and create does not change that.
    if (!IsValid() || !GetFlag(PropertyFlag::Animatable) || !nodeName || !nodeName[0] || !layer)
        return nullptr;
    KFbxAnimCurveNode* curveNode = nullptr;
    const int count = GetSrcObjectCount(KFbxAnimCurveNode::ClassId);
    for (int i = 0; i < count && !curveNode; ++i) {
        auto* node = static_cast<KFbxAnimCurveNode*>(GetSrcObject(KFbxAnimCurveNode::ClassId, i));
        if (!node || !layer->IsMember(node)) continue;
        // The name may be that of the connected node or of a node below it. A member that has
        // neither leaves curveNode null, and the loop goes on to the next.
        curveNode =
            std::strcmp(node->GetName(), nodeName) == 0 ? node : node->FindSubNode(nodeName);
    }
    if (!curveNode && create) curveNode = layer->CreateCurveNode(*this);
    if (!curveNode) return nullptr;
    // The channel is sought after the node has been found or made, so an unknown channel name
    // still ends with null and no curve is created for it.
    const int channel = curveNode->GetChannelIndex(channelName);
    if (channel < 0) return nullptr;
    KFbxAnimCurve* curve = curveNode->GetCurve(channel, 0, nodeName);
    // Made under the same node name and channel that the search used, so the next call finds it.
    if (!curve && create) curve = curveNode->CreateCurve(nodeName, channel);
    return curve;
}

KFbxAnimCurveNode* KFbxProperty::CreateCurveNode(KFbxAnimLayer* layer) {
    // Does not look for an existing node first; GetCurveNode with create set does that.
    return layer ? layer->CreateCurveNode(*this) : nullptr;
}

KFbxAnimCurve* KFbxProperty::GetCurveForChannel(KFbxAnimLayer* layer, const char* channelName,
                                                bool create) {
    // Held in a variable because the buffer passed on must outlive the call. The property's own
    // name serves as the name of the curve node.
    const KString name = GetName();
    KFbxAnimCurve* curve = GetCurveInternal(layer, name.GetBuffer(), channelName, create);
    return KFbxCast<KFbxAnimCurve>(curve);
}

KFbxAnimCurve* KFbxProperty::GetCurve(KFbxAnimLayer* layer, bool create) {
    // The null channel name goes on to GetChannelIndex, which chooses the channel.
    return GetCurveForChannel(layer, nullptr, create);
}

}  // namespace QOR::Fbx
