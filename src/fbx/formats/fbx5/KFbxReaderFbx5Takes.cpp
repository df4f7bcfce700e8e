// The takes of FBX 5 files: one animation stack with one layer per announced take, read from
// the take's own file beside the main one or from its block, the take's time warps and
// thumbnail, and the legacy channels of models, generic nodes, textures, materials and
// constraints applied to their properties.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxKFCurveFilter.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx5/KFbx5Support.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"

namespace QOR::Fbx {

namespace {

// Layered channels and their time warps become plain keys of the take's layer.
const char* const MERGE_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp";

// The legacy channel of a property: "T", "R", "S" for the local transform, else its name.
KFCurveNode* ChannelOf(KFCurveNode& channels, const KFbxProperty& property) {
    // The returned pointer refers to a node inside the given tree and is valid only as long as
    // that tree. ReadObjectChannels also relies on getting the same pointer again when it compares
    // channels with the merged list.
    std::string name = property.GetName().GetBuffer();
    if (name == "Lcl Translation") name = "T";
    if (name == "Lcl Rotation") name = "R";
    if (name == "Lcl Scaling") name = "S";
    return channels.FindRecurse(name.c_str());
}

// Bakes every channel of the tree that carries further layers; the baked ones go to merged.
void MergeLayeredChannels(KFCurveNode& node, std::vector<const KFCurveNode*>& merged) {
    // A channel with further layers is baked as a whole and its children are not visited
    // separately. It is listed only if the merge succeeded, so the key reduction later leaves
    // failed ones alone.
    if (node.GetNextLayer()) {
        if (KFbxReaderFbx::MergeLayersAndTimeWarp(node)) merged.push_back(&node);
        return;
    }
    for (int i = 0; i < node.GetCount(); ++i)
        if (KFCurveNode* child = node.Get(i)) MergeLayeredChannels(*child, merged);
}

}  // namespace

// Sets the property's value from the matching channel and, unless only defaults are wanted, copies
// the keys into the current layer. A property without a channel is left untouched. The number of
// child channels decides the type of value that is set.
void KFbxReaderFbx::ApplyChannelToProperty(KFCurveNode& channels, KFbxProperty& property,
                                           bool defaultsOnly) {
    KFCurveNode* found = ChannelOf(channels, property);
    if (!found) return;
    // The curve node is requested only when keys are to be stored. If it cannot be had, or there
    // is no current layer, the method returns before setting even the value; with defaultsOnly a
    // null curve node is expected and copyKeys does nothing.
    KFbxAnimCurveNode* curves = defaultsOnly || !mCurrentAnimLayer
                                    ? nullptr
                                    : property.GetCurveNode(mCurrentAnimLayer, true);
    if (!defaultsOnly && !curves) return;
    // Copies the keys of a channel's curve into curve index of the property's curve node.
    const auto copyKeys = [&](KFCurve* source, int index) {
        // A channel without keys creates no animation curve; its constant value reaches the
        // property through the Set calls below.
        if (!curves || !source || source->KeyGetCount() == 0) return;
        KFbxAnimCurve* target = curves->GetCurve(index);
        if (!target) target = curves->CreateCurve(curves->GetName(), index);
        KFCurve* held = target ? target->GetKFCurve() : nullptr;
        if (held) held->CopyFrom(*source, true);
    };
    const int n = found->GetCount();
    if (n > 0) {
        // The values array has 16 places, enough for a matrix, so larger channels are refused
        // before the loop writes to it.
        if (n > 16) return;
        double values[16] = {};
        for (int i = 0; i < n; ++i) {
            KFCurve* curve = found->Get(i) ? found->Get(i)->GetCurve() : nullptr;
            // A component without a curve counts as 0, which keeps the other components at their
            // right positions.
            values[i] = curve ? double(curve->GetValue()) : 0.0;
            copyKeys(curve, i);
        }
        // Indexed by the number of components, so 3 gives eFbxVector. Entry 0 only fills the
        // place, because n is at least 1 here. Counts from 5 to 15 have no entry and set no value.
        static const int CODES[] = {0, eFbxNumber, eFbxVector2, eFbxVector, eFbxVector4};
        if (n == 16) {
            KFbxMatrix matrix;
            // The 16 channels are in row order: channel 6 goes to row 1, column 2.
            for (int k = 0; k < 16; ++k) matrix.Set(k / 4, k % 4, values[k]);
            property.Set(&matrix, eFbxMatrix);
        } else if (n < 5) {
            property.Set(values, CODES[n]);
        }
    } else if (KFCurve* curve = found->GetCurve()) {
        // A channel without children is a single number, kept in its own curve.
        const double value = curve->GetValue();
        property.Set(&value, eFbxNumber);
        copyKeys(curve, 0);
    }
}

// Gathers the object's channels in a temporary tree, bakes layered ones if asked, and then offers
// the tree to each of the object's properties. The object's block must be open.
void KFbxReaderFbx::ReadObjectChannels(KFbxObject& object, bool defaultsOnly, bool merge) {
    KFCurveNode* channels = KFCurveNode::CreatePlain("temp");
    if (!channels) return;
    const int count = mFile->FieldGetInstanceCount("Channel");
    // Each call adds one channel to the temporary tree. The first failure ends the reading, but
    // the channels gathered so far are still applied.
    for (int i = 0; i < count; ++i)
        if (!KFCurveNode::FbxRetrieve(mFile, channels, defaultsOnly)) break;
    std::vector<const KFCurveNode*> merged;
    // Baking has to come before the properties are visited, so that the keys copied from the tree
    // are the merged ones.
    if (merge && !defaultsOnly) MergeLayeredChannels(*channels, merged);
    // The reducer exists only if something was baked and the option is on. A null reducer also
    // switches off the lookups in the loop below.
    KFbxKFCurveFilterConstantKeyReducer* reducer =
        !merged.empty() && GetReduceConstantKeysAfterMerge()
            ? KFbxKFCurveFilterConstantKeyReducer::Create(mManager, "")
            : nullptr;
    for (KFbxProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property)) {
        ApplyChannelToProperty(*channels, property, defaultsOnly);
        // The channel is looked up a second time so that only curves whose channel was baked are
        // reduced; keys that came straight from the file stay as they are.
        const KFCurveNode* channel = reducer ? ChannelOf(*channels, property) : nullptr;
        KFbxAnimCurveNode* baked =
            channel && mCurrentAnimLayer &&
                    std::find(merged.begin(), merged.end(), channel) != merged.end()
                ? property.GetCurveNode(mCurrentAnimLayer)
                : nullptr;
        if (baked) reducer->Apply(*baked);
    }
    if (reducer) reducer->Destroy();
    // The merged list points into this tree, so the tree may go only after the loop has finished.
    KFCurveNode::Destroy(channels);
}

// Depends on mTakeInfos being filled beforehand: a take that is not announced there or not
// selected is skipped. A take that fails makes the result false, but the remaining ones are still
// read.
bool KFbxReaderFbx::ReadTakes(KFbxScene& scene) {
    if (!mFile->FieldReadBegin("Takes")) return true;
    bool ok = true;
    if (mFile->FieldReadBlockBegin()) {
        const int count = mFile->FieldGetInstanceCount("Take");
        for (int i = 0; i < count; ++i) {
            if (!mFile->FieldReadBeginAt("Take", i)) continue;
            const std::string name = mFile->FieldReadString();
            KFbxTakeInfo* take = nullptr;
            // The search does not stop at a match, so if several infos share a name the last one
            // is used.
            for (int t = 0; t < mTakeInfos.GetCount(); ++t)
                if (mTakeInfos[t] && name == mTakeInfos[t]->mName.GetBuffer()) take = mTakeInfos[t];
            if (take && take->mSelect && mFile->FieldReadBlockBegin()) {
                if (ReadTake(scene, *take))
                    scene.SetTakeInfo(*take);
                else
                    ok = false;
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
    // Clears the layer so that channels applied later do not put keys into the last take's layer.
    mCurrentAnimLayer = nullptr;
    return ok;
}

bool KFbxReaderFbx::ReadTake(KFbxScene& scene, KFbxTakeInfo& take) {
    KFbxAnimStack* stack = KFbxAnimStack::Create(mManager, take.mName.GetBuffer());
    KFbxAnimLayer* layer = stack ? KFbxAnimLayer::Create(mManager, "Layer0") : nullptr;
    if (!stack || !layer) return false;
    scene.AddMember(stack);
    stack->Reset(&take);
    stack->AddMember(layer);
    // Must be set before any content is read, because ApplyChannelToProperty stores its keys in
    // this layer.
    mCurrentAnimLayer = layer;
    const std::string takeFile = mFile->FieldReadStringNamed("FileName", "");
    const std::string path = takeFile.empty() ? "" : TakeFilePath(*mFile, takeFile);
    // The take's curves may live in a file of their own next to this one.
    const bool read =
        ReadFromTakeFile(mFile, path, [&](KFbx&) { return ReadTakeContent(scene, *stack); });
    // A take file that is missing (the writer names one it never writes) or lies outside the
    // folder leaves the take's own block to read.
    if (!read && !ReadTakeContent(scene, *stack)) return false;
    // Done last, when the take's content has been read from whichever source supplied it.
    ApplyTakeTimeOffset(*stack, take);
    return true;
}

bool KFbxReaderFbx::ReadTakeContent(KFbxScene& scene, KFbxAnimStack& stack) {
    // The take's time warps serve its curves while they are read.
    KFbxTimeWarpSet* warps = scene.AddTakeTimeWarpSet(stack.GetName());
    if (warps) ReadTimeWarps(*mFile, *warps);
    SetTimeWarpSet(warps);
    if (KFbxThumbnail* thumbnail = ReadThumbnail()) {
        scene.AddMember(thumbnail);
        stack.SetThumbnail(thumbnail);
        stack.RootProperty.ConnectSrcObject(thumbnail);
    }
    // Merging is off without settings and is passed on only for models; the other kinds below call
    // ReadObjectChannels with its default arguments.
    const bool merge = mIOSettings && mIOSettings->GetBoolProp(MERGE_OPTION, false);
    const int models = mFile->FieldGetInstanceCount("Model");
    for (int i = 0; i < models; ++i) {
        if (!mFile->FieldReadBeginAt("Model", i)) continue;
        const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
        KFbxNode* node = nullptr;
        // The camera switcher is reached through the scene's global camera settings instead of the
        // object map, and its name is accepted with or without the prefix.
        if (name == "Camera Switcher" || name == "Model::Camera Switcher") {
            KFbxGlobalCameraSettings* cameras = scene.GetGlobalCameraSettings();
            KFbxCameraSwitcher* switcher = cameras ? cameras->GetCameraSwitcher() : nullptr;
            node = switcher ? switcher->GetNode() : nullptr;
        } else {
            // The bare name is tried before the prefixed one, and the test of node keeps the first
            // match.
            for (const std::string& key : {name, "Model::" + name}) {
                const auto found = mObjectMap.find(key);
                if (!node && found != mObjectMap.end()) node = KFbxCast<KFbxNode>(found->second);
            }
        }
        // The block of an unknown model is never opened, but its field is still closed so that the
        // loop can move on.
        if (node && mFile->FieldReadBlockBegin()) {
            ReadObjectChannels(*node, false, merge);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    // The other animated kinds, found by name among the scene's objects of their class.
    const struct {
        const char* mField;
        const KFbxClassId* mClass;
    } KINDS[] = {{"GenericNode", &KFbxGenericNode::ClassId},
                 {"Texture", &KFbxTexture::ClassId},
                 {"Material", &KFbxSurfaceMaterial::ClassId},
                 {"Constraint", &KFbxConstraint::ClassId}};
    for (const auto& kind : KINDS) {
        const int count = mFile->FieldGetInstanceCount(kind.mField);
        for (int i = 0; i < count; ++i) {
            if (!mFile->FieldReadBeginAt(kind.mField, i)) continue;
            const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
            KFbxObject* object = nullptr;
            // Names are compared exactly, and the first object of the class with that name
            // receives the channels.
            for (int o = 0; !object && o < scene.RootProperty.GetSrcObjectCount(*kind.mClass);
                 ++o) {
                KFbxObject* candidate = scene.RootProperty.GetSrcObject(*kind.mClass, o);
                if (candidate && name == candidate->GetName()) object = candidate;
            }
            if (object && mFile->FieldReadBlockBegin()) {
                ReadObjectChannels(*object);
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
    }
    // The reader drops its pointer to the time warps before they are released, so that it does not
    // keep one to released data.
    SetTimeWarpSet(nullptr);
    if (warps) ReleaseTimeWarps(*warps);
    return true;
}

}  // namespace QOR::Fbx
