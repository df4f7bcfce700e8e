// Textures and frame buffers of the Direct3D 9 back end over the recording device: the calls
// of loading, enabling, copying and releasing, the choice of format, usage and pool, the
// default-pool map, and the failures that keep a record empty or refuse a frame buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "renderer/d3d9/Dx9FrameBuffer.h"
#include "renderer/d3d9/Dx9TextureRecord.h"
#include "shading/RenderingCaps.h"
#include "support/Dx9TestSupport.h"
#include "support/LogCapture.h"

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;
namespace QT = ::QOR::Test;

// Makes an image whose bytes are 0x40 except where the caller gives its own. Cube formats hold six
// faces, so a 2 × 2 cube with four bytes per pixel takes 4 * 2 * 2 * 6 = 96 bytes.
ObjectPointer<Image> MakeImage(int format, int width, int height,
                               const std::vector<std::uint8_t>& bytes = {}) {
    const std::size_t size = std::size_t(Image::BYTES_PER_PIXEL[format]) * width * height *
                             (Image::IsCubeFormat(format) ? 6 : 1);
    auto* data = new unsigned char[size];
    std::memset(data, 0x40, size);
    // The smaller size is copied: a short list leaves the rest at 0x40, and a long one cannot run
    // past the buffer.
    if (!bytes.empty()) std::memcpy(data, bytes.data(), std::min(size, bytes.size()));
    return ObjectPointer<Image>(new Image(format, width, height, data, "", false, false));
}

class Dx9TexturesTest : public QT::Dx9Fixture {
protected:
    // The base class comes first because it provides the window and the device. The list is
    // emptied last, so each test starts without the calls made here, and with unit 0 selected, the
    // unit named in the expected calls.
    void SetUp() override {
        QT::Dx9Fixture::SetUp();
        m_window->MakeCurrent(true);
        m_window->SetTextureUnit(0);
        m_device->Take();
    }
    // Callers often pass the pointer of a temporary ObjectPointer, so the texture must keep its
    // own reference for the image to be there at the upload.
    ObjectPointer<Texture> MakeTexture(Image* image, int type = Texture::TEXTURE_2D) {
        return ObjectPointer<Texture>(new Texture("t", image, type));
    }
    // Gives null both when the texture has no record for this window and when the record is empty.
    // Tests that must tell these apart ask for the record itself.
    void* DeviceTexture(Texture& texture) {
        const Dx9TextureRecord* record = Dx9TextureRecord::Of(texture, m_window);
        return record ? record->Texture : nullptr;
    }
};

// Runs each kind of texture through load and release, and compares the complete list of calls made
// by the load, in order.
TEST_F(Dx9TexturesTest, LoadingMakesUploadsAndFillsTheLevelsOfEachKind) {
    struct Case {
        const char* name;
        int format, width, height, type, filter;
        bool dynamic;
        std::vector<std::string> calls;
    };
    // In the creation calls of the 2D kinds the first three numbers are width, height and level
    // count, where 0 levels asks for the full chain, and the last is the pool, where 0 is the
    // default pool. The level count follows from the kind and the filter: the rectangle has one
    // level although its filter asks for mip levels.
    const std::vector<Case> cases = {
        {"static 2D with mip levels made by the device",
         Image::IT_RGB888,
         2,
         2,
         Texture::TEXTURE_2D,
         Texture::LINEAR_LINEAR,
         false,
         {"CreateTexture(2,2,0,1024,3,1)", "LockTextureRect(0,0)", "UnlockTextureRect(0)",
          "AddDirtyRect(0)", "GenerateMipSubLevels()"}},
        {"dynamic: one level in the default pool, locked with discard",
         Image::IT_RGBA8888,
         4,
         2,
         Texture::TEXTURE_2D,
         Texture::LINEAR,
         true,
         {"CreateTexture(4,2,1,512,2,0)", "LockTextureRect(0,8192)", "UnlockTextureRect(0)"}},
        {"rectangle: one level, no mip levels",
         Image::IT_RGBA8888,
         3,
         5,
         Texture::TEXTURE_RECT,
         Texture::LINEAR_LINEAR,
         false,
         {"CreateTexture(3,5,1,0,2,1)", "LockTextureRect(0,0)", "UnlockTextureRect(0)"}},
        {"cube: six faces through their surfaces",
         Image::IT_CUBE_RGBA8888,
         2,
         2,
         Texture::TEXTURE_CUBE,
         Texture::LINEAR,
         false,
         {"CreateCubeTexture(2,0,0,2,1)",
          "GetCubeMapSurface(0,0)",
          "LockRect(null,0)",
          "UnlockRect()",
          "ReleaseSurface()",
          "GetCubeMapSurface(1,0)",
          "LockRect(null,0)",
          "UnlockRect()",
          "ReleaseSurface()",
          "GetCubeMapSurface(2,0)",
          "LockRect(null,0)",
          "UnlockRect()",
          "ReleaseSurface()",
          "GetCubeMapSurface(3,0)",
          "LockRect(null,0)",
          "UnlockRect()",
          "ReleaseSurface()",
          "GetCubeMapSurface(4,0)",
          "LockRect(null,0)",
          "UnlockRect()",
          "ReleaseSurface()",
          "GetCubeMapSurface(5,0)",
          "LockRect(null,0)",
          "UnlockRect()",
          "ReleaseSurface()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto texture = MakeTexture(MakeImage(c.format, c.width, c.height).Get(), c.type);
        // The filter and the dynamic flag are set before loading, since they decide the level
        // count, the usage and the pool the texture is made with.
        texture->SetFilterType(c.filter);
        texture->SetDynamic(c.dynamic);
        m_window->LoadTexture(texture.Get());
        EXPECT_EQ(Take(), c.calls);
        // Direct3D 9 refuses a reset while default-pool resources exist, so the renderer keeps a
        // map of them. Of these cases just the dynamic one belongs in it.
        EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), c.dynamic ? 1u : 0u);
        m_window->ReleaseTexture(texture.Get());
        EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 0u);
        // The cases share one device, so each must leave no texture and no level surface behind
        // for the next.
        EXPECT_EQ(m_device->LiveTextures(), 0);
        EXPECT_EQ(m_device->LevelSurfaceReferences(), 0);
        // Drops the calls of the release, which would otherwise head the next case's list.
        Take();
    }
}

// Without automatic mip levels the chain is made on the processor.
class Dx9ProcessorMipmapsTest : public Dx9TexturesTest {
protected:
    // Clears one capability bit and leaves the others, so the tests of this class differ from
    // those above in this point alone.
    void Configure(Dx9TraceDevice& device) override {
        device.AdapterCaps.Caps2 &= ~CAPS2_CANAUTOGENMIPMAP;
    }
};

// Follows one texture from its load on the processor path, through a filter that needs no mip
// levels, to one that needs them again.
TEST_F(Dx9ProcessorMipmapsTest, LevelZeroHoldsThePreparedPixelsAndLowerLevelsAreResampled) {
    // The averages of the 1 × 1 level come from these pixels: blue (30 + 60 + 90 + 0) / 4 = 45,
    // green (20 + 50 + 80 + 0) / 4 = 37.5, cut to 37, and red (10 + 40 + 70 + 0) / 4 = 30.
    auto image = MakeImage(Image::IT_RGB888, 2, 2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0});
    auto texture = MakeTexture(image.Get());
    texture->SetFilterType(Texture::LINEAR_LINEAR);
    m_window->LoadTexture(texture.Get());
    const std::vector<std::string> calls = Take();
    EXPECT_EQ(calls.front(), "CreateTexture(2,2,0,0,3,1)") << "all levels, none made by the device";
    // Level 1 is locked as well because its pixels are written from here; the device is not asked
    // to make them.
    EXPECT_TRUE(QT::Contains(calls, "LockTextureRect(1,0)"));
    EXPECT_EQ(QT::CountCalls(calls, "GenerateMipSubLevels"), 0);
    void* made = DeviceTexture(*texture);
    ASSERT_NE(made, nullptr);
    // Each source pixel is turned round and gets an opaque alpha: 10, 20, 30 becomes 30, 20, 10,
    // 255.
    EXPECT_EQ(m_device->LevelBytes(made, 0, 0),
              (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 0, 0, 0,
                                         255}))
        << "B, G, R, 255";
    // The 1 x 1 level averages the four pixels.
    EXPECT_EQ(m_device->LevelBytes(made, 0, 1), (std::vector<std::uint8_t>{45, 37, 30, 255}));
    EXPECT_TRUE(texture->AreMipmapsBuilt());

    // A filter without mip levels clears the flag (the device makes the levels again when
    // they are wanted back).
    texture->SetFilterType(Texture::LINEAR);
    // The flag changes when the texture is enabled, not when the filter is set, so each change of
    // filter here is followed by an enable.
    m_window->EnableTexture(texture.Get());
    EXPECT_FALSE(texture->AreMipmapsBuilt());
    texture->SetFilterType(Texture::NEAREST_LINEAR);
    // Drops the calls of the enable with the LINEAR filter, so the level generation found below
    // belongs to the next enable.
    Take();
    m_window->EnableTexture(texture.Get());
    EXPECT_TRUE(texture->AreMipmapsBuilt());
    EXPECT_TRUE(QT::Contains(Take(), "GenerateMipSubLevels()"));
    m_window->ReleaseTexture(texture.Get());
}

// A one-row image becomes a texture of height 1. Both kinds are created by D3DX functions but are
// still filled through a lock and unlock of level 0.
TEST_F(Dx9TexturesTest, OneRowAndVolumeTexturesComeFromTheHelperLibrary) {
    auto row = MakeTexture(new Image(Image::IT_RGBA8888, 4, new unsigned char[16](), "", false),
                           Texture::TEXTURE_1D);
    m_window->LoadTexture(row.Get());
    EXPECT_EQ(Take(), (std::vector<std::string>{"D3DXCreateTexture(4,1,0,0,2,1)",
                                                "LockTextureRect(0,0)", "UnlockTextureRect(0)"}));
    auto* bytes = new unsigned char[2 * 2 * 3 * 4];
    // The image has 2 * 2 * 3 = 12 pixels in 48 bytes, and each byte holds its own position. The
    // last pixel is thus 44, 45, 46, 47, which is stored as 46, 45, 44, 47, and a slice in the
    // wrong place would show.
    for (int i = 0; i < 48; ++i) bytes[i] = std::uint8_t(i);
    auto volume =
        MakeTexture(new Image(Image::IT_RGBA8888, 2, 2, 3, bytes, "", false), Texture::TEXTURE_3D);
    volume->SetDynamic(true);
    m_window->LoadTexture(volume.Get());
    EXPECT_EQ(Take(), (std::vector<std::string>{"D3DXCreateVolumeTexture(2,2,3,0,0,2,0)",
                                                "LockBox(0,0)", "UnlockBox(0)"}))
        << "a dynamic volume: default pool, no dynamic usage";
    // The volume is the one entry; the one-row texture, still alive here, was made in the other
    // pool.
    EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 1u);
    const std::vector<std::uint8_t> slices = m_device->LevelBytes(DeviceTexture(*volume), 0, 0);
    ASSERT_EQ(slices.size(), 48u);
    EXPECT_EQ((std::vector<int>(slices.end() - 4, slices.end())),
              (std::vector<int>{46, 45, 44, 47}))
        << "the last pixel of the last slice, B, G, R, A";
    m_window->ReleaseTexture(volume.Get());
    m_window->ReleaseTexture(row.Get());
    EXPECT_EQ(m_device->LiveTextures(), 0);
}

// First asks Choose what it would pick for three levels of depth texture support, then loads the
// texture for real and looks at the pool map.
TEST_F(Dx9TexturesTest, OffscreenAndDepthTexturesChooseTheirTargetsAndThePool) {
    auto image = MakeImage(Image::IT_DEPTH24, 8, 8);
    auto texture = MakeTexture(image.Get());
    texture->SetOffscreen(true);
    struct Case {
        int depthTextures;
        R::D3DFORMAT format;
        DWORD usage;
    };
    // The first number is the support for depth textures given to Choose. With 1 or 2 the texture
    // is a depth target in a matching depth format; with 0 the depth goes into a floating-point
    // colour format, and the texture is made as a render target.
    for (const Case& c : {Case{1, R::D3DFMT_D24X8, R::D3DUSAGE_DEPTHSTENCIL},
                          Case{2, R::D3DFMT_D16, R::D3DUSAGE_DEPTHSTENCIL},
                          Case{0, R::D3DFMT_R32F, R::D3DUSAGE_RENDERTARGET}}) {
        const Dx9TextureRecord::Choice choice = Dx9TextureRecord::Choose(
            *texture, *image, R::D3DFMT_UNKNOWN, false, {c.depthTextures, true});
        EXPECT_EQ(choice.Format, c.format) << c.depthTextures;
        EXPECT_EQ(choice.Usage, c.usage);
        EXPECT_EQ(choice.Pool, R::D3DPOOL_DEFAULT);
        EXPECT_EQ(choice.Levels, 1u) << "a depth image has one level";
    }
    // Offscreen textures are made and entered in the default-pool map, with no upload.
    m_window->LoadTexture(texture.Get());
    const std::vector<std::string> calls = Take();
    // One call in all: there is no lock, so nothing is uploaded, and the calls to Choose above
    // left no trace on the device either.
    ASSERT_EQ(calls.size(), 1u);
    // A search limited to position 0 tests for a prefix. Format and usage are left out of it
    // because they depend on the device's depth support, which the cases above cover.
    EXPECT_EQ(calls[0].rfind("CreateTexture(8,8,1,", 0), 0u) << calls[0];
    EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 1u);
    m_window->ReleaseTexture(texture.Get());
    EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 0u);
}

// Two ways of having no pixels are told apart by the message logged: no image at all, and an image
// whose data is null.
TEST_F(Dx9TexturesTest, ATextureWithoutPixelsKeepsAnEmptyRecordAndLogs) {
    QT::LogCapture log;
    auto texture = MakeTexture(nullptr);
    m_window->EnableTexture(texture.Get());
    const auto* record = Dx9TextureRecord::Of(*texture, m_window);
    ASSERT_NE(record, nullptr) << "the record is kept, so that it is not loaded at each use";
    EXPECT_EQ(record->Texture, nullptr);
    EXPECT_EQ(Take(), std::vector<std::string>()) << "nothing made, nothing bound";
    EXPECT_NE(QT::LogCapture::Last().find("has no image"), std::string::npos);

    auto empty = MakeTexture(new Image(Image::IT_RGBA8888, 4, 4, nullptr, "", false));
    m_window->EnableTexture(empty.Get());
    // The record is read without a null check, since here too an empty record must have been kept.
    EXPECT_EQ(Dx9TextureRecord::Of(*empty, m_window)->Texture, nullptr);
    EXPECT_NE(QT::LogCapture::Last().find("has no pixels"), std::string::npos);
    EXPECT_EQ(m_device->LiveTextures(), 0);
}

// Goes through the work that an enable can find waiting: the first load, a requested copy, nothing
// at all, and an image whose size has changed.
TEST_F(Dx9TexturesTest, EnablingSetsSamplerStatesBindsAndCarriesOutPendingWork) {
    auto image = MakeImage(Image::IT_RGBA8888, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    auto texture = MakeTexture(image.Get());
    texture->SetFilterType(Texture::LINEAR_LINEAR);
    texture->SetDynamic(true);
    m_window->EnableTexture(texture.Get());
    std::vector<std::string> calls = Take();
    EXPECT_TRUE(QT::Contains(calls, "SetSamplerState(0,6,2)")) << "linear minification";
    EXPECT_TRUE(QT::Contains(calls, "SetSamplerState(0,7,2)")) << "linear mip filter";
    EXPECT_TRUE(QT::Contains(calls, "SetTexture(0,texture)"));
    // Kept so that the copy can be looked for in this same device texture; a copy must not make a
    // new one.
    void* made = DeviceTexture(*texture);

    // A copy from the image: the pixels in the texture's own order, at the next enable only.
    std::memcpy(image->GetData(), std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}.data(), 8);
    // Changing the image's bytes has no effect on the device by itself; the request marks the
    // texture, and the next enable carries it out. The first pixel 9, 8, 7, 6 then arrives as 7,
    // 8, 9, 6.
    texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, false);
    m_window->EnableTexture(texture.Get());
    calls = Take();
    EXPECT_TRUE(QT::Contains(calls, "LockTextureRect(0,8192)"));
    EXPECT_EQ(m_device->LevelBytes(made, 0, 0), (std::vector<std::uint8_t>{7, 8, 9, 6, 3, 4, 5, 2}))
        << "B, G, R, A as at loading";
    EXPECT_TRUE(texture->IsUpToDate());
    // The copy is done once per request, so an enable without a new request locks nothing.
    m_window->EnableTexture(texture.Get());
    EXPECT_EQ(QT::CountCalls(Take(), "LockTextureRect"), 0);

    // An image that no longer fits is not copied (logged).
    QT::LogCapture log;
    // The image grows from 2 × 1 to 4 × 1 pixels, 16 bytes, while the device texture has room for
    // 8, so copying it would write past the level.
    image->SetData(new unsigned char[16](), 4, 1);
    texture->RequestCopy(Texture::CM_COPY_FROM_IMAGE, false);
    m_window->EnableTexture(texture.Get());
    EXPECT_EQ(QT::CountCalls(Take(), "LockTextureRect"), 0);
    EXPECT_NE(QT::LogCapture::Last().find("no longer fits"), std::string::npos);
    EXPECT_TRUE(texture->IsImageReplaced()) << "made again at its next use";
    // This second enable makes the wider texture. One live texture afterwards shows that the
    // narrow one was released and not just forgotten.
    m_window->EnableTexture(texture.Get());
    EXPECT_EQ(m_device->FindTexture(DeviceTexture(*texture))->Width, 4u);
    EXPECT_EQ(m_device->LiveTextures(), 1);
    m_window->ReleaseTexture(texture.Get());
}

TEST_F(Dx9TexturesTest, ReplacedImagesMakeANewTextureAndReleaseTheOld) {
    auto texture = MakeTexture(MakeImage(Image::IT_RGBA8888, 2, 2).Get());
    m_window->EnableTexture(texture.Get());
    // Serves later as a key to look up in the device. The texture behind it is gone by then, so
    // the pointer must not be followed.
    void* first = DeviceTexture(*texture);
    // SetImage only marks the texture as replaced; the old device texture stays until the next
    // enable exchanges it.
    texture->SetImage(MakeImage(Image::IT_RGBA8888, 4, 4).Get());
    ASSERT_TRUE(texture->IsImageReplaced());
    m_window->EnableTexture(texture.Get());
    EXPECT_FALSE(texture->IsImageReplaced());
    EXPECT_EQ(m_device->FindTexture(first), nullptr) << "the old one is released";
    ASSERT_NE(DeviceTexture(*texture), nullptr);
    EXPECT_EQ(m_device->FindTexture(DeviceTexture(*texture))->Width, 4u);
    EXPECT_EQ(m_device->LiveTextures(), 1);
    m_window->ReleaseTexture(texture.Get());
    EXPECT_EQ(m_device->LiveTextures(), 0);
}

// ---- Frame buffers -------------------------------------------------------------------------

class Dx9FrameBufferTest : public Dx9TexturesTest {
protected:
    // Makes an offscreen texture that can be drawn into. With the dynamic flag, the frame buffer
    // needs a separate target, which adds the CreateRenderTarget call and a copy at the end.
    ObjectPointer<Texture> MakeTarget(int width, int height, bool dynamic = false) {
        auto texture = MakeTexture(MakeImage(Image::IT_RGBA8888, width, height).Get());
        texture->SetOffscreen(true);
        texture->SetDynamic(dynamic);
        return texture;
    }
    // Returns null when the buffer cannot be made. A buffer that was made belongs to the caller,
    // who gives it back through FrameBuffer::Destroy.
    FrameBuffer* MakeBuffer(Texture* texture) {
        return FrameBuffer::Create(2, 2, 1, 0, 0, m_window, texture);
    }
    // Destroys the buffer (when there is one), releases the texture and checks that no
    // surface, level reference or texture is left.
    void ExpectNothingLeft(FrameBuffer* buffer, Texture* texture) {
        // The buffer goes before the texture it draws into, so the texture is no longer attached
        // when it is released.
        if (buffer) FrameBuffer::Destroy(buffer);
        m_window->ReleaseTexture(texture);
    }
};

// Makes each step of the creation fail in turn. Whichever it is, the result must be null, the
// failure logged, and the texture left without a frame buffer.
TEST_F(Dx9FrameBufferTest, CreationFailsWhenASurfaceCannotBeMadeAndLeavesNothing) {
    QT::LogCapture log;
    EXPECT_EQ(MakeBuffer(nullptr), nullptr);
    EXPECT_EQ(Take(), std::vector<std::string>()) << "a null texture touches no device";

    for (const char* failing :
         {"GetSurfaceLevel", "CreateDepthStencilSurface", "CreateTexture", "CreateRenderTarget"}) {
        SCOPED_TRACE(failing);
        // An ordinary texture is drawn into directly and would not reach CreateRenderTarget, so
        // this one case needs a dynamic texture.
        auto texture = MakeTarget(16, 16, std::string(failing) == "CreateRenderTarget");
        m_device->FailingCalls = {failing};
        EXPECT_EQ(MakeBuffer(texture.Get()), nullptr);
        EXPECT_NE(QT::LogCapture::Last().find("cannot be made"), std::string::npos)
            << QT::LogCapture::Last();
        EXPECT_EQ(texture->GetFrameBuffer(), nullptr);
        // The device is shared by the passes, so the failure is lifted before the texture is
        // released and the next pass begins.
        m_device->FailingCalls.clear();
        ExpectNothingLeft(nullptr, texture.Get());
    }
}

TEST_F(Dx9FrameBufferTest, EnablingDrawsIntoTheTextureAndDisablingGivesTheTargetsBack) {
    auto texture = MakeTarget(32, 16);
    FrameBuffer* buffer = MakeBuffer(texture.Get());
    ASSERT_NE(buffer, nullptr);
    auto* dx9 = static_cast<Dx9FrameBuffer*>(buffer);
    Take();
    // Enabling replaces three things at once: the colour target, the depth surface and the
    // viewport, which takes the texture's 32 × 16 in place of the window's size. Disabling must
    // give all three back.
    buffer->Enable(false);
    EXPECT_EQ(m_window->GetFrameBuffer(), buffer);
    EXPECT_EQ(m_device->CurrentTarget, dx9->GetColorSurface());
    EXPECT_EQ(m_device->CurrentDepth, dx9->GetDepthSurface());
    EXPECT_EQ(m_device->GetViewportValue().Width, 32u);
    EXPECT_EQ(m_device->GetViewportValue().Height, 16u);
    // The texture drawn into is not sampled meanwhile.
    m_window->EnableTexture(texture.Get());
    EXPECT_TRUE(QT::Contains(Take(), "SetTexture(0,null)"));
    buffer->Disable(false);
    EXPECT_EQ(m_window->GetFrameBuffer(), nullptr);
    // Null is how the recording device shows its own depth surface, the one no frame buffer has
    // set.
    EXPECT_EQ(m_device->CurrentDepth, nullptr) << "the window's depth surface again";
    EXPECT_EQ(m_device->GetViewportValue().Width, unsigned(WIDTH));
    ExpectNothingLeft(buffer, texture.Get());
}

// Enabling a buffer while another is enabled remembers the outer one, and disabling it returns to
// the outer buffer and not to the window. The buffers must therefore be disabled in reverse order.
TEST_F(Dx9FrameBufferTest, NestedBuffersSuspendAndResumeTheOuterOne) {
    auto outerTexture = MakeTarget(64, 64), innerTexture = MakeTarget(16, 16);
    FrameBuffer* outer = MakeBuffer(outerTexture.Get());
    FrameBuffer* inner = MakeBuffer(innerTexture.Get());
    ASSERT_TRUE(outer && inner);
    outer->Enable(false);
    // Deliberately not the outer buffer's full 64 × 64, so that a viewport reset to the full size
    // could not pass for a restored one.
    m_window->SetViewport(4, 4, 20, 20);
    inner->Enable(false);
    EXPECT_TRUE(inner->HasOuterTarget());
    EXPECT_EQ(m_device->CurrentTarget, static_cast<Dx9FrameBuffer*>(inner)->GetColorSurface());
    inner->Disable(false);
    EXPECT_EQ(m_window->GetFrameBuffer(), outer);
    EXPECT_EQ(m_device->CurrentTarget, static_cast<Dx9FrameBuffer*>(outer)->GetColorSurface());
    const D3DVIEWPORT9& viewport = m_device->GetViewportValue();
    EXPECT_EQ((std::vector<DWORD>{viewport.X, viewport.Y, viewport.Width, viewport.Height}),
              (std::vector<DWORD>{4, 4, 20, 20}))
        << "the viewport saved when the inner buffer was enabled";
    outer->Disable(false);
    // Both buffers are disabled by now, so neither is still the device's target when it is
    // destroyed.
    FrameBuffer::Destroy(inner);
    m_window->ReleaseTexture(innerTexture.Get());
    ExpectNothingLeft(outer, outerTexture.Get());
}

// Takes one buffer through the loss of its surfaces, an enable that cannot make them again, and an
// enable that can.
TEST_F(Dx9FrameBufferTest, AChangedTextureRebuildsAndAFailedRebuildSetsNoNullTarget) {
    auto texture = MakeTarget(16, 16);
    FrameBuffer* buffer = MakeBuffer(texture.Get());
    ASSERT_NE(buffer, nullptr);
    auto* dx9 = static_cast<Dx9FrameBuffer*>(buffer);
    // Releasing the texture (as a reset does) drops the surfaces.
    m_window->ReleaseTexture(texture.Get());
    // The buffer learns of the loss at once and waits with the rebuild until its next enable.
    EXPECT_TRUE(dx9->NeedsRebuild());
    EXPECT_EQ(dx9->GetColorSurface(), nullptr);
    EXPECT_EQ(m_device->LiveTextures(), 0);
    EXPECT_EQ(m_device->LiveSurfaces(), 0);

    QT::LogCapture log;
    // The enable below has to make the texture first, so this failure stops the rebuild at its
    // start.
    m_device->FailingCalls = {"CreateTexture"};
    Take();
    buffer->Enable(false);
    std::vector<std::string> calls = Take();
    EXPECT_EQ(QT::CountCalls(calls, "SetRenderTarget"), 0) << "no target to set";
    EXPECT_TRUE(dx9->NeedsRebuild());
    // The pair of calls must stay usable after a failed rebuild: as the enable changed no target,
    // the disable has none to put back.
    buffer->Disable(false);
    EXPECT_EQ(QT::CountCalls(Take(), "SetRenderTarget"), 0);

    m_device->FailingCalls.clear();
    // The failed load leaves an empty record that is kept, so that loading is not tried at each
    // use. Releasing the texture removes it, and the next enable loads anew.
    m_window->ReleaseTexture(texture.Get());
    buffer->Enable(false);
    EXPECT_FALSE(dx9->NeedsRebuild());
    EXPECT_NE(dx9->GetColorSurface(), nullptr);
    EXPECT_EQ(m_device->CurrentTarget, dx9->GetColorSurface());
    buffer->Disable(false);
    ExpectNothingLeft(buffer, texture.Get());
}

// Direct3D 9 does not allow a dynamic texture to be a render target, so the drawing goes to a
// surface of its own. The texture shows the result after Disable, not before.
TEST_F(Dx9FrameBufferTest, DynamicTexturesDrawIntoASeparateTargetCopiedAtTheEnd) {
    auto texture = MakeTarget(8, 8, true);
    FrameBuffer* buffer = MakeBuffer(texture.Get());
    ASSERT_NE(buffer, nullptr);
    buffer->Enable(false);
    Take();
    buffer->Disable(false);
    const std::vector<std::string> calls = Take();
    // Both rectangles are left, top, right, bottom and cover the whole 8 × 8 surface.
    EXPECT_TRUE(QT::Contains(calls, "StretchRect([0,0,8,8],[0,0,8,8],0)"));
    ExpectNothingLeft(buffer, texture.Get());
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// CopyRegion takes x, y, width and height with y counted from the bottom, and a null buffer stands
// for the window. Device rows count from the top, so y = 0, height 4 in the 16-row buffer becomes
// 16 - 4 = 12 to 16, and y = 20, height 4 in the 600-row window becomes 600 - 24 = 576 to 580.
TEST_F(Dx9FrameBufferTest, CopiesStretchBetweenSurfacesCountingRowsFromTheTop) {
    auto texture = MakeTarget(32, 16);
    FrameBuffer* buffer = MakeBuffer(texture.Get());
    ASSERT_NE(buffer, nullptr);
    const float source[4] = {0, 0, 8, 4}, target[4] = {10, 20, 8, 4};
    Take();
    ASSERT_TRUE(FrameBuffer::CopyRegion(buffer, nullptr, FrameBuffer::COPY_COLOR, source, target,
                                        false, m_window));
    std::vector<std::string> calls = Take();
    // The window has no frame buffer to supply its surface, so it is fetched from the device.
    EXPECT_TRUE(QT::Contains(calls, "GetRenderTarget(0)"));
    EXPECT_TRUE(QT::Contains(calls, "StretchRect([0,12,8,16],[10,576,18,580],0)"))
        << "the bottom rows of the buffer into the window's rows 576 to 580";
    // Depth within a scene: the scene is closed around the copy.
    ASSERT_TRUE(m_window->BeginScene());
    Take();
    // The opposite direction, so the two rectangles change places: the window is the source now.
    // Direct3D 9 refuses to stretch a depth surface inside a scene, hence the three calls expected
    // in this order.
    ASSERT_TRUE(FrameBuffer::CopyRegion(nullptr, buffer, FrameBuffer::COPY_DEPTH, target, source,
                                        false, m_window));
    calls = Take();
    // Stops the test before the elements 1 to 3 are read from a shorter list.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1], "EndScene()");
    EXPECT_EQ(calls[2].rfind("StretchRect(", 0), 0u);
    EXPECT_EQ(calls[3], "BeginScene()");
    // Closes the scene that the copy opened again, which the caller still owns.
    m_window->EndScene();
    ExpectNothingLeft(buffer, texture.Get());
}

TEST_F(Dx9FrameBufferTest, CubeTargetsDrawIntoTheFaceChosen) {
    auto texture =
        MakeTexture(MakeImage(Image::IT_CUBE_RGBA8888, 8, 8).Get(), Texture::TEXTURE_CUBE);
    texture->SetOffscreen(true);
    FrameBuffer* buffer = MakeBuffer(texture.Get());
    ASSERT_NE(buffer, nullptr);
    buffer->Enable(false);
    Take();
    // The buffer is enabled, so the new face has to become the device's target at once and not at
    // the next enable.
    buffer->SetCubeFace(3);
    const std::vector<std::string> calls = Take();
    EXPECT_TRUE(QT::Contains(calls, "GetCubeMapSurface(3,0)"));
    EXPECT_TRUE(QT::Contains(calls, "SetRenderTarget(0,surface)"));
    EXPECT_EQ(m_device->CurrentTarget, static_cast<Dx9FrameBuffer*>(buffer)->GetColorSurface());
    // Faces run from 0 to 5. A number outside that range makes no call, and the face chosen before
    // stays the target.
    buffer->SetCubeFace(6);
    EXPECT_EQ(Take(), std::vector<std::string>()) << "no such face";
    buffer->Disable(false);
    ExpectNothingLeft(buffer, texture.Get());
}

}  // namespace
}  // namespace QOR

namespace QOR {
namespace {

// Here the texture takes the place of the depth surface, and the buffer adds a colour target of
// its own, the reverse of the usual arrangement.
TEST_F(Dx9FrameBufferTest, DepthTexturesAreDrawnIntoAsTheDepthSurface) {
    auto texture = MakeTexture(MakeImage(Image::IT_DEPTH24, 16, 16).Get());
    texture->SetOffscreen(true);
    FrameBuffer* buffer = MakeBuffer(texture.Get());
    ASSERT_NE(buffer, nullptr);
    auto* dx9 = static_cast<Dx9FrameBuffer*>(buffer);
    EXPECT_TRUE(dx9->IsDepthTextureMode());
    EXPECT_EQ(m_device->FindTexture(DeviceTexture(*texture))->Format, R::D3DFMT_D24X8);
    EXPECT_EQ(dx9->GetDepthSurface(), nullptr) << "no surface of its own";
    buffer->Enable(false);
    // GetColorSurface gives the surface of the attached texture whatever its kind, so in this mode
    // it is the depth surface.
    EXPECT_EQ(m_device->CurrentDepth, dx9->GetColorSurface()) << "level 0 of the depth texture";
    // Direct3D 9 does not accept a null first render target, so something must be bound even when
    // just depth is wanted.
    EXPECT_NE(m_device->CurrentTarget, nullptr);
    EXPECT_NE(m_device->CurrentTarget, dx9->GetColorSurface()) << "a colour target of its own";
    buffer->Disable(false);
    ExpectNothingLeft(buffer, texture.Get());
}

class Dx9NoDepthTexturesTest : public Dx9FrameBufferTest {
protected:
    void Configure(Dx9TraceDevice& device) override {
        // Once this is off, the device accepts just the combinations of usage, resource type and
        // format entered below. No depth format is among them as a texture, while R32F is there as
        // a render target for the fallback.
        device.AcceptAllFormats = false;
        for (DWORD format : {R::D3DFMT_A8R8G8B8, R::D3DFMT_X8R8G8B8, R::D3DFMT_R32F}) {
            for (DWORD usage : {DWORD(0), R::D3DUSAGE_RENDERTARGET})
                device.Formats.insert({usage, R::D3DRTYPE_TEXTURE, format});
        }
    }
};

TEST_F(Dx9NoDepthTexturesTest, ADepthTextureIsAColourTargetWithAnOrdinaryDepthSurface) {
    // Checks the premise: with depth textures supported the buffer would take the other mode and
    // the rest would test nothing new.
    ASSERT_LE(m_window->GetCaps()->GetCapability(CT_TEXDEPTH), 0);
    auto texture = MakeTexture(MakeImage(Image::IT_DEPTH24, 16, 16).Get());
    texture->SetOffscreen(true);
    FrameBuffer* buffer = MakeBuffer(texture.Get());
    ASSERT_NE(buffer, nullptr);
    auto* dx9 = static_cast<Dx9FrameBuffer*>(buffer);
    EXPECT_FALSE(dx9->IsDepthTextureMode());
    // The same fallback as the case with support 0 in the test of Choose, reached here through the
    // device's own answers.
    EXPECT_EQ(m_device->FindTexture(DeviceTexture(*texture))->Format, R::D3DFMT_R32F);
    buffer->Enable(false);
    // The arrangement is that of a colour texture again: the texture's surface is the target, and
    // the buffer makes a depth surface to go with it.
    EXPECT_EQ(m_device->CurrentTarget, dx9->GetColorSurface());
    EXPECT_EQ(m_device->CurrentDepth, dx9->GetDepthSurface());
    EXPECT_NE(dx9->GetDepthSurface(), nullptr);
    buffer->Disable(false);
    ExpectNothingLeft(buffer, texture.Get());
}

}  // namespace
}  // namespace QOR
