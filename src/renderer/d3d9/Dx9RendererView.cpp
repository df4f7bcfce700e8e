// Dx9Renderer: where and how drawing lands: viewport, scissor stack, colour mask, user clip
// planes, texture matrices, the 2D mode of the user interface, the states restored between
// buckets, texture-stage helpers, and the world matrix with its cached products.
#include <algorithm>
#include <cstring>

#include "math/Vector4.h"
#include "renderer/CurrentRenderer.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "scene/Camera.h"
#include "scene/Geometry.h"
#include "shading/RenderingCaps.h"

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

namespace {

// Keeps the device's viewport, scissor, matrices and render states in step with the renderer's
// own, largely through the state cache. Matrices act on row vectors: translation sits in row 3,
// and products read world * view * projection from left to right. Frustum and viewport changes
// lead to SendProjection, which adds a half-pixel shift that depends on the viewport's size.
// Combined matrices are computed on demand behind valid flags, which a change to any factor has to
// clear. Begin2D and End2D bracket interface drawing and must be paired, and SetBucketStates
// writes only the state groups marked as changed.
D3DMATRIX ToD3D(const Matrix4f& m) {
    D3DMATRIX result;
    std::memcpy(result.m, m.Data(), sizeof result.m);
    return result;
}

}  // namespace

// ---- Matrix builders ---------------------------------------------------------------------

Matrix4f MakeOrthoOffCenterMatrix(float left, float right, float bottom, float top, float zNear,
                                  float zFar) {
    // Maps left..right and bottom..top to -1..1, and zNear..zFar to the 0..1 depth range of
    // Direct3D. Example: left 0 and right 800 give a scale of 0.0025 and an offset of -1, so x =
    // 600 lands at 0.5. The two bounds of each pair must differ, as their difference is a divisor.
    Matrix4f m;
    m.MakeZero();
    m(0, 0) = 2.0f / (right - left);
    m(1, 1) = 2.0f / (top - bottom);
    m(2, 2) = 1.0f / (zFar - zNear);
    m(3, 0) = (left + right) / (left - right);
    m(3, 1) = (top + bottom) / (bottom - top);
    m(3, 2) = zNear / (zNear - zFar);
    m(3, 3) = 1.0f;
    return m;
}

Matrix4f MakeTranslationMatrix(const float translation[3]) {
    // Points multiply from the left as rows, so (x, y, z, 1) * m picks up row 3 as the amount to
    // add.
    Matrix4f m = Matrix4f::IDENTITY;
    for (int i = 0; i < 3; ++i) m(3, i) = translation[i];
    return m;
}

Matrix4f MakeScaleMatrix(const float scale[3]) {
    Matrix4f m = Matrix4f::IDENTITY;
    for (int i = 0; i < 3; ++i) m(i, i) = scale[i];
    return m;
}

Matrix4f MakeScaleTranslationMatrix(const float translation[3], const float scale[3]) {
    // The scale applies first and the translation is not scaled: scale 2 and translation 5 take x
    // = 3 to 3 * 2 + 5 = 11.
    Matrix4f m = MakeScaleMatrix(scale);
    for (int i = 0; i < 3; ++i) m(3, i) = translation[i];
    return m;
}

// ---- Viewport and scissor ------------------------------------------------------------------

void Dx9Renderer::SetViewport(int x, int y, int width, int height) {
    if (!m_stateCache) return;
    int targetWidth = 0, targetHeight = 0;
    GetTargetSize(targetWidth, targetHeight);
    // A device viewport cannot start at a negative position. In that case the viewport covers the
    // whole target along that axis, and the projection is scaled to make up for it.
    const bool rescaled = x < 0 || y < 0;
    if (rescaled) {
        // The scaling applies to the projection as the camera (or the caller) gave it, not
        // to one scaled by an earlier call: a repeated call gives the same matrix.
        const bool stillScaled = m_viewportScaled && m_projectionMatrix == m_scaledProjection;
        // If the projection still equals the one scaled last time, the unscaled one is brought
        // back first. If something else has been set since, the two differ and the new matrix
        // becomes the base.
        if (stillScaled) m_projectionMatrix = m_unscaledProjection;
        m_unscaledProjection = m_projectionMatrix;
        if (x < 0 && targetWidth > 0) {
            // Example: a width of 1600 on a target 800 wide doubles this element, and the viewport
            // then runs from 0 to 800.
            m_projectionMatrix(0, 0) *= float(width) / float(targetWidth);
            x = 0;
            width = targetWidth;
        }
        if (y < 0 && targetHeight > 0) {
            m_projectionMatrix(1, 1) *= float(height) / float(targetHeight);
            y = 0;
            height = targetHeight;
        }
        m_scaledProjection = m_projectionMatrix;
        m_viewportScaled = true;
        m_worldViewProjectionValid = false;
    } else if (x + width > targetWidth || y + height > targetHeight) {
        width = std::min(width, targetWidth);
        height = std::min(height, targetHeight);
    }
    // The cache must hold the new viewport before SendProjection runs, because that method reads
    // the size from there. A rescaled projection is forced through, since the matrix may have
    // changed while the size stayed the same.
    m_stateCache->SetViewport(DWORD(std::max(0, x)), DWORD(std::max(0, y)),
                              DWORD(std::max(0, width)), DWORD(std::max(0, height)), 0.0f, 1.0f);
    SendProjection(rescaled);
}

void Dx9Renderer::PushScissor(const float rect[4], bool flipY) {
    if (!m_stateCache || !rect) return;
    // Despite its name, a true flipY leaves y as given, counted from the top; false has SetScissor
    // turn it over from the bottom. The rectangle is stored as the caller gave it, so PopScissor
    // can convert it again later.
    m_scissors.push_back({{rect[0], rect[1], rect[2], rect[3]}, flipY});
    m_stateCache->SetRenderState(R::D3DRS_SCISSORTESTENABLE, 1);
    SetScissor(int(rect[0]), int(rect[1]), int(rect[2]), int(rect[3]), flipY);
}

// Brings back the rectangle beneath the one removed, and switches the scissor test off only when
// none is left. A pop on an empty stack does nothing.
void Dx9Renderer::PopScissor() {
    if (!m_stateCache || m_scissors.empty()) return;
    m_scissors.pop_back();
    if (m_scissors.empty()) {
        m_stateCache->SetRenderState(R::D3DRS_SCISSORTESTENABLE, 0);
        return;
    }
    const ScissorEntry& top = m_scissors.back();
    SetScissor(int(top.Rect[0]), int(top.Rect[1]), int(top.Rect[2]), int(top.Rect[3]), top.KeepY);
}

// Gives the topmost x, y, width and height as they were pushed, before y is converted. On an empty
// stack rect is left untouched.
bool Dx9Renderer::GetScissorRect(float rect[4]) const {
    if (m_scissors.empty()) return false;
    std::copy(m_scissors.back().Rect, m_scissors.back().Rect + 4, rect);
    return true;
}

void Dx9Renderer::SetScissor(int x, int y, int width, int height, bool keepY) {
    if (!m_stateCache || width <= 0 || height <= 0) return;
    // Example: with m_height 600, y = 100 and height = 50 become y = 450, so the device rectangle
    // runs from row 450 to 500.
    if (!keepY) y = m_height - y - height;
    m_stateCache->SetScissorRect(x, y, x + width, y + height);
}

// Compares with the rectangle as SetScissor left it, after conversion, so y has to be counted from
// the top here. Right and bottom are exclusive, which makes the differences the width and height.
bool Dx9Renderer::IsCurrentScissor(int x, int y, int width, int height) const {
    if (!m_stateCache) return false;
    const RECT& r = m_stateCache->GetScissorValue();
    return r.left == x && r.top == y && r.right - r.left == width && r.bottom - r.top == height;
}

// Calls the device directly with the cached rectangle and leaves the cache alone, so it has an
// effect even when the device has lost a viewport the cache still holds. The depth range sent is 0
// to 1.
void Dx9Renderer::RestoreViewport() {
    if (!m_stateCache) return;
    float v[4];
    m_stateCache->GetViewport(v);
    const D3DVIEWPORT9 viewport = {DWORD(v[0]), DWORD(v[1]), DWORD(v[2]), DWORD(v[3]), 0.0f, 1.0f};
    m_lastResult = m_device->SetViewport(&viewport);
}

void Dx9Renderer::RestoreScissorRect() {
    if (!m_stateCache) return;
    float s[4];
    m_stateCache->GetScissorRect(s);
    // The cache gives x, y, width and height, while the device wants right and bottom: 10, 20,
    // 100, 50 becomes 10, 20, 110, 70.
    const RECT rect = {int(s[0]), int(s[1]), int(s[0]) + int(s[2]), int(s[1]) + int(s[3])};
    m_lastResult = m_device->SetScissorRect(&rect);
}

// ---- Colour mask and clip planes -------------------------------------------------------------

void Dx9Renderer::SetColorMask(bool red, bool green, bool blue, bool alpha) {
    Renderer::SetColorMask(red, green, blue, alpha);
    if (!m_stateCache) return;
    // One bit per channel: red 1, green 2, blue 4 and alpha 8, so red and alpha alone give 9.
    m_stateCache->SetRenderState(R::D3DRS_COLORWRITEENABLE, DWORD(red) | DWORD(green) << 1 |
                                                                DWORD(blue) << 2 |
                                                                DWORD(alpha) << 3);
}

void Dx9Renderer::EnableUserClipPlane(int index, const Plane3f* plane) {
    // The enabled planes form one 32-bit mask with a bit for each index, which limits the index to
    // 0..31.
    if (!m_device || !plane || index < 0 || index >= 32) return;
    // Direct3D keeps points where a*x + b*y + c*z + d is not negative, so the constant changes
    // sign. A local plane with normal (0, 1, 0) and constant 5 gets d = -5 and keeps points at y =
    // 5 and above.
    const Vector4f local(plane->Normal[0], plane->Normal[1], plane->Normal[2], -plane->Constant);
    const Vector4f v = (m_worldMatrix * m_viewMatrix).Inverse() * local;
    const float values[4] = {v[0], v[1], v[2], v[3]};
    DWORD enabled = 0;
    // The mask is read from the device and only this plane's bit is added, so planes enabled
    // earlier stay on: index 2 turns a mask of 1 into 5.
    m_lastResult = m_device->GetRenderState(R::D3DRS_CLIPPLANEENABLE, &enabled);
    m_lastResult = m_device->SetClipPlane(DWORD(index), values);
    m_lastResult = m_device->SetRenderState(R::D3DRS_CLIPPLANEENABLE, enabled | 1u << index);
}

void Dx9Renderer::DisableUserClipPlane(int index) {
    if (!m_device || index < 0 || index >= 32) return;
    DWORD enabled = 0;
    m_lastResult = m_device->GetRenderState(R::D3DRS_CLIPPLANEENABLE, &enabled);
    // Clears this plane's bit alone, so index 2 turns a mask of 7 into 3. The plane's values stay
    // on the device.
    m_lastResult = m_device->SetRenderState(R::D3DRS_CLIPPLANEENABLE, enabled & ~(1u << index));
}

// ---- Texture matrices and stages -------------------------------------------------------

void Dx9Renderer::BeginTextureMatrices() {}
// Empty like its counterpart, because the load methods talk to the device at once and there is no
// matrix mode to enter or leave. DrawTextWith still brackets its load with the pair.
void Dx9Renderer::EndTextureMatrices() {}

// Returns the matrix as it was given to LoadTextureMatrix, not the rearranged copy sent to the
// device. A unit out of range gets the shared identity.
const Matrix4f& Dx9Renderer::GetTextureMatrix(int unit) const {
    return unit >= 0 && std::size_t(unit) < m_textureMatrices.size() ? m_textureMatrices[unit]
                                                                     : Matrix4f::IDENTITY;
}

void Dx9Renderer::LoadTextureMatrix(const Matrix4f* matrix, int unit, bool threeCoordinates) {
    // StageOf resolves the unit first; the result must then lie below both the texture-coordinate
    // limit and the number of stored matrices.
    unit = StageOf(unit);
    if (!matrix || !m_stateCache || unit < 0 || unit >= m_maxTCoords ||
        std::size_t(unit) >= m_textureMatrices.size())
        return;
    m_textureMatrices[unit] = *matrix;
    Matrix4f sent = *matrix;
    if (!threeCoordinates) {
        // A two-component transform takes its translation from the third row.
        sent(2, 0) = sent(3, 0);
        sent(2, 1) = sent(3, 1);
        sent(0, 2) = sent(0, 3);
        sent(1, 2) = sent(1, 3);
        sent(2, 2) = 1.0f;
    }
    const D3DMATRIX d3d = ToD3D(sent);
    m_lastResult = m_device->SetTransform(R::D3DTS_TEXTURE0 + DWORD(unit), &d3d);
    m_stateCache->SetTextureStageState(DWORD(unit), TSS_TEXTURETRANSFORMFLAGS,
                                       threeCoordinates ? TTFF_COUNT3 : TTFF_COUNT2);
}

void Dx9Renderer::LoadIdentityTextureMatrix(int unit) {
    if (!m_stateCache) return;
    // Switching the transform off has the effect of an identity matrix without sending one. The
    // stored matrix does not change, so GetTextureMatrix goes on returning the last one loaded.
    m_stateCache->SetTextureStageState(DWORD(StageOf(unit)), TSS_TEXTURETRANSFORMFLAGS,
                                       TTFF_DISABLE);
}

// Chooses the first argument of stage 0: the current colour, which at this stage is the vertex's
// diffuse colour, or the texture factor. Begin2D picks the factor and End2D goes back to the
// current colour.
void Dx9Renderer::SetStageColorSource(bool current) {
    if (!m_stateCache) return;
    const DWORD source = current ? TA_CURRENT : TA_TFACTOR;
    m_stateCache->SetTextureStageState(0, TSS_COLORARG1, source);
    m_stateCache->SetTextureStageState(0, TSS_ALPHAARG1, source);
}

// Multiplies the stage's two arguments for colour and alpha. DrawTextWith turns this on for stage
// 0 around its glyphs and calls ResetStage to end it.
void Dx9Renderer::ModulateStage(int unit) {
    if (!m_stateCache) return;
    const DWORD stage = DWORD(StageOf(unit));
    m_stateCache->SetTextureStageState(stage, TSS_COLOROP, TOP_MODULATE);
    m_stateCache->SetTextureStageState(stage, TSS_ALPHAOP, TOP_MODULATE);
}

void Dx9Renderer::ResetStage(int unit) {
    if (!m_stateCache) return;
    const DWORD stage = DWORD(StageOf(unit));
    // Stage 0 keeps handing on its first argument, so untextured drawing still has a colour.
    // Disabling a higher stage ends the chain there, and the stages after it do not run.
    const DWORD operation = stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    m_stateCache->SetTextureStageState(stage, TSS_COLOROP, operation);
    m_stateCache->SetTextureStageState(stage, TSS_ALPHAOP, operation);
}

// ---- 2D mode -------------------------------------------------------------------------

bool Dx9Renderer::Begin2D() {
    Renderer::Begin2D();
    if (!m_stateCache) return true;
    Dx9StateCache& cache = *m_stateCache;
    SetStageColorSource(false);
    cache.SetTextureFactor(1.0f, 1.0f, 1.0f, 1.0f);
    m_lastResult = m_device->SetVertexShader(nullptr);
    m_lastResult = m_device->SetPixelShader(nullptr);
    const bool fixedFunction = m_caps->GetAcceleration(false) < AT_PARTIAL;
    if (fixedFunction) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 0);
    // Saved before the full-target viewport replaces it, for End2D to put back. A second Begin2D
    // without an End2D between would overwrite it.
    cache.GetViewport(m_savedViewport);
    int width = 0, height = 0;
    GetTargetSize(width, height);
    cache.SetViewport(0, 0, DWORD(std::max(0, width)), DWORD(std::max(0, height)), 0.0f, 1.0f);
    // This call replaces the renderer's own world matrix, while the view and projection below go
    // only to the device. m_viewMatrix and m_projectionMatrix therefore survive, and End2D
    // restores from them.
    SetWorldMatrix(Matrix4f::IDENTITY, false);
    const D3DMATRIX identity = ToD3D(Matrix4f::IDENTITY);
    m_lastResult = m_device->SetTransform(R::D3DTS_VIEW, &identity);
    // Shifted half a pixel as the 3D projection is, so that textured rectangles sample
    // their texels at the other back end's places.
    Matrix4f shift = Matrix4f::IDENTITY;
    if (width > 0 && height > 0) {
        // Clip space is 2 units wide over width pixels, so half a pixel is 1 / width: a target of
        // 800 x 600 is shifted by -0.00125 in x and about 0.00167 in y. The signs differ because y
        // points upward in clip space and downward in pixels.
        shift(3, 0) = -1.0f / float(width);
        shift(3, 1) = 1.0f / float(height);
    }
    const D3DMATRIX ortho = ToD3D(
        MakeOrthoOffCenterMatrix(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f) * shift);
    m_lastResult = m_device->SetTransform(R::D3DTS_PROJECTION, &ortho);
    m_textureUnit = 0;
    static constexpr DWORD STATES[][2] = {{R::D3DRS_ALPHABLENDENABLE, 1},
                                          {R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA},
                                          {R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA},
                                          {R::D3DRS_ALPHATESTENABLE, 0},
                                          {R::D3DRS_CULLMODE, R::D3DCULL_CW},
                                          {R::D3DRS_SLOPESCALEDEPTHBIAS, 0},
                                          {R::D3DRS_DEPTHBIAS, 0},
                                          {R::D3DRS_STENCILENABLE, 0},
                                          {R::D3DRS_FILLMODE, R::D3DFILL_SOLID},
                                          {R::D3DRS_ZENABLE, 0},
                                          {R::D3DRS_ZWRITEENABLE, 0}};
    // With depth testing and writing off, the order of drawing alone decides what covers what, and
    // the scene's stored depth is not changed. The enables pushed next are popped in End2D.
    for (const auto& state : STATES) cache.SetRenderState(state[0], state[1]);
    PushGlobalStateEnables();
    std::fill(std::begin(m_stateGroupChanged), std::end(m_stateGroupChanged), false);
    m_stateGroupChanged[SG_BLEND] = true;
    return true;
}

void Dx9Renderer::End2D() {
    Renderer::End2D();
    if (!m_stateCache) return;
    SetStageColorSource(true);
    const D3DMATRIX view = ToD3D(m_viewMatrix);
    m_lastResult = m_device->SetTransform(R::D3DTS_VIEW, &view);
    // The viewport goes back before OnFrustumChange, because the projection sent from there takes
    // its half-pixel shift from the cached viewport size.
    m_stateCache->SetViewport(DWORD(m_savedViewport[0]), DWORD(m_savedViewport[1]),
                              DWORD(m_savedViewport[2]), DWORD(m_savedViewport[3]), 0.0f, 1.0f);
    OnFrustumChange(false);
    m_textureUnit = -1;
    PopGlobalStateEnables();
    if (m_caps->GetAcceleration(false) < AT_PARTIAL) {
        m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 1);
    }
}

// ---- Bucket states ---------------------------------------------------------------------

void Dx9Renderer::SetStateGroupChanged(int group, bool changed) {
    // A group out of range is ignored here, and IsStateGroupChanged answers false for it.
    if (group >= 0 && group < SG_QUANTITY) m_stateGroupChanged[group] = changed;
}

bool Dx9Renderer::IsStateGroupChanged(int group) const {
    return group >= 0 && group < SG_QUANTITY && m_stateGroupChanged[group];
}

DWORD Dx9Renderer::BucketCullMode() const {
    // Direct3D names the winding it drops, so D3DCULL_CW removes clockwise triangles and reversed
    // culling removes the others.
    return m_reverseCulling ? R::D3DCULL_CCW : R::D3DCULL_CW;
}

void Dx9Renderer::SetBucketStates(int bucket, bool depthPass) {
    enum {
        OCCLUDER,
        OPAQUE,
        DECAL,
        FENCE,
        TRANSPARENT
    };
    // The bucket number follows the order of the enumerators above, and a number outside them
    // changes nothing. Groups not marked as changed are taken to hold the right values already.
    if (!m_stateCache || bucket < OCCLUDER || bucket > TRANSPARENT) return;
    Dx9StateCache& cache = *m_stateCache;
    bool* changed = m_stateGroupChanged;
    if (changed[SG_BLEND]) {
        const bool blend = bucket == DECAL || bucket == TRANSPARENT;
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, blend);
        if (bucket == DECAL) {
            // The decal's colour contributes nothing; its alpha only darkens what is there. An
            // alpha of 0.25 leaves 75 percent of the target's colour.
            cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_ZERO);
            cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
        } else if (bucket == TRANSPARENT) {
            cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
            cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
        }
        cache.SetRenderState(R::D3DRS_ALPHATESTENABLE, bucket == FENCE);
        // The mark is cleared only once blending and the alpha test are both off. The other
        // buckets leave it set, so the next bucket writes this group again.
        if (bucket == OCCLUDER || bucket == OPAQUE) changed[SG_BLEND] = false;
    }
    if (changed[SG_CULL]) {
        cache.SetRenderState(R::D3DRS_CULLMODE, BucketCullMode());
        if (bucket == DECAL) changed[SG_CULL] = false;
    }
    if (changed[SG_DEPTH_BIAS]) {
        cache.SetRenderState(R::D3DRS_SLOPESCALEDEPTHBIAS, 0);
        cache.SetRenderState(R::D3DRS_DEPTHBIAS, 0);
        changed[SG_DEPTH_BIAS] = false;
    }
    if (changed[SG_STENCIL]) {
        cache.SetRenderState(R::D3DRS_STENCILENABLE, 0);
        changed[SG_STENCIL] = false;
    }
    if (changed[SG_FILL]) cache.SetRenderState(R::D3DRS_FILLMODE, R::D3DFILL_SOLID);
    if (changed[SG_DEPTH]) {
        // With depthPass, EQUAL lets through only fragments whose depth is already stored, so
        // depth must have been laid down beforehand. The mark is cleared below, so a later bucket
        // gets its own comparison only if SG_DEPTH is marked again.
        DWORD compare = depthPass ? R::D3DCMP_EQUAL : R::D3DCMP_LESS;
        if (bucket == DECAL) compare = depthPass ? R::D3DCMP_EQUAL : R::D3DCMP_LESSEQUAL;
        if (bucket == TRANSPARENT) compare = depthPass ? R::D3DCMP_LESS : R::D3DCMP_LESSEQUAL;
        // Decals and transparent surfaces test depth without storing it, so they do not hide what
        // is drawn after them. With depthPass no bucket writes depth.
        const bool write =
            !depthPass && (bucket == OCCLUDER || bucket == OPAQUE || bucket == FENCE);
        cache.SetRenderState(R::D3DRS_ZENABLE, 1);
        cache.SetRenderState(R::D3DRS_ZFUNC, compare);
        cache.SetRenderState(R::D3DRS_ZWRITEENABLE, write);
        changed[SG_DEPTH] = false;
    }
}

// ---- World matrix and products -------------------------------------------------------------

void Dx9Renderer::InvalidateProducts() {
    // Both products contain the world and view matrices, so this must follow each change to
    // either. A change of projection alone concerns only the second flag.
    m_worldViewValid = false;
    m_worldViewProjectionValid = false;
}

void Dx9Renderer::SetWorldMatrix(const Matrix4f& matrix, bool force) {
    // The matrix from PushTransformation stands on the right, so it acts after the given one.
    m_worldMatrix = m_postWorld ? matrix * m_postWorldMatrix : matrix;
    InvalidateProducts();
    // In other modes, unless forced, only the renderer's copy changes and the device keeps its
    // previous world matrix.
    if ((m_drawingMode == 2 || force) && m_device) {
        const D3DMATRIX world = ToD3D(m_worldMatrix);
        m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &world);
    }
}

Matrix4f Dx9Renderer::GetWorldViewProjectionMatrix() {
    // Comes first because a viewport resized since the last call alters the half-pixel shift;
    // SendProjection notices this and clears the flag tested next.
    SendProjection(false);
    if (!m_worldViewProjectionValid) {
        m_worldViewProjection = m_worldMatrix * m_viewMatrix * GetDeviceProjectionMatrix();
        m_worldViewProjectionValid = true;
    }
    return m_worldViewProjection;
}

Matrix4f Dx9Renderer::GetDeviceProjectionMatrix() const {
    if (!m_stateCache) return m_projectionMatrix;
    float viewport[4] = {};
    m_stateCache->GetViewport(viewport);
    // Width and height are divisors below, so an empty viewport gets the projection without a
    // shift.
    if (viewport[2] <= 0.0f || viewport[3] <= 0.0f) return m_projectionMatrix;
    // Clip coordinates move by w times the shift, so the shift holds for perspective and
    // orthographic projections alike.
    Matrix4f shift = Matrix4f::IDENTITY;
    // Example: in a viewport 800 wide, a point with w = 10 moves by 10 * -0.00125 in clip space,
    // which the division by w brings back to -0.00125, half a pixel at every depth.
    shift(3, 0) = -1.0f / viewport[2];
    shift(3, 1) = 1.0f / viewport[3];
    return m_projectionMatrix * shift;
}

void Dx9Renderer::SendProjection(bool force) {
    if (!m_stateCache) return;
    float viewport[4] = {};
    m_stateCache->GetViewport(viewport);
    // Only the size is compared, since the viewport's position plays no part in the shift.
    const bool changed =
        viewport[2] != m_projectedViewport[0] || viewport[3] != m_projectedViewport[1];
    if (!changed && !force) return;
    m_projectedViewport[0] = viewport[2];
    m_projectedViewport[1] = viewport[3];
    // Cleared before the return below, because shaders use the product even when no fixed-function
    // projection is sent.
    m_worldViewProjectionValid = false;
    // 2D mode's own projection stays on the device until it ends.
    if (!m_loadFixedFunctionMatrices || !m_device || m_drawingMode == 2) return;
    const D3DMATRIX projection = ToD3D(GetDeviceProjectionMatrix());
    m_lastResult = m_device->SetTransform(R::D3DTS_PROJECTION, &projection);
}

Matrix4f Dx9Renderer::GetWorldViewMatrix() {
    if (!m_worldViewValid) {
        m_worldView = m_worldMatrix * m_viewMatrix;
        m_worldViewValid = true;
    }
    return m_worldView;
}

void Dx9Renderer::UploadWorldViewProjection(int firstRegister) {
    const Matrix4f product = GetWorldViewProjectionMatrix();
    // The sixteen floats fill four registers, firstRegister to firstRegister + 3, in the matrix's
    // storage order and without transposing.
    SetVertexProgramConstants(0, firstRegister, 4, product.Data());
}

void Dx9Renderer::SetVertexProgramConstants(int kind, int baseRegister, int registerCount,
                                            const float* data) {
    (void)kind;
    // A register holds four floats, so data must supply registerCount * 4 of them: 3 registers
    // read 12 floats. The kind has no effect.
    if (!m_device || !data || baseRegister < 0 || registerCount < 1) return;
    m_lastResult =
        m_device->SetVertexShaderConstantF(UINT(baseRegister), data, UINT(registerCount));
}

void Dx9Renderer::SetPixelProgramConstants(int kind, int baseRegister, int registerCount,
                                           const float* data) {
    (void)kind;
    // The same rules hold as for the vertex constants: four floats per register, and a call with a
    // negative base or a count below 1 is dropped.
    if (!m_device || !data || baseRegister < 0 || registerCount < 1) return;
    m_lastResult = m_device->SetPixelShaderConstantF(UINT(baseRegister), data, UINT(registerCount));
}

void Dx9Renderer::PushWorldTransformation() {
    Renderer::PushWorldTransformation();
    // The geometry's world transform replaces the matrix instead of being multiplied into it; the
    // matrix from PushTransformation, if one is active, is applied after it.
    if (m_currentGeometry) m_currentGeometry->World.GetHomogeneous(m_worldMatrix);
    InvalidateProducts();
    if (m_postWorld) {
        m_worldMatrix = m_worldMatrix * m_postWorldMatrix;
        InvalidateProducts();
    }
    if (m_drawingMode == 2 && m_device) {
        const D3DMATRIX world = ToD3D(m_worldMatrix);
        m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &world);
    }
}

void Dx9Renderer::PushTransformation(const Matrix4f* matrix) {
    if (!matrix) return;
    // There is one extra matrix, not a stack: a second call replaces the first, and a single pop
    // ends it. It enters m_worldMatrix at the next SetWorldMatrix or PushWorldTransformation;
    // until then only the device receives it.
    m_postWorld = true;
    m_postWorldMatrix = *matrix;
    if (!m_device) return;
    const D3DMATRIX world = ToD3D(*matrix);
    m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &world);
}

// Drops the flag alone, so m_worldMatrix and the device keep what they hold until the world matrix
// is next set.
void Dx9Renderer::PopTransformation() { m_postWorld = false; }

void Dx9Renderer::OnFrameChange(bool keepMatrix) {
    Renderer::OnFrameChange(keepMatrix);
    InvalidateProducts();
    if (!m_loadFixedFunctionMatrices || !m_device || !m_stateCache) return;
    const D3DMATRIX view = ToD3D(m_viewMatrix);
    const D3DMATRIX identity = ToD3D(Matrix4f::IDENTITY);
    m_lastResult = m_device->SetTransform(R::D3DTS_VIEW, &view);
    // Only the device's world matrix is reset; m_worldMatrix keeps its value.
    m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &identity);
}

void Dx9Renderer::OnFrustumChange(bool keepMatrix) {
    Renderer::OnFrustumChange(keepMatrix);
    m_worldViewProjectionValid = false;
    // Forced, because a new projection can arrive while the viewport size, the one thing
    // SendProjection compares, is unchanged.
    SendProjection(true);
}

void Dx9Renderer::OnViewportChange() {
    if (!m_stateCache) return;
    CurrentRenderer current(this);
    // Without a camera the viewport covers the full range from 0 to 1 in both directions.
    float left = 0.0f, right = 1.0f, top = 1.0f, bottom = 0.0f;
    if (m_camera) m_camera->GetViewport(left, right, top, bottom);
    int targetWidth = 0, targetHeight = 0;
    GetTargetSize(targetWidth, targetHeight);
    // The engine counts from the bottom left, the device from the top left.
    const int x = int(left * float(targetWidth) + 0.5f);
    const int height = int((top - bottom) * float(m_height) + 0.5f);
    const int width = int((right - left) * float(m_width) + 0.5f);
    // Example: with a renderer and target both 600 high, bottom 0 and top 0.5 give a height of 300
    // and y = 600 - 0 - 300 = 300, the lower half of the screen.
    const int y = m_height - int(bottom * float(targetHeight) + 0.5f) - height;
    SetViewport(x, y, width, height);
    current.Restore();
}

void Dx9Renderer::OnDepthRangeChange() {
    if (!m_stateCache) return;
    float viewport[4] = {};
    m_stateCache->GetViewport(viewport);
    float nearDepth = 0.0f, farDepth = 1.0f;
    if (m_camera) {
        m_camera->GetDepthRange(nearDepth, farDepth);
    } else {
        m_stateCache->GetDepthRange(nearDepth, farDepth);
    }
    // The cached rectangle is sent back as it was, so only the depth range differs. SetViewport
    // and End2D write a range of 0 to 1, so this has to run after them for the camera's range to
    // hold.
    m_stateCache->SetViewport(DWORD(viewport[0]), DWORD(viewport[1]), DWORD(viewport[2]),
                              DWORD(viewport[3]), nearDepth, farDepth);
}

}  // namespace QOR
