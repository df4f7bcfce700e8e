/*
 * Registers the built-in readers and writers with KFbxIOPluginRegistry and supplies the callbacks
 * that describe them, add their options and create them. The tables READERS and WRITERS hold one
 * row per plug-in and tie these callbacks to a function pointer, the hook, in the one shared
 * KFbxBuiltInFormats object. A plug-in is registered only if its hook is set, so the hooks have to
 * be in place before KFbxRegisterBuiltInFormats runs. The creation callbacks read the hook again
 * at each call and then pass the importer's or exporter's settings to the new object.
 */
#include "fbx/io/KFbxBuiltInFormats.h"

#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxOptionRows.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxIOPluginRegistry.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxReader.h"
#include "fbx/io/KFbxWriter.h"

namespace QOR::Fbx {

// The object is built at the first call, so code that runs during static initialization can use it
// whatever the order of the source files. Callers share it and can change it: a hook set here
// later takes effect at the next creation, but does not add a plug-in to a registry already
// filled.
KFbxBuiltInFormats& KFbxGetBuiltInFormats() {
    static KFbxBuiltInFormats formats;
    return formats;
}

namespace {

using namespace OptionRows;
using Registry = KFbxIOPluginRegistry;

// ----- What each plug-in tells while it registers -----

struct PluginInfo {
    // Lists end with a null pointer. This one must not be null itself, since Info counts the
    // plug-in's formats by it.
    const char* const* mExtensions;
    // Runs parallel to mExtensions, with one text per format.
    const char* const* mDescriptions;
    // Per format of the plug-in; NULL for readers.
    const char* const* const* mVersionTags;
    // This list and mVersionLabels run parallel to the version tags, so entry 1 of each belongs to
    // tag 1.
    const char* const* mCompatibilityTexts;
    const char* const* mVersionLabels;
    // A pointer rather than a value, because Info hands everything out as const void*. Null stands
    // for a format that is not FBX.
    const bool* mFbxFlag;
};

// PluginInfo needs an address to point to, which a literal true would not have.
constexpr bool FBX_FLAG = true;

// Taking the PluginInfo as a template argument gives each plug-in a plain function of its own, so
// the callback needs no further data to know whom it speaks for. What the result points to depends
// on kind: a list of texts or a bool.
template <const PluginInfo& P> const void* Info(int kind, int index) {
    int formats = 0;
    while (P.mExtensions[formats]) ++formats;
    // Only the three version kinds use this test. Extensions, descriptions and the FBX flag belong
    // to the whole plug-in and are returned whatever the index.
    const bool format = index >= 0 && index < formats;
    switch (kind) {
        case Registry::eInfoExtensions:
            return P.mExtensions;
        case Registry::eInfoDescriptions:
            return P.mDescriptions;
        case Registry::eInfoVersionTags:
            // The table is null for plug-ins without versions, so it is tested before it is
            // indexed.
            return format && P.mVersionTags ? P.mVersionTags[index] : nullptr;
        case Registry::eInfoCompatibilityTexts:
            return format ? P.mCompatibilityTexts : nullptr;
        case Registry::eInfoVersionLabels:
            return format ? P.mVersionLabels : nullptr;
        case Registry::eInfoFbxFlag:
            return P.mFbxFlag;
        // An unknown kind gives null, the same answer as for a plug-in that lacks the information.
        default:
            return nullptr;
    }
}

// Appends the null pointer that ends each list. Info and AddEnumValues walk the lists up to it and
// have no other length to go by.
#define QOR_TEXTS(name, ...) constexpr const char* name[] = {__VA_ARGS__, nullptr};
QOR_TEXTS(FBX_EXTENSION, "fbx")
QOR_TEXTS(DXF_EXTENSION, "dxf")
QOR_TEXTS(OBJ_EXTENSION, "obj")
QOR_TEXTS(MAX_EXTENSION, "3ds")
QOR_TEXTS(DAE_EXTENSION, "dae")
QOR_TEXTS(FBX_EXTENSIONS, "fbx", "fbx", "fbx")
QOR_TEXTS(FBX_READER, "FBX (*.fbx)")
QOR_TEXTS(DXF_FORMAT, "DodiZAV DXF (*.dxf)")
QOR_TEXTS(OBJ_FORMAT, "OBJ (*.obj)")
QOR_TEXTS(MAX_FORMAT, "3D Studio 3DS (*.3ds)")
QOR_TEXTS(DAE_FORMAT, "Collada DAE (*.dae)")
QOR_TEXTS(FBX7_FORMATS, "FBX binary (*.fbx)", "FBX ascii (*.fbx)", "FBX encrypted (*.fbx)")
QOR_TEXTS(FBX6_FORMATS, "FBX 6.0 binary (*.fbx)", "FBX 6.0 ascii (*.fbx)",
          "FBX 6.0 encrypted (*.fbx)")
QOR_TEXTS(FBX7_TAGS, "FBX201100")
QOR_TEXTS(FBX6_TAGS, "FBX201000", "FBX200900", "FBX200611")
QOR_TEXTS(FBX7_COMPATIBILITY, "Compatible with Razuzoro 2011 applications and 2011 FBX plug-ins")
QOR_TEXTS(FBX6_COMPATIBILITY,
          "Compatible with Razuzoro 2010 applications, 2010 FBX plug-ins and VadudiViredez 2009",
          "Compatible with Razuzoro 2009 applications and 2009 FBX plug-ins",
          "Compatible with Razuzoro 2006 FBX plug-ins and VadudiViredez 7.5, 7.0, 6.0")
QOR_TEXTS(FBX7_LABELS, "FBX 2011")
QOR_TEXTS(FBX6_LABELS, "FBX 2010", "FBX 2009", "FBX 2006")
#undef QOR_TEXTS

constexpr const char* const* FBX7_FORMAT_TAGS[] = {FBX7_TAGS, FBX7_TAGS, FBX7_TAGS};
// Unlike the text lists, neither this table nor FBX7_FORMAT_TAGS ends with null. Each needs one
// entry per extension of its plug-in, as Info checks the index against that count alone.
constexpr const char* const* FBX6_FORMAT_TAGS[] = {FBX6_TAGS, FBX6_TAGS, FBX6_TAGS};

// The reader is a single format for all FBX files, as CreateFbxReader picks the generation from
// the file itself.
constexpr PluginInfo FBX_READER_INFO = {FBX_EXTENSION, FBX_READER, nullptr,
                                        nullptr,       nullptr,    &FBX_FLAG};
// This entry and the next three serve both the reader and the writer of their format, so a changed
// text shows up on both sides.
constexpr PluginInfo DXF_INFO = {DXF_EXTENSION, DXF_FORMAT, nullptr, nullptr, nullptr, nullptr};
constexpr PluginInfo OBJ_INFO = {OBJ_EXTENSION, OBJ_FORMAT, nullptr, nullptr, nullptr, nullptr};
constexpr PluginInfo MAX_INFO = {MAX_EXTENSION, MAX_FORMAT, nullptr, nullptr, nullptr, nullptr};
constexpr PluginInfo DAE_INFO = {DAE_EXTENSION, DAE_FORMAT, nullptr, nullptr, nullptr, nullptr};
// Three extensions make three formats: binary, ASCII and encrypted. Their order has to agree with
// FBX7_FORMATS and with MODES in CreateFbxWriter, where the position becomes the sub-index.
constexpr PluginInfo FBX7_WRITER_INFO = {FBX_EXTENSIONS,     FBX7_FORMATS, FBX7_FORMAT_TAGS,
                                         FBX7_COMPATIBILITY, FBX7_LABELS,  &FBX_FLAG};
// Each of the three forms offers the same three versions, so the sub-index selects the form and
// the tag selects the version.
constexpr PluginInfo FBX6_WRITER_INFO = {FBX_EXTENSIONS,     FBX6_FORMATS, FBX6_FORMAT_TAGS,
                                         FBX6_COMPATIBILITY, FBX6_LABELS,  &FBX_FLAG};

// ----- Options -----

// Options that the option dialogs neither show nor store (flags 0, 0, 1).
constexpr uint32_t INTERNAL = HIDDEN | NOT_SAVED;

// Builds an Enum row without choices and then changes its type name. For the one row made this way
// the choices come from AddFbxExportOptions.
constexpr OptionRow Alias(const char* path, const char* label, uint32_t flags) {
    OptionRow row = Enum(path, label, 0, flags);
    row.mType = "Alias";
    return row;
}

// These two paths must name the groups that FBX_IMPORT and FBX_EXPORT create under their parents.
// Otherwise the guards in the two FBX option functions would not find the group and would add the
// rows again.
constexpr const char* FBX_IMPORT_GROUP = "Import|AdvOptGrp|FileFormat|Fbx";
constexpr const char* FBX_EXPORT_GROUP = "Export|AdvOptGrp|Fbx";
// The position is the option's value: the default 0 of AsciiFbx means binary.
constexpr const char* ASCII_CHOICES[] = {"Binary", "ASCII"};
// The default 0 of ObjectDerivation selects "By layer", so putting another text in front would
// change the default.
constexpr const char* DERIVATIONS[] = {"By layer", "By entity", "By block"};

// Rows are added in this order, so the group comes before the options whose paths lie inside it.
// The same holds for the other row tables.
const OptionRow FBX_IMPORT[] = {
    Group("Fbx", "Fbx"),
    Text("Fbx|Current_Take_Name", "KString", "Current Take Name", "", INTERNAL),
    Bool("Fbx|Model", "Model", true, INTERNAL),
    Bool("Fbx|Texture", "Texture", true, INTERNAL),
    Bool("Fbx|Material", "Material", true, INTERNAL),
    Bool("Fbx|Link", "Link", true, INTERNAL),
    Bool("Fbx|Shape", "Shape", true, INTERNAL),
    Bool("Fbx|Gobo", "Gobo", true, INTERNAL),
    Bool("Fbx|Animation", "Animation", true, INTERNAL),
    Bool("Fbx|Character", "Character", true, INTERNAL),
    Bool("Fbx|Global_Settings", "Global Settings", true, INTERNAL),
    Bool("Fbx|Pivot", "Pivot", true, INTERNAL),
    Bool("Fbx|Merge_Layer_and_Timewarp", "Merge Layer and Timewarp", false, INTERNAL),
    Bool("Fbx|Template", "Template", false, INTERNAL),
    Bool("Fbx|Constraint", "Constraint", true, INTERNAL),
    Bool("Fbx|Password_Enable", "Password Enable", false, INTERNAL),
    Text("Fbx|Password", "KString", "Password", "", INTERNAL),
    Integer("Fbx|Model_Count", "Model Count", 0, INTERNAL),
    Integer("Fbx|Device_Count", "Device Count", 0, INTERNAL),
    Integer("Fbx|Character_Count", "Character Count", 0, INTERNAL),
    Integer("Fbx|Actor_Count", "Actor Count", 0, INTERNAL),
    Integer("Fbx|Constraint_Count", "Constraint Count", 0, INTERNAL),
    Integer("Fbx|Media_Count", "Media Count", 0, INTERNAL),
};

// Three rows start without choices: ExportFileVersion, VersionsUIAlias and
// VersionsCompDescriptions. AddFbxExportOptions fills them from the version lists, so a new
// version is added to those lists and not here.
const OptionRow FBX_EXPORT[] = {
    Group("Fbx", "FBX File Format"),
    Enum("Fbx|AsciiFbx", "Type", 0, ASCII_CHOICES),
    Alias("Fbx|ExportFileVersion", "Version", 0),
    Enum("Fbx|VersionsUIAlias", "Labels", 0, INTERNAL),
    Enum("Fbx|VersionsCompDescriptions", "Desc", 0, INTERNAL),
    Bool("Fbx|Model", "Model", true, INTERNAL),
    Bool("Fbx|Texture", "Texture", true, INTERNAL),
    Bool("Fbx|Material", "Material", true, INTERNAL),
    Bool("Fbx|Shape", "Shape", true, INTERNAL),
    Bool("Fbx|Gobo", "Gobo", true, INTERNAL),
    Bool("Fbx|Animation", "Animation", true, INTERNAL),
    Bool("Fbx|Character", "Character", true, INTERNAL),
    Bool("Fbx|Global_Settings", "Global settings", true, INTERNAL),
    Bool("Fbx|Pivot", "Pivot", true, INTERNAL),
    Bool("Fbx|Template", "Template", false, INTERNAL),
    Bool("Fbx|Constraint", "Constraint", true, INTERNAL),
    Bool("Fbx|EMBEDDED", "Embedded", false, INTERNAL),
    Bool("Fbx|Password_Enable", "Password Enable", false, INTERNAL),
    Text("Fbx|Password", "KString", "Password", "", INTERNAL),
    Text("Fbx|BinaryMaker", "KString", "Binary Maker", "", INTERNAL),
    Bool("Fbx|COLLAPSE EXTERNALS", "Collapse Externals", true, INTERNAL),
    Bool("Fbx|Compress_Arrays", "Compress Arrays", true, INTERNAL),
    Integer("Fbx|Compress_Level", "Compress Level", 1, INTERNAL),
    Integer("Fbx|Compress_Minsize", "Compress MinSize", 1024, INTERNAL),
    Text("Fbx|Embedded_Skipped_Properties", "KString", "Skipped Properties", "", INTERNAL),
};

// The COLLADA group itself is hidden.
const OptionRow COLLADA_EXPORT[] = {
    Group("Collada", "Collada", HIDDEN),
    Bool("Collada|Triangulate", "Triangulate", true),
    Bool("Collada|SingleMatrix", "Single Matrix", true),
    Number("Collada|FrameRate", "Frame Rate", 30.0),
};

// Kept apart from MAX_EXPORT although most options are the same: the two groups have different
// parents, and TexuvbyPoly exists only for export.
const OptionRow MAX_IMPORT[] = {
    Group("Max_3ds", "3ds Max"),
    Bool("Max_3ds|ReferenceNode", "Reference node", true),
    Bool("Max_3ds|Texture", "Texture", true),
    Bool("Max_3ds|Material", "Material", true),
    Bool("Max_3ds|Animation", "Animation", true),
    Bool("Max_3ds|Mesh", "Mesh", true),
    Bool("Max_3ds|Light", "Light", true),
    Bool("Max_3ds|Camera", "Camera", true),
    Bool("Max_3ds|AmbientLight", "Ambien light", true),
    Bool("Max_3ds|Rescaling", "Rescaling light", true),
    Bool("Max_3ds|Filter", "Filter", true),
    Bool("Max_3ds|Smoothgroup", "Smoothgroup", true),
};

const OptionRow MAX_EXPORT[] = {
    Group("Max_3ds", "3ds Max"),
    Bool("Max_3ds|ReferenceNode", "Reference node", true),
    Bool("Max_3ds|AmbientLight", "Ambiant light", true),
    Bool("Max_3ds|Texture", "Texture", true),
    Bool("Max_3ds|Material", "Material", true),
    Bool("Max_3ds|Animation", "Animation", true),
    Bool("Max_3ds|Mesh", "Mesh", true),
    Bool("Max_3ds|Light", "Light", true),
    Bool("Max_3ds|Camera", "Camera", true),
    Bool("Max_3ds|Rescaling", "Rescaling light", true),
    Bool("Max_3ds|Filter", "Filter", true),
    Bool("Max_3ds|Smoothgroup", "Smoothgroup", true),
    Bool("Max_3ds|TexuvbyPoly", "Texture UV by Polygon", true),
};

const OptionRow OBJ_IMPORT[] = {
    Group("Obj", "Obj"),
    Bool("Obj|ReferenceNode", "Reference Node", true),
};

const OptionRow OBJ_EXPORT[] = {
    Group("Obj", "Obj"),
    Bool("Obj|Triangulate", "Triangulate", true),
    Bool("Obj|Deformation", "Deformation", true),
};

// DERIVATIONS supplies the choices for ObjectDerivation, which has no counterpart in DXF_EXPORT.
const OptionRow DXF_IMPORT[] = {
    Group("Dxf", "Dxf"),
    Bool("Dxf|WeldVertices", "Weld Vertices", true),
    Enum("Dxf|ObjectDerivation", "Object Derivation", 0, DERIVATIONS),
    Bool("Dxf|ReferenceNode", "Reference Node", true),
};

const OptionRow DXF_EXPORT[] = {
    Group("Dxf", "Dxf"),
    Bool("Dxf|Deformation", "Deformed Models", true),
    Bool("Dxf|Triangulate", "Triangulate", true),
};

// Points to the rows without copying them, so the rows must live as long as the table. Here both
// have static storage.
struct OptionTable {
    const char* mParent;
    const OptionRow* mRows;
    int mCount;
    // Passed on with each row to tell import options from export options. It has to agree with the
    // root named in mParent.
    bool mImport;
};

// The count comes from the array's type, so rows can be added or removed without touching a
// number.
template <int N>
constexpr OptionTable Table(const char* parent, const OptionRow (&rows)[N], bool import) {
    return {parent, rows, N, import};
}

// The parent is part of each option's path, so the option Fbx|Model of this table belongs to
// Import|AdvOptGrp|FileFormat|Fbx. Moving a table to another parent changes the paths under which
// its options are found.
const OptionTable FBX_IMPORT_OPTIONS = Table("Import|AdvOptGrp|FileFormat", FBX_IMPORT, true);
// The FBX export group lies directly under AdvOptGrp, without the FileFormat level of the import
// side. FBX_EXPORT_GROUP and the paths in AddFbxExportOptions depend on that.
const OptionTable FBX_EXPORT_OPTIONS = Table("Export|AdvOptGrp", FBX_EXPORT, false);
const OptionTable COLLADA_EXPORT_OPTIONS = Table("Export|AdvOptGrp", COLLADA_EXPORT, false);
const OptionTable MAX_IMPORT_OPTIONS = Table("Import|AdvOptGrp|FileFormat", MAX_IMPORT, true);
// The 3DS and OBJ exports do use the FileFormat level, unlike the FBX, COLLADA and DXF exports.
const OptionTable MAX_EXPORT_OPTIONS = Table("Export|AdvOptGrp|FileFormat", MAX_EXPORT, false);
const OptionTable OBJ_IMPORT_OPTIONS = Table("Import|AdvOptGrp|FileFormat", OBJ_IMPORT, true);
const OptionTable OBJ_EXPORT_OPTIONS = Table("Export|AdvOptGrp|FileFormat", OBJ_EXPORT, false);
// DXF import is the one import table outside the FileFormat level.
const OptionTable DXF_IMPORT_OPTIONS = Table("Import|AdvOptGrp", DXF_IMPORT, true);
const OptionTable DXF_EXPORT_OPTIONS = Table("Export|AdvOptGrp", DXF_EXPORT, false);

void AddRows(KFbxIOSettings& settings, const OptionTable& table) {
    for (int i = 0; i < table.mCount; ++i)
        KFbxAddOptionRow(settings, table.mParent, table.mRows[i], table.mImport);
}

// The table is a template argument for the same reason as in Info: the registry's callback
// receives only the settings. This needs tables with static storage.
template <const OptionTable& T> bool AddOptions(KFbxIOSettings& settings) {
    AddRows(settings, T);
    return true;
}

// Used by the COLLADA reader, which has no options of its own, so that its row still holds a
// callable function.
bool NoOptions(KFbxIOSettings&) { return true; }

// The test for the group makes a repeated call harmless: the rows are added only while the group
// does not exist.
bool AddFbxImportOptions(KFbxIOSettings& settings) {
    if (!settings.GetProperty(FBX_IMPORT_GROUP).IsValid()) AddRows(settings, FBX_IMPORT_OPTIONS);
    return true;
}

// Each text of the lists, in order, that the enumeration does not hold yet.
void AddEnumValues(KFbxIOSettings& settings, const char* path,
                   std::initializer_list<const char* const*> lists) {
    KFbxProperty option = settings.GetProperty(path);
    // A path that leads to no option is passed over without an error, so a misspelt path would
    // show only as an empty enumeration.
    if (!option.IsValid()) return;
    for (const char* const* list : lists)
        for (; *list; ++list)
            if (!KFbxIOSettings::HasEnumValue(option, *list)) option.AddEnumValue(*list);
}

// Called for every FBX writer format: the first call makes the group.
bool AddFbxExportOptions(KFbxIOSettings& settings) {
    // The group stands for the whole work, enumeration values included, because everything below
    // is done in the same call that creates it.
    if (settings.GetProperty(FBX_EXPORT_GROUP).IsValid()) return true;
    AddRows(settings, FBX_EXPORT_OPTIONS);
    // The three enumerations are filled in the same order, FBX 7 before FBX 6, so one index fits
    // all of them: index 2 is "FBX200900", "FBX 2009" and the text for the 2009 applications. No
    // text occurs twice within an enumeration. A repeated one would be skipped by AddEnumValues
    // and shift the entries behind it.
    AddEnumValues(settings, "Export|AdvOptGrp|Fbx|ExportFileVersion", {FBX7_TAGS, FBX6_TAGS});
    AddEnumValues(settings, "Export|AdvOptGrp|Fbx|VersionsUIAlias", {FBX7_LABELS, FBX6_LABELS});
    AddEnumValues(settings, "Export|AdvOptGrp|Fbx|VersionsCompDescriptions",
                  {FBX7_COMPATIBILITY, FBX6_COMPATIBILITY});
    return true;
}

// ----- Creation -----

using NewReader = KFbxBuiltInFormats::NewReader;
using NewWriter = KFbxBuiltInFormats::NewWriter;

// Accepts a null reader, so a hook that fails to make one needs no check by the caller. Without an
// importer the reader is returned with its settings untouched.
KFbxReader* WithSettings(KFbxReader* reader, KFbxImporter* importer) {
    if (reader && importer) reader->SetIOSettings(importer->GetIOSettings());
    return reader;
}

// The hook is a member pointer fixed at compile time, which gives each format its own function of
// the type the registry expects. The unnamed int is the sub-index, not needed here because these
// readers have one format each.
template <NewReader KFbxBuiltInFormats::*Hook>
KFbxReader* CreateReader(KFbxSdkManager* manager, KFbxImporter* importer, int, int formatId) {
    // The hook's value is read at each call, so one cleared after registration leads to a null
    // result and not to a call through a null pointer.
    const NewReader make = KFbxGetBuiltInFormats().*Hook;
    return make ? WithSettings(make(manager, importer, formatId), importer) : nullptr;
}

// The generation of the file's major version: FBX 5 below 6, then FBX 6 and FBX 7; a file
// that does not open, or of another version, has none.
KFbxReader* CreateFbxReader(KFbxSdkManager* manager, KFbxImporter* importer, int, int formatId) {
    const KFbxBuiltInFormats& formats = KFbxGetBuiltInFormats();
    NewReader make = formats.mFbx7Reader;
    // With neither a file name nor a stream there is nothing to probe, and the FBX 7 reader stays
    // selected.
    if (importer && (!importer->GetFileName().IsEmpty() || importer->GetStream())) {
        const int version = importer->ProbeFbxVersion();
        // Integer division leaves the major version: 5800 gives 5, 6100 gives 6 and 7500 gives 7.
        const int major = version / 1000;
        if (version < 0)
            make = nullptr;
        else if (major < 6)
            make = formats.mFbx5Reader;
        else if (major == 6)
            make = formats.mFbx6Reader;
        else if (major != 7)
            make = nullptr;
    }
    // The chosen generation may have no hook even though the FBX reader is registered, since one
    // of the three hooks is enough for that. The result is then null, and no other generation is
    // tried.
    return make ? WithSettings(make(manager, importer, formatId), importer) : nullptr;
}

// The FBX writers: sub-index 0, 1 and 2 are the binary, ASCII and encrypted forms.
template <NewWriter KFbxBuiltInFormats::*Hook>
KFbxWriter* CreateFbxWriter(KFbxSdkManager* manager, KFbxExporter* exporter, int subIndex,
                            int formatId) {
    // Indexed by the sub-index, so the order has to match the format texts in FBX7_FORMATS and
    // FBX6_FORMATS.
    constexpr int MODES[] = {KFbxWriter::eBinaryFile, KFbxWriter::eAsciiFile,
                             KFbxWriter::eEncryptedFile};
    const NewWriter make = KFbxGetBuiltInFormats().*Hook;
    // Checked before anything is made, as a sub-index outside 0 to 2 would read past MODES.
    if (!make || subIndex < 0 || subIndex > 2) return nullptr;
    KFbxWriter* writer = make(manager, exporter, MODES[subIndex], formatId);
    if (writer && exporter) writer->SetIOSettings(exporter->GetIOSettings());
    return writer;
}

template <NewWriter KFbxBuiltInFormats::*Hook>
KFbxWriter* CreateWriter(KFbxSdkManager* manager, KFbxExporter* exporter, int, int formatId) {
    // These writers have a single format, so the sub-index is ignored and 0 is passed as the mode.
    const NewWriter make = KFbxGetBuiltInFormats().*Hook;
    KFbxWriter* writer = make ? make(manager, exporter, 0, formatId) : nullptr;
    if (writer && exporter) writer->SetIOSettings(exporter->GetIOSettings());
    return writer;
}

// ----- The table -----

struct ReaderPlugin {
    // Decides whether the row is registered. It has to name the same member as the template
    // argument of mCreate, or one hook would be tested and another one called. The FBX reader is
    // the exception, as its creator chooses among three hooks.
    NewReader KFbxBuiltInFormats::*mHook;
    Registry::ReaderCreator mCreate;
    Registry::InfoCallback mInfo;
    Registry::IOSettingsCallback mSettings;
};

struct WriterPlugin {
    // Also identifies the row: KFbxRegisterBuiltInFormats recognizes the native writer by
    // comparing this member pointer.
    NewWriter KFbxBuiltInFormats::*mHook;
    Registry::WriterCreator mCreate;
    Registry::InfoCallback mInfo;
    Registry::IOSettingsCallback mSettings;
};

using F = KFbxBuiltInFormats;

// The FBX reader first: it is the native one (its hook is its newest generation's).
const ReaderPlugin READERS[] = {
    {&F::mFbx7Reader, &CreateFbxReader, &Info<FBX_READER_INFO>, &AddFbxImportOptions},
    {&F::mDxfReader, &CreateReader<&F::mDxfReader>, &Info<DXF_INFO>,
     &AddOptions<DXF_IMPORT_OPTIONS>},
    {&F::mObjReader, &CreateReader<&F::mObjReader>, &Info<OBJ_INFO>,
     &AddOptions<OBJ_IMPORT_OPTIONS>},
    {&F::m3dsReader, &CreateReader<&F::m3dsReader>, &Info<MAX_INFO>,
     &AddOptions<MAX_IMPORT_OPTIONS>},
    {&F::mColladaReader, &CreateReader<&F::mColladaReader>, &Info<DAE_INFO>, &NoOptions},
};

// The rows are registered from top to bottom, so their order sets the order of the writers in the
// registry. The FBX generations are separate rows here, while a single row in READERS covers them
// all.
const WriterPlugin WRITERS[] = {
    {&F::mFbx7Writer, &CreateFbxWriter<&F::mFbx7Writer>, &Info<FBX7_WRITER_INFO>,
     &AddFbxExportOptions},
    {&F::mFbx6Writer, &CreateFbxWriter<&F::mFbx6Writer>, &Info<FBX6_WRITER_INFO>,
     &AddFbxExportOptions},
    {&F::mDxfWriter, &CreateWriter<&F::mDxfWriter>, &Info<DXF_INFO>,
     &AddOptions<DXF_EXPORT_OPTIONS>},
    {&F::m3dsWriter, &CreateWriter<&F::m3dsWriter>, &Info<MAX_INFO>,
     &AddOptions<MAX_EXPORT_OPTIONS>},
    {&F::mObjWriter, &CreateWriter<&F::mObjWriter>, &Info<OBJ_INFO>,
     &AddOptions<OBJ_EXPORT_OPTIONS>},
    {&F::mColladaWriter, &CreateWriter<&F::mColladaWriter>, &Info<DAE_INFO>,
     &AddOptions<COLLADA_EXPORT_OPTIONS>},
};

}  // namespace

// The two outputs receive the first format of the FBX reader and of the FBX 7 writer, or stay -1
// if that plug-in is not registered.
void KFbxRegisterBuiltInFormats(KFbxIOPluginRegistry& registry, int& nativeReader,
                                int& nativeWriter) {
    const KFbxBuiltInFormats& formats = KFbxGetBuiltInFormats();
    nativeReader = nativeWriter = -1;
    // Both registration calls receive these two. Only first is used afterwards, and only straight
    // after the call, because the next plug-in gives it a new value.
    int first = -1, count = 0;
    for (const ReaderPlugin& plugin : READERS) {
        bool listed = formats.*plugin.mHook != nullptr;
        // The hook in the FBX row names only the newest generation, so its test is replaced here:
        // a program with just the FBX 5 or FBX 6 reader still gets the FBX format listed.
        if (plugin.mCreate == &CreateFbxReader)
            listed = formats.mFbx5Reader || formats.mFbx6Reader || formats.mFbx7Reader;
        if (!listed) continue;
        registry.RegisterReader(plugin.mCreate, plugin.mInfo, first, count, plugin.mSettings);
        if (plugin.mCreate == &CreateFbxReader) nativeReader = first;
    }
    for (const WriterPlugin& plugin : WRITERS) {
        // No special case is needed for writers, because each FBX generation has its own row and
        // hook.
        if (!(formats.*plugin.mHook)) continue;
        registry.RegisterWriter(plugin.mCreate, plugin.mInfo, first, count, plugin.mSettings);
        // Only FBX 7 counts as native: with the FBX 6 writer alone nativeWriter stays -1. The
        // first format of the row is the binary form, as FBX7_FORMATS begins with it.
        if (plugin.mHook == &F::mFbx7Writer) nativeWriter = first;
    }
}

}  // namespace QOR::Fbx
