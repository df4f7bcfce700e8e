/*
 * Turns a square grid of 16-bit heights into a triangle mesh and joins neighbouring grids.
 * PreparePage lays out a quadtree of blocks, BuildBlocks and ComputeBlockMetrics fill it, and
 * Tessellate later runs the block queue through EmitBlock, EmitTriangle and UseVertex into the
 * page's buffers. Heights, lookup entries and vertices share one numbering, sample = row * size +
 * column. Elevations, origin and spacing must be in place before a page is prepared, and pages
 * must be prepared before the terrain links them.
 */
#include "scene/ClodTerrain.h"

#include <algorithm>
#include <cfloat>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/BoundingVolume.h"
#include "scene/LinkedObject.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(ClodTerrainPage, "De4.ClodTerrainPage", TriMesh)
QOR_IMPLEMENT_FACTORY(ClodTerrainPage)
QOR_REGISTER_FACTORY(ClodTerrainPage)
QOR_IMPLEMENT_RTTI(ClodTerrain, "De4.ClodTerrain", Node)
QOR_IMPLEMENT_FACTORY(ClodTerrain)
QOR_REGISTER_FACTORY(ClodTerrain)

// ---- ClodTerrainPage -------------------------------------------------------------------------

ClodTerrainPage::ClodTerrainPage() = default;
ClodTerrainPage::~ClodTerrainPage() = default;

// Besides 0 this accepts 3, 5, 9, 17, 33, 65 and 129. BuildBlocks halves the stride down to 1, so
// the cells per side must be a power of two. The upper limit keeps the narrow types in range: at
// 129 a block's X and Y reach at most 126, its stride 64, and the 5461 block indices fit the
// 16-bit queue.
bool ClodTerrainPage::IsValidSize(int size) {
    if (size == 0) return true;
    for (int n = 1; n <= 7; ++n) {
        if (size == (1 << n) + 1) return true;
    }
    return false;
}

// Origin, Spacing and the elevations have to be set before the call, because the block boxes and
// errors are computed from them here. A refused call leaves the page as it was.
bool ClodTerrainPage::Create(int size, const std::vector<uint16_t>& heights) {
    if (!IsValidSize(size) || heights.size() != size_t(size) * size_t(size)) return false;
    m_size = size;
    m_heights = heights;
    PreparePage();
    return true;
}

// Maps a stored 0 to MinElevation and 65535 to MaxElevation, linearly between. With elevations 0
// and 100, a stored 13107 gives 13107 * 100 / 65535 = 20.
float ClodTerrainPage::Z(int sample) const {
    return MinElevation +
           float(m_heights[size_t(sample)]) * (MaxElevation - MinElevation) / 65535.0f;
}

void ClodTerrainPage::PreparePage() {
    PixelTolerance = 1.0f;
    WorldTolerance = -1.0f;
    m_needsTessellation = true;
    const size_t samples = size_t(m_size) * size_t(m_size);
    // -1 means that the sample has no vertex in the buffer yet.
    m_lookup.assign(samples, -1);
    // Resetting the vertices also drops the links to neighbouring pages, and the neighbours hold
    // pointers into this array, so LinkAllPages has to run again after a page of a terrain is
    // prepared anew.
    m_vertices.assign(samples, PageVertex());
    m_blocks.clear();
    m_queue.clear();
    m_queueFront = m_queueRear = 0;
    // A page of size 0 stops here with an empty queue, for which Tessellate emits nothing.
    if (m_size < 3) return;
    // The node count of a full quadtree: size 5 gives 5 * 3 / 3 = 5 (1 + 4), size 9 gives 9 * 7 /
    // 3 = 21 (1 + 4 + 16). The array gets its full length before the recursion starts, since both
    // recursive methods index it directly.
    const int blockQuantity = m_size * (m_size - 2) / 3;
    m_blocks.assign(size_t(blockQuantity), PageBlock());
    BuildBlocks(0, 0, 0, (m_size - 1) / 2, true);
    ComputeBlockMetrics(0, (m_size - 1) / 2);
    // The root's box spans the whole page once the metrics are done. The sphere sits at its middle
    // with half its diagonal as radius, so it reaches all the corners.
    const PageBlock& root = m_blocks[0];
    if (BoundingVolume* bound = GetModelBound()) {
        bound->SetCenter((root.BoxMin + root.BoxMax) * 0.5f);
        bound->SetRadius((root.BoxMax - root.BoxMin).Length() * 0.5f);
    }
    // Room for every block of the finest level, the largest set that covers the page without
    // overlap: 5 - 1 = 4 blocks for size 5, 21 - 5 = 16 for size 9. At first the root is the only
    // entry.
    m_queue.assign(size_t(blockQuantity - blockQuantity / 4), 0);
    m_queue[0] = 0;
    m_queueFront = 0;
    m_queueRear = 1;
}

// A block covers the samples from (x, y) to (x + 2s, y + 2s). The children of block i sit at 4i +
// 1 to 4i + 4, so the root's are 1 to 4 and those of block 2 are 9 to 12.
void ClodTerrainPage::BuildBlocks(int index, int x, int y, int s, bool even) {
    PageBlock& block = m_blocks[size_t(index)];
    block.X = uint8_t(x);
    block.Y = uint8_t(y);
    block.Stride = uint8_t(s);
    block.Flags = even ? PageBlock::EVEN : 0;
    block.DeltaLow = 0.0f;
    block.DeltaHigh = FLT_MAX;
    auto vertex = [&](int column, int row) { return &GetVertex(column, row); };
    PageVertex* p4 = vertex(x + s, y + s);
    // An edge midpoint belongs to the two blocks that share the edge, and each fills its own slot:
    // top and right edges write slot 0, left and bottom edges slot 1. On a page border one slot
    // therefore stays null until LinkAllPages fills it.
    vertex(x + s, y)->Dependent[0] = p4;
    vertex(x, y + s)->Dependent[1] = p4;
    vertex(x + 2 * s, y + s)->Dependent[0] = p4;
    vertex(x + s, y + 2 * s)->Dependent[1] = p4;
    // The centre depends on the two ends of the diagonal along which EmitBlock divides this block.
    if (even) {
        p4->Dependent[0] = vertex(x, y + 2 * s);
        p4->Dependent[1] = vertex(x + 2 * s, y);
    } else {
        p4->Dependent[0] = vertex(x, y);
        p4->Dependent[1] = vertex(x + 2 * s, y + 2 * s);
    }
    if (s <= 1) return;
    const int h = s / 2;
    // The parity depends on the child's place, not on the parent's parity. With this pattern each
    // child's centre depends on two edge midpoints of its parent, so following the dependencies
    // leads to coarser levels.
    BuildBlocks(4 * index + 1, x, y, h, true);
    BuildBlocks(4 * index + 2, x + s, y, h, false);
    BuildBlocks(4 * index + 3, x, y + s, h, false);
    BuildBlocks(4 * index + 4, x + s, y + s, h, true);
}

void ClodTerrainPage::ComputeBlockMetrics(int index, int s) {
    PageBlock& block = m_blocks[size_t(index)];
    const int x = block.X, y = block.Y;
    int p[9];
    // The block's 3 x 3 samples, row by row: p[0], p[2], p[6] and p[8] are the corners, p[4] is
    // the centre.
    for (int k = 0; k < 9; ++k) p[k] = (y + (k / 3) * s) * m_size + x + (k % 3) * s;
    auto squared = [](float v) { return v * v; };
    // The squared height error made by leaving a vertex out and letting the straight edge between
    // its two neighbours stand in. Ends at 0 and 10 with a middle of 7 give (5 - 7)^2 = 4.
    block.Delta[0] = squared((Z(p[0]) + Z(p[2])) * 0.5f - Z(p[1]));
    block.Delta[1] = squared((Z(p[2]) + Z(p[8])) * 0.5f - Z(p[5]));
    block.Delta[2] = squared((Z(p[6]) + Z(p[8])) * 0.5f - Z(p[7]));
    block.Delta[3] = squared((Z(p[0]) + Z(p[6])) * 0.5f - Z(p[3]));
    // The centre is measured against the diagonal that EmitBlock uses for the same parity; the two
    // choices must stay in step.
    block.Delta[4] = (block.Flags & PageBlock::EVEN)
                         ? squared((Z(p[6]) + Z(p[2])) * 0.5f - Z(p[4]))
                         : squared((Z(p[0]) + Z(p[8])) * 0.5f - Z(p[4]));
    block.DeltaMax = *std::max_element(block.Delta, block.Delta + 5);
    block.BoxMin = Vector3f(Origin.x + float(x) * Spacing, Origin.y + float(y) * Spacing, 0.0f);
    block.BoxMax = Vector3f(Origin.x + float(x + 2 * s) * Spacing,
                            Origin.y + float(y + 2 * s) * Spacing, 0.0f);
    // At stride 1 no samples lie between the nine, so their heights give the exact range and the
    // recursion ends.
    if (s < 2) {
        float low = Z(p[0]), high = low;
        for (int k : p) {
            low = std::min(low, Z(k));
            high = std::max(high, Z(k));
        }
        block.BoxMin.z = low;
        block.BoxMax.z = high;
        return;
    }
    float low = FLT_MAX, high = -FLT_MAX;
    // Children are finished first because a parent takes its height range from theirs, and its
    // DeltaMax becomes the largest error in its whole subtree.
    for (int c = 1; c <= 4; ++c) {
        ComputeBlockMetrics(4 * index + c, s / 2);
        // The children may have moved the array: index again.
        const PageBlock& child = m_blocks[size_t(4 * index + c)];
        m_blocks[size_t(index)].DeltaMax =
            std::max(m_blocks[size_t(index)].DeltaMax, child.DeltaMax);
        low = std::min(low, child.BoxMin.z);
        high = std::max(high, child.BoxMax.z);
    }
    block.BoxMin.z = low;
    block.BoxMax.z = high;
}

int ClodTerrainPage::UseVertex(int sample) {
    int32_t& entry = m_lookup[size_t(sample)];
    // Triangles that meet at a sample share one vertex through this entry.
    if (entry >= 0) return entry;
    VertexBuffer* vertices = GetVertices();
    const int v = vertices->GetVertexQuantity();
    if (v >= vertices->GetVertexCapacity()) return -1;
    vertices->SetVertexQuantity(v + 1);
    const int column = sample % m_size, row = sample / m_size;
    float* p = vertices->Position3(v);
    p[0] = Origin.x + float(column) * Spacing;
    p[1] = Origin.y + float(row) * Spacing;
    p[2] = Z(sample);
    const Attributes& attributes = vertices->GetAttributes();
    // Spreads the texture coordinates from UVBias to 1 - UVBias. With size 5 and a bias of 0.1, k
    // is 0.2 and column 4 gets 0.1 + 4 * 0.2 = 0.9.
    const float k = (1.0f - 2.0f * UVBias) / float(m_size - 1);
    for (int unit = 0; unit < attributes.GetMaxTCoords(); ++unit) {
        // Two floats are written per vertex, so a unit with fewer channels has to be passed over.
        if (attributes.GetTChannels(unit) < 2) continue;
        float* t = vertices->TCoord(unit, v);
        t[0] = UVBias + float(column) * k;
        t[1] = UVBias + float(row) * k;
    }
    entry = v;
    return v;
}

// t is the right-angled corner, l and r are the ends of the long edge. A split makes the middle of
// that edge the right-angled corner of both halves and keeps the winding order.
void ClodTerrainPage::EmitTriangle(int t, int l, int r) {
    // d is an index distance along one leg and equals 1 just when the legs are one sample long,
    // where the long edge has no middle sample. On a 3 x 3 page (0, 6, 2) has d = 2 and m = 4, the
    // centre; its half (4, 0, 6) has d = 4 and m = 3; the next half (3, 4, 0) has d = 1 and is
    // emitted.
    int d;
    if (r > t) {
        d = l > t ? r - t : t - l;
    } else {
        d = l > t ? l - t : t - r;
    }
    const int m = (l + r) / 2;
    if (d > 1 && m_vertices[size_t(m)].Enabled) {
        EmitTriangle(m, t, l);
        EmitTriangle(m, r, t);
        return;
    }
    IndexBuffer* indices = GetIndices();
    const int n = indices->GetIndexQuantity();
    if (n + 3 > indices->GetIndexCapacity()) return;
    int corner[3];
    const int samples[3] = {t, l, r};
    // The corners are settled before the index quantity grows, so a full vertex buffer drops the
    // whole triangle and leaves no partial one.
    for (int k = 0; k < 3; ++k) {
        corner[k] = UseVertex(samples[k]);
        if (corner[k] < 0) return;
    }
    indices->SetIndexQuantity(n + 3);
    int32_t* out = indices->GetIndices() + n;
    for (int k = 0; k < 3; ++k) out[k] = corner[k];
}

void ClodTerrainPage::EmitBlock(const PageBlock& block) {
    const int s = block.Stride;
    // The digits give column and row in strides: c20 is two strides along the row, c02 two strides
    // down. Each call names the right-angled corner first, and both triangles have the block's
    // diagonal as long edge.
    const int c00 = block.X + block.Y * m_size, c20 = c00 + 2 * s;
    const int c02 = c00 + 2 * s * m_size, c22 = c02 + 2 * s;
    if (block.Flags & PageBlock::EVEN) {
        EmitTriangle(c00, c02, c20);
        EmitTriangle(c22, c20, c02);
    } else {
        EmitTriangle(c20, c00, c22);
        EmitTriangle(c02, c22, c00);
    }
}

void ClodTerrainPage::Tessellate() {
    // Vertex numbers restart at 0 below, so entries from an earlier tessellation would point at
    // the wrong vertices.
    std::fill(m_lookup.begin(), m_lookup.end(), -1);
    VertexBuffer* vertices = GetVertices();
    IndexBuffer* indices = GetIndices();
    if (!vertices || !indices) return;
    vertices->SetVertexQuantity(0);
    indices->SetIndexQuantity(0);
    // Room for positions is what emitting needs.
    if (vertices->GetAttributes().GetPChannels() != 3 || m_queue.empty()) return;
    auto visit = [&](size_t i) {
        const uint16_t b = m_queue[i];
        if (b < m_blocks.size() && (m_blocks[b].Flags & PageBlock::VISIBLE)) EmitBlock(m_blocks[b]);
    };
    const size_t front = std::min<size_t>(m_queueFront, m_queue.size());
    const size_t rear = std::min<size_t>(m_queueRear, m_queue.size());
    // The queue is a ring. With 4 slots, front 3 and rear 2, the visits go 3, 0, 1. Equal front
    // and rear count as a full ring, not an empty one.
    if (front < rear) {
        for (size_t i = front; i < rear; ++i) visit(i);
    } else {
        for (size_t i = front; i < m_queue.size(); ++i) visit(i);
        for (size_t i = 0; i < rear; ++i) visit(i);
    }
    vertices->Invalidate();
    indices->Release();
}

void ClodTerrainPage::CollectVisible(Culler& culler, bool noCull) {
    // PreparePage and Register raise this flag. Changing block or vertex flags does not, so such a
    // change needs its own call to Tessellate.
    if (m_needsTessellation) {
        m_needsTessellation = false;
        Tessellate();
    }
    if (GetIndices() && GetIndices()->GetIndexQuantity() > 0)
        TriMesh::CollectVisible(culler, noCull);
}

void ClodTerrainPage::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t size = 0;
    if (!stream.ReadInt(size)) return;
    // Computed in 64 bits because size is still unchecked: 65536 squared would overflow 32 bits.
    // The test below also confirms that two bytes per sample are present before the heights are
    // allocated.
    const int64_t samples = int64_t(size) * int64_t(size);
    if (!IsValidSize(size) || !stream.CanRead(samples, 2)) {
        stream.Fail(
            "a level-of-detail terrain page's size is not 2^n + 1 (n from 1 to 7) or "
            "exceeds the data");
        return;
    }
    m_size = size;
    m_heights.assign(size_t(samples), 0);
    if (samples > 0 && !stream.ReadShorts(int(samples), m_heights.data())) return;
    if (!stream.ReadVector2(Origin) || !stream.ReadInt(MinElevation) ||
        !stream.ReadInt(MaxElevation) || !stream.ReadInt(Spacing)) {
        return;
    }
    // Comes last because the boxes and errors need the origin, elevations and spacing just read.
    PreparePage();
}

// Although const, this changes the buffers' counts, and it must do so before the base class
// registers them. The counts are not put back; the raised flag has the next CollectVisible rebuild
// the mesh.
bool ClodTerrainPage::Register(Stream& stream) const {
    if (VertexBuffer* vertices = GetVertices()) vertices->SetVertexQuantity(m_size * m_size);
    if (IndexBuffer* indices = GetIndices()) indices->SetIndexQuantity(m_fullIndexQuantity);
    m_needsTessellation = true;
    return TriMesh::Register(stream);
}

void ClodTerrainPage::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(m_size);
    if (!m_heights.empty()) stream.WriteShorts(int(m_heights.size()), m_heights.data());
    stream.WriteVector2(Origin);
    stream.WriteValue(MinElevation);
    stream.WriteValue(MaxElevation);
    stream.WriteValue(Spacing);
}

uint64_t ClodTerrainPage::GetDiskUsed(const StreamVersion& version) const {
    VertexBuffer* vertices = GetVertices();
    IndexBuffer* indices = GetIndices();
    const int vertexCount = vertices ? vertices->GetVertexQuantity() : 0;
    const int indexCount = indices ? indices->GetIndexQuantity() : 0;
    // Measures with the counts that Register will set, then restores the current ones, so asking
    // for the size does not disturb a tessellated page.
    if (vertices) vertices->SetVertexQuantity(m_size * m_size);
    if (indices) indices->SetIndexQuantity(m_fullIndexQuantity);
    const uint64_t size = TriMesh::GetDiskUsed(version);
    if (vertices) vertices->SetVertexQuantity(vertexCount);
    if (indices) indices->SetIndexQuantity(indexCount);
    // Two bytes per height, plus 24: size 4, origin 8, and 4 each for the two elevations and the
    // spacing.
    return size + 2 * uint64_t(m_heights.size()) + 24;
}

std::unique_ptr<StringTree> ClodTerrainPage::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("size =", m_size));
    tree->Append(StringTree::FormatVector2("origin =", Origin));
    tree->Append(StringTree::FormatFloat("min elevation =", MinElevation));
    tree->Append(StringTree::FormatFloat("max elevation =", MaxElevation));
    tree->Append(StringTree::FormatFloat("spacing =", Spacing));
    tree->Append(StringTree::FormatFloat("uv bias =", UVBias));
    tree->Append(StringTree::FormatFloat("pixel tolerance =", PixelTolerance));
    tree->Append(StringTree::FormatFloat("world tolerance =", WorldTolerance));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    return tree;
}

void ClodTerrainPage::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneByCopy(*this, clone, map);
}

void ClodTerrainPage::CloneData(Object* clone, CloneMap* map) const {
    Spatial::CloneData(clone, map);
}

// ---- ClodTerrain ---------------------------------------------------------------------------------

ClodTerrain::ClodTerrain() = default;
ClodTerrain::~ClodTerrain() = default;

void ClodTerrain::LinkAllPages() {
    const std::vector<ObjectPointer<ClodTerrainPage>>& pages = m_grid.Pages();
    if (pages.empty()) return;
    const int size = pages[0] ? pages[0]->GetSize() : 0;
    // All pages are checked before the first link is made, so a refused grid is left untouched. A
    // null first page gives size 0 and is caught in the first round.
    for (const ObjectPointer<ClodTerrainPage>& page : pages) {
        if (!page || page->GetSize() != size || size < 3) {
            System::LogFunction(
                "ClodTerrain::LinkAllPages: %s: the grid lacks a page or its "
                "pages differ in size; its borders stay apart\n",
                GetQualifiedName(QN_LOG).c_str());
            return;
        }
    }
    auto columns = [&](ClodTerrainPage* left, ClodTerrainPage* right) {
        // Corner samples are left out; just the vertices between them are paired. The slots
        // written here are the ones BuildBlocks leaves null on a border: slot 0 on a left edge,
        // slot 1 on a right edge.
        for (int i = 1; i <= size - 2; ++i) {
            ClodTerrainPage::PageVertex& l = left->GetVertex(size - 1, i);
            ClodTerrainPage::PageVertex& r = right->GetVertex(0, i);
            r.Dependent[0] = &l;
            l.Dependent[1] = &r;
        }
    };
    auto rows = [&](ClodTerrainPage* page, ClodTerrainPage* next) {
        // The same pairing for horizontal borders: slot 1 on a top edge, slot 0 on a bottom edge.
        for (int i = 1; i <= size - 2; ++i) {
            ClodTerrainPage::PageVertex& b = page->GetVertex(i, size - 1);
            ClodTerrainPage::PageVertex& t = next->GetVertex(i, 0);
            t.Dependent[1] = &b;
            b.Dependent[0] = &t;
        }
    };
    const int rowCount = m_grid.Rows(), colCount = m_grid.Cols();
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 1; c < colCount; ++c) columns(GetPage(r, c - 1), GetPage(r, c));
    }
    for (int c = 0; c < colCount; ++c) {
        for (int r = 1; r < rowCount; ++r) rows(GetPage(r - 1, c), GetPage(r, c));
    }
    // Closes the ring in both directions. In a grid with one column a page's right edge is joined
    // to its own left edge.
    for (int r = 0; r < rowCount; ++r) columns(GetPage(r, colCount - 1), GetPage(r, 0));
    for (int c = 0; c < colCount; ++c) rows(GetPage(rowCount - 1, c), GetPage(0, c));
}

void ClodTerrain::Load(Stream& stream, StreamLink* link) {
    Node::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t rows = 0, cols = 0;
    // The order of the reads must match the writes in Save.
    if (!stream.ReadInt(rows) || !stream.ReadInt(cols) || !stream.ReadInt(Size) ||
        !stream.ReadInt(MinElevation) || !stream.ReadInt(MaxElevation) ||
        !stream.ReadInt(Spacing) || !stream.ReadInt(PixelTolerance) ||
        !stream.ReadBool(CloseAssumption) || !stream.ReadInt(CameraRow) ||
        !stream.ReadInt(CameraCol) || !stream.ReadInt(UVBias) ||
        !stream.ReadColorRGBA(BorderColor)) {
        return;
    }
    m_grid.Load(stream, link, rows, cols, "a level-of-detail terrain's page grid exceeds the data");
}

void ClodTerrain::Link(Stream& stream, StreamLink* link) {
    Node::Link(stream, link);
    // The grid has to resolve its page pointers before LinkAllPages can use them.
    m_grid.Link(stream, link, *this);
    LinkAllPages();
}

bool ClodTerrain::Register(Stream& stream) const {
    if (!Node::Register(stream)) return false;
    m_grid.Register(stream);
    return true;
}

void ClodTerrain::Save(Stream& stream) const {
    Node::Save(stream);
    stream.WriteValue(int32_t(m_grid.Rows()));
    stream.WriteValue(int32_t(m_grid.Cols()));
    stream.WriteValue(Size);
    stream.WriteValue(MinElevation);
    stream.WriteValue(MaxElevation);
    stream.WriteValue(Spacing);
    stream.WriteValue(PixelTolerance);
    stream.WriteBool(CloseAssumption);
    stream.WriteValue(CameraRow);
    stream.WriteValue(CameraCol);
    stream.WriteValue(UVBias);
    stream.WriteColorRGBA(BorderColor);
    m_grid.Save(stream);
}

uint64_t ClodTerrain::GetDiskUsed(const StreamVersion& version) const {
    // The 57 bytes are thirteen 4-byte values, with the colour counting as four, less one for...
    return Node::GetDiskUsed(version) + 57 + m_grid.GetDiskUsed();
}

std::unique_ptr<StringTree> ClodTerrain::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("rows =", m_grid.Rows()));
    tree->Append(StringTree::FormatInt("cols =", m_grid.Cols()));
    tree->Append(StringTree::FormatInt("size =", Size));
    tree->Append(StringTree::FormatFloat("min elevation =", MinElevation));
    tree->Append(StringTree::FormatFloat("max elevation =", MaxElevation));
    tree->Append(StringTree::FormatFloat("spacing =", Spacing));
    tree->Append(StringTree::FormatFloat("pixel tolerance =", PixelTolerance));
    tree->Append(StringTree::FormatBool("close assumption =", CloseAssumption));
    tree->Append(StringTree::FormatInt("camera row =", CameraRow));
    tree->Append(StringTree::FormatInt("camera col =", CameraCol));
    tree->Append(StringTree::FormatFloat("uv bias =", UVBias));
    tree->Append(StringTree::FormatColorRGBA("border color =", BorderColor));
    tree->AppendChild(Node::SaveStrings(nullptr));
    m_grid.AppendDumps(*tree);
    return tree;
}

void ClodTerrain::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    Object::Copy(this, clone, true);
    if (clone) Node::CloneData(clone, map);
}

}  // namespace QOR
