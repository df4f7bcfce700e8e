// SkinController: deforms the vertex positions of one mesh (its controlled Geometry) from the
// world placements of bone nodes. Two storages:
//   classic: for every vertex and bone a weight and the vertex's position in the bone's space,
//     with a plain array of bone nodes; the deformed positions are world positions, so the
//     mesh's own World becomes the identity;
//   local bones: a list of SkinBone records (bone node, bind placement, offset matrix, sparse
//     (vertex, weight) pairs) and the mesh's bind-pose positions kept here. Every importer
//     builds this storage.
// Local skinning: position(v) = sum over the bones naming v of w * (bind(v), 1) * M, with M =
// Offset * boneWorld * inverse(meshWorld) on row vectors; with a deformation type other than 0
// a vertex whose weights sum to s > 0, s != 1 is divided by s; a vertex named by no bone keeps
// its bind position. Pairs whose vertex lies outside the mesh are ignored.
//
// Record (after the Controller record): the storage flag (from 4.29; older files are
// classic). Classic: V, B, V rows of B weights, V rows of B offsets, B bone links. Local: the
// bone count, per bone its node name, node link, bind placement, offset matrix (from 4.30;
// older files take the bind placement's matrix), pair count and pairs; the bind positions;
// the deformation type (from 4.30). Script class QOR.SkinController: SkinControllerScript.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "animation/Controller.h"
#include "math/Matrix4.h"
#include "math/Transformation.h"
#include "math/Vector3.h"

namespace QOR {

class Geometry;
class Node;

struct SkinBone {
    std::string NodeName;
    Node* BoneNode = nullptr;
    Transformation BindTransformation;
    Matrix4f OffsetMatrix = Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    std::vector<std::pair<int32_t, float>> Weights;
};

class SkinController : public Controller {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY
    QOR_DECLARE_SCRIPT_CLASS(SkinController)

public:
    SkinController();
    SkinController(const std::vector<SkinBone>& bones, int deformationType);
    ~SkinController() override;

    QOR_DECLARE_STREAM_OVERRIDES
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;
    void RelinkClone(CloneMap* map) override;
    // True when it wrote the mesh's positions; -DBL_MAX restores the bind pose (local
    // storage, also while inactive).
    bool Update(double applicationTime) override;
    // Builds the caches for a mesh and lets its buffer refresh in place.
    void SetObject(Object* object) override;
    bool Rewind() override { return RestoreBindPose(); }

    bool RestoreBindPose();
    // Bind positions (captured from the mesh when their count differs), influence counts and
    // weight sums for the mesh's vertex count; answers the vertex count (0 when it does
    // nothing: classic storage, or no mesh with vertices).
    int RebuildSkinCaches();
    Matrix4f GetSkinningMatrix(const SkinBone& bone) const;
    int GetVertexQuantity();
    int GetBoneQuantity();

    // Classic storage: V vertices and B bones; the tables are zeroed and the bones null.
    void SetClassic(int vertexQuantity, int boneQuantity);
    float& Weight(int vertex, int bone) { return m_weights[Cell(vertex, bone)]; }
    Vector3f& Offset(int vertex, int bone) { return m_offsets[Cell(vertex, bone)]; }
    Node*& Bone(int bone) { return m_bones[size_t(bone)]; }
    Node* GetClassicBone(int bone) const;

    bool IsLocalBoneStorage() const { return m_localBoneStorage; }
    std::vector<SkinBone>& GetSkinBones() { return m_skinBones; }
    const std::vector<Vector3f>& GetBindPositions() const { return m_bindPositions; }

    int32_t DeformationType = 0;

private:
    size_t Cell(int vertex, int bone) const {
        return size_t(vertex) * size_t(m_boneQuantity) + size_t(bone);
    }
    // The mesh and its buffer when the positions can be written, else null.
    Geometry* GetMesh() const;
    // The end of every update that wrote positions: model bound, normals, buffer refresh.
    bool FinishDeformation();
    bool UpdateClassic();
    bool UpdateLocal(double applicationTime);

    int32_t m_vertexQuantity = 0;
    int32_t m_boneQuantity = 0;
    std::vector<Node*> m_bones;
    std::vector<float> m_weights;
    std::vector<Vector3f> m_offsets;
    bool m_localBoneStorage = true;
    std::vector<SkinBone> m_skinBones;
    std::vector<Vector3f> m_bindPositions;
    std::vector<int32_t> m_influenceCounts;
    std::vector<float> m_weightSums;
    // Scratch of an update: the weighted sums of every vertex, in four lanes.
    struct alignas(16) Lanes {
        float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    std::vector<Lanes> m_sums;
};

}  // namespace QOR
