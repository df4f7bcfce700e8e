// The animations and skins of a scene read by the Assimp library: one KeyframeController per
// animation channel, attached to the node the channel names, and one SkinController per
// skinned mesh, whose bone records are bound to the Bone nodes of the converted tree.
#include <cstdio>

#include <assimp/anim.h>
#include <assimp/scene.h>

#include "animation/KeyframeController.h"
#include "animation/SkinController.h"
#include "media/AssimpAdapter.h"
#include "scene/Bone.h"
#include "scene/Geometry.h"
#include "scene/Node.h"

namespace QOR {

namespace {

// Builds controllers in two stages. While meshes and animations are converted, CreateSkin and
// ConvertAnimations make controllers that know their nodes by name only, and CreateSkin gathers
// the bone names in m_boneNames, by which the node tree later decides what becomes a Bone. Once
// the tree stands, AttachAnimations hangs the keyframe controllers on the named nodes and
// LinkSkinBones binds each skin's records to the Bones. LinkSkinBones has to run last, as it reads
// the keyframe controllers found on the bones.
constexpr double DEFAULT_TICKS_PER_SECOND = 25.0;

// Every geometry below the node, depth first.
void CollectGeometries(Spatial* spatial, std::vector<Geometry*>& geometries) {
    if (auto* geometry = DynamicCast<Geometry>(spatial)) {
        geometries.push_back(geometry);
    } else if (auto* node = DynamicCast<Node>(spatial)) {
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectGeometries(node->GetChild(i), geometries);
    }
}

}  // namespace

// Stops at the first animation that is missing or fails. The Step here and the one per channel in
// ConvertAnimation match the animation and channel counts in ConvertScene's total.
bool AssimpAdapter::ConvertAnimations(const aiScene* scene) {
    for (unsigned int i = 0; i < scene->mNumAnimations; ++i) {
        const aiAnimation* animation = scene->mAnimations ? scene->mAnimations[i] : nullptr;
        std::unique_ptr<AnimationRecord> record = animation ? ConvertAnimation(animation) : nullptr;
        if (!record) return false;
        m_animations.push_back(std::move(record));
        Step();
    }
    return true;
}

std::unique_ptr<AnimationRecord> AssimpAdapter::ConvertAnimation(const aiAnimation* animation) {
    auto record = std::make_unique<AnimationRecord>();
    record->Name = animation->mName.length > 0 ? animation->mName.C_Str() : "Default";
    // Both lists get their full length first, so that entry i of each belongs to channel i, even
    // for a missing channel; AttachAnimations pairs them by index.
    record->Controllers.resize(animation->mNumChannels);
    record->NodeNames.resize(animation->mNumChannels);
    // A rate of 0 or less falls back to the default, which keeps the divisions defined: 50 ticks
    // without a rate last 2 seconds.
    const double ticksPerSecond =
        animation->mTicksPerSecond > 0.0 ? animation->mTicksPerSecond : DEFAULT_TICKS_PER_SECOND;
    const double endTime = animation->mDuration / ticksPerSecond;

    for (unsigned int i = 0; i < animation->mNumChannels; ++i) {
        const aiNodeAnim* channel = animation->mChannels ? animation->mChannels[i] : nullptr;
        ObjectPointer<KeyframeController> controller = new KeyframeController;
        controller->SetName(record->Name);
        controller->MinTime = 0.0;
        controller->MaxTime = endTime;
        controller->Repeat = Controller::RT_WRAP;
        controller->Phase = 0.0;
        controller->Frequency = 1.0;
        controller->Active = true;
        record->Controllers[i] = controller;
        if (channel) record->NodeNames[i] = channel->mNodeName.C_Str();

        AnimationKeyMap keys;
        if (BuildKeyMap(channel, ticksPerSecond, controller, keys) > 0) {
            const Vector3f zero(0.0f, 0.0f, 0.0f);
            for (const auto& [time, key] : keys) {
                if (!controller->InsertKey(float(time), key.HasRotation, key.HasScale,
                                           key.HasTranslation, key.Rotation, key.Scale,
                                           key.Translation, zero, zero, zero)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "Cannot insert animation key at time %.3f!\n",
                                  time);
                    Report(text);
                    return nullptr;
                }
            }
            // The rate is cut to a whole number, 29.97 to 29. It is at least 1 here, because
            // BuildKeyMap gives no keys for a rate below 1.
            controller->UpdateKeyArrays(int(ticksPerSecond));
        } else {
            controller->Active = false;
        }
        Step();
    }
    return record;
}

// Merges the three tracks into one entry per distinct time in seconds. At 25 ticks per second, a
// position key at tick 25 and a rotation key at tick 50 give entries at 1.0 and 2.0 with one flag
// each. A second key of one track at the same time overwrites the first.
int AssimpAdapter::BuildKeyMap(const aiNodeAnim* channel, double ticksPerSecond,
                               const KeyframeController* controller, AnimationKeyMap& keys) {
    if (!channel || !controller || ticksPerSecond < 1.0) return 0;
    auto entry = [&](double ticks) -> AnimationKey& {
        const double time = ticks / ticksPerSecond;
        auto [it, inserted] = keys.try_emplace(time);
        if (inserted) it->second.Time = time;
        return it->second;
    };
    for (unsigned int i = 0; channel->mPositionKeys && i < channel->mNumPositionKeys; ++i) {
        const aiVectorKey& source = channel->mPositionKeys[i];
        AnimationKey& key = entry(source.mTime);
        key.Translation = Vector3f(source.mValue.x, source.mValue.y, source.mValue.z);
        key.HasTranslation = true;
    }
    for (unsigned int i = 0; channel->mScalingKeys && i < channel->mNumScalingKeys; ++i) {
        const aiVectorKey& source = channel->mScalingKeys[i];
        AnimationKey& key = entry(source.mTime);
        key.Scale = Vector3f(source.mValue.x, source.mValue.y, source.mValue.z);
        key.HasScale = true;
    }
    Quaternionf previous;
    for (unsigned int i = 0; channel->mRotationKeys && i < channel->mNumRotationKeys; ++i) {
        const aiQuatKey& source = channel->mRotationKeys[i];
        Quaternionf q(source.mValue.w, source.mValue.x, source.mValue.y, source.mValue.z);
        // q and -q are the same rotation, but blending between keys of opposite sign goes the long
        // way round. After (1, 0, 0, 0), a key (-0.8, 0.6, 0, 0) has the dot product -0.8 and is
        // stored as (0.8, -0.6, 0, 0), which the next key is then compared with.
        if (i > 0 && q.w * previous.w + q.x * previous.x + q.y * previous.y + q.z * previous.z < 0)
            q = Quaternionf(-q.w, -q.x, -q.y, -q.z);
        previous = q;
        AnimationKey& key = entry(source.mTime);
        key.Rotation = q;
        key.HasRotation = true;
    }
    return int(keys.size());
}

// Needs the finished tree. A channel whose name finds no Node leaves its controller unattached.
void AssimpAdapter::AttachAnimations(Node* root) {
    for (const std::unique_ptr<AnimationRecord>& record : m_animations) {
        for (size_t i = 0; i < record->Controllers.size(); ++i) {
            if (!record->Controllers[i]) continue;
            if (auto* node = DynamicCast<Node>(root->FindByName(record->NodeNames[i], false, true)))
                node->AttachController(record->Controllers[i]);
        }
    }
}

// Null means either no bones or a broken mesh; ConvertMesh asks only for meshes with bones, so it
// takes null as a failure.
ObjectPointer<SkinController> AssimpAdapter::CreateSkin(const aiMesh* mesh,
                                                        const Geometry* geometry) {
    if (!mesh || !mesh->HasBones()) return nullptr;
    std::vector<SkinBone> bones(mesh->mNumBones);
    for (unsigned int b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* source = mesh->mBones[b];
        if (!source) {
            Report("Mesh " + geometry->GetName() + " has a missing bone!");
            return nullptr;
        }
        SkinBone& bone = bones[b];
        bone.NodeName = source->mName.C_Str();
        bone.BindTransformation = MatrixToTransformation(source->mOffsetMatrix, false);
        const aiMatrix4x4& m = source->mOffsetMatrix;
        // Handed over column by column, which transposes the matrix: the library's translation a4,
        // b4, c4 comes in the last four values. Unlike the decomposed transformation above, the
        // matrix also keeps shear.
        bone.OffsetMatrix = Matrix4f(m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3,
                                     m.c3, m.d3, m.a4, m.b4, m.c4, m.d4);
        bone.Weights.reserve(source->mNumWeights);
        for (unsigned int w = 0; source->mWeights && w < source->mNumWeights; ++w) {
            const aiVertexWeight& weight = source->mWeights[w];
            // In a mesh of 8 vertices the last valid number is 7. ConvertMesh has already limited
            // the vertex count to INT32_MAX, so the cast below keeps the value.
            if (weight.mVertexId >= mesh->mNumVertices) {
                Report("Bone " + bone.NodeName + " weighs vertex " +
                       std::to_string(weight.mVertexId) + " of " +
                       std::to_string(mesh->mNumVertices) + "!");
                return nullptr;
            }
            bone.Weights.emplace_back(int32_t(weight.mVertexId), weight.mWeight);
        }
        // Stored without the prefix, the form FindOrCreateNode looks up; the record keeps the full
        // name for LinkSkinBones.
        m_boneNames.insert(StripBoneName(bone.NodeName));
    }
    ObjectPointer<SkinController> skin = new SkinController(bones, 0);
    skin->SetName(geometry->GetName() + "_SC");
    skin->MinTime = 0.0;
    skin->MaxTime = 1.0;
    skin->Phase = 0.0;
    skin->Frequency = 1.0;
    skin->Repeat = Controller::RT_WRAP;
    skin->Active = true;
    return skin;
}

void AssimpAdapter::LinkSkinBones(Node* root) {
    std::vector<Geometry*> geometries;
    CollectGeometries(root, geometries);
    for (Geometry* geometry : geometries) {
        SkinController* skin = geometry->FindController<SkinController>();
        if (!skin) continue;
        for (SkinBone& record : skin->GetSkinBones()) {
            bool prefixed = false;
            const std::string stripped = StripBoneName(record.NodeName, &prefixed);
            Bone* bone = nullptr;
            if (prefixed) {
                // Searches from the nearest ancestor upwards, so that among several skeletons with
                // equal bone names the mesh gets the closest one.
                for (Node* node = DynamicCast<Node>(geometry->GetParent()); node && !bone;
                     node = DynamicCast<Node>(node->GetParent()))
                    bone = DynamicCast<Bone>(node->FindByName(stripped, true, true));
                if (bone) record.NodeName = stripped;
            } else {
                bone = DynamicCast<Bone>(root->FindByName(record.NodeName, false, true));
            }
            if (!bone) continue;
            // The skin takes over the animation's name; with several animated bones the last one
            // decides.
            if (auto* keyframes = bone->FindController<KeyframeController>())
                skin->SetName(keyframes->GetName());
            record.BoneNode = bone;
        }
    }
}

}  // namespace QOR
