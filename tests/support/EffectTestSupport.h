// Test support for programs, shaders and effects: start-up of the factory registry, fresh
// active program catalogs for one test (the previous ones come back afterwards), program
// texts, and loading record bytes in a stream of a chosen version.
#pragma once

#include <string>

#include "graphics/PixelProgram.h"
#include "graphics/PixelProgramCatalog.h"
#include "graphics/VertexProgram.h"
#include "graphics/VertexProgramCatalog.h"
#include "object/Main.h"
#include "object/Object.h"
#include "object/Stream.h"

namespace QOR::Test {

// Runs the start-up list once per process, unless another test has done so already.
inline void EnsureEffectsStarted() {
    if (!Object::FindFactory("ShaderEffect")) Main::Initialize();
}

class ProgramCatalogScope {
public:
    ProgramCatalogScope()
        : m_vertex(VertexProgramCatalog::GetActive()), m_pixel(PixelProgramCatalog::GetActive()) {
        VertexProgramCatalog::SetActive(&Vertex);
        PixelProgramCatalog::SetActive(&Pixel);
    }
    ~ProgramCatalogScope() {
        VertexProgramCatalog::SetActive(m_vertex);
        PixelProgramCatalog::SetActive(m_pixel);
    }
    ProgramCatalogScope(const ProgramCatalogScope&) = delete;
    ProgramCatalogScope& operator=(const ProgramCatalogScope&) = delete;

    VertexProgramCatalog Vertex{"Test"};
    PixelProgramCatalog Pixel{"Test"};

private:
    VertexProgramCatalog* m_vertex;
    PixelProgramCatalog* m_pixel;
};

inline const std::string VERTEX_TEXT = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
inline const std::string PIXEL_TEXT = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

// Loads record bytes (compress byte first for 4.31) as a stream of the given version;
// the first top-level object, or null when the load failed.
class RecordLoader {
public:
    explicit RecordLoader(const StreamVersion& version = StreamVersion()) : m_stream(false) {
        m_stream.SetVersion(version);
    }
    Object* Load(const std::string& bytes) {
        if (!m_stream.Load(bytes.data(), uint32_t(bytes.size()))) return nullptr;
        return m_stream.GetObjectCount() > 0 ? m_stream.GetObjectAt(0) : nullptr;
    }
    Stream& GetStream() { return m_stream; }

private:
    Stream m_stream;
};

}  // namespace QOR::Test
