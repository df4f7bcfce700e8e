// The pass of the planar reflection and refraction atoms: one body for both twins. The
// reflection mirrors the camera through the plane (culling reversed meanwhile); both clip the
// scene at the plane with an oblique near plane and may write an alpha falloff afterwards.
#include <cstdio>
#include <new>
#include <optional>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "graphics/MaterialState.h"
#include "graphics/StencilState.h"
#include "math/Plane3.h"
#include "math/Triangle3.h"
#include "renderer/Renderer.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/Triangles.h"
#include "shading/EnvironmentTargets.h"

namespace QOR {

namespace {

// For a unit normal the bracket is the signed distance to the plane, and going back twice that far
// lands on the mirror image. With normal (0,1,0) and constant 1, the point (2,4,0) is 3 away and
// becomes (2,-2,0).
Vector3f ReflectPoint(const Plane3f& plane, const Vector3f& point) {
    return point - plane.Normal * (2.0f * (plane.Normal.Dot(point) - plane.Constant));
}

// A direction has no position, so the plane's constant drops out: with normal (0,1,0), (0,-1,1)
// becomes (0,1,1).
Vector3f ReflectDirection(const Plane3f& plane, const Vector3f& direction) {
    return direction - plane.Normal * (2.0f * plane.Normal.Dot(direction));
}

// The point as a row times the view matrix.
void ToView(const Matrix4f& view, const Vector3f& point, float out[4]) {
    // Row 3 is added unscaled because the point's fourth coordinate is taken as 1; it holds the
    // translation.
    for (int column = 0; column < 4; ++column) {
        out[column] = point.x * view(0, column) + point.y * view(1, column) +
                      point.z * view(2, column) + view(3, column);
    }
}

// The camera mirrored in the plane for the pass, and put back afterwards.
class MirrorScope {
public:
    MirrorScope(Renderer* renderer, Camera* camera, const Plane3f& plane, bool active)
        : m_renderer(renderer), m_camera(camera), m_active(active) {
        // Refraction passes false: the camera stays untouched and the destructor restores nothing.
        if (!active) return;
        m_perspective = camera->Perspective;
        m_location = camera->GetLocation();
        m_d = camera->GetDVector();
        m_u = camera->GetUVector();
        m_r = camera->GetRVector();
        camera->Perspective = true;
        camera->SetFrame(ReflectPoint(plane, m_location), ReflectDirection(plane, m_d),
                         ReflectDirection(plane, m_u), ReflectDirection(plane, m_r), true);
        // Mirroring turns the winding of every triangle round, so without reversed culling the
        // front faces would be dropped and the back faces drawn.
        renderer->ApplyReverseCulling(true);
    }
    ~MirrorScope() {
        if (!m_active) return;
        m_camera->Perspective = m_perspective;
        m_camera->SetAxes(m_d, m_u, m_r, false);
        m_camera->SetLocation(m_location, true);
        m_renderer->ApplyReverseCulling(false);
    }
    MirrorScope(const MirrorScope&) = delete;
    MirrorScope& operator=(const MirrorScope&) = delete;

private:
    Renderer* m_renderer;
    Camera* m_camera;
    bool m_active;
    bool m_perspective = true;
    // Filled and read only while m_active is true.
    Vector3f m_location, m_d, m_u, m_r;
};

const char* FalloffProgram(bool reflection, bool intersect, bool pixel) {
    static const char* const NAMES[2][2][2] = {
        {{"AuxPlanarRefractionDistanceVertex", "AuxPlanarRefractionDistancePixel"},
         {"AuxPlanarRefractionIntersectionVertex", "AuxPlanarRefractionIntersectionPixel"}},
        {{"AuxPlanarReflectionDistanceVertex", "AuxPlanarReflectionDistancePixel"},
         {"AuxPlanarReflectionIntersectionVertex", "AuxPlanarReflectionIntersectionPixel"}}};
    // The flags serve as indices, false as 0 and true as 1: reflection, no intersection, pixel
    // reads NAMES[1][0][1], "AuxPlanarReflectionDistancePixel".
    return NAMES[reflection][intersect][pixel];
}

}  // namespace

bool PlanarTargets::CreateTargetImage(TextureAtom& atom, const char* prefix, bool hdr) {
    ActualWidth = Width;
    ActualHeight = Height;
    Image::RoundSizeToPowerOfTwo(ActualWidth, ActualHeight, false);
    if (ActualWidth < 1 || ActualHeight < 1) return false;
    const int32_t format = hdr ? Image::IT_RGBA16 : Image::IT_RGBA8888;
    const uint64_t bytes = Image::ComputeRawSize(format, ActualWidth, ActualHeight, 1);
    // The trailing parentheses zero the block, and nothrow turns a failed allocation into null.
    // The old target image is replaced only after this has succeeded.
    auto* pixels = bytes ? new (std::nothrow) unsigned char[bytes]() : nullptr;
    if (!pixels) return false;
    char name[40];
    // The atom's ID keeps the names of two targets with the same prefix apart: prefix "Mirror" and
    // ID 7 give "Mirror7". Names are cut at 39 characters.
    std::snprintf(name, sizeof name, "%s%u", prefix, unsigned(atom.GetID()));
    // The old target keeps its last pixels in memory; the new one's live in the frame buffer.
    if (TargetImage) TargetImage->SetCpuData(true);
    TargetImage = new Image(format, ActualWidth, ActualHeight, pixels, name, true);
    TargetImage->SetCpuData(false);
    ImageHDR = hdr;
    atom.ImageName = name;
    atom.SetWrap(Texture::CLAMP_EDGE, -1);
    return true;
}

void PlanarTargets::RenderPlanar(ShadingAtom* atom, Renderer* renderer, bool reflection, bool hdr) {
    if (!BeginPass() || !renderer) return;
    Spatial* scene = Scene.Get();
    Triangles* plane = GetPlane();
    Camera* camera = renderer->GetCamera();
    if (!camera || !camera->Perspective) return;
    // A plane linked from a file may have no triangle at all: nothing to mirror in.
    Triangle3f triangle;
    if (!plane->GetWorldTriangle(0, triangle)) return;
    const Plane3f worldPlane(triangle.V[0], triangle.V[1], triangle.V[2]);
    // A zero normal defines no plane to mirror in or clip at.
    if (worldPlane.Normal == Vector3f::ZERO) return;
    // The dot product is the camera's signed distance along the normal. With normal (0,1,0) and a
    // corner at height 1, a camera at height 0 gives -1 and skips the pass; one exactly on the
    // plane gives 0 and draws.
    if (PlaneSideCheck && (camera->GetLocation() - triangle.V[0]).Dot(worldPlane.Normal) < 0.0f)
        return;

    // From here on each way out has to go through RestoreContext.
    const bool switched = Target.SwitchContext();
    if (Target.GetFrameBuffer())
        UpdateImageFormat(hdr, hdr ? Image::IT_RGBA16 : Image::IT_RGBA8888);
    // Read after the format update, so that a buffer released there counts as missing and is made
    // anew.
    const bool hadTarget = Target.GetFrameBuffer() != nullptr;
    // Before the first pass the target has no renderer yet; Enable adopts one, and owner is read
    // again afterwards.
    Renderer* owner = Target.GetRenderer() ? Target.GetRenderer() : renderer;
    const bool stencil = Carve && owner->GetStencilFormat() == 1;
    if (!Target.Enable(atom, renderer, TargetTexture, FrameBuffer::FORMAT_RGBA, 2,
                       hadTarget ? 0 : (stencil ? 1 : 0))) {
        Target.RestoreContext(switched);
        return;
    }
    // Decided once, when the buffer is made, and kept for the later passes that reuse it.
    if (!hadTarget) StencilAvailable = stencil && Target.GetFrameBuffer()->IsAttached();
    owner = Target.GetRenderer();
    Camera* keptCamera = owner->GetCamera();
    owner->SetCamera(camera, false);

    owner->PushBucketState();
    owner->PushGlobalStateEnables();
    // Turns on whatever state types the caller had switched off; the matching pop brings the
    // caller's settings back.
    for (int type = 0; type < GlobalState::QUANTITY; ++type) owner->SetStateEnable(type, true);
    owner->ClearZBuffer();
    // Must exist before the first SetColorMask, since it records the mask to return to. Being
    // optional, it can be ended early, while the target is still bound.
    std::optional<ColorMaskKeeper> colorWrites(owner);
    const ColorRGBA background = owner->GetBackgroundColor();
    ColorRGBA opaque = background;
    // Alpha is cleared to 1 and the scene is drawn with alpha writes off, so it stays 1 everywhere
    // unless the falloff step changes it.
    opaque.a = 1.0f;
    owner->SetBackgroundColor(opaque);
    owner->ClearBackBuffer();
    owner->SetBackgroundColor(background);

    ObjectPointer<GlobalState> keptStencil;
    const bool carving = Carve && StencilAvailable;
    if (carving) {
        // The pointer keeps the previous state alive until it is set again at the end of the pass.
        keptStencil = owner->GetState(GlobalState::STENCIL);
        owner->ApplyNamedState("StencilWrite");
        owner->ClearStencilBuffer();
        // The plane's shape goes into the stencil buffer only, with no colour written; the state
        // named StencilMask is then applied for the scene. This has to happen before the plane is
        // hidden below.
        owner->SetColorMask(false, false, false, false);
        owner->DrawGeometry(plane, true);
        owner->ApplyNamedState("StencilMask");
        owner->SetStateEnable(GlobalState::STENCIL, false);
    }
    owner->SetColorMask(true, true, true, false);

    {
        // The plane is culled away rather than removed from the scene.
        const HiddenDuringPass hidden(plane);
        // Comes before the culling and the reading of the view matrix, as both must see the
        // mirrored camera. It ends with the block, after the target is unbound and the kept camera
        // is set.
        MirrorScope mirror(owner, camera, worldPlane, reflection);
        Culler& culler = Target.GetCuller();
        culler.SortMainSet = Sorted;
        culler.ViewCamera = camera;
        culler.ComputeVisibleSet(scene);

        // The plane in view space, facing the camera, clips what lies behind it.
        float a[4], b[4], c[4];
        const Matrix4f& view = owner->GetViewMatrix();
        ToView(view, triangle.V[0], a);
        ToView(view, triangle.V[1], b);
        ToView(view, triangle.V[2], c);
        for (int i = 0; i < 4; ++i) PlaneOrigin[i] = a[i];
        // The corners go in reversed compared with worldPlane; for the same three points that
        // turns the normal round.
        const Plane3f viewPlane(Vector3f(c[0], c[1], c[2]), Vector3f(b[0], b[1], b[2]),
                                Vector3f(a[0], a[1], a[2]));
        const float sign = Renderer::GetCurrentAPI() == RA_D3D ? -1.0f : 1.0f;
        ClipPlane[0] = sign * viewPlane.Normal.x;
        ClipPlane[1] = sign * viewPlane.Normal.y;
        ClipPlane[2] = sign * viewPlane.Normal.z;
        // The plane N.p = c is stored as the four factors of N.p - c. With normal (0,0,1) and
        // constant 5 that gives (0,0,1,-5), and (0,0,-1,5) under Direct3D.
        ClipPlane[3] = -sign * viewPlane.Constant;
        // Changes the projection for both draws below; RestoreProjection undoes it after the
        // falloff.
        owner->SetObliqueNearPlane(ClipPlane, false, reflection);

        DrawPassBuckets(owner, culler, scene, InheritSky);

        const auto* material = DynamicCast<MaterialState>(plane->GetState(GlobalState::MATERIAL));
        // A plane without a material gets 0, which skips the falloff step.
        const float falloff =
            material ? (reflection ? material->ReflectFalloff : material->RefractFalloff) : 0.0f;
        // The effect is enabled only for a positive falloff. When it cannot be enabled, the image
        // simply keeps its alpha of 1.
        if (falloff > 0.0f &&
            owner->EnableAuxEffect(FalloffProgram(reflection, FalloffIntersect, FalloffPixel),
                                   false)) {
            for (int type = 0; type < GlobalState::QUANTITY; ++type)
                owner->SetStateEnable(type, false);
            // The second draw of the same buckets touches alpha alone, leaving the colours of the
            // first. Of the state types only the depth buffer is switched back on.
            owner->SetColorMask(false, false, false, true);
            owner->SetStateEnable(GlobalState::ZBUFFER, true);
            owner->DrawBuckets(culler.Buckets.get(), false, false, true);
            owner->DisableEffect();
        }
        // Ended by hand so that the mask is put back before the target is unbound, not when the
        // function returns.
        colorWrites.reset();
        owner->RestoreProjection();
        if (carving) {
            owner->SetStateEnable(GlobalState::STENCIL, true);
            owner->SetStencilState(static_cast<StencilState*>(keptStencil.Get()));
        }
        // The pops run in the reverse order of the pushes at the start.
        owner->PopGlobalStateEnables();
        owner->PopBucketState();
        Target.Disable();
        owner->SetCamera(keptCamera, false);
    }
    Target.RestoreContext(switched);
}

}  // namespace QOR
