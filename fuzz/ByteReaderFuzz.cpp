// Feeds arbitrary bytes to the byte reader in both byte orders: the whole input read as text
// lines, as padded strings, as raw lines and as rows, and read in a mix of values and skips
// that the input itself steers. Every read must stay inside the data, every text within the
// reader's limit, and every read that is not at the end must consume something, so that no
// loop over an input can hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/ByteReader.h"

namespace {

using QOR::ByteReader;

void Check(bool condition) {
    if (!condition) std::abort();
}

void ReadAllLines(const char* data, int32_t size) {
    ByteReader reader(data, size, false);
    std::string line;
    while (!reader.IsAtEnd()) {
        const int32_t before = reader.GetPosition();
        Check(reader.ReadLine(line));
        Check(line.size() <= size_t(ByteReader::MAX_LINE));
        Check(reader.GetPosition() > before && reader.GetPosition() <= size);
    }
    Check(reader.ReadLine().empty());
}

void ReadAllStrings(const char* data, int32_t size, bool bigEndian) {
    ByteReader reader(data, size, bigEndian);
    while (!reader.IsAtEnd()) {
        const int32_t before = reader.GetPosition();
        int32_t count = -1;
        const std::string text = reader.ReadString(count);
        Check(text.size() <= size_t(ByteReader::MAX_LINE));
        Check(count > 0 && reader.GetPosition() == before + count && reader.GetPosition() <= size);
    }
}

void ReadRawLinesAndRows(const char* data, int32_t size) {
    ByteReader lines(data, size, false);
    char buffer[65];
    while (lines.ReadLineInto(buffer, 64)) Check(lines.GetPosition() <= size);
    ByteReader rows(data, size, false);
    std::vector<char> block(size_t(size) + 7);
    Check(rows.ReadRows(block.data(), 7, size / 7 + 1) == (size + 6) / 7);
}

// The input steers its own reading: each step byte picks a read or a skip.
void ReadSteered(const char* data, int32_t size) {
    ByteReader reader(data, size, (size & 1) != 0);
    for (int step = 0; step < 4096 && reader.CanRead(1); ++step) {
        const uint8_t op = reader.ReadU8();
        switch (op % 8) {
            case 0:
                reader.ReadU16();
                break;
            case 1:
                reader.ReadU32();
                break;
            case 2:
                reader.ReadFloat();
                break;
            case 3:
                reader.Skip(int32_t(int8_t(reader.ReadU8())) * 97);
                break;
            case 4: {
                char bytes[16];
                reader.Read(bytes, op % 17);
                break;
            }
            case 5: {
                int32_t count = 0;
                reader.ReadString(count);
                break;
            }
            case 6:
                reader.ReadLine();
                break;
            default:
                std::free(reader.ReadBlock(op % 33));
                break;
        }
        Check(reader.GetPosition() >= 0 && reader.GetPosition() <= size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int32_t length = int32_t(size);
    ReadAllLines(bytes, length);
    ReadAllStrings(bytes, length, false);
    ReadAllStrings(bytes, length, true);
    ReadRawLinesAndRows(bytes, length);
    ReadSteered(bytes, length);
    return 0;
}
