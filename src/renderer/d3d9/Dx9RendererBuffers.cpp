// Dx9Renderer: index buffers on the device (made once per renderer in the managed pool,
// 16-bit whenever every index allows it), bound for drawing and released.
#include <cstring>
#include <memory>

#include "graphics/IndexBuffer.h"
#include "renderer/d3d9/Dx9Renderer.h"

namespace QOR {

namespace R = D3D9;

void Dx9Renderer::OnLoadIndexBuffer(ResourceId& identifier, IndexBuffer* buffer) {
    auto* record = new Dx9IndexBufferId;
    identifier = reinterpret_cast<ResourceId>(record);
    if (!buffer || !m_device || buffer->GetIndexQuantity() <= 0 || !buffer->GetIndices()) return;
    const bool shortIndices = buffer->GetIndexWidth() < 4;
    std::unique_ptr<uint16_t[]> shorts;
    if (shortIndices) shorts = buffer->GetShortIndices();
    const void* source = shortIndices ? static_cast<const void*>(shorts.get())
                                      : static_cast<const void*>(buffer->GetIndices());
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
    const bool switched = !IsCurrent();
    if (switched) {
        SaveContext();
        MakeCurrent(true);
    }
    if (record->Buffer && m_device) {
        if (m_currentIndices == record->Buffer) m_currentIndices = nullptr;
        m_device->ReleaseBuffer(record->Buffer);
    }
    if (switched) RestoreContext();
}

void Dx9Renderer::OnEnableIndexBuffer(ResourceId identifier) {
    const auto* record = reinterpret_cast<const Dx9IndexBufferId*>(identifier);
    // Binding a null buffer binds nothing.
    if (!record || !record->Buffer || !m_device) return;
    m_currentIndices = record->Buffer;
    m_lastResult = m_device->SetIndices(record->Buffer);
}

void Dx9Renderer::OnDisableIndexBuffer(ResourceId) {}
void Dx9Renderer::ForgetIndexBuffer(ResourceId) {}

}  // namespace QOR
