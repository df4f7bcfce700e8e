// Palette item icons rendered by the OpenGL back end on a surfaceless context: an item's ID as
// text read back through the palette's temporary target (with its pixel icon at the slot
// size) and into a texture of its own, images fitted into the slot, an icon that exists not
// rendered again, the previews of spatials (flat ones turned to the camera, straight lines and
// bounds as wire, light and camera symbols, skies), states, scripts, keyframes and cube images.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <memory>
#include <vector>

#include "NavigationTestSupport.h"
#include "animation/KeyframeController.h"
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "navigation/PaletteItem.h"
#include "navigation/PaletteView.h"
#include "scene/Bound.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/Polyline.h"
#include "scene/SkyBackground.h"
#include "scripting/Script.h"
#include "support/OpenGLTestSupport.h"
#include "support/SceneQueryTestSupport.h"
#include "ui/Application.h"
#include "ui/DragItem.h"
#include "ui/FaceCatalog.h"
#include "ui/Icon.h"

namespace QOR {
namespace {

// Counts the pixels of the image with the clear colour of the preview (0.5 grey), and the
// others.
void CountPixels(const Image& image, int& grey, int& other) {
    grey = other = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 4) {
        const bool isGrey =
            std::abs(p[0] - 128) <= 2 && std::abs(p[1] - 128) <= 2 && std::abs(p[2] - 128) <= 2;
        (isGrey ? grey : other) += 1;
    }
}

// Counts the pixels of the rectangle [x0, x1) x [y0, y1) that the predicate accepts; y counts
// from the top of the icon (the image's rows run from the bottom).
template <typename Accept>
int CountWhere(const Image& image, int x0, int y0, int x1, int y1, Accept accept) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count +=
                accept(image.GetData() + ((image.GetHeight() - 1 - y) * image.GetWidth() + x) * 4)
                    ? 1
                    : 0;
    return count;
}

bool IsGreen(const unsigned char* p) { return p[1] > 150 && p[0] < 100 && p[2] < 120; }
bool IsWhite(const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool IsDark(const unsigned char* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; }
// The light and camera symbols' see-through green over the preview's grey.
bool IsOverlay(const unsigned char* p) { return p[1] > p[0] + 30 && p[1] > p[2] + 30; }

class PaletteIconTest : public testing::Test {
protected:
    void SetUp() override {
        QOR::Test::EnsureEngineStarted();
        master = std::make_unique<OpenGLRenderer>(RendererConfig{2, 2, 0, 0, 0, 32, 32},
                                                  OpenGLRenderer::CK_SURFACELESS);
        if (!master->IsContextCreated()) GTEST_SKIP() << "no surfaceless EGL context";
        master->EnsureResources();
        window = std::make_unique<QOR::Test::GLWindowRenderer>(master.get(), 128, 128);
        ASSERT_TRUE(window->IsContextCreated());
        window->MakeCurrent(true);
        window->Activate();
        window->EnsureResources();
    }
    void TearDown() override { window.reset(); }
    static ObjectPointer<PaletteItem> LightItem(int32_t slot) {
        ObjectPointer<Light> light(new Light(Light::LT_POINT));
        DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
        drag.SetObject(light.Get());
        ObjectPointer<PaletteItem> item(new PaletteItem(slot, slot));
        EXPECT_TRUE(item->SetFromDragItem(&drag));
        return item;
    }
    // The read-back icon of an item holding the object: the 3 x slot preview image.
    const Image* Preview(Object* object, int32_t slot, ObjectPointer<PaletteItem>& item) {
        DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
        drag.SetObject(object);
        item = new PaletteItem(slot, slot);
        EXPECT_TRUE(item->SetFromDragItem(&drag));
        if (!item->BuildIcon(window.get(), false, true) || !item->GetIcon()) return nullptr;
        return item->GetIcon()->GetTexture()->GetImage();
    }
    std::unique_ptr<OpenGLRenderer> master;
    std::unique_ptr<OpenGLRenderer> window;
};

TEST_F(PaletteIconTest, ReadBackIconsCarryTheTextAndAPixelIconOfTheSlot) {
    ObjectPointer<PaletteView> palette(new PaletteView(
        nullptr, "pal", Rectangle(0, 0, 100, 40), ColorRGBA(0, 0, 0, 1), false, false, 0, true));
    ASSERT_TRUE(palette->CreateTempFrameBuffer(window.get()));
    EXPECT_FALSE(palette->CreateTempFrameBuffer(window.get())) << "one at a time";
    ObjectPointer<PaletteItem> item = LightItem(32);
    ASSERT_TRUE(item->BuildIcon(window.get(), false, false));
    ASSERT_TRUE(palette->DestroyTempFrameBuffer());
    ASSERT_NE(item->GetIcon(), nullptr);
    const Image* image = item->GetIcon()->GetTexture()->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 96);
    EXPECT_EQ(image->GetHeight(), 96);
    int grey = 0, other = 0;
    CountPixels(*image, grey, other);
    EXPECT_GT(grey, 96 * 96 / 2) << "the preview's clear colour";
    ASSERT_NE(item->GetPixelIcon(), nullptr);
    const Image* scaled = item->GetPixelIcon()->GetTexture()->GetImage();
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->GetWidth(), 32);
    EXPECT_EQ(scaled->GetHeight(), 32);

    // An item with an icon is not rendered again.
    Icon* kept = item->GetIcon();
    EXPECT_TRUE(item->BuildIcon(nullptr, false, true));
    EXPECT_EQ(item->GetIcon(), kept);
}

TEST_F(PaletteIconTest, TextureIconsAndFittedImages) {
    ObjectPointer<PaletteItem> item = LightItem(32);
    ASSERT_TRUE(item->BuildIcon(window.get(), false, true));
    ASSERT_NE(item->GetIcon(), nullptr);
    ASSERT_NE(item->GetIcon()->GetTexture(), nullptr);
    EXPECT_EQ(item->GetPixelIcon(), nullptr);
    const Image* image = item->GetIcon()->GetTexture()->GetImage();
    ASSERT_NE(image, nullptr);
    int grey = 0, other = 0;
    CountPixels(*image, grey, other);
    EXPECT_GT(grey, image->GetWidth() * image->GetHeight() / 2);

    // A 64 x 32 image in a 32 x 32 slot is fitted by its width.
    ObjectPointer<Image> wide(new Image(Image::IT_RGBA8888, 64, 32,
                                        new unsigned char[64 * 32 * 4](), "palette_wide", true));
    DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
    drag.SetObject(wide.Get());
    ObjectPointer<PaletteItem> picture(new PaletteItem(32, 32));
    ASSERT_TRUE(picture->SetFromDragItem(&drag));
    ASSERT_TRUE(picture->BuildIcon(window.get(), false, true));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(picture->GetIcon()->GetExplicitBounds(w, h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);

    // Without a renderer an item that must be rendered gets no icon.
    ObjectPointer<PaletteItem> none = LightItem(32);
    EXPECT_FALSE(none->BuildIcon(nullptr, false, true));
    EXPECT_EQ(none->GetIcon(), nullptr);
}

TEST_F(PaletteIconTest, SpatialsShowALitViewFittedToTheirBound) {
    // A red box far from the origin: the preview centres it whatever its place.
    ObjectPointer<Node> box =
        NavigationTest::ColouredBox(ColorRGB(1, 0, 0), 2.0f, Vector3f(40, -30, 7));
    DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
    drag.SetObject(box.Get());
    ObjectPointer<PaletteItem> item(new PaletteItem(32, 32));
    ASSERT_TRUE(item->SetFromDragItem(&drag));
    ASSERT_TRUE(item->BuildIcon(window.get(), false, true));
    const Image* image = item->GetIcon()->GetTexture()->GetImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 96);
    const auto at = [&](int px, int py) { return image->GetData() + (py * 96 + px) * 4; };
    const unsigned char* centre = at(48, 48);
    EXPECT_GT(centre[0], 100) << "the lit red box in the middle";
    EXPECT_LT(centre[1], 60);
    // Fitted to its bound, the box fills the view evenly on either side of the middle.
    for (int offset : {20, 40}) {
        const unsigned char* left = at(48 - offset, 48);
        const unsigned char* right = at(47 + offset, 48);
        EXPECT_NEAR(left[0], right[0], 24) << offset;
        EXPECT_NEAR(left[1], right[1], 24) << offset;
    }
    // The item's copy is back where it was.
    auto* copy = DynamicCast<Node>(item->GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Local.GetTranslate(), box->Local.GetTranslate());
}

TEST_F(PaletteIconTest, LightsAndCamerasShowTheirSymbolAndKeepTheirFrame) {
    ObjectPointer<Light> light(new Light(Light::LT_SPOT));
    light->Position = Vector3f(3, -2, 9);
    ObjectPointer<Camera> camera(new Camera(true));
    camera->SetFrame(Vector3f(-5, 4, 1), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    // Every kind of light has a figure, including those that shine from a point but are not
    // point lights.
    ObjectPointer<Light> point(new Light(Light::LT_POINT));
    ObjectPointer<Light> directional(new Light(Light::LT_DIRECTIONAL));
    ObjectPointer<Light> ambient(new Light(Light::LT_AMBIENT));
    for (Object* object :
         {static_cast<Object*>(light.Get()), static_cast<Object*>(point.Get()),
          static_cast<Object*>(directional.Get()), static_cast<Object*>(ambient.Get()),
          static_cast<Object*>(camera.Get())}) {
        SCOPED_TRACE(testing::Message()
                     << object->GetType()->GetName() << " "
                     << (DynamicCast<Light>(object) ? DynamicCast<Light>(object)->Type : -1));
        ObjectPointer<PaletteItem> item;
        const Image* image = Preview(object, 32, item);
        ASSERT_NE(image, nullptr);
        EXPECT_GT(CountWhere(*image, 0, 0, 96, 96, IsOverlay), 40) << "the see-through symbol";
        EXPECT_EQ(CountWhere(*image, 0, 0, 96, 96, IsWhite), 0) << "no ID text";
    }
    // The item's copies keep the frames they were given.
    ObjectPointer<PaletteItem> item;
    ASSERT_NE(Preview(light.Get(), 32, item), nullptr);
    auto* copy = DynamicCast<Light>(item->GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Position, light->Position);
    EXPECT_EQ(copy->DVector, light->DVector);
    EXPECT_EQ(copy->UVector, light->UVector);
    ASSERT_NE(Preview(camera.Get(), 32, item), nullptr);
    auto* cameraCopy = DynamicCast<Camera>(item->GetObject());
    ASSERT_NE(cameraCopy, nullptr);
    EXPECT_EQ(cameraCopy->GetLocation(), camera->GetLocation());
    EXPECT_EQ(cameraCopy->GetDVector(), camera->GetDVector());
    EXPECT_EQ(cameraCopy->GetUVector(), camera->GetUVector());
}

TEST_F(PaletteIconTest, StatesAreShownOnALitBox) {
    // A material colours the box itself (no default white material over it).
    for (int channel : {0, 2}) {
        SCOPED_TRACE(channel);
        ObjectPointer<MaterialState> material(new MaterialState);
        ColorRGB colour(0, 0, 0);
        colour[channel] = 1.0f;
        material->Diffuse = colour;
        material->Ambient = colour * 0.3f;
        material->Specular = ColorRGB(0, 0, 0);
        ObjectPointer<PaletteItem> item;
        const Image* image = Preview(material.Get(), 32, item);
        ASSERT_NE(image, nullptr);
        const unsigned char* centre = image->GetData() + (48 * 96 + 48) * 4;
        for (int other = 0; other < 3; ++other) {
            if (other == channel) continue;
            EXPECT_GT(int(centre[channel]), int(centre[other]) + 20);
        }
        EXPECT_EQ(CountWhere(*image, 0, 0, 96, 96, IsWhite), 0) << "no ID text";
        EXPECT_EQ(material->GetReferences(), 1) << "the item works on its own copy";
    }
}

TEST_F(PaletteIconTest, EmissiveOnlySubjectsShowTheirEmission) {
    // A box that only glows (no light reaches it), alone, under a node and as a worn state.
    const auto glowing = [] {
        ObjectPointer<MaterialState> glow(new MaterialState);
        glow->Ambient = glow->Diffuse = glow->Specular = ColorRGB(0, 0, 0);
        glow->Emissive = ColorRGB(0, 1, 0);
        return glow;
    };
    const auto box = [&] {
        ObjectPointer<TriMesh> mesh =
            QOR::Test::MakeBoxAt(Vector3f(2, 1, 0), Vector3f(1.0f, 1.0f, 1.0f));
        mesh->AttachGlobalState(glowing().Get());
        mesh->UpdateGS(-DBL_MAX, true);
        mesh->UpdateRS();
        return mesh;
    };
    ObjectPointer<Node> node(new Node);
    node->AttachChild(box().Get());
    node->UpdateGS(-DBL_MAX, true);
    node->UpdateRS();
    const ObjectPointer<Object> subjects[] = {ObjectPointer<Object>(box().Get()),
                                              ObjectPointer<Object>(node.Get()),
                                              ObjectPointer<Object>(glowing().Get())};
    for (const ObjectPointer<Object>& subject : subjects) {
        SCOPED_TRACE(subject->GetType()->GetName());
        ObjectPointer<PaletteItem> item;
        const Image* image = Preview(subject.Get(), 32, item);
        ASSERT_NE(image, nullptr);
        const unsigned char* centre = image->GetData() + (48 * 96 + 48) * 4;
        EXPECT_GT(int(centre[1]), 200) << "the emission";
        EXPECT_LT(int(centre[0]), 60);
        EXPECT_LT(int(centre[2]), 60);
    }
}

TEST_F(PaletteIconTest, ScriptsShowTheirTextFromTheTop) {
    ObjectPointer<Script> script(new Script);
    script->SetText("local a = 1\nlocal b = 2\nprint(a + b)\n");
    ObjectPointer<PaletteItem> item;
    const Image* image = Preview(script.Get(), 40, item);
    ASSERT_NE(image, nullptr);
    const int top = CountWhere(*image, 0, 0, 120, 40, IsWhite);
    EXPECT_GT(top, 20) << "text lines at the top left";
    EXPECT_EQ(CountWhere(*image, 0, 80, 120, 120, IsWhite), 0) << "nothing below the text";
}

TEST_F(PaletteIconTest, ScriptTextFadesOutWhereTheIconCutsIt) {
    // Lines longer than the icon is wide and more of them than it is high: the text is cut at
    // the right and the bottom, where it fades out, and stands whole at the top left.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "local value = " + std::string(60, 'W') + "\n";
    ObjectPointer<Script> script(new Script);
    script->SetText(text);
    // The fading face comes from the application and is drawn from the active face atlas.
    Application::SetStartsEngineServices(false);
    auto application = std::make_unique<Application>("QORTest", false, false);
    FaceCatalog faces("faces");
    FaceCatalog::SetActive(&faces);
    ObjectPointer<PaletteView> palette(new PaletteView(
        nullptr, "pal", Rectangle(0, 0, 100, 40), ColorRGBA(0, 0, 0, 1), false, false, 0, true));
    for (bool textureMode : {true, false}) {
        SCOPED_TRACE(textureMode ? "texture" : "read back");
        ObjectPointer<PaletteItem> item;
        const Image* image = nullptr;
        if (textureMode) {
            image = Preview(script.Get(), 32, item);
        } else {
            DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
            drag.SetObject(script.Get());
            item = new PaletteItem(32, 32);
            ASSERT_TRUE(item->SetFromDragItem(&drag));
            ASSERT_TRUE(palette->CreateTempFrameBuffer(window.get()));
            EXPECT_TRUE(item->BuildIcon(window.get(), false, false));
            ASSERT_TRUE(palette->DestroyTempFrameBuffer());
            if (item->GetIcon()) image = item->GetIcon()->GetTexture()->GetImage();
        }
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->GetWidth(), 96);
        // The most opaque text pixel of a band of columns (y counted from the top).
        const auto opaquest = [&](int x0, int x1, int y0, int y1) {
            int most = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    most = std::max(most, int(image->GetData()[((95 - y) * 96 + x) * 4 + 3]));
            return most;
        };
        EXPECT_GT(opaquest(0, 48, 0, 48), 230) << "whole text at the top left";
        EXPECT_LT(opaquest(93, 96, 0, 48), 40) << "faded at the right edge";
        EXPECT_LT(opaquest(0, 48, 93, 96), 40) << "faded at the bottom edge";
    }
    FaceCatalog::SetActive(nullptr);
    application.reset();
    Application::SetStartsEngineServices(true);
}

TEST_F(PaletteIconTest, KeyframeControllersShowTheirKeyCounts) {
    ObjectPointer<KeyframeController> keys(new KeyframeController);
    const Vector3f tcb(0, 0, 0);
    ASSERT_TRUE(keys->InsertKey(0.0f, false, false, true, Quaternionf::IDENTITY, Vector3f(1, 1, 1),
                                Vector3f(0, 0, 0), tcb, tcb, tcb));
    ASSERT_TRUE(keys->InsertKey(1.0f, false, false, true, Quaternionf::IDENTITY, Vector3f(1, 1, 1),
                                Vector3f(5, 2, 0), tcb, tcb, tcb));
    // Regions of the icon (from its top) and how many of their pixels the test accepts.
    struct Region {
        int x0, y0, x1, y1;
        bool (*accept)(const unsigned char*);
        int least, most;
        const char* what;
    };
    struct Case {
        bool baked;
        int32_t slot;
        std::vector<Region> regions;
    };
    const Case cases[] = {
        // Before baking there is no path: a small icon shows only the count lines.
        {false,
         32,
         {{0, 0, 96, 96, IsDark, 0, 0, "no panel"},
          {0, 0, 96, 40, IsWhite, 0, 0, "no title at the top"},
          {0, 48, 96, 96, IsWhite, 11, 96 * 48, "the count lines"}}},
        // Baked, the path runs from (0, 0) to (5, 2), seen along Z and fitted by its width.
        {true,
         32,
         {{0, 40, 16, 75, IsWhite, 1, 96 * 96, "the path's start"},
          {80, 20, 96, 56, IsWhite, 1, 96 * 96, "the path's end"},
          {0, 75, 96, 96, IsWhite, 0, 0, "a small icon shows no text"}}},
        // A large icon: the path, a dark panel at the bottom left, the title and the counts.
        {true,
         40,
         {{0, 60, 60, 120, IsDark, 201, 120 * 120, "the dark panel"},
          {0, 60, 120, 120, IsWhite, 21, 120 * 120, "its lines"},
          {100, 20, 120, 60, IsWhite, 1, 120 * 120, "the path's end"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << (c.baked ? " baked" : ""));
        if (c.baked) {
            ASSERT_TRUE(keys->UpdateKeyArrays(10));
        }
        ObjectPointer<PaletteItem> item;
        const Image* image = Preview(keys.Get(), c.slot, item);
        ASSERT_NE(image, nullptr);
        for (const Region& r : c.regions) {
            const int count = CountWhere(*image, r.x0, r.y0, r.x1, r.y1, r.accept);
            EXPECT_GE(count, r.least) << r.what;
            EXPECT_LE(count, r.most) << r.what;
        }
    }
}

// A square of half-size 2 in the plane through `at` across `axis`, whose front (counter-
// clockwise) faces the sign's side, red on its lit front.
ObjectPointer<TriMesh> FlatSquare(int axis, float sign, const Vector3f& at) {
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    std::vector<Vector3f> corners;
    for (const auto& [u, v] :
         {std::pair{-2.0f, -2.0f}, {2.0f, -2.0f}, {2.0f, 2.0f}, {-2.0f, 2.0f}}) {
        Vector3f p = at;
        p[a] += sign > 0 ? u : v;
        p[b] += sign > 0 ? v : u;
        corners.push_back(p);
    }
    ObjectPointer<TriMesh> square = QOR::Test::MakeTriMesh(corners, {0, 1, 2, 0, 2, 3});
    ObjectPointer<MaterialState> red(new MaterialState);
    red->Ambient = red->Diffuse = ColorRGB(1, 0, 0);
    red->Specular = ColorRGB(0, 0, 0);
    square->AttachGlobalState(red.Get());
    square->UpdateMS(false);
    return square;
}

bool IsRed(const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool IsLitRed(const unsigned char* p) { return p[0] > 60 && p[1] < 30 && p[2] < 30; }

TEST_F(PaletteIconTest, FlatSubjectsTurnTheirFaceToTheCamera) {
    // Seen as they lie, squares across X or Y would show their edge and one facing away
    // from the camera its culled back; turned, each shows its lit face (those across X and Y
    // from a little aside).
    const struct {
        int axis;
        float sign;
    } cases[] = {{2, 1}, {2, -1}, {1, 1}, {1, -1}, {0, 1}, {0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << " sign " << c.sign);
        ObjectPointer<TriMesh> square = FlatSquare(c.axis, c.sign, Vector3f(3, -1, 2));
        ObjectPointer<PaletteItem> item;
        const Image* image = Preview(square.Get(), 32, item);
        ASSERT_NE(image, nullptr);
        EXPECT_GT(CountWhere(*image, 0, 0, 96, 96, IsLitRed), 96 * 96 / 8) << "the lit face";
        auto* copy = DynamicCast<TriMesh>(item->GetObject());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Local.GetRotate(), square->Local.GetRotate()) << "turned back";
    }
}

TEST_F(PaletteIconTest, StraightLinesShowAsTheGreenWireOfTheirBound) {
    ObjectPointer<Polyline> line(
        new Polyline(QOR::Test::MakeVertices({{-2, 1, 1}, {0, 1, 1}, {3, 1, 1}}), false, true));
    line->UpdateMS(false);
    ObjectPointer<PaletteItem> item;
    const Image* image = Preview(line.Get(), 32, item);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(CountWhere(*image, 0, 0, 96, 96, IsGreen), 30);
    EXPECT_EQ(CountWhere(*image, 0, 0, 96, 96, IsWhite), 0) << "no ID text";
}

TEST_F(PaletteIconTest, NodesShowTheirBoundsAsRedWireAndTheirLightsAndCamerasAsSymbols) {
    // Two boxes at opposite corners span the view; a marked region lies between them, a
    // light at the top left and a camera at the bottom right.
    ObjectPointer<Node> root(new Node);
    for (float at : {-3.0f, 3.0f})
        root->AttachChild(QOR::Test::MakeBoxAt(Vector3f(at, at, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    root->AttachChild(new Bound(Box3f(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                      Vector3f(0, 0, 1), 1, 1, 1)));
    ObjectPointer<Light> light(new Light(Light::LT_POINT));
    light->Position = Vector3f(-2, 2, 0);
    root->AttachChild(new LightNode(light.Get()));
    ObjectPointer<Camera> camera(new Camera(true));
    camera->SetFrame(Vector3f(2, -2, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    root->AttachChild(new CameraNode(camera.Get()));
    root->UpdateGS(-DBL_MAX, true);
    ObjectPointer<PaletteItem> item;
    const Image* image = Preview(root.Get(), 40, item);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(CountWhere(*image, 0, 0, 120, 120, IsRed), 40) << "the bound's wire";
    EXPECT_GT(CountWhere(*image, 0, 0, 60, 60, IsOverlay), 8) << "the light's symbol";
    EXPECT_GT(CountWhere(*image, 60, 60, 120, 120, IsOverlay), 8) << "the camera's symbol";

    // A bound alone is its red wire.
    ObjectPointer<Bound> region(new Bound(Box3f(Vector3f(5, 0, 0), Vector3f(1, 0, 0),
                                                Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1, 2, 1)));
    ASSERT_NE((image = Preview(region.Get(), 32, item)), nullptr);
    EXPECT_GT(CountWhere(*image, 0, 0, 96, 96, IsRed), 40);
}

TEST_F(PaletteIconTest, CubeImagesShowAsASkySeenFromInside) {
    constexpr int FACE = 8 * 8 * 4;
    auto* data = new unsigned char[FACE * 6];
    for (int i = 0; i < FACE * 6; i += 4)
        data[i] = 30, data[i + 1] = 60, data[i + 2] = 220, data[i + 3] = 255;
    ObjectPointer<Image> cube(
        new Image(Image::IT_CUBE_RGBA8888, 8, 8, data, "palette_cube_sky", true));
    DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
    drag.SetObject(cube.Get());
    ObjectPointer<PaletteItem> item(new PaletteItem(32, 24));
    ASSERT_TRUE(item->SetFromDragItem(&drag));
    EXPECT_EQ(item->GetObject(), cube.Get()) << "shared";
    ASSERT_TRUE(item->BuildIcon(window.get(), false, true));
    const Image* image = item->GetIcon()->GetTexture()->GetImage();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetWidth(), 96);
    ASSERT_EQ(image->GetHeight(), 72);
    const auto sky = [](const unsigned char* p) { return p[2] > 180 && p[0] < 70; };
    EXPECT_EQ(CountWhere(*image, 0, 0, 96, 72, sky), 96 * 72) << "the sky everywhere";

    // A node's sky shows behind it: between two boxes at opposite corners.
    ObjectPointer<Node> root(new Node);
    for (float at : {-2.0f, 2.0f})
        root->AttachChild(QOR::Test::MakeBoxAt(Vector3f(at, at, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    root->SetSkyBackground(SkyBackground::LoadSkyBackground("palette_cube_sky").Get());
    ObjectPointer<PaletteItem> scene;
    ASSERT_NE((image = Preview(root.Get(), 32, scene)), nullptr);
    EXPECT_EQ(CountWhere(*image, 40, 40, 56, 56, sky), 16 * 16) << "the sky in the middle";
    EXPECT_EQ(CountWhere(*image, 0, 88, 8, 96, sky), 0) << "a box in front of it";
}

TEST(PaletteItemFit, SlotAndImageAspects) {
    struct Case {
        int32_t slotW, slotH;
        float aspect;
        bool fill, byWidth;
    };
    const Case cases[] = {
        {32, 32, 2.0f, false, true},  {32, 32, 0.5f, false, false}, {48, 32, 1.0f, false, false},
        {48, 32, 2.0f, false, true},  {32, 48, 1.2f, false, true},  {32, 32, 2.0f, true, false},
        {48, 32, 1.2f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slotW << "x" << c.slotH << " " << c.aspect);
        PaletteItem item(c.slotW, c.slotH);
        EXPECT_EQ(item.FitsByWidth(c.aspect, c.fill), c.byWidth);
    }
}

}  // namespace
}  // namespace QOR
