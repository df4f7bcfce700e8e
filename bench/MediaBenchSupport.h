// MediaBenchSupport: what the benchmarks of the media services share: the media services
// started once per process with a quiet log, the start-up list and an application machine
// for the preferences (abort when they do not start), and the count of triangles that an
// import made.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "graphics/IndexBuffer.h"
#include "media/MediaManager.h"
#include "media/SceneIO.h"
#include "object/Main.h"
#include "scene/Node.h"
#include "scene/TriMesh.h"
#include "scripting/VirtualMachine.h"
#include "system/System.h"

namespace QOR::Bench {

inline int QuietLog(const char*, ...) { return 0; }

inline void StartMediaServices() {
    static const bool started = [] {
        System::LogFunction = &QuietLog;
        // Media that scene files embed go to a folder of the benchmarks' own, never beside
        // the models read.
        std::error_code error;
        SceneIO::EmbeddedMediaFolder =
            (std::filesystem::temp_directory_path(error) / "qor_bench_embedded_media").string();
        Main::Initialize();
        MediaManager::RegisteringApplicationMachine = true;
        static VirtualMachine* machine = new VirtualMachine(&MediaManager::RegisterScriptClasses);
        MediaManager::RegisteringApplicationMachine = false;
        (void)machine;
        return MediaManager::Initialize();
    }();
    if (!started) std::abort();
}

// The triangles of the meshes below the object.
inline int64_t CountTriangles(Spatial* spatial) {
    if (auto* mesh = dynamic_cast<TriMesh*>(spatial))
        return mesh->GetIndices() ? mesh->GetIndices()->GetIndexQuantity() / 3 : 0;
    int64_t count = 0;
    if (auto* node = dynamic_cast<Node*>(spatial))
        for (int i = 0; i < node->GetQuantity(); ++i) count += CountTriangles(node->GetChild(i));
    return count;
}

}  // namespace QOR::Bench
