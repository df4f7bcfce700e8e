/*
 * Holds the part of the renderer that does not depend on the back end: cached state, camera and
 * light links, projection changes and the life of device objects. Many virtual bodies here only
 * record a value or do nothing, leaving the device work to a back end. Load functions obtain an
 * identifier through the OnLoad hooks and record it on the resource; enable functions load first
 * and then bind. Release functions undo this, and ReleaseAll has to run while the device still
 * exists, before the destructor. The static members describe the most recently activated renderer,
 * not each one.
 */
#include "renderer/Renderer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "graphics/AlphaState.h"
#include "graphics/Attributes.h"
#include "graphics/CullState.h"
#include "graphics/Effect.h"
#include "graphics/FrameBuffer.h"
#include "graphics/IndexBuffer.h"
#include "graphics/MaterialState.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Program.h"
#include "graphics/StencilState.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/WireframeState.h"
#include "graphics/ZBufferState.h"
#include "math/Transformation.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Light.h"
#include "shading/CoreEffect.h"
#include "shading/ProgramSnippets.h"
#include "shading/RenderingCaps.h"
#include "shading/ShadingAtom.h"
#include "system/System.h"

namespace QOR {

RendererAPI Renderer::ms_currentAPI = RA_UNKNOWN;
Renderer* Renderer::ms_active = nullptr;
bool Renderer::ms_nonPowerOfTwoTextures = false;
bool Renderer::ms_rectangleTextures = false;
bool Renderer::ms_anisotropy = false;
bool Renderer::ms_fragmentShadows = false;

// With a shared renderer the capabilities are borrowed from it, so their owner must outlive this
// object; without one, the renderer creates its own and counts as its own shared renderer.
// m_ownsCaps remembers which case applies and decides whether the destructor deletes them.
Renderer::Renderer(const RendererConfig& config)
    : m_apiKind(config.apiKind),
      m_colorFormat(config.colorFormat),
      m_depthFormat(config.depthFormat),
      m_stencilFormat(config.stencilFormat),
      m_buffering(config.buffering),
      m_multisampling(config.multisampling),
      m_width(config.width),
      m_height(config.height),
      m_backgroundColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_worldMatrix(Matrix4f::IDENTITY),
      m_savedWorldMatrix(Matrix4f::IDENTITY),
      m_viewMatrix(Matrix4f::IDENTITY),
      m_savedViewMatrix(Matrix4f::IDENTITY),
      m_projectionMatrix(Matrix4f::IDENTITY),
      m_savedProjectionMatrix(Matrix4f::IDENTITY),
      // The renderer's own API decides, not the API of whichever renderer was activated
      // last (possibly one already destroyed): a Direct3D 9 renderer made while an OpenGL
      // one is current must not cache, and an OpenGL one made before any activation must.
      m_cacheConstants(config.apiKind == RA_OPENGL),
      m_compareConstants(config.apiKind == RA_OPENGL),
      m_sharedRenderer(config.sharedRenderer ? config.sharedRenderer : this),
      m_ownsCaps(config.sharedRenderer == nullptr),
      m_caps(m_ownsCaps ? new RenderingCaps(config.apiKind) : config.sharedRenderer->m_caps) {
    // StoreState ignores a state type that is not enabled, so all types start enabled.
    m_stateEnables.fill(true);
}

// The derived back end is already gone when this body runs, so virtual calls no longer reach it.
// What follows only cuts links and frees memory on the host side.
Renderer::~Renderer() {
    if (ms_active == this) ms_active = nullptr;
    ReleaseScript();
    // A back end releases everything with ReleaseAll while its device operations still
    // exist. Whatever is left can no longer reach the device: the entries are dropped so
    // that no resource keeps a pointer to this renderer.
    if (!m_boundResources.empty() || !m_frameBuffers.empty()) {
        System::LogFunction(
            "Renderer: %d resources and %d frame buffers still bound at "
            "destruction; their device objects are abandoned\n",
            int(m_boundResources.size()), int(m_frameBuffers.size()));
    }
    while (!m_boundResources.empty()) (*m_boundResources.begin())->DropEntriesOf(this);
    ReleaseFonts(false);
    // The camera is told to forget this renderer before the pointer is dropped, so that it keeps
    // no link to a destroyed object.
    if (m_camera) m_camera->SetRenderer(nullptr);
    m_camera = nullptr;
    // Gives back the reference GetSpareCamera took. The member is emptied first, so nothing
    // reached from the camera's destruction can find it again.
    if (Camera* spare = std::exchange(m_spareCamera, nullptr)) spare->DecrementReferences();
    m_frameBuffers.clear();
    m_atomResources.clear();
    m_lights.clear();
    m_auxiliaryEffects.clear();
    m_statePresets.clear();
    for (ObjectPointer<GlobalState>& state : m_states) state = nullptr;
    // Only the owner deletes; a sharing renderer would otherwise free an object still in use.
    if (m_ownsCaps) delete m_caps;
}

// ---- Base bodies of the virtual operations ------------------------------------------------

void Renderer::Activate() {
    ms_currentAPI = RendererAPI(m_apiKind);
    ms_active = this;
    SetProcessCapabilities(
        m_caps->GetCapability(CT_TEXNPOT) > 0, m_caps->GetCapability(CT_TEXRECT) > 0,
        m_caps->GetCapability(CT_ANISO) > 0, m_caps->GetCapability(CT_PP_FPSHADOW) > 0);
    m_multisamplingAvailable = m_caps->GetAntialiasing(false) > 0;
    // The fixed program texts take the forms the Direct3D 9 shader translation reads while
    // that API is current, and the OpenGL forms again when an OpenGL renderer follows.
    ProgramSnippets::SetDirect3D9Form(ms_currentAPI == RA_D3D);
    System::LogFunction("*** Rendering API is now set on %s (%s)\n", GetTypeName(ms_currentAPI),
                        m_caps->GetAccelerationName());
}

int Renderer::ReplaceText(std::string& text, const std::string& pattern,
                          const std::string& replacement) {
    if (pattern.empty() || pattern == replacement) return 0;
    int replaced = 0;
    // The search resumes after the inserted text, so a replacement containing the pattern is not
    // expanded again: "a" to "ab" turns "aa" into "abab" and returns 2. An empty pattern would
    // match everywhere and is refused up front.
    for (size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacement.size())) {
        text.replace(at, pattern.size(), replacement);
        ++replaced;
    }
    return replaced;
}

void Renderer::SetProcessCapabilities(bool nonPowerOfTwo, bool rectangle, bool anisotropy,
                                      bool fragmentShadows) {
    ms_nonPowerOfTwoTextures = nonPowerOfTwo;
    ms_rectangleTextures = rectangle;
    ms_anisotropy = anisotropy;
    ms_fragmentShadows = fragmentShadows;
}

// With keepState the caller vouches that the state still holds, and nothing is sent again.
// Otherwise the background, viewport, projection and view are set anew, the view only when there
// is a camera to take it from.
void Renderer::MakeCurrent(bool keepState) {
    if (keepState) return;
    SetBackgroundColor(m_backgroundColor);
    OnViewportChange();
    OnFrustumChange(false);
    if (m_camera) OnFrameChange(false);
}

bool Renderer::IsCurrent() const { return true; }

void Renderer::Resize(int width, int height) {
    m_width = width;
    m_height = height;
    OnViewportChange();
}

// Flips the recorded flag only and returns the new value; the base body changes no window.
bool Renderer::ToggleFullscreen() {
    m_fullscreen = !m_fullscreen;
    return m_fullscreen;
}

bool Renderer::IsFullscreen() const { return m_fullscreen; }
void Renderer::SetVerticalSync(bool enabled) { m_verticalSync = enabled; }
bool Renderer::GetVerticalSync() const { return m_verticalSync; }
void Renderer::SetBackgroundColor(const ColorRGBA& color) { m_backgroundColor = color; }
bool Renderer::BeginScene() { return true; }
void Renderer::EndScene() {}

bool Renderer::BeginScreenSpace() {
    // m_drawingMode is 1 in screen space, 2 in 2D, 3 between BeginTriangles and EndTriangles, and
    // 0 outside them. Each end call sets 0 instead of the former mode, so these sections do not
    // nest.
    m_drawingMode = 1;
    return true;
}

void Renderer::EndScreenSpace() { m_drawingMode = 0; }
void Renderer::DrawBoneVolume(Spatial* spatial) { DrawBoundingVolume(spatial); }
void Renderer::BeginTriangles(int) { m_drawingMode = 3; }
void Renderer::EndTriangles() { m_drawingMode = 0; }

void Renderer::SetColorMask(bool red, bool green, bool blue, bool alpha) {
    m_allowRed = red;
    m_allowGreen = green;
    m_allowBlue = blue;
    m_allowAlpha = alpha;
}

void Renderer::GetColorMask(bool& red, bool& green, bool& blue, bool& alpha) const {
    red = m_allowRed;
    green = m_allowGreen;
    blue = m_allowBlue;
    alpha = m_allowAlpha;
}

// Returns true only when the state was really replaced, which lets a caller skip device work for a
// repeated or disabled one. The type is used as an index unchecked, so it must lie between 0 and
// GlobalState::QUANTITY - 1; GetState, by contrast, accepts any number.
bool Renderer::StoreState(int type, GlobalState* state) {
    if (!m_stateEnables[size_t(type)] || m_states[type] == state) return false;
    m_states[type] = state;
    return true;
}

void Renderer::SetAlphaState(AlphaState* state) { StoreState(GlobalState::ALPHA, state); }
void Renderer::SetCullState(CullState* state) { StoreState(GlobalState::CULL, state); }
void Renderer::SetMaterialState(MaterialState* state) { StoreState(GlobalState::MATERIAL, state); }
void Renderer::SetPolygonOffsetState(PolygonOffsetState* state) {
    StoreState(GlobalState::POLYGONOFFSET, state);
}
void Renderer::SetStencilState(StencilState* state) { StoreState(GlobalState::STENCIL, state); }
void Renderer::SetWireframeState(WireframeState* state) {
    StoreState(GlobalState::WIREFRAME, state);
}
void Renderer::SetZBufferState(ZBufferState* state) { StoreState(GlobalState::ZBUFFER, state); }

GlobalState* Renderer::GetState(int type) const {
    return type >= 0 && type < GlobalState::QUANTITY ? m_states[type].Get() : nullptr;
}

// The static_cast relies on each setter storing its own class under its own type index; a state
// stored under another index would be misread here.
AlphaState* Renderer::GetAlphaState() const {
    return static_cast<AlphaState*>(m_states[GlobalState::ALPHA].Get());
}

MaterialState* Renderer::GetMaterialState() const {
    return static_cast<MaterialState*>(m_states[GlobalState::MATERIAL].Get());
}

ZBufferState* Renderer::GetZBufferState() const {
    return static_cast<ZBufferState*>(m_states[GlobalState::ZBUFFER].Get());
}

void Renderer::AllocateLights() {
    // Clearing before resizing empties every slot, so lights set earlier are lost even if the
    // count stays the same. A negative maximum counts as 0.
    m_lights.clear();
    m_lights.resize(size_t(std::max(m_maxLights, 0)));
}

void Renderer::SetLight(int slot, Light* light) {
    // A slot outside the allocated range is ignored, so lights set before AllocateLights has made
    // room are dropped silently.
    if (slot >= 0 && slot < int(m_lights.size())) m_lights[size_t(slot)] = light;
}

Light* Renderer::GetLight(int slot) const {
    return slot >= 0 && slot < int(m_lights.size()) ? m_lights[size_t(slot)].Get() : nullptr;
}

// With keepMatrix the member matrix stands as it is: callers that have just written a matrix of
// their own pass true, so that the camera's does not overwrite it.
void Renderer::OnFrameChange(bool keepMatrix) {
    if (!keepMatrix && m_camera) m_viewMatrix = m_camera->GetViewMatrix();
}

void Renderer::OnFrustumChange(bool keepMatrix) {
    if (!keepMatrix && m_camera) m_projectionMatrix = m_camera->GetProjectionMatrix();
}

void Renderer::SetCamera(Camera* camera, bool updateViewport) {
    // The old camera is detached before the new one is attached. In this order, setting the same
    // camera again leaves it linked; the other way round would end with its link cleared.
    if (m_camera) m_camera->SetRenderer(nullptr);
    if (camera) camera->SetRenderer(this);
    m_camera = camera;
    // Without a camera the view and projection matrices keep their last values.
    if (!camera) return;
    OnFrustumChange(false);
    if (updateViewport) OnViewportChange();
    OnFrameChange(false);
}

// Clears the link only if it is the current camera that asks; it makes no call back to the camera.
void Renderer::ForgetCamera(Camera* camera) {
    if (camera && camera == m_camera) m_camera = nullptr;
}

Camera* Renderer::GetSpareCamera() const {
    // Made on first use and then reused. The reference taken here belongs to the renderer and is
    // given back in its destructor, so callers get a borrowed pointer.
    if (!m_spareCamera) {
        m_spareCamera = new Camera(true);
        m_spareCamera->SetName("SpareCamera");
        m_spareCamera->IncrementReferences();
    }
    return m_spareCamera;
}
void Renderer::PushWorldTransformation() {}
void Renderer::PopWorldTransformation() {}
bool Renderer::TakeDeviceResetFlag() { return false; }
void Renderer::LoadResources() {
    CreateStatePresets();
    LoadAuxiliaryPrograms();
    CreateHelperGeometry();
    m_resourcesLoaded = true;
}

void Renderer::ReleaseResources() {
    // Makes a second release harmless, and also one before the resources were loaded.
    if (!m_resourcesLoaded) return;
    if (m_ownsCaps) m_statePresets.clear();
    ReleaseAuxiliaryPrograms();
    ReleaseHelperGeometry();
    m_resourcesLoaded = false;
}

FrameBuffer* Renderer::GetFrameBuffer() const { return m_renderTarget; }
void Renderer::SetSharedResources(void*) {}

bool Renderer::Begin2D() {
    m_drawingMode = 2;
    return true;
}

void Renderer::End2D() { m_drawingMode = 0; }

// Converts to a homogeneous matrix and passes it on, so a back end has to handle the matrix form
// only. Null pushes nothing, and the caller must then not pop.
void Renderer::PushTransformationT(const Transformation* transformation) {
    if (!transformation) return;
    Matrix4f homogeneous;
    transformation->GetHomogeneous(homogeneous);
    PushTransformation(&homogeneous);
}

// Replaces the depth row of the projection so that the given plane becomes the near plane, while
// x, y and w stay as they were. The plane is in view space, its positive side the one that is
// kept. The entries e[0], e[5] and e[14] are divided by and must not be 0. The unmodified matrix
// is saved for RestoreProjection.
void Renderer::SetObliqueNearPlane(const float plane[4], bool flipA, bool flipB) {
    const bool d3d = m_apiKind == RA_D3D;
    m_obliqueNearPlane = true;
    for (int i = 0; i < 4; ++i) m_obliquePlane[i] = plane[i];
    m_obliqueFlipA = flipA;
    m_obliqueFlipB = flipB;

    Matrix4f m = m_projectionMatrix;
    float* e = m.Data();
    if (flipA && d3d) {
        e[10] = -e[10];
        e[14] = -e[14];
    }
    float m10 = flipB ? -e[10] : e[10];
    if (d3d) m10 = -m10;
    // q is the view-space point at the far corner of the frustum that lies towards the plane's
    // normal. Scaling the plane by its value at q puts that corner at the largest depth.
    const float qx = SignOf(plane[0]) / e[0];
    const float qy = SignOf(plane[1]) / e[5];
    const float qz = d3d ? 1.0f : -1.0f;
    const float qw = (m10 + 1.0f) / e[14];
    const float d = plane[0] * qx + plane[1] * qy + plane[2] * qz + plane[3] * qw;
    const float a = d3d ? 1.0f / d : 2.0f / d;
    const float k = d3d ? 0.0f : (flipA ? -1.0f : 1.0f);

    m_savedProjectionMatrix = m_projectionMatrix;
    // Worked for OpenGL without flips: e[10] = -2 and e[14] = -3 (near 1, far 3) with the plane
    // (0, 0, -1, -2) give qw = 1/3, d = 1/3 and a = 6. The new e[10] is -5 and e[14] is -12, so z
    // = -2 has depth -2 / 2 = -1 and z = -3 has 3 / 3 = 1.
    e[2] = a * plane[0];
    e[6] = a * plane[1];
    e[10] = a * plane[2] + k;
    e[14] = a * plane[3];
    m_projectionMatrix = m;
    // The argument true protects the matrix just written from being replaced by the camera's.
    OnFrustumChange(true);
}

// Narrows the depth range from one side and writes the depth terms of a parallel projection.
// Extents come from the camera; without one both start at 0, so the range is open only for a
// positive near depth to be refused and collapses into the last branch.
void Renderer::SetProjectionDepth(float depth, bool nearSide) {
    float rMin, rMax, uMin, uMax, n, f;
    if (m_camera) {
        m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, n, f);
    } else {
        n = 0.0f;
        f = 0.0f;
    }
    m_savedProjectionMatrix = m_projectionMatrix;
    if (nearSide) {
        n = std::max(n, depth);
    } else {
        f = std::min(f, depth);
    }
    float* e = m_projectionMatrix.Data();
    if (f > n) {
        // Maps n to -1 and f to 1. With extents 1 to 5 and a near depth of 3 the range is 3 to 5,
        // e[10] = -1 and e[14] = -4, so z = -3 gives -1 and z = -5 gives 1.
        e[10] = -2.0f / (f - n);
        e[14] = -(f + n) / (f - n);
    } else {
        // An empty or reversed range would divide by zero or turn the depth around, so the largest
        // finite floats stand in for it.
        const float largest = std::numeric_limits<float>::max();
        e[10] = -largest;
        e[14] = depth < 0.0f ? -largest : largest;
    }
    OnFrustumChange(true);
}

void Renderer::SetInfiniteProjection(bool atInfinity) {
    m_savedProjectionMatrix = m_projectionMatrix;
    float* e = m_projectionMatrix.Data();
    if (ms_currentAPI == RA_OPENGL) {
        // dMin starts at 0 because it is used even when no camera fills it in.
        float rMin, rMax, uMin, uMax, dMin = 0.0f, dMax;
        if (m_camera) m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        // The limit of the perspective terms as the far distance grows without end. With a near
        // distance of 0.5, e[14] is -1: z = -0.5 gives -0.5 / 0.5 = -1, and the depth approaches 1
        // for far points.
        e[10] = -1.0f;
        e[14] = -2.0f * dMin;
    } else {
        e[10] = 1.0f;
        e[14] = atInfinity ? 0.0f : -1.0f;
    }
    OnFrustumChange(true);
}

// There is one saved matrix, not a stack. Two projection changes in a row save the already changed
// matrix, so each change needs its own restore before the next.
void Renderer::RestoreProjection() {
    m_obliqueNearPlane = false;
    m_projectionMatrix = m_savedProjectionMatrix;
    OnFrustumChange(true);
}

bool Renderer::DetectCapabilities() { return m_ownsCaps; }

// ---- Process-wide names -------------------------------------------------------------------

const char* Renderer::GetTypeName(int api) {
    // The order has to follow the values of RendererAPI, as the number is used directly as the
    // index; any other number gives an empty string.
    static constexpr const char* NAMES[] = {"(unknown)", "OpenGL", "Direct3D 9"};
    return api >= 0 && api < 3 ? NAMES[api] : "";
}

void Renderer::GetTargetSize(int& width, int& height) const {
    // A bound frame buffer decides the size if it can state one; otherwise the renderer's own size
    // is used.
    if (m_renderTarget && m_renderTarget->GetEffectiveSize(width, height, false)) return;
    width = m_width;
    height = m_height;
}

// ---- Resource protocol --------------------------------------------------------------------

template <class Create>
void Renderer::LoadBindable(Bindable* bindable, BindableRelease release, bool recordOnlyOnSuccess,
                            Create create) {
    bool noHolder = false;
    // A non-zero identifier means this renderer has the resource loaded already, so repeated loads
    // are cheap and add no second entry.
    if (bindable->FindIdentifier(this, BQ_LOAD, noHolder) != 0) return;
    if (!noHolder) {
        // Another renderer may hold a device object this one can share. It is then recorded under
        // the same identifier and nothing is created.
        const ResourceId shared = bindable->GetSharedIdentifier(this);
        if (shared != 0) {
            bindable->AddIdentifier(this, release, shared, false);
            return;
        }
    }
    ResourceId identifier = 0;
    const bool created = create(identifier);
    if (recordOnlyOnSuccess && !created) return;
    // An identifier of 0 names no device object: recording it would leave an entry that no
    // release operation can remove. The next load asks the back end again.
    if (identifier != 0) bindable->AddIdentifier(this, release, identifier, true);
}

template <class Forget, class Free>
void Renderer::ReleaseBindable(Bindable* bindable, Forget forget, Free free) {
    if (!bindable) return;
    bool lastHolder = false;
    // The query also tells whether this is the last holder, so it has to come before the entry is
    // removed.
    const ResourceId identifier = bindable->FindIdentifier(this, BQ_RELEASE, lastHolder);
    if (identifier == 0) {
        // Removes an entry of identifier 0 (never recorded here, but a back end may add one);
        // nothing when this renderer holds no such entry.
        if (bindable->HasEntryFor(this) && bindable->GetIdentifier(this) == 0)
            bindable->RemoveIdentifier(this, 0);
        return;
    }
    // Forgetting comes first, while the identifier still names a live object. The device object is
    // freed only by its last holder, since the others still use it, but the entry goes in either
    // case.
    forget(identifier);
    if (lastHolder) free(identifier);
    bindable->RemoveIdentifier(this, identifier);
}

void Renderer::LoadVertexProgram(Program* program) {
    if (!program) return;
    LoadBindable(program, &Renderer::ReleaseVertexProgram, true, [&](ResourceId& id) {
        // A new device object: the values sent to an earlier one are not in it.
        program->ForgetRegisterCache();
        return OnLoadVertexProgram(id, program);
    });
}

void Renderer::LoadPixelProgram(Program* program) {
    if (!program) return;
    LoadBindable(program, &Renderer::ReleasePixelProgram, true, [&](ResourceId& id) {
        // A new device object: the values sent to an earlier one are not in it.
        program->ForgetRegisterCache();
        return OnLoadPixelProgram(id, program);
    });
}

void Renderer::LoadTexture(Texture* texture) {
    if (!texture) return;
    bool noHolder = false;
    const ResourceId current = texture->FindIdentifier(this, BQ_LOAD, noHolder);
    const bool replaced = texture->IsImageReplaced();
    // A loaded texture is normally left alone; a replaced image forces the load even though an
    // identifier exists.
    if (current != 0 && !replaced) return;
    if (noHolder || replaced) {
        // On a reload the back end removes the old entry and its device object itself.
        ResourceId identifier = current;
        OnLoadTexture(identifier, texture);
        if (identifier != 0)
            texture->AddIdentifier(this, &Renderer::ReleaseTexture, identifier, true);
        return;
    }
    const ResourceId shared = texture->GetSharedIdentifier(this);
    if (shared != 0) {
        texture->AddIdentifier(this, &Renderer::ReleaseTexture, shared, false);
    } else {
        ResourceId identifier = 0;
        OnLoadTexture(identifier, texture);
        if (identifier != 0)
            texture->AddIdentifier(this, &Renderer::ReleaseTexture, identifier, true);
    }
}

void Renderer::LoadVertexBuffer(const Attributes& input, const Attributes& output,
                                VertexBuffer* buffer) {
    if (!buffer) return;
    // Passing false here and returning true leaves the identifier as the only sign of success: if
    // the back end leaves it at 0, nothing is recorded.
    LoadBindable(buffer, &Renderer::ReleaseVertexBuffer, false, [&](ResourceId& id) {
        OnLoadVertexBuffer(id, input, output, buffer);
        return true;
    });
}

void Renderer::LoadIndexBuffer(IndexBuffer* buffer) {
    if (!buffer) return;
    LoadBindable(buffer, &Renderer::ReleaseIndexBuffer, false, [&](ResourceId& id) {
        OnLoadIndexBuffer(id, buffer);
        return true;
    });
}

void Renderer::ReleaseVertexProgram(Bindable* bindable) {
    ReleaseBindable(
        bindable, [&](ResourceId id) { ForgetVertexProgram(id); },
        [&](ResourceId id) { OnReleaseVertexProgram(id); });
}

void Renderer::ReleasePixelProgram(Bindable* bindable) {
    ReleaseBindable(
        bindable, [&](ResourceId id) { ForgetPixelProgram(id); },
        [&](ResourceId id) { OnReleasePixelProgram(id); });
}

void Renderer::ReleaseTexture(Bindable* bindable) {
    ReleaseBindable(
        bindable, [&](ResourceId id) { ForgetTexture(id); },
        [&](ResourceId id) { OnReleaseTexture(id); });
}

void Renderer::ReleaseVertexBuffer(Bindable* bindable) {
    ReleaseBindable(
        bindable, [&](ResourceId id) { ForgetVertexBuffer(id); },
        [&](ResourceId id) { OnReleaseVertexBuffer(id, true); });
}

void Renderer::ReleaseIndexBuffer(Bindable* bindable) {
    ReleaseBindable(
        bindable, [&](ResourceId id) { ForgetIndexBuffer(id); },
        [&](ResourceId id) { OnReleaseIndexBuffer(id); });
}

void Renderer::EnableTexture(Texture* texture) {
    if (!texture) return;
    LoadTexture(texture);
    // The identifier is read after the load, which may just have created it. If loading failed no
    // entry was recorded, and the hook has to cope with what GetIdentifier then returns.
    OnEnableTexture(texture->GetIdentifier(this));
}

void Renderer::DisableTexture(Texture* texture) {
    if (!texture) return;
    OnDisableTexture(texture->GetIdentifier(this));
}

// Returns the identifier because DisableVertexBuffer takes that and not the buffer; the caller
// keeps it for the matching call.
ResourceId Renderer::EnableVertexBuffer(const Attributes& input, const Attributes& output,
                                        VertexBuffer* buffer) {
    if (!buffer) return 0;
    LoadVertexBuffer(input, output, buffer);
    const ResourceId identifier = buffer->GetIdentifier(this);
    OnEnableVertexBuffer(identifier);
    return identifier;
}

void Renderer::DisableVertexBuffer(ResourceId identifier) { OnDisableVertexBuffer(identifier); }

void Renderer::EnableIndexBuffer(IndexBuffer* buffer) {
    if (!buffer) return;
    LoadIndexBuffer(buffer);
    OnEnableIndexBuffer(buffer->GetIdentifier(this));
}

void Renderer::DisableIndexBuffer(IndexBuffer* buffer) {
    if (!buffer) return;
    OnDisableIndexBuffer(buffer->GetIdentifier(this));
}

void Renderer::ReleaseGeometryResources(Geometry* geometry) {
    if (!geometry) return;
    // The geometry may lack either buffer, as the release functions accept null. Effects get the
    // geometry too, so that they can release what they hold for it.
    ReleaseIndexBuffer(geometry->GetIndices());
    ReleaseVertexBuffer(geometry->GetVertices());
    for (int i = 0; i < geometry->GetEffectQuantity(); ++i) {
        if (Effect* effect = geometry->GetEffect(i)) effect->ReleaseResources(this, geometry);
    }
}

void Renderer::RegisterAtomResources(ShadingAtom* atom) {
    // A set, so registering an atom twice has no further effect. The pointers are not owned: an
    // atom has to unregister before it is destroyed.
    if (atom) m_atomResources.insert(atom);
}

void Renderer::UnregisterAtomResources(ShadingAtom* atom) { m_atomResources.erase(atom); }

// Gives back everything while the device can still be reached: fonts, then atoms, frame buffers
// and finally whatever is still bound. The earlier steps may release bound resources themselves,
// so the last loop collects the rest.
bool Renderer::ReleaseAll() {
    ReleaseFonts(true);
    // An atom's release may unregister it: walk a copy.
    const std::set<ShadingAtom*> atoms = m_atomResources;
    for (ShadingAtom* atom : atoms) atom->ReleaseResources(this);
    m_atomResources.clear();

    // Walked as a copy, since destroying a frame buffer may change the member list, and from the
    // back, so that the last one registered goes first.
    const std::vector<FrameBuffer*> buffers = m_frameBuffers;
    for (size_t i = buffers.size(); i-- > 0;) FrameBuffer::Destroy(buffers[i]);
    m_frameBuffers.clear();

    while (!m_boundResources.empty()) {
        Bindable* bindable = *m_boundResources.begin();
        bindable->Release(this);
        // Release always removes the renderer's entries; this guards the loop regardless.
        if (m_boundResources.count(bindable)) bindable->DropEntriesOf(this);
    }
    return true;
}

// Returns true only for the call that did the loading. The context is made current first because
// loading creates device objects, and with true, so that no state is sent again.
bool Renderer::EnsureResources() {
    if (m_resourcesLoaded) return false;
    MakeCurrent(true);
    LoadResources();
    return true;
}

}  // namespace QOR
