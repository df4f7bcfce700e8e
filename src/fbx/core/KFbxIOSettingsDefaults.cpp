// The default option trees of the import and export settings, entry by entry, in creation
// order, and the manager operation that builds one of them.
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxIOSettings.h"
#include "fbx/core/KFbxOptionRows.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KFbxValueCode.h"

namespace QOR::Fbx {

using namespace OptionRows;

namespace {

// Nothing of the system asks for a version file; the option keeps no address.
constexpr const char* PLUGIN_VERSIONS_URL = "";

// The order is part of the option: its value is a position in this list, so the default of 0 in
// the import table means "Add and Update scene elements". Inserting or reordering entries changes
// what an already stored number selects.
constexpr const char* MERGE_MODES[] = {"Add and Update scene elements", "Update scene elements",
                                       "Add to scene"};
// Position matters here as well; the default of 0 selects "Scene".
constexpr const char* SAMPLING_RATES[] = {"Scene", "File", "Custom"};
// A reference to the array rather than a pointer, so its length of LANGUAGE_COUNT stays part of
// the type and the language list cannot drift from the label record in the settings class.
constexpr const char* const (&LANGUAGES)[KFbxIOOptionInfo::LANGUAGE_COUNT] =
    KFbxIOOptionInfo::LANGUAGES;

// Rows created under both roots, with paths relative to "Import" or "Export". A parent has to
// stand above its children, because a row whose parent is not found is skipped without a message.
// Rows of the two later tables hang from PlugInGrp and IncludeGrp, so those groups must stay here.
// Flags belong to a single row: hiding StatisticsGrp on export leaves the flags of its child as
// they are.
const OptionRow SHARED[] = {
    Group("FirstTimeRunNotice", "Welcome!", NOT_SAVED | PropertyFlag::UIX),
    Text("FirstTimeRunNotice|FirstTimeRunNotice", "Warning", "FirstTimeRunNotice",
         "*** Welcome! ***"),
    Group("PlugInGrp", "Plugin Information", HIDDEN),
    Group("PresetsGrp", "Presets", PropertyFlag::UIP),
    Untyped("PresetsGrp|Presets", "Presets", "Current Preset"),
    Group("StatisticsGrp", "Statistics", PropertyFlag::UIX | HIDDEN_ON_EXPORT),
    Untyped("StatisticsGrp|Statistics", "Statistics", "Statistics"),
    Group("IncludeGrp", "Include", PropertyFlag::UIX),
};

// Rows that exist only under "Import", in an order that puts each parent first. A parent need not
// be a plain group: IncludeGrp|Animation is a switch with a value of its own and also holds
// further options. Take starts at -1 with no items, while UnitsSelector gets its items from the
// predefined units when the tree is built. Some paths differ from the export table:
// IncludeGrp|EmbedTexture is a group here, but the export switch of that name sits under
// EmbedTextureGrp.
const OptionRow IMPORT[] = {
    Enum("IncludeGrp|MergeMode", "File content", 0, MERGE_MODES),
    Group("IncludeGrp|Geometry", "Geometry"),
    Bool("IncludeGrp|Animation", "Animation", true, PropertyFlag::UIBoolGroup),
    Group("IncludeGrp|Animation|ExtraGrp", "Extra Options"),
    Group("IncludeGrp|CameraGrp", "Cameras"),
    Group("IncludeGrp|LightGrp", "Lights"),
    Group("IncludeGrp|EmbedTexture", "Embed Media", HIDDEN | NOT_SAVED),
    Text("IncludeGrp|EmbedTexture|EmbededMediaFolder", "KString", "Embedded Media Folder", ""),
    Bool("IncludeGrp|Animation|Deformation", "Deformations", true, PropertyFlag::UIBoolGroup),
    Group("AdvOptGrp", "Advanced Options"),
    Group("FBXExtentionsSDK", "FBX Extentions SDK", HIDDEN),
    Text("FBXExtentionsSDK|FBXExtentionsSDKWarning", "Warning", "FBX Extentions SDK Warning",
         "Add your custom properties here."),
    Group("AdvOptGrp|UnitsGrp", "Units"),
    Group("AdvOptGrp|AxisConvGrp", "Axis Conversion", HIDDEN | NOT_SAVED),
    Group("AdvOptGrp|UI", "UI"),
    Integer("PlugInGrp|PlugInUIWidth", "Plugin UI Width", 500, HIDDEN),
    Integer("PlugInGrp|PlugInUIHeight", "Plugin UI Height", 500, HIDDEN),
    Integer("PlugInGrp|PlugInUIXpos", "Plugin UI X Position", 100, HIDDEN),
    Integer("PlugInGrp|PlugInUIYpos", "Plugin UI Y Position", 100, HIDDEN),
    Text("PlugInGrp|PresetSelected", "KString", "Preset Selected", "", HIDDEN),
    Enum("PlugInGrp|UILIndex", "UI language", 0, LANGUAGES, HIDDEN),
    Text("PlugInGrp|PluginProductFamily", "KString", "Plugin product family", "", HIDDEN),
    Bool("AdvOptGrp|UnitsGrp|ScaleConversion", "Use Scale Conversion", true, HIDDEN | NOT_SAVED),
    Untyped("AdvOptGrp|UnitsGrp|TotalUnitsScale", "TextLine", "Total Units Scale"),
    Bool("AdvOptGrp|UnitsGrp|DynamicScaleConversion", "Automatic", true,
         KFbxIOSettings::AUTOMATIC_UNITS),
    Enum("AdvOptGrp|UnitsGrp|UnitsSelector", "File units converted to", 0, DISABLED | UNIT_ITEMS),
    Number("AdvOptGrp|UnitsGrp|MasterScale", "Additional Scale Factor", 1.0, HIDDEN | NOT_SAVED),
    Number("AdvOptGrp|UnitsGrp|UnitsScale", "Units Conversion Factor", 1.0, HIDDEN | NOT_SAVED),
    Bool("IncludeGrp|Animation|CurveFilter", "Curve Filters", false,
         HIDDEN | PropertyFlag::UIBoolGroup),
    Group("IncludeGrp|Animation|SamplingPanel", "Resampling Frame Rate",
          HIDDEN | NOT_SAVED | PropertyFlag::UIP),
    Enum("IncludeGrp|Animation|SamplingPanel|SamplingRateSelector", "Use frame rate from", 0,
         SAMPLING_RATES),
    Number("IncludeGrp|Animation|SamplingPanel|CurveFilterSamplingRate",
           "Convert Animation Curves At: (fps)", 30.0),
    Bool("IncludeGrp|Animation|KeepFrameRate", "Keep Frame Rate", false, HIDDEN | NOT_SAVED),
    Enum("IncludeGrp|Animation|ExtraGrp|Take", "Animation Take", -1),
    Bool("IncludeGrp|Animation|ExtraGrp|TimeLine", "Fill Timeline", false),
    Bool("IncludeGrp|Animation|ExtraGrp|BakeAnimationLayers", "Bake Animation Layers", true),
    Bool("IncludeGrp|Animation|ExtraGrp|Markers", "Optical Markers", false),
    Bool("IncludeGrp|CameraGrp|Camera", "Cameras", true),
    Bool("IncludeGrp|LightGrp|Light", "Lights", true),
    Bool("AdvOptGrp|UI|ShowWarningsManager", "Show Warning Manager", true),
    Bool("AdvOptGrp|UI|GenerateLogData", "Generate Log Data", true),
    Text("AdvOptGrp|UI|PluginVersionsURL", "KString", "Plugin Versions URL", PLUGIN_VERSIONS_URL,
         HIDDEN),
    Bool("AdvOptGrp|UI|ShowUIMode", "Show UI", true, HIDDEN | NOT_SAVED),
    Bool("IncludeGrp|Animation|Deformation|Skins", "Skins", true),
    Bool("IncludeGrp|Animation|Deformation|UseMatrixFromPose", "Use Matrix From Pose", false,
         HIDDEN | NOT_SAVED),
    Bool("AdvOptGrp|AxisConvGrp|AxisConversion", "Axis Conversion", true),
    Bool("AdvOptGrp|AxisConvGrp|AutoAxis", "Auto Axis Conversion", true, HIDDEN | NOT_SAVED),
    Group("AdvOptGrp|FileFormat", "File Format", HIDDEN | NOT_SAVED),
};

// Joins adjacent string literals, so the argument must itself be a literal.
// QOR_BAKE("BakeFrameEnd") becomes "IncludeGrp|Animation|BakeComplexAnimation|BakeFrameEnd".
#define QOR_BAKE(name) "IncludeGrp|Animation|BakeComplexAnimation|" name
// Rows with this prefix need both the CurveFilter row and the CurveFilterApplyCstKeyRed row above
// them, since each is a level of the path.
#define QOR_REDUCER(name) "IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed|" name

// Rows that exist only under "Export", again with parents first. BakeComplexAnimation, CurveFilter
// and CurveFilterApplyCstKeyRed are switches that also act as parents of the options refining
// them. The four precision rows pass a flags value of 0 so that they can go on to give the limits
// 0.0 and 1.0.
const OptionRow EXPORT[] = {
    Group("IncludeGrp|Geometry", "Geometry"),
    Bool("IncludeGrp|Animation", "Animation", true, PropertyFlag::UIBoolGroup),
    Group("IncludeGrp|Animation|ExtraGrp", "Extra Options"),
    Group("IncludeGrp|CameraGrp", "Cameras"),
    Group("IncludeGrp|LightGrp", "Lights"),
    Group("IncludeGrp|EmbedTextureGrp", "Embed Media"),
    Bool("IncludeGrp|Animation|BakeComplexAnimation", "Bake Animation", false,
         PropertyFlag::UIBoolGroup),
    Group("AdvOptGrp", "Advanced Options"),
    Group("FBXExtentionsSDK", "FBX Extentions SDK", HIDDEN),
    Text("FBXExtentionsSDK|FBXExtentionsSDKWarning", "Warning", "FBX Extentions SDK Warning",
         "Add your custom properties here."),
    Group("AdvOptGrp|UnitsGrp", "Units"),
    Group("AdvOptGrp|AxisConvGrp", "Axis Conversion"),
    Group("AdvOptGrp|UI", "UI"),
    Bool("IncludeGrp|Animation|Deformation", "Deformations", true, PropertyFlag::UIBoolGroup),
    Integer("PlugInGrp|PlugInUIWidth", "Plugin UI Width", 500, HIDDEN),
    Integer("PlugInGrp|PlugInUIHeight", "Plugin UI Height", 500, HIDDEN),
    Integer("PlugInGrp|PlugInUIXpos", "Plugin UI X Position", 100, HIDDEN),
    Integer("PlugInGrp|PlugInUIYpos", "Plugin UI Y Position", 100, HIDDEN),
    Enum("PlugInGrp|UILIndex", "UI language", 0, LANGUAGES, HIDDEN),
    Text("PlugInGrp|PluginProductFamily", "KString", "Plugin product family", "", HIDDEN),
    Text("PlugInGrp|PresetSelected", "KString", "Preset Selected", "", HIDDEN),
    Bool("PlugInGrp|UseTmpFilePeripheral", "Use Offload Peripheral", false, HIDDEN | NOT_SAVED),
    Untyped("AdvOptGrp|UnitsGrp|TotalUnitsScale", "TextLine", "Total Units Scale"),
    Bool("AdvOptGrp|UnitsGrp|DynamicScaleConversion", "Automatic", true,
         KFbxIOSettings::AUTOMATIC_UNITS),
    Enum("AdvOptGrp|UnitsGrp|UnitsSelector", "Scene units converted to", 0, DISABLED),
    Number("AdvOptGrp|UnitsGrp|UnitsScale", "Unit Scale Factor", 1.0, HIDDEN | NOT_SAVED),
    Number("AdvOptGrp|UnitsGrp|MasterScale", "Additional Scale Factor", 1.0, HIDDEN | NOT_SAVED),
    Integer(QOR_BAKE("BakeFrameStart"), "Start", 1),
    Integer(QOR_BAKE("BakeFrameEnd"), "End", 200),
    Integer(QOR_BAKE("BakeFrameStep"), "Step", 1),
    Bool(QOR_BAKE("ResampleAnimationCurves"), "Resample All", false),
    Bool(QOR_BAKE("BakeFrameStartNoReset"), "Bake Frame Start No Reset", false, HIDDEN | NOT_SAVED),
    Bool(QOR_BAKE("BakeFrameEndNoReset"), "Bake Frame End No Reset", false, HIDDEN | NOT_SAVED),
    Bool(QOR_BAKE("BakeFrameStepNoReset"), "Bake Frame Step No Reset", false, HIDDEN | NOT_SAVED),
    Bool("IncludeGrp|Animation|CurveFilter", "Curve Filters", false, PropertyFlag::UIBoolGroup),
    Bool("IncludeGrp|Animation|CurveFilter|CurveFilterApplyCstKeyRed", "Constant Key Reducer",
         false, PropertyFlag::UIBoolGroup),
    Number(QOR_REDUCER("CurveFilterSamplingRate"), "Resampling Rate (fps)", 30.0,
           HIDDEN | NOT_SAVED),
    Number(QOR_REDUCER("CurveFilterCstKeyRedTPrec"), "Translation Precision", 0.00009, 0, 0.0, 1.0),
    Number(QOR_REDUCER("CurveFilterCstKeyRedRPrec"), "Rotation Precision", 0.009, 0, 0.0, 1.0),
    Number(QOR_REDUCER("CurveFilterCstKeyRedSPrec"), "Scaling Precision", 0.004, 0, 0.0, 1.0),
    Number(QOR_REDUCER("CurveFilterCstKeyRedOPrec"), "Other Precision", 0.009, 0, 0.0, 1.0),
    Bool(QOR_REDUCER("AutoTangentsOnly"), "Auto tangents only", true),
    Bool("IncludeGrp|Animation|ExtraGrp|UseSceneName", "Use scene name", false),
    Bool("IncludeGrp|Animation|ExtraGrp|RemoveSingleKey", "Remove single key", false),
    Bool("IncludeGrp|BindPose", "Bind Pose", true, HIDDEN),
    Bool("IncludeGrp|PivotToNulls", "Pivot To Null", false, HIDDEN),
    Bool("IncludeGrp|EmbedTextureGrp|EmbedTexture", "Embed Media", false),
    Bool("IncludeGrp|CameraGrp|Camera", "Cameras", true),
    Bool("IncludeGrp|LightGrp|Light", "Lights", true),
    Bool("IncludeGrp|Animation|Deformation|Skins", "Skins", true),
    Bool("AdvOptGrp|UI|ShowWarningsManager", "Show Warning Manager", true),
    Bool("AdvOptGrp|UI|GenerateLogData", "Generate Log Data", true),
    Text("AdvOptGrp|UI|PluginVersionsURL", "KString", "Plugin Versions URL", PLUGIN_VERSIONS_URL,
         HIDDEN),
    Bool("AdvOptGrp|UI|ShowUIMode", "Show UI", true, HIDDEN | NOT_SAVED),
    Group("AdvOptGrp|FileFormat", "File Format", HIDDEN | NOT_SAVED),
};

#undef QOR_BAKE
#undef QOR_REDUCER

}  // namespace

// Turns one table row into an option below the given root. It finds the parent by path, creates
// the option or group with its default, then adds presentation flags and list items to the result.
// A row without an existing parent is dropped, and so are the rows below it, because their own
// parent lookup then fails too.
void KFbxAddOptionRow(KFbxIOSettings& settings, const char* root, const OptionRow& row,
                      bool import) {
    const KString path = KString(root) + "|" + row.mPath;
    // The separator added above guarantees a match, even for a row without one of its own.
    // "Import|IncludeGrp|Animation" splits at 17 into the parent "Import|IncludeGrp" and the name
    // "Animation"; "Import|PlugInGrp" splits at 6, which makes the root itself the parent.
    const int split = path.ReverseFind('|');
    const KFbxProperty parent = settings.GetProperty(path.Left(split).GetBuffer());
    if (!parent.IsValid()) return;
    const KString name = path.Mid(split + 1);
    // HIDDEN applies to both trees, HIDDEN_ON_EXPORT only when import is false. StatisticsGrp is
    // therefore visible under "Import" and hidden under "Export".
    const bool visible = !(row.mFlags & HIDDEN) && !(!import && (row.mFlags & HIDDEN_ON_EXPORT));
    const bool saved = !(row.mFlags & NOT_SAVED);
    const bool enabled = !(row.mFlags & DISABLED);
    const KFbxDataType type = KFbxDataType::FindByName(row.mType);
    KFbxProperty option;
    if (row.mFlags & GROUP) {
        option = settings.AddPropertyGroup(parent, name.GetBuffer(), type, row.mLabel, visible,
                                           saved, enabled);
    } else {
        // The row keeps switches, integers and numbers alike in mNumber, and the default is handed
        // over as an untyped pointer. Each form therefore needs a variable of exactly the type its
        // value code names. These are declared outside the switch so that their addresses are
        // still valid at the call below it.
        const uint8_t flag = row.mNumber != 0.0 ? 1 : 0;
        const int integer = int(row.mNumber);
        const KString text(row.mText);
        // A row of kind Value::None leaves both of these as they are, so its option is created
        // without a default.
        const void* value = nullptr;
        int code = eFbxUndefined;
        switch (row.mValue) {
            case Value::Bool:
                value = &flag, code = eFbxBool;
                break;
            case Value::Integer:
                value = &integer, code = eFbxInteger;
                break;
            case Value::Number:
                value = &row.mNumber, code = eFbxNumber;
                break;
            // The pointer is to a KString object, not to its characters, to match eFbxKString.
            case Value::Text:
                value = &text, code = eFbxKString;
                break;
            case Value::None:
                break;
        }
        // The minimum alone decides for both limits, so a row must give both or neither. A
        // precision row with 0.0 and 1.0 passes two addresses; a row left at NO_LIMIT passes two
        // nulls.
        const bool limited = row.mMinimum != NO_LIMIT;
        option = settings.AddPropertyMinMax(
            parent, name.GetBuffer(), type, row.mLabel, value, limited ? &row.mMinimum : nullptr,
            limited ? &row.mMaximum : nullptr, code, visible, saved, enabled);
    }
    if (!option.IsValid()) return;
    // Tests one bit at a time, 1, 2, 4 and so on up to PROPERTY_FLAGS; higher bits of the row are
    // not copied to the option. Flags are only switched on, so a reused option keeps those it
    // already had.
    for (uint32_t bit = 1; bit <= PROPERTY_FLAGS; bit <<= 1)
        if (row.mFlags & bit) option.ModifyFlag(bit, true);
    // An option of the same name is reused, so its list may already hold these items. The check
    // keeps a second build from adding them twice and shifting later positions.
    for (int i = 0; i < row.mItemCount; ++i)
        if (!KFbxIOSettings::HasEnumValue(option, row.mItems[i]))
            option.AddEnumValue(row.mItems[i]);
    // The items are the plural unit names in the order of sPredefinedUnits, so a stored selection
    // is a position in that array.
    if (row.mFlags & UNIT_ITEMS) {
        for (const KFbxSystemUnit* unit : KFbxSystemUnit::sPredefinedUnits) {
            KString plural;
            unit->GetUnitNamePlural(plural);
            option.AddEnumValue(plural.GetBuffer());
        }
    }
}

// Builds one of the two trees per call and does nothing for a null settings object.
void KFbxSdkManager::AddStandardOptions(KFbxIOSettings* settings, bool import) {
    if (!settings) return;
    const char* root = import ? "Import" : "Export";
    // The root group has to exist before the first row, since every parent path starts with its
    // name. The same string serves as name, label and path prefix.
    KFbxProperty top = settings->AddPropertyGroup(root, DTString, root);
    top.ModifyFlag(KFbxIOSettings::OPTION_ROOT, true);
    // The shared rows go first because they create the groups that the specific table builds on.
    for (const OptionRow& row : SHARED) KFbxAddOptionRow(*settings, root, row, import);
    if (import)
        for (const OptionRow& row : IMPORT) KFbxAddOptionRow(*settings, root, row, import);
    else
        for (const OptionRow& row : EXPORT) KFbxAddOptionRow(*settings, root, row, import);
}

}  // namespace QOR::Fbx
