// The objects of an FBX 5 file: the "Objects" section of the newer conventions or the
// top-level "Model" fields of the older ones, the dispatch by type, scene information and
// thumbnails, models with their targets, children, limits, pivots, property blocks, user
// properties and channel defaults, and the node attributes (markers, skeletons, lights,
// camera switchers, cameras; geometry in KFbxReaderFbx5Geometry.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveNode.h"
#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSetPlug.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxDataType.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/fbx5/KFbx5Support.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxNurb.h"
#include "fbx/geometry/KFbxPatch.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxCamera.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxLight.h"
#include "fbx/scene/KFbxMarker.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxNull.h"
#include "fbx/scene/KFbxOpticalReference.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSkeleton.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// The order is part of the contract: ParseConstraintType returns the position in this table plus
// one, and ReadObject tests for 7 to single out "Character". Inserting or reordering a name shifts
// those codes.
const char* const CONSTRAINT_TYPES[] = {"Position From Positions",
                                        "Rotation From Rotations",
                                        "Scale From Scales",
                                        "Parent-Child",
                                        "Single Chain IK",
                                        "Aim",
                                        "Character"};

// Sets a property found by name. An object without that property is left as it is and nothing is
// reported, so a misspelt name goes unnoticed. The value travels by address together with a type
// code, and the two must agree: eFbxNumber goes with a double.
void SetDouble(KFbxObject& object, const char* name, double value) {
    KFbxProperty property = object.FindProperty(name);
    if (property.IsValid()) property.Set(&value, eFbxNumber);
}

void SetBool(KFbxObject& object, const char* name, bool value) {
    KFbxProperty property = object.FindProperty(name);
    if (property.IsValid()) property.Set(&value, eFbxBool);
}

// The code tells the property how to read the int behind the pointer. Enum is the usual case here;
// a plain integer property needs eFbxInteger passed explicitly, as ReadCamera does for
// FrameSamplingCount.
void SetInt(KFbxObject& object, const char* name, int value, int code = eFbxEnum) {
    KFbxProperty property = object.FindProperty(name);
    if (property.IsValid()) property.Set(&value, code);
}

// The caller must supply at least three doubles, since eFbxVector stands for a three-component
// value.
void SetDouble3(KFbxObject& object, const char* name, const double* values) {
    KFbxProperty property = object.FindProperty(name);
    if (property.IsValid()) property.Set(values, eFbxVector);
}

// Three doubles of the named field; false when absent.
bool Read3(KFbx& file, const char* name, double* values) {
    // When the field is absent the array is not touched. Callers rely on this: they fill it with
    // defaults first and may ignore the result, or test the result before using an array they left
    // unset.
    if (!file.FieldReadBegin(name)) return false;
    file.FieldReadDoubles(values, 3);
    file.FieldReadEnd();
    return true;
}

}  // namespace

// Maps the file's constraint name to a code from 1 to 7, and gives 0 for a null or unknown name.
// The match is exact, including case: "Aim" sits at index 5 and gives 6, while "aim" gives 0.
int KFbxReaderFbx::ParseConstraintType(const char* text) {
    for (int i = 0; i < 7; ++i)
        if (text && std::strcmp(text, CONSTRAINT_TYPES[i]) == 0) return i + 1;
    return 0;
}

// ----- Sections -----

bool KFbxReaderFbx::ReadObjects(KFbxScene& scene, const std::vector<std::string>& types) {
    // A file without this section is not an error; there is simply nothing to read.
    if (!mFile->FieldReadBegin("Objects")) return true;
    if (mFile->FieldReadBlockBegin()) {
        // Objects are created type by type in the order of the caller's list, not in the order
        // they stand in the file. A type missing from the list is not read at all.
        for (const std::string& type : types) {
            const int count = mFile->FieldGetInstanceCount(type.c_str());
            for (int i = 0; i < count; ++i) {
                if (!mFile->FieldReadBeginAt(type.c_str(), i)) continue;
                // The full name and the subtype are values of the field itself, stored in this
                // order, so both are taken before its block is entered.
                const std::string fullName = mFile->FieldReadString();
                const std::string subType = mFile->FieldReadString();
                if (mFile->FieldReadBlockBegin()) {
                    // The stripped name becomes the object's own name, while the full name with
                    // its prefix serves as the key in mObjectMap.
                    ReadObject(scene, type, subType, Fbx5StripPrefix(fullName.c_str()), fullName);
                    mFile->FieldReadBlockEnd();
                }
                // Runs even when the block did not open, because each successful begin needs its
                // matching end before the next instance is looked up.
                mFile->FieldReadEnd();
            }
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
    return true;
}

// Handles the older convention, where models stand at the top level instead of inside "Objects".
// Each instance becomes a node, is listed by name and in file order, and is then filled by
// ReadModel. Unlike in ReadObject, the key in mObjectMap is the stripped name.
bool KFbxReaderFbx::ReadTopLevelModels(KFbxScene&) {
    const int count = mFile->FieldGetInstanceCount("Model");
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("Model", i)) continue;
        const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
        KFbxNode* node = KFbxNode::Create(mManager, name.c_str());
        if (node) {
            // A later model of the same name replaces the earlier one in the map, where
            // children are found by name; every model stays in the order list and in the
            // scene.
            mNodeMap[name] = node;
            mNodeOrder.push_back(node);
            if (mFile->FieldReadBlockBegin()) {
                ReadModel(*node);
                mFile->FieldReadBlockEnd();
                // Entered only once the model's block has been read, so a "Model" field without a
                // block appears in mNodeMap and mNodeOrder but not here.
                mObjectMap[name] = node;
            }
        }
        mFile->FieldReadEnd();
    }
    return true;
}

// Creates one object according to its type and subtype and hands it to the matching reader. The
// caller must already have opened the object's block, since the readers look up fields inside it.
// Unknown types and subtypes are passed over, and the result is true in each case, so one unusable
// object does not stop the rest.
bool KFbxReaderFbx::ReadObject(KFbxScene& scene, const std::string& type,
                               const std::string& subType, const std::string& name,
                               const std::string& fullName) {
    const char* objectName = name.c_str();
    // Accepts null, which lets the branches below pass on the result of a Create call without a
    // test of their own. The member flag decides whether the object is also added to the scene.
    const auto registerObject = [&](KFbxObject* object, bool member) {
        if (!object) return;
        mObjectMap[fullName] = object;
        if (member) scene.AddMember(object);
    };
    if (type == "SceneInfo") {
        scene.SetDocumentInfo(ReadSceneInfo(subType.c_str()));
    } else if (type == "Model") {
        KFbxNode* node = KFbxNode::Create(mManager, objectName);
        if (!node) return true;
        scene.AddMember(node);
        // Two keys for one node: its own name here, by which models refer to each other, and the
        // full name in mObjectMap below.
        mNodeMap[node->GetName()] = node;
        mNodeOrder.push_back(node);
        ReadModel(*node);
        mObjectMap[fullName] = node;
    } else if (type == "Material") {
        KFbxSurfacePhong* material = KFbxSurfacePhong::Create(mManager, objectName);
        if (material) ReadMaterial(*material);
        registerObject(material, true);
    } else if (type == "Texture") {
        KFbxTexture* texture = KFbxTexture::Create(mManager, objectName);
        if (texture) ReadTexture(*texture);
        registerObject(texture, true);
    } else if (type == "Video") {
        KFbxVideo* video = KFbxVideo::Create(mManager, objectName);
        if (video) ReadVideo(*video);
        registerObject(video, true);
    } else if (type == "Deformer" && (subType == "Skin" || subType == "Cluster")) {
        // Skin and cluster share one base pointer so that a single registration at the end covers
        // both.
        KFbxObject* deformer = nullptr;
        if (subType == "Skin") {
            KFbxSkin* skin = KFbxSkin::Create(mManager, objectName);
            if (skin) ReadSkin(*skin);
            deformer = skin;
        } else {
            KFbxCluster* cluster = KFbxCluster::Create(mManager, objectName);
            if (cluster) ReadCluster(*cluster);
            deformer = cluster;
        }
        registerObject(deformer, true);
    } else if (type == "Pose" && subType == "CharacterPose") {
        // The content of a character pose lies one level deeper, in "PoseScene". Without that
        // field no pose is created.
        if (!mFile->FieldReadBegin("PoseScene")) return true;
        if (mFile->FieldReadBlockBegin()) {
            const int index = scene.CreateCharacterPose(objectName);
            KFbxObject* pose = scene.GetCharacterPose(index);
            // The pose is created inside the scene before its content is known, so a failed read
            // has to take it out again by its index.
            if (index >= 0 && pose && !ReadCharacterPose(*pose)) scene.DestroyCharacterPose(index);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    } else if (type == "Pose" && (subType == "BindPose" || subType == "RestPose")) {
        KFbxPose* pose = KFbxPose::Create(mManager, objectName);
        if (!pose) return true;
        // The flag is set before ReadPose runs, and the same distinction is passed to it as an
        // argument.
        pose->SetIsBindPose(subType == "BindPose");
        // Here the order is the reverse of the character pose: the pose joins the scene only after
        // it was read successfully, so a failure needs nothing more than destroying the object.
        if (ReadPose(pose, subType == "BindPose"))
            scene.AddMember(pose);
        else
            pose->Destroy();
    } else if (type == "GenericNode") {
        KFbxGenericNode* node = KFbxGenericNode::Create(mManager, objectName);
        // The version is read and its value dropped; nothing in this branch depends on it.
        mFile->FieldReadIntNamed("Version", 100);
        registerObject(node, true);
    } else if (type == "Constraint") {
        const int kind = ParseConstraintType(subType.c_str());
        // Code 7 is "Character". Characters are created through the scene and addressed by index,
        // so they are put in mObjectMap directly, without the AddMember step that the other
        // constraints go through.
        if (kind == 7) {
            const int index = scene.CreateCharacter(objectName);
            auto* character = KFbxCast<KFbxCharacter>(scene.GetCharacter(index));
            if (index < 0 || !character) return true;
            // ReadCharacter reports an input kind and index through these two variables; this
            // caller makes no use of them.
            int inputKind = 0, inputIndex = -1;
            ReadCharacter(*character, inputKind, inputIndex);
            mObjectMap[fullName] = character;
        } else if (kind > 0) {
            // The concrete constraint class is found through the subtype as written in the file.
            // If no class is registered under that name, the pointer stays null and the object is
            // skipped.
            KFbxClassId classId = mManager->FindClassByFbxTypeName("Constraint", subType.c_str());
            auto* constraint =
                classId.IsValid()
                    ? KFbxCast<KFbxConstraint>(mManager->CreateObject(classId, objectName))
                    : nullptr;
            if (!constraint) return true;
            if (ReadConstraint(*constraint)) {
                registerObject(constraint, true);
            } else {
                // A constraint that could not be read was neither mapped nor added to the scene
                // yet, so destroying it is enough.
                constraint->Destroy();
            }
        }
    } else if (type == "ControlSetPlug" && subType == "ControlSetPlug") {
        const int index = scene.CreateControlSetPlug(objectName);
        KFbxObject* plug = scene.GetControlSetPlug(index);
        if (index < 0 || !plug) return true;
        mFile->FieldReadIntNamed("Version", 100);
        // The plug's settings come from the generic property block, which fills the properties the
        // plug already has by name.
        ReadPropertiesBlock(*plug);
        mObjectMap[fullName] = plug;
    }
    return true;
}

// ----- Scene information -----

KFbxDocumentInfo* KFbxReaderFbx::ReadSceneInfo(const char* subType) {
    // Only the "UserData" subtype, in upper or lower case, carries scene information. For others
    // the result is null, and ReadObject passes that null on to SetDocumentInfo.
    if (!subType || KString(subType).CompareNoCase("UserData") != 0) return nullptr;
    KFbxDocumentInfo* info = KFbxDocumentInfo::Create(mManager, "");
    if (!info) return nullptr;
    mFile->FieldReadIntNamed("Version", 100);
    // The thumbnail is optional: null is passed on when the file has none or when it was rejected.
    info->SetSceneThumbnail(ReadThumbnail());
    if (mFile->FieldReadBegin("MetaData")) {
        if (mFile->FieldReadBlockBegin()) {
            mFile->FieldReadIntNamed("Version", 100);
            // A text missing from the file becomes an empty string.
            info->mTitle = mFile->FieldReadStringNamed("Title", "");
            info->mSubject = mFile->FieldReadStringNamed("Subject", "");
            info->mAuthor = mFile->FieldReadStringNamed("Author", "");
            info->mKeywords = mFile->FieldReadStringNamed("Keywords", "");
            info->mRevision = mFile->FieldReadStringNamed("Revision", "");
            info->mComment = mFile->FieldReadStringNamed("Comment", "");
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    return info;
}

// Returns null unless the thumbnail has an "ImageEncoding" of 0, which is also assumed when the
// field is missing, and a size other than 0. If these hold but "ImageData" is missing, the
// thumbnail is still returned, just without an image being set.
KFbxThumbnail* KFbxReaderFbx::ReadThumbnail() {
    if (!mFile->FieldReadBegin("Thumbnail")) return nullptr;
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(mManager, "");
    bool keep = false;
    if (thumbnail && mFile->FieldReadBlockBegin()) {
        mFile->FieldReadIntNamed("Version", 100);
        thumbnail->SetDataFormat(mFile->FieldReadIntNamed("Format", 0));
        thumbnail->SetSize(mFile->FieldReadIntNamed("Size", 0));
        keep = mFile->FieldReadIntNamed("ImageEncoding", 0) == 0 && thumbnail->GetSize() != 0;
        // The byte count comes from the thumbnail itself, so it is asked for only after format and
        // size have been set.
        const int bytes = thumbnail->GetSizeInBytes();
        if (keep && bytes > 0 && mFile->FieldReadBegin("ImageData")) {
            std::vector<int> values;
            Fbx5ReadOpenInts(*mFile, values);
            // The buffer has the size the thumbnail expects, whatever the file delivers: missing
            // values stay 0 and surplus ones are ignored. The file stores each byte as an integer,
            // and the mask keeps the low eight bits, so both 255 and -1 become 255.
            std::vector<uint8_t> image(size_t(bytes), 0);
            for (size_t i = 0; i < image.size() && i < values.size(); ++i)
                image[i] = uint8_t(values[i] & 0xFF);
            thumbnail->SetThumbnailImage(image.data());
            mFile->FieldReadEnd();
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
    // Also reached when the block could not be opened, since keep is still false then.
    if (!keep && thumbnail) {
        thumbnail->Destroy();
        thumbnail = nullptr;
    }
    return thumbnail;
}

// ----- Models -----

bool KFbxReaderFbx::ReadModel(KFbxNode& node) {
    // Fills one node from its open model block. References to other models are only noted by name,
    // because those models may not have been read yet. The node attribute is made before the
    // properties, and the file's convention decides whether transforms come from limits and pivots
    // or from the property block.
    const bool preVersion6 = mFile->IsPreVersion6Format();
    // A missing version counts as 100 and therefore marks the model as legacy too.
    node.SetLegacyModel(mFile->FieldReadIntNamed("Version", 100) < 232);
    // The field says hidden while the node stores visible. CompareNoCase gives 0 on a match, so
    // "True" or "true" yields false here; any other text, or no field, leaves the node visible.
    node.SetVisibility(KString(mFile->FieldReadStringNamed("Hidden", "")).CompareNoCase("True") !=
                       0);
    int shading = 0;
    if (mFile->FieldReadBegin("Shading")) {
        const char code = mFile->FieldReadChar();
        const char* const CODES = "WFYTU";
        // The shading code is the letter's position plus one: W gives 1, Y gives 3, U gives 5, and
        // an unknown letter gives 0. The test for a zero character is needed because strchr also
        // finds the terminating zero, which would give 6.
        const char* found = code ? std::strchr(CODES, code) : nullptr;
        shading = found ? int(found - CODES) + 1 : 0;
        mFile->FieldReadEnd();
    }
    node.SetShading(shading);
    // A missing or unknown text means culling off.
    const std::string culling = mFile->FieldReadStringNamed("Culling", "CullingOff");
    node.SetCullingType(culling == "CullingOnCCW"  ? KFbxNode::eCULLING_ON_CCW
                        : culling == "CullingOnCW" ? KFbxNode::eCULLING_ON_CW
                                                   : KFbxNode::eCULLING_OFF);
    // Targets and children by name, resolved once every model is read.
    if (mFile->FieldReadBegin("LookAtModel")) {
        mTargetMap.emplace_back(Fbx5StripPrefix(mFile->FieldReadString()), &node);
        mFile->FieldReadEnd();
    }
    double rotation[3] = {0, 0, 0};
    Read3(*mFile, "PostTargetRotation", rotation);
    node.SetPostTargetRotation(KFbxVector4(rotation[0], rotation[1], rotation[2]));
    // The array is reused, and Read3 leaves it alone when the field is absent. Without this reset
    // a model lacking "UpTargetRotation" would inherit the post-target rotation.
    rotation[0] = rotation[1] = rotation[2] = 0;
    Read3(*mFile, "UpTargetRotation", rotation);
    node.SetUpTargetRotation(KFbxVector4(rotation[0], rotation[1], rotation[2]));
    if (mFile->FieldReadBegin("UpVectorModel")) {
        mUpTargetMap.emplace_back(Fbx5StripPrefix(mFile->FieldReadString()), &node);
        mFile->FieldReadEnd();
    }
    if (mFile->FieldReadBegin("Children")) {
        const int count = mFile->FieldGetValueCount();
        for (int i = 0; i < count; ++i) {
            const std::string child = Fbx5StripPrefix(mFile->FieldReadString());
            // An empty name ends the list; any names after it are not read.
            if (child.empty()) break;
            node.AddPendingChildName(child.c_str());
        }
        mFile->FieldReadEnd();
    }
    // Must come before the property block: ReadPropertiesBlock also fills the node attribute it
    // finds connected to the node, so that attribute has to exist by then.
    ReadNodeAttribute(node);
    if (preVersion6) {
        ReadModelLimits(node);
        // Pivots of older files can be left out with the "Pivot" option, which is on unless set
        // otherwise. The limits are read regardless.
        if (Option("Pivot", true)) ReadModelPivots(node);
    } else {
        ReadPropertiesBlock(node);
        // The pivot data is derived from the properties, so this has to follow the block that sets
        // them.
        node.UpdatePivotInfoFromProperties();
    }
    node.SetMultiLayer(mFile->FieldReadIntNamed("MultiLayer", 1) != 0);
    node.SetMultiTake(mFile->FieldReadIntNamed("MultiTake", 0));
    // The defaults of the legacy animation channels.
    mFile->FieldReadResetPosition();
    if (mFile->FieldGetInstanceCount("Channel") > 0) ReadObjectChannels(node, true);
    return true;
}

// Reads the "Limits" block of older models. Besides the limits proper it holds default values,
// rotation order and rotation axis, which end up in several places on the node. If the block is
// absent the node stays unchanged.
void KFbxReaderFbx::ReadModelLimits(KFbxNode& node) {
    if (!mFile->FieldReadBegin("Limits")) return;
    if (mFile->FieldReadBlockBegin()) {
        KFbxNodeLimitSet& limits = node.GetLimits();
        const char* const AUTO[] = {"TAuto", "RAuto", "SAuto"};
        const char* const ENABLE[] = {"TEnable", "REnable", "SEnable"};
        for (int kind = 0; kind < 3; ++kind) {
            KFbxLimits* limit = limits.GetLimits(kind);
            // Automatic means unlimited, and it is assumed when the field is missing. The limit is
            // therefore active only if the file says 0.
            const bool automatic = mFile->FieldReadIntNamed(AUTO[kind], 1) != 0;
            if (limit) limit->SetActive(!automatic);
            // Kind 1 is rotation. A rotation limit that is not automatic also switches on the
            // node's own rotation settings.
            if (kind == 1 && !automatic) node.SetRotationActive(true);
            // One flag in the file covers both ends and all three axes. Missing counts as off and
            // leaves the min and max flags as they are.
            if (limit && mFile->FieldReadIntNamed(ENABLE[kind], 0) != 0) {
                limit->SetMinActive(true, true, true);
                limit->SetMaxActive(true, true, true);
            }
        }
        // Reads three separately named components, with the same fallback for each one that is
        // missing.
        const auto vector = [&](const char* x, const char* y, const char* z, double fallback) {
            return KFbxVector4(mFile->FieldReadDoubleNamed(x, fallback),
                               mFile->FieldReadDoubleNamed(y, fallback),
                               mFile->FieldReadDoubleNamed(z, fallback));
        };
        const KFbxVector4 translation = vector("TXDefault", "TYDefault", "TZDefault", 0);
        // The default goes into both ends of the limit. With a TXDefault of 5, minimum and maximum
        // in X are both 5.
        limits.mTranslationLimits.SetMin(translation);
        limits.mTranslationLimits.SetMax(translation);
        // The rotation defaults do not go into the rotation limits as the other two do into
        // theirs, but become the pre-rotation of the source set.
        node.SetPreRotation(KFbxNode::eSOURCE_SET,
                            vector("RXDefault", "RYDefault", "RZDefault", 0));
        // Scaling falls back to 1, since 0 would collapse the model.
        const KFbxVector4 scaling = vector("SXDefault", "SYDefault", "SZDefault", 1);
        limits.mScalingLimits.SetMin(scaling);
        limits.mScalingLimits.SetMax(scaling);
        // An "RType" of 0 selects rotation order 6. Any other value, and a missing field, which
        // reads as 1, selects order 0.
        node.SetRotationOrder(KFbxNode::eSOURCE_SET,
                              mFile->FieldReadIntNamed("RType", 1) == 0 ? 6 : 0);
        // This value is read but not used, and the same holds for "AxisLen" below.
        mFile->FieldReadIntNamed("RClampType", 0);
        node.SetPostRotation(KFbxNode::eSOURCE_SET, vector("RXAxis", "RYAxis", "RZAxis", 0));
        mFile->FieldReadDoubleNamed("AxisLen", 1);
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
}

// Reads up to two pivot sets of an older model. The position in SETS is the set index handed to
// the node: 0 for "Package" and 1 for "File", so the order of the names matters. A set that is
// absent is skipped.
void KFbxReaderFbx::ReadModelPivots(KFbxNode& node) {
    if (!mFile->FieldReadBegin("Pivots")) return;
    if (mFile->FieldReadBlockBegin()) {
        mFile->FieldReadIntNamed("Version", 100);
        const char* const SETS[] = {"Package", "File"};
        for (int set = 0; set < 2; ++set) {
            if (!mFile->FieldReadBegin(SETS[set])) continue;
            if (mFile->FieldReadBlockBegin()) {
                // The flag can only activate the set. A value of 0 or a missing field leaves the
                // node's current state.
                if (mFile->FieldReadIntNamed("PivotEnabled", 0) != 0)
                    node.SetPivotState(set, KFbxNode::ePIVOT_STATE_ACTIVE);
                double v[3];
                // Each vector is applied only if the file has it, so the others keep what the node
                // holds already. Note the change of name: the file's "TranslationOffset" is stored
                // as the rotation offset.
                if (Read3(*mFile, "TranslationOffset", v))
                    node.SetRotationOffset(set, KFbxVector4(v[0], v[1], v[2]));
                if (Read3(*mFile, "RotationPivot", v))
                    node.SetRotationPivot(set, KFbxVector4(v[0], v[1], v[2]));
                if (Read3(*mFile, "PreRotation", v))
                    node.SetPreRotation(set, KFbxVector4(v[0], v[1], v[2]));
                if (Read3(*mFile, "PostRotation", v))
                    node.SetPostRotation(set, KFbxVector4(v[0], v[1], v[2]));
                if (Read3(*mFile, "ScalingPivot", v))
                    node.SetScalingPivot(set, KFbxVector4(v[0], v[1], v[2]));
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
}

// ----- Property blocks -----

bool KFbxReaderFbx::ReadPropertiesBlock(KFbxObject& object) {
    // Having no property block is normal and counts as success.
    if (!mFile->FieldReadBegin("Properties")) return true;
    if (mFile->FieldReadBlockBegin()) {
        // A block without a version reads as 0 and is skipped, as is any version up to 99.
        if (mFile->FieldReadIntNamed("Version", 0) > 99) {
            // A single block in the file serves two objects: the one passed in and, if one is
            // connected, its node attribute. That is how the settings of a light or camera reach
            // the attribute although they are stored with the model. The comparison keeps an
            // object from being handled twice.
            std::vector<KFbxObject*> owners = {&object};
            if (KFbxObject* attribute =
                    object.RootProperty.GetSrcObject(KFbxNodeAttribute::ClassId))
                if (attribute != &object) owners.push_back(attribute);
            for (KFbxObject* owner : owners) {
                // The loop runs over the properties the object already has and looks each one up
                // in the file. Fields with no matching property are therefore ignored, and no new
                // properties arise here.
                for (KFbxProperty property = owner->GetFirstProperty(); property.IsValid();
                     property = owner->GetNextProperty(property)) {
                    // Animatable properties are left out here; ReadModel reads the channel
                    // defaults separately, after this block.
                    if (property.GetFlag(PropertyFlag::Animatable)) continue;
                    if (!mFile->FieldReadBegin(property.GetName().GetBuffer())) continue;
                    // The property's own type, not the file, decides how the field is read. The
                    // variable handed to Set must match the code in each case, because Set
                    // receives only an address.
                    const int code = property.GetPropertyDataType().GetType();
                    switch (code) {
                        case eFbxBool: {
                            const bool value = mFile->FieldReadInt() != 0;
                            property.Set(&value, eFbxBool);
                            break;
                        }
                        case eFbxInteger:
                        case eFbxEnum: {
                            const int value = mFile->FieldReadInt();
                            // Passing the code on, instead of a fixed one, lets integers and enums
                            // share this branch.
                            property.Set(&value, code);
                            break;
                        }
                        case eFbxFloat: {
                            const float value = mFile->FieldReadFloat();
                            property.Set(&value, eFbxFloat);
                            break;
                        }
                        case eFbxNumber: {
                            const double value = mFile->FieldReadDouble();
                            property.Set(&value, eFbxNumber);
                            break;
                        }
                        case eFbxVector:
                        case eFbxVector4: {
                            double values[4] = {0, 0, 0, 0};
                            // Three or four components, depending on the type; the array starts at
                            // zero.
                            mFile->FieldReadDoubles(values, code == eFbxVector ? 3 : 4);
                            property.Set(values, code);
                            break;
                        }
                        case eFbxMatrix: {
                            KFbxMatrix matrix;
                            // The sixteen values fill the matrix with the second index running
                            // fastest: value 6 goes to position (1, 2).
                            for (int k = 0; k < 16; ++k)
                                matrix.Set(k / 4, k % 4, mFile->FieldReadDouble());
                            property.Set(&matrix, eFbxMatrix);
                            break;
                        }
                        case eFbxKString: {
                            const KString value(mFile->FieldReadString());
                            property.Set(&value, eFbxKString);
                            break;
                        }
                        case eFbxTime: {
                            const KTime value = mFile->FieldReadTime();
                            property.Set(&value, eFbxTime);
                            break;
                        }
                        case eFbxDistance: {
                            // The number precedes its unit in the file. Reading it in a statement
                            // of its own fixes that order, which two reads among the constructor's
                            // arguments would not.
                            const float value = mFile->FieldReadFloat();
                            const KFbxDistance distance(value, mFile->FieldReadString());
                            property.Set(&distance, eFbxDistance);
                            break;
                        }
                        // A property of another type keeps its value; the field is still closed
                        // below.
                        default:
                            break;
                    }
                    mFile->FieldReadEnd();
                }
            }
        }
        mFile->FieldReadBlockEnd();
    }
    mFile->FieldReadEnd();
    return true;
}

// Turns the "UserProperty" fields of older files into properties on the node. Files of the newer
// convention return at once. ReadNodeAttribute calls this after it has attached the attribute.
bool KFbxReaderFbx::ReadUserProperties(KFbxNode& node) {
    if (!mFile->IsPreVersion6Format()) return true;
    const int count = mFile->FieldGetInstanceCount("UserProperty");
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("UserProperty", i)) continue;
        if (mFile->FieldReadBlockBegin()) {
            std::string name = mFile->FieldReadStringNamed("Name", "UserProp");
            const std::string type = mFile->FieldReadStringNamed("Type", "");
            const std::string label = mFile->FieldReadStringNamed("Label", "");
            // The type becomes part of the property name, except for vectors: "Speed" of type
            // "Integer" is created as "Speed (Integer)". Code that looks up such a property must
            // use the longer name.
            if (KString(type.c_str()).CompareNoCase("Vector") != 0) name += " (" + type + ")";
            // The type text is tried first as a data type name, then as the name used in files. If
            // neither is known, the property is created as a double so that it is not lost.
            KFbxDataType dataType = KFbxDataType::FindByName(type.c_str());
            if (!dataType.IsValid()) dataType = KFbxDataType::FindByFileTypeName(type.c_str());
            if (!dataType.IsValid()) dataType = KFbxDataType::FindByName("double");
            KFbxProperty property =
                KFbxProperty::Create(&node, dataType, name.c_str(), label.c_str());
            if (property.IsValid()) {
                property.ModifyFlag(PropertyFlag::UserDefined | PropertyFlag::Animatable, true);
                const int code = dataType.GetType();
                // Colours are recognised by their type name, because they need the clamping and
                // the fourth component below.
                const bool color = KString(dataType.GetName()).Find("Color") >= 0;
                // Read3 fills the first three entries only, so the last one stays 1 and serves as
                // the fourth component of a colour.
                double values[4] = {0, 0, 0, 1};
                if (color) {
                    if (Read3(*mFile, "Value", values)) {
                        // Components are limited to the range 0 to 1: a stored 1.5 becomes 1.
                        for (int k = 0; k < 3; ++k) values[k] = std::clamp(values[k], 0.0, 1.0);
                        property.Set(values, eFbxVector4);
                    }
                } else if (code == eFbxBool) {
                    const bool value = mFile->FieldReadIntNamed("Value", 0) != 0;
                    property.Set(&value, eFbxBool);
                } else if (code == eFbxInteger) {
                    const int value = mFile->FieldReadIntNamed("Value", 0);
                    property.Set(&value, eFbxInteger);
                } else if (code == eFbxFloat || code == eFbxNumber) {
                    // Both float and double properties are set from a double, and the code names
                    // the type of the variable passed, not that of the property. A missing value
                    // sets 0, whereas a missing vector or colour leaves the property's initial
                    // value.
                    const double value = mFile->FieldReadDoubleNamed("Value", 0);
                    property.Set(&value, eFbxNumber);
                } else if ((code == eFbxVector || code == eFbxVector4) &&
                           Read3(*mFile, "Value", values)) {
                    property.Set(values, eFbxVector);
                }
                // Infinite bounds stand for no limit when the file gives none.
                property.SetMinLimit(
                    mFile->FieldReadDoubleNamed("Min", -std::numeric_limits<double>::infinity()));
                property.SetMaxLimit(
                    mFile->FieldReadDoubleNamed("Max", std::numeric_limits<double>::infinity()));
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    return true;
}

// ----- Node attributes -----

bool KFbxReaderFbx::ReadNodeAttribute(KFbxNode& node) {
    std::string type;
    const bool typed = mFile->FieldReadBegin("Type");
    if (typed) {
        type = mFile->FieldReadString();
        mFile->FieldReadEnd();
    }
    const bool preVersion6 = mFile->IsPreVersion6Format();
    static const struct {
        const char* mName;
        int mType;
    } MARKERS[] = {{"Marker", KFbxMarker::eSTANDARD},
                   {"OpticalMarker", KFbxMarker::eOPTICAL},
                   {"IKEffector", KFbxMarker::eIK_EFFECTOR},
                   {"FKEffector", KFbxMarker::eFK_EFFECTOR}};
    // The index is passed on as the skeleton type, so this order has to match the values of
    // KFbxSkeleton's type enum.
    static const char* const SKELETONS[] = {"Root", "Limb", "LimbNode", "Effector"};
    KFbxNodeAttribute* attribute = nullptr;
    // A model without a "Type" field is taken to be a mesh.
    if (!typed) {
        KFbxMesh* mesh = KFbxMesh::Create(mManager, "");
        if (mesh) ReadMesh(*mesh);
        attribute = mesh;
    } else if (type == "Null") {
        KFbxNull* null = KFbxNull::Create(mManager, "");
        attribute = null;
    } else if (type == "Nurb") {
        KFbxNurb* nurb = KFbxNurb::Create(mManager, "");
        if (nurb) ReadNurb(*nurb);
        attribute = nurb;
    } else if (type == "Patch") {
        KFbxPatch* patch = KFbxPatch::Create(mManager, "");
        if (patch) ReadPatch(*patch);
        attribute = patch;
    } else if (type == "Camera") {
        KFbxCamera* camera = KFbxCamera::Create(mManager, "");
        if (camera) ReadCamera(*camera);
        attribute = camera;
    } else if (type == "Optical") {
        attribute = KFbxOpticalReference::Create(mManager, "");
    } else if (type == "Light") {
        KFbxLight* light = KFbxLight::Create(mManager, "");
        if (light) {
            // Attached at once, and the shared pointer stays null. The common step at the end is
            // thus skipped, which keeps the user properties from being read twice.
            node.SetNodeAttribute(light);
            ReadLight(*mFile, *light);
            if (preVersion6) ReadUserProperties(node);
        }
    } else if (type == "CameraSwitcher") {
        KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(mManager, "");
        if (switcher) {
            node.SetNodeAttribute(switcher);
            // Unlike the light, the switcher gets no user properties.
            ReadCameraIndex(*mFile, *switcher);
        }
    } else {
        for (const auto& marker : MARKERS) {
            if (type != marker.mName) continue;
            KFbxMarker* created = KFbxMarker::Create(mManager, "");
            if (!created) break;
            // The type is set before ReadMarker, which tests for an IK effector to decide whether
            // to read the reach values.
            created->SetType(marker.mType);
            node.SetNodeAttribute(created);
            ReadMarker(*created);
            if (preVersion6) ReadUserProperties(node);
        }
        for (int kind = 0; kind < 4; ++kind) {
            if (type != SKELETONS[kind]) continue;
            KFbxSkeleton* skeleton = KFbxSkeleton::Create(mManager, "");
            if (skeleton) ReadSkeleton(*skeleton, kind);
            attribute = skeleton;
        }
    }
    if (attribute) {
        node.SetNodeAttribute(attribute);
        if (preVersion6) ReadUserProperties(node);
    }
    // Runs for whichever attribute the node has now, including those attached inside their own
    // branch.
    ClearTextureList(KFbxCast<KFbxLayerContainer>(node.GetNodeAttribute()));
    return true;
}

// The object must really be a KFbxSkeleton, as the cast does not check it. An effector receives
// its type and nothing else; a limb length is read only for a limb, and a colour for anything but
// the root.
void KFbxReaderFbx::ReadSkeleton(KFbxObject& object, int type) {
    auto& skeleton = static_cast<KFbxSkeleton&>(object);
    skeleton.SetSkeletonType(type);
    if (type == KFbxSkeleton::eEFFECTOR) return;
    if (type == KFbxSkeleton::eLIMB && mFile->FieldReadBegin("LimbLength")) {
        SetDouble(skeleton, "LimbLength", mFile->FieldReadDouble());
        mFile->FieldReadEnd();
    }
    if (mFile->FieldReadBegin("Properties")) {
        if (mFile->FieldReadBlockBegin()) {
            if (mFile->FieldReadBegin("Size")) {
                SetDouble(skeleton, "Size", mFile->FieldReadDouble());
                mFile->FieldReadEnd();
            }
            double color[3];
            if (type != KFbxSkeleton::eROOT && Read3(*mFile, "Color", color))
                skeleton.SetLimbNodeColor(KFbxColor(color[0], color[1], color[2]));
            mFile->FieldReadBlockEnd();
        }
        // The next branch applies only when there is no "Properties" block.
        mFile->FieldReadEnd();
    } else if (type == KFbxSkeleton::eLIMB_NODE && mFile->FieldReadBegin("Size")) {
        // The size outside a property block is on another scale: a stored 0.5 becomes 50. Inside
        // the block the value is taken as it stands.
        SetDouble(skeleton, "Size", mFile->FieldReadDouble() * 100);
        mFile->FieldReadEnd();
    }
}

// Fills a marker from its "Properties" block or, where there is none, takes the colour from the
// channel defaults. The colour starts as the marker's own, limited to 0 to 1, so components
// missing from the file keep a usable value. It is written back once, after both paths.
bool KFbxReaderFbx::ReadMarker(KFbxMarker& marker) {
    double color[3] = {0, 0, 0};
    marker.Color.Get(color, eFbxVector);
    for (double& component : color) component = std::clamp(component, 0.0, 1.0);
    if (mFile->FieldReadBegin("Properties")) {
        if (mFile->FieldReadBlockBegin()) {
            // The marker's current values serve as defaults, so a missing field changes nothing.
            SetInt(marker, "Look", mFile->FieldReadIntNamed("Look", marker.Look.GetIntValue()));
            SetDouble(marker, "Size",
                      mFile->FieldReadDoubleNamed("Size", marker.Size.GetDoubleValue()));
            Read3(*mFile, "Color", color);
            double pivot[3];
            if (Read3(*mFile, "IKPivot", pivot)) SetDouble3(marker, "IKPivot", pivot);
            SetBool(marker, "ShowLabel",
                    mFile->FieldReadIntNamed("ShowLabel", marker.ShowLabel.GetBoolValue()) != 0);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    } else {
        const int count = mFile->FieldGetInstanceCount("Channel");
        for (int i = 0; i < count; ++i) {
            if (!mFile->FieldReadBeginAt("Channel", i)) continue;
            // The colour is nested: a "Color" channel holds the channels "X", "Y" and "Z", each
            // with its own "Default". If only Y is given, with 0.4, just the second component
            // changes.
            const bool isColor = Fbx5StripPrefix(mFile->FieldReadString()) == "Color";
            if (isColor && mFile->FieldReadBlockBegin()) {
                const char* const AXES[] = {"X", "Y", "Z"};
                const int axes = mFile->FieldGetInstanceCount("Channel");
                for (int a = 0; a < axes; ++a) {
                    if (!mFile->FieldReadBeginAt("Channel", a)) continue;
                    const std::string axis = mFile->FieldReadString();
                    for (int k = 0; k < 3; ++k)
                        if (axis == AXES[k] && mFile->FieldReadBlockBegin()) {
                            color[k] = mFile->FieldReadDoubleNamed("Default", color[k]);
                            mFile->FieldReadBlockEnd();
                        }
                    mFile->FieldReadEnd();
                }
                mFile->FieldReadBlockEnd();
            }
            mFile->FieldReadEnd();
            // The first colour channel settles the matter; further ones are not looked at.
            if (isColor) break;
        }
        // The search through the channels has moved the reading position, and the reach fields
        // below are looked up from the start again.
        mFile->FieldReadResetPosition();
    }
    marker.Color.Set(color, eFbxVector);
    if (marker.GetType() == KFbxMarker::eIK_EFFECTOR) {
        // Each pair holds the field name in the file and the property name on the marker, which
        // differ by their spaces.
        const char* const REACH[][2] = {{"IKReachTranslation", "IK Reach Translation"},
                                        {"IKReachRotation", "IK Reach Rotation"}};
        for (const auto& reach : REACH) {
            KFbxProperty property = marker.FindProperty(reach[1]);
            // Missing reach properties are created as animatable doubles, so an IK effector has
            // both after reading. The value is 0 if the file gives none.
            if (!property.IsValid()) {
                property =
                    KFbxProperty::Create(&marker, KFbxDataType::FindByName("double"), reach[1]);
                property.ModifyFlag(PropertyFlag::Animatable, true);
            }
            const double value = mFile->FieldReadDoubleNamed(reach[0], 0);
            if (property.IsValid()) property.Set(&value, eFbxNumber);
        }
    }
    return true;
}

// ----- Cameras -----

bool KFbxReaderFbx::ReadCamera(KFbxCamera& camera) {
    // A missing version reads as 0, which selects the oldest variant at each of the thresholds
    // below: 116, 200 and 210.
    const int version = mFile->FieldReadIntNamed("Version", 0);
    const bool legacy = mFile->IsPreVersion6Format();
    double v[3];
    if (Read3(*mFile, "Position", v)) SetDouble3(camera, "Position", v);
    // File and property names differ here: "Up" becomes "UpVector", and "LookAt" becomes
    // "InterestPosition".
    if (Read3(*mFile, "Up", v)) SetDouble3(camera, "UpVector", v);
    if (Read3(*mFile, "LookAt", v)) SetDouble3(camera, "InterestPosition", v);
    if (legacy) {
        SetDouble(camera, "Roll", mFile->FieldReadDoubleNamed("Roll", 0));
        SetInt(camera, "CameraProjectionType", mFile->FieldReadIntNamed("Type", 0));
        // Up to version 116 the aspect is stored as integers, above that as doubles, so the
        // reading call has to follow the version. Height is read first, but SetAspect takes the
        // width first.
        const bool doubles = version > 116;
        const double height = doubles ? mFile->FieldReadDoubleNamed("AspectH", 0)
                                      : double(mFile->FieldReadIntNamed("AspectH", 0));
        const double width = doubles ? mFile->FieldReadDoubleNamed("AspectW", 0)
                                     : double(mFile->FieldReadIntNamed("AspectW", 0));
        camera.SetAspect(mFile->FieldReadIntNamed("AspectType", 0), width, height);
        camera.SetPixelRatio(mFile->FieldReadDoubleNamed("PixelRatio", 1));
        const std::string format = mFile->FieldReadStringNamed("FormatName", "");
        int formatCode = 0;
        // The format code is the position in the name table plus one; 0 means that the name is
        // missing or unknown.
        for (int i = 0; i < 10; ++i)
            if (format == FBX5_CAMERA_FORMAT_NAMES[i]) formatCode = i + 1;
        camera.SetFormat(formatCode);
        SetBool(camera, "LockMode", mFile->FieldReadIntNamed("CameraLock", 0) != 0);
        camera.SetApertureMode(mFile->FieldReadIntNamed("ApertureMode", 0));
        if (mFile->FieldReadBegin("CameraAperture")) {
            camera.SetApertureWidth(mFile->FieldReadDouble());
            camera.SetApertureHeight(mFile->FieldReadDouble());
            mFile->FieldReadEnd();
        }
        camera.SetSqueezeRatio(mFile->FieldReadDoubleNamed("SqueezeRatio", 0));
        const std::string aperture =
            Fbx5StripPrefix(mFile->FieldReadStringNamed("ApertureFormat", ""));
        // An absent aperture name starts out as code 4, an unknown one as 0. A match in the table
        // gives its position plus one.
        int apertureCode = aperture.empty() ? 4 : 0;
        for (int i = 0; i < 11; ++i)
            if (aperture == FBX5_APERTURE_FORMAT_NAMES[i]) apertureCode = i + 1;
        camera.SetApertureFormat(apertureCode);
        camera.SetNearPlane(mFile->FieldReadDoubleNamed("NearPlane", 10));
        camera.SetFarPlane(mFile->FieldReadDoubleNamed("FarPlane", 4000));
        // Before version 210 the opening is given as an angle under "Aperture"; from 210 on it is
        // a focal length, 35 by default.
        if (version < 210)
            SetDouble(camera, "FieldOfView", mFile->FieldReadDoubleNamed("Aperture", 0));
        else
            SetDouble(camera, "FocalLength", mFile->FieldReadDoubleNamed("FocalLength", 35));
        // Unlike the settings around them, these have no default: a property is set only if its
        // field is present.
        static const char* const OPTIONAL[][2] = {{"FieldOfViewXProperty", "FieldOfViewX"},
                                                  {"FieldOfViewYProperty", "FieldOfViewY"},
                                                  {"OpticalCenterXProperty", "OpticalCenterX"},
                                                  {"OpticalCenterYProperty", "OpticalCenterY"},
                                                  {"TurnTable", "TurnTable"}};
        for (const auto& field : OPTIONAL)
            if (mFile->FieldReadBegin(field[0])) {
                SetDouble(camera, field[1], mFile->FieldReadDouble());
                mFile->FieldReadEnd();
            }
        // Before version 200 the background is a file name. If both fields are present,
        // "VideoClipTexture" is read last and wins. The camera is then noted under that file name
        // for a later match. From 200 on, a media name is stored instead.
        if (version < 200) {
            for (const char* name : {"BackgroundTexture", "VideoClipTexture"})
                if (mFile->FieldReadBegin(name)) {
                    camera.SetBackgroundFileName(mFile->FieldReadString());
                    mFile->FieldReadEnd();
                }
            if (camera.GetBackgroundFileName() && *camera.GetBackgroundFileName())
                mCameraBackgroundMap.emplace_back(camera.GetBackgroundFileName(), &camera);
        } else {
            camera.SetBackgroundMediaName(mFile->FieldReadStringNamed("Media", ""));
        }
        SetInt(camera, "ViewFrustumBackPlaneMode", mFile->FieldReadIntNamed("ViewFrustumPlane", 2));
        SetBool(camera, "ShowFrontplate",
                mFile->FieldReadIntNamed("ForegroundTransparent", 1) != 0);
        // The spelling "Treshold" belongs to both the field and the property. Both are looked up
        // by name, so correcting it here would silently lose the value.
        SetDouble(camera, "BackgroundAlphaTreshold",
                  mFile->FieldReadDoubleNamed("BackgroundTreshold", 0.5));
        const int display = mFile->FieldReadIntNamed("DisplayMode", 6);
        const char* const DISPLAY[] = {"FitImage", "Center", "KeepRatio", "Crop"};
        // Each bit is one switch, the lowest for "FitImage". The default 6 is binary 0110:
        // "Center" and "KeepRatio" are on, "FitImage" and "Crop" are off.
        for (int bit = 0; bit < 4; ++bit) SetBool(camera, DISPLAY[bit], (display >> bit) & 1);
        SetDouble(camera, "BackPlaneDistance",
                  mFile->FieldReadDoubleNamed("ViewFrustumPlaneDistance", 100));
        SetInt(camera, "BackPlaneDistanceMode",
               mFile->FieldReadIntNamed("ViewFrustumPlaneDistanceMode", 0));
        // Each row gives the field, the property and the default for a missing field. The first
        // two rows have differing names, so the columns cannot be merged.
        static const struct {
            const char* mField;
            const char* mProperty;
            int mDefault;
        } FLAGS[] = {{"ViewLookAt", "ViewCameraToLookAt", 1},
                     {"ViewFrustum", "ViewFrustumNearFarPlane", 0},
                     {"ShowGrid", "ShowGrid", 1},
                     {"ShowAzimut", "ShowAzimut", 1},
                     {"ShowName", "ShowName", 1},
                     {"ShowTimeCode", "ShowTimeCode", 0},
                     {"DisplaySafeArea", "DisplaySafeArea", 0}};
        for (const auto& flag : FLAGS)
            SetBool(camera, flag.mProperty,
                    mFile->FieldReadIntNamed(flag.mField, flag.mDefault) != 0);
        SetInt(camera, "SafeAreaDisplayStyle", mFile->FieldReadIntNamed("SafeAreaStyle", 1));
        SetBool(camera, "DisplaySafeAreaOnRender",
                mFile->FieldReadIntNamed("DisplaySafeAreaOnRender", 0) != 0);
    }
    // From here to the orthographic zoom the fields are read for both conventions, apart from the
    // background colour, which is for older files only.
    SetBool(camera, "ShowInfoOnMoving", mFile->FieldReadIntNamed("ShowInfoOnMoving", 1) != 0);
    SetBool(camera, "ShowAudio", mFile->FieldReadIntNamed("ShowAudio", 0) != 0);
    if (legacy) {
        double black[3] = {0, 0, 0};
        Read3(*mFile, "BackGroundColor", black);
        SetDouble3(camera, "BackgroundColor", black);
    }
    // Green is the audio colour when the file gives none.
    double audio[3] = {0, 1, 0};
    Read3(*mFile, "AudioColor", audio);
    SetDouble3(camera, "AudioColor", audio);
    SetDouble(camera, "OrthoZoom", mFile->FieldReadDoubleNamed("CameraOrthoZoom", 1));
    if (!legacy) return true;
    SetBool(camera, "UseFrameColor", mFile->FieldReadIntNamed("UseFrameColor", 0) != 0);
    double frame[3] = {0.3, 0.3, 0.3};
    Read3(*mFile, "FrameColor", frame);
    SetDouble3(camera, "FrameColor", frame);
    if (mFile->FieldReadBegin("CameraAndLens")) {
        if (mFile->FieldReadBlockBegin()) {
            if (mFile->FieldReadBegin("DepthOfField")) {
                // The values of this field have no names and count by position: switch, source,
                // angle, distance. One statement per value keeps the reads in that order; the two
                // fields below work the same way.
                SetBool(camera, "UseDepthOfField", mFile->FieldReadInt() != 0);
                SetInt(camera, "FocusSource", mFile->FieldReadInt());
                SetDouble(camera, "FocusAngle", mFile->FieldReadDouble());
                SetDouble(camera, "FocusDistance", mFile->FieldReadDouble());
                mFile->FieldReadEnd();
            }
            if (mFile->FieldReadBegin("Antialiasing")) {
                SetBool(camera, "UseAntialiasing", mFile->FieldReadInt() != 0);
                SetInt(camera, "AntialiasingMethod", mFile->FieldReadInt());
                SetDouble(camera, "AntialiasingIntensity", mFile->FieldReadDouble());
                mFile->FieldReadEnd();
            }
            if (mFile->FieldReadBegin("OverSampling")) {
                // The count is a plain integer, so it needs its own type code instead of the enum
                // default of SetInt.
                SetInt(camera, "FrameSamplingCount", mFile->FieldReadInt(), eFbxInteger);
                SetInt(camera, "FrameSamplingType", mFile->FieldReadInt());
                SetBool(camera, "UseAccumulationBuffer", mFile->FieldReadInt() != 0);
                mFile->FieldReadEnd();
            }
            // The meaning is reversed between file and property: a stored 0 switches real-time
            // mode on, while 1 or a missing field switches it off.
            SetBool(camera, "UseRealTimeDOFAndAA",
                    mFile->FieldReadIntNamed("UseOverSamplingTime", 1) == 0);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    return true;
}

}  // namespace QOR::Fbx
