// Stream: writer and reader of the native object file, which holds a graph of engine objects
// as one record per object. Saving walks the graph from the top-level objects, gives every
// reachable object one record and writes references between objects as link IDs; loading
// creates each object through the factory registry from the type name at the head of its
// record, lets it read its fields and the link IDs of its references, then runs a link pass
// in which every object replaces its link IDs by the loaded objects.
//
// File layout (all values little-endian, no padding):
//   offset 0   21 bytes  "QOR Object File 4.31" and a zero byte (the label)
//   offset 21  1 byte    compress flag, 0 or 1 (present from version 4.31 on)
//   offset 22  ...       the records in save order, up to the end of the file
// A record of a top-level object begins with the string "Top Level"; every record then holds
// what its object's Save writes, starting with the Object record: type name (string), the
// object's link ID (4 bytes), name (string), controller count n (4 bytes), n controller link
// IDs. A string is a 4-byte signed length and that many bytes, no terminator; a length of 0
// or less stands for the empty string and no bytes follow. A link ID is a non-zero number
// unique among the records of one save (its position in the save order plus 1), 0 for no
// object. Older files (4.00 to 4.30) have no compress byte; their records follow the label.
//
// Reading is bounds-checked throughout: every read primitive fails, instead of reading past
// the buffer, when the data runs short, and a class must check a count against
// GetRemaining before it allocates from it. A record that runs short, a count or string
// length larger than what is left, a link ID of 0 or one used twice fails the whole load
// (the objects it created are deleted) with a log line; a record whose type has no factory,
// or whose factory creates nothing, ends the reading with a log line and keeps what was read
// before it. Writing is checked against the sum of the records' GetDiskUsed, so a class
// whose GetDiskUsed answers other than what its Save writes fails the save (the buffer grows
// for what does not fit; it is never overrun).
//
// The per-class pattern, for a streamable class X with base B:
//   Load(stream, link):  B::Load, then X's fields in record order; for each reference read
//                        a link ID and link->AddLinkID it. A field that a later version
//                        introduced is read only when GetVersion().IsAtLeast(that version).
//   Link(stream, link):  B::Link, then for each reference in the same order
//                        GetFromMap(ReadLinkID(link)), checked with DynamicCast.
//   Register(stream):    when B::Register answers true, Register each non-null reference
//                        and answer true; otherwise answer false.
//   Save(stream):        B::Save, then the fields in Load's order; references through
//                        WriteLinkID.
//   GetDiskUsed(version): B's plus exactly what X's Save writes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "math/ColorRGB.h"
#include "math/ColorRGBA.h"
#include "math/Matrix2.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Plane3.h"
#include "math/Quaternion.h"
#include "math/Transformation.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "object/ChunkedArray.h"
#include "object/HashIndex.h"
#include "object/Object.h"
#include "object/StreamLink.h"
#include "object/StreamVersion.h"
#include "platform/ByteCursor.h"
#include "platform/LargeMemory.h"
#include "system/ImportError.h"

namespace QOR {

class Object;

class Stream {
public:
    // The top-level marker string.
    static constexpr const char* TOP_LEVEL = "Top Level";
    // Bytes of an encoded Transformation: the matrix, translation and scale, then the
    // identity, RS-matrix and uniform-scale flags.
    static constexpr int TRANSFORMATION_SIZE = sizeof(Matrix3f) + 2 * sizeof(Vector3f) + 3;
    // Bytes of a link ID.
    static constexpr uint64_t LINK_ID_SIZE = sizeof(uint32_t);

    // With noReferences false the stream holds a reference to each top-level object.
    explicit Stream(bool noReferences = false);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const StreamVersion& GetVersion() const { return m_version; }
    void SetVersion(const StreamVersion& version) { m_version = version; }

    // ---- Top-level objects and the save order --------------------------------------------

    // Appends a top-level object; false for null or an object already in the list.
    bool Insert(Object* object);
    int GetObjectCount() const { return m_topLevel.GetQuantity(); }
    Object* GetObjectAt(int i) const;
    // While saving, every registered object in registration order; after a load, every
    // loaded object in link-pass order.
    int GetOrderedQuantity() const { return int(m_ordered.GetSize()); }
    Object* GetOrderedObject(int i) const;

    // ---- Whole buffers and files -------------------------------------------------------

    // The records of a save (without the label), held until the holder goes or is reset. A
    // large one lies in a block of the large-block keeper (Platform::TakeLargeBlock) and goes
    // back to it, so that the next save of about its size writes into pages that are in place
    // instead of into a fresh mapping that the system clears and faults in page by page.
    class Records {
    public:
        Records() = default;
        ~Records() { Reset(); }
        Records(Records&& other) noexcept { *this = std::move(other); }
        Records& operator=(Records&& other) noexcept;
        Records(const Records&) = delete;
        Records& operator=(const Records&) = delete;

        const char* GetData() const { return m_data; }
        uint32_t GetSize() const { return m_size; }
        std::string_view View() const { return std::string_view(m_data, m_size); }
        // Gives the block back; the records are empty after.
        void Reset();

    private:
        friend class Stream;
        char* m_data = nullptr;
        uint32_t m_size = 0;
        size_t m_kept = 0;  // the keeper's block length; 0 for a new[] block
    };

    // Writes every record (without the label) into a new[] buffer that the caller owns.
    // False, with a null buffer and size 0, when the bytes written differ from the computed
    // size or the size does not fit 32 bits.
    bool Save(char*& buffer, uint32_t& size);
    // The same bytes into `records` (emptied first; left empty when the save fails).
    bool Save(Records& records);
    // The label followed by Save's buffer; a failed Save leaves the label only.
    bool SaveFile(const std::string& path);
    // Reads records (without the label) from the caller's buffer.
    bool Load(const char* buffer, uint32_t size);
    // A local path, an archive member or a web address, inflated when packed (".qorsz").
    bool LoadFile(const std::string& path);

    // ---- For the classes' stream operations --------------------------------------------

    // Saving: enters an object into the set of registered objects and gives it its link ID;
    // false when it was there already.
    bool InsertInMap(const Object* object) {
        if (!object || m_saveGeneration == 0) return InsertInSaved(object);
        Object::SaveMark& mark = object->m_saveMark;
        if (mark.Generation == m_saveGeneration) return false;
        mark.Generation = m_saveGeneration;
        mark.LinkID = ++m_savedQuantity;
        return true;
    }
    // Saving: whether this save has marked the object as registered (false, too, for a save
    // that does not mark its objects).
    bool IsMarked(const Object* object) const {
        return m_saveGeneration != 0 && object->m_saveMark.Generation == m_saveGeneration;
    }
    // Saving: the link ID of an object registered by the current save; 0 for null or an
    // object not registered.
    uint32_t GetLinkID(const Object* object) const {
        // An object's link ID is its position in the save order plus 1. A class that writes
        // the link IDs of a list of objects registered one after the other (the children
        // of a node, the items of a list) mostly asks for the one registered right after
        // the last it asked for: found in the save order, the object is not read at all.
        if (m_expected != m_expectedEnd) {
            if (*m_expected == object) {
                ++m_expected;
                return m_nextLinkID++;
            }
            // An object registered earlier (a shared array named by each of its users) has
            // its link ID in its mark; the lookup goes on after it.
            if (object && IsMarked(object)) {
                const uint32_t linkID = object->m_saveMark.LinkID;
                m_nextLinkID = linkID + 1;
                m_expected = m_expectedEnd = nullptr;
                return linkID;
            }
        }
        return FindLinkID(object);
    }
    void InsertInOrdered(const Object* object) {
        if (!object) return;
        // As in ObjectList::Add: the list is shared with loading.
        m_ordered.Append() = const_cast<Object*>(object);
        // Sized while the registration has the object at hand: a separate pass over a large
        // graph would fetch every object from memory once more. The size is the one the save
        // starts with; an object's registration may go on after it is entered (a spatial that
        // embeds images lists them as it registers its parts), and its record then outgrows
        // it.
        m_orderedDiskUsed += object->GetDiskUsed(m_version);
    }

    // Loading: the record of a new object (the factories call it); owned by the stream.
    StreamLink* CreateLink(Object* object) {
        StreamLink& link = m_links.Append();
        link = StreamLink(object, &m_linkIDs);
        m_lastLink = &link;
        return &link;
    }
    // Loading: enters a record under its link ID; false (and the load fails) for 0 or an ID
    // present already.
    bool InsertInMap(uint32_t linkID, StreamLink* link) {
        // Most records carry the next ID and are the record made last (see m_recordLinkIDs).
        const uint32_t position = m_mapSize;
        if (m_recordLinkIDs && linkID == position + 1 && IsRecord(link, position)) {
            ++m_mapSize;
            return true;
        }
        return InsertInTable(linkID, link);
    }
    // Loading: the object loaded under a link ID; null for 0 or an unknown ID.
    Object* GetFromMap(uint32_t linkID) const {
        if (m_recordLinkIDs) {
            // ID i names record i - 1; 0 wraps around past every record.
            return linkID - 1 < m_mapSize ? m_links[linkID - 1].GetObject() : nullptr;
        }
        const StreamLink* link = linkID != 0 ? FindLink(linkID) : nullptr;
        return link ? link->GetObject() : nullptr;
    }
    // Loading: the next link ID that the object's Load added (0 once exhausted).
    uint32_t ReadLinkID(StreamLink* link) const { return link ? link->NextLinkID() : 0; }

    // ---- Bounds of a load --------------------------------------------------------------

    uint32_t GetPosition() const { return m_input.GetPosition(); }
    uint32_t GetRemaining() const { return m_input.GetRemaining(); }
    // Whether count elements of elementSize bytes fit in what is left (false for count < 0).
    bool CanRead(int64_t count, uint64_t elementSize) const {
        return count >= 0 && uint64_t(count) * elementSize <= GetRemaining();
    }
    // Marks the load as failed with a reason for the log (the first reason is kept, with
    // the position of the read as the error's offset).
    void Fail(const char* reason, ImportError::Code code = ImportError::BAD_DATA);
    bool HasFailed() const { return m_failed; }
    // Why the last Load or LoadFile failed and where: offsets count from the start of the
    // buffer that Load read, or of the file that LoadFile read (its label included).
    const ImportError& GetError() const { return m_error; }

    // ---- Read primitives: false, reading nothing, when the data runs short --------------

    bool ReadBool(bool& value);
    bool ReadBools(int n, bool* values);
    bool ReadBytes(int n, void* values);
    template <class T> bool ReadShorts(int n, T* values) { return ReadRaw<T, 2>(n, values); }
    // One or n 4-byte values (integers, unsigned, enums stored as 32 bits, floats).
    template <class T> bool ReadInt(T& value) { return ReadRaw<T, 4>(1, &value); }
    template <class T> bool ReadInts(int n, T* values) { return ReadRaw<T, 4>(n, values); }
    bool ReadDouble(double& value) { return ReadRaw<double, 8>(1, &value); }
    bool ReadDoubles(int n, double* values) { return ReadRaw<double, 8>(n, values); }
    // A link ID, added to the record.
    bool ReadLink(StreamLink* link) {
        uint32_t id = 0;
        if (!ReadInt(id)) return false;
        if (link) link->AddLinkID(id);
        return true;
    }
    // count link IDs, added to the record.
    bool ReadLinks(int32_t count, StreamLink* link);
    // The count of the elements that follow, each at least elementSize bytes; false, failing
    // the load with `failure` as the reason, for a count that is negative, above limit or
    // more than the data holds (so the caller may allocate for it after a true).
    bool ReadCount(int32_t& count, uint64_t elementSize, const char* failure,
                   int32_t limit = INT32_MAX);

    bool ReadVector2(Vector2f& v) { return ReadRaw<Vector2f, 4>(1, &v); }
    bool ReadVector3(Vector3f& v) { return ReadRaw<Vector3f, 4>(1, &v); }
    bool ReadVector3(ColorRGB& v) { return ReadRaw<ColorRGB, 4>(1, &v); }
    bool ReadColorRGBA(ColorRGBA& v) { return ReadRaw<ColorRGBA, 4>(1, &v); }
    bool ReadColorRGBA(Quaternionf& v) { return ReadRaw<Quaternionf, 4>(1, &v); }
    bool ReadColorRGBA(Vector4f& v) { return ReadRaw<Vector4f, 4>(1, &v); }
    bool ReadMatrix4(Matrix4f& m) { return ReadRaw<Matrix4f, 4>(1, &m); }
    bool ReadVector2s(int n, Vector2f* v) { return ReadRaw<Vector2f, 4>(n, v); }
    bool ReadVector3s(int n, Vector3f* v) { return ReadRaw<Vector3f, 4>(n, v); }
    bool ReadVector3s(int n, ColorRGB* v) { return ReadRaw<ColorRGB, 4>(n, v); }
    bool ReadVector4s(int n, Vector4f* v) { return ReadRaw<Vector4f, 4>(n, v); }
    bool ReadVector4s(int n, Quaternionf* v) { return ReadRaw<Quaternionf, 4>(n, v); }
    bool ReadVector4s(int n, ColorRGBA* v) { return ReadRaw<ColorRGBA, 4>(n, v); }
    bool ReadVector4s(int n, Matrix2f* v) { return ReadRaw<Matrix2f, 4>(n, v); }
    bool ReadMatrix3s(int n, Matrix3f* m) { return ReadRaw<Matrix3f, 4>(n, m); }
    bool ReadMatrix4s(int n, Matrix4f* m) { return ReadRaw<Matrix4f, 4>(n, m); }
    bool ReadVector2ds(int n, Vector2d* v) { return ReadRaw<Vector2d, 8>(n, v); }
    bool ReadVector3ds(int n, Vector3d* v) { return ReadRaw<Vector3d, 8>(n, v); }
    bool ReadVector4ds(int n, Vector4d* v) { return ReadRaw<Vector4d, 8>(n, v); }
    bool ReadVector4ds(int n, Quaterniond* v) { return ReadRaw<Quaterniond, 8>(n, v); }
    bool ReadVector4ds(int n, Matrix2d* v) { return ReadRaw<Matrix2d, 8>(n, v); }
    bool ReadMatrix3ds(int n, Matrix3d* m) { return ReadRaw<Matrix3d, 8>(n, m); }
    bool ReadMatrix4ds(int n, Matrix4d* m) { return ReadRaw<Matrix4d, 8>(n, m); }
    bool ReadPlane3(Plane3f& p) { return ReadRaw<Plane3f, 4>(1, &p); }
    bool ReadPlane3s(int n, Plane3f* p) { return ReadRaw<Plane3f, 4>(n, p); }
    bool ReadPlane3ds(int n, Plane3d* p) { return ReadRaw<Plane3d, 8>(n, p); }
    // The flags are restored through the class's setters: identity, or the matrix in its
    // form, the translation and the scale.
    bool ReadTransformation(Transformation& t);
    // A length of 0 or less leaves the string empty.
    bool ReadString(std::string& text);

    // ---- Write primitives ----------------------------------------------------------------

    void WriteBool(bool value);
    void WriteBools(int n, const bool* values);
    void WriteBytes(int n, const void* values);
    template <class T> void WriteShorts(int n, const T* values) { WriteRaw<T, 2>(n, values); }
    template <class T> void WriteInt(const T& value) { WriteRaw<T, 4>(1, &value); }
    template <class T> void WriteValue(T value) { WriteRaw<T, 4>(1, &value); }
    template <class T> void WriteInts(int n, const T* values) { WriteRaw<T, 4>(n, values); }
    void WriteDouble(double value) { WriteRaw<double, 8>(1, &value); }
    void WriteDoubles(int n, const double* values) { WriteRaw<double, 8>(n, values); }
    // The link ID of a registered object, 0 for null.
    void WriteLinkID(const Object* object) { WriteValue(GetLinkID(object)); }

    void WriteVector2(const Vector2f& v) { WriteRaw<Vector2f, 4>(1, &v); }
    void WriteVector3(const Vector3f& v) { WriteRaw<Vector3f, 4>(1, &v); }
    void WriteVector3(const ColorRGB& v) { WriteRaw<ColorRGB, 4>(1, &v); }
    void WriteColorRGBA(const ColorRGBA& v) { WriteRaw<ColorRGBA, 4>(1, &v); }
    void WriteColorRGBA(const Quaternionf& v) { WriteRaw<Quaternionf, 4>(1, &v); }
    void WriteColorRGBA(const Vector4f& v) { WriteRaw<Vector4f, 4>(1, &v); }
    void WriteMatrix4(const Matrix4f& m) { WriteRaw<Matrix4f, 4>(1, &m); }
    void WriteVector2s(int n, const Vector2f* v) { WriteRaw<Vector2f, 4>(n, v); }
    void WriteVector3s(int n, const Vector3f* v) { WriteRaw<Vector3f, 4>(n, v); }
    void WriteVector3s(int n, const ColorRGB* v) { WriteRaw<ColorRGB, 4>(n, v); }
    void WriteVector4s(int n, const Vector4f* v) { WriteRaw<Vector4f, 4>(n, v); }
    void WriteVector4s(int n, const Quaternionf* v) { WriteRaw<Quaternionf, 4>(n, v); }
    void WriteVector4s(int n, const ColorRGBA* v) { WriteRaw<ColorRGBA, 4>(n, v); }
    void WriteVector4s(int n, const Matrix2f* v) { WriteRaw<Matrix2f, 4>(n, v); }
    void WriteMatrix3s(int n, const Matrix3f* m) { WriteRaw<Matrix3f, 4>(n, m); }
    void WriteMatrix4s(int n, const Matrix4f* m) { WriteRaw<Matrix4f, 4>(n, m); }
    void WriteVector2ds(int n, const Vector2d* v) { WriteRaw<Vector2d, 8>(n, v); }
    void WriteVector3ds(int n, const Vector3d* v) { WriteRaw<Vector3d, 8>(n, v); }
    void WriteVector4ds(int n, const Vector4d* v) { WriteRaw<Vector4d, 8>(n, v); }
    void WriteVector4ds(int n, const Quaterniond* v) { WriteRaw<Quaterniond, 8>(n, v); }
    void WriteVector4ds(int n, const Matrix2d* v) { WriteRaw<Matrix2d, 8>(n, v); }
    void WriteMatrix3ds(int n, const Matrix3d* m) { WriteRaw<Matrix3d, 8>(n, m); }
    void WriteMatrix4ds(int n, const Matrix4d* m) { WriteRaw<Matrix4d, 8>(n, m); }
    void WritePlane3(const Plane3f& p) { WriteRaw<Plane3f, 4>(1, &p); }
    void WritePlane3s(int n, const Plane3f* p) { WriteRaw<Plane3f, 4>(n, p); }
    void WritePlane3ds(int n, const Plane3d* p) { WriteRaw<Plane3d, 8>(n, p); }
    // Writes the scale and its uniform flag as ReadTransformation will rebuild them.
    void WriteTransformation(const Transformation& t);
    void WriteString(std::string_view text) {
        const int32_t length = int32_t(text.size());
        char* cursor = m_writeCursor;
        const size_t room = size_t(m_writeEnd - cursor);
        if (room >= sizeof length + 16 && text.size() <= 16) {
            // Most strings (type names, names) are short: two fixed copies that may overlap
            // instead of a call.
            std::memcpy(cursor, &length, sizeof length);
            CopyShort(cursor + sizeof length, text.data(), text.size());
            m_writeCursor = cursor + sizeof length + text.size();
            return;
        }
        if (sizeof length + text.size() > room && !GrowWriteBuffer(sizeof length + text.size()))
            return;
        std::memcpy(m_writeCursor, &length, sizeof length);
        if (!text.empty()) std::memcpy(m_writeCursor + sizeof length, text.data(), text.size());
        m_writeCursor += sizeof length + text.size();
    }

    // Bytes of an encoded string (its 4-byte length, then the bytes).
    static uint64_t GetDiskUsed(const std::string& text) { return GetStringDiskUsed(text.size()); }
    static uint64_t GetStringDiskUsed(uint64_t length) { return sizeof(int32_t) + length; }
    // Bytes that the write primitives of these fields write, for a GetDiskUsed that lists
    // the fields of its Save: a value of a packed type (bool, 32-bit integers and enums,
    // floats, doubles, vectors, colours, matrices, planes) as its size in memory, a string
    // and a Transformation as encoded.
    template <class... Fields> static uint64_t SizeOf(const Fields&... fields) {
        return (FieldSize(fields) + ... + uint64_t(0));
    }

private:
    friend class Object;

    // Room for `bytes` more, which the caller fills: where they go, the cursor moved past
    // them; null (nothing is written, the save fails) when the buffer cannot grow. For a
    // record part whose size is known, written with one check instead of one per field.
    char* Claim(uint64_t bytes) {
        if (bytes > uint64_t(m_writeEnd - m_writeCursor) && !GrowWriteBuffer(bytes)) return nullptr;
        char* at = m_writeCursor;
        m_writeCursor += bytes;
        return at;
    }
    // Fill a claimed span; each answers where the next field goes.
    template <class T> static char* Put(char* at, T value) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) == 4);
        std::memcpy(at, &value, sizeof value);
        return at + sizeof value;
    }
    static char* PutString(char* at, std::string_view text) {
        at = Put(at, int32_t(text.size()));
        if (text.size() <= 16) {
            CopyShort(at, text.data(), text.size());
        } else {
            std::memcpy(at, text.data(), text.size());
        }
        return at + text.size();
    }

    template <class T> static uint64_t FieldSize(const T&) {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
        return sizeof(T);
    }
    static uint64_t FieldSize(const std::string& text) { return GetDiskUsed(text); }
    static uint64_t FieldSize(const Transformation&) { return TRANSFORMATION_SIZE; }

    // n values of T, each a packed run of little-endian scalars of Width bytes. The machine
    // is little-endian, so the bytes are copied as they are.
    static_assert(std::endian::native == std::endian::little);
    template <class T, int Width> bool ReadRaw(int n, T* values) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % Width == 0);
        return n <= 0 || ReadCopy(values, uint64_t(n) * sizeof(T));
    }
    template <class T, int Width> void WriteRaw(int n, const T* values) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % Width == 0);
        if (n > 0) WriteCopy(values, uint64_t(n) * sizeof(T));
    }
    // Copies bytes from the buffer being read; false, failing the load, when fewer remain.
    bool ReadCopy(void* destination, uint64_t bytes) {
        if (m_failed || bytes > UINT32_MAX || !m_input.Read(destination, uint32_t(bytes)))
            return FailShort();
        return true;
    }
    // Copies bytes into the buffer being written, which grows when they do not fit.
    void WriteCopy(const void* source, uint64_t bytes) {
        if (bytes > uint64_t(m_writeEnd - m_writeCursor) && !GrowWriteBuffer(bytes)) return;
        std::memcpy(m_writeCursor, source, size_t(bytes));
        m_writeCursor += bytes;
    }
    // n <= 16 bytes, copied without a call; nothing past them is written.
    static void CopyShort(char* destination, const char* source, size_t n) {
        if (n >= 8) {
            uint64_t head, tail;
            std::memcpy(&head, source, 8);
            std::memcpy(&tail, source + n - 8, 8);
            std::memcpy(destination, &head, 8);
            std::memcpy(destination + n - 8, &tail, 8);
        } else if (n >= 4) {
            uint32_t head, tail;
            std::memcpy(&head, source, 4);
            std::memcpy(&tail, source + n - 4, 4);
            std::memcpy(destination, &head, 4);
            std::memcpy(destination + n - 4, &tail, 4);
        } else {
            for (size_t i = 0; i < n; ++i) destination[i] = source[i];
        }
    }
    // Room for at least `bytes` more: a larger buffer that takes over what was written; false
    // (the save fails, no later write fits) past the 32-bit size of a stream.
    bool GrowWriteBuffer(uint64_t bytes);
    // Registers the objects and writes their records into m_writeBuffer, whose bytes are
    // those from it to m_writeCursor after a true; false (no buffer left) when the bytes
    // written differ from the computed size or the size does not fit 32 bits.
    bool WriteRecords();
    // A block of at least `bytes` for the records: from the large-block keeper when the save
    // keeps its block and it is large (its length in `kept`), a new[] block otherwise (`kept`
    // 0). Released with FreeWriteBlock.
    char* NewWriteBlock(uint64_t bytes, size_t& kept) const;
    static void FreeWriteBlock(char* block, size_t kept);
    // Lets go of the buffer being written (freed unless `release` takes it over).
    void EndWrite(bool release);
    void Overflow() {
        m_overflow = true;
        m_writeEnd = m_writeCursor;
    }
    // Registering and finding link IDs in a save that does not mark its objects.
    bool InsertInSaved(const Object* object);
    uint32_t FindSaved(const Object* object) const;
    bool FailShort();
    // A string read in place: the view points into the buffer being read.
    bool ReadStringView(std::string_view& text) {
        // A whole string with a positive length, checked at once; the rest as it comes.
        const uint32_t remaining = m_input.GetRemaining();
        if (!m_failed && remaining >= sizeof(int32_t)) {
            int32_t length;
            const char* at = m_input.GetData() + m_input.GetPosition();
            std::memcpy(&length, at, sizeof length);
            if (length > 0 && uint32_t(length) <= remaining - sizeof length) {
                m_input.Skip(sizeof length + uint32_t(length));
                text = std::string_view(at + sizeof length, size_t(length));
                return true;
            }
        }
        return ReadStringViewChecked(text);
    }
    bool ReadStringViewChecked(std::string_view& text);

    // A list of distinct objects with an index from object to position.
    class ObjectList {
    public:
        int GetQuantity() const { return int(m_objects.size()); }
        Object* operator[](size_t i) const { return m_objects[i]; }
        const std::vector<Object*>& Objects() const { return m_objects; }
        // The object's position, or -1.
        int Find(const Object* object) const;
        // Appends an object; false when it is listed already.
        bool Add(const Object* object);
        void Clear();

    private:
        std::vector<Object*> m_objects;
        HashIndex m_index;
    };

    void ReleaseTopLevel();
    void ClearLoad();
    // Deletes every object of a failed load.
    void AbandonLoad();
    // The factory of a record's type name ("QOR.Node" is found under "Node"), or null.
    using Factory = Object* (*)(Stream& stream);
    Factory FindFactory(std::string_view type);

    StreamVersion m_version;
    bool m_noReferences;
    ObjectList m_topLevel;
    // Grows without moving what it holds: a list of a million objects is written once.
    ChunkedArray<Object*> m_ordered;
    // Saving: the registered objects get link IDs 1, 2, 3, ... in registration order. The
    // outermost save on a thread marks them: each object keeps this save's generation and
    // its link ID (Object::m_saveMark), so registering and finding a link ID cost a field
    // access. A save started while another one runs (from inside a class's stream
    // operations) must not overwrite those marks and lists its objects in m_saved instead.
    uint32_t m_saveGeneration = 0;  // 0: not marking
    // The link ID that GetLinkID tries first (see there), and where its object and those
    // after it lie in m_ordered (both null, or equal, when not looked up yet).
    // Only a save that marks its objects looks them up there.
    mutable uint32_t m_nextLinkID = 1;
    mutable Object* const* m_expected = nullptr;
    mutable Object* const* m_expectedEnd = nullptr;
    // GetLinkID for an object other than the expected one.
    uint32_t FindLinkID(const Object* object) const;
    uint32_t m_savedQuantity = 0;
    ObjectList m_saved;
    // The sum of GetDiskUsed over m_ordered as the objects were registered: the size of the
    // buffer that a save starts with.
    uint64_t m_orderedDiskUsed = 0;

    // Loading: the link table, link ID -> the record of the object saved under it. While
    // the IDs entered are 1, 2, 3, ... and each names the record made last (as Save writes
    // them and the factories read them), ID i is the record i - 1 and no entry is kept.
    // Otherwise the table is its entries in insertion order: while the IDs are 1, 2, 3, ...
    // an ID is found at its own position; after the first other ID, through an index.
    // The link pass visits the entries in the order of a HashTable of LINK_TABLE_BUCKETS
    // buckets keyed by link ID: by bucket, and within a bucket the latest entered first.
    static constexpr int LINK_TABLE_BUCKETS = 1024;
    struct LinkEntry {
        uint32_t ID;
        StreamLink* Link;
    };
    StreamLink* FindLink(uint32_t linkID) const;
    // Whether a record is the one made at that position (mostly the one made last).
    bool IsRecord(const StreamLink* link, uint32_t position) const {
        const uint32_t size = m_links.GetSize();
        if (link == m_lastLink) return position + 1 == size;
        return position < size && link == &m_links[position];
    }
    // InsertInMap for every record but the next one in order.
    bool InsertInTable(uint32_t linkID, StreamLink* link);
    // Copies of the records in link-pass order.
    using LinkOrder = std::unique_ptr<StreamLink[]>;
    LinkOrder GetLinkOrder() const;
    void LinkAll();
    // The link pass while ID i names the record i - 1.
    void LinkRecordsInTableOrder();
    uint32_t m_mapSize = 0;
    bool m_recordLinkIDs = true;
    ChunkedArray<LinkEntry> m_linkEntries;
    HashIndex m_linkIndex;
    bool m_consecutiveLinkIDs = true;
    ChunkedArray<StreamLink> m_links;
    const StreamLink* m_lastLink = nullptr;  // the record made last
    // The link IDs of every record, each record holding a run of them.
    std::vector<uint32_t> m_linkIDs;
    // The last type name looked up while loading (a view into the buffer) and its factory:
    // records of one type tend to follow each other.
    std::string_view m_lastType;
    Factory m_lastFactory = nullptr;

    // The buffer being written (owned until Save hands it over), its block as NewWriteBlock
    // answered it, its size, where the next write goes and the end of the room for it (the
    // cursor itself once the buffer could not grow, both null without a buffer).
    char* m_writeBuffer = nullptr;
    size_t m_writeBlockKept = 0;
    // Whether the save writes into a block of the large-block keeper (for Records).
    bool m_keepWriteBlock = false;
    uint32_t m_capacity = 0;
    char* m_writeCursor = nullptr;
    char* m_writeEnd = nullptr;
    // The buffer being read (borrowed).
    Platform::ByteCursor m_input{nullptr, 0};
    bool m_failed = false;
    bool m_overflow = false;
    ImportError m_error;
};

}  // namespace QOR
