// ID3DXBuffer: a block of bytes the helpers of D3DX9 hand out (assembled shader tokens,
// message text), counted by references.
#pragma once

#include "renderer/d3d9/device/D3D9Types.h"

#include <cstdint>
#include <vector>

namespace QOR::D3D9 {

class ID3DXBuffer {
public:
    explicit ID3DXBuffer(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    ID3DXBuffer(const ID3DXBuffer&) = delete;
    ID3DXBuffer& operator=(const ID3DXBuffer&) = delete;

    void* GetBufferPointer() { return m_bytes.data(); }
    DWORD GetBufferSize() const { return DWORD(m_bytes.size()); }
    UINT AddRef() { return ++m_references; }
    UINT Release() {
        if (--m_references > 0) return m_references;
        delete this;
        return 0;
    }

private:
    ~ID3DXBuffer() = default;
    std::vector<std::uint8_t> m_bytes;
    UINT m_references = 1;
};

}  // namespace QOR::D3D9
