#include "ui/RenderWindow.h"

#include <deque>

#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "renderer/opengl/OpenGLRenderer.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/TimerService.h"
#include "ui/View.h"

namespace QOR {

namespace {

// The back end that keeps the window's picture and draws whole frames straight into the
// window's buffer; null for the others, whose frames all go through their own buffer.
OpenGLRenderer* PictureKeeper(Renderer* renderer) {
    return dynamic_cast<OpenGLRenderer*>(renderer);
}

}  // namespace

QOR_IMPLEMENT_RTTI(RenderWindow, "QOR.RenderWindow", Window)
QOR_IMPLEMENT_ABSTRACT_FACTORY(RenderWindow)
QOR_REGISTER_FACTORY(RenderWindow)

RenderWindow::RenderWindow(const std::string& title, const Rectangle& rect,
                           const ColorRGBA& backgroundColor, int32_t type, int32_t attributes)
    : Window(title, rect, backgroundColor, type, attributes) {
    RequestRedraw();
}

RenderWindow::~RenderWindow() {
    AbandonDrag();
    RemoveAllChildren(false);
    if (m_renderer) {
        m_renderer->MakeCurrent(true);
        if (OpenGLRenderer* keeper = PictureKeeper(m_renderer.get()))
            keeper->SetPictureRedraw(nullptr);
    }
    m_renderer.reset();
}

std::unique_ptr<StringTree> RenderWindow::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Window::SaveStrings(nullptr));
    return tree;
}

void RenderWindow::SetRenderer(Renderer* renderer) {
    if (OpenGLRenderer* keeper = PictureKeeper(m_renderer.get())) keeper->SetPictureRedraw(nullptr);
    m_renderer.reset(renderer);
    if (OpenGLRenderer* keeper = PictureKeeper(renderer)) {
        keeper->SetPictureRedraw([this] { RedrawPicture(); });
    }
}

Renderer* RenderWindow::ReleaseRenderer() {
    if (OpenGLRenderer* keeper = PictureKeeper(m_renderer.get())) keeper->SetPictureRedraw(nullptr);
    return m_renderer.release();
}

void RenderWindow::RedrawPicture() {
    if (m_inDisplay || !m_renderer) return;
    Window::Invalidate(nullptr, false);
    DrawFrame(false);
}

bool RenderWindow::OnInitialize() {
    if (!Window::OnInitialize()) return false;
    if (m_renderer) {
        // The colour is the context's: several windows share the thread.
        m_renderer->MakeCurrent(true);
        m_renderer->SetBackgroundColor(GetBackgroundColor());
    }
    return true;
}

bool RenderWindow::OnTerminate() {
    TimerService::StopTimer(this);
    return Window::OnTerminate();
}

void RenderWindow::OnActivate() {
    Window::OnActivate();
    if (m_renderer) m_renderer->MakeCurrent(true);
}

void RenderWindow::OnResize(int32_t width, int32_t height) {
    if (width == 0 && height == 0) return;
    if (!m_resizePending && width == m_rect.width && height == m_rect.height) return;
    Window::OnResize(width, height);
    if (m_renderer) m_renderer->Resize(width, height);
    const uint64_t generation = GetGeneration();
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        it->second->RequestRedraw();
        if (GetGeneration() != generation) break;
    }
    ClearDirtyRects();
}

bool RenderWindow::OnModifiers(int32_t modifiers) {
    if (View* view = GetTrackView()) return view->OnModifiers(modifiers);
    if (EventHandler* handler = GetTextHandler()) return handler->OnModifiers(modifiers);
    if (View* view = GetActiveView()) return view->OnModifiers(modifiers);
    return false;
}

bool RenderWindow::OnMouseMotion(int32_t button, int32_t x, int32_t y, int32_t modifiers) {
    Application* application = Application::Get();
    if (application && application->IsTrackingMenu()) return false;
    return Window::OnMouseMotion(button, x, y, modifiers);
}

void RenderWindow::Invalidate(const Rectangle* rect, bool redrawAll) {
    if (rect && m_renderer && Renderer::GetCurrentAPI() == RA_OPENGL &&
        m_renderer->GetVendor() == RV_ATI && m_renderer->GetMultisampling() > 0) {
        rect = nullptr;
    }
    Window::Invalidate(rect, redrawAll);
}

void RenderWindow::OnDisplay() {
    if (m_inDisplay || !m_renderer) return;
    if (ShowUnchangedPicture()) return;
    DrawFrame(true);
}

bool RenderWindow::ShowUnchangedPicture() {
    // Only the back end that keeps the picture can show it again without a frame.
    OpenGLRenderer* keeper = PictureKeeper(m_renderer.get());
    if (!keeper || !keeper->IsPictureKept() || m_resizePending || m_capturing ||
        m_renderer->GetBuffering() != 1 || IsFullRedrawPending() || !GetDirtyRects().empty() ||
        HasViewsToReset()) {
        return false;
    }
    // The window's own request is read and cleared by the frame: it stays for the frame.
    if (RedrawRequested()) {
        RequestRedraw();
        return false;
    }
    const uint64_t generation = GetGeneration();
    for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
        if (!it->second->IsHidden() && it->second->RedrawRequested()) return false;
        if (GetGeneration() != generation) return false;
    }
    // Nothing would be drawn: the picture is shown as it is, with the renderer's context
    // current as after a frame.
    m_inDisplay = true;
    m_renderer->MakeCurrent(true);
    m_renderer->DisplayBackBuffer({});
    ++m_presentedFrames;
    m_inDisplay = false;
    return true;
}

void RenderWindow::DrawFrame(bool present) {
    Renderer& renderer = *m_renderer;
    renderer.MakeCurrent(true);
    m_inDisplay = true;
    if (m_resizePending) {
        OnResize(m_rect.width, m_rect.height);
        m_resizePending = false;
    }
    // A frame of a part of the window draws over the picture shown; when the last whole
    // frame went straight to the window, the renderer no longer has it: all is redrawn.
    OpenGLRenderer* keeper = PictureKeeper(&renderer);
    // A part that holds the whole client is a whole frame, which may then go straight into
    // the window's buffer instead of being drawn into the picture and copied from it.
    if (keeper && !IsFullRedrawPending()) {
        const Rectangle client(0, 0, m_rect.width, m_rect.height);
        for (const DirtyRect& entry : GetDirtyRects()) {
            if (!entry.rect.Contains(client)) continue;
            Window::Invalidate(nullptr, false);
            break;
        }
    }
    const bool whole = IsFullRedrawPending() && GetDirtyRects().empty();
    if (!whole && keeper && !keeper->IsPictureKept()) Window::Invalidate(nullptr, false);
    const int32_t width = m_rect.width;
    const int32_t height = m_rect.height;
    if (renderer.BeginScene()) {
        const bool shown = present && renderer.GetBuffering() == 1 && !m_capturing;
        // A whole frame shown at once may go straight into the window's buffer; one that
        // redraws all because the picture was not kept is drawn into it again.
        const bool intoWindow =
            keeper && IsFullRedrawPending() && keeper->BeginWholeFrame(shown && whole);
        if (!intoWindow) keeper ? keeper->ClearFrameDepth() : renderer.ClearZBuffer();
        renderer.Begin2D();
        // Nothing has drawn since the frame's depth was cleared, and 2D drawing tests none.
        if (keeper) keeper->NoteDepthUntouched();
        const bool redraw = RedrawRequested();
        const std::deque<DirtyRect>& dirty = GetDirtyRects();
        if (dirty.empty()) {
            if (IsFullRedrawPending() || redraw) renderer.ClearBackBuffer();
        } else {
            for (const DirtyRect& entry : dirty) {
                if (!entry.clear) continue;
                const Rectangle& r = entry.rect;
                renderer.ClearBackBufferRect(r.x, height - r.y - r.height, r.width, r.height);
            }
        }
        const uint64_t generation = GetGeneration();
        // The views' plain rectangles and texts share one setup where nothing else comes
        // between them.
        renderer.BeginTextRun();
        for (auto it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
            ObjectPointer<View> child = it->second;
            if (!child->IsHidden() && child->RedrawRequested()) {
                if (dirty.empty()) {
                    child->Draw(Rectangle(0, 0, width, height));
                } else {
                    for (const DirtyRect& entry : dirty) child->Draw(entry.rect);
                }
            }
            if (GetGeneration() != generation) break;
        }
        renderer.EndTextRun();
        ResetViewStates();
        renderer.End2D();
        renderer.EndScene();
        if (shown) {
            std::deque<Rectangle> rects;
            for (const DirtyRect& entry : dirty) rects.push_back(entry.rect);
            renderer.DisplayBackBuffer(rects);
            ++m_presentedFrames;
        }
        ClearDirtyRects();
        ClearFullRedraw();
    }
    m_inDisplay = false;
}

bool RenderWindow::SetAntialiasing(int32_t level) {
    if (!m_renderer || level < 0 || level > 4) return false;
    const int samples = 2 * level;
    if (samples > 0) {
        if (!m_renderer->IsMultisamplingAvailable() || samples > m_renderer->GetMaxSamples()) {
            System::LogFunction("Anti-aliasing with %d samples is not available.\n", samples);
            return false;
        }
    }
    // The renderer takes the level and makes 2 x level samples of it.
    m_renderer->MakeCurrent(true);
    m_renderer->SetMultisampling(level);
    if (m_renderer->GetMultisampling() != level) return false;
    Invalidate(nullptr, true);
    return true;
}

bool RenderWindow::CreateDragImage() {
    if (!m_renderer || !m_renderer->GetCaps() || !m_renderer->GetCaps()->IsAtLeastFull()) {
        return false;
    }
    return true;
}

bool RenderWindow::RestoreDragBackground(bool) {
    if (m_renderer) m_renderer->MakeCurrent(true);
    return true;
}

}  // namespace QOR
