// The scene information slot of the FBX 7 reader and writer: the "SceneInfo" record of the
// header extension (the document information with its metadata and its thumbnail block), and
// the legacy global blocks of older files, read into a scene once its objects are connected. The top-level "Switcher" block gives the
// scene's camera switcher its camera index and names; the top-level "Version5" block gives the
// ambient colour, fog, shadow planes, time settings and the default camera and viewing mode.
// The writer writes none of these: the global settings travel as their own record.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KTime.h"
#include "fbx/formats/fbx7/KFbx7FileHeaderInfo.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/formats/fbx7/KFbxThumbnailReading.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxThumbnail.h"

namespace QOR::Fbx {

namespace {

// Path of the import option that ReadLegacyBlocks checks before it reads the "Version5" block; the
// camera switcher is read whatever its value.
const char* const GLOBAL_SETTINGS_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Global_Settings";
// Default stop of the timeline in KTime ticks: a "Settings" block without "TimeLineStopTime" or
// "TimeLineStartTime" gives a span from 0 to one second.
constexpr int64_t ONE_SECOND_TICKS = 46186158000;

// Cuts the text after its first "::" only: "Model::Producer Top" gives "Producer Top", and
// "A::B::C" gives "B::C". Text without a separator comes back whole, and null becomes an empty
// string.
std::string StripPrefix(const char* text) {
    const std::string value = text ? text : "";
    const size_t colons = value.find("::");
    return colons == std::string::npos ? value : value.substr(colons + 2);
}

// Runs body inside the named field's block; false without the field or its block.
template <typename Body> bool InBlock(KFbx& fbx, const char* name, Body body) {
    // The end calls must mirror the begin calls, or the following reads would start from the wrong
    // place in the file. A body that returns early leaves only its lambda, so the block and the
    // field are still closed. The field is also closed when it has no block.
    if (!fbx.FieldReadBegin(name)) return false;
    const bool block = fbx.FieldReadBlockBegin();
    if (block) {
        body();
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
    return block;
}

// Four doubles of a colour field; false (color untouched) without the field.
bool ReadColor(KFbx& fbx, const char* name, KFbxColor& color) {
    if (!fbx.FieldReadBegin(name)) return false;
    // Components the field lacks stay at 1, so a field holding 0.2, 0.4, 0.6 gives the colour
    // (0.2, 0.4, 0.6, 1). Values past the fourth are ignored.
    double values[4] = {1, 1, 1, 1};
    const int count = fbx.FieldGetValueCount();
    for (int i = 0; i < 4 && i < count; ++i) values[i] = fbx.FieldReadDouble();
    fbx.FieldReadEnd();
    color = KFbxColor(values[0], values[1], values[2], values[3]);
    return true;
}

// The scene's camera switcher is the one of its camera settings, else the switcher attribute
// the file holds, which becomes the settings' one.
void ReadLegacySwitcher(KFbx& fbx, KFbxScene& scene) {
    KFbxGlobalCameraSettings* settings = scene.GetGlobalCameraSettings();
    KFbxCameraSwitcher* switcher = settings ? settings->GetCameraSwitcher() : nullptr;
    if (settings && !switcher) {
        // The lookup is filtered by the switcher's class id, which is what makes the static_cast
        // valid. A null result stays null and the settings are then left as they are.
        switcher = static_cast<KFbxCameraSwitcher*>(
            scene.RootProperty.GetSrcObject(KFbxCameraSwitcher::ClassId, 0));
        if (switcher) settings->SetCameraSwitcher(switcher);
    }
    InBlock(fbx, "Switcher", [&] {
        if (!switcher) return;
        switcher->SetCameraIndex(fbx.FieldReadIntNamed("CameraId", 0));
        // The names in the file replace the old ones rather than being added to them. This happens
        // only inside the block, so a file without "Switcher" leaves the switcher's index and
        // names alone.
        switcher->ClearCameraNames();
        if (fbx.FieldReadBegin("CameraIndexName")) {
            const int count = fbx.FieldGetValueCount();
            for (int i = 0; i < count; ++i)
                switcher->AddCameraName(StripPrefix(fbx.FieldReadString()).c_str());
            fbx.FieldReadEnd();
        }
    });
}

// Relies on ReadLegacyBlocks having checked that the scene has global settings. Without the colour
// field the scene's ambient colour is kept.
void ReadAmbientRenderSettings(KFbx& fbx, KFbxScene& scene) {
    InBlock(fbx, "AmbientRenderSettings", [&] {
        KFbxColor color;
        if (ReadColor(fbx, "AmbientLightColor", color))
            scene.GetGlobalSettings()->SetAmbientColor(color);
    });
}

// An absent block keeps the defaults restored by the caller. Once the block is there, each missing
// number is set to 0 instead, while a missing colour still keeps its default.
void ReadFogOptions(KFbx& fbx, KFbxGlobalLightSettings& light) {
    InBlock(fbx, "FogOptions", [&] {
        light.SetFogEnable(fbx.FieldReadIntNamed("FlogEnable", 0) != 0);
        light.SetFogMode(fbx.FieldReadIntNamed("FogMode", 0));
        light.SetFogDensity(fbx.FieldReadDoubleNamed("FogDensity", 0.0));
        light.SetFogStart(fbx.FieldReadDoubleNamed("FogStart", 0.0));
        light.SetFogEnd(fbx.FieldReadDoubleNamed("FogEnd", 0.0));
        KFbxColor color;
        if (ReadColor(fbx, "FogColor", color)) light.SetFogColor(color);
    });
}

void ReadShadowPlanes(KFbx& fbx, KFbxGlobalLightSettings& light) {
    // Done ahead of the block, so the scene ends up with no shadow planes when the file has no
    // "ShadowPlanes" block or a count of 0.
    light.RemoveAllShadowPlanes();
    InBlock(fbx, "ShadowPlanes", [&] {
        const int count = fbx.FieldReadIntNamed("Count", 0);
        // Leaves the whole block, so with no planes counted the shadow switch and intensity below
        // are not read and keep their earlier values.
        if (count <= 0) return;
        const int present = fbx.FieldGetInstanceCount("Plane");
        // Bounded by both the declared count and the fields found: a "Count" of 5 with three
        // "Plane" fields reads three, and a "Count" of 2 with three fields reads two.
        for (int i = 0; i < count && i < present; ++i) {
            if (!fbx.FieldReadBeginAt("Plane", i)) continue;
            KFbxShadowPlane plane;
            // The values are taken one after another from the open field, so the order is fixed:
            // three for the origin, three for the normal, then the enable flag.
            for (int k = 0; k < 3; ++k) plane.mOrigin[k] = fbx.FieldReadDouble();
            for (int k = 0; k < 3; ++k) plane.mNormal[k] = fbx.FieldReadDouble();
            plane.mEnable = fbx.FieldReadInt() != 0;
            fbx.FieldReadEnd();
            light.AddShadowPlane(plane);
        }
        light.SetShadowEnable(fbx.FieldReadIntNamed("UseShadow", 0) != 0);
        light.SetShadowIntensity(fbx.FieldReadDoubleNamed("ShadowIntensity", 0.0));
    });
}

void ReadTimeSettings(KFbx& fbx, KFbxScene& scene) {
    KFbxGlobalTimeSettings& time = *scene.GetGlobalTimeSettings();
    KFbxGlobalSettings& global = *scene.GetGlobalSettings();
    // The reset comes before the block is looked for, so without "Settings" the time settings go
    // back to their defaults, while the global settings keep their time mode and span.
    // ReadLegacyBlocks has checked both objects for null.
    time.Reset();
    InBlock(fbx, "Settings", [&] {
        // "0.0" stands for no usable frame rate, whether the field is missing or holds that text,
        // and the numeric "TimeMode" is then read instead. Any other text, such as "24", is
        // converted to a time mode and "TimeMode" is not looked at.
        const std::string rate = fbx.FieldReadStringNamed("FrameRate", "0.0");
        const int mode = rate == "0.0" ? KTime::ConvertTimeModeFromFile(fbx.FieldReadIntNamed(
                                             "TimeMode", global.GetTimeMode()))
                                       : KTime::ConvertFrameRateToTimeMode(rate.c_str());
        // The time mode, like the time span below, is stored in both the global settings and the
        // time settings; change both together or they will disagree.
        global.SetTimeMode(mode);
        time.SetTimeMode(mode);
        time.SetTimeFormat(fbx.FieldReadIntNamed("TimeFormat", time.GetTimeFormat()));
        time.SetSnapOnFrames(fbx.FieldReadIntNamed("SnapOnFrames", time.GetSnapOnFrames()));
        const KTime start(fbx.FieldReadInt64Named("TimeLineStartTime", 0));
        const KTime stop(fbx.FieldReadInt64Named("TimeLineStopTime", ONE_SECOND_TICKS));
        time.SetTimelineDefaultTimeSpan(KTimeSpan(start, stop));
        global.SetTimelineDefaultTimeSpan(KTimeSpan(start, stop));
        const int markers = fbx.FieldGetInstanceCount("TimeMarker");
        for (int i = 0; i < markers; ++i) {
            if (!fbx.FieldReadBeginAt("TimeMarker", i)) continue;
            KFbxTimeMarker marker;
            // The marker's name is a value of the field itself, placed before its block, so it
            // must be read before the block is opened. A marker without a block is still added,
            // with just its name set.
            marker.mName = StripPrefix(fbx.FieldReadString()).c_str();
            if (fbx.FieldReadBlockBegin()) {
                marker.mTime = fbx.FieldReadTimeNamed("Time");
                marker.mLoop = fbx.FieldReadIntNamed("Loop", 0) != 0;
                fbx.FieldReadBlockEnd();
            }
            fbx.FieldReadEnd();
            time.AddTimeMarker(marker);
        }
        // An index into the markers has a meaning only when there are some, so this must follow
        // the loop that adds them.
        if (time.GetTimeMarkerCount() > 0)
            time.SetReferenceTimeIndex(
                fbx.FieldReadIntNamed("ReferenceTimeIndex", time.GetReferenceTimeIndex()));
    });
}

// "Model::" and a producer camera's or the switcher's name: that name alone.
std::string NormalizeDefaultCameraName(const std::string& name) {
    const char* const KNOWN[] = {"Producer Perspective", "Producer Top",   "Producer Bottom",
                                 "Producer Front",       "Producer Back",  "Producer Right",
                                 "Producer Left",        "Camera Switcher"};
    for (const char* known : KNOWN)
        if (name == std::string("Model::") + known) return known;
    return name;
}

void ReadRendererSettings(KFbx& fbx, KFbxScene& scene) {
    KFbxGlobalCameraSettings* camera = scene.GetGlobalCameraSettings();
    InBlock(fbx, "RendererSetting", [&] {
        // The present default camera serves as the fallback for a missing field. It is copied into
        // a string of its own, so the pointer passed as the default stays valid throughout the
        // read.
        const std::string current = scene.GetGlobalSettings()->GetDefaultCamera().GetBuffer();
        const std::string name = NormalizeDefaultCameraName(
            StripPrefix(fbx.FieldReadStringNamed("DefaultCamera", current.c_str())));
        scene.GetGlobalSettings()->SetDefaultCamera(name.c_str());
        if (camera)
            camera->SetDefaultViewingMode(
                fbx.FieldReadIntNamed("DefaultViewingMode", camera->GetDefaultViewingMode()));
    });
}

void ReadLegacyBlocks(KFbxReaderFbx7Impl& reader, KFbxDocument& document) {
    KFbxScene* scene = KFbxCast<KFbxScene>(&document);
    KFbx* fbx = reader.GetFbx();
    // The helpers below dereference the scene's global settings without testing them, so this
    // check has to stay ahead of them. A document that is not a scene is left untouched.
    if (!scene || !fbx || !scene->GetGlobalSettings()) return;
    ReadLegacySwitcher(*fbx, *scene);
    const KFbxIOSettings* settings = reader.GetIOSettings();
    // A reader without settings counts as having the option on, as does a settings object that
    // lacks the option, since the default is true.
    if (settings && !settings->GetBoolProp(GLOBAL_SETTINGS_OPTION, true)) return;
    KFbxGlobalLightSettings* light = scene->GetGlobalLightSettings();
    if (!light || !fbx->FieldReadBegin("Version5")) return;
    if (fbx->FieldReadBlockBegin()) {
        // Defaults go in first and the file's values over them, so light settings from before do
        // not survive where the file has no such block. It runs only once the "Version5" block is
        // open; a file without one changes nothing here.
        light->RestoreDefaultSettings();
        ReadAmbientRenderSettings(*fbx, *scene);
        ReadFogOptions(*fbx, *light);
        ReadShadowPlanes(*fbx, *light);
        if (scene->GetGlobalTimeSettings()) ReadTimeSettings(*fbx, *scene);
        ReadRendererSettings(*fbx, *scene);
        fbx->FieldReadBlockEnd();
    }
    fbx->FieldReadEnd();
}

// ----- Scene information -----

constexpr int RECORD_VERSION = 100;
// The metadata strings in their field order.
KString KFbxDocumentInfo::*const METADATA[] = {
    &KFbxDocumentInfo::mTitle,    &KFbxDocumentInfo::mSubject,  &KFbxDocumentInfo::mAuthor,
    &KFbxDocumentInfo::mKeywords, &KFbxDocumentInfo::mRevision, &KFbxDocumentInfo::mComment,
};
// Runs parallel to METADATA: entry i names the field for member i. Adding a string means extending
// both tables and the two loops that count to 6, one in the writer and one in the reader.
const char* const METADATA_FIELDS[] = {"Title",    "Subject",  "Author",
                                       "Keywords", "Revision", "Comment"};

// The open record's property block and flags.
void ReadProperties(KFbx& fbx, KFbxObject& object) {
    KFbx7ReadProperties70(fbx, object);
    if (fbx.FieldReadBegin("ObjectFlags")) {
        // Only the low 20 bits come from the file; the object's upper 12 bits are kept. With a
        // current word of 0x00300005 and a file value of 0x00F00012, the result is 0x00300012.
        const uint32_t flags = uint32_t(fbx.FieldReadInt()) & 0xFFFFF;
        object.SetObjectFlagWord((object.GetObjectFlagWord() & ~0xFFFFFu) | flags);
        fbx.FieldReadEnd();
    }
}

// Returns a new document info, or null when the manager, the record or its block is missing or the
// type is not "UserData" (compared without regard to case). KFbx7FileHeaderInfo keeps the result
// and destroys it in Forget.
KFbxDocumentInfo* ReadSceneInfo(KFbx& fbx, KFbxSdkManager* manager) {
    if (!manager || !fbx.FieldReadBegin("SceneInfo")) return nullptr;
    KFbxDocumentInfo* info = nullptr;
    if (fbx.FieldReadBlockBegin()) {
        if (KString(fbx.FieldReadStringNamed("Type", "")).CompareNoCase("UserData") == 0)
            info = KFbxDocumentInfo::Create(manager, "");
        if (info)
            KFbxReadDocumentInfoContent(fbx, manager, *info,
                                        [&](KFbxObject& object) { ReadProperties(fbx, object); });
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
    return info;
}

void WriteSceneInfo(KFbxWriterFbx7Impl& writer, const KFbxDocumentInfo& info) {
    KFbx& fbx = *writer.GetFbx();
    fbx.FieldWriteBegin("SceneInfo");
    // The record's two values, its name and its type, go before the block. "Type" is repeated
    // inside the block because ReadSceneInfo decides by that inner field.
    fbx.FieldWriteString("SceneInfo::GlobalInfo");
    fbx.FieldWriteString("UserData");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteStringNamed("Type", "UserData");
    fbx.FieldWriteIntNamed("Version", RECORD_VERSION);
    if (const KFbxThumbnail* thumbnail = info.GetSceneThumbnail())
        KFbx7WriteThumbnailBlock(writer, *thumbnail);
    fbx.FieldWriteBegin("MetaData");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", RECORD_VERSION);
    for (int i = 0; i < 6; ++i) fbx.FieldWriteStringNamed(METADATA_FIELDS[i], info.*METADATA[i]);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
    // Written after "MetaData" is closed, so the properties belong to the "SceneInfo" block
    // itself, where the reader looks for them.
    writer.WriteObjectProperties(info);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Setting this constant runs the lambda during static initialisation, which fills the hooks
// through which the reader and writer reach the functions above. Nothing needs the value itself.
const bool g_installed = [] {
    KFbx7RecordHooks& hooks = KFbx7GetRecordHooks();
    hooks.mSceneInfo.mFinish = &ReadLegacyBlocks;
    hooks.mReadSceneInfo = &ReadSceneInfo;
    hooks.mWriteSceneInfo = &WriteSceneInfo;
    return true;
}();

}  // namespace

void KFbx7WriteThumbnailBlock(KFbxWriterFbx7Impl& writer, const KFbxThumbnail& thumbnail) {
    KFbx& fbx = *writer.GetFbx();
    // An empty thumbnail leaves no block at all, which matches the reader: it turns down a block
    // whose size is 0.
    if (thumbnail.GetSize() == 0) return;
    fbx.FieldWriteBegin("Thumbnail");
    fbx.FieldWriteBlockBegin();
    fbx.FieldWriteIntNamed("Version", RECORD_VERSION);
    fbx.FieldWriteIntNamed("Format", thumbnail.GetDataFormat());
    fbx.FieldWriteIntNamed("Size", thumbnail.GetSize());
    // 0 is the one encoding KFbxReadThumbnailBlock accepts; with another value here the thumbnail
    // would be dropped on reading.
    fbx.FieldWriteIntNamed("ImageEncoding", 0);
    fbx.FieldWriteBegin("ImageData");
    fbx.FieldWriteArrayByte(thumbnail.GetSizeInBytes(), thumbnail.GetThumbnailImage());
    fbx.FieldWriteEnd();
    writer.WriteObjectProperties(thumbnail);
    fbx.FieldWriteBlockEnd();
    fbx.FieldWriteEnd();
}

// Adds this format's property and flag reading to the shared thumbnail reader, as ReadSceneInfo
// does for the document info.
KFbxThumbnail* KFbx7ReadThumbnailBlock(KFbx& fbx, KFbxSdkManager* manager) {
    return KFbxReadThumbnailBlock(fbx, manager,
                                  [&](KFbxObject& object) { ReadProperties(fbx, object); });
}

KFbx7FileHeaderInfo::~KFbx7FileHeaderInfo() { Forget(); }

void KFbx7FileHeaderInfo::Forget() {
    // The info may have been destroyed elsewhere, so the manager is asked about the pointer before
    // it is followed; an unregistered one is simply dropped. The manager must still be alive when
    // this runs, also from the destructor.
    if (mDocumentInfo && mManager && mManager->IsObjectRegistered(mDocumentInfo))
        mDocumentInfo->Destroy();
    mDocumentInfo = nullptr;
}

void KFbx7FileHeaderInfo::Reset() {
    KFbxFileHeaderInfo::Reset();
    Forget();
}

void KFbx7FileHeaderInfo::ReadExtendedHeaderInformation(KFbx* fbx) {
    // Drops the info of an earlier read first, so repeated calls do not pile up objects. The info
    // is then null if there is no file, no hook or no readable record.
    Forget();
    if (fbx && KFbx7GetRecordHooks().mReadSceneInfo)
        mDocumentInfo = KFbx7GetRecordHooks().mReadSceneInfo(*fbx, mManager);
}

void KFbxReadThumbnailPixels(KFbx& fbx, KFbxThumbnail& thumbnail) {
    const int size = thumbnail.GetSizeInBytes();
    if (size <= 0) return;
    // The buffer has the full size the thumbnail expects and starts at zero, so short image data
    // is padded: with 4 bytes expected and 3 in the file, the last stays 0. Surplus data is cut
    // off.
    std::vector<uint8_t> pixels(size_t(size), 0);
    // These two value types are read as one byte array. Otherwise the pixels are separate
    // integers, each cut to its low 8 bits, so 255 and -1 both give 255.
    if (fbx.FieldGetValueType() == 'c' || fbx.FieldGetValueType() == 'a') {
        int count = 0;
        const uint8_t* bytes = fbx.FieldReadByteArray(count);
        const int copied = std::max(0, std::min(count, size));
        if (bytes && copied > 0) std::memcpy(pixels.data(), bytes, size_t(copied));
    } else {
        const int count = std::min(fbx.FieldGetRemainingValueCount(), size);
        for (int i = 0; i < count; ++i) pixels[size_t(i)] = uint8_t(fbx.FieldReadInt());
    }
    thumbnail.SetThumbnailImage(pixels.data());
}

KFbxThumbnail* KFbxReadThumbnailBlock(KFbx& fbx, KFbxSdkManager* manager,
                                      const KFbxPropertyBlockRead& readProperties) {
    if (!fbx.FieldReadBegin("Thumbnail")) return nullptr;
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(manager, "");
    bool read = false;
    if (thumbnail && fbx.FieldReadBlockBegin()) {
        fbx.FieldReadIntNamed("Version", RECORD_VERSION);
        // Format and size must be set before "ImageData" is read, because KFbxReadThumbnailPixels
        // takes its byte count from the thumbnail.
        thumbnail->SetDataFormat(fbx.FieldReadIntNamed("Format", 0));
        thumbnail->SetSize(fbx.FieldReadIntNamed("Size", 0));
        // A missing "ImageEncoding" counts as 0 and is accepted. The image data does not affect
        // this result: a block with a valid size but no "ImageData" still yields a thumbnail,
        // without pixels set here.
        read = fbx.FieldReadIntNamed("ImageEncoding", 0) == 0 && thumbnail->GetSize() != 0;
        if (read) {
            if (fbx.FieldReadBegin("ImageData")) {
                KFbxReadThumbnailPixels(fbx, *thumbnail);
                fbx.FieldReadEnd();
            }
            readProperties(*thumbnail);
        }
        fbx.FieldReadBlockEnd();
    }
    fbx.FieldReadEnd();
    if (read) return thumbnail;
    // Reached when the block is missing or was turned down: the object created above goes to no
    // caller, so it is destroyed here.
    if (thumbnail) thumbnail->Destroy();
    return nullptr;
}

// Expects the info's block to be open already and leaves it open for the caller to close.
void KFbxReadDocumentInfoContent(KFbx& fbx, KFbxSdkManager* manager, KFbxDocumentInfo& info,
                                 const KFbxPropertyBlockRead& readProperties) {
    fbx.FieldReadIntNamed("Version", 0);
    // Passes on null when there is no usable thumbnail, so the info's thumbnail is set either way.
    info.SetSceneThumbnail(KFbxReadThumbnailBlock(fbx, manager, readProperties));
    InBlock(fbx, "MetaData", [&] {
        fbx.FieldReadIntNamed("Version", 0);
        for (int i = 0; i < 6; ++i)
            info.*METADATA[i] = fbx.FieldReadStringNamed(METADATA_FIELDS[i], "");
    });
    // Has to run outside the "MetaData" block, since the info's properties lie beside it.
    readProperties(info);
}

}  // namespace QOR::Fbx
