#include "fbx/formats/3ds/KFbxReader3DS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveFilterKeyReducer.h"
#include "fbx/animation/KFCurveFilterUnroll.h"
#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveNode.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxColor.h"
#include "fbx/core/KFbxConnectedObjects.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxVector2.h"
#include "fbx/core/KFbxVector4.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"
#include "fbx/core/KTimeSpan.h"
#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/FirstOfKey3ds.h"
#include "fbx/formats/KFbxTextureFileCopy.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbxMaterialConverter.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"

namespace QOR::Fbx {

namespace {

constexpr const char* OPTION_GROUP = "Import|AdvOptGrp|FileFormat|Max_3ds";
constexpr double PI = 3.14159265358979323846;
// The motion name of a keyframer node that stands for no object: a dummy.
constexpr const char* DUMMY_NAME = "$$$DUMMY";

void SetVector(KFbxProperty& property, double x, double y, double z) {
    KFbxDouble3 value;
    value.mData[0] = x;
    value.mData[1] = y;
    value.mData[2] = z;
    property.Set(&value, eFbxVector);
}

void SetNumber(KFbxProperty& property, double number) { property.Set(&number, eFbxNumber); }

void SetColour(KFbxProperty property, const Point3ds& colour) {
    SetVector(property, colour[0], colour[1], colour[2]);
}

// Euler angles in degrees (X, then Y, then Z) of a unit quaternion (x, y, z, w).
KFbxVector4 EulerOf(double x, double y, double z, double w) {
    const double m00 = 1 - 2 * (y * y + z * z), m10 = 2 * (x * y + w * z);
    const double m20 = 2 * (x * z - w * y), m21 = 2 * (y * z + w * x);
    const double m22 = 1 - 2 * (x * x + y * y);
    const double toDegrees = 180.0 / PI;
    return KFbxVector4(std::atan2(m21, m22) * toDegrees,
                       std::asin(std::clamp(-m20, -1.0, 1.0)) * toDegrees,
                       std::atan2(m10, m00) * toDegrees);
}

// The inverse of the mesh's local frame, or the identity for a singular frame.
std::array<double, 12> InverseFrame(const Matrix3ds& a) {
    const double det = double(a[0]) * (double(a[4]) * a[8] - double(a[5]) * a[7]) -
                       double(a[1]) * (double(a[3]) * a[8] - double(a[5]) * a[6]) +
                       double(a[2]) * (double(a[3]) * a[7] - double(a[4]) * a[6]);
    if (std::fabs(det) < double(1e-6f)) return {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Rows r0 r1 r2 and translation t, points as row vectors: p' = p R + t.
    std::array<double, 12> inv{};
    inv[0] = (double(a[4]) * a[8] - double(a[5]) * a[7]) / det;
    inv[1] = (double(a[2]) * a[7] - double(a[1]) * a[8]) / det;
    inv[2] = (double(a[1]) * a[5] - double(a[2]) * a[4]) / det;
    inv[3] = (double(a[5]) * a[6] - double(a[3]) * a[8]) / det;
    inv[4] = (double(a[0]) * a[8] - double(a[2]) * a[6]) / det;
    inv[5] = (double(a[2]) * a[3] - double(a[0]) * a[5]) / det;
    inv[6] = (double(a[3]) * a[7] - double(a[4]) * a[6]) / det;
    inv[7] = (double(a[1]) * a[6] - double(a[0]) * a[7]) / det;
    inv[8] = (double(a[0]) * a[4] - double(a[1]) * a[3]) / det;
    for (int j = 0; j < 3; ++j)
        inv[size_t(9 + j)] =
            -(a[9] * inv[size_t(j)] + a[10] * inv[size_t(3 + j)] + a[11] * inv[size_t(6 + j)]);
    return inv;
}

}  // namespace

KFbxReader3DS::KFbxReader3DS(KFbxSdkManager* manager, int id) : KFbxReader(manager, id) {}

KFbxReader3DS::~KFbxReader3DS() { FileClose(); }

bool KFbxReader3DS::FileOpen(const char* fileName) {
    mFileName = fileName ? fileName : "";
    mFile = OpenFile3ds(fileName, "rb");
    if (!mFile) {
        CloseAllFiles3ds();
        mError.SetCode(eFileNotOpened);
        return false;
    }
    return true;
}

bool KFbxReader3DS::FileClose() {
    if (mFile) CloseFile3ds(mFile);
    mFile = nullptr;
    return true;
}

void KFbxReader3DS::Warn(const std::string& line) { mMessage += (line + "\n").c_str(); }

void KFbxReader3DS::ReadOptions() {
    // The group is found once: a whole path per option walked the settings tree from the
    // top for each of them.
    const KFbxProperty group =
        mIOSettings ? mIOSettings->GetProperty(OPTION_GROUP) : KFbxProperty();
    const auto option = [&group](const char* name) {
        uint8_t value = 0;
        const KFbxProperty found =
            group.IsValid() ? group.FindHierarchical(name, true) : KFbxProperty();
        return found.IsValid() && found.Get(&value, eFbxBool) ? value != 0 : true;
    };
    mTexture = option("Texture");
    mMaterial = option("Material");
    mAnimation = option("Animation");
    mMesh = option("Mesh");
    mLight = option("Light");
    mCamera = option("Camera");
    mFilter = option("Filter");
    mAmbientLight = option("AmbientLight");
    mSmoothingGroups = option("Smoothgroup");
    mReferenceNodeOption = option("ReferenceNode");
    mRescaling = option("Rescaling");
    mScale = mRescaling ? 2.54 : 1.0;
}

bool KFbxReader3DS::FetchRecords() {
    const auto failed = [] { return ErrorPending3ds(); };
    InitDatabase3ds(&mDatabase);
    ReadDatabase3ds(mFile, mDatabase);
    if (failed() || GetDatabaseKind3ds(mDatabase) == UNKNOWN_DB3DS) {
        if (!failed()) PushError3ds(ERR_WRONG_DATABASE);
        return false;
    }
    GetMeshSettings3ds(mDatabase, mSettings);
    if (mSettings.master_scale > 0) mScale *= mSettings.master_scale;
    // The objects of each kind from one walk, each read from its chunk.
    ObjectKinds3ds kinds;
    ListObjectsByKind3ds(mDatabase, kinds);
    mMeshes.clear();
    mMeshes.resize(kinds.meshes.size());
    for (size_t i = 0; i < mMeshes.size() && !failed(); ++i)
        ReadMesh3ds(kinds.meshes[i], mMeshes[i].record);
    if (mLight) {
        mOmnilights.clear();
        mOmnilights.resize(kinds.omnilights.size());
        for (size_t i = 0; i < mOmnilights.size() && !failed(); ++i)
            ReadLight3ds(kinds.omnilights[i], mOmnilights[i].record);
        mSpotlights.clear();
        mSpotlights.resize(kinds.spotlights.size());
        for (size_t i = 0; i < mSpotlights.size() && !failed(); ++i)
            ReadLight3ds(kinds.spotlights[i], mSpotlights[i].record);
    }
    if (mCamera) {
        mCameras.clear();
        mCameras.resize(kinds.cameras.size());
        for (size_t i = 0; i < mCameras.size() && !failed(); ++i)
            ReadCamera3ds(kinds.cameras[i], mCameras[i].record);
    }
    mMaterials.clear();
    mMaterials.resize(GetMaterialCount3ds(mDatabase));
    for (size_t i = 0; i < mMaterials.size() && !failed(); ++i)
        GetMaterialByIndex3ds(mDatabase, i, mMaterials[i]);
    // The object nodes, of which a scene may have thousands, from one walk as well.
    std::vector<ChunkNode*> objectNodes;
    ListNodesOfKind3ds(mDatabase, OBJECT_NODE_TAG, objectNodes);
    mObjectMotions.clear();
    mObjectMotions.resize(objectNodes.size());
    for (size_t i = 0; i < mObjectMotions.size() && !failed(); ++i)
        ReadObjectMotion3ds(objectNodes[i], mObjectMotions[i]);
    if (mObjectMotions.empty())
        for (const MeshEntry& mesh : mMeshes) {
            mObjectMotions.emplace_back();
            mObjectMotions.back().name = mesh.record.name;
        }
    if (mLight) {
        mOmniMotions.clear();
        mOmniMotions.resize(GetOmnilightNodeCount3ds(mDatabase));
        for (size_t i = 0; i < mOmniMotions.size() && !failed(); ++i)
            GetOmnilightMotionByIndex3ds(mDatabase, i, mOmniMotions[i]);
        if (mOmniMotions.empty())
            for (const LightEntry& light : mOmnilights) {
                mOmniMotions.emplace_back();
                mOmniMotions.back().name = light.record.name;
            }
        mSpotMotions.clear();
        mSpotMotions.resize(GetSpotlightNodeCount3ds(mDatabase));
        for (size_t i = 0; i < mSpotMotions.size() && !failed(); ++i)
            GetSpotlightMotionByIndex3ds(mDatabase, i, mSpotMotions[i]);
        if (mSpotMotions.empty())
            for (const LightEntry& light : mSpotlights) {
                mSpotMotions.emplace_back();
                mSpotMotions.back().name = light.record.name;
            }
    }
    if (mCamera) {
        mCameraMotions.clear();
        mCameraMotions.resize(GetCameraNodeCount3ds(mDatabase));
        for (size_t i = 0; i < mCameraMotions.size() && !failed(); ++i)
            GetCameraMotionByIndex3ds(mDatabase, i, mCameraMotions[i]);
        if (mCameraMotions.empty())
            for (const CameraEntry& camera : mCameras) {
                mCameraMotions.emplace_back();
                mCameraMotions.back().name = camera.record.name;
            }
    }
    const bool fetched = !failed();
    GetBackground3ds(mDatabase, mBackground);
    return fetched;
}

void KFbxReader3DS::ReleaseDatabase() {
    ReleaseDatabase3ds(&mDatabase);
    CloseAllFiles3ds();
    mFile = nullptr;
}

bool KFbxReader3DS::Read(KFbxDocument* document) {
    mScene = SceneToRead(document);
    if (!mScene) return false;
    ReadOptions();
    mMeshes.clear();
    mNodes.clear();
    mSurfaceMaterials.clear();
    mMaterialTextures.clear();
    mReferenceNode = nullptr;
    if (!mFile) mFile = OpenFile3ds(mFileName.c_str(), "rb");
    if (!mFile || !FetchRecords()) {
        Warn(std::string("Cannot read ") + mFileName + ": " + ErrorText3ds(FirstError3ds()));
        mError.SetCodeAndMessage(eFileCorrupted, ErrorText3ds(FirstError3ds()));
        ReleaseDatabase();
        ReleaseRecords();
        return false;
    }
    // The records hold all that the scene is made of: the chunks they were read from go before
    // the scene grows.
    ReleaseDatabase();
    const bool built = BuildScene(mScene);
    ReleaseRecords();
    if (built) {
        KFbxMaterialConverter converter(mManager);
        // The materials made here are plain (made by Create, values through the checked Set,
        // connected to their nodes alone): one that its textures need on no other node moves
        // into the scene rather than leave a copy behind.
        converter.SetMovePlainMaterials(true);
        converter.ConnectTexturesToMaterials(mScene);
    }
    return built;
}

void KFbxReader3DS::ReleaseRecords() {
    // The scene holds what was read: the records go with their memory while the reader waits
    // for its importer to let it go.
    const auto release = [](auto& held) { std::decay_t<decltype(held)>().swap(held); };
    release(mMeshes);
    release(mObjectMotions);
    release(mOmnilights);
    release(mSpotlights);
    release(mOmniMotions);
    release(mSpotMotions);
    release(mCameras);
    release(mCameraMotions);
    release(mMaterials);
    release(mTexturePairs);
    release(mSurfaceMaterials);
    release(mMaterialTextures);
    release(mNodes);
    mReadNodes = FirstOfKey3ds<std::string_view, KFbxNode>();
    mMeshWork = MeshWork();
}

bool KFbxReader3DS::BuildScene(KFbxScene* scene) {
    const Point3ds ambient = mAmbientLight ? mSettings.ambient_light : Point3ds{0, 0, 0};
    if (KFbxGlobalSettings* settings = scene->GetGlobalSettings())
        settings->SetAmbientColor(KFbxColor(ambient[0], ambient[1], ambient[2]));
    // The solid background colour of the file on every producer camera.
    if (KFbxGlobalCameraSettings* cameras = scene->GetGlobalCameraSettings())
        for (int producer = 0; producer < KFbxGlobalCameraSettings::ePRODUCER_COUNT; ++producer)
            if (KFbxCamera* camera = cameras->GetCameraProducer(producer))
                SetColour(camera->BackgroundColor, mBackground.solid);
    if (mMaterial && !ReadMaterials()) return false;
    if (!CreateNodeAttributes() || !CreateNodes()) return false;
    if (mReferenceNodeOption) {
        mReferenceNode = KFbxNode::Create(mManager, "Fbx_Root");
        if (mReferenceNode) {
            scene->GetRootNode()->AddChild(mReferenceNode);
            SetVector(mReferenceNode->LclScaling, mScale, mScale, mScale);
        }
    }
    ConnectNodes(scene);
    Animate(scene);
    return true;
}

namespace {

// Ticks of one keyframer frame, at 30 frames per second.
constexpr int64_t TICKS_PER_FRAME = 1539538600;
enum TrackKind {
    POSITION_TRACK,
    ROTATION_TRACK,
    SCALE_TRACK,
    COLOR_TRACK,
    SINGLE_TRACK
};

size_t StrideOf(int kind) { return kind == ROTATION_TRACK ? 4 : kind == SINGLE_TRACK ? 1 : 3; }

struct Rotation {
    double x = 0, y = 0, z = 0, w = 1;
};

// The turn of a rotation key (angle in radians, axis in file axes) in the scene's axes.
Rotation KeyTurn(const float* v) {
    double ax = v[1], ay = v[3], az = -v[2];
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    if (length > 0) {
        ax /= length;
        ay /= length;
        az /= length;
    }
    const double h = -double(v[0]) / 2, s = std::sin(h);
    return {ax * s, ay * s, az * s, std::cos(h)};
}

// q times r, normalised.
Rotation Turned(const Rotation& q, const Rotation& r) {
    Rotation n{q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y,
               q.w * r.y - q.x * r.z + q.y * r.w + q.z * r.x,
               q.w * r.z + q.x * r.y - q.y * r.x + q.z * r.w,
               q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z};
    const double norm = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w);
    if (norm > 0) n = {n.x / norm, n.y / norm, n.z / norm, n.w / norm};
    return n;
}

// The value of a track in the scene's axes; rotations turn the running rotation.
void ConvertValue(int kind, const float* v, double factor, Rotation& running, double out[3]) {
    switch (kind) {
        case POSITION_TRACK:
            out[0] = v[0] * factor;
            out[1] = v[2] * factor;
            out[2] = -v[1] * factor;
            break;
        case SCALE_TRACK:
            out[0] = v[0];
            out[1] = v[2];
            out[2] = v[1];
            break;
        case ROTATION_TRACK: {
            running = Turned(KeyTurn(v), running);
            const KFbxVector4 euler = EulerOf(running.x, running.y, running.z, running.w);
            out[0] = euler[0];
            out[1] = euler[1];
            out[2] = euler[2];
            break;
        }
        case COLOR_TRACK:
            out[0] = v[0];
            out[1] = v[1];
            out[2] = v[2];
            break;
        default:
            out[0] = out[1] = out[2] = v[0];
            break;
    }
}

// The curves of a curve node just made for the property: one per named channel (the first
// channel when there is one curve), as the node's CreateCurve makes them, with one walk over
// the channels for all. The scene is the node's (that of the layer the node went into). False
// when a channel is missing.
bool CreateChannelCurves(KFbxAnimCurveNode& node, KFbxScene* scene, const char* propertyName,
                         const char* const* names, int count, KFbxAnimCurve** curves) {
    if (node.FindSubNode(propertyName) != &node) {
        for (int c = 0; c < count; ++c) {
            const int channel = node.GetChannelIndex(count == 1 ? nullptr : names[c]);
            if (channel < 0 || !(curves[c] = node.CreateCurve(propertyName, channel))) return false;
        }
        return true;
    }
    // Each curve's channel (three curves at most) is the first of the node's first four with
    // the curve's name (the first channel for a single curve), found in one walk that reads
    // each name once and ends once every curve has its channel.
    KFbxProperty found[3];
    int missing = count;
    KFbxProperty child = node.GetChannelsProperty().GetChild();
    for (int i = 0; i < 4 && missing > 0 && child.IsValid(); ++i) {
        const char* name = count == 1 ? nullptr : child.GetNameRaw();
        for (int c = 0; c < count; ++c)
            if (!found[c].IsValid() && (count == 1 || (name && std::strcmp(name, names[c]) == 0))) {
                found[c] = child;
                --missing;
            }
        if (missing > 0) child = child.GetSibling();
    }
    for (int c = 0; c < count; ++c)
        if (!found[c].IsValid() ||
            !(curves[c] = node.CreateChannelCurve(found[c], found[c], scene)))
            return false;
    return true;
}

// Whether the channels a curve node was made with are those a track's curves go to, in
// order: its one channel for a track of one curve; X, Y and Z, the first three channels of a
// node made for a three- or four-component vector, for a track of three.
bool MadeChannelsServe(const KFbxProperty* made, int madeCount, int curves) {
    if (curves == 1 ? madeCount < 1 : madeCount != 3 && madeCount != 4) return false;
    for (int c = 0; c < curves; ++c)
        if (!made[c].IsValid()) return false;
    return true;
}

// The filter on the function curves of a track's curves (three at most), each with the curve's
// extrapolation settings pushed into it first.
void ApplyFilter(KFCurveFilter& filter, KFbxAnimCurve** curves, int count) {
    KFCurve* functions[3];
    int held = 0;
    for (int c = 0; c < count && held < 3; ++c)
        if (KFCurve* function = curves[c]->GetKFCurve()) functions[held++] = function;
    if (held > 0) filter.Apply(functions, held);
}

}  // namespace

bool KFbxReader3DS::ReadTrack(KFbxProperty& property, const TrackData3ds* track, int kind,
                              const std::vector<float>& fallback) {
    const size_t stride = StrideOf(kind);
    const int channels = kind == SINGLE_TRACK ? 1 : 3;
    const double factor = kind == POSITION_TRACK && !mReferenceNodeOption ? mScale : 1.0;
    const bool keyed =
        track && !track->keys.empty() && track->values.size() >= track->keys.size() * stride;
    if (!keyed || !mAnimation || !mLayer) {
        // The first value, else the record's, else the track's default.
        static constexpr float DEFAULTS[][4] = {
            {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}};
        const float* v = track && track->values.size() >= stride ? track->values.data()
                         : fallback.size() >= stride             ? fallback.data()
                                                                 : DEFAULTS[kind];
        double out[3];
        Rotation running;
        ConvertValue(kind, v, factor, running, out);
        if (channels == 1)
            SetNumber(property, out[0]);
        else
            SetVector(property, out[0], out[1], out[2]);
        return true;
    }
    KFbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
    const char* const names[] = {"X", "Y", "Z"};
    // A property without curves in the layer gets its curve node and curves made directly,
    // as the search by channel would make them.
    KFbxAnimCurveNode* node = nullptr;
    // A root property is named after its object; any other's name is read where its
    // definition keeps it, without a copy.
    KString rootName;
    if (property.GetId() == 0) rootName = property.GetName();
    const char* nodeName = property.GetId() == 0 ? rootName.GetBuffer() : property.GetNameRaw();
    // The layer is the plain one Animate made: the channels of a node it makes are those the
    // node was made with, handed back rather than searched for by name.
    KFbxProperty made[KFbxAnimCurveNode::MAX_CHANNELS];
    double madeValues[KFbxAnimCurveNode::MAX_CHANNELS];
    int madeCount = 0;
    if (nodeName && nodeName[0] &&
        KFbxCountConnectedObjects(property, KFbxAnimCurveNode::ClassId, true) == 0 &&
        !(node = mLayer->CreateCurveNodeWithChannels(property, made, &madeCount, madeValues)))
        return true;
    if (node && MadeChannelsServe(made, madeCount, channels)) {
        // The first channel for one curve, else X, Y and Z: the first three of a vector's,
        // whose numbers the node handed back.
        for (int c = 0; c < channels; ++c)
            if (!(curves[c] = madeCount > 1 ? node->CreateChannelCurveWithDefault(
                                                  made[c], madeValues[c], mScene)
                                            : node->CreateChannelCurve(made[c], made[c], mScene)))
                return true;
    } else if (node) {
        // The node is in the layer, which is in the scene being read.
        if (!CreateChannelCurves(*node, mScene, nodeName, names, channels, curves)) return true;
    } else {
        for (int c = 0; c < channels; ++c) {
            const char* channelName = channels == 1 ? nullptr : names[c];
            if (!(curves[c] = property.GetCurveForChannel(mLayer, channelName, true))) return true;
        }
    }
    // Curves without keys (those just made) take the whole track in one append each, which
    // shares the keys' equal records as it writes them; others take it a run at a time
    // inside one modification block per curve.
    const bool fresh = std::all_of(curves, curves + channels,
                                   [](KFbxAnimCurve* c) { return c->KeyGetCount() == 0; });
    KFCurve* functions[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < channels; ++c) {
        if (!fresh) curves[c]->KeyModifyBegin();
        functions[c] = curves[c]->GetHeldKFCurve();
    }
    // The keys of each channel in frame order, gathered a run at a time (the whole track for
    // fresh curves) and appended to its curve in one call per run: keys in frame order go
    // after the curve's last, no search. A curve that holds later keys already (a property
    // keyed before) takes them one by one, by time. The buffers are the thread's, made once:
    // a track reads no other track while it fills them; a run's fixed ones, since setting 96
    // keys to zero for every track cost more than the keys of a short one, and growing ones
    // for the tracks of fresh curves that a run cannot hold.
    constexpr size_t RUN = 32;
    thread_local KFCurveTCBKey runs[3][RUN];
    thread_local std::vector<KFCurveTCBKey> wholes[3];
    const size_t limit = fresh ? std::max(RUN, track->keys.size()) : RUN;
    KFCurveTCBKey* pending[3] = {runs[0], runs[1], runs[2]};
    if (limit > RUN)
        for (int c = 0; c < channels; ++c) {
            if (wholes[c].size() < limit) wholes[c].resize(limit);
            pending[c] = wholes[c].data();
        }
    size_t held = 0;
    std::optional<KFbxAnimCurveKey> blank;
    const auto appendHeld = [&] {
        for (int c = 0; c < channels; ++c) {
            if (!functions[c] || functions[c]->KeyAppendTCB(pending[c], int(held))) continue;
            for (const KFCurveTCBKey& key : std::span(pending[c], held)) {
                if (functions[c]->KeyAppendTCB(&key, 1)) continue;
                const KTime time(key.mTime);
                if (!blank) blank.emplace(KTime(0), 0.0f);
                blank->SetTime(time);
                const int index = curves[c]->KeyAdd(time, *blank);
                if (index >= 0)
                    curves[c]->KeySetTCB(index, time, key.mValue, key.mTension, key.mContinuity,
                                         key.mBias);
            }
        }
        held = 0;
    };
    Rotation running;
    int32_t last = INT32_MIN;
    bool first = true;
    for (size_t i = 0; i < track->keys.size(); ++i) {
        const TrackKey3ds& key = track->keys[i];
        if (i > 0 && key.frame <= last) continue;
        last = key.frame;
        double value[3];
        ConvertValue(kind, &track->values[i * stride], factor, running, value);
        // The property itself holds the first key's value, as a reader without the curves
        // sees it.
        if (first) {
            if (channels == 1)
                SetNumber(property, value[0]);
            else
                SetVector(property, value[0], value[1], value[2]);
            first = false;
        }
        const KTime time(int64_t(key.frame) * TICKS_PER_FRAME);
        mFirstTick = mAnyKey ? std::min(mFirstTick, time.Get()) : time.Get();
        mLastTick = mAnyKey ? std::max(mLastTick, time.Get()) : time.Get();
        mAnyKey = true;
        const float tension = (key.flags & 1) ? key.tension : 0.0f;
        const float continuity = (key.flags & 2) ? key.continuity : 0.0f;
        const float bias = (key.flags & 4) ? key.bias : 0.0f;
        for (int c = 0; c < channels; ++c)
            pending[c][held] = {time.Get(), float(value[c]), tension, continuity, bias};
        if (++held == limit) appendHeld();
    }
    if (held > 0) appendHeld();
    // A long track's buffers go with it: the thread keeps only those of ordinary tracks.
    constexpr size_t KEPT_KEYS = 4096;
    for (std::vector<KFCurveTCBKey>& whole : wholes)
        if (whole.capacity() > KEPT_KEYS) std::vector<KFCurveTCBKey>().swap(whole);
    if (!fresh)
        for (int c = 0; c < channels; ++c) curves[c]->KeyModifyEnd();
    // Curves of a single key have nothing to unroll against and nothing to reduce.
    if (std::all_of(curves, curves + channels,
                    [](KFbxAnimCurve* c) { return c->KeyGetCount() < 2; }))
        return true;
    if (kind == ROTATION_TRACK) {
        if (!mUnroll) {
            mUnroll = std::make_unique<KFCurveFilterUnroll>();
            mUnroll->SetTestForPath(true);
            mUnroll->SetQualityTolerance(0.25);
        }
        ApplyFilter(*mUnroll, curves, 3);
    }
    if (mFilter) {
        if (!mReducer) {
            mReducer = std::make_unique<KFCurveFilterKeyReducer>();
            mReducer->SetPrecision(1.0);
        }
        ApplyFilter(*mReducer, curves, channels);
    }
    return true;
}

bool KFbxReader3DS::ReadColorTrack(KFbxNode* node, const TrackData3ds* track,
                                   const std::vector<float>& fallback) {
    if (KFbxLight* light = node->GetLight())
        return ReadTrack(light->Color, track, COLOR_TRACK, fallback);
    if (KFbxMarker* marker = node->GetMarker())
        return ReadTrack(marker->Color, track, COLOR_TRACK, fallback);
    return false;
}

bool KFbxReader3DS::AnimateMeshNodes() {
    for (PlacedNode& placed : mNodes) {
        if (placed.kind != PlacedNode::MESH_NODE) continue;
        if (!ReadTrack(placed.node->LclTranslation, placed.position, POSITION_TRACK) ||
            !ReadTrack(placed.node->LclRotation, placed.rotation, ROTATION_TRACK) ||
            !ReadTrack(placed.node->LclScaling, placed.scale, SCALE_TRACK))
            return false;
    }
    return true;
}

bool KFbxReader3DS::AnimateOmnilights() {
    for (PlacedNode& placed : mNodes) {
        if (placed.kind != PlacedNode::OMNI_NODE) continue;
        ReadTrack(placed.node->LclTranslation, placed.position, POSITION_TRACK,
                  placed.positionValue);
        ReadColorTrack(placed.node, placed.color, placed.colorValue);
    }
    return true;
}

bool KFbxReader3DS::AnimateSpotlights() {
    for (PlacedNode& placed : mNodes) {
        if (placed.kind != PlacedNode::SPOT_NODE) continue;
        ReadTrack(placed.node->LclTranslation, placed.position, POSITION_TRACK,
                  placed.positionValue);
        ReadColorTrack(placed.node, placed.color, placed.colorValue);
        if (KFbxLight* light = placed.node->GetLight())
            ReadTrack(light->ConeAngle, placed.hotspot, SINGLE_TRACK, placed.hotspotValue);
        ReadTrack(placed.target->LclTranslation, placed.targetPosition, POSITION_TRACK,
                  placed.targetValue);
    }
    return true;
}

bool KFbxReader3DS::AnimateCameras() {
    for (PlacedNode& placed : mNodes) {
        if (placed.kind != PlacedNode::CAMERA_NODE) continue;
        ReadTrack(placed.node->LclTranslation, placed.position, POSITION_TRACK,
                  placed.positionValue);
        if (KFbxCamera* camera = placed.node->GetCamera()) {
            ReadTrack(camera->FieldOfView, placed.fov, SINGLE_TRACK, placed.fovValue);
            ReadTrack(camera->Roll, placed.roll, SINGLE_TRACK, placed.rollValue);
        }
        ReadTrack(placed.target->LclTranslation, placed.targetPosition, POSITION_TRACK,
                  placed.targetValue);
    }
    return true;
}

void KFbxReader3DS::Animate(KFbxScene* scene) {
    KFbxAnimStack* stack =
        mAnimation ? KFbxAnimStack::CreateInContainer(scene, "Take 001") : nullptr;
    mLayer = stack ? KFbxAnimLayer::CreateInContainer(stack, "Base Layer") : nullptr;
    if (mLayer) scene->RootProperty.ConnectSrcObject(mLayer);
    // The take goes into the scene before the curves do: recording it looks its stack up
    // among the scene's sources, which the curves made below come to outnumber. Its spans
    // are written once the keys are read.
    KFbxTakeInfo take;
    take.mName = "Take 001";
    if (stack) scene->SetTakeInfo(take);
    mAnyKey = false;
    AnimateMeshNodes();
    AnimateOmnilights();
    AnimateSpotlights();
    AnimateCameras();
    mLayer = nullptr;
    mUnroll.reset();
    mReducer.reset();
    if (!stack) return;
    KTime start(mFirstTick), stop(mLastTick);
    if (!mAnyKey) {
        start = KTime(0);
        stop = KTime(150 * TICKS_PER_FRAME);
    }
    take.mLocalTimeSpan = KTimeSpan(start, stop);
    take.mReferenceTimeSpan = KTimeSpan(start, stop);
    stack->SetLocalTimeSpan(take.mLocalTimeSpan);
    stack->SetReferenceTimeSpan(take.mReferenceTimeSpan);
    const KString name("Take 001");
    scene->ActiveAnimStackName.Set(&name, eFbxKString);
    if (KFbxTakeInfo* recorded = scene->GetTakeInfo(take.mName))
        *recorded = take;
    else
        scene->SetTakeInfo(take);
}

void KFbxReader3DS::PlaceTexture(KFbxTexture* texture, const TextureMap3ds& map) const {
    const double us = map.u_scale, vs = map.v_scale, uo = map.u_offset, vo = map.v_offset;
    const double r = map.rotation;
    const double x0 = -us * (0.5 + uo), y0 = -vs * (0.5 - vo);
    if (r == 0) {
        // An offset point turned by nothing and moved by a half.
        const double u = us != 0 ? -us * (0.5 * (1 - 1 / us) + uo) : x0 + 0.5;
        const double v = vs != 0 ? -vs * (0.5 * (1 - 1 / vs) - vo) : y0 + 0.5;
        texture->SetTranslation(u, v);
    } else {
        const double a = -r * PI / 180.0;
        texture->SetTranslation(x0 * std::cos(a) - y0 * std::sin(a) + 0.5,
                                x0 * std::sin(a) + y0 * std::cos(a) + 0.5);
        texture->SetRotation(0, 0, -r);
    }
    texture->SetScale(us, vs);
    texture->SetWrapMode(map.tiling == 1 ? 0 : 1, map.tiling == 1 ? 0 : 1);
}

bool KFbxReader3DS::ReadMaterials() {
    mTexturePairs.assign(mMaterials.size(), {});
    const std::string folder = KFbxPath::GetFolderName(mFileName.c_str()).GetBuffer();
    std::map<std::string, int> textureNames;
    const auto makeTexture = [&](const TextureMap3ds& map, size_t position, const char* suffix) {
        std::string name = map.name;
        if (textureNames.count(name)) name += "-" + std::to_string(position) + suffix;
        ++textureNames[map.name];
        KFbxTexture* texture = KFbxTexture::Create(mManager, name.c_str());
        if (!texture) {
            Warn("Unable to load texture file: " + map.name + " .");
            return texture;
        }
        texture->SetFileName(KFbxTextureFilePath(folder.c_str(), map.name.c_str()).GetBuffer());
        return texture;
    };
    for (size_t i = 0; i < mMaterials.size(); ++i) {
        const Material3ds& record = mMaterials[i];
        KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(mManager, record.name.c_str());
        if (!phong) return false;
        mSurfaceMaterials.try_emplace(record.name, phong);
        TexturePair& pair = mTexturePairs[i];
        if (mTexture && !record.texture.name.empty()) {
            pair.first = makeTexture(record.texture, i, "");
            if (!record.texture2.name.empty()) pair.second = makeTexture(record.texture2, i, ".2");
        }
        mMaterialTextures.try_emplace(record.name, pair);
        SetColour(phong->GetAmbientColor(), record.ambient);
        KFbxProperty ambientFactor = phong->GetAmbientFactor();
        SetNumber(ambientFactor, 1.0);
        SetColour(phong->GetDiffuseColor(), record.diffuse);
        KFbxProperty diffuseFactor = phong->GetDiffuseFactor();
        SetNumber(diffuseFactor, 1.0);
        SetColour(phong->GetSpecularColor(), record.specular);
        KFbxProperty specularFactor = phong->GetSpecularFactor();
        SetNumber(specularFactor, record.shininess_strength / 0.75);
        KFbxProperty exponent = phong->GetShininessExponent();
        SetNumber(exponent, std::pow(2.0, 10.0 * std::min(2.0 * record.shininess, 1.0)));
        if (record.self_illumination != 0) {
            SetColour(phong->GetEmissiveColor(), record.diffuse);
            KFbxProperty emissive = phong->GetEmissiveFactor();
            SetNumber(emissive, record.self_illumination);
        }
        KFbxProperty transparency = phong->GetTransparencyFactor();
        SetNumber(transparency, record.transparency);
        SetColour(phong->GetTransparentColor(), {1, 1, 1});
        if (pair.first) {
            const double p = record.texture.percent;
            pair.first->SetDefaultAlpha(p);
            pair.first->SetMaterialUse(p >= 1.0 ? 1 : 0);
            pair.first->SetBlendMode(0);
            PlaceTexture(pair.first, record.texture);
        }
        if (pair.second) {
            pair.second->SetDefaultAlpha(record.texture2.percent);
            pair.second->SetBlendMode(0);
            PlaceTexture(pair.second, record.texture2);
        }
    }
    return true;
}

namespace {

void ReleaseGeometry(MeshObject3ds& record) {
    const auto release = [](auto& held) { std::decay_t<decltype(held)>().swap(held); };
    release(record.vertices);
    release(record.vertex_flags);
    release(record.texture_vertices);
    release(record.faces);
    release(record.smoothing_groups);
    release(record.groups);
    release(record.procedural_data);
}

}  // namespace

bool KFbxReader3DS::CreateNodeAttributes() {
    for (MeshEntry& entry : mMeshes) {
        entry.mesh = KFbxMesh::Create(mManager, "");
        mConverting = &entry;
        if (entry.mesh && !entry.record.faces.empty()) ConvertMesh(entry.record, entry.mesh);
        mConverting = nullptr;
        // The toolkit mesh holds the geometry now: the record keeps its name and settings
        // alone, so that the records and the meshes made of them are not all held at once.
        ReleaseGeometry(entry.record);
    }
    for (LightEntry& entry : mOmnilights) {
        entry.light = KFbxLight::Create(mManager, "");
        if (entry.light) SetNumber(entry.light->LightType, 0);
    }
    for (LightEntry& entry : mSpotlights) {
        entry.light = KFbxLight::Create(mManager, "");
        entry.target = KFbxMarker::Create(mManager, "");
        if (entry.light) SetNumber(entry.light->LightType, 2);
    }
    for (CameraEntry& entry : mCameras) {
        entry.camera = KFbxCamera::Create(mManager, "");
        entry.target = KFbxMarker::Create(mManager, "");
        if (!entry.camera) continue;
        entry.camera->SetNearPlane(entry.record.near_range * mScale);
        entry.camera->SetFarPlane(entry.record.far_range * mScale * 10);
        if (entry.record.fov != 0) SetNumber(entry.camera->FocalLength, 2400.0 / entry.record.fov);
        entry.camera->SetApertureMode(1);
        SetColour(entry.camera->BackgroundColor, mBackground.solid);
    }
    return true;
}

namespace {

// Layer 1 of a mesh whose faces show a second texture: its material, coordinate and
// (added) diffuse texture elements, made where missing; null when it cannot be made.
KFbxLayer* SecondTextureLayer(KFbxMesh* mesh) {
    KFbxLayer* layer = mesh->GetLayer(1);
    if (!layer) layer = mesh->GetLayer(mesh->CreateLayer());
    if (!layer) return nullptr;
    if (!layer->GetMaterials())
        if (auto* element = KFbxLayerElementMaterial::Create(mesh, "")) {
            element->SetMappingMode(KFbxLayerElement::MappingByPolygon);
            element->SetReferenceMode(KFbxLayerElement::ReferenceIndexToDirect);
            layer->SetMaterials(element);
        }
    if (!layer->GetUVs())
        if (auto* element = KFbxLayerElementUV::Create(mesh, "")) {
            element->SetMappingMode(KFbxLayerElement::MappingByPolygonVertex);
            element->SetReferenceMode(KFbxLayerElement::ReferenceIndexToDirect);
            layer->SetUVs(element);
        }
    if (!layer->GetTextures(KFbxLayerElement::KindDiffuse))
        if (auto* element = KFbxLayerElementTexture::Create(mesh, "")) {
            element->SetMappingMode(KFbxLayerElement::MappingByPolygon);
            element->SetReferenceMode(KFbxLayerElement::ReferenceIndexToDirect);
            element->SetBlendMode(KFbxLayerElementTexture::BlendAdd);
            layer->SetTextures(KFbxLayerElement::KindDiffuse, element);
        }
    return layer;
}

// The index array of layer 0's diffuse texture or coordinate element when it takes one index
// per polygon (texture) or per corner (coordinates) through indices, as the mesh's polygon
// calls would fill it; null otherwise, and those calls then fill it themselves.
KFbxLayerElementArrayTemplate<int>* IndicesFilledAfter(KFbxLayerElement* element, int mapping) {
    if (!element || element->GetMappingMode() != mapping) return nullptr;
    const int reference = element->GetReferenceMode();
    if (reference == KFbxLayerElement::ReferenceDirect ||
        reference > KFbxLayerElement::ReferenceIndexToDirect)
        return nullptr;
    if (mapping == KFbxLayerElement::MappingByPolygonVertex &&
        reference != KFbxLayerElement::ReferenceIndexToDirect)
        return nullptr;
    return static_cast<KFbxLayerElementArrayTemplate<int>*>(element->GetIndexArrayBase());
}

// An index array that the polygon calls leave alone, sized once for all the polygons or
// corners to come and written in place, as one index call per polygon or corner would leave
// it: the items from first on written, the array cut to the polygons or corners the mesh
// ends with.
class IndexWriter {
public:
    IndexWriter(KFbxLayerElementArrayTemplate<int>* indices, int first, size_t count)
        : mIndices(indices), mFirst(first) {
        if (!mIndices || count == 0) return;
        mIndices->SetCount(first + int(count));
        mItems = mIndices->GetLocked(KFbxLayerElementArray::LockReadWrite);
    }
    ~IndexWriter() {
        if (mItems) mIndices->Release(&mItems);
    }
    IndexWriter(const IndexWriter&) = delete;
    IndexWriter& operator=(const IndexWriter&) = delete;

    bool Active() const { return mIndices != nullptr; }
    void Put(int value) {
        if (mItems) mItems[mFirst + mWritten] = value;
        ++mWritten;
    }
    void Finish(int count) {
        if (mItems) mIndices->Release(&mItems);
        if (mIndices && mWritten > 0 && mIndices->GetCount() != count) mIndices->SetCount(count);
    }

private:
    KFbxLayerElementArrayTemplate<int>* mIndices;
    int mFirst;
    int mWritten = 0;
    int* mItems = nullptr;
};

// The index of the last of count polygons in a per-polygon element.
void SetLastIndex(KFbxLayerElement* element, int count, int value) {
    if (!element || !element->GetIndexArrayBase()) return;
    if (element->GetMappingMode() != KFbxLayerElement::MappingByPolygon &&
        element->GetReferenceMode() != KFbxLayerElement::ReferenceIndexToDirect)
        return;
    auto& indices = static_cast<KFbxLayerElementArrayTemplate<int>&>(*element->GetIndexArrayBase());
    indices.SetCount(count);
    indices.SetAt(count - 1, value);
}

// Layer 1 maps the texture coordinates of layer 0, copied once all corners are in.
void CopyFirstLayerUVs(KFbxMesh* mesh, KFbxLayerElementUV* secondUVs) {
    KFbxLayerElementUV* firstUVs = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetUVs() : nullptr;
    if (!secondUVs || !firstUVs ||
        secondUVs->GetMappingMode() != KFbxLayerElement::MappingByPolygonVertex ||
        secondUVs->GetReferenceMode() != KFbxLayerElement::ReferenceIndexToDirect)
        return;
    const int reference = firstUVs->GetReferenceMode();
    if (reference != KFbxLayerElement::ReferenceIndex)
        secondUVs->GetDirectArray() = firstUVs->GetDirectArray();
    if (reference != KFbxLayerElement::ReferenceDirect)
        secondUVs->GetIndexArray() = firstUVs->GetIndexArray();
    secondUVs->SetMappingMode(firstUVs->GetMappingMode());
    secondUVs->SetReferenceMode(firstUVs->GetReferenceMode());
}

// The mesh's normal per control point, locked for the face normals to be summed into it and
// made unit length when the lock ends. Null items when the mesh has no normal array.
class NormalSums {
public:
    NormalSums(KFbxMesh* mesh, int count) : mCount(count) {
        if (!mesh->GetNormals(&mDirect) || !mDirect) return;
        while (mDirect->GetCount() < count) mDirect->Add(KFbxVector4(0, 0, 0, 0));
        mItems = mDirect->GetLocked(KFbxLayerElementArray::LockReadWrite);
    }
    ~NormalSums() {
        if (!mItems) return;
        for (int p = 0; p < mCount; ++p) {
            const KFbxVector4& n = mItems[p];
            const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0) mItems[p] = KFbxVector4(n[0] / length, n[1] / length, n[2] / length, 0);
        }
        mDirect->Release(&mItems);
    }
    NormalSums(const NormalSums&) = delete;
    NormalSums& operator=(const NormalSums&) = delete;

    void Add(int point, const KFbxVector4& n) {
        if (!mItems) return;
        KFbxVector4& sum = mItems[point];
        sum = KFbxVector4(sum[0] + n[0], sum[1] + n[1], sum[2] + n[2], 0);
    }

private:
    KFbxLayerElementArrayTemplate<KFbxVector4>* mDirect = nullptr;
    KFbxVector4* mItems = nullptr;
    int mCount;
};

}  // namespace

bool KFbxReader3DS::ConvertMesh(const MeshObject3ds& record, KFbxMesh* mesh) {
    // The entry being converted is known to CreateNodeAttributes; another caller's mesh is
    // looked for.
    MeshEntry* entry = mConverting && mConverting->mesh == mesh ? mConverting : nullptr;
    if (!entry)
        for (MeshEntry& candidate : mMeshes)
            if (candidate.mesh == mesh) entry = &candidate;
    const size_t vertexCount = record.vertices.size();
    MeshWork& work = mMeshWork;
    // Faces whose corners name no vertex are left out. The highest vertex a kept face names
    // is noted for the coordinates below.
    std::vector<size_t>& faces = work.faces;
    faces.clear();
    faces.reserve(record.faces.size());
    int highestNamed = 0;
    for (size_t f = 0; f < record.faces.size(); ++f) {
        const FaceEntry3ds& face = record.faces[f];
        if (face.v1 < vertexCount && face.v2 < vertexCount && face.v3 < vertexCount) {
            faces.push_back(f);
            highestNamed = std::max({highestNamed, face.v1 + 1, face.v2 + 1, face.v3 + 1});
        }
    }
    if (faces.size() != record.faces.size())
        Warn("Mesh " + record.name + ": " + std::to_string(record.faces.size() - faces.size()) +
             " faces name vertices it does not have and are left out.");
    const bool smoothing = mSmoothingGroups &&
                           record.smoothing_groups.size() >= record.faces.size() &&
                           !record.smoothing_groups.empty();
    const auto groupOf = [&](size_t f) { return smoothing ? record.smoothing_groups[f] : 0u; };

    // Vertex records by source vertex: each vertex's control points with their masks, chained
    // in the order they were made (head and tail per vertex, all records in one array). A
    // corner finds its control point among its own vertex's records only.
    std::vector<MeshWork::VertexRecord>& records = work.records;
    std::vector<int>& head = work.head;
    std::vector<int>& tail = work.tail;
    std::vector<int>& sources = work.sources;
    records.clear();
    head.clear();
    tail.clear();
    int pointCount = int(vertexCount);
    sources.resize(vertexCount);
    for (size_t v = 0; v < vertexCount; ++v) sources[v] = int(v);
    const auto shares = [](uint32_t mask, uint32_t group) {
        return (mask & group) != 0 || (mask == 0 && group == 0);
    };
    if (smoothing) {
        records.reserve(vertexCount);
        head.assign(vertexCount, -1);
        tail.assign(vertexCount, -1);
        for (size_t f : faces) {
            const uint32_t group = groupOf(f);
            const FaceEntry3ds& face = record.faces[f];
            for (uint16_t v : {face.v1, face.v2, face.v3}) {
                int r = head[v];
                while (r >= 0 && !shares(records[size_t(r)].mask, group))
                    r = records[size_t(r)].next;
                if (r >= 0) {
                    records[size_t(r)].mask |= group;
                    continue;
                }
                // A vertex's first record keeps the vertex's own control point.
                int point = int(v);
                if (head[v] >= 0) {
                    point = pointCount++;
                    sources.push_back(int(v));
                }
                const int added = int(records.size());
                records.push_back({point, group, -1});
                (tail[v] >= 0 ? records[size_t(tail[v])].next : head[v]) = added;
                tail[v] = added;
            }
        }
    }
    const auto pointOf = [&](uint16_t v, uint32_t group) {
        if (head.empty()) return int(v);
        for (int r = head[v]; r >= 0; r = records[size_t(r)].next)
            if (shares(records[size_t(r)].mask, group)) return records[size_t(r)].point;
        return int(v);
    };

    mesh->InitControlPoints(pointCount);
    mesh->InitNormals(0);
    mesh->InitMaterialIndices(KFbxLayerElement::MappingByPolygon);
    mesh->InitTextureIndices(KFbxLayerElement::MappingByPolygon);
    mesh->InitTextureUVIndices(KFbxLayerElement::MappingByPolygonVertex);
    mesh->InitTextureUV(0);
    KFbxLayerElementArrayTemplate<KFbxVector2>* uvs = nullptr;
    mesh->GetTextureUV(&uvs);

    const std::array<double, 12> inverse = InverseFrame(record.mesh_matrix);
    const double scale = mReferenceNodeOption ? 1.0 : mScale;
    // The points go straight into the mesh, whose array InitControlPoints sized.
    if (mesh->GetControlPointsCount() != pointCount) return false;
    KFbxVector4* points = mesh->GetControlPoints();
    for (int p = 0; p < pointCount; ++p) {
        const Point3ds& in = record.vertices[size_t(sources[size_t(p)])];
        double out[3];
        for (int j = 0; j < 3; ++j)
            out[j] = in[0] * inverse[size_t(j)] + in[1] * inverse[size_t(3 + j)] +
                     in[2] * inverse[size_t(6 + j)] + inverse[size_t(9 + j)];
        points[p] = KFbxVector4(out[0] * scale, out[2] * scale, -out[1] * scale, 1);
    }

    // Material and texture of each face from the material groups; indices outside the face
    // array are left out.
    std::vector<KFbxSurfaceMaterial*> spare;
    std::vector<int>& faceMaterial = work.faceMaterial;
    std::vector<int>& faceTexture = work.faceTexture;
    std::vector<int>& faceSecond = work.faceSecond;
    faceMaterial.assign(record.faces.size(), 0);
    faceTexture.assign(record.faces.size(), 0);
    faceSecond.assign(record.faces.size(), 0);
    const bool hasUVs = !record.texture_vertices.empty();
    bool usesSecond = false;
    size_t badGroupEntries = 0;
    for (const MaterialGroup3ds& group : record.groups) {
        const auto found = mSurfaceMaterials.find(group.name);
        if (!mMaterial || found == mSurfaceMaterials.end()) continue;
        std::vector<KFbxSurfaceMaterial*>& list = entry ? entry->materials : spare;
        auto at = std::find(list.begin(), list.end(), found->second);
        const int material = int(at - list.begin());
        if (at == list.end()) list.push_back(found->second);
        int texture = 0, second = 0;
        const auto pair = mMaterialTextures.find(group.name);
        if (hasUVs && mTexture && pair != mMaterialTextures.end() && pair->second.first) {
            texture = std::max(0, mesh->AddTexture(pair->second.first, 0));
            if (pair->second.second) {
                second = std::max(0, mesh->AddTexture(pair->second.second, 0));
                usesSecond = true;
            }
        }
        for (uint16_t f : group.faces) {
            if (f >= record.faces.size()) {
                ++badGroupEntries;
                continue;
            }
            faceMaterial[f] = material;
            faceTexture[f] = texture;
            faceSecond[f] = second;
        }
    }
    if (badGroupEntries)
        Warn("Mesh " + record.name + ": " + std::to_string(badGroupEntries) +
             " material group entries name faces it does not have and are left out.");

    // The second texture layer: the second texture blends over the first, which moves up to
    // layer 1; both are among layer 0's textures.
    KFbxLayerElementMaterial* secondMaterials = nullptr;
    KFbxLayerElementTexture* secondTextures = nullptr;
    KFbxLayerElementUV* secondUVs = nullptr;
    if (usesSecond) {
        if (KFbxLayer* layer = SecondTextureLayer(mesh)) {
            secondMaterials = layer->GetMaterials();
            secondTextures = layer->GetTextures(KFbxLayerElement::KindDiffuse);
            secondUVs = layer->GetUVs();
        }
    }
    // The UV array reaches the highest vertex a kept face names, the others (0, 0).
    if (uvs && uvs->GetCount() < highestNamed) uvs->Resize(highestNamed);
    size_t badUVs = 0;
    int corner = 0;
    // The texture index of each polygon and the coordinate index of each corner go in once
    // every face is in, rather than one store (and one growth of the array) per call.
    KFbxLayer* first = mesh->GetLayer(0);
    KFbxLayerElementArrayTemplate<int>* textureIndices =
        first ? IndicesFilledAfter(first->GetTextures(KFbxLayerElement::KindDiffuse),
                                   KFbxLayerElement::MappingByPolygon)
              : nullptr;
    KFbxLayerElementArrayTemplate<int>* uvIndices =
        first ? IndicesFilledAfter(first->GetUVs(KFbxLayerElement::KindDiffuse),
                                   KFbxLayerElement::MappingByPolygonVertex)
              : nullptr;
    IndexWriter polygonTextures(textureIndices, mesh->GetPolygonCount(), faces.size());
    IndexWriter cornerUVs(uvIndices, mesh->GetPolygonVertexCount(), 3 * faces.size());
    // The material index of each polygon goes in the same way.
    KFbxLayerElementMaterial* materials = first ? first->GetMaterials() : nullptr;
    IndexWriter polygonMaterials(IndicesFilledAfter(materials, KFbxLayerElement::MappingByPolygon),
                                 mesh->GetPolygonCount(), faces.size());
    NormalSums normals(mesh, pointCount);
    // The coordinates are written in place under one lock (item by item when it is refused).
    const int uvCount = uvs ? uvs->GetCount() : 0;
    KFbxVector2* uvItems =
        uvCount > 0 ? uvs->GetLocked(KFbxLayerElementArray::LockReadWrite) : nullptr;
    for (size_t f : faces) {
        const FaceEntry3ds& face = record.faces[f];
        const uint32_t group = groupOf(f);
        const int material = mMaterial ? faceMaterial[f] : 0;
        const int texture = mTexture ? faceTexture[f] : 0;
        const bool second = mTexture && faceSecond[f] > 0;
        const int shown = second ? faceSecond[f] : texture;
        mesh->BeginPolygon(material, shown, -1, !polygonTextures.Active(),
                           !polygonMaterials.Active());
        polygonMaterials.Put(material);
        polygonTextures.Put(shown);
        if (usesSecond) {
            const int polygons = mesh->GetPolygonCount();
            SetLastIndex(secondMaterials, polygons, material);
            SetLastIndex(secondTextures, polygons, second ? texture : 0);
        }
        int corners[3];
        int c = 0;
        for (uint16_t v : {face.v1, face.v2, face.v3}) {
            KFbxVector2 uv(0, 0);
            if (v < record.texture_vertices.size())
                uv = KFbxVector2(record.texture_vertices[v][0], record.texture_vertices[v][1]);
            else if (hasUVs)
                ++badUVs;
            if (uvItems) {
                if (v < uvCount) uvItems[v] = uv;
            } else if (uvs) {
                uvs->SetAt(v, uv);
            }
            corners[c++] = pointOf(v, group);
            mesh->AddPolygon(corners[c - 1], cornerUVs.Active() ? -1 : int(v));
            cornerUVs.Put(v);
            ++corner;
        }
        const KFbxVector4& p0 = points[corners[0]];
        const KFbxVector4& p1 = points[corners[1]];
        const KFbxVector4& p2 = points[corners[2]];
        const double ax = p2[0] - p1[0], ay = p2[1] - p1[1], az = p2[2] - p1[2];
        const double bx = p0[0] - p1[0], by = p0[1] - p1[1], bz = p0[2] - p1[2];
        const KFbxVector4 n(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx, 0);
        for (int k = 0; k < 3; ++k) normals.Add(corners[k], n);
    }
    if (uvItems) uvs->Release(&uvItems);
    polygonMaterials.Finish(mesh->GetPolygonCount());
    polygonTextures.Finish(mesh->GetPolygonCount());
    cornerUVs.Finish(mesh->GetPolygonVertexCount());
    CopyFirstLayerUVs(mesh, secondUVs);
    if (badUVs)
        Warn("Mesh " + record.name + ": " + std::to_string(badUVs) +
             " corners have no texture coordinate and take (0, 0).");
    return true;
}

KFbxNode* KFbxReader3DS::NewNode(const std::string& name) {
    KFbxNode* node = KFbxNode::Create(mManager, name.c_str());
    // The keyframer places a node by its parent's whole matrix, scale included: the plain
    // product of the local matrices.
    if (node) node->SetInheritType(1);
    return node;
}

namespace {

// The entries by record name whose made object (the member) is there.
template <typename Entry, typename Made>
FirstOfKey3ds<std::string_view, Entry> ByName(std::vector<Entry>& entries, Made made) {
    FirstOfKey3ds<std::string_view, Entry> index;
    index.Reserve(entries.size());
    for (Entry& entry : entries)
        if (entry.*made) index.Add(entry.record.name, &entry);
    return index;
}

}  // namespace

bool KFbxReader3DS::CreateNodes() {
    mNodes.reserve(mNodes.size() + mObjectMotions.size() + mOmniMotions.size() +
                   mSpotMotions.size() + mCameraMotions.size());
    // Each motion's object by its name, the first of the name as a search in order finds it.
    // A mesh is found whether or not its toolkit mesh was made.
    FirstOfKey3ds<std::string_view, MeshEntry> meshes;
    if (mMesh) {
        meshes.Reserve(mMeshes.size());
        for (MeshEntry& entry : mMeshes) meshes.Add(entry.record.name, &entry);
    }
    auto omnilights = ByName(mOmnilights, &LightEntry::light);
    auto spotlights = ByName(mSpotlights, &LightEntry::light);
    auto cameras = ByName(mCameras, &CameraEntry::camera);
    for (const ObjectMotion3ds& motion : mObjectMotions) {
        const std::string key =
            motion.instance.empty() ? motion.name : motion.name + "." + motion.instance;
        // A dummy carries the name its author gave it, its instance name.
        const bool dummy = motion.name == DUMMY_NAME && !motion.instance.empty();
        KFbxNode* node = NewNode(dummy ? motion.instance : key);
        if (!node) return false;
        MeshEntry* found = meshes.Find(motion.name);
        // A mesh that an earlier node took is shared as it is: its pivot and materials are
        // already in place.
        if (found && found->mesh) {
            KFbxMesh* mesh = found->mesh;
            if (!found->used) {
                const double factor = mReferenceNodeOption ? 1.0 : mScale;
                const double px = motion.pivot[0] * factor, py = motion.pivot[2] * factor,
                             pz = -motion.pivot[1] * factor;
                KFbxVector4* points = mesh->GetControlPoints();
                for (int p = 0; p < mesh->GetControlPointsCount(); ++p) {
                    const KFbxVector4 point = points[p];
                    points[p] = KFbxVector4(point[0] - px, point[1] - py, point[2] - pz, 1);
                }
            }
            node->SetNodeAttribute(mesh);
            if (!found->used)
                for (KFbxSurfaceMaterial* material : found->materials)
                    mesh->AddMaterial(material, 0, nullptr, false);
            found->used = true;
            if (mesh->GetTextureCount(0) > 0) node->SetShading(4);
        }
        PlacedNode& placed = mNodes.emplace_back();
        placed.node = node;
        placed.key = key;
        placed.parent = motion.parent;
        placed.position = &motion.position;
        placed.rotation = &motion.rotation;
        placed.scale = &motion.scale;
    }
    const auto values = [](const auto& array) {
        return std::vector<float>(std::begin(array), std::end(array));
    };
    for (const OmnilightMotion3ds& motion : mOmniMotions) {
        KFbxNode* node = NewNode(motion.name);
        if (!node) return false;
        PlacedNode& placed = mNodes.emplace_back();
        placed.kind = PlacedNode::OMNI_NODE;
        if (const LightEntry* entry = omnilights.Find(motion.name)) {
            node->SetNodeAttribute(entry->light);
            // The intensity of the light that the node carries, from its own record.
            SetNumber(entry->light->Intensity, entry->record.multiplier * 100.0);
            placed.positionValue = values(entry->record.position);
            placed.colorValue = values(entry->record.color);
        }
        placed.node = node;
        placed.parent = motion.parent;
        placed.position = &motion.position;
        placed.color = &motion.color;
    }
    for (const SpotlightMotion3ds& motion : mSpotMotions) {
        KFbxNode* node = NewNode(motion.name);
        KFbxNode* target = NewNode(motion.name + ".Target");
        if (!node || !target) return false;
        PlacedNode& placed = mNodes.emplace_back();
        placed.kind = PlacedNode::SPOT_NODE;
        if (const LightEntry* entry = spotlights.Find(motion.name)) {
            node->SetNodeAttribute(entry->light);
            if (entry->target) target->SetNodeAttribute(entry->target);
            SetNumber(entry->light->Intensity, entry->record.multiplier * 100.0);
            placed.positionValue = values(entry->record.position);
            placed.colorValue = values(entry->record.color);
            if (entry->record.spot) {
                placed.targetValue = values(entry->record.spot->target);
                placed.hotspotValue = {entry->record.spot->hotspot};
            }
        }
        placed.node = node;
        placed.target = target;
        placed.parent = motion.parent;
        placed.targetParent = motion.target_parent;
        placed.postTargetRotation = true;
        placed.position = &motion.position;
        placed.color = &motion.color;
        placed.hotspot = &motion.hotspot;
        placed.targetPosition = &motion.target;
    }
    for (const CameraMotion3ds& motion : mCameraMotions) {
        KFbxNode* node = NewNode(motion.name);
        KFbxNode* target = NewNode(motion.name + ".Target");
        if (!node || !target) return false;
        PlacedNode& placed = mNodes.emplace_back();
        placed.kind = PlacedNode::CAMERA_NODE;
        if (const CameraEntry* entry = cameras.Find(motion.name)) {
            node->SetNodeAttribute(entry->camera);
            if (entry->target) target->SetNodeAttribute(entry->target);
            placed.positionValue = values(entry->record.position);
            placed.targetValue = values(entry->record.target);
            placed.fovValue = {entry->record.fov};
            placed.rollValue = {entry->record.roll};
        }
        placed.node = node;
        placed.target = target;
        placed.parent = motion.parent;
        placed.targetParent = motion.target_parent;
        placed.position = &motion.position;
        placed.fov = &motion.fov;
        placed.roll = &motion.roll;
        placed.targetPosition = &motion.target;
    }
    return true;
}

void KFbxReader3DS::IndexReadNodes() {
    mReadNodes.Clear();
    mReadNodes.Reserve(2 * mNodes.size());
    // In the order of the nodes, each node before its target: the first of a name is kept.
    // The keys view the nodes' keys and names, which stay as they are while the nodes connect.
    for (const PlacedNode& placed : mNodes) {
        if (placed.node)
            mReadNodes.Add(placed.key.empty() ? std::string_view(placed.node->GetName())
                                              : std::string_view(placed.key),
                           placed.node);
        if (placed.target) mReadNodes.Add(placed.target->GetName(), placed.target);
    }
}

KFbxNode* KFbxReader3DS::FindReadNode(const std::string& name) {
    return name.empty() ? nullptr : mReadNodes.Find(name);
}

void KFbxReader3DS::ConnectNodes(KFbxScene* scene) {
    KFbxNode* root = mReferenceNode ? mReferenceNode : scene->GetRootNode();
    // Every parent is looked up by name: the names are indexed once, not searched per node.
    IndexReadNodes();
    const auto place = [&](KFbxNode* node, const std::string& parentName) {
        KFbxNode* parent = FindReadNode(parentName);
        if (!parent || parent == node || !parent->AddChild(node)) {
            root->AddChild(node);
            return root;
        }
        return parent;
    };
    for (const PlacedNode& placed : mNodes) {
        KFbxNode* parent = place(placed.node, placed.parent);
        if (!placed.target) continue;
        if (placed.targetParent.empty())
            parent->AddChild(placed.target);
        else
            place(placed.target, placed.targetParent);
        placed.node->SetTarget(placed.target);
        if (placed.postTargetRotation) placed.node->SetPostTargetRotation(KFbxVector4(0, 0, 90, 1));
    }
}

}  // namespace QOR::Fbx
