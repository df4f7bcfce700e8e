// Dx9Renderer over a recording device: construction, frames, loss and reset, clears,
// read-back, viewport, scissor, clip planes, texture matrices, 2D mode, bucket states,
// global states and world matrices.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/AlphaState.h"
#include "graphics/Bindable.h"
#include "graphics/CullState.h"
#include "graphics/Image.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/ZBufferState.h"
#include "math/Plane3.h"
#include "shading/RenderingCaps.h"
#include "support/Dx9TestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using namespace Dx9;
namespace R = D3D9;
using Test::Contains;
using Test::CountCalls;
using Test::LogCapture;
using Test::RenderStateLine;
using Test::StageLine;

// Base of the tests below. They drive the fixture's window renderer and compare the text lines of
// the recorded device calls, or read the values held in the state cache.
class Dx9RendererTest : public Test::Dx9Fixture {
protected:
    // Refers to the window's cache because the owner has none. It dereferences the pointer
    // unchecked, so it needs a window renderer that is in place.
    Dx9StateCache& Cache() { return *m_window->GetStateCache(); }
};

// ---- Construction --------------------------------------------------------------------

TEST_F(Dx9RendererTest, OwnerCreatesTheDeviceAndWindowsJoinIt) {
    EXPECT_TRUE(m_owner->IsDeviceOwner());
    EXPECT_TRUE(m_owner->IsDeviceCreated());
    EXPECT_EQ(m_owner->GetStateCache(), nullptr);
    EXPECT_FALSE(m_window->IsDeviceOwner());
    EXPECT_EQ(m_window->GetDevice(), m_owner->GetDevice());
    EXPECT_EQ(m_owner->GetWindowRendererCount(), 1u);
    // Direct3D 9 may lower the precision of the calling thread's floating-point unit, and the
    // preserve flag prevents that.
    EXPECT_EQ(m_device->GetBehaviour(),
              R::D3DCREATE_HARDWARE_VERTEXPROCESSING | R::D3DCREATE_FPU_PRESERVE);
    const D3DPRESENT_PARAMETERS& p = m_device->GetPresentParameters();
    EXPECT_EQ(p.BackBufferFormat, R::D3DFMT_A8R8G8B8);
    EXPECT_EQ(p.AutoDepthStencilFormat, R::D3DFMT_D24S8);
    EXPECT_EQ(p.Windowed, 1);
    EXPECT_EQ(std::string(m_window->GetShortName()), "dx9");
    EXPECT_EQ(m_window->GetType(), int(RT_D3D9));
    EXPECT_EQ(m_window->GetMaxTCoords(), m_owner->GetMaxTCoords());

    MakeWindow(200, 100);
    EXPECT_EQ(m_owner->GetWindowRendererCount(), 2u);
    // MakeWindow keeps its renderer in m_windows, so removing the last entry destroys the window,
    // which must sign off from the owner.
    m_windows.pop_back();
    EXPECT_EQ(m_owner->GetWindowRendererCount(), 1u);
}

TEST_F(Dx9RendererTest, ConstructionLogsItsStepsAndFailuresLeaveNoDevice) {
    // Windows are destroyed before the owner, since an owner that goes first logs a complaint
    // about the windows left behind.
    m_windows.clear();
    m_owner.reset();
    EXPECT_EQ(Dx9Renderer::GetBackBufferWidth(), 0) << "the owner's end resets the size";
    {
        LogCapture log;
        // The device offers 2 and 4 samples. Level 3 asks for 6, as the log line shows, so the
        // check fails and the device is created without multisampling rather than not at all.
        m_device->Samples = {2, 4};
        m_owner = MakeOwner(3);
        const auto& entries = LogCapture::Entries();
        EXPECT_TRUE(std::find(entries.begin(), entries.end(),
                              "    MultiSampleType check (6 samples) FAILED\n") != entries.end());
        EXPECT_EQ(m_device->GetPresentParameters().MultiSampleType, 0u);
        EXPECT_TRUE(m_owner->IsDeviceCreated());
    }
    m_owner.reset();
    // Each step of the construction fails in turn. Whichever it is, the log must end with the
    // failure line and the Direct3D object obtained so far must be given back.
    for (const char* call : {"CreateObject", "GetAdapterCaps", "CreateDevice"}) {
        LogCapture log;
        m_device->FailingCalls = {call};
        m_owner = MakeOwner(0);
        EXPECT_FALSE(m_owner->IsDeviceCreated()) << call;
        EXPECT_EQ(LogCapture::Entries().back(), "    FAIL\n") << call;
        EXPECT_FALSE(m_device->HasObject()) << call << ": the object is released";
        EXPECT_FALSE(m_owner->BeginScene());
        // A window of an owner without a device has no device either.
        Dx9Renderer* window = MakeWindow(100, 100);
        EXPECT_FALSE(window->IsDeviceCreated());
        // Has no expectation of its own: the call must return without touching the absent device.
        window->ClearBuffers();
        m_windows.clear();
        m_owner.reset();
    }
    m_device->FailingCalls.clear();
}

TEST_F(Dx9RendererTest, AnEditingContextFallsBackToSoftwareVertexProcessing) {
    m_windows.clear();
    m_owner.reset();
    QOR::Test::TempDir folder;
    // The editing context is switched on by a script found in a search directory. The directory
    // has to be registered before the owner is built, because construction fills the capabilities.
    folder.Write("editingcontext.lua", "return true");
    System::InsertDirectory(folder.Path().c_str());
    {
        LogCapture log;
        m_owner = MakeOwner(0);
        const std::vector<std::string> fallback = {
            "    Reverting to software vertex processing...\n", "    Releasing HWVP device...\n",
            "    Creating SWVP device...\n", "    SUCCESS\n", "    Filling rendering caps...\n"};
        const auto& entries = LogCapture::Entries();
        const auto start = std::find(entries.begin(), entries.end(), fallback[0]);
        ASSERT_LE(std::size_t(entries.end() - start), entries.size());
        // If the first line is not found, start equals the end and the distance is 0. This stops
        // the test before start + 5 and start - 2 are read outside the log.
        ASSERT_GE(std::size_t(entries.end() - start), fallback.size());
        EXPECT_EQ(std::vector<std::string>(start, start + 5), fallback);
        // The capabilities are filled once for the hardware device and again for its software
        // replacement. This entry belongs to the first filling, with one entry between it and the
        // fallback.
        EXPECT_EQ(*(start - 2), "    Filling rendering caps...\n") << "after the report";
    }
    // The search directory is global state, so it is removed as soon as the owner is built, or
    // later owners would become editing contexts too.
    System::RemoveDirectory(folder.Path().c_str());
    EXPECT_FALSE(m_owner->UsesHardwareVertexProcessing());
    EXPECT_EQ(m_device->GetBehaviour(),
              R::D3DCREATE_SOFTWARE_VERTEXPROCESSING | R::D3DCREATE_FPU_PRESERVE);
    EXPECT_TRUE(m_owner->GetCaps()->IsLocked()) << "the fresh profile is filled";
    EXPECT_GT(m_owner->GetCaps()->GetCapability(CT_EDITINGCONTEXT), 0);
    // Twice the height exceeds the back buffer, so creating this window forces the reset whose
    // flags are checked next.
    m_window = MakeWindow(WIDTH, HEIGHT * 2);
    EXPECT_EQ(m_device->GetPresentParameters().Flags, R::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)
        << "a reset of an editing context asks for a lockable back buffer";
}

TEST_F(Dx9RendererTest, AWindowLeftBehindByItsOwnerHasNoDevice) {
    {
        LogCapture log;
        // The fixture's window is still alive here, which is the reverse of the normal order.
        m_owner.reset();
        EXPECT_EQ(LogCapture::Last(), "Dx9Renderer: a window renderer outlives the device owner\n");
    }
    EXPECT_FALSE(m_window->IsDeviceCreated());
    EXPECT_EQ(m_window->GetDevice(), nullptr);
    EXPECT_FALSE(m_window->BeginScene());
    // This call and the three after it would normally reach the device. Without one they must
    // return quietly, while ResetDevice reports an error code.
    m_window->ClearBuffers();
    m_window->SetMultisampling(2);
    m_window->Resize(2000, 2000);
    m_window->SetViewport(0, 0, 10, 10);
    EXPECT_EQ(m_window->ResetDevice(), D3DERR_INVALIDCALL);
}

TEST_F(Dx9RendererTest, MultisamplingResetsTheDeviceOnlyOnAChange) {
    Take();
    // Level 2 means 4 samples, in line with level 3 asking for 6 in the construction test.
    m_window->SetMultisampling(2);
    EXPECT_EQ(m_device->GetPresentParameters().MultiSampleType, 4u);
    EXPECT_EQ(CountCalls(Take(), "Reset"), 1);
    m_window->SetMultisampling(2);
    EXPECT_EQ(CountCalls(Take(), "Reset"), 0);
    // A level that cannot be met ends with no multisampling, not with the previous setting of 4
    // samples.
    m_window->SetMultisampling(9);
    EXPECT_EQ(m_device->GetPresentParameters().MultiSampleType, 0u);
}

// ---- Frames, loss and reset ------------------------------------------------------------

TEST_F(Dx9RendererTest, LostDeviceSetsTheFlagsOnceAndAResetBeginsTheScene) {
    // One entry answers each BeginScene: two frames find the device lost, the third finds it ready
    // for a reset.
    m_device->CooperativeLevels = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    EXPECT_FALSE(m_window->BeginScene());
    EXPECT_TRUE(Dx9Renderer::IsDeviceLost());
    EXPECT_TRUE(m_window->IsLostFlagSet());
    EXPECT_FALSE(m_window->BeginScene());
    // Losing the device does not raise the reset flag. It is raised once a reset has succeeded.
    EXPECT_FALSE(m_window->TakeDeviceResetFlag());
    Take();
    EXPECT_TRUE(m_window->BeginScene());
    const auto lines = Take();
    EXPECT_EQ(CountCalls(lines, "Reset"), 1);
    EXPECT_EQ(lines.back(), "BeginScene()");
    EXPECT_FALSE(Dx9Renderer::IsDeviceLost());
    EXPECT_FALSE(m_window->IsLostFlagSet());
    EXPECT_TRUE(m_window->IsInScene());
    EXPECT_TRUE(m_window->TakeDeviceResetFlag());
    // Taking the flag also clears it, so one reset is reported to the caller a single time.
    EXPECT_FALSE(m_window->TakeDeviceResetFlag());
    m_window->EndScene();
    EXPECT_FALSE(m_window->IsInScene());
}

TEST_F(Dx9RendererTest, FailedResetKeepsTheLostFlagsAndTheNextFrameRetries) {
    // The device is ready for a reset in the second and third frames. The reset of the second
    // fails through ResetResult, and the third succeeds after the result is changed.
    m_device->CooperativeLevels = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    m_device->ResetResult = D3DERR_DEVICELOST;
    EXPECT_FALSE(m_window->BeginScene());
    Take();
    EXPECT_FALSE(m_window->BeginScene()) << "no scene on a device that failed to reset";
    auto lines = Take();
    EXPECT_EQ(CountCalls(lines, "Reset"), 1);
    // Both flags must survive the failed reset, because they are what makes the next frame try
    // again.
    EXPECT_EQ(CountCalls(lines, "BeginScene"), 0);
    EXPECT_EQ(CountCalls(lines, "SetSamplerState"), 0) << "the caches stay as they were";
    EXPECT_TRUE(Dx9Renderer::IsDeviceLost());
    EXPECT_TRUE(m_window->IsLostFlagSet());
    m_device->ResetResult = D3D_OK;
    EXPECT_TRUE(m_window->BeginScene());
    EXPECT_FALSE(Dx9Renderer::IsDeviceLost());
    m_window->EndScene();
}

TEST_F(Dx9RendererTest, ResetReleasesDefaultPoolResourcesAndSendsEveryWindowsStates) {
    Dx9Renderer* second = MakeWindow(400, 300);
    Bindable resource;
    // Direct3D 9 refuses a reset while default-pool resources exist, so registered ones are
    // released first and the list is empty afterwards.
    m_window->AddDefaultPoolResource(&resource);
    EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 1u);
    // The glyphs are cleared renderer by renderer in the order of their addresses; with the
    // first window current the shadows sent do not depend on that order.
    m_window->MakeCurrent(true);
    Take();
    EXPECT_EQ(m_window->ResetDevice(), D3D_OK);
    const auto lines = Take();
    EXPECT_EQ(m_window->GetDefaultPoolResourceCount(), 0u);
    EXPECT_TRUE(m_window->TakeDeviceResetFlag());
    EXPECT_TRUE(second->TakeDeviceResetFlag()) << "every window learns of the reset";
    // Owner's default states, then each window's whole shadow; the last window is current.
    const auto reset = std::find(lines.begin(), lines.end(), "Reset(800,600,0,0)");
    // The lines after this entry are read through the iterator, so a missing reset must end the
    // test here. The size stays 800 by 600, as the smaller second window does not affect it.
    ASSERT_NE(reset, lines.end());
    EXPECT_EQ(*(reset + 1), RenderStateLine(R::D3DRS_LIGHTING, 0));
    EXPECT_EQ(*(reset + 2), RenderStateLine(RS_CLIPPING, 1));
    // Each window is made current (its shadow sent when it was not: for the glyphs of its
    // fonts, and for its default-pool resources) and sent again: the second window's shadow
    // for its glyphs, the first's once it is current again, then both after the reset.
    EXPECT_EQ(CountCalls(lines, "SetScissorRect"), 5);
    EXPECT_TRUE(second->IsCurrent());
}

TEST_F(Dx9RendererTest, OnlyAWiderOrTallerWindowGrowsTheBackBuffer) {
    MakeWindow(400, 300);
    EXPECT_EQ(CountCalls(Take(), "Reset"), 0);
    // Width and height grow separately: 1000 by 200 raises the width to 1000 and keeps the height
    // of 600.
    Dx9Renderer* wide = MakeWindow(1000, 200);
    EXPECT_EQ(CountCalls(Take(), "Reset"), 1);
    EXPECT_EQ(Dx9Renderer::GetBackBufferWidth(), 1000);
    EXPECT_EQ(Dx9Renderer::GetBackBufferHeight(), HEIGHT);
    EXPECT_EQ(m_device->GetPresentParameters().BackBufferWidth, 1000u);
    // Now just the height exceeds the buffer, 700 against 600, and that alone is enough for
    // another reset.
    wide->Resize(1000, 700);
    EXPECT_EQ(CountCalls(Take(), "Reset"), 1);
    wide->Resize(100, 100);
    EXPECT_EQ(CountCalls(Take(), "Reset"), 0) << "the back buffer never shrinks";
}

TEST_F(Dx9RendererTest, PresentSendsTheWindowsPartAndTheDirtyRegion) {
    m_window->DisplayBackBuffer({});
    EXPECT_EQ(Take(), std::vector<std::string>{"Present([0,0,800,600],[0,0,800,600],window,none)"});
    // A rectangle holds position and size, while the device wants edges: 10 + 30 = 40 and 20 + 40
    // = 60. The second rectangle has no width and adds nothing to the region.
    m_window->DisplayBackBuffer({Rectangle(10, 20, 30, 40), Rectangle(0, 0, 0, 5)});
    EXPECT_EQ(Take(), std::vector<std::string>{
                          "Present([0,0,800,600],[0,0,800,600],window,[10,20,40,60])"});
}

// ---- Clears -------------------------------------------------------------------------------

TEST_F(Dx9RendererTest, ClearsSendTheirRectanglesFlagsAndColour) {
    // The colour becomes 4294901887, which is 0xFFFF007F: alpha 255, red limited to 255, green 0,
    // and blue 0.5 x 255 cut down to 127.
    m_window->SetBackgroundColor(ColorRGBA(1.2f, 0.0f, 0.5f, 1.0f));
    // Both masks are switched off beforehand, so a clear that needs one has to be seen switching
    // it back on.
    Cache().SetRenderState(R::D3DRS_ZWRITEENABLE, 0);
    Cache().SetRenderState(R::D3DRS_STENCILMASK, 0);
    Take();
    // The recorded fields are rectangle count, rectangle, flags, colour, depth and stencil. In
    // Direct3D 9 flag 1 is the colour target, 2 depth and 4 stencil, so a full clear has 7. The
    // width and height of 30 and 40 turn into the edges 40 and 60.
    m_window->ClearZBufferRect(10, 20, 30, 40);
    EXPECT_EQ(Take(), (std::vector<std::string>{RenderStateLine(R::D3DRS_ZWRITEENABLE, 1),
                                                "Clear(1,[10,20,40,60],2,0,1,0)"}));
    // A small viewport shows the difference between the clears: the rectangle clear leaves it
    // alone, the full clear replaces it.
    m_window->SetViewport(5, 5, 10, 10);
    Take();
    m_window->ClearBackBufferRect(0, 0, 8, 8);
    EXPECT_EQ(Take(), std::vector<std::string>{"Clear(1,[0,0,8,8],1,4294901887,1,0)"})
        << "red 1.2 gives 255";
    // Direct3D clips a clear to the viewport, so the whole window's viewport is sent first. The
    // stencil mask is restored here as well, and depth writes are already on from the first clear.
    m_window->ClearBuffers();
    EXPECT_EQ(Take(), (std::vector<std::string>{"SetViewport(0,0,800,600,0,1)",
                                                RenderStateLine(R::D3DRS_STENCILMASK, ~0u),
                                                "Clear(0,7,4294901887,1,0)"}));
    const float scissor[4] = {0, 0, 100, 100};
    m_window->SetViewport(5, 5, 10, 10);
    m_window->PushScissor(scissor, false);
    Take();
    m_window->ClearStencilBuffer();
    EXPECT_EQ(Take(), std::vector<std::string>{"Clear(0,4,0,1,0)"})
        << "with a scissor in force the viewport stays";
}

// ---- Read-back ------------------------------------------------------------------------

class Dx9ReadBackTest : public Dx9RendererTest {
protected:
    // An 800 × 600 target whose pixel (x, y from the top) is blue x, green y, red 7, alpha 9.
    void SetUp() override {
        // The base class creates the recording device, so it has to run before the back buffer is
        // filled.
        Dx9RendererTest::SetUp();
        std::vector<std::uint8_t> pixels(std::size_t(WIDTH) * HEIGHT * 4);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                std::uint8_t* p = &pixels[(std::size_t(y) * WIDTH + x) * 4];
                // Coordinates are stored modulo 256, for example x 300 as 44. Expected values use
                // the same cast, so row 579 is compared as 67.
                p[0] = std::uint8_t(x);
                p[1] = std::uint8_t(y);
                p[2] = 7;
                p[3] = 9;
            }
        }
        m_device->SetBackBuffer(WIDTH, HEIGHT, pixels);
    }
    // Makes an image filled with 0xAB, a value that reveals whether a read-back wrote anything.
    // Four bytes per pixel are allocated whatever the format, which is enough for the three-byte
    // one too. The array is handed to the Image and not deleted here.
    static ObjectPointer<Image> MakeImage(int format, int width, int height) {
        auto* data = new unsigned char[std::size_t(width) * height * 4];
        std::memset(data, 0xAB, std::size_t(width) * height * 4);
        return ObjectPointer<Image>(new Image(format, width, height, data, "", false, false));
    }
};

TEST_F(Dx9ReadBackTest, ReadPixelsHonoursItsRectangleInRgbaBottomRowFirst) {
    auto image = MakeImage(Image::IT_RGBA8888, 4, 3);
    m_window->ReadPixels(10, 20, 4, 3, image.Get());
    const unsigned char* p = image->GetData();
    // Image row 0 is the rectangle's bottom row: device row 600 - 20 - 1.
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[1], std::uint8_t(579));
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(p[3], 9);
    // The last pixel is column 3 of row 2, at byte (2 x 4 + 3) x 4 = 44. Image rows go upwards, so
    // it comes from device row 579 - 2 = 577 and column 10 + 3 = 13.
    const unsigned char* last = p + (2 * 4 + 3) * 4;
    EXPECT_EQ(last[1], std::uint8_t(577));
    EXPECT_EQ(last[2], 13);
    EXPECT_EQ(m_device->LiveSurfaces(), 0);

    // Images of another size or format, and rectangles outside the target, stay untouched.
    struct Case {
        int Format, Width, Height, X, Y;
    };
    // Each case breaks a single condition: the height, the format, the right edge, where 797 + 4 =
    // 801 passes 800, and the left edge. Nothing may be copied in part.
    for (const Case& c :
         {Case{Image::IT_RGBA8888, 4, 4, 0, 0}, Case{Image::IT_RGB888, 4, 3, 0, 0},
          Case{Image::IT_RGBA8888, 4, 3, 797, 0}, Case{Image::IT_RGBA8888, 4, 3, -1, 0}}) {
        auto other = MakeImage(c.Format, c.Width, c.Height);
        m_window->ReadPixels(c.X, c.Y, 4, 3, other.Get());
        EXPECT_EQ(other->GetData()[0], 0xAB);
    }
}

TEST_F(Dx9ReadBackTest, ReadBackBufferKeepsBgraAndToImageSwapsToRgba) {
    // ReadBackBuffer is given no size, so the caller must provide four bytes for every pixel of
    // the window.
    std::vector<std::uint8_t> buffer(std::size_t(WIDTH) * HEIGHT * 4);
    m_window->ReadBackBuffer(buffer.data());
    EXPECT_EQ(buffer[0], 0);                  // blue: x 0
    EXPECT_EQ(buffer[1], std::uint8_t(599));  // green: the bottom row first
    EXPECT_EQ(buffer[2], 7);
    EXPECT_EQ(buffer[3], 9);
    auto image = MakeImage(Image::IT_RGBA8888, 2, 2);
    m_window->ReadBackBufferToImage(image.Get());
    // The first pixel is the target's bottom left one with red and blue exchanged: the red 7 comes
    // first and the blue 0 third.
    EXPECT_EQ((std::vector<int>(image->GetData(), image->GetData() + 4)),
              (std::vector<int>{7, std::uint8_t(599), 0, 9}));
    EXPECT_EQ(m_device->LiveSurfaces(), 0);
}

TEST_F(Dx9ReadBackTest, ReadBackToImageStopsAtTheFirstFailureWithTheImageUnchanged) {
    // Every call listed is a step of the copy, and each is made to fail in turn. Whatever was
    // created before the failure must be released on the way out.
    for (const char* call : {"GetRenderTarget", "CreateRenderTarget", "StretchRect",
                             "CreateOffscreenPlainSurface", "GetRenderTargetData", "LockRect"}) {
        m_device->FailingCalls = {call};
        auto image = MakeImage(Image::IT_RGBA8888, 2, 2);
        Take();
        m_window->ReadBackBufferToImage(image.Get());
        const auto lines = Take();
        EXPECT_EQ(image->GetData()[0], 0xAB) << call;
        // No case gets past a successful lock, since the last one fails in LockRect itself, so an
        // unlock would have no partner.
        EXPECT_EQ(CountCalls(lines, "UnlockRect"), 0) << call;
        EXPECT_EQ(m_device->LiveSurfaces(), 0) << call << ": every surface is released";
        EXPECT_EQ(m_window->GetLastResult(), m_device->FailResult) << call;
    }
    // With the calls working again, the image's width, one pixel more than the target's, is the
    // remaining reason to refuse.
    m_device->FailingCalls.clear();
    auto large = MakeImage(Image::IT_RGBA8888, WIDTH + 1, 2);
    m_window->ReadBackBufferToImage(large.Get());
    EXPECT_EQ(large->GetData()[0], 0xAB);
}

TEST_F(Dx9ReadBackTest, ScaleImageResamplesEveryFaceAndNamesCopies) {
    // All bytes are equal, so any resampling gives 0xAB again. The test covers sizes, names and
    // return values, not the filter.
    auto image = MakeImage(Image::IT_RGBA8888, 4, 4);
    image->SetName("source");
    ObjectPointer<Image> copy(
        Dx9Renderer::ScaleImage(m_window, image.Get(), 2, 2, false, false, nullptr, false));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetName(), "scaled_source");
    EXPECT_EQ(copy->GetWidth(), 2);
    EXPECT_EQ(copy->GetData()[0], 0xAB);
    // This overload changes the image in place and returns the same pointer, so no second
    // reference is wrapped as for the copy above.
    EXPECT_EQ(m_window->ScaleImage(image.Get(), 8, 2, false), image.Get());
    EXPECT_EQ(image->GetWidth(), 8);
    // A zero dimension gives null, which callers must tell apart from the image they passed in.
    EXPECT_EQ(m_window->ScaleImage(image.Get(), 0, 2, false), nullptr);
}

// ---- Viewport, scissor, clip planes, texture matrices -----------------------------------

TEST_F(Dx9RendererTest, NegativeViewportOriginsScaleTheProjectionOnce) {
    Take();
    // With a negative x the viewport starts at 0 and spans the window's 800 pixels. The
    // projection's x scale makes up for it: 400 / 800 = 0.5.
    m_window->SetViewport(-1, 10, 400, 300);
    // The projection follows: the device's copy is shifted by half a pixel of the viewport.
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"SetViewport(0,10,800,300,0,1)", "SetTransform(3)"}));
    EXPECT_FLOAT_EQ(m_window->GetProjectionMatrix()(0, 0), 0.5f);
    m_window->SetViewport(-1, 10, 400, 300);
    EXPECT_FLOAT_EQ(m_window->GetProjectionMatrix()(0, 0), 0.5f) << "not halved again";
    // Each axis is handled on its own: x is no longer negative, so its scale returns to 1, while y
    // gets 150 / 600 = 0.25.
    m_window->SetViewport(5, -1, 400, 150);
    EXPECT_FLOAT_EQ(m_window->GetProjectionMatrix()(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(m_window->GetProjectionMatrix()(1, 1), 0.25f);
    // The size is limited to the window's 800 by 600, while the origin passes unchanged.
    m_window->SetViewport(100, 100, 900, 700);
    const std::vector<std::string> calls = Take();
    ASSERT_GE(calls.size(), 2u);
    // The record also holds the calls of the two viewports before, so just its last two lines are
    // compared.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"SetViewport(100,100,800,600,0,1)", "SetTransform(3)"}));
}

TEST_F(Dx9RendererTest, ScissorStackKeepsTheTopRectangleInForce) {
    // Scissors hold x, y, width and height with y counted from the bottom. The device counts from
    // the top, so this one runs from 600 - 0 - 50 = 550 down to 600.
    const float first[4] = {0, 0, 100, 50};
    const float second[4] = {10, 10, 20, 20};
    Take();
    m_window->PushScissor(first, false);
    EXPECT_EQ(Take(), (std::vector<std::string>{RenderStateLine(R::D3DRS_SCISSORTESTENABLE, 1),
                                                "SetScissorRect([0,550,100,600])"}));
    m_window->PushScissor(second, true);
    // Pushed with true, the rectangle is taken as already counted from the top, so its y of 10 is
    // not turned over.
    EXPECT_TRUE(m_window->IsCurrentScissor(10, 10, 20, 20));
    m_window->PopScissor();
    // Popping puts the first rectangle back in device coordinates, and the scissor test stays on
    // because the stack is not empty yet.
    EXPECT_TRUE(m_window->IsCurrentScissor(0, 550, 100, 50));
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_SCISSORTESTENABLE), 1u);
    float top[4];
    ASSERT_TRUE(m_window->GetScissorRect(top));
    // GetScissorRect returns the rectangle as it was pushed. The fourth value is its height, not
    // the device's bottom edge.
    EXPECT_EQ(top[3], 50.0f);
    m_window->PopScissor();
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_SCISSORTESTENABLE), 0u);
    EXPECT_FALSE(m_window->GetScissorRect(top));
    m_window->PopScissor();  // an empty stack stays empty
    Take();
    m_window->SetScissor(0, 0, 0, 10, false);
    EXPECT_TRUE(Take().empty()) << "an empty rectangle keeps the previous one";
    // Sends the remembered rectangle again, although the stack is empty and the scissor test is
    // off.
    m_window->RestoreScissorRect();
    m_window->RestoreViewport();
    EXPECT_EQ(Take(), (std::vector<std::string>{"SetScissorRect([0,550,100,600])",
                                                "SetViewport(0,0,800,600,0,1)"}));
}

TEST_F(Dx9RendererTest, ClipPlanesAndColourMaskReachTheDevice) {
    const Plane3f plane(Vector3f(0.0f, 1.0f, 0.0f), 2.0f);
    m_window->EnableUserClipPlane(0, &plane);
    m_window->EnableUserClipPlane(2, &plane);
    // The state is a bit mask: planes 0 and 2 give 1 + 4 = 5, and removing plane 0 leaves 4.
    // Enabling one plane must keep the bits of the others.
    EXPECT_EQ(m_device->GetState(R::D3DRS_CLIPPLANEENABLE), 5u);
    // The plane's constant 2 arrives as -2. Direct3D keeps points where ax + by + cz + dw is not
    // negative, so the constant changes sides.
    EXPECT_TRUE(Contains(Take(), "SetClipPlane(2,0,1,0,-2)"));
    m_window->DisableUserClipPlane(0);
    EXPECT_EQ(m_device->GetState(R::D3DRS_CLIPPLANEENABLE), 4u);
    m_window->SetColorMask(true, false, true, false);
    // Red is bit 1 and blue is bit 4 in Direct3D's write mask, which makes 5.
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_COLORWRITEENABLE), 5u);
}

TEST_F(Dx9RendererTest, TwoCoordinateTextureMatricesTakeTheTranslationFromRowTwo) {
    Matrix4f translation = Matrix4f::IDENTITY;
    // Vectors are rows here, so a translation stands in the last row of the matrix.
    translation(3, 0) = 0.25f;
    translation(3, 1) = 0.5f;
    // Direct3D extends a two-coordinate texture position to (u, v, 1), so the translation must be
    // in row 2 to be added. With the last argument true, as for unit 2 below, three coordinates
    // are used and row 3 is sent unchanged.
    m_window->LoadTextureMatrix(&translation, 1, false);
    const D3DMATRIX sent = m_device->GetTransform(R::D3DTS_TEXTURE0 + 1);
    EXPECT_EQ(sent.m[2][0], 0.25f);
    EXPECT_EQ(sent.m[2][1], 0.5f);
    EXPECT_EQ(sent.m[2][2], 1.0f);
    EXPECT_EQ(Cache().GetTextureStageState(1, TSS_TEXTURETRANSFORMFLAGS), TTFF_COUNT2);
    // The renderer remembers the caller's matrix, not the rearranged one it sent.
    EXPECT_EQ(m_window->GetTextureMatrix(1), translation);
    m_window->LoadTextureMatrix(&translation, 2, true);
    EXPECT_EQ(m_device->GetTransform(R::D3DTS_TEXTURE0 + 2).m[3][0], 0.25f);
    EXPECT_EQ(Cache().GetTextureStageState(2, TSS_TEXTURETRANSFORMFLAGS), TTFF_COUNT3);
    // The identity is not sent as a matrix. The stage's transform is switched off instead.
    m_window->LoadIdentityTextureMatrix(1);
    EXPECT_EQ(Cache().GetTextureStageState(1, TSS_TEXTURETRANSFORMFLAGS), TTFF_DISABLE);
    EXPECT_EQ(m_window->GetTextureMatrix(1), translation) << "the stored matrix is kept";
    m_window->LoadTextureMatrix(&translation, 99, false);  // outside the units: nothing
}

// ---- 2D mode and bucket states --------------------------------------------------------

TEST_F(Dx9RendererTest, TwoDimensionalModeDrawsInPixelsAndRestoresTheViewport) {
    // A viewport smaller than the window, so that both its replacement by Begin2D and its return
    // in End2D can be seen.
    m_window->SetViewport(10, 20, 300, 200);
    Take();
    EXPECT_TRUE(m_window->Begin2D());
    auto lines = Take();
    EXPECT_EQ(m_window->GetDrawingMode(), 2);
    EXPECT_TRUE(Contains(lines, "SetVertexShader(null)"));
    EXPECT_TRUE(Contains(lines, "SetViewport(0,0,800,600,0,1)"));
    // In 2D mode stage 0 takes its colour from the texture factor. End2D must set it back to the
    // current colour, or later drawing would keep the 2D colour.
    EXPECT_TRUE(Contains(lines, StageLine(0, TSS_COLORARG1, TA_TFACTOR)));
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ZENABLE), 0u);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_CULLMODE), DWORD(R::D3DCULL_CW));
    // Begin2D marks the blend group as changed, so that a later bucket knows to restore it. The
    // depth group is not marked, although the depth test is now off.
    EXPECT_TRUE(m_window->IsStateGroupChanged(Dx9Renderer::SG_BLEND));
    EXPECT_FALSE(m_window->IsStateGroupChanged(Dx9Renderer::SG_DEPTH));
    const D3DMATRIX ortho = m_device->GetTransform(R::D3DTS_PROJECTION);
    // The window's 800 pixels cover the two units of clip space, so one pixel is 2 / 800.
    EXPECT_FLOAT_EQ(ortho.m[0][0], 2.0f / WIDTH);
    // Pixels, shifted half a pixel left and up as the 3D projection is.
    EXPECT_FLOAT_EQ(ortho.m[3][0], -1.0f - 1.0f / WIDTH);
    // Clip space's y points up, so the vertical half pixel of 1 / 600 is added where the
    // horizontal one is subtracted.
    EXPECT_FLOAT_EQ(ortho.m[3][1], -1.0f + 1.0f / HEIGHT);
    m_window->End2D();
    lines = Take();
    EXPECT_EQ(m_window->GetDrawingMode(), 0);
    EXPECT_TRUE(Contains(lines, "SetViewport(10,20,300,200,0,1)"));
    EXPECT_TRUE(Contains(lines, StageLine(0, TSS_COLORARG1, TA_CURRENT)));
    EXPECT_EQ(m_window->GetStateEnableDepth(), 0);
}

TEST_F(Dx9RendererTest, BucketStatesRestoreOnlyChangedGroupsThroughTheCache) {
    // Marks every group as changed, so a flag found cleared afterwards shows that SetBucketStates
    // restored that group.
    for (int group = 0; group < Dx9Renderer::SG_QUANTITY; ++group) {
        m_window->SetStateGroupChanged(group, true);
    }
    // Bucket 4 draws with blending and without depth writes. It restores the depth group but
    // leaves blending marked, since blending is now on and a later bucket must undo it.
    m_window->SetBucketStates(4, false);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ZFUNC), DWORD(R::D3DCMP_LESSEQUAL));
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ZWRITEENABLE), 0u);
    EXPECT_TRUE(m_window->IsStateGroupChanged(Dx9Renderer::SG_BLEND));
    EXPECT_FALSE(m_window->IsStateGroupChanged(Dx9Renderer::SG_DEPTH));
    Take();
    m_window->SetBucketStates(4, false);
    EXPECT_TRUE(Take().empty()) << "the cache filters the repeated transparent states";

    // Marked again because the transparent bucket cleared this flag, and an unmarked group would
    // be left as it is.
    m_window->SetStateGroupChanged(Dx9Renderer::SG_DEPTH, true);
    m_window->SetReverseCulling(true);
    // Passing true selects an equal depth comparison instead of less or equal. The blend group is
    // restored and unmarked, while the reversed culling stays marked for a later bucket.
    m_window->SetBucketStates(0, true);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ZFUNC), DWORD(R::D3DCMP_EQUAL));
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_CULLMODE), DWORD(R::D3DCULL_CCW));
    EXPECT_FALSE(m_window->IsStateGroupChanged(Dx9Renderer::SG_BLEND));
    EXPECT_TRUE(m_window->IsStateGroupChanged(Dx9Renderer::SG_CULL));
    m_window->SetBucketStates(2, false);
    EXPECT_FALSE(m_window->IsStateGroupChanged(Dx9Renderer::SG_CULL));
    Take();
    // Bucket 7 changes no state at all, not even one that differs from the defaults.
    m_window->SetBucketStates(7, false);
    EXPECT_TRUE(Take().empty());
}

// ---- Global states ---------------------------------------------------------------------

TEST_F(Dx9RendererTest, GlobalStatesMapToRenderStates) {
    ObjectPointer<AlphaState> alpha(new AlphaState);
    alpha->BlendEnabled = true;
    // Direct3D 9 has no blend of its own for constant alpha, so the blend factor is used with the
    // alpha in all four channels. 0.5 x 255 is cut to 127, which gives 0x7F7F7F7F although the
    // constant's colour is black.
    alpha->SrcBlend = AlphaState::SBF_CONSTANT_ALPHA;
    alpha->DstBlend = AlphaState::DBF_ONE_MINUS_CONSTANT_COLOR;
    alpha->ConstantColor = ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f);
    alpha->TestEnabled = true;
    alpha->Test = AlphaState::TF_GEQUAL;
    // Without the limit 1.2 x 255 = 306 would be cut to its low byte, 50, and the alpha test would
    // compare with the wrong reference.
    alpha->Reference = 1.2f;
    m_window->SetAlphaState(alpha.Get());
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_SRCBLEND), DWORD(R::D3DBLEND_BLENDFACTOR));
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_DESTBLEND), DWORD(R::D3DBLEND_INVBLENDFACTOR));
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_BLENDFACTOR), 0x7F7F7F7Fu);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ALPHAREF), 255u) << "clamped, not wrapped";
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ALPHAFUNC), DWORD(R::D3DCMP_GREATEREQUAL));
    ObjectPointer<AlphaState> off(new AlphaState);
    // While blending is off the factors are not written, so the zero set below must not replace
    // the blend factor sent before.
    off->BlendEnabled = false;
    off->SrcBlend = AlphaState::SBF_ZERO;
    m_window->SetAlphaState(off.Get());
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_SRCBLEND), DWORD(R::D3DBLEND_BLENDFACTOR));

    ObjectPointer<CullState> cull(new CullState);
    cull->Enabled = true;
    // Culling back faces removes clockwise triangles, so front faces are counterclockwise.
    // Reversing the culling removes the other side.
    cull->CullFace = CullState::CT_BACK;
    m_window->SetCullState(cull.Get());
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_CULLMODE), DWORD(R::D3DCULL_CW));
    m_window->ApplyReverseCulling(true);
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_CULLMODE), DWORD(R::D3DCULL_CCW));

    ObjectPointer<PolygonOffsetState> offset(new PolygonOffsetState);
    // The offset is enabled for lines but not for fills, so the slope bias is written as 0 in
    // spite of the scale of 2.
    offset->FillEnabled = false;
    offset->LineEnabled = true;
    offset->Scale = 2.0f;
    m_window->SetPolygonOffsetState(offset.Get());
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_SLOPESCALEDEPTHBIAS), 0u);

    ObjectPointer<ZBufferState> depth(new ZBufferState);
    depth->Enabled = false;
    // A disabled depth state is sent as the comparison that passes everything, whatever its own
    // comparison says.
    depth->Compare = ZBufferState::CF_LESS;
    m_window->SetZBufferState(depth.Get());
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ZFUNC), DWORD(R::D3DCMP_ALWAYS));

    // A disabled kind is neither applied nor remembered.
    ObjectPointer<ZBufferState> ignored(new ZBufferState);
    ignored->Enabled = true;
    // With this kind switched off, the state set next must not reach the cache or replace the
    // remembered one.
    m_window->SetStateEnable(GlobalState::ZBUFFER, false);
    m_window->SetZBufferState(ignored.Get());
    EXPECT_EQ(m_window->GetZBufferState(), depth.Get());
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_ZENABLE), 0u);
}

TEST_F(Dx9RendererTest, TextureEnvironmentAndStageHelpersSetTheCurrentUnit) {
    // The calls below act on this unit, so the checks read stage 1 and not stage 0.
    m_window->SetTextureUnit(1);
    const ColorRGBA constant(0.5f, 0.0f, 0.0f, 1.0f);
    m_window->SetTextureEnvironment(3, &constant);
    // The constant's red, 0.5, goes into the alpha byte as 0x7F and the rest is 0. The blend
    // operation checked next weighs its arguments by the alpha of the factor, so the amount has to
    // be there.
    EXPECT_EQ(Cache().GetRenderState(R::D3DRS_TEXTUREFACTOR), 0x7F000000u);
    EXPECT_EQ(Cache().GetTextureStageState(1, TSS_COLOROP), TOP_BLENDFACTORALPHA);
    EXPECT_EQ(Cache().GetTextureStageState(1, TSS_ALPHAOP), TOP_SELECTARG1);
    EXPECT_EQ(Cache().GetTextureStageState(1, TSS_COLORARG2), TA_TEXTURE);
    // -1 stands for the current unit, so stage 1 changes.
    m_window->ModulateStage(-1);
    EXPECT_EQ(Cache().GetTextureStageState(1, TSS_COLOROP), TOP_MODULATE);
    m_window->ResetStage(1);
    EXPECT_EQ(Cache().GetTextureStageState(1, TSS_ALPHAOP), TOP_DISABLE);
    // Stage 0 is reset to pass its first argument through, while a higher stage is disabled.
    m_window->ResetStage(0);
    EXPECT_EQ(Cache().GetTextureStageState(0, TSS_COLOROP), TOP_SELECTARG1);
}

// ---- World matrices ----------------------------------------------------------------------

TEST_F(Dx9RendererTest, WorldMatricesComposeWithThePushedTransformation) {
    const float move[3] = {1.0f, 2.0f, 3.0f};
    const Matrix4f post = MakeTranslationMatrix(move);
    // A pushed transformation is multiplied into each world matrix set while it is in force. With
    // the identity as world matrix the result is the pushed one alone.
    m_window->PushTransformation(&post);
    m_window->SetWorldMatrix(Matrix4f::IDENTITY, false);
    EXPECT_EQ(m_window->GetWorldMatrix(), post);
    m_window->PopTransformation();
    Take();
    m_window->SetWorldMatrix(Matrix4f::IDENTITY, false);
    EXPECT_TRUE(Take().empty()) << "the device's world transform only on request or in 2D";
    // Passing true also sends the matrix to the device. 256 is Direct3D's number for the world
    // transform.
    m_window->SetWorldMatrix(post, true);
    EXPECT_EQ(Take(), std::vector<std::string>{"SetTransform(256)"});
    // The device's projection is shifted half a pixel left and up (the 800 x 600 viewport):
    // its pixel centres lie on whole coordinates.
    Matrix4f shift = Matrix4f::IDENTITY;
    // One pixel is 2 / 800 wide in clip space, so half of it is 1 / 800. The vertical part has the
    // opposite sign because y points up.
    shift(3, 0) = -1.0f / 800.0f;
    shift(3, 1) = 1.0f / 600.0f;
    EXPECT_EQ(m_window->GetDeviceProjectionMatrix(), m_window->GetProjectionMatrix() * shift);
    // View and projection add nothing here, so the product is the world matrix followed by the
    // half-pixel shift.
    EXPECT_EQ(m_window->GetWorldViewProjectionMatrix(), post * shift);
    Take();
    // The first argument is the register to start at. A matrix fills four registers of four
    // floats, hence the recorded 0 and 4.
    m_window->UploadWorldViewProjection(0);
    EXPECT_EQ(Take(), std::vector<std::string>{"SetVertexShaderConstantF(0,4)"});

    const Matrix4f ortho = MakeOrthoOffCenterMatrix(0, 800, 0, 600, 0, 1);
    // The near corner at the bottom left must give depth 0 and the far one at the top right depth
    // 1, since Direct3D's depth runs from 0 to 1 and not from -1.
    const Vector4f low = Vector4f(0, 0, 0, 1) * ortho;
    const Vector4f high = Vector4f(800, 600, 1, 1) * ortho;
    EXPECT_EQ((std::vector<float>{low[0], low[1], low[2]}), (std::vector<float>{-1, -1, 0}));
    EXPECT_EQ((std::vector<float>{high[0], high[1], high[2]}), (std::vector<float>{1, 1, 1}));
    const float scale[3] = {2.0f, 3.0f, 4.0f};
    // Scaling comes first, so the translation is not scaled: the point (1, 1, 1) goes to (2 + 1, 3
    // + 2, 4 + 3) = (3, 5, 7).
    const Matrix4f both = MakeScaleTranslationMatrix(move, scale);
    EXPECT_EQ(both, MakeScaleMatrix(scale) * MakeTranslationMatrix(move));
}

}  // namespace
}  // namespace QOR
