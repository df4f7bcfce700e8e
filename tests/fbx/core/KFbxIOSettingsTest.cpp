// Import and export settings: the default option trees, options by path with their typed
// getters and setters, and the XML option file: what it holds, reading it back unchanged,
// applying changes, and malformed or truncated files that change nothing.
#include "fbx/core/KFbxIOSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxTest;

// Gives each test its own settings object and temporary folder. The manager and the captured log
// lines come from the base fixture.
class KFbxIOSettingsTest : public FbxTest {
protected:
    void SetUp() override {
        // The base set-up runs first because Create below needs the manager.
        FbxTest::SetUp();
        settings = KFbxIOSettings::Create(manager, "IOSRoot");
        ASSERT_NE(settings, nullptr);
    }
    // Every option with its value as a line of text, depth first.
    static std::string Dump(const KFbxIOSettings& settings) {
        // The result serves as a snapshot: two settings objects are compared by comparing their
        // dumps. It covers path, value, flags and item count, but neither labels nor limits, so a
        // change in those goes unnoticed here.
        std::string dump;
        for (KFbxProperty p = settings.GetFirstProperty(); p.IsValid();
             p = settings.GetNextProperty(p)) {
            KString value;
            // Every value is asked for as text, whatever the type of the option, so one loop
            // serves them all.
            p.Get(&value, eFbxKString);
            dump += std::string(p.GetHierarchicalName().GetBuffer()) + "=" + value.GetBuffer() +
                    " flags " + std::to_string(p.GetFlags()) + " items " +
                    std::to_string(p.GetEnumCount()) + "\n";
        }
        return dump;
    }
    static std::string Slurp(const std::string& path) { return TempDir::Read(path); }

    KFbxIOSettings* settings = nullptr;
    TempDir folder;
};

TEST_F(KFbxIOSettingsTest, DefaultTrees) {
    // The second argument is what a missing option would return. It differs from the expected
    // value in each of these checks, so an option that is absent from the tree fails the test
    // instead of passing by accident.
    EXPECT_TRUE(settings->GetBoolProp("Import|IncludeGrp|Animation", false));
    EXPECT_EQ(
        settings->GetIntProp("Export|IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd", 0),
        200);
    // An index of -1 means that nothing is selected. The option file shows the same state as an
    // element without selection and items.
    EXPECT_EQ(settings->GetEnumProp("Import|IncludeGrp|Animation|ExtraGrp|Take", 5), -1);
    EXPECT_EQ(
        settings->GetDoubleProp("Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|"
                                "CurveFilterCstKeyRedSPrec",
                                0.0),
        0.004);
    const KFbxProperty precision = settings->GetProperty(
        "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|"
        "CurveFilterCstKeyRedTPrec");
    EXPECT_EQ(precision.GetMinLimit(), 0.0);
    EXPECT_EQ(precision.GetMaxLimit(), 1.0);

    // The import side has the hidden group EmbedTexture, the export side EmbedTextureGrp.
    const KFbxProperty embed = settings->GetProperty("Import|IncludeGrp|EmbedTexture");
    // NotSaved on the import side is what leaves a single EmbedTexture element in the option file,
    // which the file test below relies on.
    EXPECT_TRUE(embed.GetFlag(PropertyFlag::UIHidden) && embed.GetFlag(PropertyFlag::NotSaved));
    EXPECT_FALSE(settings->GetProperty("Import|IncludeGrp|EmbedTextureGrp").IsValid());
    EXPECT_TRUE(settings->GetProperty("Export|IncludeGrp|EmbedTextureGrp|EmbedTexture").IsValid());

    const KFbxProperty units = settings->GetProperty("Import|AdvOptGrp|UnitsGrp|UnitsSelector");
    ASSERT_EQ(units.GetEnumCount(), 9);
    EXPECT_STREQ(units.GetEnumValue(0), "Millimeters");
    EXPECT_STREQ(units.GetEnumValue(8), "Miles");
    EXPECT_TRUE(units.GetFlag(PropertyFlag::UIDisabled));
    // The import and export trees are not mirror images: the option at the same path has nine
    // items on one side and none on the other, and StatisticsGrp is hidden only on the export
    // side.
    EXPECT_EQ(settings->GetProperty("Export|AdvOptGrp|UnitsGrp|UnitsSelector").GetEnumCount(), 0);
    EXPECT_TRUE(settings->GetProperty("Export|StatisticsGrp").GetFlag(PropertyFlag::UIHidden));
    EXPECT_FALSE(settings->GetProperty("Import|StatisticsGrp").GetFlag(PropertyFlag::UIHidden));
    EXPECT_TRUE(settings->GetProperty("Import").GetFlag(KFbxIOSettings::OPTION_ROOT));
    const KFbxProperty language = settings->GetProperty("Import|PlugInGrp|UILIndex");
    EXPECT_STREQ(language.GetEnumValue(5), "CHS");
    // The labels of an option are kept in its description, apart from the property itself. Index 0
    // is the text that the option file carries as lbENU.
    KFbxIOOptionInfo* info = KFbxIOSettings::GetOptionInfo(language);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mLabels.GetStringAt(0), "UI language");
    EXPECT_EQ(info->mLabels.GetCount(), 6);
}

TEST_F(KFbxIOSettingsTest, OptionsByPath) {
    // The name of the root may stand alone or in front of a path, and it may also be left out.
    // With a separator after it and nothing behind, the path names no option.
    EXPECT_EQ(settings->GetProperty("IOSRoot"), settings->RootProperty);
    EXPECT_EQ(settings->GetProperty("IOSRoot|Import|IncludeGrp|Animation"),
              settings->GetProperty("Import|IncludeGrp|Animation"));
    EXPECT_FALSE(settings->GetProperty("IOSRoot|").IsValid());
    EXPECT_FALSE(settings->GetProperty("import|IncludeGrp").IsValid()) << "case-sensitive";
    EXPECT_FALSE(settings->GetProperty(nullptr).IsValid());

    // Missing options give the defaults, options of another type convert.
    EXPECT_EQ(settings->GetIntProp("Import|Missing", 42), 42);
    EXPECT_EQ(settings->GetStringProp("Import|Missing", "fallback"), "fallback");
    // The bool setter reports a missing option through its result. The int setter on the next line
    // is called on the same missing path only to show that this does no harm.
    EXPECT_FALSE(settings->SetBoolProp("Import|Missing", true));
    settings->SetIntProp("Import|Missing", 1);
    // The scale holds a floating-point number and is read here as an integer. The lines below read
    // an integer and an enumeration as text, so the getter converts from the stored type instead
    // of giving the default.
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|UnitsGrp|UnitsScale", 0), 1);
    EXPECT_EQ(settings->GetStringProp("Import|PlugInGrp|PlugInUIWidth", "x"), "500");
    EXPECT_EQ(settings->GetStringProp("Import|PresetsGrp|Presets", "x"), "0")
        << "an enumeration reads as its index";
    EXPECT_TRUE(settings->SetBoolProp("Import|IncludeGrp|Animation", false));
    EXPECT_FALSE(settings->GetBoolProp("Import|IncludeGrp|Animation", true));
    settings->SetStringProp("Import|PlugInGrp|PresetSelected", "Mine");
    EXPECT_EQ(settings->GetStringProp("Import|PlugInGrp|PresetSelected", ""), "Mine");
    // The item is spelled "Add to scene", so the comparison ignores case, unlike the lookup of
    // option paths.
    EXPECT_TRUE(KFbxIOSettings::HasEnumValue(settings->GetProperty("Import|IncludeGrp|MergeMode"),
                                             "add to SCENE"));
}

TEST_F(KFbxIOSettingsTest, TheOptionFile) {
    const std::string path = folder / "options.xml";
    ASSERT_TRUE(settings->WriteXmlFile(path.c_str()));
    const std::string xml = Slurp(path);
    EXPECT_NE(xml.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), std::string::npos);
    // Attributes are compared as literal text, so their order and spelling are part of the format
    // that this test pins down.
    EXPECT_NE(
        xml.find("<IOSRoot UIH=\"1\" UID=\"0\" UIG=\"1\" UIX=\"0\" UIP=\"0\" lbENU=\"IOSRoot\">"),
        std::string::npos)
        << xml.substr(0, 200);
    EXPECT_EQ(xml.find("FirstTimeRunNotice"), std::string::npos) << "not saved";
    // Equal first and last positions mean that the element does not occur twice. The blank after
    // the name keeps EmbedTextureGrp from matching.
    EXPECT_EQ(xml.find("<EmbedTexture "), xml.rfind("<EmbedTexture "))
        << "only the export side's option";
    EXPECT_NE(xml.find("<PlugInUIWidth UIH=\"1\" UID=\"0\" UIG=\"0\" lbENU=\"Plugin UI Width\" "
                       "dt=\"Integer\" v=\"500\"/>"),
              std::string::npos);
    // An enumeration is written both ways: v holds the index, enumSelected the text at that index.
    // The items follow in index order, each with its number in the attribute name.
    EXPECT_NE(
        xml.find("<MergeMode UIH=\"0\" UID=\"0\" UIG=\"0\" lbENU=\"File content\" dt=\"Enum\" "
                 "enumSelected=\"Add and Update scene elements\" v=\"0\" "
                 "enumItem_0=\"Add and Update scene elements\" "
                 "enumItem_1=\"Update scene elements\" enumItem_2=\"Add to scene\"/>"),
        std::string::npos);
    EXPECT_NE(xml.find("<Animation UIH=\"0\" UID=\"0\" UIG=\"0\" UIBG=\"1\" UIX=\"0\" "
                       "lbENU=\"Animation\" dt=\"Bool\" v=\"1\">"),
              std::string::npos);
    // The value 0.00009 is written in its short exponent form, and the limits follow the value.
    EXPECT_NE(xml.find("lbENU=\"Translation Precision\" dt=\"Number\" v=\"9e-05\" min=\"0\" "
                       "max=\"1\""),
              std::string::npos);
    EXPECT_NE(
        xml.find("<Take UIH=\"0\" UID=\"0\" UIG=\"0\" lbENU=\"Animation Take\" dt=\"Enum\"/>"),
        std::string::npos)
        << "no selection, no items";

    // Read back into changed settings: every value as written.
    const std::string defaults = Dump(*settings);
    // The second object is changed in an integer, a bool, a text and a number, on both the import
    // and the export side. Equal dumps then prove that reading replaced each kind of value, and
    // not merely that both objects started from the same defaults.
    KFbxIOSettings* other = KFbxIOSettings::Create(manager, "IOSRoot");
    other->SetIntProp("Import|PlugInGrp|PlugInUIWidth", 7);
    other->SetBoolProp("Export|IncludeGrp|Animation", false);
    other->SetStringProp("Import|PlugInGrp|PresetSelected", "changed");
    const double odd = 0.5;
    other
        ->GetProperty(
            "Export|IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|"
            "CurveFilterCstKeyRedRPrec")
        .Set(&odd, eFbxNumber);
    ASSERT_TRUE(other->ReadXmlFile(path.c_str()));
    EXPECT_EQ(Dump(*other), defaults);
    const std::string again = folder / "again.xml";
    ASSERT_TRUE(other->WriteXmlFile(again.c_str()));
    // Comparing the bytes of a second written file also covers what the dump leaves out, such as
    // labels and limits.
    EXPECT_EQ(Slurp(again), xml);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KFbxIOSettingsTest, ReadingAppliesWhatTheFileSays) {
    // The file names only a few options. It mixes in items that differ only in case, an enumItem_4
    // without an enumItem_3, which does not become an item, and an element Nowhere that matches no
    // option.
    const std::string path = folder.Write(
        "edit.xml",
        "<?xml version=\"1.0\"?>\n<IOSRoot lbENU=\"Root label\"><Import>"
        "<IncludeGrp><MergeMode dt=\"Enum\" v=\"2\" enumItem_0=\"Add and Update scene elements\" "
        "enumItem_1=\"update SCENE elements\" enumItem_4=\"skipped\" enumItem_2=\"Add to scene\"/>"
        "<Animation UIH=\"yes\" dt=\"Bool\" v=\"0\"><ExtraGrp><Take dt=\"Enum\" v=\"0\" "
        "enumItem_0=\"Take 001\" enumItem_1=\"Take 002\" enumSelected=\"Take 002\"/></ExtraGrp>"
        "</Animation><Nowhere dt=\"Integer\" v=\"9\"><Deep v=\"1\"/></Nowhere></IncludeGrp>"
        "<PlugInGrp UIH=\"0\"><PlugInUIWidth dt=\"Integer\" v=\"640\" min=\"2.7\"/>"
        "<PluginProductFamily v=\"Studio &amp; Co\"/></PlugInGrp>"
        "<AdvOptGrp><UnitsGrp><UnitsScale dt=\"Number\" v=\"2.5e1\"/></UnitsGrp></AdvOptGrp>"
        "</Import></IOSRoot>\n");
    // The flag is set beforehand so that the UIH attribute of the file has something to clear.
    settings->GetProperty("Import|IncludeGrp|Animation").ModifyFlag(PropertyFlag::UIHidden, true);
    ASSERT_TRUE(settings->ReadXmlFile(path.c_str()));
    const KFbxProperty merge = settings->GetProperty("Import|IncludeGrp|MergeMode");
    EXPECT_EQ(settings->GetEnumProp("Import|IncludeGrp|MergeMode", -1), 2);
    EXPECT_EQ(merge.GetEnumCount(), 3) << "items that differ only in case are not added";
    EXPECT_FALSE(settings->GetBoolProp("Import|IncludeGrp|Animation", true));
    EXPECT_FALSE(
        settings->GetProperty("Import|IncludeGrp|Animation").GetFlag(PropertyFlag::UIHidden))
        << "a flag value other than 1 clears";
    const KFbxProperty take = settings->GetProperty("Import|IncludeGrp|Animation|ExtraGrp|Take");
    EXPECT_EQ(take.GetEnumCount(), 2) << "new items are appended";
    // Here v is 0, which would be "Take 001", while enumSelected names "Take 002", index 1. The
    // option starts without items, so those in the file have to be added before the selected text
    // can be found among them.
    EXPECT_EQ(take.GetIntValue(), 1) << "the selected text wins over v";
    EXPECT_EQ(settings->GetIntProp("Import|PlugInGrp|PlugInUIWidth", 0), 640);
    // The file says 2.7, but the option is an integer, so the limit loses its fraction and becomes
    // 2.
    EXPECT_EQ(settings->GetProperty("Import|PlugInGrp|PlugInUIWidth").GetMinLimit(), 2.0);
    // The element has no dt attribute and its value is applied all the same. The XML entity
    // arrives as a plain ampersand.
    EXPECT_EQ(settings->GetStringProp("Import|PlugInGrp|PluginProductFamily", ""), "Studio & Co");
    EXPECT_EQ(settings->GetDoubleProp("Import|AdvOptGrp|UnitsGrp|UnitsScale", 0.0), 25.0);
    EXPECT_FALSE(settings->GetProperty("Import|IncludeGrp|Nowhere").IsValid())
        << "reading never creates options";

    // A file for the import tree alone; the label of its root goes to the option's
    // description, not to the option.
    const std::string import =
        folder.Write("import.xml",
                     "<Import lbENU=\"Importing\"><IncludeGrp><MergeMode dt=\"Enum\" "
                     "v=\"1\"/></IncludeGrp></Import>");
    // The root element of a file may be an option below the settings root. Its children are then
    // looked up from that option, so MergeMode is found under Import and goes from 2 to 1.
    ASSERT_TRUE(settings->ReadXmlFile(import.c_str()));
    EXPECT_EQ(settings->GetEnumProp("Import|IncludeGrp|MergeMode", -1), 1);
    const KFbxProperty importRoot = settings->GetProperty("Import");
    EXPECT_STREQ(KFbxIOSettings::GetOptionInfo(importRoot)->mLabels.GetStringAt(0), "Importing");
    EXPECT_EQ(importRoot.GetLabel(), "Import");
}

// A file that is not well-formed XML changes nothing and says so; a number that does not
// read leaves its option alone and says so.
TEST_F(KFbxIOSettingsTest, MalformedFilesChangeNothing) {
    // The file holds 900 where fresh settings hold 500. If a cut file were applied up to the point
    // of the error, the dump could show it.
    const std::string good = folder / "good.xml";
    settings->SetIntProp("Import|PlugInGrp|PlugInUIWidth", 900);
    ASSERT_TRUE(settings->WriteXmlFile(good.c_str()));
    const std::string whole = Slurp(good);
    KFbxIOSettings* fresh = KFbxIOSettings::Create(manager, "IOSRoot");
    const std::string before = Dump(*fresh);
    // The four inputs are a file cut in half, one that lacks only its last three characters, a
    // wrongly nested one and plain control bytes. The second matters most: the options stand
    // before the damage, so values must not be applied before the whole file has been parsed.
    for (const std::string& bytes :
         {whole.substr(0, whole.size() / 2), whole.substr(0, whole.size() - 3),
          std::string("<IOSRoot><Import></IOSRoot>"), std::string("\x01\x02\x03", 3)}) {
        log.lines.clear();
        const std::string path = folder.Write("bad.xml", bytes);
        EXPECT_FALSE(fresh->ReadXmlFile(path.c_str()));
        EXPECT_EQ(Dump(*fresh), before) << "the defaults stay";
        ASSERT_EQ(log.lines.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The line number and the reason after it are left open.
        EXPECT_EQ(
            log.lines[0].rfind("ERROR: Option file \"" + path + "\" cannot be read (line ", 0), 0u)
            << log.lines[0];
    }
    EXPECT_FALSE(fresh->ReadXmlFile((folder / "missing.xml").c_str()));

    log.lines.clear();
    const std::string numbers = folder.Write(
        "numbers.xml",
        "<IOSRoot><Import><PlugInGrp><PlugInUIWidth dt=\"Integer\" v=\"wide\" max=\"tall\"/>"
        "</PlugInGrp></Import></IOSRoot>");
    // The XML is well formed, so reading succeeds although neither number can be used. Each of
    // them, v and max, gives a warning of its own.
    EXPECT_TRUE(fresh->ReadXmlFile(numbers.c_str()));
    EXPECT_EQ(fresh->GetIntProp("Import|PlugInGrp|PlugInUIWidth", 0), 500);
    // The unreadable limit is dropped, not replaced by some default limit.
    EXPECT_FALSE(fresh->GetProperty("Import|PlugInGrp|PlugInUIWidth").HasMaxLimit());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "WARNING: Option file \"" + numbers +
                                "\": Import|PlugInGrp|PlugInUIWidth has v \"wide\", which is "
                                "not a number; it keeps its value.");

    // An enumeration takes a bounded number of items from a file.
    log.lines.clear();
    // The option starts with three items and the file offers 5000 more, m0 to m4999. The limit
    // applies to the total, which ends at exactly 4096.
    std::string many = "<IOSRoot><Import><IncludeGrp><MergeMode dt=\"Enum\" v=\"0\"";
    for (int i = 0; i < 5000; ++i)
        many += " enumItem_" + std::to_string(i) + "=\"m" + std::to_string(i) + "\"";
    // The loop ends at enumItem_4999, so this name would be next in line if its leading zero were
    // accepted.
    many += " enumItem_05000=\"not an index\"/></IncludeGrp></Import></IOSRoot>";
    EXPECT_TRUE(fresh->ReadXmlFile(folder.Write("many.xml", many).c_str()));
    EXPECT_EQ(fresh->GetProperty("Import|IncludeGrp|MergeMode").GetEnumCount(), 4096);
    // One line reports the whole surplus, not one line for each item left out.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("has too many items; the items beyond the first 4096 are left out"),
              std::string::npos);

    // Writing does not create the folders of the path; it fails and returns false.
    EXPECT_FALSE(settings->WriteXmlFile((folder / "no/such/folder/x.xml").c_str()));
}

TEST_F(KFbxIOSettingsTest, ClonesAndTheirDescriptions) {
    // The value differs from the default of 500, so finding 321 in a clone shows that it came from
    // this object.
    settings->SetIntProp("Import|PlugInGrp|PlugInUIWidth", 321);
    KFbxObject* container = KFbxObject::Create(manager, "container");
    auto* reference =
        static_cast<KFbxIOSettings*>(settings->Clone(container, KFbxObject::eReferenceClone));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetIntProp("Import|PlugInGrp|PlugInUIWidth", 0), 321);
    // A clone made with a container is connected to it as a source object. The deep clone below is
    // made without one.
    EXPECT_TRUE(container->RootProperty.IsConnectedSrcObject(reference));
    auto* deep = static_cast<KFbxIOSettings*>(settings->Clone(nullptr, KFbxObject::eDeepClone));
    ASSERT_NE(deep, nullptr);
    EXPECT_FALSE(deep->IsAReference());
    EXPECT_EQ(deep->GetIntProp("Import|PlugInGrp|PlugInUIWidth", 0), 321);
    // The number 3 is not a kind of clone that is supported, and the result is null, not a clone
    // of some default kind.
    EXPECT_EQ(settings->Clone(nullptr, 3), nullptr);

    // Destroying one settings object keeps the descriptions that the others share.
    settings->Destroy();
    // The descriptions are shared between settings objects, so destroying the original must not
    // take them away from its clones. The reference clone also still reads 321 after its source is
    // gone.
    ASSERT_NE(KFbxIOSettings::GetOptionInfo(deep->GetProperty("Import|PlugInGrp|UILIndex")),
              nullptr);
    EXPECT_EQ(reference->GetIntProp("Import|PlugInGrp|PlugInUIWidth", 0), 321);
    reference->Destroy();
    deep->Destroy();
}

}  // namespace
}  // namespace QOR::Fbx
