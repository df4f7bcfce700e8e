// The 3DS toolkit's primitives on the current file, its string length check and its text list.
#include <gtest/gtest.h>

#include <string>

#include "Chunk3dsFixture.h"
#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/ChunkPrimitives3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/FileRecord3ds.h"
#include "fbx/formats/3ds/TextList3ds.h"
#include "support/TempDir.h"

using namespace QOR::Fbx;
using namespace QOR::Test;

// Checks the primitives that work on the current file against bytes built by hand with the
// fixture, first writing and then reading. SetCurrentFileByIndex3ds picks the file, and the calls
// after it carry no file argument, so it has to be repeated whenever another file is opened for
// use. Values have no tags or separators: each read must match the write in type and order, or all
// that follow are shifted. The remaining tests cover text limits, the growing text list, skipping
// a chunk's own data, storing a payload and freeing siblings.
TEST(ChunkPrimitives3dsTest, ValuesWrittenReadBackInFileOrder) {
    TempDir dir;
    const std::string path = dir / "p.3ds";
    FileRecord3ds* out = OpenFile3ds(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    SetCurrentFileByIndex3ds(out->slot);
    PutChunkHead3ds(0x4D4D, 0);
    PutByte3ds(7);
    PutWord3ds(0x1234);
    PutDword3ds(0x89ABCDEF);
    PutReal3ds(1.5f);
    PutTriple3ds({1, 2, 3});
    PutPair3ds({4, 5});
    PutFaceEntry3ds({1, 2, 3, 4});
    TrackData3ds track;
    track.flags = 3;
    // The head stores the key count, 2, taken from the size of this list. Only one key is written
    // after it, so the count is not checked against the keys that follow.
    track.keys.resize(2);
    PutTrackHead3ds(track);
    TrackKey3ds key;
    key.frame = -5;
    // 0x12 has two bits set, and two floats follow the flags in the file: the continuity and
    // ease_from values set here.
    key.flags = 0x12;
    key.continuity = 0.5f;
    key.ease_from = 2;
    PutTrackKey3ds(key);
    PutText3ds("name");
    PutPaddedText3ds("abc", 8);
    // The head went out with length 0 because the size was not known yet. With the chunk starting
    // at 0 and the file position at its end, the length becomes 86.
    PatchChunkLength3ds(0, TellFile3ds());
    ASSERT_FALSE(ErrorPending3ds());
    CloseFile3ds(out);

    const std::string expected =
        Chunk(0x4D4D, std::string(1, 7) + W(0x1234) + D(0x89ABCDEF) + F(1.5f) + F(1) + F(2) + F(3) +
                          F(4) + F(5) + W(1) + W(2) + W(3) + W(4) + W(3) + D(0) + D(0) + D(2) +
                          D(uint32_t(-5)) + W(0x12) + F(0.5f) + F(2) + Z("name") +
                          std::string("abc\0\0\0\0\0", 8));
    FileRecord3ds* in = OpenFile3ds(dir.Write("e.3ds", expected).c_str(), "rb");
    ASSERT_NE(in, nullptr);
    SetCurrentFileByIndex3ds(in->slot);
    ChunkNode head;
    GetChunkHead3ds(head);
    EXPECT_EQ(head.id, 0x4D4Du);
    EXPECT_EQ(head.length, expected.size());
    EXPECT_EQ(GetByte3ds(), 7);
    EXPECT_EQ(GetWord3ds(), 0x1234);
    EXPECT_EQ(GetDword3ds(), 0x89ABCDEFu);
    EXPECT_EQ(GetReal3ds(), 1.5f);
    EXPECT_EQ(GetTriple3ds(), (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(GetPair3ds(), (std::array<float, 2>{4, 5}));
    EXPECT_EQ(GetFaceEntry3ds(), (FaceEntry3ds{1, 2, 3, 4}));
    TrackData3ds head2;
    EXPECT_EQ(GetTrackHead3ds(head2), 2u);
    EXPECT_EQ(head2.flags, 3);
    EXPECT_EQ(GetTrackKey3ds(), key);
    EXPECT_EQ(GetText3ds(63), "name");
    EXPECT_EQ(GetPaddedTextInto3ds(8), "abc");
    EXPECT_FALSE(ErrorPending3ds());
    // The file of the same bytes as the one written.
    SeekFile3ds(0);
    // The string has its full size before the read, since GetBlock3ds fills the memory it is
    // given. The block ends exactly at the end of the file, so the dword read next has nothing
    // left.
    std::string written(expected.size(), '\0');
    FileRecord3ds* again = OpenFile3ds(path.c_str(), "rb");
    SetCurrentFileByIndex3ds(again->slot);
    GetBlock3ds(written.size(), written.data());
    EXPECT_EQ(written, expected);
    // Reading past the end gives 0 and the toolkit's error.
    EXPECT_EQ(GetDword3ds(), 0u);
    EXPECT_EQ(FirstError3ds(), ERR_READING_FILE);
    CloseAllFiles3ds();
}

TEST(ChunkPrimitives3dsTest, TextsStopAtTheirLimit) {
    TempDir dir;
    FileRecord3ds* in =
        OpenFile3ds(dir.Write("t.3ds", "abcdef" + std::string(1, '\0') + "xyz").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    SetCurrentFileByIndex3ds(in->slot);
    // The limit counts the terminator too, so a limit of 4 leaves room for three characters, which
    // are returned along with the error.
    EXPECT_EQ(GetTextInto3ds(4), "abc");  // four bytes without a terminator
    EXPECT_EQ(FirstError3ds(), ERR_READING_FILE);
    CloseAllFiles3ds();

    ClearErrors3ds();
    const std::string longest(31, 'm');
    EXPECT_EQ(LengthWithin3ds("rb", 30), 2u);
    // With a limit of 30, a text of 31 characters still passes and returns its length. At 32 the
    // result is 0 with an error, so 0 alone does not tell a rejected text from an empty one.
    EXPECT_EQ(LengthWithin3ds(longest.c_str(), 30), 31u);
    EXPECT_FALSE(ErrorPending3ds());
    EXPECT_EQ(LengthWithin3ds((longest + "m").c_str(), 30), 0u);
    EXPECT_EQ(FirstError3ds(), ERR_STRING_TOO_LONG);
    ClearErrors3ds();
    EXPECT_EQ(LengthWithin3ds(nullptr, 30), 0u);
    EXPECT_EQ(FirstError3ds(), ERR_INVALID_ARG);
    ClearErrors3ds();
}

TEST(ChunkPrimitives3dsTest, TextListGrowsByFive) {
    TextList3ds list;
    // Asking for 0 still gives room for five. The sixth append finds the list full and raises the
    // capacity to 10.
    NewTextList3ds(list, 0);
    EXPECT_EQ(list.Capacity(), 5u);
    for (int i = 0; i < 6; ++i) AppendText3ds(list, "t" + std::to_string(i));
    EXPECT_EQ(list.count, 6u);
    EXPECT_EQ(list.Capacity(), 10u);
    EXPECT_EQ(list.items[5], "t5");
    FreeTextList3ds(list);
    EXPECT_EQ(list.count, 0u);
}

TEST(ChunkPrimitives3dsTest, OwnDataIsSkippedAndPayloadsStored) {
    TempDir dir;
    const std::string header = Chunk(NODE_HDR, {Z("box"), W(1), W(2), W(0xFFFF)});
    const std::string faces = Chunk(FACE_ARRAY, {W(1), W(0), W(1), W(2), W(0)});
    FileRecord3ds* in = OpenFile3ds(dir.Write("o.3ds", header + faces).c_str(), "rb");
    ASSERT_NE(in, nullptr);
    SetCurrentFileByIndex3ds(in->slot);
    // Both chunks are 16 bytes long and have no sub-chunks, so skipping their own data must end at
    // 16 and 32. The file and position are set by hand because no tree reader fills them in here.
    for (int64_t start : {int64_t(0), int64_t(header.size())}) {
        ChunkNode node;
        node.read_file = in->slot;
        node.position = start;
        SeekFile3ds(start);
        GetChunkHead3ds(node);
        SkipOwnData3ds(&node);
        EXPECT_EQ(TellFile3ds(), start + int64_t(node.length)) << node.id;
    }
    EXPECT_FALSE(ErrorPending3ds());
    CloseAllFiles3ds();

    const std::string path = dir / "s.3ds";
    FileRecord3ds* out = OpenFile3ds(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    SetCurrentFileByIndex3ds(out->slot);
    std::unique_ptr<ChunkNode> node;
    ChunkPayload3ds* payload = NewChunkNodeWithPayload3ds(node, NODE_HDR);
    payload->AddText("box");
    for (uint32_t value : {1u, 2u, 0xFFFFu}) payload->AddNumber(value);
    StorePayload3ds(node.get());
    CloseAllFiles3ds();
    // StorePayload3ds writes the body without the 6-byte header, so that part of the expected
    // chunk is cut off.
    EXPECT_EQ(TempDir::Read(path), header.substr(6));

    // Freeing a parent's first child frees every child.
    auto parent = NewChunkNodeOfId3ds(MDATA);
    for (uint32_t id : {MESH_VERSION, MASTER_SCALE, NAMED_OBJECT})
        AppendChildNode3ds(parent.get(), NewChunkNodeOfId3ds(id));
    // Freeing a child takes its later siblings too: the second and third go, and the first stays.
    FreeChunkChain3ds(parent->Child(1));
    EXPECT_EQ(parent->children.size(), 1u);
    FreeChunkChain3ds(parent->Child(0));
    EXPECT_TRUE(parent->children.empty());
}
