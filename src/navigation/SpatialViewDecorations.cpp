// SpatialView's decorations: the ground and work-plane grids drawn into the scene, and on
// top of the image the grid scale label, the axes indicator, the crosshair of the
// first-person mode and the help panel that slides in and out over 0.33 s of scene time.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "navigation/SpatialView.h"
#include "renderer/Renderer.h"
#include "renderer/text/Font.h"
#include "scene/Camera.h"
#include "ui/Icon.h"
#include "ui/TextLayout.h"

namespace QOR {

namespace {

// The slide is measured in scene time, so a scene whose time stands still also holds the panel
// where it is.
constexpr double HELP_SLIDE_SECONDS = 0.33;
constexpr float PLANE_TOLERANCE = 1.0f / 8388608.0f;  // 2^-23

// The fills and lines are translucent, so what is drawn later blends over what is already there.
// That is why DrawGrids takes such care over its order.
const ColorRGBA GROUND_FILL(0.0f, 0.0f, 0.0f, 0.33f);
const ColorRGBA GROUND_ROW(1.0f, 0.5f, 0.25f, 0.5f);
const ColorRGBA GROUND_COLUMN(0.25f, 0.5f, 1.0f, 0.5f);
const ColorRGBA WORK_PLANE_FILL(1.0f, 1.0f, 1.0f, 0.166f);
const ColorRGBA WORK_PLANE_ROW(1.0f, 0.75f, 0.25f, 0.5f);
const ColorRGBA WORK_PLANE_COLUMN(0.25f, 0.75f, 1.0f, 0.5f);

// The first rectangle is taken by value, so Intersect works on a copy and the caller's rectangle
// keeps its size.
bool Overlap(Rectangle a, const Rectangle& b) { return a.Intersect(b); }

ColorRGBA Faded(ColorRGBA colour, float alpha) {
    colour.a = alpha;
    return colour;
}

}  // namespace

// ---- Grids -------------------------------------------------------------------------------------

bool SpatialView::ComputeGridRecord(GridRecord& record, Camera* camera, float* lens) {
    int32_t firstRow = 0, rowCount = 0;
    bool edgeOn = false;
    // The record lends its row array and capacity for reuse, and the returned pointer replaces the
    // old one with no delete here. The record owns the result: its destructor frees it with
    // delete[].
    int32_t* rows = m_navigator->ComputeGrid(record.orientation, firstRow, rowCount, record.rows,
                                             record.capacity, edgeOn, m_gridSpacing, camera, lens);
    if (!rows) {
        // A line count of -1 marks a grid that must not be drawn. A count of 0 still passes the
        // test in DrawGrids.
        record.lineCount = -1;
        return false;
    }
    record.rows = rows;
    record.firstRow = firstRow;
    record.lineCount = rowCount;
    record.edgeOn = edgeOn;
    return true;
}

void SpatialView::UpdateWorkPlaneGrid(Camera* camera) {
    if (!camera) camera = m_navigator ? m_navigator->GetCamera() : nullptr;
    if (!camera || !m_navigator) return;
    const Vector3f& location = camera->GetLocation();
    // This is set before the grid switches are tested, so it follows the camera even while the
    // grids are off. A camera exactly at height 0 counts as above.
    m_cameraAbove = location.y >= 0.0f;
    if (!m_gridsEnabled || !m_showGrids) {
        m_workPlaneGrid.lineCount = -1;
        return;
    }
    // The work plane stands across the world axis closest to the view direction: d = (0.2, -0.9,
    // 0.4) gives axis 1 and n = (0, 1, 0). Equal components favour x over y, and z wins only when
    // strictly larger than both. The axes indicator uses this axis too, so it keeps the last
    // choice while the grids are off.
    const Vector3f& d = camera->GetDVector();
    m_dominantAxis = 0;
    if (std::fabs(d.y) > std::fabs(d.x)) m_dominantAxis = 1;
    if (std::fabs(d.z) > std::max(std::fabs(d.x), std::fabs(d.y))) m_dominantAxis = 2;
    Vector3f n(0.0f, 0.0f, 0.0f);
    n[m_dominantAxis] = 1.0f;
    // The second direction must lie in the plane, so it is z for a horizontal plane and y for the
    // two upright ones.
    const Vector3f axis = m_dominantAxis == 1 ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0);
    // The plane stays at least 10 steps away. With a distance of 30 and an offset of -25 the
    // offset is raised to -20, and the raised value is kept in the member.
    if (m_gridDistance + m_gridDistanceOffset < 10) m_gridDistanceOffset = 10 - m_gridDistance;
    const float k = float(m_gridDistance + m_gridDistanceOffset);
    const float tenth = m_gridSpacing * 0.1f;
    Vector3f snapped = location;
    // Snapping to tenths of the spacing makes the plane move in steps instead of gliding with the
    // camera. With a spacing of 10 a coordinate of 12.7 becomes 12 and -12.7 becomes -12. A
    // spacing of 0 is skipped, as it would divide by zero.
    if (tenth > 0.0f)
        for (int i = 0; i < 3; ++i) snapped[i] = std::trunc(location[i] / tenth) * tenth;
    const float offset = d.Dot(n) > 0.0f ? -tenth * k : tenth * k;
    const Vector3f p = n * (n.Dot(snapped) + offset);
    // The columns hold the normal, a direction in the plane and a point on it. DrawGrids fills the
    // ground grid in the same layout and reads columns 0 and 2 back for clipping and ordering.
    m_workPlaneGrid.orientation.SetColumn(0, n);
    m_workPlaneGrid.orientation.SetColumn(1, axis);
    m_workPlaneGrid.orientation.SetColumn(2, p);
    m_workPlaneHorizontal = std::fabs(std::fabs(n.y) - 1.0f) < PLANE_TOLERANCE;
    // A horizontal plane at height 0 would coincide with the ground grid, so it is dropped.
    if (m_workPlaneHorizontal && std::fabs(n.Dot(p)) < PLANE_TOLERANCE) {
        m_workPlaneGrid.lineCount = -1;
        return;
    }
    // The lens values count only during a transition, when the camera is a blend; otherwise null
    // is passed.
    float lens[4] = {m_lensNear, m_lensFar, 1.0f, m_transitionWeight};
    ComputeGridRecord(m_workPlaneGrid, camera, m_transitionActive ? lens : nullptr);
}

void SpatialView::DrawGrid(const GridRecord& record, const ColorRGBA& fill,
                           const ColorRGBA& rowLine, const ColorRGBA& columnLine, bool flip,
                           const Plane3f& plane) {
    // The work plane is recognised by its address, so callers must pass the member itself and not
    // a copy.
    const bool workPlane = &record == &m_workPlaneGrid;
    GetRenderer()->DrawGrid(record.firstRow, record.lineCount, record.rows, record.orientation,
                            record.edgeOn, m_gridSpacing, fill, workPlane, flip, rowLine,
                            columnLine, plane);
}

void SpatialView::DrawGrids() {
    Renderer* renderer = GetRenderer();
    if (!renderer || !m_navigator) return;
    Camera* camera = m_transitionActive ? m_lastFrameCamera.Get() : nullptr;
    // The rows are found again only with a re-cull; other frames draw the stored records. The
    // ground comes first because UpdateWorkPlaneGrid reads the grid spacing, which is reset here.
    if (m_recullPending) {
        m_gridSpacing = 0.0f;
        m_groundGrid.orientation.SetColumn(0, Vector3f(0, 1, 0));
        m_groundGrid.orientation.SetColumn(1, Vector3f(0, 0, 1));
        m_groundGrid.orientation.SetColumn(2, Vector3f(0, 0, 0));
        float lens[4] = {m_lensNear, m_lensFar, m_gridsEnabled ? 0.0f : 1.0f, m_transitionWeight};
        ComputeGridRecord(m_groundGrid, camera, m_transitionActive ? lens : nullptr);
        UpdateWorkPlaneGrid(camera);
    }
    const bool ground = m_groundGrid.lineCount >= 0;
    const bool workPlane = m_workPlaneGrid.lineCount >= 0;
    if (!ground && !workPlane) return;
    float nearDistance = m_lensNear, farDistance = m_lensFar;
    // Outside a transition the depth range comes from the pivot camera, or is 0 to 0 without one.
    // During a transition the blended values in the members stand.
    if (!m_transitionActive) {
        Camera* pivot = m_navigator->GetPivotCamera();
        nearDistance = pivot ? NearOf(*pivot) : 0.0f;
        farDistance = pivot ? FarOf(*pivot) : 0.0f;
    }
    if (renderer->GetVendor() == RV_INTEL)
        renderer->BeginEdgeOverlay(0.0f, 0.0f, false);
    else
        renderer->BeginEdgeOverlay(nearDistance, farDistance, true);
    const Vector3f p = m_workPlaneGrid.orientation.GetColumn(2);
    if (m_workPlaneHorizontal && workPlane) {
        renderer->DrawEdgeOverlay(nearDistance, farDistance, 0);
        // Two parallel planes need the farther one drawn first. With the camera at height 5 and
        // the plane at 2 the ground is farther and goes first; with the plane at -3 the plane goes
        // first. From below the camera's sign flips the answer.
        const bool groundFirst = (p.y > 0.0f) == m_cameraAbove;
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == groundFirst) {
                if (ground)
                    DrawGrid(m_groundGrid, GROUND_FILL, GROUND_ROW, GROUND_COLUMN, false,
                             Plane3f());
            } else {
                DrawGrid(m_workPlaneGrid, WORK_PLANE_FILL, WORK_PLANE_ROW, WORK_PLANE_COLUMN, false,
                         Plane3f());
            }
        }
        renderer->EndEdgeOverlay();
        return;
    }
    // An upright work plane crosses the ground, so no single order suits it. It is drawn twice,
    // before and after the ground, with opposite side and flip arguments. The first pass has half
    // the strength: the fill drops from 0.166 to 0.083 and the lines from 0.5 to 0.25.
    if (workPlane) {
        renderer->DrawEdgeOverlay(nearDistance, farDistance, m_cameraAbove ? -1 : 1);
        DrawGrid(m_workPlaneGrid, Faded(WORK_PLANE_FILL, WORK_PLANE_FILL.a * 0.5f),
                 Faded(WORK_PLANE_ROW, 0.25f), Faded(WORK_PLANE_COLUMN, 0.25f), !m_cameraAbove,
                 Plane3f());
    }
    if (ground) {
        renderer->DrawEdgeOverlay(nearDistance, farDistance, 0);
        // The ground is given the work plane as a clip plane only when that plane is drawn,
        // because the record of a dropped one may hold old values.
        const Vector3f n = m_workPlaneGrid.orientation.GetColumn(0);
        const Plane3f clip = workPlane ? Plane3f(n, p) : Plane3f();
        DrawGrid(m_groundGrid, GROUND_FILL, GROUND_ROW, GROUND_COLUMN, false, clip);
    }
    if (workPlane) {
        renderer->DrawEdgeOverlay(nearDistance, farDistance, m_cameraAbove ? 1 : -1);
        DrawGrid(m_workPlaneGrid, WORK_PLANE_FILL, WORK_PLANE_ROW, WORK_PLANE_COLUMN, m_cameraAbove,
                 Plane3f());
    }
    renderer->EndEdgeOverlay();
}

// ---- Scale label -------------------------------------------------------------------------------

std::string SpatialView::FormatScaleLabel(float spacing, int level) {
    // The negated test also catches NaN, which a plain comparison with 0 would let through.
    if (!(spacing > 0.0f) || !std::isfinite(spacing)) return "?";
    int exponent = int(std::trunc(std::log10(spacing)));
    // Integer division rounds towards zero, so spacings below 1 are shifted down one group of
    // three. For 0.05 the exponent -1 becomes -4, the group -1 and the label "50 mm"; without the
    // shift it would be counted in metres.
    if (spacing < 1.0f) exponent -= 3;
    // Kilometres are the largest unit, so a spacing of 2,000,000 reads "2000 km".
    const int group = std::min(exponent / 3, 1);
    static constexpr const char* UNITS[] = {"nm", "um", "mm", "m", "km"};
    const char* unit = group >= -3 ? UNITS[group + 3] : "???";
    double value = double(spacing) / std::pow(10.0, 3.0 * group);
    // Long millimetre values turn into centimetres: 0.5 gives 500 mm and then "50 cm".
    if (group == -1 && value >= 100.0) {
        value *= 0.1;
        unit = "cm";
    }
    const char* prefix = level == 0 ? "" : level == 1 ? "0.1 x " : level == 2 ? "1 x " : "?";
    char text[32];
    // Values within 0.001 of a whole number print without decimals, which hides float rounding;
    // 2500 gives 2.5, which is not whole, and prints "2.5 km".
    const double whole = std::trunc(value + 0.5);
    if (std::fabs(whole - value) < 0.001)
        std::snprintf(text, sizeof text, "%s%d %s", prefix, int(whole), unit);
    else
        std::snprintf(text, sizeof text, "%s%.1f %s", prefix, value, unit);
    return text;
}

void SpatialView::DrawScaleLabel() {
    Renderer* renderer = GetRenderer();
    if (!renderer || !(m_gridSpacing > 0.0f)) return;
    // Without a re-cull the last rectangle is trusted, so a redraw elsewhere in the view ends
    // before the text is measured. A width below 1 means the label has not been placed yet.
    const bool refresh = m_recullPending || m_scaleRect.width < 1;
    if (!refresh && !Overlap(m_scaleRect, m_clipRect)) return;
    const std::string text = FormatScaleLabel(m_gridSpacing, m_scaleLevel);
    Font* font = GetFont(CURRENT_STATE);
    const Vector3f extent = renderer->GetTextExtentA(font, text.c_str(), nullptr);
    const Vector3f height = renderer->GetFontHeight(font);
    const Rectangle window = GetWindowRect();
    // The extra pixel leaves room for the shadow, which is drawn first, one pixel right and down.
    const int32_t w = int32_t(std::ceil(extent.x)) + 1, h = int32_t(std::ceil(height.x)) + 1;
    m_scaleRect = Rectangle(window.x + m_rect.width - BORDER - w,
                            window.y + m_rect.height - BORDER - h, w, h);
    if (!Overlap(m_scaleRect, m_clipRect)) return;
    const float scissor[4] = {float(m_scaleRect.x), float(m_scaleRect.y), float(m_scaleRect.width),
                              float(m_scaleRect.height)};
    renderer->PushScissor(scissor, true);
    const int32_t baseline = m_scaleRect.y + int32_t(std::lround(height.z));
    renderer->DrawTextA(m_scaleRect.x + 1, baseline + 1, ColorRGBA(0, 0, 0, 0.866f), text.c_str(),
                        font, false);
    renderer->DrawTextA(m_scaleRect.x, baseline, ColorRGBA(1, 1, 1, 0.866f), text.c_str(), font,
                        false);
    renderer->PopScissor();
}

// ---- Axes indicator, crosshair, blackboard ------------------------------------------------------

void SpatialView::DrawAxesIndicator() {
    Renderer* renderer = GetRenderer();
    if (!renderer || !m_navigator) return;
    const int32_t side = m_partSizes[VP_SPATIAL_WIDGET];
    const Rectangle window = GetWindowRect();
    const Rectangle square(window.x + BORDER, window.y + m_rect.height - BORDER - side, side, side);
    if (side < 1 || !Overlap(square, m_clipRect)) return;
    // During a transition the indicator turns with the blended camera rather than jumping to the
    // new navigator's.
    Camera* source = m_transitionActive && m_lastFrameCamera ? m_lastFrameCamera.Get()
                                                             : m_navigator->GetCamera();
    if (!source) return;
    if (!m_axesCamera) {
        m_axesCamera = new Camera(false);
        m_axesCamera->SetFrustumExtents(-1, 1, -1, 1, -1, 1);
    }
    // Only the directions are copied, so the indicator shows how the view is turned and not where
    // it stands.
    m_axesCamera->SetAxes(source->GetDVector(), source->GetUVector(), source->GetRVector());
    const float width = float(std::max(renderer->GetWidth(), 1));
    const float height = float(std::max(renderer->GetHeight(), 1));
    // Rectangles count pixels from the top, the viewport fractions from the bottom. In a 600 pixel
    // high target a square at y = 540 with side 48 spans 0.1 down to 0.02.
    m_axesCamera->SetViewport(float(square.x) / width, float(square.x + square.width) / width,
                              1.0f - float(square.y) / height,
                              1.0f - float(square.y + square.height) / height);
    FillRect(square, ColorRGBA(0, 0, 0, 0.125f));
    const float scissor[4] = {float(square.x), float(square.y), float(square.width),
                              float(square.height)};
    renderer->PushScissor(scissor, true);
    // Half the side scales the labels to the camera's extents of -1 to 1. With side 48 and an
    // unturned view, X lands 12 pixels right of and 12 below the centre.
    const float h = float(side) * 0.5f;
    const int32_t cx = square.x + side / 2, cy = square.y + side / 2;
    const Vector3f& r = source->GetRVector();
    const Vector3f& u = source->GetUVector();
    static const struct {
        Vector3f point;
        const char* label;
        ColorRGBA colour;
    } LABELS[] = {{Vector3f(0.5f, -0.5f, -0.5f), "X", ColorRGBA(1, 0.5f, 0.25f, 1)},
                  {Vector3f(-0.5f, 0.5f, -0.5f), "Y", ColorRGBA(0.25f, 1, 0.5f, 1)},
                  {Vector3f(-0.5f, -0.5f, 0.5f), "Z", ColorRGBA(0.25f, 0.5f, 1, 1)}};
    for (const auto& label : LABELS) {
        renderer->DrawTextA(cx + int32_t(std::lround(h * r.Dot(label.point))),
                            cy - int32_t(std::lround(h * u.Dot(label.point))), label.colour,
                            label.label, nullptr, false);
    }
    // The labels need 2D drawing and the tool needs the 3D camera, so 2D mode is left only after
    // the labels. The previous camera and 2D mode are restored for whatever draws next.
    renderer->End2D();
    Camera* previous = renderer->GetCamera();
    renderer->SetCamera(m_axesCamera, true);
    renderer->DrawTranslateTool(m_dominantAxis, true, 0, ColorRGBA(1, 1, 1, 0.1f),
                                ColorRGBA(0, 0, 0, 0), true);
    renderer->SetCamera(previous, true);
    renderer->PopScissor();
    renderer->Begin2D();
}

void SpatialView::DrawCrosshair() {
    Renderer* renderer = GetRenderer();
    if (!renderer || m_navigationMode != Navigator::NM_FPS || !m_navigator) return;
    Icon* crosshair = m_navigator->GetCrosshair();
    if (!crosshair) return;
    int32_t w = 0, h = 0;
    crosshair->GetBounds(w, h);
    const Rectangle window = GetWindowRect();
    // An icon larger than the view gets a negative offset and so stays centred.
    const Rectangle place(window.x + (m_rect.width - w) / 2, window.y + (m_rect.height - h) / 2, w,
                          h);
    if (!Overlap(place, m_clipRect)) return;
    crosshair->Draw(place, window, *renderer, true, ColorRGBA(1, 1, 1, 1));
}

void SpatialView::DrawBlackboard() {
    if (m_navigationMode != Navigator::NM_BLACKBOARD || !m_navigator) return;
    // The navigator must fit its rectangle to the current view size before it is read. The result
    // is relative to the view, hence the window origin added below.
    m_navigator->ComputeAxisMapAdjustedRect(m_rect.width, m_rect.height);
    Rectangle board = m_navigator->GetAxisMapRect(true);
    const Rectangle window = GetWindowRect();
    board.x += window.x;
    board.y += window.y;
    if (Overlap(board, m_clipRect)) FillRect(board, ColorRGBA(1, 1, 1, 0.1f));
}

// ---- Help panel --------------------------------------------------------------------------------

void SpatialView::ShowHelp(bool show) {
    // The flag is set first because RefreshHelpText reads the direction of the slide from it.
    m_helpShown = show;
    RefreshHelpText();
}

void SpatialView::RefreshHelpText() {
    Renderer* renderer = GetRenderer();
    // The line height is measured once, as soon as a renderer exists, and then kept.
    if (m_helpLineHeight == 0 && renderer) {
        const Vector3f height = renderer->GetFontHeight(GetFont(CURRENT_STATE));
        m_helpLineHeight = int32_t(std::floor(height.x + height.y + 0.5f));
    }
    if (m_helpShown) {
        std::string text = m_navigator ? m_navigator->GetHelpText(m_navigationMode) : "";
        GetHelpText(text);
        if (!m_helpText)
            m_helpText = std::make_unique<TextLayout>(renderer, GetFont(CURRENT_STATE));
        m_helpText->SetText(text);
        // Each refresh of a shown panel starts a new slide from the height and opacity reached so
        // far, so a longer text or a reversal halfway continues from there.
        m_helpAnimStart = m_sceneTime;
        m_helpAlphaStart = m_helpAlphaCurrent;
        m_helpAlphaTarget = 1.0f;
        m_helpHeightTarget = HelpRows() * m_helpLineHeight + 2 * m_helpMargin;
        m_helpHeightStart = m_helpHeightCurrent;
    } else if (m_helpAlphaTarget > 0.0f) {
        m_helpAnimStart = m_sceneTime;
        m_helpHeightStart = m_helpHeightCurrent;
        m_helpHeightTarget = 0;
        m_helpAlphaStart = m_helpAlphaCurrent;
        m_helpAlphaTarget = 0.0f;
    }
}

int32_t SpatialView::HelpRows() const {
    const int32_t lines = m_helpText ? m_helpText->GetLineQuantity() : 0;
    if (lines < 1 || m_helpLineHeight < 1) return 0;
    // At most three fifths of the view high: longer texts go on in further columns.
    const int32_t most = std::max(1, (m_rect.height * 3 / 5 - 2 * m_helpMargin) / m_helpLineHeight);
    // The lines are spread evenly instead of filling the first columns. A 400 pixel high view with
    // 16 pixel lines and a margin of 4 allows 14 rows; 30 lines then need 3 columns, and each gets
    // 10 rows instead of 14, 14 and 2.
    const int32_t columns = (lines + most - 1) / most;
    return (lines + columns - 1) / columns;
}

bool SpatialView::IsHelpSliding() const {
    const double s = (m_sceneTime - m_helpAnimStart) / HELP_SLIDE_SECONDS;
    return s >= 0.0 && s <= 1.0;
}

void SpatialView::DrawHelpPanel() {
    Renderer* renderer = GetRenderer();
    if (!renderer) return;
    const double halfPi = std::numbers::pi / 2.0;
    // At rest k is 1 for a shown panel and -1 for a hidden one. Opening follows a sine and slows
    // towards the end, while closing starts slowly: halfway k is about 0.71 when opening and 0.29
    // when closing.
    double k = m_helpShown ? 1.0 : -1.0;
    const double s = (m_sceneTime - m_helpAnimStart) / HELP_SLIDE_SECONDS;
    if (s >= 0.0 && s <= 1.0)
        k = m_helpShown ? std::sin(s * halfPi) : 1.0 - std::sin((s + 1.0) * halfPi);
    if (k <= 0.0) {
        // Gone: nothing stands at the bottom of the view, and a next slide starts from there.
        m_helpHeightCurrent = 0;
        return;
    }
    // In both directions k leads from the start value to the target. Opening from 0 to 168 and
    // closing from 168 to 0 both give 119 pixels halfway.
    const int32_t b = int32_t(
        std::lround(double(m_helpHeightStart) * (1.0 - k) + double(m_helpHeightTarget) * k));
    m_helpHeightCurrent = b;
    const Rectangle window = GetWindowRect();
    const Rectangle panel(window.x, window.y + m_rect.height - b, m_rect.width, b);
    if (b < 1 || !Overlap(panel, m_clipRect)) return;
    const float c = float(double(m_helpAlphaStart) * (1.0 - k) + double(m_helpAlphaTarget) * k);
    m_helpAlphaCurrent = c;
    FillRect(panel, ColorRGBA(0, 0, 0, 0.5f * c));
    if (!m_helpText || m_helpText->GetLineQuantity() < 1) return;
    const float scissor[4] = {float(panel.x), float(panel.y), float(panel.width),
                              float(panel.height)};
    // The text hangs from the panel's top edge, so it moves with the slide and the scissor cuts
    // the lines that do not fit yet.
    renderer->PushScissor(scissor, true);
    // The text starts right of the axes indicator in the lower left corner, and runs in
    // columns of HelpRows lines each.
    int32_t x = panel.x + m_helpMargin;
    // With the default sizes the text starts 60 pixels from the left, clear of the indicator,
    // which ends at 52.
    if (m_showAxes && m_partSizes[VP_SPATIAL_WIDGET] > 0)
        x += BORDER + m_partSizes[VP_SPATIAL_WIDGET] + m_helpMargin;
    // At least one row keeps the loop below advancing.
    const int32_t rows = std::max(1, HelpRows());
    const int32_t lines = m_helpText->GetLineQuantity();
    for (int32_t first = 0; first < lines; first += rows) {
        int32_t widest = 0;
        for (int32_t i = first; i < std::min(lines, first + rows); ++i) {
            const TextLine& line = m_helpText->GetLine(i);
            widest = std::max(widest, line.width);
            // Text is placed by its baseline, so the first line sits one line height below the
            // margin.
            renderer->DrawTextA(x, panel.y + m_helpMargin + (i - first + 1) * m_helpLineHeight,
                                ColorRGBA(1, 1, 1, 0.66f * c), line.text.c_str(),
                                GetFont(CURRENT_STATE), false);
        }
        x += widest + 4 * m_helpMargin;
    }
    renderer->PopScissor();
}

}  // namespace QOR
