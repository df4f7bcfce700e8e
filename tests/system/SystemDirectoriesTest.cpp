#include "system/System.h"

#include "support/TempDir.h"
#include "system/ArchiveAccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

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

// Every folder of the tree as if last changed an hour ago (as installed and kept folders are
// at a start: lookups may then go by the folders' kept listings), or as if changing still.
void SetFolderTimes(const std::string& root, std::chrono::hours offset) {
    const auto time = std::filesystem::file_time_type::clock::now() + offset;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_directory()) std::filesystem::last_write_time(entry.path(), time);
    std::filesystem::last_write_time(root, time);
}
// The folders' change times cannot be set back: they settle once the last change (the root's
// times, set last) lies 100 ms back.
void Settle(const std::string& root) {
    SetFolderTimes(root, std::chrono::hours(-1));
    for (;;) {
        struct stat st {};
        timespec now{};
        ASSERT_EQ(stat(root.c_str(), &st), 0);
        clock_gettime(CLOCK_REALTIME, &now);
        if ((now.tv_sec - st.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_ctim.tv_nsec) >
            100000000LL)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Folders left alone for a while answer as folders being written: the same path for every
// name, and a file added, removed or renamed in a search folder or its sub-folder shows at
// the next lookup.
TEST_F(SearchDirectories, SettledFoldersAnswerAsFreshOnesAndShowChanges) {
    const auto makeTree = [](const TempDir& root) {
        for (const char* folder : {"user", "program/Look", "native/Look/Deep", "native/look"})
            std::filesystem::create_directories(root / folder);
        for (const char* file :
             {"native/Look/face_n.qori", "native/Look/Face_N.qori", "native/Look/FACE_S.qori",
              "native/Look/Deep/x.png", "native/look/only_lower.qori", "program/Look/face_w.qori",
              "native/plain.lua", "outside.txt"})
            root.Write(file, file);
    };
    TempDir fresh, settled;
    makeTree(fresh);
    makeTree(settled);
    SetFolderTimes(fresh.Path(), std::chrono::hours(1));
    Settle(settled.Path());
    const char* names[] = {"Look/face_n.qori",
                           "LOOK/FACE_N.QORI",
                           "LOOK/face_s.qori",
                           "Look/face_w.qori",
                           "Look/Deep/x.png",
                           "look/deep/X.PNG",
                           "Look/only_lower.qori",
                           "Look/missing.qori",
                           "Missing/face_n.qori",
                           "plain.lua",
                           "PLAIN.LUA",
                           "Look/face_n.qori/x",
                           "Look//face_n.qori",
                           "Look/./face_n.qori",
                           "Look/../plain.lua",
                           "../outside.txt",
                           "Look\\face_w.qori"};
    const auto answers = [&names](const TempDir& root) {
        System::InitializeDirectories();
        for (const char* folder : {"native", "program", "user"})
            System::InsertDirectory((root / folder).c_str());
        std::vector<std::string> found;
        for (const char* name : names) {
            const std::string path = Found(name);
            found.push_back(path.rfind(root.Path(), 0) == 0 ? path.substr(root.Path().size())
                                                            : path);
        }
        return found;
    };
    const std::vector<std::string> expected = answers(fresh);
    EXPECT_EQ(expected[0], "/native/Look/face_n.qori");
    EXPECT_EQ(expected[1], "/native/Look/Face_N.qori");  // of several, the first in byte order
    EXPECT_EQ(expected[3], "/program/Look/face_w.qori");
    EXPECT_EQ(expected[6], "<null>");  // the folder spelled as asked wins
    EXPECT_EQ(expected[7], "<null>");
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(answers(settled), expected) << pass;

    // Changes after the folders were last looked in.
    std::filesystem::create_directory(settled / "user/Look");  // new in a search folder
    settled.Write("user/Look/face_n.qori", "override");
    EXPECT_EQ(Found("Look/face_n.qori"), settled / "user/Look/face_n.qori");
    settled.Write("native/Look/added.qori", "a");
    EXPECT_EQ(Found("Look/ADDED.qori"), settled / "native/Look/added.qori");
    std::filesystem::rename(settled / "program/Look/face_w.qori",
                            settled / "program/Look/FACE_W.qori");
    EXPECT_EQ(Found("Look/face_w.qori"), settled / "program/Look/FACE_W.qori");
    std::filesystem::remove(settled / "program/Look/FACE_W.qori");
    EXPECT_EQ(Found("Look/face_w.qori"), "<null>");
    if (geteuid() != 0) {  // the owner of every file reads it anyway
        std::filesystem::remove(settled / "user/Look/face_n.qori");
        settled.Write("native/Look/locked.qori", "l");
        settled.Write("program/Look/locked.qori", "l");
        Settle(settled.Path());
        EXPECT_EQ(Found("Look/locked.qori"), settled / "program/Look/locked.qori");
        std::filesystem::permissions(settled / "program/Look/locked.qori",
                                     std::filesystem::perms::none);
        EXPECT_EQ(Found("Look/locked.qori"), settled / "native/Look/locked.qori");
    }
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
