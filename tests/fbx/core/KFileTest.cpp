// Disk, memory and chained files, the small file wrapper and the growable byte block.
#include "fbx/core/KFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fbx/core/KByteBuffer.h"
#include "fbx/core/KChainedFile.h"
#include "fbx/core/KFbxFile.h"
#include "fbx/core/KFbxMemory.h"
#include "fbx/core/KMemoryFile.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// Exercises the file classes on real files in a temporary folder and on blocks of memory, checking
// bytes, positions and return values. The disk tests prepare or write a file, open it by kind or
// mode string, then seek and read; written bytes are compared on disk after Close. The memory
// tests use the same calls on a growable or a fixed block, where some seek rules differ. Chained
// files pass their calls on to a file attached or opened beneath them, and the last test covers
// the resizable byte block.
TEST(KFileTest, OpeningKindsAndModes) {
    TempDir dir;
    KFile file;
    EXPECT_TRUE(file.Close()) << "closing a closed file";
    EXPECT_FALSE(file.OpenMode((dir / "x.bin").c_str(), 4, false));
    // An empty result would also fit an empty file, so the stream opened next is what shows that
    // no file was made.
    EXPECT_FALSE(TempDir::Read(dir / "x.bin").size());
    EXPECT_FALSE(std::ifstream(dir / "x.bin").good()) << "an unknown kind touches nothing";

    ASSERT_TRUE(file.OpenMode((dir / "x.bin").c_str(), 2, false));  // w+b
    EXPECT_EQ(file.GetOpenKind(), KFile::eREAD_WRITE);
    EXPECT_EQ(file.Write("abc", 3), 3u);
    // The write left the position after "abc"; without going back the read would find nothing.
    file.SetPosition(0);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 3u) << "readable as well";
    EXPECT_TRUE(file.Close());
    ASSERT_TRUE(file.OpenMode((dir / "x.bin").c_str(), 3, true));  // at
    EXPECT_EQ(file.GetOpenKind(), KFile::eAPPEND);
    // Append mode puts these bytes behind the "abc" already on disk, giving "abcde".
    file.Write("de", 2);
    file.Close();
    EXPECT_EQ(TempDir::Read(dir / "x.bin"), "abcde");
    ASSERT_TRUE(file.Open((dir / "x.bin").c_str(), "rb"));
    EXPECT_EQ(file.GetOpenKind(), KFile::eREAD);
    EXPECT_STREQ(file.GetPath().GetBuffer(), (dir / "x.bin").c_str());
    file.Close();
    EXPECT_FALSE(file.Open((dir / "missing.bin").c_str(), "rb"));
    EXPECT_STREQ(file.GetPath().GetBuffer(), (dir / "missing.bin").c_str()) << "kept on failure";

    // Operations on a closed file answer neutrally.
    int32_t value = 5;
    EXPECT_EQ(file.Read(buffer, 1), 0u);
    // A closed file answers 0 and not the 5 passed in, unlike a failed read on an open disk file,
    // which returns the value it was given.
    EXPECT_EQ(file.ReadInt32(value), 0);
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Truncate(0), -1);
    EXPECT_EQ(file.ReadString(buffer, 8), nullptr);
    EXPECT_FALSE(file.IsEOF());
}

TEST(KFileTest, BackslashesAndLetterCaseAtTheSystemBoundary) {
    TempDir dir;
    dir.Write("Scene.FBX", "data");
    KFile file;
    // The last separator is a backslash and the name is in lower case, while the file on disk is
    // "Scene.FBX", so both lookups are needed at once.
    const std::string windows = dir.Path() + "\\scene.fbx";
    ASSERT_TRUE(file.Open(windows.c_str(), "rb")) << "'\\' separates and case is retried";
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 4u);
    file.Close();
    std::filesystem::create_directories(dir / "Textures");
    ASSERT_TRUE(file.Open((dir.Path() + "/textures\\new.png").c_str(), "wb"))
        << "a new file goes into the folder found ignoring case";
    file.Close();
    EXPECT_TRUE(std::filesystem::exists(dir / "Textures/new.png"));
}

// Opening for reading: what the path names decides, as spelled first; the case and '\\'
// lookups only for a name missing as spelled, and a read never makes a file.
TEST(KFileTest, OpeningForReadingFindsWhatThePathNames) {
    TempDir dir;
    dir.Write("empty.bin", "");
    // This backslash is part of the file name. The file b.bin in folder a is the one a converted
    // path would reach, so "literal" or "split" tells which of the two was opened.
    dir.Write("a\\b.bin", "literal");
    dir.Write("Upper.bin", "upper");
    std::filesystem::create_directories(dir / "a");
    dir.Write("a/b.bin", "split");
    std::filesystem::create_directories(dir / "folder");
    struct Case {
        const char* name;
        const char* mode;
        bool opens;
        const char* content;  // what a read gives, when it opens
    };
    // A missing file fails even with "r+b", which also allows writing. A folder does open, as an
    // empty file does, and gives no bytes.
    const Case cases[] = {
        {"missing.bin", "rb", false, nullptr}, {"missing.bin", "r+b", false, nullptr},
        {"empty.bin", "rb", true, ""},         {"a\\b.bin", "rb", true, "literal"},
        {"UPPER.bin", "rb", true, "upper"},    {"folder", "rb", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        KFile file;
        const std::string path = dir.Path() + "/" + c.name;
        ASSERT_EQ(file.Open(path.c_str(), c.mode), c.opens);
        EXPECT_EQ(file.IsOpen(), c.opens);
        // The path is kept as it was asked for, also after a failure or when the file was found
        // under another letter case, as "UPPER.bin" is.
        EXPECT_STREQ(file.GetPath().GetBuffer(), path.c_str());
        if (!c.opens) continue;
        char buffer[16] = {};
        // The buffer starts as zeros and is longer than the longest content, so what was read ends
        // in a null for the string comparison.
        EXPECT_EQ(file.Read(buffer, sizeof buffer), std::strlen(c.content));
        EXPECT_STREQ(buffer, c.content);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.bin"));

    // Without read permission the file is not opened, and no other spelling is tried.
    dir.Write("locked.bin", "x");
    // A second file whose name differs only in case: if the refused open went on to the lookup
    // ignoring case, it would find this one.
    dir.Write("LOCKED.BIN", "other");
    std::filesystem::permissions(dir / "locked.bin", std::filesystem::perms::none);
    // Probes whether the permission counts for the current user. Where it does not, the open is
    // expected to succeed and must give the single byte "x", not "other".
    const bool enforced = !std::ifstream(dir / "locked.bin").good();  // not for the superuser
    KFile file;
    EXPECT_EQ(file.Open((dir / "locked.bin").c_str(), "rb"), !enforced);
    char buffer[16] = {};
    if (!enforced) {
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 1u) << "the file as spelled";
    }
}

TEST(KFileTest, LinesWordsAndTypedReads) {
    TempDir dir;
    const std::string path = dir.Write("t.txt", std::string("a\rb\r\ncd\nlast") + "\x12\x34");
    KFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb"));
    char line[16];
    // A lone '\r' ends a line, while "\r\n" is taken as one ending; the ending stays in the
    // returned text.
    EXPECT_STREQ(file.ReadString(line, sizeof line), "a\r");
    EXPECT_STREQ(file.ReadString(line, sizeof line), "b\r\n");
    EXPECT_STREQ(file.ReadString(line, 3), "cd") << "size - 1 characters at most";
    // The short read before stopped ahead of the line break, so the rest of that line is just
    // "\n".
    EXPECT_STREQ(file.ReadString(line, sizeof line), "\n");
    EXPECT_EQ(file.ReadString(line, 0), nullptr);
    int16_t swapped = 0;
    // Origin 2 is the end of the file and a negative offset goes back from it, here to the bytes
    // 0x12 0x34. Read with swapping they give 0x1234.
    file.Seek(2, -2);
    EXPECT_EQ(file.ReadInt16(swapped, true), 0x1234);
    EXPECT_EQ(file.ReadInt16(swapped, false), 0x1234) << "a failed read keeps the value";
    EXPECT_EQ(file.ReadString(line, sizeof line), nullptr) << "nothing left";
    EXPECT_TRUE(file.IsEOF());
    // Only the end mark is cleared here; no seek is involved.
    file.ClearError();
    EXPECT_FALSE(file.IsEOF());
    file.Close();

    const std::string words = dir.Write("w.txt", "abcdefg h");
    ASSERT_TRUE(file.Open(words.c_str(), "rb"));
    char word[6];
    // In word mode the size counts characters without the terminator, so 5 characters need the 6
    // bytes of this buffer. A longer word is continued by the next call, and the space that ends
    // "fg" is not returned.
    EXPECT_STREQ(file.ReadString(word, 5, true), "abcde");
    EXPECT_STREQ(file.ReadString(word, 5, true), "fg");
    EXPECT_STREQ(file.ReadString(word, 5, true), "h");
    EXPECT_EQ(file.ReadString(word, 5, true), nullptr);
    file.Close();

    const std::string numbers = dir.Write("n.bin", std::string("\x01\x02\x03\x04\xFF", 5));
    ASSERT_TRUE(file.Open(numbers.c_str(), "rb"));
    uint32_t u = 0;
    EXPECT_EQ(file.ReadUInt32(u, true), 0x01020304u);
    unsigned char c = 0;
    EXPECT_EQ(file.ReadUChar(c), 0xFF);
    char keep = 'k';
    // All five bytes are used up, so the read fails and returns the value passed in.
    EXPECT_EQ(file.ReadChar(keep), 'k');
    // Origin 1 is the current position: 5 - 4 = 1.
    EXPECT_EQ(file.Seek(1, -4), 0);
    EXPECT_EQ(file.Tell(), 1);
    file.Close();
}

// A file opened for reading answers seeks back and forth, past its end and before its start
// as the system does, whether it is small enough to be read whole at once, read where asked
// for its head and whole after, or too large to be read whole.
TEST(KFileTest, SeeksOfAReadFileKeepTheSystemRules) {
    TempDir dir;
    for (const size_t size : {size_t(300), size_t(600) << 10, size_t(3) << 20}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // The letters repeat every 23 bytes, a length that does not divide the round offsets used
        // below, so a read from a wrong place is likely to show. At size 300 the offset 300 / 8 =
        // 37 holds 'a' + 14 = 'o'.
        for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i % 23);
        const std::string path = dir.Write("r.bin", bytes);
        KFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "rb"));
        char got[4] = {};
        // Its size, then its head read again and again, as a format probe does.
        EXPECT_EQ(file.Seek(2, 0), 0);
        EXPECT_EQ(file.Tell(), int64_t(size));
        for (int pass = 0; pass < 3; ++pass) {
            file.SetPosition(0);
            ASSERT_EQ(file.Read(got, 4), 4u);
            EXPECT_EQ(std::string(got, 4), bytes.substr(0, 4));
            file.SetPosition(int64_t(size / 8));
            ASSERT_EQ(file.Read(got, 4), 4u);
            EXPECT_EQ(std::string(got, 4), bytes.substr(size / 8, 4));
        }
        // Jumps from the end to the start, the middle and near the start. The 7 has to stay last:
        // its four bytes leave the position at 11, on which the relative seek below builds.
        for (const size_t at : {size - 4, size_t(0), size / 2, size_t(7)}) {
            file.SetPosition(int64_t(at));
            ASSERT_EQ(file.Read(got, 4), 4u);
            EXPECT_EQ(std::string(got, 4), bytes.substr(at, 4)) << at;
            EXPECT_EQ(file.Tell(), int64_t(at + 4));
        }
        // From 11 back to 9; reading one byte then leaves the position at 10, which the refused
        // seek must not change.
        EXPECT_EQ(file.Seek(1, -2), 0);
        EXPECT_EQ(file.Read(got, 1), 1u);
        EXPECT_EQ(got[0], bytes[9]);
        EXPECT_EQ(file.Seek(0, -1), -1) << "before the start";
        EXPECT_EQ(file.Tell(), 10) << "a refused seek leaves the position";
        EXPECT_EQ(file.Seek(2, -3), 0);
        EXPECT_EQ(file.Read(got, 4), 3u) << "the last three bytes";
        EXPECT_EQ(std::string(got, 3), bytes.substr(size - 3));
        EXPECT_TRUE(file.IsEOF());
        EXPECT_EQ(file.Seek(0, int64_t(size) + 100), 0) << "past the end, as on disk";
        EXPECT_EQ(file.Tell(), int64_t(size) + 100);
        // Reading past the end gives no bytes but is not an error.
        EXPECT_EQ(file.Read(got, 4), 0u);
        EXPECT_EQ(file.GetError(), 0);
        file.SetPosition(0);
        // A size of 3 leaves room for two characters and the terminator.
        EXPECT_STREQ(file.ReadString(got, 3), "ab");
        // A file read whole lends its bytes, through a chained file too, until it closes.
        int64_t held = 0;
        const char* content = file.GetContent(held);
        KChainedFile chained;
        ASSERT_TRUE(chained.Attach(&file));
        int64_t chainedSize = 0;
        // The chained file passes on the same pointer, not a copy of the bytes.
        EXPECT_EQ(chained.GetContent(chainedSize), content);
        // The limit for lending is 1 << 20 = 1048576 bytes. The sizes 300 and 614400 are within
        // it; 3145728 is not, and gives null with a size of 0.
        if (size <= (size_t(1) << 20)) {
            ASSERT_NE(content, nullptr);
            EXPECT_TRUE(std::string(content, size_t(held)) == bytes);
            EXPECT_EQ(chainedSize, held);
        } else {
            EXPECT_EQ(content, nullptr);
            EXPECT_EQ(held, 0);
        }
        // Taken over, the bytes are the caller's; the file goes on reading from the disk.
        int64_t taken = -1;
        // Ownership moves to the caller with the very block that was lent before. For the largest
        // size both pointers are null and both sizes 0, so the same checks hold.
        const std::unique_ptr<char[]> owned = file.TakeContent(taken);
        EXPECT_EQ(owned.get(), content);
        EXPECT_EQ(taken, held);
        EXPECT_EQ(file.GetContent(held), nullptr);
        // The block now belongs to the caller, so these reads show that the file no longer depends
        // on it.
        for (const size_t at : {size - 4, size_t(0)}) {
            file.SetPosition(int64_t(at));
            ASSERT_EQ(file.Read(got, 4), 4u);
            EXPECT_EQ(std::string(got, 4), bytes.substr(at, 4)) << at;
        }
        EXPECT_EQ(file.Seek(2, -3), 0);
        EXPECT_EQ(file.Tell(), int64_t(size) - 3);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(file.GetContent(held), nullptr);
        EXPECT_EQ(held, 0);
        // A file not yet read gives its bytes whole too, and reads on from where it stands.
        KFile fresh;
        ASSERT_TRUE(fresh.Open(path.c_str(), "rb"));
        // Taken before any read, the content comes whole and the position stays at 0, as the read
        // after it shows.
        const std::unique_ptr<char[]> whole = fresh.TakeContent(taken);
        if (size <= (size_t(1) << 20)) {
            ASSERT_NE(whole, nullptr);
            EXPECT_TRUE(std::string(whole.get(), size_t(taken)) == bytes);
        } else {
            EXPECT_EQ(whole, nullptr);
            EXPECT_EQ(taken, 0);
        }
        ASSERT_EQ(fresh.Read(got, 4), 4u);
        EXPECT_EQ(std::string(got, 4), bytes.substr(0, 4));
    }
    // A file open for writing lends nothing.
    KFile written;
    ASSERT_TRUE(written.Open((dir / "w.bin").c_str(), "w+b"));
    written.Write("abcd", 4);
    written.Seek(0, 0);
    // Starts at 1 so that the 0 set by the refusal can be seen.
    int64_t held = 1;
    EXPECT_EQ(written.GetContent(held), nullptr);
    EXPECT_EQ(held, 0);
}

TEST(KFileTest, PrintfWritesAnyLength) {
    TempDir dir;
    KFile file;
    ASSERT_TRUE(file.Open((dir / "p.txt").c_str(), "wb"));
    // "%%" prints one percent sign, so the text is "5%-x" and the count is 4.
    EXPECT_EQ(file.Printf("%d%%-%s", 5, "x"), 4);
    const std::string longText(40000, 'z');
    EXPECT_EQ(file.Printf("%s", longText.c_str()), 40000);
    // Cuts off the "x" and the whole long text, leaving the first three bytes.
    EXPECT_EQ(file.Truncate(3), 0);
    file.Close();
    EXPECT_EQ(TempDir::Read(dir / "p.txt"), "5%-");

    KFbxFile wrapper;
    ASSERT_TRUE(wrapper.Open((dir / "obj.txt").c_str(), "wt"));
    EXPECT_TRUE(wrapper.IsOpen());
    // The percent sign comes in as an argument, so it is not read as a format. The line is 7 bytes
    // long, and the "x" after it brings the position to 8.
    wrapper.Printf("v %s\n", "100%");
    wrapper.Write("x", 1);
    EXPECT_EQ(wrapper.Tell(), 8);
    wrapper.Close();
    EXPECT_EQ(TempDir::Read(dir / "obj.txt"), "v 100%\nx");
    ASSERT_TRUE(wrapper.Open((dir / "obj.txt").c_str(), "rt"));
    char line[16];
    EXPECT_STREQ(wrapper.ReadString(line, sizeof line), "v 100%\n");
    EXPECT_EQ(wrapper.Seek(0, 0), 0);
    EXPECT_EQ(wrapper.Read(line, 2), 2u);
    EXPECT_FALSE(wrapper.IsEOF());
}

TEST(KMemoryFileTest, FixedAndGrowableBlocks) {
    KMemoryFile closed;
    EXPECT_FALSE(closed.IsOpen());
    // A null block is refused when the file may not grow, and also when it is said to hold bytes.
    // Only null with size 0 and growing allowed starts an empty block.
    EXPECT_FALSE(closed.OpenMemory(nullptr, 0, false));
    EXPECT_FALSE(closed.OpenMemory(nullptr, 4, true));

    KMemoryFile growable;
    ASSERT_TRUE(growable.OpenMemory(nullptr, 0, true));
    EXPECT_TRUE(growable.IsOpen());
    EXPECT_EQ(growable.GetOpenKind(), KFile::eREAD_WRITE);
    EXPECT_EQ(growable.Write("0123456789", 10), 10u);
    // One more than the 10 bytes written. The next 2 bytes do not fit into 11, so the capacity
    // doubles to 22, which then also holds the three characters of "[7]".
    EXPECT_EQ(growable.GetCapacity(), 11u);
    EXPECT_EQ(growable.GetSize(), 10u);
    EXPECT_EQ(growable.Write("ab", 2), 2u);
    EXPECT_EQ(growable.GetCapacity(), 22u) << "at least doubling";
    EXPECT_EQ(growable.Printf("[%d]", 7), 3);
    size_t size = 0;
    void* block = growable.GetMemoryBuffer(size);
    EXPECT_EQ(size, 15u);
    // The length comes from the reported size, so the check does not rely on a terminator.
    EXPECT_EQ(std::string(static_cast<char*>(block), size), "0123456789ab[7]");
    EXPECT_TRUE(growable.Close());
    char back[4] = {};
    EXPECT_EQ(growable.Read(back, 3), 3u) << "closing rewinds and keeps the data";
    EXPECT_STREQ(back, "012");
    KFbxFree(block);  // the owner takes the block back

    char fixedBlock[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    KMemoryFile fixed;
    ASSERT_TRUE(fixed.OpenMemory(fixedBlock, 8, false));
    fixed.SetPosition(6);
    // From position 6 only two of the eight bytes remain, so 'g' and 'h' become 'X' and 'Y' and
    // the other three characters are not written.
    EXPECT_EQ(fixed.Write("XYZWV", 5), 2u) << "a fixed block cuts the write";
    EXPECT_EQ(std::string(fixedBlock, 8), "abcdefXY");
    fixed.SetPosition(9);
    EXPECT_EQ(fixed.Tell(), 8) << "beyond the size does not move";
    EXPECT_TRUE(fixed.IsEOF());
    // A memory file cannot be opened by a path.
    EXPECT_FALSE(fixed.Open("x", "rb"));
    EXPECT_EQ(fixed.ReadString(back, 3), nullptr);
    EXPECT_EQ(fixed.Truncate(2), -1);
}

TEST(KMemoryFileTest, SeeksReadsAndLines) {
    char data[100];
    // Each byte holds its own index, so a value read tells where it came from.
    for (int i = 0; i < 100; ++i) data[i] = char(i);
    KMemoryFile file;
    ASSERT_TRUE(file.OpenMemory(data, 100, false));
    // From the end a memory file counts the offset backwards: 100 - 10 = 90. A disk file takes a
    // negative offset for the same move.
    EXPECT_EQ(file.Seek(2, 10), 0);
    EXPECT_EQ(file.Tell(), 90);
    // Targets outside the block are pulled to its nearest edge, here 100 and then 0, where a disk
    // file refuses a seek before its start.
    file.Seek(2, -10);
    EXPECT_EQ(file.Tell(), 100);
    file.Seek(0, -5);
    EXPECT_EQ(file.Tell(), 0);
    file.Seek(1, 98);
    int32_t value = 77;
    // Only two bytes remain at 98. The call returns 0 and leaves the variable alone, whereas a
    // disk file returns the old value.
    EXPECT_EQ(file.ReadInt32(value), 0) << "too few bytes: nothing moves";
    EXPECT_EQ(value, 77);
    EXPECT_EQ(file.Tell(), 98);
    int16_t shortValue = 0;
    // The last two bytes, 98 and 99, are 0x62 and 0x63, so the failed read before has used up
    // nothing.
    EXPECT_EQ(file.ReadInt16(shortValue, true), 0x6263);
    uint32_t unread = 5;
    EXPECT_EQ(file.ReadUInt32(unread), 0u);
    EXPECT_EQ(unread, 5u);
    file.Seek(0, 0);
    uint32_t u = 0;
    EXPECT_EQ(file.ReadUInt32(u, true), 0x00010203u);

    char text[] = "one\ntwo\r\nthree";
    KMemoryFile lines;
    // strlen leaves the terminator out of the block, so the last line ends with the data and not
    // at a null.
    ASSERT_TRUE(lines.OpenMemory(text, std::strlen(text), false));
    char line[16];
    EXPECT_STREQ(lines.ReadLine(line, sizeof line), "one\n");
    EXPECT_STREQ(lines.ReadLine(line, sizeof line), "two\r\n");
    // Two characters fit into a size of 3, and the next call goes on with "ree".
    EXPECT_STREQ(lines.ReadLine(line, 3), "th");
    EXPECT_STREQ(lines.ReadLine(line, sizeof line), "ree");
    EXPECT_EQ(lines.ReadLine(line, sizeof line), nullptr);
    EXPECT_EQ(lines.ReadLine(nullptr, 4), nullptr);
}

TEST(KChainedFileTest, ModesFollowTheOpening) {
    TempDir dir;
    const std::string path = dir.Write("c.bin", "hello");
    struct Case {
        const char* mode;
        int expected;
    };
    // The letter decides the mode: "r+b" counts as reading although it allows writing, and
    // appending counts as writing.
    for (const Case& c : {Case{"rb", 1}, Case{"r+b", 1}, Case{"ab", 2}, Case{"wb", 2}}) {
        KChainedFile chained;
        ASSERT_TRUE(chained.Open(path.c_str(), c.mode)) << c.mode;
        EXPECT_EQ(chained.GetMode(), c.expected) << c.mode;
        chained.Close();
        EXPECT_EQ(chained.GetMode(), KChainedFile::eCLOSED);
    }
    KChainedFile failing;
    EXPECT_FALSE(failing.Open((dir / "nothing/here").c_str(), "rb"));
    EXPECT_EQ(failing.GetMode(), 0);

    KMemoryFile memory;
    char block[4] = {'a', 'b', 'c', 'd'};
    memory.OpenMemory(block, 4, false);
    KChainedFile attached;
    ASSERT_TRUE(attached.Attach(&memory));
    EXPECT_EQ(attached.GetMode(), KChainedFile::eWRITE) << "a memory file reads and writes";
    char out[4];
    EXPECT_EQ(attached.Read(out, 4), 4u);
    // The end is reported as soon as the position reaches the size; no further read has to fail
    // first.
    EXPECT_TRUE(attached.IsEOF());

    // One chained file sits on another, so opening, printing, the path and closing all pass
    // through two levels before they reach the disk.
    KChainedFile outer(0, new KChainedFile, 0, true);
    ASSERT_TRUE(outer.OpenMode((dir / "chain.txt").c_str(), 1, true));
    EXPECT_EQ(outer.GetMode(), KChainedFile::eWRITE);
    EXPECT_EQ(outer.Printf("%s=%d", "n", 4), 3);
    EXPECT_STREQ(outer.GetPath().GetBuffer(), (dir / "chain.txt").c_str());
    EXPECT_TRUE(outer.Close());
    EXPECT_EQ(TempDir::Read(dir / "chain.txt"), "n=4");

    KChainedFile nothing;
    EXPECT_EQ(nothing.Read(out, 1), 0u);
    // With no file beneath it the position is -1, while a closed disk file answers 0.
    EXPECT_EQ(nothing.Tell(), -1);
    EXPECT_FALSE(nothing.IsOpen());
    EXPECT_STREQ(nothing.GetPath().GetBuffer(), "");
    size_t size = 9;
    EXPECT_EQ(nothing.GetMemoryBuffer(size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(KByteBufferTest, ResizeKeepsBytesBeyondTheCountZero) {
    KByteBuffer buffer;
    ASSERT_TRUE(buffer.Resize(5));
    EXPECT_EQ(buffer.GetSize(), 5u);
    // The capacity counts units of four bytes: 5 bytes need 2 units, 2 bytes need 1 and 32768
    // bytes need 8192. The loop below therefore may look at 8 bytes, three more than the count.
    EXPECT_EQ(buffer.GetCapacity(), 2u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.GetData()[i], 0) << i;
    std::memset(buffer.GetData(), 0xEE, 5);
    ASSERT_TRUE(buffer.Resize(2));
    EXPECT_EQ(buffer.GetCapacity(), 1u);
    EXPECT_EQ(buffer.GetData()[1], 0xEE);
    // This byte held 0xEE before the shrink. It still lies within the single unit kept, so it can
    // be read.
    EXPECT_EQ(buffer.GetData()[2], 0) << "the bytes after a shrunk count are cleared";
    ASSERT_TRUE(buffer.Resize(32768));
    EXPECT_EQ(buffer.GetCapacity(), 8192u);
    EXPECT_EQ(buffer.GetData()[1], 0xEE);
    EXPECT_EQ(buffer.GetData()[32767], 0);
    ASSERT_TRUE(buffer.Resize(0));
    // A count of 0 still keeps one unit.
    EXPECT_EQ(buffer.GetCapacity(), 1u);
}

}  // namespace
}  // namespace QOR::Fbx
