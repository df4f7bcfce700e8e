// The FBX 5 writer's takes (one "Take" per animation stack, its objects' curves as legacy
// channels), the "Summary" extension section, the scene information and thumbnails.
#include <cstring>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx5/KFbxWriterFbx5Support.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"

namespace QOR::Fbx {

using namespace Fbx5Write;

namespace {

// A span from 0 to 0 stands for one that was never set, and WriteTakes replaces it. A span from 0
// to 1 second does not count as zero.
bool IsZero(const KTimeSpan& span) {
    return span.GetStart() == KTime(0) && span.GetStop() == KTime(0);
}

// Every key value and the default of the curve times factor.
void ScaleCurve(KFCurve& curve, float factor) {
    for (int k = 0; k < curve.KeyGetCount(); ++k)
        curve.KeySetValue(k, curve.KeyGetValue(k) * factor);
    curve.SetValue(curve.GetValue() * factor);
}

// Returns null if the scene lacks camera settings, a switcher or a node for it. WriteTakes handles
// this node on its own, apart from its walk over the root's children.
KFbxNode* SwitcherNode(const KFbxScene& scene) {
    const KFbxGlobalCameraSettings* cameras = scene.GetGlobalCameraSettings();
    const KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr;
    return switcher ? switcher->GetNode() : nullptr;
}

// Compares whole names and returns the first match, or null if there is none. The cast relies on
// the query returning only objects of the KFbxAnimStack class.
KFbxAnimStack* FindStack(const KFbxScene& scene, const KString& name) {
    const int stacks = scene.RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId);
    for (int i = 0; i < stacks; ++i) {
        KFbxObject* candidate = scene.RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i);
        if (candidate && name == candidate->GetName())
            return static_cast<KFbxAnimStack*>(candidate);
    }
    return nullptr;
}

// The take's thumbnail: the stack's own, else the first one connected to it.
const KFbxThumbnail* StackThumbnail(const KFbxAnimStack* stack) {
    if (!stack) return nullptr;
    if (stack->GetThumbnail()) return stack->GetThumbnail();
    return KFbxCast<KFbxThumbnail>(stack->RootProperty.GetSrcObject(KFbxThumbnail::ClassId));
}

// Counts the descendants but not the node itself, and gives 0 for null. A root with two children,
// one of which has a child of its own, gives 3.
int CountNodes(const KFbxNode* node) {
    int count = 0;
    for (int i = 0; node && i < node->GetChildCount(); ++i)
        count += 1 + CountNodes(node->GetChild(i));
    return count;
}

}  // namespace

// ----- Takes -----

bool KFbxWriterFbx::WriteTakes(KFbxScene& scene) {
    const std::vector<KString> names = AnimStackNames(scene);
    Banner(*mFile, "Takes and animation section");
    // The fields and blocks of this section and of each take are opened by hand, so every path out
    // of the loop has to close what it opened, block first and then field.
    mFile->FieldWriteBegin("Takes");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteStringNamed("Current", scene.ActiveAnimStackName.GetStringValue());
    bool ok = true;
    for (const KString& name : names) {
        if (name == "Default") continue;
        KFbxTakeInfo* info = scene.GetTakeInfo(name);
        // Only a take whose info exists and is deselected is skipped; a take without any info is
        // written.
        if (info && !info->mSelect) continue;
        // The local object ends with this block, so the info is looked up again in the scene. The
        // spans filled in further down then land in the scene's own take info.
        if (!info) {
            KFbxTakeInfo fresh;
            fresh.mName = name;
            scene.SetTakeInfo(fresh);
            info = scene.GetTakeInfo(name);
        }
        KFbxAnimStack* stack = FindStack(scene, name);
        // Only the first layer found on the stack is used, and the animation calls below read
        // curves from that layer alone.
        auto* layer = static_cast<KFbxAnimLayer*>(
            stack ? stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId) : nullptr);
        mFile->FieldWriteBegin("Take");
        mFile->FieldWriteString(name);
        mFile->FieldWriteBlockBegin();
        // Blanks and tabs in the take's name become underscores, so "Walk cycle" gives
        // "Walk_cycle.tak". The Take field itself keeps the name unchanged.
        KString fileName = name + ".tak";
        for (size_t c = 0; c < size_t(fileName.GetLen()); ++c)
            if (fileName[c] == ' ' || fileName[c] == '\t') fileName[c] = '_';
        mFile->FieldWriteStringNamed("FileName", fileName);
        if (!layer) {
            // The take and the section are closed so that the file stays well formed.
            mFile->FieldWriteBlockEnd();
            mFile->FieldWriteEnd();
            // The break also drops the takes that would follow. The lines after the loop still
            // close the section, and the caller learns of the failure from the result.
            ok = false;
            break;
        }
        KTimeSpan interval;
        // The animation is only measured if at least one of the two spans is unset, since the
        // interval is not used otherwise.
        if (info && (IsZero(info->mLocalTimeSpan) || IsZero(info->mReferenceTimeSpan))) {
            // The range starts inverted, so any real interval replaces both ends. The switcher and
            // the root node work on the same two variables, which lets the result cover both.
            KTime start(KTime::INFINITE), stop(KTime::MINUS_INFINITE);
            if (KFbxNode* switcher = SwitcherNode(scene))
                switcher->GetAnimationInterval(start, stop, stack, 0);
            if (scene.GetRootNode())
                scene.GetRootNode()->GetAnimationInterval(start, stop, stack, 0);
            // Start is still after stop if neither call found animation. The take then gets a
            // range from 0 to 1 second.
            if (start > stop) {
                start = KTime(0);
                stop.SetTime(0, 0, 1);
            }
            interval = KTimeSpan(start, stop);
        }
        // These are references into the scene's take info, so a computed interval is stored and
        // not just written. WriteSummary reads the same spans and computes none, so it shows the
        // filled values only if it runs after this. Each span is replaced separately: a reference
        // span that is already set survives an unset local one.
        KTimeSpan& local = info->mLocalTimeSpan;
        KTimeSpan& reference = info->mReferenceTimeSpan;
        if (IsZero(local)) local = interval;
        if (IsZero(reference)) reference = interval;
        mFile->FieldWriteTimeSpanNamed("LocalTime", local.GetStart(), local.GetStop());
        mFile->FieldWriteTimeSpanNamed("ReferenceTime", reference.GetStart(), reference.GetStop());
        if (!info->mDescription.IsEmpty())
            mFile->FieldWriteStringNamed("Comments", info->mDescription);
        WriteThumbnail(StackThumbnail(stack));
        Banner(*mFile, "Models animation");
        // The switcher's entry comes first, under the same "Model" field as ordinary nodes.
        if (KFbxNode* switcher = SwitcherNode(scene))
            WriteObjectAnimation(*switcher, layer, "Model", false);
        WriteModelsAnimation(scene.GetRootNode(), layer);
        Banner(*mFile, "Textures animation");
        for (int i = 0; i < scene.GetTextureCount(); ++i)
            if (KFbxTexture* texture = scene.GetTexture(i))
                WriteObjectAnimation(*texture, layer, "Texture", false);
        Banner(*mFile, "Materials animation");
        for (int i = 0; i < scene.GetMaterialCount(); ++i)
            if (KFbxSurfaceMaterial* material = scene.GetMaterial(i))
                WriteObjectAnimation(*material, layer, "Material", true);
        mFile->FieldWriteBlockEnd();
        mFile->FieldWriteEnd();
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
    return ok;
}

// Writes each child before its own children. The node passed in gets no entry itself, so the
// scene's root is left out; a null node writes nothing.
void KFbxWriterFbx::WriteModelsAnimation(KFbxNode* node, KFbxAnimLayer* layer) {
    for (int i = 0; node && i < node->GetChildCount(); ++i) {
        KFbxNode* child = node->GetChild(i);
        if (!child) continue;
        WriteObjectAnimation(*child, layer, "Model", false);
        WriteModelsAnimation(child, layer);
    }
}

void KFbxWriterFbx::WriteObjectAnimation(KFbxObject& object, KFbxAnimLayer* layer,
                                         const char* fieldName, bool shininess) {
    // The key format follows the file's flag, which KFbxWriteCharacterPoseScene sets for the scene
    // of a character pose.
    const int keyVersion = mFile->IsPreVersion6Format() ? 4004 : 4005;
    std::vector<KFbxAnimCurveNode*> curveNodes;
    // Gathers the curve nodes that the object's properties have on this layer. An object with none
    // still gets its block, holding just the version.
    for (KFbxProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property))
        if (KFbxAnimCurveNode* curveNode = property.GetCurveNode(layer))
            curveNodes.push_back(curveNode);
    Block(*mFile, fieldName, object.GetNameWithPrefix().GetBuffer(), [&] {
        mFile->FieldWriteDoubleNamed("Version", 1.1);
        // The shininess of materials is stored in percent.
        std::vector<KFCurve*> scaled;
        std::vector<KFCurveNode*> mirrors;
        for (KFbxAnimCurveNode* curveNode : curveNodes) {
            // GetKFCurveNode is paired with the ReleaseKFCurveNode after the block, one for each
            // curve node. The mirrors and the curves found in them must not be used after that
            // release.
            KFCurveNode* mirror = curveNode->GetKFCurveNode();
            mirrors.push_back(mirror);
            if (!shininess || !mirror) continue;
            KFCurveNode* found = mirror->FindRecurse("Shininess");
            if (found && found->GetCurve()) scaled.push_back(found->GetCurve());
        }
        // Scaling happens in place, so it has to come before any mirror is stored and be undone
        // after the last one. A shininess key of 0.2 is written as 20 and then brought back to
        // 0.2, to within float rounding.
        for (KFCurve* curve : scaled) ScaleCurve(*curve, 100.0f);
        for (KFCurveNode* mirror : mirrors)
            if (mirror) mirror->FbxStore(mFile, false, true, true, "Channel", true, keyVersion);
        for (KFCurve* curve : scaled) ScaleCurve(*curve, 0.01f);
    });
    // Runs over all curve nodes, including those whose mirror was null, and only once storing and
    // scaling back are done.
    for (KFbxAnimCurveNode* curveNode : curveNodes) curveNode->ReleaseKFCurveNode();
}

// ----- Summary -----

bool KFbxWriterFbx::WriteSummary(KFbxScene& scene, int mediaCount) {
    // If the extension section cannot be created nothing is written, and there is no section to
    // close.
    if (!mFile->ProjectCreateExtensionSection(false)) return false;
    Block(*mFile, "Summary", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 101);
        // The option is cleared first so that a value left from an earlier export cannot remain
        // when no marker node is found.
        SetOption("Template", false);
        const int nodes = scene.RootProperty.GetSrcObjectCount(KFbxNode::ClassId);
        for (int i = 0; i < nodes; ++i) {
            const KFbxObject* node = scene.RootProperty.GetSrcObject(KFbxNode::ClassId, i);
            if (!node) continue;
            const std::string name = node->GetNameWithPrefix().GetBuffer();
            const size_t colon = name.rfind(':');
            // Compares the part after the last colon. In "Model::~fbxexport~" that colon is at
            // index 6, so the text from index 7 on is compared; a name without a colon is compared
            // whole.
            if (name.substr(colon == std::string::npos ? 0 : colon + 1) == "~fbxexport~") {
                SetOption("Template", true);
                break;
            }
        }
        mFile->FieldWriteBoolNamed("Template", GetOption("Template", false));
        const KString password =
            mIOSettings ? mIOSettings->GetStringProp("Export|AdvOptGrp|Fbx|Password", "")
                        : KString();
        // The field tells only whether a password applies, which takes both the option and a
        // non-empty password. Without settings the password is empty and the field is false.
        mFile->FieldWriteBoolNamed("PasswordProtection",
                                   GetOption("Password_Enable", true) && !password.IsEmpty());
        Block(*mFile, "ContentCount", nullptr, [&] {
            mFile->FieldWriteStringNamed("Version", "100");
            mFile->FieldWriteIntNamed("Model", CountNodes(scene.GetRootNode()));
            mFile->FieldWriteIntNamed("Device", 0);
            mFile->FieldWriteIntNamed("Character", scene.GetCharacterCount());
            mFile->FieldWriteIntNamed("Actor", 0);
            // The number of characters is used again because WriteConstraints writes its entries
            // from the characters.
            mFile->FieldWriteIntNamed("Constraint", scene.GetCharacterCount());
            mFile->FieldWriteIntNamed("Media", mediaCount);
        });
        WriteSceneInfo(scene.GetDocumentInfo());
        Block(*mFile, "Takes", nullptr, [&] {
            mFile->FieldWriteIntNamed("Version", 101);
            mFile->FieldWriteStringNamed("Current", scene.ActiveAnimStackName.GetStringValue());
            for (const KString& name : AnimStackNames(scene)) {
                if (name == "Default") continue;
                const KFbxTakeInfo* info = scene.GetTakeInfo(name);
                // Stricter than WriteTakes: a take without info is left out here, while WriteTakes
                // creates the info. Such takes appear in the summary only if WriteTakes has run
                // before.
                if (!info || !info->mSelect) continue;
                Block(*mFile, "Take", name.GetBuffer(), [&] {
                    if (!info->mDescription.IsEmpty())
                        mFile->FieldWriteStringNamed("Comments", info->mDescription);
                    mFile->FieldWriteTimeSpanNamed("LocalTime", info->mLocalTimeSpan.GetStart(),
                                                   info->mLocalTimeSpan.GetStop());
                    mFile->FieldWriteTimeSpanNamed("ReferenceTime",
                                                   info->mReferenceTimeSpan.GetStart(),
                                                   info->mReferenceTimeSpan.GetStop());
                    WriteThumbnail(StackThumbnail(FindStack(scene, name)));
                });
            }
        });
    });
    mFile->ProjectCloseSection();
    return true;
}

// Called for both the summary and the "SceneGenericPersistence" section, so a change here alters
// both places. Without document info nothing is written.
void KFbxWriterFbx::WriteSceneInfo(const KFbxDocumentInfo* info) {
    if (!info) return;
    mFile->FieldWriteBegin("SceneInfo");
    mFile->FieldWriteString("SceneInfo::GlobalInfo");
    mFile->FieldWriteBlockBegin();
    mFile->FieldWriteStringNamed("Type", "UserData");
    mFile->FieldWriteIntNamed("Version", 100);
    WriteThumbnail(info->GetSceneThumbnail());
    Block(*mFile, "MetaData", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 100);
        mFile->FieldWriteStringNamed("Title", info->mTitle);
        mFile->FieldWriteStringNamed("Subject", info->mSubject);
        mFile->FieldWriteStringNamed("Author", info->mAuthor);
        mFile->FieldWriteStringNamed("Keywords", info->mKeywords);
        mFile->FieldWriteStringNamed("Revision", info->mRevision);
        mFile->FieldWriteStringNamed("Comment", info->mComment);
    });
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
}

bool KFbxWriterFbx::WriteThumbnail(const KFbxThumbnail* thumbnail) {
    // Having no thumbnail, or an empty one, is normal and counts as success, so callers need not
    // test for it.
    if (!thumbnail || thumbnail->GetSize() == 0) return true;
    Block(*mFile, "Thumbnail", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 100);
        mFile->FieldWriteIntNamed("Format", thumbnail->GetDataFormat());
        mFile->FieldWriteIntNamed("Size", thumbnail->GetSize());
        mFile->FieldWriteIntNamed("ImageEncoding", 0);
        mFile->FieldWriteBegin("ImageData");
        const uint8_t* pixels = thumbnail->GetThumbnailImage();
        // Size above holds GetSize, while the number of values written here comes from
        // GetSizeInBytes. Each byte becomes one integer from 0 to 255; without pixel data the
        // ImageData field is left empty.
        for (int i = 0; pixels && i < thumbnail->GetSizeInBytes(); ++i)
            mFile->FieldWriteInt(pixels[i]);
        mFile->FieldWriteEnd();
    });
    return true;
}

}  // namespace QOR::Fbx
