// QORSpatialView's status display: the welcome and progress screens (logo, bar and a line
// naming the phase and the file) while no scene runs, and the scene time at the top and the
// frame rate at the bottom while one does. The progress screen follows the progress reports
// of downloads, imports and clones that the main window forwards.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "navigation/Overlay.h"
#include "renderer/Renderer.h"
#include "system/System.h"
#include "ui/Application.h"
#include "ui/Icon.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"
#include "ui/SplitView.h"
#include "ui/TimerService.h"
#include "viewer/QORSpatialView.h"
#include "viewer/QORViewerWindow.h"

namespace QOR {

namespace {

const ColorRGBA STATUS_COLOR(1.0f, 1.0f, 1.0f, 0.866f);
const ColorRGBA WELCOME_COLOR(1.0f, 1.0f, 1.0f, 0.75f);
const ColorRGBA BAR_COLOR(1.0f, 1.0f, 1.0f, 0.75f);
const ColorRGBA BAR_BACKGROUND(0.0f, 0.0f, 0.0f, 0.75f);
const ColorRGBA WHITE(1.0f, 1.0f, 1.0f, 1.0f);

constexpr int32_t BAR_HEIGHT = 12;
constexpr int32_t FRAME_RATE_MARGIN = 8;
constexpr int32_t MENU_MINIMUM_WIDTH = 80;
constexpr int32_t POPUP_RIGHT_COLUMN = 14;  // the right column of cells of a popup's face

// The verb of each progress phase in the progress line, and what follows the file name.
struct ProgressPhaseText {
    const char* verb;
    const char* suffix;
};
constexpr ProgressPhaseText PHASE_TEXTS[] = {
    {"Starting download of", ""},
    {"Downloading", " (%.1fMB)"},
    {"Completed download of", ""},
    {"Starting import of", " (please wait...)"},
    {"Importing", ""},
    {"Completed import of", ""},
    {"Starting clone of", ""},
    {"Cloning", ""},
    {"Completed clone of", ""},
    {"Initializing", ""},
};
constexpr unsigned PHASE_COMPLETED_IMPORT = 5;
constexpr unsigned PHASE_IDLE = QORSpatialView::PROGRESS_IDLE;
// A running report repaints the progress screen only when this long has passed since the last
// paint ended: each paint draws the whole window, and on a software rasteriser a paint for
// every percent takes longer than a small import itself.
constexpr double PROGRESS_PAINT_INTERVAL_MS = 200.0;
// The progress screen of a window's open is painted only once the import has run this long:
// a short import goes straight from what the window showed to the opened scene, without a
// frame of the progress screen between them (each one a whole-window paint).
constexpr double OPEN_PROGRESS_DELAY_MS = 300.0;

// Cuts a text to the size of the buffer the display keeps for it.
std::string Cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

std::string QORSpatialView::FormatTime(double t) {
    char text[128];
    int length = std::snprintf(text, sizeof text, "Time: ");
    const auto append = [&](const char* format, int value) {
        if (length < 0 || size_t(length) >= sizeof text) return;
        const int added = std::snprintf(text + length, sizeof text - size_t(length), format, value);
        if (added > 0) length += added;
    };
    if (t >= 86400.0) append("%d:", int(t / 86400.0));
    if (t >= 3600.0) append("%02d:", int(t / 3600.0) % 24);
    if (t >= 60.0) append("%02d:", int(t / 60.0) % 60);
    append("%02d", int(t) % 60);
    append(".%d", int(t * 10.0) % 10);
    return text;
}

std::string QORSpatialView::FormatProgressLine(const std::string& fileName) const {
    const bool known = m_progressPhase < std::size(PHASE_TEXTS);
    const char* verb = known ? PHASE_TEXTS[m_progressPhase].verb : "Loading";
    if (m_progressPhase == PHASE_COMPLETED_IMPORT && m_startPending) verb = "Starting up";
    std::string suffix = known ? PHASE_TEXTS[m_progressPhase].suffix : "";
    if (!suffix.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, suffix.c_str(), m_progressTotal / 1048576.0);
        suffix = text;
    }
    const Application* application = Application::Get();
    const std::string name = application ? application->GetName() : std::string();
    return Cut(name + ": " + verb + " " + fileName + suffix, 511);
}

bool QORSpatialView::IsRectVisible(const Rectangle& rect) const {
    Rectangle visible = GetWindowRect();
    if (m_statusClip.width > 0 && m_statusClip.height > 0 && !visible.Intersect(m_statusClip))
        return false;
    return rect.width > 0 && rect.height > 0 && visible.Intersects(rect);
}

Vector3f QORSpatialView::MeasureText(const char* text, bool wide) const {
    Renderer* renderer = GetRenderer();
    if (!renderer) return Vector3f(0.0f, 0.0f, 0.0f);
    Font* font = GetFont(CURRENT_STATE);
    if (wide) return renderer->GetTextExtentW(font, Utf8ToWide(text).c_str(), nullptr);
    return renderer->GetTextExtentA(font, text, nullptr);
}

void QORSpatialView::DrawShadowedText(const char* text, int32_t x, int32_t y) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    Font* font = GetFont(CURRENT_STATE);
    renderer->DrawTextA(x + 1, y + 1, m_fontColor, text, font, false);
    renderer->DrawTextA(x, y, STATUS_COLOR, text, font, false);
}

void QORSpatialView::DrawTime(double seconds) {
    Renderer* renderer = GetRenderer();
    if (m_welcomeShown || m_startPending || !renderer) return;
    const std::string text = FormatTime(seconds);
    const Vector3f extent = MeasureText(text.c_str(), false);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    const Rectangle view = GetWindowRect();
    const int32_t x = left + view.x + view.width / 2 - int32_t((extent.x + 0.5f) * 0.5f);
    int32_t y = top + view.y;
    if (const SplitView* bar = GetNavigationArea()) y += bar->GetRect().y + bar->GetRect().height;
    const Rectangle rect(x, y, int32_t(extent.x + 1.5f), m_lineHeight + 1);
    if (!IsRectVisible(rect)) return;
    const float scissor[4] = {float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
    renderer->PushScissor(scissor, true);
    DrawShadowedText(text.c_str(), x, y + m_lineHeight);
    renderer->PopScissor();
}

void QORSpatialView::DrawFrameRate(double now, double previous) {
    Renderer* renderer = GetRenderer();
    if (m_welcomeShown || m_startPending || !renderer) return;
    const double frameTime = (now - previous) * 1000.0;
    const double rate = frameTime > 0.0 ? 1000.0 / frameTime : 0.0;
    if (m_frameCounter == 0) m_frameRateValue = rate;
    if (m_frameAdvanced) {
        const unsigned before = m_frameCounter++;
        m_frameRateSum += rate;
        if (before % 8 == 7) {
            m_frameRateValue = m_frameRateSum / 8.0;
            m_frameRateSum = 0.0;
        }
    }
    char text[128];
    std::snprintf(text, sizeof text, "FPS: %3.1f%s", m_frameRateValue,
                  frameTime > 0.0 ? "" : " (Starting up...)");
    const Vector3f extent = MeasureText(text, false);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    const Rectangle view = GetWindowRect();
    // Above the key bindings panel while it shows, so that the line covers none of its text.
    const int32_t base =
        view.y + view.height - bottom - FRAME_RATE_MARGIN - std::max(0, GetHelpPanelHeight());
    const int32_t m = std::max(m_lineHeight, int32_t(std::lround(extent.y)));
    const int32_t x = left + view.x + view.width / 2 - int32_t((extent.x + 0.5f) * 0.5f);
    const Rectangle rect(x, base - m - 2, int32_t(extent.x + 1.5f), m + 3);
    if (!IsRectVisible(rect)) return;
    const float scissor[4] = {float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
    renderer->PushScissor(scissor, true);
    DrawShadowedText(text, x, base - 2);
    renderer->PopScissor();
}

void QORSpatialView::DrawLogo(bool force) {
    Renderer* renderer = GetRenderer();
    if (!m_logo || !renderer) return;
    if (!force && m_hints && m_hints->IsEnabled()) return;
    int32_t width = 0, height = 0;
    m_logo->GetBounds(width, height);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    const Rectangle view = GetWindowRect();
    const Rectangle rect(left + view.x + (view.width - width) / 2,
                         top + view.y + (view.height - height) / 2, width, height);
    if (!IsRectVisible(rect)) return;
    Rectangle clip = view;
    if (m_statusClip.width > 0 && m_statusClip.height > 0) clip.Intersect(m_statusClip);
    m_logo->Draw(rect, clip, *renderer, false, WHITE);
}

void QORSpatialView::DrawWelcome() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    DrawLogo(!IsSceneEmpty(false));
    const Application* application = Application::Get();
    const std::string text =
        Cut("Welcome to " + (application ? application->GetName() + " " + application->GetVersion()
                                         : std::string(" ")),
            255);
    const Vector3f extent = MeasureText(text.c_str(), false);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    const Rectangle view = GetWindowRect();
    const int32_t baseline =
        int32_t(double(view.height) - double(view.height) * 0.075 + 12.0) - bottom - 6;
    const int32_t x = left + view.x + view.width / 2 - int32_t((extent.x + 0.5f) * 0.5f);
    const Rectangle rect(x, baseline - m_lineHeight, int32_t(extent.x + 0.5f),
                         m_lineHeight + int32_t(extent.y + 0.5f));
    if (!IsRectVisible(rect)) return;
    const float scissor[4] = {float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
    renderer->PushScissor(scissor, true);
    renderer->DrawTextA(x, baseline, WELCOME_COLOR, text.c_str(), GetFont(CURRENT_STATE), false);
    renderer->PopScissor();
}

void QORSpatialView::DrawProgress(double fraction) {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    DrawLogo(!IsSceneEmpty(false));
    fraction = std::clamp(fraction, 0.0, 1.0);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetBorders(left, top, right, bottom);
    const Rectangle view = GetWindowRect();
    const int32_t barWidth = view.width / 2;
    const Rectangle bar((view.width - barWidth) / 2,
                        int32_t(double(view.height) - double(view.height) * 0.075 + 12.0), barWidth,
                        BAR_HEIGHT);
    std::string fileName, folder;
    if (const QORViewerWindow* window = GetViewerWindow())
        System::ParsePath(window->GetFileName(), fileName, folder);
    const std::string text = FormatProgressLine(fileName);
    const std::u16string wide = Utf8ToWide(text);
    const Vector3f extent = MeasureText(text.c_str(), true);
    if (IsRectVisible(bar)) {
        FillRect(bar, BAR_COLOR);
        FillRect(Rectangle(bar.x + 1, bar.y + 1, bar.width - 2, BAR_HEIGHT - 2), BAR_BACKGROUND);
        const int32_t filled = int32_t(fraction * double(bar.width) + 0.5) - 4;
        if (filled > 0)
            FillRect(Rectangle(bar.x + 2, bar.y + 2, filled, BAR_HEIGHT - 4), BAR_COLOR);
    }
    const int32_t baseline = bar.y - bottom - 6;
    const int32_t x = left + view.x + view.width / 2 - int32_t((extent.x + 0.5f) * 0.5f);
    const Rectangle rect(x, baseline - m_lineHeight, int32_t(extent.x + 0.5f),
                         int32_t(extent.y + 0.5f) + m_lineHeight);
    if (!IsRectVisible(rect)) return;
    const float scissor[4] = {float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
    renderer->PushScissor(scissor, true);
    renderer->DrawTextW(x, baseline, BAR_COLOR, wide.c_str(), GetFont(CURRENT_STATE), false);
    renderer->PopScissor();
}

void QORSpatialView::ForwardProgress(void* view, double done, double total, int phase) {
    if (view && phase >= 0)
        static_cast<QORSpatialView*>(view)->OnProgress(done, total, unsigned(phase));
}

void QORSpatialView::OnProgress(double done, double total, unsigned phase) {
    if (m_timerRunning || m_startPending) {
        // A scene runs: reports never bring the progress screen back.
        if (m_welcomeShown || m_progressPhase != PHASE_IDLE) {
            m_progressPhase = PHASE_IDLE;
            m_welcomeShown = false;
            RequestRender(false);
        }
        return;
    }
    // A running report without a sane total (or beyond it) counts as completed.
    if ((phase == 1 || phase == 4) && (!(total > 0.0) || done > total)) {
        phase = phase == 1 ? 2 : PHASE_COMPLETED_IMPORT;
        done = total = 0.0;
    }
    m_progressPhase = phase;
    SetSceneVisible(false);
    bool repaint = phase <= PHASE_COMPLETED_IMPORT;
    switch (phase) {
        case 0:
        case 3: {
            if (phase == 3) m_importStart = TimerService::GetTimeMilliseconds();
            SpatialView::SetSceneTime(0.0, false, false);
            m_lastPercent = 0.0;
            m_welcomeShown = true;
            m_progressDone = done;
            m_progressTotal = total;
            bool listed = false;
            for (int i = 0; i < GetOverlayQuantity(); ++i)
                listed |= GetOverlayAt(i) == m_hints.Get();
            if (!listed) ShowHints();
            if (m_hints) m_hints->SetEnabled(true);
            break;
        }
        case 1:
        case 4: {
            const double percent = done / total * 100.0;
            const bool changed = phase == 4 ? std::ceil(percent) != std::ceil(m_lastPercent)
                                            : percent - m_lastPercent >= 0.1;
            if (!changed) {
                repaint = false;
                break;
            }
            const double now = TimerService::GetTimeMilliseconds();
            SpatialView::SetSceneTime((now - m_lastTickTime) * 0.001, false, false);
            m_lastPercent = percent;
            m_progressDone = done;
            m_progressTotal = total;
            // The state follows every report; the screen shows it at the next paint due.
            if (now - m_lastProgressPaint < PROGRESS_PAINT_INTERVAL_MS) repaint = false;
            break;
        }
        case 2:
        case PHASE_COMPLETED_IMPORT:
            m_lastPercent = done;
            m_progressDone = done;
            m_progressTotal = total;
            if (phase == PHASE_COMPLETED_IMPORT) {
                m_startPending = true;
                if (m_hints) m_hints->SetEnabled(false);
            }
            break;
        default:
            break;
    }
    const QORViewerWindow* opening = GetViewerWindow();
    if (repaint && phase >= 3 && phase <= PHASE_COMPLETED_IMPORT && opening &&
        opening->IsOpenInProgress() &&
        TimerService::GetTimeMilliseconds() - m_importStart < OPEN_PROGRESS_DELAY_MS) {
        // The state follows the report; the open paints the scene (or the failure) itself.
        repaint = false;
        if (phase == PHASE_COMPLETED_IMPORT) m_progressPhase = PHASE_IDLE;
    }
    if (repaint) {
        RenderWindow* window = GetWindow();
        Application* application = Application::Get();
        QORViewerWindow* viewer = GetViewerWindow();
        const auto paint = [&] {
            // A window that the window system has not shown yet is painted once it has.
            if (viewer && !viewer->IsFirstDisplayDone())
                viewer->AwaitFirstDisplay();
            else if (window)
                window->PerformDisplay();
            if (application) application->ProcessPendingMessage();
        };
        RequestRender(false);
        paint();
        // Counted from the end of the paint, so that a slow paint leaves the import its time.
        m_lastProgressPaint = TimerService::GetTimeMilliseconds();
        if (phase == PHASE_COMPLETED_IMPORT) {
            m_progressPhase = PHASE_IDLE;
            RequestRender(false);
            // The window's open sets the imported scene, or shows why there is none, and
            // paints right after: an empty frame before that would only delay the model.
            if (IsSceneEmpty(false) && !(viewer && viewer->IsOpenInProgress())) paint();
        }
    }
    SetSceneVisible(true);
}

void QORSpatialView::FitNavigatorMenu() {
    PopupMenu* menuView = GetNavigatorMenuView();
    Menu* menu = GetNavigatorMenu();
    Renderer* renderer = GetRenderer();
    if (!menuView || !menu || !renderer) return;
    Font* font = menuView->GetFont(CURRENT_STATE);
    float widest = 0.0f;
    int32_t command = 0;
    std::string text;
    for (int32_t i = 0; menu->GetItemAt(i, command, text); ++i) {
        const float width = renderer->GetTextExtentW(font, Utf8ToWide(text).c_str(), nullptr).x;
        widest = std::max(widest, width + 0.5f + 8.0f);
    }
    // The popup's face sets off a column at its right edge; the centred text keeps clear of it
    // on both sides.
    const int32_t width = std::max(int32_t(widest) + 2 * POPUP_RIGHT_COLUMN, MENU_MINIMUM_WIDTH);
    const Rectangle& rect = menuView->GetRect();
    if (width == rect.width) return;
    menuView->SetRect(Rectangle(rect.x, rect.y, width, rect.height));
    if (const View* parent = menuView->GetParent())
        menuView->Fit(parent->GetPropagateRect(parent->GetRect()));
    menuView->RequestDisplay();
}

}  // namespace QOR
