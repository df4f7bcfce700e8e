/*
 * Runs Download against HTTP and FTP servers on the loopback interface, so no outside network is
 * needed. Each test gives a server its content, asks for the server's address of it and judges the
 * DownloadResult: success, data, status and error text. Where progress matters, a Recorder is
 * passed as the callback and its list is examined after the call. The failing cases cover bad
 * statuses, bodies over the size limit, a dead port, a mismatched protocol, servers that are too
 * slow and a missing file.
 */
#include "platform/Download.h"

#include "support/LoopbackFtpServer.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/TempDir.h"

namespace QOR {
namespace {

using namespace Platform;
using Test::LoopbackHttpServer;

// Keeps each progress call as (bytes so far, total, phase), in order of arrival. Phase 0 opens a
// download, 1 marks data arriving and 2 closes it.
struct Recorder {
    std::vector<std::tuple<double, double, int>> reports;
    DownloadProgress Function() {
        // The callback holds a pointer to this recorder, which must therefore outlive the download
        // and stay where it is.
        return [this](double c, double t, int p) { reports.emplace_back(c, t, p); };
    }
};

TEST(Download, BodyArrivesWithProgressPhasesAndAnnouncedTotal) {
    LoopbackHttpServer server;
    const std::string body(100000, 'q');
    server.Set("/big.bin", {200, body, true});
    Recorder r;
    // The last argument is the size limit in bytes; 1 << 20 is 1048576, well above the 100000 of
    // this body.
    const DownloadResult result = Download(server.Url("/big.bin"), false, r.Function(), 1 << 20);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::string(result.data.begin(), result.data.end()), body);
    EXPECT_EQ(result.status, 200);
    // One report for each phase at least; this also guards the access to reports[1] below.
    ASSERT_GE(r.reports.size(), 3u);
    EXPECT_EQ(r.reports.front(), std::make_tuple(0.0, 100000.0, 0));
    EXPECT_EQ(std::get<2>(r.reports[1]), 1);
    EXPECT_EQ(r.reports.back(), std::make_tuple(100000.0, 100000.0, 2));
    // Skips the first and last reports: with three of them, only index 1 is checked.
    for (size_t i = 1; i + 1 < r.reports.size(); ++i) EXPECT_EQ(std::get<2>(r.reports[i]), 1);
}

TEST(Download, WithoutLengthTheTotalIsOneMebibyte) {
    LoopbackHttpServer server;
    server.Set("/open", {200, "streamed", false});
    Recorder r;
    const DownloadResult result = Download(server.Url("/open"), false, r.Function(), 1 << 20);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::string(result.data.begin(), result.data.end()), "streamed");
    // With no length announced, the first report already carries the default total, so a progress
    // display has something to divide by.
    EXPECT_EQ(std::get<1>(r.reports.front()), DEFAULT_DOWNLOAD_TOTAL);
}

TEST(Download, StatusDecidesFailureNotTheWordsOfThePage) {
    LoopbackHttpServer server;
    server.Set("/gone", {404, "<html>sorry</html>", true});
    server.Set("/error", {500, "fine", true});
    // A page that merely talks about errors is still a successful download.
    server.Set("/words", {200, "404 Not Found 403 ", true});
    for (const char* path : {"/gone", "/error"}) {
        const DownloadResult result = Download(server.Url(path), false, {}, 1 << 20);
        EXPECT_FALSE(result.ok) << path;
        // The server did send a page with the bad status, but it must not reach the caller as if
        // it were the file.
        EXPECT_TRUE(result.data.empty());
        EXPECT_NE(result.error.find("status"), std::string::npos) << result.error;
    }
    const DownloadResult words = Download(server.Url("/words"), false, {}, 1 << 20);
    EXPECT_TRUE(words.ok);
}

TEST(Download, OversizedAnswersAndDeadServersFail) {
    LoopbackHttpServer server;
    server.Set("/big", {200, std::string(5000, 'x'), true});
    // 5000 bytes against a limit of 1000: the download fails as a whole and does not hand back the
    // first 1000 bytes.
    const DownloadResult big = Download(server.Url("/big"), false, {}, 1000);
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.data.empty());

    // A port on which nothing listens: take one from a server that has stopped.
    int port = 0;
    {
        // The inner scope destroys the server, which frees the port before it is used below.
        LoopbackHttpServer gone;
        port = gone.Port();
    }
    const DownloadResult refused =
        Download("http://127.0.0.1:" + std::to_string(port) + "/x", false, {}, 1000);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());

    // The protocol is fixed by the caller: an ftp request refuses an http address.
    EXPECT_FALSE(Download(server.Url("/big"), true, {}, 1 << 20).ok);
}

// A server that trickles its body is given up on: by the low-speed test when it moves too
// few bytes a second, by the deadline when it moves enough but never ends. Short limits
// keep the test to a few seconds; the defaults end such a trickle within a minute.
TEST(Download, TricklingServersFailWithinTheLimits) {
    LoopbackHttpServer server;
    server.Set("/slow", {200, std::string(1000, 's'), true, std::chrono::milliseconds(200)});
    server.Set("/steady", {200, std::string(10000, 's'), true, std::chrono::milliseconds(5)});
    struct Case {
        const char* name;
        const char* path;
        DownloadLimits limits;
    };
    // Each row lets one limit do the work. The first has 60 seconds until its deadline, so the
    // 100-byte low-speed limit must act; the second sets that limit to 0 and leaves the 1.5-second
    // deadline to end it.
    const Case cases[] = {
        {"too slow", "/slow", DownloadLimits{5.0, 60.0, 100, 1.0}},
        {"past the deadline", "/steady", DownloadLimits{5.0, 1.5, 0, 1.0}},
    };
    for (const Case& c : cases) {
        // The steady clock does not jump when the system time is set.
        const auto start = std::chrono::steady_clock::now();
        const DownloadResult result = Download(server.Url(c.path), false, {}, 1 << 20, c.limits);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_TRUE(result.data.empty()) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
        // Far below the first row's 60-second deadline, so passing shows that the low-speed test
        // ended it.
        EXPECT_LT(seconds, 5.0) << c.name;
    }
    // The defaults are compared as values, since waiting for them to run out would take too long.
    const DownloadLimits defaults;
    EXPECT_LE(defaults.lowSpeedTime, 120.0);
    EXPECT_GE(defaults.lowSpeedBytes, 3);  // a server that sends 2 bytes a second is too slow
    EXPECT_LE(defaults.deadline, 600.0);
}

TEST(Download, FtpFilesArriveWithTheirSizeAsTotalAndMissingOnesFail) {
    // Declared before the server, so it is destroyed after it and the served folder stays valid
    // throughout.
    QOR::Test::TempDir folder;
    const std::string body(70000, 'f');
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the server starts.
    std::ofstream(std::filesystem::path(folder.Path()) / "model.obj", std::ios::binary) << body;
    QOR::Test::LoopbackFtpServer server(folder.Path());
    if (!server.Ready()) GTEST_SKIP() << "no loopback FTP server (python3-pyftpdlib)";
    Recorder r;
    const DownloadResult result = Download(server.Url("/model.obj"), true, r.Function(), 1 << 20);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::string(result.data.begin(), result.data.end()), body);
    ASSERT_GE(r.reports.size(), 3u);
    // The total of 70000 is known from the very first report, before data arrives.
    EXPECT_EQ(r.reports.front(), std::make_tuple(0.0, 70000.0, 0));
    EXPECT_EQ(r.reports.back(), std::make_tuple(70000.0, 70000.0, 2));

    // An empty callback is allowed; the download then runs without reports.
    const DownloadResult missing = Download(server.Url("/none.obj"), true, nullptr, 1 << 20);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.data.empty());
}

}  // namespace
}  // namespace QOR
