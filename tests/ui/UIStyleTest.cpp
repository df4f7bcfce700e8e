// The UI style manager: colours and the style name read from script machines, the default
// styles of each kind with the kinds they are copied from, face names and cells, one face
// per name, resets by style name, and the manager's lifetime.
#include "ui/UIStyle.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "graphics/Image.h"
#include "graphics/ImageCatalog.h"
#include "graphics/ImageHooks.h"
#include "graphics/ImageVersion.h"
#include "platform/ImageCodecs.h"
#include "scripting/VirtualMachine.h"
#include "support/RecordingWindowSystem.h"
#include "support/StyleTestSupport.h"
#include "support/TempDir.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/View.h"

namespace QOR {
namespace {

// Each test holds one reference to the manager, taken in SetUp and given back in TearDown, so a
// test that calls Acquire itself must call Release as often. The scope member is constructed
// before SetUp and destroyed after TearDown, so it spans the manager's use in the test.
class UIStyleTest : public testing::Test {
protected:
    void SetUp() override { ui = UIStyle::Acquire(); }
    void TearDown() override { UIStyle::Release(); }

    QOR::Test::StyleScope scope;
    UIStyle* ui = nullptr;
};

TEST_F(UIStyleTest, ColoursComeFromTheFirstMachineThatDefinesThem) {
    VirtualMachine a, b;
    // The name entry is a string on purpose: a table entry of the wrong type has to read as the
    // marker colour.
    ASSERT_TRUE(
        a.RunString("QOR.UIColors = { fontcolor = QOR.ColorRGBA(1, 0, 0, 1),"
                    " name = 'text' } QOR.UIStyleName = 'Gray'"));
    // The style name is a number here, which GetStyleName gives back as the text "7".
    ASSERT_TRUE(
        b.RunString("QOR.UIColors = { fontcolor = QOR.ColorRGBA(0, 1, 0, 1),"
                    " hicolor = QOR.ColorRGBA(0, 0, 1, 1) } QOR.UIStyleName = 7"));
    // Both machines define fontcolor, so the answer for a null machine depends on which one leads
    // the list. The test asks for the head of the list instead of assuming an order of
    // construction.
    VirtualMachine* first = *VirtualMachine::GetFirst();
    const ColorRGBA red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    EXPECT_EQ(UIStyle::GetColor(nullptr, "fontcolor"), first == &a ? red : green);
    // A machine that lacks the name does not end the search: b's colour is found whether a comes
    // before or after it.
    EXPECT_EQ(UIStyle::GetColor(nullptr, "hicolor"), blue) << "only b defines it";
    EXPECT_EQ(UIStyle::GetColor(nullptr, "locolor"), UIStyle::MARKER_COLOR);
    EXPECT_EQ(UIStyle::GetColor(&a, "name"), UIStyle::MARKER_COLOR) << "not a colour";
    EXPECT_EQ(UIStyle::GetStyleName(&a), "Gray");
    EXPECT_EQ(UIStyle::GetStyleName(&b), "7");

    EXPECT_TRUE(UIStyle::SetColor(&a, "fontcolor", blue));
    EXPECT_EQ(UIStyle::GetColor(&a, "fontcolor"), blue);
    // True here tells only that the machine has a colour table. The unknown name is not added, as
    // the marker read back on the next line shows.
    EXPECT_TRUE(UIStyle::SetColor(&a, "missing", blue)) << "the table exists";
    EXPECT_EQ(UIStyle::GetColor(&a, "missing"), UIStyle::MARKER_COLOR);
    // Without a QOR.UIColors table there is nothing to set, and without a style name the answer is
    // an empty string.
    VirtualMachine bare;
    EXPECT_FALSE(UIStyle::SetColor(&bare, "fontcolor", blue));
    EXPECT_EQ(UIStyle::GetStyleName(&bare), "");
}

TEST_F(UIStyleTest, CellImageNames) {
    // The named cells add their suffix to the base name; 9 and -1 lie outside the cells and leave
    // the name as it is.
    const std::pair<int32_t, const char*> cases[] = {{StyleFace::FC_NW, "Gray/b_nw"},
                                                     {StyleFace::FC_CENTER, "Gray/b_center"},
                                                     {StyleFace::FC_SE, "Gray/b_se"},
                                                     {9, "Gray/b"},
                                                     {-1, "Gray/b"}};
    for (const auto& [cell, name] : cases) EXPECT_EQ(UIStyle::CellImageName("Gray/b", cell), name);
    EXPECT_EQ(UIStyle::ResolveImageName("Gray/no_such_image"), "");
}

TEST_F(UIStyleTest, KindsAreBuiltWithTheirSources) {
    VirtualMachine machine;
    // Only two colours are defined, so the checks below can tell a script colour from a built-in
    // one.
    ASSERT_TRUE(
        machine.RunString("QOR.UIColors = { fontcolor = QOR.ColorRGBA(0.1, 0.2, 0.3, 1),"
                          " selectioncolor = QOR.ColorRGBA(0, 0, 1, 0.5) }"));
    // The mask names no kind, yet each kind asked for below is there: GetStyle builds it on
    // demand.
    ui->CreateDefaults("Gray", true, 0);
    // A kind is exactly one bit. 3 sets two bits, and 0x80000 is the bit just above the 19 bits of
    // 0x7FFFF; both give null.
    EXPECT_EQ(ui->GetStyle(3), nullptr) << "two bits are no kind";
    EXPECT_EQ(ui->GetStyle(0x80000), nullptr);

    Style* button = ui->GetStyle(UIStyle::BUTTON_STYLE);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetName(), "GrayButtonStyle");
    StyleFace* hover = button->GetFace(Style::VS_HOVER);
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->GetName(), "Gray/button_hover");
    EXPECT_EQ(button->GetFontColor(Style::VS_HOVER), ColorRGBA(0.1f, 0.2f, 0.3f, 1));
    // A colour the script lacks is the built-in one, never the marker (invisible text).
    EXPECT_EQ(button->GetFontColor(Style::VS_DISABLED), ColorRGBA(0.52f, 0.54f, 0.57f, 1))
        << "no fontdisabledcolor";
    EXPECT_EQ(ui->GetStyle(UIStyle::LABEL_STYLE)->GetFontColor(Style::VS_DEFAULT),
              ColorRGBA(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(ui->GetStyle(UIStyle::BUTTON_STYLE), button) << "built once";

    // The list style is asked for before the scroll style, so its source has to be available
    // without the caller building it first.
    Style* list = ui->GetStyle(UIStyle::LIST_STYLE);
    ASSERT_NE(list, nullptr);
    Style* scroll = ui->GetStyle(UIStyle::SCROLL_STYLE);
    ASSERT_NE(scroll, nullptr);
    // The pointers are compared, not the names: the copied style shares the face object with its
    // source.
    EXPECT_EQ(list->GetFace(Style::VS_SCROLL_VBAR_DOWN),
              scroll->GetFace(Style::VS_SCROLL_VBAR_DOWN));
    EXPECT_EQ(scroll->GetFace(Style::VS_SCROLL_VBAR_DOWN)->GetName(), "Gray/vbar_down");
    // The one selectioncolor of the script reaches each of the states 0 to 47, not only the
    // default one.
    for (int32_t state = 0; state < 48; ++state) {
        EXPECT_EQ(list->GetSelectionColor(state), ColorRGBA(0, 0, 1, 0.5f));
    }
    EXPECT_EQ(scroll->GetFace(Style::VS_DEFAULT)->GetName(), "Gray/viewalpha_default")
        << "copied from the base style";

    Style* label = ui->GetStyle(UIStyle::LABEL_STYLE);
    ASSERT_NE(label, nullptr);
    // A label has no face of its own to draw, and its left alignment is set for the default and
    // disabled states only; hover keeps the centre.
    EXPECT_EQ(label->GetFace(Style::VS_DEFAULT), nullptr);
    EXPECT_EQ(label->GetTextAlign(Style::VS_DEFAULT), View::AM_W);
    EXPECT_EQ(label->GetTextAlign(Style::VS_DISABLED), View::AM_W);
    EXPECT_EQ(label->GetTextAlign(Style::VS_HOVER), View::AM_CENTER);

    Style* text = ui->GetStyle(UIStyle::TEXTVIEW_STYLE);
    ASSERT_NE(text, nullptr);
    // The text style mixes its sources: the scroll bar faces are those of the scroll style, while
    // the default face is its own.
    EXPECT_EQ(text->GetFace(Style::VS_SCROLL_HBAR_DEFAULT),
              scroll->GetFace(Style::VS_SCROLL_HBAR_DEFAULT));
    EXPECT_EQ(text->GetFace(Style::VS_DEFAULT)->GetName(), "Gray/textbox_default");
}

TEST_F(UIStyleTest, EveryKindBuildsAndOneNameIsOneFace) {
    ui->CreateDefaults("Gray", true, 0x7FFFF);
    // Doubling the bit from 1 up to and including TEXTVIEW_STYLE visits each kind once; the trace
    // names the bit that failed.
    for (uint32_t bit = 1; bit <= UIStyle::TEXTVIEW_STYLE; bit <<= 1) {
        SCOPED_TRACE(bit);
        EXPECT_NE(ui->GetStyle(bit), nullptr);
    }
    StyleFace* face = ui->GetOrCreateFace("Gray/not_drawn");
    EXPECT_EQ(ui->GetOrCreateFace("Gray/not_drawn"), face) << "a face not drawn yet is found";
    EXPECT_EQ(ui->GetStyle(UIStyle::PLAY_CHECKBOX_STYLE)->GetFace(Style::VS_CHECK_HOVER)->GetName(),
              "Gray/play_check_hover");
    // Asking for a single-cell face by a name already in use returns the face that the checkbox
    // style holds, not a second one.
    EXPECT_EQ(ui->GetStyle(UIStyle::CHECKBOX_STYLE)->GetFace(Style::VS_DOWN),
              ui->MakeSingleCellFace("Gray/checkbox_down"));
}

TEST_F(UIStyleTest, ANewStyleNameReleasesTheStyles) {
    ui->CreateDefaults("Gray", true, UIStyle::BASE_STYLE);
    // The handle keeps the old style alive after the manager lets go of it. Its address therefore
    // cannot be reused, and the pointer comparison with the rebuilt style below is meaningful.
    ObjectPointer<Style> base = ui->GetStyle(UIStyle::BASE_STYLE);
    ui->CreateDefaults("Gray", true, 0);
    EXPECT_EQ(ui->GetStyle(UIStyle::BASE_STYLE), base.Get()) << "the same name keeps them";
    ui->CreateDefaults("Blue", true, 0);
    Style* rebuilt = ui->GetStyle(UIStyle::BASE_STYLE);
    EXPECT_NE(rebuilt, base.Get());
    EXPECT_EQ(rebuilt->GetName(), "BlueBaseStyle");
}

TEST_F(UIStyleTest, TheManagerLivesWhileAcquired) {
    // SetUp holds one reference; each Acquire here makes it two and each Release brings it back to
    // one, which TearDown gives up.
    EXPECT_EQ(UIStyle::Acquire(), ui);
    UIStyle::Release();
    EXPECT_EQ(UIStyle::Acquire(), ui) << "still alive after one release of two";
    UIStyle::Release();
    ui->CreateDefaults("Gray", true, 0);
    EXPECT_EQ(UIStyle::GetIcon("Gray/no_such_icon", false), nullptr);
}

// The media services' importer stands in as a loader of 2 x 2 images of the requested name.
int g_foreignLoads = 0;
// The file's content is never looked at, and a call without a requested name gives null and is not
// counted.
Image* LoadForeign(const char*, const char* requested) {
    if (!requested) return nullptr;
    ++g_foreignLoads;
    // 2 x 2 pixels of 4 bytes make 16, all zero through the empty parentheses.
    auto* pixels = new unsigned char[16]();
    return new Image(Image::IT_RGBA8888, 2, 2, pixels, requested, true);
}

class StyleApplication : public Application {
public:
    StyleApplication() : Application("QORStyleTest", false, false) {}
};

// A style application whose user data folder lies under dataHome, with the source folder searched
// and the stand-in loader decoding; the environment, the loader and the folders searched are as
// they were once it goes.
class StyleDataFolder {
public:
    StyleDataFolder(const std::string& dataHome, const std::string& source) : m_source(source) {
        // The value is copied into a string before setenv, which may invalidate the pointer from
        // getenv. The separate flag tells an unset variable from one set to an empty value.
        const char* saved = std::getenv("XDG_DATA_HOME");
        m_hadDataHome = saved != nullptr;
        if (saved) m_savedDataHome = saved;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        // This and the environment variable have to be set before the application is constructed,
        // so that it starts without engine services and finds its data folder under dataHome.
        Application::SetStartsEngineServices(false);
        application = std::make_unique<StyleApplication>();
        // The result is kept for the test to assert, since a fatal gtest assertion cannot be used
        // in a constructor.
        sourceSearched = System::InsertDirectory(source.c_str());
        m_savedLoader = ImageHooks::ExternalImageLoader;
        ImageHooks::ExternalImageLoader = &LoadForeign;
    }
    ~StyleDataFolder() {
        ImageHooks::ExternalImageLoader = m_savedLoader;
        // The data path comes from the application, so this runs before the reset. The constructor
        // did not insert this folder, but a test may have done so.
        System::RemoveDirectory(application->GetDataPath(true).c_str());
        System::RemoveDirectory(m_source.c_str());
        application.reset();
        Application::SetStartsEngineServices(true);
        if (m_hadDataHome) {
            setenv("XDG_DATA_HOME", m_savedDataHome.c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }

    // Declared before the application, so it is constructed first and outlives it.
    QOR::Test::RecordingWindowSystem windowSystem;
    std::unique_ptr<StyleApplication> application;
    bool sourceSearched = false;

private:
    std::string m_source;
    bool m_hadDataHome = false;
    std::string m_savedDataHome;
    ImageHooks::LoaderFunction m_savedLoader = nullptr;
};

TEST_F(UIStyleTest, APngIsConvertedOnceIntoTheUserDataFolder) {
    QOR::Test::TempDir folder;
    const std::string source = folder.Path() + "/images";
    std::filesystem::create_directories(source + "/Gray");
    // Red, green, blue and white, each opaque, in RGBA order.
    const unsigned char pixels[4 * 4] = {255, 0, 0,   255, 0,   255, 0,   255,
                                         0,   0, 255, 255, 255, 255, 255, 255};
    Platform::ImageCodecs::Bytes png;
    Platform::ImageCodecs::EncoderInput input;
    input.pixels = pixels;
    input.width = 2;
    input.height = 2;
    input.channels = 4;
    ASSERT_EQ(Platform::ImageCodecs::EncodePng(input, png), 0);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything looks for it.
    std::ofstream(source + "/Gray/swatch.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    // Declared after the temporary folder and so destroyed before it: the search list and the
    // environment are restored while the folder still exists.
    StyleDataFolder data(folder.Path() + "/data", source);
    ASSERT_TRUE(data.sourceSearched);
    const std::unique_ptr<StyleApplication>& application = data.application;

    // A face cell takes the image that was decoded for the native copy: one read.
    g_foreignLoads = 0;
    StyleFace* face = ui->GetOrCreateFace("swatch_face");
    ASSERT_TRUE(ui->SetCellBitmap("Gray/swatch", face, StyleFace::FC_CENTER, false));
    ASSERT_NE(face->GetElement(StyleFace::FC_CENTER), nullptr);
    EXPECT_EQ(face->GetElement(StyleFace::FC_CENTER)->GetImageName(), "Gray/swatch.png");
    EXPECT_EQ(face->GetElement(StyleFace::FC_CENTER)->GetPixelWidth(), 2);
    EXPECT_EQ(g_foreignLoads, 1);
    // The native copy mirrors the image name under the data folder with the extension .qori. It is
    // removed below so that the next lookup has to write it again.
    const std::string native = application->GetDataPath(true) + "Gray/swatch.qori";
    EXPECT_TRUE(std::filesystem::exists(native)) << native;
    std::filesystem::remove(native);

    // The call that writes the copy still answers with the source's name.
    EXPECT_EQ(UIStyle::ResolveImageName("Gray/swatch"), "Gray/swatch.png");
    EXPECT_TRUE(std::filesystem::exists(native)) << native;
    // With the data folder searched as well, both files can be found, and the native one wins over
    // the png.
    ASSERT_TRUE(System::InsertDirectory(application->GetDataPath(true).c_str()));
    EXPECT_EQ(UIStyle::ResolveImageName("Gray/swatch"), "Gray/swatch.qori")
        << "the native copy is read next time";

    // Face cells take the native copy from where the search found it; a second cell takes
    // the image the first one read, and the catalog lists it once.
    ImageCatalog* catalog = ImageCatalog::GetActive();
    ASSERT_NE(catalog, nullptr);
    // From here on the count must stay at 0: reading the native copy does not go through the
    // foreign loader.
    g_foreignLoads = 0;
    StyleFace* again = ui->GetOrCreateFace("swatch_again");
    ASSERT_TRUE(ui->SetCellBitmap("Gray/swatch", again, StyleFace::FC_CENTER, false));
    ASSERT_TRUE(ui->SetCellBitmap("Gray/swatch", again, StyleFace::FC_N, false));
    const FaceElement* center = again->GetElement(StyleFace::FC_CENTER);
    const FaceElement* north = again->GetElement(StyleFace::FC_N);
    ASSERT_NE(center, nullptr);
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(center->GetImageName(), "Gray/swatch.qori");
    EXPECT_EQ(center->GetPixelWidth(), 2);
    EXPECT_NE(center->GetPixels(), nullptr);
    // Both cells point to the same image object, so the second bitmap cost neither a read nor
    // another catalog entry.
    EXPECT_EQ(north->GetImage(), center->GetImage());
    EXPECT_EQ(catalog->Find("Gray/swatch.qori", true), center->GetImage());
    EXPECT_EQ(catalog->GetQuantity("Gray/swatch.qori"), 1);
    EXPECT_EQ(g_foreignLoads, 0);
}

// A native copy that cannot be written whole (the file size limit stops it half-way, as a full
// disk or the end of the program would) leaves no file in its place: a later start decodes the
// source again instead of taking a partial copy for the image.
TEST_F(UIStyleTest, ANativeCopyStoppedHalfWayLeavesNoFile) {
    QOR::Test::TempDir folder;
    const std::string source = folder.Path() + "/images";
    std::filesystem::create_directories(source + "/Gray");
    // The stand-in loader decodes it: only the name counts.
    std::ofstream(source + "/Gray/tile.png") << "png";
    StyleDataFolder data(folder.Path() + "/data", source);
    ASSERT_TRUE(data.sourceSearched);
    const std::unique_ptr<StyleApplication>& application = data.application;
    const std::string native = application->GetDataPath(true) + "Gray/tile.qori";
    // The header and fields of the 2 x 2 copy, without its 16 bytes of pixels.
    const std::uintmax_t whole = ImageVersion::HEADER_LENGTH + 5 * 4 + 16;

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered in the copy. The hard limit stays, so the process may raise
    // the soft one again afterwards.
    rlimit small = limit;
    // The limit falls right after the header and fields, so the write breaks off where the pixels
    // begin.
    small.rlim_cur = whole - 16;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // code under test has to handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so only this call runs under it. It is lifted before
    // the checks, whose output may itself go to a file.
    const std::string stopped = UIStyle::ResolveImageName("Gray/tile");
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    // A copy that fails does not fail the lookup: the source image is still found.
    EXPECT_EQ(stopped, "Gray/tile.png");
    EXPECT_FALSE(std::filesystem::exists(native)) << "a partial copy stands for the image";
    EXPECT_FALSE(std::filesystem::exists(native + ".tmp"));

    // The same lookup without the limit writes the copy, and its exact size shows that nothing is
    // missing.
    EXPECT_EQ(UIStyle::ResolveImageName("Gray/tile"), "Gray/tile.png");
    ASSERT_TRUE(std::filesystem::exists(native)) << native;
    EXPECT_EQ(std::filesystem::file_size(native), whole);
}

}  // namespace
}  // namespace QOR
