// Paths: joining, normalising, splitting, relative and absolute paths, letter case, and the
// file-system helpers and folder listings.
#include "fbx/core/KFbxPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "fbx/core/KFbxFolder.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// Copies the text into a std::string so that the checks compare contents and not pointers, and a
// failure prints both texts. The copy ends at the first zero byte.
std::string S(const KString& text) { return text.GetBuffer(); }

// Bind puts a slash between folder and name only when the folder does not already end in a
// separator of either kind. A name that is itself absolute replaces the folder. Existing
// separators stay as they are, unlike in the cleaning calls, and a null folder counts as an empty
// one.
TEST(KFbxPathTest, BindTable) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"c:/x", "y.fbx", "c:/x/y.fbx"},
        {"c:/x/", "y.fbx", "c:/x/y.fbx"},
        {"c:\\x\\", "y.fbx", "c:\\x\\y.fbx"},
        {"c:/x", "d:/z.fbx", "d:/z.fbx"},
        {"c:/x", "//server/z.fbx", "//server/z.fbx"},
        {"/home/u", "/tmp/z.fbx", "/tmp/z.fbx"},
        {"/home/u", "tex/\xC3\xA9t\xC3\xA9.png", "/home/u/tex/\xC3\xA9t\xC3\xA9.png"},
        {"", "y.fbx", "y.fbx"},  // never the root folder
        {nullptr, "y.fbx", "y.fbx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(KFbxPath::Bind(c.folder, c.name)), c.expected) << c.name;
    // The joined path is a/b/../c.fbx; cleaning lets ".." take away b and turns the slash round,
    // which leaves a\c.fbx.
    EXPECT_EQ(S(KFbxPath::BindAndClean("a/b", "../c.fbx")), "a\\c.fbx");
}

// Clean writes backslashes and lets each ".." remove the part before it. With nothing left to
// remove, a relative path keeps the "..", while a rooted path drops it: in "a/../../b" the first
// ".." takes a and the second stays, giving "..\b", but "/a/../.." ends empty. A bare drive gains
// a separator, yet "c:/.." also ends empty, so callers must expect an empty result from a path
// that was not empty.
TEST(KFbxPathTest, CleanTable) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"a/./b/../c", "a\\c"},
        {"a/../..", ".."},
        {"a/../../b", "..\\b"},
        {"./a//b/", "a\\b"},
        {"a/..", ""},
        {"", ""},
        {nullptr, ""},
        {"c:/..", ""},
        {"c:", "c:\\"},
        {"C:\\models\\..\\tex.jpg", "C:\\tex.jpg"},
        {"//s/t/..", "\\\\s"},
        {"\\\\s", "\\\\s"},
        {"\\\\", "\\\\"},
        {"/a", "\\a"},  // a leading separator is the root
        {"/a/../..", ""},
        {"/", "\\"},
        {"/\\srv/x", "\\srv\\x"},  // a slash and a backslash start at the root
        {"/home/u/./sc\xC3\xA8ne/../x.fbx", "\\home\\u\\x.fbx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(KFbxPath::Clean(c.path)), c.expected) << (c.path ? c.path : "NULL");

    struct WideCase {
        std::u16string path;
        std::u16string expected;
    };
    // The wide form agrees with Clean on these rows except for a path opening with two slashes:
    // here it comes out with one leading backslash, where Clean keeps a network start of two.
    const WideCase wide[] = {
        {u"//s/t", u"\\s\\t"},  // two slashes make no network path here
        {u"\\\\s\\t\\..", u"\\\\s"},
        {u"a/./b", u"a\\b"},
        {u"c:/x/../y", u"c:\\y"},
        {u"a/..", u""},
        {u"\u00e9/\u6771", u"\u00e9\\\u6771"},
    };
    for (const WideCase& c : wide) {
        // CleanWide rewrites the buffer it is given, so each row is copied first. The string
        // object does not learn of its new length, which is why the result is read through c_str()
        // up to the terminator.
        std::u16string path = c.path;
        KFbxPath::CleanWide(path.data());
        EXPECT_EQ(std::u16string(path.c_str()), c.expected);
    }
}

// The last separator of either kind starts the file name, and only a dot after it can start an
// extension. That is why "a.b/c" has no extension and "c.tar.gz" has just "gz".
TEST(KFbxPathTest, PartsTable) {
    EXPECT_EQ(S(KFbxPath::GetFileName("a/b.c.d")), "b.c.d");
    EXPECT_EQ(S(KFbxPath::GetFileName("a/b.c.d", false)), "b.c");
    EXPECT_EQ(S(KFbxPath::GetFileName("a/b\\c")), "c");
    EXPECT_EQ(S(KFbxPath::GetFileName("a\\b/c")), "c");
    EXPECT_EQ(S(KFbxPath::GetFileName("plain")), "plain");
    EXPECT_EQ(S(KFbxPath::GetFileName("dir/")), "");
    EXPECT_EQ(S(KFbxPath::GetExtension("a.b/c")), "");
    EXPECT_EQ(S(KFbxPath::GetExtension("c.tar.gz")), "gz");
    EXPECT_EQ(S(KFbxPath::GetExtension("x/sc\xC3\xA8ne.FBX")), "FBX");
    EXPECT_TRUE(KFbxPath::HasExtension("x/scene.FBX", "fbx"));
    EXPECT_FALSE(KFbxPath::HasExtension("x.fbx/scene", "fbx"));
    // The new extension brings its own dot. It replaces the text from the file name's last dot, or
    // is appended when the file name has none, even if a folder name holds a dot.
    EXPECT_EQ(S(KFbxPath::ChangeExtension("a/scene.fbx", ".fbm")), "a/scene.fbm");
    EXPECT_EQ(S(KFbxPath::ChangeExtension("a.b/scene", ".fbm")), "a.b/scene.fbm");
    // A slash wins over a later backslash here, whereas GetFileName cuts at whichever comes last.
    // For "a/b\c" the two give "a" and "c", so joining them again would lose b.
    EXPECT_EQ(S(KFbxPath::GetFolderName("a/b\\c")), "a") << "the slash is preferred";
    EXPECT_EQ(S(KFbxPath::RemoveLastPart("a/b\\c")), "a");
    EXPECT_EQ(S(KFbxPath::GetFolderName("a\\b\\c")), "a\\b");
    EXPECT_EQ(S(KFbxPath::GetFolderName("file")), "");
    // Without a separator the two calls differ: GetFolderName gives nothing, RemoveLastPart gives
    // its input back.
    EXPECT_EQ(S(KFbxPath::RemoveLastPart("file")), "file");
    EXPECT_EQ(S(KFbxPath::GetFolderName("/file")), "");

    // Roots come back in upper case, so two spellings of one drive compare equal. A network root
    // needs both server and share; with the server alone the result is empty and not a single
    // slash.
    EXPECT_EQ(S(KFbxPath::GetRoot("c:/x")), "C:");
    EXPECT_EQ(S(KFbxPath::GetRoot("//srv/shr/x")), "//SRV/SHR");
    EXPECT_EQ(S(KFbxPath::GetRoot("\\\\srv\\shr")), "\\\\SRV\\SHR");
    EXPECT_EQ(S(KFbxPath::GetRoot("//srv")), "");
    EXPECT_EQ(S(KFbxPath::GetRoot("/home/u")), "/");
    EXPECT_EQ(S(KFbxPath::GetRoot("/\\srv/x")), "/") << "mixed separators make no network root";
    EXPECT_EQ(S(KFbxPath::GetRoot("\\/srv/x")), "\\");
    EXPECT_EQ(S(KFbxPath::GetRoot("rel/x")), "");

    // Null and empty are told apart: null is not relative, an empty path is.
    EXPECT_FALSE(KFbxPath::IsRelative(nullptr));
    EXPECT_FALSE(KFbxPath::IsRelative("/a"));
    EXPECT_FALSE(KFbxPath::IsRelative("\\a"));
    EXPECT_FALSE(KFbxPath::IsRelative("C:\\models\\x.fbx"));
    EXPECT_FALSE(KFbxPath::IsRelative("//server/share"));
    EXPECT_TRUE(KFbxPath::IsRelative("a/b"));
    EXPECT_TRUE(KFbxPath::IsRelative(""));
    EXPECT_TRUE(KFbxPath::IsRelative("dir/name:with:colons")) << "a colon past the first part";
}

// The base names a file, so its last part is dropped before comparing. For "c:/a/b/f.fbx" the
// folder is c:/a/b; it shares c:/a with the target, so one "../" leads up and c/d/t.png follows.
// Letter case is ignored for the drive paths but counts for paths from a slash, and a target on
// another drive is returned whole.
TEST(KFbxPathTest, RelativePathsTable) {
    struct Case {
        const char* base;
        const char* target;
        const char* relative;
        const char* relativeFile;
    };
    const Case cases[] = {
        {"c:/a/b/f.fbx", "C:/A/c/d/t.png", "../c/d/t.png", "..\\c\\d\\t.png"},
        {"/data/scenes/s.fbx", "/data/scenes/tex/t.png", "tex/t.png", "tex\\t.png"},
        {"/data/scenes/s.fbx", "/data/scenes/t.png", "t.png", "t.png"},
        {"/data/scenes/s.fbx", "/data/other/./x/../t.png", "../other/t.png", "..\\other\\t.png"},
        {"/data/Scenes/s.fbx", "/data/scenes/t.png", "../scenes/t.png", "..\\scenes\\t.png"},
        {"/a/s.fbx", "/b/c/d/t.png", "../b/c/d/t.png", "..\\b\\c\\d\\t.png"},
        {"c:/a/s.fbx", "d:/b/t.png", "d:/b/t.png", "d:\\b\\t.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(KFbxPath::GetRelativePath(c.base, c.target)), c.relative) << c.target;
        EXPECT_EQ(S(KFbxPath::GetRelativeFilePath(c.base, c.target)), c.relativeFile) << c.target;
    }
    // Relative inputs are taken from the working directory.
    const std::string cwd = S(KFbxPath::GetWorkingDirectory());
    ASSERT_FALSE(cwd.empty());
    // The joins below add their own separator and rely on this.
    EXPECT_NE(cwd.back(), '/');
    EXPECT_EQ(S(KFbxPath::GetRelativePath("s.fbx", "tex/t.png")), "tex/t.png");
    EXPECT_EQ(S(KFbxPath::GetRelativePath((cwd + "/s.fbx").c_str(), "t.png")), "t.png");
    // GetFullPath cleans its result, so the separators of the working directory must be turned
    // round as well before comparing.
    std::string expected = cwd + "\\rel\\x.fbx";
    for (char& ch : expected)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(S(KFbxPath::GetFullPath("rel/./x.fbx")), expected);
    EXPECT_EQ(S(KFbxPath::GetFullPath("/abs/../x.fbx")), "\\x.fbx");
    EXPECT_EQ(S(KFbxPath::GetFullPath(nullptr)), "");
}

TEST(KFbxPathTest, LongPathsHaveNoLimit) {
    // Far beyond the 1,024 characters and 130 parts of fixed buffers.
    std::string base = "/root";
    std::string target = "/root";
    // The two paths share only /root, so the result has to climb out of all 400 folders of the
    // base.
    for (int i = 0; i < 400; ++i) {
        base += "/b" + std::to_string(i);
        target += "/t" + std::to_string(i);
    }
    const std::string relative =
        S(KFbxPath::GetRelativePath((base + "/s.fbx").c_str(), (target + "/x.png").c_str()));
    std::string expected;
    for (int i = 0; i < 400; ++i) expected += "../";
    // Six characters are the length of "/root/", so the rest begins with t0.
    expected += target.substr(6) + "/x.png";
    EXPECT_EQ(relative, expected);
    std::string clean = base;
    for (char& c : clean)
        if (c == '/') c = '\\';
    // The added "." vanishes and "x" is cancelled by "..", which leaves the base itself.
    EXPECT_EQ(S(KFbxPath::Clean((base + "/./x/..").c_str())), clean);
    std::u16string wide(3000, u'a');
    wide += u"/./b";
    KFbxPath::CleanWide(wide.data());
    EXPECT_EQ(std::u16string(wide.c_str()), std::u16string(3000, u'a') + u"\\b");
}

TEST(KFbxPathTest, FilesAndFolders) {
    TempDir dir;
    const std::string file = dir.Write("Scene.FBX", "1234567");
    EXPECT_TRUE(KFbxPath::FileExists(file.c_str()));
    EXPECT_TRUE(KFbxPath::FileExists((dir.Path() + "\\scene.fbx").c_str())) << "case is retried";
    EXPECT_FALSE(KFbxPath::FileExists(dir.Path().c_str())) << "a folder is not a file";
    EXPECT_FALSE(KFbxPath::FileExists(""));
    EXPECT_FALSE(KFbxPath::FileExists(nullptr));
    EXPECT_TRUE(KFbxPath::FolderExists(""));
    EXPECT_TRUE(KFbxPath::FolderExists(dir.Path().c_str()));
    EXPECT_FALSE(KFbxPath::FolderExists(file.c_str()));
    EXPECT_EQ(KFbxPath::GetFileSize(file.c_str()), 7u);
    // A missing file reports the same size as an empty one, so the size alone cannot show that a
    // file exists.
    EXPECT_EQ(KFbxPath::GetFileSize((dir / "none").c_str()), 0u);

    // Copies keep their bytes; the external-reference copy also keeps the time.
    const std::string copy = dir / "copies/sub/copy.fbx";
    ASSERT_TRUE(KFbxPath::CreateFolders(copy.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "copies/sub"));
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the last part names a file";
    // The destination comes first and the source second. Its folder was made just above.
    ASSERT_TRUE(KFbxPath::CopyFile(copy.c_str(), file.c_str()));
    EXPECT_EQ(TempDir::Read(copy), "1234567");
    ASSERT_TRUE(KFbxPath::SetFileTime(copy.c_str(), 1000000000));
    EXPECT_EQ(KFbxPath::GetFileTime(copy.c_str()), 1000000000);
    EXPECT_EQ(KFbxPath::GetFileTime((dir / "none").c_str()), 0);

    const std::string empty = dir.Write("empty.bin", "");
    // False does not mean that nothing was written: an empty source fails the call but still
    // leaves a destination file.
    EXPECT_FALSE(KFbxPath::CopyFile((dir / "e2.bin").c_str(), empty.c_str()));
    EXPECT_TRUE(std::filesystem::exists(dir / "e2.bin")) << "an empty copy is made";
    const std::string untouched = dir.Write("keep.bin", "keep");
    // A missing source must be noticed before the destination is emptied, or the old content would
    // be lost.
    EXPECT_FALSE(KFbxPath::CopyFile(untouched.c_str(), (dir / "none").c_str()));
    EXPECT_EQ(TempDir::Read(untouched), "keep");

    // Creating folders never changes the working directory, also when it fails.
    char before[4096];
    // The working directory belongs to the whole process, and relative paths depend on it. Both
    // failing calls below lie between the two readings.
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_TRUE(KFbxPath::CreateFolders((dir / "t1/t2/").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "t1/t2")) << "a trailing separator";
    EXPECT_TRUE(KFbxPath::CreateFolders((dir.Path() + "\\w1\\w2\\f.txt").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "w1/w2"));
    EXPECT_FALSE(KFbxPath::CreateFolders((file + "/below/f.txt").c_str()));
    EXPECT_FALSE(KFbxPath::CreateFolders("c:/a/b/file.txt")) << "no drive folders here";
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);

    // Removing the file first leaves only the folder sub inside copies, so the refusal below is
    // due to the sub-folder alone.
    EXPECT_EQ(KFbxPath::RemoveFile(copy.c_str()), 0);
    EXPECT_EQ(KFbxPath::RemoveFile(copy.c_str()), -1);
    EXPECT_FALSE(KFbxPath::RemoveFolder((dir / "copies").c_str(), false)) << "a sub-folder stays";
    EXPECT_TRUE(KFbxPath::RemoveFolder((dir / "copies").c_str(), true));
    EXPECT_FALSE(std::filesystem::exists(dir / "copies"));

    const std::string folder = S(KFbxPath::GetTempFolder());
    // The trailing slash lets a name be appended directly, as the last check of this test does.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Only a name is made up, no file. The two names must still differ although neither exists on
    // disk.
    const std::string a = S(KFbxPath::GetTempName(dir.Path().c_str(), "kfbxreader"));
    const std::string b = S(KFbxPath::GetTempName(dir.Path().c_str(), "kfbxreader"));
    EXPECT_NE(a, b);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(a.rfind(dir.Path() + "/kfbxreader", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(S(KFbxPath::GetTempName(nullptr, "p")).rfind(folder + "p", 0), 0u);
}

TEST(KFbxFolderTest, Listings) {
    TempDir dir;
    dir.Write("b.FBX", "");
    dir.Write("a.obj", "");
    dir.Write("noext", "");
    std::filesystem::create_directories(dir / "sub");
    KFbxFolder folder;
    EXPECT_FALSE(folder.IsValid());
    ASSERT_TRUE(folder.Open(dir.Path().c_str()));
    std::vector<std::string> names;
    std::set<std::string> folders;
    // Open already stands on the first entry, so the entry is read before Next is called; calling
    // Next first would skip ".".
    do {
        names.push_back(folder.GetEntryName());
        if (folder.IsEntryFolder()) folders.insert(names.back());
    } while (folder.Next());
    // The files were written in another order, so this also fixes the sorting by name, with
    // folders mixed in among the files.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.obj", "b.FBX", "noext", "sub"}))
        << "*.* lists every entry";
    EXPECT_EQ(folders, (std::set<std::string>{".", "..", "sub"}));
    EXPECT_FALSE(folder.Next());
    EXPECT_STREQ(folder.GetEntryName(), "sub") << "the end keeps the last entry";
    folder.EndListing();
    EXPECT_FALSE(folder.IsValid());

    // The same object opens again after its listing ended. The pattern matches without regard to
    // letter case, and the entry keeps the spelling it has on disk.
    ASSERT_TRUE(folder.Open((dir.Path() + "\\*.fbx").c_str())) << "a pattern of the caller's";
    EXPECT_STREQ(folder.GetEntryName(), "b.FBX");
    EXPECT_STREQ(folder.GetEntryExtension(), "FBX");
    EXPECT_FALSE(folder.Next());
    EXPECT_FALSE(folder.Open((dir / "missing").c_str()));
    folder.Close();

    ASSERT_TRUE(folder.CreateAndOpen((dir / "made").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "made"));
    ASSERT_TRUE(folder.CreateAndOpen((dir / "made").c_str())) << "an existing folder is no error";

    dir.Write("made/x.txt", "x");
    // Files inside go first, then the folder itself if nothing is left. In the second case y.txt
    // is deleted although inner keeps the folder in place, so a folder that survives may still
    // have lost its files.
    KFbxFolder::RemoveFolder((dir / "made").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    std::filesystem::create_directories(dir / "kept/inner");
    dir.Write("kept/y.txt", "y");
    KFbxFolder::RemoveFolder((dir / "kept").c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "kept/y.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "kept/inner")) << "sub-folders stay";
}

}  // namespace
}  // namespace QOR::Fbx
