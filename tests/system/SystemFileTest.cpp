/*
 * Checks how System loads, writes, measures, dates and lists files, whether a path names a local
 * file, a file address, a web address or a member of an archive. Most loads go through the Load
 * helper, which folds success, contents and the reset of outputs on failure into one string. Web
 * loads talk to a loopback server, and archive members come from a fake reader installed for the
 * length of a scope. The archive reader, progress callback, download limits and InflateOnLoad are
 * process-wide, so each test that changes one puts it back before it ends.
 */
#include "system/System.h"

#include "platform/Download.h"
#include "support/Deflate.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "system/ArchiveAccess.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace QOR {
namespace {

using Test::Deflate;
using Test::LoopbackHttpServer;
using Test::TempDir;

// Loads a path; "<failed>" when LoadFile reports failure (which must leave null and 0).
std::string Load(const std::string& path) {
    // Neither start value is a valid failure result, so the checks below prove that LoadFile
    // cleared both outputs.
    char* buffer = reinterpret_cast<char*>(1);
    uint32_t length = 7;
    if (!System::LoadFile(path, buffer, length)) {
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(length, 0u);
        return "<failed>";
    }
    std::unique_ptr<char[]> owner(buffer);
    return std::string(buffer, length);
}

// An archive reader that knows one archive with fixed members.
class FakeArchive : public ArchiveAccess {
public:
    std::string archive;
    std::map<std::string, std::string> members;
    // Every request from either method in order, including the failed ones, so that a test can
    // inspect the last pair asked for.
    std::vector<std::pair<std::string, std::string>> calls;

    bool ReadMember(const std::string& a, const std::string& m, char*& buffer,
                    uint32_t& length) override {
        calls.emplace_back(a, m);
        // Cleared before the lookup, so that both failure causes, wrong archive and unknown
        // member, return null and 0.
        buffer = nullptr;
        length = 0;
        const auto it = members.find(m);
        if (a != archive || it == members.end()) return false;
        buffer = new char[it->second.size()];
        std::memcpy(buffer, it->second.data(), it->second.size());
        length = static_cast<uint32_t>(it->second.size());
        return true;
    }
    bool MemberSize(const std::string& a, const std::string& m, uint32_t* size) override {
        calls.emplace_back(a, m);
        const auto it = members.find(m);
        if (a != archive || it == members.end()) return false;
        // The size is optional: a caller that only asks whether the member exists passes null.
        if (size) *size = static_cast<uint32_t>(it->second.size());
        return true;
    }
};

// Installs a reader and removes it on every way out, including a failed ASSERT. Declare it after
// the reader it is given, so that it is destroyed first and System never keeps a pointer to a dead
// object. It resets to null instead of to the previous reader, so scopes must not be nested.
struct ArchiveScope {
    explicit ArchiveScope(ArchiveAccess* a) { System::SetArchiveAccess(a); }
    ~ArchiveScope() { System::SetArchiveAccess(nullptr); }
};

TEST(SystemFile, SameBytesFromPathFileAddressAndHttp) {
    TempDir dir;
    std::string bytes;
    // All 256 byte values occur, zeros and line ends included, so a load that stops at a
    // terminator or translates text would show. 70000 bytes make 273 full cycles and 112 bytes
    // more.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i % 256);
    const std::string path = dir.Write("data.bin", bytes);
    LoopbackHttpServer server;
    server.Set("/data.bin", {200, bytes, true});

    EXPECT_EQ(Load(path), bytes);
    EXPECT_EQ(Load("file://" + path), bytes);
    EXPECT_EQ(Load("file://localhost" + path), bytes);
    EXPECT_EQ(Load(server.Url("/data.bin")), bytes);
}

TEST(SystemFile, DownloadsReportProgressAndFailOnErrorStatus) {
    LoopbackHttpServer server;
    server.Set("/ok", {200, "payload", true});
    server.Set("/missing", {404, "an innocent page", true});
    static std::vector<std::tuple<double, double, int>> reports;
    // The vector is static, as the callback cannot capture, and would otherwise keep its entries
    // if the test ran twice in one process.
    reports.clear();
    int user = 5;
    System::SetProgressCallback(
        [](void* u, double c, double t, int p) {
            EXPECT_EQ(*static_cast<int*>(u), 5);
            reports.emplace_back(c, t, p);
        },
        &user);
    EXPECT_EQ(Load(server.Url("/ok")), "payload");
    // The callback holds the address of a local variable, so it has to go before the test returns.
    System::SetProgressCallback(nullptr, nullptr);
    // At least a start, a progress and an end report, with phases 0, 1 and 2. "payload" has 7
    // bytes, so the first is (0, 7, 0) and the last (7, 7, 2). How many come between depends on
    // how the data arrives, so the amounts in the middle are not checked.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), std::make_tuple(0.0, 7.0, 0));
    EXPECT_EQ(std::get<2>(reports[1]), 1);
    EXPECT_EQ(reports.back(), std::make_tuple(7.0, 7.0, 2));

    // The body of an error answer must not be taken for the file's contents.
    EXPECT_EQ(Load(server.Url("/missing")), "<failed>");
}

TEST(SystemFile, NativeCompressedFilesAreInflatedOnLoad) {
    TempDir dir;
    const std::string scene = "QOR Object File 4.31 and more bytes of a scene";
    const std::string packed = Deflate(scene);
    const std::string qorsz = dir.Write("scene.qorsz", packed);
    const std::string upper = dir.Write("SCENE.QORIZ", packed);
    const std::string other = dir.Write("archive.gz", packed);
    const std::string broken = dir.Write("broken.qoriz", "not compressed at all");

    EXPECT_EQ(Load(qorsz), scene);
    EXPECT_EQ(Load(upper), scene);
    EXPECT_EQ(Load("file://" + qorsz), scene);
    EXPECT_EQ(Load(other), packed);  // ends with 'z' but names no native format
    // A native compressed name with contents that do not inflate is a failure; the raw bytes are
    // not handed back instead.
    EXPECT_EQ(Load(broken), "<failed>");

    // With the flag off the same file comes back still packed. The flag is global, so it must be
    // set again before the load from the server below and for later tests.
    System::InflateOnLoad = false;
    EXPECT_EQ(Load(qorsz), packed);
    System::InflateOnLoad = true;

    LoopbackHttpServer server;
    server.Set("/s.qorsz", {200, packed, true});
    EXPECT_EQ(Load(server.Url("/s.qorsz")), scene);
}

TEST(SystemFile, LocalLoadFailures) {
    TempDir dir;
    EXPECT_EQ(Load(""), "<failed>");
    // An existing file without contents counts as a failed load.
    EXPECT_EQ(Load(dir.Write("empty", "")), "<failed>");
    EXPECT_EQ(Load(dir / "absent"), "<failed>");
    EXPECT_EQ(Load(dir.Path()), "<failed>");  // a folder is no file

    char* buffer = nullptr;
    uint32_t length = 1;
    const std::string p = dir.Write("f", "abc");
    ASSERT_TRUE(System::LoadFileLocal(p.c_str(), buffer, length));
    std::unique_ptr<char[]> owner(buffer);
    EXPECT_EQ(std::string(buffer, length), "abc");
    // Frees the first array while buffer still holds its address; the failing call that follows
    // must replace that stale address with null.
    owner.reset();
    EXPECT_FALSE(System::LoadFileLocal((dir / "none").c_str(), buffer, length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
}

// The download limits reach every load of an address: a server that trickles its answer
// fails the load, with a log line, within the limits set.
TEST(SystemFile, DownloadLimitsEndTricklingLoads) {
    LoopbackHttpServer server;
    server.Set("/slow", {200, std::string(1000, 's'), true, std::chrono::milliseconds(200)});
    // The limits apply to all later downloads, so they are saved here and restored before the last
    // check.
    const QOR::Platform::DownloadLimits saved = System::GetDownloadLimits();
    QOR::Platform::DownloadLimits limits;
    limits.deadline = 1.5;
    System::SetDownloadLimits(limits);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Load(server.Url("/slow")), "<failed>");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    System::SetDownloadLimits(saved);
    // The deadline is 1.5; the wide margin up to 5 seconds keeps a slow machine from failing the
    // test.
    EXPECT_LT(seconds, 5.0);
}

TEST(SystemFile, WriteAndAppend) {
    TempDir dir;
    const std::string p = dir / "out.txt";
    EXPECT_TRUE(System::WriteNewFile(p.c_str(), "abc", 3));
    EXPECT_TRUE(System::AppendToFile(p.c_str(), "de", 2));
    EXPECT_EQ(TempDir::Read(p), "abcde");
    // Writing again replaces the five bytes "abcde" instead of overwriting just the first.
    EXPECT_TRUE(System::WriteNewFile(p.c_str(), "x", 1));
    EXPECT_EQ(TempDir::Read(p), "x");
    // Null data and a zero length are both refused, and missing folders are not created on the
    // way.
    EXPECT_FALSE(System::WriteNewFile(p.c_str(), nullptr, 1));
    EXPECT_FALSE(System::WriteNewFile(p.c_str(), "x", 0));
    EXPECT_FALSE(System::WriteNewFile((dir / "no/dir/f").c_str(), "x", 1));
}

TEST(SystemFile, ArchiveMembersGoThroughTheSeam) {
    TempDir dir;
    // The package exists on disk, but its bytes are no usable archive: whatever is read from
    // inside it comes from the fake.
    const std::string package = dir.Write("pack.qorz", "PK");
    FakeArchive fake;
    fake.archive = package;
    fake.members["scenes/a.qors"] = "member bytes";

    // Without a reader every archive path fails.
    EXPECT_EQ(Load(package + "/scenes/a.qors"), "<failed>");
    EXPECT_FALSE(System::FileExists(package + "/scenes/a.qors"));

    ArchiveScope scope(&fake);
    EXPECT_EQ(Load(package + "/scenes/a.qors"), "member bytes");
    // The path is cut right after the package name, and the member name carries no leading slash.
    EXPECT_EQ(fake.calls.back(), std::make_pair(package, std::string("scenes/a.qors")));
    // The fake knows the member only with forward slashes, so this passes only if backslashes are
    // converted before it is asked.
    EXPECT_EQ(Load(package + "\\scenes\\a.qors"), "member bytes");
    EXPECT_EQ(Load(package + "/scenes/none"), "<failed>");
    EXPECT_EQ(Load(package), "<failed>");  // names no member
    EXPECT_TRUE(System::FileExists(package + "/scenes/a.qors"));
    EXPECT_FALSE(System::FileExists(package + "/scenes/none"));
    EXPECT_EQ(System::FileLength(package + "/scenes/a.qors"), 12u);
    // Zero also stands for a missing member, so a length alone cannot tell it from an empty one.
    EXPECT_EQ(System::FileLength(package + "/scenes/none"), 0u);
    // The bare package counts as existing here although loading it fails, since this call accepts
    // a path without a member.
    EXPECT_TRUE(System::ArchivePathExists(package));
    EXPECT_TRUE(System::ArchivePathExists("file://" + package));
    EXPECT_FALSE(System::ArchivePathExists(dir / "other.qorz"));
    EXPECT_TRUE(System::ArchivePathExists(package + "/scenes/a.qors"));
    EXPECT_FALSE(System::ArchivePathExists(package + "/scenes/none"));
    EXPECT_FALSE(System::ArchivePathExists(dir / "plain.qors"));
    EXPECT_TRUE(System::ArchivePathExists("http://h/remote.kmz"));
    // The time of a member is the time of its archive.
    EXPECT_EQ(System::FileTime(package + "/scenes/a.qors"), System::FileTime(package));
}

TEST(SystemFile, ExistenceLengthAndTimes) {
    TempDir dir;
    const std::string p = dir.Write("f.bin", "12345");
    EXPECT_TRUE(System::FileExists(p));
    EXPECT_TRUE(System::FileExists(dir.Path()));
    EXPECT_FALSE(System::FileExists(dir / "none"));
    EXPECT_FALSE(System::FileExists(""));
    // A web address is reported as existing without a request; nothing has to listen on this port
    // for the check to pass.
    EXPECT_TRUE(System::FileExists("http://127.0.0.1:1/never-asked"));
    EXPECT_EQ(System::FileLength(p), 5u);
    EXPECT_EQ(System::FileLength("http://h/x"), 0u);
    EXPECT_EQ(System::FileLength(dir / "none"), 0u);

    // A copied file: modified long ago, created now.
    const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    // Sets the access and modification times back to 1000000000 seconds but leaves the creation
    // time alone, so the two kinds of time differ.
    ASSERT_EQ(utimes(p.c_str(), past), 0);
    EXPECT_EQ(System::FileTime(p), 1000000000);
    const int64_t created = System::FileTime(p, true);
    // The later of the two times wins, so a file copied recently counts as new even if its
    // contents are old.
    EXPECT_EQ(System::LastFileTime(p), std::max<int64_t>(created, 1000000000));
    EXPECT_EQ(System::FileTime("http://h/x"), 0);
    EXPECT_EQ(System::FileTime(dir / "none"), 0);
    EXPECT_EQ(System::LastFileTime(dir / "none"), 0);
}

TEST(SystemFile, ListDirectoryLeavesHiddenFilesOutAndTheCurrentDirectoryAlone) {
    TempDir dir;
    dir.Write("visible.txt", "v");
    dir.Write(".hidden", "h");
    std::filesystem::create_directory(dir / ".hiddenFolder");
    const std::string cwd = System::GetCurrDirectory();

    System::TokenList list{"kept"};
    // The result is the size of the whole list, not the number of names added: "kept" plus ".",
    // "..", ".hiddenFolder" and "visible.txt" make 5. Hidden files are left out while hidden
    // folders stay in.
    EXPECT_EQ(System::ListDirectory(dir.Path(), list), 5);
    std::vector<std::string> names(list.begin() + 1, list.end());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hiddenFolder", "visible.txt"}));
    EXPECT_EQ(list.front(), "kept");
    EXPECT_EQ(System::GetCurrDirectory(), cwd);

    System::TokenList none;
    EXPECT_EQ(System::ListDirectory(dir / "missing", none), 0);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace QOR
