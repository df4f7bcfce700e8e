// SceneIO: the importer choice over a table of paths and ASSIMP_HANDLE_* settings, packages
// resolved to the scene inside them (local, remote, KMZ in any letter case, none), native
// imports from files, packages and memory with the camera and the further objects, nested
// imports and the current folder, native export, the extension list, the folder helpers,
// the progress suspension, fine OBJ meshes imported whole on both roads, and the Assimp
// library's importer made only for a file that goes through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "media/AssimpAdapter.h"
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SceneTraversal.h"
#include "scene/TriMesh.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/QorzWriter.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"
#include "system/System.h"

namespace QOR {
namespace {

using Importer = SceneIO::Importer;

using QOR::Test::NativeFileBytes;

// The name is what the tests later use to tell which object of a file, or which file of a package,
// came back.
ObjectPointer<Node> NamedNode(const std::string& name) {
    ObjectPointer<Node> node = new Node;
    node->SetName(name);
    return node;
}

// A scene file holding one named node.
std::string SceneFile(const std::string& name) {
    ObjectPointer<Node> node = NamedNode(name);
    return NativeFileBytes({node});
}

// A package image with files at its root and in its "scenes" folder.
using Files = std::vector<std::pair<std::string, std::string>>;
std::string Package(const Files& root, const Files& scenes) {
    QOR::Test::QorzWriter w;
    // The entry count comes before the entries and must match what follows: the root's files, plus
    // one for the scenes folder if it is written. Package({}, {{"demo.lws", "LWSC"}}) gives 0 + 1
    // = 1.
    w.Directory(uint32_t(root.size() + (scenes.empty() ? 0 : 1)), "", "");
    for (const auto& [name, content] : root) w.File("", name, content);
    if (!scenes.empty()) {
        // The folder follows the root's files and counts only its own. With no scene files it is
        // neither counted above nor written here.
        w.Directory(uint32_t(scenes.size()), "", "scenes");
        for (const auto& [name, content] : scenes) w.File("scenes/", name, content);
    }
    return w.Image();
}

// The dump of a scene without what differs between two loads of it (addresses, IDs and
// reference counts).
std::string Dump(Object* object) {
    std::istringstream lines(object->SaveStrings()->ToText());
    std::string kept, line;
    while (std::getline(lines, line)) {
        // The filter matches the exact spacing of the dump, such as the three blanks in "ID   =".
        // If the dump's layout changes, these lines slip through and equal scenes compare as
        // different.
        if (line.find("this =") == std::string::npos && line.find("ID   =") == std::string::npos &&
            line.find("refs =") == std::string::npos)
            kept += line + "\n";
    }
    return kept;
}

bool HasDirectory(const std::string& folder) {
    return System::GetDirectoryIndex(folder.c_str()) >= 0;
}

// An OBJ grid of cells x cells squares, two triangles each, over a square of the given side,
// with one normal and one material, as a modeller writes a finely cut plane.
std::string GridObj(int cells, double side) {
    std::string text = "mtllib red.mtl\no grid\n";
    // About 90 bytes per grid point cover one vertex line and two face lines. For 708 cells that
    // is 709 x 709 x 90, some 45 million bytes, taken at once instead of by repeated growth.
    text.reserve(size_t(cells + 1) * size_t(cells + 1) * 90);
    // Room for the longest text, a pair of face lines. With six-digit indices each line takes 32
    // characters, 64 for both. A longer format would be cut off by snprintf and give a broken OBJ
    // line.
    char line[96];
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) {
            // Centres the grid on the origin. With 4 cells and a side of 1e-4, x = 1 gives 2.5e-5
            // - 5e-5 = -2.5e-5. As side is a double, the division by cells is not an integer one.
            std::snprintf(line, sizeof line, "v %.9g %.9g 0\n", side * x / cells - side / 2,
                          side * y / cells - side / 2);
            text += line;
        }
    // The faces refer to this normal as //1. The material name must match the newmtl line of the
    // red.mtl that the test writes beside the grid.
    text += "vn 0 0 1\nusemtl red\n";
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // OBJ indices start at 1 and a row holds cells + 1 points. With 4 cells, x = 1 and y =
            // 1 give a = 7, b = 8, c = 12 and d = 13. The faces 7 8 13 and 7 13 12 share the
            // diagonal and both turn counter-clockwise around the normal.
            const int a = y * (cells + 1) + x + 1, b = a + 1, c = a + cells + 1, d = c + 1;
            std::snprintf(line, sizeof line, "f %d//1 %d//1 %d//1\nf %d//1 %d//1 %d//1\n", a, b, d,
                          a, d, c);
            text += line;
        }
    return text;
}

// The triangles of every mesh below a scene.
int64_t CountTriangles(Spatial* scene) {
    // Gathers all geometries below the scene and adds up those that are triangle meshes. Other
    // geometries fail the cast and count nothing, so a scene without meshes gives 0.
    SceneTraversal traversal(scene, SceneTraversal::TO_GEOMETRIES);
    int64_t triangles = 0;
    for (Geometry* geometry : traversal.GetGeometries())
        if (auto* mesh = DynamicCast<TriMesh>(geometry)) triangles += mesh->GetTriangleQuantity();
    return triangles;
}

// Preferences and the current folder are static, so the fixture sets the same starting values
// before and after each test. m_dir gives the test a place for its files.
class SceneIOTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        // The baseline that tests rely on when they set nothing: the library takes the OBJ and
        // COLLADA files, and LightWave files stay with their own importers.
        for (const char* key : {"ASSIMP_HANDLE_RAZUZORO", "ASSIMP_HANDLE_COLLADA"})
            MediaManager::SetBoolPref(key, true);
        MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", false);
        SceneIO::CurrentFolder.clear();
    }
    // Runs the same settings again, so a test that changed a preference or stopped at a failed
    // assertion leaves nothing behind for the next one.
    void TearDown() override { SetUp(); }

    QOR::Test::TempDir m_dir;
};

// The rows show which preference steers which files: RAZUZORO the OBJ, 3DS and DXF files, COLLADA
// the DAE files, NEWTEK the LightWave files. Native and FBX files ignore all three. A remote path
// is refused with a log line by the Assimp and FBX roads, but accepted for a native scene.
TEST_F(SceneIOTest, ChoosesTheImporterByExtensionAndPreferences) {
    struct Case {
        std::string path;
        bool razuzoro, collada, newtek;
        Importer importer;
        const char* log;  // a refusal line, or nullptr
    };
    const std::vector<Case> cases = {
        {"/m/scene.qors", true, true, false, Importer::NATIVE, nullptr},
        {"/m/scene.QORSZ", true, true, false, Importer::NATIVE, nullptr},
        {"/m/pkg.qorz/scenes/demo.lws", true, true, false, Importer::LIGHTWAVE_SCENE, nullptr},
        {"/m/a.lws", true, true, true, Importer::ASSIMP, nullptr},
        {"/m/a.LWO", true, true, false, Importer::LIGHTWAVE_OBJECT, nullptr},
        {"/m/a.lxo", true, true, false, Importer::LIGHTWAVE_OBJECT, nullptr},
        {"/m/a.lwo", true, true, true, Importer::ASSIMP, nullptr},
        {"/m/a.obj", true, true, false, Importer::ASSIMP, nullptr},
        {"/m/a.obj", false, true, false, Importer::FBX, nullptr},
        {"/m/a.3ds", false, false, false, Importer::FBX, nullptr},
        {"/m/a.3ds", true, false, false, Importer::ASSIMP, nullptr},
        {"/m/a.dxf", false, false, false, Importer::FBX, nullptr},
        {"/m/a.dxf", true, false, false, Importer::ASSIMP, nullptr},
        {"/m/a.dae", true, true, false, Importer::ASSIMP, nullptr},
        {"/m/a.dae", true, false, false, Importer::FBX, nullptr},
        {"/m/a.fbx", true, true, false, Importer::FBX, nullptr},
        {"/m/a.FBX", false, false, false, Importer::FBX, nullptr},
        {"/m/pkg.zip/a.obj", true, true, false, Importer::ASSIMP, nullptr},
        {"http://host/a.obj", true, true, false, Importer::NONE,
         "Assimp: Cannot import remote scene http://host/a.obj\n"},
        {"ftp://host/a.fbx", true, true, false, Importer::NONE,
         "FBX: Cannot import remote or archived scene ftp://host/a.fbx\n"},
        {"http://host/a.qors", true, true, false, Importer::NATIVE, nullptr},
        {"/m/readme", true, true, false, Importer::NONE, nullptr},
        {"/m/notes.txt", true, true, false, Importer::NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each row sets all three preferences, as the loop runs inside one test and the fixture
        // does not reset them between rows.
        MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", c.razuzoro);
        MediaManager::SetBoolPref("ASSIMP_HANDLE_COLLADA", c.collada);
        MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", c.newtek);
        std::string base, extension;
        System::ParseExtension(c.path, base, extension, true);
        // Opened after the preferences and the split, so the log holds only what the choice itself
        // writes.
        QOR::Test::LogCapture log;
        EXPECT_EQ(SceneIO::ChooseImporter(c.path, extension), c.importer);
        // Compares the whole log, so a row without a line demands silence. An unknown type such as
        // notes.txt gives NONE quietly, while a refused remote OBJ gives NONE with its reason.
        EXPECT_EQ(log.All(), c.log ? c.log : "");
    }
}

TEST_F(SceneIOTest, ListsTheImportableExtensionsSorted) {
    // An entry that is already there must be kept, sorted along with the new ones and left out of
    // the returned count, hence the size less 1.
    SceneIO::ExtensionList list{"zzz"};
    const int added = SceneIO::ListSupportedFileTypes(list);
    EXPECT_EQ(added, int(list.size()) - 1);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    for (const char* e : {".qorz", ".qors", ".qorsz", ".lws", ".lwo", ".lxo", ".obj", ".kmz"})
        EXPECT_NE(std::find(list.begin(), list.end(), e), list.end()) << e;
    EXPECT_EQ(std::count(list.begin(), list.end(), ".lws"), 1);

    MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", true);  // still once, now the library's
    SceneIO::ExtensionList withAssimp;
    SceneIO::ListSupportedFileTypes(withAssimp);
    EXPECT_EQ(std::count(withAssimp.begin(), withAssimp.end(), ".lws"), 1);

    struct Case {
        const char* path;
        bool supported;
    };
    // The row dir.qors/readme guards against taking a dot in a folder name for the start of the
    // file's extension.
    for (const Case& c : std::vector<Case>{{"readme", false},
                                           {"a.QORS", true},
                                           {"dir.qors/readme", false},
                                           {"b.lwo", true},
                                           {"c.txt", false}}) {
        EXPECT_EQ(SceneIO::IsSupportedFileType(c.path), c.supported) << c.path;
    }
    EXPECT_TRUE(SceneIO::IsLightWaveFile("x/Y.LXO"));
    EXPECT_FALSE(SceneIO::IsLightWaveFile("x/y.obj"));
    EXPECT_TRUE(SceneIO::IsFbxFile("x/y.fbx"));
    // Both the conversion and the library list ".fbx": it is named once.
    EXPECT_TRUE(SceneIO::IsAssimpFile("x/y.fbx"));
    EXPECT_EQ(std::count(list.begin(), list.end(), ".fbx"), 1);
}

// The extension goes in as the package's and comes back as that of the scene found. The rows fix
// the order of the search: the package's base name before demo, and a native scene before a
// LightWave one.
TEST_F(SceneIOTest, ResolvesPackagesToTheSceneInside) {
    struct Case {
        const char* name;
        std::string package;  // file name
        std::string image;
        std::string member;  // expected path after the package
        std::string extension;
    };
    const std::string scene = SceneFile("s");
    const std::vector<Case> cases = {
        {"base name at the root", "pkg.qorz", Package({{"pkg.qors", scene}}, {}), "/pkg.qors",
         ".qors"},
        {"only scenes/demo.lws", "pkg.qorz", Package({}, {{"demo.lws", "LWSC"}}),
         "/scenes/demo.lws", ".lws"},
        {"the base name before demo", "Pkg.qorz",
         Package({}, {{"demo.qors", scene}, {"Pkg.qors", scene}}), "/scenes/Pkg.qors", ".qors"},
        {"a scene before a LightWave scene", "pkg.qorz",
         Package({{"pkg.lws", "LWSC"}, {"pkg.qors", scene}}, {}), "/pkg.qors", ".qors"},
        {"no scene: the last candidate, no extension", "pkg.qorz",
         Package({{"readme.txt", "x"}}, {}), "/scenes/demo.lws", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per row, since four of the five packages are called pkg.qorz. An opened
        // package can stay open under its path, and a later row could then be answered from an
        // earlier row's content.
        QOR::Test::TempDir dir;
        const std::string path = dir.Write(c.package, c.image);
        std::string extension = ".qorz";
        // A path comes back even when nothing was found. Callers must test the extension, which is
        // then empty, and not the path.
        EXPECT_EQ(SceneIO::ResolveArchiveScene(path, extension), path + c.member);
        EXPECT_EQ(extension, c.extension);
    }
}

TEST_F(SceneIOTest, AKmzPackageOpensItsLinkFileWhateverTheCase) {
    // The archive also holds map.qors, which the search by base name would pick for map.kmz. The
    // expected doc.kml shows that a KMZ package skips that search.
    for (const char* name : {"map.kmz", "MAP.KMZ", "Map.Kmz"}) {
        SCOPED_TRACE(name);
        const std::string path = m_dir / name;
        QOR::Test::WriteZip(path, {{"doc.kml", "<kml/>"}, {"map.qors", SceneFile("s")}});
        std::string extension = ".kmz";
        EXPECT_EQ(SceneIO::ResolveArchiveScene(path, extension), path + "/doc.kml");
        EXPECT_EQ(extension, ".kml");
    }
    // A KML file of another name is not taken instead. The result still points to doc.kml, and the
    // empty extension tells that it is missing.
    const std::string empty = m_dir / "empty.kmz";
    QOR::Test::WriteZip(empty, {{"other.kml", "<kml/>"}});
    std::string extension = ".kmz";
    EXPECT_EQ(SceneIO::ResolveArchiveScene(empty, extension), empty + "/doc.kml");
    EXPECT_EQ(extension, "");
}

TEST_F(SceneIOTest, RemotePackagesNameTheirMemberAfterAQuestionMark) {
    // The package is served over the loopback interface, so the remote road is tested without an
    // outside network.
    QOR::Test::LoopbackHttpServer server;
    server.Set("/web.qorz", {200, Package({}, {{"demo.lws", "LWSC"}})});
    const std::string url = server.Url("/web.qorz");
    std::string extension = ".qorz";
    // A local package joins its member with a slash and a remote one with a question mark, so code
    // that splits such a path must handle both.
    EXPECT_EQ(SceneIO::ResolveArchiveScene(url, extension), url + "?scenes/demo.lws");
    EXPECT_EQ(extension, ".lws");
}

TEST_F(SceneIOTest, ImportsAPackageAtItsSceneAndAddsThePackageFolder) {
    // The package has only a scene in its scenes folder, so importing the bare package path works
    // only if the member is resolved first.
    const std::string path =
        m_dir.Write("tour.qorz", Package({}, {{"tour.qors", SceneFile("inside")}}));
    ObjectPointer<Spatial> camera;
    QOR::Test::LogCapture log;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
    ASSERT_NE(scene.Get(), nullptr);
    EXPECT_EQ(scene->GetName(), "inside");
    EXPECT_EQ(camera.Get(), nullptr);
    // The package path itself joins the search directories, as a folder would.
    EXPECT_TRUE(HasDirectory(path));
    EXPECT_EQ(log.Count("Scene import starts on " + path + "\n"), 1);
    // The start line names the path as given and the end line the member it led to. The searched
    // text stops at the bracket because what follows it is not fixed.
    EXPECT_EQ(log.Count("Scene import ends on " + path + "/scenes/tour.qors ("), 1);

    // A package without a scene yields nothing and logs only the start.
    const std::string empty = m_dir.Write("empty.qorz", Package({{"a.txt", "x"}}, {}));
    // A second capture, so the end line of the import above is not counted.
    QOR::Test::LogCapture quiet;
    EXPECT_EQ(SceneIO::ImportFromFile(empty, camera, nullptr, false).Get(), nullptr);
    EXPECT_EQ(quiet.Count("Scene import ends"), 0);
}

// The library's importer builds all of its readers: a native scene (the viewer's hints at
// every start) must not make it, and a file the library reads makes it when it is needed.
TEST_F(SceneIOTest, OnlyFilesTheLibraryReadsMakeItsImporter) {
    // Starting the media services, or an earlier test, may have made the importer already. Without
    // this deletion the null checks below would fail for a reason unrelated to these imports.
    AssimpAdapter::DeleteImporter();
    const std::string package =
        m_dir.Write("hints.qorz", Package({}, {{"hints.qors", SceneFile("hints")}}));
    const std::string plain = m_dir.Write("plain.qors", SceneFile("plain"));
    ObjectPointer<Spatial> camera;
    // The two paths differ in one step: the package must first be resolved to its scene, and
    // looking for that member must not make the importer either.
    for (const std::string& path : {package, plain}) {
        EXPECT_NE(SceneIO::ImportFromFile(path, camera, nullptr, false).Get(), nullptr) << path;
        EXPECT_EQ(AssimpAdapter::GetImporter(), nullptr) << path;
    }

    // A text STL file with a single facet. With the importer deleted above, the one triangle
    // counted below shows that it was made again on demand.
    const std::string stl = m_dir.Write("facet.stl",
                                        "solid facet\nfacet normal 0 0 1\nouter loop\n"
                                        "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                        "endloop\nendfacet\nendsolid facet\n");
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(stl, camera, nullptr, false);
    ASSERT_NE(scene.Get(), nullptr);
    EXPECT_EQ(CountTriangles(scene), 1);
    // As the start of the media services leaves it for the tests that follow.
    if (!AssimpAdapter::GetImporter()) AssimpAdapter::CreateImporter();
}

// The order in the file decides the roles: first the scene, second the camera, then the further
// objects. The four files vary what stands in the first two places.
TEST_F(SceneIOTest, NativeStreamsGiveTheCameraAndTheFurtherObjects) {
    ObjectPointer<Node> scene = NamedNode("scene"), camera = NamedNode("camera");
    ObjectPointer<Light> light = new Light;
    ObjectPointer<Node> extra = NamedNode("extra");
    const std::string full =
        m_dir.Write("full.qors", NativeFileBytes({scene, camera, light, extra}));
    const std::string lightSecond =
        m_dir.Write("light.qors", NativeFileBytes({scene, light, extra}));
    const std::string alone = m_dir.Write("alone.qors", NativeFileBytes({scene}));
    const std::string notSpatial = m_dir.Write("light_only.qors", NativeFileBytes({light, scene}));

    // The camera and the list both start with stale content, so the checks prove that an import
    // replaces them and does not add to them.
    ObjectPointer<Spatial> gotCamera = NamedNode("stale");
    SceneIO::ObjectList objects{ObjectPointer<Object>(NamedNode("stale"))};
    ObjectPointer<Spatial> got = SceneIO::ImportFromFile(full, gotCamera, &objects, false);
    ASSERT_NE(got.Get(), nullptr);
    EXPECT_EQ(got->GetName(), "scene");
    ASSERT_NE(gotCamera.Get(), nullptr);
    EXPECT_EQ(gotCamera->GetName(), "camera");
    // Scene and camera are not repeated in the list: of the four objects in the file, the light
    // and the extra node remain.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(objects[0]->IsExactly(Light::TYPE));
    EXPECT_EQ(objects[1]->GetName(), "extra");

    // The second place is kept for the camera. A light there cannot be one, so the camera becomes
    // null, and the light is not moved to the list, which holds just the extra node.
    got = SceneIO::ImportFromFile(lightSecond, gotCamera, &objects, false);
    ASSERT_NE(got.Get(), nullptr);
    EXPECT_EQ(gotCamera.Get(), nullptr);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->GetName(), "extra");

    // The list is optional: null is passed for it and the import still succeeds.
    got = SceneIO::ImportFromFile(alone, gotCamera, nullptr, false);
    ASSERT_NE(got.Get(), nullptr);
    EXPECT_EQ(gotCamera.Get(), nullptr);

    // The first object has to be the scene. A light in that place fails the import even though a
    // usable node follows it.
    EXPECT_EQ(SceneIO::ImportFromFile(notSpatial, gotCamera, &objects, false).Get(), nullptr);
    EXPECT_EQ(gotCamera.Get(), nullptr);
}

TEST_F(SceneIOTest, MemoryImportsReadStreamsAndOpenPackagesOnce) {
    ObjectPointer<Node> node = NamedNode("from memory");
    ObjectPointer<Node> camera = NamedNode("its camera");
    const std::string bytes = NativeFileBytes({node, camera});
    ObjectPointer<Spatial> gotCamera;
    QOR::Test::LogCapture log;
    // No file of this name is written, so the scene can come only from the block. The name still
    // matters, as its extension selects the native importer.
    ObjectPointer<Spatial> scene = SceneIO::ImportFromMemory(
        m_dir / "block.qors", bytes.data(), int32_t(bytes.size()), gotCamera, nullptr, false);
    ASSERT_NE(scene.Get(), nullptr);
    EXPECT_EQ(scene->GetName(), "from memory");
    ASSERT_NE(gotCamera.Get(), nullptr);
    EXPECT_EQ(gotCamera->GetName(), "its camera");
    EXPECT_EQ(log.Count(" @ "), 2);  // the start and the end line, with address and size

    const std::string image = Package({}, {{"a.qors", SceneFile("member")}});
    // The name gives the package and the member in it, while the block holds the whole package
    // image and not just the member.
    const std::string name = m_dir / "mem.qorz/scenes/a.qors";
    scene = SceneIO::ImportFromMemory(name, image.data(), int32_t(image.size()), gotCamera, nullptr,
                                      false);
    ASSERT_NE(scene.Get(), nullptr);
    EXPECT_EQ(scene->GetName(), "member");
    // The package stays open: a second import of the name does not read the block again.
    const std::string garbage = "not a package";
    scene = SceneIO::ImportFromMemory(name, garbage.data(), int32_t(garbage.size()), gotCamera,
                                      nullptr, false);
    ASSERT_NE(scene.Get(), nullptr);
    EXPECT_EQ(scene->GetName(), "member");

    // A block that is not a package of that name opens nothing.
    EXPECT_EQ(SceneIO::ImportFromMemory(m_dir / "bad.qorz/a.qors", garbage.data(),
                                        int32_t(garbage.size()), gotCamera, nullptr, false)
                  .Get(),
              nullptr);
    // A null block of size 0 must give a null scene and not be read.
    EXPECT_EQ(SceneIO::ImportFromMemory("x.qors", nullptr, 0, gotCamera, nullptr, false).Get(),
              nullptr);
}

// ---- The current folder --------------------------------------------------------------------

struct Nesting {
    std::string inner;
    // True while the inner import runs, because that import reports progress to this same
    // callback.
    bool busy = false;
    // The current folder just before and just after the inner import. The first also marks that
    // the nested import has already been done.
    std::string before, after;
    ObjectPointer<Spatial> scene;
};

// Serves as the progress callback and starts a second import from inside the first. This gives a
// real nested call on one thread without any hook in SceneIO.
void ImportInside(void* user, double, double, int phase) {
    auto* nesting = static_cast<Nesting*>(user);
    // The busy flag stops the inner import's own reports from starting another import without end.
    // The filled before string stops later reports of the outer import from doing it again.
    if (phase != 3 || nesting->busy || !nesting->before.empty()) return;
    nesting->busy = true;
    nesting->before = SceneIO::CurrentFolder;
    ObjectPointer<Spatial> camera;
    // The result is kept in the struct, so the test can check that the nested import really took
    // place.
    nesting->scene = SceneIO::ImportFromFile(nesting->inner, camera, nullptr, false);
    nesting->after = SceneIO::CurrentFolder;
    nesting->busy = false;
}

TEST_F(SceneIOTest, NestedImportsKeepTheOuterCurrentFolder) {
    std::filesystem::create_directories(m_dir / "outer/scenes");
    // The inner scene has a project folder of its own, so its import has a different current
    // folder to set and must then undo it.
    std::filesystem::create_directories(m_dir / "inner/objects");
    const std::string outer = m_dir.Write("outer/scenes/a.qors", SceneFile("outer"));
    Nesting nesting;
    nesting.inner = m_dir.Write("inner/objects/b.qors", SceneFile("inner"));

    // Set by hand, because the fixture leaves it empty and a folder merely cleared would then look
    // like one put back.
    SceneIO::CurrentFolder = "original/";
    System::SetProgressCallback(&ImportInside, &nesting);
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(outer, camera, nullptr, false);
    // Removed before the assertions, since a failed ASSERT leaves the test at once and the
    // callback would keep a pointer to the local nesting.
    System::SetProgressCallback(nullptr, nullptr);

    ASSERT_NE(scene.Get(), nullptr);
    ASSERT_NE(nesting.scene.Get(), nullptr);
    // Shows that the nested call ran while the outer folder was in force. Otherwise the equality
    // checked next would say nothing about restoring it.
    EXPECT_EQ(nesting.before, m_dir / "outer/");
    EXPECT_EQ(nesting.after, nesting.before);
    EXPECT_EQ(SceneIO::CurrentFolder, "original/");
}

// ---- Export ---------------------------------------------------------------------------------

TEST_F(SceneIOTest, NativeExportReimportsToTheSameScene) {
    ObjectPointer<Node> root = NamedNode("root");
    ObjectPointer<Node> child = NamedNode("child");
    root->AttachChild(child);
    child->Local.SetTranslate(Vector3f(1, 2, 3));
    root->AttachLight(new Light);
    // Done before the first dump, so that whatever the update changes is already part of the text
    // the later dumps must equal.
    root->UpdateGS();
    const std::string before = Dump(root);

    const std::string path = m_dir / "out.qors";
    ASSERT_TRUE(SceneIO::ExportToFile(root, path));
    EXPECT_EQ(Dump(root), before);  // the scene itself is left as it was
    ObjectPointer<Spatial> camera;
    ObjectPointer<Spatial> again = SceneIO::ImportFromFile(path, camera, nullptr, false);
    ASSERT_NE(again.Get(), nullptr);
    // Covers the names, the child's translation and the light in one comparison, as the dump takes
    // in the whole scene.
    EXPECT_EQ(Dump(again), before);

    // Three refusals: the compressed native form, a foreign format and a null scene. Being
    // importable does not make a type exportable.
    EXPECT_FALSE(SceneIO::ExportToFile(root, m_dir / "out.qorsz"));
    EXPECT_FALSE(SceneIO::ExportToFile(root, m_dir / "out.obj"));
    EXPECT_FALSE(SceneIO::ExportToFile(nullptr, path));
    // A refused export must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out.qorsz"));
}

// ---- Folders ---------------------------------------------------------------------------------

TEST_F(SceneIOTest, FindsProjectFoldersAndAddsRelativeOnes) {
    struct Case {
        const char* path;
        const char* folder;
    };
    // The folder keeps the separator after it when the path names the folder itself.
    for (const Case& c : std::vector<Case>{{"/srv/demo/scenes/a.qors", "/srv/demo"},
                                           {"/srv/demo/Scenes/", "/srv/demo/"},
                                           {"/srv/x/levels/models/a.qors", "/srv/x/levels"},
                                           {"/srv/x/models/levels/a.qors", "/srv/x"},
                                           {"/srv/x/scripts/s.lua", "/srv/x"},
                                           {"/srv/plain/a.qors", ""},
                                           {"", ""}}) {
        // With false the call only searches. In the two rows that hold both models and levels the
        // cut is made at models, whichever comes first, so levels does not mark a project. An
        // empty result means that no marking folder was found.
        EXPECT_EQ(SceneIO::FindSceneFolder(c.path, false), c.folder) << c.path;
    }
    const std::string base = m_dir / "base";
    // With true the folder also joins the search directories. The result has no separator at its
    // end, but the entry added for it does.
    EXPECT_EQ(SceneIO::FindSceneFolder(m_dir / "p/objects/o.lwo", true), m_dir / "p");
    EXPECT_TRUE(HasDirectory(m_dir / "p/"));

    // A relative folder is joined to the base with a slash and otherwise kept as written, so the
    // dot parts stay in the entry. Backslashes become slashes, an absolute folder ignores the
    // base, and an empty base adds the folder alone.
    SceneIO::AddRelativeFolder("./tex", base);
    SceneIO::AddRelativeFolder("..\\up", base);
    SceneIO::AddRelativeFolder(m_dir / "absolute", base);
    SceneIO::AddRelativeFolder("plain", "");
    EXPECT_TRUE(HasDirectory(base + "/./tex"));
    EXPECT_TRUE(HasDirectory(base + "/../up"));
    EXPECT_TRUE(HasDirectory(m_dir / "absolute"));
    EXPECT_TRUE(HasDirectory("plain"));
    // This entry is not below m_dir and could match in a later test, so it is taken out again.
    System::RemoveDirectory("plain");
}

// Each folder is judged by the files directly in it, and its subfolders are searched either way.
// The root holds only a text file and is left out, yet root/a and root/a/b below it are added. The
// name x.PNG shows that the extension's case does not matter.
TEST_F(SceneIOTest, AddsTheFoldersThatHoldImages) {
    namespace fs = std::filesystem;
    for (const char* folder : {"root/a/b", "root/c", "root/a/empty"})
        fs::create_directories(m_dir / folder);
    m_dir.Write("root/notes.txt", "x");
    m_dir.Write("root/a/x.PNG", "x");
    m_dir.Write("root/a/y.jpg", "x");
    m_dir.Write("root/a/b/z.tga", "x");
    m_dir.Write("root/c/readme.txt", "x");
    // A walk that followed the link would reach root again through root/a/b/loop and never finish,
    // so the test also shows that the search ends.
    fs::create_directory_symlink(m_dir / "root", m_dir / "root/a/b/loop");  // a cycle

    SceneIO::AddImageFolders(m_dir / "root");
    EXPECT_FALSE(HasDirectory(m_dir / "root/"));
    EXPECT_TRUE(HasDirectory(m_dir / "root/a/"));
    EXPECT_TRUE(HasDirectory(m_dir / "root/a/b/"));
    EXPECT_FALSE(HasDirectory(m_dir / "root/a/empty/"));
    EXPECT_FALSE(HasDirectory(m_dir / "root/c/"));
}

// ---- Progress ----------------------------------------------------------------------------------

void CountProgress(void* user, double, double, int) { ++*static_cast<int*>(user); }

TEST_F(SceneIOTest, SuspendingProgressKeepsOneSlot) {
    int reports = 0;
    System::SetProgressCallback(&CountProgress, &reports);
    SceneIO::SuspendProgress(true);
    // With the callback taken away there is no one to tell, and the report returns false. The same
    // call returns true once the callback is back.
    EXPECT_FALSE(System::ReportProgress(0, 1, 3));
    SceneIO::ResumeProgress();
    EXPECT_TRUE(System::ReportProgress(0, 1, 3));
    // Only the report after the resume arrived. The one made during the suspension is lost, not
    // delivered later.
    EXPECT_EQ(reports, 1);

    // With false the callback stays in place and the next report reaches it. The resume that
    // follows must then leave it working, so callers can pair the two calls whatever the flag was.
    SceneIO::SuspendProgress(false);  // kept, not removed
    EXPECT_TRUE(System::ReportProgress(0, 1, 4));
    SceneIO::ResumeProgress();
    EXPECT_EQ(reports, 2);
    // The callback holds the address of the local counter, so it must go before the test returns.
    System::SetProgressCallback(nullptr, nullptr);
}

// Small triangles are kept whatever their size: only those whose corners coincide are dropped.
// 708 cells over a unit square (just over a million triangles) is the first grid whose
// triangles fall under an area of 1e-6 and had come back without any geometry.
TEST_F(SceneIOTest, ObjImportsKeepEveryTriangleOfFineMeshes) {
    // Lies beside the OBJ files under the name that GridObj writes in its mtllib line.
    m_dir.Write("red.mtl", "newmtl red\nKa 0.2 0 0\nKd 1 0 0\nKs 0 0 0\n");
    struct Case {
        const char* name;
        std::string text;
        // Selects the road through the RAZUZORO preference: the library if true, the FBX
        // conversion if false.
        bool assimp;
        int64_t triangles;
    };
    // The second face names corner 1 twice and has no area, so it is dropped and one of the two
    // faces remains.
    const std::string collapsed = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 1 2\n";
    // A unit grid of n cells has triangles of area 1 / (2 n n): about 1.0003e-6 for 707 cells and
    // 9.975e-7 for 708. The tiny grid has cells of 2.5e-5, so its triangles have an area of about
    // 3.1e-10, and 4 x 4 x 2 gives the 32 expected on both roads.
    const std::vector<Case> cases = {
        {"unit708.obj", GridObj(708, 1.0), true, 2 * 708 * 708},
        {"tiny.obj", GridObj(4, 1e-4), true, 32},
        {"tiny.obj", GridObj(4, 1e-4), false, 32},
        {"collapsed.obj", collapsed, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.assimp ? " (Assimp)" : " (FBX)"));
        MediaManager::SetBoolPref("ASSIMP_HANDLE_RAZUZORO", c.assimp);
        const std::string path = m_dir.Write(c.name, c.text);
        ObjectPointer<Spatial> camera;
        ObjectPointer<Spatial> scene = SceneIO::ImportFromFile(path, camera, nullptr, false);
        ASSERT_NE(scene.Get(), nullptr);
        // An exact count, because a check for some geometry would miss a mesh that lost only part
        // of its triangles.
        EXPECT_EQ(CountTriangles(scene), c.triangles);
    }
}

}  // namespace
}  // namespace QOR
