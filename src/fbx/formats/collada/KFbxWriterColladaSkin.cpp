// The writer's skin controllers: joints, inverse bind matrices and per-vertex weights of a
// mesh's skin clusters.
#include <string>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KStringList.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/KFbxWriterCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxDeformer.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace {

// The clusters of the mesh's skins, in deformer then cluster order (null entries included).
std::vector<KFbxCluster*> Clusters(const KFbxMesh* mesh) {
    std::vector<KFbxCluster*> clusters;
    for (int d = 0; d < mesh->GetDeformerCount(KFbxDeformer::eSKIN); ++d) {
        auto* skin = static_cast<KFbxSkin*>(mesh->GetDeformer(d, KFbxDeformer::eSKIN));
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c)
            clusters.push_back(skin->GetCluster(c));
    }
    return clusters;
}

}  // namespace

// Builds a controller element with one child of the given kind, and returns that child so the
// caller can fill it in. sourceId is passed without the leading '#', which is added here to make
// it a reference within the document.
xmlNodePtr KFbxWriterCollada::FileController(const KString& id, const char* kind,
                                             const KString& sourceId) {
    xmlNodePtr controller = xmlNewNode(nullptr, BAD_CAST "controller");
    xmlNewProp(controller, BAD_CAST "id", BAD_CAST id.GetBuffer());
    File(CONTROLLERS, controller);
    xmlNodePtr element = xmlNewChild(controller, nullptr, BAD_CAST kind, nullptr);
    xmlNewProp(element, BAD_CAST "source", BAD_CAST(KString("#") + sourceId).GetBuffer());
    return element;
}

// Counts null clusters and clusters without a link too, so a result above zero does not promise
// that ExportSkin will find a joint.
int KFbxWriterCollada::ClusterCount(const KFbxMesh* mesh) { return int(Clusters(mesh).size()); }

// Writes one skin for all the mesh's skin deformers together. Clusters that cannot be exported
// only cause a warning, so the result is true in every case.
bool KFbxWriterCollada::ExportSkin(KFbxNode* node, KFbxMesh* mesh) {
    const KString controllerId = ObjectId(node) + "Controller";
    // With shapes the skin deforms the morphed mesh.
    const char* morphed = mesh->GetShapeCount() > 0 ? "-lib-morph" : "-lib";
    xmlNodePtr skin = FileController(controllerId, "skin", ObjectId(node) + morphed);

    const std::vector<KFbxCluster*> clusters = Clusters(mesh);
    KFbxMatrix bindShape;
    // The skin has a single bind shape matrix, so the first cluster speaks for all of them, even
    // if it has no link. Without a first cluster the default-constructed matrix is written.
    if (!clusters.empty() && clusters[0]) clusters[0]->GetTransformMatrix(bindShape);
    xmlNewTextChild(skin, nullptr, BAD_CAST "bind_shape_matrix",
                    BAD_CAST ColladaDom::FormatMatrix(bindShape).GetBuffer());

    KStringList joints;
    std::vector<KFbxMatrix> inverseBinds;
    // joints, inverseBinds and usable grow together, so entry j of each belongs to the same
    // cluster. The joint numbers written to v rely on this.
    std::vector<KFbxCluster*> usable;
    bool incomplete = false;
    for (KFbxCluster* cluster : clusters) {
        KFbxNode* link = cluster ? cluster->GetLink() : nullptr;
        if (!link) {
            incomplete = true;
            // A skipped cluster takes no joint number: with clusters A, one without a link, and B,
            // B becomes joint 1.
            continue;
        }
        if (cluster->GetLinkMode() != 0 && cluster->GetLinkMode() != 2)
            AddNotificationWarning(KString("link ") + link->GetName() +
                                   "'s mode is not supported. It will be treated as mode eTOTAL1.");
        joints.Add(ObjectId(link).GetBuffer());
        KFbxMatrix linkMatrix;
        cluster->GetTransformLinkMatrix(linkMatrix);
        inverseBinds.push_back(linkMatrix.Inverse());
        usable.push_back(cluster);
    }
    if (incomplete)
        AddNotificationWarning(KString("Not able to export all links for mesh ") + node->GetName());

    // The influences of each control point, gathered cluster by cluster in passes over each
    // cluster's indices (the first position of a point in a cluster counts): one to count a
    // point's influences, one to place them in a single array, point after point.
    const int points = mesh->GetControlPointsCount();
    // A negative count is treated as zero, which keeps the array sizes below valid and leaves
    // starts with at least one entry.
    const size_t pointCount = size_t(points > 0 ? points : 0);
    struct Influence {
        int joint;
        double weight;
    };
    // For each point, the last joint that recorded it, or -1. As joints are visited in rising
    // order, this one value is enough to spot a point repeated within a cluster.
    std::vector<int> lastJoint;
    // Calls take once for each accepted pair of point and joint. Both passes must accept the same
    // pairs in the same order, because the second fills exactly the room the first counted; hence
    // the reset of lastJoint at each start.
    const auto visit = [&](auto&& take) {
        lastJoint.assign(pointCount, -1);
        for (size_t j = 0; j < usable.size(); ++j) {
            const int* indices = usable[j]->GetControlPointIndices();
            const double* weights = usable[j]->GetControlPointWeights();
            const int count = usable[j]->GetControlPointIndicesCount();
            // A cluster lacking indices or weights adds no influences but keeps its place among
            // the joints.
            for (int p = 0; indices && weights && p < count; ++p) {
                const int v = indices[p];
                if (v < 0 || v >= points || lastJoint[size_t(v)] == int(j)) continue;
                lastJoint[size_t(v)] = int(j);
                // The weight is rounded to single precision, so 0.1 is stored as about
                // 0.1000000015.
                take(size_t(v), Influence{int(j), double(float(weights[p]))});
            }
        }
    };
    // starts[v] is where point v's influences begin; starts[v + 1] where they end.
    std::vector<size_t> starts(pointCount + 1, 0);
    // Counts go one entry ahead so that the running sum turns them into start positions. Three
    // points with 2, 0 and 1 influences give 0 2 0 1, then 0 2 2 3.
    visit([&](size_t v, const Influence&) { ++starts[v + 1]; });
    for (size_t v = 0; v < pointCount; ++v) starts[v + 1] += starts[v];
    std::vector<Influence> influences(starts[pointCount]);
    // A write position for each point, kept apart from starts because the output loop below still
    // needs the original bounds.
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    visit([&](size_t v, const Influence& influence) { influences[next[v]++] = influence; });

    KBaseArray<double> weightValues;
    // Entry 0 is a fixed 1.0, so the influences' own weights begin at index 1.
    weightValues.Add(1.0);
    std::string vcount, v;
    for (size_t point = 0; point < pointCount; ++point) {
        if (!vcount.empty()) vcount += ' ';
        // A point without influences still gets its 0, since vcount is matched to points by
        // position. With starts 0 2 2 3, where joints 0 and 1 move the first point and joint 0 the
        // third, vcount is "2 0 1" and v is "0 1 1 2 0 3".
        vcount += std::to_string(starts[point + 1] - starts[point]);
        for (size_t k = starts[point]; k < starts[point + 1]; ++k) {
            if (!v.empty()) v += ' ';
            v += std::to_string(influences[k].joint);
            v += ' ';
            v += std::to_string(weightValues.GetCount());
            weightValues.Add(influences[k].weight);
        }
    }

    ColladaDom::AddSourceNames(skin, (controllerId + "-Joints").GetBuffer(), joints, "name", true);
    ColladaDom::AddSourceMatrices(skin, (controllerId + "-Matrices").GetBuffer(), inverseBinds);
    ColladaDom::AddSourceFloats(skin, (controllerId + "-Weights").GetBuffer(), KStringList(),
                                weightValues, true);
    xmlNodePtr jointsElement = xmlNewChild(skin, nullptr, BAD_CAST "joints", nullptr);
    ColladaDom::AddInput(jointsElement, "JOINT", (controllerId + "-Joints").GetBuffer(), -1, -1);
    ColladaDom::AddInput(jointsElement, "INV_BIND_MATRIX", (controllerId + "-Matrices").GetBuffer(),
                         -1, -1);
    xmlNodePtr vertexWeights = xmlNewChild(skin, nullptr, BAD_CAST "vertex_weights", nullptr);
    xmlNewProp(vertexWeights, BAD_CAST "count", BAD_CAST std::to_string(points).c_str());
    // Offsets 0 and 1 match the order within each pair in v: joint number first, weight index
    // second.
    ColladaDom::AddInput(vertexWeights, "JOINT", (controllerId + "-Joints").GetBuffer(), 0, -1);
    ColladaDom::AddInput(vertexWeights, "WEIGHT", (controllerId + "-Weights").GetBuffer(), 1, -1);
    xmlNewTextChild(vertexWeights, nullptr, BAD_CAST "vcount", BAD_CAST vcount.c_str());
    xmlNewTextChild(vertexWeights, nullptr, BAD_CAST "v", BAD_CAST v.c_str());
    return true;
}

}  // namespace QOR::Fbx
