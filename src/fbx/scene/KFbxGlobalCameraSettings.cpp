/*
 * Makes, restores, copies and destroys a scene's producer cameras, and keeps the default camera
 * name, the viewing mode and the camera switcher beside them. A table of rows drives the work:
 * creation names the nodes from it, the restore writes its values into the cameras, and the name
 * checks compare against it. Creation ends in a full restore, which also resets name and mode, so
 * code that wants to keep those saves them first. A flag per thread lets a scene start without
 * producers, and the methods therefore accept empty places.
 */
#include "fbx/scene/KFbxGlobalCameraSettings.h"

#include <cstring>

#include "fbx/core/KFbxErrorTables.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// Both the first row of the table and the default camera name use this text, so the default is a
// name that SetDefaultCamera accepts.
constexpr const char* PERSPECTIVE_NAME = "Producer Perspective";
constexpr const char* SWITCHER_NAME = "Camera Switcher";

// One row of defaults. The node name is also the key for SetDefaultCamera and CopyProducerCamera,
// and the address of a row is the preset key in RestoreProducers.
struct Producer {
    const char* mNodeName;
    int mProjection;
    double mNearPlane;
    double mFarPlane;
    double mPosition[3];
    // Top and bottom stand on the y axis, at 4000 and -4000, where y would be parallel to the line
    // to the origin; their up vector is -z instead.
    double mUpVector[3];
};
// In the order of EProducer.
constexpr Producer PRODUCERS[] = {
    {PERSPECTIVE_NAME, KFbxCamera::ePERSPECTIVE, 10.0, 4000.0, {0, 71.3, 287.5}, {0, 1, 0}},
    {"Producer Top", KFbxCamera::eORTHOGONAL, 1.0, 30000.0, {0, 4000, 0}, {0, 0, -1}},
    {"Producer Bottom", KFbxCamera::eORTHOGONAL, 1.0, 30000.0, {0, -4000, 0}, {0, 0, -1}},
    {"Producer Front", KFbxCamera::eORTHOGONAL, 1.0, 30000.0, {0, 0, 4000}, {0, 1, 0}},
    {"Producer Back", KFbxCamera::eORTHOGONAL, 1.0, 30000.0, {0, 0, -4000}, {0, 1, 0}},
    {"Producer Right", KFbxCamera::eORTHOGONAL, 1.0, 30000.0, {4000, 0, 0}, {0, 1, 0}},
    {"Producer Left", KFbxCamera::eORTHOGONAL, 1.0, 30000.0, {-4000, 0, 0}, {0, 1, 0}},
};
// The order in which CopyProducerCamera compares the names.
constexpr int COPY_ORDER[] = {
    KFbxGlobalCameraSettings::ePERSPECTIVE, KFbxGlobalCameraSettings::eTOP,
    KFbxGlobalCameraSettings::eFRONT,       KFbxGlobalCameraSettings::eBACK,
    KFbxGlobalCameraSettings::eRIGHT,       KFbxGlobalCameraSettings::eLEFT,
    KFbxGlobalCameraSettings::eBOTTOM};
constexpr double PRODUCER_FIELD_OF_VIEW = 40.0;

// Whether a WithoutProducers lives on the thread.
thread_local bool tWithoutProducers = false;

}  // namespace

// The flag's earlier value is saved before it is set, so that guards can nest: an inner one saves
// true and puts true back, and only the end of the outer one restores false.
KFbxGlobalCameraSettings::WithoutProducers::WithoutProducers() : mOuter(tWithoutProducers) {
    tWithoutProducers = true;
}

KFbxGlobalCameraSettings::WithoutProducers::~WithoutProducers() { tWithoutProducers = mOuter; }

KFbxGlobalCameraSettings::KFbxGlobalCameraSettings(KFbxScene* scene)
    : mScene(scene),
      mError(KFbxErrorTables::GlobalCameraSettings.mTexts,
             KFbxErrorTables::GlobalCameraSettings.mSize) {
    // Without cameras only the name needs a value here, as the viewing mode has its initial 0 from
    // the class.
    if (tWithoutProducers)
        mDefaultCamera = PERSPECTIVE_NAME;
    else
        CreateProducerCameras();
}

KFbxGlobalCameraSettings::~KFbxGlobalCameraSettings() {
    for (KFbxCamera*& camera : mProducers) {
        if (camera)
            if (KFbxNode* node = camera->GetNode()) node->Destroy(false, false);
        camera = nullptr;
    }
    if (mCameraSwitcher)
        if (KFbxNode* node = mCameraSwitcher->GetNode()) node->Destroy(false, false);
    mCameraSwitcher = nullptr;
}

void KFbxGlobalCameraSettings::MakeProducerCameras() {
    // A single camera present counts as made, so a repeated call leaves the existing cameras and
    // their edits alone.
    for (const KFbxCamera* camera : mProducers)
        if (camera) return;
    // CreateProducerCameras ends by restoring the defaults, so both values are saved by copy and
    // put back. Otherwise a scene set to "Producer Top" and mode 2 would come out with "Producer
    // Perspective" and mode 0.
    const KString name = mDefaultCamera;
    const int mode = mDefaultViewingMode;
    CreateProducerCameras();
    mDefaultCamera = name;
    mDefaultViewingMode = mode;
}

void KFbxGlobalCameraSettings::ReleaseProducerCameras() {
    KFbxSdkManager* manager = mScene ? mScene->GetSdkManager() : nullptr;
    for (KFbxCamera*& camera : mProducers) {
        if (!camera) continue;
        // The node takes its attribute with it, which no other object holds.
        if (KFbxNode* node = camera->GetNode()) node->Destroy(false, false);
        // Destroying the node may already have ended the camera, so the manager is asked before
        // the pointer is used. This also covers a camera that has no node, which
        // CreateProducerCameras leaves when the node cannot be made.
        if (manager && manager->IsObjectRegistered(camera)) camera->Destroy();
        camera = nullptr;
    }
}

KFbxGlobalCameraSettings& KFbxGlobalCameraSettings::operator=(
    const KFbxGlobalCameraSettings& other) {
    if (&other == this) return *this;
    mDefaultCamera = other.mDefaultCamera;
    mDefaultViewingMode = other.mDefaultViewingMode;
    // Values are copied between cameras of the same place, and each side keeps its own objects. A
    // place that is empty on either side is passed over; no camera is made for it.
    for (int i = 0; i < ePRODUCER_COUNT; ++i)
        if (mProducers[i] && other.mProducers[i]) mProducers[i]->Copy(*other.mProducers[i]);
    return *this;
}

void KFbxGlobalCameraSettings::CreateProducerCameras() {
    KFbxSdkManager* manager = mScene ? mScene->GetSdkManager() : nullptr;
    // Without a scene or manager the loop does not run and the places stay null; the restore after
    // it still sets name and mode.
    for (int i = 0; i < ePRODUCER_COUNT && manager; ++i) {
        mProducers[i] = KFbxCamera::Create(manager, "");
        KFbxNode* node = KFbxNode::Create(manager, PRODUCERS[i].mNodeName);
        if (!node) continue;
        node->SetNodeAttribute(mProducers[i]);
        node->SetVisibility(false);
    }
    RestoreDefaultSettings();
}

KFbxCamera* KFbxGlobalCameraSettings::GetCameraProducer(int producer) const {
    // An index outside the range answers null and records no error, the same answer as for a place
    // without a camera.
    return (producer >= 0 && producer < ePRODUCER_COUNT) ? mProducers[producer] : nullptr;
}

bool KFbxGlobalCameraSettings::SetDefaultCamera(const char* name) {
    if (!name) {
        mError.SetCode(eNULL_PARAMETER);
        return false;
    }
    // The fixed names are tested against the table and not against live cameras, so "Producer Top"
    // is accepted even while the settings have no producers.
    bool known = std::strcmp(name, SWITCHER_NAME) == 0;
    for (const Producer& producer : PRODUCERS)
        known = known || std::strcmp(name, producer.mNodeName) == 0;
    // The scene is searched only when no fixed name matched.
    if (!known && !(mScene && mScene->RootProperty.FindSrcObject(KFbxNode::ClassId, name))) {
        mError.SetCode(eUNKNOWN_CAMERA_NAME);
        return false;
    }
    mDefaultCamera = name;
    return true;
}

void KFbxGlobalCameraSettings::SetCameraSwitcher(KFbxCameraSwitcher* switcher) {
    // Setting the same switcher again must not destroy its node, hence the comparison. Passing
    // null destroys the old switcher's node and leaves none held.
    if (mCameraSwitcher && mCameraSwitcher != switcher)
        if (KFbxNode* node = mCameraSwitcher->GetNode()) node->Destroy(false, false);
    mCameraSwitcher = switcher;
}

bool KFbxGlobalCameraSettings::CopyProducerCamera(const KString& name, const KFbxCamera* camera) {
    if (name.IsEmpty() || !camera) return false;
    for (int producer : COPY_ORDER) {
        if (name != PRODUCERS[producer].mNodeName) continue;
        // The name is right but the camera was not made or has been released, so nothing is
        // copied.
        if (!mProducers[producer]) return false;
        mProducers[producer]->Copy(*camera);
        return true;
    }
    return false;
}

namespace {

// A camera reset and made the producer; the node of a producer other than the perspective one
// stands at the camera's position, written between the camera's position and up vector.
void WriteProducer(KFbxCamera& camera, const Producer& producer, KFbxNode* node) {
    // The reset comes first so that the producer's values are written on top of it.
    camera.Reset();
    camera.FieldOfView.Set(&PRODUCER_FIELD_OF_VIEW, eFbxNumber);
    // The focal length is computed from the same angle that was just set, to keep the two
    // properties in agreement.
    const double focalLength = camera.ComputeFocalLength(PRODUCER_FIELD_OF_VIEW);
    camera.FocalLength.Set(&focalLength, eFbxNumber);
    const int32_t projection = producer.mProjection;
    camera.ProjectionType.Set(&projection, eFbxEnum);
    camera.SetNearPlane(producer.mNearPlane);
    camera.SetFarPlane(producer.mFarPlane);
    camera.Position.Set(producer.mPosition, eFbxVector);
    if (node) node->LclTranslation.Set(producer.mPosition, eFbxVector);
    camera.UpVector.Set(producer.mUpVector, eFbxVector);
}

}  // namespace

void KFbxGlobalCameraSettings::RestoreDefaultSettings() {
    mDefaultCamera = PERSPECTIVE_NAME;
    mDefaultViewingMode = 0;
    RestoreProducers();
}

void KFbxGlobalCameraSettings::RestoreProducers() {
    for (int i = 0; i < ePRODUCER_COUNT; ++i) {
        KFbxCamera* camera = mProducers[i];
        if (!camera) continue;
        const Producer& producer = PRODUCERS[i];
        // The perspective producer passes a null node, which leaves its translation alone: its
        // camera goes to (0, 71.3, 287.5) but its node is not moved. The top producer has both
        // camera and node at (0, 4000, 0).
        KFbxNode* node = i != ePERSPECTIVE ? camera->GetNode() : nullptr;
        // Every scene makes its producers from the same defaults: a camera of the class itself
        // takes what the last producer of its place ended with, and its node is written alone.
        // A handler of the node could see the camera between the writes: none is there.
        const bool preset =
            camera->GetClassId() == KFbxCamera::ClassId && !(node && node->HasHandlerRecord());
        // The row's address is the key, so each place has its own preset. The preset covers the
        // camera alone, which is why the node's translation is written separately when ApplyPreset
        // answers true.
        if (!preset)
            WriteProducer(*camera, producer, node);
        else if (camera->ApplyPreset(&producer, [&] { WriteProducer(*camera, producer, node); }) &&
                 node)
            node->LclTranslation.Set(producer.mPosition, eFbxVector);
    }
}

}  // namespace QOR::Fbx
