#include "object/Stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "object/HashTable.h"
#include "object/Object.h"
#include "system/System.h"

namespace QOR {

namespace {

// Load phases reported through the progress callback.
constexpr int PHASE_START = 3;
constexpr int PHASE_STEP = 4;
constexpr int PHASE_END = 5;

// The first version whose files carry the compress byte after the label.
constexpr StreamVersion COMPRESS_FLAG_VERSION(4, 31);

// A position below which the percentage read cannot have advanced by 2 since `last`: the
// exact single-precision test of the progress report need not run before it. The margin
// covers the rounding of that test (a few parts in 10^7).
uint32_t NextProgressCheck(float last, uint32_t size) {
    const double percent = std::trunc(100.0f * last) + 2.0;
    return uint32_t(std::max(0.0, std::floor(percent / 100.0 * double(size) * (1.0 - 1e-6)) - 1.0));
}

// Saves mark their objects with a generation that no earlier save used (0 is never one).
std::atomic<uint32_t> g_saveGeneration{0};
// Whether a save on this thread marks objects now.
thread_local bool t_marking = false;

// The records of a load ahead of the one being linked whose memory is fetched early: the
// link pass visits them in bucket order, far apart in memory.
constexpr size_t LINK_PREFETCH = 16;
// The same for the objects that a save writes in registration order.
constexpr size_t SAVE_PREFETCH = 8;

// The chunks of the last save order that a stream on this thread let go, for the next save:
// a stream lives for one save, and a list of 100,000 objects made afresh each time lies in
// heap memory that the C library may have handed back to the system, to be faulted in page
// by page again. Kept up to the list of about a million objects (8 MB). A stream that goes
// after the thread's spare list (one destroyed at the thread's or the program's exit) keeps
// its list to itself.
thread_local bool t_spareOrderGone = false;
struct SpareOrder {
    ChunkedArray<Object*> List;
    ~SpareOrder() { t_spareOrderGone = true; }
};
thread_local SpareOrder t_spareOrder;
constexpr uint64_t SPARE_ORDER_LIMIT = uint64_t(1) << 20;

// Whether two type names are equal; most are 8 to 16 bytes, compared as two words that
// may overlap, without a call.
bool SameType(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n < 8 || n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + n - 8, 8);
    std::memcpy(&b1, b.data() + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Bytes of data per link ID for which a load reserves room ahead: a record holds at least
// its type name, its link ID, its name and its controller count.
constexpr uint32_t LINK_ID_ROOM = 8;

}  // namespace

StreamVersion StreamVersion::FromHeader(const char* text, size_t size) {
    StreamVersion version(-1, -1);
    static constexpr char PREFIX[] = "QOR Object File ";
    if (!text || size < size_t(LABEL_LENGTH)) return version;
    if (strnlen(text, LABEL_LENGTH) != size_t(LABEL_LENGTH - 1)) return version;
    if (std::memcmp(text, PREFIX, sizeof PREFIX - 1) != 0) return version;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(text[16]) || !digit(text[18]) || !digit(text[19])) return version;
    version.Major = text[16] - '0';
    version.Minor = 10 * (text[18] - '0') + (text[19] - '0');
    return version;
}

Stream::Stream(bool noReferences) : m_noReferences(noReferences) {}

Stream::~Stream() {
    EndWrite(false);
    m_ordered.Clear();
    const uint64_t capacity = m_ordered.GetCapacity();
    if (!t_spareOrderGone && capacity > t_spareOrder.List.GetCapacity() &&
        capacity <= SPARE_ORDER_LIMIT) {
        m_ordered.Swap(t_spareOrder.List);
    }
    ReleaseTopLevel();
}

// ---- Object lists ----------------------------------------------------------------------

int Stream::ObjectList::Find(const Object* object) const {
    const uint32_t found = m_index.Find(object, [&](uint32_t i) { return m_objects[i] == object; });
    return found != HashIndex::NONE ? int(found) : -1;
}

bool Stream::ObjectList::Add(const Object* object) {
    if (Find(object) >= 0) return false;
    m_index.Insert(object, uint32_t(m_objects.size()));
    // The stream never changes an object it saves; the lists are shared with loading, where
    // the objects are the stream's own.
    m_objects.push_back(const_cast<Object*>(object));
    return true;
}

void Stream::ObjectList::Clear() {
    m_objects.clear();
    m_index.Clear();
}

// ---- Top-level objects ----------------------------------------------------------------

bool Stream::Insert(Object* object) {
    if (!object || !m_topLevel.Add(object)) return false;
    if (!m_noReferences) object->IncrementReferences();
    return true;
}

Object* Stream::GetObjectAt(int i) const {
    return i >= 0 && i < m_topLevel.GetQuantity() ? m_topLevel[size_t(i)] : nullptr;
}

Object* Stream::GetOrderedObject(int i) const {
    return i >= 0 && i < int(m_ordered.GetSize()) ? m_ordered[uint32_t(i)] : nullptr;
}

void Stream::ReleaseTopLevel() {
    std::vector<Object*> held = m_topLevel.Objects();
    m_topLevel.Clear();
    if (!m_noReferences) {
        for (Object* object : held) object->DecrementReferences();
    }
}

// ---- Saving ----------------------------------------------------------------------------

bool Stream::InsertInSaved(const Object* object) { return object && m_saved.Add(object); }

uint32_t Stream::FindSaved(const Object* object) const {
    return object ? uint32_t(m_saved.Find(object) + 1) : 0;
}

uint32_t Stream::FindLinkID(const Object* object) const {
    if (!object || m_saveGeneration == 0) return FindSaved(object);
    if (m_expected == m_expectedEnd) {
        // The object of the next link ID, when there is one, and those after it.
        const uint32_t run = m_ordered.GetRun(m_nextLinkID - 1, m_expected);
        m_expectedEnd = m_expected + run;
        if (m_expected != m_expectedEnd && *m_expected == object) {
            ++m_expected;
            return m_nextLinkID++;
        }
    }
    const Object::SaveMark& mark = object->m_saveMark;
    if (mark.Generation != m_saveGeneration) return 0;
    m_nextLinkID = mark.LinkID + 1;
    // Looked up in the save order when the next link ID is asked for.
    m_expected = m_expectedEnd = nullptr;
    return mark.LinkID;
}

bool Stream::Save(char*& buffer, uint32_t& size) {
    buffer = nullptr;
    size = 0;
    m_keepWriteBlock = false;
    if (!WriteRecords()) return false;
    const auto written = uint32_t(m_writeCursor - m_writeBuffer);
    if (written < m_capacity) {
        // The records outgrew the estimate: the caller gets a buffer of their size.
        char* fitted = new char[written];
        std::memcpy(fitted, m_writeBuffer, written);
        FreeWriteBlock(std::exchange(m_writeBuffer, fitted), std::exchange(m_writeBlockKept, 0));
    }
    buffer = m_writeBuffer;
    size = written;
    EndWrite(true);
    return true;
}

bool Stream::Save(Records& records) {
    records.Reset();
    m_keepWriteBlock = true;
    const bool written = WriteRecords();
    m_keepWriteBlock = false;
    if (!written) return false;
    records.m_data = m_writeBuffer;
    records.m_size = uint32_t(m_writeCursor - m_writeBuffer);
    records.m_kept = m_writeBlockKept;
    EndWrite(true);
    return true;
}

Stream::Records& Stream::Records::operator=(Records&& other) noexcept {
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_kept = std::exchange(other.m_kept, 0);
    }
    return *this;
}

void Stream::Records::Reset() {
    FreeWriteBlock(std::exchange(m_data, nullptr), std::exchange(m_kept, 0));
    m_size = 0;
}

namespace {

// The length asked of the large-block keeper for a block of `bytes`: rounded up to one of
// eight lengths per doubling (whole large pages), so that saves of about the same size share
// a kept block. What lies past the records is never written, so never faulted in.
size_t KeptWriteBlockLength(uint64_t bytes) {
    const uint64_t step = std::max<uint64_t>(uint64_t(2) << 20, std::bit_floor(bytes) / 8);
    return size_t((bytes + step - 1) / step * step);
}

}  // namespace

char* Stream::NewWriteBlock(uint64_t bytes, size_t& kept) const {
    kept = 0;
    if (m_keepWriteBlock && bytes >= Platform::LARGE_BLOCK) {
        const size_t length = KeptWriteBlockLength(bytes);
        if (void* block = Platform::TakeLargeBlock(length)) {
            kept = length;
            return static_cast<char*>(block);
        }
    }
    return Platform::NewLargeBuffer(size_t(bytes)).release();
}

void Stream::FreeWriteBlock(char* block, size_t kept) {
    if (kept != 0) {
        Platform::ReleaseLargeBlock(block, kept);
    } else {
        delete[] block;
    }
}

void Stream::EndWrite(bool release) {
    if (!release) FreeWriteBlock(m_writeBuffer, m_writeBlockKept);
    m_writeBuffer = nullptr;
    m_writeBlockKept = 0;
    m_capacity = 0;
    m_writeCursor = m_writeEnd = nullptr;
}

bool Stream::WriteRecords() {
    EndWrite(false);
    m_saved.Clear();
    if (m_ordered.GetCapacity() == 0 && !t_spareOrderGone) m_ordered.Swap(t_spareOrder.List);
    m_ordered.Clear();
    m_savedQuantity = 0;
    m_saveGeneration = 0;
    m_nextLinkID = 1;
    m_expected = m_expectedEnd = nullptr;
    m_orderedDiskUsed = 0;
    // The outermost save marks the objects; the marks stay valid until the save ends.
    struct Marking {
        Stream& stream;
        const bool outermost = !t_marking;
        explicit Marking(Stream& s) : stream(s) {
            if (!outermost) return;
            t_marking = true;
            do {
                stream.m_saveGeneration = ++g_saveGeneration;
            } while (stream.m_saveGeneration == 0);
        }
        ~Marking() {
            // Link IDs asked for after the save are not looked up in its order.
            stream.m_expected = stream.m_expectedEnd = nullptr;
            if (!outermost) return;
            t_marking = false;
            stream.m_saveGeneration = 0;
        }
    } marking(*this);

    for (Object* object : m_topLevel.Objects()) object->Register(*this);

    const uint64_t marker = GetDiskUsed(TOP_LEVEL);
    const uint64_t estimate = 1 + uint64_t(m_topLevel.GetQuantity()) * marker + m_orderedDiskUsed;
    if (estimate > UINT32_MAX) {
        System::LogFunction("Stream::Save: %llu bytes do not fit one stream\n",
                            static_cast<unsigned long long>(estimate));
        return false;
    }

    m_writeBuffer = NewWriteBlock(estimate, m_writeBlockKept);
    m_capacity = uint32_t(estimate);
    m_writeCursor = m_writeBuffer;
    m_writeEnd = m_writeCursor + m_capacity;
    m_overflow = false;
    *m_writeCursor++ = m_version.Compress ? 1 : 0;

    const auto write = [&](const Object* object, bool topLevel) {
        if (topLevel) WriteString(TOP_LEVEL);
        object->Save(*this);
    };

    // The positions of the top-level objects in the save order: an object's link ID is its
    // position plus 1 when every registration entered it in both lists, as Object::Register
    // does; otherwise each object is looked up among the top-level ones.
    std::vector<uint32_t> topPositions;
    topPositions.reserve(size_t(m_topLevel.GetQuantity()));
    for (const Object* object : m_topLevel.Objects()) {
        const uint32_t linkID = GetLinkID(object);
        if (linkID == 0 || linkID > m_ordered.GetSize() || m_ordered[linkID - 1] != object) {
            topPositions.clear();
            break;
        }
        topPositions.push_back(linkID - 1);
    }
    if (topPositions.size() == size_t(m_topLevel.GetQuantity())) {
        std::sort(topPositions.begin(), topPositions.end());
        topPositions.push_back(UINT32_MAX);
        const uint32_t* nextTop = topPositions.data();
        const bool marking = m_saveGeneration != 0;
        // The list run by run of objects that lie one after the other in it; `position` is
        // the place in the save order of the object at `at`.
        uint32_t position = 0;
        Object* const* run = nullptr;
        for (uint32_t n = 0; (n = m_ordered.GetRun(position, run)) != 0;) {
            Object* const* const end = run + n;
            for (Object* const* at = run; at != end; ++at, ++position) {
                if (end - at > ptrdiff_t(SAVE_PREFETCH)) {
                    // The object's type and its Object fields, some records ahead.
                    const char* ahead = reinterpret_cast<const char*>(at[SAVE_PREFETCH]);
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
                if (position == *nextTop) {
                    ++nextTop;
                    WriteString(TOP_LEVEL);
                }
                if (marking) {
                    // The object written is the one whose link ID is asked for first.
                    m_nextLinkID = position + 1;
                    m_expected = at;
                    m_expectedEnd = end;
                }
                (*at)->Save(*this);
            }
        }
    } else {
        for (uint32_t i = 0; i < m_ordered.GetSize(); ++i) {
            const Object* object = m_ordered[i];
            write(object, m_topLevel.Find(object) >= 0);
        }
    }

    // The bytes written must come to the sum of the records' sizes. Sizes taken as the
    // objects were entered fall short when a registration went on after its object was
    // entered: then they are taken again, now that the registration is complete.
    const uint64_t written = uint64_t(m_writeCursor - m_writeBuffer);
    uint64_t total = estimate;
    if (!m_overflow && written != total) {
        total = 1 + uint64_t(m_topLevel.GetQuantity()) * marker;
        for (uint32_t i = 0; i < m_ordered.GetSize(); ++i) {
            total += m_ordered[i]->GetDiskUsed(m_version);
        }
    }
    const bool exact = !m_overflow && written == total;
    if (!exact) {
        System::LogFunction(
            "Stream::Save: the records do not fill the %llu bytes computed for "
            "them\n",
            static_cast<unsigned long long>(total));
        EndWrite(false);
    }
    return exact;
}

bool Stream::GrowWriteBuffer(uint64_t bytes) {
    if (m_overflow) return false;
    const uint64_t used = uint64_t(m_writeCursor - m_writeBuffer);
    if (used + bytes > UINT32_MAX) {
        Overflow();
        return false;
    }
    const uint64_t capacity =
        std::min<uint64_t>(UINT32_MAX, std::max(used + bytes, 2 * uint64_t(m_capacity)));
    size_t kept = 0;
    char* grown = NewWriteBlock(capacity, kept);
    if (used != 0) std::memcpy(grown, m_writeBuffer, size_t(used));
    FreeWriteBlock(std::exchange(m_writeBuffer, grown), std::exchange(m_writeBlockKept, kept));
    m_capacity = uint32_t(capacity);
    m_writeCursor = m_writeBuffer + used;
    m_writeEnd = m_writeBuffer + capacity;
    return true;
}

bool Stream::SaveFile(const std::string& path) {
    // The records first: a save that fails leaves a file that stood at the path as it was.
    Records records;
    if (!Save(records)) return false;
    if (!System::WriteNewFile(path.c_str(), StreamVersion::LABEL,
                              uint32_t(StreamVersion::LABEL_LENGTH))) {
        System::LogFunction("Stream::SaveFile cannot create '%s'\n", path.c_str());
        return false;
    }
    return System::AppendToFile(path.c_str(), records.GetData(), records.GetSize());
}

void Stream::WriteBool(bool value) {
    const unsigned char byte = value ? 1 : 0;
    WriteCopy(&byte, 1);
}

void Stream::WriteBools(int n, const bool* values) {
    for (int i = 0; i < n; ++i) WriteBool(values[i]);
}

void Stream::WriteBytes(int n, const void* values) {
    if (n > 0) WriteCopy(values, uint64_t(n));
}

void Stream::WriteTransformation(const Transformation& t) {
    // The scale as ReadTransformation rebuilds it, so that what loads saves the same bytes.
    // In RS form equal components (compared as SetScale compares them) are one uniform scale,
    // whatever the flag in memory says (SetRotate after SetMatrix leaves it clear). In general
    // form the scale takes no part in the map and the flag is written as stored: the reader
    // restores it as it stands, so recomputing it would change a clear flag over a scale of
    // equal components.
    const Vector3f& scale = t.GetScale();
    bool uniform = scale.x == scale.y && scale.y == scale.z;
    if (!t.IsRSMatrix()) {
        // The stored flag alone: SetRotate keeps it and makes IsUniformScale report it.
        Transformation probe(t);
        probe.SetRotate(t.GetMatrix());
        uniform = probe.IsUniformScale();
    }
    WriteRaw<Matrix3f, 4>(1, &t.GetMatrix());
    WriteVector3(t.GetTranslate());
    WriteVector3(uniform ? Vector3f(scale.x, scale.x, scale.x) : scale);
    WriteBool(t.IsIdentity());
    WriteBool(t.IsRSMatrix());
    WriteBool(uniform);
}

// ---- Loading ---------------------------------------------------------------------------

bool Stream::InsertInTable(uint32_t linkID, StreamLink* link) {
    if (linkID == 0) {
        Fail("an object record has the link ID 0");
        return false;
    }
    const uint32_t position = m_mapSize;
    if (m_recordLinkIDs) {
        if (linkID <= position) {
            Fail("two object records have the same link ID");
            return false;
        }
        // Entries 0 .. position - 1 hold the IDs 1 .. position and the records in order.
        m_recordLinkIDs = false;
        for (uint32_t i = 0; i < position; ++i)
            m_linkEntries.Append() = LinkEntry{i + 1, &m_links[i]};
    }
    if (m_consecutiveLinkIDs && linkID != position + 1) {
        if (linkID <= position) {
            Fail("two object records have the same link ID");
            return false;
        }
        m_consecutiveLinkIDs = false;
        for (uint32_t i = 0; i < position; ++i) {
            m_linkIndex.Insert(m_linkEntries[i].ID, i);
        }
    }
    if (!m_consecutiveLinkIDs) {
        if (FindLink(linkID)) {
            Fail("two object records have the same link ID");
            return false;
        }
        m_linkIndex.Insert(linkID, position);
    }
    m_linkEntries.Append() = LinkEntry{linkID, link};
    ++m_mapSize;
    return true;
}

StreamLink* Stream::FindLink(uint32_t linkID) const {
    if (m_recordLinkIDs) {
        // The records are the stream's own; the table only hands them out.
        return linkID - 1 < m_mapSize ? const_cast<StreamLink*>(&m_links[linkID - 1]) : nullptr;
    }
    if (linkID - 1 < m_linkEntries.GetSize() && m_linkEntries[linkID - 1].ID == linkID) {
        return m_linkEntries[linkID - 1].Link;
    }
    if (m_consecutiveLinkIDs) return nullptr;
    const uint32_t found =
        m_linkIndex.Find(linkID, [&](uint32_t i) { return m_linkEntries[i].ID == linkID; });
    return found != HashIndex::NONE ? m_linkEntries[found].Link : nullptr;
}

namespace {

using LinkTable = HashTable<uint32_t, StreamLink*>;

// The residues of link IDs modulo the bucket count, by their bucket and, inside a bucket,
// from the largest down, with where each bucket's run begins: the link table's order of the
// IDs 1 .. n, by bucket and the latest entered first, is each bucket's residues taken block
// by block of LINK_TABLE_BUCKETS IDs from the last block down.
template <int Buckets> struct ResidueOrder {
    std::array<uint16_t, Buckets> Residues;
    std::array<uint32_t, Buckets + 1> Start;
    ResidueOrder() {
        std::array<uint32_t, Buckets + 1> count{};
        for (uint32_t r = 0; r < uint32_t(Buckets); ++r) ++count[LinkTable::Bucket(r, Buckets) + 1];
        for (int b = 0; b < Buckets; ++b) count[b + 1] += count[b];
        Start = count;
        for (uint32_t r = uint32_t(Buckets); r-- > 0;) {
            Residues[count[LinkTable::Bucket(r, Buckets)]++] = uint16_t(r);
        }
    }
};

}  // namespace

void Stream::LinkRecordsInTableOrder() {
    // IDs 1 .. n name the records 0 .. n - 1. The records are listed in the table's order
    // first, in one tight pass over the IDs, so that the link pass can fetch them some steps
    // ahead, and then their objects and link IDs, before it reaches them.
    static const ResidueOrder<LINK_TABLE_BUCKETS> order;
    constexpr uint32_t BLOCK_BITS = std::bit_width(uint32_t(LINK_TABLE_BUCKETS)) - 1;
    const uint32_t count = m_mapSize;
    if (count == 0) return;
    const std::unique_ptr<StreamLink*[]> records = Platform::NewUnfilledArray<StreamLink*>(count);
    uint32_t listed = 0;
    for (uint32_t bucket = 0; bucket < uint32_t(LINK_TABLE_BUCKETS); ++bucket) {
        const uint32_t first = order.Start[bucket];
        const uint32_t end = order.Start[bucket + 1];
        if (first == end) continue;
        // Within a bucket the latest entered (the largest ID) first: block by block of
        // LINK_TABLE_BUCKETS IDs from the last one down.
        for (uint32_t block = (count >> BLOCK_BITS) + 1; block-- > 0;) {
            const uint32_t base = block << BLOCK_BITS;
            for (uint32_t k = first; k < end; ++k) {
                const uint32_t id = base + order.Residues[k];
                if (id >= 1 && id <= count) records[listed++] = &m_links[id - 1];
            }
        }
    }
    for (uint32_t i = 0; i < listed; ++i) {
        if (i + 2 * LINK_PREFETCH < listed) __builtin_prefetch(records[i + 2 * LINK_PREFETCH]);
        if (i + LINK_PREFETCH < listed) {
            const StreamLink& soon = *records[i + LINK_PREFETCH];
            const char* object = reinterpret_cast<const char*>(soon.GetObject());
            __builtin_prefetch(soon.GetFirstLinkID());
            __builtin_prefetch(object);
            __builtin_prefetch(object + 64);
            __builtin_prefetch(object + 128);
        }
        StreamLink& link = *records[i];
        link.GetObject()->Link(*this, &link);
        m_ordered.Append() = link.GetObject();
    }
}

Stream::LinkOrder Stream::GetLinkOrder() const {
    // A counting sort by bucket; entries placed from the latest to the first. A bucket
    // depends on the ID modulo the bucket count alone, so each residue's is looked up once.
    static_assert((LINK_TABLE_BUCKETS & (LINK_TABLE_BUCKETS - 1)) == 0);
    std::array<uint16_t, LINK_TABLE_BUCKETS> bucketOf;
    for (uint32_t r = 0; r < uint32_t(LINK_TABLE_BUCKETS); ++r) {
        bucketOf[r] = uint16_t(LinkTable::Bucket(r, LINK_TABLE_BUCKETS));
    }
    const auto bucket = [&](uint32_t id) { return bucketOf[id & (LINK_TABLE_BUCKETS - 1)]; };
    std::array<uint32_t, LINK_TABLE_BUCKETS> start{};
    const uint32_t count = m_linkEntries.GetSize();
    for (uint32_t i = 0; i < count; ++i) ++start[bucket(m_linkEntries[i].ID)];
    uint32_t sum = 0;
    for (uint32_t& s : start) sum += std::exchange(s, sum);
    // Every element is written below, so none is initialised first.
    LinkOrder order(new StreamLink[count]);
    Platform::AdviseLargePages(order.get(), size_t(count) * sizeof(StreamLink));
    for (uint32_t i = count; i-- > 0;) {
        const LinkEntry& entry = m_linkEntries[i];
        order[start[bucket(entry.ID)]++] = *entry.Link;
    }
    return order;
}

void Stream::LinkAll() {
    if (m_recordLinkIDs) {
        LinkRecordsInTableOrder();
        return;
    }
    // The records are copied into link-pass order, so that only the objects and their link
    // IDs are visited out of order; those are fetched some records ahead.
    LinkOrder order = GetLinkOrder();
    const size_t count = m_linkEntries.GetSize();
    for (size_t i = 0; i < count; ++i) {
        if (i + LINK_PREFETCH < count) {
            // The object's type, its Object fields and its first own fields (which begin
            // past 64 bytes, and an object need not start on a line).
            const StreamLink& ahead = order[i + LINK_PREFETCH];
            const char* object = reinterpret_cast<const char*>(ahead.GetObject());
            __builtin_prefetch(ahead.GetFirstLinkID());
            __builtin_prefetch(object);
            __builtin_prefetch(object + 64);
            __builtin_prefetch(object + 128);
        }
        order[i].GetObject()->Link(*this, &order[i]);
        m_ordered.Append() = order[i].GetObject();
    }
}

void Stream::Fail(const char* reason, ImportError::Code code) {
    if (!m_failed) {
        System::LogFunction("Stream::Load: %s (at byte %u of %u)\n", reason, GetPosition(),
                            m_input.GetSize());
        m_error.Set(code, GetPosition(), reason ? reason : "");
    }
    m_failed = true;
}

bool Stream::FailShort() {
    Fail("a record runs past the end of the data", ImportError::TRUNCATED);
    return false;
}

bool Stream::ReadBool(bool& value) {
    unsigned char byte = 0;
    if (!ReadCopy(&byte, 1)) return false;
    value = byte != 0;
    return true;
}

bool Stream::ReadBools(int n, bool* values) {
    if (n <= 0) return true;
    if (!CanRead(n, 1)) return FailShort();
    for (int i = 0; i < n; ++i) ReadBool(values[i]);
    return true;
}

bool Stream::ReadBytes(int n, void* values) { return n <= 0 || ReadCopy(values, uint64_t(n)); }

bool Stream::ReadLinks(int32_t count, StreamLink* link) {
    if (count <= 0) return true;
    if (m_failed || !CanRead(count, LINK_ID_SIZE)) return FailShort();
    if (!link) return m_input.Skip(uint32_t(count) * uint32_t(LINK_ID_SIZE));
    return ReadInts(count, link->Extend(uint32_t(count)));
}

bool Stream::ReadCount(int32_t& count, uint64_t elementSize, const char* failure, int32_t limit) {
    if (!ReadInt(count)) return false;
    if (CanRead(count, elementSize) && count <= limit) return true;
    Fail(failure);
    return false;
}

bool Stream::ReadString(std::string& text) {
    std::string_view view;
    if (!ReadStringView(view)) return false;
    text.assign(view);
    return true;
}

bool Stream::ReadStringViewChecked(std::string_view& text) {
    int32_t length = 0;
    if (!ReadInt(length)) return false;
    if (length <= 0) {
        text = std::string_view();
        return true;
    }
    if (!CanRead(length, 1)) {
        Fail("a string runs past the end of the data", ImportError::TRUNCATED);
        return false;
    }
    text = std::string_view(m_input.View(uint32_t(length)), size_t(length));
    return true;
}

bool Stream::ReadTransformation(Transformation& t) {
    if (!CanRead(1, TRANSFORMATION_SIZE)) {
        Fail("a transformation runs past the end of the data", ImportError::TRUNCATED);
        return false;
    }
    Matrix3f matrix;
    Vector3f translate, scale;
    bool identity = false, rsMatrix = false, uniform = false;
    ReadRaw<Matrix3f, 4>(1, &matrix);
    ReadVector3(translate);
    ReadVector3(scale);
    ReadBool(identity);
    ReadBool(rsMatrix);
    ReadBool(uniform);
    if (identity) {
        t.MakeIdentity();
        return true;
    }
    // Scale first: in general form SetMatrix then clears the uniform flag that SetScale set.
    if (uniform) {
        t.SetUniformScale(scale.x);
    } else {
        t.SetScale(scale);
    }
    if (rsMatrix) {
        t.SetRotate(matrix);
    } else {
        t.SetMatrix(matrix);
        if (uniform) t.SetUniformScale(scale.x);
    }
    t.SetTranslate(translate);
    return true;
}

void Stream::ClearLoad() {
    m_linkEntries.Clear();
    m_linkIndex.Clear();
    m_consecutiveLinkIDs = true;
    m_recordLinkIDs = true;
    m_mapSize = 0;
    m_links.Clear();
    m_lastLink = nullptr;
    m_linkIDs.clear();
    m_lastType = std::string_view();
    m_lastFactory = nullptr;
    m_input = Platform::ByteCursor(nullptr, 0);
}

void Stream::AbandonLoad() {
    // No link pass has run, so the new objects hold no references to one another: each is
    // held by nobody or by this stream's top-level list alone.
    m_topLevel.Clear();
    m_ordered.Clear();
    for (uint32_t i = 0; i < m_links.GetSize(); ++i) delete m_links[i].GetObject();
    ClearLoad();
}

bool Stream::Load(const char* buffer, uint32_t size) {
    if (!Object::HasFactoryRegistry()) {
        System::LogFunction(
            "Stream::Load: no factory registry (before start-up or after "
            "shut-down)\n");
        m_error = ImportError(ImportError::UNSUPPORTED, ImportError::NO_OFFSET,
                              "no object types are registered");
        return false;
    }
    m_saved.Clear();
    m_ordered.Clear();
    ReleaseTopLevel();
    ClearLoad();
    m_failed = false;
    m_error.Clear();

    m_input = Platform::ByteCursor(buffer, size);
    // Room for one link ID in every LINK_ID_ROOM bytes of data, reserved (and advised) before
    // the first ID is written, so that the list of a large load neither moves nor is faulted
    // in page by page; denser IDs grow it as they come.
    if (m_linkIDs.capacity() < size / LINK_ID_ROOM) {
        m_linkIDs.reserve(size / LINK_ID_ROOM);
        Platform::AdviseLargePages(m_linkIDs.data(), m_linkIDs.capacity() * sizeof(uint32_t));
    }
    const uint32_t end = m_input.GetSize();

    if (m_version.IsAtLeast(COMPRESS_FLAG_VERSION)) {
        bool compress = true;
        if (!ReadBool(compress)) {
            AbandonLoad();
            return false;
        }
        m_version.Compress = compress;
    } else {
        m_version.Compress = true;
    }

    System::ReportProgress(double(GetPosition()), double(end), PHASE_START);
    float last = end ? float(GetPosition()) / float(end) : 0.0f;
    uint32_t nextCheck = NextProgressCheck(last, end);

    std::string_view type;
    while (!m_input.IsAtEnd()) {
        const uint32_t recordStart = GetPosition();
        if (recordStart >= nextCheck) {
            const float fraction = float(recordStart) / float(end);
            if (std::trunc(100.0f * fraction) - std::trunc(100.0f * last) >= 2.0f) {
                System::ReportProgress(double(recordStart), double(end), PHASE_STEP);
                last = fraction;
                nextCheck = NextProgressCheck(last, end);
            }
        }

        bool topLevel = false;
        if (!ReadStringView(type)) break;
        if (type == TOP_LEVEL) {
            topLevel = true;
            if (!ReadStringView(type)) break;
        }
        // Records of one type mostly follow each other: the last type's factory is tried
        // without a call.
        const Factory factory =
            m_lastFactory && SameType(type, m_lastType) ? m_lastFactory : FindFactory(type);
        if (!factory) {
            System::LogFunction(
                "Stream::Load: no factory for the type '%s' at byte %u; the "
                "rest of the data is ignored\n",
                std::string(type).c_str(), recordStart);
            m_input.Seek(end);
            break;
        }

        const uint32_t linksBefore = m_links.GetSize();
        Object* object = factory(*this);
        if (m_failed) break;
        if (!object) {
            System::LogFunction(
                "Stream::Load: the type '%s' at byte %u creates no object; the "
                "rest of the data is ignored\n",
                std::string(type).c_str(), recordStart);
            m_input.Seek(end);
            break;
        }
        if (m_links.GetSize() == linksBefore) {
            // A factory outside the pattern: keep the object deletable on failure.
            CreateLink(object);
        }
        // Held until every link is made: a record may link an object that a later record's
        // link lets go again, which must not delete it while the stream still lists it.
        ++object->m_references;
        if (topLevel) Insert(object);
    }

    if (m_failed) {
        AbandonLoad();
        return false;
    }

    System::ReportProgress(double(GetPosition()), double(end), PHASE_END);

    LinkAll();
    // An object that no link holds any more stays loaded, held by nobody, like one that
    // nothing links. The records are visited run by run of those that lie one after the
    // other.
    const StreamLink* run = nullptr;
    for (uint32_t i = 0, n = 0; (n = m_links.GetRun(i, run)) != 0; i += n) {
        for (uint32_t k = 0; k < n; ++k) {
            if (k + LINK_PREFETCH < n)
                __builtin_prefetch(&run[k + LINK_PREFETCH].GetObject()->m_references, 1);
            --run[k].GetObject()->m_references;
        }
    }

    ClearLoad();
    return true;
}

Stream::Factory Stream::FindFactory(std::string_view type) {
    if (type.size() <= RuntimeType::PREFIX_LENGTH) return nullptr;
    if (m_lastFactory && SameType(type, m_lastType)) return m_lastFactory;
    const Factory factory = Object::FindFactory(type.substr(RuntimeType::PREFIX_LENGTH));
    if (factory) {
        m_lastType = type;
        m_lastFactory = factory;
    }
    return factory;
}

bool Stream::LoadFile(const std::string& path) {
    m_error.Clear();
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!System::LoadFile(path, buffer, size)) {
        System::LogFunction("Stream::LoadFile cannot read '%s'\n", path.c_str());
        m_error.Set(ImportError::CANNOT_READ, ImportError::NO_OFFSET, "cannot read " + path);
        return false;
    }
    std::unique_ptr<char[]> owner(buffer);
    if (size < uint32_t(StreamVersion::LABEL_LENGTH)) {
        System::LogFunction("Stream::LoadFile: '%s' is too short for an object file\n",
                            path.c_str());
        m_error.Set(ImportError::TRUNCATED, size, "the file ends inside its label");
        return false;
    }
    const StreamVersion version = StreamVersion::FromHeader(buffer, size);
    if (version.GetMajor() < StreamVersion::MAJOR || !version.IsValid()) {
        System::LogFunction("Stream::LoadFile: '%s' is not an object file of version 4\n",
                            path.c_str());
        m_error.Set(ImportError::BAD_HEADER, 0, "the label is not one of an object file 4.x");
        return false;
    }
    m_version = version;
    // Every version's records follow its label.
    const uint32_t skip = uint32_t(StreamVersion::LABEL_LENGTH);
    const bool loaded = Load(buffer + skip, size - skip);
    if (!loaded) {
        System::LogFunction("Stream::LoadFile: '%s' could not be read\n", path.c_str());
        if (m_error.HasOffset()) m_error.offset += skip;
    }
    return loaded;
}

}  // namespace QOR
