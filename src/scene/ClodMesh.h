// Continuous level of detail. A CollapseRecordArray is a precomputed sequence of edge
// collapses: record 0 describes the full mesh; record r >= 1 takes the mesh from state r - 1
// to r, writing its keep vertex over the throw vertex at each of its positions in the index
// array, after which the mesh uses the record's vertex and triangle quantities. A ClodMesh
// is a triangle mesh that, each time it is culled into a visible set, walks from its current
// record to its target record (applying or undoing whole records) by changing only the
// listed index entries and the two quantities; the vertex data never moves.
//
// The walk stays inside the data: the target is brought into the records, positions
// outside the index storage, vertices outside the vertex storage and quantities beyond the
// storage (a mesh saved after a walk keeps only the coarser indices) are left out, and a
// mesh without records does not walk.
//
// Records: CollapseRecordArray after the Object record: the record quantity, then per record
// keep, throw, vertex quantity, triangle quantity, index quantity and that many positions.
// ClodMesh after the TriMesh record: current record, target record, the record array's
// link ID. No script classes of their own.
#pragma once

#include <vector>

#include "scene/TriMesh.h"

namespace QOR {

struct CollapseRecord {
    int32_t Keep = -1;
    int32_t Throw = -1;
    int32_t VertexQuantity = 0;
    int32_t TriangleQuantity = 0;
    // Entries of the index array that hold Throw before the collapse.
    std::vector<int32_t> Positions;
};

class CollapseRecordArray : public Object {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    CollapseRecordArray();
    explicit CollapseRecordArray(std::vector<CollapseRecord> records);
    ~CollapseRecordArray() override;

    void Load(Stream& stream, StreamLink* link) override;
    void Save(Stream& stream) const override;
    uint64_t GetDiskUsed(const StreamVersion& version) const override;
    std::unique_ptr<StringTree> SaveStrings(const char* title = nullptr) const override;
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int GetRecordQuantity() const { return int(m_records.size()); }
    const CollapseRecord& GetRecord(int i) const { return m_records[size_t(i)]; }
    const std::vector<CollapseRecord>& GetRecords() const { return m_records; }
    void SetRecords(std::vector<CollapseRecord> records) { m_records = std::move(records); }

private:
    std::vector<CollapseRecord> m_records;
};

class ClodMesh : public TriMesh {
    QOR_DECLARE_RTTI
    QOR_DECLARE_FACTORY

public:
    ClodMesh();
    ClodMesh(VertexBuffer* vertices, IndexBuffer* indices, CollapseRecordArray* records);
    ~ClodMesh() override;

    // The record the walk is to reach: the target record.
    virtual int ChooseTargetRecord();
    // Walks the current record to ChooseTargetRecord's, one whole record at a time.
    void ApplyTargetRecord();
    // The walk, then the mesh into the visible set.
    void CollectVisible(Culler& culler, bool noCull) override;

    QOR_DECLARE_STREAM_OVERRIDES
    // A copy through a memory stream with unique names (its own record array).
    void CreateClone(ObjectPointer<Object>& clone, CloneMap* map) const override;
    void CloneData(Object* clone, CloneMap* map) const override;

    int GetCurrentRecord() const { return m_currentRecord; }
    int GetTargetRecord() const { return m_targetRecord; }
    void SetTargetRecord(int record) { m_targetRecord = record; }
    CollapseRecordArray* GetRecordArray() const { return m_records; }

private:
    // Record r's quantities on the buffers (within their storage).
    void UseQuantities(const CollapseRecord& record);
    // Writes value at record's positions (those inside the index storage).
    void WriteAt(const CollapseRecord& record, int32_t value);

    int32_t m_currentRecord = 0;
    int32_t m_targetRecord = 0;
    ObjectPointer<CollapseRecordArray> m_records;
};

}  // namespace QOR
