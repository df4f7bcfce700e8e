/*
 * Deforms a mesh by writing a base shape and then adding weighted offsets straight into its vertex
 * buffer. An update first checks the mesh and all arrays in one place, so the blending loops index
 * without further tests, then finds the two keys around the control time and finally refreshes the
 * buffer. The arrays are reference-counted and may be shared with clones. Streaming relies on one
 * fixed order of links, targets then times then weights, which loading, linking and saving must
 * all follow.
 */
#include "animation/MorphController.h"
#include "animation/ObjectSearch.h"

#include <algorithm>

#include "animation/KeyframeController.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Geometry.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(MorphController, "QOR.MorphController", Controller)
QOR_IMPLEMENT_FACTORY(MorphController)
QOR_REGISTER_FACTORY(MorphController)

MorphController::MorphController() = default;

// Negative quantities become 0. The vectors are sized from the members, not the parameters, which
// works because the header declares the quantities before the vectors. The array slots start out
// null and have to be filled before Update does anything.
MorphController::MorphController(int vertexQuantity, int targetQuantity, int keyQuantity)
    : m_vertexQuantity(std::max(vertexQuantity, 0)),
      m_targetQuantity(std::max(targetQuantity, 0)),
      m_keyQuantity(std::max(keyQuantity, 0)),
      m_targets(size_t(m_targetQuantity)),
      m_weights(size_t(m_keyQuantity)) {}

MorphController::~MorphController() = default;

// Null means either an index out of range or an empty slot.
Vector3fArray* MorphController::GetTarget(int i) const {
    return i >= 0 && i < m_targetQuantity ? m_targets[size_t(i)].Get() : nullptr;
}

// An index out of range is ignored. The length of the array is not checked here but at each
// update, so targets may be set in any order.
void MorphController::SetTarget(int i, Vector3fArray* target) {
    if (i >= 0 && i < m_targetQuantity) m_targets[size_t(i)] = target;
}

FloatArray* MorphController::GetWeights(int key) const {
    return key >= 0 && key < m_keyQuantity ? m_weights[size_t(key)].Get() : nullptr;
}

// Expects one weight per offset target: weight j - 1 belongs to target j, since the base has none.
void MorphController::SetWeights(int key, FloatArray* weights) {
    if (key >= 0 && key < m_keyQuantity) m_weights[size_t(key)] = weights;
}

// ---- Update -------------------------------------------------------------------------------

Geometry* MorphController::GetReadyMesh() const {
    auto* mesh = DynamicCast<Geometry>(GetObject());
    // One target and one key are the least that can be evaluated, because Update reads target 0
    // and searches the times, and GetKeyInfo needs at least one of them.
    if (!mesh || !mesh->GetVertices() || m_targetQuantity < 1 || m_keyQuantity < 1) return nullptr;
    const VertexBuffer& vertices = *mesh->GetVertices();
    // Positions need three channels, as the loops write x, y and z. The buffer may hold more
    // vertices than the controller animates; the rest stay untouched.
    if (vertices.GetAttributes().GetPChannels() < 3 ||
        vertices.GetVertexQuantity() < m_vertexQuantity)
        return nullptr;
    for (const ObjectPointer<Vector3fArray>& target : m_targets) {
        if (!target || !target->GetData() || target->GetQuantity() < m_vertexQuantity)
            return nullptr;
    }
    if (!m_times || !m_times->GetData() || m_times->GetQuantity() < m_keyQuantity) return nullptr;
    for (const ObjectPointer<FloatArray>& weights : m_weights) {
        // With 3 targets each key needs 2 weights. With the base alone no weight is read, so an
        // array without data is accepted, but the array object itself must still exist.
        if (!weights || (m_targetQuantity > 1 && !weights->GetData()) ||
            weights->GetQuantity() < m_targetQuantity - 1)
            return nullptr;
    }
    return mesh;
}

// Overwrites the positions without any checks, so the caller must have verified the mesh, target 0
// and their sizes.
void MorphController::CopyBase(Geometry& mesh) const {
    VertexBuffer& vertices = *mesh.GetVertices();
    const Vector3fArray& base = *m_targets[0];
    for (int k = 0; k < m_vertexQuantity; ++k) {
        float* p = vertices.Position3(k);
        p[0] = base[k].x;
        p[1] = base[k].y;
        p[2] = base[k].z;
    }
}

// Must follow the writes to the positions. A buffer already in update mode 1 is invalidated; one
// in another mode is only switched to mode 1, so later refreshes take the first branch while that
// mode stays.
void MorphController::RefreshBuffer(Geometry& mesh) {
    mesh.UpdateMS(true);
    VertexBuffer* vertices = mesh.GetVertices();
    if (vertices->GetUpdateMode() == 1) {
        vertices->Invalidate();
    } else {
        vertices->SetUpdateMode(1);
    }
}

bool MorphController::Update(double applicationTime) {
    if (!Controller::Update(applicationTime)) return false;
    Geometry* mesh = GetReadyMesh();
    if (!mesh) return false;
    // The base has to be written before the offsets, which are added in place; otherwise each
    // frame would add to the result of the previous one.
    CopyBase(*mesh);
    const float t = float(GetControlTime(applicationTime));
    float u = 0.0f;
    int i0 = 0, i1 = 0;
    // m_lastKeyIndex carries the search start from frame to frame. A stale value, such as one left
    // from a longer set of keys, does no harm because the search checks its range.
    GetKeyInfo(t, m_keyQuantity, m_times->GetData(), m_lastKeyIndex, u, i0, i1);
    VertexBuffer& vertices = *mesh->GetVertices();
    for (int j = 1; j < m_targetQuantity; ++j) {
        // With key times 0 and 2 and t = 0.5, u is 0.25; weights 0.2 and 0.6 then give 0.75 * 0.2
        // + 0.25 * 0.6 = 0.3. At or outside the end times i0 equals i1 and u is 0, so the end
        // key's weight holds.
        const float w =
            (1.0f - u) * (*m_weights[size_t(i0)])[j - 1] + u * (*m_weights[size_t(i1)])[j - 1];
        const Vector3fArray& offsets = *m_targets[size_t(j)];
        for (int k = 0; k < m_vertexQuantity; ++k) {
            float* p = vertices.Position3(k);
            p[0] += w * offsets[k].x;
            p[1] += w * offsets[k].y;
            p[2] += w * offsets[k].z;
        }
    }
    RefreshBuffer(*mesh);
    return true;
}

// Needs only the mesh and target 0, so it can restore the base even when the times or weights are
// incomplete and Update refuses to run.
bool MorphController::Rewind() {
    auto* mesh = DynamicCast<Geometry>(GetObject());
    if (!mesh || !mesh->GetVertices() || m_vertexQuantity == 0) return false;
    const VertexBuffer& vertices = *mesh->GetVertices();
    const Vector3fArray* base = GetTarget(0);
    if (!base || !base->GetData() || base->GetQuantity() < m_vertexQuantity ||
        vertices.GetAttributes().GetPChannels() < 3 ||
        vertices.GetVertexQuantity() < m_vertexQuantity)
        return false;
    CopyBase(*mesh);
    RefreshBuffer(*mesh);
    return true;
}

// ---- Searches -----------------------------------------------------------------------------

std::vector<Object*> MorphController::GetArrays() const {
    // The order is that of the links in the record, and Save writes straight from this list. Empty
    // slots stay in as null, since dropping one would shift every later link.
    std::vector<Object*> arrays;
    for (const auto& target : m_targets) arrays.push_back(target.Get());
    arrays.push_back(m_times.Get());
    for (const auto& weights : m_weights) arrays.push_back(weights.Get());
    return arrays;
}

Object* MorphController::GetObjectByName(const std::string& name) {
    // The base class is searched first, so its match wins over one among the arrays.
    if (Object* found = Controller::GetObjectByName(name)) return found;
    return ObjectSearch::ByName(GetArrays(), name);
}

void MorphController::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    Controller::GetAllObjectsByName(name, objects);
    ObjectSearch::AllByName(GetArrays(), name, objects);
}

Object* MorphController::GetObjectByID(uint32_t id) {
    if (Object* found = Controller::GetObjectByID(id)) return found;
    return ObjectSearch::ByID(GetArrays(), id);
}

// ---- Stream -------------------------------------------------------------------------------

void MorphController::Load(Stream& stream, StreamLink* link) {
    Controller::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t v = 0, targets = 0, keys = 0;
    if (!stream.ReadInt(v) || !stream.ReadInt(targets) || !stream.ReadInt(keys)) return;
    // Every target and key is a link that follows, and so is the times link.
    if (v < 0 || targets < 0 || keys < 0 ||
        !stream.CanRead(int64_t(targets) + int64_t(keys) + 1, Stream::LINK_ID_SIZE)) {
        stream.Fail("a morph's quantities exceed the data");
        return;
    }
    // The members change only after the quantities have passed the check, so a bad count cannot
    // cause a huge allocation. For 3 targets and 2 keys the data must have room for 6 links; the
    // sum is 64-bit so that it cannot overflow.
    m_vertexQuantity = v;
    m_targetQuantity = targets;
    m_keyQuantity = keys;
    m_targets.assign(size_t(targets), nullptr);
    m_weights.assign(size_t(keys), nullptr);
    m_times = nullptr;
    if (!stream.ReadLinks(targets, link) || !stream.ReadLink(link)) return;
    stream.ReadLinks(keys, link);
}

// Takes the link IDs in the order in which Load read them. The vectors already have their final
// size from Load, which sets how many IDs are taken. An object of another type becomes null, and
// GetReadyMesh then refuses to animate.
void MorphController::Link(Stream& stream, StreamLink* link) {
    Controller::Link(stream, link);
    for (auto& target : m_targets)
        target = DynamicCast<Vector3fArray>(stream.GetFromMap(stream.ReadLinkID(link)));
    m_times = DynamicCast<FloatArray>(stream.GetFromMap(stream.ReadLinkID(link)));
    for (auto& weights : m_weights)
        weights = DynamicCast<FloatArray>(stream.GetFromMap(stream.ReadLinkID(link)));
}

bool MorphController::Register(Stream& stream) const {
    if (!Controller::Register(stream)) return false;
    // The arrays are registered along with the controller because Save writes only links to them,
    // not their contents.
    for (const Object* array : GetArrays()) {
        if (array) array->Register(stream);
    }
    return true;
}

void MorphController::Save(Stream& stream) const {
    Controller::Save(stream);
    stream.WriteValue(m_vertexQuantity);
    stream.WriteValue(m_targetQuantity);
    stream.WriteValue(m_keyQuantity);
    for (const Object* array : GetArrays()) stream.WriteLinkID(array);
}

// The 16 bytes are the three 32-bit quantities and the link of the times; the product adds the
// links of the targets and weights.
uint64_t MorphController::GetDiskUsed(const StreamVersion& version) const {
    return Controller::GetDiskUsed(version) + 16 +
           Stream::LINK_ID_SIZE * uint64_t(m_targetQuantity + m_keyQuantity);
}

std::unique_ptr<StringTree> MorphController::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("vertex quantity =", m_vertexQuantity));
    tree->Append(StringTree::FormatInt("target quantity =", m_targetQuantity));
    tree->Append(StringTree::FormatInt("key quantity =", m_keyQuantity));
    tree->AppendChild(Controller::SaveStrings(nullptr));
    // Arrays a damaged or unfinished controller lacks are left out.
    for (int i = 0; i < m_targetQuantity; ++i) {
        const std::string title = "verts for target[" + std::to_string(i) + "]";
        if (m_targets[size_t(i)])
            tree->AppendChild(m_targets[size_t(i)]->SaveStrings(title.c_str()));
    }
    if (m_times) tree->AppendChild(m_times->SaveStrings("times"));
    for (int i = 0; i < m_keyQuantity; ++i) {
        const std::string title = "weights for key[" + std::to_string(i) + "]";
        if (m_weights[size_t(i)])
            tree->AppendChild(m_weights[size_t(i)]->SaveStrings(title.c_str()));
    }
    return tree;
}

// ---- Cloning ------------------------------------------------------------------------------

void MorphController::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The copy is built with the same quantities because CloneData does not transfer them.
    ObjectPointer<MorphController> copy =
        new MorphController(m_vertexQuantity, m_targetQuantity, m_keyQuantity);
    CloneData(copy, map);
    clone = copy.Get();
}

// Copies pointers, not contents, so the clone shares its arrays with this controller and a change
// to their data shows in both. The clone must already have the same quantities, which have to
// agree with the vector sizes. The search start is left out; it only affects where the next search
// begins.
void MorphController::CloneData(Object* clone, CloneMap* map) const {
    Controller::CloneData(clone, map);
    auto* copy = DynamicCast<MorphController>(clone);
    if (!copy) return;
    copy->m_targets = m_targets;
    copy->m_times = m_times;
    copy->m_weights = m_weights;
}

}  // namespace QOR
