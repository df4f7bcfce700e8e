/*
 * Clones and compares generators by walking their property lists, carrying values of differing
 * types through temporary buffers chosen by type code. The object thumbnail generator replaces the
 * comparison with a class test and creates its image through the target's manager; ReleasePreview
 * later destroys that image.
 */
#include "fbx/scene/KFbxPreviewGenerator.h"

#include <cstring>

#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxValueConversion.h"
#include "fbx/scene/KFbxImage.h"
#include "fbx/scene/KFbxObjectCreation.h"

namespace QOR::Fbx {

namespace {

// A value buffer of a property, released at the end of its scope.
struct PropertyValue {
    // mCode is declared before mBuffer because members initialise in that order and the buffer
    // needs the code. A type that yields no buffer leaves it null, which users of the value must
    // test.
    explicit PropertyValue(const KFbxProperty& property)
        : mCode(property.GetTypeCode()), mBuffer(KFbxDataType::NewValueBuffer(mCode)) {
        if (mBuffer) property.Get(mBuffer, mCode);
    }
    ~PropertyValue() {
        if (mBuffer) KFbxDataType::DeleteValueBuffer(mCode, mBuffer);
    }
    // A copy would release the same buffer twice.
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
    int mCode;
    void* mBuffer;
};

}  // namespace

KFbxObject* KFbxPreviewGenerator::Clone(KFbxObject* container, int cloneType) const {
    if (cloneType != eDeepClone || !GetSdkManager()) return nullptr;
    // The run-time class is used, so a derived generator clones to its own class.
    KFbxObject* clone = GetSdkManager()->CreateObject(GetClassId(), GetName());
    if (!clone) return nullptr;
    for (KFbxProperty p = GetFirstProperty(); p.IsValid(); p = GetNextProperty(p)) {
        const KString path = p.GetHierarchicalName();
        const char* text = path.GetBuffer();
        // The last bar splits parent from name: "A|B|C" goes below the clone's "A|B", and "A"
        // below its root. The parent has to exist in the clone by then; without it the property is
        // skipped.
        const char* bar = std::strrchr(text, '|');
        const KFbxProperty parent =
            bar ? clone->FindPropertyHierarchical(KString(text).Left(int(bar - text)).GetBuffer())
                : clone->RootProperty;
        if (!parent.IsValid()) continue;
        KFbxProperty child =
            KFbxProperty::CreateChild(parent, p.GetPropertyDataType(), p.GetNameRaw(), "", true);
        // The property exists in the clone by now, but a reference's value stays behind.
        if (p.GetTypeCode() == eFbxReference) continue;
        const PropertyValue value(p);
        if (value.mBuffer) child.Set(value.mBuffer, value.mCode);
    }
    if (container) container->RootProperty.ConnectSrcObject(clone);
    return clone;
}

bool KFbxPreviewGenerator::IsEquivalent(const KFbxObject* other) const {
    if (!other) return false;
    // The walk stops when either list ends, so extra properties at the end of the longer one do
    // not count.
    for (KFbxProperty a = GetFirstProperty(), b = other->GetFirstProperty();
         a.IsValid() && b.IsValid(); a = GetNextProperty(a), b = other->GetNextProperty(b)) {
        if (a.GetHierarchicalName() != b.GetHierarchicalName()) return false;
        if (a.GetPropertyDataType() != b.GetPropertyDataType()) return false;
        if (a.GetTypeCode() == eFbxReference) continue;
        const PropertyValue left(a), right(b);
        if (left.mBuffer && right.mBuffer &&
            !KFbxValuesEqual(left.mBuffer, right.mBuffer, left.mCode))
            return false;
    }
    return true;
}

bool KFbxPreviewGenerator::ReleasePreview(KFbxObject* preview) {
    if (preview) preview->Destroy(false, false);
    return true;
}

KFbxObjectThumbnailGenerator* KFbxObjectThumbnailGenerator::Create(KFbxSdkManager* manager,
                                                                   const char* name) {
    return KFbxCreateOf<KFbxObjectThumbnailGenerator>(manager, name);
}

KFbxObject* KFbxObjectThumbnailGenerator::GeneratePreview() {
    KFbxObject* target = GetTarget();
    if (!target) return nullptr;
    KFbxRawImage* image = KFbxRawImage::Create(target->GetSdkManager(), "ThumbnailPreview");
    if (image) image->SetFormat({KFbxImageFormat::e8Bit, KFbxImageFormat::eRGBA}, 100, 100);
    return image;
}

bool KFbxObjectThumbnailGenerator::IsEquivalent(const KFbxObject* other) const {
    // Property values play no part here, unlike in the base class.
    return other && other->IsKindOf(ClassId);
}

}  // namespace QOR::Fbx
