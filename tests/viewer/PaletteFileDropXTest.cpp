// Files dropped on a palette from another program over the X server (Xvfb): a small XDND source
// of the test's own drops a scene, an image, a native object file and a script, one after
// another, and the palette makes an item of the right type for each, through the media services
// the program started, with an icon rendered and read back; files it cannot hold are refused
// with the palette's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "navigation/PaletteItem.h"
#include "navigation/PaletteView.h"
#include "object/Stream.h"
#include "platform/Media.h"
#include "scene/Node.h"
#include "scene/StandardMesh.h"
#include "scene/TriMesh.h"
#include "scripting/Script.h"
#include "support/FocusedWindowFixture.h"
#include "support/XdndPeer.h"
#include "ui/Application.h"
#include "ui/Icon.h"
#include "ui/MediaHooks.h"
#include "ui/RenderWindow.h"

namespace QOR {
namespace {

using Test::XdndPeer;

class DropWindow : public RenderWindow {
public:
    DropWindow()
        : RenderWindow("Palette drops", Rectangle(620, 400, 240, 60), ColorRGBA(0, 0, 0, 1),
                       Window::TYPE_DOCUMENT, 0) {}
};

class DropApplication : public Application {
public:
    DropApplication() : Application("QORPaletteDropTest", false, false) {}
};

// Counts the pixels of the image that the predicate accepts.
template <typename Accept> int Count(const Image& image, Accept accept) {
    int count = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 4) count += accept(p);
    return count;
}

// Red lit by the preview's sample lights.
bool IsRed(const unsigned char* p) { return p[0] > 25 && p[1] < 20 && p[2] < 20; }
bool IsBlue(const unsigned char* p) { return p[2] > 150 && p[0] < 80 && p[1] < 80; }
bool IsWhite(const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

ObjectPointer<MaterialState> RedMaterial() {
    ObjectPointer<MaterialState> red(new MaterialState);
    red->Ambient = red->Diffuse = ColorRGB(1, 0, 0);
    red->Specular = ColorRGB(0, 0, 0);
    return red;
}

bool SaveObjects(const std::string& path, const std::vector<Object*>& objects) {
    Stream stream;
    for (Object* object : objects) stream.Insert(object);
    return stream.SaveFile(path);
}

class PaletteFileDropXTest : public Test::FocusedWindowFixture<DropApplication, DropWindow> {
protected:
    void SetUp() override {
        FocusedWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(MediaHooks::ImportScene, nullptr) << "the scene services install the hooks";
        ASSERT_NE(MediaHooks::ImportImage, nullptr) << "the image services install the hooks";
        setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
        // Icons rendered through the palette's temporary target and read back.
        palette = new PaletteView(window.Get(), "drops", Rectangle(0, 0, 240, 60),
                                  ColorRGBA(0.2f, 0.2f, 0.2f, 1), false, false,
                                  PaletteView::ARRANGE_STRIP, true);
        ASSERT_TRUE(window->AddChild(palette.Get()));
        palette->SetSize(View::VP_WIDTH, 40);
        palette->SetSize(View::VP_HEIGHT, 40);
        palette->Fit(Rectangle(0, 0, 240, 60));
        window->Invalidate(nullptr, true);
        Pump(200);
        peer = std::make_unique<XdndPeer>(display);
        target = XWindow();
        ASSERT_NE(target, 0u);
    }
    void TearDown() override {
        peer.reset();
        if (window) window->RemoveAllChildren(true);
        palette = nullptr;
        FocusedWindowFixture::TearDown();
    }

    // Drops the file at a point of the window and answers whether the drop was taken.
    bool Drop(const std::string& path, int32_t x, int32_t y) {
        window->WindowToScreen(x, y);
        return peer->DropFiles(target, {path}, x, y, [&] { Pump(20); });
    }
    // Drops the file after the last cell.
    bool DropAtEnd(const std::string& path) {
        return Drop(path, 4 + 41 * palette->GetCellCount() + 30, 20);
    }
    // The read-back preview of the item at the index (the 3 x 40 pixel image).
    const Image* Preview(int32_t index) {
        PaletteItem* item = palette->GetItem(index);
        if (!item || !item->GetIcon() || !item->GetIcon()->GetTexture()) return nullptr;
        return item->GetIcon()->GetTexture()->GetImage();
    }
    std::string Path(const std::string& name) const { return folder.Path() + "/" + name; }

    ObjectPointer<PaletteView> palette;
    std::unique_ptr<XdndPeer> peer;
    unsigned long target = 0;
};

TEST_F(PaletteFileDropXTest, ScenesImagesObjectFilesAndScriptsBecomeItemsWithIcons) {
    // A scene: a red box under a node.
    Attributes layout;
    layout.SetPChannels(3);
    layout.SetNChannels(3);
    StandardMesh shapes(layout);
    ObjectPointer<TriMesh> box = shapes.Box(1, 1, 1, false);
    box->AttachGlobalState(RedMaterial().Get());
    ObjectPointer<Node> scene(new Node);
    scene->SetName("dropped scene");
    scene->AttachChild(box.Get());
    ASSERT_TRUE(SaveObjects(Path("box.qors"), {scene.Get()}));
    // An image twice as wide as high, blue.
    std::vector<unsigned char> pixels(64 * 32 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 20, pixels[i + 1] = 40, pixels[i + 2] = 230, pixels[i + 3] = 255;
    auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG);
    ASSERT_NE(exporter, nullptr);
    exporter->Export(pixels.data(), 64, 32, Platform::PixelLayout::RGBA8, Path("wide.png"));
    // An object file whose first object is a material, and a script.
    ObjectPointer<MaterialState> red = RedMaterial();
    ASSERT_TRUE(SaveObjects(Path("red.qoro"), {red.Get()}));
    std::ofstream(Path("hello.lua")) << "local greeting = 'hello'\nprint(greeting)\n";

    // The status names the item's object: its class and its name, or its ID without one.
    struct Case {
        std::string file;
        int32_t type;
        const char* objectType;
        const char* named;
    } cases[] = {
        {"box.qors", PaletteItem::IT_SPATIAL, "QOR.Node", "Node \"dropped scene\""},
        {"wide.png", PaletteItem::IT_OBJECT, "QOR.Image", "Image \"wide.png\""},
        {"red.qoro", PaletteItem::IT_GLOBALSTATE, "QOR.MaterialState", nullptr},
        {"hello.lua", PaletteItem::IT_OBJECT, "QOR.Script", "Script \"hello.lua\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int32_t index = palette->GetCellCount();
        ASSERT_TRUE(DropAtEnd(Path(c.file)));
        ASSERT_TRUE(WaitFor([&] { return palette->GetCellCount() == index + 1; }));
        PaletteItem* item = palette->GetItem(index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemType(), c.type);
        ASSERT_NE(item->GetObject(), nullptr);
        EXPECT_STREQ(item->GetObject()->GetType()->GetName(), c.objectType);
        const std::string named =
            c.named ? std::string(c.named)
                    : "MaterialState (" + std::to_string(item->GetObject()->GetID()) + ")";
        EXPECT_EQ(item->GetStatus(), "LeftClick+Drag: Create instance of " + named + ".");
        EXPECT_EQ(window->GetHint(), item->GetStatus());
    }

    // The scene and the box wearing the material fill much of their previews in red.
    for (int32_t index : {0, 2}) {
        SCOPED_TRACE(index);
        const Image* preview = Preview(index);
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(preview->GetWidth(), 120);
        EXPECT_GT(Count(*preview, IsRed), 120 * 120 / 4);
        ASSERT_NE(palette->GetItem(index)->GetPixelIcon(), nullptr) << "scaled to the slot";
    }
    EXPECT_EQ(palette->GetItem(0)->GetObject()->GetName(), "dropped scene")
        << "the imported scene is kept as it is";
    // The image shows itself, fitted into the slot by its width.
    const Image* picture = Preview(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Count(*picture, IsBlue), 64 * 32);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(palette->GetItem(1)->GetIcon()->GetExplicitBounds(width, height));
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 20);
    // The script shows the text of its file, found through the folder it was dropped from.
    auto* script = DynamicCast<Script>(palette->GetItem(3)->GetObject());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetFile(), "hello.lua");
    const Image* text = Preview(3);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(Count(*text, IsWhite), 20);
}

TEST_F(PaletteFileDropXTest, FilesThePaletteCannotHoldAreRefusedWithItsMessage) {
    // An object file whose first object is a node, and a file of no known kind.
    ObjectPointer<Node> node(new Node);
    ASSERT_TRUE(SaveObjects(Path("node.qoro"), {node.Get()}));
    std::ofstream(Path("notes.txt")) << "not for a palette\n";
    for (const char* file : {"node.qoro", "notes.txt"}) {
        SCOPED_TRACE(file);
        window->SetHint("");
        DropAtEnd(Path(file));
        ASSERT_TRUE(WaitFor([&] { return window->GetHint() == PaletteView::ADD_REFUSED_HINT; }));
        EXPECT_EQ(palette->GetCellCount(), 0);
        EXPECT_EQ(palette->GetHint(), PaletteView::ADD_REFUSED_HINT);
    }
}

}  // namespace
}  // namespace QOR
