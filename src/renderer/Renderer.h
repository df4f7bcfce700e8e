// Renderer: the abstract drawing interface of the engine. Every render window owns one; the
// back ends (OpenGL, Direct3D 9) derive from it and supply the pure operations, which touch
// the graphics device. The base class keeps what does not depend on the device: the window
// and frame-buffer parameters, the matrices, the drawing mode, the device limits, and the
// per-renderer resource bookkeeping: it decides when a vertex buffer, index buffer,
// texture or program is loaded, shared with another renderer or released, and calls the
// back end's On... and Forget... operations for the device work.
//
// The virtual operations are listed once, in their fixed slot order, in
// RendererOperations.inc; Renderer and every back end expand that list, and back ends append
// their own operations after the last slot. A renderer is not an engine Object: it has no
// reference count, no name and no stream form.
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
class Renderer;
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

// What a back end passes to the Renderer constructor: the frame-buffer parameters of the
// window (their values are the back end's), its size, the renderer it shares resources and
// capabilities with (null for a master renderer) and its API kind (RendererAPI).
struct RendererConfig {
    int colorFormat = 0;
    int depthFormat = 0;
    int stencilFormat = 0;
    int buffering = 0;
    int multisampling = 0;
    int width = 0;
    int height = 0;
    Renderer* sharedRenderer = nullptr;
    int apiKind = RA_UNKNOWN;
};

class Renderer {
public:
    // ---- Virtual operations, in slot order (RendererOperations.inc) --------------------
#define QOR_RENDERER_OP(result, name, parameters, ...) \
    virtual result name parameters __VA_ARGS__ = 0;
#define QOR_RENDERER_BASE_OP(result, name, parameters, ...) \
    virtual result name parameters __VA_ARGS__;
#define QOR_RENDERER_DESTRUCTOR() virtual ~Renderer();
#include "renderer/RendererOperations.inc"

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
    // The renderer activated last, while it lives; null before the first activation.
    static Renderer* GetActive() { return ms_active; }
    // True at start: the OpenGL back end has the driver build the mipmaps of a texture while
    // it uploads it; false: it builds them with an explicit call after the upload. The
    // preference LEGACY_MIPMAPS sets it.
    static inline bool LegacyMipmaps = true;
    static bool SupportsNonPowerOfTwoTextures() { return ms_nonPowerOfTwoTextures; }
    static bool SupportsRectTextures() { return ms_rectangleTextures; }
    static bool SupportsAnisotropy() { return ms_anisotropy; }
    static bool SupportsFragmentShadows() { return ms_fragmentShadows; }
    // 1 for x > 0, -1 for x < 0, 0 otherwise.
    static float SignOf(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

protected:
    // Only back ends construct renderers.
    explicit Renderer(const RendererConfig& config);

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
    static Renderer* ms_active;
    static bool ms_nonPowerOfTwoTextures;
    static bool ms_rectangleTextures;
    static bool ms_anisotropy;
    static bool ms_fragmentShadows;
};

}  // namespace QOR
