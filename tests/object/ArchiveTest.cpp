/*
 * Builds package and zip images with the test writers, opens them as archives and compares the
 * bytes read back with what went in. Input reaches an archive as a file in the temporary directory
 * or as a memory image; damaged variants must leave it closed or make the member unreadable.
 * Constructing an archive also registers it in a map keyed by its path and, once open, in the
 * system's search directories, so the later tests follow both registrations through replacement,
 * deletion and release. Several checks count log lines by fragment, which ties them to the wording
 * of the messages. Archives that a test does not delete are left to the release call in TearDown.
 */
#include "object/Archive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/AllocationProbe.h"
#include "support/Deflate.h"
#include "support/LogCapture.h"
#include "support/QorzWriter.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"
#include "system/System.h"

namespace QOR {
namespace {

using ::QOR::Test::AllocationProbe;
using ::QOR::Test::LogCapture;
using ::QOR::Test::QorzWriter;
using ::QOR::Test::TempDir;
using ::QOR::Test::WriteZip;
using ::QOR::Test::ZipMember;

// ---- Files --------------------------------------------------------------------------------

std::string Bytes(const char* buffer, uint32_t length) { return std::string(buffer, length); }

// A payload long enough to compress, with every byte value.
std::string Payload() {
    std::string bytes;
    // i * 7 alone would repeat every 256 bytes; i / 13 shifts the pattern, so byte 256 is (1792 +
    // 19) & 0xFF = 19 where byte 0 is 0. The zero bytes also catch code that treats content as a C
    // string.
    for (int i = 0; i < 3000; ++i) bytes.push_back(char((i * 7 + i / 13) & 0xFF));
    return bytes;
}

// The package used by most tests:
//   readme.txt, Models/Box.qors, Models/Parts/wheel.qors, empty.txt (no stream)
std::string SamplePackage() {
    QorzWriter w;
    // Records run depth first and each directory states its number of direct children: 3 here for
    // readme.txt, Models and empty.txt. Add or remove a member and the count of its directory must
    // change with it.
    w.Directory(3, "", "");
    w.File("", "readme.txt", "read me first");
    w.Directory(2, "", "Models");
    w.File("Models/", "Box.qors", Payload());
    w.Directory(1, "Models/", "Parts");
    w.File("Models/Parts/", "wheel.qors", "wheel");
    // The three numbers are compressed size, declared size and offset into the data block. All
    // zero makes an empty member with no stream, and its place after the Models subtree tests that
    // the reader returns to the root's children.
    w.FileRecord(0, 0, 0, "", "empty.txt");
    return w.Image();
}

class ArchiveTest : public ::testing::Test {
protected:
    // The map outlives a single test, so it is emptied here. This runs before the failure dump so
    // that messages from the release are printed too, and while m_log and m_temp still exist.
    void TearDown() override {
        Archive::ReleaseAll();
        if (HasFailure()) {
            for (const std::string& line : m_log.Lines())
                std::fprintf(stderr, "log: %s", line.c_str());
        }
    }

    size_t CountLogLines(const std::string& fragment) const {
        return size_t(m_log.Count(fragment));
    }

    // Forms the path without creating the file, for tests that need it absent or let WriteZip
    // create it.
    std::string PathOf(const std::string& name) const { return m_temp / name; }

    std::string Write(const std::string& name, const std::string& bytes) const {
        return m_temp.Write(name, bytes);
    }

    // Turns a read into one comparable string. The marker keeps a failed read apart from an empty
    // member, which gives "". A failure must also leave no buffer and no length behind.
    static std::string Read(Archive& archive, const std::string& member) {
        char* buffer = nullptr;
        uint32_t length = 0;
        if (!archive.ReadFile(member, buffer, length)) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(length, 0u);
            return "<unreadable>";
        }
        // A successful ReadFile hands the caller an array to free with delete[]. Taking ownership
        // before the copy frees it even if the copy throws.
        const std::unique_ptr<char[]> owner(buffer);
        return Bytes(buffer, length);
    }

    // Declared before m_temp, so it is constructed first and destroyed last and also captures what
    // is logged while the directory is set up and removed.
    LogCapture m_log;  // the whole test, Archive::ReleaseAll in TearDown included
    TempDir m_temp;
};

// ---- ".qorz" packages -------------------------------------------------------------------

TEST_F(ArchiveTest, PackageMembersReadByAnyCaseAndSeparator) {
    const std::string path = Write("scene.qorz", SamplePackage());
    Archive* archive = new Archive(path);
    ASSERT_TRUE(archive->IsOpen());

    struct Case {
        const char* member;
        std::string expected;
    };
    const Case cases[] = {
        {"readme.txt", "read me first"},
        {"README.TXT", "read me first"},
        {"models/box.qors", Payload()},
        {"MODELS\\Box.QORS", Payload()},
        {"Models\\parts\\WHEEL.qors", "wheel"},
        {"empty.txt", ""},
        {"Models", "<unreadable>"},  // a directory is no file
        {"Models/Parts/", "<unreadable>"},
        {"missing.txt", "<unreadable>"},
        {"../scene.qorz", "<unreadable>"},
        {"/readme.txt", "<unreadable>"},
    };
    // The unreadable names are asked twice as well: a failed lookup must not turn into a hit the
    // second time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(Read(*archive, c.member), c.expected);
        // A second read comes from the name cache and must give the same bytes.
        EXPECT_EQ(Read(*archive, c.member), c.expected);
    }

    uint32_t size = 0;
    EXPECT_TRUE(archive->GetFileSize("Models/BOX.qors", &size));
    EXPECT_EQ(size, Payload().size());
    // A null size pointer is allowed and just asks whether the file member exists.
    EXPECT_TRUE(archive->GetFileSize("models/parts/wheel.qors", nullptr));
    EXPECT_FALSE(archive->GetFileSize("models", &size));
    EXPECT_FALSE(archive->GetFileSize("models/parts", &size));
}

TEST_F(ArchiveTest, RecordPaddingFollowsTheStringLengths) {
    // The first record's padding is written as the format has it; the member after it is
    // only found when the reader skipped exactly that many bytes.
    struct Case {
        const char* path;
        const char* name;
        uint32_t padding;
    };
    // Each padding is (path length + name length + 2) mod 4: "abc" and "defg" give 9 mod 4 = 1,
    // two empty strings give 2, "" and "ab" give 4 mod 4 = 0. It is the remainder itself, not the
    // distance to the next multiple of four, so do not replace it with the usual rounding up.
    const Case cases[] = {
        {"abc", "defg", 1}, {"ab", "cd", 2},    {"", "", 2},
        {"", "a", 3},       {"a/", "bcdef", 1}, {"", "ab", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + "|" + c.name);
        QorzWriter w;
        w.Directory(2, "", "");
        w.FileRecord(0, 0, 0, c.path, c.name, c.padding);
        w.File("", "after.txt", "after");
        const std::string image = w.Image();
        Archive* archive = new Archive("memory.qorz", image.data(), uint32_t(image.size()));
        ASSERT_TRUE(archive->IsOpen());
        EXPECT_EQ(Read(*archive, "after.txt"), "after");
        // Every round uses the same name, so the archive is deleted before the next one registers,
        // and while the image it was built from still exists.
        delete archive;
    }
}

TEST_F(ArchiveTest, FileAtTheRootIsTheOnlyMember) {
    QorzWriter w;
    // The first record is a file here, with no directory record around it.
    w.File("", "only.txt", "alone");
    const std::string image = w.Image();
    // An archive on the stack must take itself out of the map in its destructor; otherwise the
    // release in TearDown would reach a dead object.
    Archive archive("single.qorz", image.data(), uint32_t(image.size()));
    ASSERT_TRUE(archive.IsOpen());
    EXPECT_EQ(Read(archive, "ONLY.txt"), "alone");
}

TEST_F(ArchiveTest, MemoryImageReadsAsPackage) {
    const std::string image = SamplePackage();
    Archive* archive =
        new Archive("http://server/scene.qorz", image.data(), uint32_t(image.size()));
    ASSERT_TRUE(archive->IsOpen());
    // The address only serves as the map key; the content comes from the image passed in.
    EXPECT_EQ(Archive::Find("http://server/scene.qorz"), archive);
    EXPECT_EQ(Read(*archive, "models/box.qors"), Payload());
    EXPECT_EQ(CountLogLines("non-QOR"), 0u);

    // Another extension is reported and still read as a package.
    Archive* other = new Archive("scene.zip", image.data(), uint32_t(image.size()));
    EXPECT_EQ(CountLogLines("Accessing non-QOR archive file 'scene.zip' for unsupported "
                            "operation!"),
              1u);
    EXPECT_TRUE(other->IsOpen());
    EXPECT_EQ(Read(*other, "readme.txt"), "read me first");
}

// Hostile and damaged packages: each is read from a file and from a memory image, never
// reads outside its bytes, and either stays closed or opens with the bad member unreadable.
TEST_F(ArchiveTest, DamagedPackagesFailCleanly) {
    // CLOSED means the constructor refuses the whole package. MEMBER_UNREADABLE means the
    // directory is sound and the damage shows up when the member's stream is inflated.
    enum Outcome {
        CLOSED,
        MEMBER_UNREADABLE
    };
    struct Case {
        const char* label;
        std::string image;
        Outcome outcome;
    };
    std::vector<Case> cases;
    const std::string good = SamplePackage();

    cases.push_back({"empty file", "", CLOSED});
    cases.push_back({"header truncated", good.substr(0, 6), CLOSED});
    {
        std::string image = good;
        // The bytes F0 FF FF 7F are 0x7FFFFFF0 in little-endian order: huge, yet still positive as
        // a signed 32-bit number.
        image[0] = char(0xF0), image[1] = char(0xFF), image[2] = char(0xFF), image[3] = char(0x7F);
        cases.push_back({"compressed directory size past the end", image, CLOSED});
    }
    cases.push_back({"file cut inside the directory", good.substr(0, 20), CLOSED});
    {
        QorzWriter w;
        w.File("", "a.txt", "a");
        cases.push_back(
            {"directory is no zlib stream", w.ImageWithDirectory("not zlib at all"), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        w.File("", "a.txt", "a");
        std::string directory = w.DirectoryBytes();
        directory.resize(directory.size() - 5);  // the last record loses its name
        QorzWriter cut;
        // A second writer packs the shortened bytes again, so the directory inflates without error
        // and it is the record parsing that runs out of data.
        cut.RawDirectory(directory);
        cases.push_back({"record cut short", cut.Image(), CLOSED});
    }
    {
        QorzWriter w;
        // 1073741824 children are claimed and one record follows, so the count cannot be believed
        // when memory is set aside.
        w.Directory(0x40000000, "", "");
        w.File("", "a.txt", "a");
        cases.push_back({"child count lies", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(3, "", "");
        w.File("", "a.txt", "a");
        cases.push_back({"fewer children than counted", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        w.RawData("0123456789");
        // 8 bytes from offset 5 end at 13, but the data block has 10.
        w.FileRecord(8, 4, 5, "", "a.txt");
        cases.push_back({"member runs past the data block", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        w.RawData("0123456789");
        w.FileRecord(0x20, 4, 0xFFFFFFF0u, "", "a.txt");
        cases.push_back({"offset + size wraps around 32 bits", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        const std::string stream = ::QOR::Test::Deflate("abc");
        w.RawData(stream);
        // A size of 4294967295 for a three-byte text already closes the package on opening, while
        // the modest mismatches further down are found only on reading.
        w.FileRecord(uint32_t(stream.size()), 0xFFFFFFFFu, 0, "", "a.txt");
        cases.push_back({"huge declared size", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        w.FileRecord(0, 0xFFFFFFFFu, 0, "", "a.txt");
        cases.push_back({"huge size without a stream", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        std::string parent;
        // Each directory holds just the next one, and the path grows by "d/" to 800 characters at
        // level 400. Counts and paths agree, so the depth is what gets the package refused.
        for (int depth = 0; depth < 400; ++depth) {
            w.Directory(1, parent, "d");
            parent += "d/";
        }
        w.File(parent, "deep.txt", "deep");
        cases.push_back({"nesting too deep", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        // One member with an unacceptable path closes the whole package. Zip files behave
        // differently: there such members are skipped and the rest stays readable.
        w.File("../", "escape.txt", "x");
        cases.push_back({"member path climbs out", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        w.File("/etc/", "passwd", "x");
        cases.push_back({"absolute member path", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        w.File("C:\\", "boot.ini", "x");
        cases.push_back({"drive member path", w.Image(), CLOSED});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        w.RawData("this is not a zlib stream");
        // 25 is the exact length of the text above, so the range check passes and the failure
        // comes from inflating.
        w.FileRecord(25, 10, 0, "", "a.txt");
        cases.push_back({"member is no zlib stream", w.Image(), MEMBER_UNREADABLE});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        const std::string stream = ::QOR::Test::Deflate("12345");
        w.RawData(stream);
        w.FileRecord(uint32_t(stream.size()), 10, 0, "", "a.txt");
        cases.push_back({"member shorter than declared", w.Image(), MEMBER_UNREADABLE});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        const std::string stream = ::QOR::Test::Deflate("1234567890");
        w.RawData(stream);
        // Ten bytes come out where 4 are declared. The read must fail rather than return the first
        // four.
        w.FileRecord(uint32_t(stream.size()), 4, 0, "", "a.txt");
        cases.push_back({"member longer than declared", w.Image(), MEMBER_UNREADABLE});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        const std::string stream = ::QOR::Test::Deflate(Payload());
        w.RawData(stream.substr(0, stream.size() / 2));
        // The record gives the halved length as the compressed size, so the member lies within the
        // data block and only its stream ends too early.
        w.FileRecord(uint32_t(stream.size() / 2), uint32_t(Payload().size()), 0, "", "a.txt");
        cases.push_back({"member stream truncated", w.Image(), MEMBER_UNREADABLE});
    }
    {
        QorzWriter w;
        w.Directory(1, "", "");
        // Opens although 5 bytes are declared without a stream; the same record with 0xFFFFFFFF
        // above keeps the package closed.
        w.FileRecord(0, 5, 0, "", "a.txt");
        cases.push_back({"size without a stream", w.Image(), MEMBER_UNREADABLE});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = Write("bad.qorz", c.image);
        for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
            SCOPED_TRACE(fromMemory ? "memory image" : "file");
            // Cleared for each archive so that the line count below covers this one alone.
            LogCapture::Entries().clear();
            Archive* archive =
                fromMemory ? new Archive("bad.qorz", c.image.data(), uint32_t(c.image.size()))
                           : new Archive(file);
            if (c.outcome == CLOSED) {
                EXPECT_FALSE(archive->IsOpen());
                EXPECT_FALSE(archive->GetFileSize("a.txt", nullptr));
            } else {
                ASSERT_TRUE(archive->IsOpen());
                // The size comes from the directory, so it is still reported for a member whose
                // stream cannot be read.
                EXPECT_TRUE(archive->GetFileSize("a.txt", nullptr));
            }
            EXPECT_EQ(Read(*archive, "a.txt"), "<unreadable>");
            // Added to the map, plus at least one line that says what went wrong.
            EXPECT_GE(m_log.Lines().size(), 2u);
            // The next round registers "bad.qorz" again, and the file on disk is overwritten for
            // the next case.
            delete archive;
        }
    }
}

// A member or a directory that inflates far beyond the size its package declares is
// refused as soon as the data passes that size: reading it never allocates much more than
// the declared size (60 MB of zeros declared as 10 or 64 bytes).
TEST_F(ArchiveTest, InflationBombsCostNoMoreThanTheirDeclaredSizes) {
    // 60u << 20 is 62914560 zero bytes. Deflate shrinks them about a thousandfold, so the package
    // itself stays well under the bound.
    const std::string bomb = ::QOR::Test::DeflateZeros(60u << 20);
    const size_t bound = 1u << 20;  // far below the 60 MB of the bomb, above the package

    QorzWriter member;
    member.Directory(1, "", "");
    member.RawData(bomb);
    member.FileRecord(uint32_t(bomb.size()), 10, 0, "", "a.txt");
    const std::string memberImage = member.Image();
    {
        Archive archive("member.qorz", memberImage.data(), uint32_t(memberImage.size()));
        ASSERT_TRUE(archive.IsOpen());
        // Starts after the archive is open, so it measures the read alone. The directory case
        // below starts its probe before the constructor, because the directory is inflated there.
        AllocationProbe probe;
        EXPECT_EQ(Read(archive, "a.txt"), "<unreadable>");
        EXPECT_LT(probe.Largest(), bound);
        EXPECT_LT(probe.Total(), bound);
    }

    QorzWriter directory;
    directory.RawDirectory(std::string(64, '\0'));  // declares a directory of 64 bytes
    const std::string directoryImage = directory.ImageWithDirectory(bomb);
    {
        AllocationProbe probe;
        Archive archive("directory.qorz", directoryImage.data(), uint32_t(directoryImage.size()));
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_LT(probe.Largest(), bound);
        // The total leaves room for two copies of the image on top of the bound; the inflated data
        // would exceed it many times over.
        EXPECT_LT(probe.Total(), 2 * directoryImage.size() + bound);
    }
    EXPECT_GE(CountLogLines("inflates beyond its declared size"), 2u);
}

TEST_F(ArchiveTest, MissingPackageStaysClosedAndRegistered) {
    const std::string path = PathOf("absent.qorz");
    Archive* archive = new Archive(path);
    EXPECT_FALSE(archive->IsOpen());
    EXPECT_EQ(Archive::Find(path), archive);
    // A recognizable value shows that a failed call leaves the caller's variable untouched.
    uint32_t size = 7;
    EXPECT_FALSE(archive->GetFileSize("a.txt", &size));
    EXPECT_EQ(size, 7u);
}

// ---- Zip files ---------------------------------------------------------------------------

TEST_F(ArchiveTest, ZipMembersStoredAndDeflated) {
    const std::string path = PathOf("pack.zip");
    // The flag chooses deflate (true) or plain storage (false). The folder entry differs in case
    // from the "Textures/" members, yet lookups ignore case.
    WriteZip(path, {
                       {"top.txt", "top level", false},
                       {"Textures/Wood.JPG", Payload(), true},
                       {"textures/", "", false},  // a folder entry
                       {"Textures/empty.bin", "", true},
                       {"Deep/er/file.txt", "deep", true},
                   });
    Archive* archive = new Archive(path);
    ASSERT_TRUE(archive->IsOpen());

    EXPECT_EQ(Read(*archive, "top.txt"), "top level");
    EXPECT_EQ(Read(*archive, "TEXTURES\\wood.jpg"), Payload());
    EXPECT_EQ(Read(*archive, "textures/empty.bin"), "");
    EXPECT_EQ(Read(*archive, "deep/ER/FILE.txt"), "deep");
    uint32_t size = 0;
    EXPECT_TRUE(archive->GetFileSize("Textures/Wood.JPG", &size));
    EXPECT_EQ(size, Payload().size());
    // "textures/" has an entry of its own in the zip, while "Deep" and "deep/er" exist only as
    // parts of a member name. None of them counts as a file.
    for (const char* folder : {"textures", "textures/", "Deep", "deep/er"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(archive->GetFileSize(folder, &size));
    }
}

TEST_F(ArchiveTest, ZipMemberNamesThatLeaveTheArchiveAreSkipped) {
    const std::string path = PathOf("slip.zip");
    WriteZip(path, {
                       {"../outside.txt", "x"},
                       {"/etc/passwd", "x"},
                       {"a/../../b.txt", "x"},
                       {"C:/boot.ini", "x"},
                       {"win\\style.txt", "backslashes"},
                       {"fine.txt", "fine"},
                   });
    Archive* archive = new Archive(path);
    ASSERT_TRUE(archive->IsOpen());
    EXPECT_EQ(Read(*archive, "fine.txt"), "fine");
    // A member written with '\' separators is found by its normalized name.
    EXPECT_EQ(Read(*archive, "win/style.txt"), "backslashes");
    // The shortened forms such as "outside.txt" and "b.txt" are tried too: a bad name must be
    // dropped, not trimmed and stored under what remains.
    for (const char* member : {"../outside.txt", "outside.txt", "/etc/passwd", "etc/passwd",
                               "a/../../b.txt", "b.txt", "C:/boot.ini"}) {
        SCOPED_TRACE(member);
        EXPECT_FALSE(archive->GetFileSize(member, nullptr));
    }
    // Four names leave the archive: "a/../../b.txt" enters one folder and climbs two. The
    // backslash name is not among them.
    EXPECT_EQ(CountLogLines("leaves the archive"), 4u);
}

// Offset of the first central directory header of a zip file.
size_t FindCentralHeader(const std::string& zip) { return zip.find("PK\x01\x02"); }

TEST_F(ArchiveTest, DamagedZipFilesStayClosed) {
    const std::string good = [&] {
        WriteZip(PathOf("good.zip"), {{"a.txt", "stored bytes", false}});
        return TempDir::Read(PathOf("good.zip"));
    }();
    const size_t central = FindCentralHeader(good);
    ASSERT_NE(central, std::string::npos);

    // Writes the value low byte first, so 100 becomes 64 00 00 00 in hex. The string is taken by
    // value, which keeps the good image intact for the next case.
    auto patch32 = [](std::string bytes, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string flipped = good;
    // Turns the 's' into 'S' without changing any length. The text can be found in the file
    // because the member is stored uncompressed.
    flipped[good.find("stored bytes")] ^= 0x20;  // content no longer matches its CRC
    // The last case declares 100 bytes for the 12 that are stored. Here bad content, even a wrong
    // checksum, keeps the archive closed, whereas a package with a bad member stream still opens.
    const Case cases[] = {
        {"not a zip", "just some text, no zip directory"},
        {"empty zip",
         [&] {
             WriteZip(PathOf("empty.zip"), {});
             return TempDir::Read(PathOf("empty.zip"));
         }()},
        {"truncated", good.substr(0, good.size() / 2)},
        {"CRC mismatch", flipped},
        // Central directory: compressed size at +20, uncompressed size at +24.
        {"huge declared size", patch32(good, central + 24, 0xFFFFFFF0u)},
        {"compressed size beyond the file",
         patch32(patch32(good, central + 20, 0x7FFFFFF0u), central + 24, 0x7FFFFFF0u)},
        {"declared longer than stored", patch32(good, central + 24, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("bad.zip", c.bytes);
        Archive* archive = new Archive(path);
        EXPECT_FALSE(archive->IsOpen());
        EXPECT_EQ(Read(*archive, "a.txt"), "<unreadable>");
        delete archive;
    }
    EXPECT_GE(CountLogLines("Archive::ReadZip cannot access file"), 1u);
}

TEST_F(ArchiveTest, RemoteZipIsRefusedWithoutNetwork) {
    Archive* archive = new Archive("http://127.0.0.1:9/pack.zip");
    EXPECT_FALSE(archive->IsOpen());
    // The message shows that the address was refused for its kind, not because a connection
    // failed.
    EXPECT_EQ(CountLogLines("Remote ZIP archives are not supported yet!"), 1u);
}

// ---- The archive map ------------------------------------------------------------------------

TEST_F(ArchiveTest, MapHoldsOneArchivePerPath) {
    EXPECT_TRUE(Archive::ReleaseAll());  // no map: nothing to do
    const std::string path = Write("map.qorz", SamplePackage());
    EXPECT_EQ(Archive::Find(path), nullptr);

    Archive* first = new Archive(path);
    EXPECT_EQ(Archive::Find(path), first);
    EXPECT_EQ(Archive::Find(path + "/"), nullptr);  // exact, case-sensitive keys
    EXPECT_EQ(CountLogLines(" added to map"), 1u);

    // A second archive for the path replaces the first in the map; the first still reads.
    Archive* second = new Archive(path);
    // The map now holds only the second archive, so the first is the test's to delete.
    EXPECT_EQ(Archive::Find(path), second);
    EXPECT_EQ(Read(*first, "readme.txt"), "read me first");

    // Deleting the replaced one leaves the newer registration and its search entry alone.
    delete first;
    EXPECT_EQ(Archive::Find(path), second);
    // Both archives share one search entry for the path, so the destructor of a replaced archive
    // must not remove it.
    EXPECT_GE(System::GetDirectoryIndex(path.c_str()), 0);
    EXPECT_EQ(CountLogLines(" removed from map"), 0u);

    EXPECT_TRUE(Archive::ReleaseAll());
    EXPECT_EQ(Archive::Find(path), nullptr);
    EXPECT_EQ(CountLogLines(" removed from map"), 1u);
    EXPECT_TRUE(Archive::ReleaseAll());
}

TEST_F(ArchiveTest, FileAddressIsRegisteredAsGivenAndUnregisteredOnDelete) {
    const std::string path = Write("url.qorz", SamplePackage());
    const std::string address = "file://" + path;  // path begins with '/'
    Archive* archive = new Archive(address);
    ASSERT_TRUE(archive->IsOpen());
    EXPECT_EQ(Archive::Find(address), archive);
    EXPECT_EQ(Read(*archive, "readme.txt"), "read me first");
    delete archive;
    EXPECT_EQ(Archive::Find(address), nullptr);
}

TEST_F(ArchiveTest, OpenArchiveJoinsTheSearchDirectories) {
    const std::string path = Write("search.qorz", SamplePackage());
    Archive* archive = new Archive(path);
    ASSERT_TRUE(archive->IsOpen());
    // The entry is stored with a trailing '/', while GetDirectoryIndex is asked for it without
    // one.
    EXPECT_STREQ(System::GetDirectory(0), (path + "/").c_str());

    const char* found = System::GetPath("Models/Box.qors");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found), path + "/Models/Box.qors");

    // Folders inside the archive that others added leave with it; a look-alike stays.
    System::InsertDirectory((path + "/Models").c_str());
    // Shares all the characters of the archive's path but is not inside it, so removal has to
    // match at a '/' and not by bare prefix.
    System::InsertDirectory((path + "x").c_str());
    delete archive;
    EXPECT_EQ(System::GetDirectoryIndex(path.c_str()), -1);
    EXPECT_EQ(System::GetDirectoryIndex((path + "/Models").c_str()), -1);
    EXPECT_GE(System::GetDirectoryIndex((path + "x").c_str()), 0);
    // The list belongs to the system layer and not to this fixture, so the entry is taken out by
    // hand.
    System::RemoveDirectory((path + "x").c_str());

    // A package that fails to open adds nothing.
    const std::string bad = Write("bad.qorz", "garbage!");
    const int before = System::GetDirectoryQuantity();
    Archive* failed = new Archive(bad);
    EXPECT_FALSE(failed->IsOpen());
    EXPECT_EQ(System::GetDirectoryQuantity(), before);
}

// ---- Through the system layer -----------------------------------------------------------

TEST_F(ArchiveTest, LoadFileGivesTheSameBytesLocallyAndFromEitherArchive) {
    const std::string content = Payload() + "tail";
    const std::string local = Write("model.qors", content);

    QorzWriter w;
    w.Directory(1, "", "");
    w.Directory(1, "", "scenes");
    w.File("scenes/", "model.qors", content);
    const std::string package = Write("bundle.qorz", w.Image());

    const std::string zip = PathOf("bundle.zip");
    WriteZip(zip, {{"scenes/model.qors", content, true}});
    // A .kmz file is written and must be read as a zip.
    const std::string kmz = PathOf("bundle.kmz");
    WriteZip(kmz, {{"scenes/model.qors", content, false}});

    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(System::LoadFile(local, buffer, length));
    std::unique_ptr<char[]> owner(buffer);
    const std::string expected = Bytes(buffer, length);
    ASSERT_EQ(expected, content);

    for (const std::string& archive : {package, zip, kmz}) {
        SCOPED_TRACE(archive);
        // The path runs through the archive as if it were a folder; the part up to the archive's
        // name becomes the map key, as the Find below confirms.
        const std::string member = archive + "/scenes/model.qors";
        ASSERT_TRUE(System::LoadFile(member, buffer, length));
        // owner still holds the previous buffer while LoadFile overwrites the raw pointer; the
        // reset then frees the old block and takes the new one.
        owner.reset(buffer);
        EXPECT_EQ(Bytes(buffer, length), expected);
        EXPECT_TRUE(System::FileExists(member));
        EXPECT_EQ(System::FileLength(member), content.size());
        // Case and separators are relaxed for the member part alone, since the archive's own path
        // is an exact key.
        EXPECT_TRUE(System::FileExists(archive + "/SCENES\\Model.QORS"));
        EXPECT_FALSE(System::FileExists(archive + "/scenes/other.qors"));
        EXPECT_FALSE(System::LoadFile(archive + "/scenes/other.qors", buffer, length));
        // A failed load nulls the pointer; the last good block is still freed through owner.
        EXPECT_EQ(buffer, nullptr);
        // The archive opened once and stays in the map for later calls.
        Archive* open = Archive::Find(archive);
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(System::LoadFile(member, buffer, length));
        owner.reset(buffer);
        EXPECT_EQ(Archive::Find(archive), open);
    }
    // One line for each of the three archives, however many calls went through them.
    EXPECT_EQ(CountLogLines(" added to map"), 3u);

    // A damaged package makes the loads fail; it stays registered and is not read again.
    const std::string broken = Write("broken.qorz", "not a package at all");
    EXPECT_FALSE(System::LoadFile(broken + "/scenes/model.qors", buffer, length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_FALSE(System::FileExists(broken + "/scenes/model.qors"));
    EXPECT_NE(Archive::Find(broken), nullptr);
    // One more line for the broken package despite two calls: the closed archive found in the map
    // answers the second.
    EXPECT_EQ(CountLogLines(" added to map"), 4u);
}

}  // namespace
}  // namespace QOR
