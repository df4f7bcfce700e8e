// Dx9Renderer: drawing outside the scene's effects: line and fill overlays over geometry,
// solid-colour drawing, line strips and points from the caller's memory, the rectangles and
// texture previews of the user interface, images blended into the target on the processor,
// and the edge overlay whose lines fade with their distance from a plane. Colours reach the
// drawing as the texture factor, the colour source of stage 0.
#include <algorithm>
#include <bit>
#include <cmath>

#include "graphics/Image.h"
#include "graphics/PolygonOffsetState.h"
#include "renderer/OverlayOffset.h"
#include "renderer/d3d9/Dx9FixedPrograms.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "renderer/d3d9/HelperMesh.h"
#include "shading/RenderingCaps.h"
#include "system/System.h"

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

// ---- Shared by the overlays and helpers --------------------------------------------------

bool Dx9Renderer::IsBelowPartial() const { return m_caps->GetAcceleration(false) < AT_PARTIAL; }

// The overlay's fixed-function start: with no vertex program bound, the world matrix and the
// texture factor decide the result. Below partial acceleration the pixel program is left alone and
// the specular term is switched off instead; EndWireframeOverlay switches it on again under the
// same test, so both must agree on the level.
void Dx9Renderer::UseFixedVertexColours() {
    m_lastResult = m_device->SetVertexShader(nullptr);
    if (IsBelowPartial()) {
        m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 0);
    } else {
        m_lastResult = m_device->SetPixelShader(nullptr);
    }
}

// Gives null both when the renderer has no fixed programs and when Get finds none. Callers pass
// the result straight to SetVertexShader or SetPixelShader, where null selects the fixed-function
// pipeline, so a missing program changes how the mesh is shaded and does not stop the draw.
void* Dx9Renderer::FixedProgram(int id) const {
    const Dx9FixedPrograms* programs = GetFixedPrograms();
    return programs ? programs->Get(Dx9FixedPrograms::Id(id)) : nullptr;
}

// A helper mesh that does not exist is skipped silently, and m_lastResult then keeps the result of
// the call before.
void Dx9Renderer::DrawHelperMesh(HelperMeshId id) {
    if (const HelperMesh* mesh = GetHelperMesh(id)) m_lastResult = mesh->Draw();
}

namespace {

// World matrices of the 2D slots: a scale, then a move.
Matrix4f ScaleMove(float sx, float sy, float tx, float ty) {
    // A mesh point (u, v) lands at (sx * u + tx, sy * v + ty) with its depth unchanged. A negative
    // sy flips the mesh vertically, which the rectangle drawing uses.
    const float scale[3] = {sx, sy, 1.0f}, move[3] = {tx, ty, 0.0f};
    return MakeScaleTranslationMatrix(move, scale);
}

}  // namespace

// ---- Wireframe overlay ------------------------------------------------------------------

void Dx9Renderer::BeginWireframeOverlay(bool lines, bool additive, bool keepCulling, bool depthTest,
                                        const Vector3f* offset, const ColorRGBA* color) {
    m_overlayLines = lines;
    // Null means that no offset was replaced. EndWireframeOverlay relies on this, so it is cleared
    // before the early returns, or a state left from an earlier overlay would be restored.
    m_savedPolygonOffset = nullptr;
    if (!m_device || !m_stateCache) return;
    Dx9StateCache& cache = *m_stateCache;
    UseFixedVertexColours();
    // The overlay is blended over geometry already drawn, so it leaves the depth values as they
    // are for whatever follows.
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 0);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
    cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
    cache.SetRenderState(R::D3DRS_DESTBLEND, additive ? R::D3DBLEND_ONE : R::D3DBLEND_INVSRCALPHA);
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 1);
    // The overlay's colour is the texture factor: stage 0 takes it.
    SetStageColorSource(false);
    // A null colour stands for opaque white. As a fill it ends up at alpha 0.5, as lines it stays
    // at 1.
    const ColorRGBA c = color ? *color : ColorRGBA(1, 1, 1, 1);
    if (lines) {
        cache.SetRenderState(R::D3DRS_FILLMODE, R::D3DFILL_WIREFRAME);
        cache.SetTextureFactor(c);
    } else {
        // A translucent fill at half the colour's opacity.
        cache.SetTextureFactor(c.r, c.g, c.b, c.a * 0.5f);
    }
    // With keepCulling the culling in force stays; otherwise back faces show through as well.
    // EndWireframeOverlay sets clockwise culling in both cases.
    if (!keepCulling) cache.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_NONE);
    // Without a depth test there is nothing for a polygon offset to separate, so the method leaves
    // before the preset is fetched and m_savedPolygonOffset stays null.
    if (!depthTest) {
        cache.SetRenderState(R::D3DRS_ZENABLE, 0);
        return;
    }
    cache.SetRenderState(R::D3DRS_ZENABLE, 1);
    // The preset depends on whether lines or fills are drawn and on the caller's offset. When
    // there is none, the offset in force stays and the end has nothing to put back.
    PolygonOffsetState* preset = OverlayOffsetPreset(*this, lines, offset);
    if (!preset) return;
    // The state in force before (the default when none was set), so that the end of the
    // overlay puts it back.
    GlobalState* current = GetState(GlobalState::POLYGONOFFSET);
    // Taken before the preset is applied, and replaced by the default state when null, because the
    // end treats a null here as "no offset was changed".
    m_savedPolygonOffset = current;
    if (!current) m_savedPolygonOffset = GlobalState::Default[GlobalState::POLYGONOFFSET];
    SetPolygonOffsetState(preset);
}

void Dx9Renderer::EndWireframeOverlay() {
    if (!m_device || !m_stateCache) return;
    // Set just when the beginning applied a preset, so an overlay without one leaves the polygon
    // offset alone. The member is emptied before the old state goes back, and the named preset is
    // reset last, once it has been replaced as the current state.
    if (m_savedPolygonOffset) {
        auto* saved = DynamicCast<PolygonOffsetState>(m_savedPolygonOffset.Get());
        m_savedPolygonOffset = nullptr;
        if (saved) SetPolygonOffsetState(saved);
        ResetOverlayOffsetPreset(DynamicCast<PolygonOffsetState>(FindNamedState("PolygonOffset")));
    }
    if (IsBelowPartial()) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 1);
    Dx9StateCache& cache = *m_stateCache;
    // These are fixed values, not the ones found at the beginning: depth writes on, blending off,
    // solid fill, clockwise culling. Code that needs other values after an overlay has to set them
    // again.
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 0);
    cache.SetRenderState(R::D3DRS_FILLMODE, R::D3DFILL_SOLID);
    cache.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_CW);
    // Undoes the switch to the texture factor made at the beginning; otherwise later drawing would
    // keep taking the overlay's colour.
    SetStageColorSource(true);
}

// ---- Solid colour --------------------------------------------------------------------------

void Dx9Renderer::BeginSolidColorDrawing(bool depthTest, bool blend, bool lines, bool additive,
                                         const ColorRGBA* color, bool keepVertexProgram,
                                         bool keepFragmentProgram, bool) {
    // Called ahead of the device check, as is its counterpart in EndSolidColorDrawing, so that the
    // mode is entered and left in step even without a device.
    SetSolidColorPrograms(true, keepVertexProgram, keepFragmentProgram);
    if (!m_device || !m_stateCache) return;
    // Emptied first, so that the end cannot bind a program saved by an earlier drawing.
    m_savedVertexShader = m_savedPixelShader = nullptr;
    if (!keepVertexProgram) {
        m_savedVertexShader = m_device->GetVertexShader();
        m_lastResult = m_device->SetVertexShader(nullptr);
    }
    // Below partial acceleration keepFragmentProgram plays no part: the pixel program is neither
    // saved nor replaced, and the specular term is switched off in its place. The end follows the
    // same branches.
    if (IsBelowPartial()) {
        m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 0);
    } else if (!keepFragmentProgram) {
        // Fetched before the null program is bound, since afterwards the device could no longer
        // tell which one was active.
        m_savedPixelShader = m_device->GetPixelShader();
        m_lastResult = m_device->SetPixelShader(nullptr);
    }
    Dx9StateCache& cache = *m_stateCache;
    cache.SetRenderState(R::D3DRS_ZENABLE, depthTest ? 1 : 0);
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 0);
    if (blend) {
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
        cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
        // Additive drawing adds the colour times its alpha to what is there; otherwise the target
        // is also scaled by one minus alpha. Alpha 0.25 over a target of 0.8 keeps 0.8 of it in
        // the first case and 0.6 in the second.
        cache.SetRenderState(R::D3DRS_DESTBLEND,
                             additive ? R::D3DBLEND_ONE : R::D3DBLEND_INVSRCALPHA);
    } else {
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    }
    if (lines) {
        cache.SetRenderState(R::D3DRS_FILLMODE, R::D3DFILL_WIREFRAME);
        cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 1);
    }
    // A null colour leaves both the colour source and the texture factor as they are, for a caller
    // that brings its own colours.
    if (color) {
        // The colour is the texture factor: stage 0 takes it until the drawing ends.
        SetStageColorSource(false);
        cache.SetTextureFactor(*color);
    }
}

void Dx9Renderer::EndSolidColorDrawing() {
    // Copied before the mode is cleared by the next call, because the choice of programs to put
    // back still depends on them.
    const bool keepVertex = m_solidKeepsVertexProgram, keepPixel = m_solidKeepsPixelProgram;
    SetSolidColorPrograms(false, false, false);
    if (!m_device || !m_stateCache) return;
    // A program the caller asked to keep was not saved, so it must not be overwritten with the
    // null in the saved member. The pixel program below follows the same rule.
    if (!keepVertex) m_lastResult = m_device->SetVertexShader(m_savedVertexShader);
    if (IsBelowPartial()) {
        m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 1);
    } else if (!keepPixel) {
        m_lastResult = m_device->SetPixelShader(m_savedPixelShader);
    }
    m_savedVertexShader = m_savedPixelShader = nullptr;
    Dx9StateCache& cache = *m_stateCache;
    // Like the end of the wireframe overlay, this sets fixed values and does not bring back those
    // from before the drawing began.
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    // Line smoothing ends with the drawing, as it does on the other back end.
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 0);
    cache.SetRenderState(R::D3DRS_FILLMODE, R::D3DFILL_SOLID);
    SetStageColorSource(true);
}

// ---- Lines and points from the caller's memory ----------------------------------------------

void Dx9Renderer::DrawLineStrip(int count, const float* points, const int* indices, float,
                                const ColorRGBA& color) {
    // A strip of n points has n - 1 segments, so a single point draws nothing. The one count
    // serves for both arrays: with indices there must be as many of them as there are points.
    if (!m_device || !m_stateCache || !points || count < 2) return;
    if (indices) {
        // Every index must name one of the points.
        const bool inside = std::all_of(indices, indices + count,
                                        [count](int index) { return index >= 0 && index < count; });
        // The draw call below promises Direct3D that the vertices used are 0 to count - 1. An
        // index beyond that would make it read past the caller's array, so the whole strip is
        // refused.
        if (!inside) {
            System::LogFunction(
                "Dx9Renderer: a line strip with an index outside its %d points "
                "is not drawn\n",
                count);
            return;
        }
    }
    // The positions carry no colour of their own, so the colour comes from the texture factor.
    // This and the line smoothing stay on after the strip; EndSolidColorDrawing turns both back.
    SetStageColorSource(false);
    m_stateCache->SetTextureFactor(color);
    m_stateCache->SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 1);
    // Three floats per vertex, which is the stride of 12 bytes given below. These are
    // untransformed positions, so the current matrices apply to them.
    m_lastResult = m_device->SetFVF(R::D3DFVF_XYZ);
    if (indices) {
        // The arguments are the lowest vertex index, the number of vertices and the number of
        // segments: 4 points give 0, 4 and 3. The 32-bit index format matches the int array.
        // Direct3D reads both arrays during the call, so the caller may free them afterwards.
        m_lastResult =
            m_device->DrawIndexedPrimitiveUP(R::D3DPT_LINESTRIP, 0, UINT(count), UINT(count - 1),
                                             indices, R::D3DFMT_INDEX32, points, 12);
    } else {
        m_lastResult = m_device->DrawPrimitiveUP(R::D3DPT_LINESTRIP, UINT(count - 1), points, 12);
    }
}

// The index argument is ignored: the points are drawn once each in the order they are stored,
// which makes no difference to a strip-less list of points.
void Dx9Renderer::DrawPoints(int count, const float* points, const int*, float size,
                             const ColorRGBA& color) {
    if (!m_device || !m_stateCache || !points || count < 1) return;
    SetStageColorSource(false);
    m_stateCache->SetTextureFactor(color);
    // Direct3D expects the bits of the float inside the DWORD. A plain conversion of 2.0 would
    // store the integer 2, which reads back as a size close to zero; the bit cast stores
    // 0x40000000.
    m_lastResult = m_device->SetRenderState(R::D3DRS_POINTSIZE, std::bit_cast<DWORD>(size));
    m_lastResult = m_device->SetFVF(R::D3DFVF_XYZ);
    m_lastResult = m_device->DrawPrimitiveUP(R::D3DPT_POINTLIST, UINT(count), points, 12);
}

// ---- Rectangles and texture previews ---------------------------------------------------------

void Dx9Renderer::DrawRectangle(const Rectangle& rectangle, const ColorRGBA& color, bool invert,
                                bool modulate, bool, bool fill, float border, bool premultiplied,
                                bool depthProgram, float depthGamma, bool exposureProgram,
                                float exposure) {
    // Leaves early when nothing could be seen: neither fill nor border, or a fully transparent
    // colour. Inverting is exempt from the second test because it does not use the given colour.
    if (!fill && border <= 0.0f) return;
    if (color.a <= 0.0f && !invert) return;
    if (!m_device || !m_stateCache) return;
    Dx9StateCache& cache = *m_stateCache;
    // With the exposure program the blend state stays as the caller set it.
    if (!exposureProgram) {
        // Inverting blends whatever the colour's alpha: it takes the colours beneath.
        if (color.a < 1.0f || modulate || invert) {
            cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
            bool red = false, green = false, blue = false, alpha = false;
            GetColorMask(red, green, blue, alpha);
            // Premultiplied colours already contain their alpha, so multiplying by it again would
            // darken them.
            DWORD source = premultiplied ? R::D3DBLEND_ONE : R::D3DBLEND_SRCALPHA;
            DWORD destination = R::D3DBLEND_INVSRCALPHA;
            // When just the alpha channel is writable, the rectangle scales the alpha beneath by
            // its own: 0.5 over a stored 0.8 leaves 0.4. This case is tested before inverting and
            // takes precedence over it.
            if (alpha && !red && !green && !blue) {
                source = R::D3DBLEND_ZERO;
                destination = R::D3DBLEND_SRCALPHA;
            } else if (invert) {
                // The source is multiplied by one minus the target and the target itself is
                // dropped. With the white factor set below, 0.2 becomes 1 * (1 - 0.2) = 0.8.
                source = R::D3DBLEND_INVDESTCOLOR;
                destination = R::D3DBLEND_ZERO;
            }
            cache.SetRenderState(R::D3DRS_SRCBLEND, source);
            cache.SetRenderState(R::D3DRS_DESTBLEND, destination);
        } else {
            cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
        }
    }
    if (invert) {
        // White is what makes the blend above an exact inversion; another colour would scale the
        // result.
        cache.SetTextureFactor(1.0f, 1.0f, 1.0f, 0.0f);
    } else {
        cache.SetTextureFactor(color);
    }
    // Stage 0 now multiplies its texture by the factor. ResetStage at the end is the counterpart,
    // so a return added in between would leave the stage modulating.
    if (modulate) ModulateStage(0);
    m_lastResult = m_device->SetVertexShader(nullptr);
    m_lastResult = m_device->SetPixelShader(nullptr);
    int width = 0, height = 0;
    GetTargetSize(width, height);
    const float x = float(rectangle.x), y = float(rectangle.y);
    const float w = float(rectangle.width), h = float(rectangle.height);
    const bool program = depthProgram || exposureProgram;
    // The depth and exposure displays need pixel programs. Below partial acceleration such a fill
    // is left out, while the border is still drawn.
    if (fill && !(program && IsBelowPartial())) {
        // Rectangles count y downwards from the top, the target's 2D space upwards from the
        // bottom, hence height - y and the negative scale. In a target 600 high, y = 100 and h =
        // 50 put a mesh point v at 500 - 50 * v, from 500 down to 450.
        SetWorldMatrix(ScaleMove(w, -h, x, float(height) - y), true);
        if (program) {
            // The first value is the gamma or the exposure. If both programs are asked for, the
            // depth display wins here and in the choice of program below.
            const float constants[4] = {depthProgram ? depthGamma : exposure, 0.0f,
                                        depthProgram ? 0.0f : 1.5f, 1.0f};
            m_lastResult = m_device->SetPixelShader(FixedProgram(
                depthProgram ? Dx9FixedPrograms::DEPTH_DISPLAY : Dx9FixedPrograms::EXPOSURE));
            SetPixelProgramConstants(0, 0, 1, constants);
        }
        DrawHelperMesh(HM_UNIT_QUAD);
        // Unbound before the border, which must show the plain factor colour.
        if (program) m_lastResult = m_device->SetPixelShader(nullptr);
    }
    if (border > 0.0f) {
        // A one-pixel outline through the pixel centres; the width only switches it on.
        SetWorldMatrix(ScaleMove(w - 1.0f, 1.0f - h, x + 0.5f, float(height) - y - 0.5f), true);
        // With x = 5 and w = 10 a mesh point u lands at 5.5 + 9 * u, so 0 to 1 runs from 5.5 to
        // 14.5, the centres of the first and last columns covered.
        DrawHelperMesh(HM_UNIT_SQUARE_OUTLINE);
    }
    if (modulate) ResetStage(0);
}

namespace {

// The channel programs' constants: one chosen channel shown as grey, or the chosen channels
// passed with the others black (alpha opaque unless chosen); c2 for brightness and contrast.
void ChannelConstants(bool red, bool green, bool blue, bool alpha, float brightness, float contrast,
                      float constants[12]) {
    // Fills three registers of four floats. Red alone gives c0 = (1, 0, 0, 0) with c1 zero; red
    // and alpha give c1 = (1, 0, 0, 1) with c0 zero. With no channel chosen both stay zero.
    const bool show[4] = {red, green, blue, alpha};
    std::fill(constants, constants + 12, 0.0f);
    const int shown = int(red) + int(green) + int(blue) + int(alpha);
    for (int i = 0; i < 4; ++i) constants[(shown == 1 ? 0 : 4) + i] = show[i] ? 1.0f : 0.0f;
    // Brightness 0 and contrast 1 are neutral: the offsets +0.5 and -0.5 cancel and the factor is
    // 1. The callers test for exactly these values to pick the shorter program.
    constants[8] = brightness + 0.5f;
    constants[9] = contrast;
    constants[10] = -0.5f;
    // Reads the alpha weight written by the loop, so it must come after it. The value is 1 unless
    // alpha was chosen together with another channel; alpha alone goes to c0 and leaves it at 1.
    constants[11] = 1.0f - constants[7];
}

}  // namespace

// Draws with the texture already bound to stage 0; none is bound here. A highlight takes the place
// of the channel display, so the channel, brightness and contrast arguments then have no effect.
void Dx9Renderer::DrawTexturePreview(const Rectangle& rectangle, bool, bool red, bool green,
                                     bool blue, bool alpha, float brightness, float contrast,
                                     const float* highlight) {
    if (!m_device || !m_stateCache) return;
    int width = 0, height = 0;
    GetTargetSize(width, height);
    SetWorldMatrix(ScaleMove(float(rectangle.width), -float(rectangle.height), float(rectangle.x),
                             float(height) - float(rectangle.y)),
                   true);
    // The preview depends on pixel programs, so nothing is drawn below partial acceleration. The
    // world matrix has been set by then all the same.
    if (IsBelowPartial()) return;
    if (highlight) {
        static constexpr float HALF_ALPHA[4] = {1.0f, 1.0f, 1.0f, 0.5f};
        m_lastResult =
            m_device->SetPixelShader(FixedProgram(Dx9FixedPrograms::RECTANGLE_HIGHLIGHT));
        // One register is uploaded, so the caller's highlight must point to four floats.
        SetPixelProgramConstants(0, 0, 1, highlight);
        SetPixelProgramConstants(0, 1, 1, HALF_ALPHA);
    } else {
        const bool adjusted = brightness != 0.0f || contrast != 1.0f;
        float constants[12];
        ChannelConstants(red, green, blue, alpha, brightness, contrast, constants);
        m_lastResult = m_device->SetPixelShader(FixedProgram(
            adjusted ? Dx9FixedPrograms::BRIGHTNESS_CONTRAST_2D : Dx9FixedPrograms::CHANNEL_2D));
        // The plain channel program gets c0 and c1; c2 goes up just for the brightness and
        // contrast program.
        SetPixelProgramConstants(0, 0, adjusted ? 3 : 2, constants);
    }
    Dx9StateCache& cache = *m_stateCache;
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
    cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
    cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
    DrawHelperMesh(HM_UNIT_QUAD);
    m_lastResult = m_device->SetPixelShader(nullptr);
}

void Dx9Renderer::DrawCubeTexturePreview(int, const Rectangle& rectangle, bool usePrograms,
                                         bool red, bool green, bool blue, bool alpha,
                                         float brightness, float contrast) {
    if (!m_device || !m_stateCache) return;
    const float rect[4] = {float(rectangle.x), float(rectangle.y), float(rectangle.width),
                           float(rectangle.height)};
    // Clips the cross to the preview's rectangle. PopScissor at the end must balance it, so no
    // return may be added in between.
    PushScissor(rect, true);
    int width = 0, height = 0;
    GetTargetSize(width, height);
    // Centres the mesh in the rectangle, one mesh unit being a sixth of the width and an eighth of
    // the height. For 240 x 160 at (10, 20) in a target 600 high the scales are 40 and 20 and the
    // centre is (130, 500). The vertical scale is positive here, so the mesh is not flipped.
    SetWorldMatrix(ScaleMove(rect[2] / 6.0f, rect[3] / 8.0f, rect[0] + rect[2] / 2.0f,
                             float(height) - rect[1] - rect[3] / 2.0f),
                   true);
    Dx9StateCache& cache = *m_stateCache;
    // White leaves the texture unchanged when stage 0 multiplies by the factor.
    cache.SetTextureFactor(1.0f, 1.0f, 1.0f, 1.0f);
    const bool programs = usePrograms && !IsBelowPartial();
    if (programs) {
        const bool adjusted = brightness != 0.0f || contrast != 1.0f;
        float constants[12];
        ChannelConstants(red, green, blue, alpha, brightness, contrast, constants);
        m_lastResult = m_device->SetPixelShader(
            FixedProgram(adjusted ? Dx9FixedPrograms::BRIGHTNESS_CONTRAST_CUBE
                                  : Dx9FixedPrograms::CHANNEL_CUBE));
        SetPixelProgramConstants(0, 0, adjusted ? 3 : 2, constants);
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
        cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
        cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
    } else {
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
        // Without the programs the stage shows the texture (times the white factor).
        ModulateStage(0);
    }
    DrawHelperMesh(HM_CUBE_PREVIEW_CROSS);
    // Undoes the branch taken above: the pixel program or the modulating stage.
    if (programs) {
        m_lastResult = m_device->SetPixelShader(nullptr);
    } else {
        ResetStage(0);
    }
    PopScissor();
}

// ---- Images blended on the processor ----------------------------------------------------------

namespace {

// Where a format keeps its channels: red, green, blue, alpha byte offsets (alpha −1 when
// it has none); null for a format that is not one of bytes.
struct ByteLayout {
    int Red, Green, Blue, Alpha;
};

// The tables are static, so the returned pointer stays valid. In ARGB, for instance, alpha is byte
// 0 and red byte 1. The one-byte formats also give null here; DrawImage handles them itself.
const ByteLayout* LayoutOf(int format) {
    static constexpr ByteLayout RGB = {0, 1, 2, -1}, RGBA = {0, 1, 2, 3}, BGR = {2, 1, 0, -1},
                                BGRA = {2, 1, 0, 3}, ARGB = {1, 2, 3, 0};
    switch (format) {
        case Image::IT_RGB888:
        case Image::IT_CUBE_RGB888:
            return &RGB;
        case Image::IT_RGBA8888:
        case Image::IT_CUBE_RGBA8888:
            return &RGBA;
        case Image::IT_BGR888:
            return &BGR;
        case Image::IT_BGRA8888:
            // Stored as is: the alpha byte is the pixel's opacity.
            return &BGRA;
        case Image::IT_ARGB8888:
            return &ARGB;
        default:
            return nullptr;
    }
}

}  // namespace

// Writes the image straight into the locked render target, without the device's drawing. Clipping,
// scaling and blending are therefore done by hand here.
void Dx9Renderer::DrawImage(const Rectangle& rectangle, Image* image) {
    if (!m_device || !image || !image->GetData() || image->GetWidth() < 1 || image->GetHeight() < 1)
        return;
    const int format = image->GetFormat();
    const bool single = format == Image::IT_ALPHA8 || format == Image::IT_LUMINANCE8;
    const ByteLayout* layout = LayoutOf(format);
    if (!single && !layout) {
        System::LogFunction("Dx9Renderer: an image of format %s is not drawn\n",
                            Image::FORMAT_NAMES[format]);
        return;
    }
    int targetWidth = 0, targetHeight = 0;
    GetTargetSize(targetWidth, targetHeight);
    const int x0 = rectangle.x, y0 = rectangle.y;
    const int x1 = rectangle.x + rectangle.width, y1 = rectangle.y + rectangle.height;
    // The locked area must lie within the surface, so the rectangle is cut to the target first. x0
    // and y0 keep the uncut corner, from which the image positions are measured.
    int left = std::max(x0, 0), top = std::max(y0, 0);
    int right = std::min(x1, targetWidth), bottom = std::min(y1, targetHeight);
    // Direct memory writes bypass the device's scissor test, so an active scissor has to be
    // applied here.
    if (!m_scissors.empty() && m_stateCache) {
        const RECT& scissor = m_stateCache->GetScissorValue();
        left = std::max(left, int(scissor.left));
        top = std::max(top, int(scissor.top));
        right = std::min(right, int(scissor.right));
        bottom = std::min(bottom, int(scissor.bottom));
    }
    // Also catches rectangles of zero or negative size, which guarantees that the divisors used
    // for scaling below are positive.
    if (left >= right || top >= bottom) return;
    // A size other than the image's repeats or skips its pixels, as the other back end's
    // pixel zoom does.
    const int width = x1 - x0, height = y1 - y0;
    const int bytes = Image::BYTES_PER_PIXEL[format];
    const int imageWidth = image->GetWidth(), imageHeight = image->GetHeight();
    const auto sourceIndex = [](int offset, int size, int imageSize) {
        // Samples at the centre of the target pixel. An image 2 wide drawn 4 wide gives 0.25,
        // 0.75, 1.25 and 1.75, so columns 0, 0, 1, 1; one 4 wide drawn 2 wide gives columns 1 and
        // 3.
        const int index = int((double(offset) + 0.5) * imageSize / size);
        return std::clamp(index, 0, imageSize - 1);
    };
    const std::uint8_t* source = image->GetData();
    Surface target = nullptr;
    // GetRenderTarget hands over a reference, which has to be released on each path from here on,
    // including the one where locking fails.
    m_lastResult = m_device->GetRenderTarget(0, &target);
    if (FAILED(m_lastResult) || !target) return;
    const RECT visible = {left, top, right, bottom};
    D3DLOCKED_RECT locked = {};
    m_lastResult = m_device->LockRect(target, &locked, &visible, 0);
    if (FAILED(m_lastResult) || !locked.pBits) {
        // Without a lockable target nothing is written.
        m_device->ReleaseSurface(target);
        return;
    }
    for (int row = top; row < bottom; ++row) {
        // The image's rows run bottom-up: the top visible row reads from the image's top.
        const int imageRow = imageHeight - 1 - sourceIndex(row - y0, height, imageHeight);
        // Rows are read as tightly packed, without padding. The cast comes first so that the
        // product is computed in std::size_t and not in int.
        const std::uint8_t* line = source + std::size_t(imageRow) * imageWidth * bytes;
        // The locked pointer starts at the corner of the visible area, hence row - top. Pitch is
        // the distance in bytes between rows and may be more than the visible width times four.
        auto* to = static_cast<std::uint8_t*>(locked.pBits) + std::size_t(row - top) * locked.Pitch;
        // Advances four bytes per pixel, so the target has to be a 32-bit format.
        for (int column = left; column < right; ++column, to += 4) {
            const std::uint8_t* from =
                line + std::size_t(sourceIndex(column - x0, width, imageWidth)) * bytes;
            float red, green, blue, alpha = 1.0f;
            if (single) {
                const float value = float(from[0]) / 255.0f;
                // An alpha-only image is white with the byte as its opacity; a luminance image is
                // an opaque grey.
                red = green = blue = format == Image::IT_ALPHA8 ? 1.0f : value;
                if (format == Image::IT_ALPHA8) alpha = value;
            } else {
                red = float(from[layout->Red]) / 255.0f;
                green = float(from[layout->Green]) / 255.0f;
                blue = float(from[layout->Blue]) / 255.0f;
                if (layout->Alpha >= 0) alpha = float(from[layout->Alpha]) / 255.0f;
            }
            // The target holds blue, green, red, alpha.
            const float sourceColor[4] = {blue, green, red, alpha};
            // Alpha goes through the same formula as the colours: 0.5 over an opaque target gives
            // 0.5 * 0.5 + 1 * 0.5 = 0.75.
            for (int c = 0; c < 4; ++c) {
                const float blended =
                    sourceColor[c] * alpha + float(to[c]) / 255.0f * (1.0f - alpha);
                // Adding 0.5 rounds to the nearest byte where the conversion would cut off: 0.5
                // becomes 127.5 + 0.5 = 128.
                to[c] = std::uint8_t(std::clamp(blended, 0.0f, 1.0f) * 255.0f + 0.5f);
            }
        }
    }
    // The surface is unlocked while the reference is still held, and released after that.
    m_lastResult = m_device->UnlockRect(target);
    m_device->ReleaseSurface(target);
}

// ---- Edge overlay ---------------------------------------------------------------------------

void Dx9Renderer::BeginEdgeOverlay(float, float, bool) {
    // The arguments are unused; the distances and the side arrive with DrawEdgeOverlay. Clearing
    // the flags and the saved offset keeps leftovers of an earlier overlay from reaching
    // EndEdgeOverlay.
    m_fadeVertexProgram = m_fadePixelProgram = m_fadeActive = false;
    m_savedPolygonOffset = nullptr;
    if (!m_device || !m_stateCache) return;
    m_lastResult = m_device->SetVertexShader(nullptr);
    m_lastResult = m_device->SetPixelShader(nullptr);
    if (IsBelowPartial()) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 0);
    Dx9StateCache& cache = *m_stateCache;
    cache.SetRenderState(R::D3DRS_ZENABLE, 1);
    cache.SetRenderState(R::D3DRS_ZFUNC, R::D3DCMP_LESS);
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 0);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
    cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
    cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 1);
    // The world plane y = 0 seen from the camera: column 1 of the inverse view matrix.
    const Matrix4f inverse = m_viewMatrix.Inverse();
    // The dot product of a camera-space point (x, y, z, 1) with these four numbers is its world
    // height. For an unrotated camera at height 5 they are (0, 1, 0, 5), and a point 2 below it
    // gives -2 + 5 = 3. They are computed once, so the view matrix must be final before the
    // overlay begins.
    for (int i = 0; i < 4; ++i) m_cameraColumn[i] = inverse(i, 1);
}

void Dx9Renderer::DrawEdgeOverlay(float nearDistance, float farDistance, int side) {
    m_fadeVertexProgram = m_fadePixelProgram = m_fadeActive = false;
    if (!m_device || !m_stateCache) return;
    void* vertexProgram = nullptr;
    void* pixelProgram = nullptr;
    // Guarantees that d below is greater than zero. With other distances no fade program is chosen
    // and the lines take the plain factor colour.
    if (nearDistance > 0.0f && nearDistance < farDistance) {
        float s = 0.0f;
        // Side 0 fades on both sides of the plane. For -1 and 1 the clipping programs are used and
        // the sign goes along as the third constant; the pixel half is left out below partial
        // acceleration.
        if (side == 0) {
            vertexProgram = FixedProgram(Dx9FixedPrograms::FADE);
        } else if (side == -1 || side == 1) {
            vertexProgram = FixedProgram(Dx9FixedPrograms::FADE_AND_CLIP);
            if (!IsBelowPartial()) pixelProgram = FixedProgram(Dx9FixedPrograms::CLIP);
            s = float(side);
        }
        const float d = farDistance - nearDistance;
        // Slope and offset of a straight line that is 1 at the near distance and 0 at the far one.
        // For 10 and 30, d is 20 and the pair is -0.05 and 1.5: distance 10 gives 1, 20 gives 0.5
        // and 30 gives 0.
        const float fade[4] = {-1.0f / d, farDistance / d, s, 1.0f};
        SetVertexProgramConstants(0, 5, 1, fade);
        m_lastResult = m_device->SetVertexShader(vertexProgram);
        m_lastResult = m_device->SetPixelShader(pixelProgram);
    }
    // The flags record the programs actually obtained, not those asked for, as FixedProgram may
    // return null. EndEdgeOverlay reads the vertex flag to decide about the colour source.
    m_fadeVertexProgram = vertexProgram != nullptr;
    m_fadePixelProgram = pixelProgram != nullptr;
    m_fadeActive = m_fadeVertexProgram || m_fadePixelProgram;
    // Without the fade program the colour comes from the texture factor.
    if (!m_fadeVertexProgram) SetStageColorSource(false);
}

void Dx9Renderer::EndEdgeOverlay() {
    if (!m_device || !m_stateCache) return;
    // BeginEdgeOverlay clears this member, so the block runs just when an offset was saved after
    // that. The fill mode then returns to solid along with the offset.
    if (m_savedPolygonOffset) {
        m_lastResult = m_device->SetRenderState(R::D3DRS_FILLMODE, R::D3DFILL_SOLID);
        auto* saved = DynamicCast<PolygonOffsetState>(m_savedPolygonOffset.Get());
        m_savedPolygonOffset = nullptr;
        if (saved) SetPolygonOffsetState(saved);
        ResetOverlayOffsetPreset(DynamicCast<PolygonOffsetState>(FindNamedState("PolygonOffset")));
    }
    Dx9StateCache& cache = *m_stateCache;
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 0);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    // Needed when the last DrawEdgeOverlay had no fade program and so switched stage 0 to the
    // texture factor.
    if (!m_fadeVertexProgram) SetStageColorSource(true);
    if (IsBelowPartial()) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 1);
}

}  // namespace QOR
