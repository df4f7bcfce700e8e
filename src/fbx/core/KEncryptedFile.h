// KEncryptedFile: a chained file whose payload is enciphered with Twofish (128-bit key, ECB,
// one 16-byte block at a time), behind a plain header of base-offset bytes that its creator
// writes or reads through the plain stream. Block n holds payload bytes 16n to 16n + 15; the
// last block is completed with zeros, and as no payload length is stored, a reader gets whole
// blocks back and must know where its own data ends. Positions are absolute offsets in the
// underlying file. One block is held in plain text; a changed block is written back when
// another block is needed, at Close, or when the file is destroyed unclosed.
#pragma once

#include <cstdint>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/Twofish.h"

namespace QOR::Fbx {

class KEncryptedFile : public KChainedFile {
public:
    static constexpr int BLOCK_SIZE = 16;

    // With a mode other than 0 and an open inner file, the position starts at the inner
    // file's position.
    KEncryptedFile(const uint8_t key[16], int64_t baseOffset, KChainedFile* inner = nullptr,
                   int mode = eCLOSED, bool ownsInner = true);
    ~KEncryptedFile() override;

    // Opening resets the block state and places the position at the base offset.
    bool OpenMemory(void* buffer, size_t size, bool growable) override;
    bool Attach(KFile* file) override;
    // For writing (read and write, truncating) when the mode text holds no "r"; in text
    // mode when it holds "t".
    bool Open(const char* path, const char* mode) override;
    bool OpenMode(const char* path, int kind, bool text) override;
    bool OpenMode(const char* path, bool forWrite, bool text);
    // Writes a changed block back first; false when that write or the closing fails.
    bool Close() override;
    // Deciphering read; stops at the last block or at a block that cannot be read whole.
    size_t Read(void* buffer, size_t count) override;
    // The deciphered bytes are never held whole: none.
    const char* GetContent(int64_t& size) override {
        size = 0;
        return nullptr;
    }
    // One deciphered line with its line feed, at most size - 1 bytes; NULL when a byte
    // cannot be read, even after part of a line.
    char* ReadLine(char* buffer, int size);
    // Enciphering write; the number of bytes accepted, short when a block cannot be read
    // back for merging or written out. Positions before the payload accept nothing.
    size_t Write(const void* buffer, size_t count) override;
    // Origin 1 from the position, 2 from the end of the underlying file (after the padding),
    // others absolute (the header included). 0 when the position was moved.
    int Seek(int origin, int64_t offset) override;
    int64_t Tell() override;
    void SetPosition(int64_t offset) override;
    // Writes the formatted text with its terminating zero.
    int VPrintf(const char* format, va_list arguments) override;

    int64_t GetLastBlock() const { return mLastBlock; }

private:
    // Block of a position; a position before the base has none (INT64_MAX).
    int64_t BlockOf(int64_t position) const;
    void ResetBlocks();
    void FindLastBlock();
    // Opening finished: block state reset, last block found, underlying file at the base.
    bool Opened(bool ok);
    bool LoadBlock(int64_t block);
    bool FlushBlock(int64_t block);

    enum EOperation {
        eNONE = 0,
        eBLOCK_READ = 1,
        eBLOCK_WRITTEN = 2
    };
    int mLastOperation = eNONE;
    int64_t mPosition;
    int64_t mBufferedBlock = -1;
    int64_t mLastUnderlyingBlock = -1;
    int64_t mLastBlock = -1;
    bool mDirty = false;
    uint8_t mPlain[BLOCK_SIZE] = {};
    uint8_t mCipher[BLOCK_SIZE] = {};
    TwofishCipherInstance mCipherInstance;
    TwofishKeyInstance mKeyInstance;
};

}  // namespace QOR::Fbx
