// KFbx: password-protected binary files. After the header extension and a null record, a
// protected file carries a 160-byte encryption header in clear (80 pseudo-random 16-bit
// numbers, the stream key among them); every later byte is enciphered. A file written by the
// toolkit ends with a checksum of all its bytes (4 bytes after the enciphered blocks, which
// always come in whole 16-byte blocks, so a file carries one exactly when its enciphered part
// is 4 bytes longer than a multiple of 16). The password itself travels scrambled in the field
// "NodeId".
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KCrcFile.h"
#include "fbx/core/KEncryptedFile.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxFieldList.h"
#include "fbx/io/KFbxFileImpl.h"

namespace QOR::Fbx {

namespace {

constexpr int ENCRYPTION_HEADER_SIZE = 160;
// Where the 16 key bytes lie inside the encryption header.
constexpr int KEY_OFFSET = 52;
constexpr char SCRAMBLE_KEY[5] = {'Q', 'o', 'r', '3', 'D'};

}  // namespace

bool KFbx::WriteEncryptionHeader(uint8_t key[16]) {
    KFbxFileImpl& impl = *mImpl;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::minstd_rand generator(uint32_t(seconds.count()));
    uint8_t header[ENCRYPTION_HEADER_SIZE];
    for (int i = 0; i < ENCRYPTION_HEADER_SIZE; i += 2) {
        const uint32_t value = generator();
        header[i] = uint8_t(value);
        header[i + 1] = uint8_t(value >> 8);
    }
    std::memcpy(key, header + KEY_OFFSET, 16);
    return impl.mStream && impl.Write(header, sizeof header) == sizeof header;
}

bool KFbx::ReadEncryptionHeader(uint8_t key[16]) {
    KFbxFileImpl& impl = *mImpl;
    uint8_t header[ENCRYPTION_HEADER_SIZE];
    if (!impl.mStream || impl.mStream->Read(header, sizeof header) != sizeof header) return false;
    std::memcpy(key, header + KEY_OFFSET, 16);
    return true;
}

KEncryptedFile* KFbx::NewEncryptedFile(const uint8_t key[16], int64_t start, KChainedFile* stream,
                                       int mode) {
    return KFbxNew<KEncryptedFile>(key, start, stream, mode, false);
}

bool KFbx::CheckFileCrc() {
    KFbxFileImpl& impl = *mImpl;
    if (impl.mOpenMode == eOpenCreate || !impl.mStreamOwner || !impl.mStreamOwner->IsOpen() ||
        !(impl.mBinary && impl.mEncrypted))
        return true;
    // A file without a checksum has nothing to test.
    if (!impl.mHasChecksum) return true;
    KCrcFile checksum(0, impl.mStreamOwner, KChainedFile::eREAD, false);
    if (checksum.Check()) return true;
    impl.SetError(eCrcCheckFailed);
    return false;
}

// ----- Password -----

std::string KFbx::ScrambleNodeId(const char* password) {
    if (!password) password = "";
    // The terminating zero takes part, so the result is never empty.
    const size_t length = std::strlen(password) + 1;
    std::string out(length, '\0');
    out[0] = char(uint8_t(password[0]) ^ 0x40);
    for (size_t i = 1; i < length; ++i)
        out[i] = char(uint8_t(out[i - 1]) ^ uint8_t(password[i]) ^ uint8_t(SCRAMBLE_KEY[i % 5]));
    return out;
}

std::string KFbx::UnscrambleNodeId(const char* bytes, size_t length) {
    std::string out(length, '\0');
    if (!bytes || length == 0) return std::string();
    out[0] = char(uint8_t(bytes[0]) ^ 0x40);
    for (size_t i = 1; i < length; ++i)
        out[i] = char(uint8_t(bytes[i - 1]) ^ uint8_t(bytes[i]) ^ uint8_t(SCRAMBLE_KEY[i % 5]));
    // The restored text ends at its terminating zero.
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool KFbx::WriteNodeIdPassword(const char* password) {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mBinary || impl.mNodeIdPresent || !password ||
        (impl.mCurrentBlock && impl.mCurrentBlock->mParent) || !impl.CanWrite())
        return false;
    const std::string scrambled = ScrambleNodeId(password);
    FieldWriteBegin("NodeId");
    WriteStringBytes(scrambled.data(), scrambled.size());
    FieldWriteEnd();
    if (impl.HasError()) return false;
    impl.mNodeIdPresent = true;
    impl.mNodeId = scrambled;
    return true;
}

void KFbx::ReadNodeId() {
    KFbxFileImpl& impl = *mImpl;
    impl.mNodeIdPresent = false;
    impl.mNodeId.clear();
    KFbxFieldList* block = impl.mCurrentBlock;
    if (!block) return;
    KFbxFieldEntry* entry = block->FindEntry("NodeId");
    if (!entry || entry->mInstances.empty()) entry = block->FindEntry("Param2a");
    if (!entry || entry->mInstances.empty()) return;
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!entry->mInstances[0]->GetBinaryBytes(0, 'S', bytes, length)) return;
    impl.mNodeId.assign(reinterpret_cast<const char*>(bytes), length);
    impl.mNodeIdPresent = true;
}

bool KFbx::HasNodeId() const { return mImpl->mNodeIdPresent; }

bool KFbx::CheckNodeIdPassword(const char* password) {
    KFbxFileImpl& impl = *mImpl;
    if (!impl.mNodeIdPresent) return true;
    if (UnscrambleNodeId(impl.mNodeId.data(), impl.mNodeId.size()) != (password ? password : ""))
        return false;
    impl.mNodeIdPresent = false;
    return true;
}

}  // namespace QOR::Fbx
