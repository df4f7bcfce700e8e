#include "platform/Download.h"

#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace QOR {
namespace {

using namespace Platform;
using Test::LoopbackHttpServer;

struct Recorder {
    std::vector<std::tuple<double, double, int>> reports;
    DownloadProgress Function() {
        return [this](double c, double t, int p) { reports.emplace_back(c, t, p); };
    }
};

TEST(Download, BodyArrivesWithProgressPhasesAndAnnouncedTotal) {
    LoopbackHttpServer server;
    const std::string body(100000, 'q');
    server.Set("/big.bin", {200, body, true});
    Recorder r;
    const DownloadResult result = Download(server.Url("/big.bin"), false, r.Function(), 1 << 20);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::string(result.data.begin(), result.data.end()), body);
    EXPECT_EQ(result.status, 200);
    ASSERT_GE(r.reports.size(), 3u);
    EXPECT_EQ(r.reports.front(), std::make_tuple(0.0, 100000.0, 0));
    EXPECT_EQ(std::get<2>(r.reports[1]), 1);
    EXPECT_EQ(r.reports.back(), std::make_tuple(100000.0, 100000.0, 2));
    for (size_t i = 1; i + 1 < r.reports.size(); ++i) EXPECT_EQ(std::get<2>(r.reports[i]), 1);
}

TEST(Download, WithoutLengthTheTotalIsOneMebibyte) {
    LoopbackHttpServer server;
    server.Set("/open", {200, "streamed", false});
    Recorder r;
    const DownloadResult result = Download(server.Url("/open"), false, r.Function(), 1 << 20);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::string(result.data.begin(), result.data.end()), "streamed");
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
        EXPECT_TRUE(result.data.empty());
        EXPECT_NE(result.error.find("status"), std::string::npos) << result.error;
    }
    const DownloadResult words = Download(server.Url("/words"), false, {}, 1 << 20);
    EXPECT_TRUE(words.ok);
}

TEST(Download, OversizedAnswersAndDeadServersFail) {
    LoopbackHttpServer server;
    server.Set("/big", {200, std::string(5000, 'x'), true});
    const DownloadResult big = Download(server.Url("/big"), false, {}, 1000);
    EXPECT_FALSE(big.ok);
    EXPECT_TRUE(big.data.empty());

    // A port on which nothing listens: take one from a server that has stopped.
    int port = 0;
    {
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

}  // namespace
}  // namespace QOR
