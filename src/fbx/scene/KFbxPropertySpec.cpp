/*
 * Carries out the rows of the property tables: it makes a property from its row, writes a default
 * over a property that exists, and remembers where a class keeps its rows. KFbxInitProperties
 * first asks KFbxFindRowIds for known ids; without them it calls KFbxInitProperty row by row,
 * checks the handles with KFbxRowFoundOnClass and hands the ids to KFbxKeepRowIds. The default's
 * type code selects the case in each switch, and the numbers, held as doubles in the row, are
 * converted there.
 */
#include "fbx/scene/KFbxPropertyRow.h"

#include "fbx/core/PropertyPage.h"

namespace QOR::Fbx {

namespace {

// Items are only ever added and never twice: a definition whose first items are the table's,
// in order (that of every object of the class after the first), would take none of them.
bool ListsItems(const KFbxProperty& handle, const char* const* items) {
    // Without items the answer is false, and the callers' loops then have nothing to add.
    if (!items || !handle.IsValid()) return false;
    const PropertyDefinition* definition = handle.GetPage()->FindDefinition(handle.GetId());
    return definition && definition->BeginsWithEnumValues(items);
}

}  // namespace

const int* KFbxFindRowIds(const KFbxObject* object, const void* table, size_t rows) {
    const PropertyPage* page = object ? object->RootProperty.GetPage() : nullptr;
    // The ids belong to the parent page, so they hold only while the object's page reads its
    // definitions from there. Otherwise NULL sends the caller to the lookup by name.
    if (!page || !page->ReadsParentDefinitions()) return nullptr;
    return page->GetParent()->FindTableIds(table, rows);
}

bool KFbxRowFoundOnClass(const KFbxObject* object, const KFbxProperty& handle,
                         const KFbxPropertyDefault& value) {
    PropertyPage* page = object->RootProperty.GetPage();
    // A handle on another page, or without a positive id, would give an id that means nothing for
    // the next object, so the caller then keeps none of the table's ids.
    if (!page || handle.GetPage() != page || handle.GetId() <= 0) return false;
    // A row without items has nothing more to compare.
    return !value.mItems || ListsItems(handle, value.mItems);
}

void KFbxKeepRowIds(const KFbxObject* object, const void* table, const int* ids, size_t rows) {
    // A row made on the object's own page gave it a definition: nothing is kept then.
    PropertyPage* page = object->RootProperty.GetPage();
    if (page && page->ReadsParentDefinitions()) page->GetParent()->KeepTableIds(table, ids, rows);
}

void KFbxInitProperty(KFbxProperty& handle, KFbxObject* object, const char* name,
                      const KFbxDataType& type, const KFbxPropertyDefault& value, bool forceSet,
                      uint32_t flags) {
    const double* v = value.mValue;
    // A bool comes back by comparison with 0.0, so DefaultBool(true), stored as 1.0, gives true;
    // integers and enumerations are cast back to int.
    switch (value.mCode) {
        case eFbxBool:
            KFbxProperty::InitBool(handle, object, name, type, v[0] != 0.0, forceSet, flags);
            break;
        case eFbxInteger:
            KFbxProperty::InitInt(handle, object, name, type, int(v[0]), forceSet, flags);
            break;
        case eFbxNumber:
            KFbxProperty::InitDouble(handle, object, name, type, v[0], forceSet, flags);
            break;
        case eFbxVector:
            KFbxProperty::InitDouble3(handle, object, name, type, KFbxDouble3{{v[0], v[1], v[2]}},
                                      forceSet, flags);
            break;
        case eFbxEnum:
            KFbxProperty::InitEnum(handle, object, name, type, int(v[0]), forceSet, flags);
            // The property must exist before its items can be added. The test keeps a second
            // object of the class from appending the same items again.
            if (!ListsItems(handle, value.mItems))
                for (const char* const* item = value.mItems; item && *item; ++item)
                    handle.AddEnumValue(*item);
            break;
        case eFbxKString:
            KFbxProperty::InitString(handle, object, name, type, value.mText, forceSet, flags);
            break;
        case eFbxTime:
            // The ticks pass through a double, which holds whole numbers exactly only up to 2 to
            // the power of 53.
            KFbxProperty::InitTime(handle, object, name, type, KTime(int64_t(v[0])), forceSet,
                                   flags);
            break;
        case eFbxReference:
            // There is no default to write, so forceSet plays no part; the flags still apply.
            KFbxProperty::InitNoValue(handle, object, name, type, flags);
            break;
        default:
            // Compounds end here, as does a code without a case of its own; flags and forceSet are
            // not used.
            handle = KFbxProperty::Create(object, type, name, "", true, nullptr);
            break;
    }
}

// Flags are only added: a row with 0 leaves those of the property alone, and none is cleared. The
// false given to Set turns off the equality check, so the value is stored even when it equals the
// inherited one.
void KFbxWriteFoundRow(KFbxProperty& handle, const KFbxPropertyDefault& value, uint32_t flags) {
    const double* v = value.mValue;
    switch (value.mCode) {
        case eFbxBool: {
            if (flags) handle.ModifyFlag(flags, true);
            const uint8_t byte = v[0] != 0.0 ? 1 : 0;
            handle.Set(&byte, eFbxBool, false);
            break;
        }
        case eFbxInteger:
        case eFbxEnum: {
            if (flags) handle.ModifyFlag(flags, true);
            const int32_t word = int32_t(int(v[0]));
            handle.Set(&word, value.mCode, false);
            // Items are completed after the value is set, and only when the definition does not
            // already begin with them.
            if (value.mCode == eFbxEnum && !ListsItems(handle, value.mItems))
                for (const char* const* item = value.mItems; item && *item; ++item)
                    handle.AddEnumValue(*item);
            break;
        }
        case eFbxNumber:
            if (flags) handle.ModifyFlag(flags, true);
            handle.Set(v, eFbxNumber, false);
            break;
        case eFbxVector:
            if (flags) handle.ModifyFlag(flags, true);
            handle.Set(v, eFbxVector, false);
            break;
        case eFbxKString: {
            if (flags) handle.ModifyFlag(flags, true);
            const KString text(value.mText);
            handle.Set(&text, eFbxKString, false);
            break;
        }
        case eFbxTime: {
            if (flags) handle.ModifyFlag(flags, true);
            const KTime time{int64_t(v[0])};
            handle.Set(&time, eFbxTime, false);
            break;
        }
        // A reference takes its flags but no value.
        case eFbxReference:
            if (flags) handle.ModifyFlag(flags, true);
            break;
        default:
            break;
    }
}

// Set is called without its third argument, which leaves the equality check on. Flags and
// enumeration items are not touched, so the properties must have been made before.
void KFbxWritePropertyDefault(KFbxProperty& handle, const KFbxPropertyDefault& value) {
    const double* v = value.mValue;
    switch (value.mCode) {
        case eFbxBool: {
            const uint8_t byte = v[0] != 0.0 ? 1 : 0;
            handle.Set(&byte, eFbxBool);
            break;
        }
        case eFbxInteger:
        // Both codes share a 32-bit value; the row's own code goes along, so an enumeration is
        // still written as one.
        case eFbxEnum: {
            const int32_t word = int32_t(v[0]);
            handle.Set(&word, value.mCode);
            break;
        }
        case eFbxNumber:
            handle.Set(v, eFbxNumber);
            break;
        case eFbxVector:
            handle.Set(v, eFbxVector);
            break;
        case eFbxKString: {
            const KString text(value.mText);
            handle.Set(&text, eFbxKString);
            break;
        }
        case eFbxTime: {
            const KTime time{int64_t(v[0])};
            handle.Set(&time, eFbxTime);
            break;
        }
        default:
            break;
    }
}

}  // namespace QOR::Fbx
