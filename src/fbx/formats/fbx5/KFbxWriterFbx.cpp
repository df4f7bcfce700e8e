// The FBX 5 writer's driver: files, the write, the scene preparation and its undoing, the
// document's two groups of blocks with the error check after each, the shape channels, the
// animated texture and material channels, the password and the nested write into another
// writer's open field file.
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx5/KFbxWriterFbx5Support.h"

#include <cstring>
#include <functional>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxRenamingStrategyBase.h"
#include "fbx/formats/fbx7/KFbxWriterFbx7.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodePivotSets.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

using namespace Fbx5Write;

namespace {

constexpr int FILE_VERSION = 5800;
const char* const OPTION_PREFIX = "Export|AdvOptGrp|Fbx|";

KString OptionPath(const char* name) { return KString(OPTION_PREFIX) + name; }

// Every node under node, children before the node itself.
void WalkChildrenFirst(KFbxNode* node, const std::function<void(KFbxNode&)>& visit) {
    if (!node) return;
    for (int i = 0; i < node->GetChildCount(); ++i) WalkChildrenFirst(node->GetChild(i), visit);
    visit(*node);
}

// The property's first curve node holds a keyed curve on the channel (any channel for a
// single-valued property).
bool ChannelAnimated(const KFbxObject& object, const char* property, const char* channel) {
    KFbxProperty found = object.FindProperty(property);
    if (!found.IsValid() || !found.GetFlag(PropertyFlag::Animatable)) return false;
    auto* curveNode =
        KFbxCast<KFbxAnimCurveNode>(found.GetSrcObject(KFbxAnimCurveNode::ClassId, 0));
    if (!curveNode) return false;
    const int channels = curveNode->GetChannelsCount();
    for (int c = 0; c < channels; ++c) {
        if (channel && std::strcmp(curveNode->GetChannel(c).GetName().GetBuffer(), channel) != 0)
            continue;
        const KFbxAnimCurve* curve = curveNode->GetCurve(c);
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

bool VectorAnimated(const KFbxObject& object, const char* property) {
    return ChannelAnimated(object, property, "X") || ChannelAnimated(object, property, "Y") ||
           ChannelAnimated(object, property, "Z");
}

}  // namespace

// ----- Construction and files -----

KFbxWriterFbx::KFbxWriterFbx(KFbxSdkManager* manager, KFbxExporter* exporter, int formatId)
    : KFbxWriter(manager, formatId), mExporter(exporter) {
    if (exporter) SetIOSettings(exporter->GetIOSettings());
}

KFbxWriterFbx::~KFbxWriterFbx() {
    if (mFile) FileClose();
}

bool KFbxWriterFbx::GetOption(const char* name, bool fallback) const {
    return mIOSettings ? mIOSettings->GetBoolProp(OptionPath(name).GetBuffer(), fallback)
                       : fallback;
}

void KFbxWriterFbx::SetOption(const char* name, bool value) {
    if (mIOSettings) mIOSettings->SetBoolProp(OptionPath(name).GetBuffer(), value);
}

bool KFbxWriterFbx::FileFailed() const { return mFile && mFile->GetLastErrorID() > -1; }

bool KFbxWriterFbx::FileCreate(const char* fileName) {
    return CreateFieldFile(mFile, mExporter, FILE_VERSION, true, fileName, mFileMode);
}

bool KFbxWriterFbx::FileClose() { return CloseFieldFile(mFile); }

// ----- The write -----

bool KFbxWriterFbx::Write(KFbxDocument* document) {
    if (!document) {
        mError.SetCode(eInvalidDocumentHandle);
        return false;
    }
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (!scene) {
        mError.SetCode(eUnsupportedDocumentType);
        return false;
    }
    // Numbers are printed locale-free by the field file: the process's locale, shared with
    // every other thread, is never switched.
    PreprocessScene(scene);
    const bool result = WriteDocument(document, nullptr);
    PostprocessScene(scene);
    return result;
}

bool KFbxWriterFbx::PreprocessScene(KFbxScene* scene) {
    if (!scene || mExportVersionTag != "FBX53_LG55") return false;
    // The older products read no pivots: every node's pivots go into its animation. Each node
    // gets the three transform curve nodes first, so that the conversion has keys to write.
    std::vector<KFbxNode*> nodes;
    for (std::vector<KFbxNode*> pending{scene->GetRootNode()}; !pending.empty();) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        nodes.push_back(node);
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
    for (KFbxNode* node : nodes)
        for (KFbxProperty* property :
             {&node->LclTranslation, &node->LclRotation, &node->LclScaling})
            property->GetCurveNodeForStack(true);
    for (KFbxNode* node : nodes) {
        node->SetPivotState(KFbxNode::eSOURCE_SET, KFbxNode::ePIVOT_STATE_ACTIVE);
        node->SetPivotState(KFbxNode::eDESTINATION_SET, KFbxNode::ePIVOT_STATE_ACTIVE);
    }
    // Without a resampling rate of the exporter's, the scene's own frame rate.
    double rate = GetRealSetting();
    if (!(rate > 0.0)) {
        const KFbxGlobalSettings* settings = scene->GetGlobalSettings();
        const int64_t frame =
            KTime::GetOneFrameValue(settings ? settings->GetTimeMode() : KTime::eFRAMES30);
        rate = frame > 0 ? double(KTime::ONE_SECOND) / double(frame) : 30.0;
    }
    if (scene->GetRootNode())
        scene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, true, rate, true);
    // The file is written from the source set (limits, rotation order): it takes the values
    // the animation was converted for, and the scene keeps moving as it did.
    for (KFbxNode* node : nodes)
        CopyPivotSet(*node, KFbxNode::eDESTINATION_SET, KFbxNode::eSOURCE_SET);
    // The names the older conventions accept; noted first so that the scene gets its own
    // back after the write.
    mSavedNames.emplace_back(scene, scene->GetName());
    const int count = scene->RootProperty.GetSrcObjectCountAny();
    for (int i = 0; i < count; ++i)
        if (KFbxObject* object = scene->RootProperty.GetSrcObjectAny(i))
            mSavedNames.emplace_back(object, object->GetName());
    KFbxRenamingStrategyFbx5 renaming;
    renaming.MarkScene(scene);
    return false;
}

bool KFbxWriterFbx::PostprocessScene(KFbxScene* scene) {
    RestoreScene();
    return scene && mExportVersionTag == "FBX53_LG55";
}

void KFbxWriterFbx::RestoreScene() {
    for (auto it = mSavedNames.rbegin(); it != mSavedNames.rend(); ++it)
        it->first->SetName(it->second.c_str());
    mSavedNames.clear();
}

bool KFbxWriterFbx::WriteDocument(KFbxDocument* document, KFbx* file) {
    KFbxScene* scene = KFbxCast<KFbxScene>(document);
    if (!scene) return false;
    bool ok = true;
    KFbx* own = mFile;
    if (file) mFile = file;
    if (!mFile) {
        mError.SetCode(eFileNotCreated);
        ok = false;
    }
    // A field file that failed before this write is not this write's failure to report, but
    // nothing more is written into it.
    if (ok && FileFailed()) {
        mError.SetCodeAndMessage(eOutOfDiskSpace, mFile->GetLastErrorString());
        ok = false;
    }
    KFbxScene* outerScene = mScene;
    mScene = scene;
    PrepareShapeChannels(scene->GetRootNode());
    int mediaCount = 0;
    const auto step = [&](const std::function<void()>& write) {
        if (!ok) return;
        write();
        if (ok && FileFailed()) {
            mError.SetCodeAndMessage(eOutOfDiskSpace, mFile->GetLastErrorString());
            ok = false;
        }
    };
    if (ok && GetOption("Texture", true)) {
        step([&] {
            // A failed embedding is the write's error (WriteMedia sets it).
            if (!WriteMedia(*scene, GetOption("EMBEDDED", false), mediaCount)) ok = false;
        });
    }
    step([&] { WriteCameraSwitcher(*scene); });
    step([&] {
        CollectAnimatedChannels(*scene);
        WriteModels(scene->GetRootNode());
    });
    step([&] { WritePassword(); });
    if (GetOption("Animation", true))
        step([&] {
            if (!WriteTakes(*scene) && !FileFailed()) {
                mError.SetCodeAndMessage(eUnidentifiedError,
                                         "An animation stack of the scene has no layer");
                ok = false;
            }
        });
    ClearAnimatedChannels();
    if (GetOption("Gobo", true)) step([&] { WriteGoboManager(*scene); });
    if (GetOption("Character", true)) step([&] { WriteCharacters(*scene); });
    step([&] { WriteSceneGenericPersistence(*scene); });
    if (GetOption("Character", true)) step([&] { WriteConstraints(*scene); });
    if (GetOption("Global_Settings", true))
        step([&] {
            WriteLegacySceneSettings(*scene);
            WriteGlobalSettings(*scene);
        });
    if (file) {
        mFile = own;
    } else if (mFile) {
        mFile->ProjectCloseSection();
        WriteSummary(*scene, mediaCount);
        if (ok && FileFailed()) {
            mError.SetCodeAndMessage(eOutOfDiskSpace, mFile->GetLastErrorString());
            ok = false;
        }
    }
    RestoreShapeChannels(scene->GetRootNode());
    // The media names chosen for the file were needed for this write only.
    for (auto& [texture, name] : mSavedTextureMedia) texture->SetMediaName(name.c_str());
    mSavedTextureMedia.clear();
    for (auto& [camera, name] : mSavedCameraMedia) camera->SetBackgroundMediaName(name.c_str());
    mSavedCameraMedia.clear();
    mScene = outerScene;
    return ok;
}

// ----- Shape channels -----

void KFbxWriterFbx::PrepareShapeChannels(KFbxNode* node) {
    const std::vector<KString> stacks = mScene ? AnimStackNames(*mScene) : std::vector<KString>();
    WalkChildrenFirst(node, [&](KFbxNode& visited) {
        KFbxGeometry* geometry = visited.GetGeometry();
        if (!geometry) return;
        geometry->DeleteSavedShapeNames();
        if (!visited.GetDocument()) return;
        for (const KString& stack : stacks) geometry->PrepareShapeNamesForFbx5(stack.GetBuffer());
    });
}

void KFbxWriterFbx::RestoreShapeChannels(KFbxNode* node) {
    const std::vector<KString> stacks = mScene ? AnimStackNames(*mScene) : std::vector<KString>();
    WalkChildrenFirst(node, [&](KFbxNode& visited) {
        KFbxGeometry* geometry = visited.GetGeometry();
        if (!geometry) return;
        for (const KString& stack : stacks) geometry->RestoreShapeNamesAfterFbx5(stack.GetBuffer());
        geometry->DeleteSavedShapeNames();
    });
}

// ----- Animated channels of textures and materials -----

void KFbxWriterFbx::CollectAnimatedChannels(KFbxScene& scene) {
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        const KFbxTexture* texture = scene.GetTexture(i);
        if (!texture) continue;
        TextureChannels& channels = mTextureChannels[texture];
        channels.mTranslation = VectorAnimated(*texture, "Translation");
        channels.mRotation = VectorAnimated(*texture, "Rotation");
        channels.mScaling = VectorAnimated(*texture, "Scaling");
        channels.mAlpha = ChannelAnimated(*texture, "Alpha", nullptr);
    }
    for (int i = 0; i < scene.GetMaterialCount(); ++i) {
        const KFbxSurfaceMaterial* material = scene.GetMaterial(i);
        if (!material) continue;
        MaterialChannels& channels = mMaterialChannels[material];
        channels.mAmbient = VectorAnimated(*material, "Ambient");
        channels.mDiffuse = VectorAnimated(*material, "Diffuse");
        channels.mSpecular = VectorAnimated(*material, "Specular");
        channels.mEmissive = VectorAnimated(*material, "Emissive");
        channels.mOpacity = ChannelAnimated(*material, "Opacity", nullptr);
        channels.mShininess = ChannelAnimated(*material, "Shininess", nullptr);
        channels.mReflectivity = ChannelAnimated(*material, "Reflectivity", nullptr);
    }
}

void KFbxWriterFbx::ClearAnimatedChannels() {
    mTextureChannels.clear();
    mMaterialChannels.clear();
}

void KFbxWriterFbx::WritePassword() {
    if (!mIOSettings || !mFile) return;
    const KString password = mIOSettings->GetStringProp(OptionPath("Password").GetBuffer(), "");
    if (GetOption("Password_Enable", true) && !password.IsEmpty())
        mFile->WriteNodeIdPassword(password.GetBuffer());
}

// ----- The nested write -----

bool KFbxWriteFbx5Scene(KFbxSdkManager* manager, KFbxExporter* exporter, int formatId, KFbx& file,
                        KFbxDocument& document, KString& message) {
    KFbxWriterFbx writer(manager, exporter, formatId);
    const bool preVersion6 = file.IsPreVersion6Format();
    file.SetPreVersion6Format(true);
    const bool written = writer.WriteDocument(&document, &file);
    file.SetPreVersion6Format(preVersion6);
    writer.GetMessage(message);
    if (!written && message.IsEmpty() && writer.GetLastErrorString())
        message = writer.GetLastErrorString();
    return written;
}

namespace {

// The FBX 7 writer's character poses keep their scenes in the older form.
bool WriteFbx7CharacterPoseScene(KFbxWriterFbx7Impl& writer, KFbxObject& pose) {
    KFbx* file = writer.GetFbx();
    return file &&
           KFbxWriteCharacterPoseScene(pose.GetSdkManager(), writer.GetIOSettings(), *file, pose);
}

const bool g_installed = [] {
    KFbxGetBuiltInFormats().mWriteToFbx = &KFbxWriteFbx5Scene;
    KFbxWriterFbx7Impl::SetCharacterPoseSceneWriter(&WriteFbx7CharacterPoseScene);
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
