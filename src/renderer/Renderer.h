// Renderer: the abstract drawing interface of the engine. Every render window owns one; the
// back ends (OpenGL, Direct3D 9) derive from it and supply the pure operations, which touch
// the graphics device. The base class keeps what does not depend on the device: the window
// and frame-buffer parameters, the matrices, the drawing mode, the device limits, and the
// per-renderer resource bookkeeping: it decides when a vertex buffer, index buffer,
// texture or program is loaded, shared with another renderer or released, and calls the
// back end's On... and Forget... operations for the device work.
//
// The virtual operations keep a fixed order (the slot numbers in the comments); back ends
// append their own after slot 165. A renderer is not an engine Object: it has no reference
// count, no name and no stream form.
//
// Teardown: a back end's destructor calls ReleaseAll() while its own operations still run,
// then the base destructor runs.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "graphics/Bindable.h"
#include "math/ColorRGB.h"
#include "math/ColorRGBA.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Plane3.h"
#include "math/Rectangle.h"
#include "math/Vector3.h"

namespace QOR {

class AlphaState;
class Attributes;
class Camera;
class CameraNode;
class CullState;
class Font;
class FrameBuffer;
class Geometry;
class Image;
class IndexBuffer;
class LightNode;
class MaterialState;
class PolygonOffsetState;
class Program;
class ShadingAtom;
class SkyBackground;
class Spatial;
class StencilState;
class Texture;
class Transformation;
class VertexBuffer;
class VirtualMachine;
class WireframeState;
class ZBufferState;

// The graphics API of a renderer (process-wide: the API of the renderer activated last).
enum RendererAPI : int {
    RA_UNKNOWN = 0,
    RA_OPENGL = 1,
    RA_D3D = 2,
    RA_QUANTITY = 3
};

// Graphics-card vendor found by capability detection.
enum RendererVendor : int {
    RV_UNKNOWN = 0,
    RV_ATI = 1,
    RV_INTEL = 2,
    RV_NVIDIA = 3
};

// Index of a back end in the per-back-end tables (what GetType answers). The tables have
// RT_QUANTITY entries; the last one is filled by no back end.
enum RendererType : int {
    RT_OPENGL = 0,
    RT_D3D9 = 1,
    RT_QUANTITY = 3
};

class Renderer {
public:
    // ---- Virtual operations, in slot order ---------------------------------------------

    // 0: makes this renderer the process-wide current one (CurrentAPI = its API kind).
    // Back ends call it when their context becomes current and add their own steps after it.
    virtual void Activate();
    // 1: detaches whatever resource entries still name this renderer (without device calls:
    // the back end is gone by now; a back end releases them with ReleaseAll beforehand).
    virtual ~Renderer();
    // 2: index into the per-back-end tables (RendererType).
    virtual int GetType() const = 0;
    // 3: unless keepState, applies the background colour, viewport and projection again,
    // and the view when there is a camera.
    virtual void MakeCurrent(bool keepState);
    virtual bool IsCurrent() const;                           // 4: true
    virtual const char* GetShortName() const = 0;             // 5
    virtual const char* GetCommentChar() const = 0;           // 6
    virtual void GetDriverVersion(std::string& version) = 0;  // 7
    virtual void SetMultisampling(int samples) = 0;           // 8
    virtual void Resize(int width, int height);               // 9
    virtual bool ToggleFullscreen();                          // 10: the new value
    virtual bool IsFullscreen() const;                        // 11
    virtual void SetVerticalSync(bool enabled);               // 12
    virtual bool GetVerticalSync() const;                     // 13
    virtual void SetBackgroundColor(const ColorRGBA& color);  // 14
    virtual bool BeginScene();                                // 15: true
    virtual void EndScene();                                  // 16: nothing
    virtual bool BeginScreenSpace();                          // 17: drawing mode 1
    virtual void EndScreenSpace();                            // 18: drawing mode 0
    virtual void ClearBackBufferRect(int x, int y, int width, int height) = 0;     // 19
    virtual void ClearBackBuffer() = 0;                                            // 20
    virtual void ClearZBufferRect(int x, int y, int width, int height) = 0;        // 21
    virtual void ClearZBuffer() = 0;                                               // 22
    virtual void ClearStencilBufferRect(int x, int y, int width, int height) = 0;  // 23
    virtual void ClearStencilBuffer() = 0;                                         // 24
    virtual void ClearBuffersRect(int x, int y, int width, int height) = 0;        // 25
    virtual void ClearBuffers() = 0;                                               // 26
    virtual void DisplayBackBuffer(const std::deque<Rectangle>& dirtyRects) = 0;   // 27
    virtual void DrawBoundingVolume(Spatial* spatial) = 0;                         // 28
    virtual void DrawBoneVolume(Spatial* spatial);  // 29: DrawBoundingVolume
    virtual void BeginWireframeOverlay(bool lines, bool additive, bool keepCulling, bool depthTest,
                                       const Vector3f* offset,
                                       const ColorRGBA* color) = 0;  // 30
    virtual void EndWireframeOverlay() = 0;                          // 31
    virtual void BeginSolidColorDrawing(bool depthTest, bool blend, bool lines, bool additive,
                                        const ColorRGBA* color, bool keepVertexProgram,
                                        bool keepFragmentProgram, bool resetArrays) = 0;  // 32
    virtual void EndSolidColorDrawing() = 0;                                              // 33
    virtual void BeginTriangles(int ignored);  // 34: drawing mode 3
    virtual void EndTriangles();               // 35: drawing mode 0
    // 36: colour is 3 floats, or 4 bytes when byteColour; may be null.
    virtual void AddVertex(const float position[3], const void* color, bool byteColour) = 0;
    virtual void DrawLineStrip(int count, const float* points, const int* indices, float width,
                               const ColorRGBA& color) = 0;  // 37
    virtual void DrawPoints(int count, const float* points, const int* indices, float size,
                            const ColorRGBA& color) = 0;                             // 38
    virtual void ReadPixels(int x, int y, int width, int height, Image* image) = 0;  // 39
    virtual void ReadTextureImage(Texture* texture) = 0;                             // 40
    virtual void ReadBackBufferToImage(Image* image) = 0;                            // 41
    // 42: a window-sized BGR image, top row first.
    virtual void DrawImageAtOrigin(const uint8_t* pixels) = 0;
    // 43, 44: text in UTF-16 or bytes; a null font uses the default texture font.
    virtual void DrawTextW(int x, int y, const ColorRGBA& color, const char16_t* text, Font* font,
                           bool additive) = 0;
    virtual void DrawTextA(int x, int y, const ColorRGBA& color, const char* text, Font* font,
                           bool additive) = 0;
    // 45 to 51: the global-state setters. Each is ignored while its kind is disabled in the
    // state enables; the back ends apply the state in force to the device.
    virtual void SetAlphaState(AlphaState* state) = 0;                  // 45
    virtual void SetCullState(CullState* state) = 0;                    // 46
    virtual void SetMaterialState(MaterialState* state) = 0;            // 47
    virtual void SetPolygonOffsetState(PolygonOffsetState* state) = 0;  // 48
    virtual void SetStencilState(StencilState* state) = 0;              // 49
    virtual void SetWireframeState(WireframeState* state) = 0;          // 50
    virtual void SetZBufferState(ZBufferState* state) = 0;              // 51
    // 52, 53: kind 0 renderer constant, 1 numerical constant, 2 user constant.
    virtual void SetVertexProgramConstants(int kind, int baseRegister, int registerCount,
                                           const float* data) = 0;
    virtual void SetPixelProgramConstants(int kind, int baseRegister, int registerCount,
                                          const float* data) = 0;
    virtual void SetTextureEnvironment(int mode, const ColorRGBA* color) = 0;          // 54
    virtual void SetColorMask(bool red, bool green, bool blue, bool alpha);            // 55
    virtual void GetColorMask(bool& red, bool& green, bool& blue, bool& alpha) const;  // 56
    virtual void EnableUserClipPlane(int index, const Plane3f* plane) = 0;             // 57
    virtual void DisableUserClipPlane(int index) = 0;                                  // 58
    // 59, 60: unless keepMatrix, the base copies the camera's view or projection matrix
    // (when there is a camera); back ends then load the matrix in force into the device.
    virtual void OnFrameChange(bool keepMatrix);
    virtual void OnFrustumChange(bool keepMatrix);
    virtual void OnViewportChange() = 0;                                // 61
    virtual void OnDepthRangeChange() = 0;                              // 62
    virtual void PushScissor(const float rect[4], bool flipY) = 0;      // 63
    virtual void PopScissor() = 0;                                      // 64
    virtual void SetViewport(int x, int y, int width, int height) = 0;  // 65
    virtual void PushWorldTransformation();                             // 66
    virtual void PopWorldTransformation();                              // 67: nothing
    virtual void DrawElements() = 0;                                    // 68
    // 69 to 89: device objects of the resources, named by identifiers (see Bindable).
    virtual bool OnLoadVertexProgram(ResourceId& identifier, Program* program) = 0;  // 69
    virtual void OnReleaseVertexProgram(ResourceId identifier) = 0;                  // 70
    virtual bool OnLoadPixelProgram(ResourceId& identifier, Program* program) = 0;   // 71
    virtual void OnReleasePixelProgram(ResourceId identifier) = 0;                   // 72
    // 73: identifier is 0, or the current one when the texture is reloaded.
    virtual void OnLoadTexture(ResourceId& identifier, Texture* texture) = 0;
    virtual void OnReleaseTexture(ResourceId identifier) = 0;                     // 74
    virtual int OnApplyTextureParameters(Texture* texture, bool* noMipmaps) = 0;  // 75
    virtual void OnLoadVertexBuffer(ResourceId& identifier, const Attributes& input,
                                    const Attributes& output, VertexBuffer* buffer) = 0;  // 76
    // 77: deleteBuffer true also deletes the device buffer.
    virtual void OnReleaseVertexBuffer(ResourceId identifier, bool deleteBuffer) = 0;
    virtual void OnLoadIndexBuffer(ResourceId& identifier, IndexBuffer* buffer) = 0;  // 78
    virtual void OnReleaseIndexBuffer(ResourceId identifier) = 0;                     // 79
    virtual void OnEnableVertexProgram(ResourceId identifier) = 0;                    // 80
    virtual void OnDisableVertexProgram(ResourceId identifier) = 0;                   // 81
    virtual void OnEnablePixelProgram(ResourceId identifier) = 0;                     // 82
    virtual void OnDisablePixelProgram(ResourceId identifier) = 0;                    // 83
    virtual void OnEnableTexture(ResourceId identifier) = 0;                          // 84
    virtual void OnDisableTexture(ResourceId identifier) = 0;                         // 85
    virtual void OnEnableVertexBuffer(ResourceId identifier) = 0;                     // 86
    virtual void OnDisableVertexBuffer(ResourceId identifier) = 0;                    // 87
    virtual void OnEnableIndexBuffer(ResourceId identifier) = 0;                      // 88
    virtual void OnDisableIndexBuffer(ResourceId identifier) = 0;                     // 89
    virtual bool TakeDeviceResetFlag();                                               // 90: false
    // 91, 92: the renderer's own helper resources. The base marks them loaded or released;
    // back ends override both and call the base.
    virtual void LoadResources();
    virtual void ReleaseResources();
    virtual void CreateHelperGeometry() = 0;   // 93
    virtual void ReleaseHelperGeometry() = 0;  // 94
    // 95 to 102: fixed-function lights.
    virtual void SetLightAmbient(int light, const ColorRGB* color) = 0;
    virtual void SetLightDiffuse(int light, const ColorRGB* color) = 0;
    virtual void SetLightSpecular(int light, const ColorRGB* color) = 0;
    virtual void SetLightAttenuation(int light, float constant, float linear, float quadratic) = 0;
    virtual void SetLightPosition(int light, const Vector3f* position, float w) = 0;
    virtual void SetLightSpotDirection(int light, const Vector3f* direction) = 0;
    virtual void SetLightSpotExponent(int light, float exponent) = 0;
    virtual void SetLightSpotCutoff(int light, float angle) = 0;
    // 103 to 106: texture matrices.
    virtual void BeginTextureMatrices() = 0;
    virtual void LoadTextureMatrix(const Matrix4f* matrix, int unit, bool flag) = 0;
    virtual void LoadIdentityTextureMatrix(int unit) = 0;
    virtual void EndTextureMatrices() = 0;
    virtual FrameBuffer* GetFrameBuffer() const;       // 107: render target
    virtual void SetSharedResources(void* resources);  // 108: nothing
    virtual void EnableStateCache() = 0;               // 109
    virtual void DisableStateCache() = 0;              // 110
    virtual bool IsStateCacheEnabled() const = 0;      // 111
    // 112 to 127: fonts and text measurement (font type 0 texture, 1 vector).
    virtual bool SetFont(int fontType, const char* face, int size, bool bold, bool italic) = 0;
    virtual bool SetFontSize(int fontType, int size) = 0;
    virtual bool SetFontMap(int fontType, int map) = 0;
    virtual bool SetVectorFontScale(const Vector3f& scale) = 0;
    virtual bool SetVectorFontCurveSteps(int steps) = 0;
    virtual Geometry* CreateTextGeometry(const char* text, const Attributes& attributes, int mode,
                                         bool backFaces, float depth, float bevel) = 0;
    virtual Font* GetFont(int fontType) = 0;
    virtual Vector3f GetTextExtentW(Font* font, const char16_t* text, float* advances) = 0;
    virtual Vector3f GetTextExtentByTypeW(int fontType, const char16_t* text, float* advances) = 0;
    virtual Vector3f GetTextExtentA(Font* font, const char* text, float* advances) = 0;
    virtual Vector3f GetTextExtentByTypeA(int fontType, const char* text, float* advances) = 0;
    virtual Vector3f GetFontHeight(Font* font) = 0;
    virtual Vector3f GetFontHeightByType(int fontType) = 0;
    // 125: type 0 a texture font, 1 a vector font, anything else null.
    virtual Font* CreateFontByType(int type, const char* face, int size, bool bold, bool italic);
    virtual Font* CreateTextureFont(const char* face, int size, bool bold, bool italic) = 0;
    virtual Font* CreateVectorFont(const char* face, int size, bool bold, bool italic) = 0;
    virtual void ReadBackBuffer(uint8_t* buffer) = 0;  // 128
    // 129 to 139: helper drawing.
    virtual void DrawRectangle(const Rectangle& rectangle, const ColorRGBA& color, bool invert,
                               bool textured, bool rectangleTexture, bool filled,
                               float outlineWidth, bool premultiplied, bool depthView,
                               float depthExponent, bool scaledTexture, float scale) = 0;
    virtual void DrawTexturePreview(const Rectangle& rectangle, bool rectangleTexture, bool red,
                                    bool green, bool blue, bool alpha, float brightness,
                                    float contrast, const float* region) = 0;
    virtual void DrawCubeTexturePreview(int ignored, const Rectangle& rectangle, bool usePrograms,
                                        bool red, bool green, bool blue, bool alpha,
                                        float brightness, float contrast) = 0;
    virtual void DrawImage(const Rectangle& rectangle, Image* image) = 0;
    virtual void BeginEdgeOverlay(float bias, float scale, bool flag) = 0;
    virtual void DrawEdgeOverlay(float nearDistance, float farDistance, int side) = 0;
    virtual void EndEdgeOverlay() = 0;
    virtual void DrawGrid(int firstRow, int rowCount, const int* columnRanges,
                          const Matrix3f& frame, bool noCells, float cellSize,
                          const ColorRGBA& cellColor, bool cull, bool flip,
                          const ColorRGBA& rowAxisColor, const ColorRGBA& columnAxisColor,
                          const Plane3f& plane) = 0;
    virtual void DrawTranslateTool(int planeAxis, bool centred, int colorFlags,
                                   const ColorRGBA& color, const ColorRGBA& planeColor,
                                   bool overlay) = 0;
    virtual void DrawRotateTool(int colorFlags, const ColorRGBA& color, bool onlyFlagged) = 0;
    virtual void DrawUnitCube(bool faces, float edgeWidth) = 0;
    virtual bool Begin2D();                                       // 140: drawing mode 2
    virtual void End2D();                                         // 141: drawing mode 0
    virtual void PushTransformation(const Matrix4f* matrix) = 0;  // 142
    // 143: PushTransformation with the transformation's homogeneous matrix.
    virtual void PushTransformationT(const Transformation* transformation);
    virtual void PopTransformation() = 0;  // 144
    // 145 to 148: temporary projections; RestoreProjection gives back the saved one.
    virtual void SetObliqueNearPlane(const float plane[4], bool flipA, bool flipB);
    virtual void SetProjectionDepth(float depth, bool nearSide);
    virtual void SetInfiniteProjection(bool atInfinity);
    virtual void RestoreProjection();
    virtual void DrawHelperShape(const char* name, const ColorRGBA& color) = 0;              // 149
    virtual void DrawLightSymbol(LightNode* light, bool flag, float size, float scale) = 0;  // 150
    virtual void DrawCameraSymbol(CameraNode* camera, bool flag, float size, float scale,
                                  const ColorRGBA& color) = 0;      // 151
    virtual void DrawSkyBackground(SkyBackground* sky, bool flag);  // 152
    virtual void DrawDepthBuffer(uint32_t& texture, int width, int height,
                                 int precision) = 0;               // 153
    virtual void ReleaseScreenTexture(uint32_t texture) = 0;       // 154
    virtual void SetBucketStates(int bucket, bool depthPass) = 0;  // 155
    virtual void SaveContext() = 0;                                // 156
    virtual void RestoreContext() = 0;                             // 157
    // 158 to 162: the device state cache forgets a binding of an identifier being released.
    virtual void ForgetVertexProgram(ResourceId identifier) = 0;
    virtual void ForgetPixelProgram(ResourceId identifier) = 0;
    virtual void ForgetTexture(ResourceId identifier) = 0;
    virtual void ForgetIndexBuffer(ResourceId identifier) = 0;
    virtual void ForgetVertexBuffer(ResourceId identifier) = 0;
    virtual Image* ScaleImage(Image* image, int width, int height, bool sizeOnly) = 0;  // 163
    // 164: the renderer's script value on the machine's stack; its stack index, or 0.
    virtual int PushToLua(VirtualMachine* machine, bool owned);
    // 165: whether this renderer owns its capability profile (and so fills it).
    virtual bool DetectCapabilities();

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // ---- Resources (load on first use, share, enable, release) -------------------------

    // Loading: nothing for a null resource; a resource already loaded on this renderer is
    // not loaded again (a texture whose image was replaced is). When another renderer
    // holds the resource, its first identifier is shared; otherwise the back end creates
    // the device object. A program the back end refuses gets no entry and is tried again
    // next time. A vertex buffer's device layout is decided by its first load.
    void LoadVertexProgram(Program* program);
    void LoadPixelProgram(Program* program);
    void LoadTexture(Texture* texture);
    void LoadVertexBuffer(const Attributes& input, const Attributes& output, VertexBuffer* buffer);
    void LoadIndexBuffer(IndexBuffer* buffer);

    // Releasing (the operations stored in the Bindable entries): nothing for null or for a
    // resource this renderer does not hold. The state cache forgets the identifier; the
    // device object is freed only by its last holder; the entry is removed.
    void ReleaseVertexProgram(Bindable* bindable);
    void ReleasePixelProgram(Bindable* bindable);
    void ReleaseTexture(Bindable* bindable);
    void ReleaseVertexBuffer(Bindable* bindable);
    void ReleaseIndexBuffer(Bindable* bindable);

    // Enabling: load, then bind with this renderer's identifier.
    void EnableTexture(Texture* texture);
    void DisableTexture(Texture* texture);
    // Loads and binds a vertex buffer; answers its identifier (0 for none).
    ResourceId EnableVertexBuffer(const Attributes& input, const Attributes& output,
                                  VertexBuffer* buffer);
    void DisableVertexBuffer(ResourceId identifier);
    void EnableIndexBuffer(IndexBuffer* buffer);
    void DisableIndexBuffer(IndexBuffer* buffer);

    // Shading atoms that keep per-renderer resources (render targets, shadow maps) register
    // here so that ReleaseAll can tell them to release those resources.
    void RegisterAtomResources(ShadingAtom* atom);
    void UnregisterAtomResources(ShadingAtom* atom);
    // Installed by the shading layer: how ReleaseAll tells an atom to release what it keeps
    // for this renderer (null until installed; atoms are then only forgotten).
    using AtomReleaseHook = void (*)(ShadingAtom* atom, Renderer* renderer);
    static void SetAtomReleaseHook(AtomReleaseHook hook);

    // The teardown of every per-renderer resource: registered atoms release theirs, frame
    // buffers are destroyed from the last to the first, then every bound resource releases
    // its entries of this renderer. Back-end destructors call it; answers true.
    bool ReleaseAll();
    // Loads the helper resources once (MakeCurrent(true) first); whether it did.
    bool EnsureResources();
    bool AreResourcesLoaded() const { return m_resourcesLoaded; }

    // The Bindables holding an entry for this renderer (kept by Bindable).
    const std::set<Bindable*>& GetBoundResources() const { return m_boundResources; }
    // The frame buffers created for this renderer, in creation order (kept by FrameBuffer).
    const std::vector<FrameBuffer*>& GetFrameBuffers() const { return m_frameBuffers; }
    const std::set<ShadingAtom*>& GetAtomResources() const { return m_atomResources; }
    // Texture unit for the next texture load or enable; -1 lets the back end choose.
    int GetTextureUnit() const { return m_textureUnit; }
    void SetTextureUnit(int unit) { m_textureUnit = unit; }

    // ---- Camera -----------------------------------------------------------------------

    // Makes the camera the one this renderer draws through: the previous camera's link to
    // the renderer is cleared and the new one's set (the renderer holds no reference);
    // then, with a camera, OnFrustumChange(false), OnViewportChange() when updateViewport,
    // and OnFrameChange(false). A null camera only clears.
    void SetCamera(Camera* camera, bool updateViewport);
    Camera* GetCamera() const { return m_camera; }
    // A dying camera leaves the renderer without a camera.
    void ForgetCamera(Camera* camera);
    // A perspective camera named "SpareCamera" for passes that need one of their own (made
    // on first use, held until the renderer goes).
    Camera* GetSpareCamera() const;

    // ---- Target, size and state --------------------------------------------------------

    // The effective size of the current render target, else the window's size.
    void GetTargetSize(int& width, int& height) const;
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetApiKind() const { return m_apiKind; }
    int GetColorFormat() const { return m_colorFormat; }
    int GetDepthFormat() const { return m_depthFormat; }
    int GetStencilFormat() const { return m_stencilFormat; }
    int GetBuffering() const { return m_buffering; }
    int GetMultisampling() const { return m_multisampling; }
    const ColorRGBA& GetBackgroundColor() const { return m_backgroundColor; }
    int GetDrawingMode() const { return m_drawingMode; }
    Renderer* GetSharedRenderer() const { return m_sharedRenderer; }
    bool OwnsCaps() const { return m_ownsCaps; }

    const Matrix4f& GetWorldMatrix() const { return m_worldMatrix; }
    const Matrix4f& GetViewMatrix() const { return m_viewMatrix; }
    const Matrix4f& GetProjectionMatrix() const { return m_projectionMatrix; }

    // Device limits, set by the back end from its capability profile.
    int GetMaxLights() const { return m_maxLights; }
    int GetMaxColors() const { return m_maxColors; }
    int GetMaxTCoords() const { return m_maxTCoords; }
    int GetMaxSamples() const { return m_maxSamples; }
    float GetMaxAnisotropy() const { return m_maxAnisotropy; }
    int GetMaxVShaderImages() const { return m_maxVShaderImages; }
    int GetMaxPShaderImages() const { return m_maxPShaderImages; }
    int GetMaxStencilIndices() const { return m_maxStencilIndices; }
    int GetMaxUserClipPlanes() const { return m_maxUserClipPlanes; }

    RendererVendor GetVendor() const { return m_vendor; }
    bool IsRadeon() const { return m_isRadeon; }
    bool IsGeForceFX() const { return m_isGeForceFX; }

    // ---- Process-wide state ------------------------------------------------------------

    // Display name of a RendererAPI value: "(unknown)", "OpenGL", "Direct3D 9"; "" for
    // any other value.
    static const char* GetTypeName(int api);
    static RendererAPI GetCurrentAPI() { return ms_currentAPI; }
    static bool SupportsNonPowerOfTwoTextures() { return ms_nonPowerOfTwoTextures; }
    static bool SupportsRectTextures() { return ms_rectangleTextures; }
    static bool SupportsAnisotropy() { return ms_anisotropy; }
    static bool SupportsFragmentShadows() { return ms_fragmentShadows; }
    // 1 for x > 0, -1 for x < 0, 0 otherwise.
    static float SignOf(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

protected:
    // Only back ends construct renderers. sharedRenderer may be null (a master renderer).
    Renderer(int colorFormat, int depthFormat, int stencilFormat, int buffering, int multisampling,
             int width, int height, Renderer* sharedRenderer, int apiKind);

    // The capability flags copied from the profile of the renderer being activated.
    static void SetProcessCapabilities(bool nonPowerOfTwo, bool rectangle, bool anisotropy,
                                       bool fragmentShadows);

    int m_apiKind;
    bool m_fencePass = false;
    bool m_applyingFencePass = false;
    int m_maxLights = 0;
    int m_maxColors = 0;
    int m_maxTCoords = 0;
    int m_maxSamples = 0;
    float m_maxAnisotropy = 0.0f;
    int m_maxVShaderImages = 0;
    int m_maxPShaderImages = 0;
    int m_maxStencilIndices = 0;
    int m_maxUserClipPlanes = 0;
    int m_colorFormat, m_depthFormat, m_stencilFormat, m_buffering, m_multisampling;
    int m_width, m_height;
    ColorRGBA m_backgroundColor;
    bool m_allowRed = false, m_allowGreen = false, m_allowBlue = false, m_allowAlpha = false;
    Matrix4f m_worldMatrix, m_savedWorldMatrix;
    Matrix4f m_viewMatrix, m_savedViewMatrix;
    Matrix4f m_projectionMatrix, m_savedProjectionMatrix;
    bool m_obliqueNearPlane = false;
    bool m_obliqueFlipA = false, m_obliqueFlipB = false;
    float m_obliquePlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_reverseCulling = false;
    bool m_fullscreen = false;
    bool m_verticalSync = false;
    int m_vertexLayoutMode = 1;
    int m_textureUnit = -1;
    bool m_resourcesLoaded = false;
    FrameBuffer* m_renderTarget = nullptr;
    RendererVendor m_vendor = RV_UNKNOWN;
    bool m_isGeForceFX = false;
    bool m_isRadeon = false;
    bool m_multisamplingAvailable = true;
    bool m_cacheConstants, m_compareConstants;
    bool m_loadFixedFunctionMatrices = true;
    int m_drawingMode = 0;
    Renderer* m_sharedRenderer;
    bool m_ownsCaps;
    Camera* m_camera = nullptr;  // not counted; see SetCamera

private:
    friend class Bindable;
    friend class FrameBuffer;

    // The common load protocol; `create` asks the back end for a device object and answers
    // whether it made one.
    template <class Create>
    void LoadBindable(Bindable* bindable, BindableRelease release, bool recordOnlyOnSuccess,
                      Create create);
    // The common release protocol.
    template <class Forget, class Free>
    void ReleaseBindable(Bindable* bindable, Forget forget, Free free);

    std::set<Bindable*> m_boundResources;
    std::vector<FrameBuffer*> m_frameBuffers;
    std::set<ShadingAtom*> m_atomResources;
    mutable Camera* m_spareCamera = nullptr;  // counted
    static AtomReleaseHook ms_atomReleaseHook;
    static RendererAPI ms_currentAPI;
    static bool ms_nonPowerOfTwoTextures;
    static bool ms_rectangleTextures;
    static bool ms_anisotropy;
    static bool ms_fragmentShadows;
};

}  // namespace QOR
