/*
 * Computes a CRC-32 by rereading the whole stream, not by following the writes. Closing in write
 * mode runs that pass and appends the result; Check runs the same pass over data and trailer
 * together. Close leaves the mode closed, so the destructor adds no second trailer.
 */
#include "fbx/core/KCrcFile.h"

#include <algorithm>

namespace QOR::Fbx {

KCrcFile::KCrcFile(int64_t baseOffset, KChainedFile* inner, int mode, bool ownsInner)
    : KChainedFile(baseOffset, inner, mode, ownsInner) {
    BuildTable();
}

KCrcFile::~KCrcFile() {
    // This has to happen here, while the base class still holds the file that its own destructor
    // releases.
    if (mMode == eWRITE && !mTrailerWritten) AppendTrailer();
}

void KCrcFile::BuildTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        // Each entry is the register after eight shifts of its index as top byte. For i = 1 only
        // the last shift carries out a one, which gives 0x04C11DB7.
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        mTable[i] = r;
    }
}

uint32_t KCrcFile::Update(uint32_t crc, const unsigned char* bytes, size_t count) const {
    for (size_t i = 0; i < count; ++i) crc = (crc << 8) ^ mTable[(crc >> 24) ^ bytes[i]];
    return crc;
}

bool KCrcFile::Compute(uint32_t& crc, int64_t& length) {
    const int64_t remembered = Tell();
    Seek(2, 0);
    length = Tell();
    Seek(0, 0);
    crc = 0xFFFFFFFFu;
    int64_t done = 0;
    unsigned char chunk[65536];
    while (done < length) {
        const size_t want = size_t(std::min<int64_t>(int64_t(sizeof chunk), length - done));
        const size_t got = Read(chunk, want);
        crc = Update(crc, chunk, got);
        done += int64_t(got);
        if (got != want) break;
    }
    Seek(0, remembered);
    return length >= 0 && done == length;
}

uint32_t KCrcFile::ComputeCrc() {
    uint32_t crc = 0;
    int64_t length = 0;
    Compute(crc, length);
    return crc;
}

bool KCrcFile::AppendTrailer() {
    mTrailerWritten = true;
    uint32_t crc = 0;
    int64_t length = 0;
    if (!Compute(crc, length)) return false;
    crc = ~crc;
    const unsigned char trailer[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                                      uint8_t(crc)};
    return Write(trailer, 4) == 4;
}

bool KCrcFile::Close() {
    bool ok = true;
    if (mMode == eWRITE && !mTrailerWritten) ok = AppendTrailer();
    // Close is called before ok is tested, so the file is closed even when the trailer failed.
    ok = KChainedFile::Close() && ok;
    mTrailerWritten = false;
    return ok;
}

bool KCrcFile::Check() {
    if (mMode != eREAD) return false;
    uint32_t crc = 0;
    int64_t length = 0;
    return Compute(crc, length) && length >= 4 && crc == RESIDUE;
}

}  // namespace QOR::Fbx
