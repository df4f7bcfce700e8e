/*
 * Shows a 3D scene inside a window otherwise drawn in 2D, seen through the camera of the current
 * navigator. Draw paints the background, lets DrawScene fit the projection, blend a running camera
 * transition and leave 2D mode, and then adds labels and panels on top. Render, called in between,
 * culls the scene if needed and draws buckets, grids and overlays. It relies on the frame camera
 * and transition state that DrawScene has just set. The flag m_recullPending links requests to
 * drawing: scene changes set it, and a completed Draw clears it. Overlays are addressed by
 * position counted from 1, both in the selection map and in the menu commands.
 */
#include "navigation/SpatialView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>

#include "graphics/GlobalState.h"
#include "navigation/Overlay.h"
#include "object/Main.h"
#include "object/StringTree.h"
#include "renderer/Renderer.h"
#include "scene/BoundingVolume.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "scene/Spatial.h"
#include "ui/IconBar.h"
#include "ui/Menu.h"
#include "ui/RenderWindow.h"
#include "ui/TextLayout.h"
#include "ui/TimerService.h"

namespace QOR {

QOR_IMPLEMENT_RTTI(SpatialView, "QOR.SpatialView", View)
QOR_IMPLEMENT_ABSTRACT_FACTORY(SpatialView)
QOR_REGISTER_FACTORY(SpatialView)

namespace {

// Linear blend in which w = 0 gives a and w = 1 gives b; for example, 2 and 10 with w = 0.25 give
// 4.
float Mix(float a, float b, float w) { return (1.0f - w) * a + w * b; }

Vector3f Mix(const Vector3f& a, const Vector3f& b, float w) { return a * (1.0f - w) + b * w; }

// Near and far distances given to a camera, keeping the rest of its projection.
void SetNearFar(Camera& camera, float dMin, float dMax) {
    // A perspective camera is set through its field of view and aspect, because its extents belong
    // to the near distance: keeping them while moving the near plane would change the viewing
    // angle. The extents of a parallel camera do not depend on depth and can stay as they are.
    if (camera.Perspective) {
        float fov = 0, aspect = 0, n = 0, f = 0;
        camera.GetFrustum(fov, aspect, n, f);
        camera.SetFrustum(fov, aspect, dMin, dMax);
        return;
    }
    float e[6];
    camera.GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    camera.SetFrustumExtents(e[0], e[1], e[2], e[3], dMin, dMax);
}

}  // namespace

// Copies frame, projection kind and frustum.
void SpatialView::CopyCameraState(Camera& target, const Camera& source) {
    target.Perspective = source.Perspective;
    target.SetFrame(source.GetLocation(), source.GetDVector(), source.GetUVector(),
                    source.GetRVector());
    float e[6];
    source.GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    target.SetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
}

// The six extents are ordered as right minimum and maximum, up minimum and maximum, then near and
// far. The same order is used wherever extents are read into an array here.
float SpatialView::NearOf(const Camera& camera) {
    float e[6];
    camera.GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    return e[4];
}

float SpatialView::FarOf(const Camera& camera) {
    float e[6];
    camera.GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    return e[5];
}

SpatialView::SpatialView(RenderWindow* window, const std::string& title, const Rectangle& rect,
                         ColorRGBA backgroundColor)
    : View(window, title, rect, backgroundColor),
      m_sceneTime(-DBL_MAX),
      m_culler(0, 0, nullptr, true),
      m_helpAnimStart(-DBL_MAX) {
    SetBorders(BORDER, BORDER, BORDER, BORDER);
    BuildNavigationArea();
    if (BucketManager* buckets = m_culler.Buckets.get()) {
        // Blended surfaces depend on their drawing order, so the transparent bucket gets depth
        // sorting when it has no mode yet. A mode that is already set is kept.
        if (buckets->SortModes[BucketManager::TRANSPARENT] == BucketManager::SM_NONE)
            buckets->SortModes[BucketManager::TRANSPARENT] = BucketManager::SM_DEPTH;
        buckets->Update(BucketManager::TRANSPARENT);
    }
}

SpatialView::~SpatialView() {
    // The timer and the window's track view both refer to this object, so they must let go of it
    // before it is gone.
    if (m_trackingTimer) TimerService::KillTimer(this, m_trackingTimer);
    ReleaseHdrBuffers();
    if (GetWindow() && GetWindow()->GetTrackView() == this) GetWindow()->SetTrackView(nullptr);
}

std::unique_ptr<StringTree> SpatialView::SaveStrings(const char*) const {
    auto tree = std::make_unique<StringTree>();
    tree->Append(StringTree::FormatType(TYPE, GetName().c_str()));
    tree->AppendChild(View::SaveStrings(nullptr));
    return tree;
}

bool SpatialView::OnTerminate() {
    ClearOverlays();
    return View::OnTerminate();
}

// ---- Scene and time ----------------------------------------------------------------------------

void SpatialView::RequestRender(bool recull) {
    m_recullPending = recull;
    RequestDisplay();
}

bool SpatialView::SetScene(Spatial* scene, bool moveCamera) {
    m_scene = scene;
    m_recullPending = true;
    // The culler's results still list geometry of the previous scene, so they are emptied; no cull
    // will replace them while there is no scene.
    if (!scene) {
        if (m_culler.Buckets) m_culler.Buckets->Clear();
        m_culler.MainSet.Clear();
        return true;
    }
    float r = 0.0f;
    Vector3f c(0.0f, 0.0f, 0.0f);
    if (scene->WorldBound) {
        r = scene->WorldBound->GetRadius();
        c = scene->WorldBound->GetCenter();
    }
    // A scene without a bound, or with a single point as its bound, would put the camera right at
    // the centre. A radius of 1 keeps it at a distance.
    if (moveCamera && r == 0.0f) r = 1.0f;
    for (NavigatorEntry& entry : m_navigators) {
        ObjectPointer<Navigator> navigator = entry.navigator;
        Plane3f plane;
        float acceleration = 0.0f;
        const bool gravity = navigator->GetGravity(&plane, &acceleration);
        // Gravity is switched off while the camera is being placed and switched on again at the
        // end of the loop with the same plane and acceleration, so it cannot act on the
        // intermediate positions.
        if (gravity) navigator->SetGravity(false, plane, acceleration, -1.0f);
        Camera* camera = navigator->GetCamera();
        const bool fixed = navigator->GetFixedCamera() != nullptr;
        if (camera && camera->Perspective) {
            float fov = 0, aspect = 0, n = 0, f = 0;
            camera->GetFrustum(fov, aspect, n, f);
            camera->SetFrustum(fov, aspect, n, std::max(2.0f * r, 10.0f * n));
            if (!fixed && moveCamera) {
                // The field of view is in degrees. The camera backs off along its V vector to one
                // radius more than the distance at which a half-height of r fills the view. With
                // 90 degrees t is 1, so a radius of 5 gives a distance of 5 * (1 + 1) = 10.
                const float t = std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f);
                const Vector3f v = camera->GetVVector();
                camera->SetLocation(c - v * (r * (1.0f / t + 1.0f)));
                navigator->SetPivot(c, false);
            }
        } else if (camera) {
            float e[6];
            camera->GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
            if (e[5] < r) {
                if (!fixed && e[5] != 0.0f && e[3] != 0.0f) {
                    const float rMax = r * e[1] / e[5];
                    const float uMax = rMax * (e[1] / e[3]);
                    e[0] = -rMax, e[1] = rMax, e[2] = -uMax, e[3] = uMax;
                }
                // A parallel projection may have its near plane behind the camera. A range from -r
                // to r around a camera placed at the centre therefore spans the depth of the whole
                // bounding sphere.
                e[4] = -r, e[5] = r;
                camera->SetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
            }
            if (!fixed && moveCamera) camera->SetLocation(c);
        }
        // These corrections come after the new location and frustum, since they work on the
        // camera's final placement.
        navigator->FixCameraBounds();
        navigator->UpdateCameraFrustum();
        if (gravity) navigator->SetGravity(true, plane, acceleration, -1.0f);
    }
    return true;
}

// Stores the new time in any case and returns the one before it. The scene is updated only on
// request, and an unchanged time is skipped unless force is set.
double SpatialView::SetSceneTime(double time, bool update, bool force) {
    const double previous = m_sceneTime;
    m_sceneTime = time;
    if (!update || !m_scene || (!force && time == previous)) return previous;
    Renderer* renderer = GetRenderer();
    Camera* camera = m_navigator ? m_navigator->GetCamera() : nullptr;
    Camera* saved = nullptr;
    // During the update the renderer holds the navigator's camera, so nodes that read the current
    // camera see the one used for this view. The earlier camera, which may be null, is put back
    // afterwards.
    const bool swap = camera && renderer && renderer->IsCurrent();
    if (swap) {
        saved = renderer->GetCamera();
        renderer->SetCamera(camera, false);
    }
    m_scene->UpdateGS(time, true);
    if (swap) renderer->SetCamera(saved, false);
    return previous;
}

double SpatialView::GetSceneTime() const { return m_sceneTime; }

void SpatialView::SetBucketContext(TransparencySorter* context) {
    if (m_culler.Buckets) m_culler.Buckets->Reset(context);
}

// Looks for the object in the results of the last cull, first in the main set and then in the
// buckets. An object that was culled, or has not been through a cull yet, causes no redraw.
void SpatialView::RedrawIfVisible(Object* object) {
    if (!object) return;
    const VisibleSet& set = m_culler.MainSet;
    bool visible = false;
    for (int i = 0; i < set.GetQuantity() && !visible; ++i)
        visible = set.GetEntry(i).Object == object;
    if (BucketManager* buckets = m_culler.Buckets.get()) {
        for (int bucket = 0; bucket < BucketManager::BUCKET_QUANTITY && !visible; ++bucket) {
            if (!buckets->BeginIteration(bucket, false)) continue;
            while (Geometry* geometry = buckets->Next())
                if (static_cast<Object*>(geometry) == object) visible = true;
        }
    }
    if (visible) RequestRender(false);
}

// While this returns true, the overlay menu functions return without touching the menu, and
// overlays are drawn with the presentation flag set.
bool SpatialView::IsPresentationMode() const { return true; }

// ---- Drawing -----------------------------------------------------------------------------------

void SpatialView::ResetDisplayState() {
    m_recullPending = true;
    View::ResetDisplayState();
}

void SpatialView::SetSize(int32_t part, int32_t size) {
    switch (part) {
        case VP_SPACING_HORIZONTAL:
        case VP_SPACING_VERTICAL:
        case VP_ICON_WIDTH:
        case VP_ICON_HEIGHT:
            m_partSizes[part] = size;
            // Every navigator's tool bar gets the same spacing and icon size, including those of
            // navigators not in use now, so switching navigators does not change the layout.
            for (NavigatorEntry& entry : m_navigators) {
                if (!entry.toolBar) continue;
                entry.toolBar->SetSize(part, size);
                entry.toolBar->ClearStates(true, true, true);
            }
            break;
        case VP_SPATIAL_WIDGET:
            m_partSizes[part] = size;
            break;
        default:
            break;
    }
}

int32_t SpatialView::GetSize(int32_t part) const {
    return part >= 0 && part < VP_COUNT ? m_partSizes[part] : 0;
}

void SpatialView::Draw(const Rectangle& clip) {
    bool rectDirty = false, wholeRequested = false;
    GetDirtyFlags(rectDirty, wholeRequested);
    if (!ComputeWindowRect(clip, rectDirty)) return;
    m_clipRect = rectDirty ? clip : GetWindowRect();
    // When only a rectangle needs repainting, as after being uncovered, camera and scene are taken
    // as unchanged and the last visible set is used again.
    if (rectDirty && !wholeRequested) m_recullPending = false;
    RenderWindow* window = GetWindow();
    if (IsDirty(clip, true) || (window && window->IsFullRedrawPending())) {
        ClearWholeDirty();
        FillRect(m_clipRect, GetBackgroundColor(), false);
        DrawStyle(LocalRectToWindow(m_rect, false), m_clipRect, CURRENT_STATE);
        // The scene goes first, because the labels, axes, crosshair and help panel are 2D drawing
        // that must lie over it.
        DrawScene();
        if (m_showGrids && m_showScale) DrawScaleLabel();
        if (m_showAxes) DrawAxesIndicator();
        DrawExtras();
        DrawCrosshair();
        DrawHelpPanel();
        // The grids and the scale label were brought up to date with the scene.
        m_recullPending = false;
    }
    // Children are drawn even when this view itself was not dirty, since they may have their own
    // reasons to repaint.
    if (m_drawChildren) View::Draw(m_clipRect);
}

// Returns false only without a navigator or camera. A view too small for its borders, or clipped
// away entirely, counts as success with nothing drawn.
bool SpatialView::DrawScene() {
    if (!m_navigator || !m_navigator->GetCamera()) return false;
    Renderer* renderer = GetRenderer();
    const Rectangle window = GetWindowRect();
    if (m_rect.width - 2 * BORDER < 1 || m_rect.height - 2 * BORDER < 1) return true;
    m_contentRect = Rectangle(window.x + BORDER, window.y + BORDER, m_rect.width - 2 * BORDER,
                              m_rect.height - 2 * BORDER);
    m_renderRect = m_contentRect;
    if (!m_renderRect.Intersect(m_clipRect) || !renderer) return true;
    const float aspect = float(m_contentRect.width) / float(m_contentRect.height);
    // The navigator works on its own camera, so a fixed camera that may have moved is copied into
    // it again before the projection is fitted.
    if (m_recullPending && m_navigator->GetFixedCamera()) m_navigator->CopyCamera(nullptr);
    Camera* current = m_navigator->GetCamera();
    UpdateProjection(current, m_navigator, aspect, m_contentRect);

    m_transitionActive = false;
    m_transitionWeight = -1.0f;
    Camera* frame = current;
    // A transition needs a start camera of the same projection kind, because BuildFrameCamera
    // blends either fields of view or extents, not one into the other. Once the elapsed scene time
    // reaches m_transitionTime, the navigator's camera is used directly.
    if (m_transitionCamera && m_transitionTime > 0.0f && m_transitionStart >= -DBL_MAX &&
        m_sceneTime - m_transitionStart < double(m_transitionTime) &&
        m_transitionCamera->Perspective == current->Perspective) {
        const float s = float((m_sceneTime - m_transitionStart) / double(m_transitionTime));
        // The cosine makes the movement start and end gently: a quarter of the time gives a weight
        // of about 0.15, half gives 0.5. A scene time before the start is held at weight 0.
        const float w = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * std::max(s, 0.0f));
        m_transitionActive = true;
        m_transitionWeight = w;
        m_lensNear = m_startNear;
        m_lensFar = m_startFar;
        // The blend goes into a spare camera, so neither the start camera nor the navigator's own
        // is altered.
        frame = renderer->GetSpareCamera();
        BuildFrameCamera(frame, m_transitionCamera, current, w);
    }
    const float width = float(std::max(renderer->GetWidth(), 1));
    const float height = float(std::max(renderer->GetHeight(), 1));
    // The viewport is given in fractions of the renderer's size, with y counted from the bottom
    // while rectangles count from the top. For a renderer 400 high, content at y = 10 with height
    // 100 runs from 0.975 at the top to 0.725 at the bottom.
    frame->SetViewport(float(m_contentRect.x) / width,
                       float(m_contentRect.x + m_contentRect.width) / width,
                       1.0f - float(m_contentRect.y) / height,
                       1.0f - float(m_contentRect.y + m_contentRect.height) / height);
    // The depth is cleared while the 2D drawing still leaves depth tests off: a renderer that
    // knows nothing has written depth since the frame's own clear has nothing to do then.
    const float scissor[4] = {float(m_renderRect.x), float(m_renderRect.y),
                              float(m_renderRect.width), float(m_renderRect.height)};
    renderer->PushScissor(scissor, true);
    renderer->ClearZBuffer();
    renderer->End2D();
    // The 2D drawing of the views leaves depth tests and writes off; the scene starts from
    // the default states.
    GlobalState* defaults[GlobalState::QUANTITY];
    for (int kind = 0; kind < GlobalState::QUANTITY; ++kind)
        defaults[kind] = GlobalState::Default[kind].Get();
    renderer->SetGlobalStates(defaults);
    // BeginCamera and ComputeVisibleSet read this copy during a transition. It is taken before the
    // vertical extents are changed below, so it keeps the unscaled frustum.
    if (m_transitionTime > 0.0f) {
        if (!m_lastFrameCamera) m_lastFrameCamera = new Camera(true);
        CopyCameraState(*m_lastFrameCamera, *frame);
    }
    Camera* previous = renderer->GetCamera();
    renderer->SetCamera(frame, true);
    float e[6];
    frame->GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    // The changed vertical extents apply to Render alone. Outside a transition, frame is the
    // navigator's own camera, so they must be restored or the factor would build up from frame to
    // frame.
    const bool squeeze = m_verticalExtentFactor > 0.0f;
    if (squeeze)
        frame->SetFrustumExtents(e[0], e[1], -m_verticalExtentFactor * e[3],
                                 m_verticalExtentFactor * e[3], e[4], e[5]);
    Render(nullptr);
    if (squeeze) frame->SetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    renderer->PopScissor();
    renderer->SetCamera(previous, false);
    // The labels and panels that Draw adds next expect 2D mode, so it is resumed once the scissor
    // and the previous camera are back in place.
    renderer->Begin2D();
    return true;
}

void SpatialView::BuildFrameCamera(Camera* target, Camera* start, Camera* current, float w) const {
    Vector3f d = Mix(start->GetDVector(), current->GetDVector(), w);
    d.Normalize();
    const Vector3f upBlend = Mix(start->GetUVector(), current->GetUVector(), w);
    // The blended up vector is in general neither of unit length nor perpendicular to d. The two
    // cross products rebuild a proper orthonormal frame around the blended direction.
    const Vector3f r = upBlend.UnitCross(d);
    const Vector3f u = d.Cross(r);
    target->Perspective = current->Perspective;
    target->SetFrame(Mix(start->GetLocation(), current->GetLocation(), w), d, u, r);
    if (current->Perspective) {
        float f0 = 0, a0 = 0, n0 = 0, x0 = 0, f1 = 0, a1 = 0, n1 = 0, x1 = 0;
        start->GetFrustum(f0, a0, n0, x0);
        current->GetFrustum(f1, a1, n1, x1);
        target->SetFrustum(Mix(f0, f1, w), Mix(a0, a1, w), Mix(n0, n1, w), Mix(x0, x1, w));
        return;
    }
    float s[6], c[6];
    start->GetFrustumExtents(s[0], s[1], s[2], s[3], s[4], s[5]);
    current->GetFrustumExtents(c[0], c[1], c[2], c[3], c[4], c[5]);
    target->SetFrustumExtents(Mix(s[0], c[0], w), Mix(s[1], c[1], w), Mix(s[2], c[2], w),
                              Mix(s[3], c[3], w), Mix(s[4], c[4], w), Mix(s[5], c[5], w));
}

void SpatialView::UpdateProjection(Camera* camera, Navigator* navigator, float aspect,
                                   const Rectangle& rect) {
    // Written as a negated comparison so that an aspect that is not a number is refused along with
    // zero and negative ones.
    if (!camera || !navigator || !(aspect > 0.0f)) return;
    const bool fixed = navigator->GetFixedCamera() != nullptr;
    const float degrees = 180.0f / std::numbers::pi_v<float>;
    const auto placeLetterbox = [&](float heightScale, float widthScale) {
        const int32_t w = int32_t(std::lround(float(rect.width) * widthScale));
        const int32_t h = int32_t(std::lround(float(rect.height) * heightScale));
        // Centres the scaled area within rect, rounding half pixels up: a width of 401 scaled to
        // 200 leaves 201, so the area starts 101 pixels in.
        m_letterboxRect =
            Rectangle(rect.x + int32_t(std::floor((rect.width - w) * 0.5f + 0.5f)),
                      rect.y + int32_t(std::floor((rect.height - h) * 0.5f + 0.5f)), w, h);
    };
    if (camera->Perspective) {
        float fov = 0, oldAspect = 0, n = 0, f = 0;
        camera->GetFrustum(fov, oldAspect, n, f);
        if (fixed) {
            float heightScale = 1.0f, widthScale = 1.0f;
            navigator->AdjustFov(aspect, fov, heightScale, widthScale);
            placeLetterbox(heightScale, widthScale);
            navigator->SetZoomFov(
                2.0f * std::atan(std::tan(fov * 0.5f / degrees) * aspect) * degrees,
                navigator->IsLandscape());
        } else if (aspect > 1.0f) {
            if (!navigator->IsLandscape()) navigator->SetZoomFov(fov, true);
            // The zoom angle applies to the longer side of the view. In landscape that is the
            // width, so the vertical angle is derived from it: 60 degrees at an aspect of 2 gives
            // about 32 degrees. On a change of orientation, the angle of the old longer side is
            // carried over to the new one.
            fov = 2.0f * std::atan(std::tan(navigator->GetZoomFov() * 0.5f / degrees) / aspect) *
                  degrees;
        } else if (navigator->IsLandscape()) {
            fov = navigator->GetZoomFov();
            navigator->SetZoomFov(fov, false);
        }
        camera->SetFrustum(fov, aspect, n, f);
        return;
    }
    float e[6];
    camera->GetFrustumExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
    float up = e[3], right = e[1];
    if (fixed) {
        float extent = aspect > 1.0f ? right : up, heightScale = 1.0f, widthScale = 1.0f;
        navigator->AdjustFov(aspect, extent, heightScale, widthScale);
        placeLetterbox(heightScale, widthScale);
        if (aspect > 1.0f)
            right = extent, up = extent / aspect;
        else
            up = extent, right = extent * aspect;
    } else if (aspect > 1.0f) {
        if (!navigator->IsLandscape()) {
            right = up;
            navigator->SetZoomFov(navigator->GetZoomFov(), true);
        }
        // As with the angle, the extent of the longer side is kept and the shorter one follows
        // from the aspect. An up extent of 10 that turns to landscape at aspect 2 becomes right 10
        // and up 5. SetZoomFov is called with its own value just to record the new orientation.
        up = right / aspect;
    } else {
        if (navigator->IsLandscape()) {
            up = right;
            navigator->SetZoomFov(navigator->GetZoomFov(), false);
        }
        right = up * aspect;
    }
    camera->SetFrustumExtents(-right, right, -up, up, e[4], e[5]);
}

// Applies the fixed camera's near and far distances to the camera that DrawScene has handed to the
// renderer. Returns null without a fixed camera, which leaves the choice of culling camera to
// ComputeVisibleSet.
Camera* SpatialView::BeginCamera() {
    Renderer* renderer = GetRenderer();
    Camera* fixedCamera = m_navigator ? m_navigator->GetFixedCamera() : nullptr;
    if (!fixedCamera || !renderer) return nullptr;
    float dMin = NearOf(*fixedCamera), dMax = FarOf(*fixedCamera);
    if (m_transitionActive && m_lastFrameCamera) {
        dMin = Mix(NearOf(*m_lastFrameCamera), dMin, m_transitionWeight);
        dMax = Mix(FarOf(*m_lastFrameCamera), dMax, m_transitionWeight);
        SetNearFar(*m_lastFrameCamera, dMin, dMax);
    }
    Camera* camera = renderer->GetCamera();
    if (!camera) return nullptr;
    SetNearFar(*camera, dMin, dMax);
    // The camera is set again because its frustum has changed since the renderer received it.
    renderer->SetCamera(camera, true);
    return camera;
}

void SpatialView::ComputeVisibleSet(Camera* camera) {
    // Without an explicit camera, a running transition culls with the blended frame camera; the
    // navigator's camera would drop objects that are visible only on the way.
    if (!camera) {
        camera = m_transitionActive && m_lastFrameCamera ? m_lastFrameCamera.Get()
                 : m_navigator                           ? m_navigator->GetCamera()
                                                         : nullptr;
    }
    m_culler.ViewCamera = camera;
    if (camera && m_scene) m_culler.ComputeVisibleSet(m_scene);
}

bool SpatialView::AnyOverlayVisible() const { return m_overlaysVisible && !m_overlays.empty(); }

void SpatialView::Render(CoreEffect* effect) {
    Renderer* renderer = GetRenderer();
    if (!m_scene || !m_navigator || !renderer) return;
    // The near and far distances must be settled before culling, as they are part of the frustum
    // the scene is tested against.
    Camera* camera = BeginCamera();
    if (m_recullPending) ComputeVisibleSet(camera);
    BucketManager* buckets = m_culler.Buckets.get();
    OnBeforeRender(buckets);
    const bool hdr = m_hdrEnabled && PrepareHdr();
    const bool visible = m_sceneVisible || AnyOverlayVisible();
    if (buckets && !effect) {
        // The split pass for grids below leaves only the transparent bucket enabled, so all flags
        // are set again for every frame.
        std::fill(std::begin(buckets->Iterable), std::end(buckets->Iterable), true);
        if (!m_showGrids) {
            m_navigator->ComputeGlobalScale(-1.0f, -1.0f);
            if (visible) {
                if (hdr) BeginHdr();
                renderer->DrawBuckets(buckets, false, true, false);
                if (hdr) EndHdr(false);
            }
        } else if (!visible) {
            DrawGrids();
        } else if (hdr) {
            // The scene passes through the HDR buffers in one piece here, so the grids follow
            // after the transparent surfaces instead of between two passes.
            BeginHdr();
            renderer->DrawBuckets(buckets, false, true, false);
            EndHdr(true);
            DrawGrids();
        } else {
            // Transparent surfaces go over the grids.
            buckets->Iterable[BucketManager::TRANSPARENT] = false;
            renderer->DrawBuckets(buckets, false, true, false);
            DrawGrids();
            std::fill(std::begin(buckets->Iterable), std::end(buckets->Iterable), false);
            buckets->Iterable[BucketManager::TRANSPARENT] = true;
            renderer->DrawBuckets(buckets, false, true, false);
        }
    } else {
        // With an effect, or without buckets, the main visible set is drawn directly and the
        // bucket order does not apply.
        if (visible) {
            if (effect) renderer->EnableEffect(effect, false);
            if (hdr) BeginHdr();
            renderer->DrawVisibleSet(m_culler.MainSet, false);
            if (hdr) EndHdr(false);
            if (effect) renderer->DisableEffect();
        }
        if (m_showGrids) DrawGrids();
    }
    // Overlays come last, on top of both scene and grids, and every enabled one is drawn whether
    // selected or not.
    if (m_overlaysVisible) DrawAttachedOverlays(false);
}

void SpatialView::OnBeforeRender(BucketManager*) {}
void SpatialView::DrawExtras() {}
void SpatialView::ExtensionHook(int32_t, int32_t) {}
void SpatialView::OnNavigatorChanged() { RefreshHelpText(); }
void SpatialView::UpdateOverlayMenuStates() {
    if (IsPresentationMode()) return;
    Menu* menu = GetNavigatorMenu();
    if (!menu) return;
    for (int32_t position = 1; position <= m_overlayMenuItems; ++position)
        menu->MarkItem(OVERLAY_COMMAND + position, m_selectedOverlays.count(position) != 0);
}
void SpatialView::GetHelpText(std::string&) {}

void SpatialView::ReapplyNavigationMode() {
    const int mode = m_navigationMode;
    // Writing the field directly makes SetNavigationMode start from NM_ICON, so it does not find
    // the wanted mode already set.
    m_navigationMode = Navigator::NM_ICON;
    SetNavigationMode(mode);
}

void SpatialView::SuspendNavigationMode() {
    const int mode = m_navigationMode;
    SetNavigationMode(Navigator::NM_ICON);
    // The view now behaves as in NM_ICON, but the field keeps the earlier mode, so
    // ReapplyNavigationMode can bring it back later.
    m_navigationMode = mode;
}

// ---- Overlays ----------------------------------------------------------------------------------

bool SpatialView::AddOverlay(Overlay* overlay) {
    if (!overlay) return false;
    // An overlay may be attached only once, since its position serves as its key in the selection
    // and the menu.
    for (const ObjectPointer<Overlay>& o : m_overlays)
        if (o == overlay) return false;
    m_overlays.emplace_back(overlay);
    RebuildOverlayMenuItems();
    return true;
}

bool SpatialView::RemoveOverlay(Overlay* overlay) {
    auto it = std::find(m_overlays.begin(), m_overlays.end(), overlay);
    if (it == m_overlays.end()) return false;
    const int32_t key = int32_t(it - m_overlays.begin()) + 1;
    // Positions after the removed overlay move down by one, and the selection has to follow. With
    // 1, 3 and 4 selected, removing overlay 3 leaves 1 and 3, where 3 is the former 4 with its
    // stored transformation.
    std::map<int32_t, Transformation> shifted;
    for (const auto& [position, transformation] : m_selectedOverlays) {
        if (position < key)
            shifted.emplace(position, transformation);
        else if (position > key)
            shifted.emplace(position - 1, transformation);
    }
    m_selectedOverlays = std::move(shifted);
    m_overlays.erase(it);
    RebuildOverlayMenuItems();
    return true;
}

void SpatialView::ClearOverlays() {
    m_overlays.clear();
    m_selectedOverlays.clear();
    RebuildOverlayMenuItems();
}

void SpatialView::RebuildOverlayMenuItems() {
    if (IsPresentationMode()) return;
    Menu* menu = GetNavigatorMenu();
    if (!menu) return;
    // The old items are removed using the old count, which is why m_overlayMenuItems may be reset
    // only after this loop.
    for (int32_t position = 1; position <= m_overlayMenuItems; ++position)
        menu->RemoveItem(OVERLAY_COMMAND + position);
    m_overlayMenuItems = 0;
    for (const ObjectPointer<Overlay>& overlay : m_overlays) {
        std::string name = overlay->GetName();
        if (name.empty()) name = "Overlay (" + std::to_string(overlay->GetID()) + ")";
        menu->AddItem(name, OVERLAY_COMMAND + ++m_overlayMenuItems);
    }
    // The items have just been added anew, so their check marks must be set again from the
    // selection.
    UpdateOverlayMenuStates();
}

void SpatialView::DrawAttachedOverlays(bool selectedOnly) {
    for (size_t i = 0; i < m_overlays.size(); ++i) {
        Overlay* overlay = m_overlays[i].Get();
        if (!overlay->IsEnabled()) continue;
        if (selectedOnly && !m_selectedOverlays.count(int32_t(i) + 1)) continue;
        DrawOverlay(overlay, selectedOnly);
    }
}

// An overlay without a root has nothing to draw and counts as success. Drawing is skipped with
// false if there is no renderer or the update fails, for example for lack of a camera.
bool SpatialView::DrawOverlay(Overlay* overlay, bool flag) {
    if (!overlay || !overlay->GetRoot()) return true;
    Renderer* renderer = GetRenderer();
    if (!renderer) return false;
    return UpdateOverlay(overlay, flag) && overlay->Draw(renderer, IsPresentationMode());
}

bool SpatialView::UpdateOverlay(Overlay* overlay, bool flag) {
    Camera* camera = m_navigator ? m_navigator->GetCamera() : nullptr;
    if (!overlay || !camera) return false;
    return overlay->Update(camera, true, true, true, m_sceneTime, flag);
}

}  // namespace QOR
