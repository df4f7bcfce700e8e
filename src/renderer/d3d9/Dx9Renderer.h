// Dx9Renderer: the Direct3D 9 back end of Renderer, over a Dx9Device (the device layer, or a
// recording device in tests). One device serves the whole process:
//
// - the renderer made without a shared renderer (the hidden master) is the device owner: it
//   makes the Direct3D object and the device, detects the capabilities into the profile it
//   owns and keeps the list of window renderers; it has no state cache and draws nothing;
// - every window's renderer is made with the owner as its shared renderer: it uses the
//   owner's device, keeps its own Dx9StateCache, scissor stack and texture matrices, draws
//   into the owner's back buffer (grown to the largest window) and presents its part into
//   its own window.
//
// Frames: BeginScene asks the device whether it is usable; a lost device sets the
// process-wide device-lost indicator (IsDeviceLost) so that the window framework keeps frames
// coming, and a device ready for reset is reset (ResetDevice: default-pool resources
// released, Reset, every window's states sent again) before the scene begins.
//
// Files: life, frames, loss and reset: Dx9Renderer.cpp; clears and read-back:
// Dx9RendererPixels.cpp; viewport, scissor, clip planes, texture matrices, 2D mode, buckets
// and world matrices: Dx9RendererView.cpp; global states and stages: Dx9RendererStates.cpp;
// capability detection: Dx9Capabilities.cpp; overlays and 2D helpers: Dx9RendererOverlays.cpp;
// helper drawing: Dx9RendererHelpers.cpp; the helper meshes: Dx9HelperGeometry.cpp;
// operations whose device work is not built yet: Dx9RendererPending.cpp.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "platform/WindowSystem.h"
#include "renderer/Renderer.h"
#include "renderer/d3d9/Dx9Device.h"
#include "scene/Geometry.h"

namespace QOR {

class Dx9StateCache;
class Dx9FixedPrograms;
class HelperMesh;
struct Dx9TextureRecord;
class CoreEffect;

// The identifier of an index buffer on one Direct3D 9 renderer: a heap record of the
// device's index buffer, which it owns (null when the buffer could not be made).
struct Dx9IndexBufferId {
    void* Buffer = nullptr;
};

// The identifier of a vertex buffer on one Direct3D 9 renderer: the layouts it was built
// for, the device's vertex buffer and declaration (owned), the stride and size in bytes and
// the engine buffer (not counted).
struct Dx9VertexBufferRecord {
    Attributes Input;
    Attributes Output;
    void* Buffer = nullptr;
    void* Declaration = nullptr;
    Dx9::UINT Stride = 0;
    Dx9::UINT Size = 0;
    VertexBuffer* Source = nullptr;
};

// One draw call of a split primitive run: its first index, its primitive count, and
// whether it is a fan chunk that repeats the run's first vertex.
struct Dx9DrawChunk {
    Dx9::UINT StartIndex = 0;
    Dx9::UINT Count = 0;
    bool RepeatFirst = false;
    bool operator==(const Dx9DrawChunk&) const = default;
};

// The identifier of a program on one Direct3D 9 renderer: a heap record of the device's
// vertex or pixel shader, which it owns. Its address is the identifier the renderer base
// keeps in the program's entry.
struct Dx9ProgramId {
    void* Shader = nullptr;
};

// The small matrices of the 2D and helper drawing (row vectors, translation in the last row).
// Left-handed off-centre orthographic projection.
Matrix4f MakeOrthoOffCenterMatrix(float left, float right, float bottom, float top, float zNear,
                                  float zFar);
Matrix4f MakeTranslationMatrix(const float translation[3]);
Matrix4f MakeScaleMatrix(const float scale[3]);
Matrix4f MakeScaleTranslationMatrix(const float translation[3], const float scale[3]);

class Dx9Renderer : public Renderer {
public:
#define QOR_RENDERER_OP(result, name, parameters, ...) result name parameters __VA_ARGS__ override;
#include "renderer/RendererOperations.inc"

    // The owner (config.sharedRenderer null) makes the Direct3D object and the device through
    // `device`, logging each step; a failed step leaves it without a device
    // (IsDeviceCreated false). A window renderer (sharedRenderer a Dx9Renderer) joins its
    // owner and ignores `device`. config.apiKind is set to RA_D3D.
    Dx9Renderer(void* window, RendererConfig config, std::shared_ptr<Dx9::Dx9Device> device);
    ~Dx9Renderer() override;
    // The window system's handle of the window, which full screen moves and sizes.
    void SetWindowHandle(Platform::WindowHandle window) { m_windowHandle = window; }

    // ---- Overridden base operations -----------------------------------------------------
    void Activate() override;
    void MakeCurrent(bool keepState) override;
    bool IsCurrent() const override;
    void Resize(int width, int height) override;
    // Full screen makes the window's client area cover the display; leaving it gives the
    // window back its rectangle. The device stays windowed.
    bool ToggleFullscreen() override;
    bool BeginScene() override;
    // On the device owner: the base loading, then the fixed programs; their release
    // before the base release.
    void LoadResources() override;
    void ReleaseResources() override;
    // A batch of up to 3n vertices that AddVertex fills and EndTriangles draws as one mesh.
    void BeginTriangles(int triangleCount) override;
    void EndTriangles() override;
    void EndScene() override;
    void SetAlphaState(AlphaState* state) override;
    void SetCullState(CullState* state) override;
    void SetPolygonOffsetState(PolygonOffsetState* state) override;
    void SetStencilState(StencilState* state) override;
    void SetWireframeState(WireframeState* state) override;
    void SetZBufferState(ZBufferState* state) override;
    void SetColorMask(bool red, bool green, bool blue, bool alpha) override;
    void PushWorldTransformation() override;
    bool TakeDeviceResetFlag() override;
    void SetSharedResources(void* resources) override;
    bool Begin2D() override;
    void End2D() override;
    bool DetectCapabilities() override;
    // The base's matrix copy; the cached products become invalid.
    void OnFrameChange(bool keepMatrix) override;
    void OnFrustumChange(bool keepMatrix) override;
    // The base's texture and texture matrix, then the sky's open box (perspective) or its
    // unfolded cross (orthographic) around the camera.
    void DrawSkyBackground(SkyBackground* sky, bool blend) override;

    // ---- Added operations (166 to 175) --------------------------------------------------
    // Directly on the device: lighting off, clipping on, specular on below AT_PARTIAL.
    void SetDefaultStates();
    // False when the scissor stack is empty; else its top (x, y, width, height).
    bool GetScissorRect(float rect[4]) const;
    // Nothing for a non-positive size; unless keepY the rectangle counts from the bottom.
    void SetScissor(int x, int y, int width, int height, bool keepY);
    bool IsCurrentScissor(int x, int y, int width, int height) const;
    // The cache's viewport and scissor rectangle sent directly (after a target change).
    void RestoreViewport();
    void RestoreScissorRect();

    // ---- Frames and the device ---------------------------------------------------------
    // On the owner: grows the back buffer to the largest size asked so far; resets the
    // device when it grew.
    void GrowBackBuffer(int width, int height);
    // The reset sequence on the owner (found from any renderer); the Reset result.
    Dx9::HRESULT ResetDevice();
    // Window renderer's resources whose device objects do not survive a reset, with the
    // function that releases them (removing the entry).
    void AddDefaultPoolResource(Bindable* resource);
    void RemoveDefaultPoolResource(Bindable* resource);
    std::size_t GetDefaultPoolResourceCount() const { return m_defaultPool.size(); }

    // ---- Textures and frame buffers (Dx9RendererTextures.cpp, Dx9FrameBuffer.cpp) -------
    // At an enable that finds the texture changed: the copy it asks for (from its image,
    // prepared as at loading, or from the target drawn into), then its filter change.
    void ApplyPendingTextureCopy(Texture* texture);
    // Marks the whole texture dirty (each face of a cube) and makes its lower levels again.
    void RegenerateMipLevels(void* texture, bool cube);
    // Queues, once, the start-up step that enters this back end's frame-buffer functions in
    // the frame-buffer tables.
    static bool RegisterFrameBufferFunctions();

    // ---- Texture stages ------------------------------------------------------------------
    // Stage 0 colour and alpha argument 1: the current colour, or the texture factor.
    void SetStageColorSource(bool current);
    void ModulateStage(int unit);
    void ResetStage(int unit);

    // ---- Matrices --------------------------------------------------------------------
    void SetWorldMatrix(const Matrix4f& matrix, bool force);
    Matrix4f GetWorldViewProjectionMatrix();
    // The projection shifted by half a pixel of the current viewport, up and left: the
    // device puts pixel centres on whole coordinates, so drawn through it a scene covers
    // the pixels the OpenGL back end covers.
    Matrix4f GetDeviceProjectionMatrix() const override;
    // The device's projection transform again when the viewport size it was made for has
    // changed since (or always, when force).
    void SendProjection(bool force);
    Matrix4f GetWorldViewMatrix();
    // The world × view × projection rows into four vertex constant registers.
    void UploadWorldViewProjection(int firstRegister);
    bool HasPostWorldMatrix() const { return m_postWorld; }
    const Matrix4f& GetTextureMatrix(int unit) const;

    // ---- Programs ---------------------------------------------------------------------
    // The program's text in shader assembly, with its constant registers: the program's
    // constant list and local-register map and the source effect's constant lists are
    // replaced (not under the fence flag). False, text empty, when the translation is
    // refused (logged).
    bool TranslateProgram(std::string& text, Program* program, bool isVertex);
    // The effect whose program is translated: the enabled effect unless a fence pass is
    // applied, else the applied effect; null when none.
    CoreEffect* GetSourceEffect() const;
    // The device owner's fixed programs (null without an owner).
    const Dx9FixedPrograms* GetFixedPrograms() const;
    // Solid-colour drawing in force, and which programs it keeps bound.
    void SetSolidColorPrograms(bool active, bool keepVertex, bool keepPixel);

    // ---- Drawing ----------------------------------------------------------------------
    // The draw calls of `primitives` primitives of a geometry type (GT_POLYLINE_SEGMENTS to
    // GT_TRIFAN) under a limit per call (none when not positive), each chunk ending at a
    // primitive boundary: strip chunks start on even triangles so that they keep their
    // winding, fan chunks after the first repeat the first vertex.
    static std::vector<Dx9DrawChunk> PlanDraws(int type, int primitives, int limit);

    // The vertex elements of a layout (stream 0, float elements, the end marker last) and
    // its stride in bytes.
    static std::vector<D3D9::D3DVERTEXELEMENT9> MakeVertexElements(const Attributes& layout,
                                                                   Dx9::UINT& stride);

    // ---- Read-back and images ----------------------------------------------------------
    static Image* ScaleImage(Renderer* renderer, Image* image, int width, int height, bool inPlace,
                             bool discard, const char* name, bool toBytes);

    // ---- State groups that SetBucketStates restores --------------------------------------
    enum StateGroup : int {
        SG_BLEND,
        SG_CULL,
        SG_DEPTH_BIAS,
        SG_STENCIL,
        SG_FILL,
        SG_DEPTH,
        SG_QUANTITY
    };
    void SetStateGroupChanged(int group, bool changed);
    bool IsStateGroupChanged(int group) const;

    // ---- Script class QOR.Dx9Renderer (Dx9RendererScript.cpp) ----------------------------
    int PushToLua(VirtualMachine* machine, bool owned) override;
    static bool RegisterClass(VirtualMachine* machine);
    // The renderer boxed at the index, or null.
    static Dx9Renderer* FromLua(lua_State* state, int index);
    ScriptAddressBox& Dx9ScriptBox() { return m_dx9ScriptBox; }
    // The adapter's memory (total rounded up to a power of two); false when unknown.
    bool GetVideoMemory(uint64_t& total, uint64_t& available) const;

    // ---- Access -----------------------------------------------------------------------
    Dx9::Dx9Device* GetDevice() const { return m_device; }
    Dx9StateCache* GetStateCache() const { return m_stateCache.get(); }
    Dx9::HRESULT GetLastResult() const { return m_lastResult; }
    void SetLastResult(Dx9::HRESULT result) { m_lastResult = result; }
    bool GetMultisampleAntialias() const { return m_multisampleAntialias; }
    bool IsDeviceCreated() const { return m_deviceCreated; }
    bool IsDeviceOwner() const { return m_owner == this; }
    bool IsInScene() const { return m_inScene; }
    bool IsLostFlagSet() const { return m_deviceLost; }
    bool IsVertexShader11Only() const { return m_vertexShader11Only; }
    bool UsesHardwareVertexProcessing() const { return m_hardwareVertexProcessing; }
    const Dx9::D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_params; }
    std::size_t GetWindowRendererCount() const;
    int GetScissorDepth() const { return int(m_scissors.size()); }

    // ---- Helper geometry, helpers and overlays (Dx9HelperGeometry.cpp,
    //      Dx9RendererHelpers.cpp, Dx9RendererOverlays.cpp) --------------------------------
    // The device owner's fixed meshes: those before HM_CUBE_PREVIEW_CROSS always, the others
    // only with an editing context.
    enum HelperMeshId : int {
        HM_UNIT_QUAD,
        HM_UNIT_SQUARE_OUTLINE,
        HM_TRIANGLE_OUTLINE,
        HM_GRID_LINES,
        HM_TOOL_AXIS_X,
        HM_TOOL_AXIS_Y,
        HM_TOOL_AXIS_Z,
        HM_TOOL_PLANE_YZ,
        HM_TOOL_PLANE_XZ,
        HM_TOOL_PLANE_XY,
        HM_GRID_AXIS_X,
        HM_GRID_AXIS_Z,
        HM_SKY_OPEN_BOX,
        HM_SKY_UNFOLDED,
        HM_CUBE_PREVIEW_CROSS,
        HM_BOUND_SPHERE,
        HM_BOUND_BOX_SOLID,
        HM_BOUND_MARKER,
        HM_BOUND_BOX_EDGES,
        HM_GRID_CROSS,
        HM_AXES_BOX_SOLID,
        HM_AXES_BOX_EDGES,
        HM_QUANTITY
    };
    using HelperShape = std::vector<std::unique_ptr<HelperMesh>>;
    // The owner's mesh; null when it does not exist.
    const HelperMesh* GetHelperMesh(HelperMeshId id) const;
    // The owner's named shape; null when there is none of the name.
    const HelperShape* FindHelperShape(const std::string& name) const;
    std::size_t GetHelperShapeCount() const;
    // Set by the 3D view while its high-dynamic-range pass is on: the sky is then drawn
    // through the cube pass-through program.
    static inline bool HdrPassActive = false;

    // ---- Process-wide ---------------------------------------------------------------
    // The renderer whose states the shared device holds; null when none.
    static Dx9Renderer* GetCurrent() { return ms_current; }
    // Set while a device is lost; the window framework's timer and the 3D view's frame tick
    // read it to keep frames coming until BeginScene can reset the device.
    static bool IsDeviceLost() { return ms_deviceLost; }
    static int GetBackBufferWidth() { return ms_backBufferWidth; }
    static int GetBackBufferHeight() { return ms_backBufferHeight; }
    // Samples of a multisampling kind: 0 none, 1 → 2, 2 → 4, 3 → 6, 4 → 8, else none.
    static Dx9::DWORD SamplesOfKind(int kind);

private:
    // The sky box or cross of a cube-map sky (the texture matrix already loaded).
    void DrawSkyBox(SkyBackground* sky, bool blend);
    struct ScissorEntry {
        float Rect[4];
        bool KeepY;
    };

    void ConstructOwner(Dx9::Dx9Device& device);
    void ConstructWindow(Dx9Renderer& owner);
    // A window renderer whose owner goes: no device, no cache, no owner any more.
    void Detach();
    // Releases, as the current renderer, everything this renderer made on the device.
    void ReleaseDeviceObjects();
    // Creates the device with the behaviour flags; logs; false on failure.
    bool CreateDevice(bool hardware);
    void ApplyLimits();
    // Identity texture matrices for the units, read by the programs as their states.
    void ResetTextureMatrices();
    void SetDefaultGlobalStates();
    // The cull mode of the bucket states: clockwise unless culling is reversed.
    Dx9::DWORD BucketCullMode() const;
    // Whole-target clear: the viewport over the target when no scissor is in force.
    void ClearWhole(Dx9::DWORD flags, Dx9::D3DCOLOR color);
    void ClearRect(int x, int y, int width, int height, Dx9::DWORD flags, Dx9::D3DCOLOR color);
    Dx9::D3DCOLOR ClearColor() const;
    // The source rectangle of render target 0 into pixels, bottom row first, as the device
    // stores them (blue, green, red, alpha); false, nothing written, at the first failed
    // device call (logged).
    bool ReadTarget(const Dx9::RECT& source, std::uint8_t* pixels);
    void InvalidateProducts();
    // Loads a program of either kind (slots 69 and 71).
    bool LoadProgram(ResourceId& identifier, Program* program, bool isVertex);
    // The failure path of an assembly: the trap line, the effect lines, the invalidation.
    void TrapProgram(bool isVertex, Dx9::HRESULT result, const void* code,
                     const std::string& messages);
    int StageOf(int unit) const { return unit < 0 ? std::max(0, m_textureUnit) : unit; }

    std::shared_ptr<Dx9::Dx9Device> m_deviceHolder;
    Dx9::Dx9Device* m_device = nullptr;
    void* m_window;
    Platform::WindowHandle m_windowHandle = nullptr;
    Platform::WindowPlacement m_windowed;  // the rectangle to restore after full screen
    Dx9::D3DPRESENT_PARAMETERS m_params;
    bool m_hardwareVertexProcessing = false;
    bool m_vertexShader11Only = false;
    bool m_deviceCreated = false;
    bool m_objectCreated = false;
    bool m_deviceLost = false;
    bool m_inScene = false;
    bool m_deviceReset = false;
    bool m_multisampleAntialias = true;
    Dx9::HRESULT m_lastResult = 0;
    Dx9Renderer* m_owner;
    std::deque<Dx9Renderer*>* m_windowRenderers = nullptr;
    std::unique_ptr<std::deque<Dx9Renderer*>> m_ownedWindowRenderers;
    std::map<Bindable*, bool> m_defaultPool;
    std::unique_ptr<Dx9StateCache> m_stateCache;
    std::deque<ScissorEntry> m_scissors;
    std::vector<Matrix4f> m_textureMatrices;
    bool m_postWorld = false;
    Matrix4f m_postWorldMatrix = Matrix4f::IDENTITY;
    Matrix4f m_worldView = Matrix4f::IDENTITY;
    Matrix4f m_worldViewProjection = Matrix4f::IDENTITY;
    bool m_worldViewValid = false;
    bool m_worldViewProjectionValid = false;
    bool m_viewportScaled = false;
    // The viewport size the device projection was last made for.
    float m_projectedViewport[2] = {0.0f, 0.0f};
    Matrix4f m_unscaledProjection = Matrix4f::IDENTITY;
    Matrix4f m_scaledProjection = Matrix4f::IDENTITY;
    float m_savedViewport[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_stateGroupChanged[SG_QUANTITY] = {};
    int m_windowRect[4] = {0, 0, 0, 0};
    // The triangle batch between BeginTriangles and EndTriangles; null when none.
    ObjectPointer<Geometry> m_batch;
    int m_batchCount = 0;
    int m_batchCapacity = 0;
    // The index buffer the geometry's draws use, and the scratch buffer of fan chunks.
    void* m_currentIndices = nullptr;
    void* m_fanIndices = nullptr;
    Dx9::UINT m_fanIndexCapacity = 0;
    void DrawFanChunk(const Geometry& geometry, const Dx9DrawChunk& chunk, Dx9::UINT vertices);
    void ReleaseFanIndices();
    // Makes the record's device buffer of `size` bytes; false (none) on failure.
    bool CreateVertexBufferObject(Dx9VertexBufferRecord& record, Dx9::UINT size);
    void CopyImageIntoTexture(const Dx9TextureRecord& record, const Image& image);
    void CopyTargetIntoTexture(const Dx9TextureRecord& record);
    std::unique_ptr<Dx9FixedPrograms> m_fixedPrograms;
    bool m_solidColorActive = false;
    bool m_solidKeepsVertexProgram = false;
    bool m_solidKeepsPixelProgram = false;

    // Draws one of the owner's meshes; nothing when it does not exist.
    void DrawHelperMesh(HelperMeshId id);
    // The fixed program, or null (without an owner or when it was not made).
    void* FixedProgram(int id) const;
    bool IsBelowPartial() const;
    // Fixed-function drawing for the overlays and tools: no vertex program, and no pixel
    // program (below Partial, the specular sum off instead).
    void UseFixedVertexColours();
    // The world matrix sent at once, and the fade programs' constants for it.
    void SetHelperWorld(const Matrix4f& matrix);
    void UploadFadeConstants();
    // The sky in a camera-centred frame (perspective: the open box, else the unfolded cross).
    void DrawSkyGeometry(bool blend);
    std::array<std::unique_ptr<HelperMesh>, HM_QUANTITY> m_helperMeshes;
    std::map<std::string, HelperShape> m_helperShapes;
    // Overlays: line mode, the polygon-offset state in force before the overlay's (null when
    // the overlay set none), the shaders saved by solid-colour drawing.
    bool m_overlayLines = false;
    ObjectPointer<GlobalState> m_savedPolygonOffset;
    void* m_savedVertexShader = nullptr;
    void* m_savedPixelShader = nullptr;
    // Edge overlay: which fade programs are bound, and column 1 of the inverse view matrix.
    bool m_fadeVertexProgram = false;
    bool m_fadePixelProgram = false;
    bool m_fadeActive = false;
    float m_cameraColumn[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Script box and text drawing (Dx9RendererScript.cpp, Dx9RendererText.cpp).
    void ReleaseDx9Script();
    // Drops the glyphs of this renderer's texture fonts while the device can release them.
    void ReleaseFontDrawables();
    template <class Char>
    void DrawTextWith(int x, int y, const ColorRGBA& color, const Char* text, Font* font,
                      bool additive);
    ScriptAddressBox m_dx9ScriptBox;

    static Dx9Renderer* ms_current;
    static Dx9Renderer* ms_saved;
    static bool ms_deviceLost;
    static int ms_backBufferWidth;
    static int ms_backBufferHeight;
};

}  // namespace QOR
