// KFbxBitSet: a growable set of bits. Setting or clearing bit n grows the bytes to hold it (4
// bytes below bit 24, else n / 8 + 1 rounded up to a multiple of 4); grown bytes are clear,
// and a bit beyond the length reads as clear.
#pragma once

#include <cstdint>
#include <vector>

namespace QOR::Fbx {

class KFbxBitSet {
public:
    virtual ~KFbxBitSet() = default;

    bool GetBit(int n) const;
    void SetBit(int n);
    void UnsetBit(int n);
    // Every byte of the current length set to 0xFF.
    void SetAllBits();
    int GetByteCount() const { return int(mBytes.size()); }

private:
    void Grow(int n);

    std::vector<uint8_t> mBytes;
};

}  // namespace QOR::Fbx
