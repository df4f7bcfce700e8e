// The 3DS chunk toolkit: error state, chunk names and sibling order, reading a file's chunk
// tree with lazy payloads and checked lengths, and writing trees back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Chunk3dsFixture.h"
#include "fbx/formats/3ds/ChunkIds3ds.h"
#include "fbx/formats/3ds/ChunkNode.h"
#include "fbx/formats/3ds/ChunkPayloadLayout3ds.h"
#include "fbx/formats/3ds/Database3ds.h"
#include "fbx/formats/3ds/Errors3ds.h"
#include "fbx/formats/3ds/FileRecord3ds.h"
#include "support/PackageModels3ds.h"
#include "support/TempDir.h"

using namespace QOR::Fbx;
using namespace QOR::Test;

namespace {

// Builds small 3DS files from fixture bytes in a temporary directory, reads them through the
// toolkit, and compares the tree, the payloads, the error state and the bytes written back.
// ReadFile3ds holds a database and its open file for one scope, and tests reach the tree through
// Top. Payloads have to be asked for while that scope lives, because they come from the file the
// tree was read from. The error list and the open files belong to no single database, so a test
// ends one read, or clears the errors, before it expects an empty error state.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A database read from a file, released and closed at the end of the test.
struct ReadFile3ds {
    Database3ds* database = nullptr;
    FileRecord3ds* file = nullptr;
    // The read is skipped when the file did not open, but the database is initialised either way,
    // so the destructor has the same work to do. No result is checked here; a test looks at
    // ErrorPending3ds before it relies on the tree.
    explicit ReadFile3ds(const std::string& path) {
        file = OpenFile3ds(path.c_str(), "rb");
        InitDatabase3ds(&database);
        if (file) ReadDatabase3ds(file, database);
    }
    // Closes whatever files the toolkit has open, not just this one. A writer opened in the same
    // scope is finished here too, and two of these objects alive together would both lose their
    // files when the first one ends.
    ~ReadFile3ds() {
        ReleaseDatabase3ds(&database);
        CloseAllFiles3ds();
    }
    ChunkNode* Top() const { return database->top.get(); }
};

// Closes the file before returning, so callers can read the bytes back at once. The ASSERT macros
// need a void function and leave only this helper when they fail; the calling test runs on.
void WriteTree(ChunkNode* top, const std::string& path) {
    FileRecord3ds* out = OpenFile3ds(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(WriteChunkSubtree3ds(top, out->slot));
    CloseFile3ds(out);
}

// The smallest tree that still has a mesh, a material group and a keyframer with a parent link.
// Tests compare written files with this string byte for byte, so a change here has to be matched
// by the payload indices and names they check.
std::string SmallMesh() {
    // A count word, then three floats a point: (0,0,0), (1,0,0) and (0,1,0). In the loaded payload
    // the count is number 0 and the floats start at index 1.
    const std::string points =
        Chunk(POINT_ARRAY, {W(3), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(1), F(0)});
    const std::string group = Chunk(MSH_MAT_GROUP, {Z("red"), W(1), W(0)});
    // The count and the four words of the one face are the chunk's own 10 bytes. The two
    // sub-chunks follow directly, so a reader finds them only after working out the size of the
    // face data from the count.
    const std::string faces =
        Chunk(FACE_ARRAY, {W(1), W(0), W(1), W(2), W(7), group, Chunk(SMOOTH_GROUP, D(1))});
    const std::string object =
        Chunk(NAMED_OBJECT, {Z("box"), Chunk(N_TRI_OBJECT, {points, faces})});
    // The camera's header ends in 0, the NODE_ID of the object node, which makes box its parent.
    // The object's own header ends in 0xFFFF, which matches no node here. The instance name 1
    // turns the object's name into box.1 once the file is read.
    const std::string keyframer = Chunk(
        KFDATA, {Chunk(KFHDR, {W(5), Z("scene"), D(100)}),
                 Chunk(OBJECT_NODE_TAG,
                       {Chunk(NODE_ID, W(0)), Chunk(NODE_HDR, {Z("box"), W(0), W(0), W(0xFFFF)}),
                        Chunk(INSTANCE_NAME, Z("1"))}),
                 Chunk(CAMERA_NODE_TAG,
                       {Chunk(NODE_ID, W(1)), Chunk(NODE_HDR, {Z("cam"), W(0), W(0), W(0)})})});
    return Chunk(M3DMAGIC, {Chunk(M3D_VERSION, D(3)),
                            Chunk(MDATA, {Chunk(MESH_VERSION, D(3)), object}), keyframer});
}

}  // namespace

// The first 19 pushes fill entries 0 to 18 in order. The twentieth is kept apart in the overflow
// entry under its own code, 20, and entry 19 stays 0. Once more errors follow, the overflow entry
// gives up that code and reports N_ERRORS instead.
TEST(Errors3dsTest, ListKeepsNineteenErrorsThenTheOverflowEntry) {
    ClearErrors3ds();
    for (int i = 1; i <= 20; ++i) PushError3ds(i);
    EXPECT_TRUE(ErrorPending3ds());
    for (int i = 0; i < 19; ++i) EXPECT_EQ(ErrorEntry3dsAt(i).code, i + 1);
    EXPECT_EQ(ErrorEntry3dsAt(19).code, 0);
    EXPECT_EQ(OverflowError3ds().code, 20);
    for (int i = 0; i < 5; ++i) PushError3ds(ERR_NO_MEM);
    EXPECT_EQ(OverflowError3ds().code, N_ERRORS);
    EXPECT_STREQ(OverflowError3ds().text,
                 "N_ERRORS: More errors were reported then could be recorded.");
    EXPECT_STREQ(ErrorText3ds(20), "Unknown error code was encountered");
    EXPECT_STREQ(ErrorText3ds(21), "Unknown error code was encountered");
    EXPECT_STREQ(ErrorText3ds(ERR_READING_FILE),
                 "ERR_READING_FILE: Error occurred while reading file");
    ClearErrors3ds();
    EXPECT_FALSE(ErrorPending3ds());
    EXPECT_EQ(ErrorEntry3dsAt(0).code, 0);
}

TEST(ChunkIds3dsTest, NamesAndRanks) {
    // The lookup takes 32 bits, so 0x10000 has to come out as unknown rather than wrap to a 16-bit
    // id. The trailing space in the last name is part of the expected text.
    const struct {
        uint32_t id;
        const char* name;
    } names[] = {{0x0002, "M3D_VERSION"}, {0x2200, "FOG"},           {0x2201, "USE_FOG"},
                 {0xFFFF, "DUMMY"},       {0x0001, "UNKNOWN_CHUNK"}, {0x10000, "UNKNOWN_CHUNK"},
                 {0xCA60, "C_AUTO_WELD "}};
    for (const auto& entry : names) EXPECT_STREQ(ChunkIdName3ds(entry.id), entry.name);

    ChunkNode top;
    top.id = M3DMAGIC;
    // The children go in as the exact reverse of the order checked below, so plain appending would
    // fail. The parent takes ownership of each node.
    for (uint16_t id : {KFDATA, MDATA, M3D_VERSION})
        InsertChildByRank3ds(&top, NewChunkNodeOfId3ds(id));
    ASSERT_EQ(top.children.size(), 3u);
    EXPECT_EQ(top.Child(0)->id, M3D_VERSION);
    EXPECT_EQ(top.Child(1)->id, MDATA);
    EXPECT_EQ(top.Child(2)->id, KFDATA);

    // This parent is given no id; the two tags are ordered by their own ranks, ambient before
    // light although it went in last.
    ChunkNode keyframer;
    InsertChildByRank3ds(&keyframer, NewChunkNodeOfId3ds(LIGHT_NODE_TAG));
    InsertChildByRank3ds(&keyframer, NewChunkNodeOfId3ds(AMBIENT_NODE_TAG));
    EXPECT_EQ(keyframer.Child(0)->id, AMBIENT_NODE_TAG);
}

TEST(ChunkNode3dsTest, ReadsHeadersOnlyAndLoadsPayloadsOnDemand) {
    TempDir dir;
    ReadFile3ds read(dir.Write("mesh.3ds", SmallMesh()));
    ASSERT_FALSE(ErrorPending3ds()) << ErrorText3ds(FirstError3ds());
    EXPECT_EQ(GetDatabaseKind3ds(read.database), MESH_DB3DS);
    ChunkNode* points = FindInSubtree3ds(read.Top(), POINT_ARRAY);
    ASSERT_NE(points, nullptr);
    // Reading the tree leaves the payload null; only LoadPayload3ds fetches it. The pointer it
    // returns must not be used after DropLoadedPayload3ds, which is why the value at index 8 is
    // read through a second load.
    EXPECT_EQ(points->payload, nullptr);
    ChunkPayload3ds* payload = LoadPayload3ds(points);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->Number(0), 3u);
    // Index 0 is the count and 1 to 3 are the first point, so index 4 is the x of the second point
    // and index 8 the y of the third. Both are 1.
    EXPECT_FLOAT_EQ(payload->Real(4), 1.0f);
    DropLoadedPayload3ds(points);
    EXPECT_EQ(points->payload, nullptr);
    EXPECT_FLOAT_EQ(LoadPayload3ds(points)->Real(8), 1.0f);

    // The face array's own data comes before its sub-chunks.
    ChunkNode* faces = FindInSubtree3ds(read.Top(), FACE_ARRAY);
    ASSERT_EQ(faces->children.size(), 2u);
    EXPECT_EQ(faces->Child(0)->id, MSH_MAT_GROUP);
    EXPECT_STREQ(LoadPayload3ds(faces->Child(0))->Text(0), "red");

    // Copying moves a loaded payload; the source reads it again from the file.
    auto copy = CopyChunkSubtree3ds(points);
    EXPECT_NE(copy->payload, nullptr);
    EXPECT_EQ(points->payload, nullptr);
    EXPECT_EQ(LoadPayload3ds(points)->Number(0), 3u);
}

// A payload read after others were let go holds its own chunk's values and nothing of theirs:
// texts, raw bytes and keys of one kind of chunk never show in another.
TEST(ChunkNode3dsTest, EachLoadedPayloadHoldsOnlyItsOwnValues) {
    const std::string group = Chunk(MSH_MAT_GROUP, {Z("red"), W(2), W(0), W(1)});
    const std::string faces =
        Chunk(FACE_ARRAY, {W(1), W(0), W(1), W(2), W(7), group, Chunk(SMOOTH_GROUP, D(9))});
    const std::string mesh = Chunk(N_TRI_OBJECT, {Chunk(PROC_DATA, std::string("xyz")), faces});
    // The track's head is the flags word 3, two zero dwords and a key count of 1. The key follows
    // as frame 5, flags 0 and its three values.
    const std::string track =
        Chunk(POS_TRACK_TAG, {W(3), D(0), D(0), D(1), D(5), W(0), F(1), F(2), F(3)});
    const std::string file =
        Chunk(M3DMAGIC,
              {Chunk(MDATA, Chunk(NAMED_OBJECT, {Z("box"), mesh})),
               Chunk(KFDATA, Chunk(OBJECT_NODE_TAG,
                                   {Chunk(NODE_HDR, {Z("box"), W(0), W(0), W(0xFFFF)}), track}))});
    TempDir dir;
    ReadFile3ds read(dir.Write("kinds.3ds", file));
    ASSERT_FALSE(ErrorPending3ds()) << ErrorText3ds(FirstError3ds());

    TrackData3ds keys;
    keys.flags = 3;
    keys.keys.push_back({5, 0});
    keys.values = {1, 2, 3};
    // What a loaded chunk must hold. Numbers keep file order and include a leading count, so the
    // group's 2, 0, 1 is two faces, 0 and 1. Text goes to its own list even where it comes first
    // in the file.
    struct Case {
        uint32_t id;
        std::vector<uint32_t> numbers;
        std::vector<std::string> texts;
        std::string raw;
        bool track;
    };
    const Case cases[] = {
        {POS_TRACK_TAG, {}, {}, "", true},
        {MSH_MAT_GROUP, {2, 0, 1}, {"red"}, "", false},
        {PROC_DATA, {}, {}, "xyz", false},
        {SMOOTH_GROUP, {9}, {}, "", false},
        {FACE_ARRAY, {1, 0, 1, 2, 7}, {}, "", false},
        {NODE_HDR, {0, 0, 0xFFFF}, {"box"}, "", false},
    };
    // The chunk of the case's kind, loaded, holds the case's values alone; it is let go after.
    const auto expectOwnValues = [&](const Case& c) {
        ChunkNode* node = FindInSubtree3ds(read.Top(), c.id);
        const ChunkPayload3ds* payload = LoadPayload3ds(node);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->numbers, c.numbers);
        EXPECT_EQ(payload->texts, c.texts);
        EXPECT_EQ(std::string(payload->raw.begin(), payload->raw.end()), c.raw);
        ASSERT_EQ(payload->track != nullptr, c.track);
        if (c.track) EXPECT_EQ(*payload->track, keys);
        DropLoadedPayload3ds(node);
    };
    // Every kind after every other, each let go once read.
    for (const Case& before : cases)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ChunkIdName3ds(before.id)) + " then " + ChunkIdName3ds(c.id));
            ChunkNode* first = FindInSubtree3ds(read.Top(), before.id);
            ASSERT_NE(LoadPayload3ds(first), nullptr);
            DropLoadedPayload3ds(first);
            expectOwnValues(c);
        }
    // A payload left in a database when it is released serves a later one too, as empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("a released database then ") + ChunkIdName3ds(c.id));
        Database3ds* released = nullptr;
        InitDatabase3ds(&released);
        ASSERT_NE(released, nullptr);
        // A track payload is filled in all its parts: numbers, texts, raw bytes, and the track's
        // flags, keys and values. If release failed to empty one of them, at least one of the
        // cases checked next would show it.
        ChunkPayload3ds* filled = NewChunkNodeWithPayload3ds(released->top, POS_TRACK_TAG);
        ASSERT_NE(filled, nullptr);
        ASSERT_NE(filled->track, nullptr);
        filled->AddNumber(42);
        filled->AddText("stale");
        filled->raw = {1, 2};
        filled->track->flags = 5;
        filled->track->keys.push_back({9, 0});
        filled->track->values = {7, 7, 7};
        ReleaseDatabase3ds(&released);
        EXPECT_EQ(released, nullptr);
        expectOwnValues(c);
    }
}

// Files up to the limit are read whole and served from memory, larger ones from their stream;
// both give the same chunks and payloads.
TEST(ChunkNode3dsTest, SmallFilesAreReadFromMemoryLargeOnesFromTheirStream) {
    TempDir dir;
    // A point array of 60000 points takes 720008 bytes with its header, and the file with two such
    // meshes 1440070. The count is a 16-bit word, so a single array cannot grow past 65535 points.
    for (uint32_t count : {3u, 60000u}) {
        std::string points = W(count);
        for (uint32_t i = 0; i < count; ++i) points += F(float(i)) + F(0.5f) + F(-float(i));
        const std::string object =
            Chunk(NAMED_OBJECT, {Z("box"), Chunk(N_TRI_OBJECT, Chunk(POINT_ARRAY, points))});
        // Two copies of the long mesh pass the limit.
        const std::string meshes = count > 3 ? object + object : object;
        const std::string bytes = Chunk(M3DMAGIC, {Chunk(M3D_VERSION, D(3)), Chunk(MDATA, meshes)});
        ReadFile3ds read(dir.Write("points.3ds", bytes));
        ASSERT_FALSE(ErrorPending3ds()) << ErrorText3ds(FirstError3ds());
        ASSERT_NE(read.file, nullptr);
        EXPECT_EQ(read.file->is_held, int64_t(bytes.size()) <= HELD_FILE_LIMIT3DS) << count;
        EXPECT_EQ(FileSize3ds(read.file), int64_t(bytes.size()));
        ChunkPayload3ds* payload = LoadPayload3ds(FindInSubtree3ds(read.Top(), POINT_ARRAY));
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->Number(0), count);
        // Point i is (i, 0.5, -i). With the count at index 0, the last point's x is at 1 + 3 *
        // (count - 1) and its z at 3 * count. For three points these are indices 7 and 9, holding
        // 2 and -2.
        EXPECT_FLOAT_EQ(payload->Real(1 + 3 * (count - 1)), float(count - 1));
        EXPECT_FLOAT_EQ(payload->Real(3 * count), -float(count - 1));
        EXPECT_FALSE(ErrorPending3ds());
    }
}

TEST(ChunkNode3dsTest, KeyframerParentsBecomeNamesAfterReadAndNumbersBeforeWrite) {
    TempDir dir;
    ReadFile3ds read(dir.Write("mesh.3ds", SmallMesh()));
    ASSERT_FALSE(ErrorPending3ds());
    ChunkNode* camera = FindNodeByName3ds(read.database, "cam", CAMERA_NODE_TAG);
    ASSERT_NE(camera, nullptr);
    EXPECT_NE(FindNodeByName3ds(read.database, "box.1", OBJECT_NODE_TAG), nullptr);
    // The instance name is part of an object node's name after the read, so the bare name from the
    // header no longer finds it.
    EXPECT_EQ(FindNodeByName3ds(read.database, "box", OBJECT_NODE_TAG), nullptr);
    ChunkNode* parent = FindInSubtree3ds(camera, PARENT_NAME);
    ASSERT_NE(parent, nullptr);
    EXPECT_STREQ(LoadPayload3ds(parent)->Text(0), "box.1");

    // The parent name never reaches the file: the written tree equals the read one.
    const std::string out = dir / "out.3ds";
    WriteTree(read.Top(), out);
    EXPECT_EQ(ReadAll(out), SmallMesh());
}

TEST(ChunkNode3dsTest, BadLengthsEndTheReadWithTheToolkitError) {
    const std::string name = Chunk(NAMED_OBJECT, Z("box"));
    // Containers nested deeper than any writer makes, each length well formed.
    std::string nested;
    for (int level = 0; level < 100; ++level) nested = Chunk(MDATA, nested);
    // Each case breaks one rule that is checked while the tree is read, before a payload is
    // loaded. The child in the first claims 40 bytes where its parent has 12 left. The face array
    // announces 100 faces, 800 bytes, with one word after the count. The three bytes of abc cannot
    // hold a 6-byte header.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"child past its parent",
         RawChunk(M3DMAGIC, 6 + 12, RawChunk(MDATA, 40, std::string(6, 0)))},
        {"length below the header", Chunk(M3DMAGIC, RawChunk(MDATA, 3, std::string(6, 0)))},
        {"zero length", Chunk(M3DMAGIC, RawChunk(MDATA, 0, std::string(6, 0)))},
        {"top past the file", RawChunk(M3DMAGIC, 1000, Chunk(MDATA, ""))},
        {"faces past the chunk", Chunk(M3DMAGIC, Chunk(FACE_ARRAY, {W(100), W(0)}))},
        {"name without terminator", Chunk(M3DMAGIC, Chunk(NAMED_OBJECT, std::string(70, 'a')))},
        {"trailing bytes shorter than a header", Chunk(M3DMAGIC, name + "abc")},
        {"nesting too deep", Chunk(M3DMAGIC, nested)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // This scope has to end before the next file is opened, since the destructor closes
            // all open files and would take the good one with them.
            ReadFile3ds read(dir.Write("bad.3ds", c.bytes));
            EXPECT_TRUE(ErrorPending3ds());
            EXPECT_EQ(FirstError3ds(), ERR_INVALID_CHUNK);
        }
        // The next file starts from a clear state.
        ReadFile3ds good(dir.Write("good.3ds", SmallMesh()));
        EXPECT_FALSE(ErrorPending3ds());
    }
}

TEST(ChunkNode3dsTest, ShortPayloadsAndUnknownTopsAreReported) {
    TempDir dir;
    {
        // Five points need 60 bytes and the body has 4 after the count. Points are not looked at
        // while the tree is read, so the error appears only on loading, and the payload is still
        // returned with the count it did get.
        ReadFile3ds read(
            dir.Write("points.3ds", Chunk(M3DMAGIC, Chunk(POINT_ARRAY, {W(5), F(1)}))));
        ASSERT_FALSE(ErrorPending3ds());
        ChunkPayload3ds* payload = LoadPayload3ds(FindInSubtree3ds(read.Top(), POINT_ARRAY));
        EXPECT_TRUE(ErrorPending3ds());
        EXPECT_EQ(FirstError3ds(), ERR_READING_FILE);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->Number(0), 5u);
    }
    {
        // A top chunk of an unknown id is not an error. The database just has no known kind, and
        // the MDATA chunk inside is left unread.
        ReadFile3ds read(dir.Write("other.3ds", Chunk(0x1234, Chunk(MDATA, ""))));
        EXPECT_FALSE(ErrorPending3ds());
        EXPECT_EQ(GetDatabaseKind3ds(read.database), UNKNOWN_DB3DS);
        EXPECT_TRUE(read.Top()->children.empty());
    }
    {
        ReadFile3ds read(dir.Write("empty.3ds", ""));
        EXPECT_TRUE(ErrorPending3ds());
    }
    {
        // An extension entry's body is read whole: a length far past the file makes no room.
        ReadFile3ds read(dir.Write("huge.3ds", RawChunk(XDATA_ENTRY, 0x40A00002, "")));
        EXPECT_FALSE(ErrorPending3ds());
        EXPECT_EQ(LoadPayload3ds(read.Top()), nullptr);
        EXPECT_EQ(FirstError3ds(), ERR_READING_FILE);
    }
}

// A layout of numbers alone (bytes, words and dwords mixed) decodes to the numbers in field
// order after those the payload held; bytes past the layout stay raw; a body too short for it
// fails with the numbers read before the missing one.
TEST(ChunkNode3dsTest, NumberLayoutsDecodeInOrderKeepTheRestAndFailWhenShort) {
    // The layout is two bytes, a word and two dwords, 12 bytes in all. Little-endian, the bytes 3,
    // 4 give 0x0403 and 5 to 8 give 0x08070605. Cut to 7 bytes, the word is still whole but the
    // first dword has three of its four bytes, so decoding stops there.
    const std::vector<uint8_t> acubic = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        size_t size;
        std::vector<uint8_t> extra;
        bool decoded;
        std::vector<uint32_t> numbers;
    };
    const Case cases[] = {
        {"exact", 12, {}, true, {7, 1, 2, 0x0403, 0x08070605, 0x0C0B0A09}},
        {"longer", 12, {0xEE, 0xFF}, true, {7, 1, 2, 0x0403, 0x08070605, 0x0C0B0A09}},
        {"short", 7, {}, false, {7, 1, 2, 0x0403}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> body(acubic.begin(), acubic.begin() + std::ptrdiff_t(c.size));
        body.insert(body.end(), c.extra.begin(), c.extra.end());
        ChunkPayload3ds payload;
        // This number is there beforehand to show that decoding appends and does not start the
        // list afresh.
        payload.AddNumber(7);
        EXPECT_EQ(DecodePayload3ds(MAT_ACUBIC, body.data(), body.size(), payload), c.decoded)
            << c.name;
        // A failed decode is held only to the numbers read before the gap, so the list is compared
        // as a prefix. Its exact size and the raw rest are checked on success alone.
        ASSERT_GE(payload.numbers.size(), c.numbers.size()) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(payload.numbers.begin(),
                                        payload.numbers.begin() + std::ptrdiff_t(c.numbers.size())),
                  c.numbers)
            << c.name;
        if (c.decoded) {
            EXPECT_EQ(payload.numbers.size(), c.numbers.size()) << c.name;
            EXPECT_EQ(payload.raw, c.extra) << c.name;
        }
    }
}

TEST(ChunkNode3dsTest, WritingATreeBuiltInMemoryPatchesItsLengths) {
    // The top lives on the stack and owns the nodes added below it. No length is set on any of
    // them; the writer has to work them out.
    ChunkNode top;
    top.id = M3DMAGIC;
    ChunkNode* data = InsertChildByRank3ds(&top, NewChunkNodeOfId3ds(MDATA));
    ChunkNode* object = InsertChildByRank3ds(data, NewChunkNodeOfId3ds(NAMED_OBJECT));
    NewPayload3ds(object)->AddText("box");
    ChunkNode* header = AppendChildNode3ds(data, NewChunkNodeOfId3ds(NODE_HDR));
    ChunkPayload3ds* fields = NewPayload3ds(header);
    fields->AddText("n");
    for (uint32_t value : {0u, 0u, 0xFFFFu}) fields->AddNumber(value);
    // The parent name hangs below the header in memory but is missing from the expected bytes, and
    // the header keeps its 0xFFFF.
    NewPayload3ds(AppendChildNode3ds(header, NewChunkNodeOfId3ds(PARENT_NAME)))->AddText("p");
    TempDir dir;
    WriteTree(&top, dir / "made.3ds");
    const std::string expected =
        Chunk(M3DMAGIC, Chunk(MDATA, {Chunk(NAMED_OBJECT, Z("box")),
                                      Chunk(NODE_HDR, {Z("n"), W(0), W(0), W(0xFFFF)})}));
    EXPECT_EQ(ReadAll(dir / "made.3ds"), expected);
    // Writing stores the length in the node as well as in the file: 6 for the top, 6 for MDATA, 10
    // for the named object and 14 for the node header make 36.
    EXPECT_EQ(top.length, expected.size());
}

// Nodes share heap blocks with the nodes made beside them: each must stay whole until it goes
// itself, whichever thread made it, let go of its neighbours, or ended first.
TEST(ChunkNode3dsTest, NodesOutliveTheirNeighboursAndTheThreadThatMadeThem) {
    constexpr uint32_t COUNT = 200;  // several blocks' worth
    std::vector<std::unique_ptr<ChunkNode>> made;
    // Joining at once means the vector is touched by one thread at a time, and that the making
    // thread has ended before any node is released.
    std::thread([&made] {
        for (uint32_t i = 0; i < COUNT; ++i) made.push_back(NewChunkNodeOfId3ds(i));
    }).join();
    // Every other node goes, then nodes made here take their place among the survivors.
    for (uint32_t i = 0; i < COUNT; i += 2) made[i].reset();
    for (uint32_t i = 0; i < COUNT; i += 2) {
        // Even places get id 200 + i and one child, odd ones keep what the ended thread made.
        // Place 4 then holds id 204 with a child, and place 5 holds id 5 without one.
        made[i] = NewChunkNodeOfId3ds(COUNT + i);
        AppendChildNode3ds(made[i].get(), NewChunkNodeOfId3ds(i));
    }
    for (uint32_t i = 0; i < COUNT; ++i) {
        ASSERT_EQ(made[i]->id, i % 2 ? i : COUNT + i);
        ASSERT_EQ(made[i]->children.size(), i % 2 ? 0u : 1u);
    }
    // The survivors go on another thread than the one that made them.
    std::thread([&made] { made.clear(); }).join();
    EXPECT_EQ(NewChunkNodeOfId3ds(7)->id, 7u);
}

TEST(ChunkNode3dsTest, NewMeshDatabaseCarriesItsVersions) {
    Database3ds* database = nullptr;
    InitDatabase3ds(&database);
    CreateDatabase3ds(database, MESH_DB3DS);
    TempDir dir;
    FileRecord3ds* out = OpenFile3ds((dir / "new.3ds").c_str(), "wb");
    WriteDatabase3ds(out, database);
    EXPECT_FALSE(ErrorPending3ds());
    ReleaseDatabase3ds(&database);
    // The file is closed before its bytes are compared, because output still held back by an open
    // file would be missing from the read.
    CloseAllFiles3ds();
    const std::string expected =
        Chunk(M3DMAGIC, {Chunk(M3D_VERSION, D(3)), Chunk(MDATA, Chunk(MESH_VERSION, D(3))),
                         Chunk(KFDATA, Chunk(KFHDR, {W(5), Z(""), D(30)}))});
    EXPECT_EQ(ReadAll(dir / "new.3ds"), expected);
}

TEST(ChunkNode3dsTest, WritingOverTheFileBeingReadKeepsItsPayloads) {
    TempDir dir;
    const std::string path = dir.Write("same.3ds", SmallMesh());
    {
        ReadFile3ds read(path);
        // Opening with wb would normally empty the file at once, while the tree still has payloads
        // to fetch from it. The writer is left open on purpose of the scope's end, where the
        // destructor closes it, and the path is read back only after that.
        FileRecord3ds* out = OpenFile3ds(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(WriteChunkSubtree3ds(read.Top(), out->slot));
    }
    EXPECT_EQ(ReadAll(path), SmallMesh());
    // The test's own file must be the one entry left in the directory, so no helper file may stay
    // behind after the write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ChunkNode3dsTest, PackageFilesWriteBackByteForByte) {
    if (!std::filesystem::exists(MODELS_3DS)) GTEST_SKIP() << "assimp-testmodels is not installed";
    TempDir dir;
    for (const char* name : PACKAGE_FILES_3DS) {
        const std::string path = std::string(MODELS_3DS) + "/" + name;
        SCOPED_TRACE(path);
        {
            ReadFile3ds read(path);
            ASSERT_FALSE(ErrorPending3ds()) << ErrorText3ds(FirstError3ds());
            ASSERT_NE(GetDatabaseKind3ds(read.database), UNKNOWN_DB3DS);
            WriteTree(read.Top(), dir / "copy.3ds");
        }
        const std::string original = ReadAll(path);
        const std::string copy = ReadAll(dir / "copy.3ds");
        // Comparing inside EXPECT_TRUE makes a mismatch print the two sizes, not the full contents
        // of two binary files.
        EXPECT_TRUE(copy == original) << copy.size() << " of " << original.size() << " bytes";
    }
}
