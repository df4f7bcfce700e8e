// RecordingRenderer: a test double of a renderer back end. Every device operation is
// appended to a log as one line ("OnLoadTexture 3", "ForgetVertexBuffer 1", ...), and the
// load operations hand out identifiers 1, 2, 3, ... (or 0, or refuse programs, as a test
// asks). Its destructor releases everything the way a back end's does.
//
// RecordingDevice supplies every device operation from RendererOperations.inc: it logs the
// operation's name and answers the default of its result. RecordingRenderer overrides the
// operations whose arguments or results the tests look at.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "graphics/Attributes.h"
#include "renderer/Renderer.h"

namespace QOR::Test {

class RecordingDevice : public Renderer {
public:
    // One line per device operation, in call order (queries included).
    mutable std::vector<std::string> Log;

    void Clear() { Log.clear(); }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& entry : Log) n += entry == line;
        return n;
    }

    // The parameters are named in the list and unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define QOR_RENDERER_OP(result, name, parameters, ...) \
    result name parameters __VA_ARGS__ override { return Recorded<result>(#name); }
#include "renderer/RendererOperations.inc"
#pragma GCC diagnostic pop

protected:
    explicit RecordingDevice(const RendererConfig& config) : Renderer(config) {}

    void Record(const std::string& line) const { Log.push_back(line); }

private:
    template <class Result> Result Recorded(const char* name) const {
        Record(name);
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
};

class RecordingRenderer : public RecordingDevice {
public:
    explicit RecordingRenderer(RecordingRenderer* shared = nullptr, int type = RT_OPENGL,
                               int width = 640, int height = 480, int colorFormat = 2,
                               int depthFormat = 2, int stencilFormat = 1)
        : RecordingDevice(
              {colorFormat, depthFormat, stencilFormat, 1, 0, width, height, shared, RA_OPENGL}),
          m_type(type) {}
    ~RecordingRenderer() override { ReleaseAll(); }

    // ---- Test controls ----------------------------------------------------------------
    ResourceId NextIdentifier = 1;
    bool ProgramLoadsSucceed = true;
    // Loads of buffers and textures report identifier 0 (a device that made nothing).
    bool ReportZeroIdentifiers = false;
    bool Current = true;

    static void SetCapabilities(bool nonPowerOfTwo, bool rectangle) {
        SetProcessCapabilities(nonPowerOfTwo, rectangle, false, false);
    }
    // A perspective projection of OpenGL's form (near 1, far 100, 90 degrees).
    void SetProjectionForTest() {
        m_projectionMatrix =
            Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99.0f, -1, 0, 0, -200.0f / 99.0f, 0);
    }
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

    // ---- Device operations with answers or arguments the tests read ------------------
    int GetType() const override { return m_type; }
    bool IsCurrent() const override { return Current; }
    const char* GetShortName() const override { return "REC"; }
    const char* GetCommentChar() const override { return "#"; }
    void GetDriverVersion(std::string& version) override { version = "recording"; }
    void SetVertexProgramConstants(int kind, int base, int count, const float*) override {
        RecordConstants("SetVertexProgramConstants", kind, base, count);
    }
    void SetPixelProgramConstants(int kind, int base, int count, const float*) override {
        RecordConstants("SetPixelProgramConstants", kind, base, count);
    }

    bool OnLoadVertexProgram(ResourceId& id, Program*) override {
        return HandProgram("OnLoadVertexProgram", id);
    }
    bool OnLoadPixelProgram(ResourceId& id, Program*) override {
        return HandProgram("OnLoadPixelProgram", id);
    }
    void OnLoadTexture(ResourceId& id, Texture*) override { id = Hand("OnLoadTexture"); }
    void OnLoadVertexBuffer(ResourceId& id, const Attributes& input, const Attributes&,
                            VertexBuffer*) override {
        LastInput = input;
        id = Hand("OnLoadVertexBuffer");
    }
    void OnLoadIndexBuffer(ResourceId& id, IndexBuffer*) override {
        id = Hand("OnLoadIndexBuffer");
    }
    void OnReleaseVertexBuffer(ResourceId id, bool deleteBuffer) override {
        Record(deleteBuffer ? "OnReleaseVertexBuffer delete" : "OnReleaseVertexBuffer", id);
    }
#define QOR_RECORD_IDENTIFIER(name) \
    void name(ResourceId id) override { Record(#name, id); }
    QOR_RECORD_IDENTIFIER(OnReleaseVertexProgram)
    QOR_RECORD_IDENTIFIER(OnReleasePixelProgram)
    QOR_RECORD_IDENTIFIER(OnReleaseTexture)
    QOR_RECORD_IDENTIFIER(OnReleaseIndexBuffer)
    QOR_RECORD_IDENTIFIER(OnEnableVertexProgram)
    QOR_RECORD_IDENTIFIER(OnDisableVertexProgram)
    QOR_RECORD_IDENTIFIER(OnEnablePixelProgram)
    QOR_RECORD_IDENTIFIER(OnDisablePixelProgram)
    QOR_RECORD_IDENTIFIER(OnEnableTexture)
    QOR_RECORD_IDENTIFIER(OnDisableTexture)
    QOR_RECORD_IDENTIFIER(OnEnableVertexBuffer)
    QOR_RECORD_IDENTIFIER(OnDisableVertexBuffer)
    QOR_RECORD_IDENTIFIER(OnEnableIndexBuffer)
    QOR_RECORD_IDENTIFIER(OnDisableIndexBuffer)
    QOR_RECORD_IDENTIFIER(ForgetVertexProgram)
    QOR_RECORD_IDENTIFIER(ForgetPixelProgram)
    QOR_RECORD_IDENTIFIER(ForgetTexture)
    QOR_RECORD_IDENTIFIER(ForgetIndexBuffer)
    QOR_RECORD_IDENTIFIER(ForgetVertexBuffer)
#undef QOR_RECORD_IDENTIFIER

    void DrawHelperShape(const char* name, const ColorRGBA&) override {
        Record(std::string("DrawHelperShape ") + name);
    }
    Image* ScaleImage(Image* image, int, int, bool) override {
        Record("ScaleImage");
        return image;
    }
    void MakeCurrent(bool keepState) override {
        Record(keepState ? "MakeCurrent keep" : "MakeCurrent");
        Renderer::MakeCurrent(keepState);
    }

    // The input layout of the last vertex-buffer load.
    Attributes LastInput;

private:
    using RecordingDevice::Record;
    void Record(const char* name, ResourceId id) {
        Record(std::string(name) + " " + std::to_string(id));
    }
    void RecordConstants(const char* name, int kind, int base, int count) {
        Record(std::string(name) + " " + std::to_string(kind) + " " + std::to_string(base) + " " +
               std::to_string(count));
    }
    ResourceId Hand(const char* name) {
        const ResourceId id = ReportZeroIdentifiers ? 0 : NextIdentifier++;
        Record(name, id);
        return id;
    }
    bool HandProgram(const char* name, ResourceId& id) {
        if (!ProgramLoadsSucceed) {
            Record(std::string(name) + " refused");
            return false;
        }
        id = Hand(name);
        return true;
    }

    int m_type;
};

}  // namespace QOR::Test
