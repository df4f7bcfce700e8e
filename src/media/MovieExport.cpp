/*
 * Exports a renderer's frames to a movie file, either on a worker thread or directly in AddFrame.
 * StartExport opens the encoder and files a job under its renderer, AddFrame reads the back buffer
 * and has the frame flipped and encoded, and FinishExport waits for the frames still counted, lets
 * the worker go and completes the file. Caller and worker share Active and Outstanding: a failed
 * encoding clears Active, after which AddFrame refuses frames, and Outstanding tells FinishExport
 * when the last frame is done.
 */
#include "media/MovieExport.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "media/FlipRows.h"
#include "media/MediaManager.h"
#include "media/MovieIO.h"
#include "renderer/Renderer.h"

namespace QOR {

// ---- The job ------------------------------------------------------------------------------

MovieExportJob::MovieExportJob(Renderer* renderer, std::unique_ptr<Platform::MovieEncoder> encoder)
    : m_renderer(renderer),
      m_width(renderer->GetWidth()),
      m_height(renderer->GetHeight()),
      m_rowBytes(size_t(m_width) * 4),
      m_encoder(std::move(encoder)),
      m_frameRate(MovieIO::EXPORT_FRAME_RATE),
      m_frameDuration(MovieIO::EXPORT_TIME_SCALE / MovieIO::EXPORT_FRAME_RATE) {}

MovieExportJob::~MovieExportJob() = default;

std::unique_ptr<unsigned char[]> MovieExportJob::ReadFrame() {
    // The read-back image is kept between frames and made again only when its size differs from
    // the job's, which is fixed at construction.
    if (!m_readBack || m_readBack->GetWidth() != m_width || m_readBack->GetHeight() != m_height)
        m_readBack = new Image(Image::IT_RGBA8888, m_width, m_height,
                               new unsigned char[FrameBytes()](), "MovieExport", false);
    m_renderer->ReadBackBufferToImage(m_readBack.Get());
    // Each frame gets its own copy, because the next call overwrites the read-back image while the
    // worker may still hold this frame.
    std::unique_ptr<unsigned char[]> frame(new unsigned char[FrameBytes()]);
    std::memcpy(frame.get(), m_readBack->GetData(), FrameBytes());
    return frame;
}

int MovieExportJob::EncodeFrame(const unsigned char* frame) {
    // The lock covers the encoder and the display time, so the file cannot be completed in the
    // middle of adding a frame.
    std::lock_guard<std::mutex> hold(m_encoding);
    const int error = m_encoder->AddFrame(frame);
    if (error != Platform::ME_NONE) {
        System::LogFunction("Cannot encode frame at display time %.0f (error %d)\n",
                            double(m_displayTime), error);
        return error;
    }
    m_displayTime += m_frameDuration;
    return error;
}

int MovieExportJob::Finish() {
    std::lock_guard<std::mutex> hold(m_encoding);
    return m_encoder->Finish();
}

void MovieExportJob::StopWorker() {
    if (!Worker) return;
    Worker->Stop();
    // Job and worker hold shared pointers to each other; without this reset neither would be
    // freed.
    Worker.reset();
}

// ---- The worker ---------------------------------------------------------------------------

bool MovieExport::OnMessage(uint32_t message, uint64_t argument) {
    if (message != EXPORT_FRAME) return true;
    // Takes ownership first, so every return below frees the memory unless it was moved to the
    // queue.
    std::unique_ptr<unsigned char[]> frame(reinterpret_cast<unsigned char*>(argument));
    if (!frame) {
        System::LogFunction("@@@ %s EXPORT_FRAME with empty frame!\n", GetName().c_str());
        return false;
    }
    if (m_job->Active) {
        FlipRows(frame.get(), m_job->GetHeight(), m_job->GetRowBytes());
        m_job->Frames.Push(std::move(frame));
    } else {
        // A dropped frame must leave the count here; a queued one stays counted until DoWork has
        // tried to encode it.
        --m_job->Outstanding;
    }
    return true;
}

bool MovieExport::DoWork() {
    int error = Platform::ME_NONE;
    // The frame is encoded while still at the front of the queue and the count falls only
    // afterwards, so FinishExport cannot see 0 during an encoding.
    const bool encoded = m_job->Frames.VisitFront(
        [&](std::unique_ptr<unsigned char[]>& frame) { error = m_job->EncodeFrame(frame.get()); });
    if (!encoded) return true;
    m_job->Frames.Pop();
    --m_job->Outstanding;
    if (error == Platform::ME_NONE) return true;
    // Frames behind the failed one stay queued and counted, which is why FinishExport also ends
    // its wait when the worker no longer runs.
    m_job->Active = false;
    return false;
}

// Once AddFrame has released a frame, the message is its only owner, so a message that is
// discarded must free the memory and lower the count.
void MovieExport::OnDiscard(uint32_t message, uint64_t argument) {
    if (message != EXPORT_FRAME) return;
    delete[] reinterpret_cast<unsigned char*>(argument);
    if (argument) --m_job->Outstanding;
}

// ---- The service's side -------------------------------------------------------------------

bool MovieIO::StartExport(Renderer* renderer, const std::string& path) {
    if (!renderer) return false;
    if (!System::IsLocal(path) || System::IsArchivePath(path)) {
        System::LogFunction("Cannot export movie to remote or archived path %s\n", path.c_str());
        return false;
    }
    const std::string full = System::AbsolutePath(path);
    int error = 0;
    // The encoder is opened before the table is touched, so a failure leaves an earlier export of
    // this renderer in place.
    std::unique_ptr<Platform::MovieEncoder> encoder =
        OpenEncoder(full, renderer->GetWidth(), renderer->GetHeight(), EXPORT_FRAME_RATE, error);
    if (!encoder) {
        System::LogFunction("Cannot create movie export object and storage for %s (error %d)\n",
                            path.c_str(), error);
        return false;
    }
    auto job = std::make_shared<MovieExportJob>(renderer, std::move(encoder));
    if (MediaManager::GetBoolPref("MOVIE_THREADED_EXPORT")) {
        job->Worker = std::make_shared<MovieExport>(job);
        if (!job->Worker->Start()) job->Active = false;
    }
    std::shared_ptr<MovieExportJob>& entry = m_exports[renderer];
    // The worker of a replaced job shares ownership of that job and would keep it alive after the
    // entry is overwritten.
    if (entry) entry->StopWorker();
    entry = std::move(job);
    return true;
}

void MovieIO::AddFrame(Renderer* renderer) {
    const auto found = m_exports.find(renderer);
    if (!renderer || found == m_exports.end()) {
        System::LogFunction("No movie export for renderer %p\n", static_cast<void*>(renderer));
        return;
    }
    MovieExportJob& job = *found->second;
    if (!job.Active) {
        System::LogFunction("Compression terminated abnormally for renderer %p\n",
                            static_cast<void*>(renderer));
        return;
    }
    std::unique_ptr<unsigned char[]> frame = job.ReadFrame();
    if (job.Worker) {
        // Counted before posting, since the worker may finish the frame and lower the count before
        // PostMessage returns.
        ++job.Outstanding;
        const auto address = reinterpret_cast<uint64_t>(frame.get());
        if (job.Worker->PostMessage(MovieExport::EXPORT_FRAME, address)) {
            // Ownership passes only after a successful post; otherwise the unique_ptr frees the
            // frame on return.
            frame.release();
        } else {
            --job.Outstanding;
        }
        return;
    }
    // The back buffer is read bottom row first and the encoder takes the top row first, so this
    // path flips as OnMessage does.
    FlipRows(frame.get(), job.GetHeight(), job.GetRowBytes());
    if (job.EncodeFrame(frame.get()) != Platform::ME_NONE) job.Active = false;
}

int MovieIO::GetRendererFrameRate(Renderer* renderer) const {
    const auto found = m_exports.find(renderer);
    if (found == m_exports.end()) {
        System::LogFunction("No movie export for renderer %p\n", static_cast<void*>(renderer));
        return -1;
    }
    return found->second->GetFrameRate();
}

bool MovieIO::FinishExport(Renderer* renderer) {
    const auto found = m_exports.find(renderer);
    if (found == m_exports.end()) {
        System::LogFunction("No movie export for renderer %p\n", static_cast<void*>(renderer));
        return false;
    }
    MovieExportJob& job = *found->second;
    if (job.Worker) {
        // Every frame added is encoded, unless the worker has ended (a failed encoding).
        while (job.Outstanding > 0 && job.Worker->IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // With Active cleared, OnMessage drops a frame it still receives instead of queueing it.
        job.Active = false;
        job.StopWorker();
        job.Frames.Clear();
    }
    const int error = job.Finish();
    if (error != Platform::ME_NONE) {
        System::LogFunction("Cannot add movie to storage for renderer %p: error %d\n",
                            static_cast<void*>(renderer), error);
        return false;
    }
    m_exports.erase(found);
    return true;
}

}  // namespace QOR
