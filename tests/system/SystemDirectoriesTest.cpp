#include "system/System.h"

#include "support/TempDir.h"
#include "system/ArchiveAccess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace QOR {
namespace {

using Test::TempDir;

class SearchDirectories : public ::testing::Test {
protected:
    void SetUp() override { System::InitializeDirectories(); }
    void TearDown() override { System::TerminateDirectories(); }
};

std::string Found(const char* name, int mode = System::SM_READ) {
    const char* p = System::GetPath(name, mode);
    return p ? p : "<null>";
}

TEST_F(SearchDirectories, EntriesAreNormalizedUniqueAndNewestFirst) {
    EXPECT_TRUE(System::InsertDirectory("C:\\data"));
    EXPECT_FALSE(System::InsertDirectory("C:/data/"));
    EXPECT_FALSE(System::InsertDirectory(nullptr));
    EXPECT_TRUE(System::InsertDirectory("c:/data/"));  // case matters
    EXPECT_TRUE(System::InsertDirectory("B\\"));
    ASSERT_EQ(System::GetDirectoryQuantity(), 3);
    EXPECT_STREQ(System::GetDirectory(0), "B/");
    EXPECT_TRUE(System::InsertDirectory("Q"));  // one character gets no separator
    EXPECT_STREQ(System::GetDirectory(0), "Q");
    System::RemoveDirectory("Q");
    EXPECT_STREQ(System::GetDirectory(2), "C:/data/");
    EXPECT_EQ(System::GetDirectory(-1), nullptr);
    EXPECT_EQ(System::GetDirectory(3), nullptr);
    EXPECT_EQ(System::GetDirectoryIndex("C:\\data"), 2);
    EXPECT_EQ(System::GetDirectoryIndex("none"), -1);

    EXPECT_TRUE(System::RemoveDirectory("c:\\data"));
    EXPECT_FALSE(System::RemoveDirectory("c:\\data"));
    EXPECT_FALSE(System::RemoveDirectory(nullptr));
    EXPECT_EQ(System::GetDirectoryQuantity(), 2);
}

TEST_F(SearchDirectories, RemoveByPrefixReportsInListOrder) {
    for (const char* d : {"C:/cache", "D:/keep", "C:/cache2", "c:/cache3"})
        System::InsertDirectory(d);
    System::TokenList removed{"stale"};
    System::RemoveDirectoriesStartingWith("C:/cache", removed);
    EXPECT_EQ(std::vector<std::string>(removed.begin(), removed.end()),
              (std::vector<std::string>{"C:/cache2/", "C:/cache/"}));
    EXPECT_EQ(System::GetDirectoryQuantity(), 2);
    System::RemoveDirectoriesStartingWith(nullptr, removed);
    EXPECT_TRUE(removed.empty());
}

TEST_F(SearchDirectories, GetPathSearchesNewestFirstPerMode) {
    TempDir a, b;
    a.Write("both.txt", "a");
    b.Write("both.txt", "b");
    a.Write("only_a.txt", "a");
    EXPECT_EQ(Found("both.txt"), "<null>");  // empty list
    System::InsertDirectory(a.Path().c_str());
    System::InsertDirectory(b.Path().c_str());

    EXPECT_EQ(Found("both.txt"), b / "both.txt");
    EXPECT_EQ(Found("only_a.txt"), a / "only_a.txt");
    EXPECT_EQ(Found("ONLY_A.TXT"), a / "only_a.txt");  // found ignoring case, as spelt on disk
    EXPECT_EQ(Found("none.txt"), "<null>");
    EXPECT_EQ(Found(nullptr), "<null>");
    EXPECT_EQ(Found("only_a.txt", System::SM_READ_WRITE), a / "only_a.txt");
    EXPECT_EQ(Found("none.txt", System::SM_READ_WRITE), "<null>");
}

// A name missing as spelled is matched ignoring case inside its folder: the exact spelling
// wins, several matches give the same one every time, and a name that climbs out of the
// folder is taken only as spelled.
TEST_F(SearchDirectories, NamesMissingAsSpelledMatchIgnoringCaseInsideTheFolder) {
    TempDir root;
    std::filesystem::create_directories(root / "scene/Maps");
    root.Write("scene/earthcylindric.jpg", "e");
    root.Write("scene/wood.jpg", "lower");
    root.Write("scene/Wood.jpg", "upper");
    root.Write("scene/Maps/Stone.png", "s");
    root.Write("outside.jpg", "o");
    System::InsertDirectory((root / "scene").c_str());
    const std::string scene = root / "scene/";
    struct Case {
        const char* name;
        std::string found;
    };
    const Case cases[] = {
        {"EarthCylindric.jpg", scene + "earthcylindric.jpg"},
        {"EARTHCYLINDRIC.JPG", scene + "earthcylindric.jpg"},
        {"wood.jpg", scene + "wood.jpg"},  // exact spellings first
        {"Wood.jpg", scene + "Wood.jpg"},
        {"WOOD.JPG", scene + "Wood.jpg"},  // of several, the first in byte order
        {"maps\\STONE.png", scene + "Maps/Stone.png"},
        {"maps/../Maps/stone.PNG", scene + "Maps/../Maps/Stone.png"},
        {"../outside.jpg", scene + "../outside.jpg"},  // as spelled, as ever
        {"../OUTSIDE.JPG", "<null>"},
        {"Maps/../../Outside.jpg", "<null>"},
        {"..\\..\\ETC\\PASSWD", "<null>"},
        {"missing.jpg", "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.name), c.found) << c.name;
    EXPECT_EQ(Found("WOOD.JPG", System::SM_READ_WRITE), scene + "Wood.jpg");
    EXPECT_EQ(TempDir::Read(root / "scene/wood.jpg"), "lower");
}

TEST_F(SearchDirectories, WriteModeCreatesMissingFilesAndNeverTruncates) {
    TempDir a;
    a.Write("config.lua", "precious settings");
    System::InsertDirectory(a.Path().c_str());
    EXPECT_EQ(Found("config.lua", System::SM_WRITE), a / "config.lua");
    EXPECT_EQ(TempDir::Read(a / "config.lua"), "precious settings");
    EXPECT_EQ(Found("new.lua", System::SM_WRITE), a / "new.lua");
    EXPECT_TRUE(std::filesystem::exists(a / "new.lua"));
    EXPECT_EQ(std::filesystem::file_size(a / "new.lua"), 0u);
}

TEST_F(SearchDirectories, AnOverlongEntryIsPassedOver) {
    TempDir a;
    a.Write("f.txt", "x");
    System::InsertDirectory(a.Path().c_str());
    const std::string longEntry = "/" + std::string(1100, 'd');
    System::InsertDirectory(longEntry.c_str());
    EXPECT_EQ(Found("f.txt"), a / "f.txt");
    System::RemoveDirectory(longEntry.c_str());
    // Exactly at the limit: entry + name + terminator = 1024 still fits.
    std::string deep = a.Path();
    while (deep.size() < 1024 - 200) deep += "/" + std::string(100, 'd');
    std::filesystem::create_directories(deep);
    System::InsertDirectory(deep.c_str());
    const std::string name(1024 - 1 - (deep.size() + 1), 'n');
    TempDir::Read(deep + "/" + name);
    std::ofstream(deep + "/" + name) << "x";
    std::ofstream(a / (name + "n")) << "x";
    EXPECT_EQ(Found(name.c_str()), deep + "/" + name);
    // One more character: the deep entry no longer fits and the shallow one answers.
    EXPECT_EQ(Found((name + "n").c_str()), a / (name + "n"));
}

class OneMemberArchive : public QOR::ArchiveAccess {
public:
    bool ReadMember(const std::string&, const std::string&, char*& b, uint32_t& n) override {
        b = nullptr;
        n = 0;
        return false;
    }
    bool MemberSize(const std::string& archive, const std::string& member, uint32_t*) override {
        return archive == "/pkg/data.zip" && member == "tex.png";
    }
};

TEST_F(SearchDirectories, ArchivesServeReadingOnly) {
    OneMemberArchive archive;
    QOR::System::SetArchiveAccess(&archive);
    TempDir a;
    System::InsertDirectory(a.Path().c_str());
    System::InsertDirectory("/pkg/data.zip");
    EXPECT_EQ(Found("tex.png"), "/pkg/data.zip/tex.png");
    EXPECT_EQ(Found("tex.png", System::SM_WRITE), a / "tex.png");  // skipped for writing
    EXPECT_EQ(Found("tex.png", System::SM_READ_WRITE), a / "tex.png");
    // The archive stays an archive, and the folders folders, as entries come and go around it.
    TempDir b;
    System::InsertDirectory(b.Path().c_str());
    System::RemoveDirectory(a.Path().c_str());
    EXPECT_EQ(Found("tex.png", System::SM_WRITE), b / "tex.png");
    System::RemoveDirectory(b.Path().c_str());
    EXPECT_EQ(Found("tex.png"), "/pkg/data.zip/tex.png");
    EXPECT_EQ(Found("tex.png", System::SM_WRITE), "<null>");
    QOR::System::SetArchiveAccess(nullptr);
}

TEST(SearchDirectoriesLifecycle, AccessCreatesTheListAgainAfterTermination) {
    System::TerminateDirectories();
    EXPECT_EQ(System::GetDirectoryQuantity(), 0);
    EXPECT_TRUE(System::InsertDirectory("x"));
    System::InitializeDirectories();  // a new list, not merged
    EXPECT_EQ(System::GetDirectoryQuantity(), 0);
    System::TerminateDirectories();
}

}  // namespace
}  // namespace QOR
