// FbxAdapter: skin deformers become skin controllers. Before a mesh's corners are split the
// clusters become bone records keyed by control point and every use of a control point by a
// triangle is recorded; once the submeshes exist the weights move to their vertices, one skin controller
// per submesh and take; after the scene is converted the records find their engine nodes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "animation/SkinController.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "import/fbx/FbxAdapter.h"
#include "import/fbx/FbxMeshTriangles.h"
#include "scene/Bone.h"
#include "scene/TriMesh.h"

namespace QOR {

using namespace Fbx;

Matrix4f FbxAdapter::MatrixToMatrix4(const KFbxMatrix& matrix) {
    Matrix4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out(row, column) = float(matrix.Get(row, column));
    return out;
}

bool FbxAdapter::BuildCornerMap(KFbxNode* node, KFbxMesh* mesh, const FbxMeshTriangles& triangles) {
    m_cornerStarts.clear();
    m_corners.clear();
    const int pointCount = mesh->GetControlPointsCount();
    if (!triangles.IsCut()) {
        const int polygonCount = mesh->GetPolygonCount();
        for (int polygon = 0; polygon < polygonCount; ++polygon) {
            const int size = mesh->GetPolygonSize(polygon);
            if (size != 3) {
                System::LogFunction(
                    "Polygon %d in mesh '%s' has %d sides -- we only support triangles!\n", polygon,
                    node->GetName(), size);
                return false;
            }
        }
    }
    // Counted first, then placed: every point's uses lie together, in triangle order. A corner
    // that names no control point of the mesh is no use of any.
    std::vector<int32_t> starts(size_t(std::max(pointCount, 0)) + 1, 0);
    FbxMeshTriangles::Triangle triangle;
    for (FbxMeshTriangles::Reader reader(triangles); reader.Next(triangle);)
        for (const int point : triangle.Points)
            if (point >= 0 && point < pointCount) ++starts[size_t(point) + 1];
    for (size_t p = 1; p < starts.size(); ++p) starts[p] += starts[p - 1];
    std::vector<MeshCorner> corners(size_t(starts.back()));
    std::vector<int32_t> next(starts.begin(), starts.end() - 1);
    int32_t index = 0;
    for (FbxMeshTriangles::Reader reader(triangles); reader.Next(triangle); ++index)
        for (int corner = 0; corner < 3; ++corner) {
            const int point = triangle.Points[corner];
            if (point >= 0 && point < pointCount)
                corners[size_t(next[size_t(point)]++)] = MeshCorner{index, corner};
        }
    m_cornerStarts = std::move(starts);
    m_corners = std::move(corners);
    return true;
}

bool FbxAdapter::BuildSkinBones(KFbxNode* node, KFbxMesh* mesh, const FbxMeshTriangles& triangles) {
    m_boneList.clear();
    m_boneNodes.clear();
    if (!node || !mesh || mesh->GetDeformerCount(KFbxDeformer::eSKIN) < 1) return false;
    if (!BuildCornerMap(node, mesh, triangles)) return false;
    const KFbxMatrix geometric = GetGeometricMatrix(node);
    // The cluster that last weighed each control point.
    const int pointCount = std::max(mesh->GetControlPointsCount(), 0);
    std::vector<uint32_t> seen(size_t(pointCount), 0);
    uint32_t stamp = 0;
    for (int d = 0; d < mesh->GetDeformerCount(KFbxDeformer::eSKIN); ++d) {
        auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(d, KFbxDeformer::eSKIN));
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
            const KFbxCluster* cluster = skin->GetCluster(c);
            KFbxNode* link = cluster ? cluster->GetLink() : nullptr;
            if (!link) continue;
            m_linkMode = cluster->GetLinkMode();
            const int count = cluster->GetControlPointIndicesCount();
            const int* points = cluster->GetControlPointIndices();
            const double* weights = cluster->GetControlPointWeights();
            if (count <= 0 || !points || !weights) continue;
            // The mesh's geometry, placed in the world at binding, seen from the bone then.
            KFbxMatrix transform, transformLink;
            cluster->GetTransformMatrix(transform);
            cluster->GetTransformLinkMatrix(transformLink);
            const KFbxMatrix bind = transformLink.Inverse() * transform * geometric;
            SkinBone bone;
            bone.NodeName = link->GetName();
            bone.BindTransformation = MatrixToTransformation(bind);
            bone.OffsetMatrix = MatrixToMatrix4(bind);
            // A point's first weight in the cluster counts; weights that are no positive
            // finite number weigh nothing.
            ++stamp;
            std::set<int> seenElsewhere;
            for (int j = 0; j < count; ++j) {
                const double weight = weights[j];
                if (!(weight > DBL_EPSILON) || !std::isfinite(weight)) continue;
                const int point = points[j];
                if (point >= 0 && point < pointCount) {
                    if (seen[size_t(point)] == stamp) continue;
                    seen[size_t(point)] = stamp;
                } else if (!seenElsewhere.insert(point).second) {
                    continue;
                }
                bone.Weights.emplace_back(point, float(weight));
            }
            if (bone.Weights.empty()) continue;
            m_boneList.push_back(std::move(bone));
            m_boneNodes.push_back(link);
        }
    }
    return true;
}

bool FbxAdapter::ApplySkin(const std::vector<TriMesh*>& submeshes,
                           const std::vector<int32_t>& slots) {
    if (m_boneList.empty()) return false;
    const int pointCount = int(m_cornerStarts.size()) - 1;
    const int triangleCount = int(std::min(m_polygonSlots.size(), m_polygonTriangles.size()));
    // The bone that last took each vertex of the submesh.
    std::vector<uint32_t> taken;
    for (size_t k = 0; k < submeshes.size() && k < slots.size(); ++k) {
        TriMesh* mesh = submeshes[k];
        const int32_t slot = slots[k];
        const int32_t* indices = mesh->GetIndices()->GetIndices();
        const int indexCount = mesh->GetIndices()->GetIndexQuantity();
        taken.assign(size_t(mesh->GetVertices()->GetVertexQuantity()), 0);
        std::vector<SkinBone> records;
        std::vector<KFbxNode*> links;
        records.reserve(m_boneList.size());
        links.reserve(m_boneList.size());
        for (size_t b = 0; b < m_boneList.size(); ++b) {
            const SkinBone& bone = m_boneList[b];
            const uint32_t stamp = uint32_t(b + 1);
            SkinBone record;
            record.NodeName = bone.NodeName;
            record.BindTransformation = bone.BindTransformation;
            record.OffsetMatrix = bone.OffsetMatrix;
            // Every vertex that a weighed control point became in this submesh.
            for (const auto& [point, weight] : bone.Weights) {
                if (point < 0 || point >= pointCount) continue;
                const int32_t last = m_cornerStarts[size_t(point) + 1];
                for (int32_t u = m_cornerStarts[size_t(point)]; u < last; ++u) {
                    const MeshCorner& corner = m_corners[size_t(u)];
                    if (corner.Triangle >= triangleCount) continue;
                    const int32_t triangle = m_polygonTriangles[size_t(corner.Triangle)];
                    if (triangle < 0 || m_polygonSlots[size_t(corner.Triangle)] != slot) continue;
                    const int at = triangle * 3 + corner.Corner;
                    if (at < 0 || at >= indexCount) continue;
                    const int32_t vertex = indices[at];
                    if (vertex >= 0 && size_t(vertex) < taken.size()) {
                        if (taken[size_t(vertex)] == stamp) continue;
                        taken[size_t(vertex)] = stamp;
                    }
                    // A weighed point mostly becomes one vertex of the submesh: room for that
                    // many at the first, instead of a list grown weight by weight.
                    if (record.Weights.capacity() == 0) record.Weights.reserve(bone.Weights.size());
                    record.Weights.emplace_back(vertex, weight);
                }
            }
            if (record.Weights.empty()) continue;
            records.push_back(std::move(record));
            links.push_back(m_boneNodes[b]);
        }
        if (records.empty()) continue;
        // One controller per take, activated with that take's keyframe controllers.
        for (const std::string& take : m_takeNames) {
            if (take == "Default") continue;
            ObjectPointer<SkinController> skin = new SkinController(records, m_linkMode == 0);
            skin->SetName(take);
            skin->MinTime = 0.0;
            skin->MaxTime = 1.0;
            skin->Repeat = Controller::RT_WRAP;
            skin->Frequency = 1.0;
            skin->Phase = 0.0;
            skin->Active = false;
            mesh->AttachController(skin);
            m_skinLinks[skin.Get()] = links;
        }
    }
    return true;
}

void FbxAdapter::ResolveSkinBones(Node* root) {
    for (auto& [skin, links] : m_skinLinks) {
        std::vector<SkinBone>& bones = skin->GetSkinBones();
        for (size_t j = 0; j < bones.size(); ++j) {
            // The engine node made for the bone's toolkit node, else a Bone of its name.
            Node* found = nullptr;
            if (j < links.size()) {
                if (const Placement* placed = m_placements.Find(links[j]))
                    found = dynamic_cast<Node*>(placed->Object);
            }
            if (!found)
                found = dynamic_cast<Bone*>(root->FindByName(bones[j].NodeName, false, true));
            if (!found) continue;
            bones[j].NodeName = found->GetName();
            bones[j].BoneNode = found;
        }
    }
}

}  // namespace QOR
