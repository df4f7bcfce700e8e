// The Assimp library is reached through a module loaded at its first use: a start of the media
// services that makes no importer, and a native scene, leave it unloaded.
#include "media/AssimpLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MediaTestSupport.h"
#include "media/SceneIO.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace QOR {
namespace {

bool ModuleMapped() { return QOR::Test::IsMapped(ASSIMP_LIBRARY_MODULE); }

// In a process of its own: the other tests of this program load the module.
void LoadOnFirstImport() {
    SceneIO::MakeImporterAtStart = false;
    QOR::Test::EnsureMediaStarted();
    if (ModuleMapped() || LoadedAssimpLibrary()) std::exit(1);

    QOR::Test::TempDir dir;
    ObjectPointer<Node> node = new Node;
    node->SetName("native");
    const std::string native = dir.Write("native.qors", QOR::Test::NativeFileBytes({node}));
    ObjectPointer<Spatial> camera;
    if (!SceneIO::ImportFromFile(native, camera, nullptr, false)) std::exit(2);
    if (ModuleMapped() || LoadedAssimpLibrary()) std::exit(3);

    const std::string stl = dir.Write("facet.stl",
                                      "solid facet\nfacet normal 0 0 1\nouter loop\n"
                                      "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                      "endloop\nendfacet\nendsolid facet\n");
    QOR::Test::LogCapture log;
    if (!SceneIO::ImportFromFile(stl, camera, nullptr, false)) std::exit(4);
    if (!ModuleMapped() || !LoadedAssimpLibrary()) std::exit(5);
    // The library's version is logged when it is loaded, once.
    if (log.Count("Open Asset Import Library (assimp) version: ") != 1) std::exit(6);
    std::exit(0);
}

TEST(AssimpLibraryTest, LoadedByTheFirstImportThroughTheLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadOnFirstImport(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace QOR
