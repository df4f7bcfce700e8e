// UIStyle: the manager that gives every window of the process the same look. It builds on
// demand 19 styles, one per kind of view or control, from the images of a folder named
// after the current UI style (script value QOR.UIStyleName) and from the table of UI colours
// QOR.UIColors, and hands out icons for named UI images through a cache. PNG sources are
// converted once into native images under the per-user data folder, which later runs read.
//
// One manager for the process, reference counted (Acquire, Release); user-interface thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "math/ColorRGBA.h"
#include "object/ObjectPointer.h"
#include "ui/Icon.h"
#include "ui/Style.h"
#include "ui/StyleFace.h"

namespace QOR {

class Image;
class VirtualMachine;

class UIStyle {
public:
    // The kinds of style, single bits.
    enum UIStyleKind : uint32_t {
        BASE_STYLE = 0x1,
        EMPTY_STYLE = 0x2,
        SCROLL_STYLE = 0x4,
        CHECKBOX_STYLE = 0x8,
        SLIDER_STYLE = 0x10,
        LIST_STYLE = 0x20,
        TREE_STYLE = 0x40,
        BLEND_STYLE = 0x80,
        TEXTBOX_STYLE = 0x100,
        LABEL_STYLE = 0x200,
        TAB_STYLE = 0x400,
        POPUPMENU_STYLE = 0x800,
        TABVIEW_STYLE = 0x1000,
        BUTTON_STYLE = 0x2000,
        COLORWELL_STYLE = 0x4000,
        COMPASS_STYLE = 0x8000,
        PLAY_CHECKBOX_STYLE = 0x10000,
        RESET_BUTTON_STYLE = 0x20000,
        TEXTVIEW_STYLE = 0x40000,
    };
    static constexpr size_t KIND_QUANTITY = 19;
    // The colour of a key that no table defines.
    static constexpr ColorRGBA MARKER_COLOR{-1.0f, -1.0f, -1.0f, -1.0f};

    static UIStyle* Acquire();
    static void Release();

    // The style of one kind, built first (with the kinds it is copied from) when missing;
    // null for anything but a single kind.
    virtual Style* GetStyle(uint32_t kind);
    virtual ~UIStyle();
    // Releases the cached icons and faces and the 19 styles; the style name stays.
    virtual void Clear();

    // A reset with another name clears everything first; then the kinds (bits) still
    // missing are built. True.
    bool CreateDefaults(const std::string& styleName, bool reset, uint32_t kinds);
    const std::string& GetName() const { return m_styleName; }

    // With a machine its QOR.UIColors, else the first live machine that defines the key.
    static ColorRGBA GetColor(VirtualMachine* machine, const std::string& key);
    // Replaces an entry that already is a colour; true when a UIColors table was found.
    static bool SetColor(VirtualMachine* machine, const std::string& key, const ColorRGBA& color);
    static std::string GetStyleName(VirtualMachine* machine);

    // base + ".qori" when found, else base + ".png" (a native copy written under the
    // per-user data folder), else empty.
    static std::string ResolveImageName(const std::string& base);
    // The same; a PNG read for the native copy is handed back in loaded.
    static std::string ResolveImageName(const std::string& base, ObjectPointer<Image>& loaded);
    // The same; with readNative a native image found is also read into loaded, unless the
    // active image catalog already holds one of its name.
    static std::string ResolveImageName(const std::string& base, ObjectPointer<Image>& loaded,
                                        bool readNative);
    // base plus the suffix of the face cell ("_nw" ... "_se"); other cells leave it as is.
    static std::string CellImageName(const std::string& base, int32_t cell);
    // The catalog's face of the name, else the one made earlier and not drawn yet, else a
    // new empty face; never two faces of one name.
    StyleFace* GetOrCreateFace(const std::string& name);
    bool SetCellBitmap(const std::string& base, StyleFace* face, int32_t cell, bool withSuffix);

    StyleFace* MakeNineCellFace(const std::string& name);
    StyleFace* MakeSingleCellFace(const std::string& name);
    StyleFace* MakeVerticalFace(const std::string& name);
    StyleFace* MakeHorizontalFace(const std::string& name);
    StyleFace* MakeUpperFace(const std::string& name);
    StyleFace* MakeLowerFace(const std::string& name);
    // The face with the image of its own name (no suffix) in FC_CENTER.
    StyleFace* MakeCenterFace(const std::string& name);
    // A colour face with a 1-pixel frame lighter below right, darker above left.
    StyleFace* MakeBlendFace(const std::string& name, const ColorRGBA& base);
    // A colour face with a 2-pixel shaded, sunken frame.
    StyleFace* MakeWellFace(const std::string& name, const ColorRGBA& base);

    // The cached icon of a UI image (name + ".tif" or ".png"); null when there is no source.
    static Icon* GetIcon(const std::string& name, bool tif);

private:
    UIStyle() = default;
    struct Kind;
    static const Kind KINDS[KIND_QUANTITY];
    static int KindIndex(uint32_t kind);
    // The face of cells from the images base + suffix.
    StyleFace* MakeCellFace(const std::string& name, std::initializer_list<int32_t> cells);

    std::array<ObjectPointer<Style>, KIND_QUANTITY> m_styles;
    std::string m_styleName;
    // Faces made here that the catalog does not list yet (it does once they are drawn).
    std::map<std::string, ObjectPointer<StyleFace>> m_faces;

    static UIStyle* ms_instance;
    static int32_t ms_references;
    static std::map<std::string, ObjectPointer<Icon>>* ms_icons;
};

}  // namespace QOR
