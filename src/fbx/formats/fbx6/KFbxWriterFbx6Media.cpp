// The shading objects of FBX 6 files: materials with the combined colours older readers
// expect, textures, layered textures, videos with their optional embedded bytes, thumbnails.
#include <algorithm>
#include <vector>

#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxWriterFbx6.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// Object flag that keeps an object out of ByReferenceDepth, and so out of each list of objects
// drawn from it.
constexpr uint32_t NOT_WRITTEN = 1;

// An invalid property leaves the value as KFbxDouble3 constructs it, so callers needn't check
// first.
KFbxDouble3 Triple(const KFbxProperty& property) {
    KFbxDouble3 value;
    if (property.IsValid()) property.Get(value.mData, eFbxVector);
    return value;
}

// An invalid property counts as 0. Used as a factor in Scaled, it turns the whole colour to zero.
double Number(const KFbxProperty& property) {
    return property.IsValid() ? property.GetDoubleValue() : 0.0;
}

// Colour (0.8, 0.4, 0.2) with factor 0.5 gives (0.4, 0.2, 0.1). The property isn't changed, only
// the returned copy.
KFbxDouble3 Scaled(const KFbxProperty& color, const KFbxProperty& factor) {
    KFbxDouble3 value = Triple(color);
    for (double& component : value.mData) component *= Number(factor);
    return value;
}

double Mean(const KFbxDouble3& value) {
    return (value.mData[0] + value.mData[1] + value.mData[2]) / 3.0;
}

}  // namespace

// Collects the document's connected objects of one class and puts those with a smaller reference
// depth first. The sort is stable: with depths 1, 0, 0 for A, B, C the result is B, C, A, so
// objects of equal depth keep their connection order. The document must not be null. The list is a
// copy of pointers, and the objects still belong to the document.
std::vector<KFbxObject*> KFbxWriterFbx6::ByReferenceDepth(KFbxDocument* document,
                                                          const KFbxClassId& classId) {
    std::vector<KFbxObject*> objects;
    const int count = document->RootProperty.GetSrcObjectCount(classId);
    for (int i = 0; i < count; ++i) {
        KFbxObject* object = document->RootProperty.GetSrcObject(classId, i);
        if (object && !object->GetObjectFlags(NOT_WRITTEN)) objects.push_back(object);
    }
    std::stable_sort(objects.begin(), objects.end(), [](const KFbxObject* a, const KFbxObject* b) {
        return GetReferenceDepth(a) < GetReferenceDepth(b);
    });
    return objects;
}

// A material with a reference writes only what differs from it. For Lambert and Phong materials
// the combined values are put on the material as properties just before the property block is
// written, and the ones added here are taken off again afterwards.
void KFbxWriterFbx6::WriteMaterial(KFbxSurfaceMaterial& material) {
    WriteObjectHeader(material, "Material");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteIntNamed("Version", 102);
    const auto* reference = KFbxCast<KFbxSurfaceMaterial>(material.GetReferenceTo());
    // Without a reference the field is always written; the null test also protects the comparison
    // after it.
    if (!reference || !reference->ShadingModel.CompareValue(material.ShadingModel))
        mFile->FieldWriteStringNamed("ShadingModel", material.ShadingModel.GetStringValue());
    if (!reference || !reference->MultiLayer.CompareValue(material.MultiLayer))
        mFile->FieldWriteIntNamed("MultiLayer", material.MultiLayer.GetBoolValue() ? 1 : 0);
    // The combined colours older readers expect, for the time of the property block.
    std::vector<KFbxProperty> created;
    // A Phong material is a Lambert one with more (its class is registered beside it).
    auto* phong = KFbxCast<KFbxSurfacePhong>(&material);
    if (KFbxSurfaceLambert* lambert = phong ? phong : KFbxCast<KFbxSurfaceLambert>(&material)) {
        // The reference counts only if it has exactly the same runtime class. That makes the cast
        // valid here, and the cast to Phong further down.
        const auto* same =
            reference && reference->GetRuntimeClassId() == material.GetRuntimeClassId()
                ? static_cast<const KFbxSurfaceLambert*>(reference)
                : nullptr;
        // Never true without a matching reference, so the combined values are then always written.
        const auto equal = [&](const KFbxProperty& own, const KFbxProperty& other) {
            return same && own.CompareValue(other);
        };
        // Sets one combined value under its old name. The pointer must lead to three doubles when
        // triple is set, and to one otherwise.
        const auto legacy = [&](const char* name, bool unchanged, bool triple,
                                const double* values) {
            KFbxProperty existing = material.FindProperty(name);
            if (unchanged) {
                // A value equal to the reference's isn't repeated, and a property of that name
                // already on the material is removed for good so that the property block doesn't
                // carry it.
                if (existing.IsValid()) existing.Destroy();
                return;
            }
            KFbxProperty property =
                existing.IsValid()
                    ? existing
                    : KFbxProperty::Create(&material, triple ? DTVector3D : DTNumber, name, "");
            if (!property.IsValid()) return;
            property.Set(values, triple ? eFbxVector : eFbxNumber);
            // Only properties made here are noted for removal. One that was there before stays on
            // the material, with its new value.
            if (!existing.IsValid()) created.push_back(property);
        };
        // Compares colour and factor separately, not their product: colour 0.5 with factor 1 and
        // colour 1 with factor 0.5 count as different although both give 0.5.
        const auto colour = [&](const char* name, const KFbxProperty& color,
                                const KFbxProperty& factor, const KFbxProperty& otherColor,
                                const KFbxProperty& otherFactor) {
            const KFbxDouble3 value = Scaled(color, factor);
            legacy(name, equal(color, otherColor) && equal(factor, otherFactor), true, value.mData);
        };
        // Without a match the material stands in for its own counterpart, so the calls below
        // always have properties to bind to. That can't pass for unchanged, because equal also
        // asks for same.
        const KFbxSurfaceLambert* other = same ? same : lambert;
        colour("Emissive", lambert->Emissive, lambert->EmissiveFactor, other->Emissive,
               other->EmissiveFactor);
        colour("Ambient", lambert->Ambient, lambert->AmbientFactor, other->Ambient,
               other->AmbientFactor);
        colour("Diffuse", lambert->Diffuse, lambert->DiffuseFactor, other->Diffuse,
               other->DiffuseFactor);
        // Valid in both cases: other is either a reference of the same Phong class or this very
        // material.
        const auto* otherPhong = phong ? static_cast<const KFbxSurfacePhong*>(other) : nullptr;
        if (phong) {
            colour("Specular", phong->Specular, phong->SpecularFactor, otherPhong->Specular,
                   otherPhong->SpecularFactor);
            const double shininess = Number(phong->Shininess);
            legacy("Shininess", equal(phong->Shininess, otherPhong->Shininess), false, &shininess);
        }
        // Opacity is 1 less the mean transparent colour times its factor: white with factor 0.25
        // gives 0.75. An invalid colour factor counts as 0 and gives full opacity, 1.
        const double opacity =
            1.0 - Mean(Triple(lambert->TransparentColor)) * Number(lambert->TransparencyFactor);
        legacy("Opacity",
               equal(lambert->TransparentColor, other->TransparentColor) &&
                   equal(lambert->TransparencyFactor, other->TransparencyFactor),
               false, &opacity);
        if (phong) {
            // The mean of the reflection colour scaled by its factor, the factor taken once.
            const double reflectivity = Mean(Scaled(phong->Reflection, phong->ReflectionFactor));
            legacy("Reflectivity",
                   equal(phong->Reflection, otherPhong->Reflection) &&
                       equal(phong->ReflectionFactor, otherPhong->ReflectionFactor),
                   false, &reflectivity);
        }
    }
    // Has to stand between the making of the combined properties and their removal, as this call
    // writes them out.
    WriteObjectPropertiesAndFlags(material);
    for (KFbxProperty& property : created) property.Destroy();
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

// A texture with a reference leaves out the fields that equal the reference's, while "Version" is
// written in any case.
void KFbxWriterFbx6::WriteTexture(KFbxTexture& texture) {
    WriteObjectHeader(texture, "Texture");
    mFile->FieldWriteBlockBegin();
    const auto* reference = KFbxCast<KFbxTexture>(texture.GetReferenceTo());
    // Takes a getter and applies it to both textures. Getters of plain text are wrapped in KString
    // so that the characters are compared and not the addresses.
    const auto differs = [&](auto get) { return !reference || get(texture) != get(*reference); };
    if (differs([](const KFbxTexture& t) { return KString(t.GetTextureType()); }))
        mFile->FieldWriteStringNamed("Type", texture.GetTextureType());
    mFile->FieldWriteIntNamed("Version", 202);
    if (differs([](const KFbxTexture& t) { return t.GetNameWithPrefix(); }))
        mFile->FieldWriteStringNamed("TextureName", texture.GetNameWithPrefix());
    WriteObjectPropertiesAndFlags(texture);
    if (differs([](const KFbxTexture& t) { return t.GetMediaName(); }))
        mFile->FieldWriteStringNamed("Media", KString("Video::") + texture.GetMediaName());
    if (differs([](const KFbxTexture& t) { return KString(t.GetFileName()); }))
        mFile->FieldWriteStringNamed("FileName", texture.GetFileName());
    if (differs([](const KFbxTexture& t) { return KString(t.GetRelativeFileName()); }))
        mFile->FieldWriteStringNamed("RelativeFilename", texture.GetRelativeFileName());
    // A null other means that there is nothing to compare with, so the pair is written. The
    // comparison is exact.
    const auto pair = [&](const char* name, const KFbxVector2& value, const KFbxVector2* other) {
        if (other && other->mData[0] == value.mData[0] && other->mData[1] == value.mData[1]) return;
        mFile->FieldWriteBegin(name);
        mFile->FieldWriteDoubles(value.mData, 2);
        mFile->FieldWriteEnd();
    };
    const KFbxVector2 translation = texture.GetUVTranslation();
    const KFbxVector2 scaling = texture.GetUVScaling();
    const KFbxVector2 otherTranslation = reference ? reference->GetUVTranslation() : KFbxVector2();
    const KFbxVector2 otherScaling = reference ? reference->GetUVScaling() : KFbxVector2();
    // The address is passed only when a reference exists; otherwise a default pair could be taken
    // for an equal one and the field would be lost.
    pair("ModelUVTranslation", translation, reference ? &otherTranslation : nullptr);
    pair("ModelUVScaling", scaling, reference ? &otherScaling : nullptr);
    const char* const ALPHA_SOURCES[] = {"None", "RGB_Intensity", "Alpha_Black"};
    const int alpha = texture.GetAlphaSource();
    // Only 1 and 2 select their own name; another value falls back to "None", so the array is
    // never read outside its three entries.
    if (differs([](const KFbxTexture& t) { return t.GetAlphaSource(); }))
        mFile->FieldWriteStringNamed("Texture_Alpha_Source",
                                     ALPHA_SOURCES[alpha == 1 || alpha == 2 ? alpha : 0]);
    const int crop[4] = {texture.GetCropping1(), texture.GetCropping2(), texture.GetCropping3(),
                         texture.GetCropping4()};
    // The four cropping values form one field, so a difference in one of them writes all four.
    const bool sameCrop =
        reference && reference->GetCropping1() == crop[0] && reference->GetCropping2() == crop[1] &&
        reference->GetCropping3() == crop[2] && reference->GetCropping4() == crop[3];
    if (!sameCrop) {
        mFile->FieldWriteBegin("Cropping");
        for (int value : crop) mFile->FieldWriteInt(value);
        mFile->FieldWriteEnd();
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

void KFbxWriterFbx6::WriteLayeredTexture(KFbxLayeredTexture& texture) {
    WriteObjectHeader(texture, "LayeredTexture");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteIntNamed("LayeredTexture", 100);
    WriteObjectPropertiesAndFlags(texture);
    mFile->FieldWriteBegin("BlendModes");
    for (int i = 0; i < texture.GetBlendModeCount(); ++i) {
        // Starts at 0 so that a defined number is written even if the call below doesn't set it.
        // Each place in the field then matches a blend mode index.
        int mode = 0;
        texture.GetTextureBlendMode(i, mode);
        mFile->FieldWriteInt(mode);
    }
    mFile->FieldWriteEnd();
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

// Fills a block that the caller has opened and will close. The result is false only when embedding
// was asked for and failed.
bool KFbxWriterFbx6::WriteVideo(KFbxVideo& video, const KString& fileName, bool embed) {
    // A video with a reference writes just its properties; no file names and no content are added,
    // even when embedding is on.
    if (video.GetReferenceTo()) {
        WriteObjectPropertiesAndFlags(video);
        return true;
    }
    mFile->FieldWriteStringNamed("Type", video.GetTypeName());
    const KString relative = mFile->GetRelativeMediaPath(fileName.GetBuffer());
    // Both names are set before the property block is written, so the properties agree with the
    // file name fields below. The video object keeps these names after the export.
    video.SetFileName(fileName.GetBuffer());
    video.SetRelativeFileName(relative.GetBuffer());
    WriteObjectPropertiesAndFlags(video);
    mFile->FieldWriteIntNamed("UseMipMap", video.GetUseMipMap() ? 1 : 0);
    if (embed) {
        mFile->FieldWriteIntNamed("Version", 101);
        mFile->FieldWriteIntNamed("OriginalFormat", 1);
        mFile->FieldWriteStringNamed("OriginalFilename", fileName);
    }
    mFile->FieldWriteStringNamed("Filename", fileName);
    mFile->FieldWriteStringNamed("RelativeFilename", relative);
    if (!embed) return true;
    mFile->FieldWriteBegin("Content");
    // The result is held until the field is closed, so a failed embedding still leaves the record
    // properly ended.
    const bool embedded = mFile->FieldWriteEmbeddedFile(fileName.GetBuffer(), relative.GetBuffer());
    mFile->FieldWriteEnd();
    return embedded;
}

// A thumbnail without bytes writes nothing at all and returns false; the check comes before the
// header so that no open record is left behind.
bool KFbxWriterFbx6::WriteThumbnail(KFbxThumbnail& thumbnail) {
    if (thumbnail.GetSizeInBytes() == 0) return false;
    WriteObjectHeader(thumbnail, "Thumbnail");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteIntNamed("Version", 100);
    const auto* reference = KFbxCast<KFbxThumbnail>(thumbnail.GetReferenceTo());
    const int bytes = thumbnail.GetSizeInBytes();
    // Format, size and byte count are compared before the images, so std::equal reads the same
    // number of bytes on both sides. A null image on either side counts as different, and the data
    // is written.
    const bool same =
        reference && reference->GetDataFormat() == thumbnail.GetDataFormat() &&
        reference->GetSize() == thumbnail.GetSize() && reference->GetSizeInBytes() == bytes &&
        reference->GetThumbnailImage() && thumbnail.GetThumbnailImage() &&
        std::equal(thumbnail.GetThumbnailImage(), thumbnail.GetThumbnailImage() + bytes,
                   reference->GetThumbnailImage());
    if (!same) {
        mFile->FieldWriteIntNamed("Format", thumbnail.GetDataFormat());
        mFile->FieldWriteIntNamed("Size", thumbnail.GetSize());
        mFile->FieldWriteIntNamed("ImageEncoding", 0);
        mFile->FieldWriteBegin("ImageData");
        const uint8_t* image = thumbnail.GetThumbnailImage();
        // Each byte goes out as an integer of its own, with a value from 0 to 255. A null image
        // leaves the field empty.
        for (int i = 0; image && i < bytes; ++i) mFile->FieldWriteInt(image[i]);
        mFile->FieldWriteEnd();
    }
    WriteObjectPropertiesAndFlags(thumbnail);
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
    return true;
}

// Writes materials, videos, textures, layered textures and thumbnails in that order, each group
// sorted by reference depth.
void KFbxWriterFbx6::WriteMediaObjects(KFbxDocument* document) {
    for (KFbxObject* object : ByReferenceDepth(document, KFbxSurfaceMaterial::ClassId))
        WriteMaterial(*static_cast<KFbxSurfaceMaterial*>(object));
    // Embedding needs both the option, which is off by default, and a binary file; a text file
    // gets only the file names.
    const bool embed = GetOption("EMBEDDED", false) && mFile->IsBinary();
    for (KFbxObject* object : ByReferenceDepth(document, KFbxVideo::ClassId)) {
        auto* video = static_cast<KFbxVideo*>(object);
        KString fileName = video->GetFileName();
        // A video that has only a relative name gets an absolute one built from it, because
        // WriteVideo derives its names and the embedded content from this path.
        if (fileName.IsEmpty())
            fileName = mFile->GetAbsoluteMediaPath(video->GetRelativeFileName());
        WriteObjectHeader(*video, "Video");
        mFile->FieldWriteBlockBegin();
        // A failure is recorded in mError, but the block is still closed and the loop goes on with
        // the next video.
        if (!WriteVideo(*video, fileName, embed))
            mError.SetCodeAndMessage(
                eOutOfMemoryForEmbedding,
                (KString("The media file \"") + fileName + "\" could not be embedded.")
                    .GetBuffer());
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    }
    for (KFbxObject* object : ByReferenceDepth(document, KFbxTexture::ClassId)) {
        // The cast picks out layered textures that turn up in the texture list, since they have a
        // record form of their own.
        if (auto* layered = KFbxCast<KFbxLayeredTexture>(object))
            WriteLayeredTexture(*layered);
        else
            WriteTexture(*static_cast<KFbxTexture*>(object));
    }
    // Catches the layered textures that the loop above didn't meet; the IsWritten test keeps one
    // from being written twice.
    for (KFbxObject* object : ByReferenceDepth(document, KFbxLayeredTexture::ClassId))
        if (!IsWritten(object)) WriteLayeredTexture(*static_cast<KFbxLayeredTexture*>(object));
    for (KFbxObject* object : ByReferenceDepth(document, KFbxThumbnail::ClassId))
        WriteThumbnail(*static_cast<KFbxThumbnail*>(object));
}

}  // namespace QOR::Fbx
