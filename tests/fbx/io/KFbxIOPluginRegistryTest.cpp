// The plug-in registry: the built-in formats as the format table lists them, detection by
// extension, creation, formats registered from outside, the "FlagIOPlugin" header flag and
// the options every format adds to the IO settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "support/FbxIODoubles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxIOTest;
using Test::Log;
using Test::StubWriter;

// Runs the plug-in registry of a test manager against stub readers and writers. The fixtures
// differ in the KFbxBuiltInFormats they hand to FbxIOTest: the default set, a partial one and an
// empty one, and the registry numbers the formats it finds from 0. The tests look formats up by id
// or extension, create writers from ids, and register an outside plug-in through callbacks, of
// which NewPluginWriter and PluginOptions leave what they saw in two globals. Settings objects
// made from the manager get the options of the listed formats, which the last test checks.
class KFbxIOPluginRegistryTest : public FbxIOTest {
protected:
    KFbxIOPluginRegistry& Registry() { return *manager->GetIOPluginRegistry(); }
};

TEST_F(KFbxIOPluginRegistryTest, BuiltInReadersAndWriters) {
    struct Row {
        const char* extension;
        const char* description;
        bool fbx;
    };
    const Row readers[] = {{"fbx", "FBX (*.fbx)", true},
                           {"dxf", "DodiZAV DXF (*.dxf)", false},
                           {"obj", "OBJ (*.obj)", false},
                           {"3ds", "3D Studio 3DS (*.3ds)", false},
                           {"dae", "Collada DAE (*.dae)", false}};
    KFbxIOPluginRegistry& registry = Registry();
    ASSERT_EQ(registry.GetReaderFormatCount(), 5);
    for (int id = 0; id < 5; ++id) {
        EXPECT_STREQ(registry.GetReaderFormatExtension(id), readers[id].extension);
        EXPECT_STREQ(registry.GetReaderFormatDescription(id), readers[id].description);
        EXPECT_EQ(registry.ReaderIsFBX(id), readers[id].fbx) << id;
    }
    // The index is the writer id, and the order differs from the readers: obj is reader 2 but
    // writer 8.
    const Row writers[] = {
        {"fbx", "FBX binary (*.fbx)", true},    {"fbx", "FBX ascii (*.fbx)", true},
        {"fbx", "FBX encrypted (*.fbx)", true}, {"fbx", "FBX 6.0 binary (*.fbx)", true},
        {"fbx", "FBX 6.0 ascii (*.fbx)", true}, {"fbx", "FBX 6.0 encrypted (*.fbx)", true},
        {"dxf", "DodiZAV DXF (*.dxf)", false},  {"3ds", "3D Studio 3DS (*.3ds)", false},
        {"obj", "OBJ (*.obj)", false},          {"dae", "Collada DAE (*.dae)", false}};
    ASSERT_EQ(registry.GetWriterFormatCount(), 10);
    for (int id = 0; id < 10; ++id) {
        EXPECT_STREQ(registry.GetWriterFormatExtension(id), writers[id].extension);
        EXPECT_STREQ(registry.GetWriterFormatDescription(id), writers[id].description);
        EXPECT_TRUE(registry.WriterIsBuiltIn(id)) << id;
    }
    // Tag lists end with a null pointer: writer 2, the encrypted form of the current version, has
    // one tag and then the end. Writer 6, DXF, has no list at all.
    const char* const* current = registry.GetWriterVersionTags(2);
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current[0], "FBX201100");
    EXPECT_EQ(current[1], nullptr);
    const char* const* fbx6 = registry.GetWriterVersionTags(4);
    ASSERT_NE(fbx6, nullptr);
    EXPECT_STREQ(fbx6[2], "FBX200611");
    EXPECT_EQ(registry.GetWriterVersionTags(6), nullptr);
    EXPECT_EQ(registry.GetNativeReaderFormat(), 0);
    EXPECT_EQ(registry.GetNativeWriterFormat(), 0);

    // Outside the tables.
    for (int id : {-1, 10}) {
        // -1 and 10 lie just outside the valid writer ids 0 to 9; lookups then give false or null
        // instead of reading the table.
        EXPECT_FALSE(registry.WriterIsBuiltIn(id));
        EXPECT_EQ(registry.GetWriterFormatExtension(id), nullptr);
        EXPECT_EQ(registry.CreateWriter(manager, nullptr, id), nullptr);
    }
    for (int id : {-1, 5}) {
        EXPECT_FALSE(registry.ReaderIsFBX(id));
        EXPECT_EQ(registry.CreateReader(manager, nullptr, id), nullptr);
    }
}

TEST_F(KFbxIOPluginRegistryTest, DetectsFormatsByExtension) {
    KFbxIOPluginRegistry& registry = Registry();
    struct Row {
        const char* name;
        bool writer;
        bool found;
        int id;
    };
    // Case is ignored and the text after the last dot counts, so a.b.obj gives reader 2. Six
    // writers share fbx, and the first, 0, is the answer. With a dot but no known extension the id
    // becomes -1, even when the dot belongs to a folder, as in /tmp/x.y/archive.
    const Row rows[] = {{"scene.FBX", true, true, 0},    {"scene.Dae", true, true, 9},
                        {"a.b.obj", false, true, 2},     {"dir.3ds/model.DXF", false, true, 1},
                        {"scene.xyz", false, false, -1}, {"scene.", true, false, -1},
                        {"archive", false, false, 77},   {"/tmp/x.y/archive", true, false, -1}};
    for (const Row& row : rows) {
        // 77 is no format id, so a value left alone can be told from -1.
        int id = 77;
        const bool found = row.writer ? registry.DetectWriterFileFormat(row.name, id)
                                      : registry.DetectReaderFileFormat(row.name, id);
        // A name without "." leaves the id alone.
        EXPECT_EQ(found, row.found) << row.name;
        EXPECT_EQ(id, row.id) << row.name;
    }
    int untouched = 5;
    EXPECT_FALSE(registry.DetectReaderFileFormat(nullptr, untouched));
    EXPECT_EQ(untouched, 5);
    EXPECT_EQ(registry.FindWriterByExtension("OBJ"), 8);
    EXPECT_EQ(registry.FindReaderByExtension("tga"), -1);
}

TEST_F(KFbxIOPluginRegistryTest, WritersGetTheirFileModesAndTheExportersSettings) {
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize("out.fbx"));
    // Ids 0 to 2 and 3 to 5 are the binary, ASCII and encrypted forms.
    const int modes[] = {1, 0, 2, 1, 0, 2, 0, 0, 0, 0};
    for (int id = 0; id < 10; ++id) {
        KFbxWriter* writer = Registry().CreateWriter(manager, exporter, id);
        ASSERT_NE(writer, nullptr) << id;
        // The cast holds because the fixture's formats create StubWriter objects; fileMode is 1
        // for binary, 0 for ASCII and 2 for encrypted, and 0 for the formats that are not FBX.
        EXPECT_EQ(static_cast<StubWriter*>(writer)->fileMode, modes[id]) << id;
        EXPECT_EQ(writer->GetFormatId(), id);
        EXPECT_EQ(writer->GetIOSettings(), exporter->GetIOSettings());
        EXPECT_TRUE(writer->IsBuiltIn());
        KFbxDelete(writer);
    }
    exporter->Destroy();
}

// A manager made while only some formats exist lists only those.
class KFbxIOPluginRegistryPartialTest : public FbxIOTest {
protected:
    KFbxIOPluginRegistryPartialTest() : FbxIOTest(Partial()) {}
    // Static, because its result is an argument to the base class constructor, which runs before
    // this object exists.
    static KFbxBuiltInFormats Partial() {
        KFbxBuiltInFormats formats;
        formats.mFbx6Reader = &::QOR::Fbx::Test::NewStubReader<6>;
        formats.mObjWriter = &::QOR::Fbx::Test::NewStubWriter;
        return formats;
    }
};

TEST_F(KFbxIOPluginRegistryPartialTest, ListsOnlyTheFormatsThatExist) {
    KFbxIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
    ASSERT_EQ(registry.GetReaderFormatCount(), 1);
    EXPECT_STREQ(registry.GetReaderFormatExtension(0), "fbx");
    ASSERT_EQ(registry.GetWriterFormatCount(), 1);
    EXPECT_STREQ(registry.GetWriterFormatExtension(0), "obj");
    EXPECT_EQ(registry.GetNativeReaderFormat(), 0);
    // The one writer, OBJ, has id 0 but is not an FBX writer, so it does not count as the native
    // format.
    EXPECT_EQ(registry.GetNativeWriterFormat(), -1);
    // No FBX writer: no FBX export options.
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    EXPECT_FALSE(settings->GetProperty("Export|AdvOptGrp|Fbx").IsValid());
    EXPECT_TRUE(settings->GetProperty("Import|AdvOptGrp|FileFormat|Fbx").IsValid());
    EXPECT_TRUE(settings->GetProperty("Export|AdvOptGrp|FileFormat|Obj|Triangulate").IsValid());
}

class KFbxIOPluginRegistryEmptyTest : public FbxIOTest {
protected:
    KFbxIOPluginRegistryEmptyTest() : FbxIOTest(KFbxBuiltInFormats()) {}
};

TEST_F(KFbxIOPluginRegistryEmptyTest, WithoutFormatsNothingIsListed) {
    KFbxIOPluginRegistry& registry = *manager->GetIOPluginRegistry();
    EXPECT_EQ(registry.GetReaderFormatCount(), 0);
    EXPECT_EQ(registry.GetWriterFormatCount(), 0);
    EXPECT_EQ(registry.GetNativeReaderFormat(), -1);
    int id = 3;
    EXPECT_FALSE(registry.DetectReaderFileFormat("scene.fbx", id));
    // The name has an extension, so the id is set to -1; it would stay 3 for a name without a dot.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(registry.CreateReader(manager, nullptr, 0), nullptr);
}

// A plug-in of two writer formats registered from outside.
const char* const PLUGIN_EXTENSIONS[] = {"abc", "ABD", nullptr};
// Runs parallel to PLUGIN_EXTENSIONS: entry n describes extension n, and both end with a null
// pointer, which marks the number of formats.
const char* const PLUGIN_DESCRIPTIONS[] = {"Abc (*.abc)", "Abd (*.abd)", nullptr};
const char* const PLUGIN_TAGS[] = {"ABC1", nullptr};
const bool PLUGIN_FBX = false;

// The type behind the returned pointer depends on kind: a null-terminated list of strings for
// extensions, descriptions and tags, or a bool for the FBX flag. What is returned has static
// storage, so the pointer stays valid after the call. The index matters only for tags, where
// format 1 has a list and format 0 has none.
const void* PluginInfo(int kind, int index) {
    switch (kind) {
        case KFbxIOPluginRegistry::eInfoExtensions:
            return PLUGIN_EXTENSIONS;
        case KFbxIOPluginRegistry::eInfoDescriptions:
            return PLUGIN_DESCRIPTIONS;
        case KFbxIOPluginRegistry::eInfoVersionTags:
            return index == 1 ? PLUGIN_TAGS : nullptr;
        case KFbxIOPluginRegistry::eInfoFbxFlag:
            return &PLUGIN_FBX;
        default:
            return nullptr;
    }
}

int gLastSubIndex = -1;

// Serves both formats of the plug-in: subIndex is the position within it, formatId the id in the
// whole registry. Id 11 is sub-index 11 - 10 = 1.
KFbxWriter* NewPluginWriter(KFbxSdkManager* manager, KFbxExporter*, int subIndex, int formatId) {
    gLastSubIndex = subIndex;
    return KFbxNew<StubWriter>(manager, formatId, 0);
}

// Keeps its value from one test to the next in the same process, so a test that counts calls must
// reset it first.
int gOptionCalls = 0;

bool PluginOptions(KFbxIOSettings&) {
    ++gOptionCalls;
    return true;
}

TEST_F(KFbxIOPluginRegistryTest, OutsidePluginsAppendFormatsThatAreNotBuiltIn) {
    KFbxIOPluginRegistry& registry = Registry();
    int first = 0, count = 0;
    // first and count are filled by the call: the ten built-in writers hold ids 0 to 9, so the
    // plug-in gets 10 and 11.
    registry.RegisterWriter(&NewPluginWriter, &PluginInfo, first, count, &PluginOptions);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(registry.FindWriterByExtension("abd"), 11);
    EXPECT_FALSE(registry.WriterIsBuiltIn(10));
    EXPECT_STREQ(registry.GetWriterVersionTags(11)[0], "ABC1");
    KFbxWriter* writer = registry.CreateWriter(manager, nullptr, 11);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(gLastSubIndex, 1);
    EXPECT_FALSE(writer->IsBuiltIn());

    // Only the plug-in's writer marks its files: not a built-in one, nor one the registry
    // does not list, nor one without a manager.
    TempDir dir;
    KFbxWriter* builtIn = registry.CreateWriter(manager, nullptr, 0);
    StubWriter unlisted(manager, 99, 0);
    // Has the id of a listed plug-in format, so the null manager is what decides here.
    StubWriter unmanaged(nullptr, 11, 0);
    EXPECT_TRUE(writer->IsFromPlugin());
    int made = 0;
    // The maker passed to ProjectCreate decides the flag written into the header; reading the
    // header back must give mIOPlugin true for the plug-in writer alone.
    for (KFbxWriter* maker : {writer, builtIn, static_cast<KFbxWriter*>(&unlisted),
                              static_cast<KFbxWriter*>(&unmanaged)}) {
        const std::string path = dir / ("made" + std::to_string(++made) + ".fbx");
        KFbx fbx;
        fbx.SetFbx7Mode(true);
        ASSERT_TRUE(fbx.ProjectCreate(path.c_str(), maker, 7100, false, false));
        ASSERT_TRUE(fbx.WriteHeaderExtensionBlock(nullptr));
        ASSERT_TRUE(fbx.ProjectClose());
        KFbxFileHeaderInfo header;
        KFbx reader;
        reader.SetFbx7Mode(true);
        ASSERT_TRUE(reader.ProjectOpen(path.c_str(), nullptr, false, true, &header));
        EXPECT_EQ(header.mIOPlugin, maker == writer) << path;
    }
    // The two writers from CreateWriter are deleted by hand; unlisted and unmanaged live on the
    // stack and must not be.
    KFbxDelete(writer);
    KFbxDelete(builtIn);

    gOptionCalls = 0;
    // Create runs first, as the argument, and calls PluginOptions for both plug-in formats;
    // FillWriterOptions then does the same, which makes 2 + 2 = 4. The result 12 is the ten
    // built-in formats plus two.
    EXPECT_EQ(manager->FillWriterOptions(KFbxIOSettings::Create(manager, "IOSRoot")), 12);
    EXPECT_EQ(gOptionCalls, 4) << "once per format when the settings were made, and again here";
}

// The options of the formats, with their defaults and presentation flags.
TEST_F(KFbxIOPluginRegistryTest, FormatsAddTheirOptions) {
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    struct Row {
        const char* path;
        const char* value;  // as text ("" for groups)
        bool hidden;
    };
    const Row rows[] = {
        {"Import|AdvOptGrp|FileFormat|Fbx", "", false},
        {"Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "", true},
        {"Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", "0", true},
        {"Import|AdvOptGrp|FileFormat|Fbx|Media_Count", "0", true},
        {"Export|AdvOptGrp|Fbx", "", false},
        {"Export|AdvOptGrp|Fbx|AsciiFbx", "0", false},
        {"Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", "1", true},
        {"Export|AdvOptGrp|Fbx|Compress_Level", "1", true},
        {"Export|AdvOptGrp|Fbx|Compress_Minsize", "1024", true},
        {"Export|AdvOptGrp|Collada", "", true},
        {"Export|AdvOptGrp|Collada|FrameRate", "30", false},
        {"Import|AdvOptGrp|FileFormat|Max_3ds|AmbientLight", "1", false},
        {"Export|AdvOptGrp|FileFormat|Max_3ds|TexuvbyPoly", "1", false},
        {"Import|AdvOptGrp|FileFormat|Obj|ReferenceNode", "1", false},
        {"Export|AdvOptGrp|FileFormat|Obj|Deformation", "1", false},
        {"Import|AdvOptGrp|Dxf|ObjectDerivation", "0", false},
        {"Export|AdvOptGrp|Dxf|Deformation", "1", false},
    };
    for (const Row& row : rows) {
        const KFbxProperty option = settings->GetProperty(row.path);
        ASSERT_TRUE(option.IsValid()) << row.path;
        // std::stod throws on an empty text, so rows without a value check the option's existence
        // and flag only.
        if (*row.value) {
            // The default of -1.0 matches no expected value, so falling back to it would fail the
            // test.
            EXPECT_DOUBLE_EQ(settings->GetDoubleProp(row.path, -1.0), std::stod(row.value))
                << row.path;
        }
        EXPECT_EQ(option.GetFlag(PropertyFlag::UIHidden), row.hidden) << row.path;
    }
    EXPECT_STREQ(settings->GetProperty("Export|AdvOptGrp|Fbx|ExportFileVersion")
                     .GetPropertyDataType()
                     .GetName(),
                 "Alias");
    EXPECT_STREQ(settings->GetProperty("Import|AdvOptGrp|FileFormat|Max_3ds|AmbientLight")
                     .GetLabel()
                     .GetBuffer(),
                 "Ambien light");

    // Filling the same settings again adds no option and no enumeration item twice.
    manager->FillReaderOptions(settings);
    manager->FillWriterOptions(settings);
    const KFbxProperty versions = settings->GetProperty("Export|AdvOptGrp|Fbx|ExportFileVersion");
    ASSERT_EQ(versions.GetEnumCount(), 4);
    EXPECT_STREQ(versions.GetEnumValue(0), "FBX201100");
    // The single tag of the current writers comes first, and FBX200611, at index 2 of the FBX 6
    // list, moves to 1 + 2 = 3.
    EXPECT_STREQ(versions.GetEnumValue(3), "FBX200611");
    const KFbxProperty labels = settings->GetProperty("Export|AdvOptGrp|Fbx|VersionsUIAlias");
    ASSERT_EQ(labels.GetEnumCount(), 4);
    EXPECT_STREQ(labels.GetEnumValue(1), "FBX 2010");
    const KFbxProperty texts =
        settings->GetProperty("Export|AdvOptGrp|Fbx|VersionsCompDescriptions");
    ASSERT_EQ(texts.GetEnumCount(), 4);
    EXPECT_STREQ(texts.GetEnumValue(0),
                 "Compatible with Razuzoro 2011 applications and 2011 FBX plug-ins");
    EXPECT_EQ(settings->GetProperty("Export|AdvOptGrp|Fbx|AsciiFbx").GetEnumCount(), 2);
    EXPECT_EQ(settings->GetProperty("Import|AdvOptGrp|Dxf|ObjectDerivation").GetEnumCount(), 3);
    int fbxGroups = 0;
    const KFbxProperty advanced = settings->GetProperty("Export|AdvOptGrp");
    // GetProperty returns a single property even if there were two groups of that name, so the
    // children are walked and counted by name.
    for (KFbxProperty child = advanced.GetChild(); child.IsValid(); child = child.GetSibling())
        if (child.GetName() == "Fbx") ++fbxGroups;
    EXPECT_EQ(fbxGroups, 1);
}

}  // namespace
}  // namespace QOR::Fbx
