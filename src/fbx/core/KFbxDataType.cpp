/*
 * Keeps one process-wide registry of data types, fills the standard type variables from it, and
 * translates between type words and handles. CreateDataType makes a page and records its handle in
 * a list and its name in a map, and RegisterDataTypes does this for each entry of the standard
 * list. Name lookups go through the map to the list, while file words lead straight to the
 * standard variables, so both answer the undefined type until registration has run. Value buffers
 * are independent of the registry: they depend only on the value code, which must be the same when
 * a buffer is made and when it is released.
 */
#include "fbx/core/KFbxDataType.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxDateTime.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/core/KNameMap.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"
#include "fbx/core/PropertyPage.h"

namespace QOR::Fbx {

const KFbxDataType DTUndefined;
// The constructor is constexpr, so these variables already hold the undefined handle before any
// dynamic initialiser runs, whatever the order of the translation units.
#define QOR_FBX_DATA_TYPE(variable, name, code) KFbxDataType variable;
#include "fbx/core/KFbxDataTypeList.inc"
#undef QOR_FBX_DATA_TYPE

namespace {

struct StandardType {
    KFbxDataType* variable;
    const char* name;
    int code;
};

// Expanded from the same list as the variables, so a type added there gets its variable and its
// registration together. The order of the list is the order of registration.
constexpr StandardType STANDARD_TYPES[] = {
#define QOR_FBX_DATA_TYPE(variable, name, code) {&variable, name, code},
#include "fbx/core/KFbxDataTypeList.inc"
#undef QOR_FBX_DATA_TYPE
};

// The registry: handles in registration order, and a map from name (case ignored) to the
// position in the list.
struct Registry {
    KBaseArray<KFbxDataType> types;
    // The values are list positions cast to pointers, not addresses.
    KNameMap names{20};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The type words of FBX files, both directions, in table order.
struct FileTypeName {
    const char* word;
    KFbxDataType* type;
};

// The order matters where types share a value code: GetFileTypeName falls back to the first pair
// with the code, so a pair inserted earlier can change the word written for other types.
const FileTypeName FILE_TYPE_NAMES[] = {
    {"Byte", &DTByte},
    {"UByte", &DTUByte},
    {"Short", &DTShort},
    {"UShort", &DTUShort},
    {"UInteger", &DTUInteger},
    {"LongLong", &DTLongLong},
    {"ULongLong", &DTULongLong},
    {"HalfFloat", &DTHalfFloat},
    {"Action", &DTAction},
    {"bool", &DTBool},
    {"int", &DTInteger},
    {"ColorRGB", &DTColor},
    {"ColorRGBA", &DTColorAndAlpha},
    {"KTime", &DTTime},
    {"enum", &DTEnum},
    {"double", &DTNumber},
    {"Vector2D", &DTVector2},
    {"Vector3D", &DTVector},
    {"Vector4D", &DTVector4},
    {"ReferenceProperty", &DTReferenceProperty},
    {"KString", &DTString},
    {"object", &DTObject},
    {"event", &DTEvent},
    {"stringlist", &DTStringList},
    {"float", &DTFloat},
    {"charptr", &DTCharPtr},
    {"Blob", &DTBlob},
    {"matrix4x4", &DTMatrix},
    {"Compound", &DTCompound},
    {"Distance", &DTDistance},
    {"Presets", &DTPresets},
    {"Statistics", &DTStatistics},
    {"Units", &DTUnits},
    {"Warning", &DTWarning},
    {"DateTime", &DTDateTime},
    {"Web", &DTWeb},
    {"TextLine", &DTTextLine},
    {"Alias", &DTAlias},
};

// Built on first use; it maps to the variables, so a lookup answers what they hold now.
KNameMap& FileTypeMap() {
    // The initialiser of a static local runs once, even when several threads arrive first
    // together, so the words are added a single time.
    static KNameMap* map = [] {
        static KNameMap names(20);
        for (const FileTypeName& entry : FILE_TYPE_NAMES) names.Add(entry.word, entry.type);
        return &names;
    }();
    return *map;
}

}  // namespace

int KFbxDataType::GetType() const { return IsValid() ? mPage->GetTypeCode(mId) : 0; }

const char* KFbxDataType::GetName() const { return IsValid() ? mPage->GetName(mId) : ""; }

KFbxDataType KFbxDataType::FindByName(const char* name) {
    Registry& registry = TheRegistry();
    int position = -1;
    // Two different indexes are in play: position is the place in the map, and the value stored
    // there is the place in the type list. The first type registered has list position 0, stored
    // as a null pointer, so a miss must be recognised by position and not by the value.
    registry.names.Find(name, &position);
    if (position < 0) return KFbxDataType();
    const intptr_t listed = reinterpret_cast<intptr_t>(*registry.names.GetValueRefAt(position));
    return listed < registry.types.GetCount() ? registry.types[int(listed)] : KFbxDataType();
}

KFbxDataType KFbxDataType::FindByFileTypeName(const char* name) {
    void* variable = FileTypeMap().Find(name);
    return variable ? *static_cast<KFbxDataType*>(variable) : KFbxDataType();
}

const char* KFbxDataType::GetFileTypeName(const KFbxDataType& type) {
    // The exact handle is tried over the whole table first, because a type sharing its value code
    // with an earlier pair would otherwise get that pair's word.
    for (const FileTypeName& entry : FILE_TYPE_NAMES)
        if (*entry.type == type) return entry.word;
    const int code = type.GetType();
    for (const FileTypeName& entry : FILE_TYPE_NAMES)
        if (entry.type->GetType() == code) return entry.word;
    return "unknown";
}

void* KFbxDataType::NewValueBuffer(int code) {
    switch (code) {
        case eFbxMatrix: {
            KFbxMatrix* matrix = KFbxNew<KFbxMatrix>();
            // Each of the four rows is cleared explicitly, so the result does not depend on what
            // the matrix constructor leaves.
            if (matrix)
                for (int r = 0; r < 4; ++r) (*matrix)[r].Set(0.0, 0.0, 0.0, 0.0);
            return matrix;
        }
        case eFbxKString:
            return KFbxNew<KString>();
        case eFbxTime:
            return KFbxNew<KTime>();
        case eFbxBlob:
            return KFbxNew<KFbxBlob>();
        case eFbxDistance:
            return KFbxNew<KFbxDistance>();
        case eFbxDateTime:
            return KFbxNew<KFbxDateTime>();
        // Plain values need no constructor, so zeroed bytes are enough; a size of 0 means that the
        // code has no plain value, and nothing is allocated.
        default: {
            const size_t size = KFbxPlainValueSize(code);
            return size ? KFbxCalloc(1, size) : nullptr;
        }
    }
}

bool KFbxDataType::DeleteValueBuffer(int code, void* buffer) {
    if (code <= eFbxUndefined || code >= eFbxValueCodeCount) return false;
    if (buffer) {
        // Types that need a destructor are destroyed in place before the shared release below. A
        // new code built with KFbxNew whose type owns memory needs a case both here and in
        // NewValueBuffer. KTime takes the default branch, which releases only its bytes.
        switch (code) {
            case eFbxMatrix:
                static_cast<KFbxMatrix*>(buffer)->~KFbxMatrix();
                break;
            case eFbxKString:
                static_cast<KString*>(buffer)->~KString();
                break;
            case eFbxBlob:
                static_cast<KFbxBlob*>(buffer)->~KFbxBlob();
                break;
            case eFbxDistance:
                static_cast<KFbxDistance*>(buffer)->~KFbxDistance();
                break;
            case eFbxDateTime:
                static_cast<KFbxDateTime*>(buffer)->~KFbxDateTime();
                break;
            default:
                break;
        }
    }
    // Reached for a NULL buffer as well, which still answers true when the code is in range.
    KFbxFree(buffer);
    return true;
}

KFbxDataType KFbxSdkManager::CreateDataType(const char* name, int code) {
    PropertyPage* page = new (std::nothrow) PropertyPage(name, code);
    const KFbxDataType type(page, 0);
    if (!type.IsValid()) return type;
    Registry& registry = TheRegistry();
    const int position = registry.types.Add(type);
    // The page belongs to the registry only once both the list and the map hold the type. If the
    // map refuses the name, the list entry just appended is taken out again, which shifts no other
    // position, and the page is deleted.
    if (position < 0 || !registry.names.Add(name, reinterpret_cast<void*>(intptr_t(position)))) {
        if (position >= 0) registry.types.RemoveAt(position);
        delete page;
        return KFbxDataType();
    }
    return type;
}

bool KFbxSdkManager::RegisterDataTypes() {
    for (const StandardType& standard : STANDARD_TYPES)
        *standard.variable = CreateDataType(standard.name, standard.code);
    return true;
}

void KFbxSdkManager::UnregisterDataTypes() {
    Registry& registry = TheRegistry();
    // The pages are reachable only through the listed handles, so they are deleted before the list
    // is cleared. The map goes too, since its positions refer to that list, and the standard
    // variables are reset so that none points to a deleted page. Copies of handles held elsewhere
    // are not reset.
    for (int i = 0; i < registry.types.GetCount(); ++i) delete registry.types[i].GetPage();
    registry.types.Clear();
    registry.names.Clear();
    for (const StandardType& standard : STANDARD_TYPES) *standard.variable = KFbxDataType();
}

int KFbxSdkManager::GetDataTypeCount() { return TheRegistry().types.GetCount(); }

KFbxDataType KFbxSdkManager::GetDataType(int position) {
    Registry& registry = TheRegistry();
    // Positions follow registration order, from 0 to GetDataTypeCount() - 1.
    return (position >= 0 && position < registry.types.GetCount()) ? registry.types[position]
                                                                   : KFbxDataType();
}

}  // namespace QOR::Fbx
