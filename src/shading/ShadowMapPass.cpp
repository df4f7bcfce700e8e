// The shadow-map pass of ShadowLightingAtom: the depth of the atom's scene as its shadow
// camera sees it, drawn into the shadow texture through the renderer's bucket drawing and its
// depth-only auxiliary effect; either one map or six cube faces packed into a 3 x 2 atlas.
// Every renderer state the pass changes is put back before it returns.
#include <cmath>
#include <optional>

#include "graphics/FrameBuffer.h"
#include "graphics/PolygonOffsetState.h"
#include "graphics/Texture.h"
#include "graphics/WireframeState.h"
#include "math/Math.h"
#include "renderer/Renderer.h"
#include "scene/BucketManager.h"
#include "scene/Camera.h"
#include "scene/Culler.h"
#include "scene/Geometry.h"
#include "shading/ShadowLightingAtom.h"

namespace QOR {

namespace {

// One row per cube face: its cell in the atlas and the axes the camera is given for it. With a
// side of 64 the atlas is 192 x 128, and cell (2, 1) starts at texel (128, 64).
struct CubeFace {
    int cellX, cellY;  // in units of the face side
    Vector3f d, u, r;
    bool mirrored;  // R is not D x U
};

// The row number is the bit number in UpdateMask, so rows must not be reordered. The d vector of a
// POSITIVE bit points down the negative axis. For row 0, d x u is (0, 1, 0), equal to r, hence not
// mirrored; for row 1 it is (0, 1, 0) too, but r is (0, -1, 0), hence mirrored.
const CubeFace CUBE_FACES[6] = {
    {0, 0, Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0), false},
    {0, 1, Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0), true},
    {1, 0, Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), true},
    {1, 1, Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(-1, 0, 0), false},
    {2, 0, Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0), false},
    {2, 1, Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0), true},
};

// The mirrored faces first, so that the culling is reversed only twice.
const int CUBE_FACE_ORDER[6] = {1, 2, 5, 0, 3, 4};

// 2 atan(s / (s - p)) in degrees: the face widened by p texels.
float Widen(int side, float texels) {
    const float s = float(side);
    // A side no larger than the widening would divide by zero or turn the angle negative, so it
    // falls back to 90. A side of 64 widened by 1 texel gives 2 atan(64 / 63), about 90.9 degrees.
    if (s - texels <= 0.0f) return 90.0f;
    return 2.0f * std::atan(s / (s - texels)) * Math<float>::RAD_TO_DEG;
}

// The texels of widening that half-precision programs need on some devices, by face side.
float HalfPrecisionTexels(int side, bool filtered) {
    // Sides without a case of their own, larger ones included, take the default. Its unfiltered 0
    // tells GetCubeFieldOfView to stay at exactly 90.
    switch (side) {
        case 256:
            return filtered ? 2.0f : 1.0f;
        case 512:
            return filtered ? 3.5f : 1.5f;
        case 1024:
            return filtered ? 7.5f : 3.0f;
        default:
            return filtered ? 1.0f : 0.0f;
    }
}

}  // namespace

Camera* ShadowLightingAtom::GetCubeCamera() const {
    return static_cast<Camera*>(m_cubeCamera.Get());
}

// The geometry that is current at the time of the call takes part in the choice, so two calls can
// give different angles for the same map. Without a renderer or a current geometry, full precision
// is assumed.
float ShadowLightingAtom::GetCubeFieldOfView(const Renderer* renderer) const {
    const int side = ActualCubeSide;
    const Geometry* drawn = renderer ? renderer->GetCurrentGeometry() : nullptr;
    const bool halfPrecision =
        renderer && renderer->GetVendor() == RV_NVIDIA && drawn && drawn->CorePerPixelHalfPrecision;
    const bool nearest = m_shadowTexture && m_shadowTexture->GetFilterType() == Texture::NEAREST;
    // A missing shadow texture counts as filtered and so gets at least one texel of widening. With
    // nearest lookups and PCFilter off, a side of 64 stays at 90 even in half precision, while 512
    // is widened by 1.5 texels.
    if (!nearest) return Widen(side, halfPrecision ? HalfPrecisionTexels(side, true) : 1.0f);
    if (PCFilter) return Widen(side, 1.0f);
    if (!halfPrecision) return 90.0f;
    const float texels = HalfPrecisionTexels(side, false);
    return texels > 0.0f ? Widen(side, texels) : 90.0f;
}

void ShadowLightingAtom::ReleaseFrameBuffer() { m_target.ReleaseFrameBuffer(); }

void ShadowLightingAtom::ReleaseRenderer() { m_target.Leave(); }

bool ShadowLightingAtom::SetupCubeFace(Renderer* renderer, Camera* camera, int face) {
    const CubeFace& f = CUBE_FACES[face];
    const int side = ActualCubeSide;
    renderer->SetViewport(f.cellX * side, f.cellY * side, side, side);
    // With a partial mask RenderShadowMap has not cleared the map, so each selected face clears
    // its own cell and the other cells keep the depths of earlier passes.
    if (UpdateMask != ALL_FACES)
        renderer->ClearZBufferRect(f.cellX * side, f.cellY * side, side, side);
    camera->SetFrame(camera->GetLocation(), f.d, f.u, f.r, true);
    return f.mirrored;
}

// Draws the selected faces through a camera of the atom's own, so that the shadow camera is not
// turned. RenderShadowMap must have enabled the target and the depth effect and inverted Reverse
// before.
void ShadowLightingAtom::DrawCube(Renderer* renderer) {
    Camera* shadowCamera = GetShadowCamera();
    if (!m_cubeCamera) m_cubeCamera = new Camera(true);
    Camera* camera = GetCubeCamera();
    renderer->SetCamera(camera, false);
    float fov = 90.0f, aspect = 1.0f, dMin = 1.0f, dMax = 1000.0f;
    if (!shadowCamera->GetFrustum(fov, aspect, dMin, dMax)) {
        // An asymmetric frustum: its depth range still bounds the faces.
        float rMin, rMax, uMin, uMax;
        shadowCamera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
    }
    // Only the location and the depth range come from the shadow camera; its own angle and aspect
    // are read but not used, since each face is square and takes the widened angle.
    camera->SetFrustum(GetCubeFieldOfView(renderer), 1.0f, dMin, dMax);
    camera->SetLocation(shadowCamera->GetLocation());

    // Reverse was inverted for the pass: a face draws reversed when mirrored == Reverse.
    bool reversed = false;
    for (const int face : CUBE_FACE_ORDER) {
        if (!(UpdateMask & (1 << face))) continue;
        const bool mirrored = SetupCubeFace(renderer, camera, face);
        Culler& culler = m_target.GetCuller(true);
        culler.ViewCamera = camera;
        // The visible set is computed anew for each face, after SetupCubeFace has turned the
        // camera that the culler looks through.
        culler.ComputeVisibleSet(m_scene.Get());
        // With the atom's Reverse off, the pass sees it as true: the mirrored faces 1, 2 and 5
        // draw normally, then 0, 3 and 4 reversed, which takes one switch on and one off after the
        // loop.
        const bool reverse = mirrored != Reverse;
        if (reverse != reversed) {
            renderer->ApplyReverseCulling(reverse);
            reversed = reverse;
        }
        renderer->DrawBuckets(culler.Buckets.get(), false, false, false);
    }
    if (reversed) renderer->ApplyReverseCulling(false);
}

void ShadowLightingAtom::RenderShadowMap(Renderer* renderer) {
    if (UpToDate) return;
    // The flag is set before the checks, so a request that cannot be served is not tried again
    // until someone clears it, and a request that arrives during the pass returns at once.
    UpToDate = true;
    Camera* shadowCamera = GetShadowCamera();
    Spatial* scene = m_scene.Get();
    if (!renderer || !GetLight() || !scene || !shadowCamera) return;
    if (!Dynamic && UpdateDone) return;
    // The map is drawn into the catalog texture that the core effect samples.
    if (!m_shadowTexture) return;

    const bool switched = m_target.SwitchContext();
    // A target that cannot be enabled leaves UpdateDone as it was, so even a static map is tried
    // again once UpToDate is cleared. The context must be restored on this way out as well.
    if (!m_target.Enable(this, renderer, m_shadowTexture, FrameBuffer::FORMAT_DEPTH, 0, 0)) {
        m_target.RestoreContext(switched);
        return;
    }
    Renderer* owner = m_target.GetRenderer();
    // The setting itself is inverted for the pass and inverted back near the end. A return added
    // in between would leave the atom with the wrong value.
    if (Cubic) Reverse = !Reverse;
    if (!Cubic || UpdateMask == ALL_FACES) owner->ClearZBuffer();

    owner->PushBucketState();
    owner->PushGlobalStateEnables();
    for (int type = 0; type < GlobalState::QUANTITY; ++type) owner->SetStateEnable(type, true);
    owner->SetStateEnable(GlobalState::MATERIAL, false);

    auto* wireframe = static_cast<WireframeState*>(owner->GetState(GlobalState::WIREFRAME));
    const bool wireframeOff = wireframe && wireframe->Enabled;
    if (wireframeOff) {
        wireframe->Enabled = false;
        // The state is reapplied while its enable is still on; the restoring below keeps to this
        // by turning the enable on before it reapplies.
        owner->ReapplyState(GlobalState::WIREFRAME);
    }
    owner->SetStateEnable(GlobalState::WIREFRAME, false);

    ObjectPointer<GlobalState> keptOffset;
    const bool offset = POScale != 0.0f || POBias != 0.0f;
    if (offset) {
        // The pointer holds the current offset state while the preset takes its place, so that it
        // can be put back after drawing.
        keptOffset = owner->GetState(GlobalState::POLYGONOFFSET);
        if (auto* preset =
                DynamicCast<PolygonOffsetState>(owner->FindNamedState("PolygonOffset"))) {
            preset->Scale = POScale;
            preset->Bias = POBias;
            owner->SetPolygonOffsetState(preset);
        }
        owner->SetStateEnable(GlobalState::POLYGONOFFSET, false);
    }

    Culler& culler = m_target.GetCuller(true);
    if (!Cubic) {
        culler.ViewCamera = shadowCamera;
        culler.SortMainSet = Sorted;
        culler.ComputeVisibleSet(scene);
    }

    std::optional<ColorMaskKeeper> colorWrites;
    // In this case colour writes stay on, and the white clear leaves 1 in every channel where
    // nothing is drawn. Otherwise the keeper saves the colour mask before all writes are turned
    // off; it is created in that branch alone, hence the optional.
    if (owner->GetApiKind() == RA_D3D && !HardwareFilter) {
        const ColorRGBA background = owner->GetBackgroundColor();
        owner->SetBackgroundColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        owner->ClearBackBuffer();
        owner->SetBackgroundColor(background);
    } else {
        colorWrites.emplace(owner);
        owner->SetColorMask(false, false, false, false);
    }
    owner->EnableAuxEffect("AuxZOnly", false);

    // Both branches replace the renderer's camera, so it is remembered before either runs.
    Camera* keptCamera = owner->GetCamera();
    if (!Cubic) {
        owner->SetCamera(shadowCamera, false);
        if (Reverse) owner->ApplyReverseCulling(true);
        owner->DrawBuckets(culler.Buckets.get(), false, false, false);
        if (Reverse) owner->ApplyReverseCulling(false);
    } else {
        DrawCube(owner);
    }

    owner->DisableEffect();
    colorWrites.reset();
    if (offset) {
        owner->SetStateEnable(GlobalState::POLYGONOFFSET, true);
        owner->SetPolygonOffsetState(static_cast<PolygonOffsetState*>(keptOffset.Get()));
    }
    if (wireframeOff) {
        owner->SetStateEnable(GlobalState::WIREFRAME, true);
        wireframe->Enabled = true;
        owner->ReapplyState(GlobalState::WIREFRAME);
    }
    owner->PopGlobalStateEnables();
    owner->PopBucketState();

    m_target.Disable();
    owner->SetCamera(keptCamera, true);
    m_target.RestoreContext(switched);
    if (Cubic) Reverse = !Reverse;

    // Reached only after a completed pass. A static atom will not draw again until this is
    // cleared, so its frame buffer can go; a dynamic one keeps the buffer for the next pass.
    UpdateDone = true;
    if (!Dynamic) ReleaseFrameBuffer();
}

}  // namespace QOR
