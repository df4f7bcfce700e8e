// Renderer: the abstract drawing interface of the engine. Every render window owns one; the
// back ends (OpenGL, Direct3D 9) derive from it and supply the pure operations, which touch
// the graphics device. The base class keeps what does not depend on the device: the window
// and frame-buffer parameters, the camera and matrices, the seven global states in force
// with their enable flags, the device limits, the capability profile, the named state
// presets and auxiliary effects, and the per-renderer resource bookkeeping: it decides when
// a vertex buffer, index buffer, texture or program is loaded, shared with another renderer
// or released, and calls the back end's On... and Forget... operations for the device work.
//
// Drawing (RendererPipeline.cpp): a visible set or the five buckets of a bucket manager
// (OCCLUDER, OPAQUE, DECAL, FENCE, the sky, TRANSPARENT walked backwards), optionally after
// a depth-only pre-pass; each geometry through its core effect (compiled on demand, then
// applied: effect preparation, programs, constants, textures, states, draw) or through its
// plain shader effects pass by pass. Program constants 0 to 116 and their upload cache:
// RendererConstants.cpp; effect preparation (extra passes, light slots, texture matrices):
// RendererEffects.cpp; the script class QOR.Renderer: RendererScript.cpp.
//
// The virtual operations are listed once, in their fixed slot order, in
// RendererOperations.inc; Renderer and every back end expand that list, and back ends append
// their own operations after the last slot. A renderer is not an engine Object: it has no
// reference count, no name and no stream form.
//
// Teardown: a back end's destructor calls ReleaseAll() while its own operations still run,
// then the base destructor runs.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/Bindable.h"
#include "graphics/GlobalState.h"
#include "graphics/ProgramConstant.h"
#include "graphics/TaggedVector4.h"
#include "math/ColorRGB.h"
#include "math/ColorRGBA.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Plane3.h"
#include "math/Rectangle.h"
#include "math/Vector3.h"
#include "object/ObjectPointer.h"
#include "scene/ScriptAddressBox.h"

struct lua_State;

namespace QOR {

class AlphaState;
class BucketManager;
class Camera;
class CameraNode;
class CoreEffect;
class CullState;
class Font;
class FrameBuffer;
class Geometry;
class Image;
class IndexBuffer;
class Light;
class LightNode;
class MaterialState;
class PolygonOffsetState;
class Program;
class Renderer;
class RenderingCaps;
class ShaderEffect;
class ShadingAtom;
class SkyBackground;
class Spatial;
class StencilState;
class Texture;
class Transformation;
class VertexBuffer;
class VirtualMachine;
class VisibleSet;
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

    // ---- The frame's top strip (a menu bar the program draws) ---------------------------
    // A strip of that many rows (0: none) that every DisplayBackBuffer shows above the
    // client area, as wide as the renderer. BeginFrameTop directs the drawing into the strip
    // (the target size is the strip's until EndFrameTop); false when there is none. Only a
    // back end that presents into a window has one. A drawing that keeps to the columns from
    // left up to right lets the strip be shown anew by those columns alone.
    virtual void SetFrameTop(int height) { (void)height; }
    virtual bool BeginFrameTop(int left = 0, int right = INT32_MAX) {
        (void)left, (void)right;
        return false;
    }
    virtual void EndFrameTop() {}
    // Shows the strip drawn anew; a back end that cannot show it alone presents the window.
    virtual void DisplayFrameTop() { DisplayBackBuffer({}); }
    // Whether the strip still holds what was last drawn into it (else the next drawing must
    // cover it whole), and whether the window shows that drawing since.
    virtual bool IsFrameTopKept() const { return false; }
    virtual bool IsFrameTopShown() const { return false; }
    // Texts and plain rectangles drawn between BeginTextRun and EndTextRun may share one setup
    // (scissors pushed and popped among them may wait); they look as if drawn one by one, other
    // drawing ends the shared setup first, and EndTextRun leaves what a text drawn alone does.
    virtual void BeginTextRun() {}
    virtual void EndTextRun() {}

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

    // Releases the geometry's buffers, then what each of its effects keeps for this renderer.
    void ReleaseGeometryResources(Geometry* geometry);

    // Shading atoms that keep per-renderer resources (render targets, shadow maps) register
    // here so that ReleaseAll can tell them to release those resources.
    void RegisterAtomResources(ShadingAtom* atom);
    void UnregisterAtomResources(ShadingAtom* atom);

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

    // ---- Drawing (RendererPipeline.cpp) -------------------------------------------------

    // Every geometry of the set; a geometry inside the brackets of a global effect is drawn
    // by that effect. With depthPrepass the geometry is first drawn depth-only with
    // "AuxZOnly", then in colour with the depth test LEQUAL.
    void DrawVisibleSet(const VisibleSet& set, bool depthPrepass);
    // The buckets OCCLUDER, OPAQUE, DECAL, FENCE, then the sky (when drawSky and the
    // manager has one, and the FENCE bucket could be walked), then TRANSPARENT backwards.
    // With depthPrepass the OCCLUDER and OPAQUE buckets are first drawn depth-only; with
    // depthPrepass or depthReady the back end tests depth EQUAL without writing.
    void DrawBuckets(BucketManager* buckets, bool depthPrepass, bool drawSky, bool depthReady);
    // One geometry: through the enabled effect, or its core effect (compiled when named ""),
    // or "AuxEmpty" without effects, or its plain shader effects. fenceOnly draws only its
    // reduced (alpha-tested) form.
    void DrawGeometry(Geometry* geometry, bool fenceOnly);
    // Draws the current geometry with a core effect; false when the effect is invalid or
    // became invalid on the way (nothing drawn then).
    bool ApplyEffect(CoreEffect* effect);
    // Draws the current geometry with a plain shader effect, all passes; primary is false
    // afterwards (later effects of the geometry blend onto it).
    void DrawShaderEffect(ShaderEffect* effect, bool& primary);
    // Makes a core effect current for the following geometries (an invalid one is replaced
    // by "AuxChecker"); with useFencePasses they are drawn in their reduced form. True.
    bool EnableEffect(CoreEffect* effect, bool useFencePasses);
    // EnableEffect with an auxiliary effect; false when an effect is enabled already or the
    // name is unknown.
    bool EnableAuxEffect(const std::string& name, bool useFencePasses);
    // False when no effect is enabled.
    bool DisableEffect();
    void EnableCheckerEffect();
    CoreEffect* GetEnabledEffect() const { return m_enabledEffect; }
    CoreEffect* GetAppliedEffect() const { return m_appliedEffect; }
    Geometry* GetCurrentGeometry() const { return m_currentGeometry; }
    bool IsFencePass() const { return m_fencePass; }
    bool IsApplyingFencePass() const { return m_applyingFencePass; }
    const Attributes& GetRenderAttributes() const { return m_renderAttributes; }

    // ---- Global states, enables, presets, buckets ----------------------------------------

    // The state in force of a kind (GlobalState::ALPHA .. ZBUFFER), or null.
    GlobalState* GetState(int type) const;
    AlphaState* GetAlphaState() const;
    MaterialState* GetMaterialState() const;
    ZBufferState* GetZBufferState() const;
    // Passes each non-null entry of the seven to its kind's setter.
    void SetGlobalStates(GlobalState* const states[GlobalState::QUANTITY]);
    // Passes the process-wide default of each kind whose entry is non-null.
    void RestoreGlobalStates(GlobalState* const states[GlobalState::QUANTITY]);
    // Whether a kind's setter accepts new states; the stack saves and restores all seven.
    bool GetStateEnable(int type) const;
    void SetStateEnable(int type, bool enabled);
    void PushGlobalStateEnables();
    // An empty stack leaves the enables as they are.
    void PopGlobalStateEnables();
    int GetStateEnableDepth() const { return int(m_stateEnableStack.size()); }
    // The presets "StencilWrite", "StencilMask", "PolygonOffset", "ZLEqual", "ZOff" and
    // "AlphaTransparency" (made by a renderer that owns its profile).
    void CreateStatePresets();
    GlobalState* FindNamedState(const std::string& name) const;
    // Passes the preset to its kind's setter; false (nothing changed) for an unknown name.
    bool ApplyNamedState(const std::string& name);
    // Saves and restores the bucket being drawn around a nested pass.
    void PushBucketState();
    // An empty stack leaves everything as it is.
    void PopBucketState();
    int GetBucketStackDepth() const { return int(m_bucketStack.size()); }
    BucketManager* GetCurrentBuckets() const { return m_currentBuckets; }
    int GetCurrentBucket() const { return m_currentBucket; }
    bool IsDepthPrepass() const { return m_depthPrepass; }
    // An auxiliary effect of the renderer that owns the profile, or null.
    CoreEffect* FindAuxiliaryEffect(const std::string& name) const;
    // Builds the auxiliary effects (a renderer that owns its profile); releases them.
    void LoadAuxiliaryPrograms();
    void ReleaseAuxiliaryPrograms();

    // ---- Program constants (RendererConstants.cpp) -----------------------------------------

    // Fills values (4 floats per register) for a constant id. Ids 0 to 116 are computed here
    // and answer true; higher ids go to SetProgramConstant.
    bool SetConstant(int id, float* values);
    // Form 0 to 3 (plain, transpose, inverse, transposed inverse) of m as 16 floats.
    static void CopyMatrixConstant(const Matrix4f& m, int form, float* values);
    // The generated-program constants, ids 117 to 254: true when the values were computed
    // now, false when unchanged since the effect last computed them or the id is unknown
    // (values untouched then).
    bool SetProgramConstant(int id, float* values);
    // Uploads a core effect's constants (idFilter -1 all; bit 0 the matrix ids below 24,
    // bit 1 the others), skipping registers the program already holds when the cache is on.
    void UploadEffectConstants(CoreEffect* effect, int idFilter);
    // Loads and binds a program whose constants the caller uploads; false when the back end
    // refused it.
    bool EnableVertexProgram(Program* program);
    bool EnablePixelProgram(Program* program);
    // The camera of projected textures, read by constants 36 to 44; not owned.
    void SetProjector(Camera* projector) { m_projector = projector; }
    Camera* GetProjector() const { return m_projector; }
    bool CachesConstants() const { return m_cacheConstants && m_compareConstants; }

    // ---- Effect preparation (RendererEffects.cpp) -----------------------------------------

    // The extra passes an effect samples, each only while it is out of date and no pass is
    // running.
    void UpdateShadowMaps(CoreEffect* effect);
    void UpdateRefraction(CoreEffect* effect);
    void UpdateReflection(CoreEffect* effect);
    // The light slots from the effect's lighting atoms.
    void SetupLights(CoreEffect* effect);
    // One texture matrix per slot that needs one.
    void SetupTextureMatrices(CoreEffect* effect);
    // No extra pass may start: one is running, or the render target sits on another one.
    bool IsPassBlocked() const;
    bool IsDrawingShadowMaps() const { return m_drawingShadowMaps; }
    bool IsDrawingRefraction() const { return m_drawingRefraction; }
    bool IsDrawingReflection() const { return m_drawingReflection; }
    bool IsPlanarPass() const { return m_planarPass; }
    bool GetReverseCulling() const { return m_reverseCulling; }
    void SetReverseCulling(bool reverse) { m_reverseCulling = reverse; }
    // Sets the reverse-culling flag and applies the cull state in force again, so that the
    // device culls the other faces from now on (mirrored views).
    void ApplyReverseCulling(bool reverse);
    // Hands the state in force of a kind to its setter again as a change (whatever the
    // enables), after its values were changed in place.
    void ReapplyState(int type);
    // The frame buffer drawn into, null for the window.
    FrameBuffer* GetRenderTarget() const { return m_renderTarget; }

    // ---- Lights -----------------------------------------------------------------------

    // The light of a slot (counted; null empties it); slots outside 0..MaxLights-1 are
    // ignored (null is read).
    void SetLight(int slot, Light* light);
    Light* GetLight(int slot) const;
    // One matrix per light slot, kept by the back end (null when it keeps none).
    const Matrix4f* GetLightMatrices() const { return m_lightMatrices; }

    // ---- Script class (RendererScript.cpp) ---------------------------------------------

    // QOR.Renderer in the machine, once.
    static bool RegisterClass(VirtualMachine* machine);
    // Pushes QOR.Renderer and answers its index; 0 (nothing pushed) when missing.
    static int GetClassTable(lua_State* state);
    // The renderer boxed at the index, or null (also for a box whose renderer died).
    static Renderer* FromLua(lua_State* state, int index);
    // The script check of a renderer argument against the class of the back end activated
    // last (each back end installs its own when it is activated); null before the first
    // activation.
    using ScriptCheck = Renderer* (*)(lua_State* state, int index);
    static ScriptCheck ActiveFromLua;
    // A renderer argument: a box of the active back end's class, or of QOR.Renderer.
    static Renderer* ArgumentFromLua(lua_State* state, int index);
    ScriptAddressBox& ScriptBox() { return m_scriptBox; }

    // ---- Fonts (RendererText.cpp) ----------------------------------------------------------

    // The renderer's texture font and vector font (either may be null after a SetFont whose
    // face was not found).
    Font* GetTextureFont() const { return m_textureFont; }
    Font* GetVectorFont() const { return m_vectorFont; }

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
    // The projection as the device receives it in program constants: a back end whose
    // rasteriser puts pixel centres elsewhere adjusts it there.
    virtual Matrix4f GetDeviceProjectionMatrix() const { return m_projectionMatrix; }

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
    // The capability profile (the shared renderer's when this one shares).
    RenderingCaps* GetCaps() const { return m_caps; }
    bool IsMultisamplingAvailable() const { return m_multisamplingAvailable; }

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
    // Replaces every occurrence of pattern in text, searching on after each replacement;
    // nothing for an empty pattern or one equal to the replacement. The number replaced.
    static int ReplaceText(std::string& text, const std::string& pattern,
                           const std::string& replacement);

protected:
    // Only back ends construct renderers.
    explicit Renderer(const RendererConfig& config);

    // The capability flags copied from the profile of the renderer being activated.
    static void SetProcessCapabilities(bool nonPowerOfTwo, bool rectangle, bool anisotropy,
                                       bool fragmentShadows);
    // MaxLights empty light slots (a back end's Initialize).
    void AllocateLights();
    // The state setters' common step: while the kind is enabled and the state differs from
    // the one in force, the new one (counted, null allowed) takes its place. Whether it did.
    bool StoreState(int type, GlobalState* state);

    Attributes m_renderAttributes;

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
    Camera* m_projector = nullptr;
    const Matrix4f* m_lightMatrices = nullptr;
    Geometry* m_currentGeometry = nullptr;
    CoreEffect* m_enabledEffect = nullptr;
    CoreEffect* m_appliedEffect = nullptr;
    bool m_useFencePasses = false;
    bool m_drawingShadowMaps = false;
    bool m_drawingRefraction = false;
    bool m_planarPass = false;
    bool m_drawingReflection = false;
    RenderingCaps* m_caps;

private:
    // A bucket being drawn, saved around nested passes.
    struct BucketRecord {
        BucketManager* Buckets = nullptr;
        int Bucket = 0;
        bool DepthPrepass = false;
    };
    using StateEnables = std::array<bool, GlobalState::QUANTITY>;

    // Draws the geometries of one bucket (nothing for an empty one).
    void DrawBucket(BucketManager& buckets, int bucket, bool reverse, bool depthTested);
    // The reduced form of DrawGeometry (step 2).
    void DrawReducedGeometry(Geometry* geometry, CoreEffect* core);
    // Binds the textures of the effect's slots (the fence slots in the fence pass); with
    // disable, unbinds them again.
    void BindEffectTextures(CoreEffect* effect, bool disable);
    // Loads the pixel program and binds it while the effect in force is valid.
    void EnableEffectPixelProgram(Program* program);
    // Draws the current geometry's buffers with the effect's constants uploaded.
    void DrawWithEffect(CoreEffect* effect);
    // Runs one environment atom's pass (refraction or reflection).
    void UpdateEnvironment(CoreEffect* effect, bool reflection);
    // Uploads one constant list of a core effect.
    void UploadConstantList(std::vector<ProgramConstant>& list, Program* program, bool vertex,
                            int idFilter);
    void UploadFixedList(std::vector<TaggedVector4>& list, Program* program, bool vertex, bool sent,
                         bool cache);
    // The light of constants 45 to 116: the applied effect's, else the light slot's.
    Light* ConstantLight(int light) const;
    // Empties the renderer's script box and forgets its entry.
    void ReleaseScript();
    // Replaces the font of a type in the pair (counted; null allowed).
    void StoreFont(int fontType, Font* font);
    // Drops the pair and takes the renderer's fonts out of the font caches (deviceAlive: the
    // back end still runs, so deleted fonts may free their device objects).
    void ReleaseFonts(bool deviceAlive);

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
    ObjectPointer<GlobalState> m_states[GlobalState::QUANTITY];
    StateEnables m_stateEnables;
    std::deque<StateEnables> m_stateEnableStack;
    std::deque<BucketRecord> m_bucketStack;
    BucketManager* m_currentBuckets = nullptr;
    int m_currentBucket = 0;
    bool m_depthPrepass = false;
    std::vector<ObjectPointer<Light>> m_lights;
    std::map<std::string, ObjectPointer<GlobalState>> m_statePresets;
    std::map<std::string, ObjectPointer<CoreEffect>> m_auxiliaryEffects;
    ScriptAddressBox m_scriptBox;
    Font* m_textureFont = nullptr;  // counted
    Font* m_vectorFont = nullptr;   // counted
    static RendererAPI ms_currentAPI;
    static Renderer* ms_active;
    static bool ms_nonPowerOfTwoTextures;
    static bool ms_rectangleTextures;
    static bool ms_anisotropy;
    static bool ms_fragmentShadows;
};

}  // namespace QOR
