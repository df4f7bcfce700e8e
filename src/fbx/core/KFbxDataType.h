// KFbxDataType: the handle of a data type, {the type's page, property id}. A data type has
// a name that gives a value its meaning ("Lcl Translation", "Color") and a value code that
// says how the value is stored (KFbxValueCode.h). A registered type is {its root page, 0};
// the empty handle {NULL, -1} is the undefined type, of value code 0. Handles are values
// that own nothing; the registry (KFbxSdkManager::RegisterDataTypes) creates and destroys
// the pages. KFbxDataTypes.h holds the standard types.
#pragma once

namespace QOR::Fbx {

class KFbxClassId;
class PropertyPage;

class KFbxDataType {
public:
    constexpr KFbxDataType() = default;
    constexpr KFbxDataType(PropertyPage* page, int id) : mPage(page), mId(id) {}

    bool IsValid() const { return mPage != nullptr && mId != -1; }
    // The value code; 0 for the undefined type.
    int GetType() const;
    // "" for the undefined type.
    const char* GetName() const;
    PropertyPage* GetPage() const { return mPage; }
    int GetId() const { return mId; }
    bool operator==(const KFbxDataType& other) const {
        return mPage == other.mPage && mId == other.mId;
    }
    bool operator!=(const KFbxDataType& other) const { return !(*this == other); }

    // The registered type of that name (ASCII case ignored); the undefined type when none.
    static KFbxDataType FindByName(const char* name);
    // The type that a type word of an FBX file names (ASCII case ignored); undefined when
    // the word is not one of the file's type words.
    static KFbxDataType FindByFileTypeName(const char* name);
    // The type word that the writers put into files: the word of the type's own pair, else
    // that of the first pair of the same value code, else "unknown".
    static const char* GetFileTypeName(const KFbxDataType& type);

    // The registered class of exactly that name (KFbxSdkManager's class list); the empty
    // class id when absent.
    static KFbxClassId FindClassByName(const char* name);

    // A new value of the code: zeros, "" for a KString, an empty blob, a distance of 0 in
    // the unit of scale factor 1, an all-zero (invalid) date, a matrix of zeros. NULL for
    // code 0 and unknown codes.
    static void* NewValueBuffer(int code);
    // Releases a buffer of NewValueBuffer; false (and nothing freed) for code 0 and unknown
    // codes.
    static bool DeleteValueBuffer(int code, void* buffer);

private:
    PropertyPage* mPage = nullptr;
    int mId = -1;
};

}  // namespace QOR::Fbx
