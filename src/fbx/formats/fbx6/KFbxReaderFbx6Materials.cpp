// The shading objects of FBX 6 files: surface materials (with the property names of older
// files renamed), textures, layered textures, videos with their embedded media, thumbnails and
// the document information.
#include <string>

#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/formats/fbx7/KFbxThumbnailReading.h"
#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// Builds the shading and document objects of FBX 6 files. The object properties go through
// ReadObjectProperties, while the fields beside the property block are read by name, and the order
// matters where one depends on the other: old material names are converted after the properties
// are loaded, and a video takes its file name from them. ExtractMedia serves ReadVideo and must be
// called while the "Content" field is open. Thumbnails and document information pass a callback to
// shared readers, so that nested objects get their properties in the same way.
const char* const MEDIA_FOLDER_OPTION = "Import|IncludeGrp|EmbedTexture|EmbededMediaFolder";
// Materials with a version below this have their old property names converted.
constexpr int LEGACY_MATERIAL_VERSION = 102;
const char* const MATERIAL_DEFINITION = "ADSKSurfaceMaterialDefinition";

// An old material property and the current one it becomes, with the factor then set to 1.
struct LegacyName {
    // mFactor is nullptr where the new property has no separate factor, and mPhongOnly keeps the
    // entry from being applied to Lambert materials.
    const char* mOld;
    const char* mNew;
    const char* mFactor;
    bool mPhongOnly;
};
const LegacyName LEGACY_NAMES[] = {
    {"Emissive", "EmissiveColor", "EmissiveFactor", false},
    {"Ambient", "AmbientColor", "AmbientFactor", false},
    {"Diffuse", "DiffuseColor", "DiffuseFactor", false},
    {"Specular", "SpecularColor", "SpecularFactor", true},
    {"Shininess", "ShininessExponent", nullptr, true},
    {"Reflectivity", "ReflectionFactor", nullptr, true},
};

// Copies old values to the current properties of the same material. The old properties are left in
// place, and a pair with either side missing is skipped.
void RenameLegacyProperties(KFbxSurfaceMaterial& material, bool phong) {
    const double one = 1.0;
    for (const LegacyName& name : LEGACY_NAMES) {
        if (name.mPhongOnly && !phong) continue;
        const KFbxProperty old = material.FindProperty(name.mOld);
        KFbxProperty current = material.FindProperty(name.mNew);
        if (!old.IsValid() || !current.IsValid()) continue;
        current.CopyValue(old);
        // After "Diffuse" is copied to "DiffuseColor", for example, "DiffuseFactor" becomes 1, so
        // the copied colour counts in full.
        if (name.mFactor) KFbxProperty(material.FindProperty(name.mFactor)).Set(&one, eFbxNumber);
    }
    const KFbxProperty opacity = material.FindProperty("Opacity");
    KFbxProperty transparency = material.FindProperty("TransparencyFactor");
    if (opacity.IsValid() && transparency.IsValid()) {
        // Opacity and transparency run in opposite directions: an opacity of 0.25 becomes a
        // transparency factor of 0.75.
        const double value = 1.0 - opacity.GetDoubleValue();
        transparency.Set(&value, eFbxNumber);
    }
}

void SetString(KFbxProperty property, const KString& value) {
    if (property.IsValid()) property.Set(&value, eFbxKString);
}

}  // namespace

// Obtains the material in one of three ways: as a clone of the referenced one, from a registered
// definition class, or from the class that fits the shading model. The steps after that are the
// same for all three. Returns nullptr when no material could be made.
KFbxSurfaceMaterial* KFbxReaderFbx6::ReadMaterial(const std::string& name,
                                                  const std::string& shadingModel,
                                                  KFbxObject* referenced) {
    KFbx& file = *mFile;
    // A file without the field counts as version 100, which is below the legacy limit, so its
    // material is converted too.
    const int version = file.FieldReadIntNamed("Version", 100);
    // The caller's shading model takes precedence; the field is read only when that is empty, and
    // "Phong" is assumed when the field is missing as well.
    const KString model(shadingModel.empty() ? file.FieldReadStringNamed("ShadingModel", "Phong")
                                             : shadingModel.c_str());
    KFbxSurfaceMaterial* material = nullptr;
    if (KFbxSurfaceMaterial* source = KFbxCast<KFbxSurfaceMaterial>(referenced)) {
        // The clone brings the shading model of its source, so the one determined above is not
        // applied to it. It only gets its own name.
        material = source->CloneSurfaceMaterial(nullptr, 1);
        if (material) material->SetName(name.c_str());
    } else if (const KFbxClassId defined = KFbxDataType::FindClassByName(MATERIAL_DEFINITION);
               defined.IsValid() && !defined.IsAbstract()) {
        // A class registered for materials makes them all; one that is no material, none.
        KFbxObject* object = mManager->CreateObject(defined, name.c_str());
        material = KFbxCast<KFbxSurfaceMaterial>(object);
        // An object of the wrong class would otherwise be left behind with no one holding it.
        if (!material && object) object->Destroy();
        if (material) SetString(material->ShadingModel, model);
    } else {
        // Names are compared without regard to case. "Blinn" also gets the Phong class, but the
        // ShadingModel property keeps the text "Blinn". An unknown model gives the general class,
        // which the legacy conversion below leaves alone.
        KFbxClassId classId = KFbxSurfaceMaterial::ClassId;
        if (model.CompareNoCase("Phong") == 0 || model.CompareNoCase("Blinn") == 0)
            classId = KFbxSurfacePhong::ClassId;
        else if (model.CompareNoCase("Lambert") == 0)
            classId = KFbxSurfaceLambert::ClassId;
        material = KFbxCast<KFbxSurfaceMaterial>(mManager->CreateObject(classId, name.c_str()));
        if (material) SetString(material->ShadingModel, model);
    }
    if (!material) return nullptr;
    const bool multiLayer = file.FieldReadIntNamed("MultiLayer", 0) != 0;
    material->MultiLayer.Set(&multiLayer, eFbxBool);
    ReadObjectProperties(*material, file, true);
    const bool phong = KFbxCast<KFbxSurfacePhong>(material) != nullptr;
    // This has to follow ReadObjectProperties, because the conversion copies values that the file
    // has just supplied.
    if (version < LEGACY_MATERIAL_VERSION && (phong || KFbxCast<KFbxSurfaceLambert>(material)))
        RenameLegacyProperties(*material, phong);
    return material;
}

bool KFbxReaderFbx6::ReadTexture(KFbxTexture& texture) {
    KFbx& file = *mFile;
    // A "TextureName" field replaces the name the texture was created with, once its prefix is
    // removed.
    if (file.FieldReadBegin("TextureName")) {
        texture.SetName(KFbxObject::StripPrefix(file.FieldReadString()).GetBuffer());
        file.FieldReadEnd();
    }
    const KString fileName(file.FieldReadStringNamed("FileName", ""));
    // An empty or missing name leaves the texture's present file name alone, and the relative name
    // is treated likewise. The media name below is set in any case, even to an empty string.
    if (!fileName.IsEmpty()) texture.SetFileName(fileName.GetBuffer());
    const KString relative(file.FieldReadStringNamed("RelativeFilename", ""));
    if (!relative.IsEmpty()) texture.SetRelativeFileName(relative.GetBuffer());
    texture.SetMediaName(
        KFbxObject::StripPrefix(file.FieldReadStringNamed("Media", "")).GetBuffer());
    ReadObjectProperties(texture, file, true);
    double pair[2];
    if (file.FieldReadBegin("ModelUVTranslation")) {
        file.FieldReadDoubles(pair, 2);
        texture.SetUVTranslation(KFbxVector2(pair[0], pair[1]));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("ModelUVScaling")) {
        file.FieldReadDoubles(pair, 2);
        texture.SetUVScaling(KFbxVector2(pair[0], pair[1]));
        file.FieldReadEnd();
    }
    const std::string alpha = file.FieldReadStringNamed("Texture_Alpha_Source", "None");
    // Any other text, including "None", gives 0.
    texture.SetAlphaSource(alpha == "RGB_Intensity" ? 1 : alpha == "Alpha_Black" ? 2 : 0);
    if (file.FieldReadBegin("Cropping")) {
        int crop[4];
        // The four integers are taken in sequence from one field and passed on in that same order.
        for (int& value : crop) value = file.FieldReadInt();
        texture.SetCropping(crop[0], crop[1], crop[2], crop[3]);
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx6::ReadLayeredTexture(KFbxLayeredTexture& texture) {
    KFbx& file = *mFile;
    file.FieldReadIntNamed("Version", 100);
    const KFbxFieldNumbers<int32_t> modes(file, "BlendModes");
    // The position in the list is the index of the texture layer. Modes outside 0 to 4 are
    // replaced by 0, so a 7 becomes 0.
    for (int i = 0; i < modes.Count(); ++i)
        texture.SetTextureBlendMode(i, modes[i] >= 0 && modes[i] <= 4 ? modes[i] : 0);
    return ReadObjectProperties(texture, file, true);
}

// Both names are input and output. They are changed only on success; on failure a warning is given
// and the caller keeps the names it had.
bool KFbxReaderFbx6::ExtractMedia(KFbxObject& owner, KString& fileName, KString& relativeName) {
    KFbx& file = *mFile;
    const KString folder = mIOSettings ? mIOSettings->GetStringProp(MEDIA_FOLDER_OPTION, "") : "";
    // The field file writes the content under the last part of the name only, inside the
    // media folder.
    const KString media =
        file.GetMediaFolder(true, folder.IsEmpty() ? nullptr : folder.GetBuffer());
    // Extraction works on copies, so a refused file cannot leave the caller with half-changed
    // names.
    KString extracted = fileName, relative = relativeName;
    if (!file.FieldReadEmbeddedFile(extracted, relative, media.GetBuffer())) {
        Warn(owner, "Fbx6EmbeddedMediaRefused",
             std::string("The embedded media \"") + fileName.GetBuffer() + "\" of \"" +
                 owner.GetName() + "\" has no usable name and is not extracted.");
        return false;
    }
    fileName = extracted;
    relativeName = relative;
    return true;
}

bool KFbxReaderFbx6::ReadVideo(KFbxVideo& video) {
    KFbx& file = *mFile;
    // A video that refers to another one reads its own properties and nothing else.
    if (KFbxCast<KFbxVideo>(video.GetReferenceTo())) return ReadObjectProperties(video, file, true);
    ReadObjectProperties(video, file, true);
    video.SetUseMipMap(file.FieldReadIntNamed("UseMipMap", 0) != 0);
    if (file.FieldReadIntNamed("Version", 0) > 100) {
        video.SetOriginalFormat(file.FieldReadIntNamed("OriginalFormat", 0) != 0);
        video.SetOriginalFilename(file.FieldReadStringNamed("OriginalFilename", ""));
    }
    // The value is dropped: the file name comes from the video's properties, which is why they are
    // read first.
    file.FieldReadStringNamed("Filename", "");
    KString fileName = video.GetFileName();
    KString relative(file.FieldReadStringNamed("RelativeFilename", ""));
    if (file.FieldReadBegin("Content")) {
        // Extraction needs both content and a file name. Its result is not checked, since after a
        // failure the names still hold what the file gave.
        if (file.FieldGetValueCount() > 0 && !fileName.IsEmpty())
            ExtractMedia(video, fileName, relative);
        file.FieldReadEnd();
    }
    video.SetFileName(fileName.GetBuffer());
    video.SetRelativeFileName(relative.GetBuffer());
    // False tells the caller that the video has no file name, even though its other fields have
    // been set.
    return !fileName.IsEmpty();
}

bool KFbxReaderFbx6::ReadThumbnail(KFbxThumbnail& thumbnail) {
    KFbx& file = *mFile;
    file.FieldReadIntNamed("Version", 100);
    thumbnail.SetDataFormat(file.FieldReadIntNamed("Format", thumbnail.GetDataFormat()));
    thumbnail.SetSize(file.FieldReadIntNamed("Size", thumbnail.GetSize()));
    file.FieldReadIntNamed("ImageEncoding", 0);
    // The size has to be set before this point. With a size of 0 the pixels are skipped and the
    // method returns false, though the properties are still read.
    if (thumbnail.GetSize() != 0 && file.FieldReadBegin("ImageData")) {
        KFbxReadThumbnailPixels(file, thumbnail);
        file.FieldReadEnd();
    }
    const bool properties = ReadObjectProperties(thumbnail, file, true);
    return thumbnail.GetSize() != 0 && properties;
}

KFbxThumbnail* KFbxReaderFbx6::ReadSceneThumbnail() {
    KFbx& file = *mFile;
    return KFbxReadThumbnailBlock(
        file, mManager, [&](KFbxObject& object) { ReadObjectProperties(object, file, true); });
}

KFbxDocumentInfo* KFbxReaderFbx6::ReadSceneInfo(const std::string& subType) {
    // Other sub-types produce no object. The comparison ignores case, so "userdata" is accepted as
    // well.
    if (KString(subType.c_str()).CompareNoCase("UserData") != 0) return nullptr;
    KFbxDocumentInfo* info = KFbxDocumentInfo::Create(mManager, "");
    if (!info) return nullptr;
    KFbx& file = *mFile;
    KFbxReadDocumentInfoContent(file, mManager, *info, [&](KFbxObject& object) {
        ReadObjectProperties(object, file, true);
    });
    return info;
}

}  // namespace QOR::Fbx
