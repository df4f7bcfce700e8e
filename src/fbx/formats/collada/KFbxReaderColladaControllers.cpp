// The controllers of the COLLADA reader: each "controller" is read once into a
// ColladaControllerData (skin joints, inverse bind matrices and influences with every index
// checked; morph targets and weights). Instancing applies it to the new mesh: clusters in one
// skin with a bind pose, and the morph targets as shapes. Joints are linked to the nodes of this
// read once the scene is made, and then join the bind pose.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fbx/animation/KFbxPose.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaReaderSupport.h"
#include "fbx/formats/collada/KFbxReaderCollada.h"
#include "fbx/geometry/KFbxCluster.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxShape.h"
#include "fbx/geometry/KFbxSkin.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"

namespace QOR::Fbx {

namespace Dom = ColladaDom;
using ColladaReading::Named;
using ColladaReading::Text;

namespace {

// A reference without its leading "#".
std::string Local(const KString& reference) {
    // For "#Body" the "#" is at 0, so the text is taken from position 1 and gives "Body".
    return Text(reference.Mid(reference.FindChar('#') + 1));
}

// The child "source" of the element that an input names.
xmlNodePtr SourceOf(xmlNodePtr parent, xmlNodePtr input) {
    const KString source = Dom::GetAttribute(input, "source");
    return Dom::FindChildById(parent, source.Mid(source.FindChar('#') + 1));
}

// The names of a source, and whether they are ids ("IDREF_array") rather than sids.
bool ReadNames(xmlNodePtr source, std::vector<std::string>& names, bool& byId) {
    // The names go through a local list and are appended, so a second input of the same kind
    // extends the caller's list instead of replacing it. Names read before a failure are appended
    // too, and byId describes the source read last.
    std::vector<std::string> read;
    const bool ok = Dom::ReadSourceNames(source, read);
    byId = Dom::FindChild(source, "IDREF_array") != nullptr;
    names.insert(names.end(), std::make_move_iterator(read.begin()),
                 std::make_move_iterator(read.end()));
    return ok;
}

}  // namespace

// Fills the joints, inverse binds and influences that ApplySkin uses later; data.id must already
// be set, as the warnings name it. A false return makes ReadController drop the whole controller,
// while single bad influences are just counted and left out.
bool KFbxReaderCollada::ReadSkin(xmlNodePtr skin, ColladaControllerData& data) {
    const std::string& id = data.id;
    xmlNodePtr weightsElement = Dom::FindChild(skin, "vertex_weights");
    xmlNodePtr jointsElement = Dom::FindChild(skin, "joints");
    // The warning names the element that is missing; when both are, it names "vertex_weights".
    if (!weightsElement || !jointsElement) {
        Warn(std::string("<") + (weightsElement ? "joints" : "vertex_weights") +
             "> node not found in controller\n");
        return false;
    }
    // A skin without "bind_shape_matrix" keeps the identity.
    if (xmlNodePtr element = Dom::FindChild(skin, "bind_shape_matrix")) {
        // The text object is named so that it is still alive while the cursor walks through its
        // characters.
        const Dom::ContentText text(element);
        const char* cursor = text.Get();
        Dom::ParseMatrix(cursor, data.bindShape);
    }
    // "joints": the joint names and their inverse bind matrices, paired by position.
    for (xmlNodePtr input = jointsElement->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const std::string semantic = Dom::GetAttributeText(input, "semantic");
        // Stays true for an unknown semantic, which therefore gets its own warning but not the one
        // about a failed read.
        bool read = true;
        if (semantic == "JOINT")
            read = ReadNames(SourceOf(skin, input), data.joints, data.jointsById);
        else if (semantic == "INV_BIND_MATRIX")
            read = Dom::ReadSourceMatrices(SourceOf(skin, input), data.inverseBinds);
        else
            Warn(semantic + " not supported in <input>");
        // A failed read does not end the skin here; the check for empty lists after the loop
        // decides whether enough was read.
        if (!read)
            Warn("Failed to read array in <source>: " + Dom::GetAttributeText(input, "source"));
    }
    // Both lists need at least one entry: influences are checked against the joints, and the
    // clusters take their bind from the matrices.
    if (data.joints.empty() || data.inverseBinds.empty()) {
        Warn("Unable to find weight or bind matrices for controller");
        return false;
    }
    // Different lengths are tolerated with a warning. With 5 joints and 4 matrices, ApplySkin
    // still makes the fifth cluster but sets no link matrix on it.
    if (data.inverseBinds.size() != data.joints.size())
        Warn("In controller, number of joints " + std::to_string(data.joints.size()) +
             " is different than number of bind pose matrices " +
             std::to_string(data.inverseBinds.size()));
    // "vertex_weights": joint and weight indices per influence; the stride of "v" is the
    // largest input offset + 1.
    int jointOffset = -1, weightOffset = -1, stride = 1;
    KBaseArray<double> weights;
    std::vector<std::string> weightJoints;
    for (xmlNodePtr input = weightsElement->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const int offset = Dom::GetInputOffset(input);
        // The offset is later added to a position in "v", so a negative one would read before the
        // influence's own group. The upper limit also keeps offset + 1 from overflowing and the
        // stride at 1025 or less.
        if (offset < 0 || offset > 1024) {
            Warn("An input offset outside 0 to 1024 leaves the skin of " + id + " out.");
            return false;
        }
        // Done before the semantic is looked at, because an input that is otherwise ignored still
        // takes up its place in each group of "v".
        if (offset + 1 > stride) stride = offset + 1;
        const std::string semantic = Dom::GetAttributeText(input, "semantic");
        if (semantic == "JOINT") {
            jointOffset = offset;
            bool ids = false;
            ReadNames(SourceOf(skin, input), weightJoints, ids);
        } else if (semantic == "WEIGHT") {
            weightOffset = offset;
            Dom::ReadSourceFloats(SourceOf(skin, input), weights);
        }
    }
    // Without both offsets the groups in "v" cannot be split into a joint and a weight.
    if (jointOffset < 0 || weightOffset < 0) {
        Warn("Controller: could not find JOINT or WEIGHT");
        return false;
    }
    KBaseArray<int> counts, v;
    // The temporary ContentText lives until the end of the full statement, so its text is still
    // there while ParseIntList reads it.
    Dom::ParseIntList(Dom::ContentText(Dom::FindChild(weightsElement, "vcount")).Get(), counts);
    Dom::ParseIntList(Dom::ContentText(Dom::FindChild(weightsElement, "v")).Get(), v);
    // The position is 64 bits wide, as is the product in the check below: a count of 2000000000
    // with stride 2 would overflow an int before it could be compared with the size of "v".
    long long position = 0;
    int skipped = 0;
    const int joints = int(data.joints.size());
    for (int vertex = 0; vertex < counts.GetCount(); ++vertex) {
        const int influences = counts[vertex];
        // Checks the vertex's whole run at once, so the reads in the inner loop need no check of
        // their own. At position 4 with 3 influences and stride 2, "v" must hold at least 10
        // numbers.
        if (influences < 0 || position + (long long)influences * stride > v.GetCount()) {
            // Once a count is unusable, the start of the following runs is unknown too, so reading
            // stops and each vertex from this one on adds one to the tally.
            skipped += counts.GetCount() - vertex;
            break;
        }
        for (int k = 0; k < influences; ++k, position += stride) {
            // Both offsets are smaller than the stride, so these two reads stay inside the current
            // group. The joint number is a position in data.joints.
            const int joint = v[int(position + jointOffset)];
            const int weight = v[int(position + weightOffset)];
            if (joint == -1) continue;  // the bind shape itself
            // The range tests come before weights[weight] is read below. A bad index drops its own
            // influence, and the loop's position still moves on by one stride.
            if (joint < 0 || joint >= joints || weight < 0 || weight >= weights.GetCount()) {
                ++skipped;
                continue;
            }
            // The vertex is just a position in "vcount" here. Whether the mesh has that many
            // control points is not known until ApplySkin checks it.
            data.influences.push_back({vertex, joint, weights[weight]});
        }
    }
    if (skipped > 0)
        Warn(std::to_string(skipped) + " influences of controller " + id +
             " with an index outside its sources are left out.");
    return true;
}

// Fills morphTargets and morphWeights as two lists paired by position. Unlike in ReadSkin, an
// unknown semantic, a failed read or unequal lengths reject the controller.
bool KFbxReaderCollada::ReadMorphTargets(xmlNodePtr morph, ColladaControllerData& data) {
    xmlNodePtr targets = Dom::FindChild(morph, "targets");
    if (!targets) {
        Warn("<targets> node not found in controller\n");
        return false;
    }
    for (xmlNodePtr input = targets->children; input; input = input->next) {
        if (!Named(input, "input")) continue;
        const std::string semantic = Dom::GetAttributeText(input, "semantic");
        bool read = true;
        if (semantic == "MORPH_TARGET") {
            bool byId = false;
            read = ReadNames(SourceOf(morph, input), data.morphTargets, byId);
        } else if (semantic == "MORPH_WEIGHT") {
            // The values are read into a local array and then appended to the list in data; the id
            // of their source is kept because AddMorphShapes files the shapes under it.
            KBaseArray<double> weights;
            read = Dom::ReadSourceFloats(SourceOf(morph, input), weights);
            for (int i = 0; i < weights.GetCount(); ++i) data.morphWeights.push_back(weights[i]);
            data.morphWeightSource = Local(Dom::GetAttribute(input, "source"));
        } else {
            Warn(semantic + " not supported in <input>");
            return false;
        }
        if (!read) {
            Warn("Failed to read array in <source>: " + Dom::GetAttributeText(input, "source"));
            return false;
        }
    }
    const size_t t = data.morphTargets.size(), w = data.morphWeights.size();
    if (t == 0 || w == 0) {
        Warn("Unable to find weight or bind matrices for controller");
        return false;
    }
    // This must stay an error: AddMorphShapes reads morphWeights at the target's position without
    // a check of its own.
    if (t != w) {
        Warn("In controller, number of targets " + std::to_string(t) +
             " is different than number of weights " + std::to_string(w));
        return false;
    }
    return true;
}

// Returns the data of a controller, or null if it cannot be used. The result belongs to
// mControllerData, so callers must not delete it, and it stays valid as long as its entry does.
const ColladaControllerData* KFbxReaderCollada::ReadController(xmlNodePtr controller) {
    const std::string id = Dom::GetAttributeText(controller, "id");
    // The key is the element, not its id, so two controllers with the same id keep separate data.
    // A failed controller is found here as a null entry and is neither parsed nor warned about
    // again.
    const auto cached = mControllerData.find(controller);
    if (cached != mControllerData.end()) return cached->second.get();
    auto data = std::make_unique<ColladaControllerData>();
    data->id = id;
    bool skin = false, morph = false, read = true;
    for (xmlNodePtr child = controller->children; child && read; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Named(child, "skin") || Named(child, "morph")) {
            const bool isSkin = Named(child, "skin");
            // A controller may hold one skin and one morph, but not two of the same kind; the
            // matching flag is tested here and set below.
            if (isSkin ? skin : morph) {
                Warn(std::string("More than one ") + (isSkin ? "skin" : "morph") +
                     " defined for library " + id);
                read = false;
                break;
            }
            (isSkin ? skin : morph) = true;
            data->source = Local(Dom::GetAttribute(child, "source"));
            if (isSkin) {
                read = ReadSkin(child, *data);
                data->hasSkin = read;
            } else {
                const std::string method = Dom::GetAttributeText(child, "method");
                // An absent method also differs from "RELATIVE" and gets the warning, but the
                // targets are read either way.
                if (method != "RELATIVE")
                    Warn("Morph " + id + " has method " + method +
                         ", which is not supported. Morph will be read as RELATIVE.");
                read = ReadMorphTargets(child, *data);
            }
        } else {
            Warn(std::string("Unknown structure in controller: <") + (const char*)child->name +
                 ">");
        }
    }
    // This also catches a controller with neither a skin nor a morph, since nothing has then set
    // its source.
    if (read && data->source.empty()) {
        Warn("Controller is missing a source");
        read = false;
    }
    // Dropping the data leaves a null pointer, which is still stored below as the record of the
    // failure.
    if (!read) data.reset();
    // The plain pointer is taken before the move, which leaves the local unique_ptr empty. The
    // object itself does not move, so the pointer stays right.
    const ColladaControllerData* result = data.get();
    mControllerData.emplace(controller, std::move(data));
    return result;
}

// Needs a mesh that already has its control points, as the influences are checked against their
// number. The clusters are left without a link to a node; that waits in mPendingLinks for
// LinkClusters.
void KFbxReaderCollada::ApplySkin(const ColladaControllerData& data, KFbxMesh& mesh,
                                  KFbxNode& node) {
    KFbxSkin* skin = KFbxSkin::Create(mManager, data.id.c_str());
    if (!skin) return;
    mesh.AddDeformer(skin);
    // The instance's bind pose: the mesh's node with the bind shape matrix; the joints join it
    // when they are linked.
    KFbxPose* pose = KFbxPose::Create(mManager, data.id.c_str());
    if (pose) {
        pose->SetIsBindPose(true);
        pose->Add(&node, data.bindShape, false, true);
        if (mScene) mScene->AddMember(pose);
    }
    std::vector<KFbxCluster*> clusters;
    // One cluster is made per joint in the same order, so a joint's number is also its cluster's
    // position. On a failed creation the loop stops rather than skips, which keeps that true for
    // the clusters already made.
    for (size_t j = 0; j < data.joints.size(); ++j) {
        KFbxCluster* cluster = KFbxCluster::Create(mManager, "");
        if (!cluster) break;
        cluster->SetLinkMode(KFbxCluster::eNORMALIZE);
        cluster->SetTransformMatrix(data.bindShape);
        // The source holds the inverse of the joint's bind matrix, while the cluster takes the
        // matrix itself: an inverse bind that moves by -5 in X becomes a link matrix that moves by
        // +5.
        if (j < data.inverseBinds.size())
            cluster->SetTransformLinkMatrix(data.inverseBinds[j].Inverse());
        skin->RootProperty.ConnectSrcObject(cluster);
        clusters.push_back(cluster);
        // The pose goes along with the link and may be null, which LinkClusters tests before
        // adding the joint to it.
        mPendingLinks.push_back({cluster, data.joints[j], data.jointsById, pose});
    }
    const int points = mesh.GetControlPointsCount();
    int outside = 0;
    for (const ColladaControllerData::Influence& influence : data.influences) {
        // The second test matters when cluster creation stopped early: influences of the joints
        // without a cluster are then counted here as well.
        if (influence.vertex >= points || size_t(influence.joint) >= clusters.size()) {
            ++outside;
            continue;
        }
        clusters[size_t(influence.joint)]->AddControlPointIndex(influence.vertex, influence.weight);
    }
    if (outside > 0)
        Warn(std::to_string(outside) + " influences of controller " + data.id +
             " name a vertex that its mesh does not have; they are left out.");
}

// Adds a shape to the mesh for each target that can be used. A missing or unfit target is skipped
// without ending the others.
void KFbxReaderCollada::AddMorphShapes(const ColladaControllerData& data, KFbxMesh& mesh,
                                       KFbxNode& node) {
    const int points = mesh.GetControlPointsCount();
    for (size_t i = 0; i < data.morphTargets.size(); ++i) {
        const std::string& target = data.morphTargets[i];
        xmlNodePtr geometry = Find(mGeometries, target);
        if (!geometry) {
            Warn("Morph target not found: " + target);
            continue;
        }
        KBaseArray<KFbxVector4> positions;
        // Shape points replace mesh points by position, so a target with 99 positions cannot serve
        // a mesh with 100.
        if (!ReadPositions(geometry, positions) || positions.GetCount() != points) {
            Warn("Morph target " + target + " has not the " + std::to_string(points) +
                 " positions of its base mesh; it is left out.");
            continue;
        }
        KFbxShape* shape = KFbxShape::Create(mManager, "");
        if (!shape) return;
        shape->InitControlPoints(points);
        for (int p = 0; p < points; ++p)
            shape->SetControlPointAt(
                KFbxVector4(positions[p][0], positions[p][1], positions[p][2], 1.0), p);
        const int index = mesh.AddShape(shape, target.c_str());
        if (index < 0) {
            Warn("could not add shape " + target + " to mesh " + node.GetName() +
                 ";\nError code is " + mesh.GetLastErrorString());
            // The mesh did not take the shape, so it is destroyed here instead of being left
            // behind.
            shape->Destroy();
            continue;
        }
        // Shape weights are percentages.
        KFbxProperty weight = mesh.FindProperty(target.c_str());
        if (weight.IsValid()) {
            // A weight of 0.25 in the document becomes 25.
            const double percent = data.morphWeights[i] * 100.0;
            weight.Set(&percent, eFbxNumber);
        }
        // Both numbers are needed because they can differ: index is the shape's place in the mesh,
        // i the weight's place in its source. If target 0 is skipped, target 1 gets an earlier
        // index but keeps weight position 1. The mesh is held by address, so it must outlive the
        // entry.
        mMorphShapes[data.morphWeightSource].push_back({&mesh, index, int(i)});
    }
}

// Must run after the nodes have been entered in the sid, id and name maps; a joint that is not in
// them by then is reported and its cluster stays unlinked.
void KFbxReaderCollada::LinkClusters() {
    // Only the nodes of this read are looked at.
    for (const PendingLink& link : mPendingLinks) {
        // Names are sids first, then ids and node names; IDREFs are ids.
        const std::unordered_map<std::string, KFbxNode*>* const byName[] = {&mNodeSids, &mNodeIds,
                                                                            &mNodeNames};
        const std::unordered_map<std::string, KFbxNode*>* const byId[] = {&mNodeIds};
        KFbxNode* node = nullptr;
        // The count has to match the length of the array chosen below: one map for ids, three for
        // names.
        const size_t count = link.byId ? 1 : 3;
        // The first map that knows the joint wins, so a sid "Hip" is taken before another node
        // whose name is "Hip".
        for (size_t m = 0; m < count && !node; ++m) {
            const auto* map = link.byId ? byId[m] : byName[m];
            const auto found = map->find(link.joint);
            if (found != map->end()) node = found->second;
        }
        if (!node) {
            Warn("Joint not found: " + link.joint);
            continue;
        }
        link.cluster->SetLink(node);
        if (link.pose) {
            KFbxMatrix bind;
            // The joint's bind matrix is read back from the cluster, where ApplySkin put it, so
            // pose and cluster agree.
            link.cluster->GetTransformLinkMatrix(bind);
            link.pose->Add(node, bind, false, true);
        }
    }
    // The list is emptied so that another call does not link the same clusters or add the same
    // joints to their poses again.
    mPendingLinks.clear();
}

}  // namespace QOR::Fbx
