#include "platform/FileSystem.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace QOR {
namespace {

using namespace Platform;
using Test::TempDir;

TEST(FileSystem, BackslashesAreSeparators) {
    TempDir dir;
    MakeDirectory(dir / "Sub");
    dir.Write("Sub/file.txt", "abc");
    std::string windowsStyle = dir.Path() + "\\Sub\\file.txt";
    FILE* f = OpenFile(windowsStyle, "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(IsFile(windowsStyle));
}

// On this file system a backslash is an ordinary character of a name: such a file opens as
// spelled, and wins over a file its backslash would name as a separator.
TEST(FileSystem, ANameHoldingABackslashOpensAsSpelled) {
    TempDir dir;
    dir.Write("only\\backslash.fbx", "named");
    MakeDirectory(dir / "both");
    dir.Write("both/x.txt", "folder");
    dir.Write("both\\x.txt", "name");
    const std::string named = dir / "only\\backslash.fbx";
    EXPECT_TRUE(ExistsAsSpelled(named));
    EXPECT_FALSE(ExistsAsSpelled(dir / "only/backslash.fbx"));
    EXPECT_TRUE(IsFile(named));
    FileStatus status;
    ASSERT_TRUE(QueryStatus(named, status));
    EXPECT_EQ(status.size, 5u);
    const auto read = [](const std::string& path) {
        std::string text;
        if (FILE* f = OpenFile(path, "rb")) {
            char buffer[16];
            text.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        return text;
    };
    EXPECT_EQ(read(named), "named");
    EXPECT_EQ(read(dir / "both\\x.txt"), "name");
    EXPECT_EQ(read(dir / "both/x.txt"), "folder");
}

TEST(FileSystem, MissingPathIsRetriedIgnoringCase) {
    TempDir dir;
    MakeDirectory(dir / "Textures");
    dir.Write("Textures/Wood.JPG", "jpg");
    const std::string asNamed = dir / "textures/wood.jpg";

    EXPECT_EQ(ResolveCase(asNamed), dir / "Textures/Wood.JPG");
    FILE* f = OpenFile(asNamed, "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    FileStatus status;
    ASSERT_TRUE(QueryStatus(asNamed, status));
    EXPECT_EQ(status.size, 3u);
    // A new file is created in the folder as it is spelt on disk.
    f = OpenFile(dir / "TEXTURES/new.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(IsFile(dir / "Textures/new.txt"));
    // No match at all stays a failure.
    EXPECT_EQ(ResolveCase(dir / "textures/stone.jpg"), "");
    EXPECT_EQ(OpenFile(dir / "textures/stone.jpg", "rb"), nullptr);
}

// Every folder of the path may be spelled in another case, not only the last one; a folder
// missing in any case, at any depth, fails the whole path. "." and ".." are taken as they
// stand, and a linked folder keeps its link's name.
TEST(FileSystem, CaseResolutionReachesEveryFolderOfThePath) {
    TempDir dir;
    MakeDirectory(dir / "Sub");
    MakeDirectory(dir / "Sub/Deeper");
    dir.Write("Sub/Deeper/File.TXT", "text");
    ASSERT_EQ(symlink((dir / "Sub").c_str(), (dir / "Link").c_str()), 0);
    const struct {
        const char* asked;
        const char* found;  // empty: no such file in any case
    } cases[] = {
        {"Sub/Deeper/File.TXT", "Sub/Deeper/File.TXT"},
        {"Sub/Deeper/file.txt", "Sub/Deeper/File.TXT"},
        {"Sub/deeper/file.txt", "Sub/Deeper/File.TXT"},
        {"sub/deeper/file.txt", "Sub/Deeper/File.TXT"},
        {"SUB/Deeper/File.TXT", "Sub/Deeper/File.TXT"},
        {"sub//deeper/./file.txt", "Sub/Deeper/./File.TXT"},
        {"sub/../sub/deeper/file.txt", "Sub/../Sub/Deeper/File.TXT"},
        {"link/deeper/file.txt", "Link/Deeper/File.TXT"},
        {"Sub/deeper/", "Sub/Deeper/"},
        {"none/deeper/file.txt", ""},
        {"sub/none/file.txt", ""},
        {"sub/deeper/none.txt", ""},
        {"sub/deeper/file.txt/more", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(ResolveCase(dir / c.asked), *c.found ? dir / c.found : std::string());
    }
    // Above the temporary folder as well: a root folder spelled in another case.
    EXPECT_EQ(ResolveCase("/NO-SUCH-FOLDER-QOR/file"), "");
}

// Names are matched ignoring case against what the folder holds now: after a file is added,
// renamed or removed, also in a folder untouched for a long time, and also when the change
// leaves the folder's modification time as it was (a change in the same tick of its clock).
TEST(FileSystem, CaseResolutionSeesEveryChangeOfTheFolder) {
    TempDir dir;
    MakeDirectory(dir / "Textures");
    dir.Write("Textures/Wood.JPG", "jpg");
    const std::string folder = dir / "Textures";
    const auto setModified = [&](timespec when) {
        const timespec times[2] = {when, when};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    };
    const timespec longAgo{std::time(nullptr) - 3600, 0};
    setModified(longAgo);
    EXPECT_EQ(ResolveCase(dir / "textures/wood.jpg"), dir / "Textures/Wood.JPG");
    EXPECT_EQ(ResolveCase(dir / "textures/stone.png"), "");

    dir.Write("Textures/Stone.png", "png");
    EXPECT_EQ(ResolveCase(dir / "textures/stone.png"), dir / "Textures/Stone.png");
    setModified(longAgo);
    EXPECT_EQ(ResolveCase(dir / "TEXTURES/STONE.PNG"), dir / "Textures/Stone.png");
    ASSERT_EQ(
        std::rename((dir / "Textures/Stone.png").c_str(), (dir / "Textures/sTone.png").c_str()), 0);
    EXPECT_EQ(ResolveCase(dir / "textures/stone.png"), dir / "Textures/sTone.png");
    ASSERT_EQ(std::remove((dir / "Textures/sTone.png").c_str()), 0);
    EXPECT_EQ(ResolveCase(dir / "textures/stone.png"), "");

    // A change within the same tick: the folder's time is put back to what it was when the
    // name was missing. That time lies a little ahead of the clock, so the folder reads as
    // changed a moment ago however long these steps take on a busy machine.
    timespec moment{};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &moment), 0);
    moment.tv_sec += 60;
    setModified(moment);
    EXPECT_EQ(ResolveCase(dir / "textures/bark.png"), "");
    dir.Write("Textures/Bark.png", "png");
    setModified(moment);
    EXPECT_EQ(ResolveCase(dir / "textures/bark.png"), dir / "Textures/Bark.png");
}

// A file system that stamps whole seconds cannot tell two changes within one second apart:
// a folder stamped so, even a second ago, is read again at each lookup.
TEST(FileSystem, CaseResolutionSeesAChangeWithinTheSecondOfAWholeSecondStamp) {
    TempDir dir;
    MakeDirectory(dir / "Textures");
    dir.Write("Textures/Wood.JPG", "jpg");
    const std::string folder = dir / "Textures";
    const timespec second{std::time(nullptr) - 1, 0};
    const timespec times[2] = {second, second};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    EXPECT_EQ(ResolveCase(dir / "textures/wood.jpg"), dir / "Textures/Wood.JPG");
    EXPECT_EQ(ResolveCase(dir / "textures/bark.png"), "");

    dir.Write("Textures/Bark.png", "png");
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    EXPECT_EQ(ResolveCase(dir / "textures/bark.png"), dir / "Textures/Bark.png");
}

// Waits until the folder was left alone long enough for a listing of it to be kept.
void LetSettle(const std::string& folder) {
    for (;;) {
        struct stat st {};
        timespec now{};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
        const int64_t age = (int64_t(now.tv_sec) - int64_t(st.st_ctim.tv_sec)) * 1'000'000'000 +
                            (int64_t(now.tv_nsec) - int64_t(st.st_ctim.tv_nsec));
        if (age > 100'000'000) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> Described(std::vector<DirectoryEntry> entries) {
    std::vector<std::string> described;
    for (const DirectoryEntry& e : entries)
        described.push_back(e.name + (e.isDirectory ? " dir" : "") +
                            (e.isRegularFile ? " file" : ""));
    std::sort(described.begin(), described.end());
    return described;
}

// A folder's listing kept from one lookup to the next answers as a new reading would, once the
// folder was left alone long enough to be kept: after a file is added (also when the folder's
// modification time is then put back as it was), removed or renamed, after the folder is
// replaced by another of the same name, and after what a link in it names changes kind while
// the folder itself stays as it was. The last name of a path is resolved ignoring case from
// the same kind of kept listing.
TEST(FileSystem, AKeptListingSeesEveryChangeOfTheFolder) {
    const struct {
        const char* change;
        const char* asked;  // a last name resolved ignoring case after the change
        const char* found;
    } cases[] = {
        {"add", "B.PNG", "b.png"},
        {"add, time put back", "B.PNG", "b.png"},
        {"remove", "a.png", ""},
        {"rename", "a.png", "A.png"},
        {"retarget", "TEX.png", "Tex.PNG"},
        {"replace", "a.png", ""},
        {"second spelling", "TEX.png", "TEX.png"},
        {"remove spelling", "tex.PNG", "tex.png"},
    };
    // Maps/ holds a.png, Tex.PNG, tex.png, sub/ and link (to the folder other/target).
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TempDir& dir = *dirs.emplace_back(std::make_unique<TempDir>());
        MakeDirectory(dir / "Maps");
        MakeDirectory(dir / "other");
        MakeDirectory(dir / "other/target");
        dir.Write("Maps/a.png", "a");
        dir.Write("Maps/Tex.PNG", "t");
        dir.Write("Maps/tex.png", "t");
        MakeDirectory(dir / "Maps/sub");
        ASSERT_EQ(symlink((dir / "other/target").c_str(), (dir / "Maps/link").c_str()), 0);
    }
    for (const auto& dir : dirs) LetSettle(*dir / "Maps");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const TempDir& dir = *dirs[i];
        const std::string folder = dir / "Maps";
        std::vector<DirectoryEntry> before;
        ASSERT_TRUE(ListFolderKept(folder, before)) << c.change;
        EXPECT_EQ(ResolveCase(folder + "/A.PNG"), folder + "/a.png") << c.change;
        EXPECT_EQ(ResolveCase(folder + "/TEX.png"), folder + "/Tex.PNG") << c.change;
        EXPECT_EQ(ResolveCase(folder + "/tex.png"), folder + "/tex.png") << c.change;

        const std::string change = c.change;
        if (change == "add") {
            dir.Write("Maps/b.png", "b");
        } else if (change == "add, time put back") {
            // As an archive or a copying tool leaves a folder it wrote into: with the
            // modification time it had before.
            struct stat old {};
            ASSERT_EQ(stat(folder.c_str(), &old), 0);
            dir.Write("Maps/b.png", "b");
            const timespec times[2] = {old.st_atim, old.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        } else if (change == "remove") {
            ASSERT_EQ(std::remove((folder + "/a.png").c_str()), 0);
        } else if (change == "rename") {
            ASSERT_EQ(std::rename((folder + "/a.png").c_str(), (folder + "/A.png").c_str()), 0);
        } else if (change == "retarget") {
            std::filesystem::remove(dir / "other/target");
            dir.Write("other/target", "now a file");
        } else if (change == "replace") {
            ASSERT_EQ(std::rename(folder.c_str(), (dir / "Old").c_str()), 0);
            MakeDirectory(folder);
        } else if (change == "second spelling") {
            dir.Write("Maps/TEX.png", "t");
        } else if (change == "remove spelling") {
            ASSERT_EQ(std::remove((folder + "/Tex.PNG").c_str()), 0);
        }
        std::vector<DirectoryEntry> kept, read;
        ASSERT_TRUE(ListFolderKept(folder, kept)) << c.change;
        ASSERT_TRUE(ListFolder(folder, read)) << c.change;
        EXPECT_EQ(Described(kept), Described(read)) << c.change;
        EXPECT_EQ(ResolveCase(folder + "/" + c.asked), *c.found ? folder + "/" + c.found : "")
            << c.change;
        // A second change right after the first, within the same tick of the folder's clock.
        dir.Write("Maps/late.png", "l");
        kept.clear();
        read.clear();
        ASSERT_TRUE(ListFolderKept(folder, kept)) << c.change;
        ASSERT_TRUE(ListFolder(folder, read)) << c.change;
        EXPECT_EQ(Described(kept), Described(read)) << c.change;
        EXPECT_EQ(ResolveCase(folder + "/LATE.png"), folder + "/late.png") << c.change;
    }
}

TEST(FileSystem, FoldersAreNotOpenedAsFiles) {
    TempDir dir;
    EXPECT_EQ(OpenFile(dir.Path(), "rb"), nullptr);
    EXPECT_FALSE(IsFile(dir.Path()));
    EXPECT_TRUE(IsDirectory(dir.Path()));
}

// A named pipe that nothing writes to would block an open for reading forever: it is refused
// at once, in every mode, like any other file that is not a regular one. (Were it to block,
// the test opens the pipe's other end after two seconds, so that it fails instead of hanging.)
TEST(FileSystem, NamedPipesAndDevicesAreRefusedWithoutBlocking) {
    TempDir dir;
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const char* mode : {"rb", "r", "r+b", "ab", "wb"}) {
        auto opening = std::async(std::launch::async, [&] { return OpenFile(pipe, mode); });
        const bool prompt = opening.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        if (!prompt) {
            const int unblock = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            opening.wait();
            if (unblock >= 0) close(unblock);
        }
        FILE* file = opening.get();
        EXPECT_TRUE(prompt) << mode;
        EXPECT_EQ(file, nullptr) << mode;
        if (file) std::fclose(file);
    }
    EXPECT_EQ(OpenFile("/dev/null", "rb"), nullptr);
    FILE* regular = OpenFile(dir / "regular", "wb");
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(std::fputs("text", regular) >= 0, true);
    std::fclose(regular);
    regular = OpenFile(dir / "regular", "ab");
    ASSERT_NE(regular, nullptr);
    std::fclose(regular);
}

TEST(FileSystem, CreationTimeIsBirthTimeOrModificationTimeNeverChangeTime) {
    TempDir dir;
    const std::string p = dir.Write("f.bin", "x");
    struct statx born {};
    ASSERT_EQ(statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &born), 0);
    // Move the modification time far into the past, in a later second than the file's
    // birth: birth, change and modification time then all differ.
    const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    struct statx now {};
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(utimes(p.c_str(), times), 0);
        ASSERT_EQ(statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &now), 0);
    } while (now.stx_ctime.tv_sec <= born.stx_ctime.tv_sec);

    FileStatus status;
    ASSERT_TRUE(QueryStatus(p, status));
    EXPECT_EQ(status.modified, 1000000000);
    EXPECT_NE(status.created, int64_t(now.stx_ctime.tv_sec))
        << "the change time is no creation time";
    if (now.stx_mask & STATX_BTIME)
        EXPECT_EQ(status.created, int64_t(now.stx_btime.tv_sec));
    else
        EXPECT_EQ(status.created, status.modified);
}

TEST(FileSystem, ListFolderGivesEveryEntryWithItsKind) {
    TempDir dir;
    dir.Write("a.txt", "a");
    MakeDirectory(dir / "sub");
    std::vector<DirectoryEntry> entries;
    ASSERT_TRUE(ListFolder(dir.Path(), entries));
    std::vector<std::string> names;
    for (const DirectoryEntry& e : entries) {
        names.push_back(e.name);
        if (e.name == "a.txt") {
            EXPECT_TRUE(e.isRegularFile);
        }
        if (e.name == "sub" || e.name == "." || e.name == "..") {
            EXPECT_TRUE(e.isDirectory);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "sub"}));
    EXPECT_FALSE(ListFolder(dir / "missing", entries));
}

TEST(FileSystem, MakeCopyAndCurrentDirectory) {
    TempDir dir;
    EXPECT_FALSE(MakeDirectory(dir / "x/y"));  // parent missing
    EXPECT_TRUE(MakePath(dir / "x/y/z"));
    EXPECT_TRUE(MakePath(dir / "x/y/z"));  // already there
    EXPECT_TRUE(MakeDirectory(dir / "x"));
    const std::string file = dir.Write("x/f", "data");
    EXPECT_FALSE(MakeDirectory(file));  // a file is in the way
    EXPECT_FALSE(MakePath(file));

    dir.Write("dest", "old contents, longer");
    EXPECT_TRUE(CopyFile(file, dir / "dest"));
    EXPECT_EQ(TempDir::Read(dir / "dest"), "data");
    EXPECT_FALSE(CopyFile(dir / "none", dir / "dest2"));

    const std::string before = CurrentDirectory();
    ASSERT_TRUE(ChangeCurrentDirectory(dir / "x"));
    EXPECT_EQ(std::filesystem::path(CurrentDirectory()), std::filesystem::canonical(dir / "x"));
    EXPECT_FALSE(ChangeCurrentDirectory(dir / "missing"));
    ASSERT_TRUE(ChangeCurrentDirectory(before));
}

}  // namespace
}  // namespace QOR
