// Password-protected files: what stays in clear, the checksum of files the toolkit writes, and
// the scrambled password.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fbx/io/KFbx.h"
#include "support/FbxFieldFiles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::FbxForm;
using QOR::Test::TempDir;

// Writes two known fields to files in a temporary directory, then searches the raw bytes or
// reopens the files with KFbx. Document gives the tests the same content, so finding "the plans"
// or reading Count as 3 shows whether it is hidden or came through. Later steps change, shorten or
// lock a file and look at the open result, the error and the password state.
void Document(KFbx& fbx) {
    fbx.FieldWriteStringNamed("Secret", "the plans");
    fbx.FieldWriteIntNamed("Count", 3);
}

TEST(KFbxProtectionTest, OnlyTheHeaderPartStaysInClear) {
    TempDir dir;
    ASSERT_TRUE(QOR::Test::WriteFbx(dir / "plain.fbx", FbxForm::Binary, Document));
    ASSERT_TRUE(QOR::Test::WriteFbx(dir / "locked.fbx", FbxForm::Protected, Document));
    const std::string plain = TempDir::Read(dir / "plain.fbx");
    const std::string locked = TempDir::Read(dir / "locked.fbx");
    // The plain file is the control: it shows that this search finds the text when it is not
    // enciphered.
    EXPECT_NE(plain.find("the plans"), std::string::npos);
    EXPECT_EQ(locked.find("the plans"), std::string::npos);
    EXPECT_EQ(locked.find("FileId"), std::string::npos);
    // The header and the header extension, up to its null record, read in clear.
    const size_t headerEnd = locked.find("FBXHeaderExtension") - 13;
    // A record has 13 bytes before its name, so the first record starts at 27, after 23 signature
    // bytes and a 4-byte version. A missing name stops the test here, before headerEnd serves as
    // an index.
    ASSERT_EQ(headerEnd, 27u);
    uint32_t end = 0;
    // A record opens with the file offset of its end, which is where the null record must stand.
    std::memcpy(&end, &locked[headerEnd], 4);
    EXPECT_EQ(locked.substr(end, 13), std::string(13, '\0'))
        << "the null record ends the clear part";
    // The length is given because the value holds zero bytes: 15 characters, then the integer 1 in
    // four bytes, lowest first.
    EXPECT_NE(locked.substr(0, end).find(std::string("EncryptionTypeI\x01\0\0\0", 19)),
              std::string::npos);
    const size_t payload = end + 13 + 160;
    EXPECT_EQ((locked.size() - payload) % 16, 4u) << "whole enciphered blocks and the checksum";
}

TEST(KFbxProtectionTest, ChecksumOfWrittenFiles) {
    TempDir dir;
    const std::string path = dir / "locked.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(path, FbxForm::Protected, Document));
    {
        KFbx fbx;
        ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path, true)) << fbx.GetLastErrorString();
        EXPECT_STREQ(fbx.FieldReadStringNamed("Secret", ""), "the plans");
        EXPECT_TRUE(fbx.CheckFileCrc());
    }
    const std::string bytes = TempDir::Read(path);
    // A changed byte anywhere fails the test.
    std::string changed = bytes;
    // Flips one bit 36 bytes ahead of the four checksum bytes, so the content no longer matches
    // the stored checksum.
    changed[changed.size() - 40] ^= 0x10;
    const std::string damaged = dir.Write("damaged.fbx", changed);
    {
        KFbx fbx;
        EXPECT_FALSE(QOR::Test::OpenFbx(fbx, damaged, true));
        EXPECT_EQ(fbx.GetLastErrorID(), KFbx::eCrcCheckFailed);
        EXPECT_STREQ(fbx.GetLastErrorString(), "CRC check failed");
    }
    // A file without a checksum has nothing to test.
    const std::string bare = dir.Write("bare.fbx", bytes.substr(0, bytes.size() - 4));
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, bare, true)) << fbx.GetLastErrorString();
    EXPECT_EQ(fbx.FieldReadIntNamed("Count", 0), 3);
}

TEST(KFbxProtectionTest, Passwords) {
    EXPECT_EQ(KFbx::ScrambleNodeId(""), "@");
    EXPECT_EQ(KFbx::UnscrambleNodeId("@", 1), "");
    for (const char* password : {"", "a", "secret word", "\x7f\x01 odd"}) {
        const std::string scrambled = KFbx::ScrambleNodeId(password);
        // One character more than the password, even for the empty one, which becomes "@".
        EXPECT_EQ(scrambled.size(), std::strlen(password) + 1);
        EXPECT_EQ(KFbx::UnscrambleNodeId(scrambled.data(), scrambled.size()), password);
    }
    TempDir dir;
    const std::string path = dir / "password.fbx";
    ASSERT_TRUE(QOR::Test::WriteFbx(path, FbxForm::Protected, [](KFbx& fbx) {
        EXPECT_TRUE(fbx.WriteNodeIdPassword("open sesame"));
        EXPECT_FALSE(fbx.WriteNodeIdPassword("again")) << "one password per file";
        Document(fbx);
    }));
    KFbx fbx;
    ASSERT_TRUE(QOR::Test::OpenFbx(fbx, path));
    // The refused second password must leave no second field behind.
    EXPECT_EQ(fbx.FieldGetInstanceCount("NodeId"), 1);
    EXPECT_TRUE(fbx.HasNodeId());
    // A wrong password, here by one capital letter, keeps the file locked; the right one clears
    // HasNodeId, and from then on other text passes too.
    EXPECT_FALSE(fbx.CheckNodeIdPassword("open Sesame"));
    EXPECT_TRUE(fbx.HasNodeId());
    EXPECT_TRUE(fbx.CheckNodeIdPassword("open sesame"));
    EXPECT_FALSE(fbx.HasNodeId());
    EXPECT_TRUE(fbx.CheckNodeIdPassword("anything")) << "unlocked";

    ASSERT_TRUE(QOR::Test::WriteFbx(dir / "ascii.fbx", FbxForm::Ascii, [](KFbx& fbx) {
        EXPECT_FALSE(fbx.WriteNodeIdPassword("never")) << "binary files only";
    }));
}

}  // namespace
}  // namespace QOR::Fbx
