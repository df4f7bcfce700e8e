// Feeds arbitrary bytes to the readers of password-protected FBX bodies: the checksum check
// and the deciphering reads, line reads and seeks of the encrypted file. The first byte picks
// the header length and the next sixteen the key. Every read must stay within the blocks that
// exist, and the input written back through an encrypted file must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fbx/core/KChainedFile.h"
#include "fbx/core/KCrcFile.h"
#include "fbx/core/KEncryptedFile.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KMemoryFile.h"

using namespace QOR::Fbx;

namespace {

void CheckChecksum(std::vector<char>& bytes) {
    if (bytes.empty()) return;  // a memory file needs a block
    KChainedFile stream;
    if (!stream.OpenMemory(bytes.data(), bytes.size(), false)) std::abort();
    KCrcFile check(0, &stream, KChainedFile::eREAD, false);
    const bool passed = check.Check();
    if (passed && bytes.size() < 4) std::abort();
    (void)check.ComputeCrc();
    if (stream.Tell() != 0) std::abort();
}

void ReadEncrypted(std::vector<char>& bytes, const uint8_t key[16], int64_t header,
                   const uint8_t* steps, size_t stepCount) {
    KEncryptedFile file(key, header);
    if (!file.OpenMemory(bytes.data(), bytes.size(), false)) std::abort();
    const int64_t blocks = file.GetLastBlock() + 1;
    const size_t payload = size_t(blocks) * KEncryptedFile::BLOCK_SIZE;
    char buffer[64];
    size_t total = 0;
    for (size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) {
        if (got > sizeof buffer) std::abort();
        total += got;
        if (total > payload) std::abort();
    }
    // Seeks and line reads driven by the input.
    for (size_t i = 0; i + 1 < stepCount; i += 2) {
        const int origin = steps[i] % 3;
        const int64_t offset = int64_t(int8_t(steps[i + 1])) * 5;
        file.Seek(origin, offset);
        if (steps[i] & 0x80) {
            char line[24];
            if (char* read = file.ReadLine(line, int(steps[i + 1] % sizeof line)))
                if (std::strlen(read) >= sizeof line) std::abort();
        } else if (file.Read(buffer, steps[i + 1] % sizeof buffer) > steps[i + 1] % sizeof buffer) {
            std::abort();
        }
    }
    file.Close();
}

// The payload written through an encrypted file reads back, padded to whole blocks.
void RoundTrip(const uint8_t key[16], int64_t header, const uint8_t* payload, size_t size) {
    KMemoryFile* memory = new KMemoryFile;
    if (!memory->OpenMemory(nullptr, 0, true)) std::abort();
    std::vector<char> headerBytes(size_t(header), 'H');
    if (header) memory->Write(headerBytes.data(), headerBytes.size());
    {
        KEncryptedFile writer(key, header);
        if (!writer.Attach(memory)) std::abort();
        if (writer.Write(payload, size) != size && size) std::abort();
        if (!writer.Close()) std::abort();
    }
    size_t written = 0;
    char* block = static_cast<char*>(memory->GetMemoryBuffer(written));
    delete memory;
    const size_t padded = (size + 15) / 16 * 16;
    if (written != size_t(header) + padded) std::abort();
    std::vector<char> bytes(block, block + written);
    KFbxFree(block);
    if (bytes.empty()) return;
    KEncryptedFile reader(key, header);
    if (!reader.OpenMemory(bytes.data(), bytes.size(), false)) std::abort();
    std::vector<char> back(padded + 16);
    if (reader.Read(back.data(), back.size()) != padded) std::abort();
    if (size && std::memcmp(back.data(), payload, size) != 0) std::abort();
    for (size_t i = size; i < padded; ++i)
        if (back[i] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<char> bytes(data, data + size);
    CheckChecksum(bytes);
    if (size < 17) return 0;
    const int64_t header = data[0] % 64;
    uint8_t key[16];
    std::memcpy(key, data + 1, 16);
    ReadEncrypted(bytes, key, header, data + 17, std::min<size_t>(size - 17, 64));
    RoundTrip(key, header, data + 17, size - 17);
    return 0;
}
