// Localisation tables read from XLIFF files: the languages found in a folder, the rules of the
// file, unit and source elements, and what a malformed or truncated file does (no table, the
// texts stay as they are, a log line).
#include "fbx/core/KFbxLocalization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/core/KFbxLocalizationTable.h"
#include "fbx/core/KFbxMessageEmitter.h"
#include "fbx/core/KFbxPath.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using Fbx::Test::LogListener;
using QOR::Test::TempDir;

// Wraps units in a complete XLIFF document. A null target leaves the target-language attribute
// out, which is not the same as naming another language. The texts go in as they are, so a caller
// must escape XML characters itself.
std::string Xliff(const std::string& units, const char* target = nullptr,
                  const char* source = "en") {
    std::string file = std::string("<file source-language=\"") + source + "\"";
    if (target) file += std::string(" target-language=\"") + target + "\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">" +
           file + " datatype=\"plaintext\"><body>" + units + "</body></file></xliff>\n";
}

// A null id leaves the attribute out, and the unit is then stored under its source text. Like
// above, nothing is escaped.
std::string Unit(const char* id, const char* source, const char* target) {
    std::string unit = "<trans-unit";
    if (id) unit += std::string(" id=\"") + id + "\"";
    unit +=
        "><source>" + std::string(source) + "</source><target>" + target + "</target></trans-unit>";
    return unit;
}

TEST(KFbxLocalizationTableTest, EntriesByIdOrSource) {
    KFbxLocalizationTable table("en");
    // A null translation is the failing case. Empty keys, on the next line, count as success
    // although nothing is stored, so the result does not tell whether an entry was added.
    EXPECT_FALSE(table.Add("id", "src", nullptr));
    EXPECT_TRUE(table.Add("", "", "lost")) << "no key: nothing stored, no failure";
    EXPECT_EQ(table.GetEntryCount(), 0);
    EXPECT_TRUE(table.Add("", "Cube", "Cubo"));
    EXPECT_TRUE(table.Add("k", "Sphere", "Sfera"));
    EXPECT_STREQ(table.Lookup("Cube"), "Cubo");
    EXPECT_STREQ(table.Lookup("k"), "Sfera");
    EXPECT_TRUE(table.Contains("k"));
    EXPECT_FALSE(table.Contains("Sphere")) << "an entry with an id is found by its id";
    const char* unknown = "Unknown";
    // On const char pointers EXPECT_EQ compares addresses, not texts. A miss returns the argument
    // itself, so the result lives no longer than the text passed in.
    EXPECT_EQ(table.Lookup(unknown), unknown) << "the very pointer given";
    EXPECT_STREQ(table.Lookup(unknown, "fallback"), "fallback");
    EXPECT_STREQ(table.Lookup("", "fallback"), "fallback");
}

TEST(KFbxLocalizationTableTest, XliffRules) {
    TempDir folder;
    // Six units come to three entries: "Source only" under its source text, "dup" once for two
    // units, and "de" under its id. The unit with a French target and the one without any key are
    // dropped.
    const std::string path = folder.Write(
        "t.xlf", Xliff(Unit(nullptr, "Source only", "Source translated") +
                           Unit("dup", "a", "first") + Unit("dup", "b", "second") +
                           "<trans-unit id=\"de\"><source xml:lang=\"de\">Quelle</source>"
                           "<target>kept by id</target></trans-unit>"
                           "<trans-unit id=\"fr\"><source>x</source><target xml:lang=\"fr\">"
                           "autre</target></trans-unit>"
                           "<trans-unit><source></source><target>no key</target></trans-unit>",
                       "it"));
    KString reason;
    KFbxLocalizationTable* table = KFbxLocalizationTable::Load(path.c_str(), "it", reason);
    ASSERT_NE(table, nullptr) << reason.GetBuffer();
    EXPECT_STREQ(table->Lookup("Source only"), "Source translated");
    EXPECT_STREQ(table->Lookup("dup"), "second") << "the later unit wins";
    // The source is marked as German while the table expects English, but the unit has an id, so
    // it does not need its source text as a key.
    EXPECT_STREQ(table->Lookup("de"), "kept by id");
    EXPECT_FALSE(table->Contains("fr")) << "a target in another language";
    EXPECT_EQ(table->GetEntryCount(), 3);
    // The table from Load belongs to the caller and is released through Destroy. This has to
    // happen before the pointer is used again in the loop below.
    KFbxLocalizationTable::Destroy(table);

    // A file element of another source language, or of another target, gives nothing.
    for (const auto& [source, target] : {std::pair<const char*, const char*>{"de", nullptr},
                                         std::pair<const char*, const char*>{"en", "fr"}}) {
        // Mind the order: the pair holds source before target, while Xliff takes the target first.
        // The file itself is well formed, so Load returns a table with no entries and not null.
        const std::string other = folder.Write("o.xlf", Xliff(Unit("a", "b", "c"), target, source));
        table = KFbxLocalizationTable::Load(other.c_str(), "it", reason);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetEntryCount(), 0) << source << " " << (target ? target : "");
        KFbxLocalizationTable::Destroy(table);
    }
}

TEST(KFbxLocalizationTableTest, MalformedFilesGiveNoTable) {
    TempDir folder;
    const std::string whole = Xliff(Unit("a", "b", "c"));
    // The inputs are a file cut in half, plain text, an empty file and wrongly nested tags. The
    // reason is a new string in each round, so a text in it must come from that very load.
    for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string("not xml"),
                                     std::string(""), std::string("<a><b></a>")}) {
        const std::string path = folder.Write("bad.xlf", bytes);
        KString reason;
        EXPECT_EQ(KFbxLocalizationTable::Load(path.c_str(), "en", reason), nullptr) << bytes;
        EXPECT_FALSE(reason.IsEmpty());
    }
    KString reason;
    EXPECT_EQ(KFbxLocalizationTable::Load((folder / "none.xlf").c_str(), "en", reason), nullptr);
    // A missing file has a reason of its own, which lets a caller tell it from a file that cannot
    // be parsed.
    EXPECT_EQ(reason, "the file does not exist");
}

TEST(KFbxLocalizationTest, LanguagesOfAFolder) {
    TempDir folder;
    folder.Write("app-en.xlf", Xliff(Unit("Hello", "Hello", "Hi there")));
    folder.Write("app-fr.xlf", Xliff(Unit("Hello", "Hello", "Salut"), "fr"));
    folder.Write("APP-de.xlf", "<broken");
    folder.Write("app-it.txt", "not a table");
    folder.Write("other-es.xlf", Xliff(Unit("Hello", "Hello", "Hola")));
    KFbxSdkManager* manager = KFbxSdkManager::Create();  // the log's channels
    KFbxMessageEmitter emitter;
    LogListener log;
    emitter.AddListener(&log);

    KFbxLocalization localization;
    localization.SetFolder(folder.Path().c_str());
    localization.SetPrefix("app");
    localization.SetPrefix("");  // an empty text changes nothing
    EXPECT_EQ(localization.GetPrefix(), "app");
    localization.SetMessageEmitter(&emitter);
    // The name is built as prefix, hyphen, locale and the xlf extension inside the folder, here
    // app-fr.xlf.
    EXPECT_EQ(localization.GetFileName("fr"),
              KFbxPath::BindAndClean(folder.Path().c_str(), "app-fr.xlf"));
    // Without a locale the English table is used, app-en.xlf. It translates "Hello" to "Hi there",
    // so a hit cannot be confused with the text coming back unchanged.
    const KFbxLocalizationTable* english = localization.GetTable();
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->Lookup("Hello"), "Hi there");
    // The count goes by file names: app-it.txt fails on its extension and other-es.xlf on its
    // prefix, while the broken German file counts.
    EXPECT_EQ(localization.GetLocaleCount(), 3) << "en, fr and de (prefix case ignored)";
    const KFbxLocalizationTable* french = localization.GetLocaleTable("FR");
    ASSERT_NE(french, nullptr) << "locales compare ignoring case";
    EXPECT_STREQ(french->Lookup("Hello"), "Salut");
    // A Spanish file exists, but only under another prefix, so the locale is unknown here and
    // nothing is logged.
    EXPECT_EQ(localization.GetLocaleTable("es"), nullptr);
    EXPECT_EQ(localization.GetLocaleTable(""), nullptr);
    EXPECT_TRUE(log.lines.empty()) << "a missing file is no error";

    // The broken file stays listed without a table, and is reported each time it is tried.
    EXPECT_EQ(localization.GetLocaleTable("de"), nullptr);
    EXPECT_EQ(localization.GetLocaleCount(), 3);
    // The log was still empty before German was asked for, so listing the folder does not parse
    // the files it finds.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("ERROR: Localisation table \""), std::string::npos);
    EXPECT_NE(log.lines[0].find("/APP-de.xlf\" cannot be read (line 1: "), std::string::npos)
        << log.lines[0];
    manager->Destroy();
}

TEST(KFbxLocalizationTest, WithoutPrefixOnlyEnglishIsTried) {
    TempDir folder;
    // With an empty prefix the name for English is just "-en.xlf". The French file would need a
    // prefix to be found and must not be counted.
    folder.Write("-en.xlf", Xliff(Unit("Yes", "Yes", "Yep")));
    folder.Write("x-fr.xlf", Xliff(Unit("Yes", "Yes", "Oui"), "fr"));
    KFbxLocalization localization;
    localization.SetFolder(folder.Path().c_str());
    const KFbxLocalizationTable* english = localization.GetTable();
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->Lookup("Yes"), "Yep");
    EXPECT_EQ(localization.GetLocaleCount(), 1) << "the folder was not listed";
}

// The manager translates through the first registered localisation that has the text.
TEST(KFbxLocalizationTest, ManagerTranslates) {
    TempDir folder;
    folder.Write("lib-en.xlf", Xliff(Unit("Cube", "Cube", "Box")));
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    // With no localisation registered, the manager returns the text itself, or the default if one
    // is given.
    EXPECT_STREQ(manager->Localize("Cube"), "Cube");
    EXPECT_STREQ(manager->Localize("Cube", "default"), "default");
    KFbxLocalization localization;
    localization.SetFolder(folder.Path().c_str());
    localization.SetPrefix("lib");
    // The manager is given the address of a local object, so that object must outlive its use.
    // Destroying the manager at the end of the test comes before the localisation leaves scope.
    manager->AddLocalization(&localization);
    EXPECT_STREQ(manager->Localize("Cube"), "Box");
    EXPECT_STREQ(manager->Localize("Sphere"), "Sphere");
    KFbxObject* object = KFbxObject::Create(manager, "o");
    // An object has no tables of its own here; its translation comes from the localisation
    // registered with its manager.
    EXPECT_STREQ(object->Localize("Cube"), "Box");
    manager->Destroy();
}

}  // namespace
}  // namespace QOR::Fbx
