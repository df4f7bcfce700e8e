/*
 * Holds a list of 32-bit indices in memory and streams it at one, two or four bytes per index, the
 * smallest width that fits. ComputeWidth makes that choice for GetIndexWidth, Save and
 * GetDiskUsed. GetIndexWidth caches its answer in m_indexWidth, where -1 means that it must be
 * computed again. Load widens the stored indices back to 32 bits and replaces the array and its
 * counts only after the whole record was read.
 */
#include "graphics/IndexBuffer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "platform/LargeMemory.h"
#include "system/System.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(IndexBuffer, "QOR.IndexBuffer", Object)
QOR_IMPLEMENT_FACTORY(IndexBuffer)
QOR_REGISTER_FACTORY(IndexBuffer)

namespace {

// The smallest width that holds every index: the scan ends at the first index above 65535.
int32_t ComputeWidth(const int32_t* indices, int32_t quantity) {
    bool fitsByte = true;
    for (int32_t i = 0; i < quantity; ++i) {
        // As unsigned, a negative index counts as a huge one: -1 gives width 4.
        const uint32_t index = uint32_t(indices[i]);
        if (index > 65535) return 4;
        if (index > 255) fitsByte = false;
    }
    // Indices 3 and 255 give 1, 3 and 256 give 2; an empty list gives 1.
    return fitsByte ? 1 : 2;
}

}  // namespace

IndexBuffer::IndexBuffer() = default;

// A negative quantity counts as 0. The later initialisers read m_indexQuantity, so it must be
// declared before m_indexCapacity and m_indices.
IndexBuffer::IndexBuffer(int quantity)
    : m_indexQuantity(std::max(quantity, 0)),
      m_indexCapacity(m_indexQuantity),
      m_indices(Platform::NewZeroedArray<int32_t>(size_t(m_indexQuantity))) {}

// The caller must write every index before anything reads them, GetIndexWidth and Save included.
IndexBuffer::IndexBuffer(int quantity, Unfilled)
    : m_indexQuantity(std::max(quantity, 0)),
      m_indexCapacity(m_indexQuantity),
      m_indices(Platform::NewUnfilledArray<int32_t>(size_t(m_indexQuantity))) {}

IndexBuffer::~IndexBuffer() { Release(); }

// Never reallocates: with a capacity of 6, asking for 9 gives 6 and asking for -1 gives 0. The
// return value tells the caller what was set.
int IndexBuffer::SetIndexQuantity(int quantity) {
    ++m_changeCount;
    const int32_t clamped = std::clamp<int32_t>(quantity, 0, m_indexCapacity);
    // Another quantity brings other indices into the scan, so the cached width no longer holds.
    if (clamped != m_indexQuantity) m_indexWidth = -1;
    m_indexQuantity = clamped;
    return clamped;
}

int IndexBuffer::GetIndexWidth() const {
    if (m_indexWidth <= 0) m_indexWidth = ComputeWidth(m_indices.get(), m_indexQuantity);
    return m_indexWidth;
}

// Null for an empty buffer. Each index keeps its low 16 bits, so the copy matches the buffer only
// while the width is 1 or 2.
std::unique_ptr<uint16_t[]> IndexBuffer::GetShortIndices() const {
    if (m_indexQuantity <= 0) return nullptr;
    std::unique_ptr<uint16_t[]> shorts(new uint16_t[size_t(m_indexQuantity)]);
    for (int32_t i = 0; i < m_indexQuantity; ++i)
        shorts[size_t(i)] = uint16_t(m_indices[size_t(i)]);
    return shorts;
}

void IndexBuffer::Load(Stream& stream, StreamLink* link) {
    // Counted before anything is read, so a failed load raises the count too.
    ++m_changeCount;
    Object::Load(stream, link);
    if (stream.HasFailed()) return;

    int32_t quantity = 0;
    if (!stream.ReadInt(quantity)) {
        stream.Fail("IndexBuffer: record ends before its quantity");
        return;
    }
    // Records older than WIDTH_VERSION have no width field and keep this 4.
    int32_t width = 4;
    const bool hasWidth = stream.GetVersion().IsAtLeast(WIDTH_VERSION);
    if (hasWidth && !stream.ReadInt(width)) {
        stream.Fail("IndexBuffer: record ends before its width");
        return;
    }
    // Widths other than 1 and 2 read 32-bit indices.
    const uint32_t elementBytes = width == 1 ? 1 : width == 2 ? 2 : 4;
    // Tested before the allocation, so that a damaged quantity cannot request a huge array or turn
    // negative into a large size_t.
    if (quantity < 0 || !stream.CanRead(quantity, elementBytes)) {
        System::LogFunction("IndexBuffer: %d indices of %u bytes do not fit the record\n", quantity,
                            elementBytes);
        stream.Fail("IndexBuffer: invalid index quantity");
        return;
    }

    // A local owner: on a failed read it frees the new array and m_indices keeps the old one.
    std::unique_ptr<int32_t[]> indices(quantity > 0 ? new int32_t[size_t(quantity)]() : nullptr);
    bool read = true;
    if (elementBytes == 1) {
        std::vector<uint8_t> bytes(static_cast<size_t>(quantity));
        read = stream.ReadBytes(quantity, bytes.data());
        // The elements are unsigned, so a stored byte 200 widens to 200, not to -56.
        for (int32_t i = 0; read && i < quantity; ++i) indices[size_t(i)] = bytes[size_t(i)];
    } else if (elementBytes == 2) {
        std::vector<uint16_t> shorts(static_cast<size_t>(quantity));
        read = stream.ReadShorts(quantity, shorts.data());
        for (int32_t i = 0; read && i < quantity; ++i) indices[size_t(i)] = shorts[size_t(i)];
    } else {
        read = stream.ReadInts(quantity, indices.get());
    }
    if (!read) {
        stream.Fail("IndexBuffer: record ends inside the indices");
        return;
    }
    m_indexQuantity = quantity;
    m_indexCapacity = quantity;
    // Frees the previous array, so pointers kept to the old indices dangle from here on.
    m_indices = std::move(indices);
    // The stored width is not taken over: an old record has four bytes per index even where one
    // would do.
    m_indexWidth = -1;
}

void IndexBuffer::Save(Stream& stream) const {
    Object::Save(stream);
    // Computed afresh, so that indices written through a kept pointer are never cut short.
    const int32_t width = ComputeWidth(m_indices.get(), m_indexQuantity);
    // Quantity, width, indices: Load reads them in this order.
    stream.WriteValue(m_indexQuantity);
    stream.WriteValue(width);
    if (width == 1) {
        std::vector<uint8_t> bytes(static_cast<size_t>(m_indexQuantity));
        for (int32_t i = 0; i < m_indexQuantity; ++i)
            bytes[size_t(i)] = uint8_t(m_indices[size_t(i)]);
        stream.WriteBytes(m_indexQuantity, bytes.data());
    } else if (width == 2) {
        std::vector<uint16_t> shorts(static_cast<size_t>(m_indexQuantity));
        for (int32_t i = 0; i < m_indexQuantity; ++i)
            shorts[size_t(i)] = uint16_t(m_indices[size_t(i)]);
        stream.WriteShorts(m_indexQuantity, shorts.data());
    } else {
        stream.WriteInts(m_indexQuantity, m_indices.get());
    }
}

uint64_t IndexBuffer::GetDiskUsed(const StreamVersion& version) const {
    // Before WIDTH_VERSION every index took four bytes and the width was not stored.
    const bool widthStored = version.IsAtLeast(WIDTH_VERSION);
    const int32_t width =
        widthStored ? ComputeWidth(m_indices.get(), m_indexQuantity) : int32_t(sizeof(int32_t));
    // Six indices with a maximum of 300 take 12 bytes at width 2, but 24 in a version without the
    // width field.
    return Object::GetDiskUsed(version) + Stream::SizeOf(m_indexQuantity) +
           (widthStored ? Stream::SizeOf(width) : 0) + uint64_t(width) * uint64_t(m_indexQuantity);
}

std::unique_ptr<StringTree> IndexBuffer::SaveStrings(const char* title) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Object::SaveStrings(nullptr));
    tree->AppendChild(StringTree::FormatIntArray(title, m_indexQuantity, m_indices.get()));
    return tree;
}

}  // namespace QOR
