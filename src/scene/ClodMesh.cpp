/*
 * Changes a triangle mesh's level of detail by rewriting entries of its index buffer in place. A
 * shared array of collapse records describes the steps: each names the index positions to patch,
 * the vertex they refer to before and after, and the quantities in use at that level. Collecting
 * the mesh for drawing first walks the buffer one record at a time from the current level to the
 * target. The current record number must always match the state of the index buffer, so both
 * travel together through streaming.
 */
#include "scene/ClodMesh.h"

#include <algorithm>
#include <cstdio>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/Main.h"
#include "object/QualifiedName.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Culler.h"
#include "scene/SceneKind.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(CollapseRecordArray, "De4.CollapseRecordArray", Object)
QOR_IMPLEMENT_FACTORY(CollapseRecordArray)
QOR_REGISTER_FACTORY(CollapseRecordArray)
QOR_IMPLEMENT_RTTI(ClodMesh, "De4.ClodMesh", TriMesh)
QOR_IMPLEMENT_FACTORY(ClodMesh)
QOR_REGISTER_FACTORY(ClodMesh)

// ---- CollapseRecordArray -----------------------------------------------------------------------

CollapseRecordArray::CollapseRecordArray() = default;

CollapseRecordArray::CollapseRecordArray(std::vector<CollapseRecord> records)
    : m_records(std::move(records)) {}

CollapseRecordArray::~CollapseRecordArray() = default;

void CollapseRecordArray::Load(Stream& stream, StreamLink* link) {
    Object::Load(stream, link);
    if (stream.HasFailed()) return;
    int32_t quantity = 0;
    // A record takes at least 20 bytes, its five 4-byte integers, so a count the remaining data
    // cannot hold is refused before the vector is sized.
    if (!stream.ReadCount(quantity, 20, "a collapse record quantity exceeds the data")) return;
    m_records.assign(size_t(quantity), CollapseRecord());
    for (CollapseRecord& record : m_records) {
        int32_t indexQuantity = 0;
        if (!stream.ReadInt(record.Keep) || !stream.ReadInt(record.Throw) ||
            !stream.ReadInt(record.VertexQuantity) || !stream.ReadInt(record.TriangleQuantity) ||
            !stream.ReadInt(indexQuantity)) {
            return;
        }
        // A zero or negative quantity leaves Positions empty, and reading goes on with the next
        // record.
        if (indexQuantity <= 0) continue;
        // Checked before the resize, so a damaged quantity cannot ask for a huge allocation.
        if (!stream.CanRead(indexQuantity, 4)) {
            stream.Fail("a collapse record's index quantity exceeds the data");
            return;
        }
        record.Positions.resize(size_t(indexQuantity));
        if (!stream.ReadInts(indexQuantity, record.Positions.data())) return;
    }
}

void CollapseRecordArray::Save(Stream& stream) const {
    Object::Save(stream);
    // The order of the fields must stay that of Load, and their sizes those counted in
    // GetDiskUsed.
    stream.WriteValue(int32_t(m_records.size()));
    for (const CollapseRecord& record : m_records) {
        stream.WriteValue(record.Keep);
        stream.WriteValue(record.Throw);
        stream.WriteValue(record.VertexQuantity);
        stream.WriteValue(record.TriangleQuantity);
        stream.WriteValue(int32_t(record.Positions.size()));
        if (!record.Positions.empty())
            stream.WriteInts(int(record.Positions.size()), record.Positions.data());
    }
}

uint64_t CollapseRecordArray::GetDiskUsed(const StreamVersion& version) const {
    // The 4 bytes are the record count. One record with three positions adds 20 + 12, so an array
    // holding just that one takes 36 bytes beyond the Object part.
    uint64_t size = Object::GetDiskUsed(version) + 4;
    for (const CollapseRecord& record : m_records)
        size += 20 + 4 * uint64_t(record.Positions.size());
    return size;
}

std::unique_ptr<StringTree> CollapseRecordArray::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    auto records = std::make_unique<StringTree>();
    records->Append(StringTree::FormatTitle("records"));
    records->Append(StringTree::FormatInt("quantity = ", GetRecordQuantity()));
    char line[128];
    for (size_t i = 0; i < m_records.size(); ++i) {
        const CollapseRecord& r = m_records[i];
        // Lists only how many positions a record has (iq), not the positions themselves.
        std::snprintf(line, sizeof line, "%d: keep = %d, throw = %d, vq = %d, tq = %d, iq = %d",
                      int(i), r.Keep, r.Throw, r.VertexQuantity, r.TriangleQuantity,
                      int(r.Positions.size()));
        records->Append(line);
    }
    tree->AppendChild(std::move(records));
    return tree;
}

void CollapseRecordArray::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    // The smart pointer owns the new array while CloneData fills it, before the caller's pointer
    // takes over.
    ObjectPointer<CollapseRecordArray> copy = new CollapseRecordArray;
    CloneData(copy, map);
    clone = copy.Get();
}

void CollapseRecordArray::CloneData(Object* clone, CloneMap* map) const {
    Object::CloneData(clone, map);
    // Copies the vector with each record's positions, so later changes to one array do not reach
    // the other.
    if (auto* copy = DynamicCast<CollapseRecordArray>(clone)) copy->m_records = m_records;
}

// ---- ClodMesh ------------------------------------------------------------------------------------

ClodMesh::ClodMesh() = default;

ClodMesh::ClodMesh(VertexBuffer* vertices, IndexBuffer* indices, CollapseRecordArray* records)
    : TriMesh(vertices, indices), m_records(records) {}

ClodMesh::~ClodMesh() = default;

// The stored value may be out of range, because ApplyTargetRecord clamps the result.
int ClodMesh::ChooseTargetRecord() { return m_targetRecord; }

void ClodMesh::UseQuantities(const CollapseRecord& record) {
    if (VertexBuffer* vertices = GetVertices()) vertices->SetVertexQuantity(record.VertexQuantity);
    if (IndexBuffer* indices = GetIndices()) {
        // Computed in 64 bits because the count may come from a stream: 1,000,000,000 triangles
        // give 3,000,000,000 indices, too many for a 32-bit int. The clamp then limits the result
        // to the buffer's capacity, and a negative count to 0.
        const int64_t quantity = 3 * int64_t(record.TriangleQuantity);
        indices->SetIndexQuantity(
            int(std::clamp<int64_t>(quantity, 0, indices->GetIndexCapacity())));
    }
}

void ClodMesh::WriteAt(const CollapseRecord& record, int32_t value) {
    IndexBuffer* indices = GetIndices();
    VertexBuffer* vertices = GetVertices();
    // A value that is no vertex of the buffer drops the whole write, so no index is made to point
    // outside the vertices.
    if (!indices || !vertices || value < 0 || value >= vertices->GetVertexCapacity()) return;
    int32_t* entries = indices->GetIndices();
    const int capacity = indices->GetIndexCapacity();
    for (const int32_t p : record.Positions) {
        // Tested against the capacity, not the quantity in use, because going back writes the
        // positions before the previous level's quantity is restored.
        if (p >= 0 && p < capacity) entries[p] = value;
    }
}

void ClodMesh::ApplyTargetRecord() {
    // Without records or an index buffer the mesh is drawn as it stands.
    if (!m_records || m_records->GetRecordQuantity() == 0 || !GetIndices()) return;
    const int last = m_records->GetRecordQuantity() - 1;
    const int target = std::clamp(ChooseTargetRecord(), 0, last);
    // A loaded record number may not fit the linked array; clamping keeps the GetRecord calls
    // below in range.
    m_currentRecord = std::clamp(m_currentRecord, 0, last);
    while (m_currentRecord < target) {
        // Record i leads from level i - 1 to level i, hence the increment first. Record 0 is never
        // written as a step; only its quantities are used, on the way back to level 0.
        const CollapseRecord& record = m_records->GetRecord(++m_currentRecord);
        WriteAt(record, record.Keep);
        UseQuantities(record);
        GetIndices()->Release();
    }
    while (m_currentRecord > target) {
        // Undoes records in reverse order, since a later one may have patched the same position.
        // If record 1 changed an index from 9 to 5 and record 2 from 5 to 3, going back writes 5,
        // then 9.
        const CollapseRecord& record = m_records->GetRecord(m_currentRecord);
        WriteAt(record, record.Throw);
        // After undoing record i the mesh is at level i - 1, so the quantities come from the
        // record before it.
        UseQuantities(m_records->GetRecord(--m_currentRecord));
        GetIndices()->Release();
    }
}

void ClodMesh::CollectVisible(Culler& culler, bool noCull) {
    // Must precede the base call, so that the mesh is collected with the indices and quantities of
    // the chosen level.
    ApplyTargetRecord();
    TriMesh::CollectVisible(culler, noCull);
}

void ClodMesh::Load(Stream& stream, StreamLink* link) {
    TriMesh::Load(stream, link);
    if (stream.HasFailed()) return;
    // Read in the order Save writes them: current record, target record, then the link, which is
    // resolved to an object in Link.
    if (!stream.ReadInt(m_currentRecord) || !stream.ReadInt(m_targetRecord)) return;
    stream.ReadLink(link);
}

void ClodMesh::Link(Stream& stream, StreamLink* link) {
    TriMesh::Link(stream, link);
    Object* object = stream.GetFromMap(stream.ReadLinkID(link));
    m_records = DynamicCast<CollapseRecordArray>(object);
    // A null link is accepted silently; only an object of another class is logged. Either way
    // m_records is null and ApplyTargetRecord leaves the mesh alone.
    if (object && !m_records) {
        System::LogFunction("Stream::Load: %s: %s holds no collapse records; none are kept\n",
                            GetQualifiedName(QN_LOG).c_str(),
                            object->GetQualifiedName(QN_LOG).c_str());
    }
}

bool ClodMesh::Register(Stream& stream) const {
    // When the base declines, the records are not registered from here either.
    if (!TriMesh::Register(stream)) return false;
    if (m_records) m_records->Register(stream);
    return true;
}

void ClodMesh::Save(Stream& stream) const {
    TriMesh::Save(stream);
    stream.WriteValue(m_currentRecord);
    stream.WriteValue(m_targetRecord);
    stream.WriteLinkID(m_records.Get());
}

uint64_t ClodMesh::GetDiskUsed(const StreamVersion& version) const {
    // Two 4-byte record numbers and a 4-byte link; the records themselves are counted by their own
    // object.
    return TriMesh::GetDiskUsed(version) + 12;
}

std::unique_ptr<StringTree> ClodMesh::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->Append(StringTree::FormatInt("current record =", m_currentRecord));
    tree->Append(StringTree::FormatInt("target record =", m_targetRecord));
    tree->AppendChild(TriMesh::SaveStrings(nullptr));
    if (m_records) tree->AppendChild(m_records->SaveStrings(nullptr));
    return tree;
}

void ClodMesh::CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const {
    CloneByCopy(*this, clone, map);
}

void ClodMesh::CloneData(Object* clone, CloneMap* map) const { Spatial::CloneData(clone, map); }

}  // namespace QOR
