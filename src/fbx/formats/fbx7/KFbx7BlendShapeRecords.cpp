// The blend shapes of FBX 7.2 and later files, read into the shapes of the geometry they
// deform. Such a file keeps each target as a "Geometry" record of sub-type "Shape" (the moved
// control points as "Indexes" and "Vertices" offsets), hangs the targets from "Deformer"
// records of sub-type "BlendShapeChannel" (its weight "DeformPercent" in percent, and
// "FullWeights", the weight at which each target is reached) and the channels from a
// "Deformer" of sub-type "BlendShape" connected to the geometry. Once the objects are
// connected, each channel's full target becomes a shape of the geometry under the channel's
// name, with the channel's weight and its animation as the shape's weight channel; the
// channel and blend-shape objects then go. Our writer stores shapes inside their geometry's
// record, which every version reads.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx7/KFbx7Properties.h"
#include "fbx/formats/fbx7/KFbx7RecordHooks.h"
#include "fbx/formats/fbx7/KFbxFieldNumbers.h"
#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/geometry/KFbxGeometry.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxDocument.h"

namespace QOR::Fbx {

namespace {

constexpr const char* DEFORM_PERCENT = "DeformPercent";

// A target's offsets, kept from its record until the geometry it deforms is known.
struct TargetOffsets {
    std::vector<int32_t> mIndexes;
    std::vector<double> mVertices;
};

struct PendingBlendShapes {
    std::vector<KFbxObject*> mBlendShapes;
    std::unordered_map<const KFbxObject*, std::vector<double>> mFullWeights;
    std::unordered_map<const KFbxShape*, TargetOffsets> mTargets;
};
thread_local std::unordered_map<const KFbxReaderFbx7Impl*, PendingBlendShapes> g_pending;

KFbxObject* ReadTarget(KFbxReaderFbx7Impl& reader, const char* name) {
    KFbx& fbx = *reader.GetFbx();
    KFbxShape* shape = KFbxShape::Create(reader.GetSdkManager(), name);
    if (!shape) return nullptr;
    reader.ApplyTemplate(*shape);
    reader.ReadObjectProperties(*shape);
    TargetOffsets offsets;
    offsets.mIndexes = KFbxFieldNumbers<int32_t>(fbx, "Indexes").ToVector();
    offsets.mVertices = KFbxFieldNumbers<double>(fbx, "Vertices").ToVector();
    g_pending[&reader].mTargets[shape] = std::move(offsets);
    return shape;
}

KFbxObject* ReadDeformer(KFbxReaderFbx7Impl& reader, const char* subType, const char* name) {
    KFbx& fbx = *reader.GetFbx();
    KFbxObject* object = reader.GetSdkManager()->CreateObject(KFbxObject::ClassId, name);
    if (!object) return nullptr;
    reader.ApplyTemplate(*object);
    reader.ReadObjectProperties(*object);
    PendingBlendShapes& pending = g_pending[&reader];
    if (std::string(subType) == "BlendShape") {
        pending.mBlendShapes.push_back(object);
        return object;
    }
    // The weight is a property (where animation connects) and, in some files, a field too.
    KFbxProperty weight = object->FindProperty(DEFORM_PERCENT);
    if (!weight.IsValid()) {
        weight = KFbxProperty::Create(object, DTNumber, DEFORM_PERCENT, "");
        weight.ModifyFlag(PropertyFlag::Animatable, true);
        const double zero = 0.0;
        weight.Set(&zero, eFbxNumber);
    }
    if (fbx.FieldReadBegin(DEFORM_PERCENT)) {
        const double value = fbx.FieldReadDouble();
        weight.Set(&value, eFbxNumber);
        fbx.FieldReadEnd();
    }
    pending.mFullWeights[object] = KFbxFieldNumbers<double>(fbx, "FullWeights").ToVector();
    return object;
}

KFbxObject* ReadRecord(KFbxReaderFbx7Impl& reader, const char* fieldName, const char* subType,
                       const char* name) {
    if (!reader.GetFbx() || !reader.GetSdkManager()) return nullptr;
    const std::string field = fieldName, sub = subType;
    if (field == "Geometry" && sub == "Shape") return ReadTarget(reader, name);
    if (field == "Deformer" && (sub == "BlendShape" || sub == "BlendShapeChannel"))
        return ReadDeformer(reader, subType, name);
    return nullptr;
}

// The control points of the geometry moved by the target's offsets; the count of offsets
// that name no control point.
int MoveTarget(const KFbxGeometry& geometry, KFbxShape& shape, const TargetOffsets& offsets) {
    const int points = geometry.GetControlPointsCount();
    shape.InitControlPoints(points);
    for (int p = 0; p < points; ++p) shape.SetControlPointAt(geometry.GetControlPoints()[p], p);
    KFbxVector4* target = shape.GetControlPoints();
    const size_t count = std::min(offsets.mIndexes.size(), offsets.mVertices.size() / 3);
    int refused = int(offsets.mIndexes.size() - count);
    for (size_t k = 0; k < count; ++k) {
        const int32_t index = offsets.mIndexes[k];
        if (index < 0 || index >= points || !target) {
            ++refused;
            continue;
        }
        for (int c = 0; c < 3; ++c) target[index].mData[c] += offsets.mVertices[k * 3 + c];
    }
    return refused;
}

// The channel's target reached at full weight: the one whose full weight is largest (the
// last when the channel lists no weights).
KFbxShape* FullTarget(const KFbxObject& channel, const std::vector<double>& fullWeights) {
    const int count = channel.RootProperty.GetSrcObjectCount(KFbxShape::ClassId);
    KFbxShape* chosen = nullptr;
    double best = -INFINITY;
    for (int i = 0; i < count; ++i) {
        const double weight = i < int(fullWeights.size()) ? fullWeights[size_t(i)] : 100.0;
        if (chosen && !(weight >= best)) continue;
        chosen = static_cast<KFbxShape*>(channel.RootProperty.GetSrcObject(KFbxShape::ClassId, i));
        best = weight;
    }
    return chosen;
}

void Warn(const KFbxObject& object, const std::string& text) {
    KFbx7Warn(object, "Fbx7BlendShape", text.c_str());
}

// One channel into a shape of the geometry; false when it gives none.
bool ConvertChannel(KFbxObject& channel, KFbxGeometry& geometry, PendingBlendShapes& pending) {
    const std::string channelName = channel.GetName();
    KFbxShape* shape = FullTarget(channel, pending.mFullWeights[&channel]);
    const auto offsets = shape ? pending.mTargets.find(shape) : pending.mTargets.end();
    if (!shape || offsets == pending.mTargets.end()) {
        Warn(channel, "The blend shape channel \"" + channelName + "\" has no target shape.");
        return false;
    }
    const int count = channel.RootProperty.GetSrcObjectCount(KFbxShape::ClassId);
    for (int i = 0; i < count; ++i)
        if (const KFbxObject* other = channel.RootProperty.GetSrcObject(KFbxShape::ClassId, i);
            other != shape)
            pending.mTargets.erase(static_cast<const KFbxShape*>(other));
    if (count > 1)
        Warn(channel, "The blend shape channel \"" + channelName + "\" has " +
                          std::to_string(count - 1) +
                          " in-between targets; only its full target is kept.");
    if (const int refused = MoveTarget(geometry, *shape, offsets->second))
        Warn(channel, "The blend shape target \"" + std::string(shape->GetName()) + "\" moves " +
                          std::to_string(refused) +
                          " control points that its geometry does not have; they are ignored.");
    pending.mTargets.erase(offsets);
    channel.RootProperty.DisconnectSrcObject(shape);
    const std::string name = channelName.empty() ? shape->GetName() : channelName;
    if (geometry.AddShape(shape, name.c_str()) < 0) {
        Warn(channel, "The blend shape \"" + name + "\" cannot join the geometry \"" +
                          geometry.GetName() + "\" (an empty name or one it has already).");
        return false;
    }
    // The channel's weight and its animation become the shape's weight channel.
    KFbxProperty weight = geometry.FindProperty(name.c_str());
    KFbxProperty percent = channel.FindProperty(DEFORM_PERCENT);
    if (weight.IsValid() && percent.IsValid()) {
        const double value = percent.GetDoubleValue();
        weight.Set(&value, eFbxNumber);
        while (KFbxObject* curves = percent.GetSrcObject(KFbxAnimCurveNode::ClassId)) {
            percent.DisconnectSrcObject(curves);
            weight.ConnectSrcObject(curves);
        }
    }
    return true;
}

void FinishRead(KFbxReaderFbx7Impl& reader, KFbxDocument&) {
    const auto found = g_pending.find(&reader);
    if (found == g_pending.end()) return;
    PendingBlendShapes pending = std::move(found->second);
    g_pending.erase(found);
    std::vector<KFbxObject*> channels;
    for (KFbxObject* blendShape : pending.mBlendShapes) {
        auto* geometry =
            KFbxCast<KFbxGeometry>(blendShape->RootProperty.GetDstObject(KFbxGeometry::ClassId, 0));
        for (int i = 0; i < blendShape->RootProperty.GetSrcObjectCountAny(); ++i) {
            KFbxObject* channel = blendShape->RootProperty.GetSrcObjectAny(i);
            if (!pending.mFullWeights.count(channel)) continue;
            channels.push_back(channel);
            if (geometry) ConvertChannel(*channel, *geometry, pending);
        }
        if (!geometry)
            Warn(*blendShape, "The blend shape \"" + std::string(blendShape->GetName()) +
                                  "\" deforms no geometry; its shapes are dropped.");
    }
    // Targets that reached no geometry stay behind as loose objects, and say so.
    for (const auto& [shape, offsets] : pending.mTargets)
        Warn(*shape, "The blend shape target \"" + std::string(shape->GetName()) +
                         "\" belongs to no channel of a blend shape; it is not used.");
    // The channels and blend shapes have done their work: the geometry holds the shapes.
    for (KFbxObject* channel : channels) {
        reader.ForgetObject(channel);
        channel->Destroy();
    }
    for (KFbxObject* blendShape : pending.mBlendShapes) {
        reader.ForgetObject(blendShape);
        blendShape->Destroy();
    }
}

const bool g_installed = [] {
    KFbx7RecordHooks::Slot& slot = KFbx7GetRecordHooks().mBlendShapes;
    slot.mRead = &ReadRecord;
    slot.mFinish = &FinishRead;
    return true;
}();

}  // namespace

}  // namespace QOR::Fbx
