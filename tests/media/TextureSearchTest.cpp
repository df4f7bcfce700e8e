// Texture names from scene files made elsewhere find their files near the scene: paths of
// another machine, cut extensions, another letter case, and quoted names run together.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/TextureSearch.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"

namespace QOR {
namespace {

namespace fs = std::filesystem;

// models/FBX/scene.fbx beside models/OBJ/SpiderTex.jpg, models/FBX/Up.png,
// models/FBX/Mixed.PNG and models/FBX/maps/wood.jpg.
class TextureSearchTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"models/OBJ/SpiderTex.jpg", "models/FBX/Up.png",
                                 "models/FBX/Mixed.PNG", "models/FBX/maps/wood.jpg"}) {
            const fs::path path = fs::path(folder.Path()) / file;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "x";
        }
        scene = (fs::path(folder.Path()) / "models/FBX").string();
    }
    std::string In(const std::string& relative) const {
        return (fs::path(folder.Path()) / relative).string();
    }

    ::QOR::Test::TempDir folder;
    std::string scene;
};

TEST_F(TextureSearchTest, NamesFindTheirFilesNearTheScene) {
    const struct {
        std::string name, expected;
    } cases[] = {
        {"Up.png", In("models/FBX/Up.png")},
        {"maps/wood.jpg", In("models/FBX/maps/wood.jpg")},
        {"./maps/../Up.png", In("models/FBX/Up.png")},
        // Another machine's absolute path: its tail is found one folder up.
        {"D:\\projects\\test\\models\\OBJ\\SpiderTex.jpg", In("models/OBJ/SpiderTex.jpg")},
        {"/home/someone/models/FBX/maps/wood.jpg", In("models/FBX/maps/wood.jpg")},
        // Tails whose first folder is missing beside the scene, or that name no folder.
        {"C:\\.\\maps\\.\\wood.jpg", In("models/FBX/maps/wood.jpg")},
        {"C:\\x\\y\\OBJ\\.\\SpiderTex.jpg", In("models/OBJ/SpiderTex.jpg")},
        // From the root of the drive: taken from the scene's folder; another machine's share.
        {"\\maps\\wood.jpg", In("models/FBX/maps/wood.jpg")},
        {"\\..\\OBJ\\spidertex.JPG", In("models/OBJ/SpiderTex.jpg")},
        {"\\\\host\\share\\models\\OBJ\\SpiderTex.jpg", In("models/OBJ/SpiderTex.jpg")},
        // A cut extension and another letter case.
        {"Up.pn", In("models/FBX/Up.png")},
        {"up.PNG", In("models/FBX/Up.png")},
        {"mixed.png", In("models/FBX/Mixed.PNG")},
        // An absolute path that exists is kept, in its normal form.
        {In("models/OBJ/SpiderTex.jpg"), In("models/OBJ/SpiderTex.jpg")},
        {In("models/FBX/../OBJ/./SpiderTex.jpg"), In("models/OBJ/SpiderTex.jpg")},
        {In("models//FBX/Up.png"), In("models/FBX/Up.png")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureSearch::Locate(c.name, scene), c.expected) << c.name;
}

TEST_F(TextureSearchTest, WhatIsNotNearTheSceneIsNotFound) {
    for (const std::string name :
         {"", "Missing.png", "U.png", "Up", "Up.pngxyz", "C:\\other\\place\\nothing.jpg",
          // A folder is no image.
          "maps"}) {
        EXPECT_EQ(TextureSearch::Locate(name, scene), "") << name;
    }
}

// The first folder searched that holds a match wins, and within a folder a name in another
// letter case wins over one that completes a cut extension, whichever the folder lists first.
// Folders and dangling links are no files; a link to a file is one.
TEST_F(TextureSearchTest, TheNearestFolderAndTheFullNameWin) {
    for (const char* file : {"models/FBX/ab.png", "models/FBX/AB.PN", "models/Near.pn",
                             "models/FBX/near.png", "models/Far.tga", "Far.tga"})
        std::ofstream(In(file)) << "x";
    fs::create_directories(In("models/FBX/Dir.png"));
    std::ofstream(In("models/dir.png")) << "x";
    fs::create_symlink("Up.png", In("models/FBX/Link.png"));
    fs::create_symlink("nowhere.png", In("models/FBX/dangling.png"));
    const struct {
        std::string name, expected;
    } cases[] = {
        {"ab.pn", In("models/FBX/AB.PN")},       {"NEAR.PN", In("models/FBX/near.png")},
        {"far.TGA", In("models/Far.tga")},       {"DIR.png", In("models/dir.png")},
        {"link.PNG", In("models/FBX/Link.png")}, {"dangling.png", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureSearch::Locate(c.name, scene), c.expected) << c.name;
}

// However the scene's folder is spelled (a trailing or doubled separator, "." and ".." steps,
// relative to the working folder), the search walks up the same folders from it.
TEST_F(TextureSearchTest, TheSceneFolderMayBeSpelledAnyWay) {
    std::ofstream(In("models/Parent.tga")) << "x";
    std::ofstream(In("Top.tga")) << "x";
    const std::string relative = fs::relative(scene, fs::current_path()).string();
    const std::string spellings[] = {
        scene,    scene + "/",    scene + "//",   In("models//FBX/./"), In("models/OBJ/../FBX"),
        relative, relative + "/", "./" + relative};
    const struct {
        std::string name, file;
    } cases[] = {
        {"parent.TGA", "models/Parent.tga"},
        {"top.TGA", "Top.tga"},
        {"C:\\x\\maps\\wood.jpg", "models/FBX/maps/wood.jpg"},
    };
    for (const std::string& spelled : spellings) {
        for (const auto& c : cases) {
            TextureSearch::Memory memory;
            const std::string found = TextureSearch::Locate(c.name, spelled, &memory);
            EXPECT_TRUE(!found.empty() && fs::equivalent(found, In(c.file)))
                << spelled << ": " << c.name << " -> " << found;
            EXPECT_EQ(TextureSearch::Locate(c.name, spelled), found) << spelled << ": " << c.name;
        }
    }
}

// Searches that share what one import learned answer as searches that ask the file system
// each time, whatever came before them: a name in another case, a cut extension (several
// names complete it, in different cases, beside longer names of the same beginning), a file
// in a parent folder, a subfolder named in another case, a folder or a dangling link where a
// file is wanted, a missing name, a path known to name nothing.
TEST_F(TextureSearchTest, SearchesSharingWhatAnImportLearnedAnswerAlike) {
    fs::create_directories(In("models/FBX/Dir.png"));
    fs::create_symlink("nowhere.png", In("models/FBX/dangling.png"));
    std::ofstream(In("models/Parent.tga")) << "x";
    for (const char* file : {"models/FBX/Many.pb", "models/FBX/many.pa", "models/FBX/MANY.pc",
                             "models/FBX/many.pabc", "models/FBX/many"})
        std::ofstream(In(file)) << "x";
    const std::vector<std::string> names = {"Missing.png",
                                            "up.PNG",
                                            "Up.pn",
                                            "mixed.png",
                                            "parent.TGA",
                                            "maps/WOOD.jpg",
                                            "D:\\projects\\test\\models\\OBJ\\SpiderTex.jpg",
                                            "\\..\\OBJ\\spidertex.JPG",
                                            "/home/someone/models/FBX/maps/wood.jpg",
                                            "dir.png",
                                            "Dir.png",
                                            "dangling.png",
                                            In("models/FBX/Up.png"),
                                            In("models/FBX/UP.png"),
                                            "Up",
                                            "many.p",
                                            "MANY.PB",
                                            "many.pab",
                                            "C:\\x\\MAPS\\wood.jpg",
                                            "Missing.png",
                                            "up.PNG"};
    TextureSearch::Memory memory;
    memory.NoteMissing(In("models/FBX/UP.png"));
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& name : names)
            EXPECT_EQ(TextureSearch::Locate(name, scene, &memory),
                      TextureSearch::Locate(name, scene))
                << name << " (pass " << pass << ")";
}

// Within one import a folder is read once and answers for the names it held then; a file
// added afterwards is found once the import's memory is forgotten, or by a new import.
TEST_F(TextureSearchTest, AFileAddedBetweenImportsIsFoundByTheNext) {
    const struct {
        std::string name, file;
    } cases[] = {
        {"late.png", "models/FBX/late.png"},
        {"LATE2.PNG", "models/FBX/Late2.png"},
        {"parent.pn", "models/Parent.png"},
        {"maps/new.jpg", "models/FBX/maps/new.jpg"},
    };
    for (const auto& c : cases) {
        TextureSearch::Memory import;
        EXPECT_EQ(TextureSearch::Locate(c.name, scene, &import), "") << c.name;
        std::ofstream(In(c.file)) << "x";
        EXPECT_EQ(TextureSearch::Locate(c.name, scene, &import), "") << c.name;
        TextureSearch::Memory next;
        EXPECT_EQ(TextureSearch::Locate(c.name, scene, &next), In(c.file)) << c.name;
        import.Forget();
        EXPECT_EQ(TextureSearch::Locate(c.name, scene, &import), In(c.file)) << c.name;
    }
}

// Readings of folders are shared with later imports while the folders are unchanged: a file
// added, removed or renamed in a folder left alone for long is seen by the next import, as is
// a second change right after the first, within the same tick of the folder's clock.
TEST_F(TextureSearchTest, ChangesOfSettledFoldersAreSeenByTheNextImport) {
    const auto settle = [&] {
        for (const std::string& place : {In("models/FBX"), In("models"), folder.Path()}) {
            for (;;) {
                struct stat st {};
                timespec now{};
                ASSERT_EQ(stat(place.c_str(), &st), 0);
                ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
                const int64_t age =
                    (int64_t(now.tv_sec) - int64_t(st.st_ctim.tv_sec)) * 1'000'000'000 +
                    (int64_t(now.tv_nsec) - int64_t(st.st_ctim.tv_nsec));
                if (age > 100'000'000) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    };
    const auto import = [&](const std::string& name) {
        TextureSearch::Memory memory;
        return TextureSearch::Locate(name, scene, &memory);
    };
    settle();
    EXPECT_EQ(import("LATE.png"), "");
    EXPECT_EQ(import("parent.pn"), "");
    EXPECT_EQ(import("mixed.png"), In("models/FBX/Mixed.PNG"));

    std::ofstream(In("models/FBX/late.png")) << "x";
    std::ofstream(In("models/Parent.png")) << "x";
    EXPECT_EQ(import("LATE.png"), In("models/FBX/late.png"));
    EXPECT_EQ(import("parent.pn"), In("models/Parent.png"));
    std::ofstream(In("models/FBX/later.png")) << "x";
    EXPECT_EQ(import("LATER.png"), In("models/FBX/later.png"));

    settle();
    EXPECT_EQ(import("mixed.png"), In("models/FBX/Mixed.PNG"));
    fs::rename(In("models/FBX/Mixed.PNG"), In("models/FBX/Moved.PNG"));
    fs::remove(In("models/Parent.png"));
    EXPECT_EQ(import("mixed.png"), "");
    EXPECT_EQ(import("moved.png"), In("models/FBX/Moved.PNG"));
    EXPECT_EQ(import("parent.pn"), "");
}

// A path written where paths have drive letters never names a file of this machine as it
// stands: spelled with backslashes, the absolute path of a file far from the scene is not it.
TEST_F(TextureSearchTest, ForeignPathsAreNotPathsOfThisMachine) {
    const struct {
        std::string name;
        bool foreign;
    } cases[] = {
        {"C:\\maps\\wood.jpg", true}, {"c:maps/wood.jpg", true},
        {"\\maps\\wood.jpg", true},   {"\\\\host\\share\\wood.jpg", true},
        {"/maps/wood.jpg", false},    {"maps\\wood.jpg", false},
        {"wood.jpg", false},          {"\\", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureSearch::IsForeignPath(c.name), c.foreign) << c.name;

    const fs::path far = fs::path(folder.Path()) / "a/b/c/d/e/far.png";
    fs::create_directories(far.parent_path());
    std::ofstream(far) << "x";
    std::string spelled = far.string();
    std::replace(spelled.begin(), spelled.end(), '/', '\\');
    EXPECT_EQ(TextureSearch::Locate(far.string(), scene), far.string());
    EXPECT_EQ(TextureSearch::Locate(spelled, scene), "");
}

// A scene inside a package finds its textures among the package's members as it would in
// folders: in another letter case, by the tail of another machine's path, from the drive's
// root; never above the package's root.
TEST(TextureSearchArchive, NamesFindTheirMembersNearTheScene) {
    ::QOR::Test::TempDir dir;
    const std::string zip = dir / "Pack.zip";
    ::QOR::Test::WriteZip(
        zip,
        {{"scenes/model.obj", "o x\n"}, {"scenes/tex/Grain.PNG", "x"}, {"maps/wood.png", "x"}});
    dir.Write("outside.png", "x");
    const std::string scene = zip + "/scenes/";
    const struct {
        std::string name, expected;
    } cases[] = {
        {"tex/grain.png", zip + "/scenes/tex/grain.png"},
        {"TEX\\GRAIN.png", zip + "/scenes/TEX/GRAIN.png"},
        {"../maps/WOOD.png", zip + "/maps/WOOD.png"},
        {"C:\\Work\\MAPS\\wood.png", zip + "/MAPS/wood.png"},
        {"\\maps\\wood.png", zip + "/maps/wood.png"},
        {"\\\\host\\share\\tex\\Grain.png", zip + "/scenes/tex/Grain.png"},
        {"../../outside.png", ""},
        {"missing.png", ""},
        {"wood.png", ""},  // not beside the scene, nor in a folder above it
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextureSearch::Locate(c.name, scene), c.expected) << c.name;
}

TEST(TextureSearchNames, QuotedNamesRunTogetherAreSplit) {
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"earth.png", {"earth.png"}},
        {"This Way Up.png", {"This Way Up.png"}},
        {"\"earth-topo.png\"\"earth-topo.gif\"", {"earth-topo.png", "earth-topo.gif"}},
        {"\"a.png\" \"b.jpg\"", {"a.png", "b.jpg"}},
        {"\"\"", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TextureSearch::SplitNames(c.text), c.names) << c.text;
}

}  // namespace
}  // namespace QOR
