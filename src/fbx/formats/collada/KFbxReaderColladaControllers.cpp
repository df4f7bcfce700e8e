// The skins of the COLLADA reader: a skin controller's clusters on the mesh that it deforms,
// with the weights of "vertex_weights" (every index checked) and the bind matrices of
// "joints"; the joints are linked to the nodes of this read once the scene is made.
#include <cstring>

#include "fbx/core/KFbxMatrix.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;

namespace {

// The child "source" of the skin that an input names.
xmlNodePtr SourceOf(xmlNodePtr skin, xmlNodePtr input) {
    const KString source = Dom::GetAttribute(input, "source");
    return Dom::FindChildById(skin, source.Mid(source.FindChar('#') + 1));
}

// The joint names of a source, and whether they are ids ("IDREF_array") rather than sids.
bool ReadJoints(xmlNodePtr source, std::vector<std::string>& joints, bool& byId) {
    KBaseArray<KString*> names;
    const bool read = Dom::ReadSourceNames(source, names);
    byId = Dom::FindChild(source, "IDREF_array") != nullptr;
    for (int i = 0; i < names.GetCount(); ++i)
        joints.push_back(names[i] ? Text(*names[i]) : std::string());
    Dom::FreeNames(names);
    return read;
}

}  // namespace

void KFbxReaderCollada::ReadController(xmlNodePtr controller, KFbxMesh& mesh) {
    const std::string id = Text(Dom::GetAttribute(controller, "id"));
    xmlNodePtr skin = Dom::FindChild(controller, "skin");
    xmlNodePtr weightsElement = Dom::FindChild(skin, "vertex_weights");
    xmlNodePtr jointsElement = Dom::FindChild(skin, "joints");
    if (!weightsElement || !jointsElement) {
        Warn("The skin of controller " + id + " has no <vertex_weights> or <joints>.");
        return;
    }
    // A skin without "bind_shape_matrix" keeps the identity.
    KFbxMatrix bindShape;
    if (xmlNodePtr element = Dom::FindChild(skin, "bind_shape_matrix")) {
        const KString text = Dom::GetContent(element);
        const char* cursor = text.GetBuffer();
        Dom::ParseMatrix(cursor, bindShape);
    }
    // "joints": the joint names and their inverse bind matrices, paired by position.
    std::vector<std::string> joints;
    bool byId = false;
    std::vector<KFbxMatrix> inverseBinds;
    for (xmlNodePtr input = jointsElement->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const std::string semantic = Text(Dom::GetAttribute(input, "semantic"));
        if (semantic == "JOINT")
            ReadJoints(SourceOf(skin, input), joints, byId);
        else if (semantic == "INV_BIND_MATRIX")
            Dom::ReadSourceMatrices(SourceOf(skin, input), inverseBinds);
    }
    // "vertex_weights": joint and weight indices per influence; the stride of "v" is the
    // largest input offset + 1.
    int jointOffset = -1, weightOffset = -1, stride = 1;
    KBaseArray<double> weights;
    std::vector<std::string> weightJoints;
    for (xmlNodePtr input = weightsElement->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const int offset = Dom::GetInputOffset(input);
        if (offset < 0 || offset > 1024) {
            Warn("An input offset outside 0 to 1024 leaves the skin of " + id + " out.");
            return;
        }
        if (offset + 1 > stride) stride = offset + 1;
        const std::string semantic = Text(Dom::GetAttribute(input, "semantic"));
        if (semantic == "JOINT") {
            jointOffset = offset;
            bool ids = false;
            ReadJoints(SourceOf(skin, input), weightJoints, ids);
        } else if (semantic == "WEIGHT") {
            weightOffset = offset;
            Dom::ReadSourceFloats(SourceOf(skin, input), weights);
        }
    }
    if (jointOffset < 0 || weightOffset < 0 || joints.empty()) {
        Warn("Controller " + id + ": could not find JOINT or WEIGHT.");
        return;
    }
    if (inverseBinds.size() != joints.size())
        Warn("In controller " + id + ", number of joints " + std::to_string(joints.size()) +
             " is different than number of bind pose matrices " +
             std::to_string(inverseBinds.size()));
    KFbxSkin* skinDeformer = KFbxSkin::Create(mManager, id.c_str());
    if (!skinDeformer) return;
    mesh.AddDeformer(skinDeformer);
    std::vector<KFbxCluster*> clusters;
    for (size_t j = 0; j < joints.size(); ++j) {
        KFbxCluster* cluster = KFbxCluster::Create(mManager, "");
        if (!cluster) break;
        cluster->SetLinkMode(KFbxCluster::eNORMALIZE);
        cluster->SetTransformMatrix(bindShape);
        if (j < inverseBinds.size()) cluster->SetTransformLinkMatrix(inverseBinds[j].Inverse());
        skinDeformer->RootProperty.ConnectSrcObject(cluster);
        clusters.push_back(cluster);
        mPendingLinks.push_back({cluster, joints[j], byId});
    }
    KBaseArray<int> counts, v;
    Dom::ParseIntList(Dom::GetContent(Dom::FindChild(weightsElement, "vcount")).GetBuffer(),
                      counts);
    Dom::ParseIntList(Dom::GetContent(Dom::FindChild(weightsElement, "v")).GetBuffer(), v);
    const int points = mesh.GetControlPointsCount();
    long long position = 0;
    int skipped = 0;
    for (int vertex = 0; vertex < counts.GetCount(); ++vertex) {
        const int influences = counts[vertex];
        if (influences < 0 || position + (long long)influences * stride > v.GetCount()) {
            skipped += counts.GetCount() - vertex;
            break;
        }
        for (int k = 0; k < influences; ++k, position += stride) {
            const int joint = v[int(position + jointOffset)];
            const int weight = v[int(position + weightOffset)];
            if (joint == -1) continue;  // the bind shape itself
            if (joint < 0 || size_t(joint) >= clusters.size() || weight < 0 ||
                weight >= weights.GetCount() || vertex >= points) {
                ++skipped;
                continue;
            }
            clusters[size_t(joint)]->AddControlPointIndex(vertex, weights[weight]);
        }
    }
    if (skipped > 0)
        Warn(std::to_string(skipped) + " influences of controller " + id +
             " with an index outside its sources are left out.");
}

void KFbxReaderCollada::LinkClusters() {
    // Only the nodes of this read are looked at.
    for (const PendingLink& link : mPendingLinks) {
        // Names are sids first, then ids and node names; IDREFs are ids.
        const std::unordered_map<std::string, KFbxNode*>* const byName[] = {&mNodeSids, &mNodeIds,
                                                                            &mNodeNames};
        const std::unordered_map<std::string, KFbxNode*>* const byId[] = {&mNodeIds};
        KFbxNode* node = nullptr;
        const size_t count = link.byId ? 1 : 3;
        for (size_t m = 0; m < count && !node; ++m) {
            const auto* map = link.byId ? byId[m] : byName[m];
            const auto found = map->find(link.joint);
            if (found != map->end()) node = found->second;
        }
        if (node)
            link.cluster->SetLink(node);
        else
            Warn("Joint not found: " + link.joint);
    }
    mPendingLinks.clear();
}

}  // namespace QOR::Fbx
