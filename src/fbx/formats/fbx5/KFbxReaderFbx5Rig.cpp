// Materials, textures and videos of FBX 5 files, skins, clusters, poses, constraints,
// characters and their control sets.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fbx/animation/KFbxCharacter.h"
#include "fbx/animation/KFbxConstraint.h"
#include "fbx/animation/KFbxControlSet.h"
#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxProperty.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KString.h"
#include "fbx/formats/fbx5/KFbx5Support.h"
#include "fbx/formats/fbx6/KFbxReaderFbx.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/geometry/KFbxTexture.h"
#include "fbx/io/KFbx.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxVideo.h"

namespace QOR::Fbx {

namespace {

// Two doubles of the named field; false when absent.
bool Read2(KFbx& file, const char* name, double& a, double& b) {
    // When the field is absent, a and b keep what they held, so callers test the result before
    // using them. FieldReadEnd pairs only with a FieldReadBegin that succeeded, a rule the readers
    // below follow too.
    if (!file.FieldReadBegin(name)) return false;
    a = file.FieldReadDouble();
    b = file.FieldReadDouble();
    file.FieldReadEnd();
    return true;
}

// The comparison is exact and case-sensitive, and the result is the position in the list: "Box"
// among the mapping types below gives 4. Empty or unlisted text gives 0, the same as the first
// name, so each list has to begin with the value that serves as the default.
int Code(const std::string& text, std::initializer_list<const char*> names) {
    int code = 0;
    for (const char* name : names) {
        if (text == name) return code;
        ++code;
    }
    return 0;
}

// The rows must stay in the order of the offsets array in ReadCharacterLink. Row 2 is the scaling
// row, which that method singles out to default to 1 instead of 0.
const char* const OFFSET_FIELDS[4][3] = {
    {"TOFFSETX", "TOFFSETY", "TOFFSETZ"},
    {"ROFFSETX", "ROFFSETY", "ROFFSETZ"},
    {"SOFFSETX", "SOFFSETY", "SOFFSETZ"},
    {"PARENTROFFSETX", "PARENTROFFSETY", "PARENTROFFSETZ"},
};

// Character nodes that have a block of their own rather than a place in a group's "LINK" list.
// ReadCharacter opens each field and hands mId to ReadCharacterLink as the node id.
const struct {
    const char* mField;
    int mId;
    bool mControlSet;
} SINGLE_LINKS[] = {{"REFERENCE", 67, true},
                    {"LEFT_FLOOR", 68, false},
                    {"RIGHT_FLOOR", 69, false},
                    {"LEFT_HANDFLOOR", 88, false},
                    {"RIGHT_HANDFLOOR", 89, false}};

// Maps a block's field name to the group number that the KFbxCharacter lookups take. The rows give
// the reading order, not the numeric one: "NECK" is 9 but follows "SPINE", which is 2. Groups 7
// and 8 are tested by number in the readers below, so renumbering a row means changing those tests
// as well.
const struct {
    const char* mField;
    int mGroup;
} GROUPS[] = {{"BASE", 0},      {"AUXILIARY", 1},  {"SPINE", 2},    {"NECK", 9},
              {"ROLL", 3},      {"SPECIAL", 4},    {"LEFTHAND", 5}, {"RIGHTHAND", 6},
              {"LEFTFOOT", 10}, {"RIGHTFOOT", 11}, {"PROPS", 7},    {"GAMEMODEPARENT", 8}};

// The "LINK" fields of a group block, each read inside its block with the character node id
// it names. Named links are searched from the block's own group for every "LINK" (groups 0 up
// to it); positional links fill the group's elements in order, those past its size skipped.
void ForEachGroupLink(KFbx& file, int group, const std::function<void(int)>& read) {
    // The count applies to the block that is open now, so the caller has to open the group's block
    // before calling and close it afterwards.
    const int count = file.FieldGetInstanceCount("LINK");
    if (count == 0) return;
    bool named = false;
    // The first link alone decides for the whole block. If its value is not empty once the prefix
    // is gone, all links are looked up by name; otherwise all are taken by position. The field is
    // closed again here because the loop reads link 0 once more from its start.
    if (file.FieldReadBeginAt("LINK", 0)) {
        named = !Fbx5StripPrefix(file.FieldReadString()).empty();
        file.FieldReadEnd();
    }
    const int size = KFbxCharacter::GetCharacterGroupCount(group);
    for (int i = 0; i < count; ++i) {
        if (!file.FieldReadBeginAt("LINK", i)) continue;
        int id = -1;
        if (named) {
            const std::string name = Fbx5StripPrefix(file.FieldReadString());
            // Both are declared inside the loop because the search may change them: a link matched
            // in a lower group must not narrow the search for the next link.
            int found = group, index = -1;
            if (KFbxCharacter::FindCharacterGroupIndexByName(name.c_str(), true, found, index))
                id = KFbxCharacter::GetCharacterGroupElementByIndex(found, index);
        } else if (i < size) {
            id = KFbxCharacter::GetCharacterGroupElementByIndex(group, i);
        }
        // The id is still -1 for a name that was not found or a position past the group's size.
        // Such a link is passed over without opening its block, yet its field is still closed
        // below.
        if (id >= 0 && file.FieldReadBlockBegin()) {
            read(id);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

}  // namespace

// ----- Materials, textures, videos -----

bool KFbxReaderFbx::ReadMaterial(KFbxSurfacePhong& material) {
    // Lower-casing makes "Phong" and "phong" the same shading model. The unsigned char parameter
    // matters because std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII text.
    const auto shading = [&](const char* text) {
        std::string model = text;
        std::transform(model.begin(), model.end(), model.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        Fbx5SetString(material, "ShadingModel", model.c_str());
    };
    // Files from version 6 on keep the material's values in its properties block. Older ones use
    // the separate named fields handled in the rest of the method, each of which has to be
    // converted to a property.
    if (!mFile->IsPreVersion6Format()) {
        mFile->FieldReadIntNamed("Version", 100);
        shading(mFile->FieldReadStringNamed("ShadingModel", "phong"));
        const bool multiLayer = mFile->FieldReadIntNamed("MultiLayer", 0) != 0;
        material.MultiLayer.Set(&multiLayer, eFbxBool);
        ReadPropertiesBlock(material);
        return true;
    }
    // In the older layout the name is the field's own value, so it is read before the block is
    // opened.
    const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
    material.SetName(name.c_str());
    material.SetInitialName(name.c_str());
    // A material without a block is still accepted: it has its name and keeps the property values
    // it was created with.
    if (!mFile->FieldReadBlockBegin()) return true;
    shading(mFile->FieldReadStringNamed("ShadingModel", "phong"));
    const double one = 1.0;
    const struct {
        const char* mField;
        KFbxProperty* mColor;
        KFbxProperty* mFactor;
    } COLORS[] = {{"Ambient", &material.Ambient, &material.AmbientFactor},
                  {"Diffuse", &material.Diffuse, &material.DiffuseFactor},
                  {"Specular", &material.Specular, &material.SpecularFactor},
                  {"Emissive", &material.Emissive, &material.EmissiveFactor}};
    // The older layout gives a colour without a separate factor, so each colour that is found also
    // sets its factor to 1. A colour that is absent leaves both properties as they were.
    for (const auto& color : COLORS) {
        if (!mFile->FieldReadBegin(color.mField)) continue;
        double values[3];
        mFile->FieldReadDoubles(values, 3);
        mFile->FieldReadEnd();
        color.mColor->Set(values, eFbxVector);
        color.mFactor->Set(&one, eFbxNumber);
    }
    if (mFile->FieldReadBegin("Shininess")) {
        double shininess = mFile->FieldReadDouble();
        mFile->FieldReadEnd();
        // Sections below version 3000 hold shininess on a scale 1.28 times larger: a stored 128
        // becomes 100 and a stored 64 becomes 50. From 3000 on the number is taken as written.
        if (mFile->GetCurrentSectionVersion() < 3000) shininess /= 1.28;
        material.Shininess.Set(&shininess, eFbxNumber);
    }
    // Reflectivity and alpha are single numbers in the older layout, while the material has a
    // colour and a factor for each. White goes into the colour so that the factor alone carries
    // the number.
    const double white[3] = {1, 1, 1};
    if (mFile->FieldReadBegin("Reflectivity")) {
        const double factor = mFile->FieldReadDouble();
        mFile->FieldReadEnd();
        material.ReflectionFactor.Set(&factor, eFbxNumber);
        material.Reflection.Set(white, eFbxVector);
    }
    if (mFile->FieldReadBegin("Alpha")) {
        // The file stores opacity and the material stores transparency, so the value is inverted:
        // an alpha of 0.25 becomes a transparency factor of 0.75.
        const double transparency = 1.0 - mFile->FieldReadDouble();
        mFile->FieldReadEnd();
        material.TransparentColor.Set(white, eFbxVector);
        material.TransparencyFactor.Set(&transparency, eFbxNumber);
    }
    mFile->FieldReadBlockEnd();
    return true;
}

bool KFbxReaderFbx::ReadTexture(KFbxTexture& texture) {
    // The fields that both layouts share. It reads from whatever block is open, so the older
    // branch has to call it before its FieldReadBlockEnd.
    const auto trailing = [&] {
        double u = 0, v = 0;
        if (Read2(*mFile, "ModelUVTranslation", u, v)) texture.SetUVTranslation(KFbxVector2(u, v));
        if (Read2(*mFile, "ModelUVScaling", u, v)) texture.SetUVScaling(KFbxVector2(u, v));
        texture.SetAlphaSource(Code(mFile->FieldReadStringNamed("Texture_Alpha_Source", ""),
                                    {"None", "RGB_Intensity", "Alpha_Black"}));
        std::vector<int> crop;
        if (Fbx5ReadInts(*mFile, "Cropping", crop)) {
            // Pads a short list with zeros and cuts a long one, so that the four indexed reads on
            // the next line stay in range.
            crop.resize(4, 0);
            texture.SetCropping(crop[0], crop[1], crop[2], crop[3]);
        }
    };
    if (!mFile->IsPreVersion6Format()) {
        const std::string name = Fbx5StripPrefix(mFile->FieldReadStringNamed("TextureName", ""));
        // An empty name is not applied, so the texture keeps the name it already has.
        if (!name.empty()) texture.SetName(name.c_str());
        texture.SetFileName(mFile->FieldReadStringNamed("FileName", ""));
        texture.SetRelativeFileName(mFile->FieldReadStringNamed("RelativeFilename", ""));
        texture.SetMediaName(Fbx5StripPrefix(mFile->FieldReadStringNamed("Media", "")).c_str());
        ReadPropertiesBlock(texture);
        trailing();
        return true;
    }
    // As with materials, the older layout has the name as the field's value, ahead of the block.
    // Without a block the texture is accepted with its name alone.
    const std::string name = Fbx5StripPrefix(mFile->FieldReadString());
    texture.SetName(name.c_str());
    texture.SetInitialName(name.c_str());
    if (!mFile->FieldReadBlockBegin()) return true;
    if (mFile->FieldReadBegin("Media")) {
        texture.SetMediaName(Fbx5StripPrefix(mFile->FieldReadString()).c_str());
        mFile->FieldReadEnd();
    }
    double u = 0, v = 0;
    if (Read2(*mFile, "Translation", u, v)) texture.SetTranslation(u, v);
    if (mFile->FieldReadBegin("Rotation")) {
        double r[3];
        mFile->FieldReadDoubles(r, 3);
        mFile->FieldReadEnd();
        texture.SetRotation(r[0], r[1], r[2]);
    }
    if (Read2(*mFile, "Scaling", u, v)) texture.SetScale(u, v);
    if (mFile->FieldReadBegin("TextureAlpha")) {
        // Keeps the alpha between 0 and 1 whatever the file says: 1.5 is stored as 1 and -0.2 as
        // 0.
        texture.SetDefaultAlpha(std::clamp(mFile->FieldReadDouble(), 0.0, 1.0));
        mFile->FieldReadEnd();
    }
    trailing();
    texture.SetMappingType(
        Code(mFile->FieldReadStringNamed("Texture_Mapping_Type", ""),
             {"None", "Planar", "Spherical", "Cylindrical", "Box", "Face", "UV", "Environment"}));
    texture.SetPlanarMappingNormal(
        Code(mFile->FieldReadStringNamed("Texture_Planar_Mapping_Normal", ""), {"X", "Y", "Z"}));
    texture.SetSwapUV(mFile->FieldReadIntNamed("SwapUV", 0) != 0);
    texture.SetMaterialUse(mFile->FieldReadIntNamed("MaterialMode", 0));
    texture.SetTextureUse(Code(mFile->FieldReadStringNamed("TextureUse", ""),
                               {"Standard", "ShadowMap", "LightMap", "SphericalReflexionMap",
                                "SphereReflexionMap", "BumpNormalMap"}));
    // WrapU is held in a local so that it is read before WrapV; the language does not fix the
    // order in which a call evaluates its arguments.
    const int wrapU = mFile->FieldReadIntNamed("WrapU", 0);
    texture.SetWrapMode(wrapU, mFile->FieldReadIntNamed("WrapV", 0));
    texture.SetBlendMode(mFile->FieldReadIntNamed("BlendMode", 0));
    mFile->FieldReadBlockEnd();
    return true;
}

bool KFbxReaderFbx::ReadVideo(KFbxVideo& video) {
    // For files before version 6 nothing is read here and the video is reported as successful,
    // unchanged.
    if (mFile->IsPreVersion6Format()) return true;
    ReadPropertiesBlock(video);
    video.SetUseMipMap(mFile->FieldReadIntNamed("UseMipMap", 0) != 0);
    // The original format and file name are looked for only above version 100. At 100 or below, or
    // with no version, the video keeps its own values for both.
    if (mFile->FieldReadIntNamed("Version", 0) > 100) {
        video.SetOriginalFormat(mFile->FieldReadIntNamed("OriginalFormat", 0) != 0);
        video.SetOriginalFilename(mFile->FieldReadStringNamed("OriginalFilename", ""));
    }
    // The working file name is the one the video holds after ReadPropertiesBlock, so that call has
    // to come first. The value of the "Filename" field read next is not stored.
    KString fileName = video.GetFileName();
    mFile->FieldReadStringNamed("Filename", "");
    KString relative(mFile->FieldReadStringNamed("RelativeFilename", ""));
    if (mFile->FieldReadBegin("Content")) {
        // The content lands in the media folder under the base name of the file name only.
        KString extracted = fileName;
        // The conditions are checked left to right, so the embedded data is read only if the field
        // has a value, the video has a file name and the file being read has a known name. A copy
        // is passed in, so a failed extraction leaves fileName as it was.
        if (mFile->FieldGetValueCount() > 0 && !fileName.IsEmpty() &&
            !mFile->GetGivenName().IsEmpty() && mFile->FieldReadEmbeddedFile(extracted, relative))
            fileName = extracted;
        mFile->FieldReadEnd();
    }
    if (!fileName.IsEmpty()) video.SetFileName(fileName.GetBuffer());
    if (!relative.IsEmpty()) video.SetRelativeFileName(relative.GetBuffer());
    // A video that ends up with no file name is reported as failed, even though its other settings
    // have been applied by then.
    return !fileName.IsEmpty();
}

// ----- Deformers -----

bool KFbxReaderFbx::ReadSkin(KFbxSkin& skin) {
    mFile->FieldReadIntNamed("Version", 100);
    skin.SetMultiLayer(mFile->FieldReadIntNamed("MultiLayer", 0) != 0);
    ReadPropertiesBlock(skin);
    // The spelling with a single c is the name the field is looked up by; changing it would stop
    // the field from being found.
    if (mFile->FieldReadBegin("Link_DeformAcuracy")) {
        skin.SetDeformAccuracy(mFile->FieldReadDouble());
        mFile->FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ReadCluster(KFbxCluster& cluster) {
    mFile->FieldReadIntNamed("Version", 100);
    cluster.SetMultiLayer(mFile->FieldReadIntNamed("MultiLayer", 0) != 0);
    ReadPropertiesBlock(cluster);
    // Sets the default first, because ReadClusterBody changes the link mode only when a "Mode"
    // field is present.
    cluster.SetLinkMode(KFbxCluster::eNORMALIZE);
    ReadClusterBody(cluster, false);
    return true;
}

// Reads the cluster's fields from the block that is open. The order matters in two places: the
// indices fix how many weights are stored, and the link matrix must be known before the matrices
// that are multiplied by it. With legacyLink set, the value of "AssociateModel" is also stored as
// a name.
void KFbxReaderFbx::ReadClusterBody(KFbxCluster& cluster, bool legacyLink) {
    if (mFile->FieldReadBegin("Mode")) {
        const KString mode(mFile->FieldReadString());
        // The comparison ignores case, and any text other than the two tested names means
        // normalized weights.
        cluster.SetLinkMode(mode.CompareNoCase("Additive") == 0 ? KFbxCluster::eADDITIVE
                            : mode.CompareNoCase("Total1") == 0 ? KFbxCluster::eTOTAL1
                                                                : KFbxCluster::eNORMALIZE);
        mFile->FieldReadEnd();
    }
    if (mFile->FieldReadBegin("UserData")) {
        // Each value is copied into a string before the next one is read, so the pair does not
        // depend on how long the text returned by a read stays valid.
        const std::string id = mFile->FieldReadString();
        const std::string data = mFile->FieldReadString();
        cluster.SetUserData(id.c_str(), data.c_str());
        mFile->FieldReadEnd();
    }
    std::vector<int> indices;
    if (Fbx5ReadInts(*mFile, "Indexes", indices)) {
        // The count is set before the copy, since it determines how many entries the cluster's
        // index array can take.
        cluster.SetControlPointIWCount(int(indices.size()));
        std::copy(indices.begin(), indices.end(), cluster.GetControlPointIndices());
    }
    std::vector<double> weights;
    const int count = cluster.GetControlPointIndicesCount();
    // Weights are matched to the indices by position and follow the index count, not their own.
    // With four indices and three weights the fourth point gets 0; surplus weights are dropped.
    // Without any indices the weights are not read.
    if (count > 0 && Fbx5ReadDoubles(*mFile, "Weights", weights)) {
        double* target = cluster.GetControlPointWeights();
        for (int i = 0; i < count; ++i)
            target[i] = size_t(i) < weights.size() ? weights[size_t(i)] : 0.0;
    }
    KFbxMatrix transform, link;
    Fbx5ReadMatrix(*mFile, "Transform", transform);
    Fbx5ReadMatrix(*mFile, "TransformLink", link);
    cluster.SetTransformLinkMatrix(link);
    // The file's matrix is relative to the link, so the link matrix is put in front of it. If the
    // link moves by (10, 0, 0) and the stored transform by (-4, 0, 0), the cluster's transform
    // moves by (6, 0, 0). The associate model's matrix below is handled the same way.
    cluster.SetTransformMatrix(link * transform);
    if (mFile->FieldReadBegin("AssociateModel")) {
        // The name is a value of the field itself, so it is read before the block is opened. The
        // block may be missing, in which case the associate matrix is left alone.
        if (legacyLink) cluster.SetAssociateModelName(mFile->FieldReadString());
        if (mFile->FieldReadBlockBegin()) {
            KFbxMatrix associate;
            if (Fbx5ReadMatrix(*mFile, "Transform", associate))
                cluster.SetTransformAssociateModelMatrix(link * associate);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    KFbxMatrix parent;
    // Unlike the two matrices above, the parent matrix is stored as read, without the link matrix
    // in front.
    if (Fbx5ReadMatrix(*mFile, "TransformParent", parent)) cluster.SetTransformParentMatrix(parent);
}

// ----- Poses and constraints -----

bool KFbxReaderFbx::ReadPose(KFbxPose* pose, bool isBindPose) {
    // The loop stops at the smaller of the announced and the actual number of nodes. If the file
    // announces 5 but holds 3, three are read; if it announces 2 but holds 3, the third is
    // ignored.
    const int count = mFile->FieldReadIntNamed("NbPoseNodes", 0);
    const int present = mFile->FieldGetInstanceCount("PoseNode");
    for (int i = 0; i < count && i < present; ++i) {
        if (!mFile->FieldReadBeginAt("PoseNode", i)) continue;
        if (mFile->FieldReadBlockBegin()) {
            const std::string name = mFile->FieldReadStringNamed("Node", "");
            KFbxMatrix matrix;
            Fbx5ReadMatrix(*mFile, "Matrix", matrix);
            // "Local" is consulted only for poses that are not bind poses; the matrices of a bind
            // pose are always added as not local.
            const bool local = !isBindPose && mFile->FieldReadIntNamed("Local", 0) != 0;
            // Files name the node with or without its "Model::" prefix.
            auto found = mObjectMap.find(name);
            if (found == mObjectMap.end()) found = mObjectMap.find(Fbx5StripPrefix(name.c_str()));
            // The cast yields null when the name belongs to an object that is not a node, which is
            // then treated like a name that was not found.
            KFbxNode* node =
                found == mObjectMap.end() ? nullptr : KFbxCast<KFbxNode>(found->second);
            // With a null pose or an unknown node the entry is read but not added, and the loop
            // goes on, so one missing node does not cost the rest of the pose.
            if (pose && node) pose->Add(node, matrix, local, true);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ReadConstraint(KFbxConstraint& constraint) {
    // With constraints switched off in the options the result is false and nothing has been read
    // from the block.
    if (!Option("Constraint", true)) return false;
    ReadPropertiesBlock(constraint);
    // Only parent constraints of version exactly 101 have the combined "Offset" field handled
    // below; for the others the properties block is all there is to read.
    if (constraint.GetConstraintType() != KFbxConstraint::ePARENT ||
        mFile->FieldReadIntNamed("Version", 0) != 101)
        return true;
    // Without "Offset" both offsets stay as they are.
    std::vector<double> values;
    if (!Fbx5ReadDoubles(*mFile, "Offset", values)) return true;
    // The six numbers are the rotation in 0 to 2, then the translation in 3 to 5. Missing ones
    // count as 0, which keeps the indexing below in range.
    values.resize(6, 0.0);
    for (KFbxProperty property = constraint.GetFirstProperty(); property.IsValid();
         property = constraint.GetNextProperty(property)) {
        const std::string name = property.GetName().GetBuffer();
        // The text before the marker is shared by the two offset properties, so "Box.Offset R"
        // leads to "Box.Offset T". The loop ends after the first match, so one rotation and
        // translation pair receives the values.
        const size_t at = name.find(".Offset R");
        if (at == std::string::npos) continue;
        // The fourth element is there because a value of type eFbxVector4 is read as four doubles.
        const double rotation[4] = {values[0], values[1], values[2], 0};
        property.Set(rotation, eFbxVector4);
        KFbxProperty translation =
            constraint.FindProperty((name.substr(0, at) + ".Offset T").c_str());
        const double offset[4] = {values[3], values[4], values[5], 0};
        if (translation.IsValid()) translation.Set(offset, eFbxVector4);
        break;
    }
    return true;
}

// ----- Characters and control sets -----

void KFbxReaderFbx::ReadCharacter(KFbxCharacter& character, int& inputKind, int& inputIndex) {
    // Newer files keep the character's settings in its properties block. For older files the
    // input, the filter set and the control set are read from fields here. Because inputKind and
    // inputIndex are assigned only for older files, the caller has to give them a value
    // beforehand.
    const bool preVersion6 = mFile->IsPreVersion6Format();
    if (!preVersion6) ReadPropertiesBlock(character);
    for (const char* name : {"CHARACTERIZE", "LOCK_XFORM", "LOCK_PICK"})
        mFile->FieldReadIntNamed(name, 0);
    if (preVersion6) {
        mFile->FieldReadStringNamed("CONSTRAINT", "");
        inputKind = mFile->FieldReadIntNamed("INPUTOUTPUTTYPE", character.GetCharacterInputType());
        // The kind decides which index field counts: 0 reads "ACTORINDEX", 1 reads
        // "CHARACTERINDEX" and anything else gives -1. A missing index field gives -1 too.
        inputIndex = inputKind == 0   ? mFile->FieldReadIntNamed("ACTORINDEX", -1)
                     : inputKind == 1 ? mFile->FieldReadIntNamed("CHARACTERINDEX", -1)
                                      : -1;
    }
    for (const auto& single : SINGLE_LINKS) {
        if (!mFile->FieldReadBegin(single.mField)) continue;
        if (mFile->FieldReadBlockBegin()) {
            ReadCharacterLink(character, single.mId);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    for (const auto& group : GROUPS) {
        // The group numbered 8 is read only from files before version 6.
        if (group.mGroup == 8 && !preVersion6) continue;
        if (!mFile->FieldReadBegin(group.mField)) continue;
        if (mFile->FieldReadBlockBegin()) {
            ReadCharacterGroup(character, group.mGroup);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    // The filter set and the control set below are nested in the character's block only as far as
    // older files are concerned, so newer ones are finished here.
    if (!preVersion6) return;
    if (mFile->FieldReadBegin("FILTERSET")) {
        if (mFile->FieldReadBlockBegin()) {
            ReadCharacterFilterSet(character);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    // "MB_CONTROLSET" is tried only when there is no "CONTROLSET"; if both exist, the first name
    // wins and the other is not read.
    const char* controlSet =
        mFile->FieldGetInstanceCount("CONTROLSET") > 0 ? "CONTROLSET" : "MB_CONTROLSET";
    if (mFile->FieldReadBegin(controlSet)) {
        if (mFile->FieldReadBlockBegin()) {
            ReadControlSet(character.GetControlSet());
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
}

// Builds a new link from the open block and stores it under the given id. Fields that are missing
// therefore get the defaults used here instead of what the character held for that id before.
// Single links and group links both end up in this method.
void KFbxReaderFbx::ReadCharacterLink(KFbxCharacter& character, int linkId) {
    KFbxCharacterLink link;
    // The model is looked up by name only for files before version 6; for later ones mNode is left
    // as the new link has it.
    if (mFile->IsPreVersion6Format()) {
        const std::string model = Fbx5StripPrefix(mFile->FieldReadStringNamed("MODEL", ""));
        if (!model.empty()) link.mNode = FindNode(model);
    }
    const std::string name = mFile->FieldReadStringNamed("NAME", "");
    if (!name.empty()) link.mTemplateName = name.c_str();
    KFbxVector4* offsets[4] = {&link.mOffsetT, &link.mOffsetR, &link.mOffsetS,
                               &link.mParentROffset};
    // A missing scaling offset becomes 1 so that it has no effect, while missing translation and
    // rotation offsets become 0.
    for (int which = 0; which < 4; ++which)
        for (int k = 0; k < 3; ++k)
            (*offsets[which])[k] =
                mFile->FieldReadDoubleNamed(OFFSET_FIELDS[which][k], which == 2 ? 1.0 : 0.0);
    KFbxRotationSpace space;
    // The rotation limits are fields of the same open block. They are copied only when marked
    // active; otherwise only the false flag is taken and the link's other rotation values stay at
    // their initial state.
    ReadLimits(*mFile, space);
    link.mHasRotSpace = space.mActive;
    if (space.mActive) {
        link.mPreRotation =
            KFbxVector4(space.mPreRotation[0], space.mPreRotation[1], space.mPreRotation[2]);
        link.mPostRotation =
            KFbxVector4(space.mPostRotation[0], space.mPostRotation[1], space.mPostRotation[2]);
        link.mAxisLen = space.mAxisLength;
        link.mRotOrder = space.mRotationOrder;
        // The active flags exist for three axes, whereas the minimum and maximum below are copied
        // with four components.
        for (int k = 0; k < 3; ++k) {
            link.mRLimitsMinActive[k] = space.mMinActive[k];
            link.mRLimitsMaxActive[k] = space.mMaxActive[k];
        }
        link.mRLimitsMin = KFbxVector4(space.mMin[0], space.mMin[1], space.mMin[2], space.mMin[3]);
        link.mRLimitsMax = KFbxVector4(space.mMax[0], space.mMax[1], space.mMax[2], space.mMax[3]);
    }
    character.SetCharacterLink(linkId, link, true);
}

// The solver parameters: each "PARAM" names a value property (and a mode property) of the
// character through the parameter table.
void KFbxReaderFbx::ReadCharacterFilterSet(KFbxCharacter& character) {
    const int count = mFile->FieldGetInstanceCount("PARAM");
    for (int i = 0; i < count; ++i) {
        if (!mFile->FieldReadBeginAt("PARAM", i)) continue;
        if (mFile->FieldReadBlockBegin()) {
            const std::string name = mFile->FieldReadStringNamed("NAME", "PARAM");
            const int mode = mFile->FieldReadIntNamed("MODE", 0);
            // "VALUE" is read first to serve as the default for "VALUE0". With only "VALUE" 5 in
            // the file the result is 5; when both are present "VALUE0" wins.
            const double fallback = mFile->FieldReadDoubleNamed("VALUE", 0);
            const double value = mFile->FieldReadDoubleNamed("VALUE0", fallback);
            const double minimum = mFile->FieldReadDoubleNamed("MIN", 0);
            const double maximum = mFile->FieldReadDoubleNamed("MAX", 0);
            const KFbxCharacterPropertyInfo* info =
                KFbxCharacter::FindCharacterPropertyInfo(name.c_str());
            // A parameter that is not in the table, or whose entry names no property, yields an
            // invalid property, and the storing below is skipped for it.
            KFbxProperty property = info && info->mPropertyName
                                        ? character.FindProperty(info->mPropertyName)
                                        : KFbxProperty();
            if (property.IsValid()) {
                // The file holds a plain number, so it is converted to the property's own type:
                // 2.7 is stored as 2 in an integer or enum, and a bool is true only above 0.
                const int code = property.GetPropertyDataType().GetType();
                if (code == eFbxInteger || code == eFbxEnum) {
                    const int number = int(value);
                    property.Set(&number, code);
                } else if (code == eFbxBool) {
                    const bool flag = value > 0;
                    property.Set(&flag, eFbxBool);
                } else if (code == eFbxNumber) {
                    property.Set(&value, eFbxNumber);
                } else if (code == eFbxVector && info->mComponent >= 0 && info->mComponent < 3) {
                    // Such a parameter stands for one component of a vector. The present vector is
                    // fetched first so that the other two components survive: with component 1 and
                    // value 7, (1, 2, 3) becomes (1, 7, 3).
                    double vector[3] = {0, 0, 0};
                    property.Get(vector, eFbxVector);
                    vector[info->mComponent] = value;
                    property.Set(vector, eFbxVector);
                }
                property.SetLimits(minimum, maximum);
            }
            KFbxProperty modeProperty = info && info->mModePropertyName
                                            ? character.FindProperty(info->mModePropertyName)
                                            : KFbxProperty();
            if (modeProperty.IsValid()) {
                const int code = modeProperty.GetPropertyDataType().GetType();
                // For a bool property only a mode of exactly 1 counts as true, so 2 gives false;
                // an enum property receives the number itself.
                const bool flag = mode == 1;
                if (code == eFbxBool) modeProperty.Set(&flag, eFbxBool);
                if (code == eFbxEnum) modeProperty.Set(&mode, eFbxEnum);
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
}

// Needs the group's block to be open. ForEachGroupLink opens each link's block before calling
// back, which is what ReadCharacterLink requires.
void KFbxReaderFbx::ReadCharacterGroup(KFbxCharacter& character, int group) {
    ForEachGroupLink(*mFile, group, [&](int id) { ReadCharacterLink(character, id); });
}

// Reads from the open control set block. The set's present values are passed as defaults, so a
// field that is absent leaves its setting unchanged.
void KFbxReaderFbx::ReadControlSet(KFbxControlSet& controlSet) {
    controlSet.SetType(mFile->FieldReadIntNamed("TYPE", controlSet.GetType()));
    controlSet.SetLockTransform(
        mFile->FieldReadIntNamed("LOCK_XFORM", controlSet.GetLockTransform()) != 0);
    controlSet.SetLockPick(mFile->FieldReadIntNamed("LOCK_PICK", controlSet.GetLockPick()) != 0);
    if (mFile->FieldReadBegin("REFERENCE")) {
        if (mFile->FieldReadBlockBegin()) {
            // 67 is the id that SINGLE_LINKS gives to "REFERENCE"; the two have to stay equal.
            ReadControlSetLink(controlSet, 67);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    for (const auto& group : GROUPS) {
        // Groups 7 and 8 are not read for control sets. Their numbers are tested before
        // FieldReadBegin, so skipping them leaves no field open.
        if (group.mGroup == 7 || group.mGroup == 8 || !mFile->FieldReadBegin(group.mField))
            continue;
        if (mFile->FieldReadBlockBegin()) {
            ReadControlSetGroup(controlSet, group.mGroup);
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
    // Both effector blocks are laid out alike, as a list of "LINK" blocks, so one loop serves the
    // main effectors first and the auxiliary ones second.
    for (const bool auxiliary : {false, true}) {
        if (!mFile->FieldReadBegin(auxiliary ? "EFFECTOR_AUX1" : "EFFECTOR")) continue;
        if (mFile->FieldReadBlockBegin()) {
            const int count = mFile->FieldGetInstanceCount("LINK");
            for (int i = 0; i < count; ++i) {
                if (!mFile->FieldReadBeginAt("LINK", i)) continue;
                if (mFile->FieldReadBlockBegin()) {
                    // An effector is identified by the name inside its block, so its position in
                    // the list does not matter, unlike the unnamed links of a group.
                    ReadEffector(controlSet, auxiliary);
                    mFile->FieldReadBlockEnd();
                }
                mFile->FieldReadEnd();
            }
            mFile->FieldReadBlockEnd();
        }
        mFile->FieldReadEnd();
    }
}

void KFbxReaderFbx::ReadControlSetGroup(KFbxControlSet& controlSet, int group) {
    ForEachGroupLink(*mFile, group, [&](int id) { ReadControlSetLink(controlSet, id); });
}

// A link is stored only when it has a node or a template name. An empty block thus leaves the
// control set's present link alone, whereas ReadCharacterLink always stores.
void KFbxReaderFbx::ReadControlSetLink(KFbxControlSet& controlSet, int linkId) {
    KFbxControlSetLink link;
    const std::string model = Fbx5StripPrefix(mFile->FieldReadStringNamed("MODEL", ""));
    if (!model.empty()) link.mNode = FindNode(model);
    const std::string name = mFile->FieldReadStringNamed("NAME", "");
    if (!name.empty()) link.mTemplateName = name.c_str();
    if (link.mNode || !link.mTemplateName.IsEmpty()) controlSet.SetControlSetLink(linkId, link);
}

void KFbxReaderFbx::ReadEffector(KFbxControlSet& controlSet, bool auxiliary) {
    const int id =
        KFbxControlSet::GetEffectorNodeIndex(mFile->FieldReadStringNamed("NAME", "Unknown"));
    // A negative index means the name matches no effector, and the link is dropped before anything
    // is changed.
    if (id < 0) return;
    const std::string written = mFile->FieldReadStringNamed("MODEL", "");
    if (auxiliary) {
        if (KFbxNode* node = written.empty() ? nullptr : FindNode(written))
            controlSet.SetEffectorAux(id, node, 1);
        return;
    }
    KFbxNode* node = FindNode(Fbx5StripPrefix(written.c_str()));
    if (!node) return;
    KFbxEffector effector;
    // Starts from the effector the set already holds, so that a flag missing from the file keeps
    // its present value through the default in the loop below.
    controlSet.GetEffector(id, &effector);
    // The flags and NAMES run in parallel: entry k of one belongs to entry k of the other, and the
    // loop's bound of 5 has to match both.
    bool* flags[] = {&effector.mShow, &effector.mTActive, &effector.mRActive,
                     &effector.mCandidateTActive, &effector.mCandidateRActive};
    const char* const NAMES[] = {"SHOW", "TACTIVE", "RACTIVE", "CANDIDATE_TACTIVE",
                                 "CANDIDATE_RACTIVE"};
    for (int k = 0; k < 5; ++k) *flags[k] = mFile->FieldReadIntNamed(NAMES[k], *flags[k]) != 0;
    controlSet.SetEffector(id, node, effector);
}

}  // namespace QOR::Fbx
