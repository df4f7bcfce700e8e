/*
 * Turns a scene into the records of a 3DS database and writes that database to a file. FileCreate
 * has to open the file first; Write then sets up the axes, the animation layer, the names and the
 * scale, walks the node tree to put the records, adds the file-wide settings and finishes by
 * writing and closing. The names, scale and options gathered in BeginWrite are shared state that
 * WriteNode and the converters read, so they must be complete before the walk. Library errors stay
 * pending and are collected by Failed after groups of calls.
 */
#include "fbx/formats/3ds/KFbxWriter3DS.h"

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/FileRecord3ds.h"
#include "fbx/geometry/KFbxGeometryConverter.h"
#include "fbx/geometry/KFbxLayer.h"
#include "fbx/geometry/KFbxLayerElement.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSurfaceMaterial.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNodeAttribute.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace {

// The reciprocal of 2.54, so a length of 2.54 becomes 1.
constexpr double INCH = 0.3937007874015748;
// Compared as a prefix: "Fbx_Root" matches, and so does a longer name such as "Fbx_Root1".
constexpr const char* REFERENCE_PREFIX = "Fbx_Roo";

bool IsReferenceNode(const KFbxNode* node) {
    // Searching backwards from position 0 can match at the start alone, which makes this a
    // case-sensitive "begins with" test. A null node is no reference node.
    return node && std::string(node->GetName()).rfind(REFERENCE_PREFIX, 0) == 0;
}

// Meshes, lights and cameras are written as such whatever their name; any other node whose
// name begins with the reference prefix holds the file's scale.
bool HoldsScale(KFbxNode* node) {
    if (!IsReferenceNode(node)) return false;
    const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    // A plain node without an attribute can hold the scale, so this test has to come before the
    // attribute's type is asked for.
    if (!attribute) return true;
    switch (attribute->GetAttributeType()) {
        case KFbxNodeAttribute::eMESH:
        case KFbxNodeAttribute::eNURB:
        case KFbxNodeAttribute::ePATCH:
        case KFbxNodeAttribute::eLIGHT:
        case KFbxNodeAttribute::eCAMERA:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string KFbxWriter3DS::OptionPath(Option option) {
    // The option's value is the index into this table, so the names must stay in the order of the
    // Option enumerators; a new option needs its name at the same place.
    static constexpr const char* NAMES[OPTION_COUNT] = {
        "Texture", "Material",     "Animation",   "Mesh",          "Light",
        "Camera",  "AmbientLight", "TexuvbyPoly", "ReferenceNode", "Rescaling"};
    return std::string(OPTION_GROUP) + "|" + NAMES[option];
}

// The axes and options set here are starting values: Write replaces the axes from the scene's
// settings, and BeginWrite reads every option anew.
KFbxWriter3DS::KFbxWriter3DS(KFbxSdkManager* manager, int formatId)
    : KFbxWriter(manager, formatId),
      mSdk(manager),
      mAxes(KFbxAxisConversion::ToZUp(KFbxAxisSystem(3))),
      mOptions{true, true, true, true, true, true, true, false, false, true} {}

KFbxWriter3DS::~KFbxWriter3DS() { FileClose(); }

bool KFbxWriter3DS::FileCreate(const char* fileName) {
    // Closing first releases the file and records of an earlier write, so one writer can be used
    // for several files in turn.
    FileClose();
    mFile = fileName ? OpenFile3ds(fileName, "wb") : nullptr;
    if (!mFile) {
        // The failed open is reported through mError; left pending, the library's error would make
        // the next call of Failed return true.
        ClearErrors3ds();
        mError.SetCode(eFileNotOpened);
        return false;
    }
    mFileName = fileName;
    return true;
}

// Returns true when no file was open; false means that closing the file left an error pending.
bool KFbxWriter3DS::FileClose() {
    // A failed write leaves its records and its file behind: they go here.
    if (mDatabase) ReleaseDatabase3ds(&mDatabase);
    bool closed = true;
    if (mFile) {
        CloseFile3ds(mFile);
        // The pending state has to be read before it is cleared, or the result would be lost.
        closed = !ErrorPending3ds();
        ClearErrors3ds();
        mFile = nullptr;
    }
    return closed;
}

// Moves a pending library error into mError and the message text. It leaves the error pending, so
// a caller further up that asks again also sees the failure; Write depends on this, as WriteNode
// returns nothing. mWriteFailed makes the remaining WriteNode calls return at once.
bool KFbxWriter3DS::Failed() {
    if (!ErrorPending3ds()) return false;
    mError.SetCode(eOutOfDiskSpace);
    mMessage += "The 3DS file could not be written: ";
    mMessage += ErrorText3ds(FirstError3ds());
    mMessage += "\n";
    mWriteFailed = true;
    return true;
}

bool KFbxWriter3DS::PreprocessScene(KFbxScene* scene) {
    mMaterialTextures.clear();
    if (!scene) return true;
    // Textures that a node's materials hold but its geometry's layers do not list: the
    // diffuse texture of each material, in material order.
    std::vector<KFbxNode*> pending{scene->GetRootNode()};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        KFbxMesh* mesh = node->GetMesh();
        KFbxLayer* layer = mesh ? mesh->GetLayer(0) : nullptr;
        // A mesh whose first layer lists diffuse textures needs no entry in the map; one without a
        // layer 0 does qualify.
        if (mesh && !(layer && layer->GetTextures(KFbxLayerElement::KindDiffuse))) {
            std::vector<KFbxTexture*> textures;
            bool any = false;
            for (int m = 0; m < node->GetMaterialCount(); ++m) {
                KFbxTexture* texture = nullptr;
                if (KFbxSurfaceMaterial* material = node->GetMaterial(m)) {
                    const KFbxProperty diffuse = material->FindProperty("DiffuseColor");
                    if (diffuse.IsValid())
                        texture = static_cast<KFbxTexture*>(
                            diffuse.GetSrcObject(KFbxTexture::ClassId, 0));
                }
                any = any || texture;
                // Null is pushed too, so that the index in the list stays the material's index:
                // three materials of which just the second has a texture T give {null, T, null}.
                textures.push_back(texture);
            }
            if (any) mMaterialTextures[node] = textures;
        }
        // Pushed from last to first, the children come off the stack in their own order.
        for (int i = node->GetChildCount() - 1; i >= 0; --i) pending.push_back(node->GetChild(i));
    }
    return true;
}

// Gives the name the node has in the file, or its scene name when BeginWrite has assigned none. A
// null node gives an empty name.
std::string KFbxWriter3DS::NameOf(const KFbxNode* node) const {
    if (!node) return "";
    const auto found = mNames.find(node);
    return found != mNames.end() ? found->second : node->GetName();
}

std::string KFbxWriter3DS::NameOf(const KFbxSurfaceMaterial* material) const {
    if (!material) return "";
    const auto found = mNames.find(material);
    return found != mNames.end() ? found->second : material->GetName();
}

bool KFbxWriter3DS::Write(KFbxDocument* document) {
    KFbxScene* scene = SceneToWrite(document);
    if (!scene) return false;
    if (!mFile || !scene->GetRootNode()) {
        mError.SetCode(eFileNotOpened);
        return false;
    }
    mWriteFailed = false;
    KFbxGlobalSettings* settings = scene->GetGlobalSettings();
    mAxes = KFbxAxisConversion::ToZUp(settings ? settings->GetAxisSystem() : KFbxAxisSystem(3));
    PreprocessScene(scene);
    // BeginWrite takes the root node from mScene, and its search for the scale evaluates curves on
    // mAnimLayer, so both have to be set before it is called.
    mScene = scene;
    mAnimStack = ActiveAnimStack(scene, mAnimLayer);
    if (!BeginWrite()) return false;
    WriteNode(mRootNode);
    if (Failed()) return false;

    InitMeshSettings3ds(mSettings);
    if (OptionOn(AMBIENT_LIGHT)) {
        const KFbxColor ambient = scene->GetGlobalSettings()->GetAmbientColor();
        mSettings.ambient_light = {float(ambient.mRed), float(ambient.mGreen),
                                   float(ambient.mBlue)};
    } else {
        mSettings.ambient_light = {0, 0, 0};
    }
    // Coordinates are not multiplied by the scale in the position conversion; it is stored here
    // once for the file. A reference node scaled by 2.54 gives 2.54 * 0.3937... = 1. With
    // rescaling off, 1 is stored whatever BeginWrite found.
    mSettings.master_scale = float(OptionOn(RESCALING) ? mScale : 1.0);
    mSettings.shadow_map_size = 500;
    mSettings.ray_bias = 3.0f;
    mSettings.shadow_filter = 3.0f;
    PutMeshSettings3ds(mDatabase, mSettings);
    if (Failed()) return false;
    KfSettings3ds keyframer;
    InitKfSettings3ds(keyframer);
    keyframer.anim_length = int32_t(mStop.GetFrame(true));
    PutKfSettings3ds(mDatabase, keyframer);
    if (Failed()) return false;
    return FinishWrite();
}

bool KFbxWriter3DS::BeginWrite() {
    mRootNode = mScene->GetRootNode();
    // An option missing from the settings counts as on, and without settings every option is on.
    for (int option = 0; option < OPTION_COUNT; ++option)
        mOptions[option] = mIOSettings ? mIOSettings->GetBoolProp(
                                             OptionPath(static_cast<Option>(option)).c_str(), true)
                                       : true;
    ClearErrors3ds();
    // An earlier write that failed may have left its database here; it goes before a new one is
    // made.
    if (mDatabase) ReleaseDatabase3ds(&mDatabase);
    InitDatabase3ds(&mDatabase);
    if (Failed()) return false;
    CreateDatabase3ds(mDatabase, MESH_DB3DS);
    if (Failed()) return false;
    InitMeshSettings3ds(mSettings);

    // The file's names, every node's first and then every material's, one strategy for all;
    // the scene keeps its own.
    mNames.clear();
    mRenaming.Reset();
    std::vector<KFbxNode*> nodes;
    std::vector<KFbxSurfaceMaterial*> materials;
    std::vector<KFbxNode*> pending{mRootNode};
    while (!pending.empty()) {
        KFbxNode* node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        for (int m = 0; m < node->GetMaterialCount(); ++m)
            if (KFbxSurfaceMaterial* material = node->GetMaterial(m);
                material && !mNames.count(material)) {
                materials.push_back(material);
                // The empty name marks the material as collected, so one shared by several nodes
                // is listed and renamed a single time. The loop over the materials below fills in
                // the real name.
                mNames[material] = "";
            }
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            if (node->GetChild(i)) pending.push_back(node->GetChild(i));
    }
    // The scale comes from the reference node before any mesh is written, so that it holds for
    // every object of the file whatever the order of the nodes; the last such node wins.
    mScale = OptionOn(RESCALING) ? INCH : 1.0;
    // Takes the X scaling alone, at time 0 if that channel is animated: an X scaling of 5.08 gives
    // a scale of 2.
    for (KFbxNode* node : nodes)
        if (HoldsScale(node)) mScale = NodeTransform(node).mScaling[0] * INCH;
    for (KFbxNode* node : nodes) {
        KString name = node->GetName();
        mRenaming.RenameWithLimit(name, KRenamingStrategy3DS::OBJECT_NAME_LIMIT);
        mNames[node] = name.GetBuffer();
    }
    for (KFbxSurfaceMaterial* material : materials) {
        KString name = material->GetName();
        mRenaming.RenameWithLimit(name, KRenamingStrategy3DS::MATERIAL_NAME_LIMIT);
        mNames[material] = name.GetBuffer();
    }
    mCopiedTextures.clear();

    mAnimate = OptionOn(ANIMATION);
    // Both ends start equal, so an interval that stays empty is caught by the comparison below and
    // replaced by 100 steps of a thirtieth of a second, about 3.33 seconds.
    mStart = mStop = KTime(0);
    mRootNode->GetAnimationInterval(mStart, mStop, mAnimStack, 0);
    if (mStart == mStop) {
        mStart = KTime(0);
        mStop = KTime(100 * (KTime::ONE_SECOND / 30));
    }
    return true;
}

// The order matters: the database is written while the file is open, and the last check comes
// after closing, since closing can itself report an error. When an earlier step fails, the
// database or file still held is left for FileClose to release.
bool KFbxWriter3DS::FinishWrite() {
    WriteDatabase3ds(mFile, mDatabase);
    if (Failed()) return false;
    ReleaseDatabase3ds(&mDatabase);
    if (Failed()) return false;
    CloseFile3ds(mFile);
    // Cleared before the last check, so that FileClose does not close the same file a second time
    // even if closing failed.
    mFile = nullptr;
    return !Failed();
}

// Reads the node's local translation, rotation and scaling, then replaces each channel that has
// keys by its curve's value at time 0. A translation (1, 2, 3) whose Y curve gives 5 at time 0
// becomes (1, 5, 3). Without an animation layer the property values stand, and a curve without
// keys does not override them.
KFbxWriter3DS::Transform KFbxWriter3DS::NodeTransform(KFbxNode* node) {
    Transform transform;
    KFbxProperty* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
    KFbxVector4* vectors[3] = {&transform.mTranslation, &transform.mRotation, &transform.mScaling};
    static constexpr const char* CHANNELS[3] = {"X", "Y", "Z"};
    for (int p = 0; p < 3; ++p) {
        const KFbxDouble3 value = properties[p]->GetDouble3();
        *vectors[p] = KFbxVector4(value.mData[0], value.mData[1], value.mData[2]);
        for (int c = 0; c < 3 && mAnimLayer; ++c)
            if (KFbxAnimCurve* curve = properties[p]->GetCurveForChannel(mAnimLayer, CHANNELS[c]);
                curve && curve->KeyGetCount() > 0)
                (*vectors[p])[c] = curve->Evaluate(KTime(0));
    }
    return transform;
}

// Puts the records of one node and then visits its children, so a parent's records come before
// those of its descendants. A node that is skipped, because its option is off or its light type is
// not handled, still has its children visited.
void KFbxWriter3DS::WriteNode(KFbxNode* node) {
    if (!node || mWriteFailed) return;
    const Transform transform = NodeTransform(node);
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? int(attribute->GetAttributeType()) : -1;
    const std::string name = NameOf(node);
    if (type == KFbxNodeAttribute::eMESH || type == KFbxNodeAttribute::eNURB ||
        type == KFbxNodeAttribute::ePATCH) {
        if (OptionOn(MESH)) {
            // NURBS and patches are triangulated on copies, without textures.
            const bool texture = mOptions[TEXTURE];
            KFbxGeometryConverter converter(mSdk);
            KFbxMesh* copy = nullptr;
            KFbxMesh* mesh = node->GetMesh();
            if (type == KFbxNodeAttribute::eNURB && node->GetNurb()) {
                mesh = copy = converter.TriangulateNurb(node->GetNurb());
                mOptions[TEXTURE] = false;
            } else if (type == KFbxNodeAttribute::ePATCH && node->GetPatch()) {
                mesh = copy = converter.TriangulatePatch(node->GetPatch());
                mOptions[TEXTURE] = false;
            }
            if (mesh)
                for (const MeshObject3ds& object : ConvertMesh(node, *mesh, transform)) {
                    PutMesh3ds(mDatabase, object);
                    ObjectMotion3ds motion = BuildObjectMotion(node);
                    motion.name = object.name;
                    PutObjectMotion3ds(mDatabase, motion);
                }
            // Only the triangulated copy is destroyed; a mesh taken from the node belongs to the
            // scene.
            if (copy) copy->Destroy();
            mOptions[TEXTURE] = texture;
        }
    } else if (type == KFbxNodeAttribute::eLIGHT) {
        auto* light = static_cast<KFbxLight*>(attribute);
        const int lightType = light->LightType.GetIntValue();
        // Light types 0 and 2 are written, as omni light and spotlight; other types put no record.
        if (OptionOn(LIGHT) && lightType == 0) {
            PutLight3ds(mDatabase, ConvertOmniLight(*light, transform.mTranslation, name));
            PutOmnilightMotion3ds(mDatabase, BuildOmniMotion(node, *light));
        } else if (OptionOn(LIGHT) && lightType == 2) {
            // The motion is built before the light because ConvertSpotLight takes the first keys
            // of its tracks as the light's fixed values.
            const SpotlightMotion3ds motion = BuildSpotMotion(node, *light);
            PutLight3ds(mDatabase, ConvertSpotLight(*light, transform.mTranslation, name, motion));
            PutSpotlightMotion3ds(mDatabase, motion);
        }
    } else if (type == KFbxNodeAttribute::eCAMERA) {
        if (OptionOn(CAMERA)) {
            auto* camera = static_cast<KFbxCamera*>(attribute);
            const CameraMotion3ds motion = BuildCameraMotion(node, *camera);
            PutCamera3ds(mDatabase,
                         ConvertCamera(node, *camera, transform.mTranslation, name, motion));
            PutCameraMotion3ds(mDatabase, motion);
        }
    } else {
        const bool reference = IsReferenceNode(node);
        // The scene's root has no parent, so it becomes a dummy only with the reference node
        // option on. A node with the reference prefix is never written as one: its scaling has
        // gone into the file's scale.
        if ((node->GetParent() || OptionOn(REFERENCE_NODE)) && !reference) {
            bool target = false;
            const KFbxProperty& root = node->RootProperty;
            for (int i = 0; i < root.GetDstPropertyCount() && !target; ++i)
                target = root.GetDstProperty(i).GetName() == "LookAtProperty";
            if (!target) {
                ObjectMotion3ds motion = BuildObjectMotion(node);
                motion.name = "$$$DUMMY";
                // Dummies share one object name and are told apart by the instance name, which
                // keeps the first 11 characters.
                motion.instance = name.substr(0, 11);
                motion.bound_min = {-0.5f, -0.5f, -0.5f};
                motion.bound_max = {0.5f, 0.5f, 0.5f};
                PutObjectMotion3ds(mDatabase, motion);
            }
        }
    }
    if (Failed()) return;
    for (int i = 0; i < node->GetChildCount(); ++i) WriteNode(node->GetChild(i));
}

namespace {

// Narrows the doubles to floats and drops the fourth component.
Point3ds ToPoint(const KFbxVector4& v) { return {float(v[0]), float(v[1]), float(v[2])}; }

// The first key of a track as a point or a value; the fallback when the track has none.
Point3ds FirstPoint(const TrackData3ds& track, Point3ds fallback) {
    // A point takes three values, so a track with fewer counts as having no key.
    return track.values.size() >= 3 ? Point3ds{track.values[0], track.values[1], track.values[2]}
                                    : fallback;
}

float FirstValue(const TrackData3ds& track, float fallback) {
    return track.values.empty() ? fallback : track.values[0];
}

}  // namespace

// This and the three conversions below depend on mAxes, which Write sets from the scene's axis
// system before the first record is built.
Point3ds KFbxWriter3DS::ConvertPosition(const KFbxVector4& v) const {
    return ToPoint(mAxes.Point(v));
}

Point3ds KFbxWriter3DS::ConvertScale(const KFbxVector4& v) const { return ToPoint(mAxes.Scale(v)); }

KFbxVector4 KFbxWriter3DS::ConvertRotation(const KFbxVector4& euler) const {
    return mAxes.Rotation(euler);
}

Point3ds KFbxWriter3DS::ConvertRotationAxis(const KFbxVector4& axis) const {
    return ToPoint(mAxes.RotationAxis(axis));
}

Light3ds KFbxWriter3DS::ConvertOmniLight(KFbxLight& light, const KFbxVector4& translation,
                                         const std::string& name) {
    Light3ds record;
    InitLight3ds(record);
    record.name = name.substr(0, 10);
    record.position = ConvertPosition(translation);
    const KFbxDouble3 color = light.Color.GetDouble3();
    record.color = {float(color.mData[0]), float(color.mData[1]), float(color.mData[2])};
    // Intensity is a percentage: 100 gives a multiplier of 1, and 50 gives 0.5.
    record.multiplier = float(light.Intensity.GetDoubleValue() / 100.0);
    return record;
}

Light3ds KFbxWriter3DS::ConvertSpotLight(KFbxLight& light, const KFbxVector4& translation,
                                         const std::string& name,
                                         const SpotlightMotion3ds& motion) {
    Light3ds record;
    InitSpotlight3ds(record);
    const Light3ds omni = ConvertOmniLight(light, translation, name);
    // The shared fields are copied one by one because assigning the whole record would replace the
    // spot part that InitSpotlight3ds prepared.
    record.name = omni.name;
    record.position = omni.position;
    record.color = omni.color;
    record.multiplier = omni.multiplier;
    if (record.spot) {
        const float cone = float(light.ConeAngle.GetDoubleValue());
        // Without keys, hotspot and falloff both fall back to the light's cone angle, while the
        // target keeps the value set by InitSpotlight3ds.
        record.spot->hotspot = FirstValue(motion.hotspot, cone);
        record.spot->falloff = FirstValue(motion.falloff, cone);
        record.spot->roll = FirstValue(motion.roll, 0.0f);
        record.spot->target = FirstPoint(motion.target, record.spot->target);
    }
    return record;
}

Camera3ds KFbxWriter3DS::ConvertCamera(KFbxNode* node, KFbxCamera& camera,
                                       const KFbxVector4& translation, const std::string& name,
                                       const CameraMotion3ds& motion) {
    Camera3ds record;
    InitCamera3ds(record);
    record.name = name.substr(0, 10);
    record.position = ConvertPosition(translation);
    if (KFbxNode* target = node->GetTarget()) {
        const KFbxDouble3 at = target->LclTranslation.GetDouble3();
        record.target = ConvertPosition(KFbxVector4(at.mData[0], at.mData[1], at.mData[2]));
    }
    // The target is settled in three steps: the initial value, then the target node's local
    // translation if there is one, then the first key of the target track, which overrides both.
    record.target = FirstPoint(motion.target, record.target);
    record.fov = FirstValue(motion.fov, record.fov);
    record.roll = FirstValue(motion.roll, record.roll);
    // Besides returning the camera's record, this puts the camera's background colour into the
    // database, so mDatabase must exist when it is called.
    Background3ds background;
    InitBackground3ds(background);
    const KFbxDouble3 color = camera.BackgroundColor.GetDouble3();
    background.solid = {float(color.mData[0]), float(color.mData[1]), float(color.mData[2])};
    PutBackground3ds(mDatabase, background);
    return record;
}

}  // namespace QOR::Fbx
