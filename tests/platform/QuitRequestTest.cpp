/*
 * Checks that a quit request is remembered and handed to a handler, that a broken pipe gives an
 * error, and that dialogs return preset answers while recording what they were asked to show. The
 * requests, handler and answers outlive a call, so tests reset them.
 */
#include "platform/Dialogs.h"
#include "platform/QuitRequest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

namespace QOR {
namespace {

using namespace Platform;

TEST(QuitRequest, IsRecordedAndPassedToTheInstalledHandler) {
    ClearQuitRequest();
    RequestQuit(1);
    EXPECT_TRUE(IsQuitRequested());
    EXPECT_EQ(GetQuitExitCode(), 1);

    int served = -1;
    SetQuitHandler([&](int code) { served = code; });
    RequestQuit(7);
    EXPECT_EQ(served, 7);
    EXPECT_EQ(GetQuitExitCode(), 7);
    // The handler refers to a local variable and must be gone before the test returns.
    SetQuitHandler({});
    ClearQuitRequest();
    EXPECT_FALSE(IsQuitRequested());
}

TEST(QuitRequest, AWriteToAPipeWithoutReaderFailsInsteadOfEndingTheProgram) {
    IgnoreBrokenPipes();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // With no reader left, the write raises SIGPIPE, which by default would end the process.
    close(ends[0]);
    const char byte = 1;
    errno = 0;
    EXPECT_EQ(write(ends[1], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
}

TEST(Dialogs, AnswerWhatWasSetAndRecordWhatTheyWouldShow) {
    SetOpenFileAnswer("");
    EXPECT_EQ(ShowOpenFileDialog("", {{"All Files", "*.*"}}), "");  // cancelled
    EXPECT_EQ(GetLastDialog().title, "Open");
    EXPECT_EQ(GetLastDialog().filters.size(), 1u);

    SetSaveFileAnswer("/tmp/out.qors");
    EXPECT_EQ(ShowSaveFileDialog("Export", "scene.qors"), "/tmp/out.qors");
    EXPECT_EQ(GetLastDialog().kind, "save");
    EXPECT_EQ(GetLastDialog().text, "scene.qors");
    SetSaveFileAnswer("");

    ShowMessage(MessageKind::Error, "Cap", "Text");
    EXPECT_EQ(GetLastDialog().kind, "error");
    EXPECT_EQ(GetLastDialog().title, "Cap");
}

}  // namespace
}  // namespace QOR
