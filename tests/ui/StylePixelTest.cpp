// Faces, backgrounds and the face atlas drawn through the OpenGL back end (Mesa's software
// rasteriser on a surfaceless EGL context) and checked pixel by pixel against what they
// should show: nine-cell faces at several sizes and clips, colour gradients, a style's base
// state with its background under or over the face, the atlas as uploaded, backgrounds at
// every anchor, repeated, stretched, inside borders, flipped, inverting, as a cube cross and
// through the preview channels. Cases run with and without rectangle textures where the
// drawing depends on them. Each test leaves a PNG of what it drew in its working folder.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/FontFilesReady.h"  // the renderers look up their font
#include "support/OpenGLTestSupport.h"
#include "support/StyleTestSupport.h"
#include "support/TempDir.h"
#include "system/System.h"
#include "ui/FaceCatalog.h"
#include "ui/Style.h"
#include "ui/StyleBackground.h"
#include "ui/StyleFace.h"
#include "ui/View.h"

namespace QOR {
namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb BLACK{0, 0, 0};

// The window's pixels with the origin at the top left, as the toolkit counts.
class Frame {
public:
    explicit Frame(std::vector<uint8_t> bottomUp) : m_pixels(std::move(bottomUp)) {}
    static constexpr int SIZE = 64;  // the fixture's window

    Rgb At(int x, int y) const {
        const uint8_t* p = &m_pixels[(size_t(SIZE - 1 - y) * SIZE + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    // Compares every pixel of the window with expected(x, y); reports the first few misses
    // and answers how many there were.
    int Compare(const std::function<Rgb(int, int)>& expected, int tolerance = 2) const {
        int misses = 0;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                const Rgb want = expected(x, y), got = At(x, y);
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(want[k] - got[k]) <= tolerance;
                if (!near && ++misses <= 4) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << want[0] << " "
                                  << want[1] << " " << want[2] << ", got " << got[0] << " "
                                  << got[1] << " " << got[2];
                }
            }
        }
        return misses;
    }

private:
    std::vector<uint8_t> m_pixels;
};

bool Inside(const Rectangle& r, int x, int y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
    Rgb mixed;
    for (int k = 0; k < 3; ++k)
        mixed[size_t(k)] = int(float(a[k]) + (float(b[k]) - float(a[k])) * t + 0.5f);
    return mixed;
}

// Image bytes (R, G, B, A) of width x height pixels given top row first, stored in the
// engine's order: the first stored row is the bottom one.
std::vector<uint8_t> BottomUp(int width, int height, const std::function<Rgb(int, int)>& topDown) {
    std::vector<uint8_t> bytes;
    for (int row = height - 1; row >= 0; --row) {
        for (int column = 0; column < width; ++column) {
            const Rgb c = topDown(column, row);
            bytes.insert(bytes.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255});
        }
    }
    return bytes;
}

// The renderers run as an editing context, which is where image previews are drawn: their
// channel programs are loaded only there.
class StylePixels : public QOR::Test::GLFixture {
protected:
    StylePixels() {
        m_scripts.Write("editingcontext.lua", "return true");
        System::InsertDirectory(m_scripts.Path().c_str());
    }
    ~StylePixels() override { System::RemoveDirectory(m_scripts.Path().c_str()); }

    void TearDown() override {
        End();
        QOR::Test::GLFixture::TearDown();
    }

    // Catalogs of their own with rectangle textures as asked, a black window, 2D drawing.
    void Begin(bool rectangleTextures) {
        End();
        scope = std::make_unique<QOR::Test::StyleScope>(rectangleTextures);
        Clear();
        window->Begin2D();
        m_drawing = true;
    }
    // Ends 2D drawing and drops the catalogs (and with them the textures) while the
    // renderers live.
    void End() {
        if (m_drawing) window->End2D();
        m_drawing = false;
        scope.reset();
    }
    void Clear() {
        window->SetBackgroundColor(ColorRGBA(0, 0, 0, 1));
        window->ClearBackBuffer();
    }
    Frame Read() { return Frame(ReadAll()); }

    std::unique_ptr<QOR::Test::StyleScope> scope;

private:
    QOR::Test::TempDir m_scripts;
    bool m_drawing = false;
};

// ---- Faces -------------------------------------------------------------------------------

constexpr Rgb NW{200, 40, 40}, NE{40, 200, 40}, SW{40, 40, 200}, SE{200, 200, 40};
constexpr Rgb MARK{255, 255, 255};   // the top-left pixel of every corner bitmap
constexpr Rgb EDGE_NS{0, 127, 255};  // (0, 0.5, 1)
constexpr Rgb EDGE_WE{255, 127, 0};  // (1, 0.5, 0)
constexpr Rgb CENTRE{63, 63, 63};    // (0.25, 0.25, 0.25)
constexpr int CORNER = 4;

// Corners are 4 x 4 bitmaps, edges and centre colour cells, which take the corners' bands.
ObjectPointer<StyleFace> FrameFace(QOR::Test::StyleScope& scope) {
    const std::pair<const char*, Rgb> corners[4] = {{"nw", NW}, {"ne", NE}, {"sw", SW}, {"se", SE}};
    for (const auto& [name, colour] : corners) {
        const Rgb fill = colour;
        scope.AddImage(
            name, Image::IT_RGBA8888, CORNER, CORNER,
            BottomUp(CORNER, CORNER, [&](int x, int y) { return x == 0 && y == 0 ? MARK : fill; }));
    }
    ObjectPointer<StyleFace> face = new StyleFace("frame");
    face->SetBitmapElement(StyleFace::FC_NW, "nw");
    face->SetBitmapElement(StyleFace::FC_NE, "ne");
    face->SetBitmapElement(StyleFace::FC_SW, "sw");
    face->SetBitmapElement(StyleFace::FC_SE, "se");
    const ColorRGBA ns(0, 0.5f, 1, 1), we(1, 0.5f, 0, 1);
    face->SetColorElement(StyleFace::FC_N, ns);
    face->SetColorElement(StyleFace::FC_S, ns);
    face->SetColorElement(StyleFace::FC_W, we);
    face->SetColorElement(StyleFace::FC_E, we);
    face->SetColorElement(StyleFace::FC_CENTER, ColorRGBA(0.25f, 0.25f, 0.25f, 1));
    return face;
}

// What the frame face shows at (x, y) when drawn into r: corners at their own size with
// their mark at the top left, edges stretched along their side, the centre both ways.
Rgb FrameFacePixel(const Rectangle& r, int x, int y) {
    if (!Inside(r, x, y)) return BLACK;
    const int dx = x - r.x, dy = y - r.y;
    const int column = dx < CORNER ? 0 : dx >= r.width - CORNER ? 2 : 1;
    const int row = dy < CORNER ? 0 : dy >= r.height - CORNER ? 2 : 1;
    if (column != 1 && row != 1) {
        const int cornerX = column == 0 ? r.x : r.x + r.width - CORNER;
        const int cornerY = row == 0 ? r.y : r.y + r.height - CORNER;
        if (x == cornerX && y == cornerY) return MARK;
        return row == 0 ? (column == 0 ? NW : NE) : (column == 0 ? SW : SE);
    }
    if (column == 1 && row == 1) return CENTRE;
    return row == 1 ? EDGE_WE : EDGE_NS;
}

TEST_F(StylePixels, NineCellFacesKeepTheirCornersAndStretchTheRest) {
    struct Case {
        Rectangle rect, clip;
    };
    const Case cases[] = {
        {{2, 3, 20, 12}, {0, 0, 64, 64}},    {{10, 8, 41, 29}, {0, 0, 64, 64}},
        {{0, 0, 64, 64}, {0, 0, 64, 64}},    {{30, 30, 8, 8}, {0, 0, 64, 64}},  // corners only
        {{10, 8, 41, 29}, {11, 9, 30, 22}},   // cut inside every band but the right column
        {{10, 8, 41, 29}, {20, 20, 40, 40}},  // the top row and the left column hidden
    };
    for (const bool rectangle : {true, false}) {
        Begin(rectangle);
        ObjectPointer<StyleFace> face = FrameFace(*scope);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rectangle ? "rectangle texture " : "2D texture ") +
                         std::to_string(c.rect.width) + " x " + std::to_string(c.rect.height) +
                         " clip at " + std::to_string(c.clip.x) + ", " + std::to_string(c.clip.y));
            Clear();
            ASSERT_TRUE(face->Draw(c.rect, c.clip, *window));
            EXPECT_EQ(face->GetBandSize(StyleFace::BAND_TOP), CORNER);
            EXPECT_EQ(Read().Compare([&](int x, int y) {
                return Inside(c.clip, x, y) ? FrameFacePixel(c.rect, x, y) : BLACK;
            }),
                      0);
            if (!rectangle && c.rect == Rectangle(10, 8, 41, 29) && c.clip.width == 64)
                SavePng("face_frame_2d");
        }
        face = nullptr;
    }
}

TEST_F(StylePixels, ColourCellsOfTwoColoursDrawLinearGradients) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    const Rectangle rect(4, 6, 56, 40);
    for (const bool rectangle : {true, false}) {
        for (const bool vertical : {false, true}) {
            SCOPED_TRACE(std::string(rectangle ? "rectangle texture" : "2D texture") +
                         (vertical ? ", vertical" : ", horizontal"));
            Begin(rectangle);
            ObjectPointer<StyleFace> face = new StyleFace("gradient");
            face->SetColorElement(StyleFace::FC_CENTER, ColorRGBA(1, 0, 0, 1),
                                  ColorRGBA(0, 0, 1, 1), vertical);
            ASSERT_TRUE(face->Draw(rect, rect, *window));
            // From red at the first pixel's centre side of the rectangle to blue at the other.
            EXPECT_EQ(Read().Compare([&](int x, int y) {
                if (!Inside(rect, x, y)) return BLACK;
                const float t = vertical ? (float(y - rect.y) + 0.5f) / float(rect.height)
                                         : (float(x - rect.x) + 0.5f) / float(rect.width);
                return Mix(red, blue, t);
            }),
                      0);
            if (rectangle && vertical) SavePng("face_gradient");
        }
    }
}

// A state without entries draws its group's base state: the frame face, and a half
// transparent white background inside borders of 8, under the face or over it.
TEST_F(StylePixels, AStyleDrawsTheBaseStateWithItsBackgroundUnderOrOverTheFace) {
    Begin(true);
    const Rectangle rect(6, 10, 50, 40), covered(14, 18, 34, 24);
    std::vector<uint8_t> white;
    for (int i = 0; i < 4; ++i) white.insert(white.end(), {255, 255, 255, 128});
    scope->AddImage("veil", Image::IT_RGBA8888, 2, 2, white);
    ObjectPointer<StyleFace> face = FrameFace(*scope);
    const Rgb veiled{159, 159, 159};  // 63 + (255 - 63) x 128 / 255
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "after the face" : "before the face");
        ObjectPointer<StyleBackground> background = new StyleBackground("veil");
        background->Setup("veil", View::AM_FIT, false, after, Texture::NEAREST);
        background->SetBorders(8, 8, 8, 8);
        Style style("style");
        style.SetFace(face.Get(), Style::VS_DEFAULT);
        style.SetBackground(background.Get(), Style::VS_DEFAULT);
        Clear();
        ASSERT_TRUE(style.Draw(rect, rect, *window, Style::VS_DISABLED));
        EXPECT_EQ(Read().Compare([&](int x, int y) {
            return after && Inside(covered, x, y) ? veiled : FrameFacePixel(rect, x, y);
        }),
                  0);
        Clear();
        ASSERT_TRUE(style.Draw(rect, rect, *window, Style::VS_SCROLL_HPLACE_DEFAULT));
        EXPECT_EQ(Read().Compare([](int, int) { return BLACK; }), 0) << "another group";
        ASSERT_TRUE(style.Draw(rect, rect, *window, Style::VS_HOVER));
        if (after) SavePng("style_background_after_face");
    }
}

// The atlas texture as the renderer holds it: every element inside a frame that repeats its
// edge pixels, bitmaps with their last row first, magenta wherever no element is.
TEST_F(StylePixels, TheAtlasTextureHoldsEveryElementInItsFrame) {
    for (const bool rectangle : {true, false}) {
        SCOPED_TRACE(rectangle ? "rectangle texture" : "2D texture");
        Begin(rectangle);
        std::vector<ObjectPointer<StyleFace>> faces;
        faces.push_back(FrameFace(*scope));
        scope->AddImage("stripes", Image::IT_RGBA8888, 7, 3, BottomUp(7, 3, [](int x, int y) {
                            return Rgb{x * 30, y * 100, 90};
                        }));
        ObjectPointer<StyleFace> other = new StyleFace("other");
        other->SetBitmapElement(StyleFace::FC_CENTER, "stripes");
        other->SetBitmapElement(StyleFace::FC_N, "stripes");  // the same image: one place
        const ColorRGBA green(0, 1, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);
        other->SetColorElement(StyleFace::FC_S, ColorRGBA(1, 0, 0, 1), &green, &blue, &white);
        other->SetElementHeight(StyleFace::FC_S, 5);  // a band without bitmap needs a size
        faces.push_back(other);
        for (const auto& face : faces)
            face->Draw(Rectangle(0, 0, 40, 40), Rectangle(0, 0, 40, 40), *window);

        FaceCatalog& catalog = scope->Faces;
        Texture* atlas = catalog.GetTexture();
        ASSERT_NE(atlas, nullptr);
        const int width = catalog.GetWidth(), height = catalog.GetHeight();
        EXPECT_EQ(atlas->GetTextureType(), rectangle ? Texture::TEXTURE_RECT : Texture::TEXTURE_2D);
        std::vector<uint8_t> uploaded(size_t(width) * size_t(height) * 4);
        window->EnableTexture(atlas);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, uploaded.data());

        // Expected: the element whose padded cell holds the pixel, its nearest pixel.
        auto expected = [&](int x, int y) -> std::array<int, 4> {
            for (const FaceElement* element : catalog.GetElements()) {
                const Rectangle& place = element->GetPlacement();
                const int w = element->GetPixelWidth(), h = element->GetPixelHeight();
                if (x < place.x || y < place.y || x > place.x + w + 1 || y > place.y + h + 1)
                    continue;
                const int column = std::clamp(x - place.x - 1, 0, w - 1);
                int row = std::clamp(y - place.y - 1, 0, h - 1);
                if (element->IsBitmap()) row = h - 1 - row;
                const uint8_t* p = element->GetPixels() + (size_t(row) * size_t(w) + column) * 4;
                return {p[0], p[1], p[2], p[3]};
            }
            return {255, 0, 255, 255};
        };
        int misses = 0, magenta = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &uploaded[(size_t(y) * size_t(width) + size_t(x)) * 4];
                const std::array<int, 4> got{p[0], p[1], p[2], p[3]}, want = expected(x, y);
                magenta += want == std::array<int, 4>{255, 0, 255, 255};
                if (got != want && ++misses <= 4) ADD_FAILURE() << "atlas texel " << x << ", " << y;
            }
        }
        EXPECT_EQ(misses, 0);
        EXPECT_GT(magenta, 0) << "the packed cells leave some of the atlas free";
        // The two stripes cells share one place; the 4 corner, 5 colour and 1 stripes cells
        // each have their own.
        EXPECT_EQ(other->GetElement(StyleFace::FC_N)->GetPlacement().x,
                  other->GetElement(StyleFace::FC_CENTER)->GetPlacement().x);
        EXPECT_EQ(catalog.GetElements().size(), 12u);
        if (!rectangle) {
            EXPECT_EQ(width & (width - 1), 0) << "a power of two without rectangle textures";
            EXPECT_EQ(height & (height - 1), 0);
        }
        faces.clear();
        other = nullptr;
    }
}

// Faces drawn for the first time one after another in a run of texts and pictures, as a
// view's first frame draws its icons: each first draw rebuilds the atlas and drops the
// texture that the faces before it were gathered on, and each face still shows its pixels.
TEST_F(StylePixels, FacesDrawnForTheFirstTimeInARunShowTheirPixels) {
    const auto stripes = [](int x, int y) { return Rgb{x * 40, y * 60, 90}; };
    const auto dots = [](int x, int y) { return Rgb{200 - x * 30, 250, (x + y) % 2 * 200}; };
    for (const bool rectangle : {true, false}) {
        SCOPED_TRACE(rectangle ? "rectangle texture" : "2D texture");
        Begin(rectangle);
        scope->AddImage("stripes", Image::IT_RGBA8888, 6, 4, BottomUp(6, 4, stripes));
        scope->AddImage("dots", Image::IT_RGBA8888, 5, 5, BottomUp(5, 5, dots));
        ObjectPointer<StyleFace> frame = FrameFace(*scope);
        ObjectPointer<StyleFace> first = new StyleFace("stripes");
        first->SetBitmapElement(StyleFace::FC_CENTER, "stripes");
        ObjectPointer<StyleFace> second = new StyleFace("dots");
        second->SetBitmapElement(StyleFace::FC_CENTER, "dots");
        const Rectangle frameRect(2, 2, 20, 14), stripesRect(30, 4, 6, 4), dotsRect(40, 4, 5, 5);
        window->BeginTextRun();
        ASSERT_TRUE(frame->Draw(frameRect, frameRect, *window));
        ASSERT_TRUE(first->Draw(stripesRect, stripesRect, *window));
        ASSERT_TRUE(second->Draw(dotsRect, dotsRect, *window));
        window->EndTextRun();
        EXPECT_EQ(Read().Compare([&](int x, int y) {
            if (Inside(stripesRect, x, y)) return stripes(x - stripesRect.x, y - stripesRect.y);
            if (Inside(dotsRect, x, y)) return dots(x - dotsRect.x, y - dotsRect.y);
            return FrameFacePixel(frameRect, x, y);
        }),
                  0);
        if (!rectangle) SavePng("faces_first_drawn_in_a_run");
        frame = first = second = nullptr;
        End();
    }
}

// ---- Backgrounds -------------------------------------------------------------------------

// An 8 x 8 picture whose every pixel differs, given top row first.
Rgb Checker8(int x, int y) { return {x * 32, y * 32, 160 - 16 * ((x + y) % 4)}; }
// A 6 x 4 picture, not a power of two: a rectangle texture addressed in texels.
Rgb Checker6x4(int x, int y) { return {40 * x, 60 * y, 200}; }

TEST_F(StylePixels, ASingleImageSitsAtItsAnchorInsideTheBorders) {
    // R = (4, 4, 56, 40), borders left 3, top 2, right 5, bottom 4: inner (7, 6, 48, 34).
    // Centred axes use the whole rectangle; borders count on the sides an anchor touches.
    const Rectangle rect(4, 4, 56, 40);
    struct Picture {
        const char* name;
        int width, height;
        Rgb (*pixel)(int, int);
        int32_t textureType;
        int x[3], y[3];  // corner at the start, centred, at the end of each axis
    };
    const Picture pictures[] = {
        {"checker8", 8, 8, Checker8, Texture::TEXTURE_2D, {7, 28, 47}, {6, 20, 32}},
        {"checker6x4", 6, 4, Checker6x4, Texture::TEXTURE_RECT, {7, 29, 49}, {6, 22, 36}},
    };
    struct Anchor {
        int32_t mode;
        int column, row;  // 0 start, 1 centre, 2 end
    };
    const Anchor anchors[] = {{View::AM_NW, 0, 0}, {View::AM_N, 1, 0},      {View::AM_NE, 2, 0},
                              {View::AM_W, 0, 1},  {View::AM_CENTER, 1, 1}, {View::AM_E, 2, 1},
                              {View::AM_SW, 0, 2}, {View::AM_S, 1, 2},      {View::AM_SE, 2, 2}};
    Begin(true);
    for (const Picture& picture : pictures) {
        scope->AddImage(picture.name, Image::IT_RGBA8888, picture.width, picture.height,
                        BottomUp(picture.width, picture.height, picture.pixel));
        for (const bool flip : {false, true}) {
            ObjectPointer<StyleBackground> background = new StyleBackground("bg", flip);
            background->SetBorders(3, 2, 5, 4);
            for (const Anchor& anchor : anchors) {
                SCOPED_TRACE(std::string(picture.name) + " anchor " + std::to_string(anchor.mode) +
                             (flip ? " flipped" : ""));
                background->Setup(picture.name, anchor.mode, false, false, Texture::NEAREST);
                EXPECT_EQ(background->GetTexture()->GetTextureType(), picture.textureType);
                Clear();
                ASSERT_TRUE(background->Draw(rect, rect, *window));
                const Rectangle at(picture.x[anchor.column], picture.y[anchor.row], picture.width,
                                   picture.height);
                // The image's stored rows run bottom-up: unflipped, its first stored row (the
                // picture's bottom) is drawn at the top.
                EXPECT_EQ(Read().Compare([&](int x, int y) {
                    if (!Inside(at, x, y)) return BLACK;
                    const int row = y - at.y;
                    return picture.pixel(x - at.x, flip ? row : picture.height - 1 - row);
                }),
                          0);
            }
        }
    }
    SavePng("background_anchor");
}

TEST_F(StylePixels, RepeatedAndStretchedImagesFillTheInnerRectangle) {
    // Inner (7, 6, 48, 32): no pixel centre falls on a texel edge of the stretched picture.
    const Rectangle rect(4, 4, 56, 40), inner(7, 6, 48, 32);
    struct Case {
        int32_t anchor;
        bool repeat;
        const char* what;
    };
    const Case cases[] = {
        {View::AM_NW, true, "repeated from the top left"},
        {View::AM_SE, true, "repeated so that a whole copy ends at the bottom right"},
        {View::AM_CENTER, true, "repeated around a copy in the centre"},
        {View::AM_FIT, false, "stretched once"},
        {View::AM_FIT, true, "stretched once although repeat is set"},
    };
    Begin(true);
    scope->AddImage("checker8", Image::IT_RGBA8888, 8, 8, BottomUp(8, 8, Checker8));
    // Flipped, so that the picture stands upright.
    ObjectPointer<StyleBackground> background = new StyleBackground("bg", true);
    background->SetBorders(3, 2, 5, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        background->Setup("checker8", c.anchor, c.repeat, false, Texture::NEAREST);
        Clear();
        ASSERT_TRUE(background->Draw(rect, rect, *window));
        // The picture pixel that covers inner pixel (dx, dy), top row first.
        auto wrap = [](int n) { return (n % 8 + 8) % 8; };
        auto source = [&](int dx, int dy) -> std::array<int, 2> {
            switch (c.anchor) {
                case View::AM_FIT:
                    return {int((float(dx) + 0.5f) * 8 / float(inner.width)),
                            int((float(dy) + 0.5f) * 8 / float(inner.height))};
                case View::AM_SE:
                    return {7 - wrap(inner.width - 1 - dx), 7 - wrap(inner.height - 1 - dy)};
                case View::AM_CENTER:
                    return {wrap(dx - (inner.width - 8) / 2), wrap(dy - (inner.height - 8) / 2)};
                default:
                    return {wrap(dx), wrap(dy)};
            }
        };
        EXPECT_EQ(Read().Compare([&](int x, int y) {
            if (!Inside(inner, x, y)) return BLACK;
            const auto [px, py] = source(x - inner.x, y - inner.y);
            return Checker8(px, py);
        }),
                  0);
        if (c.anchor == View::AM_SE) SavePng("background_repeat");
    }
}

TEST_F(StylePixels, ColourBackgroundsFillOrInvertTheInnerRectangle) {
    Begin(true);
    const Rectangle rect(4, 4, 56, 40), inner(7, 6, 48, 34);
    const Rgb grey{100, 150, 200};
    // A grey ground under the whole rectangle, then the background over it.
    ObjectPointer<StyleBackground> ground = new StyleBackground("ground");
    ground->SetColor(ColorRGBA(100.0f / 255, 150.0f / 255, 200.0f / 255, 1), false);
    struct Case {
        ColorRGBA colour;
        bool invert;
        Rgb inside;
    };
    const Case cases[] = {
        {ColorRGBA(1, 0.5f, 0, 1), false, {255, 127, 0}},
        {ColorRGBA(0, 0, 0, 0), false, grey},           // alpha 0 paints nothing
        {ColorRGBA(0, 0, 0, 0), true, {155, 105, 55}},  // inverts whatever the colour
        {ColorRGBA(1, 0.5f, 0, 1), true, {155, 105, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour.a) + (c.invert ? " inverting" : ""));
        Clear();
        ground->Draw(rect, rect, *window);
        ObjectPointer<StyleBackground> background = new StyleBackground("bg");
        background->SetBorders(3, 2, 5, 4);
        background->SetColor(c.colour, c.invert);
        ASSERT_TRUE(background->Draw(rect, rect, *window));
        EXPECT_EQ(Read().Compare([&](int x, int y) {
            return Inside(inner, x, y) ? c.inside : Inside(rect, x, y) ? grey : BLACK;
        }),
                  0);
    }
    SavePng("background_invert");
}

// A cube map shows its six faces as a cross, 6 units wide and 8 high, over the inner
// rectangle: +Y on top; -X, -Z, +X across; then -Y and +Z below.
TEST_F(StylePixels, ACubeMapUnfoldsIntoACrossThroughItsPreviewChannels) {
    Begin(true);
    const Rgb faces[6] = {{250, 0, 0},   {0, 250, 0},   {0, 0, 250},
                          {250, 250, 0}, {0, 250, 250}, {250, 0, 250}};
    std::vector<uint8_t> bytes;
    for (const Rgb& c : faces) {
        for (int i = 0; i < 8 * 8; ++i)
            bytes.insert(bytes.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255});
    }
    scope->AddImage("cube", Image::IT_CUBE_RGBA8888, 8, 8, bytes);
    // Inner rectangle (10, 0, 48, 64): cells of 16 x 16.
    const Rectangle rect(8, 0, 52, 64), inner(10, 0, 48, 64);
    struct Cell {
        int face, column, row;
    };
    const Cell cells[6] = {{2, 1, 0}, {1, 0, 1}, {5, 1, 1}, {0, 2, 1}, {3, 1, 2}, {4, 1, 3}};
    struct Channels {
        bool red, green, blue;
        const char* what;
    };
    const Channels views[] = {{true, true, true, "all channels"},
                              {false, true, false, "green as grey"},
                              {true, false, true, "red and blue"}};
    for (const Channels& view : views) {
        SCOPED_TRACE(view.what);
        ObjectPointer<StyleBackground> background = new StyleBackground("bg");
        background->SetBorders(2, 0, 2, 0);
        background->Setup("cube", View::AM_NW, false, false, StyleBackground::KEEP_FILTER);
        auto options = std::make_unique<ImagePreviewOptions>();
        options->red = view.red;
        options->green = view.green;
        options->blue = view.blue;
        options->alpha = false;
        background->SetPreviewOptions(std::move(options));
        Clear();
        ASSERT_TRUE(background->Draw(rect, rect, *window));
        const int shown = int(view.red) + int(view.green) + int(view.blue);
        EXPECT_EQ(Read().Compare([&](int x, int y) {
            if (!Inside(inner, x, y)) return BLACK;
            const int column = (x - inner.x) / 16, row = (y - inner.y) / 16;
            for (const Cell& cell : cells) {
                if (cell.column != column || cell.row != row) continue;
                const Rgb& c = faces[cell.face];
                if (shown == 1) return Rgb{c[1], c[1], c[1]};
                return Rgb{view.red ? c[0] : 0, view.green ? c[1] : 0, view.blue ? c[2] : 0};
            }
            return BLACK;
        }),
                  0);
        if (shown == 3) SavePng("background_cube_cross");
    }
}

TEST_F(StylePixels, PreviewOptionsShowChannelsRangesAndAWindowOfTheImage) {
    const Rgb colour{200, 100, 50};
    const Rectangle rect(4, 4, 48, 32);
    struct Case {
        const char* channels;  // the ones shown, of "rgba"
        float high;
        bool window;
        Rgb inside, outside;  // inside and outside the texture window
    };
    // One channel shows as grey; with low 0, high widens the values about the middle:
    // (v - 0.5) x high + 0.5.
    const int widened = int(((100.0f / 255 - 0.5f) * 2.0f + 0.5f) * 255 + 0.5f);
    const Case cases[] = {
        {"rgba", 1, false, colour, colour},
        {"r", 1, false, {200, 200, 200}, {200, 200, 200}},
        {"ra", 1, false, {200, 0, 0}, {200, 0, 0}},
        {"gb", 1, false, {0, 100, 50}, {0, 100, 50}},
        {"g", 2, false, {widened, widened, widened}, {widened, widened, widened}},
        {"rgba", 1, true, colour, {100, 50, 25}},  // half transparent outside the window
    };
    for (const bool rectangle : {true, false}) {
        Begin(rectangle);
        // 6 x 4 is a rectangle texture, 8 x 4 a 2D one.
        const int width = rectangle ? 6 : 8;
        scope->AddImage("flat", Image::IT_RGBA8888, width, 4,
                        BottomUp(width, 4, [&](int, int) { return colour; }));
        for (const Case& c : cases) {
            const std::string shown = c.channels;
            SCOPED_TRACE(shown + (c.window ? " in a window" : "") +
                         (c.high != 1 ? " widened" : "") + (rectangle ? "" : ", 2D texture"));
            ObjectPointer<StyleBackground> background = new StyleBackground("bg");
            background->Setup("flat", View::AM_FIT, false, false, Texture::NEAREST);
            auto options = std::make_unique<ImagePreviewOptions>();
            options->red = shown.find('r') != std::string::npos;
            options->green = shown.find('g') != std::string::npos;
            options->blue = shown.find('b') != std::string::npos;
            options->alpha = shown.find('a') != std::string::npos;
            options->high = c.high;
            if (c.window) {
                // The middle half of the texture both ways.
                options->window[0] = 0.25f, options->window[1] = 0.75f;
                options->window[2] = 0.25f, options->window[3] = 0.75f;
            }
            background->SetPreviewOptions(std::move(options));
            Clear();
            ASSERT_TRUE(background->Draw(rect, rect, *window));
            const Rectangle middle(rect.x + 12, rect.y + 8, 24, 16);
            EXPECT_EQ(Read().Compare([&](int x, int y) {
                if (!Inside(rect, x, y)) return BLACK;
                return Inside(middle, x, y) ? c.inside : c.outside;
            }),
                      0);
            if (c.window && rectangle) SavePng("background_preview_window");
        }
    }
}

}  // namespace
}  // namespace QOR
