// Twofish, the encrypted file and the checksummed file.
#include "fbx/core/KEncryptedFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbx/core/KCrcFile.h"
#include "fbx/core/KFile.h"
#include "fbx/core/KMemoryFile.h"
#include "fbx/core/Twofish.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// Reads two digits per byte, so "9F58" gives 9F and 58. The loop also stops when a single digit is
// left over, which is then dropped.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        unsigned value = 0;
        std::sscanf(text + i, "%2x", &value);
        bytes.push_back(uint8_t(value));
    }
    return bytes;
}

// Enciphers with a fresh cipher instance and checks at once that deciphering restores the input.
// Lengths are passed in bits, so a 16-byte key is 128 and each 16-byte block is 128 as well. The
// input must be whole blocks.
std::vector<uint8_t> Encrypt(const std::vector<uint8_t>& key, const std::vector<uint8_t>& plain) {
    TwofishKeyInstance instance;
    EXPECT_EQ(TwofishMakeKey(instance, key.data(), int(key.size() * 8)), 1);
    TwofishCipherInstance cipher;
    std::vector<uint8_t> out(plain.size());
    EXPECT_EQ(TwofishEncrypt(cipher, instance, plain.data(), int(plain.size() * 8), out.data()),
              int(plain.size() * 8));
    std::vector<uint8_t> back(plain.size());
    TwofishDecrypt(cipher, instance, out.data(), int(out.size() * 8), back.data());
    EXPECT_EQ(back, plain) << "decryption undoes encryption";
    return out;
}

// The file tests write and read with this key. It is passed without a length, so it has to stay 16
// bytes.
const uint8_t KEY[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                         0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

TEST(TwofishTest, PublishedVectors) {
    // The first entry of the published tables: the zero key enciphers the zero block.
    EXPECT_EQ(Encrypt(std::vector<uint8_t>(16), std::vector<uint8_t>(16)),
              Hex("9F589F5CF6122C32B6BFEC2F2AE8C35A"));
    // The table goes on with the previous plain text as key and cipher text as plain text.
    EXPECT_EQ(Encrypt(std::vector<uint8_t>(16), Hex("9F589F5CF6122C32B6BFEC2F2AE8C35A")),
              Hex("D491DB16E7B1C39E86CB086B789F5419"));
    EXPECT_EQ(
        Encrypt(Hex("9F589F5CF6122C32B6BFEC2F2AE8C35A"), Hex("D491DB16E7B1C39E86CB086B789F5419")),
        Hex("019F9809DE1711858FAAC3A3BA20FBC3"));
    // The key size alone selects the variant: 24 bytes are 192 bits, and the 32 bytes below are
    // 256.
    EXPECT_EQ(Encrypt(std::vector<uint8_t>(24), std::vector<uint8_t>(16)),
              Hex("EFA71F788965BD4453F860178FC19101"));
    EXPECT_EQ(Encrypt(std::vector<uint8_t>(32), std::vector<uint8_t>(16)),
              Hex("57FF739D4DC92C1BD7FC01700CC8216F"));
}

TEST(TwofishTest, ModesAndChecks) {
    TwofishKeyInstance key;
    ASSERT_EQ(TwofishMakeKey(key, KEY, 128), 1);
    // TwofishMakeKey leaves this mark in the instance; an instance that was never prepared is
    // refused further down.
    EXPECT_EQ(key.keySignature, 0x48534946u);
    TwofishKeyInstance badLength;
    // The tests accept keys of 128, 192 and 256 bits; 96 is reported as a bad key instance.
    EXPECT_EQ(TwofishMakeKey(badLength, KEY, 96), eTWOFISH_BAD_KEY_INSTANCE);

    uint8_t plain[48], out[48], back[48];
    for (int i = 0; i < 48; ++i) plain[i] = uint8_t(i * 7);
    TwofishCipherInstance ecb;
    // 384 bits are 48 bytes, three blocks, which is the least that shows chaining beyond the
    // second block.
    ASSERT_EQ(TwofishEncrypt(ecb, key, plain, 384, out), 384);
    // CBC with a zero vector: the first block equals ECB, the others are chained.
    TwofishCipherInstance cbc;
    cbc.mode = eTWOFISH_CBC;
    uint8_t chained[48];
    ASSERT_EQ(TwofishEncrypt(cbc, key, plain, 384, chained), 384);
    EXPECT_EQ(std::memcmp(chained, out, 16), 0);
    EXPECT_NE(std::memcmp(chained + 16, out + 16, 16), 0);
    // Deciphering gets its own instance so that it starts from the same vector as the enciphering
    // did, not from a state left by it.
    TwofishCipherInstance cbcBack;
    cbcBack.mode = eTWOFISH_CBC;
    TwofishDecrypt(cbcBack, key, chained, 384, back);
    EXPECT_EQ(std::memcmp(back, plain, 48), 0);
    // 1-bit feedback works on any number of bits.
    TwofishCipherInstance cfb, cfbBack;
    cfb.mode = cfbBack.mode = eTWOFISH_CFB1;
    // 21 bits fill two bytes and the top five bits of a third. The buffers are cleared first so
    // that the bits outside the message have a known value, and the last byte is compared without
    // its low three bits.
    std::memset(out, 0, sizeof out);
    std::memset(back, 0, sizeof back);
    ASSERT_EQ(TwofishEncrypt(cfb, key, plain, 21, out), 21);
    ASSERT_EQ(TwofishDecrypt(cfbBack, key, out, 21, back), 21);
    EXPECT_EQ(back[0], plain[0]);
    EXPECT_EQ(back[1], plain[1]);
    EXPECT_EQ(back[2] >> 3, plain[2] >> 3);

    // 100 bits are not a multiple of the 128-bit block, which this mode requires.
    EXPECT_EQ(TwofishEncrypt(ecb, key, plain, 100, out), eTWOFISH_BAD_INPUT_LENGTH);
    TwofishCipherInstance broken;
    broken.cipherSignature = 0;
    EXPECT_EQ(TwofishEncrypt(broken, key, plain, 128, out), eTWOFISH_BAD_CIPHER_STATE);
    TwofishKeyInstance unset;
    EXPECT_EQ(TwofishDecrypt(ecb, unset, plain, 128, out), eTWOFISH_BAD_KEY_INSTANCE);
    // The round count is part of the check on a key. This spoils the key for further use, so it
    // comes last.
    key.rounds = 15;
    EXPECT_EQ(TwofishEncrypt(ecb, key, plain, 128, out), eTWOFISH_BAD_KEY_INSTANCE);
}

// Writes a header through the plain stream, then a payload through an encrypted file.
std::string WriteEncrypted(const std::string& path, const std::string& header,
                           const std::string& payload) {
    // Allocated on the heap because the true at the end of the constructor call below hands the
    // stream to the encrypted file, so it is not deleted here.
    KChainedFile* plain = new KChainedFile;
    EXPECT_TRUE(plain->OpenMode(path.c_str(), KFile::eREAD_WRITE, false));
    plain->Write(header.data(), header.size());
    KEncryptedFile encrypted(KEY, int64_t(header.size()), plain, KChainedFile::eWRITE, true);
    // Positions count from the start of the underlying file, so a new encrypted file stands just
    // behind the header.
    EXPECT_EQ(encrypted.Tell(), int64_t(header.size()));
    EXPECT_EQ(encrypted.Write(payload.data(), payload.size()), payload.size());
    // Closing writes out the last, partly filled block, so it has to happen before the bytes are
    // read from disk.
    EXPECT_TRUE(encrypted.Close());
    return TempDir::Read(path);
}

std::string ReadEncrypted(const std::string& path, size_t headerSize, size_t count) {
    KChainedFile* plain = new KChainedFile;
    EXPECT_TRUE(plain->Open(path.c_str(), "rb"));
    // Seek takes the origin first and the offset second, the reverse of fseek; origin 0 is the
    // start of the file.
    plain->Seek(0, int64_t(headerSize));
    KEncryptedFile encrypted(KEY, int64_t(headerSize), plain, KChainedFile::eREAD, true);
    std::string payload(count, '\0');
    // The string shrinks to the number of bytes read, so callers see a short read as a shorter
    // string.
    payload.resize(encrypted.Read(payload.data(), count));
    return payload;
}

TEST(KEncryptedFileTest, RoundTripInWholeBlocks) {
    TempDir dir;
    const std::string path = dir / "protected.fbx";
    // The explicit length keeps the zero bytes, at which a plain literal would be cut.
    const std::string header("Rezeviv FBX Binary  \0\x1a\0", 23);
    const std::string payload = "twenty bytes of data";
    const std::string bytes = WriteEncrypted(path, header, payload);
    ASSERT_EQ(bytes.size(), header.size() + 32) << "two blocks after the header";
    EXPECT_EQ(bytes.substr(0, header.size()), header) << "the header stays plain";
    EXPECT_EQ(bytes.find("twenty"), std::string::npos) << "the payload is enciphered";

    const std::string back = ReadEncrypted(path, header.size(), 100);
    // 100 bytes were asked for, but the 20 bytes of payload occupy two blocks of 16. The file does
    // not record the true length, so the caller has to know where its data ends.
    ASSERT_EQ(back.size(), 32u) << "the payload reads back in whole blocks";
    EXPECT_EQ(back.substr(0, 20), payload);
    EXPECT_EQ(back.substr(20), std::string(12, '\0')) << "the last block is padded with zeros";

    // A longer payload written in pieces and read line by line.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    KChainedFile* plain = new KChainedFile;
    ASSERT_TRUE(plain->OpenMode((dir / "lines.bin").c_str(), KFile::eREAD_WRITE, false));
    plain->Write("HDR", 3);
    {
        KEncryptedFile encrypted(KEY, 3, plain, KChainedFile::eWRITE, true);
        // Steps of 7 do not divide 16, so pieces cross block borders: the third covers bytes 14 to
        // 20.
        for (size_t at = 0; at < text.size(); at += 7)
            ASSERT_EQ(encrypted.Write(text.data() + at, std::min<size_t>(7, text.size() - at)),
                      std::min<size_t>(7, text.size() - at));
        EXPECT_EQ(encrypted.Printf("%s", "end"), 4) << "formatted text with its zero";
        ASSERT_TRUE(encrypted.Close());
    }
    // Without a stream in the constructor the file is opened by name later, and reading again
    // starts behind the three header bytes.
    KEncryptedFile reader(KEY, 3);
    ASSERT_TRUE(reader.OpenMode((dir / "lines.bin").c_str(), false, false));
    EXPECT_EQ(reader.Tell(), 3);
    char line[32];
    for (int i = 0; i < 300; ++i) {
        ASSERT_NE(reader.ReadLine(line, sizeof line), nullptr) << i;
        ASSERT_EQ(std::string(line), "line " + std::to_string(i) + "\n");
    }
    char end[4];
    ASSERT_EQ(reader.Read(end, 4), 4u);
    EXPECT_EQ(std::string(end, 4), std::string("end", 4));
    // After the text and its terminator only zeros remain in the last block, so no line can be
    // completed and the answer is null.
    EXPECT_EQ(reader.ReadLine(line, sizeof line), nullptr) << "the zero padding has no line feed";

    // Seeking to the start of the file moves before the payload: nothing to read there.
    EXPECT_EQ(reader.Seek(0, 0), 0);
    EXPECT_EQ(reader.Read(end, 4), 0u);
    EXPECT_EQ(reader.Seek(2, 0), 0);
    // The lines make 70 + 720 + 1800 = 2590 bytes. With the 4 from Printf that is 2594, rounded up
    // to 2608, and the header brings the end to 2611.
    EXPECT_EQ(reader.Tell(), int64_t(3 + (text.size() + 4 + 15) / 16 * 16)) << "after the padding";
}

TEST(KEncryptedFileTest, PartialWritesKeepTheRestOfTheBlock) {
    TempDir dir;
    const std::string path = dir / "p.bin";
    WriteEncrypted(path, "H", "0123456789abcdefXYZ");
    // Changed in place, in a memory copy of the file.
    std::string bytes = TempDir::Read(path);
    KMemoryFile memory;
    ASSERT_TRUE(memory.OpenMemory(bytes.data(), bytes.size(), false));
    {
        KEncryptedFile file(KEY, 1);
        ASSERT_TRUE(file.Attach(&memory));
        // Blocks are counted from 0, so the 19 characters, which need two blocks, give 1.
        EXPECT_EQ(file.GetLastBlock(), 1);
        // The position includes the header, so 1 + 5 is the character '5' of the payload. The
        // other bytes of its block have to be deciphered first and written back with the change.
        file.SetPosition(1 + 5);
        EXPECT_EQ(file.Write("*", 1), 1u);
        // Destroyed without Close: the changed block is still written.
    }
    // The first memory file worked directly on the string's bytes, so opening them again shows
    // what was written. The scope above must have ended by then, because the destructor does the
    // writing.
    KMemoryFile reread;
    ASSERT_TRUE(reread.OpenMemory(bytes.data(), bytes.size(), false));
    KEncryptedFile file(KEY, 1);
    ASSERT_TRUE(file.Attach(&reread));
    char back[32] = {};
    ASSERT_EQ(file.Read(back, 32), 32u);
    EXPECT_EQ(std::string(back, 19), "01234*6789abcdefXYZ");

    // A file that holds only the header has no blocks.
    dir.Write("empty.bin", "HEAD");
    KEncryptedFile empty(KEY, 4);
    ASSERT_TRUE(empty.OpenMode((dir / "empty.bin").c_str(), KFile::eREAD, false));
    EXPECT_EQ(empty.GetLastBlock(), -1);
    EXPECT_EQ(empty.Read(back, 8), 0u);
}

TEST(KEncryptedFileTest, TamperedAndTruncatedFilesAreDetected) {
    TempDir dir;
    const std::string path = dir / "t.bin";
    const std::string original = WriteEncrypted(path, "HDR", "secret payload of 32 bytes!!!!!!");
    ASSERT_EQ(original.size(), 3u + 32u);

    // A flipped bit garbles its whole block and nothing else.
    std::string tampered = original;
    // Payload byte 20 lies in the second block, which holds bytes 16 to 31, so the first 16
    // characters must still read correctly.
    tampered[3 + 20] ^= 0x01;
    dir.Write("t.bin", tampered);
    const std::string garbled = ReadEncrypted(path, 3, 32);
    ASSERT_EQ(garbled.size(), 32u);
    EXPECT_EQ(garbled.substr(0, 16), "secret payload o");
    EXPECT_NE(garbled.substr(16), "f 32 bytes!!!!!!");

    // A cut block is not deciphered.
    dir.Write("t.bin", original.substr(0, original.size() - 5));
    EXPECT_EQ(ReadEncrypted(path, 3, 32), "secret payload o");

    // The wrong key gives no plain text back.
    KChainedFile* plain = new KChainedFile;
    dir.Write("t.bin", original);
    ASSERT_TRUE(plain->Open(path.c_str(), "rb"));
    const uint8_t other[16] = {1};
    KEncryptedFile wrong(other, 3, plain, KChainedFile::eREAD, true);
    wrong.SetPosition(3);
    char text[32];
    // Read still returns the full count under another key, so only the content shows the
    // difference.
    ASSERT_EQ(wrong.Read(text, 32), 32u);
    EXPECT_EQ(std::string(text, 32).find("secret"), std::string::npos);
}

TEST(KEncryptedFileTest, FailedWritesAreReported) {
    // A fixed memory block of header + one block: the second block cannot be written.
    char block[4 + 16] = {};
    KMemoryFile memory;
    ASSERT_TRUE(memory.OpenMemory(block, sizeof block, false));
    KEncryptedFile file(KEY, 4);
    ASSERT_TRUE(file.Attach(&memory));
    // All 19 bytes are accepted, since the last three only wait in the block buffer. Their failure
    // shows up at Close, so its result has to be checked as well.
    EXPECT_EQ(file.Write("0123456789abcdefXYZ", 19), 19u);
    EXPECT_FALSE(file.Close()) << "the last block did not fit";
    KEncryptedFile again(KEY, 4);
    ASSERT_TRUE(again.Attach(&memory));
    std::string data(40, 'x');
    // The second block is taken in before writing it fails, so its 16 bytes are counted. The
    // remaining 8 of the 40 are refused.
    EXPECT_EQ(again.Write(data.data(), data.size()), 32u)
        << "writing stops at the block that could not be written";
    // Position 2 lies inside the four header bytes, before the first block.
    again.SetPosition(2);
    EXPECT_EQ(again.Write("x", 1), 0u) << "nothing is written into the header";
}

TEST(KCrcFileTest, TableAndCheckValue) {
    KCrcFile crc;
    // Entry 1 is the generator polynomial itself, which shows that the table works from the most
    // significant bit.
    EXPECT_EQ(crc.GetTableEntry(1), 0x04C11DB7u);
    EXPECT_EQ(crc.GetTableEntry(0), 0u);
    const unsigned char check[] = "123456789";
    // Update takes and returns the running value as it is, so the caller supplies the starting
    // ones and the final complement.
    EXPECT_EQ(~crc.Update(0xFFFFFFFFu, check, 9), 0xFC891918u) << "the CRC-32/BZIP2 check value";

    TempDir dir;
    const std::string path = dir / "c.fbx";
    KCrcFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), "w+b"));
    writer.Write("123456789", 9);
    EXPECT_EQ(~writer.ComputeCrc(), 0xFC891918u);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(TempDir::Read(path), std::string("123456789\xFC\x89\x19\x18", 13))
        << "the complement follows, most significant byte first";

    KCrcFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), "rb"));
    EXPECT_TRUE(reader.Check());
    // Running the checksum over data followed by its own complement always ends at the same
    // constant, whatever the data. Check can therefore treat the trailer like any other bytes.
    EXPECT_EQ(reader.ComputeCrc(), KCrcFile::RESIDUE);
    reader.Close();

    // Any changed byte, trailer included, fails the check; so does a short file.
    const std::string good = TempDir::Read(path);
    // The file has 13 bytes, so indexes 9 to 12 change the trailer. Flipping one bit is a change
    // that a CRC detects in any position.
    for (size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] ^= 0x20;
        dir.Write("c.fbx", bad);
        KCrcFile tampered;
        ASSERT_TRUE(tampered.Open(path.c_str(), "rb"));
        EXPECT_FALSE(tampered.Check()) << "byte " << i;
    }
    // Two bytes cannot even hold the four-byte trailer.
    dir.Write("c.fbx", "\xC7\x04");
    KCrcFile tiny;
    ASSERT_TRUE(tiny.Open(path.c_str(), "rb"));
    EXPECT_FALSE(tiny.Check());
    KCrcFile writing;
    ASSERT_TRUE(writing.Open((dir / "w.bin").c_str(), "w+b"));
    EXPECT_FALSE(writing.Check()) << "only a file opened for reading is checked";
}

TEST(KCrcFileTest, TheFieldFileCheckAndUnclosedWriters) {
    TempDir dir;
    const std::string path = dir / "d.bin";
    {
        KCrcFile writer;
        ASSERT_TRUE(writer.Open(path.c_str(), "w+b"));
        writer.Write("payload", 7);
        // Destroyed unclosed: the trailer is still appended.
    }
    // Seven bytes of payload and four of trailer show that the destructor finished the file.
    EXPECT_EQ(TempDir::Read(path).size(), 11u);
    // The field file's way: a checksum view over its own open stream, not owned.
    KChainedFile stream;
    ASSERT_TRUE(stream.Open(path.c_str(), "rb"));
    // Any position other than the start would do; it lets the test see that the check puts the
    // stream back.
    stream.Seek(0, 3);
    {
        // The final false leaves ownership with the caller, and the scope makes the view's
        // destructor run before the stream is examined.
        KCrcFile check(0, &stream, KChainedFile::eREAD, false);
        EXPECT_TRUE(check.Check());
    }
    EXPECT_TRUE(stream.IsOpen()) << "the view leaves the stream open";
    EXPECT_EQ(stream.Tell(), 3) << "and where it was";

    // A trailer that cannot be written is reported.
    char block[8] = {};
    KMemoryFile memory;
    ASSERT_TRUE(memory.OpenMemory(block, sizeof block, false));
    KCrcFile full;
    ASSERT_TRUE(full.Attach(&memory));
    full.Write("12345678", 8);
    EXPECT_FALSE(full.Close());
}

}  // namespace
}  // namespace QOR::Fbx
