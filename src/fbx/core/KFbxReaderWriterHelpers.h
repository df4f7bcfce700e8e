// Small pieces that the FBX field file and the format readers and writers share: two
// questions about animation that the writers ask before they write curves, a question about
// overridden property flags, the scope of a batch of property look-ups, the strings of a
// referenced-document event, the restoring of a field file's creation context, and the
// object-name prefix of the writers.
#pragma once

#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KString.h"
#include "fbx/core/PropertyPage.h"

namespace QOR::Fbx {

class KFbx;
class KFbxObject;

// True as soon as one curve of one channel of a curve node of an animatable property of the
// object has a key; false for NULL.
bool ObjectHasAnimation(KFbxObject* object);
// The same for one channel of one property (found by exact name); an empty channel name is
// the first channel. False for a NULL property name.
bool PropertyChannelHasAnimation(KFbxObject* object, const char* propertyName,
                                 const char* channelName);
// Whether any of the flag bits 1 to 0x4000 of the property is overridden.
bool HasOverriddenFlags(const KFbxProperty& property);

// The name with what stands before its first "::" replaced by the prefix (a name without
// "::" gets the prefix in front; no prefix takes the name space away).
KString ReplaceNamespacePrefix(const char* prefix, const char* name);

// Closes the batch of property look-ups of a page at the end of its scope.
class KFbxPropertyBatchGuard {
public:
    explicit KFbxPropertyBatchGuard(PropertyPage* page) : mPage(page) {}
    ~KFbxPropertyBatchGuard() {
        if (mPage) KFbxProperty(mPage, 0).EndCreateOrFind();
    }
    KFbxPropertyBatchGuard(const KFbxPropertyBatchGuard&) = delete;
    KFbxPropertyBatchGuard& operator=(const KFbxPropertyBatchGuard&) = delete;

private:
    PropertyPage* mPage;
};

// Gives a field file back, at the end of the guard's scope, the creation context it held when
// the guard was made, whatever a reader set in between. A guard without a file does nothing.
class FieldFileContextGuard {
public:
    explicit FieldFileContextGuard(KFbx* file);
    ~FieldFileContextGuard();
    FieldFileContextGuard(const FieldFileContextGuard&) = delete;
    FieldFileContextGuard& operator=(const FieldFileContextGuard&) = delete;

private:
    KFbx* mFile;
    void* mSavedContext;
};

// The four texts that an event about a referenced document carries.
struct ReferencedDocumentStrings {
    KString mFirst;
    KString mSecond;
    KString mThird;
    KString mFourth;
};

}  // namespace QOR::Fbx
