// Dx9Renderer: vertex buffers with their declarations (dynamic ones in the default pool,
// refilled when their data changed and made again when they outgrow their device buffer),
// index buffers on the device (made once per renderer in the managed pool,
// 16-bit whenever every index allows it), bound for drawing and released.
#include <cstring>
#include <memory>

#include "graphics/IndexBuffer.h"
#include "graphics/VertexBuffer.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/d3d9/Dx9Renderer.h"

namespace QOR {

namespace R = D3D9;

// Walks the layout once and gives each attribute present the running byte offset, so declaration
// and stride come from the same sum. Position 3, normal 3 and one texture set of 2 channels get
// offsets 0, 12 and 24, and the stride becomes 32. The order has to match the interleaved floats,
// or the device reads the wrong channels.
std::vector<D3D9::D3DVERTEXELEMENT9> Dx9Renderer::MakeVertexElements(const Attributes& layout,
                                                                     Dx9::UINT& stride) {
    std::vector<D3D9::D3DVERTEXELEMENT9> elements;
    Dx9::UINT offset = 0;
    const auto add = [&](int channels, std::uint8_t usage, int index) {
        // A count outside 1 to 4 adds no element and no offset; FLOAT1 to FLOAT4 cover just these
        // counts and are consecutive, hence the sum with channels - 1 below.
        if (channels <= 0 || channels > 4) return;
        elements.push_back({0, std::uint16_t(offset),
                            std::uint8_t(R::D3DDECLTYPE_FLOAT1 + channels - 1), 0, usage,
                            std::uint8_t(index)});
        offset += Dx9::UINT(channels) * 4;
    };
    add(layout.GetPChannels(), R::D3DDECLUSAGE_POSITION, 0);
    add(layout.GetNChannels(), R::D3DDECLUSAGE_NORMAL, 0);
    for (int unit = 0; unit < layout.GetMaxColors(); ++unit)
        add(layout.GetCChannels(unit), R::D3DDECLUSAGE_COLOR, unit);
    for (int unit = 0; unit < layout.GetMaxTCoords(); ++unit)
        add(layout.GetTChannels(unit), R::D3DDECLUSAGE_TEXCOORD, unit);
    elements.push_back(R::D3DDECL_END);
    stride = offset;
    return elements;
}

// Makes the device buffer of size bytes and records it. Callers need a device and must have
// released an earlier buffer, since the record's pointer is overwritten. Update mode 1 selects a
// dynamic buffer, which Direct3D 9 does not accept in the managed pool, so it goes to the default
// pool.
bool Dx9Renderer::CreateVertexBufferObject(Dx9VertexBufferRecord& record, Dx9::UINT size) {
    const bool dynamic = record.Source && record.Source->GetUpdateMode() == 1;
    Dx9::DWORD usage = R::D3DUSAGE_WRITEONLY;
    if (dynamic) usage |= R::D3DUSAGE_DYNAMIC;
    if (!UsesHardwareVertexProcessing())
        usage |= R::D3DUSAGE_SOFTWAREPROCESSING | R::D3DUSAGE_DONOTCLIP;
    // Cleared before the call, so a failure leaves no buffer and size 0, and OnEnableVertexBuffer
    // can try again for a dynamic source.
    record.Buffer = nullptr;
    record.Size = 0;
    m_lastResult = m_device->CreateVertexBuffer(
        size, usage, 0, dynamic ? R::D3DPOOL_DEFAULT : R::D3DPOOL_MANAGED, &record.Buffer);
    if (Dx9::FAILED(m_lastResult) || !record.Buffer) {
        record.Buffer = nullptr;
        return false;
    }
    record.Size = size;
    // A default-pool buffer does not survive a reset: the reset releases its owner first.
    if (dynamic) AddDefaultPoolResource(record.Source);
    return true;
}

void Dx9Renderer::OnLoadVertexBuffer(ResourceId& identifier, const Attributes& input,
                                     const Attributes& output, VertexBuffer* buffer) {
    // The record is handed out through the identifier before anything can fail, so
    // OnReleaseVertexBuffer can free it however far the loading got.
    auto* record = new Dx9VertexBufferRecord;
    record->Input = input;
    record->Output = output;
    record->Source = buffer;
    identifier = reinterpret_cast<ResourceId>(record);
    if (!buffer || !m_device) return;
    const Attributes& layout = input.GetChannelQuantity() == 0 ? buffer->GetAttributes() : input;
    const std::vector<D3D9::D3DVERTEXELEMENT9> elements =
        MakeVertexElements(layout, record->Stride);
    m_lastResult = m_device->CreateVertexDeclaration(elements.data(), &record->Declaration);
    if (Dx9::FAILED(m_lastResult)) record->Declaration = nullptr;
    int count = 0;
    float* array = nullptr;
    // The count is in floats, thus the factor 4 for bytes; the array that comes back is owned here
    // and freed on each return path.
    buffer->BuildInterleavedArray(input, false, count, array);
    std::unique_ptr<float[]> floats(array);
    if (count <= 0 || !CreateVertexBufferObject(*record, Dx9::UINT(count) * 4)) return;
    void* data = nullptr;
    m_lastResult = m_device->LockBuffer(record->Buffer, 0, record->Size, &data, 0);
    if (Dx9::FAILED(m_lastResult) || !data) return;
    std::memcpy(data, floats.get(), record->Size);
    m_lastResult = m_device->UnlockBuffer(record->Buffer);
}

void Dx9Renderer::OnReleaseVertexBuffer(ResourceId identifier, bool deleteBuffer) {
    // Takes the record back from the identifier and frees it when the function ends, even if
    // deleteBuffer is false and the device objects are left alone. The identifier must not be used
    // afterwards.
    std::unique_ptr<Dx9VertexBufferRecord> record(
        reinterpret_cast<Dx9VertexBufferRecord*>(identifier));
    if (!record) return;
    CurrentRenderer current(this);
    if (m_windowRenderers) {
        // The default-pool lists are keyed by the source vertex buffer, and the window renderers
        // have lists of their own; an entry left behind would still name a source whose record is
        // gone.
        for (Dx9Renderer* window : *m_windowRenderers)
            window->RemoveDefaultPoolResource(record->Source);
    }
    RemoveDefaultPoolResource(record->Source);
    if (deleteBuffer && m_device) {
        if (record->Buffer) m_device->ReleaseBuffer(record->Buffer);
        if (record->Declaration) m_device->ReleaseVertexDeclaration(record->Declaration);
    }
    if (record->Source) record->Source->SetConvertedArray(nullptr, 0);
    current.Restore();
}

void Dx9Renderer::OnEnableVertexBuffer(ResourceId identifier) {
    auto* record = reinterpret_cast<Dx9VertexBufferRecord*>(identifier);
    if (!record || !m_device) return;
    VertexBuffer* source = record->Source;
    // Refills just a dynamic source whose data changed. With 960 bytes on the device, a need of
    // 1200 means release and a new buffer, while 480 reuse the old one and fill its front part;
    // record->Size stays at 960, the capacity.
    if (source && source->GetUpdateMode() == 1 && !source->IsDataCurrent()) {
        const int count = source->GetInterleavedCount(record->Input, false);
        const Dx9::UINT size = count > 0 ? Dx9::UINT(count) * 4 : 0;
        // A buffer that grew past its device buffer gets a new one.
        if (size > record->Size && record->Buffer) {
            m_device->ReleaseBuffer(record->Buffer);
            record->Buffer = nullptr;
            record->Size = 0;
        }
        if (size > 0 && (record->Buffer || CreateVertexBufferObject(*record, size))) {
            if (source->GetConvertedCount() != count)
                source->SetConvertedArray(std::make_unique<float[]>(size_t(count)), count);
            int written = count;
            float* array = source->GetConvertedArray();
            source->BuildInterleavedArray(record->Input, false, written, array);
            void* data = nullptr;
            // Discard lets the driver hand out fresh memory while the device may still read the
            // old contents. The old data is lost by it, so all size bytes are written again.
            m_lastResult = m_device->LockBuffer(record->Buffer, 0, size, &data, R::D3DLOCK_DISCARD);
            if (Dx9::SUCCEEDED(m_lastResult) && data) {
                std::memcpy(data, array, size);
                m_lastResult = m_device->UnlockBuffer(record->Buffer);
                // Set after a successful copy, so a failed lock leaves the data marked as changed
                // and the next enable tries again.
                source->SetDataCurrent(true);
            }
        }
    }
    // Binding a null buffer binds nothing.
    if (!record->Buffer) return;
    m_lastResult = m_device->SetStreamSource(0, record->Buffer, 0, record->Stride);
    if (record->Declaration) m_lastResult = m_device->SetVertexDeclaration(record->Declaration);
}

void Dx9Renderer::OnDisableVertexBuffer(ResourceId) {}
void Dx9Renderer::ForgetVertexBuffer(ResourceId) {}

void Dx9Renderer::OnLoadIndexBuffer(ResourceId& identifier, IndexBuffer* buffer) {
    auto* record = new Dx9IndexBufferId;
    // The identifier is valid before the checks, so an empty or failed load still has a record to
    // release.
    identifier = reinterpret_cast<ResourceId>(record);
    if (!buffer || !m_device || buffer->GetIndexQuantity() <= 0 || !buffer->GetIndices()) return;
    const bool shortIndices = buffer->GetIndexWidth() < 4;
    std::unique_ptr<uint16_t[]> shorts;
    if (shortIndices) shorts = buffer->GetShortIndices();
    const void* source = shortIndices ? static_cast<const void*>(shorts.get())
                                      : static_cast<const void*>(buffer->GetIndices());
    // 36 indices take 72 bytes at 16 bits and 144 at 32; the format passed below must follow the
    // same choice, as the copy is raw memory.
    const Dx9::UINT size = Dx9::UINT(buffer->GetIndexQuantity()) * (shortIndices ? 2u : 4u);
    Dx9::DWORD usage = R::D3DUSAGE_WRITEONLY;
    if (!UsesHardwareVertexProcessing())
        usage |= R::D3DUSAGE_SOFTWAREPROCESSING | R::D3DUSAGE_DONOTCLIP;
    m_lastResult = m_device->CreateIndexBuffer(size, usage,
                                               shortIndices ? R::D3DFMT_INDEX16 : R::D3DFMT_INDEX32,
                                               R::D3DPOOL_MANAGED, &record->Buffer);
    if (Dx9::FAILED(m_lastResult) || !record->Buffer || !source) {
        record->Buffer = nullptr;
        return;
    }
    void* data = nullptr;
    m_lastResult = m_device->LockBuffer(record->Buffer, 0, size, &data, 0);
    if (Dx9::FAILED(m_lastResult) || !data) return;
    std::memcpy(data, source, size);
    m_lastResult = m_device->UnlockBuffer(record->Buffer);
}

void Dx9Renderer::OnReleaseIndexBuffer(ResourceId identifier) {
    std::unique_ptr<Dx9IndexBufferId> record(reinterpret_cast<Dx9IndexBufferId*>(identifier));
    if (!record) return;
    CurrentRenderer current(this);
    if (record->Buffer && m_device) {
        // DrawFanChunk binds m_currentIndices again after its own draw, so a released buffer must
        // not stay there.
        if (m_currentIndices == record->Buffer) m_currentIndices = nullptr;
        m_device->ReleaseBuffer(record->Buffer);
    }
    current.Restore();
}

void Dx9Renderer::OnEnableIndexBuffer(ResourceId identifier) {
    const auto* record = reinterpret_cast<const Dx9IndexBufferId*>(identifier);
    // Binding a null buffer binds nothing.
    if (!record || !record->Buffer || !m_device) return;
    // Remembered so that DrawFanChunk can put this buffer back after binding its scratch indices.
    m_currentIndices = record->Buffer;
    m_lastResult = m_device->SetIndices(record->Buffer);
}

void Dx9Renderer::OnDisableIndexBuffer(ResourceId) {}
void Dx9Renderer::ForgetIndexBuffer(ResourceId) {}

}  // namespace QOR
