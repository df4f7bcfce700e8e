// A model named at start is read by the library on a thread of its own: what the import then
// takes is what it would have read itself, and whatever the thread cannot read as the import
// would (another name, other settings, a name the search directories answer, a file the
// import refuses to hand the library) is left to the import.
#include "media/AssimpReadAhead.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <assimp/scene.h>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>

#include "MediaTestSupport.h"
#include "media/AssimpAdapter.h"
#include "media/AssimpIOSystem.h"
#include "media/AssimpLibrary.h"
#include "media/MediaManager.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

// The tests write this text as red.mtl, the name that the mtllib line of SQUARE gives, so the two
// must be changed together. Its Kd line is the diffuse colour that a test below reads back from
// the scene.
constexpr const char* RED_MATERIAL = "newmtl red\nKa 0.2 0 0\nKd 1 0 0\n";
// Four corners and two triangles, 1-2-3 and 1-3-4, which share the diagonal and the one normal.
constexpr const char* SQUARE =
    "mtllib red.mtl\no square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\n"
    "usemtl red\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";

class AssimpReadAheadTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        AssimpAdapter::RegisterPrefs();
    }
    void TearDown() override {
        // A test may end with a read started and not taken. Dropping it keeps the next test from
        // meeting it.
        AssimpReadAhead::Drop();
        // Preferences outlive a test: the first one below leaves the smoothing angle at 60, which
        // would make the current settings differ from the defaults in later tests.
        AssimpAdapter::RegisterPrefs();
    }

    // What the thread read for the path, taken with the default settings: whether it was
    // taken, the scene (freed with the test) and the error.
    struct FreeScene {
        // The scene goes back through the loaded library's own table. A unique_ptr does not call
        // its deleter on null, so a result without a scene never reaches for the library here.
        void operator()(aiScene* scene) const { LoadedAssimpLibrary()->deleteScene(scene); }
    };
    // Three outcomes are told apart: not taken, so the import has to read the file itself; taken
    // with a scene; and taken with a null scene, where the library refused the file and error
    // holds its message.
    struct Taken {
        bool taken = false;
        std::unique_ptr<aiScene, FreeScene> scene;
        std::string error;
    };
    // Nothing here waits between Start and Take, so the tests that expect a taken read count on
    // Take to wait for the thread. The two paths are separate so that a test can ask for another
    // file than the one started.
    static Taken StartAndTake(const std::string& started, const std::string& taken) {
        AssimpReadAhead::Start(started);
        Taken result;
        aiScene* scene = nullptr;
        result.taken =
            AssimpReadAhead::Take(taken, AssimpAdapter::DefaultReadSettings(), scene, result.error);
        // From here the result owns the scene. The pointer began as null, so a Take that leaves it
        // alone gives an empty owner.
        result.scene.reset(scene);
        return result;
    }

    QOR::Test::TempDir m_dir;
};

// Take is given settings to compare with those the thread read by, so a changed preference has to
// show as a difference.
TEST_F(AssimpReadAheadTest, TheDefaultSettingsAreThoseOfTheRegisteredPreferences) {
    EXPECT_EQ(AssimpAdapter::DefaultReadSettings(), AssimpAdapter::CurrentReadSettings());
    MediaManager::SetBoolPref("ASSIMP_SMOOTH_NORMALS", false);
    EXPECT_NE(AssimpAdapter::DefaultReadSettings(), AssimpAdapter::CurrentReadSettings());
    // Puts smooth normals back first, so that the angle alone accounts for the next difference.
    AssimpAdapter::RegisterPrefs();
    MediaManager::SetNumberPref("ASSIMP_SMOOTHING_ANGLE", 60);
    EXPECT_NE(AssimpAdapter::DefaultReadSettings(), AssimpAdapter::CurrentReadSettings());
}

// Missed tells two kinds of failure apart: a full path with no file is a plain no, while a bare
// name might be found through the search directories, so the thread's answer could differ from the
// import's.
TEST_F(AssimpReadAheadTest, AThreadLimitedToLocalFilesNotesWhatTheSearchDirectoriesWouldAnswer) {
    const std::string model = m_dir.Write("model.obj", "o x\n");
    m_dir.Write("red.mtl", RED_MATERIAL);
    System::InsertDirectory(m_dir.Path().c_str());
    AssimpIOSystem files;
    {
        AssimpIOSystem::LocalFilesOnly local;
        EXPECT_TRUE(files.Exists(model.c_str()));
        EXPECT_FALSE(files.Exists((m_dir / "none.obj").c_str()));
        EXPECT_FALSE(local.Missed());
        Assimp::IOStream* stream = files.Open(model.c_str());
        ASSERT_NE(stream, nullptr);
        // The text "o x" and its line end make 4 bytes.
        EXPECT_EQ(stream->FileSize(), 4u);
        files.Close(stream);
        EXPECT_FALSE(local.Missed());

        EXPECT_FALSE(files.Exists("red.mtl"));
        EXPECT_TRUE(local.Missed());
    }
    {
        // A new scope starts with nothing missed. This one repeats the check through Open, where
        // the first used Exists.
        AssimpIOSystem::LocalFilesOnly local;
        EXPECT_EQ(files.Open((m_dir / "none.mtl").c_str()), nullptr);
        EXPECT_FALSE(local.Missed());
        EXPECT_EQ(files.Open("red.mtl"), nullptr);
        EXPECT_TRUE(local.Missed());
    }
    // Outside the scope the search directories answer again.
    EXPECT_TRUE(files.Exists("red.mtl"));
    // The directory list belongs to the process, so the entry is taken out again for the tests
    // that follow.
    System::RemoveDirectory(m_dir.Path().c_str());
}

TEST_F(AssimpReadAheadTest, TheImportTakesWhatTheLibraryReadsOfTheSameFile) {
    m_dir.Write("red.mtl", RED_MATERIAL);
    const std::string model = m_dir.Write("square.obj", SQUARE);

    const Taken ahead = StartAndTake(model, model);
    ASSERT_TRUE(ahead.taken);
    ASSERT_NE(ahead.scene, nullptr);
    EXPECT_TRUE(ahead.error.empty());

    // The reference read uses the same properties and flags. This importer keeps ownership of its
    // scene, unlike the one taken above.
    Assimp::Importer importer;
    AssimpAdapter::SetImporterProperties(importer);
    const aiScene* own = importer.ReadFile(model, AssimpAdapter::PostProcessFlags());
    ASSERT_NE(own, nullptr);
    // The counts are asserted before the loops, because own's indices are used on both scenes.
    ASSERT_EQ(ahead.scene->mNumMeshes, own->mNumMeshes);
    ASSERT_EQ(ahead.scene->mNumMaterials, own->mNumMaterials);
    for (unsigned m = 0; m < own->mNumMeshes; ++m) {
        const aiMesh& a = *ahead.scene->mMeshes[m];
        const aiMesh& b = *own->mMeshes[m];
        ASSERT_EQ(a.mNumVertices, b.mNumVertices);
        ASSERT_EQ(a.mNumFaces, b.mNumFaces);
        for (unsigned v = 0; v < b.mNumVertices; ++v) {
            EXPECT_EQ(a.mVertices[v], b.mVertices[v]);
            EXPECT_EQ(a.mNormals[v], b.mNormals[v]);
        }
    }
    aiColor4D diffuse;
    // The index comes from own's mesh but picks from the other scene's materials; the equal
    // material counts keep it in range.
    ASSERT_EQ(aiGetMaterialColor(ahead.scene->mMaterials[own->mMeshes[0]->mMaterialIndex],
                                 AI_MATKEY_COLOR_DIFFUSE, &diffuse),
              aiReturn_SUCCESS);
    EXPECT_EQ(diffuse, aiColor4D(1, 0, 0, 1));
    // Taken once.
    aiScene* again = nullptr;
    std::string error;
    EXPECT_FALSE(AssimpReadAhead::Take(model, AssimpAdapter::DefaultReadSettings(), again, error));
}

TEST_F(AssimpReadAheadTest, AnImportOfTheFileGivesTheSameSceneAsWithoutTheThread) {
    m_dir.Write("red.mtl", RED_MATERIAL);
    const std::string model = m_dir.Write("square.obj", SQUARE);
    const auto import = [&] {
        ObjectPointer<Spatial> root = AssimpAdapter(model, false).Import();
        EXPECT_NE(root, nullptr);
        return root ? QOR::Test::NativeFileBytes({root.Get()}) : std::string();
    };
    const std::string own = import();
    AssimpReadAhead::Start(model);
    const std::string ahead = import();
    // Without this check two failed imports would compare equal, both being empty strings.
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(ahead, own);
}

TEST_F(AssimpReadAheadTest, TheLibrarysRefusalIsTakenAsItsOwn) {
    const std::string text = m_dir.Write("notes.3ds", std::string(64, 'x') + "\n");
    const Taken ahead = StartAndTake(text, text);
    ASSERT_TRUE(ahead.taken);
    EXPECT_EQ(ahead.scene, nullptr);

    Assimp::Importer importer;
    EXPECT_EQ(importer.ReadFile(text, AssimpAdapter::PostProcessFlags()), nullptr);
    EXPECT_EQ(ahead.error, importer.GetErrorString());

    // The read started above has been taken, so the import needs a new one to take.
    AssimpReadAhead::Start(text);
    QOR::Test::LogCapture log;
    EXPECT_EQ(AssimpAdapter(text, false).Import(), nullptr);
    EXPECT_EQ(log.Count("Assimp: " + ahead.error), 1);
}

TEST_F(AssimpReadAheadTest, WhatTheThreadCannotReadAsTheImportWouldIsLeftToTheImport) {
    m_dir.Write("red.mtl", RED_MATERIAL);
    const std::string model = m_dir.Write("square.obj", SQUARE);
    // A material library that ends the library's reader: the import refuses the file, and
    // the thread never hands it to the library.
    m_dir.Write("bad.mtl", "map_Kd stone.png\nnewmtl red\n");
    const std::string unsafe = m_dir.Write("unsafe.obj", "mtllib bad.mtl\nv 0 0 0\n");
    // Reached through the search directories, or going to another importer.
    System::InsertDirectory(m_dir.Path().c_str());
    const std::string lightwave = m_dir.Write("model.lwo", "FORM");
    const std::string fbx = m_dir.Write("model.fbx", "; an FBX file by its name");
    struct Case {
        const char* what;
        std::string started, taken;
    };
    const Case cases[] = {
        {"another file", model, m_dir / "other.obj"},
        {"a relative name", "square.obj", "square.obj"},
        {"a refused file", unsafe, unsafe},
        {"another importer's", lightwave, lightwave},
        {"the toolkit's", fbx, fbx},
        {"a missing file", m_dir / "none.obj", m_dir / "none.obj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(StartAndTake(c.started, c.taken).taken);
        // The first case leaves a read of square.obj that nobody took; it must not carry over into
        // the next case.
        AssimpReadAhead::Drop();
    }
    System::RemoveDirectory(m_dir.Path().c_str());

    // Read with settings the preferences no longer give: dropped, never taken later.
    AssimpReadAhead::Start(model);
    aiScene* scene = nullptr;
    std::string error;
    AssimpAdapter::ReadSettings other = AssimpAdapter::DefaultReadSettings();
    // One degree of difference is enough for Take to turn the read down.
    other.smoothingAngle += 1.0f;
    EXPECT_FALSE(AssimpReadAhead::Take(model, other, scene, error));
    // Path and settings now match what was started, yet the answer is still no, since the mismatch
    // above discarded the read.
    EXPECT_FALSE(AssimpReadAhead::Take(model, AssimpAdapter::DefaultReadSettings(), scene, error));
    EXPECT_EQ(scene, nullptr);

    // The refused file still gets the import's own report.
    AssimpReadAhead::Start(unsafe);
    QOR::Test::LogCapture log;
    EXPECT_EQ(AssimpAdapter(unsafe, false).Import(), nullptr);
    EXPECT_EQ(log.Count("sets a property before it names a material"), 1);
}

}  // namespace
}  // namespace QOR
