// NativeImporter: the folders it puts on the search directories and the image base path it
// sets, its three failure reports (logged, or shown when interactive), and the repairs of a
// loaded scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MediaTestSupport.h"
#include "graphics/AlphaState.h"
#include "graphics/Image.h"
#include "media/ImageIO.h"
#include "media/NativeImporter.h"
#include "object/Stream.h"
#include "platform/Dialogs.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "shading/CubicReflectionAtom.h"
#include "shading/CubicRefractionAtom.h"
#include "shading/ReflectionAtom.h"
#include "shading/ShadowLightingAtom.h"
#include "shading/TextureAtom.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/FormatText.h"
#include "system/System.h"

namespace QOR {
namespace {

// Builds a complete native file in memory from one unnamed node. LoadFile writes it to disk
// unchanged, while the failure test cuts it up to get its damaged blocks, so it has to start with
// the version label.
std::string SceneBytes() {
    ObjectPointer<Node> node = new Node;
    return QOR::Test::NativeFileBytes({node});
}

bool HasDirectory(const std::string& folder) {
    return System::GetDirectoryIndex(folder.c_str()) >= 0;
}

// The search directories, the image base path and the current folder are static and outlive a
// test. Each test therefore sets the values it compares and works below its own m_dir.
class NativeImporterTest : public testing::Test {
protected:
    void SetUp() override { QOR::Test::EnsureMediaStarted(); }

    // Writes the scene at the relative path below m_dir and loads it with a silent importer. Only
    // the folder names in that path differ between callers, and they decide which directories the
    // importer adds. The camera is dropped, as these scenes hold none.
    ObjectPointer<Spatial> LoadFile(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(m_dir / relative).parent_path());
        const std::string path = m_dir.Write(relative, SceneBytes());
        ObjectPointer<Spatial> camera;
        return NativeImporter(path, false).Load(camera, nullptr);
    }

    QOR::Test::TempDir m_dir;
};

TEST_F(NativeImporterTest, AProjectFolderJoinsTheSearchDirectoriesAndBecomesTheBasePath) {
    // A value unlike the expected one, so the later comparison shows that the import set the path
    // and did not just find it there.
    ImageIO::SetBasePath("before/");
    ASSERT_NE(LoadFile("work/demo/scenes/a.qors").Get(), nullptr);
    for (const char* folder : {"work/demo/scenes/", "work/demo/", "work/demo/qori/",
                               "work/demo/qoro/", "work/demo/images/"})
        EXPECT_TRUE(HasDirectory(m_dir / folder)) << folder;
    // The folder named scenes is cut off: work/demo/scenes/a.qors gives work/demo/, with the
    // separator kept.
    EXPECT_EQ(ImageIO::GetBasePath(), m_dir / "work/demo/");
    // Load leaves the current folder changed. Putting the old one back is left to
    // SceneIO::ImportFromFile, whose nesting test expects that.
    EXPECT_EQ(SceneIO::CurrentFolder, m_dir / "work/demo/");
}

TEST_F(NativeImporterTest, AFolderOutsideAProjectAddsItsOwnImageFolders) {
    // Both values must survive the load, since no folder in plain/a.qors marks a project.
    ImageIO::SetBasePath("kept/");
    SceneIO::CurrentFolder = "kept/";
    ASSERT_NE(LoadFile("plain/a.qors").Get(), nullptr);
    for (const char* folder : {"plain/", "plain/images/", "plain/qori/"})
        EXPECT_TRUE(HasDirectory(m_dir / folder)) << folder;
    // The project case gets a qoro folder and this one does not, so the two lists of added folders
    // must stay different.
    EXPECT_FALSE(HasDirectory(m_dir / "plain/qoro/"));
    EXPECT_EQ(ImageIO::GetBasePath(), "kept/");
    EXPECT_EQ(SceneIO::CurrentFolder, "kept/");
}

TEST_F(NativeImporterTest, FailuresAreReportedOnceWithTheirBlockOrPath) {
    const std::string current = SceneBytes();
    // The label text has 20 characters and its closing zero makes 21, so substr(21) joins the
    // untouched records to a label of equal length. Only the version differs from a good file.
    const std::string otherMajor =
        "QOR Object File 5.31" + std::string(1, '\0') + current.substr(21);
    // Keeps the valid 21-byte label, so the version check passes and the failure comes from the
    // records behind it.
    const std::string broken = current.substr(0, 21) + "\x01" + "garbage";
    struct Case {
        const char* name;
        std::string bytes;
        const char* format;
    };
    const std::vector<Case> cases = {
        {"another major version", otherMajor,
         "Native importer finds invalid version in stream @ %p size %d\n"},
        {"shorter than a label", current.substr(0, 10),
         "Native importer finds invalid version in stream @ %p size %d\n"},
        {"records that do not load", broken, "Native importer cannot load stream @ %p size %d\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The report holds the block's address, so the text must be built from the same c.bytes
        // buffer that the importers get. A copy of the string would have another address and never
        // match.
        const std::string expected =
            FormatText(c.format, static_cast<const void*>(c.bytes.data()), int(c.bytes.size()));
        // Starts out set, so that a null camera afterwards proves a failed load clears it.
        ObjectPointer<Spatial> camera = new Node;
        {
            QOR::Test::LogCapture log;
            NativeImporter importer("block.qors", c.bytes.data(), int32_t(c.bytes.size()), false);
            EXPECT_EQ(importer.Load(camera, nullptr).Get(), nullptr);
            EXPECT_EQ(log.Count(expected), 1);
            EXPECT_EQ(camera.Get(), nullptr);
        }
        // The interactive importer gets the same block and must show the very text that the silent
        // one logged.
        NativeImporter shown("block.qors", c.bytes.data(), int32_t(c.bytes.size()), true);
        EXPECT_EQ(shown.Load(camera, nullptr).Get(), nullptr);
        EXPECT_EQ(Platform::GetLastDialog().text, expected);
    }
    QOR::Test::LogCapture log;
    ObjectPointer<Spatial> camera;
    // An importer made from a path names that path in its report, where one made from a block
    // gives address and size.
    const std::string missing = m_dir / "missing.qors";
    EXPECT_EQ(NativeImporter(missing, false).Load(camera, nullptr).Get(), nullptr);
    EXPECT_EQ(log.Count("Native importer cannot load stream '" + missing + "'!\n"), 1);
}

// ---- Repairs -------------------------------------------------------------------------------

ObjectPointer<AlphaState> Blend(int32_t source, int32_t destination) {
    ObjectPointer<AlphaState> state = new AlphaState;
    state->BlendEnabled = true;
    state->SrcBlend = source;
    state->DstBlend = destination;
    return state;
}

// A 2 x 2 catalog image (its buffer large enough for any 8-bit format).
Image* CatalogImage(const std::string& name, int32_t format) {
    // Four pixels of up to 4 bytes take the 16 bytes. The array is handed to the image and not
    // freed here, and the caller takes the image into an ObjectPointer.
    return new Image(format, 2, 2, new unsigned char[16](), name, true);
}

// The first row meets every condition of the repair. Each later row changes one input of it, so a
// failing row names the condition that broke. A new condition needs a row of its own.
TEST_F(NativeImporterTest, OneChannelImagesUnderAlphaOnlyBlendBecomeAlphaImages) {
    struct Case {
        const char* name;
        bool triangles;
        int32_t source, destination;
        bool plainTextureAtom;
        int32_t format;
        int32_t repaired;
    };
    const int32_t ZERO = AlphaState::SBF_ZERO, SRC_ALPHA = AlphaState::SBF_SRC_ALPHA;
    const int32_t INV = AlphaState::DBF_ONE_MINUS_SRC_ALPHA, DST_ONE = AlphaState::DBF_ONE;
    const std::vector<Case> cases = {
        {"luminance under (zero, 1 - src alpha)", true, ZERO, INV, true, Image::IT_LUMINANCE8,
         Image::IT_ALPHA8},
        {"alpha stays alpha", true, ZERO, INV, true, Image::IT_ALPHA8, Image::IT_ALPHA8},
        {"another source blend", true, SRC_ALPHA, INV, true, Image::IT_LUMINANCE8,
         Image::IT_LUMINANCE8},
        {"another destination blend", true, ZERO, DST_ONE, true, Image::IT_LUMINANCE8,
         Image::IT_LUMINANCE8},
        {"a colour image", true, ZERO, INV, true, Image::IT_RGB888, Image::IT_RGB888},
        {"a reflection atom", true, ZERO, INV, false, Image::IT_LUMINANCE8, Image::IT_LUMINANCE8},
        {"a plain node", false, ZERO, INV, true, Image::IT_LUMINANCE8, Image::IT_LUMINANCE8},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The atom is given only a name and finds its image through the catalog. A new name per
        // row keeps it from meeting the image of an earlier row.
        const std::string imageName = FormatText("repair_case_%d", serial++);
        ObjectPointer<Image> image = CatalogImage(imageName, c.format);
        ObjectPointer<Spatial> carrier;
        if (c.triangles)
            carrier = QOR::Test::MakeOneTriangleMesh();
        else
            carrier = new Node;
        carrier->AttachGlobalState(Blend(c.source, c.destination));
        if (c.plainTextureAtom)
            carrier->AttachShadingAtom(new TextureAtom("t", imageName, -1));
        else
            carrier->AttachShadingAtom(new ReflectionAtom("r", imageName));
        ObjectPointer<Node> scene = new Node;
        ObjectPointer<Node> group = new Node;
        // The carrier sits two levels below the scene, so the repair has to descend and not just
        // look at the root's children.
        scene->AttachChild(group);
        group->AttachChild(carrier);
        NativeImporter::RepairScene(scene);
        EXPECT_EQ(image->GetFormat(), c.repaired);
    }
}

TEST_F(NativeImporterTest, DynamicCubeMapsAndShadowMapsAreDrawnAgain) {
    ObjectPointer<Node> scene = new Node;
    // The atoms built with a number are the dynamic ones, and the one built with an image name is
    // fixed.
    ObjectPointer<CubicReflectionAtom> dynamicReflection = new CubicReflectionAtom("d", 8);
    ObjectPointer<CubicReflectionAtom> fixedReflection = new CubicReflectionAtom("f", "cube");
    ObjectPointer<CubicRefractionAtom> dynamicRefraction = new CubicRefractionAtom("r", 8);
    ObjectPointer<ShadowLightingAtom> shadow = new ShadowLightingAtom("s", new Light);
    // One atom hangs on the root and the others on its child, so the repair must treat the node it
    // is given as well as those below.
    scene->AttachShadingAtom(dynamicReflection);
    ObjectPointer<Node> child = new Node;
    scene->AttachChild(child);
    child->AttachShadingAtom(fixedReflection);
    child->AttachShadingAtom(dynamicRefraction);
    child->AttachShadingAtom(shadow);

    NativeImporter::RepairScene(scene);
    EXPECT_FALSE(dynamicReflection->UpToDate);
    // The fixed map has to stay up to date, which a repair that reset every cubic atom would fail.
    EXPECT_TRUE(fixedReflection->UpToDate);
    EXPECT_FALSE(dynamicRefraction->UpToDate);
    EXPECT_FALSE(shadow->UpToDate);
}

}  // namespace
}  // namespace QOR
