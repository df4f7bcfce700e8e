// Frame buffers: sizes, creation and destruction through the per-back-end tables, the
// renderer's frame-buffer set and teardown, and the checks of CopyRegion. The tables' spare
// entry (index 2, which no back end fills) carries a recording back end.
#include "graphics/FrameBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "support/RecordBytes.h"
#include "support/RecordingRenderer.h"

namespace QOR {
namespace {

using Test::RecordingRenderer;

// The renderers below report this type, which is how FrameBuffer::Create and CopyRegion arrive at
// the functions installed for it.
constexpr int SPARE = 2;

// The least that makes FrameBuffer concrete: the overrides do nothing, so the tests see the
// behaviour of the base class alone.
class TestFrameBuffer : public FrameBuffer {
public:
    TestFrameBuffer(int format, int depth, int stencil, Renderer* renderer, Texture* texture)
        : FrameBuffer(format, depth, stencil, 0, 0, renderer, texture) {}
    bool HasOuterTarget() const override { return false; }
    void SetCubeFace(int) override {}
    void ReadBack(bool) override {}
    void OnTextureChanged(Texture*) override {}
};

// The arguments of one call that reached the copier, kept for checking afterwards.
struct CopyCall {
    FrameBuffer* source;
    FrameBuffer* target;
    int flags;
    // Source x0, y0, x1, y1, then the same for the target. These are corners, whereas CopyRegion
    // takes a position and a size.
    int corners[8];
    bool linear;
    FrameBuffer* current;
};

// The function tables hold plain function pointers, which cannot carry a fixture, so the records
// are static and SetUp has to empty them.
std::vector<CopyCall>& Copies() {
    static std::vector<CopyCall> copies;
    return copies;
}
// Counts calls of DestroyTest only; a frame buffer on a test's stack dies without being counted.
int& Destroyed() {
    static int count = 0;
    return count;
}

FrameBuffer* CreateTest(int format, int depth, int stencil, int, int, Renderer* renderer,
                        Texture* texture) {
    if (!texture) return nullptr;  // refuses like a device without a target
    // The caller gets a heap object that DestroyTest deletes, so it has to end through the table
    // and not by a plain delete.
    return new TestFrameBuffer(format, depth, stencil, renderer, texture);
}
void DestroyTest(FrameBuffer* buffer) {
    ++Destroyed();
    delete buffer;
}
void CopyTest(FrameBuffer* source, FrameBuffer* target, int flags, int sx0, int sy0, int sx1,
              int sy1, int tx0, int ty0, int tx1, int ty1, bool linear, Renderer*,
              FrameBuffer* current) {
    Copies().push_back(
        {source, target, flags, {sx0, sy0, sx1, sy1, tx0, ty0, tx1, ty1}, linear, current});
}

class FrameBufferTest : public testing::Test {
protected:
    void SetUp() override {
        ::QOR::Test::EnsureFactories();
        // The tables are static and outlive the test, so TearDown clears the entry again. Frame
        // buffers made by Create must be destroyed before that, while DestroyTest is still
        // installed.
        FrameBuffer::SetFunctions(SPARE, &CreateTest, &DestroyTest, &CopyTest);
        Copies().clear();
        Destroyed() = 0;
    }
    void TearDown() override { FrameBuffer::SetFunctions(SPARE, nullptr, nullptr, nullptr); }

    // A texture of an RGBA image of the given size.
    ObjectPointer<Texture> MakeTexture(int width, int height) {
        // Four bytes per pixel, zeroed by the trailing parentheses. The casts come first so that
        // the product is computed in size_t and not in int.
        auto* pixels = new unsigned char[size_t(width) * size_t(height) * 4]();
        ObjectPointer<Image> image(new Image(1, width, height, pixels, "", false));
        return ObjectPointer<Texture>(new Texture("target", image.Get()));
    }

    // 640 by 480 is the window size, which is the target size while no frame buffer is enabled.
    RecordingRenderer renderer{nullptr, SPARE, 640, 480};
};

TEST_F(FrameBufferTest, EffectiveSizeFallsBackToTheImage) {
    ObjectPointer<Texture> texture = MakeTexture(512, 256);
    TestFrameBuffer buffer(2, 2, 0, &renderer, texture.Get());
    int w = 0, h = 0;
    buffer.GetSize(w, h);
    // -1 means that no size was set, and GetSize reports it as it is.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    // Each side falls back separately: the width of -1 becomes the image's 512, while the height
    // stays 200.
    buffer.SetSize(-1, 200);
    ASSERT_TRUE(buffer.GetEffectiveSize(w, h, false));
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 200);
    // With true the set size is passed over and the height is the image's 256.
    ASSERT_TRUE(buffer.GetEffectiveSize(w, h, true));
    EXPECT_EQ(h, 256);

    // Without a texture there is no image to fall back to, so the call fails.
    TestFrameBuffer without(2, 2, 0, &renderer, nullptr);
    EXPECT_FALSE(without.GetEffectiveSize(w, h, false));
}

TEST_F(FrameBufferTest, CreateAndDestroyKeepTheRenderersSet) {
    ObjectPointer<Texture> texture = MakeTexture(64, 64);
    RecordingRenderer other{nullptr, RT_D3D9};
    // Empties this entry so that Create finds no creator for the other renderer and returns null
    // without adding to its set.
    FrameBuffer::SetFunctions(RT_D3D9, nullptr, nullptr, nullptr);
    EXPECT_EQ(FrameBuffer::Create(2, 2, 0, 0, 0, &other, texture.Get()), nullptr);
    EXPECT_TRUE(other.GetFrameBuffers().empty());
    // Here a creator exists but returns null, and Create passes that on. The set checked below
    // holds just a and b, so the refusal left no entry.
    EXPECT_EQ(FrameBuffer::Create(2, 2, 0, 0, 0, &renderer, nullptr), nullptr);  // refused
    EXPECT_EQ(FrameBuffer::Create(2, 2, 0, 0, 0, nullptr, texture.Get()), nullptr);
    EXPECT_EQ(FrameBuffer::GetCreator(7), nullptr);

    FrameBuffer* a = FrameBuffer::Create(2, 2, 0, 0, 0, &renderer, texture.Get());
    FrameBuffer* b = FrameBuffer::Create(1, 0, 0, 0, 0, &renderer, texture.Get());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(renderer.GetFrameBuffers(), (std::vector<FrameBuffer*>{a, b}));

    a->Enable(false);
    EXPECT_EQ(renderer.GetFrameBuffer(), a);
    int w = 0, h = 0;
    // The target size follows the current frame buffer: 64 from the texture of a, then 640 from
    // the window once a is disabled.
    renderer.GetTargetSize(w, h);
    EXPECT_EQ(w, 64);
    a->Disable(false);
    EXPECT_EQ(renderer.GetFrameBuffer(), nullptr);
    renderer.GetTargetSize(w, h);
    EXPECT_EQ(w, 640);

    // Destroyed while enabled on purpose: the renderer would otherwise keep a pointer to a deleted
    // object.
    b->Enable(false);
    FrameBuffer::Destroy(b);  // the destroyed target is no longer current
    EXPECT_EQ(renderer.GetFrameBuffer(), nullptr);
    EXPECT_EQ(renderer.GetFrameBuffers(), std::vector<FrameBuffer*>{a});
    EXPECT_EQ(Destroyed(), 1);

    // The renderer's teardown destroys what is left.
    renderer.ReleaseAll();
    EXPECT_TRUE(renderer.GetFrameBuffers().empty());
    // One for b through Destroy and one for a through ReleaseAll, so both ways go through the
    // table's destroyer.
    EXPECT_EQ(Destroyed(), 2);
}

TEST_F(FrameBufferTest, CopyRegionRefusesBadRequests) {
    ObjectPointer<Texture> big = MakeTexture(64, 32);
    ObjectPointer<Texture> small = MakeTexture(16, 16);
    // The arguments are format, depth and stencil. The later cases rely on how they differ: rgba
    // and rgbaSmall share format and stencil but not depth, and depth16 has no stencil.
    TestFrameBuffer rgba(2, 2, 1, &renderer, big.Get());
    TestFrameBuffer depth16(3, 1, 0, &renderer, small.Get());
    TestFrameBuffer rgbaSmall(2, 3, 1, &renderer, small.Get());
    // Of the same type as the fixture's renderer, so the "two renderers" case is refused for the
    // different renderer and not for a different function table.
    RecordingRenderer stranger{nullptr, SPARE};
    TestFrameBuffer foreign(2, 2, 1, &stranger, small.Get());

    struct Case {
        const char* what;
        FrameBuffer* source;
        FrameBuffer* target;
        int flags;
        // x, y, width and height, so {57, 0, 8, 8} ends at 65 and leaves the 64 pixel wide source.
        float sourceRect[4];
        float targetRect[4];
        // Needed only when one side is null and so stands for the window; otherwise the frame
        // buffers bring their own.
        Renderer* renderer;
        bool accepted;
    };
    // Flag 1 copies colour, 2 depth and 4 stencil. In one buffer, rectangles that merely touch
    // count as overlapping: 0 plus 10 reaches 10, so a target at 10 is refused and one at 11
    // accepted. A width of 3e9 does not fit a 32-bit int and has to be refused before any
    // conversion. In the window 632 plus 8 just fits 640.
    const Case cases[] = {
        {"no flags", &rgba, &rgbaSmall, 0, {0, 0, 8, 8}, {0, 0, 8, 8}, nullptr, false},
        {"window side without renderer",
         nullptr,
         &rgba,
         1,
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         nullptr,
         false},
        {"empty source", &rgba, &rgbaSmall, 1, {0, 0, 0, 8}, {0, 0, 8, 8}, nullptr, false},
        {"one pixel past the width",
         &rgba,
         &rgbaSmall,
         1,
         {57, 0, 8, 8},
         {0, 0, 8, 8},
         nullptr,
         false},
        {"negative target", &rgba, &rgbaSmall, 1, {0, 0, 8, 8}, {-1, 0, 8, 8}, nullptr, false},
        {"huge rectangle", &rgba, &rgbaSmall, 1, {0, 0, 3e9f, 8}, {0, 0, 8, 8}, nullptr, false},
        {"edge of the same buffer",
         &rgba,
         &rgba,
         1,
         {0, 0, 10, 10},
         {10, 0, 10, 10},
         nullptr,
         false},
        {"beside it in the same buffer",
         &rgba,
         &rgba,
         1,
         {0, 0, 10, 10},
         {11, 0, 10, 10},
         nullptr,
         true},
        {"colour into a depth target",
         &rgba,
         &depth16,
         1,
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         nullptr,
         false},
        {"unknown flags only", &rgba, &rgbaSmall, 8, {0, 0, 8, 8}, {0, 0, 8, 8}, nullptr, false},
        {"depths 2 and 3", &rgba, &rgbaSmall, 2, {0, 0, 8, 8}, {0, 0, 8, 8}, nullptr, false},
        {"stencils equal", &rgba, &rgbaSmall, 4, {0, 0, 8, 8}, {0, 0, 8, 8}, nullptr, true},
        {"no source stencil", &depth16, &depth16, 4, {0, 0, 4, 4}, {8, 8, 4, 4}, nullptr, false},
        {"two renderers", &rgba, &foreign, 1, {0, 0, 8, 8}, {0, 0, 8, 8}, nullptr, false},
        {"into the window", &rgba, nullptr, 1, {0, 0, 8, 8}, {632, 472, 8, 8}, &renderer, true},
        {"past the window", &rgba, nullptr, 1, {0, 0, 8, 8}, {633, 0, 8, 8}, &renderer, false},
    };
    for (const Case& k : cases) {
        Copies().clear();
        EXPECT_EQ(FrameBuffer::CopyRegion(k.source, k.target, k.flags, k.sourceRect, k.targetRect,
                                          true, k.renderer),
                  k.accepted)
            << k.what;
        // A refused request must not reach the copier at all, whatever CopyRegion returns.
        EXPECT_EQ(Copies().size(), k.accepted ? 1u : 0u) << k.what;
    }
}

TEST_F(FrameBufferTest, CopyRegionHandsCornersToTheCopier) {
    ObjectPointer<Texture> texture = MakeTexture(64, 64);
    TestFrameBuffer a(2, 2, 1, &renderer, texture.Get());
    TestFrameBuffer b(2, 2, 1, &renderer, texture.Get());
    // Makes b current, so that the copier can be seen to receive it as the current frame buffer.
    b.Enable(false);
    const float from[4] = {1.9f, 2.0f, 10.7f, 4.0f};  // truncated to 1, 2, 10, 4
    const float to[4] = {20, 30, 10, 4};

    ASSERT_TRUE(FrameBuffer::CopyRegion(&a, &b, 1, from, to, true, nullptr));
    ASSERT_EQ(Copies().size(), 1u);
    // Refers into the vector, so it must not be used after the next copy, which may move the
    // elements.
    const CopyCall& call = Copies()[0];
    // Position and size are truncated before they are added: 1 plus 10 gives 11, where 1.9 plus
    // 10.7 would have given 12.
    EXPECT_EQ(std::vector<int>(call.corners, call.corners + 8),
              (std::vector<int>{1, 2, 11, 6, 20, 30, 30, 34}));
    EXPECT_TRUE(call.linear);
    EXPECT_EQ(call.current, &b);

    // Depth copies are never filtered; a renderer that is not current is made current
    // around the copy.
    renderer.Current = false;
    renderer.Clear();
    // Linear filtering is requested again, but the depth flag turns it off for the colour part as
    // well, since both go in one call.
    ASSERT_TRUE(FrameBuffer::CopyRegion(&a, &b, 2 | 1, from, to, true, nullptr));
    EXPECT_FALSE(Copies()[1].linear);
    EXPECT_EQ(renderer.Log,
              (std::vector<std::string>{"SaveContext", "MakeCurrent keep", "RestoreContext"}));
    // b is a local object and the renderer outlives it, so it must stop being the current target
    // before it goes.
    b.Disable(false);
}

}  // namespace
}  // namespace QOR
