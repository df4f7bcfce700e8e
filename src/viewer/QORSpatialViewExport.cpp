// Movie and frame export of the viewer's view: both ride on the render step, after the scene
// and the software cursor are drawn into the back buffer.
#include "media/ImageIO.h"
#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "system/System.h"
#include "ui/Icon.h"
#include "viewer/QORSpatialView.h"

namespace QOR {

namespace {

// Frames per second of a movie whose renderer gives no rate.
constexpr int FALLBACK_EXPORT_RATE = 30;

}  // namespace

bool QORSpatialView::StartMovieExport(const std::string& path) {
    if (m_welcomeShown || m_startPending || m_exporting || m_frameExportPending) return false;
    MovieIO* movies = MediaManager::GetMovieIO();
    Renderer* renderer = GetRenderer();
    if (!movies || !renderer) return false;
    m_exportPath = path;
    m_exporting = movies->StartExport(renderer, path);
    if (!m_exporting) return false;
    int rate = movies->GetRendererFrameRate(renderer);
    if (rate <= 0) rate = FALLBACK_EXPORT_RATE;
    m_exportFrameInterval = 1000.0 / double(rate);
    ResetClock();
    RequestRender(true);
    System::LogFunction("Movie export begins on: %s\n", path.c_str());
    return true;
}

void QORSpatialView::StopMovieExport(bool aborted) {
    if (!m_exporting) return;
    if (MovieIO* movies = MediaManager::GetMovieIO()) movies->FinishExport(GetRenderer());
    m_exporting = false;
    System::LogFunction("Movie export output at: %s (aborted = %s)\n", m_exportPath.c_str(),
                        aborted ? "true" : "false");
}

bool QORSpatialView::RequestFrameExport(const std::string& path, float scaleX, float scaleY) {
    if (m_welcomeShown || m_startPending || m_exporting || m_frameExportPending) return false;
    RequestRender(true);
    m_exportPath = path;
    m_exportScaleX = scaleX;
    m_exportScaleY = scaleY;
    m_frameExportPending = true;
    return true;
}

bool QORSpatialView::DrawScene() {
    const bool covered = !IsSceneEmpty(false) && IsProgressCovering();
    if (covered) {
        SetSceneVisible(false);
        SetOverlaysVisible(false);
    }
    const bool drawn = SpatialView::DrawScene();
    if (covered) {
        SetSceneVisible(true);
        SetOverlaysVisible(true);
    }
    if (!drawn) return false;
    Renderer* renderer = GetRenderer();
    if (m_showCursor && m_cursor && renderer) {
        const Rectangle where(m_cursorX, m_cursorY, m_cursorWidth, m_cursorHeight);
        m_cursor->Draw(where, where, *renderer, true, m_cursorTint);
    }
    if (m_exporting && renderer)
        if (MovieIO* movies = MediaManager::GetMovieIO()) movies->AddFrame(renderer);
    if (m_frameExportPending) {
        m_frameExportPending = false;
        if (renderer &&
            ImageIO::ExportFrame(renderer, m_exportPath, m_exportScaleX, m_exportScaleY))
            System::LogFunction("Frame export output at: %s\n", m_exportPath.c_str());
    }
    return true;
}

bool QORSpatialView::IsProgressCovering() const {
    // The progress screen is up from a start report until the report that ends it.
    return m_progressPhase != PROGRESS_IDLE;
}

}  // namespace QOR
