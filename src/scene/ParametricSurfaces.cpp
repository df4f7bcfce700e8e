/*
 * Moves four tessellated surface classes through object files: reading, writing, measuring,
 * listing and cloning their sample settings on top of what their base class does. In each class
 * Load, Save and GetDiskUsed describe one record, so a field added to one must be added to the
 * others at the same place and with the same byte count. The two swept surfaces also pass their
 * sine and cosine tables through the shared helpers below, which keep a damaged sample count from
 * reaching an allocation.
 */
#include "scene/ParametricSurfaces.h"

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/SceneKind.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(BoxSurface, "De4.BoxSurface", Node)
QOR_IMPLEMENT_FACTORY(BoxSurface)
QOR_REGISTER_FACTORY(BoxSurface)
QOR_IMPLEMENT_RTTI(RectangleSurface, "De4.RectangleSurface", TriMesh)
QOR_IMPLEMENT_FACTORY(RectangleSurface)
QOR_REGISTER_FACTORY(RectangleSurface)
QOR_IMPLEMENT_RTTI(RevolutionSurface, "De4.RevolutionSurface", TriMesh)
QOR_IMPLEMENT_FACTORY(RevolutionSurface)
QOR_REGISTER_FACTORY(RevolutionSurface)
QOR_IMPLEMENT_RTTI(TubeSurface, "De4.TubeSurface", TriMesh)
QOR_IMPLEMENT_FACTORY(TubeSurface)
QOR_REGISTER_FACTORY(TubeSurface)

namespace {

// The tables of a record's sample count: fails the load for a count the data cannot hold.
bool ReadTables(Stream& stream, int32_t samples, SineCosineTables& tables, const char* failure) {
    // The count is tested before anything is allocated. Each of the samples + 1 entries takes 8
    // bytes, a 4-byte sine and a 4-byte cosine, so 8 samples need 9 * 8 = 72 bytes. Widening to 64
    // bits first keeps the + 1 from overflowing at the largest count.
    if (samples < 0 || !stream.CanRead(int64_t(samples) + 1, 8)) {
        stream.Fail(failure);
        return false;
    }
    // Must come before the reads, which write straight into the vectors' storage and need samples
    // + 1 elements there.
    tables.Resize(samples);
    return stream.ReadInts(samples + 1, tables.Sin.data()) &&
           stream.ReadInts(samples + 1, tables.Cos.data());
}

// Writes all the sines and then all the cosines, not pairs, as ReadTables expects them. The sample
// count is not written here: the caller's Save puts it earlier in the record.
void WriteTables(Stream& stream, const SineCosineTables& tables) {
    stream.WriteInts(int(tables.Sin.size()), tables.Sin.data());
    stream.WriteInts(int(tables.Cos.size()), tables.Cos.data());
}

}  // namespace

// A negative count becomes 0, so both tables hold at least one entry; 4 samples give 5 entries
// each.
void SineCosineTables::Resize(int samples) {
    Samples = samples > 0 ? samples : 0;
    Sin.assign(size_t(Samples) + 1, 0.0f);
    Cos.assign(size_t(Samples) + 1, 0.0f);
}

// ---- BoxSurface ----------------------------------------------------------------------------------

BoxSurface::BoxSurface() = default;
BoxSurface::~BoxSurface() = default;

void BoxSurface::Load(Stream& stream, StreamLink* link) {
    Node::Load(stream, link);
    if (stream.HasFailed()) return;
    // The reads stop at the first failure, leaving the remaining numbers at their former values.
    if (!stream.ReadInt(USamples) || !stream.ReadInt(VSamples) || !stream.ReadInt(WSamples)) return;
    stream.ReadBool(SortingEnabled);
}

void BoxSurface::Save(Stream& stream) const {
    Node::Save(stream);
    stream.WriteValue(USamples);
    stream.WriteValue(VSamples);
    stream.WriteValue(WSamples);
    stream.WriteBool(SortingEnabled);
}

uint64_t BoxSurface::GetDiskUsed(const StreamVersion& version) const {
    // 13 bytes: three 4-byte sample counts and a 1-byte flag.
    return Node::GetDiskUsed(version) + 13;
}

std::unique_ptr<StringTree> BoxSurface::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("u samples =", USamples));
    tree->Append(StringTree::FormatInt("v samples =", VSamples));
    tree->Append(StringTree::FormatInt("w samples =", WSamples));
    tree->Append(StringTree::FormatBool("sorting enabled =", SortingEnabled));
    tree->AppendChild(Node::SaveStrings(nullptr));
    return tree;
}

void BoxSurface::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneAsNew(*this, clone, map);
}

// Copies the box's numbers one by one, so a new field has to be added here as well; the mesh
// surfaces below get theirs from the stream copy instead.
void BoxSurface::CloneData(Object* clone, CloneMap* map) const {
    Node::CloneData(clone, map);
    auto* copy = DynamicCast<BoxSurface>(clone);
    // With a clone of some other class only the Node part is carried over.
    if (!copy) return;
    copy->USamples = USamples;
    copy->VSamples = VSamples;
    copy->WSamples = WSamples;
    copy->SortingEnabled = SortingEnabled;
}

// ---- RectangleSurface -----------------------------------------------------------------------

RectangleSurface::RectangleSurface() = default;
RectangleSurface::~RectangleSurface() = default;

void RectangleSurface::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    if (stream.ReadInt(USamples)) stream.ReadInt(VSamples);
}

void RectangleSurface::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(USamples);
    stream.WriteValue(VSamples);
}

uint64_t RectangleSurface::GetDiskUsed(const StreamVersion& version) const {
    // 8 bytes: the two 4-byte sample counts.
    return TriMesh::GetDiskUsed(version) + 8;
}

std::unique_ptr<StringTree> RectangleSurface::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("u samples =", USamples));
    tree->Append(StringTree::FormatInt("v samples =", VSamples));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    return tree;
}

void RectangleSurface::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneByCopy(*this, clone, map);
}

// Goes straight to Spatial, past TriMesh, because the stream copy already holds the geometry and
// the sample counts. A field that Load and Save handle is therefore cloned without a line here.
void RectangleSurface::CloneData(Object* clone, CloneMap* map) const {
    Spatial::CloneData(clone, map);
}

// ---- RevolutionSurface ----------------------------------------------------------------------

RevolutionSurface::RevolutionSurface() = default;
RevolutionSurface::~RevolutionSurface() = default;

void RevolutionSurface::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadInt(XCenter) || !stream.ReadInt(TopologyKind) || !stream.ReadInt(CurveSamples))
        return;
    // Read into a local so that Radial.Samples changes only through Resize, together with the
    // table lengths, once the count has passed the check.
    int32_t samples = 0;
    if (!stream.ReadInt(samples) ||
        !ReadTables(stream, samples, Radial,
                    "a surface of revolution's radial samples exceed the data")) {
        return;
    }
    stream.ReadBool(SampleByArcLength);
}

void RevolutionSurface::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(XCenter);
    stream.WriteValue(TopologyKind);
    stream.WriteValue(CurveSamples);
    // Has to precede the tables, since Load needs the count to know their length.
    stream.WriteValue(Radial.Samples);
    WriteTables(stream, Radial);
    stream.WriteBool(SampleByArcLength);
}

uint64_t RevolutionSurface::GetDiskUsed(const StreamVersion& version) const {
    // The 25 bytes are three 4-byte fields, the 4-byte radial count, the 8 bytes of the tables'
    // extra entry and a 1-byte flag. With 4 radial samples the total is 25 + 32 = 57 bytes beyond
    // the mesh record.
    return TriMesh::GetDiskUsed(version) + 25 + 8 * uint64_t(Radial.Samples);
}

std::unique_ptr<StringTree> RevolutionSurface::SaveStrings(const char*) const {
    // Indexed by the Topology value, so the order must follow that enum.
    static const char* const topologies[4] = {"REV_DISK_TOPOLOGY", "REV_CYLINDER_TOPOLOGY",
                                              "REV_SPHERE_TOPOLOGY", "REV_TORUS_TOPOLOGY"};
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatFloat("x center = ", XCenter));
    // Load stores the topology number as it finds it, so it is checked here before it indexes the
    // names.
    const bool known = TopologyKind >= 0 && TopologyKind < 4;
    tree->Append(StringTree::FormatString("topology = ",
                                          known ? topologies[TopologyKind] : "UNKNOWN_TOPOLOGY"));
    tree->Append(StringTree::FormatInt("curve samples = ", CurveSamples));
    tree->Append(StringTree::FormatInt("radial samples = ", Radial.Samples));
    tree->Append(StringTree::FormatBool("sample by arc length = ", SampleByArcLength));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    return tree;
}

void RevolutionSurface::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneByCopy(*this, clone, map);
}

// As for the rectangle, the stream copy brings the mesh, the settings and the tables, leaving only
// the spatial data.
void RevolutionSurface::CloneData(Object* clone, CloneMap* map) const {
    Spatial::CloneData(clone, map);
}

// ---- TubeSurface ----------------------------------------------------------------------------

TubeSurface::TubeSurface() = default;
TubeSurface::~TubeSurface() = default;

void TubeSurface::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    if (!stream.ReadInt(MedialSamples)) return;
    // The record holds the up vector between the slice count and the tables.
    int32_t slices = 0;
    // The short-circuit order is the record order: slice count, up vector, tables. Reordering the
    // operands would read the wrong bytes. The vector is read before the count is checked, so it
    // may already be changed when the tables are refused.
    if (!stream.ReadInt(slices) || !stream.ReadVector3(UpVector) ||
        !ReadTables(stream, slices, Slices, "a tube's slice samples exceed the data")) {
        return;
    }
    if (stream.ReadBool(Closed)) stream.ReadBool(SampleByArcLength);
}

void TubeSurface::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(MedialSamples);
    stream.WriteValue(Slices.Samples);
    stream.WriteVector3(UpVector);
    WriteTables(stream, Slices);
    stream.WriteBool(Closed);
    stream.WriteBool(SampleByArcLength);
}

uint64_t TubeSurface::GetDiskUsed(const StreamVersion& version) const {
    // The 30 bytes are the medial and slice counts (8), the up vector (12), the tables' extra
    // entry (8) and two flags (2). With 6 slices the total is 30 + 48 = 78 bytes beyond the mesh
    // record.
    return TriMesh::GetDiskUsed(version) + 30 + 8 * uint64_t(Slices.Samples);
}

std::unique_ptr<StringTree> TubeSurface::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    // The listing has its own order, which need not follow the record's.
    tree->Append(StringTree::FormatBool("closed =", Closed));
    tree->Append(StringTree::FormatInt("medial samples =", MedialSamples));
    tree->Append(StringTree::FormatInt("slice samples =", Slices.Samples));
    tree->Append(StringTree::FormatBool("sample by arc length =", SampleByArcLength));
    tree->Append(StringTree::FormatVector3("up vector =", UpVector));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    return tree;
}

void TubeSurface::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneByCopy(*this, clone, map);
}

void TubeSurface::CloneData(Object* clone, CloneMap* map) const { Spatial::CloneData(clone, map); }

}  // namespace QOR
