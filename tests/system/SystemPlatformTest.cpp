/*
 * Runs System calls that touch the machine or the user: files and folders, the current directory,
 * text conversion, dialogs and termination. File tests work inside a TempDir. Dialog tests first
 * give Platform an answer, then call System and read back from GetLastDialog what would have been
 * shown. The current directory and the quit request outlive a single call, so the tests that
 * change them also put them back.
 */
#include "system/System.h"

#include "platform/Dialogs.h"
#include "platform/QuitRequest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

using Test::TempDir;

TEST(SystemPlatform, FolderAndFileQueries) {
    TempDir dir;
    const std::string f = dir.Write("a.txt", "abc");
    EXPECT_TRUE(System::IsFile(f));
    EXPECT_FALSE(System::IsFile(dir.Path()));
    EXPECT_FALSE(System::IsFile(dir / "none"));
    EXPECT_TRUE(System::IsDirectory(dir.Path()));
    EXPECT_FALSE(System::IsDirectory(f));
    // MakeDirectory creates one level only and fails while "p" is missing; MakePath creates the
    // whole chain.
    EXPECT_FALSE(System::MakeDirectory(dir / "p/q"));
    EXPECT_TRUE(System::MakePath(dir / "p/q"));
    // MakePath has already made "p", so this shows that an existing directory counts as success.
    EXPECT_TRUE(System::MakeDirectory(dir / "p"));
    EXPECT_TRUE(System::FileCopy(f, dir / "p/q/b.txt"));
    EXPECT_EQ(TempDir::Read(dir / "p/q/b.txt"), "abc");

    const std::string before = System::GetCurrDirectory();
    ASSERT_TRUE(System::SetCurrDirectory(dir.Path()));
    // The canonical form is compared because the temporary folder may be reached through a
    // symbolic link, which the system resolves when reporting the current directory.
    EXPECT_EQ(std::filesystem::path(System::GetCurrDirectory()),
              std::filesystem::canonical(dir.Path()));
    EXPECT_FALSE(System::SetCurrDirectory(dir / "none"));
    ASSERT_TRUE(System::SetCurrDirectory(before));
}

TEST(SystemPlatform, TextConversionFreeFunctions) {
    // Each accented letter is two bytes in UTF-8 and one UTF-16 unit, so five bytes become three
    // units.
    EXPECT_EQ(QOR::Utf8ToWide("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
    EXPECT_EQ(QOR::WideToUtf8(u"\u00E9t\u00E9"), "\xC3\xA9t\xC3\xA9");
}

TEST(SystemPlatform, FileDialogsAnswerWhatATestSet) {
    TempDir dir;
    const std::string f = dir.Write("s.qors", "x");
    Platform::SetOpenFileAnswer(f);
    EXPECT_EQ(System::OpenFileRequest("", {".qors", ".fbx"}), f);
    const Platform::DialogRecord shown = Platform::GetLastDialog();
    // Two extensions give three filters, because "All Files" is put in front of them.
    ASSERT_EQ(shown.filters.size(), 3u);
    EXPECT_EQ(shown.filters[0].name, "All Files");
    EXPECT_EQ(shown.filters[0].pattern, "*.*");
    EXPECT_EQ(shown.filters[1].name, "QORS Files");
    EXPECT_EQ(shown.filters[1].pattern, "*.qors");
    EXPECT_EQ(shown.filters[2].name, "FBX Files");
    // The open dialog accepts only existing files.
    Platform::SetOpenFileAnswer(dir / "none.qors");
    EXPECT_EQ(System::OpenFileRequest("Open a scene", {}), "");
    Platform::SetOpenFileAnswer("");
    EXPECT_EQ(System::OpenFileRequest("Open a scene", {}), "");

    Platform::SetSaveFileAnswer(dir / "out.qors");
    EXPECT_EQ(System::SaveFileRequest("Save", std::string(300, 'n')), dir / "out.qors");
    // The suggested name of 300 characters reaches the dialog cut to 259.
    EXPECT_EQ(Platform::GetLastDialog().text.size(), 259u);
    Platform::SetSaveFileAnswer("");
    EXPECT_EQ(System::SaveFileRequest("", ""), "");
}

TEST(SystemPlatform, MessagesCaptionsAndTermination) {
    System::LogPrefix[0] = '\0';
    // A request left by earlier code would make the first IsQuitRequested check fail, so it is
    // cleared here, and again before each later step that relies on it.
    Platform::ClearQuitRequest();
    QOR::DisplayMessage("hello");
    EXPECT_EQ(Platform::GetLastDialog().kind, "message");
    EXPECT_EQ(Platform::GetLastDialog().title, "QOR 3D");
    EXPECT_FALSE(Platform::IsQuitRequested());

    QOR::DisplayFatalMessage("broken");
    EXPECT_EQ(Platform::GetLastDialog().kind, "error");
    EXPECT_EQ(Platform::GetLastDialog().title, "QOR 3D will now terminate.");
    EXPECT_EQ(Platform::GetLastDialog().text, "broken");
    EXPECT_TRUE(Platform::IsQuitRequested());
    EXPECT_EQ(Platform::GetQuitExitCode(), 1);

    Platform::ClearQuitRequest();
    System::RequestTermination();
    EXPECT_TRUE(Platform::IsQuitRequested());
    EXPECT_EQ(Platform::GetQuitExitCode(), 1);
    Platform::ClearQuitRequest();
}

}  // namespace
}  // namespace QOR
