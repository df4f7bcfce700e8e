// The default look that the build draws: the styles built from its folder and its colours
// script give each kind its faces, every bitmap cell names an image of the folder that decodes,
// the font colours are the script's, the interface icons are there, and the faces of a checked
// box show its tick.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ImageCodecs.h"
#include "platform/Media.h"
#include "scripting/VirtualMachine.h"
#include "support/RecordingWindowSystem.h"
#include "support/StyleTestSupport.h"
#include "system/System.h"
#include "ui/Checkbox.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/StyleFace.h"
#include "ui/UIStyle.h"

namespace QOR {
namespace {

// Comes from the build and prefixes both kinds of expected name: STYLE + "ButtonStyle" for a
// style, STYLE + "/" + "button_down" for a face and its images.
const std::string STYLE = QOR_UI_STYLE_NAME;

// The pixel size of an image file of the data folder; (0, 0) when it does not decode.
std::pair<int, int> DecodedSize(const std::string& name) {
    // A file that cannot be opened raises no exception: the vector below is then simply empty, and
    // the importer has nothing to decode.
    std::ifstream file(std::string(QOR_DATA_DIR) + "/" + name, std::ios::binary);
    // Iterators do not convert to unsigned char, so the braces pick the constructor that copies a
    // range, not the one that takes a list of elements.
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    // The length test comes first because size() - 4 would wrap round for a shorter name, and
    // compare would throw on such a position.
    const bool tif = name.size() > 4 && name.compare(name.size() - 4, 4, ".tif") == 0;
    // The suffix alone picks the codec: anything that does not end in ".tif" is read as PNG. The
    // importer is declared after the bytes, so it is destroyed before them.
    auto importer = tif ? Platform::ImageCodecs::OpenTiffImporter(bytes.data(), bytes.size())
                        : Platform::ImageCodecs::OpenPngImporter(bytes.data(), bytes.size());
    Platform::ImageDescription description;
    if (!importer || importer->Describe(description) != 0) return {0, 0};
    return {description.width, description.height};
}

// The styles are built before each test, in a fixed order: the folder becomes searchable, the
// colours script runs, then the styles are created. The font test expects the script's colours
// inside the finished styles, so the script has to run before CreateDefaults.
class DefaultLookTest : public testing::Test {
protected:
    void SetUp() override {
        // The data folder is a search directory, as it is the program's.
        System::InsertDirectory(QOR_DATA_DIR);
        ASSERT_TRUE(machine.RunFile("UIColors.lua"));
        ui = UIStyle::Acquire();
        // The tests build their expected names from STYLE while the styles are created under the
        // name UIStyle reports. Were the two different, every name check would fail, so setting up
        // stops here.
        ASSERT_EQ(UIStyle::GetStyleName(nullptr), STYLE);
        ui->CreateDefaults(UIStyle::GetStyleName(nullptr), true, 0x7FFFF);
    }
    // Undoes SetUp in reverse order: the styles are released before their folder leaves the search
    // directories. The scope and the machine are members, so both still exist at this point.
    void TearDown() override {
        UIStyle::Release();
        System::RemoveDirectory(QOR_DATA_DIR);
    }
    // A kind is a single bit, as the bitmap test relies on when it walks the kinds by shifting.
    Style* Kind(uint32_t kind) { return ui->GetStyle(kind); }

    // Declared before the machine, so it is constructed first and destroyed last.
    QOR::Test::StyleScope scope;
    VirtualMachine machine;
    UIStyle* ui = nullptr;
};

TEST_F(DefaultLookTest, EveryKindHasItsFacesFromTheFolder) {
    constexpr int32_t NW = StyleFace::FC_NW, N = StyleFace::FC_N, NE = StyleFace::FC_NE,
                      W = StyleFace::FC_W, CENTER = StyleFace::FC_CENTER, E = StyleFace::FC_E,
                      SW = StyleFace::FC_SW, S = StyleFace::FC_S, SE = StyleFace::FC_SE;
    const std::vector<int32_t> nine = {NW, N, NE, W, CENTER, E, SW, S, SE};
    // A row names one face and where its images must be. With cells listed, each has its own
    // suffixed image. With none, the single unsuffixed image sits in plainCell:
    // "slider_bar_down_ne" is expected in CENTER as "slider_bar_down_ne.png", where "_ne" belongs
    // to the face's name and is not a cell suffix.
    struct Row {
        uint32_t kind;
        const char* styleName;
        int32_t state;
        const char* face;
        std::vector<int32_t> cells;  // cells of images with their suffix; empty: the image
                                     // of the face's own name
        int32_t plainCell = NW;
    };
    // The cells follow the way a part stretches: a horizontal one has W, CENTER and E, a vertical
    // one N, CENTER and S. Only the listed cells are checked; a row does not claim that the others
    // are empty.
    const Row rows[] = {
        {UIStyle::BASE_STYLE, "BaseStyle", Style::VS_DEFAULT, "viewalpha_default", nine},
        {UIStyle::BUTTON_STYLE, "ButtonStyle", Style::VS_DOWN, "button_down", nine},
        {UIStyle::BUTTON_STYLE, "ButtonStyle", Style::VS_DISABLED, "button_disabled", nine},
        {UIStyle::SCROLL_STYLE,
         "ScrollStyle",
         Style::VS_SCROLL_HPLACE_HOVER,
         "scroll_hplace_hover",
         {W, CENTER, E}},
        {UIStyle::SCROLL_STYLE,
         "ScrollStyle",
         Style::VS_SCROLL_VBAR_DOWN,
         "vbar_down",
         {N, CENTER, S}},
        {UIStyle::SCROLL_STYLE, "ScrollStyle", Style::VS_SCROLL_DARROW_HOVER, "darrow_hover", {}},
        {UIStyle::LIST_STYLE, "ListStyle", Style::VS_SCROLL_LARROW_DOWN, "larrow_down", {}},
        {UIStyle::TREE_STYLE,
         "TreeStyle",
         Style::VS_TREE_NODE_MINIMIZE_DISABLED,
         "treenode_minimize_disabled",
         {}},
        {UIStyle::CHECKBOX_STYLE,
         "CheckboxStyle",
         Style::VS_CHECK_HOVER,
         "checkbox_check_hover",
         {}},
        {UIStyle::TAB_STYLE, "TabStyle", Style::VS_HOVER, "tab_hover", {NW, N, NE, W, CENTER, E}},
        {UIStyle::TABVIEW_STYLE,
         "TabViewStyle",
         Style::VS_DEFAULT,
         "tabview_default",
         {W, CENTER, E, SW, S, SE}},
        {UIStyle::SLIDER_STYLE,
         "SliderStyle",
         Style::VS_SLIDER_PLACE_DISABLED,
         "slider_disabled",
         {W, CENTER, E}},
        {UIStyle::SLIDER_STYLE,
         "SliderStyle",
         Style::VS_SLIDER_BAR_DOWN,
         "slider_bar_down_ne",
         {},
         CENTER},
        {UIStyle::TEXTBOX_STYLE, "TextboxStyle", Style::VS_DISABLED, "textbox_disabled", nine},
        {UIStyle::POPUPMENU_STYLE, "PopupMenuStyle", Style::VS_HOVER, "popupmenu_hover", nine},
        {UIStyle::COMPASS_STYLE, "CompassStyle", 44, "compass_ruler", {N}},
        {UIStyle::COMPASS_STYLE, "CompassStyle", 45, "compass_pointer", {}},
        {UIStyle::COMPASS_STYLE, "CompassStyle", 47, "compass_marker", {CENTER}},
        {UIStyle::PLAY_CHECKBOX_STYLE,
         "PlayCheckboxStyle",
         Style::VS_DISABLED,
         "play_disabled",
         {}},
        {UIStyle::RESET_BUTTON_STYLE,
         "ResetButtonStyle",
         Style::VS_HOVER,
         "reset_button_hover",
         {},
         CENTER},
        {UIStyle::TEXTVIEW_STYLE,
         "TextViewStyle",
         Style::VS_SCROLL_HBAR_HOVER,
         "hbar_hover",
         {W, CENTER, E}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.face);
        Style* style = Kind(row.kind);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->GetName(), STYLE + row.styleName);
        StyleFace* face = style->GetFace(row.state);
        ASSERT_NE(face, nullptr);
        const std::string base = STYLE + "/" + row.face;
        EXPECT_EQ(face->GetName(), base);
        // The two checks exclude each other: with an empty list the loop below does not run, and
        // with cells listed this block is skipped.
        if (row.cells.empty()) {
            ASSERT_NE(face->GetElement(row.plainCell), nullptr);
            EXPECT_EQ(face->GetElement(row.plainCell)->GetImageName(), base + ".png");
        }
        for (int32_t cell : row.cells) {
            FaceElement* element = face->GetElement(cell);
            ASSERT_NE(element, nullptr) << cell;
            // The suffix is taken from UIStyle::CellImageName, so a row fixes which cells are
            // filled but not how their suffixes are spelled.
            EXPECT_EQ(element->GetImageName(), UIStyle::CellImageName(base, cell) + ".png");
        }
    }
}

TEST_F(DefaultLookTest, EveryBitmapCellIsAnImageOfTheFolder) {
    size_t images = 0;
    // The shift visits each bit from 1 up to and including TEXTVIEW_STYLE, so every bit in that
    // range must have a style. A new kind above that bit needs a new limit here.
    for (uint32_t kind = 1; kind <= UIStyle::TEXTVIEW_STYLE; kind <<= 1) {
        Style* style = Kind(kind);
        ASSERT_NE(style, nullptr) << kind;
        // The range takes in the compass states 44, 45 and 47 that the table above uses. A state
        // without a face is passed over by the condition of the inner loop.
        for (int32_t state = 0; state < 48; ++state) {
            const StyleFace* face = style->GetFace(state);
            for (int32_t cell = 0; face && cell < StyleFace::FC_QUANTITY; ++cell) {
                const FaceElement* element = face->GetElement(cell);
                if (!element || !element->IsBitmap()) continue;
                SCOPED_TRACE(style->GetName() + " " + face->GetName());
                ASSERT_FALSE(element->GetImageName().empty()) << "cell " << cell;
                const auto [width, height] = DecodedSize(element->GetImageName());
                EXPECT_GT(width, 0) << element->GetImageName();
                EXPECT_GT(height, 0) << element->GetImageName();
                // Counts cells, not files: an image used by two cells or two states counts twice.
                ++images;
            }
        }
    }
    // Missing faces and cells without a bitmap are skipped silently, so without this minimum the
    // test would pass on styles that have no images at all.
    EXPECT_GT(images, 100u);
}

TEST_F(DefaultLookTest, FontAndSelectionColoursComeFromTheScript) {
    struct Row {
        uint32_t kind;
        int32_t state;
        const char* key;
    };
    // The same key may serve several states and kinds: a disabled label keeps "fontcolor", while a
    // disabled button changes to "fontdisabledcolor".
    const Row fonts[] = {
        {UIStyle::EMPTY_STYLE, Style::VS_DEFAULT, "fontcolor"},
        {UIStyle::BLEND_STYLE, Style::VS_DEFAULT, "fontcolor"},
        {UIStyle::BUTTON_STYLE, Style::VS_HOVER, "fontcolor"},
        {UIStyle::BUTTON_STYLE, Style::VS_DISABLED, "fontdisabledcolor"},
        {UIStyle::SCROLL_STYLE, Style::VS_DEFAULT, "fontscrollcolor"},
        {UIStyle::TAB_STYLE, Style::VS_DEFAULT, "tabinactivecolor"},
        {UIStyle::TAB_STYLE, Style::VS_DOWN, "tabcolor"},
        {UIStyle::TEXTBOX_STYLE, Style::VS_DISABLED, "fonttextdisabledcolor"},
        {UIStyle::POPUPMENU_STYLE, Style::VS_DISABLED, "fontdisabledcolor"},
        {UIStyle::LABEL_STYLE, Style::VS_DISABLED, "fontcolor"},
        {UIStyle::COLORWELL_STYLE, Style::VS_DEFAULT, "fontcolor"},
    };
    for (const Row& row : fonts) {
        SCOPED_TRACE(row.key);
        const ColorRGBA expected = UIStyle::GetColor(nullptr, row.key);
        // The comparison below cannot tell a colour the script sets from the marker if both sides
        // hold the marker, so the key itself is checked first.
        EXPECT_NE(expected, UIStyle::MARKER_COLOR) << "the script defines it";
        EXPECT_EQ(Kind(row.kind)->GetFontColor(row.state), expected);
    }
    const ColorRGBA selection = UIStyle::GetColor(nullptr, "selectioncolor");
    for (uint32_t kind : {UIStyle::LIST_STYLE, UIStyle::TREE_STYLE, UIStyle::TEXTBOX_STYLE,
                          UIStyle::COMPASS_STYLE}) {
        EXPECT_EQ(Kind(kind)->GetSelectionColor(30), selection) << kind;
    }
    // The colour faces are shaded from the script's background and frame colours.
    for (const char* key : {"background", "hicolor", "locolor", "srccolor", "dstcolor", "shdcolor",
                            "iconbasecolor", "iconhovercolor", "iconclickcolor", "spatialcolor"}) {
        // Only the presence of these keys is checked here, not how the faces use them.
        EXPECT_NE(UIStyle::GetColor(nullptr, key), UIStyle::MARKER_COLOR) << key;
    }
}

TEST_F(DefaultLookTest, TheInterfaceIconsAreThere) {
    for (const char* name : {"NavigationTranslate", "NavigationRotate", "Zoom", "View",
                             "NavigationScale", "Bank", "ZoomSelected", "ZoomCenter"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(UIStyle::GetIcon(name, true), nullptr);
        // The names carry no folder, so the icons lie directly in the data folder, unlike the
        // style images, which are under STYLE. The suffix sends them through the TIFF importer.
        EXPECT_EQ(DecodedSize(std::string(name) + ".tif"), std::make_pair(24, 24));
    }
}

// The images of a check box's face, read back from the folder: a checked, enabled box rests
// in the down state, whose image shows the tick in the accent colour; an unchecked box's
// image shows none.
TEST_F(DefaultLookTest, ACheckedBoxShowsItsTickInTheAccentColour) {
    // Declared before the window so that it outlives it.
    QOR::Test::RecordingWindowSystem windowSystem;
    ObjectPointer<RenderWindow> window = new RenderWindow(
        "box", Rectangle(0, 0, 32, 32), ColorRGBA(1, 1, 1, 1), Window::TYPE_DOCUMENT, 0);
    // The accent of the generated look, (58, 120, 200), with room for the tick's antialiasing.
    const auto accentPixels = [](const std::string& name) {
        std::ifstream file(std::string(QOR_DATA_DIR) + "/" + name, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                               std::istreambuf_iterator<char>()};
        auto importer = Platform::ImageCodecs::OpenPngImporter(bytes.data(), bytes.size());
        Platform::ImageDescription description;
        if (!importer || importer->Describe(description) != 0 ||
            description.layout != Platform::PixelLayout::BGRA8) {
            // An unreadable image gives -1 and not 0, because 0 is the right answer for an
            // unchecked box: a broken file would otherwise pass as one without a tick.
            return -1;
        }
        // The cast comes first so that the whole product is computed in size_t. Four bytes a
        // pixel, rows without padding.
        std::vector<unsigned char> pixels(size_t(description.width) * description.height * 4);
        if (importer->Draw(pixels.data()) != 0) return -1;
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const int b = pixels[i], g = pixels[i + 1], r = pixels[i + 2], a = pixels[i + 3];
            // Adds 1 for a nearly opaque, clearly blue pixel. The accent itself passes: b is 200,
            // b - r is 142, b - g is 80. A grey pixel has differences of 0 and fails, and so does
            // the accent mixed half and half with white, about (156, 187, 227), where b - r is
            // only 71.
            count += a > 200 && b > 150 && b - r > 80 && b - g > 30;
        }
        return count;
    };
    struct Case {
        const char* name;
        bool checked;
        int32_t state;
    };
    const Case cases[] = {{"checked", true, Style::VS_DOWN},
                          {"unchecked", false, Style::VS_DEFAULT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectPointer<Checkbox> box =
            new Checkbox(window.Get(), "box", Rectangle(8, 8, 14, 14), ColorRGBA(0, 0, 0, 0), 1);
        box->SetStyle(Kind(UIStyle::CHECKBOX_STYLE));
        box->SetChecked(c.checked);
        // The face below is looked up by this state, so a wrong state would have the wrong images
        // counted.
        ASSERT_EQ(box->GetViewStateValue(), c.state);
        const StyleFace* face = box->GetStyle()->GetFace(box->GetViewStateValue());
        ASSERT_NE(face, nullptr) << box->GetViewStateValue();
        int images = 0, accent = 0;
        for (int32_t cell = 0; cell < StyleFace::FC_QUANTITY; ++cell) {
            const FaceElement* element = face->GetElement(cell);
            if (!element || !element->IsBitmap()) continue;
            const int count = accentPixels(element->GetImageName());
            ASSERT_GE(count, 0) << element->GetImageName();
            // The tick may lie in any cell of the face, so the pixels are summed over all its
            // bitmap cells.
            accent += count;
            ++images;
        }
        // A face without bitmap cells would give an accent count of 0 and let the unchecked case
        // pass without looking at an image.
        EXPECT_GT(images, 0);
        if (c.checked) {
            // A minimum and not an exact count, so the tick may be redrawn a little differently;
            // the unchecked box must have no such pixel at all.
            EXPECT_GE(accent, 10);
        } else {
            EXPECT_EQ(accent, 0);
        }
    }
}

}  // namespace
}  // namespace QOR
