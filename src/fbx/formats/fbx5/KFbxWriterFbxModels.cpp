// The FBX 5 writer's model blocks (one flat "Model" per node below the root, with visibility,
// culling, limits, targets, animated-property lists, user properties, the property block of
// the newer conventions, the default channels and the children), the camera "Switcher", and
// the node attributes: null, marker, skeleton, camera, camera switcher, light and optical
// reference (geometry in KFbxWriterFbxGeometry.cpp).
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/formats/fbx5/KFbx5Support.h"
#include "fbx/formats/fbx5/KFbxWriterFbx.h"
#include "fbx/formats/fbx5/KFbxWriterFbx5Support.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxNurbsSurface.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxLimitsView.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"

namespace QOR::Fbx {

using namespace Fbx5Write;

namespace {

// True when the named property has a curve with at least one key. It gives up with false at the
// first missing link: no such property, no curve node connected to it, or channels that hold no
// keyed curve. HasCurveOnDataType is looser: it is satisfied by a curve without keys.
bool Animated(const KFbxObject& object, const char* name, bool vector) {
    const KFbxProperty property = object.FindProperty(name);
    if (!property.IsValid()) return false;
    // Just the first connected curve node (index 0) is looked at; a second one on the same
    // property would not be noticed.
    auto* curveNode =
        KFbxCast<KFbxAnimCurveNode>(property.GetSrcObject(KFbxAnimCurveNode::ClassId, 0));
    if (!curveNode) return false;
    for (int c = 0; c < curveNode->GetChannelsCount(); ++c) {
        // For vector properties a key counts only on a channel called exactly X, Y or Z. Channels
        // with other names are passed over even if they have keys; scalar properties accept
        // whatever channel name they find.
        if (vector) {
            const KString channel = curveNode->GetChannel(c).GetName();
            if (channel != "X" && channel != "Y" && channel != "Z") continue;
        }
        const KFbxAnimCurve* curve = curveNode->GetCurve(c);
        // A curve that exists but holds no keys counts as not animated, so the search goes on to
        // the next channel.
        if (curve && curve->KeyGetCount() > 0) return true;
    }
    return false;
}

// One row of the lookup tables below. mProperty is the name searched on the node attribute and
// also the text written to the "Animated" list, mMember is the matching text for
// "AnimatedProperty", and mVector is handed to Animated to restrict the channels it accepts.
struct AnimatedEntry {
    const char* mMember;
    const char* mProperty;
    bool mVector;
};

const AnimatedEntry LIGHT_ENTRIES[] = {{"mLightColor", "Color", true},
                                       {"mIntensity", "Intensity", false},
                                       {"mConeAngle", "Cone angle", false},
                                       {"mFog", "Fog", false}};
// mApertureProperty is paired with FieldOfView, which agrees with WriteCameraAttribute, where the
// "Aperture" field also takes its value from FieldOfView. The order of the rows is the order in
// which the names reach the file.
const AnimatedEntry CAMERA_ENTRIES[] = {{"mRollProperty", "Roll", false},
                                        {"mApertureProperty", "FieldOfView", false},
                                        {"mFieldOfViewXProperty", "FieldOfViewX", false},
                                        {"mFieldOfViewYProperty", "FieldOfViewY", false},
                                        {"mOpticalCenterXProperty", "OpticalCenterX", false},
                                        {"mOpticalCenterYProperty", "OpticalCenterY", false},
                                        {"mTurnTableProperty", "TurnTable", false},
                                        {"mBackColorProperty", "BackgroundColor", true}};

// Code 9 has no name of its own in these files.
const char* FormatName(int code) {
    // Codes count from 1 and the table from 0, so code 1 reads entry 0 and code 10 reads entry 9.
    // The range test has to come first, because it keeps code 0 or 11 from indexing outside the
    // table; those give "Custom".
    return code >= 1 && code <= 10 && code != 9 ? FBX5_CAMERA_FORMAT_NAMES[code - 1] : "Custom";
}

const char* ApertureName(int code) {
    // Same shift by one as in FormatName, but with eleven names and no gap: code 11 reads entry
    // 10, while 0 and 12 give "Custom".
    return code >= 1 && code <= 11 ? FBX5_APERTURE_FORMAT_NAMES[code - 1] : "Custom";
}

}  // namespace

// Cuts one trailing type label off a name, in place: "Speed (Number)" becomes "Speed", while
// "Speed (number)" stays as it is because the match is case-sensitive.
// WriteModelAnimatedProperties and WriteModelUserProperties both use it, so a user property
// appears under the same name in both places.
void KFbxWriterFbx::StripDataTypeSuffix(std::string& name) {
    for (const char* type : {"Bool", "Number", "Color", "Integer", "Vector"}) {
        const std::string suffix = std::string(" (") + type + ")";
        // The length test must precede compare, since size() - suffix.size() would wrap around for
        // a name shorter than the suffix.
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.erase(name.size() - suffix.size());
            // Stopping after the first match means that at most one label is removed: "A (Bool)
            // (Number)" ends as "A (Bool)".
            return;
        }
    }
}

// Searches by the name of the property's data type, not by the name of the property. Each property
// of a matching type is tried until one has a curve on some channel of its first curve node, and
// the curve may be empty of keys. A null dataType matches nothing and gives false.
bool KFbxWriterFbx::HasCurveOnDataType(const KFbxObject& object, const char* dataType) {
    for (KFbxProperty property = object.GetFirstProperty(); property.IsValid();
         property = object.GetNextProperty(property)) {
        const char* name = property.GetPropertyDataType().GetName();
        // The null tests guard strcmp, which must not be given a null pointer.
        if (!name || !dataType || std::strcmp(name, dataType) != 0) continue;
        auto* curveNode =
            KFbxCast<KFbxAnimCurveNode>(property.GetSrcObject(KFbxAnimCurveNode::ClassId, 0));
        for (int c = 0; curveNode && c < curveNode->GetChannelsCount(); ++c)
            if (curveNode->GetCurve(c)) return true;
    }
    return false;
}

// ----- Models -----

bool KFbxWriterFbx::WriteCameraSwitcher(KFbxScene& scene) {
    const int cameras = scene.RootProperty.GetSrcObjectCount(KFbxCamera::ClassId);
    if (cameras == 0) return true;
    KFbxGlobalCameraSettings* settings = scene.GetGlobalCameraSettings();
    KFbxCameraSwitcher* switcher = settings ? settings->GetCameraSwitcher() : nullptr;
    Block(*mFile, "Switcher", nullptr, [&] {
        // Only the body is written for this node: the default channels and the child list, which
        // WriteModels adds for ordinary nodes, are left out here.
        if (switcher && switcher->GetNode()) WriteModelBody(*switcher->GetNode());
        mFile->FieldWriteBegin("CameraIndexName");
        for (int i = 0; i < cameras; ++i)
            if (KFbxObject* camera = scene.RootProperty.GetSrcObject(KFbxCamera::ClassId, i))
                mFile->FieldWriteString(camera->GetNameWithPrefix());
        mFile->FieldWriteEnd();
    });
    return true;
}

// Writes the nodes below the given one, not the node itself, parent before descendants. For a root
// with children A and C, where A has a child B, the order is A, B, C. A null node ends the loop at
// once and still returns true.
bool KFbxWriterFbx::WriteModels(KFbxNode* node) {
    for (int i = 0; node && i < node->GetChildCount(); ++i) {
        KFbxNode* child = node->GetChild(i);
        if (!child) continue;
        Block(*mFile, "Model", child->GetNameWithPrefix().GetBuffer(), [&] {
            WriteModelBody(*child);
            WriteModelDefaultChannels(*child);
            WriteModelChildren(*child);
        });
        // The recursion comes after the parent's block is finished, which keeps the blocks side by
        // side instead of nested. The hierarchy survives only through the names that
        // WriteModelChildren puts in each parent.
        WriteModels(child);
    }
    return true;
}

// Writes the part shared by ordinary models and the camera switcher's node. The sequence of calls
// is the sequence of fields in the file, and the result of WriteNodeAttribute is not passed on, as
// this method returns nothing.
void KFbxWriterFbx::WriteModelBody(KFbxNode& node) {
    mFile->FieldWriteIntNamed("Version", 194);
    mFile->FieldWriteBoolNamed("MultiLayer", node.GetMultiLayer());
    mFile->FieldWriteIntNamed("MultiTake", node.GetMultiTake());
    WriteModelVisibility(node);
    WriteModelCulling(node);
    WriteModelLimits(node);
    WriteModelTargets(node);
    WriteModelAnimatedProperties(node);
    WriteModelUserProperties(node);
    WriteNodeAttribute(node);
    if (!mFile->IsPreVersion6Format()) {
        // This has to run before WriteModelProperties, which writes the property values as it
        // finds them; the other way round the file would get the values from before the update.
        // Note that it modifies the node, and only when the newer format is being written.
        node.UpdatePropertiesFromPivotInfo();
        WriteModelProperties(node);
    }
}

// A visible node gets no "Hidden" field at all, so absence stands for visible.
void KFbxWriterFbx::WriteModelVisibility(KFbxNode& node) {
    if (!node.GetVisibility()) mFile->FieldWriteStringNamed("Hidden", "True");
    const int shading = node.GetShading();
    // The shading code picks a letter by position: 1 gives 'W', 3 gives 'Y' and 5 gives 'U'. The
    // range test protects the index, and for other codes the field is omitted.
    if (shading >= 1 && shading <= 5) mFile->FieldWriteCharNamed("Shading", "WFYTU"[shading - 1]);
}

// Unlike the shading, culling is written in each case; codes other than 1 and 2 fall back to
// "CullingOff".
void KFbxWriterFbx::WriteModelCulling(KFbxNode& node) {
    const int culling = node.GetCullingType();
    mFile->FieldWriteStringNamed("Culling", culling == 1   ? "CullingOnCCW"
                                            : culling == 2 ? "CullingOnCW"
                                                           : "CullingOff");
}

// Kinds are numbered 0 to 2 for the letters T, R and S, and the field names are put together from
// that letter, an axis letter and a suffix. A kind flagged as automatic gets just its "Auto"
// field; the enable flag and the values are written for the others.
void KFbxWriterFbx::WriteModelLimits(KFbxNode& node) {
    KFbxLimitsView limits(&node.GetLimits());
    static const char* const KINDS = "TRS";
    int order = 0;
    node.GetRotationOrder(KFbxNode::eSOURCE_SET, order);
    Block(*mFile, "Limits", nullptr, [&] {
        // Filled in the first loop and read by all the steps after it, so the loop with the "Auto"
        // fields must stay first.
        bool automatic[3];
        for (int kind = 0; kind < 3; ++kind) {
            automatic[kind] = limits.GetAuto(kind);
            mFile->FieldWriteIntNamed((std::string(1, KINDS[kind]) + "Auto").c_str(),
                                      automatic[kind] ? 1 : 0);
        }
        for (int kind = 0; kind < 3; ++kind)
            if (!automatic[kind])
                mFile->FieldWriteIntNamed((std::string(1, KINDS[kind]) + "Enable").c_str(),
                                          limits.GetEnable(kind) ? 1 : 0);
        // Writes one group of limits for T, R and S, leaving out components equal to the neutral
        // value. The getter is passed as a member pointer so that the Default, Min and Max groups
        // share this code. A scaling minimum of (1, 0.5, 1) yields a single field, "SYMin" with
        // 0.5.
        const auto vectors = [&](const char* suffix,
                                 KFbxVector4 (KFbxLimitsView::*get)(int) const) {
            for (int kind = 0; kind < 3; ++kind) {
                if (automatic[kind]) continue;
                const KFbxVector4 value = (limits.*get)(kind);
                // Scaling is neutral at 1, translation and rotation at 0. A scaling limit of 0 is
                // therefore written and one of 1 is not; a reader has to assume the same values
                // for missing fields.
                const double neutral = kind == 2 ? 1.0 : 0.0;
                for (int axis = 0; axis < 3; ++axis)
                    if (value.mData[axis] != neutral)
                        mFile->FieldWriteDoubleNamed(
                            (std::string(1, KINDS[kind]) + char('X' + axis) + suffix).c_str(),
                            value.mData[axis]);
            }
        };
        vectors("Default", &KFbxLimitsView::GetDefault);
        vectors("Min", &KFbxLimitsView::GetMin);
        vectors("Max", &KFbxLimitsView::GetMax);
        // Index 1 is the rotation, so this part is dropped when rotation limits are automatic.
        if (!automatic[1]) {
            // These two fixed fields appear only for rotation order 6, read from the source set
            // above; for other orders they are absent.
            if (order == 6) {
                mFile->FieldWriteIntNamed("RType", 0);
                mFile->FieldWriteIntNamed("RClampType", 1);
            }
            // Zero components are again left out: an axis of (0, 1, 0) produces "RYAxis" alone.
            const KFbxVector4 axis = limits.GetRotationAxis();
            for (int k = 0; k < 3; ++k)
                if (axis.mData[k] != 0.0)
                    mFile->FieldWriteDoubleNamed(
                        (std::string("R") + char('X' + k) + "Axis").c_str(), axis.mData[k]);
        }
    });
}

void KFbxWriterFbx::WriteModelTargets(KFbxNode& node) {
    // Components within 1e-6 of zero are taken as zero, so rounding noise such as 5e-7 does not
    // cause a field to be written.
    const auto nonZero = [](const KFbxVector4& v) {
        for (int k = 0; k < 4; ++k)
            if (std::fabs(v.mData[k]) > 1e-6) return true;
        return false;
    };
    KFbxNode* target = node.GetTarget();
    if (target) mFile->FieldWriteStringNamed("LookAtModel", target->GetNameWithPrefix());
    // The two rotation offsets are considered when either target exists, so a node with only an up
    // target can still get "PostTargetRotation". Without any target they are skipped, even if they
    // hold values.
    if (target || node.GetTargetUp()) {
        const KFbxVector4 post = node.GetPostTargetRotation();
        if (nonZero(post)) mFile->FieldWrite3DoublesNamed("PostTargetRotation", post.mData);
        const KFbxVector4 up = node.GetUpTargetRotation();
        if (nonZero(up)) mFile->FieldWrite3DoublesNamed("UpTargetRotation", up.mData);
    }
    if (KFbxNode* up = node.GetTargetUp())
        mFile->FieldWriteStringNamed("UpVectorModel", up->GetNameWithPrefix());
}

// Collects pairs of names and then writes them as two parallel lists. Translation, rotation and
// scaling are listed for each node, animated or not; visibility and the attribute's properties
// only when curves are found; user-defined properties again without looking for curves.
void KFbxWriterFbx::WriteModelAnimatedProperties(KFbxNode& node) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"mTranslationProperty", "Lcl Translation"},
        {"mRotationProperty", "Lcl Rotation"},
        {"mScalingProperty", "Lcl Scaling"}};
    if (HasCurveOnDataType(node, "Visibility"))
        entries.emplace_back("mVisibilityProperty", "Visibility");
    KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    // 0 stands in for a node without an attribute. The casts and dereferences of the attribute
    // below sit inside branches that are chosen by its type.
    const int type = attribute ? attribute->GetAttributeType() : 0;
    const auto add = [&](const AnimatedEntry& entry, const KFbxObject& owner) {
        if (Animated(owner, entry.mProperty, entry.mVector))
            entries.emplace_back(entry.mMember, entry.mProperty);
    };
    if (type == KFbxNodeAttribute::eLIGHT) {
        for (const AnimatedEntry& entry : LIGHT_ENTRIES) add(entry, *attribute);
    } else if (type == KFbxNodeAttribute::eCAMERA_SWITCHER) {
        add({"mCameraIndexProperty", "Camera Index", false}, *attribute);
    } else if (type == KFbxNodeAttribute::eCAMERA) {
        for (const AnimatedEntry& entry : CAMERA_ENTRIES) add(entry, *attribute);
    } else if (type == KFbxNodeAttribute::eMARKER) {
        // The numbers agree with the TYPES table in WriteMarkerAttribute: 1 is "OpticalMarker" and
        // 3 is "IKEffector". For these the curves are looked up on the node and by data type,
        // whereas light and camera entries are looked up on the attribute and by property name.
        const int markerType = static_cast<KFbxMarker*>(attribute)->GetType();
        if (markerType == 1 && HasCurveOnDataType(node, "Occlusion"))
            entries.emplace_back("Occlusion", "Occlusion");
        if (markerType == 3)
            for (const char* reach : {"IK Reach Translation", "IK Reach Rotation"})
                if (HasCurveOnDataType(node, reach)) entries.emplace_back(reach, reach);
    }
    for (KFbxProperty property = node.GetFirstProperty(); property.IsValid();
         property = node.GetNextProperty(property)) {
        if (!property.GetFlag(PropertyFlag::UserDefined)) continue;
        std::string name = property.GetName().GetBuffer();
        StripDataTypeSuffix(name);
        // User properties have no separate member name, so the stripped name serves in both lists.
        // It equals the "Name" that WriteModelUserProperties writes.
        entries.emplace_back(name, name);
    }
    // Both passes walk the same vector in the same order, which makes the n-th name in
    // "AnimatedProperty" belong to the n-th name in "Animated". Filtering or sorting in one pass
    // only would break that pairing.
    for (const bool members : {true, false}) {
        mFile->FieldWriteBegin(members ? "AnimatedProperty" : "Animated");
        for (const auto& entry : entries)
            mFile->FieldWriteString((members ? entry.first : entry.second).c_str());
        mFile->FieldWriteEnd();
    }
}

// Writes one "UserProperty" block for each property with the UserDefined flag. The name loses its
// type label, since the type has a field of its own, and an empty label is replaced by the
// stripped name.
void KFbxWriterFbx::WriteModelUserProperties(KFbxNode& node) {
    for (KFbxProperty property = node.GetFirstProperty(); property.IsValid();
         property = node.GetNextProperty(property)) {
        if (!property.GetFlag(PropertyFlag::UserDefined)) continue;
        std::string name = property.GetName().GetBuffer();
        StripDataTypeSuffix(name);
        const KString label = property.GetLabel();
        Block(*mFile, "UserProperty", nullptr, [&] {
            mFile->FieldWriteStringNamed("Name", name.c_str());
            mFile->FieldWriteStringNamed("Type", property.GetPropertyDataType().GetName());
            mFile->FieldWriteStringNamed("Label",
                                         label.IsEmpty() ? name.c_str() : label.GetBuffer());
            // A limit may be set and yet be minus infinity, which means no bound; such a minimum
            // is omitted, as is a maximum of plus infinity below.
            if (property.HasMinLimit() &&
                property.GetMinLimit() > -std::numeric_limits<double>::infinity())
                mFile->FieldWriteDoubleNamed("Min", property.GetMinLimit());
            if (property.HasMaxLimit() &&
                property.GetMaxLimit() < std::numeric_limits<double>::infinity())
                mFile->FieldWriteDoubleNamed("Max", property.GetMaxLimit());
        });
    }
}

// Dumps the properties that are not animatable, first those of the node and then those of its
// attribute, one field per property with the value in the form its data type calls for.
void KFbxWriterFbx::WriteModelProperties(KFbxNode& node) {
    Block(*mFile, "Properties", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 100);
        std::vector<const KFbxObject*> owners = {&node};
        const KFbxNodeAttribute* attribute = node.GetNodeAttribute();
        // The comparison keeps the same object from being listed twice, should the attribute and
        // the node be one.
        if (attribute && static_cast<const KFbxObject*>(attribute) != &node)
            owners.push_back(attribute);
        for (const KFbxObject* owner : owners)
            for (KFbxProperty property = owner->GetFirstProperty(); property.IsValid();
                 property = owner->GetNextProperty(property)) {
                // The test must stay ahead of FieldWriteBegin: skipping after it would leave a
                // field open.
                if (property.GetFlag(PropertyFlag::Animatable)) continue;
                mFile->FieldWriteBegin(property.GetName().GetBuffer());
                const int code = property.GetPropertyDataType().GetType();
                switch (code) {
                    case eFbxBool:
                        mFile->FieldWriteBool(property.GetBoolValue());
                        break;
                    case eFbxInteger:
                    case eFbxEnum:
                        mFile->FieldWriteInt(property.GetIntValue());
                        break;
                    case eFbxFloat:
                        mFile->FieldWriteFloat(float(property.GetDoubleValue()));
                        break;
                    case eFbxNumber:
                        mFile->FieldWriteDouble(property.GetDoubleValue());
                        break;
                    case eFbxVector:
                    case eFbxVector4: {
                        // Four slots serve both vector types. The three-component type fills and
                        // writes the first three, the other type all four.
                        double values[4] = {0, 0, 0, 0};
                        property.Get(values, code);
                        mFile->FieldWriteDoubles(values, code == eFbxVector ? 3 : 4);
                        break;
                    }
                    case eFbxMatrix: {
                        KFbxMatrix matrix;
                        property.Get(&matrix, eFbxMatrix);
                        // Sixteen values are written one after the other, with the second index
                        // running fastest: k = 6 reads Get(1, 2).
                        for (int k = 0; k < 16; ++k)
                            mFile->FieldWriteDouble(matrix.Get(k / 4, k % 4));
                        break;
                    }
                    case eFbxKString:
                        mFile->FieldWriteString(property.GetStringValue());
                        break;
                    case eFbxTime: {
                        KTime time;
                        property.Get(&time, eFbxTime);
                        mFile->FieldWriteTime(time);
                        break;
                    }
                    // A distance takes two values in its field, the number as a float and then the
                    // unit's name, so that the number can be interpreted on reading.
                    case eFbxDistance: {
                        KFbxDistance distance;
                        property.Get(&distance, eFbxDistance);
                        KString unit;
                        distance.GetUnitName(unit);
                        mFile->FieldWriteFloat(distance.GetValue());
                        mFile->FieldWriteString(unit);
                        break;
                    }
                    // For a type not handled above, the field is still opened and closed, so the
                    // file gets the property's name without a value.
                    default:
                        break;
                }
                mFile->FieldWriteEnd();
            }
    });
}

// Builds temporary curve nodes for the four transform properties, stores their older KFCurveNode
// form in a "Channel" field named "Transform", and then destroys them. It writes nothing if the
// node's document is not a scene, because the curve nodes are created with that scene.
void KFbxWriterFbx::WriteModelDefaultChannels(KFbxNode& node) {
    auto* scene = KFbxCast<KFbxScene>(node.GetDocument());
    if (!scene) return;
    const int keyVersion = mFile->IsPreVersion6Format() ? 4004 : 4005;
    std::vector<KFbxAnimCurveNode*> made;
    mFile->FieldWriteBegin("Channel");
    mFile->FieldWriteString("Transform");
    mFile->FieldWriteBlockBegin();
    for (const char* name : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Visibility"}) {
        KFbxProperty property = node.FindProperty(name);
        KFbxAnimCurveNode* curveNode =
            property.IsValid() ? KFbxAnimCurveNode::CreateTypedCurveNode(property, scene) : nullptr;
        if (!curveNode) continue;
        // Recorded before the older form is requested, so that the node is cleaned up even when
        // GetKFCurveNode returns null.
        made.push_back(curveNode);
        if (KFCurveNode* legacy = curveNode->GetKFCurveNode())
            legacy->FbxStore(mFile, true, true, true, "Channel", true, keyVersion);
    }
    mFile->FieldWriteBlockEnd();
    mFile->FieldWriteEnd();
    // Cleanup waits until the field is closed and everything has been stored. Each older curve
    // node is released before the curve node it was obtained from is destroyed; without this loop
    // the temporary nodes would outlive the export step.
    for (KFbxAnimCurveNode* curveNode : made) {
        curveNode->ReleaseKFCurveNode();
        curveNode->Destroy();
    }
}

// Lists direct children only, by the same prefixed names that WriteModels gives their blocks.
// Those names are the link between parent and child, so both places must go on using the same
// call. A leaf gets no "Children" field.
void KFbxWriterFbx::WriteModelChildren(KFbxNode& node) {
    if (node.GetChildCount() == 0) return;
    mFile->FieldWriteBegin("Children");
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (KFbxNode* child = node.GetChild(i)) mFile->FieldWriteString(child->GetNameWithPrefix());
    mFile->FieldWriteEnd();
}

// ----- Node attributes -----

bool KFbxWriterFbx::WriteNodeAttribute(KFbxNode& node) {
    KFbxNodeAttribute* attribute = node.GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : 0;
    const bool models = GetOption("Model", true);
    switch (type) {
        case KFbxNodeAttribute::eNULL:
            return WriteNullAttribute(static_cast<KFbxNull*>(attribute));
        case KFbxNodeAttribute::eMARKER:
            return WriteMarkerAttribute(node);
        case KFbxNodeAttribute::eSKELETON:
            return WriteSkeletonAttribute(*static_cast<KFbxSkeleton*>(attribute));
        case KFbxNodeAttribute::eCAMERA:
            return WriteCameraAttribute(*static_cast<KFbxCamera*>(attribute), false);
        case KFbxNodeAttribute::eCAMERA_SWITCHER:
            return WriteCameraSwitcherAttribute(*static_cast<KFbxCameraSwitcher*>(attribute));
        case KFbxNodeAttribute::eLIGHT:
            return WriteLightAttribute(*static_cast<KFbxLight*>(attribute));
        case KFbxNodeAttribute::eOPTICAL_REFERENCE:
            return WriteOpticalReferenceAttribute();
        default:
            break;
    }
    // With the option off, geometry is replaced by a plain null, and a node without an attribute
    // gets the same. The model therefore keeps its place in the file and in its parent's child
    // list.
    if (!models || !attribute) return WriteNullAttribute(nullptr);
    switch (type) {
        case KFbxNodeAttribute::eMESH:
            return WriteMeshAttribute(*static_cast<KFbxMesh*>(attribute));
        case KFbxNodeAttribute::eNURB:
            return WriteNurbAttribute(*static_cast<KFbxNurb*>(attribute));
        case KFbxNodeAttribute::ePATCH:
            return WritePatchAttribute(*static_cast<KFbxPatch*>(attribute));
        case KFbxNodeAttribute::eNURBS_SURFACE:
            // For the older products' tag the surface is written as the NURBS it converts to;
            // the scene keeps its own surface.
            if (mExportVersionTag == "FBX53_LG55") {
                // The converted NURBS is a temporary owned here and destroyed once written. If the
                // conversion gives null, or the tag is a different one, no attribute fields are
                // written and the result is still true.
                KFbxGeometryConverter converter(mManager);
                KFbxNurb* nurb =
                    converter.ConvertNurbsSurfaceToNurb(static_cast<KFbxNurbsSurface*>(attribute));
                if (nurb) {
                    WriteNurbAttribute(*nurb);
                    nurb->Destroy();
                }
            }
            return true;
        default:
            return true;
    }
}

// Accepts a null pointer, which WriteNodeAttribute passes for nodes without an attribute and for
// geometry that is switched off; the size is then 100.
bool KFbxWriterFbx::WriteNullAttribute(const KFbxNull* null) {
    mFile->FieldWriteStringNamed("Type", "Null");
    mFile->FieldWriteStringNamed("TypeFlags", "Null");
    Block(*mFile, "Properties", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 100);
        mFile->FieldWriteDoubleNamed("Size", null ? Number(*null, "Size", 100.0) : 100.0);
    });
    return true;
}

// Takes the node rather than the marker because the search for reach curves runs over the node's
// properties. A type outside 0 to 3 leaves out "Type" but writes the rest.
bool KFbxWriterFbx::WriteMarkerAttribute(KFbxNode& node) {
    auto* marker = static_cast<KFbxMarker*>(node.GetNodeAttribute());
    const int type = marker->GetType();
    static const char* const TYPES[] = {"Marker", "OpticalMarker", "FKEffector", "IKEffector"};
    if (type >= 0 && type < 4) mFile->FieldWriteStringNamed("Type", TYPES[type]);
    mFile->FieldWriteStringNamed("TypeFlags", "Marker");
    double color[3];
    Vector(*marker, "Color", color);
    Block(*mFile, "Properties", nullptr, [&] {
        mFile->FieldWriteIntNamed("Version", 100);
        mFile->FieldWriteIntNamed("Look", Integer(*marker, "Look"));
        mFile->FieldWriteDoubleNamed("Size", Number(*marker, "Size"));
        mFile->FieldWrite3DoublesNamed("Color", color);
        mFile->FieldWriteIntNamed("ShowLabel", Flag(*marker, "ShowLabel") ? 1 : 0);
    });
    // The fixed reach values are written only for those without a curve.
    // WriteModelAnimatedProperties makes the opposite choice with the same test, so a reach is
    // either listed as animated or given as a number here.
    if (type == 3) {
        if (!HasCurveOnDataType(node, "IK Reach Translation"))
            mFile->FieldWriteDoubleNamed("IKReachTranslation", marker->GetIKReachTranslation());
        if (!HasCurveOnDataType(node, "IK Reach Rotation"))
            mFile->FieldWriteDoubleNamed("IKReachRotation", marker->GetIKReachRotation());
    }
    // The color goes out a second time as channel defaults: (1, 0.5, 0) gives X a default of 1, Y
    // 0.5 and Z 0. Both copies come from the same array, so they agree.
    Block(*mFile, "Channel", "Color", [&] {
        for (int k = 0; k < 3; ++k)
            Block(*mFile, "Channel",
                  k == 0   ? "X"
                  : k == 1 ? "Y"
                           : "Z",
                  [&] { mFile->FieldWriteDoubleNamed("Default", color[k]); });
    });
    return true;
}

bool KFbxWriterFbx::WriteSkeletonAttribute(const KFbxSkeleton& skeleton) {
    const int type = skeleton.GetSkeletonType();
    double color[3];
    Vector(skeleton, "Color", color);
    const double size = Number(skeleton, "Size");
    // Types 0 and 3 are both written as "Root", so the file does not keep them apart. They carry a
    // size but no color. Types outside 0 to 3 write nothing.
    if (type == 0 || type == 3) {
        mFile->FieldWriteStringNamed("Type", "Root");
        mFile->FieldWriteBegin("TypeFlags");
        for (const char* flag : {"Null", "Skeleton", "Root"}) mFile->FieldWriteString(flag);
        mFile->FieldWriteEnd();
        Block(*mFile, "Properties", nullptr, [&] {
            mFile->FieldWriteIntNamed("Version", 100);
            mFile->FieldWriteDoubleNamed("Size", size);
        });
    } else if (type == 1 || type == 2) {
        mFile->FieldWriteStringNamed("Type", type == 1 ? "Limb" : "LimbNode");
        mFile->FieldWriteStringNamed("TypeFlags", "Skeleton");
        // Only type 1, "Limb", has a length field; "LimbNode" does without it.
        if (type == 1) mFile->FieldWriteDoubleNamed("LimbLength", Number(skeleton, "LimbLength"));
        Block(*mFile, "Properties", nullptr, [&] {
            mFile->FieldWriteIntNamed("Version", 100);
            mFile->FieldWriteDoubleNamed("Size", size);
            mFile->FieldWrite3DoublesNamed("Color", color);
        });
    }
    return true;
}

bool KFbxWriterFbx::WriteCameraSwitcherAttribute(const KFbxCameraSwitcher& switcher) {
    mFile->FieldWriteStringNamed("AnimationMode", "Global");
    mFile->FieldWriteIntNamed("Version", 100);
    mFile->FieldWriteStringNamed("Name", "Camera Switcher");
    // The index is the only value taken from the switcher; the remaining fields are constants.
    mFile->FieldWriteIntNamed("CameraId", switcher.GetCameraIndex());
    mFile->FieldWriteIntNamed("CameraName", 100);
    return true;
}

// Needs no argument because both values are fixed. "TypeFlags" is the same as for markers, so
// "Type" is what tells the two apart.
bool KFbxWriterFbx::WriteOpticalReferenceAttribute() {
    mFile->FieldWriteStringNamed("Type", "Optical");
    mFile->FieldWriteStringNamed("TypeFlags", "Marker");
    return true;
}

// Field names and property names differ in places, for example "CastLight" from
// "CastLightOnObject" and "ConeAngle" from "Cone angle" with a space. The property names are
// lookup keys and must keep their exact spelling.
bool KFbxWriterFbx::WriteLightAttribute(const KFbxLight& light) {
    mFile->FieldWriteStringNamed("Type", "Light");
    mFile->FieldWriteStringNamed("TypeFlags", "Light");
    mFile->FieldWriteIntNamed("GeometryVersion", 123);
    mFile->FieldWriteIntNamed("LightTypeVersion", 202);
    mFile->FieldWriteIntNamed("LightType", Integer(light, "LightType"));
    mFile->FieldWriteIntNamed("CastLight", Flag(light, "CastLightOnObject") ? 1 : 0);
    WriteVector(*mFile, "Color", light, "Color");
    mFile->FieldWriteDoubleNamed("Intensity", Number(light, "Intensity"));
    mFile->FieldWriteDoubleNamed("ConeAngle", Number(light, "Cone angle"));
    mFile->FieldWriteDoubleNamed("Fog", Number(light, "Fog"));
    return true;
}

// Packs four flags into one number, one bit each: FitImage and KeepRatio together give 1 + 4 = 5,
// and all four give 15.
int KFbxWriterFbx::GetCameraDisplayMode(const KFbxCamera& camera) {
    return (Flag(camera, "FitImage") ? 1 : 0) | (Flag(camera, "Center") ? 2 : 0) |
           (Flag(camera, "KeepRatio") ? 4 : 0) | (Flag(camera, "Crop") ? 8 : 0);
}

// Writes the camera as a long run of fields, partly from getters and partly from properties found
// by name. skipType leaves out only the leading "Type" text; everything after it is written either
// way.
bool KFbxWriterFbx::WriteCameraAttribute(KFbxCamera& camera, bool skipType) {
    KFbx& f = *mFile;
    if (!skipType) f.FieldWriteStringNamed("Type", "Camera");
    f.FieldWriteStringNamed("TypeFlags", "Camera");
    f.FieldWriteIntNamed("Version", 220);
    KFbxNode* owner = camera.GetNode();
    // A camera without a node still gets the field, with an empty name.
    f.FieldWriteStringNamed("Name", owner ? owner->GetNameWithPrefix() : KString());
    WriteVector(f, "Position", camera, "Position");
    WriteVector(f, "Up", camera, "UpVector");
    WriteVector(f, "LookAt", camera, "InterestPosition");
    f.FieldWriteDoubleNamed("Roll", Number(camera, "Roll"));
    f.FieldWriteDoubleNamed("TurnTable", Number(camera, "TurnTable"));
    // This is a second field called "Type", holding the projection as an integer. It does not
    // depend on skipType, so a reader has to tell it from the text field at the top.
    f.FieldWriteIntNamed("Type", Integer(camera, "CameraProjectionType"));
    f.FieldWriteStringNamed("FormatName", FormatName(camera.GetFormat()));
    f.FieldWriteIntNamed("AspectType", Integer(camera, "AspectRatioMode"));
    f.FieldWriteDoubleNamed("AspectW", Number(camera, "AspectWidth"));
    f.FieldWriteDoubleNamed("AspectH", Number(camera, "AspectHeight"));
    f.FieldWriteDoubleNamed("PixelRatio", camera.GetPixelAspectRatio());
    f.FieldWriteDoubleNamed("NearPlane", camera.GetNearPlane());
    f.FieldWriteDoubleNamed("FarPlane", camera.GetFarPlane());
    f.FieldWriteIntNamed("CameraLock", Integer(camera, "LockMode"));
    f.FieldWriteStringNamed("ApertureFormat", ApertureName(camera.GetApertureFormat()));
    f.FieldWriteIntNamed("ApertureMode", camera.GetApertureMode());
    // Width and height share one field as two values in this order. The "Aperture" field further
    // down is something else: it holds the field of view.
    f.FieldWriteBegin("CameraAperture");
    f.FieldWriteDouble(camera.GetApertureWidth());
    f.FieldWriteDouble(camera.GetApertureHeight());
    f.FieldWriteEnd();
    f.FieldWriteDoubleNamed("SqueezeRatio", camera.GetSqueezeRatio());
    f.FieldWriteDoubleNamed("FocalLength", Number(camera, "FocalLength"));
    f.FieldWriteDoubleNamed("Aperture", Number(camera, "FieldOfView"));
    f.FieldWriteDoubleNamed("FieldOfViewXProperty", Number(camera, "FieldOfViewX"));
    f.FieldWriteDoubleNamed("FieldOfViewYProperty", Number(camera, "FieldOfViewY"));
    f.FieldWriteDoubleNamed("OpticalCenterXProperty", Number(camera, "OpticalCenterX"));
    f.FieldWriteDoubleNamed("OpticalCenterYProperty", Number(camera, "OpticalCenterY"));
    // The field is omitted when there is no media name, whether the pointer is null or the text is
    // empty.
    if (const char* media = camera.GetBackgroundMediaName(); media && *media)
        f.FieldWriteStringNamed("Media", media);
    f.FieldWriteIntNamed("ViewFrustumPlane", Integer(camera, "ViewFrustumBackPlaneMode"));
    f.FieldWriteIntNamed("ForegroundTransparent", Integer(camera, "ShowFrontplate"));
    // The spelling "Treshold" is part of both the field name and the property key, so changing it
    // would alter the file or miss the property.
    f.FieldWriteDoubleNamed("BackgroundTreshold", Number(camera, "BackgroundAlphaTreshold"));
    f.FieldWriteIntNamed("DisplayMode", GetCameraDisplayMode(camera));
    f.FieldWriteDoubleNamed("ViewFrustumPlaneDistance", Number(camera, "BackPlaneDistance"));
    f.FieldWriteIntNamed("ViewFrustumPlaneDistanceMode", Integer(camera, "BackPlaneDistanceMode"));
    f.FieldWriteBoolNamed("ViewLookAt", Flag(camera, "ViewCameraToLookAt"));
    f.FieldWriteBoolNamed("ViewFrustum", Flag(camera, "ViewFrustumNearFarPlane"));
    // These six flags have the same name in the file as on the camera, which is why one loop can
    // handle them.
    for (const char* name : {"ShowGrid", "ShowAzimut", "ShowName", "ShowInfoOnMoving",
                             "ShowTimeCode", "DisplaySafeArea"})
        f.FieldWriteBoolNamed(name, Flag(camera, name));
    f.FieldWriteIntNamed("SafeAreaStyle", Integer(camera, "SafeAreaDisplayStyle"));
    f.FieldWriteBoolNamed("DisplaySafeAreaOnRender", Flag(camera, "DisplaySafeAreaOnRender"));
    f.FieldWriteBoolNamed("ShowAudio", Flag(camera, "ShowAudio"));
    WriteVector(f, "BackGroundColor", camera, "BackgroundColor");
    WriteVector(f, "AudioColor", camera, "AudioColor");
    f.FieldWriteIntNamed("UseFrameColor", Integer(camera, "UseFrameColor"));
    WriteVector(f, "FrameColor", camera, "FrameColor");
    Block(f, "CameraAndLens", nullptr, [&] {
        // The values in this field and the two after it have no names of their own; position alone
        // identifies them, so order and number type must be kept. Here there are two integers
        // followed by two doubles, the angle before the distance.
        f.FieldWriteBegin("DepthOfField");
        f.FieldWriteInt(Integer(camera, "UseDepthOfField"));
        f.FieldWriteInt(Integer(camera, "FocusSource"));
        f.FieldWriteDouble(Number(camera, "FocusAngle"));
        f.FieldWriteDouble(Number(camera, "FocusDistance"));
        f.FieldWriteEnd();
        f.FieldWriteBegin("Antialiasing");
        f.FieldWriteInt(Integer(camera, "UseAntialiasing"));
        f.FieldWriteInt(Integer(camera, "AntialiasingMethod"));
        f.FieldWriteDouble(Number(camera, "AntialiasingIntensity"));
        f.FieldWriteEnd();
        f.FieldWriteBegin("OverSampling");
        f.FieldWriteInt(Integer(camera, "FrameSamplingCount"));
        f.FieldWriteInt(Integer(camera, "FrameSamplingType"));
        f.FieldWriteInt(Integer(camera, "UseAccumulationBuffer"));
        f.FieldWriteEnd();
        f.FieldWriteIntNamed("UseOverSamplingTime", Integer(camera, "UseRealTimeDOFAndAA"));
    });
    return true;
}

}  // namespace QOR::Fbx
