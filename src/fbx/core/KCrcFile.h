// KCrcFile: a chained file with a CRC-32 trailer (the checksum of bzip2: polynomial
// 0x04C11DB7 most significant bit first, register starting at all ones, complemented). Closing
// a file opened for writing (and reading, so that its bytes can be read back) appends the
// complemented register over the whole file, most significant byte first; Check verifies a
// file opened for reading, trailer included.
#pragma once

#include <cstdint>

#include "fbx/core/KChainedFile.h"

namespace QOR::Fbx {

class KCrcFile : public KChainedFile {
public:
    // The register that a file followed by its own trailer leaves.
    static constexpr uint32_t RESIDUE = 0xC704DD7Bu;

    KCrcFile(int64_t baseOffset = 0, KChainedFile* inner = nullptr, int mode = eCLOSED,
             bool ownsInner = true);
    // A file written and not closed gets its trailer now.
    ~KCrcFile() override;

    // In write mode, appends the trailer first; false when it could not be computed or
    // written, or when the closing fails.
    bool Close() override;
    // The register over every byte of the underlying file (not complemented); the position
    // is kept.
    uint32_t ComputeCrc();
    // True in read mode for a file of at least four bytes whose trailer matches its bytes.
    bool Check();

    uint32_t GetTableEntry(int index) const { return mTable[index & 0xFF]; }
    // The register after bytes, from a register value.
    uint32_t Update(uint32_t crc, const unsigned char* bytes, size_t count) const;

private:
    void BuildTable();
    // The register over the file, and its length; false when not every byte could be read.
    bool Compute(uint32_t& crc, int64_t& length);
    bool AppendTrailer();

    uint32_t mTable[256];
    bool mTrailerWritten = false;
};

}  // namespace QOR::Fbx
