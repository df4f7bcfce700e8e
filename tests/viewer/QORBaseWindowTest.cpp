/*
 * Checks how a package link is cut out of page text, first on in-memory strings and then through
 * addresses served by a local HTTP server and a file on disk.
 */
#include "viewer/QORBaseWindow.h"

#include <gtest/gtest.h>

#include <string>

#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

// The link is the run around the first ".qorz" between white space, NUL and quotes.
TEST(QORBaseWindow, PackageLinkIsTheRunAroundTheFirstPackageName) {
    struct Case {
        const char* name;
        std::string page;
        const char* link;
    };
    // The match is case-sensitive and the run extends to the next delimiter on both sides, so
    // "x.qorzip y" yields "x.qorzip". The NUL case passes its length of 8, since a plain literal
    // would end after "a" and never test the bytes behind it.
    const Case cases[] = {
        {"quoted", "<a href=\"http://host/m/scene.qorz\">get</a>", "http://host/m/scene.qorz"},
        {"single quotes", "<a href='pack.qorz'>", "pack.qorz"},
        {"at the start", "scene.qorz is here", "scene.qorz"},
        {"whole text", "scene.qorz", "scene.qorz"},
        {"first of two", "a.qorz b.qorz", "a.qorz"},
        {"runs past the name", "x.qorzip y", "x.qorzip"},
        {"case matters", "SCENE.QORZ", ""},
        {"none", "<html>nothing</html>", ""},
        {"only the name", "\".qorz\"", ".qorz"},
        {"after a NUL", std::string("a\0b.qorz", 8), ""},
        {"tabs and line ends", "x\tdir/s.qorz\r\n", "dir/s.qorz"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QORBaseWindow::ExtractPackageLink(c.page.data(), c.page.size()), c.link)
            << c.name;
    }
}

// Only an address without extension (a web page) is read; the page's first package link.
TEST(QORBaseWindow, FindPackageLinkReadsOnlyWebPages) {
    ::QOR::Test::LoopbackHttpServer server;
    server.Set("/gallery", {200, "<p><a href=\"models/scene.qorz\">scene</a></p>", true});
    server.Set("/plain", {200, "no package here", true});
    server.Set("/index.html", {200, "<a href=\"x.qorz\">", true});
    // The link comes back as written in the page, still relative, not joined to the server's
    // address.
    EXPECT_EQ(QORBaseWindow::FindPackageLink(server.Url("/gallery")), "models/scene.qorz");
    EXPECT_EQ(QORBaseWindow::FindPackageLink(server.Url("/plain")), "");
    // Nothing was set at this address; the result is the same empty string as for a page without a
    // link.
    EXPECT_EQ(QORBaseWindow::FindPackageLink(server.Url("/missing")), "");
    // Counted after the three reads above, so an unchanged count shows that "/index.html", which
    // does hold a link, was never requested.
    const int requests = server.Requests();
    EXPECT_EQ(QORBaseWindow::FindPackageLink(server.Url("/index.html")), "");
    EXPECT_EQ(server.Requests(), requests) << "an address with an extension is not read";

    ::QOR::Test::TempDir folder;
    const std::string page = folder.Write("page", "'local.qorz'");
    EXPECT_EQ(QORBaseWindow::FindPackageLink(page), "local.qorz");
}

}  // namespace
}  // namespace QOR
