// LightWaveSceneImporter: bones and skins. A bone section adds a Bone with its rest pose to
// the bone set of the current item; after assembly each geometry of an item with bones gets
// a SkinController whose weights fall off with each bone's distance to the vertex.
#include <cmath>
#include <cstdlib>

#include "animation/KeyframeController.h"
#include "animation/SkinController.h"
#include "graphics/VertexBuffer.h"
#include "import/lightwave/LightWaveEnvelope.h"
#include "import/lightwave/LightWaveSceneImporter.h"
#include "import/lightwave/LightWaveSceneKeywords.h"
#include "math/Quaternion.h"
#include "media/MediaManager.h"
#include "scene/Bone.h"
#include "scene/Geometry.h"
#include "scene/Node.h"
#include "shading/LightingAtom.h"

namespace QOR {

namespace {

// Rest directions are given in degrees, while the axis-angle calls below get radians: 90 becomes
// about 1.5708.
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

// Text that does not start with a number gives 0 without a message.
float FloatOf(const std::string& token) { return float(std::atof(token.c_str())); }

// Plain negation would turn 0.0f into -0.0f; both zeros come back as positive zero here, so a rest
// pose without offset or turn carries no stray sign.
float Negated(float a) { return a == 0.0f ? 0.0f : -a; }

}  // namespace

// Turns the 1-based falloff type into the power of the distance that divides a bone's strength in
// BuildSkins. Type 1 gives 0, so distance has no influence; type 3 gives 2; type 10 gives 256. A
// type outside 1 to 10 takes entry 4, which is 8, the same as type 5.
float LightWaveSceneImporter::FalloffExponent(int32_t type) {
    static constexpr float EXPONENTS[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256};
    return type >= 1 && type <= 10 ? EXPONENTS[type - 1] : EXPONENTS[4];
}

// Gathers the section's values in locals first and touches the bone set only after the loop, so
// the order of the value records does not matter. The section ends at a parent record, at the
// shadow options, at a motion whose channel count does not match, or when no more tokens can be
// read.
void LightWaveSceneImporter::ReadBone() {
    using namespace LightWaveSceneKeyword;
    ObjectPointer<Bone> bone = new Bone;
    bool active = true, scaleStrength = true, mapOnly = false, normalization = false;
    Vector3f restPosition(0.0f, 0.0f, 0.0f);
    float heading = 0.0f, pitch = 0.0f, bank = 0.0f, restLength = 1.0f, strength = 1.0f;
    float lookAhead = 0.0f;
    int32_t headingController = 0, pitchController = 0;
    std::string mapName;
    LightWaveChannelTable table;
    Tokens tokens;
    bool done = false;
    while (!done && ReadTokens(tokens)) {
        const bool hasValue = tokens.size() >= 2;
        const int32_t keyword = KeywordOf(tokens[0]);
        switch (keyword) {
            case BONE_NAME:
                if (bone) bone->SetName(hasValue ? tokens[1] : std::string("Bone"));
                break;
            case BONE_ACTIVE:
                if (hasValue) active = std::atoi(tokens[1].c_str()) != 0;
                break;
            case BONE_REST_POSITION:
                // A record with fewer than three coordinates is ignored as a whole, so the rest
                // position is never half replaced.
                if (tokens.size() >= 4)
                    restPosition =
                        Vector3f(FloatOf(tokens[1]), FloatOf(tokens[2]), FloatOf(tokens[3]));
                break;
            case BONE_REST_DIRECTION:
                if (tokens.size() < 4) break;
                heading = FloatOf(tokens[1]) * DEGREES_TO_RADIANS;
                pitch = FloatOf(tokens[2]) * DEGREES_TO_RADIANS;
                bank = FloatOf(tokens[3]) * DEGREES_TO_RADIANS;
                break;
            case BONE_REST_LENGTH:
                if (hasValue) restLength = FloatOf(tokens[1]);
                break;
            case BONE_WEIGHT_MAP_NAME: {
                if (!hasValue) break;
                // A map name may contain blanks, so the rest of the raw line is taken from the
                // first value on: for "Left Arm" the token alone would give just "Left". The token
                // serves only when the line does not contain it.
                const size_t at = m_line.find(tokens[1]);
                mapName = at == std::string::npos ? tokens[1] : m_line.substr(at);
                // BuildSkins looks the name up by exact match, so a trailing blank or carriage
                // return would make it miss the geometry's map.
                while (!mapName.empty() &&
                       (mapName.back() == ' ' || mapName.back() == '\t' || mapName.back() == '\r'))
                    mapName.pop_back();
                break;
            }
            case BONE_WEIGHT_MAP_ONLY:
                if (hasValue) mapOnly = std::atoi(tokens[1].c_str()) != 0;
                break;
            case BONE_NORMALIZATION:
                if (hasValue) normalization = std::atoi(tokens[1].c_str()) != 0;
                break;
            case BONE_STRENGTH:
                if (hasValue) strength = FloatOf(tokens[1]);
                break;
            case SCALE_BONE_STRENGTH:
                if (hasValue) scaleStrength = std::atoi(tokens[1].c_str()) != 0;
                break;
            case BONE_MOTION:
                // A motion with fewer or more channels than announced ends the section, but the
                // channels already in the table still count below.
                done = !ReadSectionMotion(table);
                break;
            case TARGET_ITEM:
            case PARENT_ITEM:
                // Both records are stored against the bone, but only the parent record closes the
                // section; a target record may be followed by more values.
                ReadItemRecord(keyword, tokens, bone);
                done = keyword == PARENT_ITEM;
                break;
            case PATH_ALIGN_LOOK_AHEAD:
                if (hasValue) lookAhead = FloatOf(tokens[1]);
                break;
            case H_CONTROLLER:
            case P_CONTROLLER: {
                if (!hasValue) break;
                const int32_t value = std::atoi(tokens[1].c_str());
                CheckController(keyword == H_CONTROLLER, value, bone ? bone->GetName() : "");
                (keyword == H_CONTROLLER ? headingController : pitchController) = value;
                break;
            }
            case COMMENT:
                RunSectionCommand(bone, tokens);
                break;
            case SHADOW_OPTIONS:
                done = true;
                break;
            default:
                break;
        }
    }
    // A bone without motion channels is dropped. Its parent and target records may already have
    // been written in the loop, so they are removed with it.
    if (!bone || table.IsEmpty()) {
        if (bone) ForgetItem(bone);
        return;
    }
    // The bone goes to the item that was read last. No set is created here: the entry must already
    // exist, as ReadNullObject makes one at its falloff type record.
    const auto owner = m_currentItem ? m_boneSets.find(m_currentItem) : m_boneSets.end();
    if (owner != m_boneSets.end()) {
        LightWaveBoneSet& set = owner->second.set;
        Transformation rest;
        const bool swapZ = MediaManager::GetBoolPref("LW_SWAP_Z_COORDINATE");
        rest.SetTranslate(Vector3f(restPosition.x, restPosition.y,
                                   swapZ ? Negated(restPosition.z) : restPosition.z));
        Quaternionf qh, qp, qb;
        // Heading turns about y, pitch about x and bank about z, with the first two negated.
        // Rotations do not commute, so the order of the product below is part of the rest pose.
        qh.FromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), Negated(heading));
        qp.FromAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), Negated(pitch));
        qb.FromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), bank);
        Matrix3f rotation = (qh * qp * qb).ToRotationMatrix();
        // Removes the rounding error of the quaternion product, so that the matrix is a pure
        // rotation when the rest transform takes it.
        rotation.Orthonormalize();
        rest.SetRotate(rotation);
        // The set holds parallel arrays: entry i of each belongs to bone i. These pushes must stay
        // together, and a new per-bone value needs its own push here. The order also counts,
        // because FindItem addresses a bone by its index in this set.
        set.bones.push_back(bone);
        set.weightMapNames.push_back(mapName);
        set.restTransforms.push_back(rest);
        set.strengths.push_back(strength);
        set.scaleStrengths.push_back(scaleStrength);
        set.actives.push_back(active);
        set.weightMapOnly.push_back(mapOnly);
        set.normalizations.push_back(normalization);
        set.restLengths.push_back(restLength);
    } else {
        // A bone that joins no set gives up its parent and target records. It gets its pose from
        // the first keys only when there is no current item at all.
        if (!m_currentItem) ApplyFirstKeys(table, bone);
        ForgetItem(bone);
    }
    AttachMotion(table, bone);
    ApplySectionLookAhead(bone, lookAhead, headingController, pitchController);
}

// Finds the scene parent of a bone among the bones of the same set by comparing pointers. The
// result is -1 for an index out of range, for a bone without a parent and for a parent outside the
// set, such as the item itself; BoneRestTransform takes -1 as the end of the chain.
int32_t LightWaveSceneImporter::ParentBoneIndex(const LightWaveBoneSet& set, int32_t index) {
    if (index < 0 || index >= int32_t(set.bones.size())) return -1;
    const Spatial* parent = set.bones[size_t(index)]->GetParent();
    if (!parent) return -1;
    for (size_t j = 0; j < set.bones.size(); ++j)
        if (set.bones[j].Get() == parent) return int32_t(j);
    return -1;
}

// Rest transforms are stored relative to the parent bone, so this multiplies them up the chain to
// the topmost bone of the set. Without rotations, a child at (0, 0, 1) below a parent at (0, 0, 2)
// ends at (0, 0, 3). The index must be valid, as it is not checked here.
Transformation LightWaveSceneImporter::BoneRestTransform(const LightWaveBoneSet& set,
                                                         int32_t index) {
    Transformation result = set.restTransforms[size_t(index)];
    // A chain through the set ends within the set's size, also should the hierarchy loop.
    int32_t j = ParentBoneIndex(set, index);
    for (size_t steps = 0; j >= 0 && steps < set.bones.size(); ++steps) {
        Transformation product;
        // The parent goes in as the first operand and the chain so far as the second. The separate
        // product keeps the chain unchanged while it is still being read.
        product.Product(set.restTransforms[size_t(j)], result);
        result = product;
        j = ParentBoneIndex(set, j);
    }
    return result;
}

// Distance from a point to a bone seen as a segment. The direction must have unit length, or t
// would not be a length along the bone. With origin 0, direction (0, 0, 1) and length 2, the point
// (3, 0, 1) gives t = 1 and distance 3; the point (3, 0, 5) has t cut from 5 to 2 and gives about
// 4.24.
float LightWaveSceneImporter::SegmentDistance(const Vector3f& origin, const Vector3f& direction,
                                              float length, const Vector3f& point) {
    const Vector3f offset = point - origin;
    float t = direction.Dot(offset);
    t = std::max(0.0f, std::min(t, length));
    return (point - (origin + direction * t)).Length();
}

// Works on the direct geometry children of the item only. Parents must be attached and world
// transforms up to date before the call, since bones without a parent are skipped and vertices are
// measured in world space.
void LightWaveSceneImporter::BuildSkins(const LightWaveBoneSet& set, Spatial* item) const {
    Node* node = DynamicCast<Node>(item);
    if (!node) return;
    const float exponent = FalloffExponent(set.falloffType);
    const bool swapZ = MediaManager::GetBoolPref("LW_SWAP_Z_COORDINATE");
    for (int c = 0; c < node->GetQuantity(); ++c) {
        Geometry* geometry = DynamicCast<Geometry>(node->GetChild(c));
        if (!geometry || !geometry->GetVertices()) continue;
        VertexBuffer& vertices = *geometry->GetVertices();
        std::vector<SkinBone> skinBones;
        for (size_t i = 0; i < set.bones.size(); ++i) {
            Bone* bone = set.bones[i];
            if (!bone->GetParent() || !set.actives[i]) continue;
            const Transformation rest = BoneRestTransform(set, int32_t(i));
            const Matrix3f& r = rest.GetRotate();
            // The third column of the rotation is the bone's own z axis, along which the segment
            // runs; its z component is flipped when the coordinates are swapped.
            Vector3f direction(r(0, 2), r(1, 2), swapZ ? -r(2, 2) : r(2, 2));
            direction.Normalize();
            const Vector3f origin = rest.ApplyForward(Vector3f(0.0f, 0.0f, 0.0f));
            const float length = set.restLengths[i];
            // With scaling on, a longer bone pulls harder: strength 0.5 and length 4 give 2.
            const float strength = set.strengths[i] * (set.scaleStrengths[i] ? length : 1.0f);
            SkinBone skin;
            skin.NodeName = bone->GetName();
            skin.BoneNode = bone;
            Matrix4f homogeneous;
            rest.GetHomogeneous(homogeneous);
            // The inverse rest transform carries a vertex into the bone's own space. While the
            // bone stands in its rest pose, the two cancel and the skin keeps its shape.
            skin.OffsetMatrix = homogeneous.Inverse();
            const Geometry::WeightMap* map = nullptr;
            // A name that this geometry has no map for leaves the pointer null, and the weights
            // then come from the distance alone, even for a bone marked as map only.
            if (!set.weightMapNames[i].empty()) {
                const auto found = geometry->WeightMaps.find(set.weightMapNames[i]);
                if (found != geometry->WeightMaps.end()) map = &found->second;
            }
            for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
                const float* p = vertices.Position3(v);
                const Vector3f world = geometry->World.ApplyForward(Vector3f(p[0], p[1], p[2]));
                // The lower bound keeps a vertex that lies on the bone from causing a division by
                // zero.
                const float distance =
                    std::max(SegmentDistance(origin, direction, length, world), 0.0001f);
                // Strength 2 at distance 2 with exponent 2 gives 2 / 4 = 0.5.
                float weight = strength / std::pow(distance, exponent);
                // A map entry replaces the distance weight or scales it: an entry of 0.5 turns 0.5
                // into 0.25. Vertices that the map does not list keep the plain distance weight.
                if (map) {
                    const auto entry = map->find(v);
                    if (entry != map->end())
                        weight = set.weightMapOnly[i] ? entry->second : entry->second * weight;
                }
                // Influences of 0.01 or less are left out to keep the lists short. The stored
                // weights are not brought to a sum of one here.
                if (weight > 0.01f) skin.Weights.emplace_back(v, weight);
            }
            if (!skin.Weights.empty()) skinBones.push_back(std::move(skin));
        }
        // A geometry that no bone reaches gets no controller and keeps its weight maps.
        if (skinBones.empty()) continue;
        ObjectPointer<SkinController> controller = new SkinController(skinBones, 0);
        controller->SetName(geometry->GetName());
        controller->MinTime = 0.0;
        controller->MaxTime = 1.0;
        controller->Repeat = Controller::RT_WRAP;
        controller->Phase = 0.0;
        controller->Frequency = 1.0;
        // The controller is attached switched off; the skin follows the bones only once Active is
        // set.
        controller->Active = false;
        geometry->AttachController(controller);
        // The maps are used up only now, because each bone of the loop above may have needed them.
        geometry->WeightMaps.clear();
    }
}

}  // namespace QOR
