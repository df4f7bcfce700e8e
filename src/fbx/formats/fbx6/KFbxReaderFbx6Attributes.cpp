// The node attributes of FBX 6 files: what a model or a "NodeAttribute" object is (null,
// marker, skeleton, mesh, NURBS, patch, light, camera, camera switcher ...) with the fields
// that its block holds besides the property block.
#include <string>

#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/formats/fbx6/KFbxReaderFbx6.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraStereo.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxSkeleton.h"

namespace QOR::Fbx {

namespace {

// Creates a node attribute for a sub-type and fills it from the block the file is positioned in.
// ReadNodeAttribute is the entry point: it picks the reader by the class of the created object,
// not by the sub-type text, and then enters the attribute in mObjectMap under its full name. The
// readers share the one cursor in mFile, so a field or block that was opened has to be closed
// before its neighbours can be looked up. A missing field often leaves a property at its current
// value, though some camera fields have fixed defaults.
void SetDouble(KFbxProperty property, double value) {
    if (property.IsValid()) property.Set(&value, eFbxNumber);
}

// Three doubles of a named field into a vector property; false without the field.
bool ReadDouble3Into(KFbx& file, const char* name, KFbxProperty property) {
    // The result tells whether the field was present, not whether the property accepted the
    // values. ReadCamera uses it to decide on a default colour.
    if (!file.FieldReadBegin(name)) return false;
    double values[3];
    file.FieldReadDoubles(values, 3);
    if (property.IsValid()) property.Set(values, eFbxVector);
    file.FieldReadEnd();
    return true;
}

// The "Size" (and "Color") of a "Properties" block; false without one.
bool ReadSizeAndColor(KFbx& file, KFbxProperty size, KFbxSkeleton* coloured) {
    if (!file.FieldReadBegin("Properties")) return false;
    if (file.FieldReadBlockBegin()) {
        if (file.FieldReadBegin("Size")) {
            SetDouble(size, file.FieldReadDouble());
            file.FieldReadEnd();
        }
        // Callers that pass nullptr, such as those for nulls and root bones, leave a "Color" field
        // unread. Three components are read, so alpha is fixed at 1.0.
        if (coloured && file.FieldReadBegin("Color")) {
            double rgb[3];
            file.FieldReadDoubles(rgb, 3);
            coloured->SetLimbNodeColor(KFbxColor(rgb[0], rgb[1], rgb[2], 1.0));
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    // Also true when the block has no "Size" at all, so a caller's fallback for a missing
    // "Properties" field does not run in that case.
    return true;
}

}  // namespace

// Returns nullptr when CreateAttribute makes nothing, and then no field is read and no name is
// registered. The results of the individual readers are not looked at: an attribute that was
// created is returned however much of its block was found.
KFbxNodeAttribute* KFbxReaderFbx6::ReadNodeAttribute(const std::string& subType,
                                                     const std::string& name,
                                                     const std::string& fullName,
                                                     KFbxObject* referenced) {
    KFbxNodeAttribute* attribute = CreateAttribute(subType, name, referenced);
    if (!attribute) return nullptr;
    KFbx& file = *mFile;
    if (KFbxNull* null = KFbxCast<KFbxNull>(attribute)) {
        ReadPropertiesBlock(*null);
    } else if (KFbxMarker* marker = KFbxCast<KFbxMarker>(attribute)) {
        ReadMarker(*marker);
    } else if (KFbxSkeleton* skeleton = KFbxCast<KFbxSkeleton>(attribute)) {
        ReadSkeleton(*skeleton);
    } else if (KFbxMesh* mesh = KFbxCast<KFbxMesh>(attribute)) {
        ReadMesh(*mesh);
    } else if (KFbxNurb* nurb = KFbxCast<KFbxNurb>(attribute)) {
        ReadNurb(*nurb);
    } else if (KFbxPatch* patch = KFbxCast<KFbxPatch>(attribute)) {
        ReadPatch(*patch);
    } else if (KFbxLight* light = KFbxCast<KFbxLight>(attribute)) {
        KFbxReaderFbx::ReadLight(file, *light);
    } else if (KFbxCameraStereo* stereo = KFbxCast<KFbxCameraStereo>(attribute)) {
        // Has to be tested before KFbxCamera. A stereo camera is also a camera, so with the order
        // reversed the cast to KFbxCamera would succeed first and ReadCamera would handle it.
        ReadCameraStereo(*stereo);
    } else if (KFbxCamera* camera = KFbxCast<KFbxCamera>(attribute)) {
        ReadCamera(*camera);
    } else if (KFbxCameraSwitcher* switcher = KFbxCast<KFbxCameraSwitcher>(attribute)) {
        KFbxReaderFbx::ReadCameraIndex(file, *switcher);
    }
    // An attribute without a full name stays out of the map. emplace keeps an existing entry, so
    // with duplicate names the first object read is the one found later.
    if (!fullName.empty()) mObjectMap.emplace(fullName, attribute);
    return attribute;
}

bool KFbxReaderFbx6::ReadPropertiesBlock(KFbxNull& null) {
    ReadSizeAndColor(*mFile, null.Size, nullptr);
    return true;
}

// The skeleton type, which must be set before this call, decides which fields are looked for. A
// type without a case here reads nothing and still counts as success.
bool KFbxReaderFbx6::ReadSkeleton(KFbxSkeleton& skeleton) {
    KFbx& file = *mFile;
    switch (skeleton.GetSkeletonType()) {
        case KFbxSkeleton::eROOT:
            ReadSizeAndColor(file, skeleton.Size, nullptr);
            break;
        case KFbxSkeleton::eLIMB:
            if (file.FieldReadBegin("LimbLength")) {
                SetDouble(skeleton.LimbLength, file.FieldReadDouble());
                file.FieldReadEnd();
            }
            ReadSizeAndColor(file, skeleton.Size, &skeleton);
            break;
        case KFbxSkeleton::eLIMB_NODE:
            // The order of the two conditions matters: the bare "Size" field is tried only when
            // there is no "Properties" field. That bare value is scaled by 100, so 0.5 in the file
            // becomes a size of 50, while a size inside "Properties" is taken unscaled.
            if (!ReadSizeAndColor(file, skeleton.Size, &skeleton) && file.FieldReadBegin("Size")) {
                SetDouble(skeleton.Size, file.FieldReadDouble() * 100.0);
                file.FieldReadEnd();
            }
            break;
        default:
            break;
    }
    return true;
}

// Takes the look, size, pivot and label from a "Properties" block, or just the colour from nested
// channels when that block is absent. Either way the colour is collected in a local array and set
// once at the end.
bool KFbxReaderFbx6::ReadMarker(KFbxMarker& marker) {
    KFbx& file = *mFile;
    double color[3] = {0, 0, 0};
    // Starting from the marker's present colour means that a component the file does not give
    // keeps its value when the array is written back.
    marker.Color.Get(color, eFbxVector);
    if (file.FieldReadBegin("Properties")) {
        if (file.FieldReadBlockBegin()) {
            const int look = file.FieldReadIntNamed("Look", marker.Look.GetIntValue());
            marker.Look.Set(&look, eFbxEnum);
            SetDouble(marker.Size, file.FieldReadDoubleNamed("Size", marker.Size.GetDoubleValue()));
            file.FieldRead3DoublesNamed("Color", color, color);
            ReadDouble3Into(file, "IKPivot", marker.IKPivot);
            const bool show =
                file.FieldReadIntNamed("ShowLabel", marker.ShowLabel.GetBoolValue() ? 1 : 0) != 0;
            marker.ShowLabel.Set(&show, eFbxBool);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    } else {
        // Older files keep the colour as the default of an animation channel.
        bool found = false;
        // The search goes from one "Channel" field to the next until the one named "Color" with a
        // block is found. Its inner "Channel" fields X, Y and Z each hold one component as
        // "Default", so a Y channel with 0.5 sets color[1] to 0.5.
        while (!found && file.FieldReadBegin("Channel")) {
            const std::string channel = KFbxObject::StripPrefix(file.FieldReadString()).GetBuffer();
            if (channel == "Color" && file.FieldReadBlockBegin()) {
                found = true;
                const char* const AXES[] = {"X", "Y", "Z"};
                while (file.FieldReadBegin("Channel")) {
                    const std::string axis = file.FieldReadString();
                    for (int i = 0; i < 3; ++i) {
                        if (axis != AXES[i] || !file.FieldReadBlockBegin()) continue;
                        color[i] = file.FieldReadDoubleNamed("Default", color[i]);
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        // The channel loop has moved the reading position, so it is reset before the fields below
        // are looked up by name.
        file.FieldReadResetPosition();
    }
    marker.Color.Set(color, eFbxVector);
    // These two fields stand beside the "Properties" block, not in it, so they are read after it
    // is closed. Without them the reach values become 0.
    if (marker.GetType() == KFbxMarker::eIK_EFFECTOR) {
        marker.SetIKReachTranslation(file.FieldReadDoubleNamed("IKReachTranslation", 0));
        marker.SetIKReachRotation(file.FieldReadDoubleNamed("IKReachRotation", 0));
    }
    return true;
}

// Reads the fields that lie outside the camera's property block. The version is read but its value
// is not used.
bool KFbxReaderFbx6::ReadCamera(KFbxCamera& camera) {
    KFbx& file = *mFile;
    file.FieldReadIntNamed("Version", 0);
    ReadDouble3Into(file, "Position", camera.Position);
    ReadDouble3Into(file, "Up", camera.UpVector);
    ReadDouble3Into(file, "LookAt", camera.InterestPosition);
    const KFbxProperty* vectors[3] = {&camera.Position, &camera.UpVector, &camera.InterestPosition};
    for (int v = 0; v < 3; ++v) {
        const KFbxDouble3 value = vectors[v]->GetDouble3();
        // Keeps the three vectors in the reader as they stand after reading, row 0 the position,
        // row 1 the up vector, row 2 the interest. They are fetched from the properties, not the
        // file, so a missing field still yields the camera's own value.
        for (int i = 0; i < 3; ++i) mLastCameraVectors[v][i] = value.mData[i];
    }
    const bool info = file.FieldReadIntNamed("ShowInfoOnMoving", 1) != 0;
    camera.ShowInfoOnMoving.Set(&info, eFbxBool);
    const bool audio = file.FieldReadIntNamed("ShowAudio", 0) != 0;
    camera.ShowAudio.Set(&audio, eFbxBool);
    // A file without the field gives green here, replacing whatever the property held before.
    if (!ReadDouble3Into(file, "AudioColor", camera.AudioColor)) {
        const double green[3] = {0, 1, 0};
        camera.AudioColor.Set(green, eFbxVector);
    }
    SetDouble(camera.FindProperty("OrthoZoom"), file.FieldReadDoubleNamed("CameraOrthoZoom", 1.0));
    return true;
}

// Nothing is stored in the camera; only the version field is read, and its value is dropped.
bool KFbxReaderFbx6::ReadCameraStereo(KFbxCameraStereo&) {
    mFile->FieldReadIntNamed("Version", 0);
    return true;
}

}  // namespace QOR::Fbx
