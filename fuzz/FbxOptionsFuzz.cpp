// Feeds arbitrary bytes to the toolkit's XML readers: as an option file applied to fresh
// import and export settings (which must then write a file that reads again), and as the
// English XLIFF table of a localisation. The files live in the working folder of the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzFiles.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxLocalization.h"
#include "fbx/core/KFbxLocalizationTable.h"
#include "fbx/core/KFbxMessageEmitter.h"
#include "fbx/core/KFbxSdkManager.h"

using namespace QOR::Fbx;
using QOR::Fuzz::WriteFile;

namespace {

// One manager for the run, and a settings object that keeps the class defaults alive.
struct Toolkit {
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    KFbxIOSettings* anchor = KFbxIOSettings::Create(manager, "IOSRoot");
};

void ReadOptions(Toolkit& toolkit) {
    KFbxIOSettings* settings = KFbxIOSettings::Create(toolkit.manager, "IOSRoot");
    if (!settings) std::abort();
    if (settings->ReadXmlFile("fuzz_options.xml")) {
        // Whatever was read writes out as a file that reads back.
        if (!settings->WriteXmlFile("fuzz_options_out.xml")) std::abort();
        KFbxIOSettings* again = KFbxIOSettings::Create(toolkit.manager, "IOSRoot");
        if (!again->ReadXmlFile("fuzz_options_out.xml")) std::abort();
        (void)again->GetIntProp("Import|PlugInGrp|PlugInUIWidth", 0);
        again->Destroy();
    }
    (void)settings->GetEnumProp("Import|IncludeGrp|MergeMode", 0);
    (void)settings->GetStringProp("Import|PlugInGrp|PresetSelected", "");
    settings->Destroy();
}

void ReadTable(Toolkit& toolkit) {
    KFbxLocalization localization;
    localization.SetPrefix("fuzz");
    localization.SetMessageEmitter(toolkit.manager->GetMessageEmitter());
    if (const KFbxLocalizationTable* table = localization.GetTable()) {
        for (const char* text : {"Cube", "Sphere", "x", ""}) (void)table->Lookup(text, nullptr);
        if (table->GetEntryCount() < 0) std::abort();
    }
    (void)localization.GetLocaleTable("fr");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static Toolkit toolkit;
    if (!toolkit.manager || !toolkit.anchor) std::abort();
    if (WriteFile("fuzz_options.xml", data, size)) ReadOptions(toolkit);
    if (WriteFile("fuzz-en.xlf", data, size)) ReadTable(toolkit);
    return 0;
}
