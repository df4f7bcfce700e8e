// RecordingRenderer: a test double of a renderer back end. Every device operation is
// appended to a log as one line ("OnLoadTexture 3", "ForgetVertexBuffer 1", ...), and the
// load operations hand out identifiers 1, 2, 3, ... (or 0, or refuse programs, as a test
// asks). Its destructor releases everything the way a back end's does. Drawing and state
// operations are logged by name only.
#pragma once

#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "renderer/Renderer.h"

namespace QOR::Test {

class RecordingRenderer : public Renderer {
public:
    explicit RecordingRenderer(RecordingRenderer* shared = nullptr, int type = RT_OPENGL,
                               int width = 640, int height = 480, int colorFormat = 2,
                               int depthFormat = 2, int stencilFormat = 1)
        : Renderer(colorFormat, depthFormat, stencilFormat, 1, 0, width, height, shared, RA_OPENGL),
          m_type(type) {}
    ~RecordingRenderer() override { ReleaseAll(); }

    // ---- Test controls ----------------------------------------------------------------
    std::vector<std::string> Log;
    ResourceId NextIdentifier = 1;
    bool ProgramLoadsSucceed = true;
    // Loads of buffers and textures report identifier 0 (a device that made nothing).
    bool ReportZeroIdentifiers = false;
    bool Current = true;

    void Clear() { Log.clear(); }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& entry : Log) n += entry == line;
        return n;
    }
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

    // ---- Device operations ----------------------------------------------------------------
    int GetType() const override { return m_type; }
    bool IsCurrent() const override { return Current; }
    const char* GetShortName() const override { return "REC"; }
    const char* GetCommentChar() const override { return "#"; }
    void GetDriverVersion(std::string& version) override { version = "recording"; }
    void SetMultisampling(int) override { Record("SetMultisampling"); }
    void ClearBackBufferRect(int, int, int, int) override { Record("ClearBackBufferRect"); }
    void ClearBackBuffer() override { Record("ClearBackBuffer"); }
    void ClearZBufferRect(int, int, int, int) override { Record("ClearZBufferRect"); }
    void ClearZBuffer() override { Record("ClearZBuffer"); }
    void ClearStencilBufferRect(int, int, int, int) override { Record("ClearStencilBufferRect"); }
    void ClearStencilBuffer() override { Record("ClearStencilBuffer"); }
    void ClearBuffersRect(int, int, int, int) override { Record("ClearBuffersRect"); }
    void ClearBuffers() override { Record("ClearBuffers"); }
    void DisplayBackBuffer(const std::deque<Rectangle>&) override { Record("DisplayBackBuffer"); }
    void DrawBoundingVolume(Spatial*) override { Record("DrawBoundingVolume"); }
    void BeginWireframeOverlay(bool, bool, bool, bool, const Vector3f*, const ColorRGBA*) override {
        Record("BeginWireframeOverlay");
    }
    void EndWireframeOverlay() override { Record("EndWireframeOverlay"); }
    void BeginSolidColorDrawing(bool, bool, bool, bool, const ColorRGBA*, bool, bool,
                                bool) override {
        Record("BeginSolidColorDrawing");
    }
    void EndSolidColorDrawing() override { Record("EndSolidColorDrawing"); }
    void AddVertex(const float*, const void*, bool) override { Record("AddVertex"); }
    void DrawLineStrip(int, const float*, const int*, float, const ColorRGBA&) override {
        Record("DrawLineStrip");
    }
    void DrawPoints(int, const float*, const int*, float, const ColorRGBA&) override {
        Record("DrawPoints");
    }
    void ReadPixels(int, int, int, int, Image*) override { Record("ReadPixels"); }
    void ReadTextureImage(Texture*) override { Record("ReadTextureImage"); }
    void ReadBackBufferToImage(Image*) override { Record("ReadBackBufferToImage"); }
    void DrawImageAtOrigin(const uint8_t*) override { Record("DrawImageAtOrigin"); }
    void DrawTextW(int, int, const ColorRGBA&, const char16_t*, Font*, bool) override {
        Record("DrawTextW");
    }
    void DrawTextA(int, int, const ColorRGBA&, const char*, Font*, bool) override {
        Record("DrawTextA");
    }
    void SetAlphaState(AlphaState*) override { Record("SetAlphaState"); }
    void SetCullState(CullState*) override { Record("SetCullState"); }
    void SetMaterialState(MaterialState*) override { Record("SetMaterialState"); }
    void SetPolygonOffsetState(PolygonOffsetState*) override { Record("SetPolygonOffsetState"); }
    void SetStencilState(StencilState*) override { Record("SetStencilState"); }
    void SetWireframeState(WireframeState*) override { Record("SetWireframeState"); }
    void SetZBufferState(ZBufferState*) override { Record("SetZBufferState"); }
    void SetVertexProgramConstants(int kind, int base, int count, const float*) override {
        Record("SetVertexProgramConstants " + std::to_string(kind) + " " + std::to_string(base) +
               " " + std::to_string(count));
    }
    void SetPixelProgramConstants(int kind, int base, int count, const float*) override {
        Record("SetPixelProgramConstants " + std::to_string(kind) + " " + std::to_string(base) +
               " " + std::to_string(count));
    }
    void SetTextureEnvironment(int, const ColorRGBA*) override { Record("SetTextureEnvironment"); }
    void EnableUserClipPlane(int, const Plane3f*) override { Record("EnableUserClipPlane"); }
    void DisableUserClipPlane(int) override { Record("DisableUserClipPlane"); }
    void OnViewportChange() override { Record("OnViewportChange"); }
    void OnDepthRangeChange() override { Record("OnDepthRangeChange"); }
    void PushScissor(const float*, bool) override { Record("PushScissor"); }
    void PopScissor() override { Record("PopScissor"); }
    void SetViewport(int, int, int, int) override { Record("SetViewport"); }
    void DrawElements() override { Record("DrawElements"); }

    bool OnLoadVertexProgram(ResourceId& id, Program*) override {
        if (!ProgramLoadsSucceed) {
            Record("OnLoadVertexProgram refused");
            return false;
        }
        id = Hand("OnLoadVertexProgram");
        return true;
    }
    void OnReleaseVertexProgram(ResourceId id) override { Record("OnReleaseVertexProgram", id); }
    bool OnLoadPixelProgram(ResourceId& id, Program*) override {
        if (!ProgramLoadsSucceed) {
            Record("OnLoadPixelProgram refused");
            return false;
        }
        id = Hand("OnLoadPixelProgram");
        return true;
    }
    void OnReleasePixelProgram(ResourceId id) override { Record("OnReleasePixelProgram", id); }
    void OnLoadTexture(ResourceId& id, Texture*) override { id = Hand("OnLoadTexture"); }
    void OnReleaseTexture(ResourceId id) override { Record("OnReleaseTexture", id); }
    int OnApplyTextureParameters(Texture*, bool*) override {
        Record("OnApplyTextureParameters");
        return 0;
    }
    void OnLoadVertexBuffer(ResourceId& id, const Attributes& input, const Attributes&,
                            VertexBuffer*) override {
        LastInput = input;
        id = Hand("OnLoadVertexBuffer");
    }
    void OnReleaseVertexBuffer(ResourceId id, bool deleteBuffer) override {
        Record(deleteBuffer ? "OnReleaseVertexBuffer delete" : "OnReleaseVertexBuffer", id);
    }
    void OnLoadIndexBuffer(ResourceId& id, IndexBuffer*) override {
        id = Hand("OnLoadIndexBuffer");
    }
    void OnReleaseIndexBuffer(ResourceId id) override { Record("OnReleaseIndexBuffer", id); }
    void OnEnableVertexProgram(ResourceId id) override { Record("OnEnableVertexProgram", id); }
    void OnDisableVertexProgram(ResourceId id) override { Record("OnDisableVertexProgram", id); }
    void OnEnablePixelProgram(ResourceId id) override { Record("OnEnablePixelProgram", id); }
    void OnDisablePixelProgram(ResourceId id) override { Record("OnDisablePixelProgram", id); }
    void OnEnableTexture(ResourceId id) override { Record("OnEnableTexture", id); }
    void OnDisableTexture(ResourceId id) override { Record("OnDisableTexture", id); }
    void OnEnableVertexBuffer(ResourceId id) override { Record("OnEnableVertexBuffer", id); }
    void OnDisableVertexBuffer(ResourceId id) override { Record("OnDisableVertexBuffer", id); }
    void OnEnableIndexBuffer(ResourceId id) override { Record("OnEnableIndexBuffer", id); }
    void OnDisableIndexBuffer(ResourceId id) override { Record("OnDisableIndexBuffer", id); }
    void CreateHelperGeometry() override { Record("CreateHelperGeometry"); }
    void ReleaseHelperGeometry() override { Record("ReleaseHelperGeometry"); }
    void SetLightAmbient(int, const ColorRGB*) override { Record("SetLightAmbient"); }
    void SetLightDiffuse(int, const ColorRGB*) override { Record("SetLightDiffuse"); }
    void SetLightSpecular(int, const ColorRGB*) override { Record("SetLightSpecular"); }
    void SetLightAttenuation(int, float, float, float) override { Record("SetLightAttenuation"); }
    void SetLightPosition(int, const Vector3f*, float) override { Record("SetLightPosition"); }
    void SetLightSpotDirection(int, const Vector3f*) override { Record("SetLightSpotDirection"); }
    void SetLightSpotExponent(int, float) override { Record("SetLightSpotExponent"); }
    void SetLightSpotCutoff(int, float) override { Record("SetLightSpotCutoff"); }
    void BeginTextureMatrices() override { Record("BeginTextureMatrices"); }
    void LoadTextureMatrix(const Matrix4f*, int, bool) override { Record("LoadTextureMatrix"); }
    void LoadIdentityTextureMatrix(int) override { Record("LoadIdentityTextureMatrix"); }
    void EndTextureMatrices() override { Record("EndTextureMatrices"); }
    void EnableStateCache() override { Record("EnableStateCache"); }
    void DisableStateCache() override { Record("DisableStateCache"); }
    bool IsStateCacheEnabled() const override { return false; }
    bool SetFont(int, const char*, int, bool, bool) override { return false; }
    bool SetFontSize(int, int) override { return false; }
    bool SetFontMap(int, int) override { return false; }
    bool SetVectorFontScale(const Vector3f&) override { return false; }
    bool SetVectorFontCurveSteps(int) override { return false; }
    Geometry* CreateTextGeometry(const char*, const Attributes&, int, bool, float, float) override {
        return nullptr;
    }
    Font* GetFont(int) override { return nullptr; }
    Vector3f GetTextExtentW(Font*, const char16_t*, float*) override { return Vector3f(0, 0, 0); }
    Vector3f GetTextExtentByTypeW(int, const char16_t*, float*) override {
        return Vector3f(0, 0, 0);
    }
    Vector3f GetTextExtentA(Font*, const char*, float*) override { return Vector3f(0, 0, 0); }
    Vector3f GetTextExtentByTypeA(int, const char*, float*) override { return Vector3f(0, 0, 0); }
    Vector3f GetFontHeight(Font*) override { return Vector3f(0, 0, 0); }
    Vector3f GetFontHeightByType(int) override { return Vector3f(0, 0, 0); }
    Font* CreateTextureFont(const char*, int, bool, bool) override {
        Record("CreateTextureFont");
        return nullptr;
    }
    Font* CreateVectorFont(const char*, int, bool, bool) override {
        Record("CreateVectorFont");
        return nullptr;
    }
    void ReadBackBuffer(uint8_t*) override { Record("ReadBackBuffer"); }
    void DrawRectangle(const Rectangle&, const ColorRGBA&, bool, bool, bool, bool, float, bool,
                       bool, float, bool, float) override {
        Record("DrawRectangle");
    }
    void DrawTexturePreview(const Rectangle&, bool, bool, bool, bool, bool, float, float,
                            const float*) override {
        Record("DrawTexturePreview");
    }
    void DrawCubeTexturePreview(int, const Rectangle&, bool, bool, bool, bool, bool, float,
                                float) override {
        Record("DrawCubeTexturePreview");
    }
    void DrawImage(const Rectangle&, Image*) override { Record("DrawImage"); }
    void BeginEdgeOverlay(float, float, bool) override { Record("BeginEdgeOverlay"); }
    void DrawEdgeOverlay(float, float, int) override { Record("DrawEdgeOverlay"); }
    void EndEdgeOverlay() override { Record("EndEdgeOverlay"); }
    void DrawGrid(int, int, const int*, const Matrix3f&, bool, float, const ColorRGBA&, bool, bool,
                  const ColorRGBA&, const ColorRGBA&, const Plane3f&) override {
        Record("DrawGrid");
    }
    void DrawTranslateTool(int, bool, int, const ColorRGBA&, const ColorRGBA&, bool) override {
        Record("DrawTranslateTool");
    }
    void DrawRotateTool(int, const ColorRGBA&, bool) override { Record("DrawRotateTool"); }
    void DrawUnitCube(bool, float) override { Record("DrawUnitCube"); }
    void PushTransformation(const Matrix4f*) override { Record("PushTransformation"); }
    void PopTransformation() override { Record("PopTransformation"); }
    void DrawHelperShape(const char* name, const ColorRGBA&) override {
        Record(std::string("DrawHelperShape ") + name);
    }
    void DrawLightSymbol(LightNode*, bool, float, float) override { Record("DrawLightSymbol"); }
    void DrawCameraSymbol(CameraNode*, bool, float, float, const ColorRGBA&) override {
        Record("DrawCameraSymbol");
    }
    void DrawDepthBuffer(uint32_t&, int, int, int) override { Record("DrawDepthBuffer"); }
    void ReleaseScreenTexture(uint32_t) override { Record("ReleaseScreenTexture"); }
    void SetBucketStates(int, bool) override { Record("SetBucketStates"); }
    void SaveContext() override { Record("SaveContext"); }
    void RestoreContext() override { Record("RestoreContext"); }
    void ForgetVertexProgram(ResourceId id) override { Record("ForgetVertexProgram", id); }
    void ForgetPixelProgram(ResourceId id) override { Record("ForgetPixelProgram", id); }
    void ForgetTexture(ResourceId id) override { Record("ForgetTexture", id); }
    void ForgetIndexBuffer(ResourceId id) override { Record("ForgetIndexBuffer", id); }
    void ForgetVertexBuffer(ResourceId id) override { Record("ForgetVertexBuffer", id); }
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
    void Record(const std::string& line) { Log.push_back(line); }
    void Record(const char* name, ResourceId id) {
        Log.push_back(std::string(name) + " " + std::to_string(id));
    }
    ResourceId Hand(const char* name) {
        const ResourceId id = ReportZeroIdentifiers ? 0 : NextIdentifier++;
        Record(name, id);
        return id;
    }

    int m_type;
};

}  // namespace QOR::Test
