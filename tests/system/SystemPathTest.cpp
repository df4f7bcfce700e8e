/*
 * Pins the exact spelling that the path helpers of System return, mostly through tables of an
 * input and its expected answers. The helpers build on one form: separators become '/', a leading
 * share prefix keeps its two backslashes, and the splitting and archive answers come back in that
 * form. The component helpers differ, since LocateComponent answers with the separators of its
 * input. Further tests cover outputs that alias the input, URL and absolute path classification,
 * the current directory as a prefix, and the splitting of text into tokens. Expected values
 * include odd inputs on purpose, so a change that tidies a path fails here.
 */
#include "system/PathComponents.h"
#include "system/System.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

TEST(SystemPath, NormalizeAndNative) {
    EXPECT_EQ(System::NormalizePath("\\\\server\\share\\x"), "\\\\server/share/x");
    // The flag adds one '/' at the end. The share prefix survives because only the first two
    // backslashes are exempt from the conversion; the later ones all turn.
    EXPECT_EQ(System::NormalizePath("\\\\server\\share\\x", true), "\\\\server/share/x/");
    EXPECT_EQ(System::NormalizePath("a\\b/c", true), "a/b/c/");
    EXPECT_EQ(System::NormalizePath("a", true), "a");  // one character never gets one
    // Without the flag nothing is shortened either: the dot parts and the doubled slash at the end
    // come back as they went in.
    EXPECT_EQ(System::NormalizePath("a/./../b//"), "a/./../b//");
    // A null pointer of type const char* is an accepted input and yields an empty string; the same
    // holds for NativePath below.
    EXPECT_EQ(System::NormalizePath(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(System::NativePath("a/b/c"), "a\\b\\c");
    EXPECT_EQ(System::NativePath(static_cast<const char*>(nullptr)), "");
}

TEST(SystemPath, Components) {
    // Trailing separators are skipped before the last component is read, so "a/b//" gives "b".
    // ParsePath behaves differently: for the same path its name is empty, because it splits
    // strictly at the last separator.
    const std::pair<const char*, const char*> last[] = {
        {"a/b//", "b"}, {"/", ""}, {"abc", "abc"}, {"a\\b", "b"}, {"", ""}};
    for (auto [in, out] : last) EXPECT_EQ(System::GetLastComponent(in), out) << in;
    // One call takes away the last component and one separator. "a/b/c" loses "/c" and becomes
    // "a/b", while "a/b/c/" loses "c/" and keeps the slash after b. A path with a single component
    // ends up empty.
    const std::pair<const char*, const char*> removed[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b/"}, {"c/", ""}, {"abc", ""}, {"/a", ""}, {"", ""}};
    for (auto [in, out] : removed) EXPECT_EQ(System::RemoveLastComponent(in), out) << in;
}

// The folder in front of the nearest component of a name, spelled as the components peel off
// from the end: trailing separators shorten what is left by their count, and the search stops
// at a root, a share or a drive.
TEST(SystemPath, LocateComponent) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    // Names match whole components without regard to case, starting from the end. Each step cuts
    // the component's length plus one from the string, however many separators trail it:
    // "/x/images//" has 11 characters, minus 6 + 1 leaves 4, hence "/x/i". With a single trailing
    // slash, 10 - 7 = 3 gives "/x/". An empty answer covers both a name that is not found and one
    // with no folder in front.
    const Case cases[] = {
        {"C:/work/scenes/a.lws", "SCENES", "C:/work"},
        {"C:/work/scenes/a.lws", "nothing", ""},
        {"x/y/z", "nothing", ""},
        {"", "x", ""},
        {"/home/u/data/f", "data", "/home/u"},
        {"/x/images/", "images", "/x/"},
        {"/x/images//", "images", "/x/i"},
        {"/x/Images/y//z", "images", "/x/"},
        {"x//images///a.png", "images", "x//i"},
        {"images/a.png", "images", ""},
        {"/images/a.png", "images", ""},
        {"a/images", "images", "a"},
        {"\\\\srv\\images\\a", "images", "\\\\srv"},
        {"\\\\srv\\share\\images\\a", "images", "\\\\srv\\share"},
        {"C:\\images\\a", "images", "C:"},
        {"/p/scenes/images/scenes/f", "scenes", "/p/scenes/images"},
        {"/p/imagesx/f", "images", ""},
        {"/a//b", "", ""},
        {"a", "a", ""},
        {"/", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(System::LocateComponent(c.path, c.name), c.folder) << c.path << " " << c.name;
    // A component compares as a C string: it ends at a null character.
    const std::string withNull("/p/images\0x/f", 13);
    // The explicit lengths, 13 here and 8 below, make std::string keep the embedded null, which a
    // plain literal would end at. The match must work whether the null sits in the path or in the
    // name.
    EXPECT_EQ(System::LocateComponent(withNull, "images"), "/p");
    EXPECT_EQ(System::LocateComponent("/p/images/f", std::string("images\0y", 8)), "/p");

    // Of several names, the first in the list with an answer wins, however near the others are;
    // a name found only at the front has none.
    const char* const path = "/a/textures/b/images/c";
    EXPECT_EQ(LocateFirstComponent(path, {"textures", "images"}), "/a");
    EXPECT_EQ(LocateFirstComponent(path, {"photos", "images", "textures"}), "/a/textures/b");
    EXPECT_EQ(LocateFirstComponent(path, {"photos"}), "");
    // "images" is tried first, but its folder is empty and so counts as no answer. The search goes
    // on to "textures", whose folder happens to be spelled "images".
    EXPECT_EQ(LocateFirstComponent("images/textures/c", {"images", "textures"}), "images");
}

TEST(SystemPath, ParsePathAndExtension) {
    std::string name, dir, base, ext;
    // The directory keeps its closing slash, so directory + name gives the normalized path again:
    // "a/b/" + "c.txt".
    System::ParsePath("a\\b/c.txt", name, dir);
    EXPECT_EQ(name, "c.txt");
    EXPECT_EQ(dir, "a/b/");
    System::ParsePath("c.txt", name, dir);
    // dir still held "a/b/" from the call above, so this also proves that a path without a folder
    // clears it.
    EXPECT_EQ(dir, "");
    // The extension is looked for in the last component only, so the dot in "dir.v2" does not
    // count.
    System::ParseExtension("dir.v2/name", base, ext);
    EXPECT_EQ(base, "name");
    EXPECT_EQ(ext, "");
    // The last argument lowers the case of the extension and leaves the base alone: "B" stays "B"
    // while ".QORS" becomes ".qors".
    System::ParseExtension("x/B.QORS", base, ext, true);
    EXPECT_EQ(base, "B");
    EXPECT_EQ(ext, ".qors");
    System::ParseExtension("x/B.QORS", base, ext, false);
    EXPECT_EQ(ext, ".QORS");
}

// Awkward paths keep the spelling callers and stored files rely on: NormalizePath only turns
// '\\' into '/' (a share's leading "\\\\" stays) and never cleans "." or ".."; the split parts
// and the archive answers read the path up to its first null character, in that spelling.
TEST(SystemPath, AwkwardPathsKeepTheirSpelling) {
    // One row feeds five functions with the same path, so their answers can be compared. In every
    // row directory + name equals the normalized text.
    struct Case {
        std::string path;
        const char* normalized;
        const char* withTrailing;
        const char* name;
        const char* directory;
        const char* base;
        const char* lowerExtension;
        bool archive;
        const char* archivePath;
    };
    // The last dot of the name starts the extension, even when nothing else is there: ".hidden"
    // has an empty base, and ".." splits into "." and ".". The trailing slash is added only to a
    // text longer than one character that does not end in one, so "." stays while ".." becomes
    // "../". Rows with an embedded null use std::string with a length, as a literal alone would
    // stop too early to test it.
    const Case cases[] = {
        {"", "", "", "", "", "", "", false, ""},
        {"/", "/", "/", "", "/", "", "", false, ""},
        {"//", "//", "//", "", "//", "", "", false, ""},
        {"a//b", "a//b", "a//b/", "b", "a//", "b", "", false, ""},
        {"./a/../b", "./a/../b", "./a/../b/", "b", "./a/../", "b", "", false, ""},
        {"a/b/", "a/b/", "a/b/", "", "a/b/", "", "", false, ""},
        {"a/b//", "a/b//", "a/b//", "", "a/b//", "", "", false, ""},
        {"a\\b\\", "a/b/", "a/b/", "", "a/b/", "", "", false, ""},
        {"\\", "/", "/", "", "/", "", "", false, ""},
        {"\\\\", "\\\\", "\\\\/", "\\\\", "", "\\\\", "", false, ""},
        {"\\\\\\", "\\\\/", "\\\\/", "", "\\\\/", "", "", false, ""},
        {"\\\\srv", "\\\\srv", "\\\\srv/", "\\\\srv", "", "\\\\srv", "", false, ""},
        {"\\\\srv\\share\\f.TXT", "\\\\srv/share/f.TXT", "\\\\srv/share/f.TXT/", "f.TXT",
         "\\\\srv/share/", "f", ".txt", false, ""},
        {"C:", "C:", "C:/", "C:", "", "C:", "", false, ""},
        {"C:\\", "C:/", "C:/", "", "C:/", "", "", false, ""},
        {"C:\\dir\\File.Ext", "C:/dir/File.Ext", "C:/dir/File.Ext/", "File.Ext", "C:/dir/", "File",
         ".ext", false, ""},
        {"c:/x.y/z", "c:/x.y/z", "c:/x.y/z/", "z", "c:/x.y/", "z", "", false, ""},
        {".", ".", ".", ".", "", "", ".", false, ""},
        {"..", "..", "../", "..", "", ".", ".", false, ""},
        {"a.", "a.", "a./", "a.", "", "a", ".", false, ""},
        {".hidden", ".hidden", ".hidden/", ".hidden", "", "", ".hidden", false, ""},
        {"dir/.hidden", "dir/.hidden", "dir/.hidden/", ".hidden", "dir/", "", ".hidden", false, ""},
        {"a.b.c", "a.b.c", "a.b.c/", "a.b.c", "", "a.b", ".c", false, ""},
        {"dir.v2\\name", "dir.v2/name", "dir.v2/name/", "name", "dir.v2/", "name", "", false, ""},
        {"x.ZIP", "x.ZIP", "x.ZIP/", "x.ZIP", "", "x", ".zip", true, "x.ZIP"},
        {"x.zip/", "x.zip/", "x.zip/", "", "x.zip/", "", "", true, "x.zip"},
        {"x.Zip\\m", "x.Zip/m", "x.Zip/m/", "m", "x.Zip/", "m", "", true, "x.Zip"},
        {"x.kmz?q", "x.kmz?q", "x.kmz?q/", "x.kmz?q", "", "x", ".kmz?q", true, "x.kmz"},
        {"x.qorzz", "x.qorzz", "x.qorzz/", "x.qorzz", "", "x", ".qorzz", false, "x.qorz"},
        {"a.zip.qorz/m", "a.zip.qorz/m", "a.zip.qorz/m/", "m", "a.zip.qorz/", "m", "", true,
         "a.zip.qorz"},
        {"http://h/a.zip/b", "http://h/a.zip/b", "http://h/a.zip/b/", "b", "http://h/a.zip/", "b",
         "", true, "http://h/a.zip"},
        {"file:///C:/a.txt", "file:///C:/a.txt", "file:///C:/a.txt/", "a.txt", "file:///C:/", "a",
         ".txt", false, ""},
        {std::string("a/b\0c/d.e", 9), "a/b", "a/b/", "b", "a/", "b", "", false, ""},
        {std::string("\0/x", 3), "", "", "", "", "", "", false, ""},
        {" a b /c d.e ", " a b /c d.e ", " a b /c d.e /", "c d.e ", " a b /", "c d", ".e ", false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        // The expected text is a C string, so a result that still carried characters from beyond
        // the null would be longer and fail the comparison.
        EXPECT_EQ(System::NormalizePath(c.path), c.normalized);
        EXPECT_EQ(System::NormalizePath(c.path, true), c.withTrailing);
        // Parts left from an earlier call are replaced, whatever their length.
        std::string name(40, 'n'), directory(40, 'd'), base(40, 'b'), extension(40, 'e');
        System::ParsePath(c.path, name, directory);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(directory, c.directory);
        // The whole path goes in, not the name found above, so ParseExtension has to drop the
        // directory itself.
        System::ParseExtension(c.path, base, extension, true);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(extension, c.lowerExtension);
        // The flag and the archive path are checked apart because one does not imply the other:
        // "x.qorzz" answers false here, yet the next call gives "x.qorz".
        EXPECT_EQ(System::IsArchivePath(c.path), c.archive);
        EXPECT_EQ(System::GetArchivePath(c.path), c.archivePath);
    }

    // A long path splits the same way.
    const std::string folder = std::string(300, 'a') + "\\" + std::string(300, 'b') + "\\";
    std::string name, directory, base, extension;
    System::ParsePath(folder + "Name.EXT", name, directory);
    EXPECT_EQ(name, "Name.EXT");
    EXPECT_EQ(directory, System::NormalizePath(folder));
    // 300 + 1 + 300 + 1 = 602: each backslash is replaced by one slash, so the conversion keeps
    // the length.
    EXPECT_EQ(directory.size(), 602u);
    EXPECT_EQ(directory.find('\\'), std::string::npos);
}

// The path may be one of the strings the parts go to: it is read whole before they change.
TEST(SystemPath, PartsMayReplaceThePath) {
    std::string path = "dir\\sub\\File.Ext", directory;
    // The path doubles as the name output. Were the name stored before the directory was cut, the
    // directory would be read from "File.Ext" and come out empty.
    System::ParsePath(path, path, directory);
    EXPECT_EQ(path, "File.Ext");
    EXPECT_EQ(directory, "dir/sub/");
    path = "dir\\sub\\File.Ext";
    std::string name;
    // Now the directory output is the path. Together with the call above this catches either order
    // of writing, so the input must be fully used before the first store.
    System::ParsePath(path, name, path);
    EXPECT_EQ(name, "File.Ext");
    EXPECT_EQ(path, "dir/sub/");
    path = "dir/File.Ext";
    std::string extension;
    System::ParseExtension(path, path, extension, true);
    EXPECT_EQ(path, "File");
    EXPECT_EQ(extension, ".ext");
    path = "dir/File.Ext";
    std::string base;
    System::ParseExtension(path, base, path, false);
    EXPECT_EQ(base, "File");
    EXPECT_EQ(path, ".Ext");
}

TEST(SystemPath, Classification) {
    EXPECT_TRUE(System::IsFTP("ftp://h/x"));
    EXPECT_TRUE(System::IsFTP("FTP://h/x"));
    // Schemes are accepted in all lower or all upper case; a mixed spelling is refused, here and
    // for "Http" below.
    EXPECT_FALSE(System::IsFTP("Ftp://h/x"));
    for (const char* http : {"http://h", "HTTP://h", "https://h", "HTTPS://h"})
        EXPECT_TRUE(System::IsHTTP(http)) << http;
    EXPECT_FALSE(System::IsHTTP("Http://h"));
    EXPECT_TRUE(System::IsLocal("file:///x"));
    EXPECT_FALSE(System::IsLocal("http://x"));
    EXPECT_TRUE(System::IsUNCPath("\\\\s"));
    // The two backslashes alone are not a share; a character has to follow them.
    EXPECT_FALSE(System::IsUNCPath("\\\\"));

    // A drive letter with its colon is enough, so "C:rel" counts as absolute, whereas "C" alone
    // does not. An http URL counts too, but a file URL does not.
    const std::pair<const char*, bool> absolute[] = {
        {"/usr/x", true}, {"C:rel", true},      {"\\\\srv\\x", true}, {"http://h/x", true},
        {"rel/x", false}, {"file:///x", false}, {"", false},          {"C", false}};
    for (auto [in, out] : absolute) EXPECT_EQ(System::IsAbsolutePath(in), out) << in;
}

TEST(SystemPath, StripFileURLKeepsTheRootOfThisFileSystem) {
    // The slash after the empty host is the root in "/home/u/a.qors" and must stay, while in front
    // of a drive such as "C:/" it has to go. A "localhost" host is dropped like an empty one.
    const std::pair<const char*, const char*> cases[] = {
        {"file:///home/u/a.qors", "/home/u/a.qors"},
        {"FILE:///C:/x.qors", "C:/x.qors"},
        {"file://localhost/home/u/a", "/home/u/a"},
        {"file://localhost", ""},
        {"plain/path", "plain/path"},
    };
    for (auto [in, out] : cases) {
        // StripFileURL edits its argument in place, so each row is copied into a string first.
        std::string s = in;
        EXPECT_TRUE(System::StripFileURL(s));
        EXPECT_EQ(s, out) << in;
    }
    std::string http = "http://h/x";
    // False marks a URL that is not a local file, and the string is then left as it was. A plain
    // path gives true, although there was nothing to strip.
    EXPECT_FALSE(System::StripFileURL(http));
    EXPECT_EQ(http, "http://h/x");
}

TEST(SystemPath, AbsolutePathPrefixesTheCurrentDirectory) {
    const std::string cwd = System::GetCurrDirectory();
    // The current directory takes the place of a single leading dot, so the slash after it is
    // kept. A leading ".." is instead appended whole behind an added slash, and nothing is
    // resolved.
    EXPECT_EQ(System::AbsolutePath("./data/x"), cwd + "/data/x");
    EXPECT_EQ(System::AbsolutePath("../x"), cwd + "/../x");
    EXPECT_EQ(System::AbsolutePath(".x"), cwd + "x");
    // A relative path that does not start with a dot comes back without the prefix, and so does an
    // http URL.
    EXPECT_EQ(System::AbsolutePath("rel/x"), "rel/x");
    EXPECT_EQ(System::AbsolutePath("http://h/./x"), "http://h/./x");
    EXPECT_EQ(System::AbsolutePath("file:///tmp/x"), "/tmp/x");
}

TEST(SystemPath, Archives) {
    EXPECT_TRUE(System::IsArchiveExtension(".QORZ"));
    // The extension has to include its dot; case does not matter.
    EXPECT_FALSE(System::IsArchiveExtension("qorz"));
    // A member can follow the archive after '/', '\\' or '?'. Any other continuation, as in
    // "x.zipper", makes it an ordinary name.
    const std::pair<const char*, bool> paths[] = {{"dir/scene.qorz", true}, {"x.zip/member", true},
                                                  {"x.kmz?doc", true},      {"X.ZIP\\member", true},
                                                  {"x.zipper", false},      {"plain.qors", false}};
    for (auto [in, out] : paths) EXPECT_EQ(System::IsArchivePath(in), out) << in;
    // With two archive names in separate components, the answer ends after the first, and
    // "b.zip/c" counts as what lies inside.
    EXPECT_EQ(System::GetArchivePath("a.qorz/b.zip/c"), "a.qorz");
    EXPECT_EQ(System::GetArchivePath("Dir\\A.ZIP\\m"), "Dir/A.ZIP");
    EXPECT_EQ(System::GetArchivePath("none/x"), "");
}

TEST(SystemPath, ParseTokens) {
    // Spaces separate tokens and quotes hold a token together. An unclosed quote runs to the end
    // of the text, an empty pair gives one empty token, and text directly before a quote is
    // dropped: ab"cd" yields only "cd".
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"\"x", {"x"}},
        {"\"\"", {""}},
        {"ab\"cd\"", {"cd"}},
        {"   ", {}},
        {"", {}},
        {"  one  two  ", {"one", "two"}},
        {"\"/path with/spaces.qors\" next", {"/path with/spaces.qors", "next"}},
    };
    for (const Case& c : cases) {
        // The list starts with an old entry, so a ParseTokens that appended instead of replacing
        // would fail every row.
        System::TokenList list{"stale"};
        EXPECT_EQ(System::ParseTokens(c.text, list), static_cast<int>(c.tokens.size())) << c.text;
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.tokens) << c.text;
    }
}

}  // namespace
}  // namespace QOR
