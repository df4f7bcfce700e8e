// What the FBX 7 reader sets right once every object is read and connected: producer cameras
// and the camera switcher, which files keep as ordinary nodes, move into the scene's camera
// settings; the switcher's camera indices come to count the scene's cameras; objects of
// sub-documents lose the document-name prefix of older writers.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Adjusts a finished scene in separate passes. MoveGlobalCameras works from mNodeNames and
// mObjects, so the records must have been read by then, and it takes out of both maps whatever it
// is about to destroy. RemapCameraSwitcherIndices gets the switcher from the scene's camera
// settings, so a switcher read as a node has to be moved there first, and the animation must
// already be connected. The two name passes use no state of the reader. Both name tables are
// searched from end to end, so their order does not matter.
const char* const PRODUCER_NAMES[] = {"Producer Perspective", "Producer Top",   "Producer Front",
                                      "Producer Back",        "Producer Right", "Producer Left",
                                      "Producer Bottom"};
// Unlike the list above, this one includes the switcher, because it only decides which names lose
// "Model::".
const char* const DEFAULT_CAMERA_NAMES[] = {
    "Producer Perspective", "Producer Top",   "Producer Bottom", "Producer Front",
    "Producer Back",        "Producer Right", "Producer Left",   "Camera Switcher"};

// The match is exact, including case: "Producer Top" is found, "Model::Producer Top" is not.
bool IsProducerName(const std::string& name) {
    return std::any_of(std::begin(PRODUCER_NAMES), std::end(PRODUCER_NAMES),
                       [&](const char* producer) { return name == producer; });
}

}  // namespace

void KFbxReaderFbx7Impl::MoveGlobalCameras(KFbxScene& scene) {
    KFbxGlobalCameraSettings* settings = scene.GetGlobalCameraSettings();
    if (!settings) return;
    // Objects that go leave the identifier maps and the node names first.
    const auto forget = [&](const KFbxObject* object) {
        // The map is keyed by identifier, so finding an object takes a full scan, which also
        // catches an object entered under several identifiers. Identifier 0 stands for the root
        // node and is kept.
        for (auto it = mObjects.begin(); it != mObjects.end();)
            it = it->second == object && it->first != 0 ? mObjects.erase(it) : std::next(it);
        for (auto it = mNodeNames.begin(); it != mNodeNames.end();)
            it = it->second == object ? mNodeNames.erase(it) : std::next(it);
    };
    // A node that replacing the switcher destroyed has left the names: later steps skip it.
    const auto named = [&](const KFbxNode* node) {
        // Compares addresses without following them, so it can be asked about a node that is
        // already destroyed.
        return std::any_of(mNodeNames.begin(), mNodeNames.end(),
                           [&](const auto& entry) { return entry.second == node; });
    };
    // A copy is needed because forget erases from mNodeNames during the loop. The order is by
    // name, and by insertion among equal names, which decides which switcher counts as the last.
    const std::vector<std::pair<std::string, KFbxNode*>> nodes(mNodeNames.begin(),
                                                               mNodeNames.end());
    std::vector<KFbxNode*> removed;
    for (const auto& [name, node] : nodes) {
        if (!named(node)) continue;
        KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        if (KFbxCamera* camera = KFbxCast<KFbxCamera>(attribute); camera && IsProducerName(name)) {
            settings->CopyProducerCamera(KString(name.c_str()), camera);
            // The node is only noted here; its destruction waits for the second loop.
            removed.push_back(node);
        } else if (KFbxCameraSwitcher* switcher = KFbxCast<KFbxCameraSwitcher>(attribute)) {
            // The settings destroy the node (and with it the attribute) of the switcher they
            // held until now.
            KFbxCameraSwitcher* previous = settings->GetCameraSwitcher();
            // When the switcher is already the one held, nothing is destroyed and its entries must
            // stay. Otherwise the old switcher and its node have to be forgotten before
            // SetCameraSwitcher, while their pointers are still good.
            if (previous && previous != switcher) {
                forget(previous);
                if (KFbxNode* previousNode = previous->GetNode()) forget(previousNode);
            }
            settings->SetCameraSwitcher(switcher);
        }
    }
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        KFbxNode* node = *it;
        // A node noted twice, or destroyed since it was noted, has no name entry left and is
        // skipped, so Destroy is not called on it again.
        if (!named(node)) continue;
        // The camera's values live on in the producer camera; the copy read goes with its node.
        KFbxNodeAttribute* attribute = node->GetNodeAttribute();
        forget(node);
        if (attribute) forget(attribute);
        node->Destroy();
        // Destroying the node may have taken the attribute along, so registration is tested before
        // the attribute is touched. An attribute that another node still uses has a node count
        // above 0 and stays alive.
        if (attribute && mManager->IsObjectRegistered(attribute) && attribute->GetNodeCount() == 0)
            attribute->Destroy();
    }
}

int GetCurveNodeChannelInt(const KFbxAnimCurveNode& curveNode, int channel) {
    const KFbxProperty property = curveNode.GetChannel(channel);
    return property.IsValid() ? property.GetIntValue() : 0;
}

void SetCurveNodeChannelInt(KFbxAnimCurveNode& curveNode, int channel, int value) {
    KFbxProperty property = curveNode.GetChannel(channel);
    // The type code tells Set how to read the memory behind the pointer, so it has to match the
    // int passed.
    if (property.IsValid()) property.Set(&value, eFbxInteger);
}

// Run this once per scene, since the new indices look just like the old ones. With names "B", "A"
// and cameras A, B, index 1 becomes 2, and a second run would turn it back into 1.
void KFbxReaderFbx7Impl::RemapCameraSwitcherIndices(KFbxScene& scene) {
    const KFbxGlobalCameraSettings* settings = scene.GetGlobalCameraSettings();
    KFbxCameraSwitcher* switcher = settings ? settings->GetCameraSwitcher() : nullptr;
    const int names = switcher ? switcher->GetCameraNameCount() : 0;
    if (names <= 0) return;
    // The position (from 1) among the scene's cameras of each stored name; -1 for none.
    std::vector<int> positions(size_t(names), -1);
    const int cameras = scene.RootProperty.GetSrcObjectCount(KFbxCamera::ClassId);
    for (int i = 0; i < names; ++i) {
        const char* wanted = switcher->GetCameraName(i);
        // The first camera with the name wins. A null name or one without a camera leaves the
        // position at -1.
        for (int c = 0; c < cameras && wanted; ++c) {
            const auto* camera = static_cast<const KFbxCamera*>(
                scene.RootProperty.GetSrcObject(KFbxCamera::ClassId, c));
            KString name = camera->GetNameAsString();
            // A camera without a name of its own is matched by the name of its node.
            if (name.IsEmpty() && camera->GetNode()) name = camera->GetNode()->GetNameAsString();
            if (name == wanted) {
                positions[size_t(i)] = c + 1;
                break;
            }
        }
    }
    const auto remap = [&](double value, double& out) {
        // Written as a negated range test so that NaN is refused too. Accepted values are cut to
        // whole numbers, so 1.7 uses the first name. On false, out is untouched and the callers
        // leave the stored index as it was.
        if (!(value >= 1 && value <= names)) return false;
        const int position = positions[size_t(int(value) - 1)];
        if (position == -1) return false;
        out = position;
        return true;
    };
    const int stacks = scene.RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId);
    for (int s = 0; s < stacks; ++s) {
        const KFbxObject* stack = scene.RootProperty.GetSrcObject(KFbxAnimStack::ClassId, s);
        const int layers = stack->RootProperty.GetSrcObjectCount(KFbxAnimLayer::ClassId);
        for (int l = 0; l < layers; ++l) {
            auto* layer = static_cast<KFbxAnimLayer*>(
                stack->RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, l));
            // Each layer can carry its own index animation; a layer without a curve node for the
            // property is passed over.
            KFbxAnimCurveNode* curveNode = switcher->CameraIndex.GetCurveNode(layer, false);
            if (!curveNode) continue;
            double value = 0;
            if (remap(GetCurveNodeChannelInt(*curveNode, 0), value))
                SetCurveNodeChannelInt(*curveNode, 0, int(value));
            KFbxAnimCurve* curve = curveNode->GetCurve(0);
            // The keys are handled apart from the channel value, and each is read and written
            // once, so a mapped index is not mapped again. A channel without a curve skips the
            // loop.
            for (int k = 0; curve && k < curve->KeyGetCount(); ++k)
                if (remap(curve->KeyGetValue(k), value)) curve->KeySetValue(k, float(value));
        }
    }
}

void KFbxReaderFbx7Impl::StripNestedDocumentPrefixes(KFbxDocument& document) {
    std::vector<KFbxDocument*> pending{&document};
    std::vector<const KFbxDocument*> seen;
    while (!pending.empty()) {
        KFbxDocument* current = pending.back();
        pending.pop_back();
        // A document reached twice, or one that contains itself through a cycle, is handled once;
        // without this the loop might not end.
        if (std::find(seen.begin(), seen.end(), current) != seen.end()) continue;
        seen.push_back(current);
        // The name is read when the document is taken from the list, after its parent may have
        // shortened it. If "A::B" became "B", the prefix looked for on its objects is "B::".
        const std::string prefix =
            std::string(current->GetNameWithoutNameSpacePrefix().GetBuffer()) + "::";
        const bool nested = current->GetDocument() != nullptr;
        const int count = current->RootProperty.GetSrcObjectCountAny();
        for (int i = 0; i < count; ++i) {
            KFbxObject* object = current->RootProperty.GetSrcObjectAny(i);
            if (!object) continue;
            if (KFbxDocument* sub = KFbxCast<KFbxDocument>(object)) pending.push_back(sub);
            // Objects directly in a document that has no parent keep their names; they are only
            // searched for sub-documents.
            if (!nested) continue;
            const std::string name = object->GetNameWithoutNameSpacePrefix().GetBuffer();
            // The name must be longer than the prefix, so it cannot become empty: in document
            // "Sub", "Sub::Cube" becomes "Cube" but "Sub::" stays. One prefix goes per run, so
            // "Sub::Sub::Cube" becomes "Sub::Cube".
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                object->SetInitialName(name.substr(prefix.size()).c_str());
        }
    }
}

KString KFbxReaderFbx7Impl::NormalizeDefaultCameraName(const KString& name) {
    const char* const PREFIX = "Model::";
    const std::string text = name.GetBuffer();
    // Text shorter than the prefix compares as different and comes back unchanged.
    if (text.compare(0, std::strlen(PREFIX), PREFIX) != 0) return name;
    const std::string rest = text.substr(std::strlen(PREFIX));
    // The prefix goes only when the whole rest is a listed name: "Model::Camera Switcher" becomes
    // "Camera Switcher", while "Model::Cube" is returned as it came.
    for (const char* camera : DEFAULT_CAMERA_NAMES)
        if (rest == camera) return KString(rest.c_str());
    return name;
}

}  // namespace QOR::Fbx
