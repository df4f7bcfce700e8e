/*
 * Draws particles as square quads that turn to face the camera, built as a triangle mesh with four
 * vertices and six indices per particle. The constructor writes the indices and texture
 * coordinates once, while the corner positions and normals are derived again from the centres and
 * sizes whenever the object is collected for a view. The centre and size arrays may be shared with
 * clones, but the quad buffers must belong to one object because they are rewritten in place. The
 * active quantity limits how many quads are updated and drawn.
 */
#include "scene/Particles.h"

#include <algorithm>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/SharedArray.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Culler.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(Particles, "QOR.Particles", TriMesh)
QOR_IMPLEMENT_FACTORY(Particles)
QOR_REGISTER_FACTORY(Particles)

namespace {

// The corners of a quad, in vertex order.
constexpr float CORNER_TCOORDS[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// A quad's two triangles, relative to its first vertex.
constexpr int32_t QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

Particles::Particles() = default;

// Without positions the particle count is 0 and the buffers are made for no quads. Corner
// positions are not set here; FaceCamera fills them in.
Particles::Particles(const Attributes& attributes, Vector3fArray* positions, FloatArray* sizes)
    : SizeAdjust(1.0f), m_positions(positions), m_sizes(sizes) {
    const int n = GetParticleQuantity();
    ObjectPointer<VertexBuffer> vertices = new VertexBuffer(attributes, 4 * n);
    ObjectPointer<IndexBuffer> indices = new IndexBuffer(6 * n);
    int32_t* index = indices->GetIndices();
    for (int i = 0; i < n; ++i) {
        // Shifts the quad pattern to the particle's own four vertices: particle 2 gets 8, 9, 10
        // and 8, 10, 11.
        for (int k = 0; k < 6; ++k) index[6 * i + k] = 4 * i + QUAD_INDICES[k];
    }
    for (int unit = 0; unit < attributes.GetMaxTCoords(); ++unit) {
        // Only two-channel units receive the corner coordinates; units of another width are left
        // alone.
        if (attributes.GetTChannels(unit) != 2) continue;
        for (int v = 0; v < 4 * n; ++v) {
            float* tcoord = vertices->TCoord(unit, v);
            tcoord[0] = CORNER_TCOORDS[v % 4][0];
            tcoord[1] = CORNER_TCOORDS[v % 4][1];
        }
    }
    SetVertices(vertices);
    SetIndices(indices);
    ResetTCoordChannels();
    // Computed from the centres, as the quads have no corners yet.
    GetModelBound()->ComputeFromData(m_positions.Get());
    m_activeQuantity = n;
}

Particles::~Particles() {
    m_sizes = nullptr;
    m_positions = nullptr;
}

// The positions alone decide the count; a shorter or absent size array does not lower it.
int Particles::GetParticleQuantity() const { return m_positions ? m_positions->GetQuantity() : 0; }

void Particles::SetActiveQuantity(int quantity) {
    const int count = GetParticleQuantity();
    // A quantity out of range selects every particle rather than the nearest limit: with 10
    // particles both -1 and 11 give 10.
    int active = quantity >= 0 && quantity <= count ? quantity : count;
    VertexBuffer* vertices = GetVertices();
    IndexBuffer* indices = GetIndices();
    // Never more quads than the buffers hold.
    if (vertices) active = std::min(active, vertices->GetVertexCapacity() / 4);
    // Six indices make a quad, so a buffer with room for 45 indices allows 7 quads.
    if (indices) active = std::min(active, indices->GetIndexCapacity() / 6);
    m_activeQuantity = active;
    if (indices) {
        // Only the used quantity changes, not the capacity tested above, so a later call can raise
        // the number again.
        indices->SetIndexQuantity(6 * active);
        indices->Release();
    }
    if (vertices) {
        vertices->SetVertexQuantity(4 * active);
        vertices->Release();
    }
}

void Particles::FaceCamera(const Camera* camera) {
    VertexBuffer* vertices = GetVertices();
    if (!camera || !vertices || !m_positions || vertices->GetAttributes().GetPChannels() < 3)
        return;
    // The camera's diagonals in model space: row vectors times M are M^T applied to them.
    const Matrix3f& m = World.GetMatrix();
    // For a rotation the transpose is the inverse, so this turns the camera's world directions
    // into the model space the centres are in.
    const Vector3f& r = camera->GetRVector();
    const Vector3f& u = camera->GetUVector();
    const Vector3f a = (u + r) * m;
    const Vector3f b = (u - r) * m;
    // The active quantity can come straight from a loaded record, so it is limited again by the
    // centres and vertices present before either is indexed.
    const int quads =
        std::min({m_activeQuantity, m_positions->GetQuantity(), vertices->GetVertexQuantity() / 4});
    if (vertices->GetAttributes().GetNChannels() >= 3) {
        // One normal serves every vertex, as all the quads lie parallel to the view plane.
        const Vector3f n = camera->GetDVector() * m;
        for (int v = 0; v < 4 * quads; ++v) {
            float* normal = vertices->Normal3(v);
            normal[0] = n.x;
            normal[1] = n.y;
            normal[2] = n.z;
        }
    }
    // Particles beyond the end of the size array, or all of them without one, get size 0, and
    // their quads shrink to a point at the centre.
    const int sized = m_sizes ? m_sizes->GetQuantity() : 0;
    for (int i = 0; i < quads; ++i) {
        const float s = (i < sized ? (*m_sizes)[i] : 0.0f) * SizeAdjust;
        const Vector3f& c = (*m_positions)[i];
        // In the order of CORNER_TCOORDS. As a is up + right and b is up - right, the corners are
        // lower left (0, 0), lower right (1, 0), upper right (1, 1) and upper left (0, 1). The
        // size is half the side: with s = 0.5 and unit camera axes the quad is 1 wide.
        const Vector3f corners[4] = {c - s * a, c - s * b, c + s * a, c + s * b};
        for (int k = 0; k < 4; ++k) {
            float* p = vertices->Position3(4 * i + k);
            p[0] = corners[k].x;
            p[1] = corners[k].y;
            p[2] = corners[k].z;
        }
    }
    UpdateMS(true);
    vertices->Invalidate();
}

void Particles::CollectVisible(Culler& culler, bool noCull) {
    // The quads must be turned before the mesh is collected. They suit only this view's camera,
    // and collecting for another camera overwrites them; with no camera they keep their last
    // corners.
    FaceCamera(culler.ViewCamera);
    TriMesh::CollectVisible(culler, noCull);
}

// ---- Searches ----------------------------------------------------------------------------

Object* Particles::GetObjectByName(const std::string& name) {
    // The mesh is searched first, then the positions, then the sizes, and the first match ends the
    // search.
    if (Object* found = TriMesh::GetObjectByName(name)) return found;
    if (m_positions) {
        if (Object* found = m_positions->GetObjectByName(name)) return found;
    }
    return m_sizes ? m_sizes->GetObjectByName(name) : nullptr;
}

void Particles::GetAllObjectsByName(const std::string& name, std::vector<Object*>& objects) {
    TriMesh::GetAllObjectsByName(name, objects);
    if (m_positions) m_positions->GetAllObjectsByName(name, objects);
    if (m_sizes) m_sizes->GetAllObjectsByName(name, objects);
}

Object* Particles::GetObjectByID(uint32_t id) {
    if (Object* found = TriMesh::GetObjectByID(id)) return found;
    if (m_positions) {
        if (Object* found = m_positions->GetObjectByID(id)) return found;
    }
    return m_sizes ? m_sizes->GetObjectByID(id) : nullptr;
}

// ---- Stream, dump, clone ------------------------------------------------------------------

void Particles::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadInt(SizeAdjust) || !stream.ReadInt(m_activeQuantity)) return;
    // Only the IDs are read here, positions before sizes; Link turns them into objects.
    if (stream.ReadLink(link)) stream.ReadLink(link);
}

void Particles::Link(Stream& stream, StreamLink* link) {
    TriMesh::Link(stream, link);
    // Takes the IDs in the order Load read them, after the base class has taken its own. An object
    // of another class is not accepted by the cast and leaves the pointer null.
    m_positions = DynamicCast<Vector3fArray>(stream.GetFromMap(stream.ReadLinkID(link)));
    m_sizes = DynamicCast<FloatArray>(stream.GetFromMap(stream.ReadLinkID(link)));
}

bool Particles::Register(Stream& stream) const {
    // False means the base did not newly register this object, so the arrays are not visited
    // again.
    if (!TriMesh::Register(stream)) return false;
    if (m_positions) m_positions->Register(stream);
    if (m_sizes) m_sizes->Register(stream);
    return true;
}

void Particles::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(SizeAdjust);
    stream.WriteValue(m_activeQuantity);
    stream.WriteLinkID(m_positions.Get());
    stream.WriteLinkID(m_sizes.Get());
}

uint64_t Particles::GetDiskUsed(const StreamVersion& version) const {
    constexpr uint64_t LINK = sizeof(uint32_t);
    // 16 bytes beyond the mesh record: two 4-byte values and two 4-byte link IDs. An absent array
    // still takes up its ID.
    return TriMesh::GetDiskUsed(version) + Stream::SizeOf(SizeAdjust, m_activeQuantity) + 2 * LINK;
}

std::unique_ptr<StringTree> Particles::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatFloat("size adjust =", SizeAdjust));
    tree->Append(StringTree::FormatInt("active quantity =", m_activeQuantity));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    if (m_positions) tree->AppendChild(m_positions->SaveStrings("positions"));
    if (m_sizes) tree->AppendChild(m_sizes->SaveStrings("sizes"));
    return tree;
}

void Particles::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    const Attributes layout = GetVertices() ? GetVertices()->GetAttributes() : Attributes();
    // The constructor builds new quads with the same vertex layout, while the centre and size
    // arrays are shared, not copied. The local pointer keeps the new object alive until it is
    // handed over.
    ObjectPointer<Particles> copy = new Particles(layout, m_positions, m_sizes);
    CloneData(copy, map);
    clone = copy.Get();
}

void Particles::CloneData(Object* clone, CloneMap* map) const {
    auto* copy = DynamicCast<Particles>(clone);
    // The clone keeps the quads of its own: both meshes are rebuilt for their cameras.
    const ObjectPointer<VertexBuffer> vertices = copy ? copy->GetVertices() : nullptr;
    // Both buffers are held across TriMesh::CloneData and put back afterwards, whatever that call
    // gives the clone. If the two objects shared vertices, each FaceCamera would overwrite the
    // other's quads.
    const ObjectPointer<IndexBuffer> indices = copy ? copy->GetIndices() : nullptr;
    TriMesh::CloneData(clone, map);
    if (!copy) return;
    copy->SetVertices(vertices);
    copy->SetIndices(indices);
    copy->SizeAdjust = SizeAdjust;
}

}  // namespace QOR
