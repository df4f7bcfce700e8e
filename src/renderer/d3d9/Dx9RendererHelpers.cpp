// Dx9Renderer: helpers drawn from the device owner's meshes: named helper shapes, the
// translate and rotate tools, the axes box, bounding volumes, light and camera symbols, the
// sky background and the ground grid with its axis lines. Colours are the texture factor
// (stage 0 takes it), or vertex register 6 while the grid's fade program is bound.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/Plane3.h"
#include "math/Transformation.h"
#include "renderer/OverlayOffset.h"
#include "renderer/d3d9/Dx9FixedPrograms.h"
#include "renderer/d3d9/Dx9Renderer.h"
#include "renderer/d3d9/Dx9StateCache.h"
#include "renderer/d3d9/HelperMesh.h"
#include "scene/BoundingVolume.h"
#include "scene/BoxBV.h"
#include "scene/Camera.h"
#include "scene/CameraNode.h"
#include "scene/Light.h"
#include "scene/LightNode.h"
#include "scene/SkyBackground.h"
#include "scene/Spatial.h"

namespace QOR {

using namespace Dx9;
namespace R = D3D9;

namespace {

constexpr float EPSILON = 1.1920929e-7f;  // 2^-23

// The axes' colours where the caller gives none.
const ColorRGBA TOOL_COLORS[3] = {{1, 0.5f, 0.25f, 1}, {0.25f, 1, 0.5f, 1}, {0.25f, 0.5f, 1, 1}};

// A plain copy without transposing: Matrix4f is taken to store its sixteen floats in the row order
// of D3DMATRIX, as the row-vector products in this file assume.
D3DMATRIX ToD3D(const Matrix4f& m) {
    D3DMATRIX result;
    std::memcpy(result.m, m.Data(), sizeof result.m);
    return result;
}

Matrix4f Translation(float x, float y, float z) {
    const float move[3] = {x, y, z};
    return MakeTranslationMatrix(move);
}

Matrix4f Scale(float x, float y, float z) {
    const float scale[3] = {x, y, z};
    return MakeScaleMatrix(scale);
}

// The homogeneous matrix of a rotation (columns), scale and translation.
Matrix4f Placement(const Matrix3f& rotation, const Vector3f& scale, const Vector3f& translation) {
    Transformation placement;
    placement.SetRotate(rotation);
    placement.SetScale(scale);
    placement.SetTranslate(translation);
    Matrix4f m;
    placement.GetHomogeneous(m);
    return m;
}

}  // namespace

void Dx9Renderer::SetHelperWorld(const Matrix4f& matrix) { SetWorldMatrix(matrix, true); }

// The fade program measures eye depth (the third column of world × view), as the other
// back end's does; the clip program the plane of the camera column in object space.
void Dx9Renderer::UploadFadeConstants() {
    if (!m_fadeVertexProgram) return;
    UploadWorldViewProjection(0);
    const Matrix4f worldView = GetWorldViewMatrix();
    const float depth[4] = {worldView(0, 2), worldView(1, 2), worldView(2, 2), worldView(3, 2)};
    SetVertexProgramConstants(0, 4, 1, depth);
    if (!m_fadePixelProgram) return;
    float plane[4];
    for (int i = 0; i < 4; ++i) {
        plane[i] = 0.0f;
        // For a row vector p, p · (worldView · column) equals (p · worldView) · column, so the
        // program can test object-space positions against the plane without transforming them
        // first.
        for (int j = 0; j < 4; ++j) plane[i] += worldView(i, j) * m_cameraColumn[j];
    }
    SetVertexProgramConstants(0, 7, 1, plane);
}

// ---- Named shapes and tools --------------------------------------------------------------

void Dx9Renderer::DrawHelperShape(const char* name, const ColorRGBA& color) {
    if (!name || !m_stateCache) return;
    const HelperShape* shape = FindHelperShape(name);
    if (!shape) return;
    SetStageColorSource(false);
    m_stateCache->SetTextureFactor(color);
    for (const std::unique_ptr<HelperMesh>& part : *shape) m_lastResult = part->Draw();
}

// Draws an optional plane and then the three axes. With standalone set it prepares shaders,
// blending and depth states itself and ends on fixed values; without it the caller provides them,
// and stage 0 and the world matrix stay as left here.
void Dx9Renderer::DrawTranslateTool(int planeKind, bool centred, int colorFlags,
                                    const ColorRGBA& color, const ColorRGBA& planeColor,
                                    bool standalone) {
    if (!m_device || !m_stateCache) return;
    Dx9StateCache& cache = *m_stateCache;
    if (standalone) {
        m_lastResult = m_device->SetVertexShader(nullptr);
        m_lastResult = m_device->SetPixelShader(nullptr);
        if (IsBelowPartial()) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 0);
        cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 0);
        cache.SetRenderState(R::D3DRS_ZENABLE, 0);
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
        cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
        cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
    }
    SetStageColorSource(false);
    SetHelperWorld(centred ? Translation(-0.5f, -0.5f, -0.5f) : Matrix4f::IDENTITY);
    // planeKind 0 to 2 is added to HM_TOOL_PLANE_YZ, so the three plane ids must stay consecutive.
    // Other kinds, or a plane colour without alpha, skip the plane.
    if (planeKind >= 0 && planeKind <= 2 && planeColor.a > 0.0f) {
        const DWORD cull = cache.GetRenderState(R::D3DRS_CULLMODE);
        cache.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_NONE);
        cache.SetTextureFactor(planeColor);
        DrawHelperMesh(HelperMeshId(HM_TOOL_PLANE_YZ + planeKind));
        cache.SetRenderState(R::D3DRS_CULLMODE, cull);
    }
    if (standalone) cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 1);
    for (int axis = 0; axis < 3; ++axis) {
        // Bit n of colorFlags marks axis n: 5 (binary 101) gives axes 0 and 2 the caller's colour
        // and leaves axis 1 its own from TOOL_COLORS.
        cache.SetTextureFactor((colorFlags & (1 << axis)) ? color : TOOL_COLORS[axis]);
        DrawHelperMesh(HelperMeshId(HM_TOOL_AXIS_X + axis));
    }
    if (!standalone) return;
    SetStageColorSource(true);
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 0);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    // The depth test and writes the tool turned off come back for what is drawn next.
    cache.SetRenderState(R::D3DRS_ZENABLE, 1);
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    if (IsBelowPartial()) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 1);
}

// Draws the rings through DrawHelperShape, which sets the colour for each. It sets no world matrix
// itself, so the caller has to place the rings first. The blend and depth states end at fixed
// values, not at those found on entry.
void Dx9Renderer::DrawRotateTool(int colorFlags, const ColorRGBA& color, bool onlyFlagged) {
    if (!m_device || !m_stateCache) return;
    Dx9StateCache& cache = *m_stateCache;
    UseFixedVertexColours();
    cache.SetRenderState(R::D3DRS_ZENABLE, 0);
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 0);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
    cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
    cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 1);
    static const char* const RINGS[3] = {"RotateToolX", "RotateToolY", "RotateToolZ"};
    for (int axis = 0; axis < 3; ++axis) {
        const bool flagged = (colorFlags & (1 << axis)) != 0;
        if (!flagged && onlyFlagged) continue;
        DrawHelperShape(RINGS[axis], flagged ? color : TOOL_COLORS[axis]);
    }
    cache.SetRenderState(R::D3DRS_ANTIALIASEDLINEENABLE, 0);
    cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
    cache.SetRenderState(R::D3DRS_ZENABLE, 1);
    cache.SetRenderState(R::D3DRS_ZWRITEENABLE, 1);
    if (IsBelowPartial()) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 1);
}

// edgeWidth acts as a switch here: a value above 0 draws the edges, after the solid faces, and its
// size changes nothing.
void Dx9Renderer::DrawUnitCube(bool solid, float edgeWidth) {
    if (solid) DrawHelperMesh(HM_AXES_BOX_SOLID);
    if (edgeWidth > 0.0f) DrawHelperMesh(HM_AXES_BOX_EDGES);
}

// ---- Bounding volumes ----------------------------------------------------------------------

void Dx9Renderer::DrawBoundingVolume(Spatial* spatial) {
    const BoundingVolume* bound = spatial ? spatial->WorldBound.Get() : nullptr;
    if (!bound || !m_stateCache) return;
    SetStageColorSource(false);
    // The type number decides what follows and makes the cast valid: 1 is a box with axes and
    // extents, 0 a sphere placed by centre and radius. Other types with a positive radius draw
    // nothing.
    const auto* box = bound->GetBVType() == 1 ? static_cast<const BoxBV*>(bound) : nullptr;
    const Matrix3f axes =
        box ? Matrix3f(box->GetBox().Axis[0], box->GetBox().Axis[1], box->GetBox().Axis[2], true)
            : Matrix3f::IDENTITY;
    const float radius = bound->GetRadius();
    if (radius <= 0.0f) {
        // A point: a marker of a size that looks alike at any distance, in line mode only.
        if (!m_overlayLines || !m_camera) return;
        float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
        m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
        // The marker gets about a third of half the view height at its distance: with uMax 0.5,
        // dMin 1 and 10 units along the view, 0.33 × 0.5 × 10 = 1.65. An orthographic view is
        // equally high at each distance, so there uMax alone counts.
        float size = 0.33f;
        if (m_camera->Perspective) {
            // tan(half the field of view) from the upper extent, so that an asymmetric
            // frustum measures as its upper half does.
            const float tangent = dMin != 0.0f ? uMax / dMin : 0.0f;
            const Vector3f toObject = spatial->World.GetTranslate() - m_camera->GetLocation();
            size *= tangent * toObject.Dot(-m_camera->GetDVector());
        } else {
            size *= uMax;
        }
        // A size near 0, from an object level with the camera or a near distance of 0, would
        // collapse the mesh to a point.
        if (std::fabs(size) < EPSILON) return;
        SetHelperWorld(Placement(axes, Vector3f(size, size, size), bound->GetCenter()));
        DrawHelperMesh(HM_BOUND_MARKER);
        return;
    }
    if (box) {
        Vector3f extent(box->GetBox().Extent[0], box->GetBox().Extent[1], box->GetBox().Extent[2]);
        for (int i = 0; i < 3; ++i) {
            // A flat box would give a scale of 0 and a matrix without an inverse; the tiny extent
            // avoids both and still looks flat.
            if (extent[i] == 0.0f) extent[i] = EPSILON;
        }
        SetHelperWorld(Placement(axes, extent, bound->GetCenter()));
        DrawHelperMesh(m_overlayLines ? HM_BOUND_BOX_EDGES : HM_BOUND_BOX_SOLID);
    } else if (bound->GetBVType() == 0) {
        SetHelperWorld(
            Placement(Matrix3f::IDENTITY, Vector3f(radius, radius, radius), bound->GetCenter()));
        DrawHelperMesh(HM_BOUND_SPHERE);
    }
}

// ---- Sky ---------------------------------------------------------------------------------

void Dx9Renderer::DrawSkyBackground(SkyBackground* sky, bool blend) {
    Renderer::DrawSkyBackground(sky, blend);
    DrawSkyBox(sky, blend);
    // The sky's rotation stays off stage 0 for the drawing after it.
    ResetTextureMatrix(*this, 0);
}

// Draws a sky of type 0 around the eye. Its transforms go straight to the device while
// m_worldMatrix and m_viewMatrix keep their values, so the last part can send those back. Depth
// function, culling, depth bias and blending stay as set here.
void Dx9Renderer::DrawSkyBox(SkyBackground* sky, bool blend) {
    if (!sky || sky->GetSkyType() != 0 || !m_camera || !m_device || !m_stateCache) return;
    Dx9StateCache& cache = *m_stateCache;
    m_lastResult = m_device->SetVertexShader(nullptr);
    void* pixelShader = HdrPassActive ? FixedProgram(Dx9FixedPrograms::CUBE_PASS_THROUGH) : nullptr;
    m_lastResult = m_device->SetPixelShader(pixelShader);
    const bool fixedFunction = IsBelowPartial();
    if (fixedFunction) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 0);
    cache.SetRenderState(R::D3DRS_ZFUNC, R::D3DCMP_LESSEQUAL);
    cache.SetRenderState(R::D3DRS_CULLMODE, R::D3DCULL_CW);
    cache.SetRenderState(R::D3DRS_SLOPESCALEDEPTHBIAS, 0);
    cache.SetRenderState(R::D3DRS_DEPTHBIAS, 0);
    cache.SetTextureFactor(1.0f, 1.0f, 1.0f, 1.0f);
    // Noted before RestoreProjection, because the sky is drawn without the oblique plane and the
    // end of this method has to know whether to set it again.
    const bool oblique = m_obliqueNearPlane;
    if (oblique) RestoreProjection();
    const bool perspective = m_camera->Perspective;
    if (perspective) SetInfiniteProjection(true);
    // With an identity view the camera's position and turn drop out, so the sky stays centred on
    // the eye.
    const D3DMATRIX identity = ToD3D(Matrix4f::IDENTITY);
    m_lastResult = m_device->SetTransform(R::D3DTS_VIEW, &identity);
    m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &identity);
    ModulateStage(0);
    if (perspective) {
        cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
        DrawHelperMesh(HM_SKY_OPEN_BOX);
    } else {
        if (blend) {
            cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 1);
            cache.SetRenderState(R::D3DRS_SRCBLEND, R::D3DBLEND_SRCALPHA);
            cache.SetRenderState(R::D3DRS_DESTBLEND, R::D3DBLEND_INVSRCALPHA);
            float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
            m_camera->GetFrustumExtents(rMin, rMax, uMin, uMax, dMin, dMax);
            const float m = std::min({rMax, uMax, dMax});
            // Sent directly: the renderer's world matrix is put back below.
            const D3DMATRIX scale = ToD3D(Scale(m, m, m));
            m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &scale);
        } else {
            cache.SetRenderState(R::D3DRS_ALPHABLENDENABLE, 0);
        }
        DrawHelperMesh(HM_SKY_UNFOLDED);
    }
    if (pixelShader) m_lastResult = m_device->SetPixelShader(nullptr);
    ResetStage(0);
    if (perspective) RestoreProjection();
    const D3DMATRIX world = ToD3D(m_worldMatrix), view = ToD3D(m_viewMatrix);
    m_lastResult = m_device->SetTransform(R::D3DTS_WORLD, &world);
    m_lastResult = m_device->SetTransform(R::D3DTS_VIEW, &view);
    // Comes after RestoreProjection, which would otherwise take the oblique plane away again.
    if (oblique) SetObliqueNearPlane(m_obliquePlane, m_obliqueFlipA, m_obliqueFlipB);
    if (fixedFunction) m_lastResult = m_device->SetRenderState(R::D3DRS_SPECULARENABLE, 1);
}

// ---- Grid ------------------------------------------------------------------------------------

void Dx9Renderer::DrawGrid(int firstRow, int rowCount, const int* rowRanges, const Matrix3f& frame,
                           bool noCells, float cellSize, const ColorRGBA& cellColor,
                           bool cullByHeight, bool cullBelow, const ColorRGBA& axisColorX,
                           const ColorRGBA& axisColorZ, const Plane3f& plane) {
    // Row i stands for grid row firstRow + i, and rowRanges holds its columns as a half-open pair,
    // start at 2i and end at 2i + 1, so it needs 2 · rowCount entries. The axis lines and the
    // plane's line come after the cells and use ranges gathered in the cell loop.
    if (!m_device || !m_stateCache) return;
    Dx9StateCache& cache = *m_stateCache;
    // Without the fade program the colours are the texture factor.
    if (!m_fadeVertexProgram) SetStageColorSource(false);
    // Negative counts are codes: -1 draws the cross, -2 the triangle outline, both with the world
    // matrix already set; lower ones draw nothing.
    if (rowCount < 0) {
        if (rowCount < -2) return;
        cache.SetTextureFactor(cellColor);
        DrawHelperMesh(rowCount == -1 ? HM_GRID_CROSS : HM_TRIANGLE_OUTLINE);
        return;
    }
    if (!rowRanges || rowCount == 0) return;
    const Vector3f U = frame.GetColumn(0), V = frame.GetColumn(1), P = frame.GetColumn(2);
    // For a ground grid U is (0, 1, 0) and V is (0, 0, 1), so N becomes (1, 0, 0): U is the grid's
    // normal, N the direction of columns and V that of rows.
    const Vector3f N = U.Cross(V);
    bool axisX = axisColorX.a > 0.0f, axisZ = axisColorZ.a > 0.0f;
    if (noCells && !axisX && !axisZ) return;
    // If the grid's origin is at height 0 and one grid direction is vertical, the axis line along
    // the other lies at height 0 throughout and is left out.
    if (cullByHeight && std::fabs(P.y) < EPSILON) {
        if (std::fabs(std::fabs(V.y) - 1.0f) < EPSILON) axisX = false;
        if (std::fabs(std::fabs(N.y) - 1.0f) < EPSILON) axisZ = false;
    }
    cache.DisableTextureTransforms();
    // The grid-to-world matrix: x along N, y along U, z along V, scaled, moved to P.
    Matrix4f rotation = Matrix4f::IDENTITY;
    for (int i = 0; i < 3; ++i) {
        rotation(0, i) = N[i];
        rotation(1, i) = U[i];
        rotation(2, i) = V[i];
    }
    // Row vectors apply the factors from left to right. With cellSize 10 the mesh origin of column
    // 2, row 3 goes to (2, 0, 3), then (20, 0, 30), then P + 20 N + 30 V.
    const Matrix4f G = Scale(cellSize, cellSize, cellSize) * rotation * Translation(P.x, P.y, P.z);
    const auto setColor = [&](const ColorRGBA& color) {
        if (m_fadeVertexProgram) {
            const float values[4] = {color.r, color.g, color.b, color.a};
            SetVertexProgramConstants(0, 6, 1, values);
        } else {
            cache.SetTextureFactor(color);
        }
    };
    const auto draw = [&](const Matrix4f& world, HelperMeshId mesh) {
        // The order matters: UploadFadeConstants computes from the world matrix set just before,
        // so each mesh needs its own upload.
        SetHelperWorld(world);
        UploadFadeConstants();
        DrawHelperMesh(mesh);
    };
    ColorRGBA cells = cellColor;
    if (m_savedPolygonOffset) cells.a *= 0.5f;
    cache.SetTextureFactor(cells);
    if (m_fadeVertexProgram) setColor(cells);
    int lowest = -1, highest = -1;
    int smallestStart = 0, largestEnd = 0;
    bool anyCell = false;
    for (int i = 0; i < rowCount; ++i) {
        const int r = firstRow + i, start = rowRanges[2 * i], end = rowRanges[2 * i + 1];
        // Rows whose range touches column 0 carry the z axis. An end of 0 counts too, as in -3 to
        // 0, since the last cell's edge then lies on the axis. This precedes the noCells test
        // because the axis is drawn without cells as well.
        if (start <= 0 && end >= 0) {
            if (lowest < 0) lowest = i;
            highest = i;
        }
        if (noCells) continue;
        for (int c = start; c < end; ++c) {
            if (cullByHeight) {
                const float height = P.y + cellSize * (float(c) * N.y + float(r) * V.y);
                // The height is that of the cell's corner. With cellSize 10 and cullBelow, -15 is
                // skipped and -10 is drawn. A cell's diagonal is about 1.41 cells, so the margin
                // of 1.5 keeps each cell that still reaches height 0.
                if (cullBelow ? height <= -1.5f * cellSize : height >= 1.5f * cellSize) continue;
            }
            if (!anyCell || c < smallestStart) smallestStart = c;
            if (!anyCell || c + 1 > largestEnd) largestEnd = c + 1;
            anyCell = true;
            // Under a saved polygon offset the cells are drawn as their lines too: the filled
            // variants are not built on this back end.
            draw(Translation(float(c), 0, float(r)) * G, HM_GRID_LINES);
        }
    }
    if (axisX && firstRow <= 0 && 0 <= firstRow + rowCount) {
        // The axis lies between rows -1 and 0 and takes its length from one of them: firstRow -5
        // gives i = 4, which is row -1, and firstRow 0 gives i = 0, which is row 0.
        const int i = (firstRow != 0 ? -1 : 0) - firstRow;
        if (i >= 0 && i < rowCount) {
            const int start = rowRanges[2 * i], end = rowRanges[2 * i + 1];
            setColor(axisColorX);
            // The fade program gets one segment for each cell, the other path one stretched mesh:
            // columns -4 to 6 mean ten draws, or a single one scaled by 10 and moved to -4.
            if (m_fadeVertexProgram) {
                for (int c = start; c < end; ++c)
                    draw(Translation(float(c), 0, 0) * G, HM_GRID_AXIS_X);
            } else if (end > start) {
                draw(Scale(float(end - start), 1, 1) * Translation(float(start), 0, 0) * G,
                     HM_GRID_AXIS_X);
            }
        }
    }
    // Rows from lowest to highest are covered without gaps. With firstRow -5, lowest 2 and highest
    // 7 the line starts at z = -3 and is 6 rows long.
    if (axisZ && lowest >= 0) {
        setColor(axisColorZ);
        if (m_fadeVertexProgram) {
            for (int i = lowest; i <= highest; ++i)
                draw(Translation(0, 0, float(firstRow + i)) * G, HM_GRID_AXIS_Z);
        } else {
            // The line runs along z over the rows that hold column 0.
            draw(Scale(1, 1, float(highest - lowest + 1)) *
                     Translation(0, 0, float(firstRow + lowest)) * G,
                 HM_GRID_AXIS_Z);
        }
    }
    // The plane is read as Normal · X = Constant, so its trace at y = 0 is a·x + c·z + d = 0. That
    // line is in world units and drawn without G, unlike the grid. An all-zero plane ends the
    // method.
    const float a = plane.Normal.x, c = plane.Normal.z, d = -plane.Constant;
    if (a == 0.0f && plane.Normal.y == 0.0f && c == 0.0f && d == 0.0f) return;
    setColor(ColorRGBA(1, 1, 1, 0.33f));
    const auto turnY = [](float angle) {
        // A turn about y by the angle (row vectors).
        Matrix4f m = Matrix4f::IDENTITY;
        const float cosine = std::cos(angle), sine = std::sin(angle);
        m(0, 0) = cosine;
        m(0, 2) = -sine;
        m(2, 0) = sine;
        m(2, 2) = cosine;
        return m;
    };
    // With a near 0 the line is solved as z = k·x + q, one segment for each column between the
    // outermost drawn cells. If c is near 0 too, the plane is horizontal and has no such line.
    if (std::fabs(a) < EPSILON) {
        if (std::fabs(c) < EPSILON || !anyCell) return;
        const float k = -a / c, q = -d / c;
        for (int i = smallestStart; i < largestEnd; ++i) {
            draw(Scale(cellSize, 1, 1) * turnY(-std::atan(k)) *
                     Translation(cellSize * float(i), 0, cellSize * float(i) * k + q),
                 HM_GRID_AXIS_X);
        }
        return;
    }
    // Here the line is solved as x = k·z + q and followed row by row, whether or not cells were
    // drawn. For each unit of z it covers 1 / cos(theta) units of length.
    const float k = -c / a, q = -d / a;
    const float theta = std::atan(k), length = 1.0f / std::cos(theta);
    // Lines that run far in x get several segments per row so that none grows long. For k = 2.5, n
    // is 3, and with cellSize 10 each segment is about 9 long instead of 27.
    const int n = std::fabs(k) > 1.0f ? int(std::fabs(std::tan(theta))) + 1 : 1;
    for (int i = 0; i < rowCount; ++i) {
        float z0 = cellSize * float(firstRow + i);
        float x0 = z0 * k + q;
        for (int j = 0; j < n; ++j) {
            // Along (sin theta, cos theta) in x and z: z grows by cellSize / n a segment.
            draw(Scale(cellSize * length / float(n), 1, 1) * turnY(theta - 1.57079633f) *
                     Translation(x0, 0, z0),
                 HM_GRID_AXIS_X);
            z0 += cellSize / float(n);
            x0 = z0 * k + q;
        }
    }
}

}  // namespace QOR
