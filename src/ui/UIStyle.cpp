/*
 * Builds the default styles of the interface and keeps one shared set of them, counted by Acquire
 * and Release. CreateDefaults walks the table of kinds, copies a source style where a row names
 * one and lets the row's function fill in faces and colours; GetStyle builds a missing kind on
 * demand. Colours come from the QOR.UIColors table of a Lua machine, with fixed fallbacks for some
 * keys. Faces and icons take images found by name, where a native .qori copy is preferred to the
 * PNG or TIFF source and is written to the user's data folder when missing.
 */
#include "ui/UIStyle.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "math/script/ColorScript.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/FaceCatalog.h"
#include "ui/View.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

UIStyle* UIStyle::ms_instance = nullptr;
int32_t UIStyle::ms_references = 0;
// Null until GetIcon first needs it. Clear deletes the map, so a change of style name drops the
// icons along with the styles and faces.
std::map<std::string, ObjectPointer<Icon>>* UIStyle::ms_icons = nullptr;

namespace {

using FC = StyleFace::FaceCell;
// Selection colours are set for states 0 to 47, which takes in the compass states 44 to 47 used
// below.
constexpr int32_t SELECTION_STATES = 48;

// The interface colours the default styles use when no machine holds QOR.UIColors (a program
// that read no colour script): the marker colour would draw text and faces invisible.
struct FallbackColor {
    const char* key;
    ColorRGBA color;
};
const FallbackColor FALLBACK_COLORS[] = {
    {"fontcolor", ColorRGBA(0.10f, 0.11f, 0.13f, 1.0f)},
    {"fontdisabledcolor", ColorRGBA(0.52f, 0.54f, 0.57f, 1.0f)},
    {"fontscrollcolor", ColorRGBA(0.10f, 0.11f, 0.13f, 1.0f)},
    {"fonttextdisabledcolor", ColorRGBA(0.45f, 0.47f, 0.50f, 1.0f)},
    {"tabcolor", ColorRGBA(0.10f, 0.11f, 0.13f, 1.0f)},
    {"tabinactivecolor", ColorRGBA(0.38f, 0.40f, 0.44f, 1.0f)},
    {"background", ColorRGBA(0.84f, 0.85f, 0.87f, 1.0f)},
    {"selectioncolor", ColorRGBA(0.23f, 0.47f, 0.78f, 0.45f)},
};

// Asks all machines first and takes a fallback only when none has the colour. A key found in
// neither place comes back as the marker colour.
ColorRGBA C(const char* key) {
    const ColorRGBA color = UIStyle::GetColor(nullptr, key);
    if (color != UIStyle::MARKER_COLOR) return color;
    for (const FallbackColor& fallback : FALLBACK_COLORS) {
        // The string_view makes this a comparison of characters; two const char pointers would be
        // compared by address.
        if (std::string_view(fallback.key) == key) return fallback.color;
    }
    return color;
}

// Sums and differences of colours can leave the range: a channel of 0.84 raised by 0.30 would be
// 1.14. The argument is a copy, so the caller's colour stays as it was.
ColorRGBA Clamped(ColorRGBA color) {
    color.Clamp();
    return color;
}

// Leaves QOR.<field> of the machine on the stack (nil when absent); false without QOR.
bool PushQorField(lua_State* L, const char* field) {
    lua_getglobal(L, "QOR");
    if (!lua_istable(L, -1)) {
        // On failure the stack is left as it was found, so callers pop only after true.
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, field);
    // Takes the QOR table out from under the field, so exactly one value is left for the caller to
    // pop, even when it is nil.
    lua_remove(L, -2);
    return true;
}

std::string PerUserPath(const std::string& name) {
    const Application* application = Application::Get();
    // Without an application there is no folder; SaveNative refuses the empty path and GetIcon
    // skips its check for a user's copy.
    if (!application) return std::string();
    std::string folder = application->GetDataPath(true);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

// Writes the image at path, creating its folder; false when either fails. The copy is written
// beside the path and renamed into place: a write stopped half-way (a full disk, the program
// ended meanwhile) leaves no partial copy that a later start would take for the image.
bool SaveNative(const Image& image, const std::string& path) {
    if (path.empty()) return false;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!System::IsDirectory(folder) && !System::MakePath(folder)) return false;
    // Being in the same folder, the temporary file is on the same file system as the target, which
    // std::rename needs to work reliably.
    const std::string temporary = path + ".tmp";
    if (image.Save(temporary.c_str()) && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    // Reached when either the save or the rename failed; a partial temporary file must not stay
    // behind.
    std::remove(temporary.c_str());
    return false;
}

void SetAllSelections(Style& style, const ColorRGBA& color) {
    for (int32_t state = 0; state < SELECTION_STATES; ++state) {
        style.SetSelectionColor(color, state);
    }
}

// ---- The default styles -------------------------------------------------------------------

void FillBase(UIStyle& ui, Style& s) {
    // The name stands for nine images, viewalpha_default_nw to viewalpha_default_se. The scroll
    // style starts as a copy of this style, and the list and tree styles as copies of that one.
    s.SetFace(ui.MakeNineCellFace(ui.GetName() + "/viewalpha_default"), Style::VS_DEFAULT);
}

// A face with only a transparent centre. Its name has no style folder in front, as no image
// belongs to it.
void FillEmpty(UIStyle& ui, Style& s) {
    StyleFace* face = ui.GetOrCreateFace("empty_face");
    face->SetColorElement(FC::FC_CENTER, ColorRGBA(0, 0, 0, 0));
    s.SetFace(face, Style::VS_DEFAULT);
    s.SetFontColor(C("fontcolor"), Style::VS_DEFAULT);
}

void FillBlend(UIStyle& ui, Style& s) {
    s.SetFace(ui.MakeBlendFace("blend_face", C("background")), Style::VS_DEFAULT);
    s.SetFontColor(C("fontcolor"), Style::VS_DEFAULT);
}

// Faces of states from images of the style folder, made by one builder.
void SetFaces(UIStyle& ui, Style& s, StyleFace* (UIStyle::*make)(const std::string&),
              std::initializer_list<std::pair<int32_t, const char*>> faces) {
    // The string built here is both the name of the face and the base of its image names. The
    // builder decides which cells it fills and whether a cell suffix is added.
    for (const auto& [state, image] : faces) {
        s.SetFace((ui.*make)(ui.GetName() + "/" + image), state);
    }
}

void FillButton(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeNineCellFace,
             {{Style::VS_DEFAULT, "button_default"},
              {Style::VS_HOVER, "button_hover"},
              {Style::VS_DOWN, "button_down"},
              {Style::VS_DISABLED, "button_disabled"}});
    s.SetFontColor(C("fontcolor"), Style::VS_HOVER);
    s.SetFontColor(C("fontcolor"), Style::VS_DOWN);
    s.SetFontColor(C("fontdisabledcolor"), Style::VS_DISABLED);
}

// Bars and their places are made of three cells along their axis: scroll_hplace_default needs the
// images _w, _center and _e, scroll_vplace_default _n, _center and _s. Each arrow is one image
// without a suffix.
void FillScroll(UIStyle& ui, Style& s) {
    s.SetFontColor(C("fontscrollcolor"), Style::VS_DEFAULT);
    SetFaces(ui, s, &UIStyle::MakeHorizontalFace,
             {{Style::VS_SCROLL_HPLACE_DEFAULT, "scroll_hplace_default"},
              {Style::VS_SCROLL_HPLACE_HOVER, "scroll_hplace_hover"},
              {Style::VS_SCROLL_HBAR_DEFAULT, "hbar_default"},
              {Style::VS_SCROLL_HBAR_HOVER, "hbar_hover"},
              {Style::VS_SCROLL_HBAR_DOWN, "hbar_down"}});
    SetFaces(ui, s, &UIStyle::MakeVerticalFace,
             {{Style::VS_SCROLL_VPLACE_DEFAULT, "scroll_vplace_default"},
              {Style::VS_SCROLL_VPLACE_HOVER, "scroll_vplace_hover"},
              {Style::VS_SCROLL_VBAR_DEFAULT, "vbar_default"},
              {Style::VS_SCROLL_VBAR_HOVER, "vbar_hover"},
              {Style::VS_SCROLL_VBAR_DOWN, "vbar_down"}});
    SetFaces(ui, s, &UIStyle::MakeSingleCellFace,
             {{Style::VS_SCROLL_LARROW_DEFAULT, "larrow_default"},
              {Style::VS_SCROLL_LARROW_HOVER, "larrow_hover"},
              {Style::VS_SCROLL_LARROW_DOWN, "larrow_down"},
              {Style::VS_SCROLL_RARROW_DEFAULT, "rarrow_default"},
              {Style::VS_SCROLL_RARROW_HOVER, "rarrow_hover"},
              {Style::VS_SCROLL_RARROW_DOWN, "rarrow_down"},
              {Style::VS_SCROLL_UARROW_DEFAULT, "uarrow_default"},
              {Style::VS_SCROLL_UARROW_HOVER, "uarrow_hover"},
              {Style::VS_SCROLL_UARROW_DOWN, "uarrow_down"},
              {Style::VS_SCROLL_DARROW_DEFAULT, "darrow_default"},
              {Style::VS_SCROLL_DARROW_HOVER, "darrow_hover"},
              {Style::VS_SCROLL_DARROW_DOWN, "darrow_down"}});
}

// Everything but the selection colour comes from the scroll style that this one is copied from.
void FillList(UIStyle&, Style& s) { SetAllSelections(s, C("selectioncolor")); }

void FillTree(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeSingleCellFace,
             {{Style::VS_TREE_NODE_OPEN, "treenode_open"},
              {Style::VS_TREE_NODE_CLOSED, "treenode_closed"},
              {Style::VS_TREE_NODE_EXPAND, "treenode_expand"},
              {Style::VS_TREE_NODE_MINIMIZE, "treenode_minimize"},
              {Style::VS_TREE_NODE_OPEN_DISABLED, "treenode_open_disabled"},
              {Style::VS_TREE_NODE_CLOSED_DISABLED, "treenode_closed_disabled"},
              {Style::VS_TREE_NODE_EXPAND_DISABLED, "treenode_expand_disabled"},
              {Style::VS_TREE_NODE_MINIMIZE_DISABLED, "treenode_minimize_disabled"}});
    SetAllSelections(s, C("selectioncolor"));
}

// names and states are paired by index, so an entry added to one needs its partner at the same
// place in the other. With the prefix play, VS_CHECK_HOVER gets the image play_check_hover.
void FillCheckboxImages(UIStyle& ui, Style& s, const std::string& prefix) {
    const std::string names[] = {prefix + "_default",        prefix + "_hover",
                                 prefix + "_down",           prefix + "_check_hover",
                                 prefix + "_check_disabled", prefix + "_disabled"};
    const int32_t states[] = {Style::VS_DEFAULT,     Style::VS_HOVER,          Style::VS_DOWN,
                              Style::VS_CHECK_HOVER, Style::VS_CHECK_DISABLED, Style::VS_DISABLED};
    for (size_t i = 0; i < std::size(states); ++i) {
        s.SetFace(ui.MakeSingleCellFace(ui.GetName() + "/" + names[i]), states[i]);
    }
}

void FillCheckbox(UIStyle& ui, Style& s) { FillCheckboxImages(ui, s, "checkbox"); }
void FillPlayCheckbox(UIStyle& ui, Style& s) { FillCheckboxImages(ui, s, "play"); }

// Tabs have no lower row of cells and the tab view below has no upper one, so the two faces
// complement each other. The default state is the inactive tab and gets the paler font colour.
void FillTab(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeUpperFace,
             {{Style::VS_DEFAULT, "tab_default"},
              {Style::VS_HOVER, "tab_hover"},
              {Style::VS_DOWN, "tab_down"}});
    s.SetFontColor(C("tabinactivecolor"), Style::VS_DEFAULT);
    s.SetFontColor(C("tabcolor"), Style::VS_HOVER);
    s.SetFontColor(C("tabcolor"), Style::VS_DOWN);
}

void FillTabView(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeLowerFace, {{Style::VS_DEFAULT, "tabview_default"}});
}

// The _ne at the end of the bar images belongs to their names: MakeCenterFace adds no suffix and
// puts the image in the centre cell.
void FillSlider(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeHorizontalFace,
             {{Style::VS_SLIDER_PLACE_DEFAULT, "slider_default"},
              {Style::VS_SLIDER_PLACE_HOVER, "slider_hover"},
              {Style::VS_SLIDER_PLACE_DISABLED, "slider_disabled"}});
    SetFaces(ui, s, &UIStyle::MakeCenterFace,
             {{Style::VS_SLIDER_BAR_DEFAULT, "slider_bar_default_ne"},
              {Style::VS_SLIDER_BAR_HOVER, "slider_bar_hover_ne"},
              {Style::VS_SLIDER_BAR_DOWN, "slider_bar_down_ne"},
              {Style::VS_SLIDER_BAR_DISABLED, "slider_bar_disabled_ne"}});
}

void FillTextbox(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeNineCellFace,
             {{Style::VS_DEFAULT, "textbox_default"}, {Style::VS_DISABLED, "textbox_disabled"}});
    s.SetFontColor(C("fontcolor"), Style::VS_DEFAULT);
    s.SetFontColor(C("fonttextdisabledcolor"), Style::VS_DISABLED);
    SetAllSelections(s, C("selectioncolor"));
}

void FillPopupMenu(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeNineCellFace,
             {{Style::VS_DEFAULT, "popupmenu_default"},
              {Style::VS_HOVER, "popupmenu_hover"},
              {Style::VS_DISABLED, "popupmenu_disabled"}});
    s.SetFontColor(C("fontcolor"), Style::VS_HOVER);
    s.SetFontColor(C("fontdisabledcolor"), Style::VS_DISABLED);
}

// Labels get no face of their own, only a font colour and an alignment, the same for the default
// and the disabled state.
void FillLabel(UIStyle&, Style& s) {
    for (int32_t state : {Style::VS_DEFAULT, Style::VS_DISABLED}) {
        s.SetFontColor(C("fontcolor"), state);
        s.SetTextAlign(View::AM_W, state);
    }
}

void FillColorWell(UIStyle& ui, Style& s) {
    s.SetFace(ui.MakeWellFace("colorwell_face", C("background")), Style::VS_DEFAULT);
    s.SetFontColor(C("fontcolor"), Style::VS_DEFAULT);
}

// The cell decides the image name too: the ruler is read from compass_ruler_n, place and marker
// from names ending in _center. The pointer, state 45, is a single image without a suffix and so
// is built apart from the loop.
void FillCompass(UIStyle& ui, Style& s) {
    const std::string folder = ui.GetName() + "/";
    const struct {
        int32_t state;
        const char* image;
        int32_t cell;
    } cells[] = {{44, "compass_ruler", FC::FC_N},
                 {46, "compass_place", FC::FC_CENTER},
                 {47, "compass_marker", FC::FC_CENTER}};
    for (const auto& c : cells) {
        StyleFace* face = ui.GetOrCreateFace(folder + c.image);
        ui.SetCellBitmap(folder + c.image, face, c.cell, true);
        s.SetFace(face, c.state);
    }
    s.SetFace(ui.MakeSingleCellFace(folder + "compass_pointer"), 45);
    SetAllSelections(s, C("selectioncolor"));
}

void FillResetButton(UIStyle& ui, Style& s) {
    SetFaces(ui, s, &UIStyle::MakeCenterFace,
             {{Style::VS_DEFAULT, "reset_button_default"},
              {Style::VS_DOWN, "reset_button_down"},
              {Style::VS_HOVER, "reset_button_hover"},
              {Style::VS_DISABLED, "reset_button_disabled"}});
}

// The style is a copy of the textbox style, so the scroll faces are added here, shared with the
// scroll style and not made again. The loop relies on the scroll states being consecutive from the
// first place to the last arrow. If no scroll style can be had, it does not run at all.
void FillTextView(UIStyle& ui, Style& s) {
    Style* scroll = ui.GetStyle(UIStyle::SCROLL_STYLE);
    for (int32_t state = Style::VS_SCROLL_HPLACE_DEFAULT;
         scroll && state <= Style::VS_SCROLL_DARROW_DOWN; ++state) {
        s.SetFace(scroll->GetFace(state), state);
    }
}

}  // namespace

// One row per kind, in building order: a copied style comes after its source.
struct UIStyle::Kind {
    // A single bit, so that kinds can be joined into the masks that CreateDefaults takes.
    uint32_t bit;
    const char* name;
    uint32_t copyOf;  // 0: a new style
    uint32_t with;    // the kinds built with it by GetStyle
    // Runs after the copy, so what it sets replaces what came from the source style.
    void (*fill)(UIStyle&, Style&);
};

// A row's index is also its index in m_styles. If a source came after its copy, CreateDefaults
// would find the source's slot empty and begin with a plain new style.
const UIStyle::Kind UIStyle::KINDS[KIND_QUANTITY] = {
    {BASE_STYLE, "BaseStyle", 0, 0, &FillBase},
    {EMPTY_STYLE, "EmptyStyle", 0, 0, &FillEmpty},
    {BLEND_STYLE, "BlendStyle", 0, 0, &FillBlend},
    {BUTTON_STYLE, "ButtonStyle", 0, 0, &FillButton},
    {SCROLL_STYLE, "ScrollStyle", BASE_STYLE, BASE_STYLE, &FillScroll},
    {LIST_STYLE, "ListStyle", SCROLL_STYLE, SCROLL_STYLE | BASE_STYLE, &FillList},
    {TREE_STYLE, "TreeStyle", SCROLL_STYLE, SCROLL_STYLE | LIST_STYLE | BASE_STYLE, &FillTree},
    {CHECKBOX_STYLE, "CheckboxStyle", 0, 0, &FillCheckbox},
    {TAB_STYLE, "TabStyle", 0, 0, &FillTab},
    {TABVIEW_STYLE, "TabViewStyle", 0, 0, &FillTabView},
    {SLIDER_STYLE, "SliderStyle", 0, 0, &FillSlider},
    {TEXTBOX_STYLE, "TextboxStyle", 0, 0, &FillTextbox},
    {POPUPMENU_STYLE, "PopupMenuStyle", 0, 0, &FillPopupMenu},
    {LABEL_STYLE, "LabelStyle", 0, 0, &FillLabel},
    {COLORWELL_STYLE, "ColorWellStyle", 0, 0, &FillColorWell},
    {COMPASS_STYLE, "CompassStyle", 0, 0, &FillCompass},
    {PLAY_CHECKBOX_STYLE, "PlayCheckboxStyle", 0, 0, &FillPlayCheckbox},
    {RESET_BUTTON_STYLE, "ResetButtonStyle", 0, 0, &FillResetButton},
    {TEXTVIEW_STYLE, "TextViewStyle", TEXTBOX_STYLE, TEXTBOX_STYLE | SCROLL_STYLE | BASE_STYLE,
     &FillTextView},
};

// Each call needs one Release. A new instance holds no styles yet; they come with CreateDefaults
// or GetStyle.
UIStyle* UIStyle::Acquire() {
    if (!ms_instance) ms_instance = new UIStyle;
    ++ms_references;
    return ms_instance;
}

void UIStyle::Release() {
    // With no instance the test ends before the count is lowered, so a surplus Release does not
    // drive it below zero.
    if (!ms_instance || --ms_references > 0) return;
    delete ms_instance;
    ms_instance = nullptr;
    ms_references = 0;
}

// The icon map is static and would not go with the members, hence the call.
UIStyle::~UIStyle() { Clear(); }

// Empties the style slots without removing them, and a null slot is what makes CreateDefaults
// build a kind again. Raw pointers from GetStyle, GetOrCreateFace and GetIcon must not be used
// after this unless the caller holds its own reference.
void UIStyle::Clear() {
    delete ms_icons;
    ms_icons = nullptr;
    m_faces.clear();
    for (ObjectPointer<Style>& style : m_styles) style = nullptr;
}

// Matches a single kind exactly; a mask of two kinds, or 0, gives -1.
int UIStyle::KindIndex(uint32_t kind) {
    for (size_t i = 0; i < KIND_QUANTITY; ++i) {
        if (KINDS[i].bit == kind) return int(i);
    }
    return -1;
}

// Builds the kinds of the mask that are still missing, so repeated calls only fill gaps. Asking
// for LIST_STYLE alone, with no scroll style built, starts it from an empty style; GetStyle avoids
// that by adding the kinds of the with column.
bool UIStyle::CreateDefaults(const std::string& styleName, bool reset, uint32_t kinds) {
    // A reset only takes effect when the name changes. With the same name the styles already built
    // are kept.
    if (reset && !m_styleName.empty() && m_styleName != styleName) Clear();
    m_styleName = styleName;
    for (size_t i = 0; i < KIND_QUANTITY && kinds; ++i) {
        const Kind& kind = KINDS[i];
        if (!(kinds & kind.bit) || m_styles[i]) continue;
        Style* source = kind.copyOf ? m_styles[size_t(KindIndex(kind.copyOf))].Get() : nullptr;
        ObjectPointer<Style> style = source ? new Style(*source) : new Style;
        style->SetName(m_styleName + kind.name);
        kind.fill(*this, *style);
        // The slot is filled last, so a fill function may ask GetStyle for another kind, as
        // FillTextView does, but not for its own: that slot still looks empty and the building
        // would start again without end.
        m_styles[i] = style;
    }
    return true;
}

// Asked for TREE_STYLE on an empty set, it builds base, scroll, list and tree in table order. The
// result stays owned by the set; an unknown kind gives null.
Style* UIStyle::GetStyle(uint32_t kind) {
    const int index = KindIndex(kind);
    if (index < 0) return nullptr;
    if (!m_styles[size_t(index)]) {
        CreateDefaults(m_styleName, false, kind | KINDS[index].with);
    }
    return m_styles[size_t(index)].Get();
}

// ---- Colours and the style name --------------------------------------------------------------

ColorRGBA UIStyle::GetColor(VirtualMachine* machine, const std::string& key) {
    // A null machine means all of them: the first that holds the colour wins. As the marker stands
    // for not found, a script colour equal to it is passed over too.
    if (!machine) {
        for (auto it = VirtualMachine::GetFirst(); it != VirtualMachine::GetEnd(); ++it) {
            const ColorRGBA color = GetColor(*it, key);
            if (color != MARKER_COLOR) return color;
        }
        return MARKER_COLOR;
    }
    lua_State* L = machine->GetState();
    if (!L || !PushQorField(L, "UIColors")) return MARKER_COLOR;
    ColorRGBA result = MARKER_COLOR;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, key.c_str());
        // Copied while the value is still on the stack: once popped, Lua may collect it. Anything
        // that is no colour leaves the marker in result.
        if (const ColorRGBA* color = ScriptValue<ColorRGBA>::FromLua(L, -1)) result = *color;
        lua_pop(L, 1);
    }
    // Pops UIColors whatever its type, so the stack ends as it began.
    lua_pop(L, 1);
    return result;
}

bool UIStyle::SetColor(VirtualMachine* machine, const std::string& key, const ColorRGBA& color) {
    if (!machine) {
        for (auto it = VirtualMachine::GetFirst(); it != VirtualMachine::GetEnd(); ++it) {
            // Stops at the first machine that has a UIColors table, even when the key is unknown
            // there; later machines are left alone.
            if (SetColor(*it, key, color)) return true;
        }
        return false;
    }
    lua_State* L = machine->GetState();
    if (!L || !PushQorField(L, "UIColors")) return false;
    const bool table = lua_istable(L, -1);
    if (table) {
        lua_getfield(L, -1, key.c_str());
        // Only a key that already holds a colour is replaced, so a misspelt one adds nothing to
        // the table. The result still is true then, as it only tells that the table exists.
        const bool isColor = ScriptValue<ColorRGBA>::FromLua(L, -1) != nullptr;
        lua_pop(L, 1);
        if (isColor) {
            ScriptValue<ColorRGBA>::PushToLua(L, color);
            // The new colour lies on top, so the table is at -2; lua_setfield pops the colour and
            // leaves the table for the last pop.
            lua_setfield(L, -2, key.c_str());
        }
    }
    lua_pop(L, 1);
    return table;
}

std::string UIStyle::GetStyleName(VirtualMachine* machine) {
    if (!machine) {
        for (auto it = VirtualMachine::GetFirst(); it != VirtualMachine::GetEnd(); ++it) {
            std::string name = GetStyleName(*it);
            if (!name.empty()) return name;
        }
        return std::string();
    }
    lua_State* L = machine->GetState();
    if (!L || !PushQorField(L, "UIStyleName")) return std::string();
    std::string name;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t length = 0;
        // lua_tolstring turns a number into a string in place, but only in the stack's copy, so
        // QOR.UIStyleName keeps its type. The text is copied before the pop, because Lua may free
        // it afterwards.
        const char* text = lua_tolstring(L, -1, &length);
        name.assign(text, length);
    }
    lua_pop(L, 1);
    return name;
}

// ---- Images, faces and icons ---------------------------------------------------------------

std::string UIStyle::ResolveImageName(const std::string& base) {
    // Only the name is wanted here, so an image decoded on the way is let go on return.
    ObjectPointer<Image> loaded;
    return ResolveImageName(base, loaded);
}

std::string UIStyle::ResolveImageName(const std::string& base, ObjectPointer<Image>& loaded) {
    return ResolveImageName(base, loaded, false);
}

std::string UIStyle::ResolveImageName(const std::string& base, ObjectPointer<Image>& loaded,
                                      bool readNative) {
    // The native file is looked for first; the PNG is decoded only when the search finds none.
    // With neither the result is an empty name.
    const std::string native = base + ".qori";
    if (const char* found = System::GetPath(native.c_str())) {
        // Read here, from where the search found it, the face element that takes the image
        // finds it in the catalog and does not search the folders for it again.
        ImageCatalog* catalog = ImageCatalog::GetActive();
        if (readNative && catalog && !catalog->Find(native, true))
            loaded = Image::LoadFound(native, std::string(found));
        return native;
    }
    const std::string png = base + ".png";
    if (!System::GetPath(png.c_str())) return std::string();
    // The loaded image may sit in a catalog: the handle lets it go as the catalog expects.
    loaded = Image::Load(png);
    // A failed save is ignored: the PNG name returned below works without the copy, which is then
    // tried again the next time. Even a successful one only counts from the next search on.
    if (loaded) SaveNative(*loaded, PerUserPath(native));
    return png;
}

// The suffixes are indexed by cell, so their order must follow the numbering of FaceCell. An
// invalid cell gives the base name unchanged.
std::string UIStyle::CellImageName(const std::string& base, int32_t cell) {
    static constexpr const char* SUFFIXES[StyleFace::FC_QUANTITY] = {
        "_nw", "_n", "_ne", "_w", "_center", "_e", "_sw", "_s", "_se"};
    return StyleFace::IsValidCell(cell) ? base + SUFFIXES[cell] : base;
}

// A face in the active catalog is used as it is and not stored in m_faces. Otherwise m_faces owns
// the face, and later calls with the same name get the same one, so the builders then set its
// cells anew.
StyleFace* UIStyle::GetOrCreateFace(const std::string& name) {
    if (FaceCatalog* catalog = FaceCatalog::GetActive()) {
        if (StyleFace* face = catalog->Find(name)) return face;
    }
    ObjectPointer<StyleFace>& made = m_faces[name];
    if (!made) made = new StyleFace(name);
    return made.Get();
}

bool UIStyle::SetCellBitmap(const std::string& base, StyleFace* face, int32_t cell,
                            bool withSuffix) {
    if (!face) return false;
    // The image read here (a PNG decoded for its native copy, or the native file where the
    // search found it) stays held, and listed in the image catalog, until the face element
    // has taken it, so that the element neither searches for it nor reads it again.
    ObjectPointer<Image> loaded;
    const std::string image =
        ResolveImageName(withSuffix ? CellImageName(base, cell) : base, loaded, true);
    return face->SetBitmapElement(cell, image);
}

// Each cell is set on its own and a failure is not reported, so a missing image does not keep the
// other cells from being set.
StyleFace* UIStyle::MakeCellFace(const std::string& name, std::initializer_list<int32_t> cells) {
    StyleFace* face = GetOrCreateFace(name);
    for (int32_t cell : cells) SetCellBitmap(name, face, cell, true);
    return face;
}

StyleFace* UIStyle::MakeNineCellFace(const std::string& name) {
    return MakeCellFace(name, {FC::FC_NW, FC::FC_N, FC::FC_NE, FC::FC_W, FC::FC_CENTER, FC::FC_E,
                               FC::FC_SW, FC::FC_S, FC::FC_SE});
}

// The image sits in the top left cell under its plain name, in contrast to MakeCenterFace, which
// uses the centre cell.
StyleFace* UIStyle::MakeSingleCellFace(const std::string& name) {
    StyleFace* face = GetOrCreateFace(name);
    SetCellBitmap(name, face, FC::FC_NW, false);
    return face;
}

StyleFace* UIStyle::MakeCenterFace(const std::string& name) {
    StyleFace* face = GetOrCreateFace(name);
    SetCellBitmap(name, face, FC::FC_CENTER, false);
    return face;
}

StyleFace* UIStyle::MakeVerticalFace(const std::string& name) {
    return MakeCellFace(name, {FC::FC_N, FC::FC_CENTER, FC::FC_S});
}

StyleFace* UIStyle::MakeHorizontalFace(const std::string& name) {
    return MakeCellFace(name, {FC::FC_W, FC::FC_CENTER, FC::FC_E});
}

StyleFace* UIStyle::MakeUpperFace(const std::string& name) {
    return MakeCellFace(name, {FC::FC_NW, FC::FC_N, FC::FC_NE, FC::FC_W, FC::FC_CENTER, FC::FC_E});
}

StyleFace* UIStyle::MakeLowerFace(const std::string& name) {
    return MakeCellFace(name, {FC::FC_W, FC::FC_CENTER, FC::FC_E, FC::FC_SW, FC::FC_S, FC::FC_SE});
}

// Shades the base colour into a sunken frame: with a base of 0.84, a locolor of 0.20 and a hicolor
// of 0.10, the upper and left cells get 0.64 and the lower and right ones 0.94. The centre runs
// between a darker and a lighter shade of the base.
StyleFace* UIStyle::MakeBlendFace(const std::string& name, const ColorRGBA& base) {
    StyleFace* face = GetOrCreateFace(name);
    const ColorRGBA hi = Clamped(base + C("hicolor")), lo = Clamped(base - C("locolor"));
    const ColorRGBA src = Clamped(base + C("srccolor")), dst = Clamped(base - C("dstcolor"));
    for (int32_t cell : {FC::FC_NW, FC::FC_N, FC::FC_NE, FC::FC_W}) {
        face->SetColorElement(cell, lo);
    }
    face->SetColorElement(FC::FC_CENTER, dst, src, true);
    for (int32_t cell : {FC::FC_E, FC::FC_SW, FC::FC_S, FC::FC_SE}) {
        face->SetColorElement(cell, hi);
    }
    face->SetCenterAsBackground(true, false);
    // These two corners touch all four sides between them.
    for (int32_t cell : {FC::FC_NW, FC::FC_SE}) {
        face->SetElementWidth(cell, 1);
        face->SetElementHeight(cell, 1);
    }
    return face;
}

// Like MakeBlendFace but with a frame 2 wide that changes colour across its width, and with a
// clear centre that lets what lies behind show through.
StyleFace* UIStyle::MakeWellFace(const std::string& name, const ColorRGBA& base) {
    StyleFace* face = GetOrCreateFace(name);
    const ColorRGBA hi = Clamped(base + C("hicolor")), lo = Clamped(base - C("locolor"));
    const ColorRGBA shd = Clamped(base - C("shdcolor")), clear(0, 0, 0, 0);
    // Four colours: top left, top right, bottom left, bottom right.
    const struct {
        int32_t cell;
        ColorRGBA c[4];
    } corners[] = {{FC::FC_NW, {lo, lo, lo, shd}},
                   {FC::FC_NE, {lo, lo, clear, hi}},
                   {FC::FC_SW, {lo, shd, hi, hi}},
                   {FC::FC_SE, {clear, hi, hi, hi}}};
    for (const auto& corner : corners) {
        face->SetColorElement(corner.cell, corner.c[0], &corner.c[1], &corner.c[2], &corner.c[3]);
    }
    face->SetColorElement(FC::FC_N, lo, shd, true);
    face->SetColorElement(FC::FC_W, lo, shd, false);
    face->SetColorElement(FC::FC_CENTER, clear);
    face->SetColorElement(FC::FC_E, clear, hi, true);
    face->SetColorElement(FC::FC_S, clear, hi, true);
    face->SetCenterAsBackground(true, false);
    for (int32_t cell : {FC::FC_NW, FC::FC_SE}) {
        face->SetElementWidth(cell, 2);
        face->SetElementHeight(cell, 2);
    }
    return face;
}

// Icons are kept by name alone: once made, an icon is returned whatever tif says. The pointer
// stays owned by the map.
Icon* UIStyle::GetIcon(const std::string& name, bool tif) {
    if (!ms_icons) ms_icons = new std::map<std::string, ObjectPointer<Icon>>;
    const auto found = ms_icons->find(name);
    if (found != ms_icons->end()) return found->second.Get();
    const std::string source = name + (tif ? ".tif" : ".png");
    // The source must be found even when a native copy exists. A miss is not stored, so the next
    // call searches again.
    if (!System::GetPath(source.c_str())) return nullptr;
    const std::string nativeName = name + ".qori";
    const std::string nativePath = PerUserPath(nativeName);
    std::string imageName = source;
    // The user's copy first, then the one shipped with the look; only without either is the
    // source decoded (and a copy kept for the next start).
    ImageCatalog* images = ImageCatalog::GetActive();
    // A shipped copy is read from where the search found it and held until the icon's face
    // element has taken it from the catalog, which then neither searches nor reads again.
    ObjectPointer<Image> loaded;
    const char* shipped = nullptr;
    // shipped is only set when the user's copy is missing, as the second test is skipped
    // otherwise. A null shipped below therefore means that the user's copy is the one in use.
    if ((!nativePath.empty() && System::FileExists(nativePath)) ||
        (shipped = System::GetPath(nativeName.c_str()))) {
        imageName = nativeName;
        if (shipped && images && !images->Find(nativeName, true))
            loaded = Image::LoadFound(nativeName, std::string(shipped));
    } else if (images) {
        Image* image = images->Find(source);
        // Find may hand back some other image than the one asked for, so the name is compared
        // before anything is saved under it. If this or the save fails, imageName stays the source
        // and the icon is made from that.
        if (image && image->GetName() == source && SaveNative(*image, nativePath)) {
            imageName = nativeName;
        }
    }
    ObjectPointer<Icon> icon = new Icon(imageName, true, false);
    (*ms_icons)[name] = icon;
    return icon.Get();
}

}  // namespace QOR
