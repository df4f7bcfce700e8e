// The "Takes" section of FBX 6 files: per take an animation stack with its first layer, the
// take's time warps, and per animated object the channel curves of its properties, which
// become the curve nodes and curves of the layer.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFCurveNodeLayers.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKFCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/animation/KFbxKFCurveFilter.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "fbx/scene/KFbxThumbnail.h"

namespace QOR::Fbx {

namespace {

const char* const CURRENT_TAKE_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name";
// Layered channels and their time warps become plain keys of the first layer.
const char* const MERGE_OPTION = "Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp";
// The object fields of a take, before those named after the types of the file's objects.
const char* const OBJECT_FIELDS[] = {"Model",      "Shader",     "Renderer",   "Texture",
                                     "Material",   "Constraint", "Video",      "Device",
                                     "Instrument", "Set",        "Story Take", "GenericObject"};
// Object names with these prefixes name objects of any class; other names name nodes.
const char* const ANY_CLASS_PREFIXES[] = {
    "Constraint::", "GenericNode::", "Texture::", "Material::"};

// Returns the first stack whose name matches exactly, else null, on which ReadTake creates one.
KFbxAnimStack* FindStack(KFbxDocument& document, const KString& name) {
    const int count = document.RootProperty.GetSrcObjectCount(KFbxAnimStack::ClassId);
    for (int i = 0; i < count; ++i) {
        auto* stack = static_cast<KFbxAnimStack*>(
            document.RootProperty.GetSrcObject(KFbxAnimStack::ClassId, i));
        if (stack && name == stack->GetName()) return stack;
    }
    return nullptr;
}

// Null for a stack without layers; ReadTake then connects a new one, so that ReadChannel finds it
// here.
KFbxAnimLayer* FirstLayer(const KFbxAnimStack& stack) {
    return static_cast<KFbxAnimLayer*>(stack.RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, 0));
}

// The retrieved node of the curve node's channel: the child of its name, else of its
// position; the node itself for a single channel without children.
KFCurveNode* ChannelSource(KFCurveNode& retrieved, const KFbxAnimCurveNode& curveNode,
                           int channel) {
    // A node without children answers for channel 0 only; otherwise its single curve would be
    // handed to several channels. With children X, Y and Z, a channel named "Y" gets child 1 by
    // name, and a channel whose name is unknown gets the child at its own index.
    if (retrieved.GetCount() == 0) return channel == 0 ? &retrieved : nullptr;
    const int named = retrieved.IndexOfName(curveNode.GetChannel(channel).GetName().GetBuffer());
    return retrieved.Get(named >= 0 ? named : channel);
}

}  // namespace

// Needs mTakeInfos filled beforehand: a take is read only if an info of its name exists and is
// selected. A take that fails makes the result false but does not stop those after it. A document
// that is no scene, or a file without the section, counts as success.
bool KFbxReaderFbx6::ReadTakes(KFbxDocument& document) {
    KFbx& file = *mFile;
    if (!KFbxCast<KFbxScene>(&document)) return true;
    bool ok = true;
    if (!file.FieldReadBegin("Takes")) return true;
    if (file.FieldReadBlockBegin()) {
        const int count = file.FieldGetInstanceCount("Take");
        for (int t = 0; t < count; ++t) {
            if (!file.FieldReadBeginAt("Take", t)) continue;
            const KString name(file.FieldReadString());
            KFbxTakeInfo* info = nullptr;
            // The first info of the name wins, and a take without a name matches none.
            for (int i = 0; i < mTakeInfos.GetCount() && !name.IsEmpty() && !info; ++i)
                if (mTakeInfos[i] && mTakeInfos[i]->mName == name) info = mTakeInfos[i];
            // The block is opened last, once the take is known to be wanted, so the block end
            // below always has its begin.
            if (info && info->mSelect && file.FieldReadBlockBegin()) {
                if (ReadTake(document, *info))
                    document.SetTakeInfo(*info);
                else
                    ok = false;
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    // Done after the loop, so that the infos set there can be found. A name for which the document
    // has no take info leaves the active stack as it is.
    const KString current =
        mIOSettings ? mIOSettings->GetStringProp(CURRENT_TAKE_OPTION, "") : KString();
    if (!current.IsEmpty() && document.GetTakeInfo(current))
        document.ActiveAnimStackName.Set(&current, eFbxKString);
    return ok;
}

bool KFbxReaderFbx6::ReadTake(KFbxDocument& document, KFbxTakeInfo& info) {
    // A stack that already has the take's name is used again rather than doubled. Reset then gives
    // it the values of the info.
    KFbxAnimStack* stack = FindStack(document, info.mName);
    if (!stack) stack = KFbxAnimStack::CreateInContainer(&document, info.mName.GetBuffer());
    if (!stack) return false;
    stack->Reset(&info);
    mCurrentAnimLayer = FirstLayer(*stack);
    // The layer must be connected to the stack before the content is read, because ReadChannel
    // looks it up there and skips every channel if it finds none.
    if (!mCurrentAnimLayer) {
        mCurrentAnimLayer = KFbxAnimLayer::CreateInContainer(&document, "Layer0");
        if (!mCurrentAnimLayer) return false;
        stack->RootProperty.ConnectSrcObject(mCurrentAnimLayer);
    }
    // TakeFilePath gives an empty path if the name leads out of the folder of this file or is no
    // regular file. While the lambda runs, mFile points to the take file too, so members that use
    // mFile read from the same file as the argument; it is set back afterwards.
    const std::string takeFile = mFile->FieldReadStringNamed("FileName", "");
    const std::string path = takeFile.empty() ? "" : KFbxReaderFbx::TakeFilePath(*mFile, takeFile);
    // The take's curves may live in a file of their own next to this one.
    const bool read = KFbxReaderFbx::ReadFromTakeFile(
        mFile, path, [&](KFbx& file) { return ReadTakeContent(file, document, *stack, info); });
    if (path.empty() && !takeFile.empty()) {
        Warn(*stack, "Fbx6TakeFileOutside",
             "The take file \"" + takeFile + "\" of \"" + info.mName.GetBuffer() +
                 "\" is not a file beside this one: the take's own block is read.");
    }
    // ReadTakeContent returns true on each path, so a false here means the separate file was not
    // opened. The take's own block is the fallback then.
    if (!read && !ReadTakeContent(*mFile, document, *stack, info)) return false;
    // Has to follow the reading, since it moves the keys of the curves that hang on the stack by
    // now.
    ApplyTimeOffset(document, *stack, info);
    return true;
}

// For offset type 1 the offset is added to each key: with an offset of 100 a key at 50 goes to
// 150. For other types the earliest key lands on the offset: with an offset of 0, keys at 100 and
// 150 go to 0 and 50. The stack's local time span moves by the same amount.
void KFbxReaderFbx6::ApplyTimeOffset(KFbxDocument&, KFbxAnimStack& stack, KFbxTakeInfo& info) {
    KFbxReaderFbx::ApplyTakeTimeOffset(stack, info);
}

// Reads layer names, time warps and thumbnail first, then the channels of the objects. Objects are
// looked up in mObjectMap, so the file's objects must have been read before the takes.
bool KFbxReaderFbx6::ReadTakeContent(KFbx& file, KFbxDocument& document, KFbxAnimStack& stack,
                                     KFbxTakeInfo& info) {
    if (file.FieldReadBegin("LayerNames")) {
        if (file.FieldReadBlockBegin()) {
            while (file.FieldReadBegin("LN")) {
                // The identifier stands before the name in the field, so it has to be read into a
                // variable first; as two arguments of one call the order would not be fixed.
                const int id = file.FieldReadInt();
                info.AddLayerInfo(file.FieldReadString(), id);
                file.FieldReadEnd();
            }
            info.mCurrentLayer = file.FieldReadIntNamed("CurrentLayer", -1);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    // The cast is unchecked and relies on ReadTakes, which turns away documents that are not
    // scenes.
    KFbxScene& scene = static_cast<KFbxScene&>(document);
    // The warps are loaded and made current before any channel is read. After the last channel the
    // current set is cleared first and the warps released second, so that no released warp stays
    // reachable through it.
    KFbxTimeWarpSet* warps = scene.AddTakeTimeWarpSet(info.mName.GetBuffer());
    if (warps) KFbxReaderFbx::ReadTimeWarps(file, *warps);
    SetTimeWarpSet(warps);
    if (KFbxThumbnail* thumbnail = ReadSceneThumbnail()) {
        document.AddMember(thumbnail);
        stack.RootProperty.ConnectSrcObject(thumbnail);
    }
    // The object fields: the fixed names, then the types of the objects read.
    std::vector<std::string> fields(std::begin(OBJECT_FIELDS), std::end(OBJECT_FIELDS));
    // Keeps a type from being listed twice, which would read its channels twice. A key such as
    // "Light::Lamp" adds "Light", while "Model::Cube" adds nothing because "Model" is already a
    // fixed name.
    std::set<std::string> known(fields.begin(), fields.end());
    for (const auto& entry : mObjectMap) {
        const size_t colons = entry.first.find("::");
        if (colons == std::string::npos) continue;
        const std::string type = entry.first.substr(0, colons);
        if (known.insert(type).second) fields.push_back(type);
    }
    for (const std::string& field : fields) {
        const int count = file.FieldGetInstanceCount(field.c_str());
        for (int i = 0; i < count; ++i) {
            if (!file.FieldReadBeginAt(field.c_str(), i)) continue;
            const std::string name = file.FieldReadString();
            bool anyClass = false;
            for (const char* prefix : ANY_CLASS_PREFIXES)
                anyClass = anyClass || name.find(prefix) != std::string::npos;
            // The lookup uses the full name with its type prefix. An object that is not in the
            // map, or that is no node although its name asks for one, is passed over with its
            // block unopened.
            const auto found = mObjectMap.find(name);
            KFbxObject* target = found == mObjectMap.end() ? nullptr : found->second;
            if (!anyClass && !KFbxCast<KFbxNode>(target)) target = nullptr;
            if (target && file.FieldReadBlockBegin()) {
                ReadChannels(file, *target, stack, false);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
    }
    SetTimeWarpSet(nullptr);
    if (warps) KFbxReaderFbx::ReleaseTimeWarps(*warps);
    return true;
}

// Reads the channels of one block, going down once for the "Transform" channel, which only groups
// others. The flag marks that inner level, where the short names T, R and S stand for the local
// transform properties.
void KFbxReaderFbx6::ReadChannels(KFbx& file, KFbxObject& object, KFbxAnimStack& stack,
                                  bool inTransform) {
    const int count = file.FieldGetInstanceCount("Channel");
    for (int i = 0; i < count; ++i) {
        if (!file.FieldReadBeginAt("Channel", i)) continue;
        std::string name = file.FieldGetRemainingValueCount() > 0 ? file.FieldReadString() : "";
        if (name == "Transform" && !inTransform) {
            if (file.FieldReadBlockBegin()) {
                ReadChannels(file, object, stack, true);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
            continue;
        }
        if (inTransform)
            name = name == "T"   ? "Lcl Translation"
                   : name == "R" ? "Lcl Rotation"
                   : name == "S" ? "Lcl Scaling"
                                 : name;
        // The object itself is asked first, then the attribute of a node, because curves of
        // attribute properties are stored under the node. A channel that matches neither is
        // skipped.
        KFbxProperty property = object.FindProperty(name.c_str());
        if (!property.IsValid())
            if (KFbxNode* node = KFbxCast<KFbxNode>(&object); node && node->GetNodeAttribute())
                property = node->GetNodeAttribute()->FindProperty(name.c_str());
        if (property.IsValid()) ReadChannel(file, property, stack);
        file.FieldReadEnd();
    }
}

// Retrieves the channel into a temporary function curve node, hands its curves to the curve nodes
// of the property, one per layer, and destroys the temporary. Returns before creating it if the
// property has no curve node with channels to take them.
void KFbxReaderFbx6::ReadChannel(KFbx& file, KFbxProperty& property, KFbxAnimStack& stack) {
    KFbxAnimLayer* layer = FirstLayer(stack);
    KFbxAnimCurveNode* curveNode = layer ? property.GetCurveNode(layer, true) : nullptr;
    if (!curveNode || curveNode->GetChannelsCount() == 0) return;
    KFCurveNode* retrieved = KFCurveNode::CreatePlain(property.GetName().GetBuffer());
    if (!retrieved) return;
    retrieved->FbxRetrieveContent(&file);
    // Merging is tried only if there is a second layer and the option is on. Success removes the
    // further layers, so the loop below finds none; if the merge refuses, they are still there and
    // are read one by one.
    const bool merged = retrieved->GetNextLayer() && mIOSettings &&
                        mIOSettings->GetBoolProp(MERGE_OPTION, false) &&
                        KFbxReaderFbx::MergeLayersAndTimeWarp(*retrieved);
    TakeCurves(*retrieved, *curveNode);
    // Further layers of the channel go to the stack's layers of their numbers.
    int number = 1;
    for (KFCurveNode* next = retrieved->GetNextLayer(); next;
         next = next->GetNextLayer(), ++number) {
        // The base layer has index 0, so the second layer of the channel looks for index 1 and, if
        // it is missing, creates "Layer1".
        auto* numbered = static_cast<KFbxAnimLayer*>(
            stack.RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, number));
        if (!numbered) {
            const std::string name = "Layer" + std::to_string(number);
            numbered =
                mDocument ? KFbxAnimLayer::CreateInContainer(mDocument, name.c_str()) : nullptr;
            // Leaves the loop, not the function, so the temporary node is still destroyed.
            if (!numbered) break;
            stack.RootProperty.ConnectSrcObject(numbered);
        }
        if (KFbxAnimCurveNode* layered = property.GetCurveNode(numbered, true))
            TakeCurves(*next, *layered);
    }
    // The curves that were handed over are detached from the node by now and outlive it; keyless
    // ones go with it.
    KFCurveNode::Destroy(retrieved);
    // The merge bakes keys at a fixed period, which leaves runs of equal keys where nothing moves.
    // Only the base curve node needs the filter, as a merged channel has no other layer.
    if (merged && GetReduceConstantKeysAfterMerge())
        if (auto* reducer = KFbxKFCurveFilterConstantKeyReducer::Create(mManager, "")) {
            reducer->Apply(*curveNode);
            reducer->Destroy();
        }
}

void KFbxReaderFbx6::TakeCurves(KFCurveNode& retrieved, KFbxAnimCurveNode& curveNode) {
    for (int channel = 0; channel < curveNode.GetChannelsCount(); ++channel) {
        KFCurveNode* source = ChannelSource(retrieved, curveNode, channel);
        KFCurve* curve = source ? source->GetCurve() : nullptr;
        if (!curve) continue;
        // Set before the test for keys, so that a channel without animation still gets its
        // constant value.
        curveNode.SetChannelValue(channel, curve->GetValue());
        if (curve->KeyGetCount() == 0) continue;
        // A curve already on the channel is filled again if it is of the right class. Otherwise a
        // new one is created, connected to the channel and made a member of the document, if there
        // is one.
        auto* target = KFbxCast<KFbxAnimCurveKFCurve>(curveNode.GetCurve(channel));
        if (!target) {
            target = KFbxAnimCurveKFCurve::Create(mManager, curveNode.GetName());
            if (!target) continue;
            curveNode.ConnectToChannel(target, channel);
            if (mDocument) mDocument->AddMember(target);
        }
        // The curve object takes the function curve over; the retrieved node lets go of it.
        source->SetCurve(nullptr, false);
        target->SetKFCurve(curve);
        target->SetPreExtrapolation(curve->GetPreExtrapolation());
        target->SetPreExtrapolationCount(curve->GetPreExtrapolationCount());
        target->SetPostExtrapolation(curve->GetPostExtrapolation());
        target->SetPostExtrapolationCount(curve->GetPostExtrapolationCount());
    }
}

// Shares the FBX 7 reader's code, so a change there reaches both formats.
void KFbxReaderFbx6::RemapCameraSwitcherIndices(KFbxScene& scene) {
    KFbxReaderFbx7Impl::RemapCameraSwitcherIndices(scene);
}

}  // namespace QOR::Fbx
