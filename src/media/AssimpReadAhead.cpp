#include "media/AssimpReadAhead.h"

#include <exception>
#include <memory>
#include <thread>

#include <assimp/ProgressHandler.hpp>

#include "media/AssimpIOSystem.h"
#include "media/AssimpLibrary.h"
#include "platform/FileSystem.h"
#include "system/System.h"

namespace QOR {

namespace {

// Larger files read long enough that the progress display should follow the read, and their
// scenes are large enough that one held beside another copy (a cached scene) would count.
constexpr uint64_t LARGEST_FILE = uint64_t(8) << 20;

// The thread reports no progress: nothing shows it while the program starts.
class SilentProgress final : public Assimp::ProgressHandler {
public:
    // From the common heap without calling into the library (see AssimpIOStream).
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* block) { ::operator delete(block); }

    bool Update(float) override { return true; }
};

// What the thread read; the main thread looks at it only after joining the thread.
struct Job {
    std::string path;
    AssimpAdapter::ReadSettings settings;
    std::thread thread;
    bool read = false;  // the library read the file through local files only
    aiScene* scene = nullptr;
    std::string error;
};

// A thread still running at the program's end is waited for.
struct Holder {
    std::unique_ptr<Job> job;
    ~Holder() { AssimpReadAhead::Drop(); }
};
Holder g_holder;

void Read(Job& job) {
    const AssimpLibrary* library = LoadAssimpLibrary();
    if (!library || job.path.empty() || !System::IsAbsolutePath(job.path)) return;
    Platform::FileStatus status;
    if (!Platform::QueryStatus(job.path, status) || !status.isRegularFile ||
        status.size > LARGEST_FILE)
        return;
    AssimpIOSystem::LocalFilesOnly localFiles;
    Assimp::Importer* importer = library->createImporter(new SilentProgress);
    if (!importer) return;
    bool finished = false;
    if (AssimpAdapter::ReadsByDefault(job.path, *importer) && !localFiles.Missed()) {
        AssimpAdapter::SetImporterProperties(*importer, job.settings.smoothingAngle);
        try {
            if (library->readFile(importer, job.path.c_str(), job.settings.flags))
                job.scene = library->orphanedScene(importer);
            else
                job.error = library->errorString(importer);
            finished = true;
        } catch (const std::exception& e) {
            job.error = e.what();
            finished = true;
        } catch (...) {
            // Left to the import, which meets it as it always did.
        }
    }
    library->deleteImporter(importer);
    job.read = finished && !localFiles.Missed();
    if (!job.read && job.scene) {
        library->deleteScene(job.scene);
        job.scene = nullptr;
    }
}

}  // namespace

void AssimpReadAhead::Start(const std::string& path) {
    Drop();
    StartAssimpLogging();
    auto job = std::make_unique<Job>();
    job->path = path;
    job->settings = AssimpAdapter::DefaultReadSettings();
    Job* running = job.get();
    try {
        job->thread = std::thread([running] { Read(*running); });
    } catch (const std::exception&) {
        return;  // no thread: the import reads as before
    }
    g_holder.job = std::move(job);
}

bool AssimpReadAhead::Take(const std::string& path, const AssimpAdapter::ReadSettings& settings,
                           aiScene*& scene, std::string& error) {
    Job* job = g_holder.job.get();
    if (!job || job->path != path) return false;
    job->thread.join();
    const bool usable = job->read && job->settings == settings;
    if (usable) {
        scene = job->scene;
        error = job->error;
        job->scene = nullptr;
    }
    Drop();
    return usable;
}

void AssimpReadAhead::Drop() {
    std::unique_ptr<Job> job = std::move(g_holder.job);
    if (!job) return;
    if (job->thread.joinable()) job->thread.join();
    if (job->scene) LoadedAssimpLibrary()->deleteScene(job->scene);
}

}  // namespace QOR
