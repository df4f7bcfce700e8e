// What views look like: a script builds a panel with a split view and a native icon bar in a
// render window drawn by the OpenGL back end on a surfaceless context; the frame read back is
// compared with a small reviewed image (tests/ui/golden/Panels.txt, one letter per 4 x 4
// block), and a copy is written as Panels.png for a look by eye.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scripting/VirtualMachine.h"
#include "support/OpenGLTestSupport.h"
#include "support/RecordingWindowSystem.h"
#include "support/StyleTestSupport.h"
#include "support/ToolkitTestSupport.h"
#include "ui/IconBar.h"
#include "ui/RenderWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace QOR {
namespace {

constexpr int SIZE = 64;

// The script's part: a grey panel with 4-pixel borders (20 at the bottom) holding a split
// view with a red and a blue half.
constexpr const char* SCRIPT = R"(
    local root = QOR.SimpleView(window, "root", QOR.Rectangle(0, 0, 64, 64), QOR.ColorRGBA(0.5, 0.5, 0.5, 1))
    root:SetBorders(4, 4, 4, 20)
    window:AddChild(root)
    local split = QOR.SplitView(window, "split", QOR.Rectangle(0, 0, 1, 1), QOR.ColorRGBA(1, 1, 1, 1))
    split:SetAnchorMode(QOR.View.AM_FIT)
    local red = QOR.SimpleView(window, "a", QOR.Rectangle(0, 0, 1, 1), QOR.ColorRGBA(1, 0, 0, 1))
    local blue = QOR.SimpleView(window, "b", QOR.Rectangle(0, 0, 1, 1), QOR.ColorRGBA(0, 0, 1, 1))
    red:SetAnchorMode(QOR.View.AM_FIT)
    blue:SetAnchorMode(QOR.View.AM_FIT)
    split:AddChildren(red, blue)
    root:AddChild(split)
    root:Fit(QOR.Rectangle(0, 0, 64, 64))
    return root
)";

// A letter for a colour: the nearest of the few the frame may show.
char Letter(const uint8_t* rgba) {
    struct Named {
        char letter;
        int r, g, b;
    };
    static const Named NAMED[] = {{'K', 0, 0, 0},     {'W', 255, 255, 255}, {'g', 128, 128, 128},
                                  {'R', 255, 0, 0},   {'B', 0, 0, 255},     {'G', 0, 160, 0},
                                  {'Y', 255, 255, 0}, {'w', 191, 191, 191}};
    char best = '?';
    int bestDistance = 1 << 30;
    for (const Named& n : NAMED) {
        const int dr = rgba[0] - n.r, dg = rgba[1] - n.g, db = rgba[2] - n.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) bestDistance = distance, best = n.letter;
    }
    return best;
}

TEST(ViewPixels, AScriptBuiltPanelMatchesTheReviewedImage) {
    QOR::Test::EnsureEngineStarted();
    QOR::Test::RecordingWindowSystem windowSystem;
    QOR::Test::StyleScope styles;
    auto master = std::make_unique<OpenGLRenderer>(RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                   OpenGLRenderer::CK_SURFACELESS);
    if (!master->IsContextCreated()) GTEST_SKIP() << "no surfaceless EGL context";
    master->EnsureResources();
    {
        ObjectPointer<RenderWindow> window = new RenderWindow(
            "pixels", Rectangle(0, 0, SIZE, SIZE), ColorRGBA(0, 0, 0, 1), Window::TYPE_DOCUMENT, 0);
        auto* renderer = new QOR::Test::GLWindowRenderer(master.get(), SIZE, SIZE);
        ASSERT_TRUE(renderer->IsContextCreated());
        window->SetRenderer(renderer);
        renderer->MakeCurrent(true);
        renderer->Activate();
        renderer->EnsureResources();
        ASSERT_TRUE(window->OnInitialize());
        {
            VirtualMachine machine(&QOR::Test::LoadToolkitClasses);
            lua_State* L = machine.GetState();
            ASSERT_TRUE(Window::RegisterClass(&machine) && RenderWindow::RegisterClass(&machine));
            PushObject(L, window.Get());
            lua_setglobal(L, "window");
            ASSERT_EQ(luaL_loadstring(L, SCRIPT), 0);
            ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
            View* root = View::FromLua(L, -1);
            ASSERT_NE(root, nullptr);

            // The native part: an icon bar of two white icons, the second selected.
            auto* pixels = new unsigned char[4 * 4 * 4];
            std::fill_n(pixels, 4 * 4 * 4, 255);
            ObjectPointer<Texture> texture =
                new Texture("white", new Image(Image::IT_RGBA8888, 4, 4, pixels, "white", false));
            ObjectPointer<Icon> first = Icon::IconFromTexture(texture);
            ObjectPointer<Icon> second = Icon::IconFromTexture(texture);
            auto* bar = new IconBar(window.Get(), "bar", Rectangle(4, 48, 56, 12),
                                    ColorRGBA(0, 0.63f, 0, 1));
            bar->SetSize(View::VP_ICON_WIDTH, 8);
            bar->SetSize(View::VP_ICON_HEIGHT, 8);
            bar->SetSize(View::VP_SPACING_HORIZONTAL, 4);
            bar->SetColors(ColorRGBA(1, 1, 1, 1), ColorRGBA(1, 1, 1, 1), ColorRGBA(1, 1, 0, 1),
                           false);
            ASSERT_TRUE(root->AddChild(bar));
            ASSERT_TRUE(bar->AddIconItem(first, 1, "first"));
            ASSERT_TRUE(bar->AddIconItem(second, 2, "second"));
            bar->SelectByKey(2);
            root->Fit(Rectangle(0, 0, SIZE, SIZE));
            window->OnDisplay();

            std::vector<uint8_t> frame(SIZE * SIZE * 4);
            ObjectPointer<Image> image =
                new Image(Image::IT_RGBA8888, SIZE, SIZE, new unsigned char[SIZE * SIZE * 4](),
                          "read", false);
            renderer->ReadPixels(0, 0, SIZE, SIZE, image);
            std::copy_n(image->GetData(), frame.size(), frame.begin());
            // Rows top first, for the picture and the letters.
            std::vector<uint8_t> topDown(frame.size());
            const size_t row = SIZE * 4;
            for (int y = 0; y < SIZE; ++y)
                std::copy_n(&frame[size_t(SIZE - 1 - y) * row], row, &topDown[size_t(y) * row]);
            if (auto exporter = Platform::OpenImageExporter(Platform::ImageFileType::PNG))
                exporter->Export(topDown.data(), SIZE, SIZE, Platform::PixelLayout::RGBA8,
                                 "Panels.png");
            std::string letters;
            for (int by = 0; by < SIZE / 4; ++by) {
                for (int bx = 0; bx < SIZE / 4; ++bx)
                    letters +=
                        Letter(&topDown[(size_t(by * 4 + 2) * SIZE + size_t(bx * 4 + 2)) * 4]);
                letters += '\n';
            }
            std::ifstream golden(std::string(QOR_TEST_SOURCE_DIR) + "/ui/golden/Panels.txt");
            std::stringstream expected;
            expected << golden.rdbuf();
            EXPECT_EQ(letters, expected.str());
            lua_settop(L, 0);
            window->RemoveAllChildren(true);
        }
        window->OnTerminate();
    }
}

}  // namespace
}  // namespace QOR
