// The external reference manager's resolution of URLs: next to the document, in its ".fbm"
// media folder, in the embedded-media folder, in the projects (with the file name alone as a
// last try), files that moved together with their document, and drive paths of another
// system looked up by their last parts.
#include "fbx/scene/KFbxXRefManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSystemPath.h"
#include "fbx/scene/KFbxDocument.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// The document starts without a URL and the reference manager without projects, so each test adds
// the places it wants searched. The googletest library builds a new fixture per test, so a project
// added in one is unknown to the next.
class KFbxXRefManagerTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        document = KFbxDocument::Create(manager, "document");
    }
    // Set reads the value through an untyped pointer and a type tag, so the text has to be a
    // KString to match eFbxKString; a std::string passed here would be misread.
    void SetUrl(KFbxProperty property, const std::string& url) {
        const KString text(url.c_str());
        property.Set(&text, eFbxKString);
    }
    // Only the URL property is written. No file is created at the path, and it need not exist.
    void PlaceDocument(const std::string& path) {
        SetUrl(document->GetDocumentInfo()->DocumentUrl, path);
    }
    // Whether the resolved name is that file.
    static bool Names(const KString& resolved, const std::string& file) {
        // Compares the identity of the files, not their spelling, so separators or links in the
        // resolved name do not matter. With the error code a missing file gives false instead of
        // an exception.
        std::error_code error;
        return std::filesystem::equivalent(SystemPath::ToSystem(resolved.GetBuffer()), file, error);
    }

    KFbxXRefManager references;
    KFbxDocument* document = nullptr;
    // Reused by all calls of a test. A failed lookup overwrites it with the URL that was asked
    // for, so an earlier result does not survive.
    KString resolved;
};

TEST_F(KFbxXRefManagerTest, DocumentFoldersMediaFolderAndEmbeddedMedia) {
    QOR::Test::TempDir folder;
    std::filesystem::create_directories(folder / "scene.fbm");
    const std::string media = folder.Write("scene.fbm/tex.png", "media");
    // The scene file itself is never written; its folder and base name are enough to lead to
    // scene.fbm.
    PlaceDocument(folder / "scene.fbx");
    ASSERT_TRUE(references.ResolveUrl("tex.png", document, resolved));
    EXPECT_TRUE(Names(resolved, media)) << resolved.GetBuffer();

    // Both candidates exist from here on, so the next lookup checks the order of the search and
    // not just its reach.
    const std::string beside = folder.Write("tex.png", "beside");
    ASSERT_TRUE(references.ResolveUrl("tex.png", document, resolved));
    EXPECT_TRUE(Names(resolved, beside)) << "the document's own folder comes first";

    QOR::Test::TempDir embedded;
    const std::string extracted = embedded.Write("tex.png", "extracted");
    // The value is a folder, and tex.png is looked up inside it. Three files of that name now
    // compete.
    SetUrl(document->GetDocumentInfo()->FindProperty("DocumentEmbeddedUrl"), embedded.Path());
    ASSERT_TRUE(references.ResolveUrl("tex.png", document, resolved));
    EXPECT_TRUE(Names(resolved, extracted)) << "the embedded media win";

    // A URL of a texture property resolves with the document of its object.
    KFbxObject* texture = KFbxObject::Create(manager, "texture");
    // ResolvePropertyUrl is given no document, so the texture has to be a member of one for the
    // folders above to be searched.
    document->AddMember(texture);
    KFbxProperty url = KFbxProperty::Create(texture, DTXRefUrl, "Url");
    // One property holds two URLs split by a bar: index 0 is missing.png, which exists nowhere,
    // and index 1 is tex.png.
    SetUrl(url, "missing.png|tex.png");
    EXPECT_EQ(KFbxXRefManager::CountUrls(url), 2);
    EXPECT_STREQ(KFbxXRefManager::GetUrlAt(url, 1).GetBuffer(), "tex.png");
    EXPECT_TRUE(KFbxXRefManager::IsUrlRelative(url, 1));
    EXPECT_FALSE(references.ResolvePropertyUrl(url, 0, resolved));
    ASSERT_TRUE(references.ResolvePropertyUrl(url, 1, resolved));
    EXPECT_TRUE(Names(resolved, extracted));
}

TEST_F(KFbxXRefManagerTest, ProjectsAndFileNames) {
    QOR::Test::TempDir project;
    const std::string texture = project.Write("tex.png", "in a project");
    // The same call succeeds once a project is added, so this failure shows that the project makes
    // the difference.
    EXPECT_FALSE(references.ResolveUrl("maps/tex.png", nullptr, resolved));
    references.AddProject("textures", project.Path().c_str());
    // The project has no maps folder; the file is found only after "maps/" is dropped.
    ASSERT_TRUE(references.ResolveUrl("maps/tex.png", nullptr, resolved)) << "by its file name";
    EXPECT_TRUE(Names(resolved, texture));
    ASSERT_TRUE(references.ResolveUrl("maps/tex.png", document, resolved));
    EXPECT_TRUE(Names(resolved, texture)) << "a document without a URL only shortens the search";

    EXPECT_FALSE(references.ResolveUrl("", document, resolved));
    EXPECT_STREQ(resolved.GetBuffer(), "");
    EXPECT_TRUE(references.ResolveUrl(project.Path().c_str(), nullptr, resolved))
        << "an existing folder counts";
    // A failed lookup still hands back the URL unchanged, as FindInProjects does below.
    EXPECT_FALSE(references.ResolveUrl("/no/such/file.png", nullptr, resolved));
    EXPECT_STREQ(resolved.GetBuffer(), "/no/such/file.png");
    EXPECT_FALSE(references.FindInProjects("nothing.png", resolved));
    EXPECT_STREQ(resolved.GetBuffer(), "nothing.png");
    EXPECT_EQ(KFbxXRefManager::CountUrls("a.png|b.png"), 2);
}

TEST_F(KFbxXRefManagerTest, FilesThatMovedWithTheirDocument) {
    // Written as /gone/old/proj/maps/tex.png beside /gone/old/proj/scene.fbx; now the project
    // folder holds proj/maps/tex.png.
    QOR::Test::TempDir project;
    std::filesystem::create_directories(project / "proj/maps");
    const std::string moved = project.Write("proj/maps/tex.png", "moved");
    references.AddProject("work", project.Path().c_str());
    PlaceDocument("/gone/old/proj/scene.fbx");
    // Neither tex.png nor maps/tex.png lies directly in the project folder, so the file name alone
    // cannot find it. The match needs proj/maps/tex.png, which includes the last folder of the
    // document's own path.
    ASSERT_TRUE(references.ResolveUrl("/gone/old/proj/maps/tex.png", document, resolved));
    EXPECT_TRUE(Names(resolved, moved)) << resolved.GetBuffer();
    // Same URL and same project, but without the document nothing tells which part of the path
    // moved along.
    EXPECT_FALSE(references.ResolveUrl("/gone/old/proj/maps/tex.png", nullptr, resolved));
    EXPECT_STREQ(resolved.GetBuffer(), "/gone/old/proj/maps/tex.png");
}

TEST_F(KFbxXRefManagerTest, DrivePathsOfAnotherSystem) {
    QOR::Test::TempDir folder;
    std::filesystem::create_directories(folder / "maps");
    const std::string texture = folder.Write("maps/wood.jpg", "wood");
    PlaceDocument(folder / "scene.fbx");
    // A drive letter makes a URL absolute on every platform, just as a leading slash does.
    EXPECT_FALSE(KFbxXRefManager::IsRelativeUrl("C:\\models\\maps\\wood.jpg"));
    EXPECT_FALSE(KFbxXRefManager::IsRelativeUrl("/models/wood.jpg"));
    EXPECT_TRUE(KFbxXRefManager::IsRelativeUrl("maps/wood.jpg"));
    // The folder has no models directory, so the match comes from the last two parts, maps and
    // wood.jpg, below the document's folder.
    ASSERT_TRUE(references.ResolveUrl("C:\\models\\maps\\wood.jpg", document, resolved));
    EXPECT_TRUE(Names(resolved, texture)) << resolved.GetBuffer();
    // No trailing part of this path exists, and the URL comes back with its backslashes
    // unconverted.
    EXPECT_FALSE(references.ResolveUrl("C:\\models\\maps\\oak.jpg", document, resolved));
    EXPECT_STREQ(resolved.GetBuffer(), "C:\\models\\maps\\oak.jpg");
}

}  // namespace
}  // namespace QOR::Fbx
