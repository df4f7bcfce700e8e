/*
 * Stores, restores, dumps and clones a grid of height-field pages and the node that holds it.
 * Loading has two stages: Load reads plain values and link IDs, and Link later turns those IDs
 * into the camera and page pointers, so neither may be used in between. Save, Load and GetDiskUsed
 * describe the same record and have to change together, field for field. Cloning goes through that
 * record too, after which the spatial or node data is copied over.
 */
#include "scene/Terrain.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/LinkedObject.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(TerrainPage, "De4.TerrainPage", TriMesh)
QOR_IMPLEMENT_FACTORY(TerrainPage)
QOR_REGISTER_FACTORY(TerrainPage)
QOR_IMPLEMENT_RTTI(Terrain, "De4.Terrain", Node)
QOR_IMPLEMENT_FACTORY(Terrain)
QOR_REGISTER_FACTORY(Terrain)

// ---- TerrainPage ---------------------------------------------------------------------------------

TerrainPage::TerrainPage() = default;
TerrainPage::~TerrainPage() = default;

// Discards the old heights even when the size is unchanged. Both factors are widened first, as a
// product such as 65536 x 65536 does not fit an int.
void TerrainPage::SetSize(int size) {
    m_size = size > 0 ? size : 0;
    m_heights.assign(size_t(m_size) * size_t(m_size), 0);
}

// Sample 0 gives MinElevation and 65535 gives MaxElevation; with elevations 10 and 60, sample
// 13107 gives 10 + 13107 x 50 / 65535 = 20.
float TerrainPage::GetElevation(uint16_t h) const {
    return MinElevation + float(h) * (MaxElevation - MinElevation) / 65535.0f;
}

void TerrainPage::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t size = 0;
    if (!stream.ReadInt(size)) return;
    // Squared in 64 bits, since a size of 50000 already gives 2.5 billion samples, more than an
    // int32 holds.
    const int64_t samples = int64_t(size) * int64_t(size);
    // Tested before SetSize allocates, so a damaged size cannot ask for a huge buffer. The sign
    // needs its own test because squaring hides it: -3 would pass as 9 samples.
    if (size < 0 || !stream.CanRead(samples, 2)) {
        stream.Fail("a terrain page's size exceeds the data");
        return;
    }
    SetSize(size);
    if (samples > 0 && !stream.ReadShorts(int(samples), m_heights.data())) return;
    if (!stream.ReadVector2(Origin) || !stream.ReadInt(MinElevation) ||
        !stream.ReadInt(MaxElevation)) {
        return;
    }
    stream.ReadInt(Spacing);
}

void TerrainPage::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(m_size);
    // Load expects exactly m_size x m_size samples after the size, so code that edits the vector
    // from GetHeights must keep its length. An empty page writes none, matching the test in Load.
    if (!m_heights.empty()) stream.WriteShorts(int(m_heights.size()), m_heights.data());
    stream.WriteVector2(Origin);
    stream.WriteValue(MinElevation);
    stream.WriteValue(MaxElevation);
    stream.WriteValue(Spacing);
}

uint64_t TerrainPage::GetDiskUsed(const StreamVersion& version) const {
    // Two bytes per sample, and 24 for the size (4), the origin (8) and three floats (12): a page
    // of size 3 adds 18 + 24 = 42 bytes to the mesh's part.
    return TriMesh::GetDiskUsed(version) + 2 * uint64_t(m_heights.size()) + 24;
}

std::unique_ptr<StringTree> TerrainPage::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("size =", m_size));
    tree->Append(StringTree::FormatVector2("origin =", Origin));
    tree->Append(StringTree::FormatFloat("min elevation =", MinElevation));
    tree->Append(StringTree::FormatFloat("max elevation =", MaxElevation));
    tree->Append(StringTree::FormatFloat("spacing =", Spacing));
    tree->Append(StringTree::FormatFloat("uv bias =", UVBias));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    return tree;
}

void TerrainPage::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneByCopy(*this, clone, map);
}

// Goes straight to the Spatial part, as the copy made through the stream already carries the mesh
// and heights.
void TerrainPage::CloneData(Object* clone, CloneMap* map) const { Spatial::CloneData(clone, map); }

// ---- Terrain -------------------------------------------------------------------------------------

Terrain::Terrain() = default;
Terrain::~Terrain() = default;

void Terrain::Load(Stream& stream, StreamLink* link) {
    Node::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t rows = 0, cols = 0;
    // The link ID read last here is the camera's; the page IDs follow through the grid, which
    // needs rows and cols to know how many to expect.
    if (!stream.ReadInt(rows) || !stream.ReadInt(cols) || !stream.ReadInt(Size) ||
        !stream.ReadInt(MinElevation) || !stream.ReadInt(MaxElevation) ||
        !stream.ReadInt(Spacing) || !stream.ReadInt(CameraRow) || !stream.ReadInt(CameraCol) ||
        !stream.ReadInt(UVBias) || !stream.ReadColorRGBA(BorderColor) || !stream.ReadLink(link)) {
        return;
    }
    m_grid.Load(stream, link, rows, cols, "a terrain's page grid exceeds the data");
}

// IDs are taken back in the order Load read them: the Node part's, the camera's, then the pages'.
// Another order would hand an ID to the wrong pointer.
void Terrain::Link(Stream& stream, StreamLink* link) {
    Node::Link(stream, link);
    CameraObject = stream.GetFromMap(stream.ReadLinkID(link));
    m_grid.Link(stream, link, *this);
}

bool Terrain::Register(Stream& stream) const {
    // False means this terrain is already registered, so the camera and pages are not walked a
    // second time.
    if (!Node::Register(stream)) return false;
    if (CameraObject) CameraObject->Register(stream);
    m_grid.Register(stream);
    return true;
}

void Terrain::Save(Stream& stream) const {
    Node::Save(stream);
    stream.WriteValue(int32_t(m_grid.Rows()));
    stream.WriteValue(int32_t(m_grid.Cols()));
    stream.WriteValue(Size);
    stream.WriteValue(MinElevation);
    stream.WriteValue(MaxElevation);
    stream.WriteValue(Spacing);
    stream.WriteValue(CameraRow);
    stream.WriteValue(CameraCol);
    stream.WriteValue(UVBias);
    stream.WriteColorRGBA(BorderColor);
    stream.WriteLinkID(CameraObject.Get());
    m_grid.Save(stream);
}

uint64_t Terrain::GetDiskUsed(const StreamVersion& version) const {
    // The 56 bytes are three ints (12), the elevations and spacing (12), camera row and column
    // (8), uv bias (4), border colour (16) and the camera's link ID (4).
    return Node::GetDiskUsed(version) + 56 + m_grid.GetDiskUsed();
}

std::unique_ptr<StringTree> Terrain::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("rows =", m_grid.Rows()));
    tree->Append(StringTree::FormatInt("cols =", m_grid.Cols()));
    tree->Append(StringTree::FormatInt("size =", Size));
    tree->Append(StringTree::FormatFloat("min elevation =", MinElevation));
    tree->Append(StringTree::FormatFloat("max elevation =", MaxElevation));
    tree->Append(StringTree::FormatFloat("spacing =", Spacing));
    tree->Append(StringTree::FormatInt("camera row =", CameraRow));
    tree->Append(StringTree::FormatInt("camera col =", CameraCol));
    tree->Append(StringTree::FormatFloat("uv bias =", UVBias));
    tree->Append(StringTree::FormatColorRGBA("border color =", BorderColor));
    tree->AppendChild(Node::SaveStrings(nullptr));
    m_grid.AppendDumps(*tree);
    return tree;
}

void Terrain::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    Object::Copy(this, clone, true);
    // A copy that failed leaves the clone null, and there is then nothing to receive the node
    // data.
    if (clone) Node::CloneData(clone, map);
}

}  // namespace QOR
