// The pass of the dynamic cubic reflection and refraction atoms: one body for both twins.
#include <cstdio>
#include <new>
#include <optional>

#include "graphics/FrameBuffer.h"
#include "graphics/Image.h"
#include "renderer/Renderer.h"
#include "scene/BoundingVolume.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/Spatial.h"
#include "shading/EnvironmentTargets.h"

namespace QOR {

namespace {

// One face's camera frame. The two up vectors are opposite while d and r are shared, so r is d x u
// under Direct3D and its negative under OpenGL: the two frames have opposite handedness.
struct CubeFace {
    Vector3f d, uOpenGL, uDirect3D, r;
};

// The index is both the bit number tested in UpdateMask and the face number given to SetCubeFace,
// so rows cannot be reordered alone.
const CubeFace CUBE_FACES[6] = {
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
    {Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(1, 0, 0)},
    {Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)},
};

// The scene camera turned into the face camera for the pass, and put back afterwards.
class FaceCameraScope {
public:
    FaceCameraScope(Camera* camera, bool customNearFar, float nearDepth, float farDepth)
        : m_camera(camera),
          m_perspective(camera->Perspective),
          m_location(camera->GetLocation()),
          m_d(camera->GetDVector()),
          m_u(camera->GetUVector()),
          m_r(camera->GetRVector()) {
        camera->GetFrustumExtents(m_extents[0], m_extents[1], m_extents[2], m_extents[3],
                                  m_extents[4], m_extents[5]);
        camera->Perspective = true;
        // Only the depths are kept from GetFrustum: each face needs exactly 90 degrees and aspect
        // 1, so that the six views meet at their edges and cover every direction. CustomNearFar
        // replaces both depths.
        float fov = 90.0f, aspect = 1.0f, dMin = m_extents[4], dMax = m_extents[5];
        camera->GetFrustum(fov, aspect, dMin, dMax);
        if (customNearFar) {
            dMin = nearDepth;
            dMax = farDepth;
        }
        camera->SetFrustum(90.0f, 1.0f, dMin, dMax, true);
    }
    // Runs when the inner block of RenderCube ends, after the renderer's states are popped. The
    // projection kind goes back too, since the constructor forces perspective.
    ~FaceCameraScope() {
        m_camera->Perspective = m_perspective;
        m_camera->SetFrustumExtents(m_extents[0], m_extents[1], m_extents[2], m_extents[3],
                                    m_extents[4], m_extents[5], true);
        m_camera->SetAxes(m_d, m_u, m_r, false);
        m_camera->SetLocation(m_location, true);
    }
    FaceCameraScope(const FaceCameraScope&) = delete;
    FaceCameraScope& operator=(const FaceCameraScope&) = delete;

    // The face's frame at the centre; whether the face draws with reversed culling.
    bool SetFace(int face, const Vector3f& centre) {
        const CubeFace& f = CUBE_FACES[face];
        const bool direct3D = Renderer::GetCurrentAPI() == RA_D3D;
        m_camera->SetFrame(centre, f.d, direct3D ? f.uDirect3D : f.uOpenGL, f.r, true);
        return direct3D;
    }

private:
    Camera* m_camera;
    bool m_perspective;
    Vector3f m_location, m_d, m_u, m_r;
    float m_extents[6] = {};
};

}  // namespace

// Returns false for a side below 1, a zero size or a failed allocation. TargetImage, ImageHDR and
// ImageName then keep their values, but ActualCubeSide has already changed.
bool CubicTargets::CreateCubeImage(TextureAtom& atom, const char* prefix, bool hdr) {
    ActualCubeSide = CubeSide;
    if (ActualCubeSide < 1) return false;
    const int32_t format = hdr ? Image::IT_CUBE_RGBA16 : Image::IT_CUBE_RGBA8888;
    const uint64_t bytes = Image::ComputeRawSize(format, ActualCubeSide, ActualCubeSide, 1);
    auto* pixels = bytes ? new (std::nothrow) unsigned char[bytes]() : nullptr;
    if (!pixels) return false;
    char name[48];
    // Prefix CRFL_ and identifier 42 give images/CRFL_42.tga. A ten-digit identifier needs 27
    // bytes with the terminator; snprintf would cut a name that outgrows the buffer.
    std::snprintf(name, sizeof name, "images/%s%u.tga", prefix, unsigned(atom.GetID()));
    // The old target keeps its last pixels in memory; the new one's live in the frame buffer.
    if (TargetImage) TargetImage->SetCpuData(true);
    TargetImage = new Image(format, ActualCubeSide, ActualCubeSide, pixels, name, true);
    TargetImage->SetCpuData(false);
    ImageHDR = hdr;
    // Assigned directly, because SetImageName of a dynamic cubic atom ignores the name.
    atom.ImageName = name;
    return true;
}

void CubicTargets::RenderCube(ShadingAtom* atom, Renderer* renderer, bool hdr) {
    if (!BeginPass() || !renderer) return;
    Spatial* scene = Scene.Get();
    Spatial* origin = Origin.Get();
    Camera* camera = renderer->GetCamera();
    if (!camera) return;

    // The result must reach RestoreContext on both ways out from here, including the early return
    // when Enable fails.
    const bool switched = Target.SwitchContext();
    if (Target.GetFrameBuffer())
        UpdateImageFormat(hdr, hdr ? Image::IT_CUBE_RGBA16 : Image::IT_CUBE_RGBA8888);
    if (!Target.Enable(atom, renderer, TargetTexture, FrameBuffer::FORMAT_RGBA, 2, 0)) {
        Target.RestoreContext(switched);
        return;
    }
    // Drawing goes through the target's renderer, while the camera comes from the renderer passed
    // in. The owner's own camera is kept and put back at the end.
    Renderer* owner = Target.GetRenderer();
    FrameBuffer* buffer = Target.GetFrameBuffer();
    Camera* keptCamera = owner->GetCamera();
    owner->SetCamera(camera, false);
    std::optional<ColorMaskKeeper> colorWrites(owner);
    owner->SetColorMask(true, true, true, false);

    // The faces are seen from the origin's own centre, so its surface could otherwise surround the
    // camera and cover the view.
    const HiddenDuringPass hidden(origin);
    const Vector3f centre =
        origin->WorldBound ? origin->WorldBound->GetCenter() : origin->World.GetTranslate();
    {
        FaceCameraScope faceCamera(camera, CustomNearFar, Near, Far);
        owner->PushBucketState();
        owner->PushGlobalStateEnables();
        const ColorRGBA background = owner->GetBackgroundColor();
        ColorRGBA opaque = background;
        opaque.a = 1.0f;
        owner->SetBackgroundColor(opaque);

        Culler& culler = Target.GetCuller();
        bool reversed = false;
        for (int face = 0; face < 6; ++face) {
            // A mask of 5 draws faces 0 and 2; the others are skipped before their clear.
            if (!(UpdateMask & (1 << face))) continue;
            // The face must be selected before the clears, which would otherwise hit the face
            // drawn before it.
            buffer->SetCubeFace(face);
            owner->ClearZBuffer();
            owner->ClearBackBuffer();
            const bool reverse = faceCamera.SetFace(face, centre);
            // Culling is switched only on a change. Under Direct3D that happens once, at the first
            // face drawn, and is undone after the loop; under OpenGL it does not happen.
            if (reverse != reversed) {
                owner->ApplyReverseCulling(reverse);
                reversed = reverse;
            }
            culler.SortMainSet = Sorted;
            culler.ViewCamera = camera;
            culler.ComputeVisibleSet(scene);
            for (int type = 0; type < GlobalState::QUANTITY; ++type)
                owner->SetStateEnable(type, true);
            DrawPassBuckets(owner, culler, scene, InheritSky);
        }
        if (reversed) owner->ApplyReverseCulling(false);
        owner->SetBackgroundColor(background);
        owner->PopGlobalStateEnables();
        owner->PopBucketState();
    }
    // Ends the keeper while the target is still enabled, rather than at the end of the function,
    // after the context has been restored.
    colorWrites.reset();
    Target.Disable();
    owner->SetCamera(keptCamera, false);
    Target.RestoreContext(switched);
}

}  // namespace QOR
