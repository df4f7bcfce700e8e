/*
 * Turns byte-wise reads and writes at any position into whole-block transfers on the underlying
 * chained stream, with Twofish applied between the two block arrays. Read and Write work on the
 * one buffered plain block; when they cross into another, a changed block goes out through
 * FlushBlock before LoadBlock or new data takes its place. Calls qualified with KChainedFile move
 * the underlying stream alone, while mPosition holds the logical position, so the two usually
 * differ. The last operation and its block are remembered so that sequential transfers need no
 * seek.
 */
#include "fbx/core/KEncryptedFile.h"

#include <algorithm>
#include <cstring>

#include "fbx/core/KFbxFormat.h"

namespace QOR::Fbx {

KEncryptedFile::KEncryptedFile(const uint8_t key[16], int64_t baseOffset, KChainedFile* inner,
                               int mode, bool ownsInner)
    : KChainedFile(baseOffset, inner, mode, ownsInner), mPosition(baseOffset) {
    // FindLastBlock only measures the length, so it can run before the key is set up below.
    if (mode != eCLOSED && inner && inner->IsOpen()) {
        mPosition = inner->Tell();
        FindLastBlock();
    }
    mCipherInstance.mode = eTWOFISH_ECB;
    mKeyInstance.direction = eTWOFISH_DECRYPT;
    mKeyInstance.rounds = 16;
    TwofishMakeKey(mKeyInstance, key, 128);
}

KEncryptedFile::~KEncryptedFile() {
    // The write has to happen here, while the base class and its stream still exist. After Close
    // no block is buffered, so nothing is written twice.
    if (mDirty && mBufferedBlock >= 0) FlushBlock(mBufferedBlock);
}

int64_t KEncryptedFile::BlockOf(int64_t position) const {
    // With a base of 32, position 50 lies in block (50 - 32) / 16 = 1. INT64_MAX exceeds every
    // real last block, which makes Read stop before the payload.
    return position < mBaseOffset ? INT64_MAX : (position - mBaseOffset) / BLOCK_SIZE;
}

// Drops the buffered block without writing it, so pending changes must have been flushed by then.
void KEncryptedFile::ResetBlocks() {
    mLastOperation = eNONE;
    mPosition = mBaseOffset;
    mBufferedBlock = -1;
    mLastUnderlyingBlock = -1;
    mDirty = false;
}

void KEncryptedFile::FindLastBlock() {
    const int64_t remembered = KChainedFile::Tell();
    KChainedFile::Seek(2, 0);
    const int64_t length = KChainedFile::Tell();
    // Subtracting 1 keeps an exactly filled block from counting as the start of another: with a
    // base of 32, length 64 gives block 1 and length 65 gives block 2. A header alone gives -1.
    mLastBlock = length <= mBaseOffset ? -1 : (length - mBaseOffset - 1) / BLOCK_SIZE;
    KChainedFile::Seek(0, remembered);
}

bool KEncryptedFile::Opened(bool ok) {
    ResetBlocks();
    if (!ok) {
        mLastBlock = -1;
        return false;
    }
    FindLastBlock();
    KChainedFile::Seek(0, mBaseOffset);
    return true;
}

bool KEncryptedFile::OpenMemory(void* buffer, size_t size, bool growable) {
    return Opened(KChainedFile::OpenMemory(buffer, size, growable));
}

bool KEncryptedFile::Attach(KFile* file) { return Opened(KChainedFile::Attach(file)); }

bool KEncryptedFile::Open(const char* path, const char* mode) {
    const bool forWrite = !mode || !std::strchr(mode, 'r');
    const bool text = mode && std::strchr(mode, 't');
    return OpenMode(path, forWrite, text);
}

bool KEncryptedFile::OpenMode(const char* path, int kind, bool text) {
    return Opened(KChainedFile::OpenMode(path, kind, text));
}

bool KEncryptedFile::OpenMode(const char* path, bool forWrite, bool text) {
    // The int argument selects the virtual overload; a bool here would call this function again.
    return OpenMode(path, forWrite ? 2 : 0, text);
}

bool KEncryptedFile::Close() {
    bool ok = true;
    if (mDirty && mBufferedBlock >= 0) ok = FlushBlock(mBufferedBlock);
    mBufferedBlock = -1;
    mDirty = false;
    // The base Close comes first in the expression so that the file is closed even when the flush
    // failed.
    return KChainedFile::Close() && ok;
}

bool KEncryptedFile::LoadBlock(int64_t block) {
    // A block past the end starts as zeros, which become the padding when Write fills only part of
    // it.
    if (block > mLastBlock) {
        std::memset(mPlain, 0, BLOCK_SIZE);
        return true;
    }
    // After block 4 was read, the stream already stands at block 5 and needs no seek. A write in
    // between changes mLastOperation and forces one.
    if (!(mLastOperation == eBLOCK_READ && mLastUnderlyingBlock == block - 1))
        KChainedFile::Seek(0, mBaseOffset + block * BLOCK_SIZE);
    if (KChainedFile::Read(mCipher, BLOCK_SIZE) != BLOCK_SIZE) {
        // A block that cannot be read whole is not deciphered.
        mLastOperation = eNONE;
        mLastUnderlyingBlock = -1;
        return false;
    }
    mLastUnderlyingBlock = block;
    mLastOperation = eBLOCK_READ;
    TwofishDecrypt(mCipherInstance, mKeyInstance, mCipher, 128, mPlain);
    return true;
}

bool KEncryptedFile::FlushBlock(int64_t block) {
    TwofishEncrypt(mCipherInstance, mKeyInstance, mPlain, 128, mCipher);
    if (!(mLastOperation == eBLOCK_WRITTEN && mLastUnderlyingBlock == block - 1))
        KChainedFile::Seek(0, mBaseOffset + block * BLOCK_SIZE);
    if (KChainedFile::Write(mCipher, BLOCK_SIZE) != BLOCK_SIZE) {
        mLastOperation = eNONE;
        mLastUnderlyingBlock = -1;
        return false;
    }
    mLastUnderlyingBlock = block;
    mLastOperation = eBLOCK_WRITTEN;
    // Only a completed write extends the payload. On failure above, mDirty stays set and the block
    // can be flushed again.
    mLastBlock = std::max(mLastBlock, block);
    mDirty = false;
    return true;
}

size_t KEncryptedFile::Read(void* buffer, size_t count) {
    if (!buffer || count == 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const int64_t block = BlockOf(mPosition);
        if (block > mLastBlock) break;
        const size_t offset = size_t((mPosition - mBaseOffset) % BLOCK_SIZE);
        // With a base of 32, 20 bytes from position 50 start at offset 2: 14 come from block 1,
        // then 6 from block 2.
        const size_t chunk = std::min(size_t(BLOCK_SIZE) - offset, count - done);
        if (block != mBufferedBlock) {
            if (mDirty && !FlushBlock(mBufferedBlock)) break;
            if (!LoadBlock(block)) {
                mBufferedBlock = -1;
                break;
            }
            mBufferedBlock = block;
        }
        std::memcpy(out + done, mPlain + offset, chunk);
        mPosition += int64_t(chunk);
        done += chunk;
    }
    return done;
}

char* KEncryptedFile::ReadLine(char* buffer, int size) {
    if (!buffer || size <= 0) return nullptr;
    int stored = 0;
    while (stored < size - 1) {
        char c;
        if (Read(&c, 1) != 1) {
            buffer[stored] = '\0';
            return nullptr;
        }
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    buffer[stored] = '\0';
    return buffer;
}

size_t KEncryptedFile::Write(const void* buffer, size_t count) {
    if (!buffer || count == 0) return 0;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // BlockOf would return INT64_MAX here, which must not reach LoadBlock or FlushBlock.
        if (mPosition < mBaseOffset) break;
        const int64_t block = BlockOf(mPosition);
        const size_t offset = size_t((mPosition - mBaseOffset) % BLOCK_SIZE);
        const size_t chunk = std::min(size_t(BLOCK_SIZE) - offset, count - done);
        if (block != mBufferedBlock) {
            // Flushing comes first because loading overwrites the same plain buffer.
            if (mDirty && !FlushBlock(mBufferedBlock)) break;
            // The bytes of the block that are not overwritten keep their stored values.
            if ((offset != 0 || chunk < size_t(BLOCK_SIZE)) && !LoadBlock(block)) {
                mBufferedBlock = -1;
                break;
            }
            mBufferedBlock = block;
        }
        std::memcpy(mPlain + offset, in + done, chunk);
        mDirty = true;
        mPosition += int64_t(chunk);
        done += chunk;
    }
    return done;
}

int KEncryptedFile::Seek(int origin, int64_t offset) {
    int64_t target = offset;
    if (origin == 1) {
        target = mPosition + offset;
    } else if (origin == 2) {
        KChainedFile::Seek(2, 0);
        target = KChainedFile::Tell() + offset;
    }
    SetPosition(target);
    // SetPosition returns nothing, so success shows only in whether mPosition reached the target.
    return mPosition == target ? 0 : -1;
}

int64_t KEncryptedFile::Tell() {
    if (!IsOpen()) return 0;
    if (KChainedFile::Tell() == -1) return -1;
    // The underlying stream moves in whole blocks, so its own position is used only to detect
    // failure.
    return mPosition;
}

void KEncryptedFile::SetPosition(int64_t offset) {
    if (!IsOpen()) return;
    // An earlier error would otherwise make the check below reject a successful seek.
    KChainedFile::ClearError();
    const int failed = KChainedFile::Seek(0, offset);
    mLastUnderlyingBlock = -1;
    if (!failed && !KChainedFile::GetError()) mPosition = offset;
}

int KEncryptedFile::VPrintf(const char* format, va_list arguments) {
    return int(FormatAndWrite(format, arguments, true, [this](const char* text, size_t count) {
        return Write(text, count);
    }));
}

}  // namespace QOR::Fbx
