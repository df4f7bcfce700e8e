// The Assimp library's side of scene I/O: the extension list and its filtering by the
// ASSIMP_HANDLE_* preferences, the preferences, the reports, the file system and streams the
// library reads through, the log stream that passes its warnings and errors on, and reads in
// a row, of which none may leave anything to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>

#include "MediaTestSupport.h"
#include "media/AssimpAdapter.h"
#include "media/AssimpIOStream.h"
#include "media/AssimpIOSystem.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "platform/Dialogs.h"
#include "scene/Spatial.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

// The preferences and the importer are shared by the whole process, so a test that changes them
// would affect the next one. Registering writes the default values again, and is done on both
// sides of each test.
class AssimpAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureMediaStarted();
        AssimpAdapter::RegisterPrefs();
    }
    void TearDown() override {
        AssimpAdapter::RegisterPrefs();
        // Some tests delete the importer or leave it dropped, while others use GetImporter()
        // without a check.
        if (!AssimpAdapter::GetImporter()) AssimpAdapter::CreateImporter();
    }

    static System::TokenList List() {
        System::TokenList list;
        const int count = AssimpAdapter::ListFileTypes(list);
        // The returned count must agree with the list. The list starts empty here, so its size is
        // exactly what the call added.
        EXPECT_EQ(count, int(list.size()));
        return list;
    }
    static bool Has(const System::TokenList& list, const std::string& extension) {
        return std::find(list.begin(), list.end(), extension) != list.end();
    }

    QOR::Test::TempDir m_dir;
};

TEST_F(AssimpAdapterTest, ListsTheLibrarysExtensionsThenTheLinkFiles) {
    std::string patterns;
    AssimpAdapter::GetImporter()->GetExtensionList(patterns);
    // The patterns are separated by semicolons. Without one, rfind gives npos and adding 1 wraps
    // to 0, so the whole string is taken.
    const std::string lastPattern = patterns.substr(patterns.rfind(';') + 1);

    // With this preference on, .lwo and .lws are not filtered out of the list.
    MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", true);
    const System::TokenList list = List();
    ASSERT_GE(list.size(), 3u);
    // The two link extensions come last, so the library's own final extension sits third from the
    // end.
    EXPECT_EQ(list[list.size() - 2], ".kml");
    EXPECT_EQ(list.back(), ".kmz");
    EXPECT_EQ(list[list.size() - 3], lastPattern.substr(1));  // whole, without its '*'
    EXPECT_FALSE(Has(list, ".mesh.xml"));
    for (const std::string& e : list) EXPECT_EQ(e[0], '.') << e;
}

// No importer is rebuilt between the changes, so the list and IsSupportedFileType must both
// consult the preference at each query.
TEST_F(AssimpAdapterTest, HandlePreferencesMoveExtensionsAtEveryQuery) {
    struct Case {
        const char* preference;
        std::vector<const char*> extensions;
    };
    const std::vector<Case> cases = {
        {"ASSIMP_HANDLE_RAZUZORO", {".3ds", ".obj", ".dxf"}},
        {"ASSIMP_HANDLE_COLLADA", {".dae"}},
        {"ASSIMP_HANDLE_NEWTEK", {".lwo", ".lws"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference);
        // Off comes second, so the extensions must also disappear again after having been listed.
        for (const bool on : {true, false}) {
            MediaManager::SetBoolPref(c.preference, on);
            const System::TokenList list = List();
            for (const char* e : c.extensions) {
                EXPECT_EQ(Has(list, e), on) << e;
                EXPECT_EQ(AssimpAdapter::IsSupportedFileType(std::string("/m/A") + e), on) << e;
            }
        }
    }
    // The loop left all three preferences off, and .LWO would be refused without this. The match
    // ignores case, while a name without an extension or with .qors is not the library's.
    MediaManager::SetBoolPref("ASSIMP_HANDLE_NEWTEK", true);
    EXPECT_TRUE(AssimpAdapter::IsSupportedFileType("/m/MODEL.LWO"));
    EXPECT_FALSE(AssimpAdapter::IsSupportedFileType("/m/model"));
    EXPECT_FALSE(AssimpAdapter::IsSupportedFileType("/m/model.qors"));
}

TEST_F(AssimpAdapterTest, TheListOutlivesTheImporter) {
    // This query runs while the importer still exists, so the extensions have been read before it
    // is deleted.
    List();
    AssimpAdapter::DeleteImporter();
    EXPECT_TRUE(AssimpAdapter::IsSupportedFileType("a.obj"));
    EXPECT_EQ(AssimpAdapter::GetImporter(), nullptr);  // served from the extensions read once
}

// Registering is no mere filling in of missing entries: values set earlier, here 10 and false,
// give way to 45 and true.
TEST_F(AssimpAdapterTest, RegistrationOverwritesThePreferences) {
    MediaManager::SetNumberPref("ASSIMP_SMOOTHING_ANGLE", 10);
    MediaManager::SetBoolPref("ASSIMP_IMPORT_LIGHTS", false);
    AssimpAdapter::RegisterPrefs();
    EXPECT_EQ(MediaManager::GetNumberPref("ASSIMP_SMOOTHING_ANGLE"), 45.0);
    EXPECT_TRUE(MediaManager::GetBoolPref("ASSIMP_IMPORT_LIGHTS"));
}

TEST_F(AssimpAdapterTest, ReportsGoToTheLogOrAMessageBoxWithAValidationHint) {
    const std::string hint =
        "\nYou might try to import this file again after turning off the 'Validate data "
        "structures' option.";
    // The second constructor argument chooses the target: false writes to the log, true opens a
    // message box. The log text gets a closing newline, the box text does not. The hint follows
    // messages that mention a failed validation or FindInvalidData.
    QOR::Test::LogCapture log;
    AssimpAdapter quiet("a.obj", false);
    quiet.Report("Unable to open file");
    EXPECT_EQ(log.Last(), "Assimp: Unable to open file\n");
    quiet.Report("Validation failed: x");
    EXPECT_EQ(log.Last(), "Assimp: Validation failed: x" + hint + "\n");
    quiet.Report("FindInvalidData: y");
    EXPECT_EQ(log.Last(), "Assimp: FindInvalidData: y" + hint + "\n");

    AssimpAdapter shown("a.obj", true);
    shown.Report("Unable to open file");
    EXPECT_EQ(Platform::GetLastDialog().text, "Assimp: Unable to open file");
}

TEST_F(AssimpAdapterTest, StreamsStayInsideTheirData) {
    const std::string path = m_dir.Write("four.bin", "abcd");
    AssimpIOStream stream(path);
    ASSERT_TRUE(stream.IsValid());
    EXPECT_EQ(stream.FileSize(), 4u);
    EXPECT_EQ(stream.Seek(5, aiOrigin_SET), aiReturn_FAILURE);
    // The offset is unsigned, so a step back arrives as a wrapped value. From the end, size_t(-2)
    // means 4 - 2 = 2.
    EXPECT_EQ(stream.Seek(size_t(-2), aiOrigin_END), aiReturn_SUCCESS);
    EXPECT_EQ(stream.Tell(), 2u);
    char items[6] = {};
    // Read counts whole items, not bytes. Two bytes are left, which makes one item of size 2 out
    // of the three asked for, and the next read finds none.
    EXPECT_EQ(stream.Read(items, 2, 3), 1u);
    EXPECT_EQ(std::string(items, 2), "cd");
    EXPECT_EQ(stream.Read(items, 2, 3), 0u);
    // Both seeks would land at 4 - 5 = -1. A refused seek leaves the position where it was, at 4.
    EXPECT_EQ(stream.Seek(size_t(-5), aiOrigin_CUR), aiReturn_FAILURE);
    EXPECT_EQ(stream.Seek(size_t(-5), aiOrigin_END), aiReturn_FAILURE);
    EXPECT_EQ(stream.Tell(), 4u);
    // A relative seek past the end is cut back to the end and succeeds, unlike the absolute seek
    // to 5 above, which fails.
    EXPECT_EQ(stream.Seek(100, aiOrigin_CUR), aiReturn_SUCCESS);
    EXPECT_EQ(stream.Tell(), 4u);  // stops at the end
    EXPECT_EQ(stream.Read(items, 1, 1), 0u);
    EXPECT_EQ(stream.Seek(1, aiOrigin_SET), aiReturn_SUCCESS);
    EXPECT_EQ(stream.Read(items, 3, 1), 1u);
    EXPECT_EQ(std::string(items, 3), "bcd");
    // 7 is none of the library's three origins. Writing stores nothing and reports zero items,
    // since these streams are for reading.
    EXPECT_EQ(stream.Seek(0, aiOrigin(7)), aiReturn_FAILURE);
    EXPECT_EQ(stream.Write("x", 1, 1), 0u);

    QOR::Test::LogCapture log;
    // A stream that could not be opened still answers its calls, with zeros and failures, so a
    // caller that skips IsValid gets no data.
    AssimpIOStream missing(m_dir / "missing.bin");
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.Read(items, 1, 1), 0u);
    EXPECT_EQ(missing.Seek(0, aiOrigin_SET), aiReturn_FAILURE);
    EXPECT_EQ(missing.Tell(), 0u);
    EXPECT_EQ(missing.FileSize(), 0u);
}

// A local file is read from disk as the library asks for it, not held whole from the open
// on: bytes changed after the open are the ones read, and pieces read in turn join up.
TEST_F(AssimpAdapterTest, StreamsReadLocalFilesInPieces) {
    std::string content;
    // The lines add up to 53890 bytes, more than thirteen times the piece size below, so the read
    // has to cross many piece boundaries.
    for (int i = 0; i < 5000; ++i) content += "v " + std::to_string(i) + " 0 0\n";
    const std::string path = m_dir.Write("big.obj", content);
    AssimpIOStream stream(path);
    ASSERT_TRUE(stream.IsValid());
    ASSERT_EQ(stream.FileSize(), content.size());
    {
        // Mode r+b changes bytes in place without truncating, so the size that the stream has
        // already reported stays right.
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, 0, SEEK_SET);
        std::fputc('w', file);
        std::fclose(file);
    }
    std::string read;
    char piece[4096];
    // An item size of 1 lets the last, shorter piece count: after 13 full pieces 642 bytes remain.
    // The loop ends when a read returns 0.
    for (size_t got; (got = stream.Read(piece, 1, sizeof piece)) > 0;) read.append(piece, got);
    content[0] = 'w';
    EXPECT_EQ(read, content);
    EXPECT_EQ(stream.Tell(), content.size());
    // Going back after reaching the end must work too, and the bytes must come from the new
    // position.
    EXPECT_EQ(stream.Seek(2, aiOrigin_SET), aiReturn_SUCCESS);
    EXPECT_EQ(stream.Read(piece, 4, 1), 1u);
    EXPECT_EQ(std::string(piece, 4), content.substr(2, 4));

    // Empty files give no stream, as before.
    AssimpIOStream empty(m_dir.Write("empty.obj", ""));
    EXPECT_FALSE(empty.IsValid());
}

TEST_F(AssimpAdapterTest, TheFileSystemFindsNamesInTheSearchDirectories) {
    const std::string absolute = m_dir.Write("model.obj", "o x\n");
    m_dir.Write("texture.mtl", "newmtl m\n");
    AssimpIOSystem files;
    EXPECT_EQ(files.getOsSeparator(), '/');
    EXPECT_FALSE(files.Exists(nullptr));
    EXPECT_TRUE(files.Exists(absolute.c_str()));
    EXPECT_FALSE(files.Exists((m_dir / "none.obj").c_str()));
    // A bare name is looked up in the search directories, so it is not found until the folder is
    // inserted. The absolute path above needs no such entry.
    EXPECT_FALSE(files.Exists("texture.mtl"));
    System::InsertDirectory(m_dir.Path().c_str());
    EXPECT_TRUE(files.Exists("texture.mtl"));

    Assimp::IOStream* stream = files.Open("texture.mtl", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->FileSize(), 9u);
    // A stream from Open belongs to the caller until it is handed back through Close. A failed
    // Open returns null, so there is nothing to close.
    files.Close(stream);
    EXPECT_EQ(files.Open("none.mtl", "rb"), nullptr);
    EXPECT_EQ(files.Open(nullptr, "rb"), nullptr);
    // The directory list is shared by the process, so the entry must not remain after the folder
    // is gone.
    System::RemoveDirectory(m_dir.Path().c_str());
}

TEST_F(AssimpAdapterTest, TheLibrarysWarningsAndErrorsReachTheLog) {
    QOR::Test::LogCapture log;
    Assimp::DefaultLogger::get()->warn("mind the gap");
    Assimp::DefaultLogger::get()->error("broken mesh");
    // An info message is sent as well, to show that the passing on is selective.
    Assimp::DefaultLogger::get()->info("just saying");
    EXPECT_EQ(log.Count("mind the gap"), 1);
    EXPECT_EQ(log.Count("broken mesh"), 1);
    EXPECT_EQ(log.Count("just saying"), 0);
}

// A long read moves the progress display: the library's reading reports arrive as running
// import reports before the conversion's, never going back, and the import completes.
TEST_F(AssimpAdapterTest, TheLibrarysReadingMovesTheProgress) {
    // The grid has 40000 vertices and, with one triangle per cell, 39601 faces, enough text for
    // the library to report its reading several times.
    std::string text;
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 200; ++column)
            text += "v " + std::to_string(column) + " " + std::to_string(row) + " 0\n";
    for (int row = 0; row + 1 < 200; ++row)
        for (int column = 0; column + 1 < 200; ++column) {
            // Vertex numbers in OBJ start at 1. The first cell has corner 1 and gives the face 1 2
            // 202, where adding 201 leads one row down and one column on.
            const int corner = row * 200 + column + 1;
            text += "f " + std::to_string(corner) + " " + std::to_string(corner + 1) + " " +
                    std::to_string(corner + 201) + "\n";
        }
    struct Report {
        double done, total;
        int phase;
    };
    std::vector<Report> reports;
    // A lambda without captures can serve as a plain function pointer, so the vector travels
    // through the user argument.
    System::SetProgressCallback(
        [](void* user, double done, double total, int phase) {
            static_cast<std::vector<Report>*>(user)->push_back({done, total, phase});
        },
        &reports);
    AssimpAdapter adapter("grid.obj", text.data(), uint32_t(text.size()), false);
    const bool imported = adapter.Import() != nullptr;
    // The callback holds the address of a local vector. It is removed before the first ASSERT,
    // which may leave the function early.
    System::SetProgressCallback(nullptr, nullptr);
    ASSERT_TRUE(imported);

    ASSERT_FALSE(reports.empty());
    // Phase 3 opens the import, phase 4 carries the running reports and phase 5 closes it.
    EXPECT_EQ(reports.front().phase, 3);
    EXPECT_EQ(reports.back().phase, 5);
    // Reading has to show up within the first third of the total. The zero report is left out, so
    // at least two real steps are needed.
    const auto reading = std::count_if(reports.begin(), reports.end(), [](const Report& r) {
        return r.phase == 4 && r.done > 0.0 && r.done < r.total / 3.0;
    });
    EXPECT_GE(reading, 2);
    // Reading and conversion share one scale in phase 4, so done may stand still but must not fall
    // where one hands over to the other.
    double last = 0.0;
    for (const Report& report : reports) {
        if (report.phase != 4) continue;
        EXPECT_GE(report.done, last);
        EXPECT_LE(report.done, report.total);
        last = report.done;
    }
}

// A read that fails must leave nothing behind for the next one: the library's OpenGEX reader
// keeps the lights and cameras of a scene that failed its validation (and was deleted) and
// hands them to the next scene read through the same importer, which frees them again. A
// viewer opening many files in one session met this as a crash far from its cause.
TEST_F(AssimpAdapterTest, AFailedReadLeavesNothingForTheNextRead) {
    const std::string lamp =  // a light and no mesh: the library's validation refuses it
        "LightNode $node1 {ObjectRef {ref {$light1}}}\n"
        "LightObject $light1 (type = \"point\") {Color (attrib = \"light\") {float[3] "
        "{{1.0, 1.0, 1.0}}}}\n";
    // This is the smallest scene with a mesh, one triangle, in the same format as the lamp, so
    // both go through the same reader.
    const std::string triangle =
        "GeometryNode {ObjectRef {ref {$geometry1}}}\n"
        "GeometryObject $geometry1 {Mesh (primitive = \"triangles\") {\n"
        "VertexArray (attrib = \"position\") {float[3] {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}\n"
        "IndexArray {unsigned_int32[3] {{0, 1, 2}}}}}\n";
    const std::string lampPath = m_dir.Write("lamp.ogex", lamp);
    const std::string trianglePath = m_dir.Write("triangle.ogex", triangle);
    // Both lambdas take a path and the bytes so that one loop can drive them. This one reads the
    // file and ignores the bytes.
    const auto fromFile = [](const std::string& path, const std::string&) {
        ObjectPointer<Spatial> camera;
        return SceneIO::ImportFromFile(path, camera, nullptr, false);
    };
    const auto fromMemory = [](const std::string& path, const std::string& bytes) {
        ObjectPointer<Spatial> camera;
        return SceneIO::ImportFromMemory(path, bytes.data(), int32_t(bytes.size()), camera, nullptr,
                                         false);
    };
    QOR::Test::LogCapture quiet;
    for (const auto& import : {std::function(fromFile), std::function(fromMemory)}) {
        // The second round puts a failed read after a successful one, so the sequence is covered
        // in both directions.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(import(lampPath, lamp), nullptr);
            // The failed import must have dropped the importer. The triangle import that follows
            // then has to manage with a new one.
            EXPECT_EQ(AssimpAdapter::GetImporter(), nullptr);
            EXPECT_NE(import(trianglePath, triangle), nullptr);
        }
    }
}

}  // namespace
}  // namespace QOR
