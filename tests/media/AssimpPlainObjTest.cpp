// Plain OBJ files read without the library's reader give the scene that the library's read
// gives, byte for byte in the native format; other OBJ files go to the library as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "import/obj/PlainObjReader.h"
#include "media/AssimpAdapter.h"
#include "scene/Spatial.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

class AssimpPlainObjTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        AssimpAdapter::RegisterPrefs();
    }
    void TearDown() override {
        AssimpAdapter::PlainObjRoad = true;
        if (!AssimpAdapter::GetImporter()) AssimpAdapter::CreateImporter();
    }

    // The native bytes of the file's scene by one road; empty when the import fails.
    static std::string SceneBytes(const std::string& path, bool plainRoad) {
        AssimpAdapter::PlainObjRoad = plainRoad;
        ObjectPointer<Spatial> scene = AssimpAdapter(path, false).Import();
        AssimpAdapter::PlainObjRoad = true;
        return scene ? QOR::Test::NativeFileBytes({scene.Get()}) : std::string();
    }

    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool IsPlain(const std::string& path) {
        const std::string folder = std::filesystem::path(path).parent_path().string() + "/";
        const auto loadLibrary = [&folder](const std::string& name, std::string& text) {
            text = FileText(folder + name);
            return std::filesystem::exists(folder + name);
        };
        PlainObjModel model;
        std::string reason;
        return PlainObjReader::Read(FileText(path), loadLibrary, model, reason);
    }

    QOR::Test::TempDir m_dir;
};

// A grid of cells x cells squares cut in two, facing +z, with texture coordinates when asked,
// its normals alternating between two directions so that corners at one position differ.
std::string Grid(int cells, bool texCoords, const std::string& head, const std::string& material) {
    std::ostringstream out;
    out << head;
    for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x)
            out << "v " << double(x) / cells - 0.5 << ' ' << double(y) / cells - 0.5 << " -0\n";
    if (texCoords)
        for (int y = 0; y <= cells; ++y)
            for (int x = 0; x <= cells; ++x)
                out << "vt " << double(x) / cells << ' ' << double(y) / cells << '\n';
    out << "vn 0 0 1\nvn 0 0.6 0.8\nvn 0 0 1\n" << material;
    const auto corner = [&](int index, int normal) {
        out << ' ' << index;
        out << (texCoords ? "/" + std::to_string(index) + "/" : "//") << normal;
    };
    int face = 0;
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const int a = y * (cells + 1) + x + 1, b = a + 1, c = a + cells + 1, d = c + 1;
            const int triangles[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& triangle : triangles) {
                out << 'f';
                for (int k = 0; k < 3; ++k) corner(triangle[k], 1 + (face + k) % 3);
                out << '\n';
                ++face;
            }
        }
    return out.str();
}

TEST_F(AssimpPlainObjTest, BothRoadsGiveTheSameScene) {
    m_dir.Write("red.mtl", "newmtl red\nKa 0.2 0 0\nKd 1 0 0\nKs 0 0 0\n");
    m_dir.Write("paint.mtl",
                "newmtl other\nKd 0 1 0\nnewmtl paint\nKa 0.1 0.2 0.3\nKd 0.8 0.7 0.6\n"
                "Ks 0.5 0.5 0.5\nKe 0.01 0.02 0.03\nNs 300\nNi 1.5\nd 0.5\nillum 2\n");
    m_dir.Write("clear.mtl", "newmtl clear\nd 0\nNs 0.5\n");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"red.obj", Grid(1, false, "mtllib red.mtl\no grid\n", "usemtl red\n")},
        {"grid.obj", Grid(30, false, "# a grid\n\n", "")},
        {"paint.obj", Grid(25, true, "mtllib paint.mtl\n", "g grid\nusemtl paint\n")},
        {"clear.obj", Grid(3, true, "mtllib clear.mtl\ng glass\nusemtl clear\n", "")},
        // Corners at one position with different normals, a position written twice (once
        // with minus zero) and a last line without its end.
        {"cube.obj",
         "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
         "v -1 -1 -1.0\nv 0 0 -0\nv 0 0 0\nvn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 0 1 0\nvn -1 0 0\n"
         "vn 1 0 0\no cube\nf 9//1 3//1 2//1\nf 1//1 4//1 3//1\nf 5//2 6//2 7//2\n"
         "f 5//2 7//2 8//2\nf 1//3 2//3 6//3\nf 1//3 6//3 5//3\nf 4//4 7//4 3//4\n"
         "f 4//4 8//4 7//4\nf 1//5 5//5 8//5\nf 1//5 8//5 4//5\nf 2//6 3//6 7//6\n"
         "f 2//6 7//6 6//6\nf 10//2 2//2 3//2\nf 11//2 3//2 4//2"},
    };
    for (const Case& c : cases) {
        const std::string path = m_dir.Write(c.name, c.text);
        ASSERT_TRUE(IsPlain(path)) << c.name;
        const std::string library = SceneBytes(path, false);
        ASSERT_FALSE(library.empty()) << c.name;
        EXPECT_TRUE(SceneBytes(path, true) == library) << c.name;
    }
}

TEST_F(AssimpPlainObjTest, OtherFilesGoToTheLibrary) {
    // The sample files of the OBJ reader's corpus are none of them plain; whatever the road,
    // the scene is the library's.
    const std::filesystem::path corpus =
        std::filesystem::path(QOR_SOURCE_DIR) / "fuzz" / "corpus" / "obj_reader";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (entry.path().extension() == ".obj") files.push_back(entry.path().string());
    // A plain file but for one quadrangle, and one whose normals at a corner differ by less
    // than the library's tolerance for joining them.
    files.push_back(m_dir.Write("quad.obj", Grid(4, false, "", "") + "f 1//1 2//1 7//1 6//1\n"));
    files.push_back(
        m_dir.Write("close.obj", Grid(4, false, "", "") + "vn 0 0.000001 1\nf 1//4 3//4 7//4\n"));
    // A material with a texture, and a material library that is not there.
    m_dir.Write("checker.mtl", "newmtl checker\nKd 1 1 1\nmap_Kd checker.png\n");
    files.push_back(m_dir.Write("checker.obj",
                                Grid(2, true, "mtllib checker.mtl\ng grid\n", "usemtl checker\n")));
    files.push_back(
        m_dir.Write("lost.obj", Grid(2, true, "mtllib lost.mtl\ng grid\n", "usemtl lost\n")));
    ASSERT_GE(files.size(), 3u);
    for (const std::string& file : files) {
        EXPECT_FALSE(IsPlain(file)) << file;
        const std::string library = SceneBytes(file, false);
        EXPECT_TRUE(SceneBytes(file, true) == library) << file;
    }
}

}  // namespace
}  // namespace QOR
