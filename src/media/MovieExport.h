// MovieExportJob and MovieExport: one export of a renderer's frames to a movie file, and the
// worker thread that turns the frames upright and encodes them.
//
// The job is shared by MovieIO's table of exports and the worker: it lives until both have
// let go. Frames pass to the worker as EXPORT_FRAME messages that carry the frame's memory
// (the worker frees it, also when it ends with frames left); the worker pushes them on the
// job's queue, and each turn encodes the front frame and pops it. The job counts the frames
// that were added but are not encoded or freed yet, so that finishing waits for all of them
// and not longer than the worker lives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/Image.h"
#include "object/ObjectPointer.h"
#include "platform/Media.h"
#include "system/LockedQueue.h"
#include "system/WorkerThread.h"

namespace QOR {

class Renderer;
class MovieExport;

class MovieExportJob {
public:
    MovieExportJob(Renderer* renderer, std::unique_ptr<Platform::MovieEncoder> encoder);
    ~MovieExportJob();

    // Reads the renderer's back buffer (rows bottom first) into new memory of FrameBytes.
    std::unique_ptr<unsigned char[]> ReadFrame();
    // Encodes a frame of rows top first; logs and answers the error of a failed encoding, and
    // moves the display time on after a successful one.
    int EncodeFrame(const unsigned char* frame);
    // Completes the movie file.
    int Finish();
    // Stops the worker and lets go of it (it keeps its share of the job while it runs).
    void StopWorker();

    size_t FrameBytes() const { return m_rowBytes * size_t(m_height); }
    size_t GetRowBytes() const { return m_rowBytes; }
    int GetHeight() const { return m_height; }
    int GetFrameRate() const { return m_frameRate; }
    int64_t GetDisplayTime() const { return m_displayTime; }

    std::atomic<bool> Active{true};
    // Frames added but not yet encoded or freed.
    std::atomic<int> Outstanding{0};
    // Frames turned upright, waiting for the worker to encode them.
    LockedQueue<std::unique_ptr<unsigned char[]>> Frames;
    std::shared_ptr<MovieExport> Worker;

private:
    Renderer* m_renderer;
    int m_width, m_height;
    size_t m_rowBytes;
    std::mutex m_encoding;
    std::unique_ptr<Platform::MovieEncoder> m_encoder;
    ObjectPointer<Image> m_readBack;
    int m_frameRate;
    int64_t m_displayTime = 0;
    int64_t m_frameDuration;
};

class MovieExport : public WorkerThread {
public:
    static constexpr uint32_t EXPORT_FRAME = 0x8001;

    explicit MovieExport(std::shared_ptr<MovieExportJob> job)
        : WorkerThread(0, "MovieExport"), m_job(std::move(job)) {}

protected:
    bool DoWork() override;
    bool OnMessage(uint32_t message, uint64_t argument) override;
    void OnDiscard(uint32_t message, uint64_t argument) override;

private:
    std::shared_ptr<MovieExportJob> m_job;
};

}  // namespace QOR
