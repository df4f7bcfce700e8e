// Triangles: welding and unsharing vertices.
//
// WeldVertices identifies a vertex by a key over the attributes its layout has (position,
// normal, every channel of every colour and texture unit) and files the keys in a table of
// one bucket per input vertex, by a hash that rounds positions to multiples of 2^-23 and
// normals to thousandths. Only keys of one bucket can merge, so the hash decides which
// vertices do: two vertices within the tolerance whose hashes differ stay apart; inside a
// bucket the most recently made equal vertex wins. The hash is a 32-bit sum that wraps; a
// quotient outside the int range counts as -2^31, the value a float-to-int conversion of
// the hardware gives for it.
//
// That saturation puts every vertex beyond 256 units from the origin into a few buckets, so
// a bucket is not searched as a chain: its keys are filed further by position, and a lookup
// visits only the keys whose positions can match (the same answer, in time that does not
// grow with the bucket). Without a tolerance, equal vertices always share a bucket, and
// keys are filed by position alone.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "object/QualifiedName.h"
#include "platform/LargeMemory.h"
#include "scene/Triangles.h"
#include "system/System.h"

namespace QOR {

namespace {

constexpr float HASH_STEP = 1.1920929e-7f;

// Truncation toward zero; -2^31 for a value outside the int range or a NaN.
int32_t TruncateToInt(float value) {
    constexpr float LOW = -2147483648.0f;
    if (!(value >= LOW && value < -LOW)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The wrapping 32-bit sum.
int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

Vector3f Load3(const float* p) { return Vector3f(p[0], p[1], p[2]); }

// Room for n values of a trivial type, unfilled (the tables of a weld are as large as the
// mesh). A large one is a mapping of its own on large pages, faulted in by the 2 MB as it is
// first written and given back whole: from the heap, a block's first and last large pages,
// shared with other blocks, would be faulted in by the 4 KB, and fresh pages of 4 KB can
// cost more than the weld itself.
template <class T> class WeldArray {
public:
    explicit WeldArray(size_t n) : m_bytes(std::max<size_t>(n, 1) * sizeof(T)) {
        static_assert(std::is_trivial_v<T>);
        if (m_bytes >= Platform::LARGE_BLOCK)
            m_values = static_cast<T*>(Platform::MapLargeBlock(m_bytes));
        if (!m_values) {
            m_heap.reset(new T[m_bytes / sizeof(T)]);
            m_values = m_heap.get();
        }
    }
    WeldArray(WeldArray&& other) noexcept
        : m_bytes(other.m_bytes),
          m_values(std::exchange(other.m_values, nullptr)),
          m_heap(std::move(other.m_heap)) {}
    WeldArray& operator=(WeldArray&&) = delete;
    ~WeldArray() {
        if (m_values && !m_heap) Platform::UnmapLargeBlock(m_values, m_bytes);
    }
    void swap(WeldArray& other) noexcept {
        std::swap(m_bytes, other.m_bytes);
        std::swap(m_values, other.m_values);
        m_heap.swap(other.m_heap);
    }
    T* get() const { return m_values; }
    T& operator[](size_t i) const { return m_values[i]; }

private:
    size_t m_bytes;
    T* m_values = nullptr;
    std::unique_ptr<T[]> m_heap;
};

// n values, each `fill`.
template <class T> WeldArray<T> NewFilledArray(size_t n, T fill) {
    WeldArray<T> values(n);
    std::fill_n(values.get(), n, fill);
    return values;
}

// A list of at most a given number of values, room for which is taken at once and filled
// only as far as the list grows: the lists of a weld have room for one value per index slot
// and mostly fill a fraction of it.
template <class T> class BoundedList {
public:
    explicit BoundedList(size_t capacity) : m_values(capacity) {}
    size_t size() const { return m_size; }
    // The caller keeps the list within its capacity.
    void push_back(T value) { m_values[m_size++] = value; }
    T& operator[](size_t i) { return m_values[i]; }
    const T& operator[](size_t i) const { return m_values[i]; }
    T* begin() { return m_values.get(); }
    T* end() { return m_values.get() + m_size; }

private:
    WeldArray<T> m_values;
    size_t m_size = 0;
};

// |value % divisor| for a divisor from 1 to 2^31 - 1 without a division: the remainder is
// the high word of the fraction value / divisor (64 bits) times the divisor.
class Remainder {
public:
    explicit Remainder(uint32_t divisor)
        : m_divisor(divisor), m_fraction(~uint64_t(0) / divisor + 1) {}
    int32_t Of(int32_t value) const {
        const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        const uint64_t low = m_fraction * magnitude;
        return int32_t((static_cast<unsigned __int128>(low) * m_divisor) >> 64);
    }

private:
    uint64_t m_divisor;
    uint64_t m_fraction;
};

void Store3(float* p, const Vector3f& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// The attributes of a layout that a vertex key compares: every present unit with all its
// channels.
struct KeyLayout {
    struct Unit {
        int offset;
        int channels;
    };
    bool normals = false;
    std::vector<Unit> colors;
    std::vector<Unit> tcoords;

    explicit KeyLayout(const Attributes& layout) : normals(layout.HasNormal()) {
        for (int unit = 0; unit < layout.GetMaxColors(); ++unit) {
            if (layout.HasColor(unit))
                colors.push_back({layout.GetColorOffset(unit), layout.GetCChannels(unit)});
        }
        for (int unit = 0; unit < layout.GetMaxTCoords(); ++unit) {
            if (layout.HasTCoord(unit))
                tcoords.push_back({layout.GetTCoordOffset(unit), layout.GetTChannels(unit)});
        }
    }
};

// Within the tolerance: every channel differs by at most e (never when e <= 0).
bool WithinTolerance(const float* a, const float* b, int channels, float e) {
    if (e <= 0.0f) return false;
    for (int i = 0; i < channels; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= e)) return false;
    }
    return true;
}

// The vertices of one buffer, compared and hashed as vertex keys.
class VertexKeys {
public:
    VertexKeys(const VertexBuffer& vertices, float tolerance)
        : m_data(vertices.GetData()),
          m_size(vertices.GetVertexSize()),
          m_position(vertices.GetAttributes().GetPOffset()),
          m_positionChannels(std::min(vertices.GetAttributes().GetPChannels(), 3)),
          m_normal(vertices.GetAttributes().GetNOffset()),
          m_normalChannels(std::min(vertices.GetAttributes().GetNChannels(), 3)),
          m_layout(vertices.GetAttributes()),
          m_tolerance(tolerance),
          m_wholeBytes(EqualMeansSameValues() && m_layout.colors.empty()) {}

    const float* Vertex(int i) const { return m_data + size_t(i) * size_t(m_size); }
    const float* Position(int i) const { return Vertex(i) + m_position; }
    int PositionChannels() const { return m_positionChannels; }
    // Whether vertices that compare equal without a tolerance carry the same values in
    // every channel: the key covers the whole vertex (no fourth position or normal
    // channel), and its only comparison by value (colours) lets nothing but the sign of
    // a zero differ, which a sum started from +0 does not see.
    bool EqualMeansSameValues() const {
        if (m_tolerance > 0.0f) return false;
        int covered = m_positionChannels + (m_layout.normals ? m_normalChannels : 0);
        for (const KeyLayout::Unit& unit : m_layout.colors) covered += unit.channels;
        for (const KeyLayout::Unit& unit : m_layout.tcoords) covered += unit.channels;
        return covered == m_size;
    }

    int32_t Hash(int i) const {
        const float* v = Vertex(i);
        int32_t hash = 0;
        if (m_layout.normals) {
            const float* n = v + m_normal;
            for (int k = m_normalChannels - 1; k >= 0; --k)
                hash = WrapAdd(hash, TruncateToInt(std::floor(1000.0f * n[k] + 0.5f)));
        }
        const float* p = v + m_position;
        for (int k = 0; k < m_positionChannels; ++k)
            hash = WrapAdd(hash, TruncateToInt(p[k] / HASH_STEP));
        return hash;
    }

    bool IsEqual(int i, int j) const {
        const float* a = Vertex(i);
        const float* b = Vertex(j);
        if (m_wholeBytes) return SameBytes(a, b, m_size);
        if (!SameBytesOrClose(a + m_position, b + m_position, m_positionChannels)) return false;
        if (m_layout.normals && !SameBytesOrClose(a + m_normal, b + m_normal, m_normalChannels))
            return false;
        for (const KeyLayout::Unit& unit : m_layout.colors) {
            const float* ca = a + unit.offset;
            const float* cb = b + unit.offset;
            if (!std::equal(ca, ca + unit.channels, cb) &&
                !WithinTolerance(ca, cb, unit.channels, m_tolerance)) {
                return false;
            }
        }
        for (const KeyLayout::Unit& unit : m_layout.tcoords) {
            if (!SameBytesOrClose(a + unit.offset, b + unit.offset, unit.channels)) return false;
        }
        return true;
    }

private:
    bool SameBytesOrClose(const float* a, const float* b, int channels) const {
        return SameBytes(a, b, channels) || WithinTolerance(a, b, channels, m_tolerance);
    }
    // The bytes of a few channels, compared here rather than in a call of memcmp.
    static bool SameBytes(const float* a, const float* b, int channels) {
        for (int i = 0; i < channels; ++i) {
            if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
        }
        return true;
    }

    const float* m_data;
    int m_size;
    int m_position;
    int m_positionChannels;
    int m_normal;
    int m_normalChannels;
    KeyLayout m_layout;
    float m_tolerance;
    // Whether the compared channels are the whole vertex, each by its bytes: then equal
    // keys are equal vertices byte for byte.
    bool m_wholeBytes;
};

// The keys of a weld by bucket, each bucket's keys filed by position: with a tolerance, in
// cells of its size, where the 27 cells around a position hold every key whose position
// lies within the tolerance of it; without one, or for a position that is not finite (which
// only its own bytes match), by the position's exact bytes.
//
// A slot of the table holds the 32-bit hash of a cell (bucket and coordinates) and the
// cell's newest key, nothing more: the hash places the slot when the table grows, without a
// look at the vertices, and every key of a cell has that cell as its home, so the cell is
// read back from the newest key only when the hashes agree. Slots of 8 bytes keep the table
// of a mesh of millions of vertices small.
class WeldTable {
public:
    // The home cell of a vertex and its hash, found ahead of its lookup.
    struct Home {
        int32_t bucket;
        bool exact;
        int64_t at[3];
        uint32_t hash;
    };

    // At most `most` keys are made (the index slots a weld visits).
    WeldTable(const VertexKeys& keys, int buckets, float tolerance, size_t most)
        : m_keys(keys),
          m_buckets(uint32_t(std::max(buckets, 1))),
          m_tolerance(tolerance),
          m_bucketed(tolerance > 0.0f),
          // Room taken, not touched: only the keys that are made fault their pages in.
          m_representatives(most),
          m_representativeBuckets(m_bucketed ? most : 0),
          m_next(most) {
        // Sized at first for about one cell for each six index slots, the vertices of a
        // closed mesh (about half as many as its triangles), and for no more cells than old
        // vertices: growing the table from small would fault in twice its final memory.
        const size_t cells = std::min(most / 6, size_t(std::max(buckets, 1)));
        Rehash(std::bit_ceil(std::max<size_t>(2 * cells, 1024)));
    }

    Home HomeOf(int32_t m) const {
        return HomeOf(m, m_bucketed ? m_buckets.Of(m_keys.Hash(m)) : 0);
    }

    // Brings the slot of a home into the cache before its lookup.
    void Prefetch(const Home& home) const {
        __builtin_prefetch(&m_slots[home.hash & (m_size - 1)]);
    }

    // The new vertex of old vertex m at its home: the most recently made equal key of its
    // bucket, else a new one that m represents.
    int32_t Find(int32_t m, const Home& home) {
        int32_t found = -1;
        if (home.exact) {
            found = FindIn(home, m);
        } else {
            for (int n = 0; n < 27; ++n) {
                Home near = home;
                for (int k = 0; k < 3; ++k) near.at[k] += (n / kPowers[k]) % 3 - 1;
                near.hash = HashOf(near);
                found = std::max(found, FindIn(near, m));
            }
        }
        if (found >= 0) return found;
        found = int32_t(m_representatives.size());
        m_representatives.push_back(m);
        if (m_bucketed) m_representativeBuckets.push_back(home.bucket);
        Slot* slot = &SlotOf(home);
        if (slot->head < 0 && 2 * ++m_used > m_size) {
            // The new cell goes in after the table has grown.
            Rehash(2 * m_size);
            slot = &SlotOf(home);
        }
        m_next.push_back(slot->head);
        slot->hash = home.hash;
        slot->head = found;
        return found;
    }
    int Size() const { return int(m_representatives.size()); }
    // The old vertex that made key k.
    int32_t Representative(int32_t k) const { return m_representatives[size_t(k)]; }
    // The chains of keys, one value for each key, for other use once every key is found.
    BoundedList<int32_t> TakeChains() { return std::move(m_next); }

private:
    // A cell's hash and its newest key (-1: the slot is free); older keys follow through
    // m_next.
    struct Slot {
        uint32_t hash;
        int32_t head;
    };
    static constexpr Slot FREE = {0, -1};
    static constexpr int kPowers[3] = {1, 3, 9};

    static uint32_t HashOf(const Home& c) {
        uint64_t h = uint64_t(uint32_t(c.bucket)) * 0x9E3779B97F4A7C15ull + uint64_t(c.exact);
        for (const int64_t a : c.at) h = (h ^ uint64_t(a)) * 0xBF58476D1CE4E5B9ull;
        return uint32_t((h ^ (h >> 31)) >> 16);
    }
    static int64_t Bits(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    int64_t CellIndex(float value) const {
        const double q = std::floor(double(value) / double(m_tolerance));
        constexpr double LIMIT = 4.0e18;
        return int64_t(std::clamp(q, -LIMIT, LIMIT));
    }
    // Whether a position is filed by its bytes (no tolerance, or not finite).
    bool IsExact(const float* p) const {
        if (!(m_tolerance > 0.0f)) return true;
        for (int k = 0; k < m_keys.PositionChannels(); ++k) {
            if (!std::isfinite(p[k])) return true;
        }
        return false;
    }
    int64_t Coordinate(const float* p, int k, bool exact) const {
        return exact ? Bits(p[k]) : CellIndex(p[k]);
    }
    // The cell of old vertex m in the bucket.
    Home HomeOf(int32_t m, int32_t bucket) const {
        const float* p = m_keys.Position(m);
        Home home{bucket, IsExact(p), {0, 0, 0}, 0};
        for (int k = 0; k < m_keys.PositionChannels(); ++k)
            home.at[k] = Coordinate(p, k, home.exact);
        home.hash = HashOf(home);
        return home;
    }
    // Whether the occupied slot is the cell's.
    bool Holds(const Slot& slot, const Home& cell) const {
        if (slot.hash != cell.hash) return false;
        const int32_t m = m_representatives[size_t(slot.head)];
        const float* p = m_keys.Position(m);
        if (IsExact(p) != cell.exact) return false;
        const int channels = m_keys.PositionChannels();
        for (int k = 0; k < 3; ++k) {
            if ((k < channels ? Coordinate(p, k, cell.exact) : 0) != cell.at[k]) return false;
        }
        return !m_bucketed || m_representativeBuckets[size_t(slot.head)] == cell.bucket;
    }
    // The slot of the cell, or the free slot where it would go (linear probing in a table
    // of a power-of-two size, at most half full).
    Slot& SlotOf(const Home& cell) {
        const size_t mask = m_size - 1;
        for (size_t i = cell.hash & mask;; i = (i + 1) & mask) {
            if (m_slots[i].head < 0 || Holds(m_slots[i], cell)) return m_slots[i];
        }
    }
    void Rehash(size_t size) {
        WeldArray<Slot> old = NewFilledArray(size, FREE);
        old.swap(m_slots);
        const size_t oldSize = std::exchange(m_size, size);
        const size_t mask = m_size - 1;
        for (size_t s = 0; s < oldSize; ++s) {
            const Slot& slot = old[s];
            if (slot.head < 0) continue;
            // Distinct cells: the first free slot from the cell's home.
            size_t i = slot.hash & mask;
            while (m_slots[i].head >= 0) i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }
    // The most recent key of the cell equal to m's, or -1.
    int32_t FindIn(const Home& cell, int32_t m) {
        for (int32_t k = SlotOf(cell).head; k >= 0; k = m_next[size_t(k)]) {
            if (m_keys.IsEqual(m, m_representatives[size_t(k)])) return k;
        }
        return -1;
    }

    const VertexKeys& m_keys;
    Remainder m_buckets;
    float m_tolerance;
    // Whether cells are told apart by hash bucket. Without a tolerance, equal keys have
    // equal bytes wherever the hash looks and so share a bucket: the cells of one position
    // in every bucket, taken as one, give each lookup the same newest equal key, and the
    // hash need not be computed.
    bool m_bucketed;
    BoundedList<int32_t> m_representatives;
    // The bucket of each key's vertex, kept so that a lookup does not hash it again.
    BoundedList<int32_t> m_representativeBuckets;
    BoundedList<int32_t> m_next;
    WeldArray<Slot> m_slots{0};
    size_t m_size = 0;
    size_t m_used = 0;
};

// The index slots a pass visits in order: three per triangle of a list (a trailing one or
// two stay out), every slot of a fan or strip.
int VisitedSlots(const IndexBuffer& indices, int triangles, bool list) {
    return list ? std::min(3 * triangles, indices.GetIndexQuantity()) : indices.GetIndexQuantity();
}

void ReleaseRendererCopies(VertexBuffer* vertices, IndexBuffer* indices) {
    if (indices) indices->Release();
    if (vertices) vertices->Release();
}

}  // namespace

// ---- Unsharing ---------------------------------------------------------------------------

void Triangles::UnshareVertices() {
    VertexBuffer* vertices = GetVertices();
    IndexBuffer* indices = GetIndices();
    if (!vertices || !indices) return;
    if (!IsTriangleList()) {
        System::LogFunction(
            "%s: the triangles of a fan or strip share their index slots and cannot have "
            "vertices of their own; nothing is unshared\n",
            GetQualifiedName(QN_LOG).c_str());
        return;
    }
    ReleaseRendererCopies(vertices, indices);
    const int triangles = GetTriangleQuantity();
    ObjectPointer<IndexBuffer> newIndices = new IndexBuffer(indices->GetIndexQuantity());
    ObjectPointer<VertexBuffer> newVertices =
        new VertexBuffer(vertices->GetAttributes(), 3 * triangles);
    int32_t* slots = newIndices->GetIndices();
    for (int t = 0; t < triangles; ++t) {
        int corner[3];
        // An absent triangle keeps three zero vertices.
        const bool present = GetVertexTriangle(t, corner[0], corner[1], corner[2]);
        for (int c = 0; c < 3; ++c) {
            const int k = 3 * t + c;
            if (present) VertexBuffer::CopyVertex(vertices, corner[c], newVertices, k);
            slots[k] = k;
        }
    }
    SetIndices(newIndices);
    SetVertices(newVertices);
}

// ---- Welding by every attribute ----------------------------------------------------------

namespace {

// Gives every visited index slot the new vertex of its old one; note(m, k) hears of each
// old vertex m found as new vertex k, at every slot that uses it.
template <class Note>
void WeldSlots(WeldTable& table, const int32_t* oldSlots, int visited, int oldCount, int32_t* slots,
               Note&& note) {
    // The homes of the next slots' vertices are found a few slots ahead, so that their
    // table slots are in the cache when they are looked up.
    constexpr int LOOKAHEAD = 16;
    WeldTable::Home homes[LOOKAHEAD];
    const auto lookAhead = [&](int s) {
        const int32_t m = s < visited ? oldSlots[s] : -1;
        if (m < 0 || m >= oldCount) return;
        homes[s % LOOKAHEAD] = table.HomeOf(m);
        table.Prefetch(homes[s % LOOKAHEAD]);
    };
    for (int s = 0; s < LOOKAHEAD; ++s) lookAhead(s);
    for (int s = 0; s < visited; ++s) {
        const int32_t m = oldSlots[s];
        if (m < 0 || m >= oldCount) {
            lookAhead(s + LOOKAHEAD);
            // Still outside the new buffer, which is no larger than the old one.
            slots[s] = m;
            continue;
        }
        const int32_t found = table.Find(m, homes[s % LOOKAHEAD]);
        lookAhead(s + LOOKAHEAD);
        note(m, found);
        slots[s] = found;
    }
}

// The mean of a new vertex from v, the sum of its `members` distinct old vertices started
// from +0 in the order of the old vertices: every channel divided by their number, a normal
// of three channels normalised instead.
void FinishMean(float* v, int size, int32_t members, const Attributes& layout) {
    const bool normal3 = layout.GetNChannels() == 3;
    Vector3f normal;
    if (normal3) normal = Load3(v + layout.GetNOffset());
    const float inverse = 1.0f / float(members);
    for (int c = 0; c < size; ++c) v[c] *= inverse;
    if (normal3) {
        normal.Normalize();
        Store3(v + layout.GetNOffset(), normal);
    }
}

}  // namespace

void Triangles::WeldVertices(float tolerance) {
    VertexBuffer* vertices = GetVertices();
    IndexBuffer* indices = GetIndices();
    if (!vertices || !indices || !vertices->GetAttributes().HasPosition()) return;
    ReleaseRendererCopies(vertices, indices);

    const int oldCount = vertices->GetVertexQuantity();
    const VertexKeys keys(*vertices, tolerance);
    const int visited = VisitedSlots(*indices, GetTriangleQuantity(), IsTriangleList());
    WeldTable table(keys, oldCount, tolerance, size_t(std::max(visited, 0)));
    const int32_t* oldSlots = indices->GetIndices();
    // Written in one pass: the visited slots by the weld, the trailing one or two of a list
    // with 0.
    const int slotCount = indices->GetIndexQuantity();
    ObjectPointer<IndexBuffer> newIndices = new IndexBuffer(slotCount, IndexBuffer::Unfilled{});
    int32_t* slots = newIndices->GetIndices();
    std::fill(slots + std::clamp(visited, 0, slotCount), slots + slotCount, 0);
    const Attributes& layout = vertices->GetAttributes();
    const int size = vertices->GetVertexSize();

    // Every merged attribute is the mean of the distinct old vertices (the normal their
    // normalised sum), each summed into the first new vertex it is given in the order of
    // the old vertices; a vertex of one member keeps its values exactly.
    if (keys.EqualMeansSameValues()) {
        // Every member of a new vertex then carries its first member's values, so the sum
        // needs only their number: a bit for each old vertex marks those counted.
        // The bits lie in the members' block, which takes large pages, instead of a small
        // block of their own that the heap may serve in fresh pages of 4 KB.
        const size_t words = (size_t(oldCount) + 31) / 32;
        const WeldArray<uint32_t> block(words + size_t(std::min(oldCount, std::max(visited, 0))));
        uint32_t* counted = block.get();
        std::fill_n(counted, words, 0u);
        uint32_t* members = counted + words;
        uint32_t newMembers = 0;
        WeldSlots(table, oldSlots, visited, oldCount, slots, [&](int32_t m, int32_t found) {
            uint32_t& word = counted[size_t(m) / 32];
            const uint32_t bit = uint32_t(1) << (m % 32);
            if (word & bit) return;
            word |= bit;
            if (uint32_t(found) == newMembers)
                members[newMembers++] = 1;
            else
                ++members[size_t(found)];
        });
        const int newCount = table.Size();
        // Every value of every new vertex is written below.
        ObjectPointer<VertexBuffer> newVertices =
            new VertexBuffer(layout, newCount, VertexBuffer::Unfilled{});
        float* out = newVertices->GetData();
        for (int k = 0; k < newCount; ++k) {
            const float* in = keys.Vertex(table.Representative(k));
            float* v = out + size_t(k) * size_t(size);
            const int32_t n = int32_t(members[size_t(k)]);
            if (n == 1) {
                std::memcpy(v, in, sizeof(float) * size_t(size));
                continue;
            }
            for (int c = 0; c < size; ++c) {
                float sum = 0.0f;
                for (int32_t i = 0; i < n; ++i) sum += in[c];
                v[c] = sum;
            }
            FinishMean(v, size, n, layout);
        }
        SetIndices(newIndices);
        SetVertices(newVertices);
        return;
    }

    // Old vertex -> the new vertex it was first given (-1: none).
    const WeldArray<int32_t> remap = NewFilledArray<int32_t>(size_t(oldCount), -1);
    WeldSlots(table, oldSlots, visited, oldCount, slots, [&](int32_t m, int32_t found) {
        if (remap[size_t(m)] < 0) remap[size_t(m)] = found;
    });
    const int newCount = table.Size();
    ObjectPointer<VertexBuffer> newVertices = new VertexBuffer(layout, newCount);
    // The members of each new vertex: 0 none, -1 - m the one old vertex m, else their
    // number. The table's chains, no longer needed, hold them: one value for each new
    // vertex, in memory already at hand.
    BoundedList<int32_t> members = table.TakeChains();
    std::fill(members.begin(), members.end(), 0);
    float* out = newVertices->GetData();
    for (int m = 0; m < oldCount; ++m) {
        const int32_t k = remap[size_t(m)];
        if (k < 0) continue;
        int32_t& count = members[size_t(k)];
        count = count == 0 ? -1 - m : count < 0 ? 2 : count + 1;
        const float* in = keys.Vertex(m);
        float* sum = out + size_t(k) * size_t(size);
        for (int c = 0; c < size; ++c) sum[c] += in[c];
    }
    for (int k = 0; k < newCount; ++k) {
        float* v = out + size_t(k) * size_t(size);
        if (members[size_t(k)] < 0)
            std::memcpy(v, keys.Vertex(-1 - members[size_t(k)]), sizeof(float) * size_t(size));
        else
            FinishMean(v, size, members[size_t(k)], layout);
    }
    SetIndices(newIndices);
    SetVertices(newVertices);
}

// ---- Welding by position -------------------------------------------------------------------

namespace {

// The stored positions of WeldPositions in the order of their bytes, each with its new
// vertex, and a grid of cells of the tolerance's size through which the stored positions
// near a point are found: the first close one in byte order is the one a walk in that order
// meets first.
class PositionTable {
public:
    explicit PositionTable(float tolerance) : m_tolerance(tolerance) {}

    // The new vertex of a position (a new one when none is close or equal).
    int32_t Find(const Vector3f& p) {
        if (m_tolerance > 0.0f) {
            if (const int32_t close = FindClose(p); close >= 0) return close;
        }
        const auto [at, inserted] = m_stored.emplace(p, int32_t(m_stored.size()));
        if (inserted && m_tolerance > 0.0f && IsFinite(p)) m_grid[CellOf(p)].push_back(p);
        return at->second;
    }
    int Size() const { return int(m_stored.size()); }

private:
    struct Cell {
        int64_t x, y, z;
        bool operator==(const Cell& other) const {
            return x == other.x && y == other.y && z == other.z;
        }
    };
    struct CellHash {
        size_t operator()(const Cell& c) const {
            uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
            h ^= uint64_t(c.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
            h ^= uint64_t(c.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
            return size_t(h);
        }
    };

    static bool IsFinite(const Vector3f& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    int64_t CellIndex(float value) const {
        const double q = std::floor(double(value) / double(m_tolerance));
        constexpr double LIMIT = 4.0e18;
        return int64_t(std::clamp(q, -LIMIT, LIMIT));
    }
    Cell CellOf(const Vector3f& p) const {
        return {CellIndex(p.x), CellIndex(p.y), CellIndex(p.z)};
    }

    int32_t FindClose(const Vector3f& p) const {
        if (!IsFinite(p)) return -1;
        const Cell centre = CellOf(p);
        const Vector3f* best = nullptr;
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto cell = m_grid.find({centre.x + dx, centre.y + dy, centre.z + dz});
                    if (cell == m_grid.end()) continue;
                    for (const Vector3f& q : cell->second) {
                        if ((p - q).Length() < m_tolerance && (!best || q < *best)) best = &q;
                    }
                }
            }
        }
        return best ? m_stored.at(*best) : -1;
    }

    float m_tolerance;
    std::map<Vector3f, int32_t> m_stored;
    std::unordered_map<Cell, std::vector<Vector3f>, CellHash> m_grid;
};

}  // namespace

void Triangles::WeldPositions(float tolerance) {
    VertexBuffer* vertices = GetVertices();
    IndexBuffer* indices = GetIndices();
    if (!vertices || !indices) return;
    if (vertices->GetAttributes().GetPChannels() < 3) {
        System::LogFunction("%s: positions of fewer than three channels are not welded\n",
                            GetQualifiedName(QN_LOG).c_str());
        return;
    }

    const int oldCount = vertices->GetVertexQuantity();
    PositionTable table(tolerance);
    std::vector<int32_t> remap(static_cast<size_t>(oldCount));
    for (int i = 0; i < oldCount; ++i) remap[size_t(i)] = table.Find(vertices->GetPosition(i));

    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    ObjectPointer<VertexBuffer> newVertices = new VertexBuffer(layout, table.Size());
    const int triangles = GetTriangleQuantity();
    for (int t = 0; t < triangles; ++t) {
        int corner[3];
        if (!GetVertexTriangle(t, corner[0], corner[1], corner[2])) continue;
        Vector3f p[3];
        for (int c = 0; c < 3; ++c) p[c] = vertices->GetPosition(corner[c]);
        Vector3f face = (p[1] - p[0]).Cross(p[2] - p[0]);
        face.Normalize();
        for (int c = 0; c < 3; ++c) {
            const int32_t k = remap[size_t(corner[c])];
            Store3(newVertices->Position3(k), p[c]);
            Store3(newVertices->Normal3(k), Load3(newVertices->Normal3(k)) + face);
        }
    }
    for (int k = 0; k < newVertices->GetVertexQuantity(); ++k) {
        Vector3f n = Load3(newVertices->Normal3(k));
        n.Normalize();
        Store3(newVertices->Normal3(k), n);
    }
    // A new index buffer: the old one may be shared with a clone that keeps the old
    // vertices, and a renderer's copy of it would not learn of a change in place.
    ObjectPointer<IndexBuffer> newIndices = new IndexBuffer(indices->GetIndexQuantity());
    const int32_t* oldSlots = indices->GetIndices();
    int32_t* slots = newIndices->GetIndices();
    for (int s = 0; s < indices->GetIndexQuantity(); ++s) {
        const int32_t m = oldSlots[s];
        slots[s] = m >= 0 && m < oldCount ? remap[size_t(m)] : m;
    }
    SetIndices(newIndices);
    SetVertices(newVertices);
    ResetTCoordChannels();
}

}  // namespace QOR
