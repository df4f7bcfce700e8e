// FbxAdapter: skin deformers become skin controllers. Before a mesh's corners are split the
// clusters become bone records keyed by control point and every use of a control point is
// recorded; once the submeshes exist the weights move to their vertices, one skin controller
// per submesh and take; after the scene is converted the records find their engine nodes.
#include <cfloat>
#include <cmath>
#include <set>

#include "animation/SkinController.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"
#include "graphics/IndexBuffer.h"
#include "import/fbx/FbxAdapter.h"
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

bool FbxAdapter::BuildCornerMap(KFbxNode* node, KFbxMesh* mesh) {
    m_cornerMap.clear();
    const int pointCount = mesh->GetControlPointsCount();
    for (int polygon = 0; polygon < mesh->GetPolygonCount(); ++polygon) {
        const int size = mesh->GetPolygonSize(polygon);
        if (size != 3) {
            System::LogFunction(
                "Polygon %d in mesh '%s' has %d sides -- we only support triangles!\n", polygon,
                node->GetName(), size);
            m_cornerMap.clear();
            return false;
        }
        const int slot =
            m_materialElement ? GetPolygonMaterialIndex(node, m_materialElement, polygon) : 0;
        for (int corner = 0; corner < 3; ++corner) {
            int point = mesh->GetPolygonVertex(polygon, corner);
            if (point < 0 || point >= pointCount) point = -1;
            m_cornerMap[point].push_back({point, polygon, corner, slot});
        }
    }
    return true;
}

bool FbxAdapter::BuildSkinBones(KFbxNode* node, KFbxMesh* mesh) {
    m_boneList.clear();
    m_boneNodes.clear();
    if (!node || !mesh || mesh->GetDeformerCount(KFbxDeformer::eSKIN) < 1) return false;
    if (!BuildCornerMap(node, mesh)) return false;
    const KFbxMatrix geometric = GetGeometricMatrix(node);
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
            std::set<int> seen;
            for (int j = 0; j < count; ++j) {
                const double weight = weights[j];
                if (!(weight > DBL_EPSILON) || !std::isfinite(weight)) continue;
                if (!seen.insert(points[j]).second) continue;
                bone.Weights.emplace_back(points[j], float(weight));
            }
            if (bone.Weights.empty()) continue;
            m_boneList.push_back(std::move(bone));
            m_boneNodes.push_back(link);
        }
    }
    return true;
}

bool FbxAdapter::ApplySkin(const std::vector<TriMesh*>& submeshes,
                           const std::vector<std::map<int32_t, int32_t>>& polygons) {
    if (m_boneList.empty()) return false;
    for (size_t k = 0; k < submeshes.size() && k < polygons.size(); ++k) {
        TriMesh* mesh = submeshes[k];
        const std::map<int32_t, int32_t>& triangles = polygons[k];
        const int32_t* indices = mesh->GetIndices()->GetIndices();
        const int indexCount = mesh->GetIndices()->GetIndexQuantity();
        std::vector<SkinBone> records;
        std::vector<KFbxNode*> links;
        for (size_t b = 0; b < m_boneList.size(); ++b) {
            const SkinBone& bone = m_boneList[b];
            SkinBone record;
            record.NodeName = bone.NodeName;
            record.BindTransformation = bone.BindTransformation;
            record.OffsetMatrix = bone.OffsetMatrix;
            // Every vertex that a weighed control point became in this submesh.
            std::set<int32_t> used;
            for (const auto& [point, weight] : bone.Weights) {
                const auto corners = m_cornerMap.find(point);
                if (corners == m_cornerMap.end()) continue;
                for (const MeshCorner& corner : corners->second) {
                    const auto triangle = triangles.find(corner.Polygon);
                    if (corner.ControlPoint != point || triangle == triangles.end()) continue;
                    const int at = triangle->second * 3 + corner.Corner;
                    if (at < 0 || at >= indexCount) continue;
                    if (used.insert(indices[at]).second)
                        record.Weights.emplace_back(indices[at], weight);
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
                const auto placed = m_placements.find(links[j]);
                if (placed != m_placements.end())
                    found = dynamic_cast<Node*>(placed->second.Object);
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
