// The FBX 5 writer's materials, textures and media list, and the scene-wide blocks: gobos,
// ambient light, fog, shadow planes, the renderer's camera, the producer cameras and the time
// settings.
#include <algorithm>
#include <string>
#include <vector>

#include "fbx/core/KFbxPath.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx5/KFbxWriterFbx5Support.h"
#include "fbx/geometry/KFbxSurfaceLambert.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

using namespace Fbx5Write;

namespace {

// Colour times factor, by property name; a missing factor counts as 1, a missing colour
// leaves black.
void Scaled(const KFbxObject& material, const char* colour, const char* factor, double* out) {
    // Colour and factor are multiplied here because the old format has no separate field for the
    // factor. A red of 0.8 with a factor of 0.5 gives 0.4. The result is not clamped, so a factor
    // above 1 can push it past 1.
    double values[3];
    Vector(material, colour, values);
    const double scale = Number(material, factor, 1.0);
    for (int k = 0; k < 3; ++k) out[k] = values[k] * scale;
}

// Turns a stored code into its name in the file. A negative code or one past the end of the table
// gives the fallback's name, so the table is never read out of bounds by a bad code. The fallback
// itself is not checked and must be a valid position.
template <size_t N> const char* Named(const char* const (&names)[N], int code, int fallback) {
    return code >= 0 && size_t(code) < N ? names[code] : names[fallback];
}

}  // namespace

// ----- Materials and textures -----

void KFbxWriterFbx::GetLegacyMaterialValues(const KFbxSurfaceMaterial& material,
                                            double values[15]) {
    using M = KFbxSurfaceMaterial;
    // The layout is fixed and WriteMaterial depends on it: 0 to 2 ambient, 3 to 5 diffuse, 6 to 8
    // specular, 9 to 11 emissive, then 12 shininess, 13 alpha and 14 reflectivity. Clearing first
    // gives the entries that a plain Lambert material skips their zeros.
    std::fill(values, values + 15, 0.0);
    Scaled(material, M::sAmbient, M::sAmbientFactor, values);
    Scaled(material, M::sDiffuse, M::sDiffuseFactor, values + 3);
    Scaled(material, M::sEmissive, M::sEmissiveFactor, values + 9);
    // A Lambert surface has no specular part; other materials give what they hold.
    const bool lambertOnly =
        KFbxCast<KFbxSurfaceLambert>(&material) && !KFbxCast<KFbxSurfacePhong>(&material);
    // A Phong material is a Lambert one too, so the Lambert cast alone would not tell them apart.
    // Materials that are neither also come through here.
    if (!lambertOnly) {
        Scaled(material, M::sSpecular, M::sSpecularFactor, values + 6);
        values[12] = Number(material, M::sShininess);
        values[14] = Number(material, M::sReflectionFactor);
    }
    // Looked up to learn whether the properties exist at all. Their presence, and not their value,
    // selects the formula for alpha below.
    const KFbxProperty colour = material.FindProperty(M::sTransparentColor);
    const KFbxProperty factor = material.FindProperty(M::sTransparencyFactor);
    double transparent[3] = {0, 0, 0};
    Vector(material, M::sTransparentColor, transparent);
    // The old format has one opacity for the surface, so the three channels of the transparent
    // colour are reduced to their mean.
    const double average = (transparent[0] + transparent[1] + transparent[2]) / 3.0;
    double& alpha = values[13];
    alpha = 1.0;
    // Alpha is opacity, so transparency is subtracted from 1. A white transparent colour with a
    // factor of 0.25 gives 0.75; the factor alone at 0.25 also gives 0.75; a colour of (0.5, 0.5,
    // 0.5) alone gives 0.5. With neither property the surface keeps the 1 set above.
    if (colour.IsValid() && factor.IsValid())
        alpha = 1.0 - average * factor.GetDoubleValue();
    else if (factor.IsValid())
        alpha = 1.0 - factor.GetDoubleValue();
    else if (colour.IsValid())
        alpha = 1.0 - average;
}

// Writes the flattened values of one material, followed by the names of its animated channels if
// it has any. WriteGeometryCommon calls it for each material on the geometry's node.
void KFbxWriterFbx::WriteMaterial(const KFbxSurfaceMaterial& material) {
    double values[15];
    GetLegacyMaterialValues(material, values);
    // The channel flags are kept in a map under the material's address. A material without an
    // entry gets a default set; the lookup uses find so that it adds nothing to the map.
    const auto found = mMaterialChannels.find(&material);
    const MaterialChannels channels =
        found != mMaterialChannels.end() ? found->second : MaterialChannels();
    Block(*mFile, "Material", material.GetNameWithPrefix().GetBuffer(), [&] {
        mFile->FieldWriteIntNamed("Version", 100);
        // The shading model's name is written in lower case, whatever case the scene holds.
        mFile->FieldWriteStringNamed("ShadingModel",
                                     material.ShadingModel.GetStringValue().Lower());
        mFile->FieldWrite3DoublesNamed("Ambient", values);
        mFile->FieldWrite3DoublesNamed("Diffuse", values + 3);
        // The offsets follow the layout set in GetLegacyMaterialValues. A change to one of the two
        // methods must be made in the other.
        mFile->FieldWrite3DoublesNamed("Specular", values + 6);
        mFile->FieldWrite3DoublesNamed("Emissive", values + 9);
        mFile->FieldWriteDoubleNamed("Shininess", values[12]);
        mFile->FieldWriteDoubleNamed("Alpha", values[13]);
        mFile->FieldWriteDoubleNamed("Reflectivity", values[14]);
        // Pairs each flag with the name written for it. The order of this table is the order of
        // the names in the file.
        const std::pair<bool, const char*> flagged[] = {
            {channels.mEmissive, "Emissive"},  {channels.mAmbient, "Ambient"},
            {channels.mDiffuse, "Diffuse"},    {channels.mSpecular, "Specular"},
            {channels.mOpacity, "Opacity"},    {channels.mReflectivity, "Reflectivity"},
            {channels.mShininess, "Shininess"}};
        // With no flag set, neither list is written. The return leaves just this block's body.
        if (std::none_of(std::begin(flagged), std::end(flagged),
                         [](const auto& entry) { return entry.first; }))
            return;
        // The same names are written twice, under two field names.
        for (const char* field : {"AnimatedProperty", "Animated"}) {
            mFile->FieldWriteBegin(field);
            for (const auto& [on, name] : flagged)
                if (on) mFile->FieldWriteString(name);
            mFile->FieldWriteEnd();
        }
    });
}

// Writes one texture with its placement, mapping and blend settings, followed by the names of its
// animated channels. The numeric codes that the file spells as words go through Named and the
// tables below.
void KFbxWriterFbx::WriteTexture(const KFbxTexture& texture) {
    // The position in each of these tables is the code stored in the texture, so entries must not
    // be reordered or removed, and new ones can go only at the end.
    static const char* const ALPHA_SOURCES[] = {"None", "RGB_Intensity", "Alpha_Black"};
    static const char* const MAPPINGS[] = {"None", "Planar", "Spherical", "Cylindrical",
                                           "Box",  "Face",   "UV",        "Environment"};
    static const char* const NORMALS[] = {"X", "Y", "Z"};
    static const char* const USES[] = {"Standard",           "ShadowMap",
                                       "LightMap",           "SphericalReflexionMap",
                                       "SphereReflexionMap", "BumpNormalMap"};
    // Same scheme as for materials: flags by address, and a default set for a texture that has
    // none recorded.
    const auto found = mTextureChannels.find(&texture);
    const TextureChannels channels =
        found != mTextureChannels.end() ? found->second : TextureChannels();
    // Kept in a local variable because it is needed twice, as the block's name and as the
    // TextureName field, and because the buffer handed to Block must outlive the call.
    const KString name = texture.GetNameWithPrefix();
    Block(*mFile, "Texture", name.GetBuffer(), [&] {
        const auto two = [&](const char* field, double a, double b) {
            const double values[2] = {a, b};
            mFile->FieldWriteDoublesNamed(field, values, 2);
        };
        mFile->FieldWriteStringNamed("Type", texture.GetTextureType());
        mFile->FieldWriteIntNamed("Version", 202);
        mFile->FieldWriteStringNamed("TextureName", name);
        // This is the name that ties the texture to its clip in the media list. WriteMedia assigns
        // it, so it matches a Video entry when WriteMedia has run before this and the saved names
        // have not yet been put back.
        mFile->FieldWriteStringNamed("Media", texture.GetMediaName());
        two("Translation", texture.GetTranslationU(), texture.GetTranslationV());
        two("Scaling", texture.GetScaleU(), texture.GetScaleV());
        two("ModelUVTranslation", texture.GetUVTranslation().mData[0],
            texture.GetUVTranslation().mData[1]);
        two("ModelUVScaling", texture.GetUVScaling().mData[0], texture.GetUVScaling().mData[1]);
        // Rotation has three angles, U, V and W, whereas the translation and scaling fields carry
        // two values each.
        const double rotation[3] = {texture.GetRotationU(), texture.GetRotationV(),
                                    texture.GetRotationW()};
        mFile->FieldWrite3DoublesNamed("Rotation", rotation);
        mFile->FieldWriteDoubleNamed("TextureAlpha", texture.GetDefaultAlpha());
        mFile->FieldWriteStringNamed("Texture_Alpha_Source",
                                     Named(ALPHA_SOURCES, texture.GetAlphaSource(), 0));
        mFile->FieldWriteBegin("Cropping");
        for (int value : {texture.GetCropping1(), texture.GetCropping2(), texture.GetCropping3(),
                          texture.GetCropping4()})
            mFile->FieldWriteInt(value);
        mFile->FieldWriteEnd();
        // An unknown mapping code falls back to entry 6, UV. The other tables fall back to their
        // first entry.
        mFile->FieldWriteStringNamed("Texture_Mapping_Type",
                                     Named(MAPPINGS, texture.GetMappingType(), 6));
        mFile->FieldWriteStringNamed("Texture_Planar_Mapping_Normal",
                                     Named(NORMALS, texture.GetPlanarMappingNormal(), 0));
        mFile->FieldWriteIntNamed("SwapUV", texture.GetSwapUV() ? 1 : 0);
        mFile->FieldWriteIntNamed("MaterialMode", texture.GetMaterialUse());
        mFile->FieldWriteStringNamed("TextureUse", Named(USES, texture.GetTextureUse(), 0));
        mFile->FieldWriteIntNamed("WrapU", texture.GetWrapModeU());
        mFile->FieldWriteIntNamed("WrapV", texture.GetWrapModeV());
        mFile->FieldWriteIntNamed("BlendMode", texture.GetBlendMode());
        const std::pair<bool, const char*> flagged[] = {{channels.mTranslation, "Translation"},
                                                        {channels.mRotation, "Rotation"},
                                                        {channels.mScaling, "Scaling"},
                                                        {channels.mAlpha, "Alpha"}};
        // Follows the pattern in WriteMaterial: no animated channel, no lists; otherwise the same
        // names under both fields.
        if (std::none_of(std::begin(flagged), std::end(flagged),
                         [](const auto& entry) { return entry.first; }))
            return;
        for (const char* field : {"AnimatedProperty", "Animated"}) {
            mFile->FieldWriteBegin(field);
            for (const auto& [on, flag] : flagged)
                if (on) mFile->FieldWriteString(flag);
            mFile->FieldWriteEnd();
        }
    });
}

// ----- Media -----

bool KFbxWriterFbx::WriteMedia(KFbxScene& scene, bool embed, int& mediaCount) {
    // Together with the keys below these are parallel lists: entry i of each describes the same
    // file, by given path, media name and cleaned path. They must always grow together.
    std::vector<std::string> files, medias;
    // Files are told apart by their cleaned paths; the name written is the one given (the
    // cleaned form has the other platform's separators).
    std::vector<std::string> keys;
    // Returns the media name for a file and registers the file the first time it is seen. Textures
    // and cameras both go through it, so they share one set of names.
    const auto mediaFor = [&](const char* fileName, bool keepExtension) {
        const std::string file = fileName ? fileName : "";
        const std::string key = KFbxPath::Clean(file.c_str()).GetBuffer();
        const std::string base = KFbxPath::GetFileName(file.c_str(), keepExtension).GetBuffer();
        // A path that gives no key or no file name is not registered. The caller still receives
        // the base name, but no Video entry is written for it.
        if (key.empty() || base.empty()) return base;
        // A file already listed returns its existing name, whichever caller asks. A camera
        // background that shows the same file as a texture therefore takes the texture's media
        // name, although the two ask for the extension differently.
        const auto known = std::find(keys.begin(), keys.end(), key);
        if (known != keys.end()) return medias[size_t(known - keys.begin())];
        std::string media = base;
        // Different files can have the same base name, for instance in two folders. The first
        // keeps "wood", the next becomes "wood1" and the one after "wood2". Each candidate is
        // tested against all the names given so far, so a file really called "wood1" cannot
        // collide either.
        for (int n = 1; std::find(medias.begin(), medias.end(), media) != medias.end(); ++n)
            media = base + std::to_string(n);
        keys.push_back(key);
        files.push_back(file);
        medias.push_back(media);
        return media;
    };
    // The scene gets its own names back after the write.
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        KFbxTexture* texture = scene.GetTexture(i);
        if (!texture) continue;
        // The old name must be recorded before the next line overwrites it; the restore after the
        // write depends on this list.
        mSavedTextureMedia.emplace_back(texture, texture->GetMediaName().GetBuffer());
        texture->SetMediaName(mediaFor(texture->GetFileName(), false).c_str());
    }
    const int cameras = scene.RootProperty.GetSrcObjectCount(KFbxCamera::ClassId);
    for (int i = 0; i < cameras; ++i) {
        auto* camera =
            static_cast<KFbxCamera*>(scene.RootProperty.GetSrcObject(KFbxCamera::ClassId, i));
        if (!camera) continue;
        // A camera may have no media name. It is then saved as an empty string, since a
        // std::string cannot be built from null.
        const char* saved = camera->GetBackgroundMediaName();
        mSavedCameraMedia.emplace_back(camera, saved ? saved : "");
        camera->SetBackgroundMediaName(mediaFor(camera->GetBackgroundFileName(), true).c_str());
    }
    bool embedded = true;
    // Set before the early return, so the caller gets a valid count of distinct files even when it
    // is 0. In that case no Media block is written.
    mediaCount = int(files.size());
    if (files.empty()) return true;
    Block(*mFile, "Media", nullptr, [&] {
        Block(*mFile, "Video", nullptr, [&] {
            // Stops at the first clip that fails, so later files are not attempted. The enclosing
            // blocks still end in the usual way.
            for (size_t i = 0; i < files.size() && embedded; ++i)
                Block(*mFile, "Video", medias[i].c_str(), [&] {
                    mFile->FieldWriteStringNamed("Type", "Clip");
                    embedded = WriteVideo(files[i].c_str(), embed);
                });
        });
    });
    // Any failed clip is reported under this one code. The message is the file object's own if it
    // has recorded an error, which an id above -1 signals, and a general one otherwise.
    if (!embedded)
        mError.SetCodeAndMessage(eOutOfMemoryForEmbedding, mFile->GetLastErrorID() > -1
                                                               ? mFile->GetLastErrorString()
                                                               : "A media file cannot be embedded");
    return embedded;
}

// Writes the paths of one clip and, if asked, the file's content. Content can be embedded only in
// a binary file; for a text file the request is dropped and just the paths are written, which
// still counts as success.
bool KFbxWriterFbx::WriteVideo(const char* fileName, bool embed) {
    const bool embedding = embed && mFile->IsBinary();
    if (embedding) {
        mFile->FieldWriteIntNamed("Version", 101);
        mFile->FieldWriteBoolNamed("OriginalFormat", true);
        mFile->FieldWriteStringNamed("OriginalFilename", fileName);
    }
    mFile->FieldWriteStringNamed("Filename", fileName);
    // Kept in a variable because the embedding step below needs the same relative path as the
    // field.
    const KString relative = mFile->GetRelativeMediaPath(fileName);
    mFile->FieldWriteStringNamed("RelativeFilename", relative);
    // Without embedding nothing beyond the two paths can fail here, so the method reports success.
    if (!embedding) return true;
    mFile->FieldWriteBegin("Content");
    // The result is held until the field has been closed, so that a failed copy does not leave
    // Content open.
    const bool written = mFile->FieldWriteEmbeddedFile(fileName, relative.GetBuffer());
    mFile->FieldWriteEnd();
    return written;
}

// ----- Gobos -----

void KFbxWriterFbx::WriteGoboManager(KFbxScene& scene) {
    // The flags are part of what makes a gobo distinct: two lights with the same picture but
    // different draw settings need two entries.
    struct Gobo {
        std::string mName, mPath;
        int mDraw[3];
    };
    std::vector<Gobo> gobos;
    // One entry per light, in scene order, with the name of the gobo it uses. The name is copied,
    // so it stays valid when the gobo list grows and moves its elements.
    std::vector<std::pair<const KFbxLight*, std::string>> uses;
    const int lights = scene.RootProperty.GetSrcObjectCount(KFbxLight::ClassId);
    for (int i = 0; i < lights; ++i) {
        const auto* light =
            static_cast<const KFbxLight*>(scene.RootProperty.GetSrcObject(KFbxLight::ClassId, i));
        if (!light) continue;
        // Named after the light's position, not the gobo's. If lights 0 and 1 share a gobo and
        // light 2 has its own, the names are gobo-0 and gobo-2. The gaps do no harm, since the
        // names need only be unique and match the LightGobo lines.
        Gobo gobo{"gobo-" + std::to_string(i),
                  light->FileName.GetStringValue().GetBuffer(),
                  {Flag(*light, "DrawGroundProjection") ? 1 : 0,
                   Flag(*light, "DrawVolumetricLight") ? 1 : 0,
                   Flag(*light, "DrawFrontFacingVolumetricLight") ? 1 : 0}};
        // Lights share a gobo when the path text and all three flags are equal. The paths are
        // compared as given, without the cleaning that WriteMedia applies.
        const auto same = std::find_if(gobos.begin(), gobos.end(), [&](const Gobo& other) {
            return other.mPath == gobo.mPath &&
                   std::equal(other.mDraw, other.mDraw + 3, gobo.mDraw);
        });
        if (same != gobos.end()) {
            uses.emplace_back(light, same->mName);
        } else {
            uses.emplace_back(light, gobo.mName);
            gobos.push_back(gobo);
        }
    }
    Block(*mFile, "GoboManager", nullptr, [&] {
        // The gobos are written last found first, while the lights below keep their scene order.
        // The two are linked by name, so the difference in order does not matter to the link.
        for (auto it = gobos.rbegin(); it != gobos.rend(); ++it)
            Block(*mFile, "Gobo", nullptr, [&] {
                mFile->FieldWriteIntNamed("Version", 250);
                mFile->FieldWriteStringNamed("GoboName", it->mName.c_str());
                mFile->FieldWriteStringNamed("GoboPath", it->mPath.c_str());
                mFile->FieldWriteBegin("DrawComponent");
                for (int draw : it->mDraw) mFile->FieldWriteInt(draw);
                mFile->FieldWriteEnd();
            });
        for (const auto& [light, gobo] : uses) {
            // A light without a node is still listed, with an empty name in place of the node's.
            const KFbxNode* node = light->GetNode();
            mFile->FieldWriteBegin("LightGobo");
            mFile->FieldWriteString(node ? node->GetNameWithPrefix() : KString());
            mFile->FieldWriteString(gobo.c_str());
            mFile->FieldWriteEnd();
        }
    });
}

// ----- Scene settings -----

void KFbxWriterFbx::WriteLegacySceneSettings(KFbxScene& scene) {
    const KFbxGlobalSettings* settings = scene.GetGlobalSettings();
    Block(*mFile, "AmbientRenderSettings", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 101);
        // Without global settings the ambient light is written as opaque black, so the block is
        // present in every case.
        const KFbxColor color = settings ? settings->GetAmbientColor() : KFbxColor(0, 0, 0, 1);
        const double values[4] = {color.mRed, color.mGreen, color.mBlue, color.mAlpha};
        mFile->FieldWriteDoublesNamed("AmbientLightColor", values, 4);
    });
    KFbxGlobalLightSettings* lights = scene.GetGlobalLightSettings();
    // Fog and shadow planes both come from this object. Without it the method ends with the
    // ambient block alone.
    if (!lights) return;
    Block(*mFile, "FogOptions", nullptr, [&] {
        mFile->FieldWriteIntNamed("FlogEnable", lights->GetFogEnable() ? 1 : 0);
        mFile->FieldWriteIntNamed("FogMode", lights->GetFogMode());
        mFile->FieldWriteDoubleNamed("FogDensity", lights->GetFogDensity());
        mFile->FieldWriteDoubleNamed("FogStart", lights->GetFogStart());
        mFile->FieldWriteDoubleNamed("FogEnd", lights->GetFogEnd());
        const KFbxColor color = lights->GetFogColor();
        // The fog colour's own alpha is not used; the fourth value is always 1.
        const double values[4] = {color.mRed, color.mGreen, color.mBlue, 1.0};
        mFile->FieldWriteDoublesNamed("FogColor", values, 4);
    });
    const int planes = lights->GetShadowPlaneCount();
    // With no planes the whole block is skipped, and with it the UseShadow and ShadowIntensity
    // fields at its end.
    if (planes == 0) return;
    Block(*mFile, "ShadowPlanes", nullptr, [&] {
        mFile->WriteComment("Shadow Planes Section ");
        mFile->WriteComment(DASHES);
        mFile->FieldWriteIntNamed("Version", 108);
        mFile->FieldWriteIntNamed("Count", planes);
        for (int i = 0; i < planes; ++i) {
            const KFbxShadowPlane* plane = lights->GetShadowPlane(i);
            if (!plane) continue;
            // One field carries the whole plane: three values of origin, three of normal, and 1 or
            // 0 for enabled.
            mFile->FieldWriteBegin("Plane");
            mFile->FieldWriteDoubles(plane->mOrigin.mData, 3);
            mFile->FieldWriteDoubles(plane->mNormal.mData, 3);
            mFile->FieldWriteInt(plane->mEnable ? 1 : 0);
            mFile->FieldWriteEnd();
        }
        mFile->FieldWriteIntNamed("UseShadow", lights->GetShadowEnable() ? 1 : 0);
        mFile->FieldWriteDoubleNamed("ShadowIntensity", lights->GetShadowIntensity());
    });
}

// Writes the renderer's default camera, then the producer cameras, time settings and time markers.
// Each settings object may be absent, in which case its fields get defaults or its entries are
// left out.
void KFbxWriterFbx::WriteGlobalSettings(KFbxScene& scene) {
    const KFbxGlobalSettings* settings = scene.GetGlobalSettings();
    KFbxGlobalCameraSettings* cameras = scene.GetGlobalCameraSettings();
    Block(*mFile, "RendererSetting", nullptr, [&] {
        mFile->FieldWriteStringNamed("DefaultCamera",
                                     settings ? settings->GetDefaultCamera() : KString());
        mFile->FieldWriteIntNamed("DefaultViewingMode",
                                  cameras ? cameras->GetDefaultViewingMode() : 0);
    });
    Block(*mFile, "Settings", nullptr, [&] {
        // Pairs each producer camera with the name its block carries. The cameras are written in
        // the order of this table.
        static const struct {
            const char* mName;
            int mProducer;
        } PRODUCERS[] = {{"Producer Perspective", KFbxGlobalCameraSettings::ePERSPECTIVE},
                         {"Producer Top", KFbxGlobalCameraSettings::eTOP},
                         {"Producer Front", KFbxGlobalCameraSettings::eFRONT},
                         {"Producer Right", KFbxGlobalCameraSettings::eRIGHT},
                         {"Producer Left", KFbxGlobalCameraSettings::eLEFT},
                         {"Producer Back", KFbxGlobalCameraSettings::eBACK},
                         {"Producer Bottom", KFbxGlobalCameraSettings::eBOTTOM}};
        for (const auto& producer : PRODUCERS) {
            // A producer camera is skipped when there are no camera settings, when it does not
            // exist, or when it has no node, since most of the block is read from the node.
            KFbxCamera* camera = cameras ? cameras->GetCameraProducer(producer.mProducer) : nullptr;
            KFbxNode* node = camera ? camera->GetNode() : nullptr;
            if (!node) continue;
            // The block shows the camera hidden and flat; the node itself keeps its state.
            const bool visible = node->GetVisibility();
            const int shading = node->GetShading();
            // The node itself has to be changed, and before the block starts, because the model
            // writers called inside read their values from it.
            node->SetVisibility(false);
            node->SetShading(1);
            Block(*mFile, "Camera", producer.mName, [&] {
                mFile->FieldWriteIntNamed("Version", 194);
                mFile->FieldWriteBoolNamed("MultiLayer", node->GetMultiLayer());
                mFile->FieldWriteIntNamed("MultiTake", node->GetMultiTake());
                WriteModelVisibility(*node);
                WriteModelCulling(*node);
                WriteModelLimits(*node);
                // The property list belongs to version 6 and later files. The pivot values are
                // copied into the properties first, so that the list written next holds the
                // current ones.
                if (!mFile->IsPreVersion6Format()) {
                    node->UpdatePropertiesFromPivotInfo();
                    WriteModelProperties(*node);
                }
                WriteModelAnimatedProperties(*node);
                WriteModelUserProperties(*node);
                WriteCameraAttribute(*camera, true);
            });
            // Must run after the block, once for every camera changed above. An exit added between
            // the change and this point would leave the scene's camera hidden.
            node->SetVisibility(visible);
            node->SetShading(shading);
        }
        // Without global settings the mode is 0, and the frame rate text below is looked up from
        // that same value, so the two fields agree.
        const int mode = settings ? settings->GetTimeMode() : 0;
        mFile->FieldWriteIntNamed("TimeMode", mode);
        // The lookup may give no text for a mode; an empty string is written then.
        const char* rate = KTime::GetFrameRateString(mode);
        mFile->FieldWriteStringNamed("FrameRate", rate ? rate : "");
        // These settings are optional too. When they are missing, the three fields below are
        // written as 0 and the marker loop does not run.
        KFbxGlobalTimeSettings* time = scene.GetGlobalTimeSettings();
        mFile->FieldWriteIntNamed("TimeFormat", time ? time->GetTimeFormat() : 0);
        mFile->FieldWriteIntNamed("SnapOnFrames", time ? time->GetSnapOnFrames() : 0);
        mFile->FieldWriteIntNamed("ReferenceTimeIndex", time ? time->GetReferenceTimeIndex() : 0);
        for (int i = 0; time && i < time->GetTimeMarkerCount(); ++i) {
            const KFbxTimeMarker* marker = time->GetTimeMarker(i);
            if (!marker) continue;
            // Each marker becomes a block of its own, named after the marker and placed directly
            // inside Settings.
            Block(*mFile, "TimeMarker", marker->mName.GetBuffer(), [&] {
                mFile->FieldWriteTimeNamed("Time", marker->mTime);
                mFile->FieldWriteIntNamed("Loop", marker->mLoop ? 1 : 0);
            });
        }
    });
}

}  // namespace QOR::Fbx
