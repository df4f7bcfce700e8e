// The pages of the preferences window: which preference each control shows when its page is
// built, the command it sends, and what the window writes when that command arrives. The rows
// are data: one table of check boxes and one of popups for all pages.
#include <cmath>
#include <cstdio>

#include "media/MediaManager.h"
#include "renderer/Renderer.h"
#include "ui/Button.h"
#include "ui/Checkbox.h"
#include "ui/Label.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"
#include "ui/SimpleView.h"
#include "ui/Slider.h"
#include "ui/UIStyle.h"
#include "viewer/QORPrefsDialog.h"

namespace QOR {

namespace {

// Builds the tab pages from two constant tables and uses the same tables to turn control commands
// back into preference writes. While a page is built, AddPopupRows and AddCheckboxRows pick its
// rows, create the controls and show the stored values. Later OnPageCommand finds a row by its
// command id, writes its key and, if the row has a group, calls UpdateChangeMask. The control
// pointers kept during building let a command enable or disable the controls that depend on it.
enum Page : int {
    PAGE_GENERAL,
    PAGE_TOP_SCENES,
    PAGE_RAZUZORO,
    PAGE_LIGHTWAVE,
    PAGE_ASSIMP,
    PAGE_NONE,  // a command that no control sends
};

// Page grid: rows 20 high and 28 apart from (8, 8).
constexpr int32_t LEFT = 8;
constexpr int32_t ROW_HEIGHT = 20;
// Indexed by the row numbers of the tables without a range check, so a row must lie in 0 to 8; a
// tenth row on a page needs another entry here. Row 4 is at 8 + 4 * 28 = 120.
constexpr int32_t ROW_Y[] = {8, 36, 64, 92, 120, 148, 176, 204, 232};
constexpr int32_t LABEL_WIDTH = 64;
constexpr int32_t FIELD_WIDTH = 128;
constexpr int32_t GAP = 8;
constexpr int32_t CHECKBOX_LABEL_WIDTH = 300;
constexpr int32_t CHECKBOX_SIZE = 12;
constexpr float SCROLL_SPEED_MINIMUM = 1.0f;
constexpr float SCROLL_SPEED_MAXIMUM = 30.0f;

// These three ids repeat literals from CHECKBOX_ROWS. They name the check boxes whose command does
// more than write a key, so a changed id must be changed in both places.
constexpr int32_t CMD_SCENE_CACHE = 0xAA25;
constexpr int32_t CMD_LEGACY_MIPMAPS = 0xAA30;
constexpr int32_t CMD_TOP_SCENES_UNLIMITED = 0xAA2D;

// Rows with this group write their key like the others but do not touch the change mask, so "OK"
// has nothing to report for them.
constexpr uint32_t NO_GROUP = 0;
constexpr uint32_t ASSIMP = QORPrefsDialog::CHANGED_ASSIMP;
constexpr uint32_t FBX = QORPrefsDialog::CHANGED_FBX;
constexpr uint32_t LIGHTWAVE = QORPrefsDialog::CHANGED_LIGHTWAVE;
constexpr uint32_t TOP_SCENES = QORPrefsDialog::CHANGED_TOP_SCENES;

// One boolean preference. The page and row place the control, the command ties it to
// OnPageCommand, the key names the stored value, and the group says which bit of the change mask
// it belongs to.
struct CheckboxRow {
    int page;
    int row;
    const char* text;
    const char* hint;
    int32_t command;
    const char* key;
    uint32_t group;
};

// Command ids must stay unique across this table and POPUP_ROWS, since the first match handles the
// command. Row numbers share the grid with the page's other controls: on the General page the
// popups take rows 0 to 2 and the boxes 3 to 6. The last entry belongs to no built page, so it
// gets no control, yet its command still toggles its key.
constexpr CheckboxRow CHECKBOX_ROWS[] = {
    {PAGE_GENERAL, 3, "Cache non-native models and scenes.",
     "Use realtime QOR 3D caches for Razuzoro, LightWave, modo and other content.", 0xAA25,
     "SCENE_CACHE", NO_GROUP},
    {PAGE_GENERAL, 4, "Compress texture images in the scene cache.",
     "Compression usually reduces the cache size, reducing performance too.", 0xAA31,
     "IMAGE_STREAM_COMPRESSION", NO_GROUP},
    {PAGE_GENERAL, 5, "Concurrent QuickTime movie export.",
     "Use a separate thread to encode and export QuickTime movies.", 0xAA26,
     "MOVIE_THREADED_EXPORT", NO_GROUP},
    {PAGE_GENERAL, 6, "Support for legacy texture mipmaps.",
     "Use legacy method for automatic texture mipmaps generation.", 0xAA30, "LEGACY_MIPMAPS",
     NO_GROUP},

    {PAGE_TOP_SCENES, 2, "Invert item sort order.",
     "Choose ascending or descending order for Top Scenes.", 0xAA2F, "TOP_SCENES_INVERT",
     TOP_SCENES},
    {PAGE_TOP_SCENES, 3, "Browse all recent entries.",
     "Use the mouse wheel to scroll through the entire Open Recent list.", 0xAA2D,
     "TOP_SCENES_UNLIMITED", TOP_SCENES},

    {PAGE_RAZUZORO, 0, "Convert scene to standard units.",
     "Convert the entire scene to meters (might be expensive).", 0xAA32, "FBX_CONVERT_UNITS", FBX},
    {PAGE_RAZUZORO, 1, "Assign single UV set per layer/channel.",
     "Avoid scanning for extra UV channels (improves performance).", 0xAA33,
     "FBX_SINGLE_CHANNEL_UVS", FBX},
    {PAGE_RAZUZORO, 2, "Apply texture blending mode.",
     "Deselect to always use multiply (best for lighting).", 0xAA34, "FBX_USE_BLENDMODE", FBX},
    {PAGE_RAZUZORO, 3, "Use alternate triangulation method.",
     "Use the TriangulateMesh2 method (possibly unstable).", 0xAA35, "FBX_ALT_TRIANGULATE", FBX},
    {PAGE_RAZUZORO, 4, "Default material for textured meshes.",
     "Use a default, neutral material for geometries with textures.", 0xAA36,
     "FBX_DEFAULT_MATERIAL", FBX},
    {PAGE_RAZUZORO, 5, "Extend keyframe time spans.",
     "Make sure all animation in a scene lasts for the same time.", 0xAA37, "FBX_EXTEND_TIMESPANS",
     FBX},
    {PAGE_RAZUZORO, 6, "Import light objects.",
     "Deselect to use only default lighting in imported scenes.", 0xAA38, "FBX_IMPORT_LIGHTS", FBX},
    {PAGE_RAZUZORO, 7, "Import camera objects.",
     "Deselect to use ignore all cameras in imported scenes.", 0xAA39, "FBX_IMPORT_CAMERAS", FBX},

    {PAGE_LIGHTWAVE, 0, "Invert incoming Z coordinates.",
     "LightWave/modo use an inverted Z axis with respect to QOR 3D.", 0xAA3A,
     "LW_SWAP_Z_COORDINATE", LIGHTWAVE},
    {PAGE_LIGHTWAVE, 1, "Use alpha test for transparent surfaces.",
     "Enable alpha test for transparent meshes with no blending.", 0xAA3B, "LW_USE_ALPHATEST",
     LIGHTWAVE},
    {PAGE_LIGHTWAVE, 2, "Support double-sided surfaces.",
     "Use double-sided lighting where specified (possibly expensive).", 0xAA3C,
     "LW_USE_DOUBLESIDED", LIGHTWAVE},
    {PAGE_LIGHTWAVE, 3, "Apply texture blending mode.",
     "Deselect to always use multiply (best for lighting).", 0xAA3D, "LW_USE_BLENDMODE", LIGHTWAVE},
    {PAGE_LIGHTWAVE, 4, "Default material for textured meshes.",
     "Use a default, neutral material for geometries with textures.", 0xAA41, "LW_DEFAULT_MATERIAL",
     LIGHTWAVE},
    {PAGE_LIGHTWAVE, 5, "Apply planar and cubic reflections.",
     "Deselect to ignore reflection maps (possibly expensive).", 0xAA3E, "LW_USE_REFLECTIONS",
     LIGHTWAVE},
    {PAGE_LIGHTWAVE, 6, "Apply planar and cubic refractions.",
     "Deselect to ignore refraction maps (possibly expensive).", 0xAA3F, "LW_USE_REFRACTIONS",
     LIGHTWAVE},
    {PAGE_LIGHTWAVE, 7, "Bake keyframe animation controllers.",
     "Bake keyframe times and values (very accurate, possibly expensive).", 0xAA40,
     "LW_BAKE_ANIMATION", LIGHTWAVE},

    {PAGE_ASSIMP, 0, "Handle the Razuzoro 3DS, OBJ and DXF formats.",
     "Deselect to have the Razuzoro FBX toolkit handle those formats.", 0xAA4C,
     "ASSIMP_HANDLE_RAZUZORO", NO_GROUP},
    {PAGE_ASSIMP, 1, "Handle the Collada DAE format.",
     "Deselect to have the Razuzoro FBX toolkit handle Collada files.", 0xAA4D,
     "ASSIMP_HANDLE_COLLADA", NO_GROUP},
    {PAGE_ASSIMP, 2, "Validate imported data structures.",
     "Perform data validation on imported models (possibly expensive).", 0xAA4F,
     "ASSIMP_VALIDATE_DATA", ASSIMP},
    {PAGE_ASSIMP, 3, "Find degenerate polygons.",
     "Remove any degenerate polygons (possibly expensive).", 0xAA50, "ASSIMP_FIND_DEGENERATES",
     ASSIMP},
    {PAGE_ASSIMP, 4, "Default material for textured meshes.",
     "Use a default, neutral material for geometries with textures.", 0xAA54,
     "ASSIMP_DEFAULT_MATERIAL", ASSIMP},
    {PAGE_ASSIMP, 5, "Optimize triangle meshes.",
     "Execute extra optimization step on triangle meshes (possibly expensive).", 0xAA51,
     "ASSIMP_OPTIMIZE_MESHES", ASSIMP},
    {PAGE_ASSIMP, 6, "Generate smooth vertex normals.",
     "Force generation of smooth vertex normals on all imported meshes.", 0xAA52,
     "ASSIMP_SMOOTH_NORMALS", ASSIMP},
    {PAGE_ASSIMP, 7, "Import light objects.",
     "Deselect to use only default lighting in imported scenes.", 0xAA55, "ASSIMP_IMPORT_LIGHTS",
     ASSIMP},
    {PAGE_ASSIMP, 8, "Import camera objects.",
     "Deselect to use ignore all cameras in imported scenes.", 0xAA56, "ASSIMP_IMPORT_CAMERAS",
     ASSIMP},

    {PAGE_NONE, 0, nullptr, nullptr, 0xAA4E, "ASSIMP_HANDLE_NEWTEK", NO_GROUP},
};

// How a popup's key holds its value and how the stored value picks an item.
enum PopupValue {
    PV_STRING,     // the item whose text value equals the stored text
    PV_TRUNCATED,  // the item whose number equals the stored number truncated toward zero
    PV_SINGLE,     // the first item whose number equals the stored one in single precision
};

// The string is used for PV_STRING rows and the number for the other two kinds; the unused one is
// null or 0.0. A separator has command 0 and is passed over when commands are looked up.
struct PopupItem {
    const char* text;  // "": a separator; null: no item
    int32_t command;
    const char* string;
    double number;
};

// Six is what the antialias popup fills, its separator included. Shorter rows leave the remaining
// items zero-initialized, and their null text marks them as absent.
constexpr int MAX_POPUP_ITEMS = 6;

// One popup preference with its choices. The kind decides which member of an item is compared with
// the stored value and which is written when the item is chosen.
struct PopupRow {
    int page;
    int row;
    const char* text;
    const char* hint;
    const char* key;
    PopupValue kind;
    uint32_t group;
    // A stored number below 1 picks the first item.
    bool firstBelowOne;
    PopupItem items[MAX_POPUP_ITEMS];
};

// The frame intervals are written as single-precision numbers.
constexpr double Single(float value) { return static_cast<double>(value); }

// The number or string of an item is what gets stored, not its position or its caption: choosing
// "x 8" writes 4.0 and "Medium (12 items)" writes 12.0. Changing one of these values means that a
// preference stored earlier no longer selects its item.
constexpr PopupRow POPUP_ROWS[] = {
    {PAGE_GENERAL,
     0,
     "At startup:",
     "Choose the action to be performed at startup.",
     "STARTUP_ACTION",
     PV_STRING,
     NO_GROUP,
     false,
     {{"Do nothing", 0xAA21, "none", 0.0},
      {"Show Top Scenes", 0xAA22, "topscenes", 0.0},
      {"Open file dialog", 0xAA23, "openfile", 0.0},
      {"Open URL dialog", 0xAA24, "openurl", 0.0}}},
    {PAGE_GENERAL,
     1,
     "Antialias:",
     "Choose the initial antialias level for new windows.",
     "DEFAULT_ANTIALIAS",
     PV_TRUNCATED,
     NO_GROUP,
     false,
     {{"None", 0xAA42, nullptr, 0.0},
      {"", 0, nullptr, 0.0},
      {"x 2", 0xAA43, nullptr, 1.0},
      {"x 4", 0xAA44, nullptr, 2.0},
      {"x 6", 0xAA45, nullptr, 3.0},
      {"x 8", 0xAA46, nullptr, 4.0}}},
    {PAGE_GENERAL,
     2,
     "Frame rate:",
     "Choose the initial frame rate for new windows.",
     "DEFAULT_FRAME_RATE",
     PV_SINGLE,
     NO_GROUP,
     false,
     {{"Low -> 30 FPS", 0xAA47, nullptr, Single(33.334f)},
      {"Medium -> 60 FPS", 0xAA48, nullptr, Single(16.667f)},
      {"Normal -> 125 FPS", 0xAA49, nullptr, Single(8.0f)},
      {"High -> 200 FPS", 0xAA4A, nullptr, Single(5.0f)},
      {"Top -> 500 FPS", 0xAA4B, nullptr, Single(2.0f)}}},
    {PAGE_TOP_SCENES,
     0,
     "Display:",
     "Choose the item quantity for Top Scenes.",
     "TOP_SCENES_QUANTITY",
     PV_TRUNCATED,
     TOP_SCENES,
     true,
     {{"Small (8 items)", 0xAA27, nullptr, 8.0},
      {"Medium (12 items)", 0xAA28, nullptr, 12.0},
      {"Large (18 items)", 0xAA29, nullptr, 18.0}}},
    {PAGE_TOP_SCENES,
     1,
     "Sort By:",
     "Choose the sorting method used in Top Scenes.",
     "TOP_SCENES_SORTING",
     PV_STRING,
     TOP_SCENES,
     false,
     {{"Number of Visits", 0xAA1A, "visits", 0.0},
      {"File Name", 0xAA1B, "name", 0.0},
      {"File Extension", 0xAA1C, "extension", 0.0},
      {"Modification Time", 0xAA1D, "time", 0.0}}},
};

// False for separators and for the empty tail of the array, so loops over the items can run to the
// full array size.
bool IsItem(const PopupItem& item) { return item.text && *item.text; }

// The item of the popup that the stored value picks, or null.
const PopupItem* SelectedItem(const PopupRow& row) {
    if (row.kind == PV_STRING) {
        const std::string stored = MediaManager::GetStringPref(row.key);
        for (const PopupItem& item : row.items)
            if (IsItem(item) && item.string && stored == item.string) return &item;
        return nullptr;
    }
    const double stored = MediaManager::GetNumberPref(row.key);
    // NaN compares unequal to every number, so no item could match it.
    if (std::isnan(stored)) return nullptr;
    if (row.kind == PV_TRUNCATED) {
        // Fractions are dropped before comparing: 12.9 becomes 12 and picks the medium size. A
        // stored 0.5 or a negative number becomes less than 1 and picks the first item when the
        // row asks for that, while 10 matches nothing.
        const double whole = std::trunc(stored);
        if (row.firstBelowOne && whole < 1.0) return &row.items[0];
        for (const PopupItem& item : row.items)
            if (IsItem(item) && item.number == whole) return &item;
        return nullptr;
    }
    // Both sides are narrowed to float, so 33.334 stored in double precision still matches an item
    // that was widened from 33.334f. Compared as doubles, the two would differ in their low
    // digits.
    for (const PopupItem& item : row.items)
        if (IsItem(item) && static_cast<float>(stored) == static_cast<float>(item.number))
            return &item;
    return nullptr;
}

// The rectangle at the left edge of a row, used for labels: row 4 with width 64 gives (8, 120, 64,
// 20).
Rectangle RowRect(int row, int32_t width) { return Rectangle(LEFT, ROW_Y[row], width, ROW_HEIGHT); }

// Null controls are skipped because the command may arrive in a dialog that has no page with them:
// the scroll slider and its label exist just when the Top Scenes page was built. Each control is
// redrawn to show its new state.
void SetControlsEnabled(bool enabled, Control* a, Control* b) {
    for (Control* control : {a, b}) {
        if (!control) continue;
        if (enabled)
            control->Enable();
        else
            control->Disable();
        control->RequestDisplay();
    }
}

}  // namespace

// ---- Rows -------------------------------------------------------------------------------------

bool QORPrefsDialog::AddControl(View* control, const std::string& hint, uint32_t styleKind,
                                SimpleView* page) {
    // The callers pass a freshly made control and do not delete it when this fails, so ownership
    // is settled here: the local pointer holds the control during the call, and the page has it
    // once AddChild succeeds. After a false result the callers must not use the pointer again, and
    // they return null or false.
    ObjectPointer<View> hold(control);
    control->SetHint(hint);
    control->SetAnchorMode(View::AM_NONE);
    control->SetStyle(GetStyle(styleKind));
    return page->AddChild(control);
}

// The popup has command 0 because each menu item carries its own id, which AddPopupRows supplies.
// With the label at x 8 and 64 wide, the field starts at 8 + 64 + 8 = 80. The menu is still empty
// on return, so the caller has to fill it before selecting an item.
PopupMenu* QORPrefsDialog::AddPopupRow(const Rectangle& rect, const std::string& text,
                                       const std::string& hint, SimpleView* page) {
    if (!AddControl(new Label(this, text, rect, ColorRGBA(0, 0, 0, 0), 0), hint,
                    UIStyle::LABEL_STYLE, page)) {
        return nullptr;
    }
    const Rectangle field(rect.x + rect.width + GAP, rect.y, FIELD_WIDTH, rect.height);
    auto* popup = new PopupMenu(this, text, field, ColorRGBA(0, 0, 0, 0), 0);
    // One choice at a time, as the key holds a single value.
    popup->SetMultiple(false);
    popup->SetItemMark(true);
    return AddControl(popup, hint, UIStyle::POPUPMENU_STYLE, page) ? popup : nullptr;
}

Checkbox* QORPrefsDialog::AddCheckboxRow(const Rectangle& rect, const std::string& text,
                                         const std::string& hint, int32_t command, SimpleView* page,
                                         Label** label) {
    // Centres the box in its cell: a cell 20 high gives an inset of (20 - 12) / 2 = 4, so the box
    // measures 12 by 12. The inset comes from the height but is applied to the width as well, so
    // the cell should be square for a square box.
    const int32_t inset = (rect.height - CHECKBOX_SIZE) / 2;
    const Rectangle boxRect(rect.x + inset, rect.y + inset, rect.width - 2 * inset,
                            rect.height - 2 * inset);
    auto* box = new Checkbox(this, text, boxRect, ColorRGBA(0, 0, 0, 0), command);
    if (!AddControl(box, hint, UIStyle::CHECKBOX_STYLE, page)) return nullptr;
    // The caption starts where the cell ends, at x 28 for a cell at 8, and is a separate label.
    // Code that disables the box must therefore disable the caption too, which is why it can be
    // handed back to the caller.
    auto* caption = new Label(
        this, text, Rectangle(rect.x + rect.width, rect.y, CHECKBOX_LABEL_WIDTH, rect.height),
        ColorRGBA(0, 0, 0, 0), 0);
    if (!AddControl(caption, hint, UIStyle::LABEL_STYLE, page)) return nullptr;
    if (label) *label = caption;
    return box;
}

// Makes the caption first, then the slider beside it in the same column as the popup fields. The
// caption is handed back just on success, so on failure the caller's pointer stays as it was.
Slider* QORPrefsDialog::AddSliderRow(const Rectangle& rect, const std::string& text,
                                     const std::string& hint, int32_t command, float minimum,
                                     float maximum, SimpleView* page, Label** label) {
    auto* caption = new Label(this, text, rect, ColorRGBA(0, 0, 0, 0), 0);
    if (!AddControl(caption, hint, UIStyle::LABEL_STYLE, page)) return nullptr;
    const Rectangle field(rect.x + rect.width + GAP, rect.y, FIELD_WIDTH, rect.height);
    auto* slider = new Slider(this, text, field, ColorRGBA(0, 0, 0, 0), command);
    slider->Setup(minimum, maximum, false, false);
    slider->SetSize(View::VP_BAR, 12);
    slider->SetSize(View::VP_PLACE, 8);
    if (!AddControl(slider, hint, UIStyle::SLIDER_STYLE, page)) return nullptr;
    if (label) *label = caption;
    return slider;
}

// The text given here is also the title by which DisableButton later looks the button up, so a
// renamed button needs the same new text in the cache commands.
Button* QORPrefsDialog::AddButton(const Rectangle& rect, const std::string& text,
                                  const std::string& hint, int32_t command, SimpleView* page) {
    auto* button = new Button(this, text, rect, ColorRGBA(0, 0, 0, 0), command, false, false);
    return AddControl(button, hint, UIStyle::BUTTON_STYLE, page) ? button : nullptr;
}

bool QORPrefsDialog::AddCheckboxRows(int page, SimpleView* view) {
    // The whole table is scanned for each page, and its order sets the order in which the controls
    // are added. If a control fails, those already added stay in the page and the caller gives up
    // on it.
    for (const CheckboxRow& row : CHECKBOX_ROWS) {
        if (row.page != page) continue;
        Label* label = nullptr;
        Checkbox* box = AddCheckboxRow(Rectangle(LEFT, ROW_Y[row.row], ROW_HEIGHT, ROW_HEIGHT),
                                       row.text, row.hint, row.command, view, &label);
        if (!box) return false;
        // The box must start out in step with the stored value, because its command flips the
        // preference and does not read the box.
        box->SetChecked(MediaManager::GetBoolPref(row.key));
        // This row's controls are kept, because toggling the scene cache enables or disables them.
        if (row.command == 0xAA31) {
            m_compressionBox = box;
            m_compressionLabel = label;
        }
    }
    return true;
}

bool QORPrefsDialog::AddPopupRows(int page, SimpleView* view) {
    for (const PopupRow& row : POPUP_ROWS) {
        if (row.page != page) continue;
        PopupMenu* popup = AddPopupRow(RowRect(row.row, LABEL_WIDTH), row.text, row.hint, view);
        if (!popup) return false;
        Menu* menu = popup->GetMenu();
        // Items go in by table order. Text that is present but empty makes a separator, and null
        // text adds nothing.
        for (const PopupItem& item : row.items) {
            if (IsItem(item))
                menu->AddItem(item.text, item.command);
            else if (item.text)
                menu->AddSeparator();
        }
        // A stored value that fits no item leaves the popup without a selection made here, and the
        // preference is not corrected.
        if (const PopupItem* item = SelectedItem(row)) popup->Select(item->command);
        // The count stands to the right of the quantity popup, at x 80 + 128 + 8 = 216. Zero still
        // shows as "(0 total)"; a negative count means that the caller had none to give, and the
        // label is left out.
        if (page == PAGE_TOP_SCENES && row.row == 0 && m_recentCount >= 0) {
            char text[256];
            std::snprintf(text, sizeof text, "(%d total)", m_recentCount);
            const Rectangle& field = popup->GetRect();
            auto* total =
                new Label(this, text,
                          Rectangle(field.x + field.width + GAP, field.y, LABEL_WIDTH, ROW_HEIGHT),
                          ColorRGBA(0, 0, 0, 0), 0);
            if (!AddControl(total, "Number of available items in the Open Recent list.",
                            UIStyle::LABEL_STYLE, view)) {
                return false;
            }
        }
    }
    return true;
}

// ---- Pages ------------------------------------------------------------------------------------

bool QORPrefsDialog::BuildGeneralPage(SimpleView* page) {
    // The rows must be added before the next test, because AddCheckboxRows sets the two
    // compression pointers. Until then they are null and SetControlsEnabled would skip them.
    if (!AddPopupRows(PAGE_GENERAL, page) || !AddCheckboxRows(PAGE_GENERAL, page)) return false;
    if (!MediaManager::GetBoolPref("SCENE_CACHE"))
        SetControlsEnabled(false, m_compressionBox, m_compressionLabel);
    return true;
}

// Fills the page from the top: table popups in rows 0 and 1, table check boxes in 2 and 3, then by
// hand the slider in row 4, the cache sizes in 5 and 6 and the visit reset in 7. A new table row
// for this page would have to move these fixed numbers.
bool QORPrefsDialog::BuildTopScenesPage(SimpleView* page) {
    if (!AddPopupRows(PAGE_TOP_SCENES, page) || !AddCheckboxRows(PAGE_TOP_SCENES, page))
        return false;
    m_scrollSlider = AddSliderRow(
        RowRect(4, LABEL_WIDTH), "Scroll Speed:", "Select the mouse wheel scrolling speed.",
        CMD_PREFS_SCROLL_SPEED, SCROLL_SPEED_MINIMUM, SCROLL_SPEED_MAXIMUM, page, &m_scrollLabel);
    if (!m_scrollSlider) return false;
    // The slider already has its range of 1 to 30 from AddSliderRow when the stored speed is put
    // in.
    m_scrollSlider->SetValue(
        static_cast<float>(MediaManager::GetNumberPref("TOP_SCENES_SCROLLING")));
    // The scroll speed depends on browsing all entries, so both controls start disabled without
    // it; OnPageCommand keeps them in step afterwards.
    if (!MediaManager::GetBoolPref("TOP_SCENES_UNLIMITED"))
        SetControlsEnabled(false, m_scrollSlider, m_scrollLabel);

    // Holds the address of the member that receives the label, so one loop can fill both
    // m_thumbnailSizeLabel and m_sceneSizeLabel.
    struct CacheRow {
        int row;
        Label** label;
        const char* labelHint;
        const char* button;
        const char* buttonHint;
        int32_t command;
    };
    const CacheRow rows[] = {
        {5, &m_thumbnailSizeLabel, "Size of thumbnail images cache on disk.", "Clear Thumbnails",
         "Remove all thumbnail images from the cache.", CMD_PREFS_CLEAR_THUMBNAILS},
        {6, &m_sceneSizeLabel, "Size of scenes/models cache on disk.", "Clear Cache",
         "Remove all realtime caches for Razuzoro, LightWave, modo and other content.",
         CMD_PREFS_CLEAR_CACHE},
    };
    // 8 + 64 + 8 = 80, the column where the popup and slider fields begin.
    const int32_t buttonX = LEFT + LABEL_WIDTH + GAP;
    for (const CacheRow& row : rows) {
        // The text is a placeholder until a cache-size command measures the folder and
        // ShowCacheSize replaces it.
        auto* label =
            new Label(this, "0.0 MB", RowRect(row.row, LABEL_WIDTH), ColorRGBA(0, 0, 0, 0), 0);
        if (!AddControl(label, row.labelHint, UIStyle::LABEL_STYLE, page)) return false;
        label->Disable();
        *row.label = label;
        if (!AddButton(Rectangle(buttonX, ROW_Y[row.row], FIELD_WIDTH, ROW_HEIGHT), row.button,
                       row.buttonHint, row.command, page)) {
            return false;
        }
    }
    // The button is not kept in a member; the command handler finds it again by this title. It is
    // the last control of the page, so its success is the result of the whole page.
    return AddButton(Rectangle(buttonX, ROW_Y[7], FIELD_WIDTH, ROW_HEIGHT), "Reset Visits",
                     "Change sorting by resetting the visit counters in the cache.",
                     CMD_PREFS_RESET_VISITS, page) != nullptr;
}

bool QORPrefsDialog::BuildRazuzoroPage(SimpleView* page) {
    return AddCheckboxRows(PAGE_RAZUZORO, page);
}

bool QORPrefsDialog::BuildLightWavePage(SimpleView* page) {
    return AddCheckboxRows(PAGE_LIGHTWAVE, page);
}

bool QORPrefsDialog::BuildAssimpPage(SimpleView* page) {
    return AddCheckboxRows(PAGE_ASSIMP, page);
}

// ---- Commands ---------------------------------------------------------------------------------

bool QORPrefsDialog::OnPageCommand(int32_t commandId) {
    // Popups are searched before check boxes. An id found in neither table returns false, which
    // leaves the command to the caller.
    for (const PopupRow& row : POPUP_ROWS) {
        for (const PopupItem& item : row.items) {
            // The item test matters for command 0: separators and absent items carry that id and
            // would otherwise match it, writing a null string or 0.0 under some key.
            if (!IsItem(item) || item.command != commandId) continue;
            if (row.kind == PV_STRING)
                MediaManager::SetStringPref(row.key, item.string);
            else
                MediaManager::SetNumberPref(row.key, item.number);
            // Has to follow the write, since the mask is worked out from the present value of the
            // keys. Choosing the old value again can thus clear the bit.
            if (row.group != NO_GROUP) UpdateChangeMask(row.group);
            return true;
        }
    }
    for (const CheckboxRow& row : CHECKBOX_ROWS) {
        if (row.command != commandId) continue;
        // The new state comes from the stored value, not from the check box: a stored true becomes
        // false whatever the box shows. Sending the same command twice therefore restores the
        // first value.
        const bool old = MediaManager::GetBoolPref(row.key);
        MediaManager::SetBoolPref(row.key, !old);
        if (row.group != NO_GROUP) UpdateChangeMask(row.group);
        if (commandId == CMD_SCENE_CACHE) {
            // !old is the value just written, so compression can be chosen exactly while the scene
            // cache is on.
            SetControlsEnabled(!old, m_compressionBox, m_compressionLabel);
        } else if (commandId == CMD_LEGACY_MIPMAPS) {
            // The renderer keeps its own flag, so it is updated along with the preference and the
            // change applies without waiting for "OK".
            Renderer::LegacyMipmaps = !old;
        } else if (commandId == CMD_TOP_SCENES_UNLIMITED) {
            // Same rule as in BuildTopScenesPage, applied to the new value.
            SetControlsEnabled(!old, m_scrollSlider, m_scrollLabel);
        }
        return true;
    }
    return false;
}

// Every key of a group, for the comparison with the copy taken at opening.
bool QORPrefsDialog::GroupDiffers(uint32_t group) const {
    // Groups are compared for equality, not as bits, so the caller must pass one group at a time:
    // ASSIMP | FBX is 3 and would match no row. One differing key is enough, and the search stops
    // there. Since both tables are read, a new row with a group takes part in the comparison
    // without further code.
    for (const CheckboxRow& row : CHECKBOX_ROWS)
        if (row.group == group && DiffersFromSaved(row.key)) return true;
    for (const PopupRow& row : POPUP_ROWS)
        if (row.group == group && DiffersFromSaved(row.key)) return true;
    return false;
}

}  // namespace QOR
