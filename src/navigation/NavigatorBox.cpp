/*
 * Shows a picture fitted into a control and lets the user drag a red frame over it. The outer
 * rectangle is the space on offer; SetImage derives the smaller view rectangle from it and resets
 * the frame, so a later picture is fitted afresh. Mouse motion decides whether the pointer is over
 * the frame, a left press then starts the drag, and further motion moves the frame and sends the
 * command. Frame coordinates are local to the box, and Draw converts them to window space.
 */
#include "navigation/NavigatorBox.h"

#include <algorithm>

#include "graphics/Image.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "ui/RenderWindow.h"
#include "ui/Style.h"
#include "ui/StyleBackground.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(NavigatorBox, "QOR.NavigatorBox", Control)
QOR_IMPLEMENT_ABSTRACT_FACTORY(NavigatorBox)
QOR_REGISTER_FACTORY(NavigatorBox)

NavigatorBox::NavigatorBox(RenderWindow* window, const std::string& title, const Rectangle& rect,
                           const ColorRGBA& color, int32_t command)
    : Control(window, title, rect, color, command, true),
      m_style(std::make_unique<Style>("NavBoxStyle")) {
    // With no picture the box becomes square, while m_outer below keeps the full rectangle:
    // 200x100 gives a 100x100 box inside a 200x100 outer area.
    SetImage(nullptr);
    SetFrameScale(1.0f, 1.0f);
    m_outer = rect;
}

NavigatorBox::~NavigatorBox() {
    // The style lets go of the background before the pointer to it is cleared; the members' own
    // destruction order would release the background first.
    if (m_style) m_style->SetBackground(nullptr, 0);
    m_background = nullptr;
    m_style.reset();
}

// The title argument is ignored: the type and name come first, and the Control's tree hangs below
// them as a child.
std::unique_ptr<StringTree> NavigatorBox::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(Control::SaveStrings(nullptr));
    return tree;
}

void NavigatorBox::SetRect(const Rectangle& rect) {
    Control::SetRect(rect);
    m_outer = rect;
}

void NavigatorBox::SetFrameScale(float sx, float sy) {
    // NaN counts as 0.
    sx = sx > 0.0f ? std::min(sx, 1.0f) : 0.0f;
    sy = sy > 0.0f ? std::min(sy, 1.0f) : 0.0f;
    const Rectangle& r = GetRect();
    // Adding 0.5 before the cast rounds to the nearest pixel: a width of 101 at scale 0.5 gives
    // 51.
    m_frame.width = int32_t(float(r.width) * sx + 0.5f);
    m_frame.height = int32_t(float(r.height) * sy + 0.5f);
    RequestDisplay();
}

void NavigatorBox::SetImage(Image* image) {
    Rectangle box = GetRect();
    if (image) {
        if (!m_background) m_background = new StyleBackground("NavBoxBG");
        m_background->Setup(image->GetName(), AM_FIT, false, false, 0);
        if (!m_background->GetPreviewOptions()) {
            auto options = std::make_unique<ImagePreviewOptions>();
            options->red = options->green = options->blue = true;
            options->alpha = false;
            options->depthFactor = 16.0f;
            m_background->SetPreviewOptions(std::move(options));
        }
        // Set on each call, since the preview options are created once and outlive a change of
        // picture format.
        m_background->GetPreviewOptions()->alpha = image->GetFormat() == Image::IT_ALPHA8;
        m_style->SetBackground(m_background.Get(), 0);
        double w = image->GetWidth(), h = image->GetHeight();
        // A cube picture is measured as a layout three faces wide and four high, so 64x64 faces
        // count as 192x256, aspect 0.75.
        if (Image::IsCubeFormat(image->GetFormat())) {
            w *= 3.0;
            h *= 4.0;
        }
        // A picture without area counts as square.
        const double aspect = w > 0.0 && h > 0.0 ? w / h : 1.0;
        const Rectangle& o = m_outer;
        // Full width is tried first. In a 200x100 outer area, aspect 4 needs height 50 and fits;
        // aspect 1 would need 200, so the height limits it to 100x100, centred with x moved by 50.
        const int32_t fitted = int32_t(double(o.width) / aspect + 0.5);
        if (fitted <= o.height) {
            box = Rectangle(o.x, o.y, o.width, fitted);
        } else {
            const int32_t width = int32_t(aspect * double(o.height) + 0.5);
            box = Rectangle(o.x + (o.width - width) / 2, o.y, width, o.height);
        }
    } else {
        // The background object is emptied but kept for the next picture; the square is made from
        // the current height, not from m_outer.
        if (m_background) m_background->Setup("", AM_NW, true, false, 6);
        m_style->SetBackground(nullptr, 0);
        box.height = box.width;
    }
    // The base version is called on purpose: the override would overwrite m_outer with the fitted
    // box, and each new picture could only shrink it further. It must precede SetFrameScale, which
    // reads the new size.
    Control::SetRect(box);
    m_frame.x = m_frame.y = 0;
    SetFrameScale(1.0f, 1.0f);
    if (View* parent = GetParent()) {
        parent->RequestDisplay();
    } else {
        RequestDisplay();
    }
}

void NavigatorBox::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty) || !IsDirty(clip, true)) return;
    ClearWholeDirty();
    const Rectangle windowRect = GetWindowRect();
    FillRect(windowRect, GetBackgroundColor(), false);
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    m_style->Draw(LocalRectToWindow(GetRect(), false), windowRect, *renderer, 0);
    Rectangle frame = LocalRectToWindow(m_frame, true);
    if (!frame.Intersect(windowRect)) return;
    // Nested outlines, each one pixel further in, make up the border; a frame two pixels wide gets
    // one outline, as the next would have no width.
    for (int32_t i = 0; i < FRAME_BORDER && frame.width > 0 && frame.height > 0; ++i) {
        renderer->DrawRectangle(frame, ColorRGBA(1, 0, 0, 1), false, false, false, false, 1.0f,
                                false, false, 0.0f, false, 1.0f);
        frame = Rectangle(frame.x + 1, frame.y + 1, frame.width - 2, frame.height - 2);
    }
}

bool NavigatorBox::OnMouseMotion(int32_t, int32_t x, int32_t y, int32_t) {
    const bool inside = ContainsWindowPoint(x, y);
    // A drag goes on when the pointer leaves the box; the clamping below then holds the frame at
    // the edge.
    if (!inside && !m_dragging) return false;
    m_hoverFrame = false;
    SetCursorType(0);
    int32_t lx = x, ly = y;
    WindowToLocal(lx, ly, true);
    const Rectangle& r = GetRect();
    if (m_dragging) {
        int32_t fx = std::max(lx - m_grabX, 0);
        // With a box 100 wide, a frame 40 wide and a grab offset of 10, a pointer at 95 asks for
        // 85 and gets 60. A frame as wide as the box stays at 0.
        if (fx + m_frame.width >= r.width) fx = r.width - m_frame.width;
        int32_t fy = std::max(ly - m_grabY, 0);
        if (fy + m_frame.height >= r.height) fy = r.height - m_frame.height;
        if (fx != m_frame.x || fy != m_frame.y) {
            m_frame.x = fx;
            m_frame.y = fy;
            RequestDisplay();
            SendCommand(PART_NAVIGATORBOX, -1);
        }
    } else if (inside && m_frame.ContainsPoint(lx, ly)) {
        m_hoverFrame = true;
        SetCursorType(1);
    }
    if (RenderWindow* window = GetWindow()) window->SetActiveView(this);
    return true;
}

bool NavigatorBox::OnMouseClick(int32_t button, int32_t state, int32_t x, int32_t y, int32_t) {
    if (!WantsClick(button, state, !ContainsWindowPoint(x, y))) return false;
    if (button != MOUSE_LEFT_BUTTON) return true;
    // The hover flag comes from OnMouseMotion, so a motion event over the frame must come before
    // the press.
    if (state == MOUSE_DOWN && m_hoverFrame) {
        if (RenderWindow* window = GetWindow()) window->SetTrackView(this, false);
        m_dragging = true;
        WindowToLocal(x, y, true);
        // Keeping the offset from the frame's corner stops the frame from jumping to the pointer:
        // a press at x 25 on a frame at 20 stores 5.
        m_grabX = x - m_frame.x;
        m_grabY = y - m_frame.y;
    } else if (state == MOUSE_UP && m_dragging) {
        m_dragging = false;
    }
    return true;
}

}  // namespace QOR
