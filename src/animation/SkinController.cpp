/*
 * Deforms a mesh's vertices from the world placements of its bones. m_localBoneStorage picks one
 * of two layouts: the classic one has a weight and an offset for each vertex and bone pair in full
 * tables, the local one gives each bone a list of vertex and weight pairs and keeps the bind
 * positions. Update goes to UpdateClassic or UpdateLocal, and both end in FinishDeformation.
 * UpdateLocal relies on per-vertex caches that RebuildSkinCaches fills. Load leaves the bones as
 * link IDs, which Link resolves later in the same order.
 */
#include "animation/SkinController.h"

#include <algorithm>
#include <cstring>

#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Bone.h"
#include "scene/Geometry.h"
#include "scene/Node.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SkinController, "QOR.SkinController", Controller)
QOR_IMPLEMENT_FACTORY(SkinController)
QOR_REGISTER_FACTORY(SkinController)

namespace {

// Records from 4.29 on hold the local storage flag; those from 4.30 on also hold each local bone's
// offset matrix and the deformation type. Load and GetDiskUsed test these same constants and have
// to change together.
constexpr StreamVersion LOCAL_STORAGE_VERSION(4, 29);
constexpr StreamVersion OFFSET_MATRIX_VERSION(4, 30);

// The least bytes of a stored bone of local storage: name length, link, bind placement and
// pair count.
constexpr uint64_t MIN_BONE_SIZE = 4 + Stream::LINK_ID_SIZE + Stream::TRANSFORMATION_SIZE + 4;
// A pair is a 4-byte vertex index and a 4-byte weight.
constexpr uint64_t PAIR_SIZE = 8;

// UpdateLocal multiplies row vectors by these matrices, so the translation is expected in the last
// row.
Matrix4f Homogeneous(const Transformation& placement) {
    Matrix4f m;
    placement.GetHomogeneous(m);
    return m;
}

// The comparison is exact. RebuildSkinCaches takes an identity offset matrix as one not yet set,
// and a matrix that differs in the last bit counts as set.
bool IsIdentity(const Matrix4f& m) {
    const Matrix4f identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m(r, c) != identity(r, c)) return false;
        }
    }
    return true;
}

Vector3f GetPosition(VertexBuffer& vertices, int i) {
    const float* p = vertices.Position3(i);
    return Vector3f(p[0], p[1], p[2]);
}

void SetPosition(VertexBuffer& vertices, int i, const Vector3f& value) {
    float* p = vertices.Position3(i);
    p[0] = value.x;
    p[1] = value.y;
    p[2] = value.z;
}

}  // namespace

SkinController::SkinController() = default;

SkinController::SkinController(const std::vector<SkinBone>& bones, int deformationType)
    : DeformationType(deformationType), m_skinBones(bones) {}

SkinController::~SkinController() = default;

// Returns the attached mesh only if it has a vertex buffer with at least three position channels.
// Callers rely on this and use GetVertices() and Position3 without checks of their own.
Geometry* SkinController::GetMesh() const {
    auto* mesh = DynamicCast<Geometry>(GetObject());
    if (!mesh || !mesh->GetVertices()) return nullptr;
    if (mesh->GetVertices()->GetAttributes().GetPChannels() < 3) return nullptr;
    return mesh;
}

// Switches to the classic layout and drops its former weights, offsets and bones; negative counts
// become 0.
void SkinController::SetClassic(int vertexQuantity, int boneQuantity) {
    m_localBoneStorage = false;
    m_vertexQuantity = std::max(vertexQuantity, 0);
    m_boneQuantity = std::max(boneQuantity, 0);
    // Widened before multiplying so that large counts do not overflow an int. 100 vertices and 4
    // bones give 400 cells, with the cells of one vertex side by side, as SaveStrings needs.
    const size_t cells = size_t(m_vertexQuantity) * size_t(m_boneQuantity);
    m_weights.assign(cells, 0.0f);
    m_offsets.assign(cells, Vector3f(0.0f, 0.0f, 0.0f));
    m_bones.assign(size_t(m_boneQuantity), nullptr);
}

// Gives null for an index out of range and whenever the local layout is in use, whose bones are in
// m_skinBones.
Node* SkinController::GetClassicBone(int bone) const {
    return !m_localBoneStorage && bone >= 0 && bone < int(m_bones.size()) ? m_bones[size_t(bone)]
                                                                          : nullptr;
}

void SkinController::SetObject(Object* object) {
    Controller::SetObject(object);
    if (auto* mesh = DynamicCast<Geometry>(object)) {
        // Building the caches at this point takes the mesh's current positions as the bind pose,
        // unless bind positions of the same count are already held, for example from a record.
        RebuildSkinCaches();
        if (VertexBuffer* vertices = mesh->GetVertices()) vertices->SetUpdateMode(1);
    }
}

// Brings the local layout's caches in line with the mesh and returns its vertex count, or 0 for
// the classic layout or without a usable mesh. A cache whose length already fits is kept as it is,
// so a change to the weights alone does not reach the sums.
int SkinController::RebuildSkinCaches() {
    Geometry* mesh = GetMesh();
    if (!m_localBoneStorage || !mesh) return 0;
    VertexBuffer& vertices = *mesh->GetVertices();
    const int n = vertices.GetVertexQuantity();
    if (int(m_bindPositions.size()) != n) {
        m_bindPositions.resize(size_t(n));
        for (int i = 0; i < n; ++i) m_bindPositions[size_t(i)] = GetPosition(vertices, i);
        for (SkinBone& bone : m_skinBones) {
            // Bones without an offset matrix get one from their bind placement. This happens only
            // when the bind positions are taken anew, not when loaded ones are kept.
            if (IsIdentity(bone.OffsetMatrix))
                bone.OffsetMatrix = Homogeneous(bone.BindTransformation);
        }
    }
    if (int(m_influenceCounts.size()) != n) m_influenceCounts.assign(size_t(n), 0);
    if (int(m_weightSums.size()) != n) {
        m_weightSums.assign(size_t(n), 0.0f);
        // The counts are gathered again together with the sums, so they have to start from 0 or
        // each influence would be counted twice.
        std::fill(m_influenceCounts.begin(), m_influenceCounts.end(), 0);
        for (const SkinBone& bone : m_skinBones) {
            for (const auto& [v, w] : bone.Weights) {
                // Pairs that point outside the mesh are ignored, as in UpdateLocal. Pairs (5,
                // 0.25) and (5, 0.5) from two bones give vertex 5 a count of 2 and a sum of 0.75.
                if (v < 0 || v >= n) continue;
                m_influenceCounts[size_t(v)] += 1;
                m_weightSums[size_t(v)] += w;
            }
        }
    }
    m_boneQuantity = 0;
    // In the local layout 0 means not counted yet, so GetVertexQuantity adds up the pairs again
    // when next asked.
    m_vertexQuantity = 0;
    m_boneQuantity = int32_t(m_skinBones.size());
    return n;
}

// Builds the matrix that takes a bind position to its place under one bone. A bone without a node
// gives the identity, though UpdateLocal skips such bones before calling this.
Matrix4f SkinController::GetSkinningMatrix(const SkinBone& bone) const {
    if (!bone.BoneNode) return Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    auto* mesh = DynamicCast<Spatial>(GetObject());
    const Matrix4f world =
        mesh ? Homogeneous(mesh->World) : Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // With row vectors the factors apply from left to right: the offset matrix, then the bone's
    // world placement, then the inverse of the mesh's, which brings the result back into the
    // mesh's own space.
    return bone.OffsetMatrix * Homogeneous(bone.BoneNode->World) * world.Inverse(true);
}

// In the local layout this is the number of stored pairs, not of distinct vertices: bones with 10,
// 20 and 5 pairs give 35. The total is kept until RebuildSkinCaches clears it.
int SkinController::GetVertexQuantity() {
    if (!m_localBoneStorage || m_vertexQuantity != 0 || m_skinBones.empty())
        return m_vertexQuantity;
    size_t pairs = 0;
    for (const SkinBone& bone : m_skinBones) pairs += bone.Weights.size();
    // The total is capped at INT32_MAX so that the narrowing cannot turn it negative.
    m_vertexQuantity = int32_t(std::min<size_t>(pairs, INT32_MAX));
    return m_vertexQuantity;
}

int SkinController::GetBoneQuantity() {
    if (m_localBoneStorage && m_boneQuantity == 0) m_boneQuantity = int32_t(m_skinBones.size());
    return m_boneQuantity;
}

// ---- Update -------------------------------------------------------------------------------

bool SkinController::Update(double applicationTime) {
    // A refusal by the base normally ends the update, but with the local layout NO_TIME still goes
    // through, so the bind pose can be restored even then.
    if (!Controller::Update(applicationTime)) {
        if (!m_localBoneStorage || applicationTime != NO_TIME) return false;
    }
    return m_localBoneStorage ? UpdateLocal(applicationTime) : UpdateClassic();
}

bool SkinController::UpdateClassic() {
    Geometry* mesh = GetMesh();
    if (!mesh || m_boneQuantity < 1 || m_vertexQuantity < 1) return false;
    VertexBuffer& vertices = *mesh->GetVertices();
    // The table may cover fewer vertices than the buffer, and the ones beyond it keep their
    // positions; a buffer that is too small is refused before a write goes past its end.
    if (vertices.GetVertexQuantity() < m_vertexQuantity) return false;
    // The loop below places vertices with the bones' world placements, so the results are already
    // in world space. The mesh's own placement must be the identity or it would be applied a
    // second time.
    mesh->World.MakeIdentity();
    mesh->WorldIsCurrent = true;
    // Each position is the weighted sum over the bones and is not divided by the total weight.
    // Weights 0.75 and 0.25 with bone results x = 4 and x = 8 give 3 + 2 = 5.
    for (int i = 0; i < m_vertexQuantity; ++i) {
        Vector3f position(0.0f, 0.0f, 0.0f);
        for (int j = 0; j < m_boneQuantity; ++j) {
            const float w = m_weights[Cell(i, j)];
            // The first bone counts even without weight; a missing bone adds nothing.
            if (j > 0 && w == 0.0f) continue;
            if (const Node* bone = m_bones[size_t(j)])
                position += w * bone->World.ApplyForward(m_offsets[Cell(i, j)]);
        }
        SetPosition(vertices, i, position);
    }
    return FinishDeformation();
}

bool SkinController::UpdateLocal(double applicationTime) {
    Geometry* mesh = GetMesh();
    if (m_skinBones.empty() || !mesh) return false;
    VertexBuffer& vertices = *mesh->GetVertices();
    const size_t n = size_t(vertices.GetVertexQuantity());
    // The loops below index the bind positions, influence counts and weight sums by vertex, so a
    // buffer that changed its vertex count since the last update needs them rebuilt first.
    if (m_bindPositions.size() != n || m_weightSums.size() != n || m_influenceCounts.size() != n)
        RebuildSkinCaches();
    if (m_bindPositions.empty()) return false;
    // NO_TIME asks for the undeformed mesh, so the bones are not looked at.
    if (applicationTime == NO_TIME) return RestoreBindPose();
    const int m = int(m_bindPositions.size());
    // The weighted sums gather in four lanes per vertex (x, y, z and a spare), which the
    // compiler turns into vector arithmetic; each lane computes exactly what one component
    // would, (b, 1) times the matrix, whose products with the fourth component 1 are the
    // last row itself.
    m_sums.assign(size_t(m), Lanes{});
    // The sums start at zero for each update and the bind positions are only read, so a
    // deformation never builds on the one before.
    Lanes* sums = m_sums.data();
    const Vector3f* bind = m_bindPositions.data();
    for (const SkinBone& bone : m_skinBones) {
        if (!bone.BoneNode) continue;
        const Matrix4f skinning = GetSkinningMatrix(bone);
        // The matrix rows in locals, so that no store into the sums can change them.
        float row[4][4];
        std::memcpy(row, skinning.Data(), sizeof row);
        for (const auto& [v, w] : bone.Weights) {
            // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which
            // is larger than the vertex count.
            if (uint32_t(v) >= uint32_t(m)) continue;
            const float bx = bind[v].x, by = bind[v].y, bz = bind[v].z;
            // For bind position (1, 2, 3), weight 0.5 and a matrix that only shifts x by 10, the
            // lanes add 0.5 * 11 = 5.5, 1, 1.5 and a spare 0.5.
            float add[4];
            for (int k = 0; k < 4; ++k)
                add[k] = w * (bx * row[0][k] + by * row[1][k] + bz * row[2][k] + row[3][k]);
            float* sum = sums[v].value;
            for (int k = 0; k < 4; ++k) sum[k] += add[k];
        }
    }
    for (int i = 0; i < m; ++i) {
        const float* sum = sums[i].value;
        Vector3f position(sum[0], sum[1], sum[2]);
        // A vertex that no pair names has a sum of zero and would fall to the origin, so it keeps
        // its bind position.
        if (m_influenceCounts[size_t(i)] == 0) {
            position = m_bindPositions[size_t(i)];
        } else if (DeformationType != 0) {
            // With a nonzero DeformationType the sum becomes a weighted average: a sum of (3, 0,
            // 6) with total weight 0.75 gives (4, 0, 8). Totals of 0 or less are left undivided.
            // With type 0 the plain sum stands.
            const float s = m_weightSums[size_t(i)];
            if (s > 0.0f && s != 1.0f) position = position / s;
        }
        SetPosition(vertices, i, position);
    }
    return FinishDeformation();
}

// The common last step of UpdateClassic, UpdateLocal and RestoreBindPose, to be called once the
// new positions are in the buffer.
bool SkinController::FinishDeformation() {
    Geometry* mesh = GetMesh();
    if (!mesh) return false;
    mesh->UpdateMS(true);
    VertexBuffer* vertices = mesh->GetVertices();
    // A buffer in another mode is switched to mode 1 here, so that later updates take the
    // Invalidate branch as long as the mode stays.
    if (vertices->GetUpdateMode() == 1) {
        vertices->Invalidate();
    } else {
        vertices->SetUpdateMode(1);
    }
    return true;
}

// Works for the local layout alone, since the classic one keeps no bind positions to go back to.
bool SkinController::RestoreBindPose() {
    Geometry* mesh = GetMesh();
    if (!mesh || !m_localBoneStorage) return false;
    VertexBuffer& vertices = *mesh->GetVertices();
    const int n = vertices.GetVertexQuantity();
    if (n < 1) return false;
    // If the counts differ, the rebuild takes the positions now in the buffer as the new bind
    // pose, and the copy below then leaves them unchanged.
    if (int(m_bindPositions.size()) != n) RebuildSkinCaches();
    if (int(m_bindPositions.size()) != n) return false;
    for (int i = 0; i < n; ++i) SetPosition(vertices, i, m_bindPositions[size_t(i)]);
    return FinishDeformation();
}

// ---- Stream -------------------------------------------------------------------------------

void SkinController::Load(Stream& stream, StreamLink* link) {
    Controller::Load(stream, link);
    if (stream.HasFailed()) return;
    const StreamVersion& version = stream.GetVersion();
    // Records before 4.29 have no flag and are read as classic.
    m_localBoneStorage = false;
    if (version.IsAtLeast(LOCAL_STORAGE_VERSION) && !stream.ReadBool(m_localBoneStorage)) return;
    if (!m_localBoneStorage) {
        // The check below runs before the tables are allocated. With 100 vertices each bone needs
        // 100 * 16 = 1600 bytes plus its link, and the 64-bit product keeps a large vertex count
        // from overflowing.
        int32_t v = 0, b = 0;
        if (!stream.ReadInt(v) || !stream.ReadInt(b)) return;
        // Every bone takes a link and every cell a weight and an offset.
        if (v < 0 || b < 0 || !stream.CanRead(b, Stream::LINK_ID_SIZE + 16 * uint64_t(v))) {
            stream.Fail("a skin's vertex or bone count exceeds the data");
            return;
        }
        // Sizes the tables and sets the bones to null; the reads then fill the tables, and the
        // bones stay null until Link.
        SetClassic(v, b);
        const int cells = int(m_weights.size());
        if (!stream.ReadInts(cells, m_weights.data()) ||
            !stream.ReadVector3s(cells, m_offsets.data()))
            return;
        stream.ReadLinks(b, link);
        return;
    }
    int32_t n = 0;
    // The count is tested against the smallest possible bone, one with an empty name and no pairs,
    // so that a wrong count fails before the bones are allocated.
    if (!stream.ReadCount(n, MIN_BONE_SIZE, "a skin's bone count exceeds the data")) return;
    m_skinBones.assign(size_t(n), SkinBone());
    const bool offsets = version.IsAtLeast(OFFSET_MATRIX_VERSION);
    for (SkinBone& bone : m_skinBones) {
        if (!stream.ReadString(bone.NodeName) || !stream.ReadLink(link) ||
            !stream.ReadTransformation(bone.BindTransformation))
            return;
        if (offsets) {
            if (!stream.ReadMatrix4(bone.OffsetMatrix)) return;
        } else {
            // Records of version 4.29 hold no offset matrix, so it is derived from the bind
            // placement, as RebuildSkinCaches does for an identity one.
            bone.OffsetMatrix = Homogeneous(bone.BindTransformation);
        }
        int32_t k = 0;
        if (!stream.ReadCount(k, PAIR_SIZE, "a skin bone's weight count exceeds the data")) return;
        bone.Weights.resize(size_t(k));
        for (auto& [vertex, weight] : bone.Weights) {
            if (!stream.ReadInt(vertex) || !stream.ReadInt(weight)) return;
        }
    }
    int32_t m = 0;
    if (!stream.ReadCount(m, sizeof(Vector3f), "a skin's bind position count exceeds the data"))
        return;
    m_bindPositions.resize(size_t(m));
    if (!stream.ReadVector3s(m, m_bindPositions.data())) return;
    // Reset first because a record before 4.30 does not hold the type, and a value from earlier
    // use would otherwise remain.
    DeformationType = 0;
    if (offsets) stream.ReadInt(DeformationType);
}

void SkinController::Link(Stream& stream, StreamLink* link) {
    // The base goes first because it takes its own links, which Load read before the bones'. One
    // ID is then taken per bone in the order of reading; skipping one would shift all that follow.
    Controller::Link(stream, link);
    if (!m_localBoneStorage) {
        for (Node*& bone : m_bones)
            bone = DynamicCast<Node>(stream.GetFromMap(stream.ReadLinkID(link)));
        return;
    }
    for (SkinBone& bone : m_skinBones)
        bone.BoneNode = DynamicCast<Node>(stream.GetFromMap(stream.ReadLinkID(link)));
}

// Passes the registration on to the bones, so that the objects Save links to are known to the
// stream. If the base returns false the bones are not visited.
bool SkinController::Register(Stream& stream) const {
    if (!Controller::Register(stream)) return false;
    if (!m_localBoneStorage) {
        for (const Node* bone : m_bones) {
            if (bone) bone->Register(stream);
        }
    } else {
        for (const SkinBone& bone : m_skinBones) {
            if (bone.BoneNode) bone.BoneNode->Register(stream);
        }
    }
    return true;
}

void SkinController::Save(Stream& stream) const {
    Controller::Save(stream);
    // The flag, the offset matrices and the deformation type are written without a version test,
    // so the layout is the one Load reads for 4.30 and later.
    stream.WriteBool(m_localBoneStorage);
    if (!m_localBoneStorage) {
        stream.WriteValue(m_vertexQuantity);
        stream.WriteValue(m_boneQuantity);
        stream.WriteInts(int(m_weights.size()), m_weights.data());
        stream.WriteVector3s(int(m_offsets.size()), m_offsets.data());
        for (const Node* bone : m_bones) stream.WriteLinkID(bone);
        return;
    }
    stream.WriteValue(int32_t(m_skinBones.size()));
    for (const SkinBone& bone : m_skinBones) {
        stream.WriteString(bone.NodeName);
        stream.WriteLinkID(bone.BoneNode);
        stream.WriteTransformation(bone.BindTransformation);
        stream.WriteMatrix4(bone.OffsetMatrix);
        stream.WriteValue(int32_t(bone.Weights.size()));
        for (const auto& [vertex, weight] : bone.Weights) {
            stream.WriteValue(vertex);
            stream.WriteValue(weight);
        }
    }
    stream.WriteValue(int32_t(m_bindPositions.size()));
    stream.WriteVector3s(int(m_bindPositions.size()), m_bindPositions.data());
    stream.WriteValue(DeformationType);
}

uint64_t SkinController::GetDiskUsed(const StreamVersion& version) const {
    uint64_t size = Controller::GetDiskUsed(version);
    if (version.IsAtLeast(LOCAL_STORAGE_VERSION)) size += 1;
    if (!m_localBoneStorage) {
        // The 8 bytes are the two counts, and each cell takes 4 for its weight and 12 for its
        // offset: 100 vertices and 4 bones make 8 + 6400 plus four links.
        return size + 8 + m_weights.size() * 16 + m_bones.size() * Stream::LINK_ID_SIZE;
    }
    const bool offsets = version.IsAtLeast(OFFSET_MATRIX_VERSION);
    size += sizeof(int32_t);
    for (const SkinBone& bone : m_skinBones) {
        // MIN_BONE_SIZE already covers the name length and pair count, so only the characters and
        // the pairs are added.
        size += MIN_BONE_SIZE + bone.NodeName.size() + PAIR_SIZE * bone.Weights.size();
        if (offsets) size += sizeof(Matrix4f);
    }
    size += sizeof(int32_t) + sizeof(Vector3f) * m_bindPositions.size();
    if (offsets) size += sizeof(int32_t);
    return size;
}

std::unique_ptr<StringTree> SkinController::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    // Both quantities are shown as stored, since this method is const and cannot call the getters
    // that fill them in. In the local layout the vertex quantity can therefore show as 0.
    tree->Append(StringTree::FormatInt("vertex quantity =", m_vertexQuantity));
    tree->Append(StringTree::FormatInt("bone quantity =", m_boneQuantity));
    tree->Append(StringTree::FormatBool("local bone storage =", m_localBoneStorage));
    tree->Append(StringTree::FormatInt("deformation type =", DeformationType));
    tree->AppendChild(Controller::SaveStrings(nullptr));
    if (!m_localBoneStorage) {
        auto bones = std::make_unique<StringTree>();
        bones->Append(StringTree::FormatTitle("bones"));
        bones->Append(StringTree::FormatInt("quantity =", m_boneQuantity));
        for (int j = 0; j < m_boneQuantity; ++j) {
            const std::string label = std::to_string(j) + ":";
            bones->Append(StringTree::FormatPointer(label.c_str(), m_bones[size_t(j)]));
        }
        tree->AppendChild(std::move(bones));
        // Without bones a vertex has no weights or offsets to show (a record may still
        // count any number of vertices).
        const int shown = m_boneQuantity > 0 ? m_vertexQuantity : 0;
        // Cell(i, 0) is the start of vertex i's run of m_boneQuantity cells, so each array is
        // printed straight from the table.
        for (int i = 0; i < shown; ++i) {
            const std::string title = "weights for vertex " + std::to_string(i);
            tree->AppendChild(StringTree::FormatFloatArray(title.c_str(), m_boneQuantity,
                                                           m_weights.data() + Cell(i, 0)));
        }
        for (int i = 0; i < shown; ++i) {
            const std::string title = "offsets for vertex " + std::to_string(i);
            tree->AppendChild(StringTree::FormatVector3Array(title.c_str(), m_boneQuantity,
                                                             m_offsets.data() + Cell(i, 0)));
        }
        return tree;
    }
    for (size_t j = 0; j < m_skinBones.size(); ++j) {
        auto bone = std::make_unique<StringTree>();
        bone->Append(StringTree::FormatInt("bone #", int(j)));
        bone->Append(StringTree::FormatString("node name =", m_skinBones[j].NodeName.c_str()));
        // Only the number of pairs is shown for a local bone, not the pairs themselves.
        bone->Append(StringTree::FormatInt("weights =", int(m_skinBones[j].Weights.size())));
        tree->AppendChild(std::move(bone));
    }
    return tree;
}

// ---- Cloning ------------------------------------------------------------------------------

void SkinController::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    ObjectPointer<SkinController> copy = new SkinController;
    CloneData(copy, map);
    clone = copy.Get();
}

// Copies the layout in use and leaves the other one alone. The influence counts and weight sums
// are not copied; the length check in UpdateLocal rebuilds them for the copy. Bone pointers still
// name the original bones until RelinkClone runs.
void SkinController::CloneData(Object* clone, CloneMap* map) const {
    Controller::CloneData(clone, map);
    auto* copy = DynamicCast<SkinController>(clone);
    if (!copy) return;
    copy->m_localBoneStorage = m_localBoneStorage;
    if (m_localBoneStorage) {
        copy->m_skinBones = m_skinBones;
        copy->m_bindPositions = m_bindPositions;
        copy->DeformationType = DeformationType;
    } else {
        copy->m_vertexQuantity = m_vertexQuantity;
        copy->m_boneQuantity = m_boneQuantity;
        copy->m_bones = m_bones;
        copy->m_weights = m_weights;
        copy->m_offsets = m_offsets;
    }
}

// Swaps each bone for its clone where the map has one. A bone that was not cloned is not found and
// stays shared with the original, and a null map leaves them all as they are.
void SkinController::RelinkClone(CloneMap* map) {
    Controller::RelinkClone(map);
    if (!map) return;
    for (Node*& bone : m_bones) {
        if (Object** found = map->Find(bone)) {
            if (auto* node = DynamicCast<Node>(*found)) bone = node;
        }
    }
    for (SkinBone& bone : m_skinBones) {
        if (Object** found = map->Find(bone.BoneNode)) {
            if (auto* node = DynamicCast<QOR::Bone>(*found)) bone.BoneNode = node;
        }
    }
}

}  // namespace QOR
